#pragma once
// Layout pieces that the drive windows share: a control made with its object name, a row of
// caption, input and the green panel with the drive's internal value, and the OK / Cancel /
// Help row.
#include <QLatin1String>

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

// OK, Cancel and Help at the right; the Help button is created hidden where the window shows
// none.
QHBoxLayout* make_button_row(QPushButton* ok, QPushButton* cancel, QPushButton* help);

}  // namespace tvx
