#include "ui/scrollnumber.h"

#include "core/formatter.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {

int rnd(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(x, -2147483648.0, 2147483647.0)));
}

}  // namespace

Tscrollnumber::Tscrollnumber(QWidget* parent) : QLineEdit(parent), m_bar(numedit::make_inner_bar(this))
{
    setFont(numedit::start_font());
    // Text comes only through the keys, which filter it and mark typing as pending.
    setAcceptDrops(false);
    setText(QStringLiteral("0"));
    numedit::set_text_colour(this, Qt::black);
    numedit::set_base_colour(this, Qt::white);
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int position) {
        // Changes the control makes itself (maximum, position) are not user moves.
        if (!m_bar_update)
            ScrollChange(position);
    });
    set_bar_steps();
    set_bar_page();
    set_bar_position();
    numedit::fit_height(this, minimum_height());
}

bool Tscrollnumber::bar_shown() const { return !m_readonly && !m_no_range; }

int Tscrollnumber::minimum_height() const { return numedit::minimum_height(font(), bar_shown()); }

QSize Tscrollnumber::sizeHint() const { return {QLineEdit::sizeHint().width(), minimum_height()}; }

QSize Tscrollnumber::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), minimum_height()}; }

// ---- value, showing, reading ----

double Tscrollnumber::Value()
{
    if (!m_in_step)
        return m_last_range;
    return read_text();
}

void Tscrollnumber::set_Value(double value) { show_number(value, true); }

void Tscrollnumber::show_number(double x, bool move_bar)
{
    numedit::set_bold(this, true);
    m_last_range = x;
    m_shown = x;
    int decimals = 0;
    if (m_viewing == tType::Fraktal) {
        decimals = m_fraktal;
        // Small numbers may ask for more decimals, so that the first significant digit shows.
        if (!m_round_to_zero && x != 0 && std::fabs(x) < 1)
            decimals = std::max(m_fraktal, static_cast<int>(-std::floor(std::log10(std::fabs(x)))));
    }
    m_fraktal_act = decimals;
    setText(numedit::view_text(m_viewing, decimals, x) + m_post);
    if (move_bar)
        set_bar_position();
    m_in_step = true;
    show_bounds();
}

void Tscrollnumber::show_bounds()
{
    // A value outside the limits (the drive's own, under limits that moved since) is shown in
    // red, as the inbox shows it; it stays what it is until the user changes it.
    const bool outside = !m_silent && !m_no_range && (m_shown < m_min || m_shown > m_max);
    const QColor colour = !m_is_enabled ? numedit::disabled_text_colour() : outside ? QColor(Qt::red) : QColor(Qt::black);
    if (numedit::text_colour(this) != colour)
        numedit::set_text_colour(this, colour);
}

double Tscrollnumber::read_text()
{
    const QString s = numedit::strip_post_string(text(), m_post);
    double v = 0;
    const bool ok = m_viewing == tType::Hex ? numedit::read_hex32(s, v)
                                            : numedit::parse_real(numedit::filter_decimal_text(s), v);
    if (!ok) {
        show_number(m_shown, true);
        return m_shown;
    }
    return v;
}

double Tscrollnumber::range_check(double x)
{
    double result = x;
    if (!m_silent && (x < m_min || x > m_max)) {
        result = x < m_min ? m_min : m_max;
        if (m_loading)
            show_number(result, true);
    }
    m_last_range = result;
    return result;
}

bool Tscrollnumber::range_question(double x)
{
    const int decimals = m_viewing == tType::Fraktal ? m_fraktal : 0;
    if (m_msg_range.isEmpty())
        return numedit::ask_range_limit(this, x, m_min, m_max, decimals);
    const double limit = x > m_max ? m_max : m_min;
    return numedit::ask_range_text(Format(m_msg_range, decimals, x, decimals, m_min, decimals, m_max, decimals, limit));
}

void Tscrollnumber::accept_entry()
{
    if (m_accepting)
        return;
    if (!isModified()) {
        // Keys that typed nothing (Enter, Shift on the way out): the value stands as it is,
        // also one the drive holds outside a range that moved since it was shown.
        show_number(m_shown, false);
        return;
    }
    m_accepting = true;
    const double typed = read_text();
    if (!m_silent && !m_loading && (typed < m_min || typed > m_max) && !range_question(typed)) {
        // Abort (or Escape): the entry is dropped, the value from before shows again.
        show_number(m_shown, true);
        m_accepting = false;
        return;
    }
    double v = range_check(typed);
    show_number(v, true);
    // Once more from the shown text, so that the value is exactly what the text shows (its
    // rounding to the decimals shown asks nothing more).
    v = range_check(Value());
    show_number(v, true);
    m_in_step = true;
    m_accepting = false;
}

void Tscrollnumber::commit_entry()
{
    if (bar_shown() && (!m_in_step || !numedit::is_bold(this)))
        accept_entry();
}

void Tscrollnumber::drop_entry()
{
    if (!m_in_step || !numedit::is_bold(this))
        show_number(m_shown, false);
}

// ---- properties ----

bool Tscrollnumber::changed()
{
    // An entry still being typed, or one whose range question is open, is no value yet: also
    // not while the question's box holds the focus and the window's steps go on.
    if (!m_in_step || m_accepting)
        return false;
    return Value() != m_remembered;
}

void Tscrollnumber::set_changed(bool changed) { m_remembered = changed ? Value() - 1 : Value(); }

void Tscrollnumber::set_Fraktal(int decimals)
{
    m_fraktal = decimals;
    show_number(Value(), true);
}

void Tscrollnumber::set_Viewing(tType view)
{
    const double v = Value();
    m_viewing = view;
    show_number(v, true);
}

void Tscrollnumber::set_PostString(const QString& text)
{
    const double v = Value();
    m_post = text;
    show_number(v, false);
}

void Tscrollnumber::set_Is_Enabled(bool on)
{
    m_is_enabled = on;
    setEnabled(on);
    show_bounds();
}

void Tscrollnumber::set_ReadOnly(bool on)
{
    if (on == m_readonly)
        return;
    m_readonly = on;
    apply_read_only();
}

void Tscrollnumber::apply_read_only()
{
    const bool with_bar = bar_shown();
    numedit::show_inner_bar(this, m_bar, with_bar);
    numedit::set_base_colour(this, with_bar ? QColor(Qt::white) : QColor(192, 192, 192));
    numedit::fit_height(this, minimum_height());
    // A value outside the limits shows as it is: only the user's entry is limited.
    show_number(Value(), true);
}

void Tscrollnumber::set_silent(bool on)
{
    if (on == m_silent)
        return;
    if (on) {
        m_saved = m_shown;
        m_silent_max = m_max;
        m_silent_min = m_min;
        m_silent = true;
        return;
    }
    if (m_silent_min > m_silent_max)
        std::swap(m_silent_min, m_silent_max);
    m_max = m_silent_max;
    m_min = m_silent_min;
    m_shown = m_saved;
    if (m_min == m_max) {
        // A range of one value: the control shows it and cannot be changed.
        m_no_range = true;
        show_number(m_min, true);
        m_saved = m_min;
    } else {
        m_no_range = false;
    }
    // Still silent: the value shown at the end goes through no range check.
    apply_read_only();
    set_bar_steps();
    set_bar_page();
    set_bar_position();
    m_silent = false;
    show_bounds();
}

// ---- limits and steps ----

void Tscrollnumber::set_MinValue(double value)
{
    if (m_silent) {
        m_silent_min = value;
        return;
    }
    m_min = value;
    if (value > m_max)
        m_max = value + 1;
    set_bar_steps();
    set_bar_page();
    set_bar_position();
    show_bounds();
}

void Tscrollnumber::set_MaxValue(double value)
{
    if (m_silent) {
        m_silent_max = value;
        return;
    }
    m_max = value;
    if (value < m_min)
        m_min = value - 1;
    set_bar_steps();
    set_bar_page();
    set_bar_position();
    show_bounds();
}

void Tscrollnumber::set_SmallChange(double value)
{
    m_small = value;
    set_bar_page();
}

void Tscrollnumber::set_LargeChange(double value)
{
    m_large = value;
    set_bar_page();
}

void Tscrollnumber::spez_scroll(double min, double max, double small, double large)
{
    if (min >= max) {
        msg_dlg(QStringLiteral("fatal error Tscrollnumber.spez_scroll: min >= max!!"), mt_error, mb_ok);
        max = min > 0 ? std::fabs(2 * min) : min + 1;
    }
    m_min = min;
    m_max = max;
    // In silent mode the limits become those at its end: these.
    if (m_silent) {
        m_silent_min = min;
        m_silent_max = max;
    }
    m_small = small;
    m_large = large;
    set_bar_steps();
    set_bar_page();
    show_bounds();
}

void Tscrollnumber::autoscale_fine(double factor)
{
    if (factor < 0.1) {
        ShowMessage(Format(QStringLiteral("Tscrollnumber.autoscale_fine: invalid factor %f"), factor));
        factor = 1;
    }
    const double range = m_silent ? std::fabs(m_silent_max - m_silent_min) : m_max - m_min;
    if (range < 0) {
        ShowMessage(QStringLiteral("fatal error: Tscrollnumber.autoscale_fine: Min <= Max value!"));
        return;
    }
    // Class of the range: (1, e) for (5 * 10^(e-1), 10^e], (5, e) for (10^e, 5 * 10^e].
    int m = 1;
    int e = -10;
    if (range > 5e10) {
        e = 11;
    } else {
        for (int k = 10; k >= -10; --k) {
            const double p = std::pow(10.0, k);
            if (range > p && range <= 5 * p) {
                m = 5;
                e = k;
                break;
            }
            if (range > 0.5 * p && range <= p) {
                e = k;
                break;
            }
        }
    }
    const double unit = m == 1 ? 1.0 : 2.0;
    m_large = unit * std::pow(10.0, e - 1) / factor;
    m_small = unit * std::pow(10.0, e - 2) / factor;
    if (range / m_small > 32766) {
        ShowMessage(Format(QStringLiteral("Tscrollnumber.autoscale_fine: fine adjustment factor %f too big!"), factor));
        return;
    }
    set_bar_steps();
    set_bar_page();
    const double v = Value();
    if (!(v >= m_min && v <= m_max) && !m_silent)
        show_number(m_min + range / 2, true);
    set_is_Changed(false);
}

// ---- bar ----

void Tscrollnumber::set_bar_value(int position)
{
    m_bar_update = true;
    m_bar->setValue(position);
    m_bar_update = false;
}

void Tscrollnumber::set_bar_maximum(int maximum)
{
    m_bar_update = true;
    m_bar->setRange(0, maximum);
    m_bar_update = false;
}

void Tscrollnumber::set_bar_steps()
{
    if (m_no_range)
        return;
    if (m_small <= 0)
        m_small = 0.1;
    const double lo = m_silent ? m_silent_min : m_min;
    const double hi = m_silent ? m_silent_max : m_max;
    double n = (hi - lo) / m_small;
    if (!(n >= 1))
        n = 1;
    if (n > 32767)
        n = 32767;
    set_bar_maximum(rnd(n));
}

void Tscrollnumber::set_bar_page()
{
    if (m_small <= 0)
        m_small = 0.1;
    if (m_large <= 0)
        m_large = 1.0;
    m_bar_update = true;
    m_bar->setSingleStep(1);
    m_bar->setPageStep(rnd(std::min(m_large / m_small, 32767.0)));
    m_bar_update = false;
}

void Tscrollnumber::set_bar_position()
{
    if (m_no_range) {
        set_bar_value(0);
        return;
    }
    if (m_max == m_min) {
        ShowMessage(QStringLiteral("fatal error (2) Scrollbox ") + objectName() +
                    QStringLiteral(": FMaxValue = FMinValue (corrected) ==> Check silent Mode!!"));
        m_max = m_min + 1;
    }
    if (m_bar->maximum() == m_bar->minimum()) {
        ShowMessage(QStringLiteral("fatal error (1) Scrollbox ") + objectName() +
                    QStringLiteral(": FScroll.Max = FScroll.Min (corrected)"));
        set_bar_maximum(m_bar->maximum() + 1);
    }
    double p = (m_shown - m_min) * (m_bar->maximum() - m_bar->minimum()) / (m_max - m_min);
    if (!(p >= 0))
        p = 0;
    if (p > 32767)
        p = 32767;
    set_bar_value(rnd(p));
}

void Tscrollnumber::ScrollChange(int position)
{
    const int span = m_bar->maximum() - m_bar->minimum();
    if (span == 0 || m_no_range)
        return;
    double v = m_min + (position - m_bar->minimum()) * (m_max - m_min) / span;
    v = numedit::clamp_between(v, m_min, m_max);
    show_number(v, false);
}

void Tscrollnumber::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    numedit::place_inner_bar(this, m_bar);
}

// ---- typing ----

bool Tscrollnumber::IsValidChar(QChar ch) const
{
    const char16_t c = ch.unicode();
    if (c == 0 || !bar_shown())
        return false;
    switch (m_viewing) {
    case tType::Fraktal: return numedit::is_fraction_view_char(ch);
    case tType::Dezimal: return numedit::is_control_but_cr(ch) || c == '+' || c == '-' || (c >= '0' && c <= '9');
    case tType::Hex: return numedit::is_hex_view_char(ch);
    }
    return false;
}

void Tscrollnumber::keyPressEvent(QKeyEvent* event)
{
    if (!bar_shown()) {
        // Read-only look: no key changes the value, which shows again; the keys the window
        // acts on (Escape, Enter, function keys, letters with Alt) go on to it.
        show_number(m_shown, true);
        event->setAccepted(!numedit::is_window_key(event));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Not typing: the window's Cancel.
        event->ignore();
        return;
    }
    numedit::set_bold(this, false);
    m_in_step = false;
    if (numedit::is_enter_key(event)) {
        accept_entry();
        event->accept();
        return;
    }
    numedit::type_key(this, event, [this](QChar ch) { return IsValidChar(ch); },
                      [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); });
}

void Tscrollnumber::keyReleaseEvent(QKeyEvent* event)
{
    if (!bar_shown())
        show_number(m_shown, true);
    QLineEdit::keyReleaseEvent(event);
}

void Tscrollnumber::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    numedit::select_on_enter(this, event, m_autoselect);
}

void Tscrollnumber::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!numedit::leaves_control(event, this))
        return;
    emit exited();
    if (!numedit::is_bold(this))
        accept_entry();
}

}  // namespace tvx
