#pragma once
// A drive that keeps another value than the one written, object by object: for tests of a
// verification by read-back. Each knob stays until cleared; the write is acknowledged as usual.
#include "emulator/drivemodel.h"

#include <QHash>

namespace tvx::emu {

class WriteDeviation final : public DriveModel {
public:
    // A write of `name` stores `stored` in its place.
    void keep_instead(const QString& name, qint32 stored) { m_instead.insert(name, stored); }
    void clear() { m_instead.clear(); }

    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;

private:
    QHash<QString, qint32> m_instead;
};

}  // namespace tvx::emu
