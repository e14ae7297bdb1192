/*
 * Replaces written values by object name: a plain value write to a listed object stores the listed
 * number in slot 0 and ends there; other writes pass on.
 */
#include "emulator/writedeviation.h"

#include "emulator/plainobjects.h"

namespace tvx::emu {

WriteResult WriteDeviation::on_write(DriveContext& d, int index, int, ValueKind kind, qint32)
{
    if (kind != ValueKind::value || m_instead.isEmpty())
        return WriteResult::next();
    EmuObject& o = d.objects().at(index);
    const auto it = m_instead.constFind(o.def.name);
    if (it == m_instead.constEnd())
        return WriteResult::next();
    set_slot_value(o, 0, kind, *it);
    return WriteResult::done();
}

}  // namespace tvx::emu
