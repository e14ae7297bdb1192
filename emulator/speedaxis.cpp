#include "emulator/speedaxis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvx::emu {

namespace {

// The drive's own scaling of the live values.
constexpr double speed_per_rpm = 4096.0;
constexpr double current_per_a = 65536.0;
constexpr double pos_per_rev = 65536.0;
constexpr double accel_per_rpm_s = 256.0;
constexpr double time_per_ms = 10000.0;
constexpr double gain_one = 65536.0;
constexpr double torque_const_per_nm_a = 4096.0;
constexpr double temp_per_deg = 16.0;
constexpr double angle_per_deg = 4294967296.0 / 360.0;

// The shaft and its load.
constexpr double inertia = 0.0005;          // kg m²
constexpr double friction_nm = 0.02;        // Coulomb friction
constexpr double viscous_nm_per_rpm = 2e-5;
constexpr double speed_gain_a_per_rpm = 0.5;  // current per rpm of error at gain 1.0
constexpr double current_loop_s = 0.0005;   // the current controller's lag
constexpr double filter_s = 0.005;          // the filtered speed
constexpr double ambient_deg = 40.0;
constexpr double heat_s = 30.0;
constexpr double rpm_per_rad_s = 60.0 / (2.0 * std::numbers::pi);

qint32 to_raw(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<qint32>(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// Positions and angles wrap around as the drive's 32-bit counters do.
qint32 wrap_raw(double v)
{
    const double m = std::fmod(std::nearbyint(v), 4294967296.0);
    return static_cast<qint32>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m < 0 ? m + 4294967296.0 : m)));
}

}  // namespace

SpeedAxis::SpeedAxis(Read read, Write write) : m_read(std::move(read)), m_write(std::move(write)) {}

qint32 SpeedAxis::read_or(const char* name, qint32 def) const
{
    qint32 v = def;
    if (m_read && !m_read(QString::fromLatin1(name), &v))
        return def;
    return v;
}

double SpeedAxis::noise(double amplitude)
{
    m_seed = m_seed * 1664525u + 1013904223u;
    return amplitude * ((m_seed >> 8) / 8388608.0 - 1.0);
}

void SpeedAxis::reset(qint64 t_us)
{
    m_t = t_us;
    m_n = m_n_ref = m_n_corr = m_n_filt = m_iq = m_iq_ref = m_integral = 0.0;
    m_x = m_x_ref = 0.0;
    m_temp = ambient_deg;
}

void SpeedAxis::advance_to(qint64 t_us)
{
    if (m_t < 0) {
        m_t = t_us;
        return;
    }
    if (t_us <= m_t)
        return;
    if (t_us - m_t > 60'000'000) {
        // A clock that jumps far (a test, a suspended machine): nothing in between is kept.
        m_t = t_us;
        return;
    }
    // A disabled shaft at rest stays as it is: nothing to compute.
    if (!m_active && (static_cast<std::uint32_t>(read_or("rs232_stat_sum", 0)) & 0xC000u) != 0xC000u) {
        m_t = t_us;
        return;
    }
    bool moved = false;
    while (m_t + step_us <= t_us) {
        step(step_us / 1e6);
        m_t += step_us;
        moved = true;
    }
    if (moved)
        publish();
}

void SpeedAxis::step(double dt)
{
    const auto stat = static_cast<std::uint32_t>(read_or("rs232_stat_sum", 0));
    const bool enabled = (stat & 0xC000u) == 0xC000u;
    m_active = enabled || std::fabs(m_n) > 1e-3 || std::fabs(m_iq) > 1e-4;
    if (!m_active) {
        m_n = m_iq = m_iq_ref = m_integral = 0.0;
        m_n_ref = m_n_corr = 0.0;
        return;
    }

    // Setpoint selection: where the speed (or, in torque control, the current) setpoint comes
    // from in the operating mode, then the four ramps.
    const bool following = positioning();
    if (m_was_following && !following && m_motion) {
        // The move has ended: the shaft stands where the motion put it.
        m_x = m_x_ref = m_motion->actual_position() / pos_per_rev;
        m_n = m_n_ref = m_n_filt = m_integral = 0.0;
    }
    m_was_following = following;
    const Setpoints sp = setpoints();
    const double target = !enabled ? 0.0 : following ? m_motion->actual_speed() / speed_per_rpm : sp.speed_rpm;
    const auto ctrl = static_cast<std::uint32_t>(read_or("ssel_ctrl_stat", 0));
    if ((ctrl & 1u) && !following)
        m_n_ref = target;  // the ramp is bypassed
    else
        m_n_ref = ramp(m_n_ref, target, dt);
    if (!enabled)
        m_n_ref = 0.0;
    m_n_corr = enabled && !sp.torque_control ? sp.correction_rpm : 0.0;

    // PI speed controller into the current limit; its integral stops at the limit. In torque
    // control the selected current setpoint goes to the current controller directly.
    const double i_max = sp.current_limit_a;
    if (enabled && sp.torque_control) {
        m_iq_ref = std::clamp(sp.current_a, -i_max, i_max);
        m_integral = 0.0;
    } else if (enabled) {
        const double kp = read_or("spdc_ctrl_gain", 65536) / gain_one * speed_gain_a_per_rpm;
        const double ti = read_or("spdc_ctrl_time", 100000) / time_per_ms / 1000.0;
        const double err = m_n_ref + m_n_corr - m_n;
        if (ti > 0)
            m_integral = std::clamp(m_integral + kp * err * dt / ti, -i_max, i_max);
        m_iq_ref = std::clamp(kp * err + m_integral, -i_max, i_max);
    } else {
        m_iq_ref = 0.0;
        m_integral = 0.0;
    }
    m_iq += (m_iq_ref - m_iq) * std::min(1.0, dt / current_loop_s);

    // The shaft.
    const double kt = std::max(1, read_or("srvc_torque_const", 3277)) / torque_const_per_nm_a;
    double load = viscous_nm_per_rpm * m_n;
    if (m_n > 0)
        load += friction_nm;
    else if (m_n < 0)
        load -= friction_nm;
    const double n_before = m_n;
    m_n += (kt * m_iq - load) / inertia * rpm_per_rad_s * dt;
    if (!enabled && n_before * m_n < 0)
        m_n = 0.0;  // friction holds a coasting shaft, it does not turn it back
    m_x += m_n / 60.0 * dt;
    m_x_ref += m_n_ref / 60.0 * dt;
    if (following)
        m_x = m_x_ref = m_motion->actual_position() / pos_per_rev;
    m_n_filt += (m_n - m_n_filt) * std::min(1.0, dt / filter_s);
    m_temp += (ambient_deg + 2.0 * m_iq * m_iq - m_temp) * dt / heat_s;
}

int SpeedAxis::operating_mode() const
{
    switch (static_cast<std::uint32_t>(read_or("seqc_opmode", 0)) & 0x1Eu) {
    case 4: return 1;   // torque control
    case 8: return 2;   // speed control
    case 16: return 4;  // positioning
    default: return 0;
    }
}

int SpeedAxis::source(const char* selector, int mode) const
{
    // One 4-bit source code per operating mode: bits 0-3 for mode 1, 4-7 mode 2, 8-11 mode 3,
    // 12-15 mode 4.
    if (mode <= 0)
        return 0;
    const int shift = (mode == 4 ? 3 : mode - 1) * 4;
    return static_cast<int>((static_cast<std::uint32_t>(read_or(selector, 0)) >> shift) & 0xFu);
}

SpeedAxis::Setpoints SpeedAxis::setpoints() const
{
    // Only the serial line (source 3) is simulated; the analog inputs, the CAN bus and the
    // synchronisation deliver nothing here.
    constexpr int serial = 3;
    Setpoints sp;
    const int mode = operating_mode();
    sp.torque_control = mode == 1;
    const double i_max = std::max(0, read_or("currc_i_max", 393216)) / current_per_a;
    sp.current_limit_a = i_max;
    if (source("currc_sel_i_lim_switch", mode) == serial)
        sp.current_limit_a = std::clamp(read_or("currc_i_lim_rs232", 0) / current_per_a, 0.0, i_max);
    if (sp.torque_control && source("currc_sel_i_switch", mode) == serial)
        sp.current_a = read_or("currc_i_ref_rs232", 0) / current_per_a;
    // In positioning the position controller gives the speed setpoint, whatever the selector.
    if (mode == 2 && source("spdc_sel_n_switch", mode) == serial)
        sp.speed_rpm = read_or("spdc_n_ref_rs232", 0) / speed_per_rpm;
    if (source("spdc_sel_h_n_switch", mode) == serial)
        sp.correction_rpm = read_or("spdc_n_ref_hilf_rs232", 0) / speed_per_rpm;
    return sp;
}

double SpeedAxis::ramp(double from, double target, double dt) const
{
    // r1 from 0 up to a positive setpoint, r2 from a positive setpoint down to 0, r3 from 0
    // down to a negative setpoint, r4 from a negative setpoint up to 0. A ramp of 0 jumps.
    // A setpoint on the other side of 0 is reached through 0.
    if (from == target)
        return target;
    const bool positive = from > 0 || (from == 0 && target > 0);
    const bool away = positive ? target > from : target < from;
    const char* name = positive ? (away ? "ssel_n_acc_pos" : "ssel_n_dec_pos")
                                : (away ? "ssel_n_acc_neg" : "ssel_n_dec_neg");
    const double rate = read_or(name, 0) / accel_per_rpm_s;
    // Not beyond 0 on the way down, so that the other side takes its own ramp.
    const double stop = away ? target : (positive ? std::max(target, 0.0) : std::min(target, 0.0));
    if (rate <= 0)
        return stop;
    return from < stop ? std::min(stop, from + rate * dt) : std::max(stop, from - rate * dt);
}

bool SpeedAxis::positioning() const { return m_motion && !m_motion->target_reached(); }

void SpeedAxis::publish()
{
    if (!m_write || !(m_active || m_was_active))
        return;
    m_was_active = m_active;
    // Noise only on a running axis, so a drive at rest keeps the values it was given.
    const double a = m_active ? 1.0 : 0.0;
    const double n_meas = m_n + noise(0.5) * a;
    const double iq_meas = m_iq + noise(0.02) * a;
    const int pole_pairs = std::max(1, read_or("eeval_enc_polp_num", 4));
    const double elec = std::fmod(m_x * pole_pairs, 1.0) * 2.0 * std::numbers::pi;
    m_write(QStringLiteral("ssel_n_ref"), to_raw((m_n_ref + m_n_corr) * speed_per_rpm));
    m_write(QStringLiteral("ssel_n_act"), to_raw(n_meas * speed_per_rpm));
    // With a motion model beside it, that model owns the position and the displayed speed,
    // but in speed and torque control the shaft shows its own speed.
    const bool following = m_motion != nullptr;
    const int mode = operating_mode();
    if (!following || mode == 1 || mode == 2)
        m_write(QStringLiteral("ssel_n_act_disp"), to_raw(m_n_filt * speed_per_rpm));
    m_write(QStringLiteral("ssel_n_act_filter"), to_raw(m_n_filt * speed_per_rpm));
    m_write(QStringLiteral("currc_i_q_ref"), to_raw(m_iq_ref * current_per_a));
    m_write(QStringLiteral("currc_i_lim_act"), to_raw(setpoints().current_limit_a * current_per_a));
    m_write(QStringLiteral("currc_i_q_act"), to_raw(iq_meas * current_per_a));
    m_write(QStringLiteral("currc_i_u_act"), to_raw(iq_meas * -std::sin(elec) * current_per_a));
    m_write(QStringLiteral("currc_i_v_act"), to_raw(iq_meas * -std::sin(elec - 2.0 * std::numbers::pi / 3.0) * current_per_a));
    if (!following)
        m_write(QStringLiteral("psel_x_act"), wrap_raw(m_x * pos_per_rev));
    m_write(QStringLiteral("posc_x_diff_32b"), to_raw((m_x_ref - m_x) * pos_per_rev));
    m_write(QStringLiteral("eeval_enc_phi"), wrap_raw(elec / (2.0 * std::numbers::pi) * 360.0 * angle_per_deg));
    m_write(QStringLiteral("ioh_power_stage_temp"), to_raw(m_temp * temp_per_deg));
}

// ---------------------------------------------------------------- in the emulated drive

SpeedAxisModel::SpeedAxisModel()
    : m_axis(
          [this](const QString& name, qint32* v) {
              if (!m_ctx)
                  return false;
              const int i = m_ctx->objects().find(name);
              return i >= 0 && m_ctx->read(i, selected_set, ValueKind::value, v);
          },
          [this](const QString& name, qint32 v) {
              if (!m_ctx)
                  return;
              const int i = m_ctx->objects().find(name);
              if (i >= 0)
                  m_ctx->write(i, selected_set, ValueKind::value, v);
          })
{
}

void SpeedAxisModel::bind(DriveContext& d)
{
    m_ctx = &d;
    m_lim_act = d.objects().find(QStringLiteral("currc_i_lim_act"));
}

bool SpeedAxisModel::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (index < 0 || index != m_lim_act || kind != ValueKind::value)
        return false;
    m_ctx = &d;
    *value = to_raw(m_axis.current_limit_a() * current_per_a);
    return true;
}

void SpeedAxisModel::advance_to(DriveContext& d, qint64 t_us)
{
    m_ctx = &d;
    m_axis.advance_to(t_us);
}

void SpeedAxisModel::on_event(DriveContext&, DriveEvent event, qint64 t)
{
    if (event == DriveEvent::restart || event == DriveEvent::init)
        m_axis.reset(t);
}

}  // namespace tvx::emu
