#pragma once
// Layout pieces that the drive windows share: a control made with its object name, a row of
// caption, input and the green panel with the drive's internal value, and the OK / Cancel /
// Help row.
#include <QLatin1String>

#include <initializer_list>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tvx {

class TActPanel;

// A control of type W in `parent`, with the object name the tests and the caption tables use.
template <class W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A green panel around the label that shows an internal value.
TActPanel* make_internal_panel(QLabel* value_label, QWidget* parent);

// Caption, input and internal-value panel in one row of a grid.
void add_value_row(QGridLayout* grid, int row, QLabel* caption, QWidget* input, TActPanel* panel);

// One cell of a grid row: a control (nullptr leaves the cell empty) and the columns it spans.
struct TGridCell {
    QWidget* widget = nullptr;
    int span = 1;
};
using TGridRow = std::initializer_list<TGridCell>;

// The layout of `box`: a grid of the rows, cells left to right, the column `stretch` taking
// the room that is left.
QGridLayout* make_grid(QWidget* box, std::initializer_list<TGridRow> rows, int stretch = 1);

// OK, Cancel and Help at the right; the Help button is created hidden where the window shows
// none.
QHBoxLayout* make_button_row(QPushButton* ok, QPushButton* cancel, QPushButton* help);

}  // namespace tvx
