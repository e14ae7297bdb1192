#pragma once
// The drive's motion: the command word rs232_kommando (controller enable and disable, start of
// a position set, acknowledge, the first step of a motion command, homing start and stop) and
// a motor that moves to the target of the started set with the set's speed and ramps
// (trapezoid, or triangle when the distance is too short to reach the speed), after the set's
// start delay.
//
// What others see of the motion: the actual position (psel_x_act) and speed
// (ssel_n_act_disp) and the status bits 5 (target reached) and 14 (output stage enabled) of
// rs232_stat_sum, written into the object table so every reader of those objects sees them;
// and the small interface below, through which a model of the drive's live values can take
// position and speed from here instead.
#include "emulator/drivemodel.h"

#include <optional>
#include <vector>

namespace tvx::emu {

// Position and speed of the motor, as another model takes them.
class MotorState {
public:
    virtual ~MotorState() = default;
    // Drive units: position increments (65536 per turn), speed 4096 per r/min.
    virtual qint32 actual_position() const = 0;
    virtual qint32 actual_speed() const = 0;
    virtual bool controller_enabled() const = 0;
    virtual bool target_reached() const = 0;
};

class DriveMotion final : public DriveModel, public MotorState {
public:
    // The values of rs232_kommando.
    enum : quint32 {
        cmd_enable = 1,
        cmd_disable = 2,
        cmd_download = 8,
        cmd_start_set = 33,  // + 65536 x set
        cmd_homing = 34,
        cmd_homing_stop = 37,
        cmd_acknowledge = 64,
        cmd_motion_step = 80,
    };
    // Status bits of rs232_stat_sum that this model keeps.
    enum : int { bit_target_reached = 5, bit_output_stage = 14 };

    qint32 actual_position() const override { return static_cast<qint32>(m_pos); }
    qint32 actual_speed() const override { return static_cast<qint32>(m_speed); }
    bool controller_enabled() const override { return m_enabled; }
    bool target_reached() const override { return !m_move && !m_queued; }
    bool moving() const { return m_move.has_value(); }
    // The target of the last started set (drive units).
    qint64 last_target() const { return m_last_target; }
    // Puts the motor at `position` as a push by hand would (the last target stays); the
    // actual values show it from the next tick. Not while the drive's line is served by
    // another thread.
    void place(qint32 position);
    // Stops the motor where it is (a course program that was stopped).
    void halt(DriveContext& d) { stop(d); }
    // The last command words written, oldest first.
    const std::vector<quint32>& commands() const { return m_commands; }
    // A homing run found the reference: the motor stands at `position` from now on (a running
    // move ends there) and that is the last target.
    void home_at(DriveContext& d, qint32 position);
    // Moves to `target` with the speed and ramps of position set `profile_set` (the run after
    // homing).
    void move_to(DriveContext& d, qint64 target, int profile_set);

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_tick(DriveContext& d, qint64 now_us) override;
    qint64 next_tick_us() const override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    // A planned move: from `from` to `to` starting at `t0` (microseconds), speeds and ramps in
    // increments per second (squared).
    struct Move {
        double from = 0, to = 0;
        qint64 t0 = 0;
        double v = 0, acc = 0, dec = 0;
        double t_acc = 0, t_const = 0, t_dec = 0;  // seconds
    };
    struct Start {
        int set = 0;
        qint64 t = 0;
    };

    void start_set(DriveContext& d, int set, qint64 t);
    Move plan(DriveContext& d, int set, qint64 t);
    Move plan_to(DriveContext& d, qint64 target, int set, qint64 t);
    void stop(DriveContext& d);
    void publish(DriveContext& d);
    void set_status_bit(DriveContext& d, int bit, bool on);
    qint32 set_value(DriveContext& d, int index, int set);

    int m_kommando = -1, m_stat = -1, m_x_act = -1, m_n_act = -1;
    int m_x_end = -1, m_v_max = -1, m_a_acc = -1, m_a_dec = -1, m_ctrl = -1, m_delay = -1;
    bool m_enabled = false;
    qint64 m_now = 0;  // the last tick
    bool m_placed = false;  // place() waits for the next tick to show
    double m_pos = 0;    // increments
    double m_speed = 0;  // drive speed units
    qint64 m_last_target = 0;
    std::optional<Move> m_move;
    std::optional<Start> m_queued;  // a start that waits for the end of the running move
    std::vector<quint32> m_commands;
};

}  // namespace tvx::emu
