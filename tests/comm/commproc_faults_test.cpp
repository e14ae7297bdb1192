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

// A "SAVE!" whose answer does not come in time is not sent again (a drive that restarted
// meanwhile would confirm it): it is handed over as lost, and should its answer still come,
// the next request waits for it and does not take it for its own.
TEST_F(CommProcFaults, ASaveWhoseAnswerIsLostIsNotSentAgain)
{
    drive.set_save_ms(14000);  // beyond the save's 10000 ms
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("SAVE!"), TimeoutClass{5}));
    QString answer = QStringLiteral("x");
    ASSERT_TRUE(passes_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QString());
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::lost);
    EXPECT_EQ(drive.transcript().count(QStringLiteral("SAVE!")), 1);
    drive.set_value(QStringLiteral("posc_kv"), 0x42);
    ASSERT_TRUE(passes_until([&] { return proc.read_c_obj(owner, step, QStringLiteral("posc_kv")); }));
    std::uint32_t v = 0;
    ASSERT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x42u);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    EXPECT_EQ(drive.transcript().count(QStringLiteral("SAVE!")), 1);
}

// An answer that fits no save (a write's "OK!" or refusal, a value) puts the line out of step:
// it is handed over as it came, and the answer handed over before it is in doubt.
TEST_F(CommProcFaults, AnAnswerThatFitsNoSavePutsTheLineOutOfStep)
{
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, v); }));
    const std::uint64_t read_serial = proc.answer_serial();
    const std::uint64_t before = proc.out_of_step_count();
    drive.inject(emu::Fault::stray_ok);
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("SAVE!"), TimeoutClass{5}));
    QString answer;
    ASSERT_TRUE(passes_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QStringLiteral("OK!"));
    EXPECT_GT(proc.out_of_step_count(), before);
    EXPECT_TRUE(proc.answer_in_doubt(read_serial));
    EXPECT_TRUE(proc.answer_in_doubt(proc.answer_serial()));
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

namespace tvx::test {
namespace {

class CommProcOutOfStep : public CommProcFaults {
protected:
    // The object's internal value, read on a clean line.
    std::uint32_t intern_of(const QString& name)
    {
        std::uint32_t v = 0;
        EXPECT_TRUE(proc.read_c_obj_intern(owner, step, name));
        EXPECT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, v); }));
        return v;
    }
    // "or:" of the object with its answer sent twice, the copy a little later (after the next
    // request went out); then its "oi:", which the copy matches as well.
    void read_value_then_intern(const QString& name)
    {
        // The copy comes well after the processor took the first answer and asked on.
        drive.set_duplicate_gap_ms(200);
        drive.inject(emu::Fault::late_duplicate);
        std::uint32_t v = 0;
        ASSERT_TRUE(proc.read_c_obj(owner, step, name));
        ASSERT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, v); }));
        EXPECT_EQ(v, 0x1234u);
        ASSERT_TRUE(proc.read_c_obj_intern(owner, step, name));
    }
};

// Fault matrix, late duplicate: the copy of an "or:" answer arrives after the "oi:" of the same
// object went out and completes it. The real "oi:" answer then comes while nothing is asked:
// the line is out of step, and the answer handed over is marked as in doubt.
TEST_F(CommProcOutOfStep, ALateDuplicateTakenAsTheNextAnswerIsMarkedInDoubt)
{
    drive.set_value(QStringLiteral("currc_i_max"), 0x1234);
    drive.set_intern_value(QStringLiteral("currc_i_max"), 0x5678);
    const std::uint32_t intern = intern_of(QStringLiteral("currc_i_max"));
    ASSERT_NE(intern, 0x1234u);
    read_value_then_intern(QStringLiteral("currc_i_max"));
    std::uint32_t vi = 0;
    ASSERT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, vi); }));
    const std::uint64_t serial = proc.answer_serial();
    EXPECT_EQ(vi, 0x1234u);  // the stale copy: what the drive's line did
    EXPECT_FALSE(proc.answer_in_doubt(serial));
    const std::uint64_t before = proc.out_of_step_count();
    for (int i = 0; i < 100; ++i) {
        pass();
        clock.advance(5);
    }
    EXPECT_EQ(proc.out_of_step_count(), before + 1);
    EXPECT_TRUE(proc.answer_in_doubt(serial));
    EXPECT_TRUE(log.contains(QStringLiteral("line out of step")));
    // Asked again, the line gives the real value.
    EXPECT_EQ(intern_of(QStringLiteral("currc_i_max")), intern);
    EXPECT_FALSE(proc.answer_in_doubt(proc.answer_serial()));
}

// The same while the answer still waits to be collected: the request is asked again at once,
// and the window gets the drive's internal value, never the stale copy.
TEST_F(CommProcOutOfStep, ALateDuplicateWaitingToBeCollectedIsAskedAgain)
{
    drive.set_value(QStringLiteral("currc_i_max"), 0x1234);
    drive.set_intern_value(QStringLiteral("currc_i_max"), 0x5678);
    const std::uint32_t intern = intern_of(QStringLiteral("currc_i_max"));
    ASSERT_NE(intern, 0x1234u);
    drive.clear_transcript();
    read_value_then_intern(QStringLiteral("currc_i_max"));
    // The window does not come for its answer until the line has settled.
    for (int i = 0; i < 100; ++i) {
        pass();
        clock.advance(5);
    }
    std::uint32_t vi = 0;
    ASSERT_TRUE(passes_until([&] { return proc.read_c_obj_ok(step, vi); }));
    EXPECT_EQ(vi, intern);
    EXPECT_FALSE(proc.answer_in_doubt(proc.answer_serial()));
    EXPECT_EQ(drive.transcript().count(QStringLiteral("oi:0040")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("line out of step: asked again >oi:0040")));
}

// Fault matrix, wrong block and wrong channel: an oscilloscope block answer that names another
// block or channel than the one asked for is sent for again, never stored in its place.
TEST_F(CommProcFaults, AScopeBlockOfAnotherBlockOrChannelIsAskedForAgain)
{
    std::vector<qint32> samples(64);
    for (int i = 0; i < 64; ++i)
        samples[static_cast<std::size_t>(i)] = 1000 + i;
    drive.set_recording(2, samples);
    for (emu::Fault f : {emu::Fault::wrong_block, emu::Fault::wrong_channel}) {
        SCOPED_TRACE(emu::fault_name(f).toStdString());
        drive.clear_transcript();
        drive.inject(f);
        ASSERT_TRUE(proc.read_scope_data(owner, step, ScopeChannel(2), ScopeBlock(1)));
        QString digits;
        ASSERT_TRUE(passes_until([&] { return proc.read_scope_data_ok(step, digits); }));
        // Block 1 holds the samples 16..31.
        EXPECT_EQ(digits.left(8).toUInt(nullptr, 16), 1016u);
        EXPECT_EQ(digits.mid(120, 8).toUInt(nullptr, 16), 1031u);
        EXPECT_EQ(drive.transcript().count(QStringLiteral("ROD:2:01")), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("resend: >ROD:2:01")));
        const QStringList answers = drive.wire_answers();
        ASSERT_FALSE(answers.isEmpty());
        EXPECT_TRUE(answers.first().startsWith(f == emu::Fault::wrong_block ? QStringLiteral("COD:2:02:")
                                                                            : QStringLiteral("COD:3:01:")))
            << answers.first().toStdString();
        clock.advance(10000);
        pass(50);
    }
}

}  // namespace
}  // namespace tvx::test
