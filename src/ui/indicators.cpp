#include "ui/indicators.h"

#include "core/formatter.h"
#include "ui/driveinput.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPolygon>

#include <cmath>
#include <utility>

namespace tvx {

// ---- tLED_QZR ----

tLED_QZR::tLED_QZR(QWidget* parent)
    : QWidget(parent), m_active(0, 255, 0), m_inactive(192, 192, 192)
{
    resize(17, 17);
    m_constructed = true;
}

void tLED_QZR::set_Value(bool on)
{
    m_value = on;
    if (std::exchange(m_unknown, false))
        setToolTip(QString());
    repaint();
}

void tLED_QZR::set_unknown(const QString& reason)
{
    m_unknown = true;
    m_value = false;
    setToolTip(reason);
    repaint();
}

void tLED_QZR::set_ColorActive(const QColor& colour)
{
    m_active = colour;
    if (m_constructed)
        repaint();
}

void tLED_QZR::set_ColorInActive(const QColor& colour)
{
    m_inactive = colour;
    if (m_constructed)
        repaint();
}

QString tLED_QZR::Version() const { return QStringLiteral("tLED_QZR V 1.0"); }

void tLED_QZR::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(m_value ? m_active : m_inactive);
    // The circle fills the largest square that fits, centred.
    const int s = std::min(width(), height());
    const int x = (width() - s) / 2;
    const int y = (height() - s) / 2;
    if (m_unknown) {
        // Neither lit nor dark: a hollow dashed ring around a question mark.
        p.setPen(QPen(QColor(96, 96, 96), 1, Qt::DashLine));
        p.setBrush(palette().color(QPalette::Window));
        p.drawEllipse(QRect(x, y, s - 1, s - 1));
        p.setPen(QColor(64, 64, 64));
        QFont f = font();
        f.setPixelSize(std::max(6, s * 3 / 4));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(x, y, s, s), Qt::AlignCenter, QStringLiteral("?"));
        return;
    }
    p.drawEllipse(QRect(x, y, s - 1, s - 1));
    // The highlight follows the width alone, also vertically.
    const int w = width();
    const QPolygon shine({QPoint(w * 30 / 100, w * 25 / 100), QPoint(w * 45 / 100, w * 25 / 100),
                          QPoint(w * 25 / 100, w * 45 / 100), QPoint(w * 25 / 100, w * 30 / 100)});
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    p.drawPolygon(shine);
}

void set_led_value(tLED_QZR* led, bool on)
{
    if (led && (led->Value() != on || led->unknown()))
        led->set_Value(on);
}

void set_led_unknown(tLED_QZR* led, const QString& reason)
{
    if (led && (!led->unknown() || led->toolTip() != reason))
        led->set_unknown(reason);
}

namespace {
const char* const k_unknown_property = "tvx_value_unknown";
}  // namespace

void show_value_unknown(QWidget* display, const QString& reason)
{
    if (!display)
        return;
    if (auto* led = qobject_cast<tLED_QZR*>(display)) {
        set_led_unknown(led, reason);
        return;
    }
    if (auto* input = dynamic_cast<TDriveInput*>(display)) {
        input->show_unread(reason);
        return;
    }
    if (auto* gauge = qobject_cast<QProgressBar*>(display))
        gauge->reset();  // no value: no bar, no percentage
    else if (auto* label = qobject_cast<QLabel*>(display))
        label->setText(QString());
    else if (auto* list = qobject_cast<QListWidget*>(display))
        list->clear();  // no entry of a word the drive did not give
    display->setToolTip(reason);
    display->setProperty(k_unknown_property, true);
}

void show_value_known(QWidget* display)
{
    if (auto* input = dynamic_cast<TDriveInput*>(display)) {
        input->show_read();
        return;
    }
    if (!display || !display->property(k_unknown_property).toBool())
        return;
    display->setProperty(k_unknown_property, false);
    display->setToolTip(QString());
}

bool shows_value_unknown(const QWidget* display)
{
    if (!display)
        return false;
    if (auto* led = qobject_cast<const tLED_QZR*>(display))
        return led->unknown();
    if (auto* input = dynamic_cast<const TDriveInput*>(display))
        return input->unread();
    return display->property(k_unknown_property).toBool();
}

tLED_QZR* make_kit_led(QWidget* parent)
{
    auto* led = new tLED_QZR(parent);
    led->set_ColorActive(QColor(255, 0, 0));
    led->set_ColorInActive(QColor(192, 192, 192));
    return led;
}

// ---- TLabelLimit ----

TLabelLimit::TLabelLimit(QWidget* parent)
    : QLabel(parent), m_outside(255, 0, 0), m_inside(0, 0, 0), m_format(QStringLiteral(" %f"))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    set_Value(0);
}

void TLabelLimit::set_Value(double value)
{
    // A value that cannot be compared (not a number) counts as outside.
    const bool inside = value >= m_min && value <= m_max;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, inside ? m_inside : m_outside);
    setPalette(p);
    setText(Format(m_format, value));
    m_value = value;
}

void TLabelLimit::set_FormatString(const QString& format)
{
    m_format = format;
    set_Value(m_value);
}

QColor TLabelLimit::font_colour() const { return palette().color(QPalette::Active, QPalette::WindowText); }

QString TLabelLimit::Version() const { return QStringLiteral("TLabelLimit V 1.0"); }

// ---- TActPanel ----

namespace {
// The money green behind the drive's internal and actual values, in every window.
const QColor k_internal_value_colour(192, 220, 192);
}  // namespace

TActPanel::TActPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, k_internal_value_colour);
    setPalette(p);
}

QString TActPanel::Version() const { return QStringLiteral("TActPanel V 1.0"); }

// ---- TLaufschrift ----

TLaufschrift::TLaufschrift(const QString& text_, std::int32_t width_) : width(width_), pos(1)
{
    set_text(text_);
}

void TLaufschrift::set_text(const QString& text_)
{
    text = (width > 0 ? QString(width, QLatin1Char(' ')) : QString()) + text_;
    pos = 1;
}

// The first window is all blanks, then the text moves in from the right one character per
// call; the last windows get shorter, one call gives an empty window and sets pos to 0; the
// next (pos 0) gives width - 1 blanks, and the cycle starts again at 1.
void TLaufschrift::get_next(QString& window)
{
    window.clear();
    const std::int32_t len = static_cast<std::int32_t>(text.size());
    if (len < pos) {
        pos = 0;
        return;
    }
    if (width > 0) {
        for (std::int32_t i = 0;; ++i) {
            if (pos + i > 0)
                window += text[pos + i - 1];
            if (pos + i + 1 > len || i + 1 >= width)
                break;
        }
    }
    ++pos;
}

}  // namespace tvx
