#pragma once
// A drive that restarts in the middle of a long exchange (a parameter-set transfer): once
// armed, the n-th object request that follows is not answered; the drive restarts instead,
// as after "RESET!" (silent for the restart time, then the values SAVE! stored), so the
// values written before it are lost in the drive.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class MidTransferReset final : public DriveModel {
public:
    // The n-th object request from now (1: the next) restarts the drive; 0 disarms.
    void arm(int requests) { m_left = requests; }
    bool armed() const { return m_left > 0; }
    int resets() const { return m_resets; }

    bool on_line(DriveContext& d, const QString& line, qint64 t) override;

private:
    int m_left = 0;
    int m_resets = 0;
};

}  // namespace tvx::emu
