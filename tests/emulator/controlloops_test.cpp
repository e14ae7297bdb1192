// What the shipped drive does with its controller parameters and its reset-effective
// settings, on the wire: internal values beside the set values, run-time limits that follow
// the gain, clamping answers, time constants the gain makes unrealisable, the saved values
// and the settings in force after a restart, and objects the drive does not have.
#include "emulator/controlloops.h"
#include "emulator/driveemulator.h"
#include "emulator/resetsettings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

class DriveModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
    }
    void TearDown() override { emu.detach(); }

    QString ask(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu.poll();
        clock.advance(500);  // "SAVE!" answers after a while
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    }
    // The value of an answer "AAAA:VVVVVVVV".
    quint32 value(const QString& line)
    {
        const QString a = ask(line);
        return a.section(QLatin1Char(':'), 1).trimmed().toUInt(nullptr, 16);
    }
    void restart()
    {
        pair.host().write("RESET!\r");
        emu.poll();
        clock.advance(5000);
        emu.poll();
        pair.host().read_all();
    }

    tvx::test::ManualClock clock;
    tvx::MemoryPortPair pair;
    DriveEmulator emu{tvx::test::source_data_dir()};
};

// Addresses of the catalogue.
const QString gain_q = QStringLiteral("0118"), time_q = QStringLiteral("0119"), ctrl = QStringLiteral("011B");
const QString spd_gain = QStringLiteral("0201"), spd_time = QStringLiteral("0206"), filter = QStringLiteral("0C0F");

TEST_F(DriveModels, InternalValuesAreQuantised)
{
    struct Case {
        QString object;
        quint32 set;
        quint32 internal;
    };
    const Case cases[] = {
        {gain_q, 0x18080, 0x18100},    // gains in steps of 1/256
        {spd_gain, 0x1807F, 0x18000},
        {time_q, 12345, 12500},        // the current controller's cycle: 62.5 µs
        {spd_time, 12345, 12500},      // the speed controller's: 125 µs
        {filter, 6100, 6250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object.toStdString());
        EXPECT_EQ(ask(QStringLiteral("ow:%1:%2").arg(c.object).arg(c.set, 8, 16, QLatin1Char('0'))), QStringLiteral("OK!\r"));
        EXPECT_EQ(value(QStringLiteral("or:") + c.object), c.set);
        EXPECT_EQ(value(QStringLiteral("oi:") + c.object), c.internal);
    }
}

TEST_F(DriveModels, TheTimeConstantsLowerLimitFollowsTheGain)
{
    EXPECT_EQ(value(QStringLiteral("on:") + spd_time), 1250u);
    // Gain 100: the shortest time constant is 5 ms.
    EXPECT_EQ(ask(QStringLiteral("ow:0201:00640000")), QStringLiteral("OK!\r"));
    EXPECT_EQ(value(QStringLiteral("on:") + spd_time), 50000u);
    EXPECT_EQ(ControlLoops::shortest_time(100 * 65536, ControlLoops::speed_cycle), 50000);
    // A shorter one is clamped to the limit with the "restricted" answer.
    EXPECT_EQ(ask(QStringLiteral("ow:0206:00002710")), QStringLiteral("Ow:00000004\r"));
    EXPECT_EQ(value(QStringLiteral("or:") + spd_time), 50000u);
    EXPECT_EQ(value(QStringLiteral("oi:") + spd_time), 50000u);
    // And the gain beyond its upper limit likewise.
    EXPECT_EQ(ask(QStringLiteral("ow:0201:7FFFFFFF")), QStringLiteral("Ow:00000005\r"));
    EXPECT_EQ(value(QStringLiteral("or:") + spd_gain), 65536000u);
}

TEST_F(DriveModels, ALargerGainLeavesATooShortTimeConstantUnrealised)
{
    EXPECT_EQ(ask(QStringLiteral("ow:0119:00002710")), QStringLiteral("OK!\r"));  // 1 ms
    EXPECT_EQ(value(QStringLiteral("oi:") + time_q), 10000u);
    EXPECT_EQ(ask(QStringLiteral("ow:0118:01F40000")), QStringLiteral("OK!\r"));  // gain 500
    EXPECT_EQ(value(QStringLiteral("or:") + time_q), 10000u);
    EXPECT_EQ(value(QStringLiteral("oi:") + time_q), 0u);
    // Back to a small gain: realised again.
    EXPECT_EQ(ask(QStringLiteral("ow:0118:00010000")), QStringLiteral("OK!\r"));
    EXPECT_EQ(value(QStringLiteral("oi:") + time_q), 10000u);
}

TEST_F(DriveModels, ARestartBringsTheSavedValuesWithTheirLimits)
{
    EXPECT_EQ(ask(QStringLiteral("ow:0201:00640000")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:0206:00030D40")), QStringLiteral("OK!\r"));  // 20 ms
    EXPECT_EQ(ask(QStringLiteral("SAVE!")), QStringLiteral("DONE\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:0201:00010000")), QStringLiteral("OK!\r"));  // not saved
    restart();
    EXPECT_EQ(value(QStringLiteral("or:") + spd_gain), 0x640000u);
    EXPECT_EQ(value(QStringLiteral("oi:") + spd_time), 200000u);
    EXPECT_EQ(value(QStringLiteral("on:") + spd_time), 50000u);
}

TEST_F(DriveModels, TheClockFrequencyTakesEffectAtTheRestartAndTheMarkerIsCleared)
{
    EXPECT_EQ(ask(QStringLiteral("ow:011B:00000105")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:0F01:00000004")), QStringLiteral("OK!\r"));  // rs232_para_sw_mem
    EXPECT_EQ(value(QStringLiteral("or:") + ctrl), 0x105u);
    EXPECT_EQ(value(QStringLiteral("oi:") + ctrl), 0u) << "in force only after the restart";
    EXPECT_EQ(ask(QStringLiteral("SAVE!")), QStringLiteral("DONE\r"));
    restart();
    EXPECT_EQ(value(QStringLiteral("oi:") + ctrl), 0x105u);
    EXPECT_EQ(emu.model<ResetSettings>()->in_force(), 0x105);
    EXPECT_EQ(value(QStringLiteral("or:0F01")), 0u);
}

TEST_F(DriveModels, AnAbsentObjectAnswersThatItDoesNotExist)
{
    emu.set_absent(QStringLiteral("rs232_para_sw_mem"));
    EXPECT_EQ(ask(QStringLiteral("or:0F01")), QStringLiteral("Or:00040000\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:0F01:00000004")), QStringLiteral("Ow:00040000\r"));
    emu.set_absent(QStringLiteral("rs232_para_sw_mem"), false);
    EXPECT_EQ(ask(QStringLiteral("or:0F01")), QStringLiteral("0F01:00000000\r"));
}

}  // namespace
