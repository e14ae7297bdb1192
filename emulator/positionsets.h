#pragma once
// The drive's 72 position sets behind posi_bus0_pointer: writing the pointer selects a set,
// and every position object reads and writes its copy in the selected set. Sets share
// copies as the object table says: unless stat_conf2_1 bit 15 gives every set its own, the
// user sets 0..63 share in groups of 16, except the pointer, the end position and the
// target, which each set keeps; sets 64..71 never share. A change of that bit puts every set
// back to its defaults. A restart and "INIT!" select set 0.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class PositionSets final : public DriveModel {
public:
    int selected() const { return m_current; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    bool every_set_own(const ObjectTable& objs) const;
    std::size_t slot(const ObjectTable& objs, const EmuObject& o, int set) const;
    void defaults(ObjectTable& objs);

    int m_pointer = -1;  // posi_bus0_pointer
    int m_conf = -1;     // stat_conf2_1
    int m_current = 0;
};

}  // namespace tvx::emu
