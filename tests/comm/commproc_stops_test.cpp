// Owed stops against the drive emulator: a stop goes out as the next request past another
// window's hold, is sent again when the drive refuses it, answers in doubt or loses its answer,
// ends in the box that offers Motor Off when the drive keeps refusing, outlives a line failure
// and goes first once the drive answers again, and is flushed when the program closes.
#include "commproc_testkit.h"

#include "core/msgdlg.h"
#include "support/faultmodels.h"

namespace tvx::test {
namespace {

const QString k_bits_object = QStringLiteral("stat_conf2_1");   // 0x0036
const QString k_zero_object = QStringLiteral("srvc_commiss_state");  // 0x0025
constexpr std::uint32_t k_refused = 2;

class StopTest : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        if (HasFatalFailure())
            return;
        set_text_language(1);
        drive.set_value(k_bits_object, 0x10);
        drive.set_value(k_zero_object, 5);
        // The drive has answered on this port (as the connection's first question finds out).
        std::uint32_t v = 0;
        ASSERT_TRUE(read_value(k_bits_object, v));
        drive.clear_transcript();
    }
    void TearDown() override
    {
        set_text_language(0);
        CommProcTest::TearDown();
    }
    qint32 value(const QString& name) const
    {
        qint32 v = 0;
        drive.value(name, &v);
        return v;
    }
    // Passes (the clock moving on) until no stop is owed.
    bool drain(int max = 400)
    {
        for (int i = 0; i < max && proc.stops_pending(); ++i) {
            pass();
            clock.advance(5);
        }
        return !proc.stops_pending();
    }
    int count(const QString& line) const { return static_cast<int>(drive.transcript().count(line)); }
    QString queued_errors()
    {
        QString all;
        while (comm_error.messages_pending())
            all += comm_error.get_first_message() + QLatin1Char(' ');
        return all;
    }

    ScriptedBoxes boxes;
};

TEST_F(StopTest, GoesOutNextPastAnotherWindowsHold)
{
    ASSERT_TRUE(proc.hold(owner));
    proc.queue_stop(stop_bits_job(QStringLiteral("Stop"), k_bits_object, 1));
    // Neither the holder nor anybody else comes before it.
    std::int32_t other = 0;
    EXPECT_FALSE(proc.read_c_obj(owner, step, k_bits_object));
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, k_bits_object));
    ASSERT_TRUE(drain());
    // Behind the stop a read that shows the line in step (the status word), then the word read
    // back holding the stop bit.
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0036", "ow:0036:00000011", "or:0036"}));
    EXPECT_EQ(value(k_bits_object), 0x11) << "the other bits kept";
    EXPECT_EQ(proc.holder(), owner) << "the hold is the window's still";
    std::uint32_t v = 0;
    EXPECT_TRUE(read_value(k_bits_object, v));
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, k_bits_object)) << "held";
}

// A refusal, an answer lost on the line: the stop is sent again at once until confirmed.
TEST_F(StopTest, RefusedOrLostIsSentAgainUntilConfirmed)
{
    struct Case {
        const char* what;
        int refusals;
        int lost;
        int writes;
    };
    for (const Case c : {Case{"confirmed at once", 0, 0, 1}, Case{"refused once", 1, 0, 2},
                         Case{"refused three times", 3, 0, 4}, Case{"answer lost", 0, 1, 2}}) {
        SCOPED_TRACE(c.what);
        drive.set_value(k_zero_object, 5);
        drive.clear_transcript();
        if (c.refusals)
            drive.set_error_answer(k_zero_object, k_refused, c.refusals);
        if (c.lost)
            drive.inject(emu::Fault::silence, c.lost);
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        ASSERT_TRUE(drain());
        EXPECT_EQ(count("ow:0025:00000000"), c.writes);
        EXPECT_EQ(value(k_zero_object), 0);
        EXPECT_EQ(proc.state(), com_idle);
        EXPECT_TRUE(boxes.shown().empty());
        drive.clear_error_answer(k_zero_object);
    }
}

// The drive answered the stop twice: the line is out of step and the "OK!" taken may have been
// a stale one. The read back in step decides: it shows the drive holding the zero, so the stop
// is done without going out again.
TEST_F(StopTest, AConfirmationInDoubtIsSettledByTheReadBack)
{
    for (const emu::Fault fault : {emu::Fault::stale_duplicate, emu::Fault::late_duplicate}) {
        SCOPED_TRACE(emu::fault_name(fault).toStdString());
        drive.clear_transcript();
        drive.inject(fault, 1);
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        for (int i = 0; i < 100; ++i) {
            pass();
            clock.advance(5);
        }
        EXPECT_FALSE(proc.stops_pending());
        EXPECT_EQ(count("ow:0025:00000000"), 1);
        EXPECT_GE(count("or:0025"), 1) << "read back";
        EXPECT_EQ(value(k_zero_object), 0);
        EXPECT_GE(proc.out_of_step_count(), 1u);
    }
}

// The drive refuses the stop behind a stray "OK!" (the late answer of an earlier request),
// its refusal coming at once or 40 ms later, at its own pace: the refusal answers whatever goes
// out next, and that request's own answer shows the line was behind. The stop goes out again
// and the drive holds it, whatever came next (a read of another object, a write, nothing).
TEST_F(StopTest, AStopRefusedBehindAStrayOkIsSentAgainWhateverComesNext)
{
    enum class Next { read, write, nothing };
    struct Case {
        const char* name;
        int gap_ms;
        Next next;
    };
    const Case cases[] = {{"read at once", 0, Next::read},       {"read 40 ms", 40, Next::read},
                          {"write 40 ms", 40, Next::write},      {"nothing 40 ms", 40, Next::nothing},
                          {"nothing at once", 0, Next::nothing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.set_value(k_zero_object, 5);
        drive.clear_transcript();
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0025:"), 1, 1);
        RefusedBehindLateOk& refusing = *model;
        drive.add_model(std::move(model));
        drive.set_stray_ok_gap_ms(c.gap_ms);
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        ASSERT_TRUE(drain());
        ASSERT_EQ(refusing.refusals, 1);
        std::int32_t other = 0;
        if (c.next == Next::read)
            ASSERT_TRUE(proc.read_c_obj(owner, other, k_bits_object));
        if (c.next == Next::write)
            ASSERT_TRUE(proc.write_c_obj_li(owner, other, k_bits_object, 0x10));
        for (int i = 0; i < 200; ++i) {
            pass();
            clock.advance(5);
            if (c.next != Next::nothing && other == 1) {
                std::uint32_t v = 0;
                if (c.next == Next::read ? proc.read_c_obj_ok(other, v) : proc.answer_ok(other))
                    ++other;
            }
        }
        EXPECT_FALSE(proc.stops_pending());
        EXPECT_EQ(value(k_zero_object), 0) << "the drive holds the stop";
        EXPECT_EQ(count("ow:0025:00000000"), 2);
        EXPECT_TRUE(boxes.shown().empty());
        refusing.disarm();
        drive.set_stray_ok_gap_ms(0);
        proc.reset();
    }
}

// A stop the drive refuses behind a stray "OK!": whatever the gap between the two lines, at
// whatever pace the drive answers and whatever a window asks meanwhile, the stop leaves the
// queue only once the drive holds it, and nobody is told of a failure that was mended. Swept,
// not picked: a fault between two chosen gaps is found only by the steps between them.
TEST_F(StopTest, AStopLeavesTheQueueOnlyOnceTheDriveHoldsIt)
{
    enum class Next { nothing, same_poll, other_poll };
    const int gaps_ms[] = {0, 2, 5, 8, 10, 12, 15, 20, 30, 40, 60, 100, 200, 350, 480};
    const int delays_ms[] = {0, 10, 100, 450};
    const char* next_names[] = {"nothing", "the same word polled", "two words polled"};
    drive.set_pacing(true);
    for (const int delay : delays_ms)
        for (const int gap : gaps_ms)
            for (const Next next : {Next::nothing, Next::same_poll, Next::other_poll})
                for (const bool two : {false, true}) {
                SCOPED_TRACE(QStringLiteral("answers %1 ms late, refusal %2 ms behind the stray OK, %3, %4")
                                 .arg(delay)
                                 .arg(gap)
                                 .arg(QLatin1String(next_names[static_cast<int>(next)]))
                                 .arg(two ? QStringLiteral("the first of two writes") : QStringLiteral("one write"))
                                 .toStdString());
                drive.set_value(k_zero_object, 5);
                drive.set_value(k_bits_object, 0x10);
                auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0025:"), 1, 1);
                RefusedBehindLateOk& refusing = *model;
                drive.add_model(std::move(model));
                drive.set_stray_ok_gap_ms(gap);
                drive.set_answer_delay_ms(delay);
                if (two)
                    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}, {k_bits_object, 0x11}}));
                else
                    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
                const QStringList polled = next == Next::nothing     ? QStringList()
                                           : next == Next::same_poll ? QStringList{k_bits_object}
                                                                     : QStringList{k_bits_object, QStringLiteral("mmc_conf")};
                PollingWindow window(proc, owner, polled);
                const auto tick = [&] {
                    pass(3);
                    clock.advance(1);
                };
                const bool early = window.stop_left_early(
                    tick, [&] { return value(k_zero_object) == 0 && (!two || value(k_bits_object) == 0x11); },
                    3 * (delay + gap) + 200, 6000);
                EXPECT_FALSE(early) << "the stop counted as done while the drive did not hold it";
                EXPECT_EQ(refusing.refusals, 1);
                EXPECT_FALSE(proc.stops_pending());
                EXPECT_EQ(value(k_zero_object), 0) << "the drive holds the stop";
                if (two) {
                    EXPECT_EQ(value(k_bits_object), 0x11) << "and its second write";
                }
                EXPECT_TRUE(boxes.shown().empty());
                refusing.disarm();
                queued_errors();
                drive.set_stray_ok_gap_ms(0);
                drive.set_answer_delay_ms(0);
                window.drain(
                    [&] {
                        pass();
                        clock.advance(1);
                    },
                    2000);
                proc.reset();
                if (HasFailure())
                    return;
                }
}

// A controller the program enabled turns the motor on the drive's stored setpoint: the end owes
// Motor Off for it (last, behind the zeros), unless Motor Off went out since.
TEST_F(StopTest, AControllerTheProgramEnabledIsSwitchedOffAtTheEnd)
{
    const QString command = QStringLiteral("rs232_kommando");
    const QString motor_off = motor_off_job().name;
    ASSERT_TRUE(write_value(command, 1));
    EXPECT_TRUE(proc.end_stops().contains(motor_off));
    // Switched off since: nothing owed for it.
    ASSERT_TRUE(write_value(command, 2));
    ASSERT_TRUE(drain());
    EXPECT_FALSE(proc.end_stops().contains(motor_off));
    ASSERT_TRUE(write_value(command, 1));
    drive.clear_transcript();
    proc.begin_end();
    EXPECT_TRUE(proc.stops_pending());
    ASSERT_TRUE(drain());
    EXPECT_EQ(count("ow:0020:00000002"), 1);
}

// A line that never gets back in step after a stop: the drive refuses it behind a stray "OK!"
// every time. The stop goes out again a bounded number of times, then the user is told as of a
// refused stop; a window's reads go on meanwhile. A drive that answers every request twice
// holds the stop all the same: its own answer to the read back, in step, shows it, and nobody
// is asked.
TEST_F(StopTest, AStopNeverShownInStepEndsInTheBox)
{
    for (const bool refusing : {true, false}) {
        SCOPED_TRACE(refusing ? "refused behind a stray OK" : "every answer twice");
        drive.clear_transcript();
        queued_errors();
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0025:"), -1, 1000);
        RefusedBehindLateOk& refuser = *model;
        drive.add_model(std::move(model));
        if (!refusing) {
            refuser.disarm();
            drive.set_fault_every(emu::Fault::stale_duplicate, 1);
        }
        drive.set_value(k_zero_object, 5);
        const std::size_t boxes_before = boxes.shown().size();
        if (refusing)
            boxes.expect(QStringLiteral("The drive did not confirm \"Zero\""), mr_no);
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        std::int32_t other = 0;
        bool reading = false;
        for (int i = 0; i < 4000 && (refusing ? !boxes.all_consumed() : proc.stops_pending()); ++i) {
            pass();
            clock.advance(5);
            // A window reads meanwhile, as the status poll does.
            std::uint32_t v = 0;
            if (reading && proc.read_c_obj_ok(other, v))
                reading = false;
            if (!reading)
                reading = proc.read_c_obj(owner, other, k_bits_object);
        }
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_LE(count("ow:0025:00000000"), 2 * (TCommProc::k_stop_tries + 1));
        if (refusing) {
            EXPECT_TRUE(queued_errors().contains("did not confirm \"Zero\"")) << "logged";
        } else {
            EXPECT_FALSE(proc.stops_pending());
            EXPECT_EQ(boxes.shown().size(), boxes_before);
            EXPECT_EQ(value(k_zero_object), 0);
        }
        refuser.disarm();
        drive.clear_faults();
        for (int i = 0; i < 400 && proc.state() != com_idle; ++i) {
            pass();
            clock.advance(5);
            std::uint32_t v = 0;
            if (reading && proc.read_c_obj_ok(other, v))
                reading = false;
        }
        proc.reset();
    }
}

// A window's write that stops the drive is taken as a stop, whoever writes it and however: the
// window's step goes on at once, and the processor sends it again when the drive refuses it.
// Writes that stop nothing stay ordinary requests (a refusal is the window's).
TEST_F(StopTest, AWindowsWriteThatStopsIsTakenAsAStop)
{
    struct Case {
        const char* object;
        std::uint32_t value;
        bool stop;
    };
    for (const Case c : {Case{"rs232_kommando", 2, true}, Case{"rs232_kommando", 37, true},
                         Case{"rs232_kommando", 80, true}, Case{"rs232_kommando", 1, false},
                         Case{"srvc_commiss_state", 0, false}}) {
        const QString object = QLatin1String(c.object);
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(object).arg(c.value).toStdString());
        drive.set_value(object, 7);
        drive.clear_transcript();
        drive.set_error_answer(object, k_refused, 1, QStringLiteral("w"));
        const QString line = QStringLiteral("ow:%1:%2")
                                 .arg(proc.get_KO_adr(object), 4, 16, QLatin1Char('0'))
                                 .arg(c.value, 8, 16, QLatin1Char('0'));
        ASSERT_TRUE(proc.write_c_obj_lw(owner, step, object, c.value));
        EXPECT_EQ(proc.stops_pending(), c.stop);
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(proc.last_answer_kind(), c.stop ? AnswerKind::good : AnswerKind::drive_error);
        ASSERT_TRUE(drain());
        EXPECT_EQ(drive.transcript().filter(line, Qt::CaseInsensitive).size(), c.stop ? 2 : 1);
        // (The command word holds no value of its own.)
        if (object != k_command_object) {
            EXPECT_EQ(static_cast<std::uint32_t>(value(object)), c.stop ? c.value : 7u);
        }
        EXPECT_TRUE(boxes.shown().empty());
        drive.clear_error_answer(object);
        queued_errors();
    }
}

// Which writes are stops: each is taken as the one write the window meant.
TEST_F(StopTest, WhichWritesAreStops)
{
    struct Case {
        const char* object;
        std::uint32_t value;
        bool stop;
    };
    for (const Case c : {Case{"rs232_kommando", 2, true}, Case{"RS232_KOMMANDO", 37, true},
                         Case{"rs232_kommando", 80, true}, Case{"rs232_kommando", 34, false},
                         Case{"pos_kom_stat", 0x11, true}, Case{"pos_kom_stat", 0x10, false},
                         Case{"spdc_n_ref_hilf_rs232", 0, true}, Case{"currc_i_lim_rs232", 0, true},
                         Case{"currc_i_ref_rs232", 1, false}, Case{"spdc_n_ref_jog1", 0, false},
                         Case{"srvc_motid_ctrl", 0, true}, Case{"SRVC_MOTID_CTRL", 1, false}}) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(c.object)).arg(c.value).toStdString());
        TStopJob job;
        ASSERT_EQ(stop_of_write(QLatin1String(c.object), c.value, job), c.stop);
        if (!c.stop)
            continue;
        ASSERT_EQ(job.steps.size(), 1u);
        EXPECT_EQ(job.steps[0].object.compare(QLatin1String(c.object), Qt::CaseInsensitive), 0);
        EXPECT_EQ(job.steps[0].value, c.value);
        EXPECT_FALSE(job.steps[0].bits) << "the window's word as it wrote it";
    }
}

// A stop written while another window's request is on its way is queued at once and goes out
// right after that request; the window that asks again meanwhile does not queue it twice.
TEST_F(StopTest, AStopWrittenWhileTheLineIsBusyIsQueuedOnceAndGoesFirst)
{
    const QString command = QStringLiteral("rs232_kommando");
    std::int32_t other = 0;
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, k_bits_object));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(proc.write_c_obj_lw(owner, step, command, 2)) << "busy";
    EXPECT_EQ(proc.owed_stops().size(), 1);
    std::uint32_t v = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, v); }));
    // The other window's next request waits for the stop.
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, k_bits_object));
    ASSERT_TRUE(drain());
    // Motor Off is done once the status word shows the output stage off.
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0036", "ow:0020:00000002", "or:0014"}));
    // The window asking again is answered without a second write.
    ASSERT_TRUE(proc.write_c_obj_lw(owner, step, command, 2));
    EXPECT_FALSE(proc.stops_pending());
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(count("ow:0020:00000002"), 1);
    // Its next stop is a new one.
    ASSERT_TRUE(proc.write_c_obj_lw(owner, step, command, 2));
    EXPECT_TRUE(proc.stops_pending());
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    ASSERT_TRUE(drain());
    EXPECT_EQ(count("ow:0020:00000002"), 2);
}

// A stop bit whose fresh read is refused: read again, then written.
TEST_F(StopTest, RefusedReadOfTheWordIsRepeated)
{
    drive.set_error_answer(k_bits_object, k_refused, 2);
    proc.queue_stop(stop_bits_job(QStringLiteral("Stop"), k_bits_object, 1));
    ASSERT_TRUE(drain());
    // A refused read may still bring its own answer late: the next read of the word goes out
    // behind one of the status word that shows the line in step.
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0036", "or:0014", "or:0036", "or:0014", "or:0036", "ow:0036:00000011",
                                               "or:0036"}));
}

// The drive keeps refusing: after a few tries the user is told, logged, and offered Motor Off.
TEST_F(StopTest, KeptRefusingEndsInTheBoxThatOffersMotorOff)
{
    for (const int answer : {mr_yes, mr_no}) {
        SCOPED_TRACE(answer);
        drive.clear_transcript();
        queued_errors();
        drive.set_error_answer(k_zero_object, k_refused, -1);
        boxes.expect(QStringLiteral("The drive did not confirm \"Zero\""), answer);
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        ASSERT_TRUE(drain());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(count("ow:0025:00000000"), TCommProc::k_stop_tries);
        EXPECT_EQ(count("ow:0020:00000002"), answer == mr_yes ? 1 : 0) << "Motor Off as chosen";
        EXPECT_TRUE(queued_errors().contains("did not confirm \"Zero\"")) << "logged";
        // The line is free for the windows again.
        std::uint32_t v = 0;
        EXPECT_TRUE(read_value(k_bits_object, v));
        drive.clear_error_answer(k_zero_object);
    }
}

// The line fails under a stop: it stays owed, and once the port is open again it is the first
// request after the drive answers (the connection's probe), whoever asks.
TEST_F(StopTest, OwedAcrossALineFailureAndFirstAfterTheDriveAnswersAgain)
{
    drive.inject(emu::Fault::silence, 2);
    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
    for (int i = 0; i < 400 && proc.state() != com_error; ++i) {
        pass();
        clock.advance(50);
    }
    ASSERT_EQ(proc.state(), com_error);
    EXPECT_EQ(proc.owed_stops(), QStringList{"Zero"}) << "unconfirmed, whatever the drive did";

    // The recovery opens the port again; the connection asks whether the drive answers.
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    proc.reset();
    drive.clear_transcript();
    std::int32_t probe = 0;
    ASSERT_TRUE(proc.send_command(owner, probe, QStringLiteral("BOOT?"), TimeoutClass{0}));
    QString answer;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(probe, answer); }));
    std::int32_t other = 0;
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, k_bits_object)) << "the stop goes first";
    ASSERT_TRUE(drain());
    // The status word behind it shows the line in step, the read back the drive holding it.
    EXPECT_EQ(drive.transcript(), (QStringList{"BOOT?", "ow:0025:00000000", "or:0025"}));
    EXPECT_EQ(value(k_zero_object), 0);
}

// A window's first read after the port was opened again waits for the stop, also without a
// probe of the connection.
TEST_F(StopTest, AWindowsFirstReadAfterReopeningWaitsForTheStop)
{
    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    drive.clear_transcript();
    std::uint32_t v = 0;
    EXPECT_FALSE(proc.read_c_obj(owner, step, k_bits_object));
    ASSERT_TRUE(drain());
    ASSERT_TRUE(read_value(k_bits_object, v));
    EXPECT_EQ(drive.transcript(), (QStringList{"ow:0025:00000000", "or:0025", "or:0036"}));
}

TEST_F(StopTest, FlushSendsEveryOwedStopAndTellsWhenTheDriveIsSilent)
{
    // A window's request is on its way and nobody will collect its answer.
    ASSERT_TRUE(proc.read_c_obj(owner, step, k_bits_object));
    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
    proc.queue_stop(stop_bits_job(QStringLiteral("Stop"), k_bits_object, 1));
    const auto wait = [this] {
        drive.poll();
        clock.advance(5);
        return true;
    };
    EXPECT_TRUE(proc.flush_stops(wait));
    EXPECT_EQ(value(k_zero_object), 0);
    EXPECT_EQ(value(k_bits_object), 0x11);

    drive.inject(emu::Fault::silence, 1000);
    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 7}}));
    EXPECT_FALSE(proc.flush_stops(wait));
    EXPECT_EQ(proc.owed_stops(), QStringList{"Zero"});
}

// Without a serial line a stop has no drive to go to; one owed when the line was given up is
// still named at the end.
TEST_F(StopTest, GivenUpWithTheSerialLine)
{
    drive.inject(emu::Fault::silence, 1000);
    proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
    pass();
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 0);
    EXPECT_FALSE(proc.stops_pending());
    EXPECT_EQ(proc.owed_stops(true), QStringList{"Zero"});
    EXPECT_FALSE(proc.flush_stops([] { return true; }));
}

// At the end a homing run the program started gets its stop; from then on no window's write
// that starts a motion goes out, other writes do. (The serial setpoints, which this drive
// lacks, are the program's and the emulator's whole-program tests.)
TEST_F(StopTest, AtTheEndWhatTheProgramSetMovingIsStoppedAndNothingStartsAMotion)
{
    const QString command = QStringLiteral("rs232_kommando");
    const auto line = [this](const QString& object, std::uint32_t v) {
        return QStringLiteral("ow:%1:%2").arg(proc.get_KO_adr(object), 4, 16, QLatin1Char('0')).arg(v, 8, 16, QLatin1Char('0'));
    };
    EXPECT_TRUE(proc.end_stops().isEmpty());
    ASSERT_TRUE(write_value(command, 34));
    EXPECT_EQ(proc.end_stops().size(), 1);
    proc.begin_end();
    ASSERT_TRUE(drain());
    EXPECT_EQ(drive.transcript().filter(line(command, 37), Qt::CaseInsensitive).size(), 1) << "the homing stop";
    EXPECT_TRUE(proc.end_stops().isEmpty()) << "confirmed, forgotten";
    struct Case {
        const char* object;
        std::uint32_t value;
        bool sent;
    };
    for (const Case c : {Case{"rs232_kommando", 34, false}, Case{"rs232_kommando", 1, false},
                         Case{"rs232_kommando", 70u * 65536u + 33u, false}, Case{"rs232_kommando", 81, false},
                         Case{"srvc_commiss_state", 3, true}}) {
        const QString object = QLatin1String(c.object);
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(object).arg(c.value).toStdString());
        drive.clear_transcript();
        ASSERT_TRUE(proc.write_c_obj_lw(owner, step, object, c.value));
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(proc.last_answer_kind() == AnswerKind::good, c.sent);
        EXPECT_EQ(drive.transcript().filter(line(object, c.value), Qt::CaseInsensitive).size(), c.sent ? 1 : 0);
    }
    EXPECT_TRUE(write_starts_motion(QStringLiteral("SPDC_N_REF_RS232"), 5));
    EXPECT_FALSE(write_starts_motion(QStringLiteral("spdc_n_ref_rs232"), 0));
    EXPECT_FALSE(write_starts_motion(command, 37));
    EXPECT_TRUE(write_starts_motion(QStringLiteral("srvc_motid_ctrl"), 1)) << "an identification run";
    EXPECT_TRUE(write_starts_motion(QStringLiteral("srvc_motid_ctrl"), 256));
    EXPECT_FALSE(write_starts_motion(QStringLiteral("srvc_motid_ctrl"), 0));
}

// A stop still waiting in the queue is not queued a second time (a window's stop and the one
// the end owes for the same motion); another stop is.
TEST_F(StopTest, TheSameStopStillWaitingGoesOutOnce)
{
    const auto line = [this](std::uint32_t v) {
        return QStringLiteral("ow:%1:%2").arg(proc.get_KO_adr(k_zero_object), 4, 16, QLatin1Char('0')).arg(v, 8, 16, QLatin1Char('0'));
    };
    // Held back by another window's request on its way.
    std::int32_t other = 0;
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, k_bits_object));
    proc.queue_stop(stop_writes_job(QStringLiteral("zero"), {{k_zero_object, 0u}}));
    proc.queue_stop(stop_writes_job(QStringLiteral("zero"), {{k_zero_object, 0u}}));
    proc.queue_stop(stop_writes_job(QStringLiteral("one"), {{k_zero_object, 1u}}));
    std::uint32_t v = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, v); }));
    ASSERT_TRUE(drain());
    EXPECT_EQ(drive.transcript().filter(line(0), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(drive.transcript().filter(line(1), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(value(k_zero_object), 1);
}

// The box about a refused stop: Motor Off chosen, or nobody there to answer it (the program
// began to end while it was open), sends Motor Off.
TEST_F(StopTest, MotorOffFromTheBoxOrWithNobodyToAnswerIt)
{
    for (const bool nobody : {false, true}) {
        SCOPED_TRACE(nobody ? "nobody answers" : "Motor Off chosen");
        drive.clear_transcript();
        drive.set_error_answer(k_zero_object, k_refused, -1);
        int told = 0;
        boxes.expect(QStringLiteral("The drive did not confirm \"Zero\""), nobody ? mr_cancel : mr_yes);
        if (nobody)
            boxes.on_show = [&](const MessageRequest&) {
                proc.set_on_stop_failed([&](const QString&) {
                    ++told;
                    proc.queue_motor_off();
                });
            };
        proc.queue_stop(stop_writes_job(QStringLiteral("Zero"), {{k_zero_object, 0}}));
        ASSERT_TRUE(drain());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(told, nobody ? 1 : 0);
        EXPECT_EQ(count("ow:0020:00000002"), 1) << "Motor Off";
        boxes.on_show = nullptr;
        proc.set_on_stop_failed(nullptr);
        drive.clear_error_answer(k_zero_object);
        queued_errors();
    }
}

// A restore queued as several jobs is named once; once through, it is handed out for the read
// back.
TEST_F(StopTest, ARestoreInSeveralJobsIsNamedOnceAndHandedOutForTheReadBack)
{
    for (int i = 0; i < 3; ++i) {
        TStopJob job = stop_writes_job(QStringLiteral("Put back"), {{k_zero_object, static_cast<std::uint32_t>(i)}});
        job.restore = true;
        proc.queue_stop(std::move(job));
    }
    EXPECT_EQ(proc.owed_stops(), QStringList{"Put back"});
    ASSERT_TRUE(drain());
    const std::vector<TStopJob> restores = proc.take_restores();
    ASSERT_EQ(restores.size(), 3u);
    EXPECT_EQ(restores[2].steps[0].value, 2u);
    EXPECT_TRUE(proc.take_restores().empty());
}

}  // namespace
}  // namespace tvx::test
