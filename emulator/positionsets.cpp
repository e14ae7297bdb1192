/*
 * Holds the number of the selected set and maps each access to a position object to one of its
 * slots. Reads and writes both go through slot(), so a copy written through one set is read back
 * through the others that share it. The pointer's plain value lives in m_current, not in the
 * object table; objects without position sets are passed on.
 */
#include "emulator/positionsets.h"

#include "emulator/plainobjects.h"

#include <algorithm>

namespace tvx::emu {

void PositionSets::bind(DriveContext& d)
{
    m_pointer = d.objects().find(QStringLiteral("posi_bus0_pointer"));
    m_conf = d.objects().find(QStringLiteral("stat_conf2_1"));
    m_current = 0;
}

bool PositionSets::every_set_own(const ObjectTable& objs) const
{
    return m_conf >= 0 && (static_cast<quint32>(objs.at(m_conf).value[0]) & 0x8000u) != 0;
}

std::size_t PositionSets::slot(const ObjectTable& objs, const EmuObject& o, int set) const
{
    if (!o.def.pos)
        return 0;
    // selected_set stands for the current selection; another number out of range is pulled to the
    // nearest end.
    const int n = std::clamp(set == selected_set ? m_current : set, 0, k_position_sets - 1);
    if (every_set_own(objs))
        return static_cast<std::size_t>(n);
    if (o.def.name == QLatin1String("posi_bus0_pointer") || o.def.name == QLatin1String("posi_bus0_x_end_h") ||
        o.def.adr == 0x2710)
        return static_cast<std::size_t>(n);
    if (n >= 64)
        return static_cast<std::size_t>(n);
    // The first set of a group holds the shared copy: set 37 gives 37 - 5 = 32, the slot used by
    // sets 32 to 47.
    return static_cast<std::size_t>(n - n % 16);
}

bool PositionSets::on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value)
{
    const ObjectTable& objs = d.objects();
    const EmuObject& o = objs.at(index);
    if (index == m_pointer && (kind == ValueKind::value || (kind == ValueKind::intern && !o.def.has_actval))) {
        *value = m_current;
        return true;
    }
    if (index != m_pointer && !o.def.pos)
        return false;
    *value = slot_value(o, slot(objs, o, set), kind);
    return true;
}

WriteResult PositionSets::on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value)
{
    ObjectTable& objs = d.objects();
    EmuObject& o = objs.at(index);
    if (index == m_pointer && kind == ValueKind::value) {
        if (value < 0 || value >= k_position_sets)
            return WriteResult::refuse(rc_invalid_value);
        m_current = value;
        return WriteResult::done();
    }
    if (index == m_conf && kind == ValueKind::value) {
        // Switching between 64 sets with 4 profiles and 16 sets with 16 profiles changes which
        // sets share their copies: every set starts again from the defaults. The word itself is
        // stored by the plain objects.
        const bool was_own = every_set_own(objs);
        // The object still holds the old word here. Writing the same bit again leaves the sets as
        // they are.
        if (was_own != ((static_cast<quint32>(value) & 0x8000u) != 0))
            defaults(objs);
        return WriteResult::next();
    }
    if (index != m_pointer && !o.def.pos)
        return WriteResult::next();
    set_slot_value(o, slot(objs, o, set), kind, value);
    return WriteResult::done();
}

void PositionSets::defaults(ObjectTable& objs)
{
    for (int i = 0; i < objs.size(); ++i) {
        EmuObject& o = objs.at(i);
        // The pointer is left out, so the selection survives the switch.
        if (!o.def.pos || i == m_pointer)
            continue;
        std::fill(o.value.begin(), o.value.end(), o.def.start);
        std::fill(o.intern.begin(), o.intern.end(), o.def.start);
    }
}

void PositionSets::on_event(DriveContext&, DriveEvent event, qint64)
{
    // The plain objects refill only the slots and cannot reach m_current, so it is put back here.
    if (event == DriveEvent::restart || event == DriveEvent::init)
        m_current = 0;
}

}  // namespace tvx::emu
