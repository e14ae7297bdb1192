#include "emulator/midtransferreset.h"

namespace tvx::emu {

bool MidTransferReset::on_line(DriveContext& d, const QString& line, qint64 t)
{
    if (m_saves_left > 0 && line.trimmed().toUpper() == QLatin1String("SAVE!")) {
        if (--m_saves_left > 0)
            return false;
        ++m_resets;
        // The firmware stops before it stores or answers: only the line end goes out.
        d.answer(QString(), t, 0, AfterAnswer::reset);
        return true;
    }
    if (m_left <= 0)
        return false;
    const QString head = line.left(3).toUpper();
    if (head != QLatin1String("OR:") && head != QLatin1String("OW:") && head != QLatin1String("OI:"))
        return false;
    if (--m_left > 0)
        return false;
    ++m_resets;
    // Half a line goes out before the firmware stops.
    d.answer(QStringLiteral("O"), t, 0, AfterAnswer::reset);
    return true;
}

}  // namespace tvx::emu
