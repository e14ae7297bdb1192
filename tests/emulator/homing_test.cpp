// The emulated drive's homing run and its position sets: command 34 starts a run that ends
// after the run time (method 35 at once) with the actual position at the home offset and
// "homing valid"; command 37 aborts; the move to zero afterwards; an unknown method is kept;
// the homing profiles 65..67 never share with other sets; switching the profile mode puts every
// set back to its defaults and switches the sharing.
#include "emulator/driveemulator.h"
#include "motionobjects.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using tvx::MemoryPortPair;
using namespace tvx::emu;

namespace {

// Bits of rs232_stat_sum: bit 0 is set while a homing run is under way, bit 20 once it has given a
// valid reference.
constexpr quint32 k_active = 1u << 0;
constexpr quint32 k_valid = 1u << 20;
constexpr qint32 k_turn = 65536;

// Each test gets a new emulator built from the motion objects and attached to an in-memory port
// pair. Commands go over the line through the host end, while objects are set and read directly on
// the emulator. Time moves only when run() advances the manual clock, so a test decides exactly
// how much of a homing run has passed.
class HomingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu = std::make_unique<DriveEmulator>(tvx::emu::test::motion_objects());
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu->attach(pair);
        homing = emu->model<Homing>();
        motion = emu->model<DriveMotion>();
        ASSERT_TRUE(homing);
        ASSERT_TRUE(motion);
        // The waits in the tests are chosen around this time: after 150 ms a run is still active,
        // after 250 ms it has ended.
        homing->set_run_time_ms(200);
        set("seqc_homing_method", 18);
        set("psel_home_offs", 3 * k_turn);
    }
    // A failed ASSERT leaves only this helper, so the test body goes on after it.
    void set(const char* name, qint32 v) { ASSERT_TRUE(emu->set_value(QString::fromLatin1(name), v)); }
    // EXPECT is used because an ASSERT needs a function returning void; on failure the caller gets
    // 0.
    qint32 value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(emu->value(QString::fromLatin1(name), &v));
        return v;
    }
    quint32 status() { return static_cast<quint32>(value("rs232_stat_sum")); }
    // The command word written over the line, as the program writes it.
    void command(quint32 word)
    {
        // The word is padded to eight hex digits, so command 34 goes out as "ow:0020:00000022".
        const QString line = QStringLiteral("ow:0020:%1").arg(word, 8, 16, QLatin1Char('0'));
        pair.host().write(line.toLatin1() + '\r');
        emu->poll();
        // Reading the answer here also empties the host's input, so a later read_all() sees only
        // its own answer.
        ASSERT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("OK!\r"));
    }
    void run(int ms)
    {
        // The clock advances before each poll, so the last poll sees the full time. The time is
        // rounded up to a multiple of 5 ms: run(150) makes 30 steps.
        for (int t = 0; t < ms; t += 5) {
            clock.advance(5);
            emu->poll();
        }
    }

    // Members are destroyed in reverse order, so the emulator goes before the port pair it is
    // attached to and before the clock. The homing and motion pointers come from the emulator and
    // do not own anything.
    tvx::test::ManualClock clock;
    MemoryPortPair pair;
    std::unique_ptr<DriveEmulator> emu;
    Homing* homing = nullptr;
    DriveMotion* motion = nullptr;
};

TEST_F(HomingRun, RunEndsAfterItsTimeAtTheHomeOffset)
{
    command(1);  // controller enable
    set("rs232_stat_sum", static_cast<qint32>(status() | k_valid));
    // The valid bit was set by hand just before, so its absence below can only come from this
    // command.
    command(34);
    EXPECT_TRUE(homing->running());
    EXPECT_TRUE(status() & k_active);
    EXPECT_FALSE(status() & k_valid) << "a new run drops the old reference";
    run(150);
    EXPECT_TRUE(status() & k_active);
    // 150 + 100 = 250 ms is now past the run time of 200 ms.
    run(100);
    EXPECT_FALSE(homing->running());
    EXPECT_FALSE(status() & k_active);
    EXPECT_TRUE(status() & k_valid);
    EXPECT_EQ(value("psel_x_act"), 3 * k_turn);
    EXPECT_EQ(homing->completed(), 1);
}

TEST_F(HomingRun, MethodNoRunTakesTheReferenceAtOnce)
{
    set("seqc_homing_method", 35);
    // The clock does not move in this test: the single poll inside command() has to complete the
    // homing.
    command(34);
    EXPECT_FALSE(homing->running());
    EXPECT_TRUE(status() & k_valid);
    EXPECT_EQ(value("psel_x_act"), 3 * k_turn);
}

TEST_F(HomingRun, StopAbortsWithoutAReference)
{
    command(34);
    run(50);
    command(37);
    EXPECT_FALSE(homing->running());
    EXPECT_FALSE(status() & k_active);
    EXPECT_FALSE(status() & k_valid);
    // 50 + 500 ms is far beyond the run time, so a run that was merely paused would have completed
    // by now.
    run(500);
    EXPECT_FALSE(status() & k_valid) << "the aborted run never completes";
    // The position stays where it started instead of jumping to the offset of three turns.
    EXPECT_EQ(value("psel_x_act"), 0);
    EXPECT_EQ(homing->completed(), 0);
}

TEST_F(HomingRun, GoToZeroAfterHomingMovesWithTheRunProfile)
{
    command(1);
    // The profile of set 67 is written before the start so that it is in place when the move to
    // zero begins.
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), 67, 600 * 4096));
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_a_acc"), 67, 6000 * 256));
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_a_dec"), 67, 6000 * 256));
    set("stat_conf2_1", 1 << 9);
    // Bit 9 of stat_conf2_1, set just above, asks for the move to zero. Without it the drive stays
    // at the home offset, as in the first test.
    command(34);
    // The homing takes 200 ms of this, which leaves about 50 ms for the move: enough to be under
    // way, too short to arrive.
    run(250);
    EXPECT_TRUE(status() & k_valid);
    EXPECT_TRUE(motion->moving()) << "on its way from the offset to zero";
    EXPECT_NE(value("psel_x_act"), 0);
    run(2000);
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(value("psel_x_act"), 0);
}

TEST_F(HomingRun, UnknownMethodIsKeptAsWritten)
{
    // The write goes over the line, not through set(), so the emulator's handling of a write
    // request is covered too. 0B01 is the address of seqc_homing_method.
    pair.host().write("ow:0B01:00000005\r");
    emu->poll();
    EXPECT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("OK!\r"));
    EXPECT_EQ(value("seqc_homing_method"), 5);
}

TEST_F(HomingRun, HomingProfilesNeverShareWithOtherSets)
{
    // The sets get the values 11, 165, 166 and 167, and all are written before any is read. If
    // sets 65 and 66 shared a profile, set 65 would read back 166.
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), 64, 11));
    for (int set = 65; set <= 67; ++set)
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), set, 100 + set));
    for (int set = 65; set <= 67; ++set) {
        qint32 v = 0;
        ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), set, &v));
        EXPECT_EQ(v, 100 + set);
    }
    // Set 64 is read last, after the writes to 65..67, to show that none of them reached it.
    qint32 can = 0;
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), 64, &can));
    EXPECT_EQ(can, 11);
}

TEST_F(HomingRun, ProfileModeSwitchResetsEverySetAndSwitchesTheSharing)
{
    // The default is read before anything is written; the checks after the switch compare with it
    // instead of a fixed number.
    qint32 start = 0;
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), 5, &start));
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), 0, 1234));
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 5, 77));
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), 66, 4321));
    qint32 v = 0;
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), 5, &v));
    EXPECT_EQ(v, 1234) << "64 sets: set 5 shares set 0's profile";

    pair.host().write("ow:0036:00008000\r");  // stat_conf2_1 bit 15: 16 sets with 16 profiles
    emu->poll();
    ASSERT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("OK!\r"));
    // One set written directly, one changed only through sharing, and one homing profile.
    for (int set : {0, 5, 66}) {
        ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), set, &v));
        EXPECT_EQ(v, start) << "set " << set << " back to its default";
    }
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_x_end_h"), 5, &v));
    EXPECT_EQ(v, 0);
    // The same kind of write to set 0 reached set 5 before the switch; now it must not.
    ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), 0, 999));
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), 5, &v));
    EXPECT_EQ(v, start) << "16 sets: every set its own";

    // Writing the word again with the same bit 15 changes nothing.
    pair.host().write("ow:0036:00008040\r");
    // 8040 differs from 8000 only in bit 6. The word does change, so the surviving 999 shows that
    // the reset depends on a change of bit 15 and not on the write itself.
    emu->poll();
    ASSERT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("OK!\r"));
    ASSERT_TRUE(emu->value_in_set(QStringLiteral("posi_bus0_v_max"), 0, &v));
    EXPECT_EQ(v, 999);
}

}  // namespace
