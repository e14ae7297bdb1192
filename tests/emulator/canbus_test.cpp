// The drive's CAN interface on the wire: the effective node number from base, offset and the
// options the drive started with, the parameters locked while a protocol runs, the output stage
// that goes off with CAN's enable, and options and saved values after a restart.
#include "emulator/canbus.h"
#include "emulator/driveemulator.h"
#include "emulator/livedrive.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

// Addresses of the catalogue; the CAN objects go with the prefix "2:".
const QString options = QStringLiteral("2:0E00"), active = QStringLiteral("2:0E01"), baud = QStringLiteral("2:0E02"),
              base = QStringLiteral("2:0E03"), offset = QStringLiteral("2:0E04"), node = QStringLiteral("2:0E05");

class CanBusWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
        can = emu.model<CanBus>();
        live = emu.model<LiveDrive>();
        ASSERT_TRUE(can);
        ASSERT_TRUE(live);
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
    qint64 read(const QString& cmd, const QString& adr)
    {
        const QString a = ask(cmd + QLatin1Char(':') + adr);
        bool ok = false;
        const qint64 v = a.section(QLatin1Char(':'), 1).trimmed().toUInt(&ok, 16);
        return ok ? v : -1;
    }
    QString write(const QString& adr, quint32 v)
    {
        return ask(QStringLiteral("ow:") + adr + QLatin1Char(':') + QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0')))
            .trimmed();
    }
    void save_and_restart()
    {
        EXPECT_EQ(ask(QStringLiteral("SAVE!")).trimmed(), QStringLiteral("DONE"));
        pair.host().write("RESET!\r");
        emu.poll();
        clock.advance(5000);
        emu.poll();
        pair.host().read_all();
    }

    tvx::test::ManualClock clock;
    tvx::MemoryPortPair pair;
    DriveEmulator emu{tvx::test::source_data_dir()};
    CanBus* can = nullptr;
    LiveDrive* live = nullptr;
};

TEST_F(CanBusWire, TheNodeNumberIsBasePlusTheOffsetOfTheOptionsInForce)
{
    struct Case {
        quint32 base;
        quint32 options;
        quint32 din;
        quint32 pins;
        int ain1;
        qint64 offset;
        qint64 node;
    } cases[] = {
        {5, 0x0, 0x3F, 0x0, 7, 0, 5},     // no option: no offset
        {5, 0x1, 0x3F, 0x0, 7, 0, 5},     // the duplicate check adds nothing
        {5, 0x2, 0x30, 0x0, 0, 3, 8},     // DIN4 + DIN5
        {5, 0x2, 0x0B, 0x0, 0, 0, 5},     // ... DIN0..DIN3 do not count then
        {5, 0x2, 0x0B, 0x1, 0, 11, 16},   // pins used as inputs: DIN0..DIN3
        {5, 0x4, 0x3F, 0x0, 7, 7, 12},    // AIN1
        {5, 0x6, 0x0F, 0xF, 7, 22, 27},   // both
        {120, 0x6, 0x0F, 0xF, 7, 22, 127},  // the node number stays inside 1..127
    };
    for (const Case& c : cases) {
        ASSERT_EQ(write(active, 0), QStringLiteral("OK!"));
        ASSERT_EQ(write(base, c.base), QStringLiteral("OK!"));
        ASSERT_EQ(write(options, c.options), QStringLiteral("OK!"));
        ASSERT_EQ(write(QStringLiteral("0800"), c.pins), QStringLiteral("OK!"));
        live->set_din(c.din);
        can->set_ain1_offset(c.ain1);
        save_and_restart();
        live->set_din(c.din);
        EXPECT_EQ(can->options_in_force(), c.options);
        EXPECT_EQ(read(QStringLiteral("or"), offset), c.offset) << c.base << " " << c.options << " " << c.din;
        EXPECT_EQ(read(QStringLiteral("or"), node), c.node) << c.base << " " << c.options << " " << c.din;
    }
}

TEST_F(CanBusWire, OptionsTakeEffectAtTheRestartAndSavedValuesSurviveIt)
{
    ASSERT_EQ(write(base, 10), QStringLiteral("OK!"));
    live->set_din(0x30);
    ASSERT_EQ(write(options, 0x2), QStringLiteral("OK!"));
    EXPECT_EQ(read(QStringLiteral("or"), options), 0x2);
    EXPECT_EQ(read(QStringLiteral("oi"), options), 0x2);  // as written
    EXPECT_EQ(read(QStringLiteral("or"), node), 10) << "not in force before the restart";
    save_and_restart();
    live->set_din(0x30);
    EXPECT_EQ(read(QStringLiteral("or"), node), 13);
    EXPECT_EQ(read(QStringLiteral("oi"), base), 10);
    // Unsaved options are lost at the next restart.
    ASSERT_EQ(write(options, 0x0), QStringLiteral("OK!"));
    pair.host().write("RESET!\r");
    emu.poll();
    clock.advance(5000);
    emu.poll();
    pair.host().read_all();
    EXPECT_EQ(read(QStringLiteral("or"), options), 0x2);
    EXPECT_EQ(can->options_in_force(), 0x2u);
}

TEST_F(CanBusWire, BaudRateAndBaseAreLockedWhileAProtocolRuns)
{
    ASSERT_EQ(write(baud, 250), QStringLiteral("OK!"));
    ASSERT_EQ(write(base, 9), QStringLiteral("OK!"));
    for (quint32 protocol : {1u, 2u}) {
        ASSERT_EQ(write(active, protocol), QStringLiteral("OK!"));
        EXPECT_EQ(read(QStringLiteral("oi"), active), protocol);
        EXPECT_EQ(write(baud, 500), QStringLiteral("Ow:00050000"));
        EXPECT_EQ(write(base, 12), QStringLiteral("Ow:00050000"));
        // The value it has is no change.
        EXPECT_EQ(write(baud, 250), QStringLiteral("OK!"));
        EXPECT_EQ(write(options, 0x4), QStringLiteral("OK!")) << "the options are no CAN parameter of the bus";
        ASSERT_EQ(write(active, 0), QStringLiteral("OK!"));
    }
    EXPECT_EQ(write(baud, 500), QStringLiteral("OK!"));
    EXPECT_EQ(write(base, 12), QStringLiteral("OK!"));
    EXPECT_EQ(read(QStringLiteral("oi"), baud), 500);
    EXPECT_EQ(read(QStringLiteral("oi"), base), 12);
}

TEST_F(CanBusWire, SwitchingOffTakesTheOutputStageOffOnlyWithCansEnable)
{
    struct Case {
        quint32 enable_logic;
        bool stage_on;
        bool stage_after;
    } cases[] = {
        {2, true, false},  // enabled through CAN: off with the bus
        {1, true, true},   // enabled by the digital input: stays
        {2, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(write(QStringLiteral("1101"), c.enable_logic), QStringLiteral("OK!"));
        ASSERT_EQ(write(active, 1), QStringLiteral("OK!"));
        live->set_enabled(c.stage_on);
        ASSERT_EQ(live->enabled(), c.stage_on);
        ASSERT_EQ(write(active, 0), QStringLiteral("OK!"));
        EXPECT_EQ(live->enabled(), c.stage_after) << c.enable_logic;
        EXPECT_EQ((read(QStringLiteral("or"), QStringLiteral("0F00")) >> 14) & 1, c.stage_after ? 1 : 0);
        live->set_enabled(false);
    }
}

}  // namespace
