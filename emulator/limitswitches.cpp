/*
 * Lays the two switch states over the stored status word at each read and leaves the stored word
 * unchanged.
 */
#include "emulator/limitswitches.h"

#include "emulator/plainobjects.h"

namespace tvx::emu {

void LimitSwitches::bind(DriveContext& d) { m_stat = d.objects().find(QStringLiteral("rs232_stat_sum")); }

bool LimitSwitches::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (index != m_stat || m_stat < 0 || kind == ValueKind::saved)
        return false;
    auto w = static_cast<quint32>(slot_value(d.objects().at(m_stat), 0, kind));
    // Stored bits 2 and 3 are dropped, so an inactive switch reads 0.
    w &= ~0xCu;
    if (m_active[0])
        w |= 0x4u;
    if (m_active[1])
        w |= 0x8u;
    *value = static_cast<qint32>(w);
    return true;
}

}  // namespace tvx::emu
