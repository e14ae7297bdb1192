#pragma once
// The two hardware limit-switch inputs: a test (or the emulator's user) sets them, and the
// drive reports them in bits 2 (switch 0) and 3 (switch 1) of its status word.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class LimitSwitches final : public DriveModel {
public:
    void set_switch(int n, bool active) { m_active[n & 1] = active; }
    bool switch_active(int n) const { return m_active[n & 1]; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;

private:
    int m_stat = -1;  // rs232_stat_sum
    bool m_active[2] = {false, false};
};

}  // namespace tvx::emu
