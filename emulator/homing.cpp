/*
 * Models the homing run as a timer rather than a real search. A start command sets the end time
 * m_end, which next_tick_us hands out, and the first tick at or after it calls finish. That places
 * the motor at the home offset, may send it to zero and marks the reference valid. Stop, motor off
 * and a reset clear m_end, so finish is not reached.
 */
#include "emulator/homing.h"

#include "emulator/drivemotion.h"
#include "emulator/plainobjects.h"

namespace tvx::emu {

namespace {

constexpr quint32 k_cmd_start = 34;
constexpr quint32 k_cmd_stop = 37;
constexpr quint32 k_cmd_motor_off = 2;
// "No run": the actual position is the reference.
constexpr qint32 k_method_no_run = 35;
constexpr quint32 k_conf_go_to_zero = 1u << 9;

}  // namespace

void Homing::bind(DriveContext& d)
{
    const ObjectTable& o = d.objects();
    m_cmd = o.find(QStringLiteral("rs232_kommando"));
    m_stat = o.find(QStringLiteral("rs232_stat_sum"));
    m_method = o.find(QStringLiteral("seqc_homing_method"));
    m_offset = o.find(QStringLiteral("psel_home_offs"));
    m_conf = o.find(QStringLiteral("stat_conf2_1"));
    m_end = -1;
}

qint32 Homing::value(DriveContext& d, int index) const
{
    qint32 v = 0;
    if (index >= 0)
        d.read(index, 0, ValueKind::value, &v);
    return v;
}

// Both bits are written in one store, so no reader finds the run ended but its result still
// missing.
void Homing::set_status(DriveContext& d, bool active, bool valid)
{
    if (m_stat < 0)
        return;
    EmuObject& o = d.objects().at(m_stat);
    auto w = static_cast<quint32>(slot_value(o, 0, ValueKind::value));
    w = active ? (w | (1u << bit_active)) : (w & ~(1u << bit_active));
    w = valid ? (w | (1u << bit_valid)) : (w & ~(1u << bit_valid));
    set_slot_value(o, 0, ValueKind::value, static_cast<qint32>(w));
    set_slot_value(o, 0, ValueKind::intern, static_cast<qint32>(w));
}

WriteResult Homing::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || index != m_cmd || kind != ValueKind::value)
        return WriteResult::next();
    switch (static_cast<quint32>(value)) {
    case k_cmd_start: {
        ++m_started;
        set_status(d, true, false);
        const qint64 now = d.now_us();
        // The parameter hides the method of the same name, hence this->.
        if (this->value(d, m_method) == k_method_no_run) {
            m_end = now;
            finish(d);
        } else {
            // The default 1500 ms gives 1500000 microseconds. A start during a run begins the time
            // anew.
            m_end = now + static_cast<qint64>(m_run_ms) * 1000;
        }
        break;
    }
    case k_cmd_stop:
    case k_cmd_motor_off:  // the controller disabled ends the run as well
        // Without a run nothing changes, so switching the motor off later keeps a valid reference.
        if (running()) {
            m_end = -1;
            set_status(d, false, false);
        }
        break;
    default:
        break;
    }
    // The motion (and the command word itself) sees the command as well.
    return WriteResult::next();
}

void Homing::finish(DriveContext& d)
{
    m_end = -1;
    ++m_completed;
    const qint32 offset = value(d, m_offset);
    if (m_motion) {
        // Has to come before move_to, since it drops any move; the run to zero then begins at the
        // offset.
        m_motion->home_at(d, offset);
        if (static_cast<quint32>(value(d, m_conf)) & k_conf_go_to_zero)
            m_motion->move_to(d, 0, k_run_set);
    }
    set_status(d, false, true);
}

void Homing::on_tick(DriveContext& d, qint64 now_us)
{
    // The first test keeps -1, no run, from counting as a time long past.
    if (m_end >= 0 && now_us >= m_end)
        finish(d);
}

void Homing::on_event(DriveContext& d, DriveEvent event, qint64)
{
    if (event == DriveEvent::reset || event == DriveEvent::restart || event == DriveEvent::init) {
        // A restarted drive has lost its reference.
        m_end = -1;
        set_status(d, false, false);
    }
}

}  // namespace tvx::emu
