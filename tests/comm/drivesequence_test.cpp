// Drive sequences against the drive emulator on the test clock: the order of the lines, one
// request or answer per tick, refused requests tried again, local steps and decisions, the
// polls that come again, a value withdrawn when its answer turns out in doubt, a polled value
// only while the line stays in step, waits with a
// time limit, the terminal's lines and the word image's
// addresses, the boot loader's lines, the shared-word write of two windows at once, the
// commissioning word, the selection of a position set and Save & Reset.
#include "comm/drivesequence.h"
#include "emulator/midtransferreset.h"

#include "comm/commproc_testkit.h"
#include "emulator/bootloader.h"
#include "comm/oszcluster.h"

#include <array>

namespace tvx::test {
namespace {

class DriveSequenceTest : public CommProcTest {
protected:
    // Ticks, each a poll of the drive and the processor followed by one step of each running
    // sequence in turn (as the task list steps the windows), until all have ended.
    struct Runner {
        TDriveSequence* seq;
        WindowHandle owner;
        TDriveSequence::Status status = TDriveSequence::Status::running;
    };
    int run(std::vector<Runner>& runners, int max_ticks = 2000)
    {
        for (int tick = 0; tick < max_ticks; ++tick) {
            bool any = false;
            for (Runner& r : runners) {
                pass();
                if (r.status != TDriveSequence::Status::running)
                    continue;
                r.status = r.seq->step(proc, r.owner);
                any = any || r.status == TDriveSequence::Status::running;
            }
            if (!any)
                return tick;
        }
        return -1;
    }
    TDriveSequence::Status run_one(TDriveSequence& seq, WindowHandle who = nullptr)
    {
        std::vector<Runner> r{{&seq, who ? who : owner}};
        EXPECT_GE(run(r), 0) << "the sequence did not end";
        return r[0].status;
    }
    qint32 drive_value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(drive.value(QString::fromLatin1(name), &v)) << name;
        return v;
    }
};

TEST_F(DriveSequenceTest, StepsGoOutInTheirOrderOneRequestPerTick)
{
    ASSERT_TRUE(drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x20000));
    ASSERT_TRUE(drive.set_intern_value(QStringLiteral("currc_i_max"), -5));
    std::uint32_t gain = 0;
    std::uint32_t imax = 0;
    QStringList order;
    TDriveSequence seq;
    seq.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, [&](std::uint32_t v) {
           gain = v;
           order << "gain";
       })
        .local([&] { order << "local"; })
        .read(QStringLiteral("currc_i_max"), ReadKind::intern, true, [&](std::uint32_t v) { imax = v; })
        .read_limits(QStringLiteral("spdc_ctrl_gain"))
        .write(QStringLiteral("spdc_ctrl_gain"), false, [&] { return gain + 1; });

    // The first tick sends the first request; the answer comes in a tick of its own, and the
    // local step after it runs with it, before the next request goes out.
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_EQ(drive.transcript(), QStringList{"or:0030"});
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);  // answer not there yet
    pass(40);
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);  // the answer
    EXPECT_EQ(order, (QStringList{"gain", "local"}));
    EXPECT_EQ(drive.transcript().size(), 1);

    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive.transcript(),
              (QStringList{"or:0030", "oi:0040", "on:0030", "ox:0030", "ow:0030:00020001"}));
    EXPECT_EQ(gain, 0x20000u);
    EXPECT_EQ(static_cast<std::int32_t>(imax), -5);
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), 0x20001);
    // The limits went into the object table.
    ASSERT_EQ(env.limits.size(), 2u);
    EXPECT_EQ(env.limits[1].value, 0x00FFFFFFu);
    EXPECT_TRUE(env.limits[1].upper);
}

TEST_F(DriveSequenceTest, ExistenceTestsAskTheDriveForAnAddress)
{
    tCommObject gain;
    gain.name = QStringLiteral("spdc_ctrl_gain");
    ASSERT_TRUE(proc.commblock()->get_by_name(gain));
    const auto known = static_cast<std::uint16_t>(gain.adr);
    struct Case {
        const char* what;
        std::uint16_t address;
        bool absent_knob;
        bool unknown_exist;
        bool exists;
    };
    const Case cases[] = {
        {"an object of the drive", known, false, false, true},
        {"the same, which this drive lacks", known, true, false, false},
        {"an address nothing has", 0x7FF3, false, false, false},
        {"an address only the drive has", 0x7FF3, false, true, true},
        {"the same, absent all the same", 0x7FF3, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.clear_faults();
        drive.set_absent_address(c.address, c.absent_knob);
        drive.set_unknown_addresses_exist(c.unknown_exist);
        drive.clear_transcript();
        int answers = 0;
        bool exists = !c.exists;
        bool after = false;
        TDriveSequence seq;
        seq.exists([&] { return c.address; }, [&](bool e) {
            ++answers;
            exists = e;
        });
        seq.local([&] { after = true; });
        EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(exists, c.exists);
        EXPECT_TRUE(after);
        EXPECT_EQ(drive.transcript(),
                  QStringList{QStringLiteral("or:") + QString::number(c.address, 16).toUpper().rightJustified(4, QLatin1Char('0'))});
    }
}

// A walk over several objects: the limit reads name their object when they go out.
TEST_F(DriveSequenceTest, LimitReadsNameTheirObjectWhenTheyGoOut)
{
    const QStringList objects{QStringLiteral("spdc_ctrl_gain"), QStringLiteral("spdc_n_ref_lim_pos")};
    int at = 0;
    TDriveSequence seq;
    const int each = seq.here();
    seq.read_limit([&] { return objects[at]; }, false)
        .read_limit([&] { return objects[at]; }, true)
        .local([&] { ++at; })
        .again_from(each, [&] { return at < objects.size(); });
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive.transcript(), (QStringList{"on:0030", "ox:0030", "on:0032", "ox:0032"}));
    ASSERT_EQ(env.limits.size(), 4u);
    EXPECT_EQ(env.limits[2].name, QStringLiteral("spdc_n_ref_lim_pos"));
}

// A command that takes only one answer line: a garbled line is no answer to go on with, the
// command goes out again; without it, the garbled line is the answer.
TEST_F(DriveSequenceTest, ACommandWithItsOneAnswerTakesNoOtherLine)
{
    for (const bool expect : {true, false}) {
        SCOPED_TRACE(expect);
        drive.clear_transcript();
        drive.inject(emu::Fault::bit_flip);
        QStringList answers;
        TDriveSequence seq;
        seq.command(QStringLiteral("BOOT?"), TimeoutClass(0),
                    [&](bool, const QString& answer) { answers << answer; });
        if (expect)
            seq.expect_answer(QStringLiteral("APPLICATION"));
        for (int i = 0; i < 200 && seq.step(proc, owner) == TDriveSequence::Status::running; ++i) {
            pass();
            clock.advance(50);
        }
        EXPECT_EQ(drive.transcript().count(QStringLiteral("BOOT?")), expect ? 2 : 1);
        EXPECT_EQ(answers, QStringList{QLatin1String(expect ? "APPLICATION" : "APPLICATIO^")});
    }
}

// An answer that can no longer come: the wait ends when the check says so, without an answer,
// and the steps after it run.
TEST_F(DriveSequenceTest, TheWaitForAnAnswerEndsWhenGivenUp)
{
    drive.inject(emu::Fault::silence);
    bool given_up = false;
    int answers = 0;
    bool after = false;
    TDriveSequence seq;
    seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [&](bool, const QString&) { ++answers; })
        .give_up_when([&] { return given_up; })
        .local([&] { after = true; });
    for (int i = 0; i < 10; ++i) {
        pass();
        EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    }
    EXPECT_FALSE(after);
    given_up = true;
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::done);
    EXPECT_TRUE(after);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(drive.transcript(), QStringList{"BOOT?"});
}

// A step that must not share its tick with the one before it.
TEST_F(DriveSequenceTest, NextTickEndsTheTick)
{
    QStringList order;
    TDriveSequence seq;
    seq.local([&] { order << "first"; }).next_tick().local([&] { order << "second"; });
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_EQ(order, QStringList{"first"});
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::done);
    EXPECT_EQ(order, (QStringList{"first", "second"}));
}

// The recorder's blocks: each kept where the window says; while the window holds the processor
// the next block is asked for in the tick that took the answer, otherwise in the tick after.
TEST_F(DriveSequenceTest, ScopeBlocksGoOutBackToBackWhileTheWindowHoldsTheProcessor)
{
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held);
        drive.clear_transcript();
        std::array<TOszCluster, 3> blocks;
        std::size_t next = 0;
        TDriveSequence seq;
        if (held)
            seq.hold();
        const int each = seq.here();
        seq.scope_block([&] { return std::pair{ScopeChannel(1), ScopeBlock(static_cast<std::uint8_t>(next))}; },
                        [&]() -> TOszCluster& { return blocks[next]; })
            .at_once([&] { return proc.holder() == owner; })
            .local([&] { ++next; })
            .again_from(each, [&] { return next < blocks.size(); })
            .release();
        EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
        ASSERT_EQ(drive.transcript(), QStringList{"ROD:1:00"});
        ASSERT_TRUE(run_until([&] {
            seq.step(proc, owner);
            return next == 1;
        }));
        EXPECT_EQ(drive.transcript().size(), held ? 2 : 1) << "in the tick of the first block's answer";
        EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
        EXPECT_EQ(drive.transcript(), (QStringList{"ROD:1:00", "ROD:1:01", "ROD:1:02"}));
        for (const TOszCluster& b : blocks)
            EXPECT_FALSE(b.digits().isEmpty());
        EXPECT_EQ(proc.holder(), nullptr);
    }
}

TEST_F(DriveSequenceTest, RefusedRequestIsTriedAgainOnTheNextTick)
{
    // Another window's request is pending: ours waits for it and then goes out.
    std::int32_t other = 0;
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    std::uint32_t v = 0;
    TDriveSequence seq;
    seq.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, [&](std::uint32_t x) { v = x; });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_EQ(drive.transcript(), QStringList{"or:0050"});
    std::uint32_t dummy = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, dummy); }));
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0050", "or:0030"}));
    EXPECT_EQ(v, 0x10000u);
}

TEST_F(DriveSequenceTest, GuardsDecisionsAndWaits)
{
    struct Case {
        bool guard;
        bool decision;
        QStringList lines;
        TDriveSequence::Status status;
    };
    const Case cases[] = {
        {true, true, {"or:0030", "ow:0050:00000007"}, TDriveSequence::Status::done},
        {false, true, {"ow:0050:00000007"}, TDriveSequence::Status::done},
        {true, false, {"or:0030"}, TDriveSequence::Status::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(' ').toStdString());
        drive.clear_transcript();
        int waited = 0;
        bool after = false;
        TDriveSequence seq;
        seq.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, {})
            .only_if([&] { return c.guard; })
            .decide([&] { return c.decision; })
            .wait_until([&] { return ++waited >= 3; })
            .write(QStringLiteral("posc_kv"), false, [] { return 7u; })
            .local([&] { after = true; });
        EXPECT_EQ(run_one(seq), c.status);
        EXPECT_EQ(drive.transcript(), c.lines);
        EXPECT_EQ(after, c.decision);
        EXPECT_EQ(waited, c.decision ? 3 : 0);
    }
}

// A poll: the steps from a place come again until the drive has done its job; appended to
// another sequence, the place moves with them, and a guard skips the whole loop.
TEST_F(DriveSequenceTest, AgainFromPollsUntilTheJobIsDoneAndMovesWhenAppended)
{
    struct Case {
        bool guarded_in;
        QStringList lines;
    };
    const Case cases[] = {
        {true, {"ow:0050:00000007", "ow:0050:00000005", "or:0030", "or:0030", "or:0030", "ow:0050:00000009"}},
        {false, {"ow:0050:00000007", "ow:0050:00000009"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guarded_in);
        drive.clear_transcript();
        int polls = 0;
        TDriveSequence poll;
        poll.write(QStringLiteral("posc_kv"), false, [] { return 5u; });
        const int place = poll.here();
        poll.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, [&](std::uint32_t) { ++polls; })
            .again_from(place, [&] { return polls < 3; });
        TDriveSequence seq;
        seq.write(QStringLiteral("posc_kv"), false, [] { return 7u; })
            .append(poll)
            .only_if([&] { return c.guarded_in; })
            .write(QStringLiteral("posc_kv"), false, [] { return 9u; });
        EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
        EXPECT_EQ(drive.transcript(), c.lines);
        EXPECT_EQ(polls, c.guarded_in ? 3 : 0);
    }
}

TEST_F(DriveSequenceTest, AGuardCoversAWholeSharedWordWrite)
{
    for (const bool enabled : {false, true}) {
        drive.clear_transcript();
        TDriveSequence seq;
        seq.shared_word(QStringLiteral("stat_conf2_1"), 1, [] { return 1u; }).only_if([&] { return enabled; });
        seq.read_limits(QStringLiteral("spdc_ctrl_gain")).only_if([&] { return enabled; });
        EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
        EXPECT_EQ(drive.transcript().size(), enabled ? 4 : 0);
        EXPECT_EQ(proc.holder(), nullptr);
    }
}

TEST_F(DriveSequenceTest, DelayWaitsOnTheClock)
{
    bool done = false;
    TDriveSequence seq;
    seq.delay(3000).local([&] { done = true; });
    for (int i = 0; i < 20; ++i) {
        pass();
        seq.step(proc, owner);
    }
    EXPECT_FALSE(done);
    clock.advance(3001);
    pass();
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::done);
    EXPECT_TRUE(done);
}

// A wait with a time limit ends with its check or with its time, whichever comes first, and
// tells which; the time is asked for as the wait is reached, and counts from then.
TEST_F(DriveSequenceTest, ATimedWaitEndsWithItsCheckOrItsTime)
{
    struct Case {
        const char* what;
        int check_true_after_ms;  // -1: never
        int limit_ms;
        bool timed_out;
        int ended_after_ms;
    };
    const Case cases[] = {
        {"the check first", 100, 500, false, 100},
        {"the time first", 900, 500, true, 500},
        {"never the check", -1, 300, true, 300},
        {"both in one tick", 200, 200, true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(1000);  // time before the wait is reached does not count
        Tick start = 0;
        int over_calls = 0;
        bool late = false;
        Tick ended = 0;
        TDriveSequence seq;
        seq.local([&] { start = get_tick_count(); })
            .wait_until([&] { return c.check_true_after_ms >= 0 && get_tick_count() - start >= c.check_true_after_ms; },
                        [&] { return static_cast<std::uint32_t>(c.limit_ms); },
                        [&](bool timed_out) {
                            ++over_calls;
                            late = timed_out;
                            ended = get_tick_count();
                        });
        TDriveSequence::Status status = TDriveSequence::Status::running;
        for (int i = 0; i < 100 && status == TDriveSequence::Status::running; ++i) {
            status = seq.step(proc, owner);
            clock.advance(20);
        }
        EXPECT_EQ(status, TDriveSequence::Status::done);
        EXPECT_EQ(over_calls, 1);
        EXPECT_EQ(late, c.timed_out);
        EXPECT_EQ(ended - start, c.ended_after_ms);
    }
}

// The terminal's typed line goes out as it is, without an answer awaited; the word image's
// addresses are written and read as words and long words.
TEST_F(DriveSequenceTest, TerminalLinesAndWordImageAddresses)
{
    std::uint32_t word = 0;
    std::uint32_t wide = 0;
    QStringList order;
    TDriveSequence seq;
    seq.send_plain([] { return QStringLiteral("OR:0030"); })
        .local([&] { order << "after the line"; })
        .delay(100)
        .write_address([] { return std::uint16_t{0x123}; }, false, [] { return 0xBEEFu; })
        .write_address([] { return std::uint16_t{0x200}; }, true, [] { return 0x89ABCDEFu; })
        .read_address([] { return std::uint16_t{0x123}; }, false, [&](std::uint32_t v) { word = v; })
        .read_address([] { return std::uint16_t{0x200}; }, true, [&](std::uint32_t v) { wide = v; });
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_EQ(order, QStringList({"after the line"}));
    for (int i = 0; i < 20; ++i) {
        clock.advance(20);
        pass(10);
    }
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(word, 0xBEEFu);
    EXPECT_EQ(wide, 0x89ABCDEFu);
    // Each write with the drive's confirmation stage.
    EXPECT_EQ(drive.transcript(),
              QStringList({"OR:0030", "SIP:123:BEEF", "OK!", "SIPL:200:89ABCDEF", "OK!", "RIP:123", "RIPL:200"}));
}

// The boot loader's lines go out in the tick that reaches them, and the loader's answers are
// judged into the processor's boot state, which a timed wait watches.
TEST_F(DriveSequenceTest, BootLoaderLinesAndTheirAnswers)
{
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_bootloader, QStringLiteral("memory"), QString(), 9600));
    bool caught = false;
    bool queried = false;
    TDriveSequence seq;
    seq.boot_command(QStringLiteral("RESET!"))
        .wait_until({}, [] { return 325u; })
        .boot_command(QStringLiteral("service"), QStringLiteral(">"))
        .wait_until([&] { return proc.get_bootstate() == bs_done; }, [] { return 500u; },
                    [&](bool late) { caught = !late; })
        .boot_query(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"))
        .wait_until([&] { return proc.get_bootstate() == bs_done; }, [] { return 3000u; },
                    [&](bool late) { queried = !late; })
        .boot_command([] { return QStringLiteral("S00600004844521B"); }, QStringLiteral("*"), true);
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_TRUE(log.contains(QStringLiteral("boot>RESET!")));
    EXPECT_FALSE(log.contains(QStringLiteral("boot>service")));
    TDriveSequence::Status status = TDriveSequence::Status::running;
    for (int i = 0; i < 400 && status == TDriveSequence::Status::running; ++i) {
        clock.advance(5);
        pass();
        status = seq.step(proc, owner);
    }
    EXPECT_EQ(status, TDriveSequence::Status::done);
    EXPECT_TRUE(caught);
    EXPECT_TRUE(queried);
    EXPECT_EQ(proc.get_bootstate(), bs_echo);  // the record's echo is awaited
    EXPECT_EQ(drive.boot_loader().lines(),
              QStringList({"service", "BOOT?", "S00600004844521B"}));
}

TEST_F(DriveSequenceTest, SharedWordKeepsTheBitsOfBothWindows)
{
    // Two windows change their own bits of one word at the same time: each reads the word
    // fresh while holding the processor, so neither writes back a word without the other's bit.
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x1000));
    std::uint32_t written_a = 0, written_b = 0;
    TDriveSequence a, b;
    a.shared_word(QStringLiteral("stat_conf2_1"), 0x0F, [] { return 0x05u; },
                  [&](std::uint32_t w) { written_a = w; });
    b.shared_word(QStringLiteral("stat_conf2_1"), 0xF0, [] { return 0x30u; },
                  [&](std::uint32_t w) { written_b = w; });
    std::vector<Runner> runners{{&a, &window_a}, {&b, &window_b}};
    ASSERT_GE(run(runners), 0);
    EXPECT_EQ(runners[0].status, TDriveSequence::Status::done);
    EXPECT_EQ(runners[1].status, TDriveSequence::Status::done);
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x1035);
    EXPECT_EQ(written_a, 0x1005u);
    EXPECT_EQ(written_b, 0x1035u);
    EXPECT_EQ(drive.transcript(),
              (QStringList{"or:0036", "ow:0036:00001005", "or:0036", "ow:0036:00001035"}));
    EXPECT_EQ(proc.holder(), nullptr);
}

TEST_F(DriveSequenceTest, SharedWordWritesNothingWithoutAFreshRead)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x1000));
    drive.set_error_answer(QStringLiteral("stat_conf2_1"), 0x40000, 1);
    bool written = false;
    TDriveSequence seq;
    seq.shared_word(QStringLiteral("stat_conf2_1"), 0x0F, [] { return 0x05u; }, [&](std::uint32_t) { written = true; });
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::stopped);
    EXPECT_FALSE(written);
    EXPECT_EQ(drive.transcript(), QStringList{"or:0036"});
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x1000);
    EXPECT_EQ(proc.holder(), nullptr);
}

TEST_F(DriveSequenceTest, ASharedWordThatMayBeSkippedLetsTheSequenceGoOn)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x1000));
    drive.set_error_answer(QStringLiteral("stat_conf2_1"), 0x40000, 1);
    bool written = false;
    bool after = false;
    TDriveSequence seq;
    seq.shared_word(QStringLiteral("stat_conf2_1"), 0x0F, [] { return 0x05u; }, [&](std::uint32_t) { written = true; })
        .skip_if_unread();
    seq.local([&] { after = true; });
    seq.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, {});
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_FALSE(written);
    EXPECT_TRUE(after);
    // The refused read's own answer may still come: the next read of the word goes out behind
    // one of the status word.
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0036", "or:0014", "or:0036"}));
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x1000);
    EXPECT_EQ(proc.holder(), nullptr);
}

TEST_F(DriveSequenceTest, AWindowNeverWritesAnObjectItCouldNotRead)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x1111));
    drive.set_error_answer(QStringLiteral("stat_conf2_1"), 0x40000, 1, QStringLiteral("r"));
    int other = 0;
    const WindowHandle other_window = &other;
    QString why;
    TDriveSequence seq;
    seq.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, {});
    seq.write(QStringLiteral("stat_conf2_1"), false, [] { return 0u; }).if_refused([&](const QString& r) { why = r; });
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive.transcript(), QStringList{"or:0036"}) << "nothing of the drive's to write back";
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(seq.refused_objects(), QStringList{"stat_conf2_1"});
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x1111);

    // Another window that read it writes it; and once this window has the value, so does it.
    TDriveSequence theirs;
    theirs.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, {});
    theirs.write(QStringLiteral("stat_conf2_1"), false, [] { return 0x2222u; });
    EXPECT_EQ(run_one(theirs, other_window), TDriveSequence::Status::done);
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x2222);
    seq.clear(&proc, owner);
    seq.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, {});
    seq.write(QStringLiteral("stat_conf2_1"), false, [] { return 0x3333u; });
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x3333);
    EXPECT_TRUE(seq.refused_objects().isEmpty());
    // The window is gone: its handle starts afresh.
    proc.note_read(owner, QStringLiteral("stat_conf2_1"), ReadKind::value, false);
    EXPECT_TRUE(proc.read_failed(owner, QStringLiteral("stat_conf2_1")));
    proc.forget_reads(owner);
    EXPECT_FALSE(proc.read_failed(owner, QStringLiteral("stat_conf2_1")));
}

// A value handed to its sink whose answer turns out to have been a stale line (a copy of it
// comes after it, so the processor cannot tell which line was the drive's answer): the read's
// if_unread learns it, the object counts as unread and the window has no value of it to write.
// The read after it is the drive's own.
TEST_F(DriveSequenceTest, AValueWhoseAnswerTurnsOutInDoubtIsWithdrawn)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x1111));
    ASSERT_TRUE(drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x20000));
    drive.set_duplicate_gap_ms(5);
    drive.inject(emu::Fault::late_duplicate, 1);
    std::uint32_t a = 0, b = 0;
    QStringList why;
    TDriveSequence seq;
    seq.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, store_in(a))
        .if_unread([&](const QString& r) { why << r; });
    seq.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, store_in(b));
    seq.local([&] { EXPECT_EQ(why.size(), 1) << "withdrawn before what follows the next read"; });
    // A millisecond a tick, so that the copy comes while the next read waits.
    TDriveSequence::Status status = TDriveSequence::Status::running;
    for (int tick = 0; tick < 2000 && status == TDriveSequence::Status::running; ++tick) {
        pass();
        clock.advance(1);
        status = seq.step(proc, owner);
    }
    EXPECT_EQ(status, TDriveSequence::Status::done);
    EXPECT_EQ(a, 0x1111u) << "shown first";
    EXPECT_EQ(b, 0x20000u);
    EXPECT_EQ(why, QStringList{answer_withdrawn_text()});
    EXPECT_EQ(seq.unread_objects(), QStringList{"stat_conf2_1"});
    EXPECT_TRUE(proc.read_failed(owner, QStringLiteral("stat_conf2_1")));
    EXPECT_FALSE(proc.read_failed(owner, QStringLiteral("spdc_ctrl_gain")));

    // On a clean line a value stands: nothing is withdrawn, also ticks later.
    why.clear();
    seq.clear(&proc, owner);
    seq.read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, store_in(a))
        .if_unread([&](const QString& r) { why << r; });
    EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
    pass(50);
    seq.watch_taken(proc);
    EXPECT_TRUE(why.isEmpty());
    EXPECT_FALSE(proc.read_failed(owner, QStringLiteral("stat_conf2_1")));
}

// A polled read (a display of the drive's live values) takes only an answer that came in its
// time. An answer after the read's time-out brings none (a plain read takes it: the drive's
// value, asked once). A value the drive changes by itself (a read-only word) counts only while
// the line stays in step: a time-out of any request after it puts it out on the next tick, until
// a read in step brings it again; a setting read in step stands.
TEST_F(DriveSequenceTest, APolledValueCountsOnlyWhileTheLineStaysInStep)
{
    proc.set_err_mode(em_ignore);
    const QString word = QStringLiteral("errh_err_field_1");  // read-only
    const QString setting = QStringLiteral("stat_conf2_1");
    ASSERT_TRUE(drive.set_value(word, 0x1111));
    ASSERT_TRUE(drive.set_value(setting, 0x2222));
    drive.set_late_ms(static_cast<int>(TCommProc::timeout_table(1)) + 500);
    // A millisecond a tick, so that the time-out comes before the late answer.
    const auto run_late = [&](TDriveSequence& seq, WindowHandle who) {
        TDriveSequence::Status status = TDriveSequence::Status::running;
        for (int tick = 0; tick < 20000 && status == TDriveSequence::Status::running; ++tick) {
            pass();
            clock.advance(1);
            status = seq.step(proc, who);
        }
        return status;
    };
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "polled" : "plain");
        std::uint32_t v = 0;
        QStringList why;
        TDriveSequence seq;
        seq.read(word, ReadKind::value, false, store_in(v)).if_unread([&](const QString& r) { why << r; });
        if (polled)
            seq.polled();
        drive.inject(emu::Fault::late, 1);
        const std::uint32_t timeouts = proc.get_timeout_count();
        EXPECT_EQ(run_late(seq, owner), TDriveSequence::Status::done);
        EXPECT_EQ(proc.get_timeout_count(), timeouts + 1);
        EXPECT_EQ(v, polled ? 0u : 0x1111u);
        EXPECT_EQ(why, polled ? QStringList{answer_late_text()} : QStringList{});
        EXPECT_EQ(proc.read_failed(owner, word), polled);
    }

    // Taken in step, then another window's read goes unanswered in its time: the polled word is
    // put out; the polled setting and the plain read stand (and the processor still counts all
    // three as the drive's).
    std::uint32_t live = 0, set = 0, once = 0;
    QStringList live_why, set_why, once_why;
    TDriveSequence seq;
    seq.read(word, ReadKind::value, false, store_in(live)).polled().if_unread([&](const QString& r) { live_why << r; });
    seq.read(setting, ReadKind::value, false, store_in(set)).polled().if_unread([&](const QString& r) { set_why << r; });
    seq.read(QStringLiteral("spdc_ctrl_gain"), ReadKind::value, false, store_in(once))
        .if_unread([&](const QString& r) { once_why << r; });
    EXPECT_EQ(run_late(seq, owner), TDriveSequence::Status::done);
    EXPECT_EQ(live, 0x1111u);
    EXPECT_EQ(set, 0x2222u);
    seq.watch_taken(proc);
    EXPECT_TRUE(live_why.isEmpty());
    std::uint32_t other_value = 0;
    TDriveSequence other;
    other.read(QStringLiteral("currc_i_max"), ReadKind::value, true, store_in(other_value));
    drive.inject(emu::Fault::late, 1);
    EXPECT_EQ(run_late(other, &window_b), TDriveSequence::Status::done);
    seq.watch_taken(proc);
    EXPECT_EQ(live_why, QStringList{line_fault_text()});
    EXPECT_TRUE(set_why.isEmpty());
    EXPECT_TRUE(once_why.isEmpty());
    EXPECT_EQ(seq.unread_objects(), QStringList{word});
    EXPECT_FALSE(proc.read_failed(owner, word));
    // Read again in step: it counts again, and stands on the clean line.
    seq.clear(&proc, owner);
    live_why.clear();
    live = 0;
    seq.read(word, ReadKind::value, false, store_in(live)).polled().if_unread([&](const QString& r) { live_why << r; });
    EXPECT_EQ(run_late(seq, owner), TDriveSequence::Status::done);
    pass(50);
    seq.watch_taken(proc);
    EXPECT_EQ(live, 0x1111u);
    EXPECT_TRUE(live_why.isEmpty());
}

TEST_F(DriveSequenceTest, AnInternalValueAloneCountsOnlyWithoutASetValueRead)
{
    proc.note_read(owner, QStringLiteral("currc_i_max"), ReadKind::value, true);
    proc.note_read(owner, QStringLiteral("currc_i_max"), ReadKind::intern, false);
    EXPECT_FALSE(proc.read_failed(owner, QStringLiteral("currc_i_max"))) << "the set value is known";
    proc.note_read(owner, QStringLiteral("posc_kv"), ReadKind::intern, false);
    EXPECT_TRUE(proc.read_failed(owner, QStringLiteral("POSC_KV")));
}

// Steps made as they are reached go on past a refusal of theirs (a restore that names what
// the drive would not take), and what they could not read is the sequence's.
TEST_F(DriveSequenceTest, WhatFollowsARefusedWriteIsNotSentWhenTheSequenceSaysSo)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(drive.set_value(QStringLiteral("stat_conf2_1"), 0x10));
    ASSERT_TRUE(drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x20));
    for (const bool nested : {false, true})
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(nested);
            drive.set_error_answer(QStringLiteral("stat_conf2_1"), 0x40000, 1, QStringLiteral("w"));
            drive.set_error_answer(QStringLiteral("currc_i_max"), 0x8, 1, QStringLiteral("r"));
            ASSERT_TRUE(drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x20));
            bool after = false;
            TDriveSequence seq;
            if (stop)
                seq.stop_after_refusal();
            const auto steps = [stop](TDriveSequence& q) {
                q.read(QStringLiteral("currc_i_max"), ReadKind::value, false, [](std::uint32_t) {});
                q.write(QStringLiteral("stat_conf2_1"), false, [] { return 0x11u; });
                q.write(QStringLiteral("spdc_ctrl_gain"), false, [stop] { return stop ? 0x33u : 0x22u; });
            };
            if (nested)
                seq.when_reached(steps);
            else
                steps(seq);
            seq.local([&] { after = true; });
            const bool stops = stop && !nested;
            EXPECT_EQ(run_one(seq), stops ? TDriveSequence::Status::stopped : TDriveSequence::Status::done);
            EXPECT_EQ(after, !stops);
            EXPECT_EQ(drive_value("stat_conf2_1"), 0x10);
            EXPECT_EQ(drive_value("spdc_ctrl_gain"), stops ? 0x20 : stop ? 0x33 : 0x22) << (stops ? "the follow-up went out" : "the follow-up is not held back");
            EXPECT_EQ(seq.unread_objects(), QStringList{QStringLiteral("currc_i_max")});
            EXPECT_EQ(seq.refused_objects(), nested ? QStringList{} : QStringList{QStringLiteral("stat_conf2_1")});
            EXPECT_EQ(proc.holder(), nullptr);
            drive.clear_error_answer(QStringLiteral("currc_i_max"));
        }
}

TEST_F(DriveSequenceTest, CommissioningBitsSetOrClearOnlyTheirOwn)
{
    struct Case {
        qint32 before;
        std::uint32_t bits;
        bool set;
        qint32 after;
    };
    const Case cases[] = {
        {0x0007, 0x100, true, 0x0107},
        {0x0107, 0x100, true, 0x0107},  // already set: written back unchanged
        {0x012F, 0x2C, false, 0x0103},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(drive.set_value(QStringLiteral("srvc_commiss_state"), c.before));
        drive.clear_transcript();
        std::uint32_t stored = 0;
        TDriveSequence seq;
        add_commissioning_bits(seq, c.bits, c.set, [&](std::uint32_t w) { stored = w; });
        EXPECT_EQ(run_one(seq), TDriveSequence::Status::done);
        EXPECT_EQ(drive_value("srvc_commiss_state"), c.after);
        EXPECT_EQ(stored, static_cast<std::uint32_t>(c.after));
        EXPECT_EQ(drive.transcript(),
                  (QStringList{"or:0025", "ow:0025:" + QStringLiteral("%1").arg(c.after, 8, 16, QLatin1Char('0')).toUpper()}));
    }
}

TEST_F(DriveSequenceTest, TwoConfirmationsAtOnceBothKeepTheirBits)
{
    ASSERT_TRUE(drive.set_value(QStringLiteral("srvc_commiss_state"), 0));
    TDriveSequence a, b;
    add_commissioning_bits(a, 0x100, true, {});
    add_commissioning_bits(b, 0x800, true, {});
    std::vector<Runner> runners{{&a, &window_a}, {&b, &window_b}};
    ASSERT_GE(run(runners), 0);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x900);
}

class SaveResetTest : public DriveSequenceTest {
protected:
    TSaveResetHooks hooks()
    {
        TSaveResetHooks h;
        h.status_word = [this](std::uint32_t w) {
            status = w;
            events << "status";
        };
        h.confirm = [this] {
            events << "confirm";
            return answer_yes;
        };
        h.exclusive = [this] { events << "exclusive"; };
        h.saved = [this](SaveOutcome outcome, const QString& answer) {
            const char* word = outcome == SaveOutcome::confirmed ? "confirmed"
                               : outcome == SaveOutcome::refused ? "refused"
                                                                 : "in doubt";
            events << QStringLiteral("saved %1 %2").arg(QLatin1String(word), answer);
        };
        h.restarted = [this] { events << "restarted"; };
        return h;
    }
    // Runs until the sequence ends, moving the clock on so the restart time passes.
    TDriveSequence::Status run_with_time(TDriveSequence& seq)
    {
        for (int i = 0; i < 4000; ++i) {
            pass();
            const auto s = seq.step(proc, owner);
            if (s != TDriveSequence::Status::running)
                return s;
            clock.advance(5);
        }
        ADD_FAILURE() << "the sequence did not end";
        return TDriveSequence::Status::running;
    }

    bool answer_yes = true;
    std::uint32_t status = 0;
    QStringList events;
};

TEST_F(SaveResetTest, SavesResetsAndWaitsForTheRestart)
{
    ASSERT_TRUE(drive.set_value(QStringLiteral("rs232_stat_sum"), 0xC000));
    ASSERT_TRUE(drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x30000));
    TDriveSequence seq;
    add_save_and_reset(seq, proc, hooks());
    EXPECT_EQ(run_with_time(seq), TDriveSequence::Status::done);
    EXPECT_EQ(drive.transcript(), (QStringList{"or:0014", "SAVE!", "RESET!"}));
    EXPECT_EQ(events, (QStringList{"status", "confirm", "exclusive", "saved confirmed DONE", "restarted"}));
    EXPECT_EQ(status, 0xC000u);
    EXPECT_EQ(drive.restart_count(), 1);
    qint32 saved = 0;
    ASSERT_TRUE(drive.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
    EXPECT_EQ(saved, 0x30000);
}

TEST_F(SaveResetTest, NoOnTheQuestionSendsNothingMore)
{
    answer_yes = false;
    TDriveSequence seq;
    add_save_and_reset(seq, proc, hooks());
    EXPECT_EQ(run_with_time(seq), TDriveSequence::Status::stopped);
    EXPECT_EQ(drive.transcript(), QStringList{"or:0014"});
    EXPECT_EQ(events, (QStringList{"status", "confirm"}));
}

TEST_F(SaveResetTest, WithoutASerialConnectionOnlyTheQuestionDecides)
{
    // No drive to read the status from: the confirmation alone refuses.
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 0);
    ASSERT_EQ(proc.get_com_mode(), cm_no_connection);
    answer_yes = false;
    TDriveSequence seq;
    add_save_and_reset(seq, proc, hooks());
    EXPECT_EQ(run_with_time(seq), TDriveSequence::Status::stopped);
    EXPECT_TRUE(drive.transcript().isEmpty());
    EXPECT_EQ(events, QStringList{"confirm"});
}

// Only "DONE" confirms "SAVE!", and only a confirmed save is followed by "RESET!". "SAVE!" goes
// out once: an answer lost (the drive restarted in between and would confirm a second one) or
// one that fits no save (garbled, a stray "OK!" before the drive's) leaves the save in doubt
// for the caller; a plain refusal on a clean line is a refusal.
TEST_F(SaveResetTest, OnlyDoneConfirmsTheSaveAndOnlyAConfirmedSaveIsFollowedByAReset)
{
    struct SaveAnsweredOk : emu::DriveModel {
        bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
        {
            if (line.trimmed() != QLatin1String("SAVE!"))
                return false;
            ctx.answer(QStringLiteral("OK!"), t);
            return true;
        }
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;  // the drive, as the save goes out
        QString saved;                  // the event of the outcome
        int restarts;                   // restarts of the drive
    };
    const Case cases[] = {
        {"confirmed", [] {}, "saved confirmed DONE", 1},
        {"garbled DONE", [this] { drive.inject(emu::Fault::garbage); }, "saved in doubt #?*~%&+", 0},
        {"plain refusal", [this] { drive.refuse_save(1); }, "saved refused ERROR!", 0},
        {"stray OK before the refusal",
         [this] {
             drive.refuse_save(1);
             drive.inject(emu::Fault::stray_ok);
         },
         "saved in doubt OK!", 0},
        {"a drive that answers OK!", [this] { drive.add_model(std::make_unique<SaveAnsweredOk>()); },
         "saved in doubt OK!", 0},
        {"no answer", [this] { drive.inject(emu::Fault::silence); }, "saved in doubt ", 0},
        {"the drive restarts at the save", [this] { drive.model<emu::MidTransferReset>()->arm_at_save(1); },
         "saved in doubt ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.clear_transcript();
        events.clear();
        TSaveResetHooks h = hooks();
        h.exclusive = [&] {
            events << "exclusive";
            c.arrange();
        };
        const int restarts = drive.restart_count();
        TDriveSequence seq;
        add_save_and_restart(seq, proc, h);
        const bool confirmed = c.saved.startsWith(QLatin1String("saved confirmed"));
        EXPECT_EQ(run_with_time(seq), confirmed ? TDriveSequence::Status::done : TDriveSequence::Status::stopped);
        EXPECT_EQ(drive.transcript(), confirmed ? (QStringList{"SAVE!", "RESET!"}) : QStringList{"SAVE!"});
        EXPECT_EQ(events, confirmed ? (QStringList{"exclusive", c.saved, "restarted"}) : (QStringList{"exclusive", c.saved}));
        EXPECT_EQ(drive.restart_count(), restarts + c.restarts);
        // Whatever the drive sent after the answer taken has arrived, and the processor waits
        // no more for the restart's answer, before the next case.
        for (int i = 0; i < 4000; ++i) {
            pass();
            clock.advance(5);
        }
        proc.reset();
    }
}

TEST_F(DriveSequenceTest, ACallbackThatClearsTheSequenceEndsTheTick)
{
    TDriveSequence seq;
    bool second = false;
    seq.local([&] { seq.clear(&proc, owner); }).local([&] { second = true; });
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::cleared);
    EXPECT_FALSE(second);
    EXPECT_TRUE(seq.empty());
}

TEST_F(DriveSequenceTest, ClearReleasesTheHold)
{
    TDriveSequence seq;
    seq.shared_word(QStringLiteral("stat_conf2_1"), 1, [] { return 1u; });
    seq.step(proc, owner);
    EXPECT_EQ(proc.holder(), owner);
    seq.clear(&proc, owner);
    EXPECT_EQ(proc.holder(), nullptr);
}

// A position set is selected under the hold, which lasts until the fields are done; whether
// an answer is awaited shows between a request and its answer.
TEST_F(DriveSequenceTest, SelectedPositionSetKeepsTheHoldUntilReleased)
{
    TDriveSequence seq;
    add_select_position_set(seq, 7);
    seq.wait_until([] { return false; });
    EXPECT_FALSE(seq.awaiting_answer());
    EXPECT_EQ(seq.step(proc, owner), TDriveSequence::Status::running);
    EXPECT_EQ(proc.holder(), owner);
    EXPECT_TRUE(seq.awaiting_answer());
    for (int i = 0; i < 20; ++i) {
        pass();
        seq.step(proc, owner);
    }
    EXPECT_FALSE(seq.awaiting_answer());
    EXPECT_EQ(drive.transcript(), QStringList{"ow:2700:00000007"});
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 7);
    EXPECT_EQ(proc.holder(), owner);
    seq.clear(&proc, owner);
    EXPECT_EQ(proc.holder(), nullptr);
}

}  // namespace
}  // namespace tvx::test
