#pragma once
// The scaling of the drive's two analog inputs: the drive works with what was written (the
// internal value of each gain, offset and safe-zero threshold follows its value at once).
#include "emulator/drivemodel.h"

#include <array>

namespace tvx::emu {

class AnalogInputs final : public DriveModel {
public:
    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;

private:
    std::array<int, 8> m_index{};
};

}  // namespace tvx::emu
