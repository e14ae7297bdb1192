#pragma once
// Layout pieces that the setup windows share: a row of caption, input and the green panel with
// the drive's internal value; the OK / Cancel / Help row (ui/buttonrow.h); and the rule by
// which the controller windows show a time constant that the drive may not realise with the
// present gain.
#include "ui/buttonrow.h"

#include <QString>

#include <cstdint>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tvx {

class TActPanel;
class TLabelLimit;

// A green panel around the label that shows an internal value.
TActPanel* make_internal_panel(QLabel* value_label, QWidget* parent);

// Caption, input and internal-value panel in one row of a grid.
void add_value_row(QGridLayout* grid, int row, QLabel* caption, QWidget* input, TActPanel* panel);

// The time constant of a controller as the drive works with it: `internal` not 0, it works;
// 0 while the set value is not, the drive cannot realise it with the present gain (shown in
// red, with the warning); both 0, the integral part is off and the time constant is hidden.
struct TTimeConstantRow {
    QLabel* caption = nullptr;
    QWidget* input = nullptr;
    TActPanel* panel = nullptr;
    TLabelLimit* internal = nullptr;
    QLabel* warning = nullptr;
};
// Applies the rule; true when the time constant is in effect (the controller works as PI).
bool show_time_constant(const TTimeConstantRow& row, std::uint32_t internal, std::uint32_t set, bool expert);

}  // namespace tvx
