#pragma once
// The drive's course program: a store of line words behind ftd_pointer_course_prog /
// ftd_line_course_prog, and the interpreter that runs it.
//
// Store: capacity = upper limit of ftd_pointer_course_prog + 1 lines; a pointer outside it is
// refused. "SAVE!" keeps the lines, a restart brings the kept ones back, "INIT!" clears them.
//
// Running: command 81 (rs232_kommando) starts at the START1 line (bits 0-7 of
// ftd_line_course_prog_start), start(2) at the START2 line (bits 8-15), with the controller
// enabled. Command 80, a controller disable or the STOP signal (in a line that evaluates it)
// stop the program: the motion halts and the stopped bit is set. One line is taken per
// millisecond:
//   - position branch: without NEXT inputs it starts the set of its NEXT1 target; with NEXT
//     inputs it waits until an evaluated input is high (NEXT1 first) and starts that input's
//     set. Mode 1 takes the input only while the motor stands at its target, mode 2 at once
//     (a running move is interrupted), mode 3 once the running move has completed. When the
//     started set has reached its target, the next line follows.
//   - jump: to the NEXT1 target line, or with NEXT inputs to the line of the input that came
//     (modes as above);
//   - level query of NEXT1 / NEXT2: the NEXT1 target line when the input is high, else the
//     NEXT2 target line; with the level flag only once the motor stands at its target;
//   - end of program: it ends; an unknown word or a line number beyond the store stops it.
// The outputs DOUT1 and DOUT2 with the function "course program" follow the active line's
// modes: on, off, target reached, or the remaining distance (posi_bus0_x_trig of the set)
// reached; the digital outputs (digitaloutputs.h) put them into ioh_dout_data.
// NEXT1 and NEXT2 are bits 0 and 1 of ioh_din, or bits 4 and 2 with the new I/O assignment
// (bit 12 of ioh_pins_used).
//
// ftd_line_course_prog_akt: bits 16-23 the active line, 24-31 the active position set,
// bit 15 the program runs, bit 2 it was stopped.
#include "emulator/drivemodel.h"

#include <vector>

namespace tvx::emu {

class DigitalOutputs;
class DriveMotion;

class CourseProgram final : public DriveModel {
public:
    enum : quint32 { cmd_stop = 80, cmd_start1 = 81 };
    enum : quint32 { akt_running = 1u << 15, akt_stopped = 1u << 2 };

    // The motion that runs the sets (the emulator's list sets it).
    void set_motion(DriveMotion* motion) { m_motion = motion; }
    // The outputs that show the levels of the active line (the emulator's list sets it).
    void set_outputs(DigitalOutputs* outputs) { m_outputs = outputs; }

    int capacity() const { return static_cast<int>(m_lines.size()); }
    quint32 line(int n) const { return n >= 0 && n < capacity() ? m_lines[static_cast<std::size_t>(n)] : 0u; }
    // Puts a word into the store (a test's or the emulator user's program); false outside it.
    bool set_line(int n, quint32 word);
    // START1 (1) or START2 (2), as the inputs would; false when the program cannot start.
    bool start(int input);
    // Stops the program as command 80 does.
    void stop();
    // The STOP signal (active: a line that evaluates it stops the program).
    void set_stop_signal(bool active) { m_stop_signal = active; }
    bool running() const { return m_running; }
    bool stopped() const { return m_stopped; }
    int active_line() const { return m_line; }
    int active_set() const { return m_set; }
    // Every line entered since the last start, in order (for tests).
    const std::vector<int>& trace() const { return m_trace; }
    quint32 akt_word() const;

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_tick(DriveContext& d, qint64 now_us) override;
    qint64 next_tick_us() const override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    enum class Phase { enter, wait_next, wait_target, wait_level };

    bool begin(DriveContext& d, int line);
    void end(DriveContext& d, bool stopped);
    void step(DriveContext& d);
    // The evaluated NEXT input that is high now (1, 2), or 0.
    int next_input(DriveContext& d) const;
    bool input_high(DriveContext& d, int input) const;
    // The motor stands at its target.
    bool standing() const;
    void start_set(DriveContext& d, int set);
    void go_to(int line);
    void update_outputs(DriveContext& d);
    quint32 value_of(DriveContext& d, int index, int set = 0) const;

    DriveContext* m_ctx = nullptr;
    DriveMotion* m_motion = nullptr;
    DigitalOutputs* m_outputs = nullptr;
    int m_pointer = -1, m_line_obj = -1, m_start_obj = -1, m_akt = -1, m_cmd = -1;
    int m_din = -1, m_pins = -1, m_x_trig = -1;
    std::vector<quint32> m_lines, m_saved;
    bool m_running = false;
    bool m_stopped = false;
    bool m_stop_signal = false;
    Phase m_phase = Phase::enter;
    int m_line = 0;
    int m_set = 0;
    int m_pending_input = 0;  // a NEXT input of mode 3 waiting for the running move
    qint64 m_now = 0;
    qint64 m_next_step = 0;
    std::vector<int> m_trace;
};

}  // namespace tvx::emu
