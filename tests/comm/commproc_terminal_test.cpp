// The terminal connection mode against the drive emulator: typed lines go out at once, every
// line that comes back reaches the terminal's list once, nothing is awaited and no error
// stops the terminal; and the echo of unrequested lines in the serial mode.
#include "comm/commproc_testkit.h"

namespace tvx::test {
namespace {

class CommProcTerminal : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        proc.Close_port();
        ASSERT_TRUE(proc.Open(cm_terminal, QStringLiteral("memory"), QString(), 9600));
        proc.set_echo_lines(&echo);
        log.lines.clear();
    }
    // Types a line the way the terminal window does.
    void type(const QString& line, bool plain = false)
    {
        const std::int32_t before = step;
        const bool started = plain ? proc.send_plain(owner, step, line) : proc.send_command(owner, step, line, TimeoutClass{1});
        EXPECT_FALSE(started);  // nothing is awaited in the terminal
        EXPECT_EQ(step, before);
    }
    bool echoed(const QString& line, int max_passes = 100)
    {
        for (int i = 0; i < max_passes; ++i) {
            if (echo.contains(line))
                return true;
            pass();
        }
        return echo.contains(line);
    }

    QStringList echo;
};

TEST_F(CommProcTerminal, TypedLinesGoOutAndAnswersComeBackOnce)
{
    struct Case {
        const char* typed;
        bool plain;
        const char* shown;
    } cases[] = {
        {"or:0030", false, "< 0030:00010000 "},
        {"ow:0030:00000123", true, "< OK! "},
        {"or:0030", true, "< 0030:00000123 "},
        {"BOOT?", false, "< APPLICATION "},
        {"XYZ", false, "< ERROR! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        echo.clear();
        drive.clear_transcript();
        type(QLatin1String(c.typed), c.plain);
        EXPECT_EQ(drive.transcript(), QStringList{QLatin1String(c.typed)});
        ASSERT_TRUE(echoed(QLatin1String(c.shown))) << echo.join(QStringLiteral("|")).toStdString();
        pass(5);
        EXPECT_EQ(echo, QStringList{QLatin1String(c.shown)});
        EXPECT_EQ(proc.state(), com_idle);
    }
    EXPECT_TRUE(log.contains(QStringLiteral(">or:0030")));
}

TEST_F(CommProcTerminal, TwoBytesAPassAndNoWaiting)
{
    drive_sends("OK!\r");
    pass();
    EXPECT_TRUE(echo.isEmpty());
    pass();
    EXPECT_EQ(echo, QStringList{QStringLiteral("< OK! ")});
    EXPECT_TRUE(log.contains(QStringLiteral("!com_idle! <OK! ")));

    // A CR read by the terminal step ends the pass there; LF is dropped.
    echo.clear();
    drive_sends("A\r\nB\r");
    pass(4);
    EXPECT_EQ(echo, (QStringList{QStringLiteral("< A "), QStringLiteral("< B ")}));
}

TEST_F(CommProcTerminal, WithoutAListTheLineStaysInTheBuffer)
{
    proc.set_echo_lines(nullptr);
    drive_sends("ab\r");  // the CR falls to the terminal step
    pass(2);
    drive_sends("cd");
    pass();
    EXPECT_TRUE(echo.isEmpty());
    EXPECT_EQ(proc.get_buffer_string(), QStringLiteral("ab\rcd"));
}

TEST_F(CommProcTerminal, ADriveWithoutFirmwareDoesNotStopTheTerminal)
{
    drive.set_firmware_present(false);
    type(QStringLiteral("or:0030"));
    for (int i = 0; i < 40 && !log.contains(QStringLiteral("servo without firmware!")); ++i)
        pass();
    EXPECT_TRUE(log.contains(QStringLiteral("servo without firmware!")));
    EXPECT_EQ(env.phase, 5);
    bool port_failed = true;
    EXPECT_FALSE(proc.com_error_pending(port_failed));  // the terminal reports no errors
    pass();
    EXPECT_EQ(proc.state(), com_idle);
    drive.set_firmware_present(true);
    echo.clear();
    type(QStringLiteral("BOOT?"));
    EXPECT_TRUE(echoed(QStringLiteral("< APPLICATION ")));
}

TEST_F(CommProcTerminal, ClosingTurnsTheTerminalIntoNoConnection)
{
    EXPECT_TRUE(proc.Close_port());
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_EQ(proc.state(), com_inactive);
}

// In the serial mode the terminal window sends plain lines; the answers arrive while the
// processor is idle and go to its list, while answers to requests do not.
TEST_F(CommProcTest, SerialModeEchoesOnlyUnrequestedLines)
{
    QStringList echo;
    proc.set_echo_lines(&echo);
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_TRUE(echo.isEmpty());

    ASSERT_TRUE(proc.send_plain(owner, step, QStringLiteral("or:0050")));
    for (int i = 0; i < 40 && echo.isEmpty(); ++i)
        pass();
    EXPECT_EQ(echo, QStringList{QStringLiteral("< 0050:00000000 ")});
    EXPECT_EQ(proc.state(), com_idle);
}

}  // namespace
}  // namespace tvx::test
