#pragma once
// What the actual-value windows share: a value field that never shows only the last digits of a
// number, and the I²t gauges with their latch.
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace tvx {

// Shows a value in a value field: `text` as formatted, or, when that is wider than the field
// (a huge value, or many decimals after a parameter download), the value with as many
// significant digits as fit and then `unit`, so that the field never shows only the last
// digits of a number.
void show_number(QLabel* label, const QString& text, double value, const QString& unit);

// An I²t level (drive units of unit kind 5) as a percentage on a gauge: red from 100 % until
// the load is back at 0 % (the latch), blue otherwise.
void show_iit(QProgressBar* gauge, bool& latch, std::uint32_t level);

// The display formats of speed and position ("%6.<decimals>f <unit>") and their units, from the
// units service (empty without one).
struct TValueFormats {
    QString speed, pos, speed_unit, pos_unit;
    static TValueFormats from_units();
};

}  // namespace tvx
