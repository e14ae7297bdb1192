/*
 * Serves reads and writes straight from the arrays each object carries, and copies or refills
 * those arrays on drive events. on_read and on_write work on slot 0 whatever the set, and turn no
 * object away. The two slot functions hold the rule for the working value and are shared with the
 * other models.
 */
#include "emulator/plainobjects.h"

#include <algorithm>

namespace tvx::emu {

qint32 slot_value(const EmuObject& o, std::size_t slot, ValueKind kind)
{
    switch (kind) {
    case ValueKind::value: return o.value[slot];
    case ValueKind::intern: return o.def.has_actval ? o.intern[slot] : o.value[slot];
    case ValueKind::saved: return o.saved[slot];
    }
    return 0;
}

void set_slot_value(EmuObject& o, std::size_t slot, ValueKind kind, qint32 value)
{
    switch (kind) {
    case ValueKind::value:
        o.value[slot] = value;
        // on_event copies the two arrays separately, so both must hold the written value here.
        if (!o.def.has_actval)
            o.intern[slot] = value;
        break;
    case ValueKind::intern: o.intern[slot] = value; break;
    case ValueKind::saved: o.saved[slot] = value; break;
    }
}

bool PlainObjects::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    *value = slot_value(d.objects().at(index), 0, kind);
    return true;
}

WriteResult PlainObjects::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    set_slot_value(d.objects().at(index), 0, kind, value);
    return WriteResult::done();
}

void PlainObjects::on_event(DriveContext& d, DriveEvent event, qint64)
{
    ObjectTable& objs = d.objects();
    for (int i = 0; i < objs.size(); ++i) {
        EmuObject& o = objs.at(i);
        switch (event) {
        case DriveEvent::save:
            o.saved = o.value;
            o.saved_intern = o.intern;
            break;
        case DriveEvent::restart:
            o.value = o.saved;
            o.intern = o.saved_intern;
            break;
        case DriveEvent::init:
            // The saved copy is left alone, so a restart after this brings back the stored values,
            // not the start values.
            std::fill(o.value.begin(), o.value.end(), o.def.start);
            std::fill(o.intern.begin(), o.intern.end(), o.def.start);
            break;
        case DriveEvent::reset: break;
        }
    }
}

}  // namespace tvx::emu
