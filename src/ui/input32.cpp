#include "ui/input32.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>

namespace tvx {

namespace {

// Switches b_ignore off for a scope: what the user types is always brought into the limits.
class IgnoreOff {
public:
    explicit IgnoreOff(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = false; }
    ~IgnoreOff() { m_flag = m_saved; }
    IgnoreOff(const IgnoreOff&) = delete;
    IgnoreOff& operator=(const IgnoreOff&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

}  // namespace

TInput32Base::TInput32Base(bool may_keep_outside, QWidget* parent)
    : QLineEdit(parent), m_may_keep_outside(may_keep_outside)
{
    // Text comes only through the keys, which filter it and mark typing as pending.
    setAcceptDrops(false);
    setText(QStringLiteral("0"));
    setMinimumHeight(minimum_height());
}

int TInput32Base::minimum_height() const { return numedit::minimum_height(font(), false); }

QSize TInput32Base::sizeHint() const { return {QLineEdit::sizeHint().width(), std::max(QLineEdit::sizeHint().height(), minimum_height())}; }

QSize TInput32Base::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), minimum_height()}; }

double TInput32Base::range_check(double x)
{
    m_corrected = x < m_min || x > m_max;
    if (m_may_keep_outside) {
        m_is_outside = false;
        if (x < m_min || x > m_max) {
            const bool below = x < m_min;
            double r = below ? m_min : m_max;
            if (m_b_ignore) {
                r = x;
                m_is_outside = true;
            }
            if (!m_loading) {
                if (below)
                    emit OnMinRange();
                else
                    emit OnMaxRange();
            }
            return r;
        }
        return x;
    }
    // With the limits the wrong way round the check still ends, with one of them.
    if (x < m_min) {
        show_value(m_min);
        if (!m_loading)
            emit OnMinRange();
        return m_min;
    }
    if (x > m_max) {
        show_value(m_max);
        if (!m_loading)
            emit OnMaxRange();
        return m_max;
    }
    return x;
}

void TInput32Base::show_value(double v)
{
    m_value = v;
    numedit::set_bold(this, true);
    setText(numedit::view_text(m_viewing, m_fraktal, v) + m_post);
    if (m_may_keep_outside) {
        numedit::set_base_colour(this, QApplication::palette().color(QPalette::Base));
        numedit::set_text_colour(this, m_b_ignore && m_is_outside ? QColor(Qt::red) : QColor(Qt::black));
    }
}

void TInput32Base::set_Value(double value) { show_value(range_check(value)); }

bool TInput32Base::read_text(double& v) const
{
    QString s = numedit::strip_post_string(text(), m_post);
    if (m_viewing == tType::Hex)
        return numedit::read_hex32(s, v);
    // The other sign counts as a thousands separator.
    s.remove(numedit::decimal_separator() == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','));
    return numedit::parse_real(s, v);
}

double TInput32Base::Value()
{
    double v = 0;
    if (!read_text(v)) {
        v = m_value;
        set_Value(m_value);
    }
    return range_check(v);
}

void TInput32Base::set_Fraktal(int decimals)
{
    m_fraktal = decimals;
    set_Value(Value());
}

void TInput32Base::set_Viewing(tType view)
{
    const double v = Value();
    m_viewing = view;
    set_Value(v);
}

void TInput32Base::set_PostString(const QString& text)
{
    const double v = Value();
    m_post = text;
    set_Value(v);
}

void TInput32Base::set_ReadOnly(bool on)
{
    if (on == m_readonly)
        return;
    m_readonly = on;
    // The edit itself refuses changes too, so Delete and pasting do nothing.
    setReadOnly(on);
    numedit::fit_height(this, minimum_height());
    set_Value(Value());
}

bool TInput32Base::IsValidChar(QChar ch) const
{
    if (m_readonly)
        return false;
    const char16_t c = ch.unicode();
    switch (m_viewing) {
    case tType::Fraktal: return numedit::is_fraction_view_char(ch);
    case tType::Dezimal: return c == '+' || c == '-' || (c >= '0' && c <= '9') || (c < 32 && c != 13);
    case tType::Hex: return numedit::is_hex_view_char(ch);
    }
    return false;
}

void TInput32Base::keyPressEvent(QKeyEvent* event)
{
    // Any key marks typing as pending.
    numedit::set_bold(this, false);
    QChar ch = numedit::typed_char(event);
    const auto base = [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); };
    if (ch.isNull()) {
        base(event);
        return;
    }
    IgnoreOff ignore_off(m_b_ignore);
    const bool enter = ch == QChar(13) || ch == QChar(10);
    if (enter)
        take_entry();
    if (ch == QLatin1Char('.') || ch == QLatin1Char(','))
        ch = numedit::decimal_separator();
    if (!IsValidChar(ch)) {
        if (enter)
            numedit::set_bold(this, true);
        else
            numedit::beep();
        event->accept();
        return;
    }
    if (enter) {
        // Taken here; it does not go on to the dialog's default button.
        event->accept();
        return;
    }
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
        ch = ch.toUpper();
    numedit::pass_char(event, ch, base);
}

void TInput32Base::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    numedit::select_on_enter(this, event, m_autoselect);
}

void TInput32Base::commit_entry()
{
    if (numedit::is_bold(this) || m_readonly)
        return;
    IgnoreOff ignore_off(m_b_ignore);
    take_entry();
}

void TInput32Base::drop_entry()
{
    if (!numedit::is_bold(this) && !m_readonly && !m_asking)
        show_value(m_value);
}

void TInput32Base::take_entry()
{
    if (m_asking)
        return;
    if (!isModified()) {
        // Keys that typed nothing (Enter, Tab, Shift on the way out): the value stands as it
        // is and as it shows, also where the drive has more digits than the text.
        numedit::set_bold(this, true);
        return;
    }
    double v = 0;
    if (!read_text(v)) {
        show_value(m_value);
        return;
    }
    if (m_viewing != tType::Fraktal)
        v = std::trunc(v);
    if (!m_loading && (v < m_min || v > m_max)) {
        m_asking = true;
        const bool limit = numedit::ask_range_limit(this, v, m_min, m_max, m_viewing == tType::Fraktal ? m_fraktal : 0);
        m_asking = false;
        if (!limit) {
            show_value(m_value);
            return;
        }
    }
    set_Value(range_check(v));
    m_changed = true;
    emit committed();
}

void TInput32Base::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!numedit::leaves_control(event, this))
        return;
    IgnoreOff ignore_off(m_b_ignore);
    // Taken before the exit handler runs: a handler that reads a number outside the limits
    // would show the limit without the range question, and the entry must still count as
    // changed.
    if (!numedit::is_bold(this) && !m_asking)
        take_entry();
    emit exited();
}

}  // namespace tvx
