/*
 * Gives numeric entry fields their common behaviour: turning text into numbers and back, filtering
 * keys, asking about values out of range, judging focus changes and setting fonts, colours and
 * sizes. A key press handled by type_key gets its character from typed_char, is corrected or
 * refused, and goes through pass_char to the edit's own handler. Typing, parsing and filtering
 * share decimal_separator, so a typed separator is one the parser accepts. The beep handler is the
 * only setting kept between calls.
 */
#include "ui/numedit.h"

#include "core/formatter.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/driveinput.h"
#include "ui/rowcaption.h"
#include "ui/sprachserver.h"
#include "ui/stopcontrols.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tvx::numedit {

namespace {

std::function<void()> g_beep;

// Checks the shape of a real written with "." and hands the digits to from_chars, which
// does not depend on the C library's locale.
template <class T>
bool parse_real_t(const QString& text, T& value)
{
    const QChar sep = decimal_separator();
    QString s = text.trimmed();
    if (sep != QLatin1Char('.')) {
        // With a "," locale a "." is refused rather than read as a separator: "1,5" gives 1.5, but
        // "1.5" fails. A second separator, as in "1,2,3", ends the scan early and fails at the end
        // check.
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(sep, QLatin1Char('.'));
    }
    int i = 0;
    const int n = static_cast<int>(s.size());
    // The bounds test inside lets the scanning loops run up to the end of the text without a check
    // of their own.
    auto digit = [&](int k) { return k < n && s[k] >= QLatin1Char('0') && s[k] <= QLatin1Char('9'); };
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const int sign_end = i;
    int mantissa_digits = 0;
    while (digit(i)) { ++i; ++mantissa_digits; }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (digit(i)) { ++i; ++mantissa_digits; }
    }
    // Digits on either side of the separator are enough, so "5." and ".5" pass, while ".", "-" and
    // an empty text fail.
    if (mantissa_digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    // Leftover characters such as the "a" of "12a" refuse the whole text. Past this point at least
    // one digit was found, so s[0] below exists.
    if (i != n)
        return false;
    // from_chars takes no "+" sign.
    std::string bytes = s.mid(s[0] == QLatin1Char('+') ? sign_end : 0).toStdString();
    T v{};
    const auto [ptr, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), v);
    // A number too large for T, such as 1e999 for a double, ends here. `value` is written only on
    // success, so the caller's number survives a failure.
    if (ec != std::errc() || ptr != bytes.data() + bytes.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace

QChar decimal_separator()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p.at(0);
}

// Works character by character, not on a whole suffix: "12 mm" with post " mm" becomes "12mm",
// "12m", then "12". A character that is not found is skipped, so a half-deleted unit still goes.
QString strip_post_string(QString text, const QString& post)
{
    for (const QChar c : post) {
        const auto at = text.lastIndexOf(c);
        if (at >= 0)
            text.remove(at, 1);
    }
    return text;
}

QString fixed_text(int decimals, double value) { return Format(QStringLiteral("%.*f"), decimals, value); }

QString hex_text(std::int64_t value) { return QString::number(static_cast<quint64>(value), 16).toUpper(); }

// Drops the fraction towards zero, so -3.7 gives -3. NaN must be caught first: it fails both limit
// comparisons and would reach a cast that is undefined for it.
std::int64_t trunc_to_int64(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The limit is 2^63, which a double holds exactly, while the largest 64-bit integer is one
    // less and has no exact double. Hence ">=" here, but "<" below, where -2^63 itself still fits.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (t < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

std::int64_t round_to_int64(long double value)
{
    if (std::isnan(value))
        return 0;
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    const long double r = std::nearbyint(value);
    if (r >= 9223372036854775808.0L)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0L)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Reading stops at the first non-hex character, so "1F h" gives 1 * 16 + 15 = 31, and "0x10" gives
// 0 because it stops at the "x".
bool read_hex32(const QString& text, double& value)
{
    std::uint64_t n = 0;
    for (const QChar c : text) {
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) d = c.unicode() - 'A' + 10;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) d = c.unicode() - 'a' + 10;
        else break;
        n = n * 16 + static_cast<std::uint64_t>(d);
        // Testing after every digit keeps `n` far from overflowing its 64 bits. "FFFFFFFF" passes;
        // "100000000" fails and leaves `value` unchanged.
        if (n > 0xFFFFFFFFull)
            return false;
    }
    value = static_cast<double>(n);
    return true;
}

bool parse_real(const QString& text, double& value) { return parse_real_t(text, value); }
bool parse_real(const QString& text, long double& value) { return parse_real_t(text, value); }

// Filters characters, not the shape of the number: "1-2" comes through unchanged, and parse_real
// would still refuse it.
QString filter_decimal_text(const QString& text)
{
    const QChar sep = decimal_separator();
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            out += sep;
        else if (c == QLatin1Char('-'))
            out += c;
    }
    if (out.isEmpty())
        out = QStringLiteral("0");
    return out;
}

// The integer views truncate and do not round: 2.9 shows as "2", and 255.9 in hexadecimal as "FF".
QString view_text(tType view, int decimals, double value)
{
    switch (view) {
    case tType::Fraktal: return fixed_text(decimals, value);
    case tType::Dezimal: return QString::number(trunc_to_int64(value));
    case tType::Hex: return hex_text(trunc_to_int64(value));
    }
    return {};
}

// Each translation must keep the order value, low, high, limit, because the arguments are passed
// by position. In the decimal half each "%.*f" also takes the number of decimals before its value.
// The strings are static, so the returned reference stays valid.
const QString& range_question_text(int language)
{
    static const QString german = QStringLiteral(
        ": %.*f ist nicht im Bereich (%.*f...%.*f)! Begrenzen auf %.*f?#: 0x%x ist nicht im Bereich (0x%x...0x%x)! Begrenzen auf 0x%x?");
    static const QString french = QStringLiteral(
        ": %.*f n'est pas dans la gamme (%.*f...%.*f)! Limiter à %.*f?#: 0x%x n'est pas dans la gamme (0x%x...0x%x)! Limiter à 0x%x?");
    static const QString spanish = QStringLiteral(
        ": %.*f no está en gama (%.*f...%.*f)! Limit to %.*f?#: 0x%x no está en gama (0x%x...0x%x)! Limit to 0x%x?");
    static const QString english = QStringLiteral(
        ": %.*f is not in range (%.*f...%.*f)! Limit to %.*f?#: 0x%x is not in range (0x%x...0x%x)! Limit to 0x%x?");
    switch (language) {
    case 0: return german;
    case 2: return french;
    case 3: return spanish;
    default: return english;
    }
}

int user_language()
{
    if (TGlob* g = glob(); g && g->sprachserver)
        return g->sprachserver->language_index();
    // Index 1 has no case of its own in range_question_text and falls to its English default.
    return 1;
}

bool ask_range_text(const QString& text) { return msg_dlg(text, mt_error, mb_ok | mb_abort) == mr_ok; }

// Meant for a value already found to be out of range: anything not above `hi` is offered `lo`.
// With 0..10, 12 is offered 10 and -5 is offered 0. `input` must not be null, as its object name
// stands in for a missing caption.
bool ask_range_limit(QWidget* input, double value, double lo, double hi, int decimals)
{
    const QString format = range_question_text(user_language());
    const double limit = value > hi ? hi : lo;
    QString name = row_caption(input);
    if (name.isEmpty())
        name = input->objectName();
    // Only the part before "#" is used, which is the decimal wording.
    return ask_range_text(name + Format(format.left(format.indexOf(QLatin1Char('#'))), decimals, value, decimals, lo,
                                        decimals, hi, decimals, limit));
}

// Control codes have to pass the views' filters because Backspace (8), Ctrl+C (3) and Ctrl+V (22)
// arrive as characters too; refused, they would never reach the edit.
bool is_control_but_cr(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= 1 && c <= 12) || (c >= 14 && c <= 31);
}

bool is_hex_view_char(QChar ch)
{
    const char16_t c = ch.unicode();
    return is_control_but_cr(ch) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_fraction_view_char(QChar ch)
{
    const char16_t c = ch.unicode();
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || ch == decimal_separator() || (c < 32 && c != 13);
}

bool is_enter_key(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

bool is_window_key(const QKeyEvent* event)
{
    const int key = event->key();
    return key == Qt::Key_Escape || is_enter_key(event) || (key >= Qt::Key_F1 && key <= Qt::Key_F35) ||
           (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

QChar typed_char(const QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Delete may carry the text code 127, so it is singled out before any text is looked at.
    if (key == Qt::Key_Delete)
        return {};
    // Ctrl together with Alt is left out because AltGr can arrive that way, and its characters are
    // taken from the event's text below. Ctrl alone maps letters by position: C is 67 - 65 + 1 =
    // 3.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
        if (is_enter_key(event))
            return QChar(10);
        const QString t = event->text();
        return (t.size() == 1 && t[0].unicode() < 32) ? t[0] : QChar();
    }
    if (is_enter_key(event))
        return QChar(13);
    if (key == Qt::Key_Backspace)
        return QChar(8);
    const QString t = event->text();
    if (t.size() != 1 || t[0].unicode() == 127)
        return {};
    return t[0];
}

void pass_char(QKeyEvent* event, QChar ch, const std::function<void(QKeyEvent*)>& handler)
{
    // An unchanged character goes on with the original event, so its key code and modifiers reach
    // the handler as they came.
    if (ch == typed_char(event) && (ch.unicode() < 32 || event->text() == QString(ch))) {
        handler(event);
        return;
    }
    // Qt's key codes for Latin letters and digits equal their upper-case character codes, so "a"
    // gives Key_A.
    int key = ch.toUpper().unicode();
    if (ch == QLatin1Char(' '))
        key = Qt::Key_Space;
    // Ctrl, Alt and Meta are removed so that the edit takes the replacement as text and not as a
    // shortcut.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QKeyEvent replaced(QEvent::KeyPress, key, mods, QString(ch), event->isAutoRepeat(), event->count());
    handler(&replaced);
    // Whether the handler took the key is carried back to the real event; Qt offers an ignored key
    // to the parent widget.
    event->setAccepted(replaced.isAccepted());
}

void type_key(QLineEdit* edit, QKeyEvent* event, const std::function<bool(QChar)>& valid,
              const std::function<void(QKeyEvent*)>& handler)
{
    QChar ch = typed_char(event);
    if (ch.isNull()) {
        handler(event);
        return;
    }
    // Checked before the filter, so the blank goes on even where `valid` would refuse it, and the
    // typed character is lost.
    if (cut_overlong_text(edit)) {
        pass_char(event, QLatin1Char(' '), handler);
        return;
    }
    // Mapped before the check, since a view's filter may accept only the user's own separator.
    if (ch == QLatin1Char('.') || ch == QLatin1Char(','))
        ch = decimal_separator();
    if (!valid(ch)) {
        if (ch != QChar(13) && ch != QChar(10))
            beep();
        // Accepting a refused key ends it here; ignored, it would travel on to the parent widgets.
        event->accept();
        return;
    }
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
        ch = ch.toUpper();
    pass_char(event, ch, handler);
}

// Not a pure query: when a stop control takes the focus, it also drops the control's pending
// entry. Call it while handling the focus-out event.
bool leaves_control(const QFocusEvent* event, const QWidget* control)
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    // Qt has already moved the focus when the focus-out event arrives, so this is the widget that
    // receives it, or null.
    const QWidget* now = QApplication::focusWidget();
    // Nor does a click on a stop control (ui/stopcontrols.h): the stop comes first. The entry being typed is dropped, as
    // Cancel drops it; taken, its range question would come up over the stop and take the
    // click, and a value typed before a stop is not to be written behind it.
    if (event->reason() == Qt::MouseFocusReason && stops_when_pressed(now)) {
        // A control that is not a TDriveInput has no entry to drop here, but still counts as not
        // left.
        if (auto* input = dynamic_cast<TDriveInput*>(const_cast<QWidget*>(control)))
            input->drop_entry();
        return false;
    }
    // A click on something in the window that takes no focus (the Cancel button, a label, the
    // ground) hands it to the window's frame, which gives it back to the control: the user went
    // to no other input, and a click on Cancel must find the entry still untaken, to drop it.
    return !(event->reason() == Qt::MouseFocusReason && control && qobject_cast<const QMdiSubWindow*>(now) &&
             now->isAncestorOf(control));
}

void select_on_enter(QLineEdit* edit, const QFocusEvent* event, bool autoselect)
{
    const Qt::FocusReason r = event->reason();
    // After a click the cursor stays where the user put it, and after a return from a popup or
    // another window the earlier selection stays.
    if (r == Qt::MouseFocusReason || r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason)
        return;
    if (autoselect)
        edit->selectAll();
    else
        edit->deselect();
}

// Exactly 50 characters pass untouched, while 60 become the first 50 plus "0", 51 in all. setText
// also moves the cursor to the end and clears the undo history.
bool cut_overlong_text(QLineEdit* edit)
{
    if (edit->text().size() <= 50)
        return false;
    edit->setText(edit->text().left(50) + QLatin1Char('0'));
    beep();
    return true;
}

void beep()
{
    if (g_beep)
        g_beep();
    else
        QApplication::beep();
}

void set_beep_handler(std::function<void()> handler) { g_beep = std::move(handler); }

bool is_bold(const QWidget* widget) { return widget->font().bold(); }

void set_bold(QWidget* widget, bool bold)
{
    // Setting a font makes Qt send a change event and lay the widget out again, so an unchanged
    // weight is left alone.
    if (widget->font().bold() == bold)
        return;
    QFont f = widget->font();
    f.setBold(bold);
    widget->setFont(f);
}

bool font_style_empty(const QWidget* widget)
{
    const QFont& f = widget->font();
    return !f.bold() && !f.italic() && !f.underline() && !f.strikeOut();
}

QColor text_colour(const QWidget* widget) { return widget->palette().color(QPalette::Active, QPalette::Text); }

void set_text_colour(QWidget* widget, const QColor& colour)
{
    // The disabled group keeps the system's grey.
    QPalette p = widget->palette();
    // Both groups are set so that the colour stays the same when the window is not the active one.
    p.setColor(QPalette::Active, QPalette::Text, colour);
    p.setColor(QPalette::Inactive, QPalette::Text, colour);
    widget->setPalette(p);
}

void set_base_colour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    // Without a group argument this sets the active, inactive and disabled colours alike, unlike
    // set_text_colour.
    p.setColor(QPalette::Base, colour);
    widget->setPalette(p);
}

// Taken from the application's palette, so colours set on a single edit do not affect it.
QColor disabled_text_colour() { return QApplication::palette().color(QPalette::Disabled, QPalette::Text); }

int minimum_height(const QFont& font, bool with_bar)
{
    const int h = QFontMetrics(font).height();
    const int hs = QFontMetrics(QApplication::font()).height();
    constexpr int border = 1;
    // With an edit font 16 high and an application font 14 high this is 16 + 3 + 4 = 23, and a
    // shown bar adds 18 to make 41.
    return h + std::min(hs, h) / 4 + 4 * border + (with_bar ? k_bar_height + 1 : 0);
}

void fit_height(QLineEdit* edit, int height)
{
    // The minimum is set first because resize is held to it: an edit could not shrink below its
    // old minimum.
    edit->setMinimumHeight(height);
    edit->resize(edit->width(), height);
    edit->updateGeometry();
}

// The edit owns the bar as its child and deletes it with itself. The bar gets no position here, so
// place_inner_bar must run before it sits correctly.
QScrollBar* make_inner_bar(QLineEdit* edit)
{
    auto* bar = new QScrollBar(Qt::Horizontal, edit);
    bar->setFixedHeight(k_bar_height);
    // Without a cursor of its own the bar would inherit the edit's text cursor.
    bar->setCursor(Qt::ArrowCursor);
    show_inner_bar(edit, bar, true);
    return bar;
}

void show_inner_bar(QLineEdit* edit, QScrollBar* bar, bool shown)
{
    bar->setHidden(!shown);
    // The bottom margin is the bar's 17 pixels plus one, which is the space place_inner_bar uses.
    edit->setTextMargins(0, 0, 0, shown ? k_bar_height + 1 : 0);
}

void place_inner_bar(QLineEdit* edit, QScrollBar* bar)
{
    // One pixel stays free at the right and the bottom: in an edit of 100 by 41 the bar lies at y
    // 23, 99 wide, and ends at 40.
    bar->setGeometry(0, edit->height() - k_bar_height - 1, edit->width() - 1, k_bar_height);
}

QFont start_font()
{
    QFont f = QApplication::font();
    f.setFamily(QStringLiteral("Arial"));
    // Bold is the mark for text in step with its value, so a new edit starts out in that state.
    f.setBold(true);
    return f;
}

}  // namespace tvx::numedit
