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
// way) does nothing once the box is answered, however it was answered (a key, a click on any of
// its buttons, its close box): no click, no jog, no start. Only a stop control still acts then.
// A button drawn pressed when a box comes up is let go (the mouse's release goes to the box).
//
// A stop waits on nothing the program does not know: while anything may move (the status word
// unknown or showing the output stage on, a job started since the drive last gave its status, a
// stop or a job's end stop owed), a stop control that would stop when pressed stays enabled,
// whatever its window's own enabling says. A label whose buddy is a stop control is its caption
// and is drawn enabled or disabled with it (windows leave such a label's state alone).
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

// Whether the drive may be moving as far as the program knows: a status word it did not give
// (or none yet), the output stage on, a start written since the drive last gave its status, or a
// stop or a job's end stop owed by the communication processor. Not knowing is "may move".
bool drive_may_move();
// The communication processor sent a write that starts something in the drive / the drive gave
// its status word (what drive_may_move learns besides the status register).
void note_motion_started();
void note_status_given();
// Gives every stop control that must act now its enabled state back (also run on a timer while
// one is kept enabled against its window, so a status that becomes unknown reaches it at once).
void keep_stops_enabled();

}  // namespace tvx
