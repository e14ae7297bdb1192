// The communication processor against the plain drive (a drive written from the protocol alone,
// not the emulator) on an in-memory line and the test clock, with the shipped object file:
// reads and writes, refusals whatever the error answer's free letter, a stray "OK!", a drive
// that answers near and past the time-out, the word image, checksum mode and "SAVE!".
#include "commproc_testkit.h"

#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/stopjob.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "platform/serialdevice.h"
#include "support/commdoubles.h"
#include "support/plaindrive.h"
#include "support/testsupport.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace tvx::test {
namespace {

class CommProcPlainDrive : public ::testing::Test, protected ShippedProcessor {
protected:
    void SetUp() override
    {
        install_english_texts();
        pass_ms = 5;
        default_passes = 2000;
        ASSERT_EQ(drive.load_error(), QString());
        drive.set_clock([this] { return clock.now() * 1000; });
        drive.set_error_letter(PlainDrive::Letter::vary);
        ASSERT_TRUE(pair.device().open(QStringLiteral("drive"), 9600, nullptr));
        drive.attach([this](const QByteArray& b) { return pair.device().write(b); }, [this] { return pair.host().baud(); });
        open_processor();
        drive.clear_transcript();
    }
    void TearDown() override { set_text_provider({}); }
    void carry(const QByteArray& sent) override { drive.receive(sent); }
    void serve_drive() override { drive.poll(); }

    // Serves the line for `ms` on the test clock.
    void serve(int ms)
    {
        for (int t = 0; t < ms; t += 5)
            pass(5);
    }
    std::uint32_t held(const QString& name, int set = -1) { return drive.value(name, set).value_or(0xDEADBEEF); }

    PlainDrive drive{source_data_dir()};
    int other_window = 0;
    // A window that has not read what it writes (the reading one may not write a value its
    // read did not bring).
    WindowHandle writer = &other_window;
};

TEST_F(CommProcPlainDrive, ReadsAndWritesWithEachObjectsSignedness)
{
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x00020000));
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_gain")), 0x00020000u);
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00020000u);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);

    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("spdc_n_ref_rs232"), -4096));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    std::int32_t s = 0;
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_n_ref_rs232")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_li_ok(step, s); }));
    EXPECT_EQ(s, -4096);
    EXPECT_EQ(static_cast<std::int32_t>(held(QStringLiteral("spdc_n_ref_rs232"))), -4096);

    // A position set behind the pointer, and the other sets untouched.
    ASSERT_TRUE(write(QStringLiteral("posi_bus0_pointer"), 7));
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posi_bus0_x_end_h"), -100000));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(static_cast<std::int32_t>(held(QStringLiteral("posi_bus0_x_end_h"), 7)), -100000);
    EXPECT_EQ(held(QStringLiteral("posi_bus0_x_end_h"), 8), 0u);
    ASSERT_TRUE(write(QStringLiteral("posi_bus0_pointer"), 8));
    ASSERT_TRUE(read(QStringLiteral("posi_bus0_x_end_h"), v));
    EXPECT_EQ(v, 0u);

    // The limits as the drive gives them.
    ASSERT_TRUE(proc.read_c_border_max(owner, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_borders_ok(step); }));
    ASSERT_FALSE(env.limits.empty());
    EXPECT_EQ(env.limits.back().value, 0x03E80000u);
    EXPECT_TRUE(env.limits.back().upper);
}

TEST_F(CommProcPlainDrive, ExistsTestWhateverTheLetterOfTheAbsentAnswer)
{
    const std::uint16_t osc = static_cast<std::uint16_t>(proc.get_KO_adr(QStringLiteral("osc_data0")));
    std::uint32_t result = 9;
    ASSERT_TRUE(proc.test_c_obj_adr(owner, step, osc));
    ASSERT_TRUE(run_until([&] { return proc.test_c_obj_adr_ok(step, result); }));
    EXPECT_EQ(result, 1u);
    drive.set_absent(QStringLiteral("osc_data0"));
    for (int i = 0; i < 4; ++i) {
        result = 9;
        ASSERT_TRUE(proc.test_c_obj_adr(owner, step, osc));
        ASSERT_TRUE(run_until([&] { return proc.test_c_obj_adr_ok(step, result); }));
        EXPECT_EQ(result, 0u) << drive.answers().join(QLatin1Char('|')).toStdString();
    }
}

struct LetterCase {
    const char* name;
    PlainDrive::Letter mode;
    char letter;
};

void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }

class CommProcPlainDriveLetters : public CommProcPlainDrive, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(CommProcPlainDriveLetters, RefusalsAreDriveErrorsWhateverTheLetter)
{
    const LetterCase& c = GetParam();
    drive.set_error_letter(c.mode, QLatin1Char(c.letter));
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x100));
    drive.refuse(QStringLiteral("spdc_ctrl_gain"), PlainDrive::k_read | PlainDrive::k_write);
    for (int i = 0; i < 3; ++i) {
        std::uint32_t v = 77;
        ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error) << i;
        EXPECT_EQ(proc.last_return_code(), QStringLiteral("00000008"));
    }
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x200, writer));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_gain")), 0x100u);
    // A write outside the limits is the drive's own refusal.
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_time"), 1));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
    EXPECT_EQ(proc.last_return_code(), QStringLiteral("00000002"));
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_time")), 0x4E2u);
    // Refusals are answers: no resend, no line fault, and the line goes on.
    EXPECT_EQ(proc.line_fault_count(), 0u);
    EXPECT_EQ(proc.get_timeout_count(), 0u);
    drive.clear_faults();
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    EXPECT_EQ(v, 0x100u);
    if (c.mode == PlainDrive::Letter::vary) {
        std::set<QChar> letters;
        for (const QString& a : drive.answers())
            if (a.size() == 11 && a.startsWith(QLatin1Char('O')) && a[2] == QLatin1Char(':'))
                letters.insert(a[1]);
        EXPECT_GE(letters.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Letters, CommProcPlainDriveLetters,
                         ::testing::Values(LetterCase{"Vary", PlainDrive::Letter::vary, 'x'},
                                           LetterCase{"Echo", PlainDrive::Letter::echo, 'x'},
                                           LetterCase{"Colon", PlainDrive::Letter::fixed, ':'},
                                           LetterCase{"K", PlainDrive::Letter::fixed, 'K'},
                                           LetterCase{"Digit", PlainDrive::Letter::fixed, '0'},
                                           LetterCase{"Tilde", PlainDrive::Letter::fixed, '~'}),
                         [](const ::testing::TestParamInfo<LetterCase>& i) { return std::string(i.param.name); });

TEST_F(CommProcPlainDrive, StrayOkBeforeAReadGivesNoWrongValue)
{
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x321));
    const std::uint64_t faults = proc.line_fault_count();
    drive.stray_ok_before(QStringLiteral("spdc_ctrl_gain"), 200);
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
    // "OK!" is no value: what the getter hands out is the drive's, or an answer in doubt.
    const std::uint64_t serial = proc.answer_serial();
    serve(3000);
    EXPECT_TRUE(proc.last_answer_kind() != AnswerKind::good || v == 0x321u || proc.answer_in_doubt(serial)) << v;
    EXPECT_GT(proc.line_fault_count(), faults);
    EXPECT_EQ(proc.state(), com_idle);
    // The line is in step again.
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_time"), v));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    EXPECT_EQ(v, 0x4E2u);
    EXPECT_FALSE(proc.answer_in_doubt(proc.answer_serial()));
}

// A drive that puts "OK!" before every answer to one object and refuses its writes: after the
// refused write each request of it brings the last one's late answer first. A read of it ends
// (handed over in doubt) after a few requests, at every gap; it does not ask again for ever, and
// the line serves other objects afterwards.
TEST_F(CommProcPlainDrive, AReadAlwaysAnsweredOneLateEndsInDoubtAfterAFewRequests)
{
    for (const int gap : {0, 2, 5, 10, 20, 40, 60, 90, 140, 220, 350, 480}) {
        SCOPED_TRACE(gap);
        drive.clear_faults();
        ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x321));
        drive.stray_ok_before(QStringLiteral("spdc_ctrl_gain"), gap, 1000000);
        drive.refuse(QStringLiteral("spdc_ctrl_gain"), PlainDrive::k_write, -1);
        write(QStringLiteral("spdc_ctrl_gain"), 0x400);
        const int requests = drive.request_count();
        std::uint32_t v = 0;
        ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
        // Taken as a window does, on its own tick: a line may come while the answer waits.
        bool got = false;
        for (int i = 0; i < 20000 && !got; ++i) {
            pass(5);
            got = i % 40 == 39 && proc.read_c_obj_ok(step, v);
        }
        ASSERT_TRUE(got) << "the read never ends";
        const std::uint64_t serial = proc.answer_serial();
        EXPECT_TRUE(proc.last_answer_kind() != AnswerKind::good || v == 0x321u || proc.answer_in_doubt(serial)) << v;
        EXPECT_LE(drive.request_count() - requests, 8);
        drive.clear_faults();
        serve(2000);
        ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_time"), v));
        EXPECT_EQ(v, 0x4E2u);
    }
}

TEST_F(CommProcPlainDrive, StrayOkBeforeAWriteLeavesTheNextRefusalNoSuccess)
{
    // The stray "OK!" confirms the first write early; the real one arrives while the next
    // write is outstanding, and that write is refused: the program must not be left sure of it.
    drive.stray_ok_before(QStringLiteral("spdc_ctrl_gain"), 200);
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x44));
    const std::uint64_t faults = proc.line_fault_count();
    bool confirmed = false;
    std::uint64_t serial = 0;
    AnswerKind kind = AnswerKind::failed;
    ASSERT_TRUE(run_until([&] { return proc.write_c_obj_lw(owner, step, QStringLiteral("spdc_ctrl_time"), 1); }));
    ASSERT_TRUE(run_until([&] {
        if (!proc.answer_ok(step))
            return false;
        confirmed = true;
        serial = proc.answer_serial();
        kind = proc.last_answer_kind();
        return true;
    }));
    serve(3000);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_time")), 0x4E2u);
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_gain")), 0x44u);
    EXPECT_TRUE(kind == AnswerKind::drive_error || proc.answer_in_doubt(serial))
        << "the refused write looks done; answers: " << drive.answers().join(QLatin1Char('|')).toStdString();
    EXPECT_GT(proc.line_fault_count(), faults);
}

TEST_F(CommProcPlainDrive, DriveAtItsOwnPaceJustInsideTheTimeout)
{
    drive.set_answer_delay(2400);
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_time"), v));
    EXPECT_EQ(v, 0x4E2u);
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("or:0206")});
    // A jittering drive: every answer in time, every value its own.
    drive.set_answer_delay(0, 2450);
    const QString names[] = {QStringLiteral("spdc_ctrl_gain"), QStringLiteral("spdc_ctrl_time"),
                             QStringLiteral("currc_ctrl_time_q"), QStringLiteral("srvc_device_type"),
                             QStringLiteral("srvc_torque_const"), QStringLiteral("can_node_id")};
    for (int round = 0; round < 2; ++round)
        for (const QString& n : names) {
            ASSERT_TRUE(read(n, v)) << n.toStdString();
            EXPECT_EQ(v, held(n)) << n.toStdString();
            EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
        }
    EXPECT_EQ(proc.get_timeout_count(), 0u);
    EXPECT_EQ(proc.line_fault_count(), 0u);
}

TEST_F(CommProcPlainDrive, DriveJustPastTheTimeoutIsAnsweredOnceAndTheDuplicateNoticed)
{
    drive.set_answer_delay(2600);
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_time"), v));
    EXPECT_EQ(v, 0x4E2u);
    EXPECT_EQ(proc.get_timeout_count(), 1u);
    EXPECT_EQ(drive.transcript().size(), 2);  // sent again once
    drive.set_answer_delay(0);
    serve(6000);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_GT(proc.line_fault_count(), 0u);
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, held(QStringLiteral("spdc_ctrl_gain")));
    EXPECT_FALSE(proc.answer_in_doubt(proc.answer_serial()));
}

TEST_F(CommProcPlainDrive, WordWriteIsDoneOnlyWithTheDoneLine)
{
    ASSERT_TRUE(proc.write_ip(owner, step, WordAddress{0x123}, 0xBEEF));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(drive.word(0x123), 0xBEEF);
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("SIP:123:BEEF"), QStringLiteral("OK!")}));
    std::uint16_t w = 0;
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x123}));
    ASSERT_TRUE(run_until([&] { return proc.read_ip_ok(step, w); }));
    EXPECT_EQ(w, 0xBEEF);
    ASSERT_TRUE(proc.write_ipl(owner, step, WordAddress{0x200}, 0x12345678));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    std::uint32_t l = 0;
    ASSERT_TRUE(proc.read_ipl(owner, step, WordAddress{0x200}));
    ASSERT_TRUE(run_until([&] { return proc.read_ipl_ok(step, l); }));
    EXPECT_EQ(l, 0x12345678u);
}

TEST_F(CommProcPlainDrive, ChecksumModeIsUnderstoodBothWays)
{
    proc.set_checksum(true);
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x55));
    EXPECT_EQ(held(QStringLiteral("spdc_ctrl_gain")), 0x55u);
    std::uint32_t v = 0;
    ASSERT_TRUE(read(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x55u);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    ASSERT_TRUE(drive.answers().size() >= 2);
    EXPECT_TRUE(drive.answers().last().startsWith(QStringLiteral("0201:00000055:")));
    EXPECT_EQ(proc.line_fault_count(), 0u);
}

TEST_F(CommProcPlainDrive, SaveIsConfirmedByDone)
{
    ASSERT_TRUE(write(QStringLiteral("spdc_ctrl_gain"), 0x66));
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("SAVE!"), TimeoutClass{5}));
    QString answer;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QStringLiteral("DONE"));
    EXPECT_EQ(drive.saved_value(QStringLiteral("spdc_ctrl_gain")), 0x66u);
}

// The serial speed setpoint turning the motor, its stop refused once behind a stray "OK!", the
// refusal following after each of a sweep of gaps, the drive at each of a sweep of paces, a
// window polling the status word meanwhile or nothing: the stop leaves the queue only once the
// drive holds the zero and the motor stands, and nobody is told of a refusal that was mended.
TEST_F(CommProcPlainDrive, AStopLeavesTheQueueOnlyOnceTheDriveHoldsIt)
{
    const QString setpoint = QStringLiteral("spdc_n_ref_rs232");
    ScriptedBoxes boxes;
    for (const int delay : {0, 3, 10, 40, 120, 300, 450})
        for (const int gap : {0, 2, 5, 8, 10, 12, 15, 20, 30, 40, 60, 100, 200, 350, 480})
            for (const bool polling : {false, true}) {
                SCOPED_TRACE(QStringLiteral("answers %1 ms late, refusal %2 ms behind the stray OK%3")
                                 .arg(delay)
                                 .arg(gap)
                                 .arg(polling ? QStringLiteral(", the status word polled") : QString())
                                 .toStdString());
                drive.set_answer_delay(0);
                ASSERT_TRUE(write(QStringLiteral("rs232_kommando"), 1, writer));
                ASSERT_TRUE(write(setpoint, 100 * 4096, writer));
                ASSERT_TRUE(drive.moving());
                drive.set_answer_delay(delay);
                drive.stray_ok_before(setpoint, gap, 1);
                drive.refuse(setpoint, PlainDrive::k_write, 1);
                TStopJob job;
                ASSERT_TRUE(stop_of_write(setpoint, 0, job));
                proc.queue_stop(job);
                PollingWindow window(proc, owner, polling ? QStringList{QStringLiteral("rs232_stat_sum")} : QStringList());
                const bool early = window.stop_left_early([&] { pass(1); },
                                                          [&] { return !drive.moving() && held(setpoint) == 0; },
                                                          4 * (delay + gap) + 300, 8000);
                EXPECT_FALSE(early) << "counted as done while the motor turned";
                EXPECT_FALSE(proc.stops_pending());
                EXPECT_EQ(held(setpoint), 0u);
                EXPECT_FALSE(drive.moving());
                EXPECT_TRUE(boxes.shown().empty());
                while (comm_error.messages_pending())
                    comm_error.get_first_message();
                drive.set_answer_delay(0);
                window.drain([&] { pass(1); }, 4000);
                proc.reset();
                if (HasFailure())
                    return;
            }
}

// Motor Off chosen in the box goes out next, on a drive that puts a stray "OK!" in front of
// every answer and refuses the setpoint's zero for good: neither the zero sent again after a
// line fault nor the job still in its proof goes in front of it. Shown by the output stage in a
// read in step, it is done; where no read gets in step it is offered once more.
// Motor Off chosen again and again (the user answers Yes each time) while the drive confirms
// neither it nor the zero in front of it: the stops owed stay one of each, not one more per Yes.
TEST_F(CommProcPlainDrive, MotorOffChosenAgainAndAgainIsOwedOnce)
{
    const QString setpoint = QStringLiteral("spdc_n_ref_rs232");
    ScriptedBoxes boxes;
    boxes.allow(QString(), mr_no);  // each refusal is told; the test chooses Motor Off itself
    ASSERT_TRUE(write(QStringLiteral("rs232_kommando"), 1, writer));
    ASSERT_TRUE(write(setpoint, 100 * 4096, writer));
    drive.refuse(setpoint, PlainDrive::k_write, -1);
    drive.refuse(QStringLiteral("rs232_kommando"), PlainDrive::k_write, -1);
    TStopJob job;
    ASSERT_TRUE(stop_of_write(setpoint, 0, job));
    proc.queue_stop(job);
    for (int i = 0; i < 50; ++i) {
        proc.queue_motor_off();
        pass(1);
    }
    // Once the drive takes writes again, what is owed goes out: Motor Off a few times at most.
    drive.clear_faults();
    drive.clear_transcript();
    ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }, 20000));
    const auto motor_off = drive.transcript().filter(QRegularExpression(QStringLiteral("^ow:0F12:0*2$"), QRegularExpression::CaseInsensitiveOption));
    EXPECT_GE(motor_off.size(), 1);
    EXPECT_LE(motor_off.size(), 3) << drive.transcript().join(QLatin1Char(' ')).toStdString();
}

TEST_F(CommProcPlainDrive, MotorOffChosenGoesOutNextOnALineNeverInStep)
{
    const QString setpoint = QStringLiteral("spdc_n_ref_rs232");
    set_text_language(1);
    const QString off = motor_off_job().name;
    for (const int gap : {0, 2, 10, 40, 150}) {
        SCOPED_TRACE(gap);
        ScriptedBoxes boxes;
        drive.clear_faults();
        ASSERT_TRUE(write(QStringLiteral("rs232_kommando"), 1, writer));
        ASSERT_TRUE(write(setpoint, 100 * 4096, writer));
        ASSERT_TRUE(drive.moving());
        drive.clear_transcript();
        drive.stray_ok_before(QString(), gap, 1000000);  // every answer
        drive.refuse(setpoint, PlainDrive::k_write, -1);
        TStopJob job;
        ASSERT_TRUE(stop_of_write(setpoint, 0, job));
        QStringList texts;
        boxes.on_show = [&](const MessageRequest& box) { texts << box.text; };
        boxes.expect(QStringLiteral("did not confirm \"") + job.name + QLatin1Char('"'), mr_yes);
        // Where a read in step shows the output stage off, no question follows Motor Off; where
        // none does, it is offered once more (No). Either way the zero behind it is named.
        boxes.allow(QStringLiteral("did not confirm \"") + off + QLatin1Char('"'), mr_no);
        boxes.allow(QStringLiteral("did not confirm \"") + job.name + QStringLiteral("\", not even after several tries."),
                    mr_ok);
        proc.queue_stop(job);
        // A window polls the status word meanwhile, as the program's status display does.
        std::int32_t poll = 0;
        bool reading = false;
        for (int i = 0; i < 60000 && (proc.stops_pending() || !boxes.all_consumed()); ++i) {
            pass(1);
            std::uint32_t v = 0;
            if (reading && (proc.read_c_obj_ok(poll, v) || proc.state() == com_idle))
                reading = false;
            if (!reading)
                reading = proc.read_c_obj(owner, poll, QStringLiteral("rs232_stat_sum"));
        }
        EXPECT_TRUE(boxes.all_consumed()) << texts.join(QStringLiteral(" | ")).toStdString() << "\n" << log.lines.filter(QStringLiteral("stop")).join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&job](const QString& t) {
                                    return t.contains(job.name) && !t.contains(QLatin1String("Switch the motor off"));
                                }),
                  1)
            << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_LE(texts.filter(QStringLiteral("Send Motor Off again?")).size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_GE(drive.transcript().filter(QStringLiteral("ow:0F12:00000002"), Qt::CaseInsensitive).size(), 1)
            << "Motor Off went out";
        EXPECT_FALSE(drive.output_stage_on());
        EXPECT_FALSE(drive.moving());
        drive.clear_faults();
        serve(50);
        proc.reset();
        while (comm_error.messages_pending())
            comm_error.get_first_message();
        if (HasFailure())
            break;
    }
    set_text_language(0);
}

// A stop of several writes (the setpoint window's Stop: every setpoint 0) on a drive that puts a
// stray "OK!" in front of every answer and refuses the first zero for good: each refusal lands
// on a later write's request, so the job goes out again whole and the first zero is tried again,
// not only the write the refusal came back to. Given up, the user is told once: after "No" no
// later line fault brings the box back while a window goes on polling.
TEST_F(CommProcPlainDrive, AJobOfSeveralWritesIsSentAgainWholeAndToldOnce)
{
    set_text_language(1);
    const QString setpoint = QStringLiteral("spdc_n_ref_rs232");
    const QStringList zeros = {setpoint, QStringLiteral("spdc_n_ref_hilf_rs232"), QStringLiteral("currc_i_ref_rs232"),
                               QStringLiteral("currc_i_lim_rs232")};
    for (const int gap : {0, 10, 120, 480}) {
        SCOPED_TRACE(gap);
        drive.clear_faults();
        ASSERT_TRUE(write(QStringLiteral("rs232_kommando"), 1, writer));
        ASSERT_TRUE(write(setpoint, 100 * 4096, writer));
        drive.clear_transcript();
        drive.stray_ok_before(QString(), gap, 1000000);  // every answer
        drive.refuse(setpoint, PlainDrive::k_write, -1);
        std::vector<std::pair<QString, std::uint32_t>> writes;
        for (const QString& z : zeros)
            writes.emplace_back(z, 0u);
        ScriptedBoxes boxes;
        int shown = 0;
        boxes.on_show = [&](const MessageRequest&) { ++shown; };
        boxes.allow(QStringLiteral("did not confirm \"Stop\""), mr_no);
        proc.queue_stop(stop_writes_job(QStringLiteral("Stop"), writes));
        std::int32_t poll = 0;
        bool reading = false;
        for (int ms = 0; ms < 60000 && (proc.stops_pending() || shown == 0); ++ms) {
            pass(1);
            std::uint32_t v = 0;
            if (reading && (proc.read_c_obj_ok(poll, v) || proc.state() == com_idle))
                reading = false;
            if (!reading)
                reading = proc.read_c_obj(owner, poll, QStringLiteral("rs232_stat_sum"));
        }
        ASSERT_EQ(shown, 1) << log.lines.filter(QStringLiteral("stop")).join(QStringLiteral("\n")).toStdString();
        EXPECT_GE(drive.transcript().filter(QStringLiteral("ow:0209:00000000"), Qt::CaseInsensitive).size(), 3)
            << "the refused zero tried again";
        // Answered No: the window polls on and is not asked again.
        for (int ms = 0; ms < 20000; ++ms) {
            pass(1);
            std::uint32_t v = 0;
            if (reading && (proc.read_c_obj_ok(poll, v) || proc.state() == com_idle))
                reading = false;
            if (!reading)
                reading = proc.read_c_obj(owner, poll, QStringLiteral("rs232_stat_sum"));
        }
        EXPECT_EQ(shown, 1) << "asked again";
        EXPECT_FALSE(proc.stops_pending());
        drive.clear_faults();
        serve(200);
        proc.reset();
        while (comm_error.messages_pending())
            comm_error.get_first_message();
        if (HasFailure())
            break;
    }
    set_text_language(0);
}

}  // namespace
}  // namespace tvx::test
