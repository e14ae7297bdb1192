/*
 * Keeps the internal value of three objects in step with their written one. bind settles each once
 * from its present contents, and on_write settles it again after each write of the plain value.
 */
#include "emulator/positionloop.h"

#include "emulator/plainobjects.h"

namespace tvx::emu {

void PositionLoop::bind(DriveContext& d)
{
    ObjectTable& objs = d.objects();
    auto with_actval = [&objs](const char* name) {
        const int i = objs.find(QLatin1String(name));
        // Without an actual value, slot_value shows the written one, so a rounded value would not
        // be seen.
        return i >= 0 && objs.at(i).def.has_actval ? i : -1;
    };
    m_gain = with_actval("posc_ctrl_gain");
    m_delays[0] = with_actval("posc_x_target_time");
    m_delays[1] = with_actval("posc_x_diff_time");
    for (int i : {m_gain, m_delays[0], m_delays[1]})
        if (i >= 0)
            settle(d, i);
}

void PositionLoop::settle(DriveContext& d, int index)
{
    EmuObject& o = d.objects().at(index);
    qint32 internal = o.value[0];
    if (index != m_gain) {
        // A delay counts whole cycles, the nearest to the set value.
        const quint64 set = static_cast<quint32>(o.value[0]);
        // Adding half a cycle rounds to the nearest: 1900 gives (1900 + 625) / 1250 = 2 cycles, so
        // 2500, while 600 gives 0.
        internal = static_cast<qint32>(static_cast<quint32>((set + cycle / 2) / cycle * cycle));
    }
    set_slot_value(o, 0, ValueKind::intern, internal);
}

WriteResult PositionLoop::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || (index != m_gain && index != m_delays[0] && index != m_delays[1]))
        return WriteResult::next();
    set_slot_value(d.objects().at(index), 0, kind, value);
    if (kind == ValueKind::value)
        settle(d, index);
    return WriteResult::done();
}

}  // namespace tvx::emu
