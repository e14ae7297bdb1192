#pragma once
// The drive's homing run. Command 34 of rs232_kommando starts it: the status word shows
// "homing active" (bit 0) and loses "homing valid" (bit 20). After the run time (method 35,
// "no run, actual position", at once) the drive has found its reference: the actual position
// becomes the home offset psel_home_offs, bit 0 clears and bit 20 sets; with bit 9 of
// stat_conf2_1 the motor then moves to position 0 with the run profile (position set 67).
// Command 37 aborts a run: bit 0 clears and bit 20 stays clear. A reset ends a run the same
// way. The method seqc_homing_method keeps whatever was written, known or not.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class DriveMotion;

class Homing final : public DriveModel {
public:
    // Status bits of rs232_stat_sum.
    enum : int { bit_active = 0, bit_valid = 20 };
    // The profile set of the run after homing.
    static constexpr int k_run_set = 67;

    // The motor that takes the reference position and the move to zero.
    void set_motion(DriveMotion* motion) { m_motion = motion; }
    // How long a run takes, in milliseconds of the emulator's clock (default 1500).
    void set_run_time_ms(int ms) { m_run_ms = ms; }
    bool running() const { return m_end >= 0; }
    // Runs started and runs that found their reference.
    int started() const { return m_started; }
    int completed() const { return m_completed; }

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_tick(DriveContext& d, qint64 now_us) override;
    qint64 next_tick_us() const override { return m_end; }
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    void finish(DriveContext& d);
    void set_status(DriveContext& d, bool active, bool valid);
    qint32 value(DriveContext& d, int index) const;

    DriveMotion* m_motion = nullptr;
    int m_cmd = -1, m_stat = -1, m_method = -1, m_offset = -1, m_conf = -1;
    int m_run_ms = 1500;
    qint64 m_end = -1;  // end of the running run (microseconds), -1: none
    int m_started = 0;
    int m_completed = 0;
};

}  // namespace tvx::emu
