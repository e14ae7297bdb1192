#pragma once
// Settings that take effect only when the drive starts: the clock frequency of the output
// stage (bit 8 of currc_ctrl) is read and written at once, but the drive works with the word
// it started with, which "oi:" shows; a restart puts the saved word in force. The save/reset
// marker rs232_para_sw_mem, which the setup windows set for such changes, is cleared by the
// restart: what it marked is in force now.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class ResetSettings final : public DriveModel {
public:
    // The control word the drive works with.
    qint32 in_force() const { return m_in_force; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    int m_ctrl = -1;    // currc_ctrl
    int m_marker = -1;  // rs232_para_sw_mem
    qint32 m_in_force = 0;
};

}  // namespace tvx::emu
