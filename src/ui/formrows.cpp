/*
 * Builds the recurring layout pieces of the drive windows from controls the caller has already
 * made. Columns 0, 1 and 2 of a value row hold caption, input and internal-value panel.
 */
#include "ui/formrows.h"

#include "ui/indicators.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tvx {

TActPanel* make_internal_panel(QLabel* value_label, QWidget* parent)
{
    auto* panel = new TActPanel(parent);
    auto* box = new QHBoxLayout(panel);
    box->setContentsMargins(3, 3, 3, 3);
    // The label moves into the panel, which from now on deletes it as its child.
    value_label->setParent(panel);
    // The value stands on the panel's money green (a limit label fills its own background).
    value_label->setAutoFillBackground(false);
    value_label->setMinimumWidth(90);
    value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(value_label);
    // The row keeps its room while the panel is hidden (not serial, not read yet).
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
    // Starts hidden; the caller shows the panel once there is a value for it.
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

QGridLayout* make_grid(QWidget* box, std::initializer_list<TGridRow> rows, int stretch)
{
    auto* grid = new QGridLayout(box);
    int r = 0;
    for (const TGridRow& row : rows) {
        int c = 0;
        for (const TGridCell& cell : row) {
            if (cell.widget)
                grid->addWidget(cell.widget, r, c, 1, cell.span);
            // An empty cell still moves on by its span: after a cell of span 1 and an empty one of
            // span 2, the next control stands in column 3.
            c += cell.span;
        }
        ++r;
    }
    grid->setColumnStretch(stretch, 1);
    return grid;
}

QHBoxLayout* make_button_row(QPushButton* ok, QPushButton* cancel, QPushButton* help)
{
    // Made without a parent, so the caller has to add the row to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    if (help)
        row->addWidget(help);
    // Enter in a dialog then presses OK.
    ok->setDefault(true);
    return row;
}

}  // namespace tvx
