#pragma once
// The oscilloscope's recordings as "ROD:<channel>:<block>" hands them out: four channels,
// 16 samples a block ("COD:..."), zeros past a recording's end. Until a test sets others,
// each channel holds the default recording of objectset.h.
#include "emulator/drivemodel.h"

#include <vector>

namespace tvx::emu {

class ScopeRecordings final : public DriveModel {
public:
    static constexpr int channels = 4;
    static constexpr int samples_per_block = 16;

    ScopeRecordings();
    void set_recording(int channel, const std::vector<qint32>& samples);
    std::vector<qint32> recording(int channel) const;

    bool on_command(DriveContext& d, const Request& r) override;

private:
    std::vector<std::vector<qint32>> m_scope = std::vector<std::vector<qint32>>(channels);
};

}  // namespace tvx::emu
