#pragma once
// The connection operations the main window relies on but that belong to the connection
// units (port choice, baud-rate search, error recovery, firmware download, terminal and the
// firmware warnings). The main window calls them only through this table, so tests can put
// doubles in; install_basic_connection_services fills it with the program's own.
#include <QString>

#include <cstdint>
#include <functional>

namespace tvx {

struct TConnectionServices {
    // A communication error reported by the processor; the argument says the port failed to open.
    std::function<void(bool port_open_failed)> process_error;
    // Tries the five baud rates on the port; true when the drive answered.
    std::function<bool()> search_baudrate;
    // Closes and reopens the port at the preferred rate, resets the processor and all windows.
    std::function<void()> reopen_com;
    // Closes the port and switches to "no connection"; optionally says so and goes inactive.
    std::function<void(bool show_message, bool make_inactive)> disconnect_servo;
    // Opens the firmware download (folder: where the file dialog starts; empty for the default).
    std::function<void(const QString& folder)> start_firmware_download;
    // Port dialog; true when the user confirmed a port.
    std::function<bool(bool from_recovery)> select_com_port;
    // Preferred-rate dialog; true when a rate was chosen.
    std::function<bool()> select_baudrate;
    // The terminal window.
    std::function<void()> menu_transfer;
    // Not-commissioned warning: 0 ignore, 1 first set-up, 2 mark as commissioned.
    std::function<int(int kind)> warn_no_commiss;
    // Test-firmware warning: 1 accept, 0 do not show again.
    std::function<int()> warn_testfirmware;
    // Old-firmware warning with the found and the expected version: 0 go on, 2 load firmware.
    std::function<int(const QString& found, const QString& expected)> old_firmware_warning;
};

// The installed operations (empty until something is installed).
TConnectionServices& connection_services();

// Fills every empty entry with the program's operation.
void install_basic_connection_services();

// A port path given on the command line; the main window makes it the port of the settings
// when it starts.
void set_port_override(const QString& path);
const QString& port_override();

// The device path of the port of the settings.
QString current_port_path();

}  // namespace tvx
