/*
 * Decides whether a close of the main window goes ahead, and carries a save begun on exit through
 * to the end of the program. FormCloseQuery asks through exit_query and either closes at once or
 * refuses and leaves flags in TTestbed. When the background work ends, exit_file_written and
 * drive_save_ended read these flags and start the next step or trigger the exit again. On that
 * second close exit_query_pending is 0, so no question comes up. A failed transfer or drive save
 * goes through rearm_exit_query.
 */
#include "app/exitquery.h"

#include "app/filetransfercalls.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "ui/captions.h"
#include "ui/tasklist.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

// ---------------------------------------------------------------- the question

TExitQueryDlg::TExitQueryDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ExitQueryDlg"));
    setProperty("help_context", 160000);
    // CustomizeWindowHint drops the usual title-bar buttons; with only the title asked for, there
    // is no close box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    gb_choice = new QGroupBox(this);
    gb_choice->setObjectName(QStringLiteral("gb_choice"));
    cb_para_file = new QCheckBox(gb_choice);
    cb_para_file->setObjectName(QStringLiteral("cb_para_file"));
    cb_para_servo = new QCheckBox(gb_choice);
    cb_para_servo->setObjectName(QStringLiteral("cb_para_servo"));
    auto* checks = new QVBoxLayout(gb_choice);
    checks->addWidget(cb_para_file);
    checks->addWidget(cb_para_servo);
    but_ok = new QPushButton(this);
    but_ok->setObjectName(QStringLiteral("but_ok"));
    but_ok->setDefault(true);
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(but_ok);
    buttons->addWidget(but_cancel);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_choice);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(but_ok, &QPushButton::clicked, this, &TExitQueryDlg::but_okClick);
    connect(but_cancel, &QPushButton::clicked, this, &TExitQueryDlg::but_cancelClick);
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(160000); });

    const TGlob* g = glob();
    const int level = g && g->user_level ? g->user_level->get_user_level() : 2;
    // Saving to a file is barred only in zuba_mode at user level 0; without user_level the level
    // counts as 2, so the file stays allowed. set_strings reads file_allowed, so this has to come
    // before it.
    file_allowed = !(g && g->zuba_mode && level == 0);
    set_strings();
    if (g) {
        cb_para_file->setChecked(g->exit_query_checks.file);
        cb_para_servo->setChecked(g->exit_query_checks.drive);
    }
}

void TExitQueryDlg::set_strings()
{
    apply_captions({{this, tx::exit_program_1182, cap_text},
                    {gb_choice, tx::save_actual_parameter_set_1301, cap_text},
                    {cb_para_file, tx::into_file_1302, cap_text},
                    {cb_para_servo, tx::in_servo_drive_1303, cap_text},
                    {but_ok, tx::ok_1169, cap_text},
                    {but_cancel, tx::cancel_1166, cap_text},
                    {HelpBtn, tx::help_149, cap_text}});
    const TGlob* g = glob();
    HelpBtn->setVisible(g && g->qtd_help && g->qtd_help->help_found());
    // The connection decides what is offered: cm_serial shows the drive box and, if file_allowed,
    // the file box; cm_offline shows at most the file box, and other modes neither.
    const std::uint8_t mode = g ? g->com_mode() : std::uint8_t{cm_no_connection};
    const bool serial = mode == cm_serial;
    const bool file = file_allowed && (serial || mode == cm_offline);
    cb_para_file->setVisible(file);
    cb_para_servo->setVisible(serial);
    // Nothing to choose: the question shrinks to its buttons.
    gb_choice->setVisible(file || serial);
}

void TExitQueryDlg::calc_choice()
{
    // A box counts only where it is offered.
    const bool file = !cb_para_file->isHidden() && cb_para_file->isChecked();
    // isHidden tells whether set_strings hid the box itself; isVisible would also be false while
    // the dialog is not on screen.
    const bool drive = !cb_para_servo->isHidden() && cb_para_servo->isChecked();
    const TGlob* g = glob();
    // On cm_serial with both boxes ticked the result is online_file_drive (2), with only the drive
    // box online_drive (3). Offline, a ticked file box gives offline_file (1).
    const bool serial = g && g->com_mode() == cm_serial;
    if (cancelled)
        choice = cancelled_choice;
    else if (serial && file && drive)
        choice = online_file_drive;
    else if (serial && drive)
        choice = online_drive;
    else if (serial && file)
        choice = online_file;
    else if (serial)
        choice = no_save;
    else
        choice = file ? offline_file : no_save;
}

void TExitQueryDlg::but_okClick()
{
    // Ticks are stored even for boxes that were not offered: a hidden box still holds the value
    // the constructor loaded, so it is written back unchanged.
    if (TGlob* g = glob()) {
        g->exit_query_checks.file = cb_para_file->isChecked();
        g->exit_query_checks.drive = cb_para_servo->isChecked();
    }
    calc_choice();
    // Cancel ends here with 1 too, so exec() returning 1 means only that choice is valid;
    // get_choice tells whether the user cancelled.
    done(1);
}

void TExitQueryDlg::but_cancelClick()
{
    // The boxes are kept on Cancel too.
    cancelled = true;
    but_okClick();
}

void TExitQueryDlg::reject() { but_cancelClick(); }

std::uint8_t exit_query()
{
    TExitQueryDlg dlg(testbed());
    // Closed any other way than by its buttons, nothing was chosen.
    if (dlg.exec() != 1)
        return TExitQueryDlg::cancelled_choice;
    return dlg.get_choice();
}

// ---------------------------------------------------------------- the save behind it

void exit_after_file_save()
{
    if (TTestbed* m = testbed())
        m->men_D_exitClick();
}

void save_and_exit_after_file_save()
{
    TTestbed* m = testbed();
    if (!m)
        return;
    // The file part is done, so its flag goes. From here exit_after_save makes drive_save_ended
    // close the program once the drive save is confirmed.
    m->exit_variant_file_drive = 0;
    m->req_save = 1;
    m->exit_after_save = 1;
}

namespace {

// The end of the drive-to-file transfer that an exit started.
void exit_file_written(bool written)
{
    TTestbed* m = testbed();
    if (!m)
        return;
    if (!written) {
        m->rearm_exit_query();
        return;
    }
    // FormCloseQuery sets exactly one of the two variants before it starts the transfer, so their
    // order here does not matter.
    if (m->exit_variant_file)
        exit_after_file_save();
    else if (m->exit_variant_file_drive)
        save_and_exit_after_file_save();
}

}  // namespace

void TTestbed::rearm_exit_query()
{
    exit_query_pending = 1;
    exit_variant_file = 0;
    exit_variant_file_drive = 0;
    exit_after_save = 0;
}

void TTestbed::drive_save_ended(bool confirmed)
{
    // Drive saves that no exit started end here without effect.
    if (!exit_after_save)
        return;
    if (confirmed) {
        men_D_exitClick();
        return;
    }
    // The parameters are not in the drive: the program stays and asks again at the next close.
    rearm_exit_query();
}

bool TTestbed::FormCloseQuery()
{
    if (!m_glob)
        return true;
    TGlob& g = *m_glob;
    auto close_windows = [&g] {
        if (g.tasklist)
            g.tasklist->close_all_but_main();
    };
    const std::uint8_t mode = g.com_mode();
    // exit_query_pending is 0 while a save of an earlier exit runs or has ended well, which lets
    // the program's own second close pass.
    if (!g.get_exit_dlg() || !exit_query_pending || mode == cm_no_connection) {
        close_windows();
        return true;
    }
    switch (exit_query()) {
    case TExitQueryDlg::online_file:
        exit_query_pending = 0;
        // The flags are in place before the transfer starts, since exit_file_written reads them. A
        // false return counts as a failed save and arms the question again.
        exit_variant_file = 1;
        exit_variant_file_drive = 0;
        exit_after_save = 0;
        if (!file_transfer_calls().servo_to_file(exit_file_written))
            rearm_exit_query();
        return false;
    case TExitQueryDlg::offline_file:
        // Closing without the file the user wanted would lose the offline work.
        if (!offline_save_as())
            return false;
        exit_query_pending = 0;
        close_windows();
        return true;
    case TExitQueryDlg::online_file_drive:
        exit_query_pending = 0;
        exit_variant_file = 0;
        exit_variant_file_drive = 1;
        exit_after_save = 0;
        if (!file_transfer_calls().servo_to_file(exit_file_written))
            rearm_exit_query();
        return false;
    case TExitQueryDlg::online_drive:
        men_savepar_click();
        // Not confirmed: nothing waits to close the program later.
        if (!req_save) {
            rearm_exit_query();
            return false;
        }
        // Set only once req_save shows that a save was requested; drive_save_ended then closes the
        // program or arms the question.
        exit_after_save = 1;
        exit_query_pending = 0;
        return false;
    case TExitQueryDlg::no_save:
        close_windows();
        return true;
    case TExitQueryDlg::cancelled_choice:
        return false;
    default:
        error_msg(QStringLiteral("TTestbed.FormCloseQuery: invalid case state! Program will exit!"));
        close_windows();
        return true;
    }
}

}  // namespace tvx
