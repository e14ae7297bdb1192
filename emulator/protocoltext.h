#pragma once
// Helpers for the drive's line syntax that the protocol and the models share.
#include <QString>

namespace tvx::emu {

// Up to `max_digits` hexadecimal digits; false for anything else.
inline bool parse_hex(const QString& text, quint32* value, int max_digits = 8)
{
    if (text.isEmpty() || text.size() > max_digits)
        return false;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    *value = v;
    return true;
}

// An address as the drive echoes it: four upper-case hexadecimal digits.
inline QString adr4(quint32 a) { return QString::number(a, 16).toUpper().rightJustified(4, QLatin1Char('0')); }

}  // namespace tvx::emu
