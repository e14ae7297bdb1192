#pragma once
// Stop controls: the buttons that stop what the drive does (a Stop, Motor Off, the controller
// enable switched off). A stop comes first: it acts the moment the control is pressed (the
// mouse button going down on it, Space, its &-letter, a click by the program), before anything
// the press would otherwise bring about. An entry still being typed in an input (of this window
// or another) is dropped, as Cancel drops it: a range question coming up on the press would
// take the press from the stop, and a value typed before the stop is no value to write behind
// it. The input shows its value as before the typing; nothing of the entry reaches the drive.
//
// And a box's answer never starts anything: a mouse press that a box interrupted (the focus it
// took from an input made that input ask its range question, or another box came up on the
// way) does nothing once the box is answered: no click, no jog, no start. Only a stop control
// still acts then.
#include <functional>

class QAbstractButton;
class QWidget;

namespace tvx {

// Makes `button` a stop control: `stop` runs once per press, as the press begins. With
// `stops_now`, only while that says so (a switch that stops when it is switched off; pressed
// otherwise it is an ordinary control). The button takes the focus when clicked, so the input
// that loses it can tell that a stop took it (numedit::leaves_control).
void make_stop_control(QAbstractButton* button, std::function<void()> stop, std::function<bool()> stops_now = {});

// Whether `w` is a stop control.
bool is_stop_control(const QWidget* w);
// Whether pressing `w` now would stop something.
bool stops_when_pressed(const QWidget* w);

// Installs, once for the program, the filter that voids a mouse press a box interrupted. The
// window keys install it with the first window.
void guard_interrupted_presses();

}  // namespace tvx
