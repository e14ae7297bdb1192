#pragma once
// The connection windows' tests: the drive-window harness whose main window runs a small
// connection machine as its task "testb" (the "BOOT?" probe of the baud search and the drive
// found) and hands communication errors to the recovery window, as the program's does.
#include "comm/portlist.h"
#include "connection/error_win.h"
#include "support/drivewindow.h"

#include <functional>

namespace tvx::test {

// The main window stand-in with the part of the connection machine the search relies on.
class FakeTestbed : public TestMainWindow {
public:
    std::uint8_t ser_Update() override
    {
        TGlob& g = *glob();
        TCommProc& p = *g.commproc;
        switch (what_ctr) {
        case 0:
            if (p.get_com_mode() != cm_serial && p.get_com_mode() != cm_bootloader)
                return 0;
            if (g.conn_phase == 1) {
                p.send_command(handle(), what_ctr, QStringLiteral("BOOT?"), TimeoutClass(0));
            } else if (g.conn_phase == 0 || g.conn_phase == 2) {
                // Identified at once: the other windows run again.
                TGlobEnvironment(&g).set_conn_phase(0);
                g.tasklist->set_restricted(false);
                what_ctr = 2;
            }
            return 0;
        case 1: {
            QString answer;
            if (p.send_command_ok(what_ctr, answer)) {
                answers << answer;
                if (p.get_com_mode() == cm_serial) {
                    set_com_port_path(g, p.get_port());
                    TGlobEnvironment(&g).set_conn_phase(4);
                    g.save_com_port();
                }
            }
            return 0;
        }
        default: return 0;
        }
    }

    QStringList answers;
};

// The drive-window harness with the built-in objects, the connection machine above as the
// main window and the recovery window as the idle cycle's error handling.
class ConnectionTest : public DriveWindowTest {
protected:
    ConnectionTest() : DriveWindowTest(Objects::builtin) {}
    TestMainWindow* make_main_window() override { return new FakeTestbed; }
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        main->on_comm_error = [](bool port_failed) { process_error(port_failed); };
    }

    FakeTestbed& testbed() { return *static_cast<FakeTestbed*>(main); }
    // Idle steps of the main window until `done`; false when it never happens.
    bool idle_until(const std::function<bool()>& done, int max = 5000) { return run_until(done, max); }
};

}  // namespace tvx::test
