#include "setup/setuprows.h"

#include "ui/indicators.h"

#include <QLabel>

namespace tvx {

bool show_time_constant(const TTimeConstantRow& row, std::optional<std::uint32_t> internal, std::uint32_t set, bool expert)
{
    const bool shown = !internal || *internal != 0 || set != 0;
    const bool unrealised = internal && *internal == 0 && set != 0;
    row.caption->setVisible(shown);
    row.input->setVisible(shown);
    row.panel->setVisible(shown && expert);
    const QColor colour = unrealised ? QColor(255, 0, 0) : QColor(0, 0, 0);
    row.internal->set_isInsideColor(colour);
    row.internal->set_isOutsideColor(colour);
    row.warning->setVisible(unrealised);
    return internal ? *internal != 0 : set != 0;
}

}  // namespace tvx
