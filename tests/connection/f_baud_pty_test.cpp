// The baud-rate search on a real pseudo-terminal: the port a user would type, the serial
// port component, and the drive emulator serving the other end in its own thread.
#include "connection/connection_testkit.h"
#include "connection/f_baud.h"
#include "ui/sprachserver.h"

#include "emulator/ptyserver.h"

#include <poll.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tvx::test {
namespace {

qint64 real_micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class BaudSearchPty : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        pty_drive.set_clock(real_micros);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        serving = std::thread([this] { server.serve(); });
        proc.Close_port();
        proc.set_port_device(nullptr);  // the serial port component
        main->drive = nullptr;
        // Waits for the line in real time (an answer has 250 ms of it); the test clock moves
        // by the steps, so a trial without an answer takes about a second.
        main->ms_per_step = 20;
        Tf_baud::set_wait_hook([this] {
            pollfd p{proc.wait_handle(), POLLIN, 0};
            ::poll(&p, 1, 10);
        });
    }
    void TearDown() override
    {
        Tf_baud::set_wait_hook({});
        proc.Close_port();
        server.stop();
        if (serving.joinable())
            serving.join();
        ConnectionTest::TearDown();
    }

    emu::DriveEmulator pty_drive{emu::DriveEmulator::builtin_objects()};
    emu::PtyServer server{pty_drive};
    std::thread serving;
};

TEST_F(BaudSearchPty, FindsTheDriveOnATypedPseudoTerminal)
{
    ScriptedBoxes boxes;
    pty_drive.set_baud(19200);
    set_com_port_path(g, server.path());
    ASSERT_TRUE(search_baudrate());
    EXPECT_EQ(proc.get_port(), server.path());
    EXPECT_EQ(proc.get_baudrate(), 19200);  // after a trial at 9600 without an answer
    EXPECT_EQ(setting("COM-PORT"), server.path());
    EXPECT_TRUE(log.contains("Open with Baudrate ***** 9600"));
    EXPECT_EQ(testbed().answers, QStringList({"APPLICATION"}));
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
}  // namespace tvx::test
