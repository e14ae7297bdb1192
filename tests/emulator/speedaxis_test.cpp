// The simulated shaft behind the speed controller: it follows the ramped setpoint while the
// output stage is enabled, its current stays within the limit, it coasts to a stop when
// disabled, and a drive at rest keeps the values it was given.
#include "emulator/speedaxis.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>

namespace tvx::emu {
namespace {

class SpeedAxisTest : public ::testing::Test {
protected:
    SpeedAxisTest()
        : axis(
              [this](const QString& n, qint32* v) {
                  if (!values.contains(n))
                      return false;
                  *v = values.value(n);
                  return true;
              },
              [this](const QString& n, qint32 v) {
                  values[n] = v;
                  ++writes;
              })
    {
        values["rs232_stat_sum"] = 0x8000;
        values["seqc_opmode"] = 8;             // speed control
        values["spdc_sel_n_switch"] = 0x5530;  // in speed control from the serial line
        values["spdc_n_ref_rs232"] = 1000 * 4096;  // 1000 rpm
        values["ssel_n_acc_pos"] = 20000 * 256;    // 20000 rpm/s
        values["ssel_n_dec_pos"] = 20000 * 256;
        values["currc_i_max"] = 6 * 65536;
        values["spdc_ctrl_gain"] = 65536;
        values["spdc_ctrl_time"] = 100000;  // 10 ms
        values["srvc_torque_const"] = 3277;
        values["ssel_n_act"] = 1234;  // a value a test gave the drive
        axis.advance_to(0);
    }
    double rpm(const char* name) const { return values.value(name) / 4096.0; }
    double amps(const char* name) const { return values.value(name) / 65536.0; }

    QHash<QString, qint32> values;
    int writes = 0;
    SpeedAxis axis;
};

TEST_F(SpeedAxisTest, AtRestTheValuesStayAsGiven)
{
    axis.advance_to(500000);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(values["ssel_n_act"], 1234);
}

TEST_F(SpeedAxisTest, EnabledItFollowsTheRampedSetpoint)
{
    values["rs232_stat_sum"] = 0xC000;
    axis.advance_to(20000);  // 20 ms: the ramp is at 400 rpm
    EXPECT_NEAR(rpm("ssel_n_ref"), 400.0, 1.0);
    EXPECT_GT(rpm("ssel_n_act"), 100.0);
    EXPECT_GT(amps("currc_i_q_act"), 0.0);
    double peak = 0.0, peak_current = 0.0;
    for (qint64 t = 20000; t <= 300000; t += 1000) {
        axis.advance_to(t);
        peak = std::max(peak, axis.speed_rpm());
        peak_current = std::max(peak_current, std::fabs(axis.current_a()));
    }
    EXPECT_NEAR(axis.speed_rpm(), 1000.0, 5.0);
    EXPECT_NEAR(rpm("ssel_n_act"), 1000.0, 5.0);
    EXPECT_GT(peak, 1000.0) << "the speed controller overshoots a little";
    EXPECT_LT(peak, 1300.0);
    EXPECT_LE(peak_current, 6.0 + 1e-9);
    // About a sixth of a revolution per ten milliseconds at 1000 rpm.
    const double x0 = axis.position_rev();
    axis.advance_to(310000);
    EXPECT_NEAR(axis.position_rev() - x0, 1000.0 / 60.0 * 0.01, 0.01);
    EXPECT_NEAR(static_cast<quint32>(values["psel_x_act"]) / 65536.0, std::fmod(axis.position_rev(), 65536.0), 0.01);
    EXPECT_LT(std::fabs(values["posc_x_diff_32b"] / 65536.0), 0.5);
    EXPECT_GT(values["ioh_power_stage_temp"], 0);
}

TEST_F(SpeedAxisTest, DisabledTheShaftCoastsToAStop)
{
    values["rs232_stat_sum"] = 0xC000;
    axis.advance_to(300000);
    values["rs232_stat_sum"] = 0x8000;
    axis.advance_to(310000);
    EXPECT_NEAR(axis.current_a(), 0.0, 1e-3);
    EXPECT_GT(axis.speed_rpm(), 100.0);
    axis.advance_to(30000000);
    EXPECT_EQ(axis.speed_rpm(), 0.0);
    EXPECT_EQ(values["ssel_n_act"], 0);
    EXPECT_EQ(values["currc_i_q_act"], 0);
    const int before = writes;
    axis.advance_to(31000000);
    EXPECT_EQ(writes, before);
}

TEST_F(SpeedAxisTest, TheCurrentLimitHoldsAStepWithoutRamp)
{
    values["ssel_n_acc_pos"] = 0;  // no ramp
    values["currc_i_max"] = 2 * 65536;
    values["rs232_stat_sum"] = 0xC000;
    axis.advance_to(1000);
    EXPECT_NEAR(axis.ramp_rpm(), 1000.0, 1e-9);
    for (qint64 t = 1000; t <= 50000; t += 500) {
        axis.advance_to(t);
        EXPECT_LE(std::fabs(axis.current_a()), 2.0 + 1e-9);
    }
}

// Each of the four ramps takes its own part of a run: r1 up from 0, r2 down to 0, r3 from 0
// down to a negative setpoint, r4 back up to 0; a setpoint across 0 goes through 0.
TEST_F(SpeedAxisTest, FourRampsForTheFourQuarters)
{
    values["ssel_n_acc_pos"] = 10000 * 256;
    values["ssel_n_dec_pos"] = 20000 * 256;
    values["ssel_n_acc_neg"] = 40000 * 256;
    values["ssel_n_dec_neg"] = 5000 * 256;
    values["rs232_stat_sum"] = 0xC000;
    struct Case {
        double setpoint_rpm;
        double rate_rpm_s;  // expected slope of the ramped setpoint
    };
    const Case cases[] = {{1000, 10000}, {0, -20000}, {-1000, -40000}, {0, 5000}};
    qint64 t = 0;
    for (const Case& c : cases) {
        values["spdc_n_ref_rs232"] = static_cast<qint32>(c.setpoint_rpm * 4096);
        const double start = axis.ramp_rpm();
        t += 10000;  // 10 ms
        axis.advance_to(t);
        EXPECT_NEAR(axis.ramp_rpm() - start, c.rate_rpm_s * 0.01, 1.0) << c.setpoint_rpm;
        t += 1000000;
        axis.advance_to(t);
        EXPECT_NEAR(axis.ramp_rpm(), c.setpoint_rpm, 1e-9);
        EXPECT_NEAR(rpm("ssel_n_ref"), c.setpoint_rpm, 0.01);
    }
    // From +500 to -500: first down with r2 to 0, then down with r3.
    values["spdc_n_ref_rs232"] = 500 * 4096;
    axis.advance_to(t += 1000000);
    values["spdc_n_ref_rs232"] = -500 * 4096;
    axis.advance_to(t += 20000);  // 20 ms: 400 rpm with r2
    EXPECT_NEAR(axis.ramp_rpm(), 100.0, 1.0);
    axis.advance_to(t += 10000);  // 5 ms to 0, then 5 ms of r3
    EXPECT_NEAR(axis.ramp_rpm(), -200.0, 1.0);
}

TEST_F(SpeedAxisTest, BypassedRampAndCorrectingSetpoint)
{
    values["ssel_ctrl_stat"] = 1;
    values["spdc_sel_h_n_switch"] = 0x30;
    values["spdc_n_ref_hilf_rs232"] = 200 * 4096;
    values["rs232_stat_sum"] = 0xC000;
    axis.advance_to(200);
    EXPECT_NEAR(axis.ramp_rpm(), 1000.0, 1e-9) << "no ramp";
    EXPECT_NEAR(rpm("ssel_n_ref"), 1200.0, 0.01) << "the correcting setpoint is added after the ramp";
    axis.advance_to(400000);
    EXPECT_NEAR(axis.speed_rpm(), 1200.0, 5.0);
}

// The selector's field of the current operating mode decides: another source, another mode's
// field or no operating mode leave the shaft at rest.
TEST_F(SpeedAxisTest, OnlyTheSerialSourceOfTheCurrentModeDrives)
{
    struct Case {
        qint32 opmode;
        qint32 selector;
        double expect_rpm;
    };
    const Case cases[] = {{8, 0x0030, 1000}, {8, 0x0010, 0}, {8, 0x0003, 0}, {4 | 0x40, 0x0030, 0},
                          {8 | 0x400, 0x0030, 1000}, {0, 0x3333, 0}};
    qint64 t = 0;
    for (const Case& c : cases) {
        values["seqc_opmode"] = c.opmode;
        values["spdc_sel_n_switch"] = c.selector;
        values["rs232_stat_sum"] = 0xC000;
        axis.advance_to(t += 500000);
        EXPECT_NEAR(axis.ramp_rpm(), c.expect_rpm, 1e-6) << std::hex << c.opmode << " " << c.selector;
        values["rs232_stat_sum"] = 0x8000;
        axis.advance_to(t += 1000);
    }
}

TEST_F(SpeedAxisTest, TorqueControlAndTheSerialTorqueLimit)
{
    values["seqc_opmode"] = 4;               // torque control
    values["currc_sel_i_switch"] = 0x5553;   // from the serial line
    values["currc_i_ref_rs232"] = 3 * 65536;
    values["rs232_stat_sum"] = 0xC000;
    axis.advance_to(10000);
    EXPECT_NEAR(amps("currc_i_q_ref"), 3.0, 1e-3);
    EXPECT_NEAR(amps("currc_i_lim_act"), 6.0, 1e-3);
    EXPECT_GT(axis.speed_rpm(), 0.0);
    // The torque limit from the serial line, in the torque-control field.
    values["currc_sel_i_lim_switch"] = 0x0003;
    values["currc_i_lim_rs232"] = 65536;
    axis.advance_to(20000);
    EXPECT_NEAR(amps("currc_i_q_ref"), 1.0, 1e-3);
    EXPECT_NEAR(amps("currc_i_lim_act"), 1.0, 1e-3);
    EXPECT_NEAR(axis.current_limit_a(), 1.0, 1e-9);
    // A serial limit above the current limit leaves the current limit.
    values["currc_i_lim_rs232"] = 10 * 65536;
    EXPECT_NEAR(axis.current_limit_a(), 6.0, 1e-9);
}

}  // namespace
}  // namespace tvx::emu
