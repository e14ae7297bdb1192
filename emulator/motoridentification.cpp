/*
 * Plays a motor identification run as a small state machine without a timer: advance() brings the
 * control word and the status up to a given time, and reads and writes of the bound objects call
 * it before they use either. A nonzero m_ctrl means that a run is going. bind() has to come first,
 * since until then the object indices are -1 and reads and writes are passed on.
 */
#include "emulator/motoridentification.h"

namespace tvx::emu {

void MotorIdentification::bind(DriveContext& d)
{
    m_ctrl_index = d.objects().find(QStringLiteral("srvc_motid_ctrl"));
    m_status_index = d.objects().find(QStringLiteral("eeval_motid_w_status"));
    m_command_index = d.objects().find(QStringLiteral("rs232_kommando"));
}

void MotorIdentification::set_running(quint32 code, qint64 now_us)
{
    m_ctrl = code;
    m_status = bit_running;
    m_started_us = now_us;
    m_stop_due_us = -1;
}

// A pending stop replaces the normal end: once m_stop_due_us is set, the duration is no longer
// looked at, and the status keeps its last bits until the stop falls due.
void MotorIdentification::advance(DriveContext& d, qint64 now_us)
{
    if (!m_ctrl)
        return;
    if (m_stop_due_us >= 0) {
        if (!m_never_stops && now_us >= m_stop_due_us) {
            // Stopped: nothing was found, nothing is stored.
            m_ctrl = 0;
            m_status = 0;
            m_stop_due_us = -1;
        }
        return;
    }
    if (!m_never_ends && now_us >= m_started_us + qint64(m_duration_ms) * 1000) {
        finish(d);
        return;
    }
    m_status = bit_running;
    if (now_us < m_started_us + qint64(m_wait_ms) * 1000)
        m_status |= bit_wait_enable;
}

void MotorIdentification::finish(DriveContext& d)
{
    m_ctrl = 0;
    switch (m_outcome) {
    case Outcome::failure: m_status = bit_failed; return;
    case Outcome::limited: m_status = bit_limited; break;
    case Outcome::success: m_status = 0; break;
    }
    // Limited results are stored like those of a success; a failure has returned above. The saved
    // copies stay as they were.
    for (const auto& [name, v] : m_results) {
        const int i = d.objects().find(name);
        if (i < 0)
            continue;
        EmuObject& o = d.objects().at(i);
        std::fill(o.value.begin(), o.value.end(), v);
        std::fill(o.intern.begin(), o.intern.end(), v);
    }
}

bool MotorIdentification::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (kind == ValueKind::saved || index < 0 || (index != m_ctrl_index && index != m_status_index))
        return false;
    advance(d, d.now_us());
    *value = static_cast<qint32>(index == m_ctrl_index ? m_ctrl : m_status);
    return true;
}

WriteResult MotorIdentification::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (kind == ValueKind::value && index >= 0 && index == m_command_index && value == 2) {
        // Motor Off: the run cannot go on; the command word itself is another model's.
        advance(d, d.now_us());
        if (m_ctrl) {
            m_ctrl = 0;
            m_status = bit_failed;
            m_stop_due_us = -1;
        }
        return WriteResult::next();
    }
    if (kind != ValueKind::value || index < 0 || index != m_ctrl_index)
        return WriteResult::next();
    const qint64 now = d.now_us();
    // Catches up first, so that a run whose time is over makes way: with a duration of 2000 ms, a
    // start code written 2000000 us after the previous start is accepted.
    advance(d, now);
    const auto code = static_cast<quint32>(value);
    if (code == 0) {
        ++m_stops;
        // A repeated 0 does not move the deadline. With m_stop_ms at 0 the deadline is now, and
        // the advance() below ends the run within this write.
        if (m_ctrl && m_stop_due_us < 0)
            m_stop_due_us = now + qint64(m_stop_ms) * 1000;
        advance(d, now);
        return WriteResult::done();
    }
    if (m_ctrl)
        return WriteResult::refuse(rc_invalid_value);  // one run at a time
    ++m_starts;
    m_last_code = code;
    set_running(code, now);
    advance(d, now);
    return WriteResult::done();
}

void MotorIdentification::on_event(DriveContext&, DriveEvent event, qint64)
{
    if (event != DriveEvent::reset)
        return;
    // The firmware stopped: the run is gone with it.
    m_ctrl = 0;
    m_status = 0;
    m_stop_due_us = -1;
}

}  // namespace tvx::emu
