/*
 * Keeps the one table of connection operations and fills its empty entries with lambdas that
 * forward to the connection functions or open a task by name. It also holds the port path override
 * and works out the port path from the settings.
 */
#include "app/connectionservices.h"

#include "comm/portlist.h"
#include "core/glob.h"
#include "connection/comportdlg.h"
#include "connection/connection.h"
#include "connection/error_win.h"
#include "connection/f_baud.h"
#include "connection/f_message.h"
#include "connection/fo_baudswitch.h"
#include "ui/openers.h"

namespace tvx {

namespace {

QString g_port_override;

TConnectionServices& services()
{
    // Built on the first call and shared by every later one, so entries set through the returned
    // reference are seen by all callers.
    static TConnectionServices s;
    return s;
}

}  // namespace

TConnectionServices& connection_services() { return services(); }

void install_basic_connection_services()
{
    TConnectionServices& s = services();
    // Each entry is tested on its own: one that was set beforehand, such as a test double, stays,
    // and a second call changes nothing.
    if (!s.process_error)
        s.process_error = [](bool port_open_failed) { process_error(port_open_failed); };
    if (!s.search_baudrate)
        s.search_baudrate = [] { return search_baudrate(); };
    if (!s.reopen_com)
        s.reopen_com = [] { reopen_com(); };
    if (!s.disconnect_servo)
        s.disconnect_servo = [](bool show, bool inactive) { disconnect_servo(show, inactive); };
    if (!s.start_firmware_download)
        s.start_firmware_download = [](const QString& folder) { open_task(QStringLiteral("firmw"), folder); };
    if (!s.select_com_port)
        s.select_com_port = [](bool from_recovery) { return select_com_port(from_recovery); };
    if (!s.select_baudrate)
        s.select_baudrate = [] { return select_baudrate(); };
    if (!s.menu_transfer)
        s.menu_transfer = [] { open_task(QStringLiteral("trans")); };
    if (!s.warn_no_commiss)
        s.warn_no_commiss = [](int kind) { return warn_no_commiss(kind); };
    if (!s.warn_testfirmware)
        s.warn_testfirmware = [] { return warn_testfirmware(); };
    if (!s.old_firmware_warning)
        s.old_firmware_warning = [](const QString& found, const QString& expected) {
            return warn_old_firmware2(found, expected);
        };
}

void set_port_override(const QString& path) { g_port_override = path; }

const QString& port_override() { return g_port_override; }

QString current_port_path()
{
    const TGlob* g = glob();
    // Without the global object there are no settings to read, so the default path is returned.
    // The override plays no part here; it counts only once it has been copied into the settings.
    return g ? com_port_path(*g) : QString::fromLatin1(k_default_port_path);
}

}  // namespace tvx
