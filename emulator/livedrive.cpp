#include "emulator/livedrive.h"

#include <algorithm>
#include <cmath>

namespace tvx::emu {

namespace {

constexpr double k_speed_per_rpm = 4096;     // speed unit
constexpr double k_pos_per_turn = 65536;     // position unit
constexpr double k_amp = 65536;              // current unit
constexpr double k_time_constant_s = 0.15;   // speed loop
constexpr double k_amps_per_rpm_s = 0.0004;  // inertia: current per acceleration
constexpr double k_friction_amps = 0.8;
constexpr double k_stage_volts = 560;
constexpr std::uint32_t k_cmd_enable = 1;
constexpr std::uint32_t k_cmd_disable = 2;
constexpr std::uint32_t k_cmd_acknowledge = 64;

const char* const k_names[] = {
    "errh_err_field_0", "errh_err_field_1", "errh_warn_field_0", "errh_warn_field_1", "errh_prio_field_0",
    "errh_prio_field_1", "rs232_stat_sum",
    "rs232_kommando", "ioh_din", "ssel_n_act_disp", "ssel_n_act_ixr", "ssel_n_ref", "currc_i_q_act",
    "currc_i_q_ref", "eeval_enc_phi", "psel_x_act", "ioh_mot_temp", "ioh_power_stage_temp", "ioh_uzk_volt",
    "currc_iit_mot_level", "currc_iit_pwr_level",
};

bool valid(int n) { return n >= 1 && n <= 64; }
std::size_t word_of(int n) { return static_cast<std::size_t>((n - 1) / 32); }
quint32 bit_of(int n) { return 1u << ((n - 1) % 32); }

qint32 clamp32(double v)
{
    return static_cast<qint32>(std::clamp(std::llround(v), static_cast<long long>(INT32_MIN),
                                          static_cast<long long>(INT32_MAX)));
}

}  // namespace

void LiveDrive::bind(DriveContext& d)
{
    m_ctx = &d;
    for (int i = 0; i < o_count; ++i)
        m_index[static_cast<std::size_t>(i)] = d.objects().find(QLatin1String(k_names[i]));
    // At rest the drive shows the values its profile starts with.
    auto start = [&](int which, double fallback) {
        const int idx = m_index[static_cast<std::size_t>(which)];
        return idx < 0 ? fallback : static_cast<double>(d.objects().at(idx).def.start);
    };
    m_rest_motor = start(o_temp_mot, 25 * 16);
    m_rest_stage = start(o_temp_stage, 30 * 16);
    m_rest_iit_mot = start(o_iit_mot, 0);
    m_rest_iit_pwr = start(o_iit_pwr, 0);
    m_rest_uzk = start(o_uzk, k_stage_volts * 65536);
    if (m_rest_uzk <= 0)
        m_rest_uzk = k_stage_volts * 65536;
    m_temp_motor = m_rest_motor;
    m_temp_stage = m_rest_stage;
    m_iit = 0;
}

void LiveDrive::raise_error(int n)
{
    if (!valid(n))
        return;
    set_reaction(n, true, true);
    m_errors[word_of(n)] |= bit_of(n);
}

void LiveDrive::raise_warning(int n)
{
    if (!valid(n))
        return;
    set_reaction(n, false, true);
    m_errors[word_of(n)] |= bit_of(n);
}

// The reaction of error n as the drive keeps it: warn bit set = an error (prio bit: immediate
// stop, else a controlled stop); warn bit clear = a warning (prio bit: shown, else not).
void LiveDrive::set_reaction(int n, bool error, bool prio)
{
    if (!m_ctx)
        return;
    const bool high = word_of(n) == 1;
    for (const auto& [which, on] : {std::pair{high ? o_warn1 : o_warn0, error}, std::pair{high ? o_prio1 : o_prio0, prio}}) {
        const int idx = m_index[static_cast<std::size_t>(which)];
        if (idx < 0)
            continue;
        qint32& v = m_ctx->objects().at(idx).value[0];
        v = static_cast<qint32>(on ? static_cast<quint32>(v) | bit_of(n) : static_cast<quint32>(v) & ~bit_of(n));
    }
}

bool LiveDrive::reaction_bit(DriveContext& d, int n, int warn_or_prio) const
{
    const bool high = word_of(n) == 1;
    const int which = warn_or_prio == 0 ? (high ? o_warn1 : o_warn0) : (high ? o_prio1 : o_prio0);
    const int idx = m_index[static_cast<std::size_t>(which)];
    return idx >= 0 && (static_cast<quint32>(d.objects().at(idx).value[0]) & bit_of(n));
}

void LiveDrive::clear_error(int n)
{
    if (valid(n))
        m_errors[word_of(n)] &= ~bit_of(n);
}

void LiveDrive::set_error_persistent(int n, bool on)
{
    if (!valid(n))
        return;
    if (on)
        m_persistent[word_of(n)] |= bit_of(n);
    else
        m_persistent[word_of(n)] &= ~bit_of(n);
}

void LiveDrive::set_status_bit(int bit, bool on)
{
    if (bit < 0 || bit > 31)
        return;
    if (on)
        m_status_set |= 1u << bit;
    else
        m_status_set &= ~(1u << bit);
}

void LiveDrive::set_enabled(bool on)
{
    if (m_motor && m_ctx && m_index[o_cmd] >= 0)
        m_ctx->write(m_index[o_cmd], 0, ValueKind::value, static_cast<qint32>(on ? k_cmd_enable : k_cmd_disable));
    else
        m_enabled = on;
}

quint32 LiveDrive::stored(DriveContext& d, int which) const
{
    const int idx = m_index[static_cast<std::size_t>(which)];
    return idx < 0 ? 0u : static_cast<quint32>(d.objects().at(idx).value[0]);
}

// Error bits stored straight into the error words (a test's set_value) join the live ones,
// and the words are then kept here, so an acknowledgement clears them alike.
void LiveDrive::take_stored_errors(DriveContext& d)
{
    for (int w = 0; w < 2; ++w) {
        const int idx = m_index[static_cast<std::size_t>(w == 0 ? o_err0 : o_err1)];
        if (idx < 0)
            continue;
        qint32& v = d.objects().at(idx).value[0];
        m_errors[static_cast<std::size_t>(w)] |= static_cast<quint32>(v);
        v = 0;
    }
}

bool LiveDrive::is_warning(DriveContext& d, int n) { return !reaction_bit(d, n, 0); }

// An active error that is not a warning takes the output stage off.
void LiveDrive::update_stage(DriveContext& d)
{
    if (!enabled())
        return;
    for (int n = 1; n <= 64; ++n) {
        if ((m_errors[word_of(n)] & bit_of(n)) && !is_warning(d, n)) {
            if (m_motor && m_index[o_cmd] >= 0)
                d.write(m_index[o_cmd], 0, ValueKind::value, static_cast<qint32>(k_cmd_disable));
            m_enabled = false;
            return;
        }
    }
}

void LiveDrive::advance(qint64 now_us)
{
    if (m_last_us < 0 || now_us <= m_last_us) {
        if (m_last_us < 0)
            m_last_us = now_us;
        return;
    }
    // Small slices keep the curves smooth however long nobody read.
    while (m_last_us < now_us) {
        const qint64 step_us = std::min<qint64>(now_us - m_last_us, 2000);
        const double dt = step_us / 1e6;
        const double old_speed = m_speed;
        if (m_motor) {
            m_enabled = m_motor->controller_enabled();
            m_speed = m_motor->actual_speed();
            m_position = m_motor->actual_position();
        } else {
            const double target = m_enabled ? m_setpoint : 0.0;
            if (m_enabled)
                m_speed += (target - m_speed) * std::min(1.0, dt / k_time_constant_s);
            else
                m_speed *= std::max(0.0, 1.0 - dt / (k_time_constant_s * 4));  // coasting down
            m_position += m_speed / k_speed_per_rpm / 60.0 * k_pos_per_turn * dt;
        }
        m_accel = (m_speed - old_speed) / dt;
        const double turns_per_s = m_speed / k_speed_per_rpm / 60.0;
        m_phi = std::fmod(m_phi + turns_per_s * 4294967296.0 * dt, 4294967296.0);
        const double amps = std::abs(m_enabled ? current_amps() : 0.0);
        // Temperatures creep towards what the load asks, with a time constant of a minute.
        const double motor_goal = m_rest_motor + 4 * amps * 16;
        const double stage_goal = m_rest_stage + 3 * amps * 16;
        m_temp_motor += (motor_goal - m_temp_motor) * std::min(1.0, dt / 60.0);
        m_temp_stage += (stage_goal - m_temp_stage) * std::min(1.0, dt / 40.0);
        const double iit_goal = std::min(100.0, amps * 10) * 655.36;
        m_iit += (iit_goal - m_iit) * std::min(1.0, dt / 10.0);
        m_last_us += step_us;
    }
    m_ripple = now_us;
}

double LiveDrive::current_amps() const
{
    if (m_shaft_elsewhere && m_ctx)
        return static_cast<qint32>(stored(*m_ctx, o_iq_act)) / k_amp;
    if (!m_enabled)
        return 0;
    const double accel_rpm_s = m_accel / k_speed_per_rpm;
    const double friction = m_speed > 1 ? k_friction_amps : (m_speed < -1 ? -k_friction_amps : 0);
    return accel_rpm_s * k_amps_per_rpm_s + friction;
}

qint32 LiveDrive::live_value(DriveContext& d, int which)
{
    switch (which) {
    case o_n_act: return clamp32(m_speed);
    case o_n_ixr:
        // The speed from the motor's EMF reads a little low.
        return clamp32((m_shaft_elsewhere ? static_cast<qint32>(stored(d, o_n_act)) : m_speed) * 0.995);
    case o_n_ref: return m_motor ? clamp32(m_speed) : (m_enabled ? m_setpoint : 0);
    case o_iq_act: return clamp32(current_amps() * k_amp);
    case o_iq_ref: return clamp32(current_amps() * k_amp);
    case o_phi: return static_cast<qint32>(static_cast<quint32>(static_cast<qint64>(m_phi)));
    case o_x_act: return clamp32(m_position);
    case o_temp_mot: return clamp32(m_temp_motor);
    case o_temp_stage: return clamp32(m_temp_stage);
    case o_uzk: {
        // Under load the bus sags and ripples a little (100 Hz); at rest it stands still.
        if (!m_enabled)
            return clamp32(m_rest_uzk);
        const double ripple = 1.5 * std::sin(2 * M_PI * 100 * (m_ripple / 1e6));
        return clamp32(m_rest_uzk + (ripple - 2.0 * std::abs(current_amps())) * 65536);
    }
    case o_iit_mot: return clamp32(m_rest_iit_mot + m_iit);
    case o_iit_pwr: return clamp32(m_rest_iit_pwr + m_iit * 0.8);
    case o_err0: return static_cast<qint32>(m_errors[0]);
    case o_err1: return static_cast<qint32>(m_errors[1]);
    case o_din: return static_cast<qint32>(m_din_set ? m_din : stored(d, o_din));
    case o_stat: {
        // What was stored (a test or another model may set bits directly, the memory card its
        // error bit too) with the live bits on top.
        quint32 word = stored(d, o_stat);
        if (qint32 base = 0; m_status_base && m_status_base->on_read(d, m_index[o_stat], 0, ValueKind::value, &base))
            word = static_cast<quint32>(base);
        bool error = false;
        bool warning = false;
        for (int n = 1; n <= 64; ++n) {
            if (!(m_errors[word_of(n)] & bit_of(n)))
                continue;
            if (!is_warning(d, n))
                error = true;
            else if (reaction_bit(d, n, 1))
                warning = true;  // a warning the drive is told not to show sets no bit
        }
        if (m_enabled && !m_motor)  // the motion keeps the output-stage bit itself
            word |= (1u << 14) | (1u << 15);
        if (warning)
            word |= 1u << 16;
        if (error)
            word |= 1u << 17;
        return static_cast<qint32>(word | m_status_set);
    }
    default: return 0;
    }
}

bool LiveDrive::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (index < 0 || kind == ValueKind::saved)
        return false;
    for (int i = 0; i < o_count; ++i) {
        if (m_index[static_cast<std::size_t>(i)] != index || i == o_warn0 || i == o_warn1 || i == o_prio0 ||
            i == o_prio1 || i == o_cmd)
            continue;
        const auto held = m_held.constFind(d.objects().at(index).def.name);
        if (held != m_held.constEnd()) {
            *value = *held;
            return true;
        }
        // The motion keeps the actual position and speed in the object table itself, the
        // shaft the rest of what it publishes.
        if (m_motor && (i == o_x_act || i == o_n_act))
            return false;
        if (m_shaft_elsewhere && (i == o_n_ref || i == o_iq_act || i == o_iq_ref || i == o_phi || i == o_temp_stage))
            return false;
        advance(d.now_us());
        take_stored_errors(d);
        update_stage(d);
        *value = live_value(d, i);
        return true;
    }
    return false;
}

WriteResult LiveDrive::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || index != m_index[o_cmd] || kind != ValueKind::value)
        return WriteResult::next();
    advance(d.now_us());
    switch (static_cast<quint32>(value)) {
    case k_cmd_acknowledge:
        ++m_acks;
        take_stored_errors(d);
        for (std::size_t w = 0; w < 2; ++w)
            m_errors[w] &= m_persistent[w];
        break;
    case k_cmd_enable:
        m_enabled = true;
        if (!m_motor)
            update_stage(d);  // an active error keeps the stage off (with the motion: at the next read)
        break;
    case k_cmd_disable: m_enabled = false; break;
    default: break;
    }
    return WriteResult::next();  // the command word itself keeps what was written
}

void LiveDrive::on_event(DriveContext& d, DriveEvent event, qint64 t)
{
    (void)d;
    if (event == DriveEvent::reset || event == DriveEvent::restart) {
        m_enabled = false;
        m_speed = 0;
        m_accel = 0;
        for (std::size_t w = 0; w < 2; ++w)
            m_errors[w] &= m_persistent[w];
        m_last_us = t;
    }
}

}  // namespace tvx::emu
