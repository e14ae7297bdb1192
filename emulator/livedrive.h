#pragma once
// The running drive: actual values that move while the output stage is enabled (speed runs
// up to its setpoint along a first-order curve, the position integrates it, the torque
// current follows the acceleration and a little friction, motor and power-stage temperature
// creep towards their load temperature, the DC bus sags under load and ripples), the error
// words with their warning reactions, acknowledgement with command 64, controller enable and
// disable with commands 1 and 2, the status summary word and the digital inputs.
//
// With the drive's motion attached, position, speed and controller enable are the motion's
// (a positioning move makes them move) and this model adds what follows from them.
//
// Tests raise errors, warnings and status bits through the knobs below. The values are
// worked out from the emulator's clock when they are read, so a test on the test clock sees
// the same curve however often it polls.
#include "emulator/drivemodel.h"
#include "emulator/drivemotion.h"

#include <QHash>

#include <array>

namespace tvx::emu {

class LiveDrive final : public DriveModel {
public:
    // ---- knobs
    // Drive error n (1..64) becomes active with an error reaction (its bit set in
    // errh_warn_field_* and errh_prio_field_*: immediate stop): the output stage goes off.
    void raise_error(int n);
    // Drive error n becomes active with the reaction "show warning" (warn bit clear, prio bit
    // set): the output stage stays on. An error stored straight into the error words keeps
    // the reaction the drive holds for it.
    void raise_warning(int n);
    // Takes error n away without an acknowledgement (the cause went away and the drive
    // forgot it).
    void clear_error(int n);
    // An error that an acknowledgement cannot clear while its cause lasts.
    void set_error_persistent(int n, bool on);
    // A bit of the status summary word held set (on) or left to the drive (off).
    void set_status_bit(int bit, bool on);
    void set_din(quint32 word)
    {
        m_din = word;
        m_din_set = true;
    }
    void set_speed_setpoint(qint32 raw) { m_setpoint = raw; }
    // Controller enable or disable, as the command word would.
    void set_enabled(bool on);
    // The motor whose position, speed and controller enable these values follow (the drive's
    // motion); without one the drive runs a speed loop of its own to the speed setpoint.
    void set_motor(const MotorState* motor) { m_motor = motor; }
    // A model of the shaft publishes speed, setpoint, currents, rotor angle, position and
    // power-stage temperature into the object table; this model then reads them from there
    // and adds the rest (motor temperature, I²t, DC bus, the EMF speed).
    void set_shaft_elsewhere(bool on) { m_shaft_elsewhere = on; }
    // A model that answers the status word from its own state (the limit switches): its word
    // is the base the live bits go on.
    void set_status_base(DriveModel* model) { m_status_base = model; }
    // Holds an actual value (by object name) at `raw` until released; e.g. a temperature or
    // an I²t level a test wants to see.
    void hold(const QString& name, qint32 raw) { m_held.insert(name, raw); }
    void release(const QString& name) { m_held.remove(name); }

    bool enabled() const { return m_motor ? m_motor->controller_enabled() : m_enabled; }
    quint32 error_word(int index) const { return m_errors[static_cast<std::size_t>(index & 1)]; }
    int acknowledgements() const { return m_acks; }

    // ---- model
    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    enum Obj {
        o_err0, o_err1, o_warn0, o_warn1, o_prio0, o_prio1, o_stat, o_cmd, o_din,
        o_n_act, o_n_ixr, o_n_ref, o_iq_act, o_iq_ref, o_phi, o_x_act,
        o_temp_mot, o_temp_stage, o_uzk, o_iit_mot, o_iit_pwr,
        o_count
    };

    bool is_warning(DriveContext& d, int n);
    void set_reaction(int n, bool error, bool prio);
    bool reaction_bit(DriveContext& d, int n, int warn_or_prio) const;
    double current_amps() const;
    quint32 stored(DriveContext& d, int which) const;
    void take_stored_errors(DriveContext& d);
    void advance(qint64 now_us);
    qint32 live_value(DriveContext& d, int which);
    void update_stage(DriveContext& d);

    DriveContext* m_ctx = nullptr;
    const MotorState* m_motor = nullptr;
    bool m_shaft_elsewhere = false;
    DriveModel* m_status_base = nullptr;
    double m_last_motor_speed = 0;
    std::array<int, o_count> m_index{};
    QHash<QString, qint32> m_held;
    std::array<quint32, 2> m_errors{};
    std::array<quint32, 2> m_persistent{};
    quint32 m_status_set = 0;
    quint32 m_din = 0x40;  // quick stop inactive (input 6 high)
    bool m_din_set = false;
    bool m_enabled = false;
    int m_acks = 0;

    // the physics, in the drive's own units
    qint64 m_last_us = -1;
    qint32 m_setpoint = 6144000;  // 1500 rpm
    double m_speed = 0;
    double m_accel = 0;           // speed units per second
    double m_position = 0;
    double m_phi = 0;             // rotor angle, 2^32 per turn
    double m_temp_motor = 25 * 16;
    double m_temp_stage = 30 * 16;
    double m_iit = 0;             // percent × 655.36
    qint64 m_ripple = 0;
    double m_rest_motor = 0, m_rest_stage = 0, m_rest_iit_mot = 0, m_rest_iit_pwr = 0, m_rest_uzk = 0;
};

}  // namespace tvx::emu
