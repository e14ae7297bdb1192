// The processor against a drive whose line misbehaves, on the wire of the emulator: a
// corrupted digit, late and stale answers, a raw answer as long as the receive buffer, a line
// that hangs up, and a command with one good answer.
#include "comm/commproc_testkit.h"

namespace tvx::test {
namespace {

class CommProcFaults : public CommProcTest {
protected:
    // One pass at a time with the clock moving on, until `getter` returns true.
    bool passes_until(const std::function<bool()>& getter)
    {
        for (int i = 0; i < 3000; ++i) {
            pass();
            if (getter())
                return true;
            clock.advance(5);
        }
        return false;
    }
};

TEST_F(CommProcFaults, CorruptedDigitIsABadAnswerNeverAValue)
{
    // Bit 4 of the last digit flips on the line: 4 arrives as "$", 0 as a blank.
    struct Case {
        qint32 value;
        const char* wire;
    } cases[] = {{0x00010004, "0050:0001000$"}, {0x00010000, "0050:0001000 "}};
    for (const Case& c : cases) {
        drive.set_value(QStringLiteral("posc_kv"), c.value);
        drive.clear_transcript();
        log.lines.clear();
        drive.inject(emu::Fault::bit_flip);
        std::uint32_t v = 0;
        ASSERT_TRUE(read_value(QStringLiteral("posc_kv"), v));
        EXPECT_EQ(v, static_cast<std::uint32_t>(c.value));
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
        EXPECT_TRUE(drive.wire_answers().contains(QLatin1String(c.wire))) << drive.wire_answers().join(' ').toStdString();
        EXPECT_EQ(drive.transcript().count(QStringLiteral("or:0050")), 2);  // sent again
        EXPECT_TRUE(log.contains(QStringLiteral("resend: >or:0050")));
    }
}

TEST_F(CommProcFaults, CorruptedDigitsEveryTimeEndInAnErrorNotInAValue)
{
    drive.set_value(QStringLiteral("posc_kv"), 0x24);
    drive.set_fault_every(emu::Fault::bit_flip, 1);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    std::uint32_t v = 77;
    EXPECT_FALSE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_EQ(v, 77u);
    EXPECT_TRUE(log.contains(QStringLiteral("check_answer : bad result")));
}

// An answer meant for an earlier request (the second of a resent one, a stale copy) arrives
// after the next request went out; it may not complete that request, which the drive refuses.
TEST_F(CommProcFaults, AnswerOfAnEarlierRequestNeverCompletesTheNextOne)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> after_first;
    } cases[] = {
        // Every answer comes after the time-out: the request is sent again and both answers
        // come, the second one 2500 ms after the first.
        {"late answers", [&] { drive.set_answer_delay_ms(3000); }, [&] { drive.set_answer_delay_ms(0); }},
        {"stale duplicate", [&] { drive.inject(emu::Fault::stale_duplicate); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posc_kv"), 5));
        ASSERT_TRUE(passes_until([&] { return proc.answer_ok(step); }));
        c.after_first();
        drive.set_error_answer(QStringLiteral("spdc_ctrl_gain"), emu::rc_too_small, 1);
        ASSERT_TRUE(passes_until([&] { return proc.write_c_obj_li(owner, step, QStringLiteral("spdc_ctrl_gain"), 1); }));
        ASSERT_TRUE(passes_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
        EXPECT_EQ(proc.last_return_code(), QStringLiteral("00000002"));
        EXPECT_EQ(proc.late_answers_expected(), 0);
        drive.clear_faults();
        clock.advance(10000);
        pass(50);
    }
}

TEST_F(CommProcFaults, NextRequestWaitsForTheLateAnswerOrForTheQuietLine)
{
    // The first copy's answer is lost, the resend is answered: the first one could still come,
    // so a new request waits until the line was quiet long enough.
    drive.inject(emu::Fault::silence);
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posc_kv"), 5));
    clock.advance(2501);
    EXPECT_FALSE(proc.answer_ok(step));  // time-out: sent again
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(proc.late_answers_expected(), 1);
    std::int32_t other = 0;
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_EQ(other, 0);
    clock.advance(4000);
    pass();
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    // A late line that arrives meanwhile is dropped, not taken.
    drive_sends(QByteArrayLiteral("OK!\r"));
    pass(10);
    EXPECT_TRUE(log.contains(QStringLiteral("late answer dropped <OK! ")));
    EXPECT_EQ(proc.late_answers_expected(), 0);
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    std::uint32_t v = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, v); }));
    EXPECT_EQ(v, 5u);

    // Without the late line: the line stays quiet for twice the time-out, then it goes on.
    drive.inject(emu::Fault::silence);
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posc_kv"), 6));
    clock.advance(2501);
    EXPECT_FALSE(proc.answer_ok(step));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    clock.advance(5001);
    EXPECT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_TRUE(log.contains(QStringLiteral("line quiet: no late answer came")));
}

TEST_F(CommProcFaults, InputPendingWhenARequestGoesOutIsDropped)
{
    drive_sends(QByteArrayLiteral("OK!\r0050:0000"));
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("spdc_ctrl_gain"), 3));
    EXPECT_TRUE(log.contains(QStringLiteral("extra char: OK! 0050:0000")));
    drive.set_error_answer(QStringLiteral("posc_kv"), emu::rc_write_protected, 1);
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    qint32 v = 0;
    ASSERT_TRUE(drive.value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 3);
}

TEST_F(CommProcFaults, RawAnswerAsLongAsTheBufferAndTheByteAfterIt)
{
    // 1023 characters and the CR fill the receive buffer exactly; the byte behind them, read
    // before the answer is collected, belongs to the next line: it neither lands beyond the
    // buffer's end nor joins the answer.
    drive.detach();  // the test answers itself
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("X?"), TimeoutClass{1}));
    const QByteArray answer(1023, 'A');
    drive_sends(answer + '\r' + 'B');
    pass(1025);
    EXPECT_EQ(proc.state(), com_answer);
    QString got;
    ASSERT_TRUE(proc.send_command_ok(step, got));
    EXPECT_EQ(got, QString::fromLatin1(answer));
    drive_sends(QByteArrayLiteral("C\r"));
    pass(5);
    EXPECT_TRUE(log.contains(QStringLiteral("!com_idle! <C ")));
    EXPECT_EQ(proc.get_buffer_string(), QString());
}

TEST_F(CommProcFaults, CommandWithItsOneGoodAnswerResendsOnAnyOther)
{
    drive.inject(emu::Fault::bit_flip);
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{0}, QStringLiteral("APPLICATION")));
    QString answer;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QStringLiteral("APPLICATION"));
    EXPECT_EQ(drive.transcript().count(QStringLiteral("BOOT?")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("resend: >BOOT?")));

    // A drive that keeps answering something else ends in a communication error.
    drive.refuse_boot_query(10);
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{0}, QStringLiteral("APPLICATION")));
    EXPECT_FALSE(run_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(proc.state(), com_error);

    // Without an expected answer any line is the answer.
    proc.reset();
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{0}));
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QStringLiteral("ERROR!"));
}

TEST_F(CommProcFaults, LineThatHangsUpIsALostConnectionWithThePortClosed)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    pair.host().hang_up();
    pass();
    EXPECT_TRUE(proc.connection_lost());
    EXPECT_FALSE(pair.host().is_open());
    EXPECT_EQ(proc.state(), com_inactive);
    EXPECT_FALSE(proc.port_busy());
    EXPECT_FALSE(env.basic_read);
    bool port_failed = false;
    EXPECT_TRUE(proc.com_error_pending(port_failed));
    EXPECT_TRUE(port_failed);
    EXPECT_TRUE(log.contains(QStringLiteral("connection lost: end of file on memory")));
    // Nothing is left to wait on, so nothing can wake the idle loop over and over.
    EXPECT_FALSE(proc.waiting_for_bytes());

    // Opening again: a missing port is not a busy one; a held one is.
    pair.host().set_open_error(QStringLiteral("held"));
    EXPECT_FALSE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    EXPECT_TRUE(proc.port_busy());
    pair.host().set_open_error(QString());
    EXPECT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    EXPECT_FALSE(proc.connection_lost());
    std::uint32_t v = 0;
    EXPECT_TRUE(read_value(QStringLiteral("posc_kv"), v));
}

TEST_F(CommProcFaults, TerminalAndBootLoaderModesNoticeTheHangUpToo)
{
    for (std::uint8_t mode : {std::uint8_t{cm_terminal}, std::uint8_t{cm_bootloader}}) {
        proc.Close_port();
        ASSERT_TRUE(proc.Open(mode, QStringLiteral("memory"), QString(), 9600));
        pair.host().hang_up();
        pass();
        EXPECT_TRUE(proc.connection_lost()) << int(mode);
        EXPECT_FALSE(pair.host().is_open());
    }
}

}  // namespace
}  // namespace tvx::test
