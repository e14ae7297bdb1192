#pragma once
// The OK / Cancel / Help row at the foot of the drive windows.
class QHBoxLayout;
class QPushButton;

namespace tvx {

// OK, Cancel and Help at the right, OK the default button; no Help button where `help` is
// nullptr (a window that shows none creates it hidden).
QHBoxLayout* make_button_row(QPushButton* ok, QPushButton* cancel, QPushButton* help);

}  // namespace tvx
