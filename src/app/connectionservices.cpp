#include "app/connectionservices.h"

#include "app/e2elog.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QThread>

#include <array>

namespace tvx {

namespace {

QString g_port_override;

TConnectionServices& services()
{
    static TConnectionServices s;
    return s;
}

// A box with buttons of its own; returns the result of the pressed one.
int custom_box(const QString& text, MessageIcon icon, std::vector<MessageButton> buttons)
{
    MessageRequest r;
    r.text = text;
    r.caption = get_text(867);
    r.icon = icon;
    r.buttons = std::move(buttons);
    return show_message(r);
}

MessageButton button(const QString& caption, int result, bool is_default = false)
{
    MessageButton b;
    b.caption = caption;
    b.result = result;
    b.is_default = is_default;
    return b;
}

QString basic_port_path(std::int32_t port)
{
    // COM1 is the first serial port of the system.
    return QStringLiteral("/dev/ttyS%1").arg(port > 0 ? port - 1 : 0);
}

void basic_reopen_com()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    TCommProc& p = *g->commproc;
    p.Close_port();
    p.Open(cm_serial, current_port_path(), QString(), g->get_baudrate_pref());
    p.reset();
    if (g->tasklist) {
        g->tasklist->reset_all();
        g->tasklist->set_pause(false);
    }
}

void basic_disconnect_servo(bool show_message_first, bool make_inactive)
{
    TGlob* g = glob();
    if (show_message_first)
        ShowMessage(get_text(42));
    if (g && g->commproc) {
        g->commproc->Close_port();
        g->commproc->Open(cm_no_connection, QString(), QString(), 0);
    }
    if (make_inactive && testbed())
        testbed()->set_kxe_mode(TGlob::param_inactive);
}

bool basic_search_baudrate()
{
    TGlob* g = glob();
    TTestbed* main = testbed();
    if (!g || !g->commproc || !g->tasklist || !main)
        return false;
    TCommProc& p = *g->commproc;
    p.Close_port();
    g->tasklist->reset_all();
    bool found = false;
    for (const std::int32_t rate : {9600, 19200, 38400, 57600, 115200}) {
        e2e_event(QStringLiteral("search tries %1 baud").arg(rate));
        p.Open(cm_serial, current_port_path(), QString(), rate);
        p.reset();
        g->tasklist->reset_all();
        g->conn_phase = 1;
        while (g->conn_phase == 1) {
            main->idle_cycle();
            QApplication::processEvents();
            if (p.waiting_for_bytes())
                QThread::usleep(500);
        }
        if (g->conn_phase == 4) {
            found = true;
            break;
        }
    }
    g->conn_phase = 0;
    p.reset();
    g->tasklist->reset_all();
    return found;
}

void basic_search_communication()
{
    if (!connection_services().search_baudrate())
    {
        ShowMessage(get_text(40));
        connection_services().disconnect_servo(false, true);
    }
}

// Stands in for the recovery dialog: retry with the old settings, search the baud rates,
// or switch the connection off.
void basic_process_error(bool port_open_failed)
{
    TGlob* g = glob();
    TTestbed* main = testbed();
    if (!g || !g->commproc)
        return;
    switch (g->conn_phase) {
    case 1:
    case 2:
        g->conn_phase = 3;
        g->commproc->reset();
        return;
    case 3:
    case 4:
        return;
    case 5:
        if (msg_dlg(get_text(37), mt_warning, mb_yes | mb_no) == mr_yes) {
            connection_services().disconnect_servo(false, false);
            if (main)
                main->req_firmware_start = 1;
        } else {
            connection_services().disconnect_servo(true, true);
        }
        g->conn_phase = 0;
        return;
    case 0: {
        if (!g->error_dialog_ready)
            return;
        g->error_dialog_ready = false;
        if (g->tasklist)
            g->tasklist->reset_all();
        if (main) {
            main->online_button_picture(false);
            main->offline_button_picture(false);
        }
        e2e_event(QStringLiteral("communication error recovery"));
        const QString text = port_open_failed
                                 ? Format(get_text(1030), g->com_port) + QLatin1Char('\r') + get_text(1031)
                                 : Format(get_text(1015), g->com_port) + QLatin1Char('\r') + get_text(1017);
        const int choice = custom_box(text, MessageIcon::error,
                                      {button(Format(get_text(1023), g->com_port, g->get_baudrate_pref()), 0, true),
                                       button(get_text(1025), 2), button(get_text(1182), 6)});
        switch (choice) {
        case 2: basic_search_communication(); break;
        case 6:
            connection_services().disconnect_servo(false, true);
            if (main)
                main->men_D_exitClick();
            break;
        default:
            if (main)
                main->online_button_picture(true);
            connection_services().reopen_com();
            break;
        }
        g->error_dialog_ready = true;
        return;
    }
    default:
        ShowMessage(QStringLiteral("FATAL error in process_error"));
        return;
    }
}

void basic_start_firmware_download(const QString&)
{
    TGlob* g = glob();
    if (!g)
        return;
    const QString holder = g->tasklist ? g->tasklist->get_preserved() : QString();
    if (!holder.isEmpty()) {
        g->comm_reserved_msg(holder);
        return;
    }
    g->not_available_msg();
}

bool basic_not_available()
{
    if (TGlob* g = glob())
        g->not_available_msg();
    return false;
}

int basic_warn_no_commiss(int kind)
{
    TGlob* g = glob();
    if (kind != 0 && kind != 1) {
        error_msg(QStringLiteral("fatal error (1) in function warn_no_commiss"));
        return 1;
    }
    if (g && g->get_expert() && !g->get_warn_commiss())
        return 0;
    std::vector<MessageButton> buttons{button(remove_char(QLatin1Char('&'), get_text(153)), 1, true),
                                       button(get_text(1094), 0)};
    if (kind == 1)
        buttons.push_back(button(QStringLiteral("Commissioned"), 2));
    const int r = custom_box(get_text(673), MessageIcon::information, std::move(buttons));
    switch (r) {
    case 1: return 1;
    case 2: return 2;
    case 0:
        msg_dlg(get_text(674), mt_warning, mb_ok);
        return 0;
    default:
        error_msg(QStringLiteral("fatal error (2) in function warn_no_commiss"));
        return 0;
    }
}

int basic_warn_testfirmware()
{
    return custom_box(get_text(1691), MessageIcon::warning,
                      {button(QStringLiteral("Accept"), 1, true), button(QStringLiteral("Don't show this message again"), 0)});
}

int basic_old_firmware_warning(const QString& found, const QString& expected)
{
    return custom_box(get_text(117) + QLatin1Char(' ') + found + QLatin1Char('\r') + get_text(118) + QLatin1Char(' ') +
                          expected,
                      MessageIcon::warning,
                      {button(QStringLiteral("Load actual firmware (recommended)"), 2),
                       button(QStringLiteral("Ignore (not recommended)"), 0, true)});
}

}  // namespace

TConnectionServices& connection_services() { return services(); }

void install_basic_connection_services()
{
    TConnectionServices& s = services();
    if (!s.process_error)
        s.process_error = basic_process_error;
    if (!s.search_baudrate)
        s.search_baudrate = basic_search_baudrate;
    if (!s.reopen_com)
        s.reopen_com = basic_reopen_com;
    if (!s.disconnect_servo)
        s.disconnect_servo = basic_disconnect_servo;
    if (!s.start_firmware_download)
        s.start_firmware_download = basic_start_firmware_download;
    if (!s.select_com_port)
        s.select_com_port = [](bool) { return basic_not_available(); };
    if (!s.select_baudrate)
        s.select_baudrate = [] { return basic_not_available(); };
    if (!s.menu_transfer)
        s.menu_transfer = [] { basic_not_available(); };
    if (!s.warn_no_commiss)
        s.warn_no_commiss = basic_warn_no_commiss;
    if (!s.warn_testfirmware)
        s.warn_testfirmware = basic_warn_testfirmware;
    if (!s.old_firmware_warning)
        s.old_firmware_warning = basic_old_firmware_warning;
    if (!s.port_path)
        s.port_path = basic_port_path;
}

void set_port_override(const QString& path) { g_port_override = path; }

const QString& port_override() { return g_port_override; }

QString current_port_path()
{
    if (!g_port_override.isEmpty())
        return g_port_override;
    const TGlob* g = glob();
    const std::int32_t port = g ? g->com_port : 1;
    return services().port_path ? services().port_path(port) : basic_port_path(port);
}

}  // namespace tvx
