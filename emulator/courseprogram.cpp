/*
 * Holds a store of line words and runs them as a small state machine on the drive's clock. Object
 * writes fill the store and start or stop the run; on_tick() then calls step() once per due
 * millisecond, and m_phase records what the active line is still waiting for. Moves are not made
 * here: a position line writes a start command to the command object and polls the motion until it
 * stands at its target. bind() must come before a start, and a motion with its controller enabled
 * must be set, or the start is refused.
 */
#include "emulator/courseprogram.h"

#include "comm/wayprog.h"
#include "emulator/digitaloutputs.h"
#include "emulator/drivemotion.h"
#include "emulator/plainobjects.h"

#include <algorithm>
#include <cmath>

namespace tvx::emu {

namespace {

// One line per millisecond.
constexpr qint64 k_line_us = 1000;
// Lines taken at most in one pass when the clock jumped ahead.
constexpr int k_catch_up = 64;
// Without a limit of the pointer in the profile.
constexpr int k_default_capacity = 32;
// Line numbers travel in 8-bit fields (start object, active-line word), so a larger store could
// not be addressed.
constexpr int k_most_lines = 256;
constexpr quint32 k_cmd_disable = 2;
constexpr quint32 k_cmd_start_set = 33;
constexpr quint32 k_new_io = 1u << 12;

}  // namespace

void CourseProgram::bind(DriveContext& d)
{
    m_ctx = &d;
    const ObjectTable& o = d.objects();
    m_pointer = o.find(QStringLiteral("ftd_pointer_course_prog"));
    m_line_obj = o.find(QStringLiteral("ftd_line_course_prog"));
    m_start_obj = o.find(QStringLiteral("ftd_line_course_prog_start"));
    m_akt = o.find(QStringLiteral("ftd_line_course_prog_akt"));
    m_cmd = o.find(QStringLiteral("rs232_kommando"));
    m_din = o.find(QStringLiteral("ioh_din"));
    m_pins = o.find(QStringLiteral("ioh_pins_used"));
    m_x_trig = o.find(QStringLiteral("posi_bus0_x_trig"));
    int cap = k_default_capacity;
    // The sum is formed in 64 bits, so that a limit of $FFFFFFFF does not wrap to 0 before the
    // clamp. A limit of 31 gives 32 lines.
    if (m_pointer >= 0 && o.at(m_pointer).def.has_max)
        cap = static_cast<int>(std::clamp<qint64>(static_cast<quint32>(o.at(m_pointer).def.max) + 1LL, 1, k_most_lines));
    m_lines.assign(static_cast<std::size_t>(cap), 0u);
    m_saved = m_lines;
    m_running = m_stopped = false;
    m_line = m_set = 0;
}

bool CourseProgram::set_line(int n, quint32 word)
{
    if (n < 0 || n >= capacity())
        return false;
    m_lines[static_cast<std::size_t>(n)] = word;
    return true;
}

quint32 CourseProgram::akt_word() const
{
    quint32 w = (static_cast<quint32>(m_line) & 0xFFu) << 16 | (static_cast<quint32>(m_set) & 0xFFu) << 24;
    if (m_running)
        w |= akt_running;
    if (m_stopped)
        w |= akt_stopped;
    return w;
}

quint32 CourseProgram::value_of(DriveContext& d, int index, int set) const
{
    qint32 v = 0;
    // An object the profile lacks reads as 0.
    if (index >= 0)
        d.read(index, set, ValueKind::value, &v);
    return static_cast<quint32>(v);
}

bool CourseProgram::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    // Objects that were not found keep index -1, so a negative index would otherwise match them.
    if (index < 0)
        return false;
    if (index == m_line_obj) {
        const quint32 p = static_cast<quint32>(slot_value(d.objects().at(m_pointer), 0, ValueKind::value));
        // The saved kind shows the lines as last kept, the other kinds the working lines; both go
        // through the current pointer.
        const auto& store = kind == ValueKind::saved ? m_saved : m_lines;
        *value = p < store.size() ? static_cast<qint32>(store[p]) : 0;
        return true;
    }
    if (index == m_akt && kind != ValueKind::saved) {
        *value = static_cast<qint32>(akt_word());
        return true;
    }
    return false;
}

WriteResult CourseProgram::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || kind == ValueKind::saved)
        return WriteResult::next();
    if (index == m_pointer) {
        // The unsigned comparison also refuses negative values, which turn into very large ones.
        if (static_cast<quint32>(value) >= static_cast<quint32>(capacity()))
            return WriteResult::refuse(rc_too_big);
        return WriteResult::next();  // the plain store keeps it
    }
    if (index == m_line_obj && m_pointer >= 0) {
        const quint32 p = static_cast<quint32>(slot_value(d.objects().at(m_pointer), 0, ValueKind::value));
        // The pointer comes from the object's slot, not from this call, so it is checked again
        // before it indexes the store.
        if (p >= static_cast<quint32>(capacity()))
            return WriteResult::refuse(rc_invalid_value);
        m_lines[p] = static_cast<quint32>(value);
        return WriteResult::done();
    }
    // Only the low 16 bits select the command. The program's own start of set 3 is $00030021, low
    // word 33, and matches no case here.
    if (index == m_cmd && kind == ValueKind::value) {
        // The motion takes the command word too; this only hears it.
        switch (static_cast<quint32>(value) & 0xFFFFu) {
        case cmd_start1:
            start(1);
            break;
        case cmd_stop:
        case k_cmd_disable:
            // A stop without a running program must not set the stopped bit or halt a move that
            // was started by other means.
            if (m_running)
                end(d, true);
            break;
        default:
            break;
        }
    }
    return WriteResult::next();
}

bool CourseProgram::start(int input)
{
    if (!m_ctx)
        return false;
    DriveContext& d = *m_ctx;
    const quint32 lines = value_of(d, m_start_obj);
    const int line = static_cast<int>(input == 2 ? (lines >> 8) & 0xFFu : lines & 0xFFu);
    return begin(d, line);
}

void CourseProgram::stop()
{
    if (m_ctx && m_running)
        end(*m_ctx, true);
}

bool CourseProgram::begin(DriveContext& d, int line)
{
    // A refused start also ends a program that was running and shows as stopped, but the motion is
    // not halted here.
    if (!m_motion || !m_motion->controller_enabled() || line >= capacity()) {
        m_running = false;
        m_stopped = true;
        return false;
    }
    m_trace.clear();
    m_running = true;
    m_stopped = false;
    m_pending_input = 0;
    go_to(line);
    m_now = d.now_us();
    m_next_step = m_now;  // the first line at the next pass
    return true;
}

void CourseProgram::end(DriveContext& d, bool stopped)
{
    // The flags change before the halt, so a stop arriving in the meantime finds nothing left to
    // end. A normal end leaves the motion alone.
    m_running = false;
    m_stopped = stopped;
    if (stopped && m_motion)
        m_motion->halt(d);
}

// Takes any number; step() checks the range on its next call. Clearing the pending input keeps a
// request held for one line from acting on another.
void CourseProgram::go_to(int line)
{
    m_line = line;
    m_phase = Phase::enter;
    m_pending_input = 0;
}

bool CourseProgram::standing() const { return !m_motion || m_motion->target_reached(); }

bool CourseProgram::input_high(DriveContext& d, int input) const
{
    const quint32 din = value_of(d, m_din);
    const bool new_io = (value_of(d, m_pins) & k_new_io) != 0;
    const int bit = input == 1 ? (new_io ? 4 : 0) : (new_io ? 2 : 1);
    return (din >> bit) & 1u;
}

int CourseProgram::next_input(DriveContext& d) const
{
    TWayProg w;
    w.word = line(m_line);
    w.unpack_command();
    // NEXT1 wins when both inputs are high; an input with mode 0 is not evaluated.
    if (w.next1_mode != 0 && input_high(d, 1))
        return 1;
    if (w.next2_mode != 0 && input_high(d, 2))
        return 2;
    return 0;
}

void CourseProgram::start_set(DriveContext& d, int set)
{
    // Set before the write, because the remaining-distance level reads the trigger distance of
    // m_set.
    m_set = set;
    if (m_cmd >= 0)
        d.write(m_cmd, 0, ValueKind::value, static_cast<qint32>(static_cast<quint32>(set) * 65536u + k_cmd_start_set));
}

void CourseProgram::update_outputs(DriveContext& d)
{
    if (!m_outputs)
        return;
    TWayProg w;
    w.word = line(m_line);
    w.unpack_command();
    // Such lines leave the outputs at the levels of the line before.
    if (w.kind == TWayProg::kind_unknown || w.kind == TWayProg::kind_end)
        return;
    auto level = [&](std::uint8_t mode) {
        switch (mode) {
        case 0:
            return true;
        case 1:
            return false;
        case 2:
            return standing();
        default: {
            if (!m_motion)
                return false;
            const double left = std::fabs(static_cast<double>(m_motion->last_target()) - m_motion->actual_position());
            return left <= static_cast<double>(value_of(d, m_x_trig, m_set));
        }
        }
    };
    m_outputs->set_course_outputs(level(w.dout1_mode), level(w.dout2_mode));
}

void CourseProgram::step(DriveContext& d)
{
    if (m_line < 0 || m_line >= capacity()) {
        end(d, true);
        return;
    }
    TWayProg w;
    w.word = line(m_line);
    w.unpack_command();
    // Tested in each phase, so the signal also breaks off a wait.
    if (m_stop_signal && w.stop_accepted && w.kind != TWayProg::kind_unknown) {
        end(d, true);
        return;
    }
    switch (m_phase) {
    case Phase::enter:
        m_trace.push_back(m_line);
        update_outputs(d);
        switch (w.kind) {
        case TWayProg::kind_end:
            end(d, false);
            return;
        case TWayProg::kind_unknown:
            end(d, true);
            return;
        case TWayProg::kind_position:
            if (w.next1_mode == 0 && w.next2_mode == 0) {
                start_set(d, static_cast<int>(w.next1_target));
                m_phase = Phase::wait_target;
            } else {
                m_phase = Phase::wait_next;
            }
            return;
        case TWayProg::kind_jump:
            // The target is entered at the next step, so a line that jumps to itself uses up time
            // instead of looping without end.
            if (w.next1_mode == 0 && w.next2_mode == 0)
                go_to(static_cast<int>(w.next1_target));
            else
                m_phase = Phase::wait_next;
            return;
        default:
            m_phase = Phase::wait_level;
            break;
        }
        // A level query can be decided in the same step that enters the line.
        [[fallthrough]];
    case Phase::wait_level:
        if (w.level_flag && !standing())
            return;
        go_to(static_cast<int>(input_high(d, w.kind == TWayProg::kind_level_next1 ? 1 : 2) ? w.next1_target
                                                                                           : w.next2_target));
        return;
    case Phase::wait_next: {
        update_outputs(d);
        int input = m_pending_input;
        if (input == 0) {
            input = next_input(d);
            const std::uint8_t mode = input == 1 ? w.next1_mode : w.next2_mode;
            // Mode 1 does not remember the input: it has to be high still, or again, once the
            // motor stands.
            if (input != 0 && mode == 1 && !standing())
                input = 0;  // ignored while the target is not reached
            // Mode 3 does remember it, so the input may drop before the move completes. Mode 2
            // passes both tests and acts at once.
            if (input != 0 && mode == 3 && !standing()) {
                m_pending_input = input;  // taken once the running move has completed
                return;
            }
        } else if (!standing()) {
            return;
        }
        if (input == 0)
            return;
        const int target = static_cast<int>(input == 1 ? w.next1_target : w.next2_target);
        m_pending_input = 0;
        if (w.kind == TWayProg::kind_position) {
            start_set(d, target);
            m_phase = Phase::wait_target;
        } else {
            go_to(target);
        }
        return;
    }
    case Phase::wait_target:
        update_outputs(d);
        if (standing())
            go_to(m_line + 1);
        // While the target is not reached the phase stays and the next step asks again; NEXT
        // inputs are not looked at here.
        return;
    }
}

void CourseProgram::on_tick(DriveContext& d, qint64 now_us)
{
    m_now = now_us;
    if (!m_running)
        return;
    // After a large clock jump the older steps are dropped, not made up for, which bounds the work
    // of one pass.
    if (m_next_step < now_us - k_catch_up * k_line_us)
        m_next_step = now_us - k_catch_up * k_line_us;
    // step() can end the program, so the flag is tested before each further line.
    while (m_running && m_next_step <= now_us) {
        step(d);
        m_next_step += k_line_us;
    }
}

// Lies after the last known time even when a step is already due: a start at 5000 asks for 5001.
qint64 CourseProgram::next_tick_us() const { return m_running ? std::max(m_next_step, m_now + 1) : -1; }

void CourseProgram::on_event(DriveContext&, DriveEvent event, qint64)
{
    switch (event) {
    case DriveEvent::save:
        m_saved = m_lines;
        break;
    case DriveEvent::restart:
        m_lines = m_saved;
        m_running = m_stopped = false;
        break;
    case DriveEvent::init:
        // The kept lines stay, so a restart after "INIT!" without a save brings the old program
        // back.
        std::fill(m_lines.begin(), m_lines.end(), 0u);
        m_running = m_stopped = false;
        break;
    case DriveEvent::reset:
        // A reset keeps the lines and the stopped bit.
        m_running = false;
        break;
    }
}

}  // namespace tvx::emu
