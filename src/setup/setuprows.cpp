#include "setup/setuprows.h"

#include "ui/indicators.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tvx {

TActPanel* make_internal_panel(QLabel* value_label, QWidget* parent)
{
    auto* panel = new TActPanel(parent);
    // The setup windows show the drive's internal values on green.
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
    panel->setPalette(p);
    auto* box = new QHBoxLayout(panel);
    box->setContentsMargins(3, 3, 3, 3);
    value_label->setParent(panel);
    // The value stands on the panel's green (a limit label fills its own background).
    value_label->setAutoFillBackground(false);
    value_label->setMinimumWidth(90);
    value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(value_label);
    // The row keeps its room while the panel is hidden (not serial, not read yet).
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
    panel->setVisible(false);
    return panel;
}

void add_value_row(QGridLayout* grid, int row, QLabel* caption, QWidget* input, TActPanel* panel)
{
    grid->addWidget(caption, row, 0);
    grid->addWidget(input, row, 1);
    if (panel)
        grid->addWidget(panel, row, 2);
}

bool show_time_constant(const TTimeConstantRow& row, std::uint32_t internal, std::uint32_t set, bool expert)
{
    const bool shown = internal != 0 || set != 0;
    const bool unrealised = internal == 0 && set != 0;
    row.caption->setVisible(shown);
    row.input->setVisible(shown);
    row.panel->setVisible(shown && expert);
    const QColor colour = unrealised ? QColor(255, 0, 0) : QColor(0, 0, 0);
    row.internal->set_isInsideColor(colour);
    row.internal->set_isOutsideColor(colour);
    row.warning->setVisible(unrealised);
    return internal != 0;
}

}  // namespace tvx
