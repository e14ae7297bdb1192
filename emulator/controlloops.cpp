/*
 * Keeps the internal values of controller gains and time constants in step with their set values.
 * bind() collects the gain and time pairs that the profile offers; set-value writes and restart or
 * init events then end in settle(), which rounds the gain, derives the shortest time constant from
 * it and works out the internal time last. The derived limit lives in the time object's own
 * definition, where clamp_to() picks it up.
 */
#include "emulator/controlloops.h"

#include "emulator/plainobjects.h"

#include <algorithm>

namespace tvx::emu {

namespace {

// Limits are compared as unsigned 32-bit numbers, so a stored pattern of -1 counts as 4294967295
// and not as a value below zero.
qint32 clamp_to(const EmuObjectSpec& s, qint64 v)
{
    if (s.has_min)
        v = std::max<qint64>(v, static_cast<quint32>(s.min));
    if (s.has_max)
        v = std::min<qint64>(v, static_cast<quint32>(s.max));
    return static_cast<qint32>(v);
}

// The nearest multiple of `step`.
qint64 nearest(qint64 v, qint64 step) { return (v + step / 2) / step * step; }

}  // namespace

// Rounds up, so the result is not shorter than the gain demands: a gain of 131072 (2.0) gives
// 1000, which holds for a cycle of 625 but is raised to 1250 for a cycle of 1250.
qint32 ControlLoops::shortest_time(qint32 gain, qint32 cycle)
{
    const qint64 g = static_cast<quint32>(gain);
    return static_cast<qint32>(std::max<qint64>(cycle, (g * time_per_gain + 65535) / 65536));
}

void ControlLoops::bind(DriveContext& d)
{
    m_loops.clear();
    ObjectTable& objs = d.objects();
    const struct {
        const char* gain;
        const char* time;
        qint32 cycle;
    } loops[] = {
        {"currc_ctrl_gain_q", "currc_ctrl_time_q", current_cycle},
        {"currc_ctrl_gain_d", "currc_ctrl_time_d", current_cycle},
        {"spdc_ctrl_gain", "spdc_ctrl_time", speed_cycle},
        {nullptr, "ssel_time_c_n_act_filter", speed_cycle},
    };
    for (const auto& l : loops) {
        Loop loop;
        loop.cycle = l.cycle;
        loop.time = objs.find(QLatin1String(l.time));
        loop.gain = l.gain ? objs.find(QLatin1String(l.gain)) : -1;
        // Only objects the drive keeps an internal value of take part.
        if (loop.time < 0 || !objs.at(loop.time).def.has_actval || (l.gain && (loop.gain < 0 || !objs.at(loop.gain).def.has_actval)))
            continue;
        // Taken before settle() overwrites def.min with the run-time limit; without this copy a
        // smaller gain could not bring the limit down again.
        loop.base_min = objs.at(loop.time).def.min;
        objs.at(loop.time).def.restrict = true;
        if (loop.gain >= 0)
            objs.at(loop.gain).def.restrict = true;
        m_loops.push_back(loop);
        settle(d, loop, true);
    }
}

void ControlLoops::settle(DriveContext& d, const Loop& loop, bool gain_changed)
{
    ObjectTable& objs = d.objects();
    EmuObject& t = objs.at(loop.time);
    qint32 shortest = std::max(loop.cycle, loop.base_min);
    if (loop.gain >= 0) {
        EmuObject& g = objs.at(loop.gain);
        if (gain_changed)
            set_slot_value(g, 0, ValueKind::intern, clamp_to(g.def, nearest(static_cast<quint32>(g.value[0]), gain_step)));
        // The limit follows the rounded gain, not the set one; a write of the time constant reuses
        // the rounding already stored.
        shortest = std::max(shortest, shortest_time(g.intern[0], loop.cycle));
    }
    // The drive's run-time lower limit of the time constant.
    t.def.has_min = true;
    t.def.min = shortest;
    const qint64 set = static_cast<quint32>(t.value[0]);
    qint32 internal = 0;
    // With a limit of 1000 and a cycle of 625, a set time of 900 gives 0 and 1100 gives 1250.
    // Rounding can land below the limit (1500 becomes 1250 under a limit of 1400); clamp_to()
    // lifts it back.
    if (set != 0 && set >= shortest)
        internal = clamp_to(t.def, nearest(set, loop.cycle));
    set_slot_value(t, 0, ValueKind::intern, internal);
}

WriteResult ControlLoops::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    for (const Loop& loop : m_loops) {
        if (index != loop.gain && index != loop.time)
            continue;
        // Stored first, because settle() works from the slots and not from the written value.
        set_slot_value(d.objects().at(index), 0, kind, value);
        if (kind == ValueKind::value)
            settle(d, loop, index == loop.gain);
        return WriteResult::done();
    }
    return WriteResult::next();
}

void ControlLoops::on_event(DriveContext& d, DriveEvent event, qint64)
{
    if (event != DriveEvent::restart && event != DriveEvent::init)
        return;
    // The values come back (from the save, or the start values) after this model hears the
    // event: the limits and internal values follow from those values.
    ObjectTable& objs = d.objects();
    for (const Loop& loop : m_loops) {
        for (const int i : {loop.gain, loop.time}) {
            if (i < 0)
                continue;
            EmuObject& o = objs.at(i);
            o.value[0] = event == DriveEvent::restart ? o.saved[0] : o.def.start;
        }
        settle(d, loop, true);
        // What the plain objects bring back is what this model worked out.
        for (const int i : {loop.gain, loop.time})
            if (i >= 0 && event == DriveEvent::restart)
                objs.at(i).saved_intern[0] = objs.at(i).intern[0];
    }
}

}  // namespace tvx::emu
