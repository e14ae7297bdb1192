/*
 * Works out the digital output word each time it is read, from the live status word and the two
 * function codes, so the levels follow the status without a tick or an event. bind() has to run
 * first, because it looks up the table indices that on_read() compares against. on_read() returns
 * false for what it does not answer, which hands the read to the next model.
 */
#include "emulator/digitaloutputs.h"

#include "emulator/plainobjects.h"

namespace tvx::emu {

namespace {

constexpr quint32 k_stat_target_reached = 1u << 5;
constexpr quint32 k_stat_stage = (1u << 14) | (1u << 15);
constexpr quint32 k_stat_error = 1u << 17;

}  // namespace

void DigitalOutputs::bind(DriveContext& d)
{
    m_dout = d.objects().find(QStringLiteral("ioh_dout_data"));
    m_func = d.objects().find(QStringLiteral("ioh_dout2_1_func"));
    m_stat = d.objects().find(QStringLiteral("rs232_stat_sum"));
    m_can = d.objects().find(QStringLiteral("can_comm_active"));
}

bool DigitalOutputs::function_level(quint32 code, quint32 stat, int n) const
{
    switch (code) {
    case f_off: return false;
    case f_on: return true;
    case f_stage_active: return (stat & k_stat_stage) == k_stat_stage;
    case f_target_reached: return (stat & k_stat_target_reached) != 0;
    case f_course_program: return m_course[n == 1 ? 0 : 1];
    case f_collective_error: return (stat & k_stat_error) != 0;
    default: return false;  // functions this drive does not simulate stay low
    }
}

quint32 DigitalOutputs::levels(DriveContext& d)
{
    // The status word as the line reads it, with the live bits of the other models.
    qint32 raw = 0;
    const quint32 stat = m_stat >= 0 && d.read(m_stat, 0, ValueKind::value, &raw) ? static_cast<quint32>(raw) : 0u;
    const quint32 func = m_func >= 0 ? static_cast<quint32>(slot_value(d.objects().at(m_func), 0, ValueKind::value)) : 0u;
    // Example: status 0xC000 (stage on, no error) with function word 0x0601 gives DOUT1 code 6,
    // low, and DOUT2 code 1, high, so the word is 0xD.
    quint32 word = 0;
    if (!(stat & k_stat_error))
        word |= 1u << 0;
    if (function_level((func >> 8) & 0xFFu, stat, 1))
        word |= 1u << 1;
    if (function_level(func & 0xFFu, stat, 2))
        word |= 1u << 2;
    if ((stat & k_stat_stage) == k_stat_stage)
        word |= 1u << 3;
    return word;
}

bool DigitalOutputs::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    // An object the table lacks has a negative member here, which a negative index must not match.
    if (index < 0 || kind == ValueKind::saved)
        return false;
    if (index == m_dout && kind == ValueKind::value) {
        *value = static_cast<qint32>(levels(d));
        return true;
    }
    if (index == m_can && kind == ValueKind::intern) {
        *value = slot_value(d.objects().at(m_can), 0, ValueKind::value);
        return true;
    }
    return false;
}

}  // namespace tvx::emu
