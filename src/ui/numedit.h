#pragma once
// What the numeric edits (Tscrollnumber, TInput32, TInput32i, TInbox) share: the view type of
// the 32-bit family, number texts in the user's locale, the typed-key view of a key event,
// the bold "in step" font, colours and the minimum height of a one-line edit.
#include <QChar>
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>

class QFocusEvent;
class QFont;
class QKeyEvent;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace tvx {

// View of Tscrollnumber, TInput32 and TInput32i: fixed decimals, decimal integer, hexadecimal.
enum class tType { Fraktal, Dezimal, Hex };

namespace numedit {

// The user's decimal separator.
QChar decimal_separator();

// Removes, for each character of `post` in turn, its last occurrence in `text`.
QString strip_post_string(QString text, const QString& post);

// "%.*f" with the user's separator and no thousands separator.
QString fixed_text(int decimals, double value);

// Upper-case hexadecimal without prefix or leading zeros; a negative number gives the 16
// digits of its two's complement.
QString hex_text(std::int64_t value);

// Saturating conversions of a real to a 64-bit integer.
std::int64_t trunc_to_int64(double value);
std::int64_t round_to_int64(long double value);  // halves to even

// Hexadecimal from the first character up to the first non-hex character; an empty text or
// one that starts with another character reads 0. False when it exceeds 32 bits unsigned.
bool read_hex32(const QString& text, double& value);

// A decimal real written with the user's separator (optional sign, digits, one separator,
// optional exponent). False for anything else, an empty text included.
bool parse_real(const QString& text, double& value);
bool parse_real(const QString& text, long double& value);

// Keeps the digits and "-", turns "." and "," into the user's separator, drops the rest;
// an empty result becomes "0".
QString filter_decimal_text(const QString& text);

// The number as a view of the 32-bit family shows it (without the unit text): `decimals`
// fixed decimals, the truncated integer, or the truncated integer in hexadecimal.
QString view_text(tType view, int decimals, double value);

// v brought into [lo, hi]; a value that cannot be compared stays as it is.
template <class T>
T clamp_between(T v, T lo, T hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// The range question's formats in a language (0 German, 2 French, 3 Spanish, else English):
// the decimal and the hexadecimal one, joined by "#".
const QString& range_question_text(int language);

// The language index of the user's language (English without a text server).
int user_language();

// Asks the range question `text` with OK and Abort: true for OK (limit the entry), false for
// Abort, Escape or a box closed otherwise (the entry is dropped). Every numeric input asks
// through here.
bool ask_range_text(const QString& text);

// The range question of an entry outside lo..hi, named by the input's row caption, in the
// program's language: "<caption>: 129 is not in range (1...128)! Limit to 128?". True when
// the user lets it be limited (OK), false for Abort (the entry is dropped).
bool ask_range_limit(QWidget* input, double value, double lo, double hi, int decimals);

// Character sets of the views. The control characters 1 to 12 and 14 to 31 (not CR).
bool is_control_but_cr(QChar ch);
// Those, the digits, "A" to "F" and "a" to "f".
bool is_hex_view_char(QChar ch);
// "+", "-", the digits, the user's separator and every code below 32 except CR.
bool is_fraction_view_char(QChar ch);

// The character a key produces as the control sees it (Enter is CR, Ctrl+letter is its
// control code, Backspace is 8); a null QChar for keys without a character (Delete, arrows).
QChar typed_char(const QKeyEvent* event);
bool is_enter_key(const QKeyEvent* event);
// A key that a window acts on rather than an edit: Escape, Enter, a function key, a key with
// Alt or Ctrl.
bool is_window_key(const QKeyEvent* event);

// Gives `ch` to the line edit's own key handling in place of the event's character.
// `handler` is the base class's keyPressEvent.
void pass_char(QKeyEvent* event, QChar ch, const std::function<void(QKeyEvent*)>& handler);

// A key other than Enter in an edit with a scroll bar (Tscrollnumber, TInbox). Keys without
// a character go to `handler` (the base class's keyPressEvent). A character: when the text
// holds more than 50 characters it is cut (cut_overlong_text) and a blank goes on unfiltered;
// otherwise "." and "," become the user's separator, a character that `valid` refuses is
// dropped (with a beep unless CR or LF), and "a" to "f" go on in upper case.
void type_key(QLineEdit* edit, QKeyEvent* event, const std::function<bool(QChar)>& valid,
              const std::function<void(QKeyEvent*)>& handler);

// Whether losing the focus leaves the control: a box, another window or a popup taking the
// focus does not, nor a click that gives it to the window's frame (a click on a button or a
// spot that takes no focus).
bool leaves_control(const QFocusEvent* event, const QWidget* control);

// After the edit's own focus-in handling: with AutoSelect the whole text is selected when
// the focus did not come with a mouse click (nor back from a box or another window);
// without it nothing is selected.
void select_on_enter(QLineEdit* edit, const QFocusEvent* event, bool autoselect);

// A text longer than 50 characters is cut to 50 and a "0" appended, with a beep; true when
// that happened (the typed character then becomes a blank).
bool cut_overlong_text(QLineEdit* edit);

// The system beep; tests install a handler to observe it (nullptr restores the real beep).
void beep();
void set_beep_handler(std::function<void()> handler);

// Bold font = the shown text is in step with the value.
bool is_bold(const QWidget* widget);
void set_bold(QWidget* widget, bool bold);
// No style at all (not bold, italic, underlined or struck out).
bool font_style_empty(const QWidget* widget);

// Text and background colours of an edit, in every colour group.
QColor text_colour(const QWidget* widget);
void set_text_colour(QWidget* widget, const QColor& colour);
void set_base_colour(QWidget* widget, const QColor& colour);
QColor disabled_text_colour();

// Minimum height of a one-line edit with the given font, plus the bar when shown.
int minimum_height(const QFont& font, bool with_bar);
constexpr int k_bar_height = 17;
// Makes `height` the edit's minimum height and its height.
void fit_height(QLineEdit* edit, int height);

// The horizontal scroll bar inside an edit, along its bottom edge, shown.
QScrollBar* make_inner_bar(QLineEdit* edit);
// Shows or hides it; the text keeps clear of a shown bar.
void show_inner_bar(QLineEdit* edit, QScrollBar* bar, bool shown);
// Places it after a resize of the edit.
void place_inner_bar(QLineEdit* edit, QScrollBar* bar);

// The font the numeric edits start with.
QFont start_font();

}  // namespace numedit
}  // namespace tvx
