/*
 * Decides what happens after a communication error and, in normal work, asks the user how to go
 * on. process_error chooses by the connection phase: a running attempt is marked as failed,
 * missing firmware leads to a question, and phase 0 opens the recovery dialog. The dialog builds
 * its texts and choices in set_mode and turns the checked choice into a strategy code on OK.
 * run_strategy then carries the code out after the dialog has gone. A flag in the global object
 * keeps a second dialog from opening meanwhile.
 */
#include "connection/error_win.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/user_level.h"
#include "platform/messageservice.h"
#include "connection/comportdlg.h"
#include "connection/connection.h"
#include "ui/passdlg.h"
#include "ui/rowcaption.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// The drive answered, but refused a value the program needs: the line is sound.
const OwnText k_drive_refused{"Der Antrieb antwortet, hat aber das Lesen von %s verweigert.",
                              "The drive answers, but refused to give %s.",
                              "Le variateur répond, mais a refusé de donner %s."};

// Removes the shortcut marks of menu texts, which are reused here as plain choices.
QString without_ampersand(QString text)
{
    text.remove(QLatin1Char('&'));
    return text;
}

QLabel* warning_label(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("QLabel { background-color: red; font-weight: bold; padding: 4px; }"));
    return l;
}

}  // namespace

// The window flags ask for a title bar without a close button, and reject() does nothing, so OK is
// the way out of the dialog and a strategy is chosen in any case.
Terror_win::Terror_win(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("error_win"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    lab_1 = warning_label(this);
    lab_2 = warning_label(this);
    lab_3 = warning_label(this);
    rg_strategie = new QGroupBox(this);
    // A layout constructed with a widget installs itself there. add_choice relies on it when it
    // asks the group box for its layout.
    new QVBoxLayout(rg_strategie);
    but_ok = new QPushButton(QStringLiteral("OK"), this);
    but_ok->setDefault(true);
    lay->addWidget(lab_1);
    lay->addWidget(lab_2);
    lay->addWidget(lab_3);
    lay->addWidget(rg_strategie);
    lay->addWidget(but_ok, 0, Qt::AlignHCenter);
    setMinimumWidth(460);
    setWindowTitle(QString());
    connect(but_ok, &QPushButton::clicked, this, [this] { but_okClick(); });
}

// The button and its code are appended together, so both lists have the same length and the same
// index means the same choice.
void Terror_win::add_choice(const QString& text, int code)
{
    auto* rb = new QRadioButton(text, rg_strategie);
    rg_strategie->layout()->addWidget(rb);
    choices.append(rb);
    m_codes.append(code);
}

// Must be called before exec(), since the constructor leaves the texts and the choices empty. A
// repeated call is allowed: it shows the labels again and rebuilds the choices.
void Terror_win::set_mode(bool port_open_failed)
{
    // A window without a title cannot be told apart in the task bar: it says what happened.
    setWindowTitle(get_text(tx::no_communication_40));
    m_port_open_failed = port_open_failed;
    TGlob* g = glob();
    TCommProc* p = g ? g->commproc : nullptr;
    const QString port = p ? p->get_port() : QString();
    const std::uint8_t mode = p ? p->get_com_mode() : std::uint8_t{cm_no_connection};
    // The port of the settings where the processor has none (it names a port only when serial).
    const QString shown_port = !port.isEmpty() ? port : (g ? com_port_path(*g) : QString());

    lab_2->setVisible(true);
    lab_3->setVisible(true);
    // A port that was lost while in use (an adapter pulled, the line's other end closed) is a
    // lost connection; a port that does not open is told apart by why: it does not exist, the
    // user may not use it, another program holds it, or else.
    const bool lost = port_open_failed && p && p->connection_lost();
    // An opening failure is explained by the system's error, while a lost port falls through to
    // the general "no communication" text further down, although port_open_failed is set for both.
    if (port_open_failed && !lost) {
        const PortOpenMessage why = port_open_message(shown_port);
        lab_1->setText(why.what);
        QStringList second;
        if (why.in_use)
            second << get_text(tx::terminate_application_or_choose_1031);
        if (!why.reason.isEmpty())
            second << why.reason;
        lab_2->setText(second.join(QLatin1Char('\n')));
        // The second label can stay empty when the port is not in use and the system gave no
        // reason. It is then hidden, or an empty red bar would be left.
        lab_2->setVisible(!second.isEmpty());
        lab_3->setText(get_text(tx::change_parameter_sets_without_1018));
    } else if (!port_open_failed && mode == cm_serial && p->last_answer_kind() == AnswerKind::drive_error) {
        // No cable to check: the drive said no.
        lab_1->setText(Format(own_text(k_drive_refused), value_name(p->last_object_name())));
        lab_2->setVisible(false);
        lab_3->setText(get_text(tx::change_parameter_sets_without_1018));
    } else if (port_open_failed || mode == cm_serial || mode == cm_bootloader) {
        lab_1->setText(port_format(get_text(tx::no_communication_communication_1015), shown_port));
        lab_2->setText(get_text(tx::establish_connection_with_null_1017));
        lab_3->setText(get_text(tx::change_parameter_sets_without_1018));
    } else {
        lab_1->setText(get_text(tx::fatal_communication_error_1016));
        lab_2->setVisible(false);
        lab_3->setVisible(false);
    }

    // Deleting a radio button also takes it out of the group box layout, so the old choices vanish
    // before the new ones are added. Both lists are cleared together to keep their indexes
    // matched.
    qDeleteAll(choices);
    choices.clear();
    m_codes.clear();
    add_choice(port_format(get_text(tx::retry_with_old_parameters_1023), shown_port, g ? g->get_baudrate_pref() : 9600),
               strategy_retry);
    add_choice(get_text(tx::change_com_port_1024), strategy_port);
    // Searching rates and loading firmware both need a port that opens, so these two choices are
    // left out when the opening failed.
    if (port_open_failed) {
        add_choice(without_ampersand(get_text(tx::offline_parameterisation_1026)), strategy_offline);
    } else {
        add_choice(get_text(tx::search_baud_rates_1025), strategy_search);
        add_choice(without_ampersand(get_text(tx::offline_parameterisation_1026)), strategy_offline);
        add_choice(without_ampersand(get_text(tx::firmware_download_1359)), strategy_firmware);
    }
    add_choice(get_text(tx::exit_program_1182), strategy_exit);
    // One choice is checked from the start, so OK without a click means a retry.
    choices.first()->setChecked(true);
}

void Terror_win::but_okClick()
{
    // The position in the list is not the strategy code. With a failed opening the third choice
    // has index 2, but its code is 5 (offline); without the code list it would be taken for the
    // search.
    m_strategy = m_codes.value(0, strategy_retry);
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i]->isChecked())
            m_strategy = m_codes[i];
    accept();
}

namespace {

void run_strategy(int code)
{
    TGlob* g = glob();
    TTestbedLink* main = testbed_link();
    switch (code) {
    case strategy_retry:
        if (main)
            main->online_button_picture(true);
        reopen_com();
        break;
    case strategy_port:
        // A port that was chosen is searched for a drive at once; a selection that was not
        // completed leads to offline work.
        if (select_com_port(true))
            search_communication();
        else if (main)
            main->sp_offlineClick();
        break;
    case strategy_search:
        search_communication();
        break;
    case strategy_firmware:
        // With zuba_mode set, a user below or beside the integrator level must first pass the
        // password dialog. Any result but mr_ok leaves the connection as it is and starts no
        // download. Only this path also requests a restart of the tasks.
        if (g && g->zuba_mode && g->user_level && g->user_level->get_user_level() != TUser_level::level_integrator) {
            if (menu_pass_dlg(*g->user_level, 1, false) == mr_ok) {
                if (main)
                    main->request_restart_tasks();
                disconnect_servo(true, true);
                if (main)
                    main->men_D_firmwareClick();
            }
        } else {
            disconnect_servo(true, true);
            if (main)
                main->men_D_firmwareClick();
        }
        break;
    case strategy_offline:
        if (main)
            main->sp_offlineClick();
        break;
    case strategy_exit:
        // The connection is switched off without a message before the program is asked to exit.
        disconnect_servo(false, true);
        if (main)
            main->men_D_exitClick();
        break;
    default:
        break;
    }
}

}  // namespace

void process_error(bool port_open_failed)
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    comm_log(QStringLiteral("888: process_error ") + (g->error_dialog_ready ? QStringLiteral("true") : QStringLiteral("false")));
    TTestbedLink* main = testbed_link();
    switch (g->conn_phase) {
    // Phases 1 and 2 are attempts in progress. Phase 3 marks the failure for whoever runs the
    // attempt, and no dialog appears; a further error in phase 3 or 4 changes nothing.
    case 1:
    case 2:
        set_conn_phase(3);
        g->commproc->reset();
        break;
    case 3:
    case 4:
        break;
    case 5:
        if (msg_dlg(get_text(tx::servo_has_no_firmware_37), mt_warning, mb_yes | mb_no) == mr_yes) {
            disconnect_servo(false, false);
            if (main)
                main->request_firmware_start();
        } else {
            disconnect_servo(true, true);
        }
        // Back to normal work whichever way the question was answered; with phase 5 kept, the next
        // error would ask the same question again.
        set_conn_phase(0);
        break;
    case 0: {
        // exec() runs its own event loop, in which the idle step can report the same error again.
        // The flag is false from here until the strategy has been carried out, so such a nested
        // call ends here.
        if (!g->error_dialog_ready)
            break;
        g->error_dialog_ready = false;
        if (g->tasklist)
            g->tasklist->reset_all();
        int code = strategy_retry;
        {
            // The inner block destroys the dialog before the strategy runs, because a strategy may
            // open windows of its own or leave the program.
            Terror_win dlg;
            dlg.set_mode(port_open_failed);
            if (main) {
                main->online_button_picture(false);
                main->offline_button_picture(false);
            }
            dlg.exec();
            code = dlg.strategy();
        }
        run_strategy(code);
        g->error_dialog_ready = true;
        break;
    }
    default:
        ShowMessage(QStringLiteral("FATAL error in process_error"));
        break;
    }
}

}  // namespace tvx
