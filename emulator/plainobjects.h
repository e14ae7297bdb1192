#pragma once
// The drive's ordinary objects: each keeps what was written; "SAVE!" stores the values, a
// restart brings the stored ones back, "INIT!" the start values. The last model in the line:
// it serves every object that no other model took.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class PlainObjects final : public DriveModel {
public:
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;
};

// The values of one slot of an object, as every object keeps them: without an actual value
// of its own, "oi:" reads what was written.
qint32 slot_value(const EmuObject& o, std::size_t slot, ValueKind kind);
void set_slot_value(EmuObject& o, std::size_t slot, ValueKind kind, qint32 value);

}  // namespace tvx::emu
