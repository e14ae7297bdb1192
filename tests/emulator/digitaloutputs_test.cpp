// The drive's digital outputs as the line reads them: DOUT1 and DOUT2 following the function
// coded in their byte of ioh_dout2_1_func, DOUT0 ready while no error is active, DOUT3 with the
// output stage; and the CAN protocol in force as the internal value of can_comm_active.
#include "emulator/digitaloutputs.h"
#include "emulator/driveemulator.h"
#include "emulator/livedrive.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

class DigitalOutputsTest : public ::testing::Test {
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
        clock.advance(100);
        emu.poll();
        return QString::fromLatin1(pair.host().read_all()).trimmed();
    }
    // The output levels as the drive answers "or:" of ioh_dout_data.
    quint32 levels()
    {
        const QString a = ask(QStringLiteral("or:0810"));
        return a.mid(5, 8).toUInt(nullptr, 16);
    }

    tvx::test::ManualClock clock;
    tvx::MemoryPortPair pair;
    DriveEmulator emu{tvx::test::source_data_dir()};
};

TEST_F(DigitalOutputsTest, OutputsFollowTheirFunctions)
{
    LiveDrive* live = emu.model<LiveDrive>();
    DigitalOutputs* outputs = emu.model<DigitalOutputs>();
    ASSERT_TRUE(live && outputs);
    struct Case {
        const char* what;
        quint32 func;  // DOUT1 in bits 8..15, DOUT2 in bits 0..7
        bool enabled, error, target, course;
        quint32 levels;  // bits 0..3
    };
    const Case cases[] = {
        {"off, ready", 0x0000, false, false, false, false, 0x1},
        {"on", 0x0C0C, false, false, false, false, 0x7},
        {"on only DOUT2, upper bits ignored", 0xFF00000C, false, false, false, false, 0x5},
        {"output stage off", 0x0101, false, false, false, false, 0x1},
        {"output stage on: DOUT1, DOUT2 and the brake", 0x0101, true, false, false, false, 0xF},
        {"target reached on DOUT1", 0x0600, false, false, true, false, 0x3},
        {"course program outputs", 0x0808, false, false, false, true, 0x7},
        {"collective error, not ready", 0x0A00, false, true, false, false, 0x2},
        {"functions the drive does not simulate stay low", 0x0209, false, false, false, false, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emu.set_value(QStringLiteral("ioh_dout2_1_func"), static_cast<qint32>(c.func));
        live->set_enabled(c.enabled);
        if (c.error)
            live->raise_error(3);
        else
            live->clear_error(3);
        live->set_status_bit(5, c.target);
        outputs->set_course_outputs(c.course, c.course);
        EXPECT_EQ(levels(), c.levels);
    }
}

TEST_F(DigitalOutputsTest, TheCanProtocolInForceIsTheOneWritten)
{
    EXPECT_EQ(ask(QStringLiteral("oi:2:0E01")), QStringLiteral("0E01:00000000"));
    EXPECT_EQ(ask(QStringLiteral("ow:2:0E01:00000001")), QStringLiteral("OK!"));
    EXPECT_EQ(ask(QStringLiteral("oi:2:0E01")), QStringLiteral("0E01:00000001"));
    EXPECT_EQ(ask(QStringLiteral("or:2:0E01")), QStringLiteral("0E01:00000001"));
}

}  // namespace
