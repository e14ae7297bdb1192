/*
 * Shows a message in a yellow window and translates the button pressed into the small numbers the
 * callers work with. Each warning function passes its text and a mode to run_message, which sets
 * up a window, runs it modally and returns the dialog result. The mode decides which of the three
 * buttons are visible and what they say. The warnings map mr_yes, mr_no and mr_ignore to their own
 * return values, which differ from one function to the next.
 */
#include "connection/f_message.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// Clicking ends the dialog through done() with the given result, which exec() then returns. done()
// is used directly because reject() is disabled in this window.
QPushButton* big_button(QWidget* parent, int result, QDialog* dlg)
{
    auto* b = new QPushButton(parent);
    b->setMinimumHeight(40);
    QObject::connect(b, &QPushButton::clicked, dlg, [dlg, result] { dlg->done(result); });
    return b;
}

// The window exists only for this call; the result is all that remains of it. The text is stored
// first and reaches the label when the window is shown.
int run_message(const QString& text, int mode)
{
    Tf_message w;
    w.set_message(text);
    w.setmode(mode);
    return w.exec();
}

}  // namespace

// Neither the flags nor reject() offer another way to close the window, so exec() returns the
// result of one of the three buttons.
Tf_message::Tf_message(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("f_message"));
    setModal(true);
    setWindowTitle(QStringLiteral("Info"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    setPalette(pal);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    Label1->setMinimumWidth(380);
    but_fw = big_button(this, mr_yes, this);
    but_oldkxe = big_button(this, mr_no, this);
    but_ignore = big_button(this, mr_ignore, this);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addWidget(but_fw);
    lay->addWidget(but_oldkxe);
    lay->addWidget(but_ignore);
}

// The label is filled before the base class handles the event, so a text set after construction is
// there when the window appears.
void Tf_message::showEvent(QShowEvent* event)
{
    Label1->setText(m_text);
    QDialog::showEvent(event);
}

// A mode sets only what it needs, and mode 50 hides the ignore button without a later mode showing
// it again, so use a new window for each message, as run_message does. An unknown mode reports an
// error and returns before the stored mode or the size changes.
void Tf_message::setmode(int mode)
{
    // In a button text "&" marks a shortcut letter. These captions come with such marks and are
    // shown without them.
    auto no_amp = [](int n) { return get_text(n).remove(QLatin1Char('&')); };
    switch (mode) {
    case 1:
        but_fw->setText(get_text(tx::load_actual_firmware_recommended_1092));
        but_oldkxe->setText(QString());
        but_oldkxe->setVisible(false);
        but_ignore->setText(get_text(tx::ignore_not_recommended_1094));
        break;
    case 2:
        but_fw->setText(get_text(tx::accept_1692));
        but_oldkxe->setText(QString());
        but_oldkxe->setVisible(false);
        but_ignore->setText(get_text(tx::don_t_show_message_1693));
        break;
    case 10:
        but_fw->setText(no_amp(tx::first_set_up_153));
        but_oldkxe->setVisible(false);
        but_ignore->setText(get_text(tx::ignore_not_recommended_1094));
        break;
    case 11:
        // Mode 11 is mode 10 with the middle button added, and so the one mode in which mr_no can
        // be returned.
        but_fw->setText(no_amp(tx::first_set_up_153));
        but_oldkxe->setText(get_text(tx::controller_has_not_been_1141) + get_text(tx::only_for_experienced_users_1250));
        but_oldkxe->setVisible(true);
        but_ignore->setText(get_text(tx::ignore_not_recommended_1094));
        break;
    case 20:
        but_fw->setText(get_text(tx::start_tessara_3_3_1093));
        but_oldkxe->setVisible(false);
        but_ignore->setText(get_text(tx::cancel_1166));
        break;
    case 50:
        but_fw->setText(QStringLiteral("OK"));
        but_oldkxe->setVisible(false);
        but_ignore->setVisible(false);
        break;
    default:
        error_msg(QStringLiteral("fatal error Tf_message.setmode"));
        return;
    }
    m_mode = mode;
    adjustSize();
}

// The running program's title fills the third place of the text. Without a global object it is
// empty.
int warn_old_firmware2(const QString& old_version, const QString& actual_version)
{
    const QString title = glob() ? glob()->prog_title : QString();
    const QString text = Format(get_text(tx::old_firmware_version_found_117), old_version, actual_version, title) +
                         get_text(tx::it_recommended_carry_out_118);
    switch (run_message(text, 1)) {
    case mr_ignore: return 0;
    case mr_yes: return 2;
    default: error_msg(QStringLiteral("fatal error in function warn_old_firmware2")); return 0;
    }
}

int warn_testfirmware()
{
    switch (run_message(get_text(tx::test_version_of_firmware_1691), 2)) {
    case mr_yes: return 1;
    case mr_ignore: return 0;
    default: error_msg(QStringLiteral("fatal error in function warn_testfirmware")); return 0;
    }
}

int warn_no_commiss(int kind)
{
    // Experts who have switched this warning off get 0 without seeing a window, the same value as
    // for Ignore. This comes before the check of kind, so for them a wrong kind is not reported
    // either.
    TGlob* g = glob();
    if (g && g->get_expert() && !g->get_warn_commiss())
        return 0;
    if (kind != 0 && kind != 1) {
        error_msg(QStringLiteral("fatal error (1) in function warn_no_commiss"));
        return 1;
    }
    // Kind 0 gives mode 10 with two buttons and kind 1 gives mode 11 with three, so the return
    // value 2 is possible only for kind 1.
    switch (run_message(get_text(tx::controller_has_not_yet_673), kind == 0 ? 10 : 11)) {
    case mr_ignore: msg_dlg(get_text(tx::warning_when_enabling_controller_674), mt_warning, mb_ok); return 0;
    case mr_yes: return 1;
    case mr_no: return 2;
    default: error_msg(QStringLiteral("fatal error (2) in function warn_no_commiss")); return 0;
    }
}

int warn_old_offline()
{
    // Both buttons give a value other than 0; 0 is left for an unexpected dialog result.
    switch (run_message(get_text(tx::file_not_suitable_for_1205), 20)) {
    case mr_yes: return 1;
    case mr_ignore: return 2;
    default: error_msg(QStringLiteral("fatal error in function warn_old_offline")); return 0;
    }
}

int show_info_message(const QString& text)
{
    // With a single OK button there is nothing to tell apart, so the dialog result is dropped.
    run_message(text, 50);
    return 0;
}

}  // namespace tvx
