#pragma once
// The keyboard of the drive windows as the user expects it of a window of its own: the
// &-letters of the active window act in that window (they win over the buttons of other open
// windows: all MDI windows share the main window, so Qt would find them ambiguous), except the
// letters of the menu bar, which open its menus whatever window is active, with the first item
// active (a button of the window with such a letter gives it up; Enter and Escape still press
// its OK and Cancel),
// Escape presses the window's Cancel, a freshly opened window
// takes the focus in its first input and keeps it when its frame is hidden and shown again,
// and a window that closes gives the activation back to the one the user worked in before.
#include <QChar>
#include <QList>

#include <cstdint>

class QAbstractButton;
class QWidget;

namespace tvx {

// The window's keys: the application-wide handling of the letters (installed once) and
// Escape for this window. The task list calls it for every window it shows.
void attach_window_keys(QWidget* window);

// The window a key press of the user reaches: the window inside the active MDI frame, else
// the top-level window of the focus unless that is the main window with its MDI area.
QWidget* key_window();

// The &-letter of a caption in lower case ("&&" is a plain "&"); null without one.
QChar mnemonic_letter(const QString& text);

// What the &-letter `letter` reaches in `window`: a visible, enabled button, or the partner
// input of a label. Null when the window has none.
QWidget* letter_target(QWidget* window, QChar letter);

// The button Escape presses in `window`: the one marked with set_escape_button, else the
// form's Cancel (`CancelBtn`, whatever its caption says) or a Cancel, Close or Exit button,
// else the form's OK (`OKBtn`) of a window without one of those.
QAbstractButton* cancel_button(QWidget* window);

// Marks the button Escape presses in its window, for a window whose closing button is not
// named Cancel (a window with OK alone).
void set_escape_button(QAbstractButton* button);

// Presses the window's Cancel as Escape does (a stand-in closes); false when it has none.
bool press_cancel(QWidget* window);

// The widgets of `window` that Tab visits (shown, taking the focus by Tab, of no nested
// window), in the order the user reads them: top to bottom and, within a row, left to right,
// the contents of a group before what follows the group.
QList<QWidget*> reading_order(QWidget* window);

// Whether `window` has a control the keys can reach (a window of displays alone has none: the
// keys would rest on its frame).
bool takes_keys(QWidget* window);

// Makes Tab walk through `window` in its reading order, stopping in a group of options only
// on its checked option. The window keys do it again before each Tab, so that controls shown
// or moved meanwhile take their place, and take Tab from the last control round to the first.
void set_reading_tab_order(QWidget* window);

// Puts the focus into the first input of `window` in reading order (a button only when the
// window has no input; of a group of options its checked option), unless the user works in
// another window by now or put the keys on a start or stop of this window (they stay there, or
// nowhere where it went out of reach). The Tab order becomes the reading order.
void focus_first_input(QWidget* window);

// The same with the first of `inputs` that takes the focus.
void focus_first_input(QWidget* window, const QList<QWidget*>& inputs);

// Marks `window` as one that takes keys only once the user clicked into it (a window that
// comes up by itself, the error window, or one whose every control acts on the drive at once,
// the command panel): until then its letters, Escape and its buttons take no key, its Qt
// shortcuts are dropped, and the focus that lands in it otherwise (a window closing, a box
// closing, the main window activated again) goes on to an input of the window in front, else
// to no window. Called again after its captions change.
void take_keys_only_when_clicked(QWidget* window);

// Whether `window` takes keys now: not one marked by take_keys_only_when_clicked that the user
// has not clicked into since.
bool takes_keys_now(const QWidget* window);

// Marks `control` as one that starts, enables or stops something in the drive at once (a
// controller-enable box, a Start, a Stop, a jog button). The keys act on it only where the
// user put them by keyboard (Tab, Shift+Tab, a letter). A click on it acts and takes the focus,
// which stays there (also after a box) while the keys act nowhere there but Tab, Shift+Tab and
// Escape: they never go on to an input that an arrow key would write. A focus that comes to it
// otherwise (the window's activation, a dialog, box or window closing, where the user had not
// put it) goes on to the window's first other input, else to nothing. A click on one that
// starts something first takes the entry still being typed in the window, so it starts with
// what the user sees; one that stops takes nothing first: the stop comes before any question
// about another input.
enum class DriveAction { starts, stops };
void acts_on_drive(QWidget* control, DriveAction kind = DriveAction::starts);
void acts_on_drive(const QList<QWidget*>& controls, DriveAction kind = DriveAction::starts);
// Whether `control` is marked so.
bool is_drive_action(const QWidget* control);
// Marked from what it writes, not from a list kept by hand: the communication processor tells
// of each write a window sends (`owner`, the window's handle); one that starts, enables, jogs or
// stops something in the drive (a command word, a start, a stop) marks the button of that window
// the user last activated (clicked, pressed, Space, its letter) as acting on the drive, a stop
// where the write stops. The keys then leave it unless the user's keys activated it.
void drive_write_sent(const void* owner, const QString& object, std::uint32_t value);

// Gives each of `buttons` an &-letter of its own: in the order given, a button whose letter an
// earlier one has takes the first free letter of its caption (a word's first letter before the
// others). Called after the captions are set, in every language.
void make_letters_unique(const QList<QAbstractButton*>& buttons);

// The &-letters used more than once among the visible buttons and labels of `window`, in
// lower case.
QList<QChar> duplicate_letters(QWidget* window);

}  // namespace tvx
