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

}  // namespace
}  // namespace tvx::emu
