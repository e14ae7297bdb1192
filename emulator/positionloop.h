#pragma once
// The position controller's internal values: the drive works with its gain as written and
// with the message delays of "target reached" and of the following error in whole cycles of
// the position controller (125 microseconds), which "oi:" shows.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class PositionLoop final : public DriveModel {
public:
    // One cycle of the position controller in 0.1 microseconds.
    static constexpr qint32 cycle = 1250;

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;

private:
    void settle(DriveContext& d, int index);

    int m_gain = -1;
    int m_delays[2] = {-1, -1};
};

}  // namespace tvx::emu
