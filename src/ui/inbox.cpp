/*
 * An edit field for one bounded number, shown in decimal or hexadecimal, with an optional scroll
 * bar inside it. The value is held twice: as the real number on display and as an integer twin,
 * the value times the factor. Values set by the program are stored even outside the limits and
 * clear the changed mark, while typing and scrolling pass through the limits into take_user_value
 * and set that mark. Bold text stands for the stored value and plain text for typing in progress.
 * Enter, leaving the field or commit_entry turns typing into a value, after a question when it is
 * out of range.
 */
#include "ui/inbox.h"

#include "core/formatter.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"
#include "ui/rowcaption.h"
#include "ui/numedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

// The bar has this fixed range whatever the limits are; display_scrollbar and ScrollChange convert
// between its positions and values.
constexpr int k_bar_max = 0x7FFF;
// The first magnitude an int64 cannot hold, so the tests against it are strict. They are written
// negated, which makes them catch NaN too.
constexpr long double k_int64_limit = 9223372036854775808.0L;  // 2^63

// Hexadecimal digits of a question argument: a negative number shows its 16 digits.
std::uint64_t hex_arg(long double v) { return static_cast<std::uint64_t>(numedit::round_to_int64(v)); }

}  // namespace

TInbox::TInbox(QWidget* parent)
    : QLineEdit(parent), m_color_out_bounds(Qt::red), m_bar(numedit::make_inner_bar(this))
{
    setFont(numedit::start_font());
    // Text comes only through the keys, which filter it and mark typing as pending.
    setAcceptDrops(false);
    numedit::set_text_colour(this, Qt::black);
    // The setter clears m_question_in_user_language, so the flag has to be raised after this call.
    set_range_err_msg(numedit::range_question_text(1));
    // Until a window gives one, the question speaks the user's language of the moment.
    m_question_in_user_language = true;
    // Set before the signals are connected, so no handler runs for it.
    m_bar->setRange(0, k_bar_max);
    connect(m_bar, &QAbstractSlider::actionTriggered, this, &TInbox::bar_action);
    connect(m_bar, &QAbstractSlider::sliderReleased, this,
            [this] { ScrollChange(ScrollCode::thumb_released, m_bar->sliderPosition()); });
    // The bar's "Scroll here" puts the thumb at a position without an action: as released there.
    connect(m_bar, &QAbstractSlider::valueChanged, this, [this](int position) {
        // Shown values arrive under m_bar_update and drags with the slider down. Without these
        // tests, merely showing a value would replace it with one rounded to a bar position.
        if (!m_bar_update && !m_bar->isSliderDown())
            ScrollChange(ScrollCode::thumb_released, position);
    });
    display_edit();
    display_scrollbar();
    numedit::fit_height(this, minimum_height());
}

int TInbox::minimum_height() const { return numedit::minimum_height(font(), m_scrollbar_visible); }

QSize TInbox::sizeHint() const { return {QLineEdit::sizeHint().width(), minimum_height()}; }

QSize TInbox::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), minimum_height()}; }

void TInbox::developer_message(const QString& text) const
{
    ShowMessage(QStringLiteral("fatal error TScrollnumer(") + objectName() + QStringLiteral("):") + text);
}

// ---- value and twin ----

void TInbox::set_twin(bool bounded)
{
    // With bounded the twin is held within the integer limits, as user values need. Without it the
    // twin follows a value outside the range, so what the program set is not altered.
    m_i64 = numedit::round_to_int64(m_value * m_factor);
    if (bounded)
        m_i64 = std::clamp(m_i64, m_int_lower, std::max(m_int_lower, m_int_upper));
}

// The program's way in: no range check, no question, and the changed mark is cleared last. Typing
// still in progress is overwritten by the display.
void TInbox::set_Value(long double value)
{
    m_value = value;
    set_twin(false);
    m_accepted = value;
    display_edit();
    display_scrollbar();
    m_changed = false;
}

void TInbox::set_i64_value(std::int64_t value)
{
    set_Value(static_cast<long double>(value) / m_factor);
    // The twin is what was written, even where value / factor * factor does not round back.
    m_i64 = value;
}

// The common end of typing and scrolling. The caller has already limited v and looks after
// m_changed itself; m_accepted moves along, so a later aborted entry has this value to return to.
void TInbox::take_user_value(long double v)
{
    m_value = v;
    set_twin(true);
    m_accepted = v;
    display_edit();
    display_scrollbar();
}

// The integer side stays and the real side is rescaled: a twin of 250 shown as 25 with factor 10
// becomes 2.5 with factor 100. The steps m_small and m_large are left as they are. Since
// set_i64_value goes through set_Value, the changed mark is cleared.
void TInbox::set_prop_factor(long double factor)
{
    // Negated so that NaN is refused as well; a factor near zero would make the divisions by it
    // useless.
    if (!(std::fabs(factor) >= 0.0001L)) {
        factor = 1;
        ShowMessage(Format(QStringLiteral("error TInbox.SetPropFactor: value too small! Default value = %f"), 1.0));
    } else if (std::fabs(factor) > 4.294967296e13L) {
        factor = 1;
        ShowMessage(Format(QStringLiteral("error TInbox.SetPropFactor: value too large! Default value = %f"), 1.0));
    }
    m_factor = factor;
    // Limits come before the value, so that its colour and thumb position are worked out against
    // the rescaled range.
    set_int_limits(m_int_lower, m_int_upper);
    set_i64_value(m_i64);
}

long double TInbox::restrict_viewing(long double v) const
{
    switch (m_viewing) {
    case tInboxView::view_dec: return v;
    case tInboxView::view_shex_32: return numedit::clamp_between(v, -2147483648.0L, 2147483647.0L);
    case tInboxView::view_uhex_32: return numedit::clamp_between(v, 0.0L, 4294967295.0L);
    }
    return v;
}

// Narrows value and limits to what the view can hold. The narrowed limits are stored, so going
// back to the decimal view does not widen them again.
void TInbox::set_Viewing(tInboxView view)
{
    m_viewing = view;
    const long double r = restrict_viewing(m_value);
    if (m_developer && r != m_value)
        ShowMessage(QStringLiteral("TInbox.SetView: internal value was restricted because of viewing"));
    m_value = r;
    set_twin(true);
    m_accepted = r;
    set_limits(m_lower, m_upper);
    if (m_viewing != tInboxView::view_dec) {
        // Scrolling in a hexadecimal view rounds to whole numbers: a step of 0.1 from 5 would
        // round back to 5 and never move.
        if (m_small < 1)
            m_small = 1;
        if (m_large < 2)
            m_large = 2;
    }
    display_edit();
}

void TInbox::set_Decimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 10);
    display_edit();
}

void TInbox::set_Decimals_signif(int digits)
{
    m_decimals_signif = std::clamp(digits, 0, 10);
    display_edit();
}

void TInbox::set_PostString(const QString& text)
{
    m_post = text;
    display_edit();
}

QString TInbox::range_err_msg() const
{
    return m_question_in_user_language ? numedit::range_question_text(numedit::user_language()) : m_range_err_msg;
}

// A text given here is fixed from now on; range_err_msg no longer follows the user's language.
void TInbox::set_range_err_msg(const QString& text)
{
    m_question_in_user_language = false;
    m_range_err_msg = text;
}

void TInbox::set_language(int language) { set_range_err_msg(numedit::range_question_text(language)); }

void TInbox::set_Scrollbar_visible(bool visible)
{
    // The flag is set first because minimum_height depends on it.
    m_scrollbar_visible = visible;
    numedit::show_inner_bar(this, m_bar, visible);
    numedit::fit_height(this, minimum_height());
    display_scrollbar();
    display_edit();
}

void TInbox::set_Is_Enabled(bool on)
{
    m_is_enabled = on;
    setEnabled(on);
    numedit::set_text_colour(this, on ? QColor(Qt::black) : numedit::disabled_text_colour());
}

// ---- showing ----

int TInbox::get_decimal_places(long double v) const
{
    if (m_viewing != tInboxView::view_dec)
        return 0;
    int result = m_decimals;
    if (std::isfinite(v) && v != 0 && std::fabs(v) < 1 && m_decimals_signif > 0) {
        // Places needed to reach the wanted number of significant digits. For 0.25 with 3 digits,
        // floor(log10) is -1, so count is 3 + 1 - 1 = 3.
        const int count = m_decimals_signif - static_cast<int>(std::floor(std::log10(std::fabs(v)))) - 1;
        // Significant decimals: count less the trailing zero digits of the scaled number.
        result = 0;
        if (count > 0) {
            const long double a = std::floor(std::fabs(v) * std::pow(10.0L, count));
            for (int i = 1; i <= count; ++i) {
                // Looks from the right for the first digit that is not zero. 0.25 scaled by 1000
                // is 250: 25.0 has no fraction, 2.5 has one at i = 2, so 3 - 2 + 1 = 2 places
                // remain.
                const long double q = a / std::pow(10.0L, i);
                const long double f = q - std::floor(q);
                // The margins absorb rounding noise in the quotient; a real digit leaves a
                // fraction from 0.1 to 0.9 at its first appearance.
                if (f > 0.01L && f < 0.99L) {
                    result = count - i + 1;
                    break;
                }
            }
        }
    }
    if (result < m_decimals)
        result = m_decimals;
    return std::max(result, 0);
}

// The value as its digits on display give it. Numbers too large to scale, and NaN, come back
// unchanged.
long double TInbox::round_shown(long double v) const
{
    if (!(std::fabs(v) < k_int64_limit))
        return v;
    const long double p = std::pow(10.0L, get_decimal_places(v));
    const long double scaled = v * p;
    if (!(std::fabs(scaled) < k_int64_limit))
        return v;
    return std::nearbyint(scaled) / p;
}

// Rewrites the text from m_value, which discards unfinished typing. setText also resets the line
// edit's modified flag, and accept_entry relies on that to tell an edited text from a shown one.
void TInbox::display_edit()
{
    numedit::set_bold(this, true);
    QString t;
    if (m_viewing == tInboxView::view_dec) {
        t = numedit::fixed_text(get_decimal_places(m_value), static_cast<double>(m_value));
    } else {
        const std::int64_t n = numedit::round_to_int64(m_value);
        t = numedit::hex_text(n);
        // A negative number keeps only its last 8 digits, its 32-bit form; Get_edit turns them
        // back into a negative number in the signed view.
        if (n < 0)
            t = t.right(8);
    }
    setText(t + m_post);
    const QColor colour = (m_value < m_lower || m_value > m_upper) ? m_color_out_bounds : QColor(Qt::black);
    if (numedit::text_colour(this) != colour)
        numedit::set_text_colour(this, colour);
}

void TInbox::set_bar_position(int position)
{
    // setValue emits valueChanged before it returns; the flag keeps the handlers from taking that
    // for a user's move.
    m_bar_update = true;
    m_bar->setValue(position);
    m_bar_update = false;
}

void TInbox::display_scrollbar()
{
    // The middle of the bar, kept when both limits are equal and no proportion exists.
    int position = 0x4000;
    if (m_upper > m_lower) {
        if (m_value < m_lower) {
            position = 0;
        } else if (m_value > m_upper) {
            position = k_bar_max;
        } else {
            long double p = std::nearbyint((m_value - m_lower) / (m_upper - m_lower) * k_bar_max);
            // A NaN value fails both comparisons above and arrives here; converting it to int
            // would be undefined.
            if (std::isnan(p))
                p = 0;
            if (p < 0) {
                developer_message(QStringLiteral("TInbox.display_scrollbar: calc scroll position < min"));
                p = 0;
            }
            if (p > k_bar_max) {
                developer_message(QStringLiteral("TInbox.display_scrollbar: calc scroll position > max"));
                p = k_bar_max;
            }
            position = static_cast<int>(p);
        }
    }
    // During a bar action the thumb may already stand elsewhere than the value says.
    if (m_bar->value() != position || m_bar->sliderPosition() != position)
        set_bar_position(position);
}

// ---- limits and steps ----

void TInbox::set_limits(long double limit1, long double limit2)
{
    if (m_developer && limit1 > limit2)
        developer_message(Format(QStringLiteral("developer warning: limit 1 %f > limit 2 %f!!"),
                                 static_cast<double>(limit1), static_cast<double>(limit2)));
    limit1 = restrict_viewing(limit1);
    limit2 = restrict_viewing(limit2);
    m_lower = std::min(limit1, limit2);
    m_upper = std::max(limit1, limit2);
    // A negative factor reverses the order: limits 1 and 5 with factor -10 give -10 and -50, so
    // the integer limits are swapped to -50 and -10.
    const std::int64_t a = numedit::round_to_int64(m_lower * m_factor);
    const std::int64_t b = numedit::round_to_int64(m_upper * m_factor);
    m_int_lower = m_factor > 0 ? a : b;
    m_int_upper = m_factor > 0 ? b : a;
    display_scrollbar();
    display_edit();
}

void TInbox::set_int_limits(std::int64_t limit1, std::int64_t limit2)
{
    if (m_developer && limit1 > limit2)
        developer_message(Format(QStringLiteral("developer warning: limit 1 %d > limit 2 %d!!"), limit1, limit2));
    const std::int64_t lo = std::min(limit1, limit2);
    const std::int64_t hi = std::max(limit1, limit2);
    set_limits(static_cast<long double>(lo) / m_factor, static_cast<long double>(hi) / m_factor);
    // Restored after set_limits, which derives them by rounding the real limits back and could
    // miss the given integers.
    m_int_lower = lo;
    m_int_upper = hi;
}

// Sets the small step to a power of ten that splits the range into about fineticks steps at most,
// and the large step to scale times that. A range of 250 with 100 ticks gives q just under 2.5,
// hence a step of 10.
void TInbox::autoscale_fine(long double fineticks, long double scale)
{
    if (!(fineticks >= 1)) {
        developer_message(QStringLiteral("autoscale: fineticks must be >= 1!"));
        fineticks = 1;
    }
    if (!(scale >= 1)) {
        developer_message(QStringLiteral("autoscale: scale must be >= 1!"));
        scale = 1;
    }
    const long double range = m_upper - m_lower;
    if (range < 0) {
        ShowMessage(QStringLiteral("fatal error: TInbox.autoscale_fine: Min <= Max value!"));
        return;
    }
    // The slight reduction keeps exact powers of ten from being rounded up a decade: range 100
    // with 100 ticks gives 0.99999 and so a step of 1, not 10.
    const long double q = range / fineticks / 1.00001L;
    // An empty range has no logarithm and an infinite one no usable step; both fall back to 1.
    if (q != 0 && std::isfinite(q)) {
        m_small = std::pow(10.0L, std::ceil(std::log10(q)));
        m_large = scale * m_small;
    } else {
        m_small = 1;
        m_large = 1;
    }
    display_scrollbar();
}

void TInbox::set_changes_protected(long double small, long double large)
{
    // Zero, negative or NaN in either argument replaces both steps, so their proportion stays
    // sensible.
    if (!(small > 0) || !(large > 0)) {
        developer_message(Format(QStringLiteral("set_changes_protected: argument %f or %f < 0!!"),
                                 static_cast<double>(small), static_cast<double>(large)));
        small = 0.1L;
        large = 1.0L;
    }
    if (m_developer && small > large)
        developer_message(Format(QStringLiteral("developer warning: smallchange %f > largechange %f!!"),
                                 static_cast<double>(small), static_cast<double>(large)));
    if (small > large)
        std::swap(small, large);
    m_small = small;
    m_large = large;
    display_scrollbar();
    display_edit();
}

void TInbox::set_int_changes(std::int64_t small, std::int64_t large)
{
    set_changes_protected(static_cast<long double>(small) / m_factor, static_cast<long double>(large) / m_factor);
}

// ---- scroll bar ----

void TInbox::bar_action(int action)
{
    if (m_bar_update)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: ScrollChange(ScrollCode::line_up); return;
    case QAbstractSlider::SliderSingleStepAdd: ScrollChange(ScrollCode::line_down); return;
    case QAbstractSlider::SliderPageStepSub: ScrollChange(ScrollCode::page_up); return;
    case QAbstractSlider::SliderPageStepAdd: ScrollChange(ScrollCode::page_down); return;
    case QAbstractSlider::SliderMove:
        if (m_bar->isSliderDown())
            return;  // dragging the thumb: only its release counts
        // The wheel: one step in its direction.
        if (m_bar->sliderPosition() != m_bar->value()) {
            ScrollChange(m_bar->sliderPosition() > m_bar->value() ? ScrollCode::line_down : ScrollCode::line_up);
            return;
        }
        break;
    default:
        break;
    }
    // Top, bottom and the like change nothing: the thumb stays where the value puts it.
    display_scrollbar();
}

// Works from m_value, not from the text, so typing in progress is dropped. The "up" codes lower
// the value and the "down" codes raise it.
void TInbox::ScrollChange(ScrollCode code, int thumb)
{
    long double v = m_value;
    switch (code) {
    case ScrollCode::line_up: v -= m_small; break;
    case ScrollCode::line_down: v += m_small; break;
    case ScrollCode::page_up: v -= m_large; break;
    case ScrollCode::page_down: v += m_large; break;
    case ScrollCode::thumb_released:
        if (!(m_lower < m_upper)) {
            display_scrollbar();
            return;
        }
        // Position 0 gives the lower limit and k_bar_max the upper one; with limits 0 and 100,
        // position 16384 gives about 50.0015.
        v = m_lower + static_cast<long double>(thumb) / k_bar_max * (m_upper - m_lower);
        break;
    }
    v = numedit::clamp_between(v, m_lower, m_upper);
    if (m_viewing != tInboxView::view_dec) {
        v = std::nearbyint(v);
        v = numedit::clamp_between(v, std::nearbyint(m_lower), std::nearbyint(m_upper));
    }
    take_user_value(v);
    // Also at a limit, where the value did not move.
    m_changed = true;
}

// ---- typing ----

long double TInbox::Get_edit() const
{
    // An entry that cannot be read yields the current value, so it never becomes a number the user
    // did not type.
    QString s = numedit::strip_post_string(text(), m_post);
    if (m_viewing == tInboxView::view_dec) {
        long double v;
        if (numedit::parse_real(numedit::filter_decimal_text(s), v))
            return v;
        return m_value;
    }
    while (!s.isEmpty() && s.front().unicode() <= 32)
        s.remove(0, 1);
    while (!s.isEmpty() && s.back().unicode() <= 32)
        s.chop(1);
    // Leading zeros go first because the number of digits decides the sign below, and so that
    // cutting to 16 digits drops no significant one needlessly.
    while (s.startsWith(QLatin1Char('0')))
        s.remove(0, 1);
    if (s.isEmpty())
        s = QStringLiteral("0");
    if (s.size() > 16)
        s.truncate(16);
    bool ok = false;
    const std::uint64_t n = s.toULongLong(&ok, 16);
    // toULongLong accepts a sign by itself, hence the separate test.
    if (!ok || s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-')))
        return m_value;
    std::int64_t r = static_cast<std::int64_t>(n);
    const int len = static_cast<int>(s.size());
    const int first = QString(s[0]).toInt(nullptr, 16);
    // In the signed view 8 to 15 digits with the top bit set are read as two's complement of their
    // own width: FFFFFFFF is 4294967295 - 2^32 = -1. With 16 digits the cast above has done this
    // already, and the shift would overflow.
    if (m_viewing == tInboxView::view_shex_32 && len >= 8 && len <= 15 && first >= 8)
        r = static_cast<std::int64_t>(n) - (std::int64_t{1} << (4 * len));
    return static_cast<long double>(r);
}

long double TInbox::range_check_entry(long double v)
{
    m_rounded_lower = round_shown(m_lower);
    m_rounded_upper = round_shown(m_upper);
    const long double rv = round_shown(v);
    long double result = v;
    if (rv < m_rounded_lower || rv > m_rounded_upper) {
        // Abort keeps the value as it was, even one outside the range (the drive's own): the
        // entry is dropped and nothing is to be written.
        if (!m_loading && !range_error_cut(v)) {
            m_entry_aborted = true;
            return m_accepted;
        }
        result = rv < m_rounded_lower ? m_lower : m_upper;
    }
    // A number that equals a limit as shown becomes the exact limit.
    return numedit::clamp_between(result, m_lower, m_upper);
}

// True lets the caller cut the entry to the limit it passed, false drops the entry. Relies on
// m_rounded_lower and m_rounded_upper, which range_check_entry sets just before.
bool TInbox::range_error_cut(long double v)
{
    const long double rmin = m_rounded_lower;
    const long double rmax = m_rounded_upper;
    const long double limit = v > rmax ? rmax : rmin;
    std::vector<FmtArg> args;
    if (m_viewing == tInboxView::view_dec) {
        // Each decimal number is preceded by its count of places; the hexadecimal list has the
        // numbers alone. The order is entry, lower limit, upper limit, limit to be used.
        args = {get_decimal_places(v),    static_cast<double>(v),    get_decimal_places(rmin), static_cast<double>(rmin),
                get_decimal_places(rmax), static_cast<double>(rmax), get_decimal_places(limit), static_cast<double>(limit)};
    } else {
        args = {hex_arg(v), hex_arg(rmin), hex_arg(rmax), hex_arg(limit)};
    }
    QString text;
    if (!m_msg_range.isEmpty()) {
        text = format_args(m_msg_range, args);
    } else {
        QString name = m_description;
        if (name.isEmpty())
            name = row_caption(this);
        // The object name is remembered as the description, so later questions no longer look for
        // a row caption.
        if (name.isEmpty())
            name = m_description = objectName();
        // The decimal question before the first "#", the hexadecimal one after it; without "#"
        // the decimal question is empty and the hexadecimal one the whole text.
        const QString question = range_err_msg();
        const auto at = question.indexOf(QLatin1Char('#'));
        const QString dec = at < 0 ? QString() : question.left(at);
        const QString hex = at < 0 ? question : question.mid(at + 1);
        text = name + format_args(m_viewing == tInboxView::view_dec ? dec : hex, args);
    }
    return numedit::ask_range_text(text);
}

void TInbox::accept_entry()
{
    // The range question is asked from inside this method; a second call meanwhile, such as from
    // the focus leaving, must not evaluate the same entry again.
    if (m_accepting)
        return;
    if (!isModified()) {
        // A text the user did not edit stands for the value itself, not for its rounded digits:
        // Enter, or a key such as Shift on the way out, changes nothing and asks nothing, also
        // for a value the drive holds outside a range that moved since it was shown.
        display_edit();
        display_scrollbar();
        return;
    }
    m_accepting = true;
    m_entry_aborted = false;
    const long double v = range_check_entry(Get_edit());
    if (m_entry_aborted) {
        // The old value shows again, its twin untouched: nothing changed.
        display_edit();
        display_scrollbar();
        m_accepting = false;
        return;
    }
    // Compared before take_user_value overwrites m_value. The mark is only raised here, so an
    // earlier change stays marked when the same number is entered again.
    if (v != m_value)
        m_changed = true;
    take_user_value(v);
    m_accepting = false;
}

bool TInbox::IsValidChar(QChar ch) const
{
    const char16_t c = ch.unicode();
    if (m_viewing == tInboxView::view_dec)
        return numedit::is_control_but_cr(ch) || (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.';
    return numedit::is_hex_view_char(ch);
}

void TInbox::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_I || event->key() == Qt::Key_J)) {
        ShowMessage(QStringLiteral("invalid input!"));
        display_edit();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Not typing: the window's Cancel.
        event->ignore();
        return;
    }
    // From here the text counts as typing, even if the key turns out to change nothing;
    // accept_entry sorts that out by the modified flag.
    numedit::set_bold(this, false);
    if (numedit::is_enter_key(event)) {
        accept_entry();
        event->accept();
        return;
    }
    // Accepted keys go to the base class directly; calling this override again would recurse.
    numedit::type_key(this, event, [this](QChar ch) { return IsValidChar(ch); },
                      [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); });
}

void TInbox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    numedit::select_on_enter(this, event, m_autoselect);
}

// Does what Enter does, for callers that need the value while the focus is still here. Bold text
// means nothing was typed.
void TInbox::commit_entry()
{
    if (!numedit::is_bold(this))
        accept_entry();
}

// Also true while an entry is being accepted, when its question may still be open and the value is
// not settled.
bool TInbox::entry_pending() { return m_accepting || (!numedit::is_bold(this) && isModified()); }

// Puts the stored value back without a range check or question, and leaves the changed mark alone.
void TInbox::drop_entry()
{
    if (numedit::is_bold(this))
        return;
    display_edit();
    display_scrollbar();
    setModified(false);
}

void TInbox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!numedit::leaves_control(event, this))
        return;
    // Sent before the entry is accepted: a directly connected slot still finds the old value and
    // can call drop_entry, after which the text is bold and nothing is accepted.
    emit exited();
    if (!numedit::is_bold(this))
        accept_entry();
}

void TInbox::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    numedit::place_inner_bar(this, m_bar);
}

}  // namespace tvx
