#pragma once
// The holding brake's delays (run delay, stop delay, automatic-brake delay): the drive's brake
// control runs in a 1 ms cycle, so it works with each delay rounded to whole milliseconds,
// which "oi:" shows.
#include "emulator/drivemodel.h"

#include <array>

namespace tvx::emu {

class BrakeDelays final : public DriveModel {
public:
    // Drive units (0.1 microseconds) per cycle of the brake control.
    static constexpr qint32 k_cycle = 10000;

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;

private:
    std::array<int, 3> m_objects{-1, -1, -1};
};

}  // namespace tvx::emu
