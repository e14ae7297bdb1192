#pragma once
// The simulated motor shaft behind the speed controller: what the drive's live values (speed,
// currents, position, rotor angle, heat-sink temperature) show and the recorder records.
// While the output stage is enabled (status bits 14 and 15), the serial speed setpoint is
// ramped with the set acceleration and deceleration, a PI speed controller with the set gain
// and time constant drives the active current (limited by the current limit), and the shaft
// turns with a fixed inertia and a little friction. Disabled, the current dies away and the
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

private:
    void step(double dt);
    void publish();
    qint32 read_or(const char* name, qint32 def) const;
    double noise(double amplitude);

    Read m_read;
    Write m_write;
    qint64 m_t = -1;
    double m_n = 0.0;       // shaft speed, rpm
    double m_n_ref = 0.0;   // ramped setpoint, rpm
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

    void bind(DriveContext& d) override { m_ctx = &d; }
    void on_tick(DriveContext& d, qint64 now_us) override { advance_to(d, now_us); }
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    DriveContext* m_ctx = nullptr;
    SpeedAxis m_axis;
};

}  // namespace tvx::emu
