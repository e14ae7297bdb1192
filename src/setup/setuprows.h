#pragma once
// Layout pieces that the setup windows share: those of every drive window (value row with the
// internal-value panel, button row: ui/formrows.h) and the rule by which the controller windows
// show a time constant that the drive may not realise with the present gain.
#include "ui/formrows.h"

#include <cstdint>
#include <optional>

class QLabel;
class QWidget;

namespace tvx {

class TActPanel;
class TLabelLimit;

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
// An internal value the drive did not give (`internal` empty) tells neither: the row shows,
// without the warning, and the set value alone says whether the time constant is in effect.
// Applies the rule; true when the time constant is in effect (the controller works as PI).
bool show_time_constant(const TTimeConstantRow& row, std::optional<std::uint32_t> internal, std::uint32_t set, bool expert);

}  // namespace tvx
