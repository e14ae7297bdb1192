/*
 * Turns writes of the command word into a timed motion of the motor and keeps position, speed and
 * two status bits in the object table up to date. A start reads the position set and plans a Move
 * once; on_tick then evaluates that plan from the elapsed time. When a move ends, a waiting start
 * is planned, otherwise the target-reached bit is set. bind has to run first, since it looks up
 * the object indices; an object with a negative index is skipped.
 */
#include "emulator/drivemotion.h"

#include "emulator/plainobjects.h"

#include <cmath>

namespace tvx::emu {

namespace {

// Drive units against increments per second: speed 4096 per r/min, acceleration 256 per
// r/min per second, 65536 increments per turn.
constexpr double k_speed_to_inc = 65536.0 / (4096.0 * 60.0);
// Speed 4096 (1 r/min) becomes 65536 / 60, about 1092 increments per second; acceleration 256
// gives the same number per second squared.
constexpr double k_accel_to_inc = 65536.0 / (256.0 * 60.0);
// A ramp of 0 means "as fast as the drive can"; a finite stand-in keeps the profile's
// arithmetic free of infinities.
constexpr double k_fastest_ramp = 1e12;
// How often the motor's values are brought up to date while it moves (microseconds).
constexpr qint64 k_tick_us = 1000;
// Start delay: 10000 drive units per millisecond, that is 10 per microsecond.
constexpr qint64 k_delay_units_per_us = 10;

}  // namespace

void DriveMotion::bind(DriveContext& d)
{
    const ObjectTable& o = d.objects();
    m_kommando = o.find(QStringLiteral("rs232_kommando"));
    m_stat = o.find(QStringLiteral("rs232_stat_sum"));
    m_x_act = o.find(QStringLiteral("psel_x_act"));
    m_n_act = o.find(QStringLiteral("ssel_n_act_disp"));
    m_x_end = o.find(QStringLiteral("posi_bus0_x_end_h"));
    m_v_max = o.find(QStringLiteral("posi_bus0_v_max"));
    m_a_acc = o.find(QStringLiteral("posi_bus0_a_acc"));
    m_a_dec = o.find(QStringLiteral("posi_bus0_a_dec"));
    m_ctrl = o.find(QStringLiteral("posi_bus0_ctrl"));
    m_delay = o.find(QStringLiteral("posi_bus0_start_delay"));
    m_enabled = false;
    m_pos = 0;
    m_speed = 0;
    m_move.reset();
    m_queued.reset();
    // The status word keeps its start value until the drive is commanded.
    publish(d);
}

// There is no DriveContext here to publish through, so m_placed makes the next on_tick publish
// even when no move runs.
void DriveMotion::place(qint32 position)
{
    m_move.reset();
    m_queued.reset();
    m_pos = position;
    m_speed = 0;
    m_placed = true;
}

// A negative index gives 0, which the planner reads as no delay, the fastest ramp or no speed.
qint32 DriveMotion::set_value(DriveContext& d, int index, int set)
{
    qint32 v = 0;
    if (index >= 0)
        d.read(index, set, ValueKind::value, &v);
    return v;
}

WriteResult DriveMotion::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || index != m_kommando || kind != ValueKind::value)
        return WriteResult::next();
    const quint32 word = static_cast<quint32>(value);
    // Logged before the checks below, so refused words are in the list too.
    m_commands.push_back(word);
    const qint64 t = d.now_us();
    // Brings the motion up to now, so that a stop holds the present position and a start plans
    // from it. A move that has run out by now ends here and no longer counts as running.
    on_tick(d, t);
    // The low half is the command, the high half the set: 196641 = 3 x 65536 + 33 starts set 3.
    switch (word & 0xFFFFu) {
    case cmd_enable:
        m_enabled = true;
        set_status_bit(d, bit_output_stage, true);
        break;
    case cmd_disable:
        m_enabled = false;
        // stop() sets the target-reached bit, so a disabled drive does not look as if it were
        // still travelling.
        stop(d);
        set_status_bit(d, bit_output_stage, false);
        break;
    case cmd_start_set: {
        const int set = static_cast<int>(word >> 16);
        if (set >= k_position_sets)
            return WriteResult::refuse(rc_invalid_value);
        // The bit goes before the answer, so whoever sees the answer never sees the old
        // "reached" of the previous move.
        if (m_enabled)
            start_set(d, set, t);
        break;
    }
    case cmd_homing_stop:
        stop(d);
        break;
    default:  // download, homing start, acknowledge, first step of a motion command
        break;
    }
    return WriteResult::done();
}

void DriveMotion::start_set(DriveContext& d, int set, qint64 t)
{
    const quint32 ctrl = static_cast<quint32>(set_value(d, m_ctrl, set));
    if (m_move) {
        // The control word of the new set decides, not that of the running one; values 1 and 3
        // both interrupt.
        switch (ctrl & 3u) {
        case 0:  // ignore the start while moving
            return;
        case 2:  // wait for the end of the running move
            // There is one waiting place, so a later start replaces an earlier one.
            m_queued = Start{set, t};
            set_status_bit(d, bit_target_reached, false);
            return;
        default:  // interrupt it
            break;
        }
    }
    m_move = plan(d, set, t);
    set_status_bit(d, bit_target_reached, false);
}

// Bits 6 and 7 choose what the target counts from. With last target 1000, motor at 700 and x_end
// 500, mode 1 gives 1500, mode 2 gives 1200 and the others 500.
DriveMotion::Move DriveMotion::plan(DriveContext& d, int set, qint64 t)
{
    const quint32 ctrl = static_cast<quint32>(set_value(d, m_ctrl, set));
    const qint64 x_end = set_value(d, m_x_end, set);
    qint64 target = x_end;
    switch ((ctrl >> 6) & 3u) {
    case 1:
        target = m_last_target + x_end;
        break;
    case 2:
        target = static_cast<qint64>(std::llround(m_pos)) + x_end;
        break;
    default:
        break;
    }
    return plan_to(d, target, set, t);
}

// Builds a profile that begins and ends at standstill; the direction comes from the two positions,
// so the signs of speed and ramps are dropped.
DriveMotion::Move DriveMotion::plan_to(DriveContext& d, qint64 target, int set, qint64 t)
{
    // Kept from planning on, not from arrival, so a mode 1 set counts from this target even if the
    // move is cut short.
    m_last_target = target;

    Move m;
    m.from = m_pos;
    m.to = static_cast<double>(target);
    const qint64 delay = static_cast<quint32>(set_value(d, m_delay, set));
    // A delay of 5000000 units adds 500000 microseconds, half a second.
    m.t0 = t + delay / k_delay_units_per_us;
    m.v = std::fabs(static_cast<double>(set_value(d, m_v_max, set))) * k_speed_to_inc;
    m.acc = std::fabs(static_cast<double>(set_value(d, m_a_acc, set))) * k_accel_to_inc;
    m.dec = std::fabs(static_cast<double>(set_value(d, m_a_dec, set))) * k_accel_to_inc;
    if (m.acc <= 0)
        m.acc = k_fastest_ramp;
    if (m.dec <= 0)
        m.dec = k_fastest_ramp;
    const double dist = std::fabs(m.to - m.from);
    if (m.v <= 0 || dist == 0) {
        // The start delay still holds, because on_tick tests for it before it looks at the speed.
        m.v = 0;  // nothing to travel (or no speed to travel with): reached at once
        return m;
    }
    // Distance covered by each ramp, v² / 2a. With v, acc and dec all 1000, each takes 500; a
    // distance of 3000 leaves 2000 at full speed, so 1 + 2 + 1 seconds.
    const double d_acc = m.v * m.v / (2 * m.acc);
    const double d_dec = m.v * m.v / (2 * m.dec);
    if (d_acc + d_dec <= dist) {
        m.t_acc = m.v / m.acc;
        m.t_dec = m.v / m.dec;
        m.t_const = (dist - d_acc - d_dec) / m.v;
    } else {  // triangle: the peak speed where the two ramps meet
        // With both ramps 1000 and a distance of 250 the peak is 500, each ramp lasts 0.5 s and
        // t_const stays 0.
        m.v = std::sqrt(2 * dist * m.acc * m.dec / (m.acc + m.dec));
        m.t_acc = m.v / m.acc;
        m.t_dec = m.v / m.dec;
    }
    return m;
}

void DriveMotion::home_at(DriveContext& d, qint32 position)
{
    m_move.reset();
    m_queued.reset();
    m_pos = position;
    m_speed = 0;
    m_last_target = position;
    set_status_bit(d, bit_target_reached, true);
    publish(d);
}

// Replaces a running move and drops a waiting start, which would otherwise run after this one.
void DriveMotion::move_to(DriveContext& d, qint64 target, int profile_set)
{
    const qint64 t = d.now_us();
    on_tick(d, t);
    m_queued.reset();
    m_move = plan_to(d, target, profile_set, t);
    set_status_bit(d, bit_target_reached, false);
}

// Halts without a ramp at the position of the last tick. The last target is kept.
void DriveMotion::stop(DriveContext& d)
{
    m_move.reset();
    m_queued.reset();
    m_speed = 0;
    set_status_bit(d, bit_target_reached, true);
    publish(d);
}

// The position is computed from the time since t0, not summed up, so late or uneven ticks add no
// error.
void DriveMotion::on_tick(DriveContext& d, qint64 now_us)
{
    m_now = now_us;
    if (m_placed) {
        m_placed = false;
        publish(d);
    }
    if (!m_move)
        return;
    const Move& m = *m_move;
    const double dir = m.to >= m.from ? 1.0 : -1.0;
    const double total = m.t_acc + m.t_const + m.t_dec;
    // Zero or negative during the start delay, while the motor stays at its start position.
    const double tau = static_cast<double>(now_us - m.t0) / 1e6;
    double s = 0, v = 0;
    bool done = false;
    if (tau <= 0) {
        s = 0;
    } else if (m.v <= 0 || tau >= total) {
        s = std::fabs(m.to - m.from);
        done = true;
    } else if (tau < m.t_acc) {
        s = 0.5 * m.acc * tau * tau;
        v = m.acc * tau;
    } else if (tau < m.t_acc + m.t_const) {
        s = 0.5 * m.acc * m.t_acc * m.t_acc + m.v * (tau - m.t_acc);
        v = m.v;
    } else {
        // The last ramp is worked backwards from the target: with 0.5 s left and dec 1000, 125
        // increments remain and the speed is 500.
        const double r = total - tau;
        s = std::fabs(m.to - m.from) - 0.5 * m.dec * r * r;
        v = m.dec * r;
    }
    m_pos = m.from + dir * s;
    m_speed = dir * v / k_speed_to_inc;
    if (done) {
        m_pos = m.to;
        m_speed = 0;
        // m refers into m_move, so nothing may be read from it after this reset.
        m_move.reset();
        if (m_queued) {
            const Start next = *m_queued;
            m_queued.reset();
            // The waiting start's delay counts from this tick, and the target-reached bit stays
            // clear between the two moves.
            m_move = plan(d, next.set, now_us);
        } else {
            set_status_bit(d, bit_target_reached, true);
        }
    }
    publish(d);
}

// During the start delay nothing changes, so the next tick is t0 itself; after that one follows
// every millisecond. -1 means no tick is needed.
qint64 DriveMotion::next_tick_us() const
{
    if (!m_move)
        return -1;
    return std::max(m_move->t0, m_now + k_tick_us);
}

void DriveMotion::on_event(DriveContext& d, DriveEvent event, qint64)
{
    if (event == DriveEvent::reset || event == DriveEvent::restart || event == DriveEvent::init) {
        m_enabled = false;
        set_status_bit(d, bit_output_stage, false);
        stop(d);
    }
}

void DriveMotion::publish(DriveContext& d)
{
    ObjectTable& o = d.objects();
    if (m_x_act >= 0) {
        const qint32 x = static_cast<qint32>(std::llround(m_pos));
        set_slot_value(o.at(m_x_act), 0, ValueKind::value, x);
        set_slot_value(o.at(m_x_act), 0, ValueKind::intern, x);
    }
    if (m_n_act >= 0) {
        const qint32 n = static_cast<qint32>(std::llround(m_speed));
        set_slot_value(o.at(m_n_act), 0, ValueKind::value, n);
        set_slot_value(o.at(m_n_act), 0, ValueKind::intern, n);
    }
}

// Changes one bit and keeps the others, because the homing run keeps its own bits in the same
// word.
void DriveMotion::set_status_bit(DriveContext& d, int bit, bool on)
{
    if (m_stat < 0)
        return;
    EmuObject& o = d.objects().at(m_stat);
    quint32 w = static_cast<quint32>(slot_value(o, 0, ValueKind::value));
    w = on ? (w | (1u << bit)) : (w & ~(1u << bit));
    set_slot_value(o, 0, ValueKind::value, static_cast<qint32>(w));
    set_slot_value(o, 0, ValueKind::intern, static_cast<qint32>(w));
}

}  // namespace tvx::emu
