#pragma once
// A drive that restarts in the middle of a long exchange (a parameter-set transfer): once
// armed, the n-th object request that follows is not answered; the drive restarts instead,
// as after "RESET!" (silent for the restart time, then the values SAVE! stored), so the
// values written before it are lost in the drive.
// Armed for the save, the n-th "SAVE!" from now restarts the drive before it stores anything
// and before it answers: the values written since the last save are gone.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class MidTransferReset final : public DriveModel {
public:
    // The n-th object request from now (1: the next) restarts the drive; 0 disarms.
    void arm(int requests) { m_left = requests; }
    bool armed() const { return m_left > 0; }
    // The n-th "SAVE!" from now (1: the next) restarts the drive unsaved; 0 disarms.
    void arm_at_save(int saves) { m_saves_left = saves; }
    int resets() const { return m_resets; }

    bool on_line(DriveContext& d, const QString& line, qint64 t) override;

private:
    int m_left = 0;
    int m_saves_left = 0;
    int m_resets = 0;
};

}  // namespace tvx::emu
