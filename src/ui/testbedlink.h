#pragma once
// What the connection windows (port choice, baud-rate search, error recovery, firmware
// download, terminal) ask of the main window. The main window implements it and installs
// itself with set_testbed_link; tests install a recording double.
#include "comm/mainwindowlink.h"

namespace tvx {

class TTestbedLink : public TMainWindowLink {
public:
    // One idle step: processor poll, search countdown, pending firmware start, error
    // handling or one task-list tick. The baud-rate search calls it in its own loop.
    virtual void idle_cycle() = 0;
    // Offline parametrisation from the speed button (opens a parameter file).
    virtual void sp_offlineClick() = 0;
    // The firmware menu item (asks about saving the parameter set first when serial).
    virtual void men_D_firmwareClick() = 0;
    // Stops the idle handler and closes the main window.
    virtual void men_D_exitClick() = 0;
    virtual void online_button_picture(bool on) = 0;
    virtual void offline_button_picture(bool on) = 0;
    virtual void set_menubar_visible(bool visible) = 0;
    // The next idle step starts the firmware download (req_firmware_start).
    virtual void request_firmware_start() = 0;
    // Restart every task and identify the drive again (req_restart_tasks).
    virtual void request_restart_tasks() = 0;
    // Recalculate the software position limits from the drive (req_recalc_limits); pending
    // until the main window has served it. A main window without it serves nothing.
    virtual void request_recalc_limits() {}
    virtual bool recalc_limits_pending() const { return false; }
    // Closes and reopens the port at the preferred rate, resets the processor and every
    // window (after a restart of the drive).
    virtual void reopen_com() = 0;
};

// The installed main window; nullptr when none is.
TTestbedLink* testbed_link();
// Installs the main window (nullptr removes it). The caller keeps ownership.
void set_testbed_link(TTestbedLink* link);

}  // namespace tvx
