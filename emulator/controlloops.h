#pragma once
// The drive's current and speed controllers as their parameters show it: the drive works with
// an internal value beside each set value ("oi:"), quantised to what its fixed-point
// arithmetic and controller cycles can do and held inside the limits; a time constant works
// only while the integral factor gain / time stays in range, so its lower limit ("on:") follows
// the gain, and a time constant that a larger gain made too short is not realised (internal
// value 0) until the gain or the time changes. Writes beyond the run-time limits are clamped
// with the "restricted" answers.
#include "emulator/drivemodel.h"

#include <vector>

namespace tvx::emu {

class ControlLoops final : public DriveModel {
public:
    // Gains count 1/65536; the drive computes with steps of 1/256.
    static constexpr qint32 gain_step = 256;
    // Cycle times in 0.1 microseconds: the current controller runs every 62.5 µs, the speed
    // controller and the actual-speed filter every 125 µs.
    static constexpr qint32 current_cycle = 625;
    static constexpr qint32 speed_cycle = 1250;
    // The shortest time constant per unit of gain (0.05 ms per 1.0 of gain).
    static constexpr qint64 time_per_gain = 500;

    // The shortest time constant the drive realises with a gain (0.1 µs).
    static qint32 shortest_time(qint32 gain, qint32 cycle);

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    // A time constant with the gain it works with (the gain -1 for the filter, which has none).
    struct Loop {
        int gain = -1;
        int time = -1;
        qint32 cycle = speed_cycle;
        qint32 base_min = 0;  // the time's lower limit of the profile
    };
    // The internal values and the time's lower limit after a write (of the gain, or else of
    // the time constant).
    void settle(DriveContext& d, const Loop& loop, bool gain_changed);

    std::vector<Loop> m_loops;
};

}  // namespace tvx::emu
