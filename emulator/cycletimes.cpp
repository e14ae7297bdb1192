/*
 * Derives three cycle times as chained products of a base time and three factors, and keeps two
 * views of them. Reads of the set value multiply the present inputs afresh, while internal reads
 * come from m_in_force, which changes only at init and restart. A written factor therefore shows
 * in the products at once but reaches the internal values only if it is saved before a restart.
 */
#include "emulator/cycletimes.h"

#include <algorithm>

namespace tvx::emu {

namespace {

// The order must match the Slot enumeration, since bind() uses the slot number as index.
const char* const k_names[CycleTimes::count] = {
    "currc_cyc_time_currc", "currc_cyc_time_spdc", "currc_cyc_time_posc", "currc_cyc_time_ipo",
    "currc_cyc_fact_spdc",  "currc_cyc_fact_posc", "currc_cyc_fact_ipo",
};

qint32 to_word(quint64 x) { return static_cast<qint32>(static_cast<quint32>(std::min<quint64>(x, 0xFFFFFFFFull))); }

}  // namespace

// Inputs 625, 2, 2 and 4 give 1250, 2500 and 10000. Each product is cut to 32 bits before the next
// multiplication, so the 64-bit arithmetic cannot overflow.
std::array<qint32, CycleTimes::count> CycleTimes::products(qint32 ti_raw, qint32 fs, qint32 fp, qint32 fi)
{
    const auto u = [](qint32 v) { return static_cast<quint64>(static_cast<quint32>(v)); };
    std::array<qint32, count> r{};
    r[ti] = ti_raw;
    r[fact_spdc] = fs;
    r[fact_posc] = fp;
    r[fact_ipo] = fi;
    r[tn] = to_word(u(ti_raw) * u(fs));
    r[tx] = to_word(u(static_cast<qint32>(r[tn])) * u(fp));
    r[tp] = to_word(u(static_cast<qint32>(r[tx])) * u(fi));
    return r;
}

int CycleTimes::slot_of(int index) const
{
    // Missing objects are held as -1 and must not match.
    if (index < 0)
        return -1;
    for (int s = 0; s < count; ++s)
        if (m_index[static_cast<std::size_t>(s)] == index)
            return s;
    return -1;
}

void CycleTimes::put_in_force(const std::array<qint32, 4>& in)
{
    m_in_force = products(in[0], in[1], in[2], in[3]);
}

void CycleTimes::bind(DriveContext& d)
{
    ObjectTable& objs = d.objects();
    for (int s = 0; s < count; ++s)
        m_index[static_cast<std::size_t>(s)] = objs.find(QString::fromLatin1(k_names[s]));
    // Puts the start values in force; the indices have to be known by then.
    on_event(d, DriveEvent::init, 0);
}

bool CycleTimes::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    const int s = slot_of(index);
    if (s < 0)
        return false;
    if (kind == ValueKind::intern) {
        *value = m_in_force[static_cast<std::size_t>(s)];
        return true;
    }
    if (kind != ValueKind::value || (s != tn && s != tx && s != tp))
        return false;  // ti and the factors keep what was written
    ObjectTable& objs = d.objects();
    const auto set = [&](Slot slot) {
        const int i = m_index[slot];
        // A missing input counts as 0 and makes the products that depend on it 0.
        return i >= 0 ? objs.at(i).value[0] : 0;
    };
    *value = products(set(ti), set(fact_spdc), set(fact_posc), set(fact_ipo))[static_cast<std::size_t>(s)];
    return true;
}

// Save and reset leave the times in force unchanged.
void CycleTimes::on_event(DriveContext& d, DriveEvent event, qint64)
{
    ObjectTable& objs = d.objects();
    const auto take = [&](Slot slot, bool saved) -> qint32 {
        const int i = m_index[slot];
        if (i < 0)
            return 0;
        return saved ? objs.at(i).saved[0] : objs.at(i).def.start;
    };
    // The plain objects bring the saved values back after this model heard the restart.
    if (event == DriveEvent::restart)
        put_in_force({take(ti, true), take(fact_spdc, true), take(fact_posc, true), take(fact_ipo, true)});
    else if (event == DriveEvent::init)
        put_in_force({take(ti, false), take(fact_spdc, false), take(fact_posc, false), take(fact_ipo, false)});
}

}  // namespace tvx::emu
