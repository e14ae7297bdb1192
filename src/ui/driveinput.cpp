/*
 * Converts control values between whole number, real and text, and keeps the trouble state the
 * controls share. Unread and refused are two flags behind one look: each call changes its flag,
 * and apply_trouble_look then derives style sheet and tip from both. The functions at the end find
 * inputs in a list or along the focus chain and reach them through their virtual methods.
 */
#include "ui/driveinput.h"

#include "ui/numedit.h"

#include <QApplication>
#include <QLocale>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace tvx {

std::int64_t TInputValue::to_int64() const
{
    if (const auto* i = std::get_if<std::int64_t>(&m_value))
        return *i;
    if (const auto* d = std::get_if<double>(&m_value))
        return numedit::round_to_int64(*d);
    const QString text = std::get<QString>(m_value).trimmed();
    bool ok = false;
    // Whole numbers are tried first because a double is exact only up to 2^53: "9007199254740993"
    // keeps its last digit here, while "2.5" fails and goes on to the real parse.
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    return ok ? numedit::round_to_int64(real) : 0;
}

int TInputValue::to_int() const
{
    // The clamp comes before the cast: 3000000000 gives 2147483647 instead of a negative number.
    return static_cast<int>(std::clamp<std::int64_t>(to_int64(), INT_MIN, INT_MAX));
}

double TInputValue::to_real() const
{
    if (const auto* i = std::get_if<std::int64_t>(&m_value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&m_value))
        return *d;
    bool ok = false;
    const double real = std::get<QString>(m_value).trimmed().toDouble(&ok);
    return ok ? real : 0.0;
}

QString TInputValue::to_text() const
{
    if (const auto* i = std::get_if<std::int64_t>(&m_value))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&m_value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::get<QString>(m_value);
}

// A cross-cast: TDriveInput is no QWidget itself, so this works only for controls that derive from
// both and gives nullptr otherwise.
QWidget* TDriveInput::input_widget() { return dynamic_cast<QWidget*>(this); }

namespace {
// The trouble look: a pale red ground, on top of whatever colours the control sets itself.
const QString k_trouble_sheet = QStringLiteral("background-color: rgb(255, 205, 205);");
}  // namespace

void TDriveInput::apply_trouble_look()
{
    QWidget* w = input_widget();
    if (!w)
        return;
    const bool trouble = m_unread || m_refused;
    if (trouble) {
        // A sheet the control set itself is kept, and then only the tip tells of the trouble. The
        // way back likewise removes nothing but this exact sheet.
        if (w->styleSheet().isEmpty())
            w->setStyleSheet(k_trouble_sheet);
        w->setToolTip(m_reason);
    } else {
        if (w->styleSheet() == k_trouble_sheet)
            w->setStyleSheet(QString());
        w->setToolTip(m_tip);
    }
}

void TDriveInput::show_unread(const QString& reason)
{
    QWidget* w = input_widget();
    // Saved only while no trouble shows; later the tooltip is already a reason, which would come
    // back as the control's own tip.
    if (!m_unread && !m_refused && w)
        m_tip = w->toolTip();
    m_unread = true;
    m_reason = reason;
    {
        const QSignalBlocker block(w);
        show_no_value();
    }
    // After the emptying, which could itself mark the control as changed.
    clear_changed();
    if (w)
        w->setEnabled(false);
    apply_trouble_look();
}

void TDriveInput::show_read()
{
    if (!m_unread)
        return;
    m_unread = false;
    if (QWidget* w = input_widget())
        w->setEnabled(true);
    apply_trouble_look();
}

void TDriveInput::show_refused(const QString& reason)
{
    QWidget* w = input_widget();
    if (!m_unread && !m_refused && w)
        m_tip = w->toolTip();
    m_refused = true;
    // While the value is unread, that reason stays in the tip.
    if (!m_unread)
        m_reason = reason;
    apply_trouble_look();
}

void TDriveInput::show_taken()
{
    if (!m_refused)
        return;
    m_refused = false;
    apply_trouble_look();
}

TDriveInput* first_changed(const TDriveInputs& inputs)
{
    for (TDriveInput* input : inputs)
        if (input->changed())
            return input;
    return nullptr;
}

namespace {

// The drive input of `window` that has (or last had) the focus.
TDriveInput* edited_input(QWidget* window)
{
    if (!window)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // With the focus in another window, such as a message box, the widget that last had it in this
    // window counts.
    if (!focus || !window->isAncestorOf(focus))
        focus = window->focusWidget();
    for (QWidget* w = focus; w && w != window; w = w->parentWidget())
        if (auto* input = dynamic_cast<TDriveInput*>(w))
            return input;
    return nullptr;
}

}  // namespace

bool commit_edited_input(QWidget* window)
{
    TDriveInput* input = edited_input(window);
    if (input)
        input->commit_entry();
    return input != nullptr;
}

bool drop_edited_input(QWidget* window)
{
    TDriveInput* input = edited_input(window);
    if (input)
        input->drop_entry();
    return input != nullptr;
}

bool any_changed(const TDriveInputs& inputs) { return first_changed(inputs) != nullptr; }

void clear_changes(const TDriveInputs& inputs)
{
    for (TDriveInput* input : inputs)
        input->clear_changed();
}

}  // namespace tvx
