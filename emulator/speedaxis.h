#pragma once
// The simulated motor shaft behind the speed controller: what the drive's live values (speed,
// currents, position, rotor angle, heat-sink temperature) show and the recorder records.
// While the output stage is enabled (status bits 14 and 15), the setpoint the selectors choose
// for the operating mode (`seqc_opmode`) drives it: in speed control the serial speed setpoint
// (source 3 in the mode's field of `spdc_sel_n_switch`) through the four ramps (r1..r4, or
// none while bit 0 of `ssel_ctrl_stat` is set) plus the serial correcting setpoint, in
// positioning the motion's profile, in torque control the serial current setpoint. A PI speed
// controller with the set gain and time constant drives the active current (within the current
// limit, or the serial torque limit when the limit's selector says so), and the shaft turns
// with a fixed inertia and a little friction. Other sources (analog inputs, CAN) give 0. Disabled, the current dies away and the
// shaft coasts. The state advances in steps of 100 µs of drive time; the measured values
// carry a little deterministic noise, as a real encoder and current sensor do.
#include "emulator/drivemodel.h"
#include "emulator/drivemotion.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tvx::emu {

class SpeedAxis {
public:
    // Reads and writes drive objects by name (false: the drive has no such object).
    using Read = std::function<bool(const QString& name, qint32* value)>;
    using Write = std::function<void(const QString& name, qint32 value)>;

    static constexpr qint64 step_us = 100;

    SpeedAxis(Read read, Write write);

    // Brings the shaft to drive time `t_us` and stores the live values. Time never goes back;
    // a jump of more than a minute is taken as standstill at the new time.
    void advance_to(qint64 t_us);
    qint64 time_us() const { return m_t; }
    // Starts again from rest at the given time (a restart of the drive).
    void reset(qint64 t_us);
    // While a positioning move of `motion` runs, its profile is the speed setpoint and its
    // position the shaft's. With a motion beside it the shaft leaves the position and the
    // displayed speed to the motion and publishes the rest (currents, angle, filtered speed).
    void follow(const MotorState* motion) { m_motion = motion; }
    bool positioning() const;

    // The state in physical units (tests).
    double speed_rpm() const { return m_n; }
    double current_a() const { return m_iq; }
    double position_rev() const { return m_x; }
    double ramp_rpm() const { return m_n_ref; }
    // The active current limit (A): the limit, or the serial torque limit below it.
    double current_limit_a() const { return setpoints().current_limit_a; }

private:
    struct Setpoints {
        bool torque_control = false;
        double speed_rpm = 0.0;       // before the ramp
        double correction_rpm = 0.0;  // added after the ramp
        double current_a = 0.0;       // torque control
        double current_limit_a = 0.0;
    };
    // 1 torque, 2 speed, 4 positioning, 0 any other (from seqc_opmode).
    int operating_mode() const;
    // The source code of the selector word's field for the mode.
    int source(const char* selector, int mode) const;
    Setpoints setpoints() const;
    // One step of the setpoint ramp from `from` towards `target`.
    double ramp(double from, double target, double dt) const;
    void step(double dt);
    void publish();
    qint32 read_or(const char* name, qint32 def) const;
    double noise(double amplitude);

    Read m_read;
    Write m_write;
    qint64 m_t = -1;
    double m_n = 0.0;       // shaft speed, rpm
    double m_n_ref = 0.0;   // ramped setpoint, rpm
    double m_n_corr = 0.0;  // correcting setpoint, rpm
    double m_n_filt = 0.0;  // filtered speed, rpm
    double m_iq = 0.0;      // active current, A
    double m_iq_ref = 0.0;  // current setpoint, A
    double m_integral = 0.0;  // speed controller's integral part, A
    double m_x = 0.0;       // shaft position, revolutions
    double m_x_ref = 0.0;   // position of the ramped setpoint, revolutions
    double m_temp = 35.0;   // heat sink, °C
    std::uint32_t m_seed = 12345;
    const MotorState* m_motion = nullptr;
    bool m_was_following = false;  // a positioning move ran at the last step
    bool m_active = false;      // enabled, or still turning or carrying current
    bool m_was_active = false;  // published while active, so the values at rest follow once
};

// The shaft as a behaviour of the emulated drive: it moves on as the drive's time passes and
// starts again from rest when the drive restarts.
class SpeedAxisModel final : public DriveModel {
public:
    SpeedAxisModel();
    SpeedAxis& axis() { return m_axis; }
    // Brings the shaft to drive time `t_us` (the recorder calls it before each sample).
    void advance_to(DriveContext& d, qint64 t_us);

    void bind(DriveContext& d) override;
    // The active torque limit is answered live, also at rest.
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    void on_tick(DriveContext& d, qint64 now_us) override { advance_to(d, now_us); }
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    DriveContext* m_ctx = nullptr;
    int m_lim_act = -1;
    SpeedAxis m_axis;
};

}  // namespace tvx::emu
