/*
 * Answers reads of the internal value of three brake delays with the stored value rounded in steps
 * of k_cycle.
 */
#include "emulator/brakedelays.h"

#include <algorithm>

namespace tvx::emu {

void BrakeDelays::bind(DriveContext& d)
{
    ObjectTable& objs = d.objects();
    m_objects = {objs.find(QStringLiteral("seqc_brake_unlock_time")), objs.find(QStringLiteral("seqc_brake_lock_time")),
                 objs.find(QStringLiteral("seqc_auto_brake_time"))};
}

bool BrakeDelays::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (kind != ValueKind::intern || index < 0 || std::find(m_objects.begin(), m_objects.end(), index) == m_objects.end())
        return false;
    // The 64-bit type keeps the added half cycle from overflowing; 14999 gives 10000 and 15000
    // gives 20000.
    const qint64 set = d.objects().at(index).value[0];
    *value = static_cast<qint32>((set + k_cycle / 2) / k_cycle * k_cycle);
    return true;
}

}  // namespace tvx::emu
