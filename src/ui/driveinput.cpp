#include "ui/driveinput.h"

#include "ui/numedit.h"

#include <QApplication>
#include <QLocale>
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
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    return ok ? numedit::round_to_int64(real) : 0;
}

int TInputValue::to_int() const
{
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

QWidget* TDriveInput::input_widget() { return dynamic_cast<QWidget*>(this); }

TDriveInput* first_changed(const TDriveInputs& inputs)
{
    for (TDriveInput* input : inputs)
        if (input->changed())
            return input;
    return nullptr;
}

bool commit_edited_input(QWidget* window)
{
    if (!window)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !window->isAncestorOf(focus))
        focus = window->focusWidget();
    for (QWidget* w = focus; w && w != window; w = w->parentWidget()) {
        if (auto* input = dynamic_cast<TDriveInput*>(w)) {
            input->commit_entry();
            return true;
        }
    }
    return false;
}

bool any_changed(const TDriveInputs& inputs) { return first_changed(inputs) != nullptr; }

void clear_changes(const TDriveInputs& inputs)
{
    for (TDriveInput* input : inputs)
        input->clear_changed();
}

}  // namespace tvx
