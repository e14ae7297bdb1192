// The processor on a real pseudo-terminal through the serial port component, with the drive
// emulator serving the other end in its own thread.
#include "comm/commproc_testkit.h"
#include "emulator/ptyserver.h"

#include <poll.h>

#include <chrono>
#include <thread>

namespace tvx::test {
namespace {

class CommProcPty : public ProcOnPty {
protected:
    // The idle loop: one poll, one dialog step, then sleep until a byte or a deadline is due.
    bool run_until(const std::function<bool()>& getter)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            proc.Update();
            if (getter())
                return true;
            if (proc.waiting_for_bytes()) {
                pollfd p{proc.wait_handle(), POLLIN, 0};
                ::poll(&p, 1, 50);
            }
        }
        return false;
    }

    int window = 0;
    std::int32_t step = 0;
};

TEST_F(CommProcPty, ReadWriteAndConfirmedWriteOverThePseudoTerminal)
{
    EXPECT_GE(proc.wait_handle(), 0);
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x00010000u);

    ASSERT_TRUE(proc.write_c_obj_li(&window, step, QStringLiteral("spdc_ctrl_gain"), 0x4321));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    ASSERT_TRUE(proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x4321u);

    ASSERT_TRUE(proc.write_ipl(&window, step, WordAddress{0x300}, 0xCAFE0001u));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    ASSERT_TRUE(proc.read_ipl(&window, step, WordAddress{0x300}));
    ASSERT_TRUE(run_until([&] { return proc.read_ipl_ok(step, v); }));
    EXPECT_EQ(v, 0xCAFE0001u);

    ASSERT_TRUE(proc.test_c_obj_adr(&window, step, 0x0777));
    ASSERT_TRUE(run_until([&] { return proc.test_c_obj_adr_ok(step, v); }));
    EXPECT_EQ(v, 0u);

    EXPECT_EQ(step, 12);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_EQ(proc.get_error_total(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral(">SIPL:300:CAFE0001")));
    EXPECT_TRUE(log.contains(QStringLiteral("<0300:DONE ")));
}

TEST_F(CommProcPty, AnAnswerThatHasArrivedIsTakenInOnePoll)
{
    // Everything the port holds is taken up to the end of the line: the window sees its answer
    // after the first poll that finds it, not one poll per character.
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain")));
    pollfd p{proc.wait_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    // The emulator writes an answer whole; give the terminal a moment to carry all of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    proc.Update();
    EXPECT_TRUE(proc.last_poll_got_byte());
    EXPECT_TRUE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(v, 0x00010000u);
    EXPECT_EQ(proc.state(), com_idle);
}

TEST_F(CommProcPty, SecondOpeningOfAHeldPortFails)
{
    TCommProc other;
    EXPECT_FALSE(other.Open(cm_serial, server->path(), QString(), 9600));
    bool port_failed = false;
    EXPECT_TRUE(other.com_error_pending(port_failed));
    EXPECT_TRUE(port_failed);
    EXPECT_EQ(other.state(), com_inactive);
}

}  // namespace
}  // namespace tvx::test
