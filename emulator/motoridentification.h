#pragma once
// The drive's own identification of the motor: writing a start code to srvc_motid_ctrl starts
// a run (1: encoder offset and pole pairs, 256: encoder optimisation); the control object holds
// the code while the run lasts and returns to 0 at its end; eeval_motid_w_status says how it
// goes: bit 0 running, bit 1 waiting for the output stage to be enabled, bit 8 ended with
// limited results, bit 16 ended without success. Writing 0 stops a run.
//
// Tests script the run: its outcome, how long it takes, the values it finds (written into
// their objects when it succeeds), a first part spent waiting for the output stage, a run that
// is already going when the program comes, a stop that takes a while or never happens, and a
// run that never reports its end. A restart ends a run, and so does Motor Off (the command
// word's 2: the output stage goes off under it), which ends it without success.
#include "emulator/drivemodel.h"

#include <QString>

#include <map>

namespace tvx::emu {

class MotorIdentification final : public DriveModel {
public:
    static constexpr quint32 bit_running = 0x1;
    static constexpr quint32 bit_wait_enable = 0x2;
    static constexpr quint32 bit_limited = 0x100;
    static constexpr quint32 bit_failed = 0x10000;

    enum class Outcome { success, limited, failure };

    // ---- knobs
    void set_outcome(Outcome outcome) { m_outcome = outcome; }
    void set_duration_ms(int ms) { m_duration_ms = ms; }
    // The first `ms` of a run the drive waits for the output stage (status bit 1).
    void set_wait_enable_ms(int ms) { m_wait_ms = ms; }
    // Values the run finds, by object name, stored when it succeeds.
    void set_results(const std::map<QString, qint32>& results) { m_results = results; }
    // The run never ends by itself.
    void set_never_ends(bool on) { m_never_ends = on; }
    // A run with this start code is going already.
    void set_running(quint32 code, qint64 now_us);
    // After 0 is written the control object still reads the code for `ms`; never: it stays.
    void set_stop_ms(int ms) { m_stop_ms = ms; }
    void set_never_stops(bool on) { m_never_stops = on; }

    // ---- what happened
    bool running() const { return m_ctrl != 0; }
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    quint32 last_code() const { return m_last_code; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    void advance(DriveContext& d, qint64 now_us);
    void finish(DriveContext& d);

    int m_ctrl_index = -1;
    int m_command_index = -1;
    int m_status_index = -1;
    Outcome m_outcome = Outcome::success;
    int m_duration_ms = 2000;
    int m_wait_ms = 0;
    std::map<QString, qint32> m_results;
    bool m_never_ends = false;
    int m_stop_ms = 0;
    bool m_never_stops = false;

    quint32 m_ctrl = 0;
    quint32 m_status = 0;
    qint64 m_started_us = 0;
    qint64 m_stop_due_us = -1;  // a stop was asked for; the run ends then
    int m_starts = 0;
    int m_stops = 0;
    quint32 m_last_code = 0;
};

}  // namespace tvx::emu
