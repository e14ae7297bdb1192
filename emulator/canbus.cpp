/*
 * Derives the CAN node number from stored parameters and live inputs, and guards writes while a
 * protocol is active. bind() resolves the object names to indexes, which the other methods address
 * through Obj. stored() takes a value straight from the object table, while input() asks the
 * drive. offset() combines the inputs under m_options_in_force, which a write to can_options
 * leaves alone until a restart or init event.
 */
#include "emulator/canbus.h"

#include <algorithm>

namespace tvx::emu {

namespace {

// The order must match enum Obj, since bind() uses one counter for both.
constexpr const char* k_names[] = {"can_options", "can_comm_active", "can_baudrate",   "can_node_id_base",
                                   "can_node_id_offset", "can_node_id", "rs232_stat_sum", "commh_ctrlenab_log",
                                   "ioh_din",     "ioh_pins_used",   "rs232_kommando"};
constexpr quint32 k_stat_output_stage = 1u << 14;
constexpr qint32 k_enable_by_can = 2;
constexpr qint32 k_cmd_disable = 2;

}  // namespace

void CanBus::bind(DriveContext& d)
{
    for (int i = 0; i < o_count; ++i)
        m_index[static_cast<std::size_t>(i)] = d.objects().find(QString::fromLatin1(k_names[i]));
    // Until the first restart or init event, the options stored at binding count as those the
    // drive started with.
    m_options_in_force = static_cast<quint32>(stored(d, o_options));
}

qint32 CanBus::stored(DriveContext& d, Obj o) const
{
    const int i = m_index[static_cast<std::size_t>(o)];
    return i >= 0 ? d.objects().at(i).value[0] : 0;
}

qint32 CanBus::input(DriveContext& d, Obj o) const
{
    // Through the models: the running drive answers the live inputs and status bits.
    const int i = m_index[static_cast<std::size_t>(o)];
    qint32 v = 0;
    // An object that is absent or cannot be read counts as 0, that is, as no bits set.
    if (i < 0 || !d.read(i, 0, ValueKind::value, &v))
        return 0;
    return v;
}

qint32 CanBus::offset(DriveContext& d) const
{
    qint32 n = 0;
    if (m_options_in_force & k_opt_din) {
        const auto din = static_cast<quint32>(input(d, o_din));
        const bool pins_as_din = (static_cast<quint32>(input(d, o_pins)) & 0xFu) != 0;
        // With ioh_din at 0x25 the low nibble adds 5; otherwise bits 4 and 5 add 2.
        n += static_cast<qint32>(pins_as_din ? din & 0xFu : (din >> 4) & 0x3u);
    }
    if (m_options_in_force & k_opt_ain1)
        n += m_ain1;
    return n;
}

bool CanBus::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (index < 0 || kind == ValueKind::saved)
        return false;
    if (index == m_index[o_offset]) {
        *value = offset(d);
        return true;
    }
    // A base of 120 with an offset of 15 reads as 127, and a sum of 0 reads as 1.
    if (index == m_index[o_node]) {
        *value = std::clamp(stored(d, o_base) + offset(d), k_node_min, k_node_max);
        return true;
    }
    // The parameters' internal values are what was written; the options' effect waits for the
    // restart (options_in_force).
    for (Obj o : {o_options, o_active, o_baud, o_base})
        if (index == m_index[o]) {
            *value = stored(d, o);
            return true;
        }
    return false;
}

WriteResult CanBus::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || kind != ValueKind::value)
        return WriteResult::next();
    if ((index == m_index[o_baud] || index == m_index[o_base]) && stored(d, o_active) != 0 &&
        value != d.objects().at(index).value[0])
        return WriteResult::refuse(rc_write_protected);
    // The new 0 is not stored yet, so stored() still gives the protocol being switched off; when 0
    // is already stored, the block is skipped.
    if (index == m_index[o_active] && value == 0 && stored(d, o_active) != 0) {
        const bool stage_on = (static_cast<quint32>(input(d, o_stat)) & k_stat_output_stage) != 0;
        // The drive was enabled through CAN: without the bus it takes the output stage off.
        if (stage_on && input(d, o_enab_log) == k_enable_by_can && m_index[o_cmd] >= 0)
            d.write(m_index[o_cmd], 0, ValueKind::value, k_cmd_disable);
    }
    return WriteResult::next();
}

void CanBus::on_event(DriveContext& d, DriveEvent event, qint64)
{
    const int i = m_index[o_options];
    if (i < 0)
        return;
    // The plain objects bring the saved values back after this model heard the event.
    if (event == DriveEvent::restart)
        m_options_in_force = static_cast<quint32>(d.objects().at(i).saved[0]);
    else if (event == DriveEvent::init)
        m_options_in_force = static_cast<quint32>(d.objects().at(i).def.start);
}

}  // namespace tvx::emu
