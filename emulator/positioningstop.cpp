/*
 * Watches writes to two objects, turns them into halts of the motion and passes each write on so
 * that it is still stored. bind must run first, as it looks up the indices that on_write compares.
 */
#include "emulator/positioningstop.h"

#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"

namespace tvx::emu {

void PositioningStop::bind(DriveContext& d)
{
    m_word = d.objects().find(QStringLiteral("pos_kom_stat"));
    m_cmd = d.objects().find(QStringLiteral("rs232_kommando"));
    m_stops = 0;
}

WriteResult PositioningStop::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    // An object that was not found leaves -1 in its index, which a negative index must not match.
    if (index < 0 || kind != ValueKind::value)
        return WriteResult::next();
    const auto word = static_cast<quint32>(value);
    if (index == m_word && (word & stop_bit)) {
        ++m_stops;
        if (m_course)
            m_course->stop();
        if (m_motion)
            m_motion->halt(d);
    } else if (index == m_cmd && (word & 0xFFFFu) == cmd_end_sequence) {
        if (m_motion)
            m_motion->halt(d);
    }
    // The plain store keeps the word; the command word goes on to the other models.
    return WriteResult::next();
}

}  // namespace tvx::emu
