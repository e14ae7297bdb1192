// The emulated drive's motion: the command word, the target by the set's control word, start
// delay, trapezoid and triangle profiles, and what the status word and actual values show.
#include "emulator/drivemotion.h"
#include "emulator/driveemulator.h"
#include "motionobjects.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using tvx::MemoryPortPair;
using namespace tvx::emu;

namespace {

// Turns and speeds in drive units: 65536 increments per turn, 4096 per r/min, 256 per r/min/s.
constexpr qint32 k_turn = 65536;
constexpr qint32 rpm(int n) { return n * 4096; }
constexpr qint32 rpm_s(int n) { return n * 256; }

class Motion : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu = std::make_unique<DriveEmulator>(tvx::emu::test::motion_objects());
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu->attach(pair);
        motion = emu->model<DriveMotion>();
        ASSERT_TRUE(motion);
    }
    QString ask(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu->poll();
        return QString::fromLatin1(pair.host().read_all());
    }
    void command(quint32 word) { ASSERT_EQ(ask(QStringLiteral("ow:0020:%1").arg(word, 8, 16, QLatin1Char('0'))), QStringLiteral("OK!\r")); }
    quint32 status() { return static_cast<quint32>(value("rs232_stat_sum")); }
    qint32 value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(emu->value(QString::fromLatin1(name), &v));
        return v;
    }
    void set(int set, qint32 target, qint32 v, qint32 acc, qint32 dec, quint32 ctrl = 0, quint32 delay = 0)
    {
        // Set 5 is in the first group of sixteen: speed and ramps are the group's, the target its own.
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, target));
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_v_max"), set, v));
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_a_acc"), set, acc));
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_a_dec"), set, dec));
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_ctrl"), set, static_cast<qint32>(ctrl)));
        ASSERT_TRUE(emu->set_value_in_set(QStringLiteral("posi_bus0_start_delay"), set, static_cast<qint32>(delay)));
    }
    // Runs the clock for `ms` in steps of 5 ms; the highest speed seen (drive units).
    qint32 run(int ms)
    {
        qint32 peak = 0;
        for (int t = 0; t < ms; t += 5) {
            clock.advance(5);
            emu->poll();
            peak = std::max(peak, std::abs(value("ssel_n_act_disp")));
        }
        return peak;
    }

    tvx::test::ManualClock clock;
    MemoryPortPair pair;
    std::unique_ptr<DriveEmulator> emu;
    DriveMotion* motion = nullptr;
};

TEST_F(Motion, EnableAndDisableSwitchTheOutputStageBit)
{
    EXPECT_FALSE(status() & (1u << 14));
    command(1);
    EXPECT_TRUE(status() & (1u << 14));
    EXPECT_TRUE(motion->controller_enabled());
    command(2);
    EXPECT_FALSE(status() & (1u << 14));
    EXPECT_EQ(motion->commands(), (std::vector<quint32>{1, 2}));
}

TEST_F(Motion, TrapezoidReachesTheTargetAtTheSetSpeed)
{
    command(1);
    set(5, 20 * k_turn, rpm(3000), rpm_s(10000), rpm_s(20000));
    command(5u * 65536 + 33);
    // The bit is clear by the time the start is answered.
    EXPECT_FALSE(status() & (1u << 5));
    EXPECT_TRUE(motion->moving());
    const qint32 peak = run(2000);
    EXPECT_EQ(value("psel_x_act"), 20 * k_turn);
    EXPECT_EQ(value("ssel_n_act_disp"), 0);
    EXPECT_TRUE(status() & (1u << 5));
    EXPECT_NEAR(peak, rpm(3000), 1);
}

TEST_F(Motion, ShortMoveIsATriangleBelowTheSetSpeed)
{
    command(1);
    set(0, k_turn, rpm(3000), rpm_s(10000), rpm_s(10000));
    command(33);
    const qint32 peak = run(1000);
    EXPECT_EQ(value("psel_x_act"), k_turn);
    // One turn with equal ramps of 10000 r/min/s: the peak is sqrt(turns x ramp x 60) r/min.
    EXPECT_LT(peak, rpm(3000));
    EXPECT_NEAR(peak / 4096.0, std::sqrt(60.0 * 10000.0), 30.0);
}

TEST_F(Motion, TargetByTheControlWord)
{
    struct Case {
        quint32 ctrl;
        qint32 expected;  // from 2 turns, last target 3 turns, set target 1 turn
    };
    command(1);
    for (const Case c : {Case{0x00, k_turn}, Case{0x40, 4 * k_turn}, Case{0x80, 3 * k_turn}}) {
        SCOPED_TRACE(c.ctrl);
        set(1, 3 * k_turn, rpm(3000), rpm_s(10000), rpm_s(10000));
        command(1u * 65536 + 33);
        run(1000);
        ASSERT_EQ(value("psel_x_act"), 3 * k_turn);
        // The motor is pushed to 2 turns by hand: the last target stays at 3.
        motion->place(2 * k_turn);
        run(5);
        ASSERT_EQ(value("psel_x_act"), 2 * k_turn);
        set(1, k_turn, rpm(3000), rpm_s(10000), rpm_s(10000), c.ctrl);
        command(1u * 65536 + 33);
        run(1500);
        EXPECT_EQ(value("psel_x_act"), c.expected);
    }
}

TEST_F(Motion, StartDelayAndDisabledDrive)
{
    set(2, 5 * k_turn, rpm(3000), rpm_s(10000), rpm_s(10000), 0, 500 * 10000);  // 500 ms
    command(2u * 65536 + 33);  // not enabled: nothing moves
    run(100);
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(value("psel_x_act"), 0);

    command(1);
    command(2u * 65536 + 33);
    run(400);
    EXPECT_EQ(value("psel_x_act"), 0);  // still waiting
    run(2000);
    EXPECT_EQ(value("psel_x_act"), 5 * k_turn);

    // Switched off: a start leaves "target reached" set and the axis where it stands.
    command(2);
    set(2, -5 * k_turn, rpm(3000), rpm_s(10000), rpm_s(10000));
    command(2u * 65536 + 33);
    EXPECT_TRUE(status() & (1u << 5));
    run(500);
    EXPECT_FALSE(motion->moving());
    EXPECT_TRUE(status() & (1u << 5));
    EXPECT_EQ(value("psel_x_act"), 5 * k_turn);
}

}  // namespace
