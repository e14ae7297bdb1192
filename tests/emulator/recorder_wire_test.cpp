// The emulated drive's recorder on the wire: the osc_* objects, arming, pretrigger, trigger,
// completion and the sample blocks, with signals that follow the simulated shaft; forced
// trigger, fixed-256 and NORMAL mode, and a restart stopping it.
#include "emulator/driveemulator.h"
#include "emulator/scoperecorder.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace tvx::emu {
namespace {

constexpr qint32 rpm = 4096;  // speed per rpm

class RecorderWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
        ASSERT_TRUE(emu.load_error().isEmpty()) << emu.load_error().toStdString();
    }

    QString ask(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu.poll();
        QString a = QString::fromLatin1(pair.host().read_all());
        a.chop(1);  // CR
        return a;
    }
    void write(const char* adr, quint32 v)
    {
        ASSERT_EQ(ask(QStringLiteral("ow:%1:%2").arg(adr).arg(v, 8, 16, QLatin1Char('0')).toUpper().replace("OW", "ow")),
                  "OK!")
            << adr;
    }
    quint32 status() { return ask("or:0D00").mid(5).toUInt(nullptr, 16); }
    std::uint32_t phase() { return status() & 0xF; }
    // The clock moves on; the drive takes its samples as it polls.
    void wait_ms(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            clock.advance(1);
            emu.poll();
        }
    }
    // One channel's record through "ROD", 16 samples a block.
    std::vector<qint32> upload(int channel, int samples)
    {
        std::vector<qint32> out;
        for (int b = 0; b < samples / 16; ++b) {
            const QString a = ask(QStringLiteral("ROD:%1:%2").arg(channel).arg(b, 2, 16, QLatin1Char('0')).toUpper());
            EXPECT_TRUE(a.startsWith(QStringLiteral("COD:%1:").arg(channel))) << a.toStdString();
            for (int i = 0; i < 16; ++i)
                out.push_back(static_cast<qint32>(a.mid(9 + 8 * i, 8).toUInt(nullptr, 16)));
        }
        return out;
    }

    test::ManualClock clock;
    MemoryPortPair pair;
    DriveEmulator emu{test::source_data_dir()};
};

// The shaft speeds up from rest when the output stage is enabled; the recorder, armed with a
// pretrigger, triggers on the ramped setpoint passing 500 rpm and records what follows.
TEST_F(RecorderWire, ARecordOfTheShaftSpeedingUp)
{
    EXPECT_EQ(status(), 4u << 16);
    write("0D0A", 2);  // CH1 speed setpoint
    write("0D0B", 1);  // CH2 speed
    write("0D0C", 4);  // CH3 active current
    write("0D08", 256);
    write("0D04", 1000);  // 0.1 ms
    write("0D05", 4);     // every 0.4 ms: 102.4 ms a record
    write("0D07", 0x100);  // CH1, rising
    write("0D09", 500 * rpm);
    write("0D02", static_cast<quint32>(-64));  // 64 samples before the trigger
    ASSERT_TRUE(emu.set_value("seqc_opmode", 8));  // speed control, its setpoint from the serial line
    ASSERT_TRUE(emu.set_value("spdc_n_ref_rs232", 1000 * rpm));

    write("0D06", 1);
    EXPECT_EQ(phase(), ScopeRecorder::st_running | ScopeRecorder::st_pretrigger);
    wait_ms(30);
    EXPECT_EQ(phase(), ScopeRecorder::st_running);  // waits for the trigger
    wait_ms(50);
    EXPECT_EQ(phase(), ScopeRecorder::st_running) << "nothing moves while the output stage is off";

    ASSERT_TRUE(emu.set_value("rs232_stat_sum", 0xC000));
    std::vector<std::uint32_t> seen;
    for (int t = 0; t < 300 && (seen.empty() || seen.back() != (ScopeRecorder::st_running | ScopeRecorder::st_complete)); t += 5) {
        wait_ms(5);
        if (seen.empty() || seen.back() != phase())
            seen.push_back(phase());
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{ScopeRecorder::st_running,
                                                 ScopeRecorder::st_running | ScopeRecorder::st_triggered,
                                                 ScopeRecorder::st_running | ScopeRecorder::st_complete}));
    write("0D06", 0);
    EXPECT_EQ(phase(), 0u);

    const std::vector<qint32> setpoint = upload(0, 256), speed = upload(1, 256), current = upload(2, 256);
    ASSERT_EQ(setpoint.size(), 256u);
    EXPECT_LT(setpoint[63], 500 * rpm);
    EXPECT_GE(setpoint[64], 500 * rpm);
    for (std::size_t i = 1; i < setpoint.size(); ++i)
        EXPECT_GE(setpoint[i], setpoint[i - 1]) << i;  // a ramp
    // 10000 rpm/s: 4 rpm a sample of 0.4 ms, up to the setpoint.
    EXPECT_NEAR((setpoint[100] - setpoint[90]) / 10.0 / rpm, 4.0, 0.01);
    EXPECT_EQ(setpoint.back(), 1000 * rpm);
    // The shaft follows the ramp closely, driven by a positive current while it speeds up.
    EXPECT_NEAR(speed[100] / double(rpm), setpoint[100] / double(rpm), 30.0);
    EXPECT_GT(current[100], 0);
    EXPECT_EQ(upload(3, 16), std::vector<qint32>(16, 0));  // CH4 records nothing
}

TEST_F(RecorderWire, ForcedTriggerAndTheSignalsTheDriveRefuses)
{
    EXPECT_EQ(ask("ow:0D0A:0000000C"), "Ow:00000008");  // no such function
    EXPECT_EQ(ask("ow:0D0A:000000C8"), "OK!");           // the free object
    write("0D0E", 0x0F00);                               // rs232_stat_sum
    write("0D12", 0xFFFFFFFF);
    write("0D08", 32);
    write("0D09", 0x7FFFFFFF);  // never reached
    write("0D06", 1);
    wait_ms(20);
    EXPECT_EQ(phase(), ScopeRecorder::st_running);
    write("0D06", 3);
    wait_ms(20);
    EXPECT_EQ(phase(), ScopeRecorder::st_running | ScopeRecorder::st_complete);
    EXPECT_EQ(upload(0, 32), std::vector<qint32>(32, 0x8000));  // the status word at rest

    // A restart stops the recorder.
    ask("RESET!");
    wait_ms(3000);
    EXPECT_EQ(phase(), 0u);
}

TEST_F(RecorderWire, Fixed256AndNormalMode)
{
    ASSERT_TRUE(emu.set_value("osc_status", static_cast<qint32>(ScopeRecorder::st_fixed256 | (2u << 16))));
    EXPECT_EQ(status(), ScopeRecorder::st_fixed256 | (2u << 16));
    EXPECT_EQ(ask("ow:0D0A:00000001"), "Ow:00000008");  // a function number is no address here
    write("0D0A", 0x0F00);                                // rs232_stat_sum by address
    write("0D12", 0x8000);
    write("0D06", 3);
    wait_ms(100);
    EXPECT_EQ(phase(), ScopeRecorder::st_running | ScopeRecorder::st_complete);
    EXPECT_EQ(emu.recording(0).size(), 256u);
    EXPECT_EQ(emu.recording(0)[200], 0x8000);

    // NORMAL mode: two channels shown, the trigger on CH3.
    write("0D06", 0);
    ASSERT_TRUE(emu.set_value("osc_status", static_cast<qint32>(ScopeRecorder::st_normal | (2u << 16))));
    write("0D0C", 11);  // CH3: output stage enabled
    write("0D07", 0x102);
    write("0D09", 1);
    write("0D08", 64);
    write("0D06", 1);
    wait_ms(50);
    EXPECT_EQ(phase(), ScopeRecorder::st_running);
    ASSERT_TRUE(emu.set_value("rs232_stat_sum", 0xC000));
    wait_ms(50);
    EXPECT_EQ(status(), ScopeRecorder::st_normal | (2u << 16) | ScopeRecorder::st_running | ScopeRecorder::st_complete);
    EXPECT_EQ(emu.recording(2).front(), 1);
}

}  // namespace
}  // namespace tvx::emu
