#pragma once
// Display controls: a round lamp, a label coloured by its limits, the panel behind actual
// values, and a text that scrolls through a window caption.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace tvx {

// A round lamp with an on and an off colour, 17 x 17 pixels by default. It also stands for
// the lamps of the status, limit-switch and I/O windows (see make_kit_led).
class tLED_QZR : public QWidget {
    Q_OBJECT
public:
    explicit tLED_QZR(QWidget* parent = nullptr);

    bool Value() const { return m_value; }
    // Repaints at once, also when the value stays the same. Ends the unknown state.
    void set_Value(bool on);
    // The drive did not give the lamp's value (or its answer was in doubt): neither lit nor
    // dark, a hollow lamp with a question mark, the reason as its tip, until set_Value.
    void set_unknown(const QString& reason);
    bool unknown() const { return m_unknown; }
    QColor ColorActive() const { return m_active; }
    void set_ColorActive(const QColor& colour);
    QColor ColorInActive() const { return m_inactive; }
    void set_ColorInActive(const QColor& colour);

    QString Version() const;
    void set_Version(const QString&) {}

    QSize sizeHint() const override { return {17, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_value = false;
    bool m_unknown = false;
    QColor m_active;
    QColor m_inactive;
    bool m_constructed = false;
};

// Sets a lamp only when its value or its unknown state differs from the shown one, so that
// lamps polled on every step are not repainted when nothing changed.
void set_led_value(tLED_QZR* led, bool on);
void set_led_unknown(tLED_QZR* led, const QString& reason);

// The one look of a display whose value the drive did not give (a read refused, unanswered or
// answered in doubt): it keeps no number from it. A label or a list is emptied, a lamp unknown,
// a gauge without value, an input shows it unread (TDriveInput::show_unread); the reason is the
// tip. show_value_known ends it on a display that shows a value again (a label's tip goes, an
// input is read again: TDriveInput::show_read; a lamp ends it itself when it is given a value).
void show_value_unknown(QWidget* display, const QString& reason);
void show_value_known(QWidget* display);
// Whether the display shows that look.
bool shows_value_unknown(const QWidget* display);

// A lamp as the status and I/O windows use it: red when on, silver when off.
tLED_QZR* make_kit_led(QWidget* parent = nullptr);

// A label showing a real through a format, in one colour inside [MinValue, MaxValue] and
// another outside. Limit and colour writes take effect at the next Value or FormatString write.
class TLabelLimit : public QLabel {
    Q_OBJECT
public:
    explicit TLabelLimit(QWidget* parent = nullptr);

    double Value() const { return m_value; }
    void set_Value(double value);
    double MaxValue() const { return m_max; }
    void set_MaxValue(double value) { m_max = value; }
    double MinValue() const { return m_min; }
    void set_MinValue(double value) { m_min = value; }
    QColor isOutsideColor() const { return m_outside; }
    void set_isOutsideColor(const QColor& colour) { m_outside = colour; }
    QColor isInsideColor() const { return m_inside; }
    void set_isInsideColor(const QColor& colour) { m_inside = colour; }
    // A format with one real placeholder, for example " %6.2f".
    QString FormatString() const { return m_format; }
    void set_FormatString(const QString& format);

    // The font colour now shown.
    QColor font_colour() const;

    QString Version() const;
    void set_Version(const QString&) {}

private:
    double m_value = 0;
    double m_max = 100;
    double m_min = 0;
    QColor m_outside;
    QColor m_inside;
    QString m_format;
};

// A flat panel in money green, behind actual-value areas.
class TActPanel : public QFrame {
    Q_OBJECT
public:
    explicit TActPanel(QWidget* parent = nullptr);

    QString Version() const;
    void set_Version(const QString&) {}
};

// A text that scrolls through a window of fixed width, one character per call.
class TLaufschrift {
public:
    TLaufschrift(const QString& text, std::int32_t width);

    void set_text(const QString& text);
    // The next window of the text; see the cycle in the implementation.
    void get_next(QString& window);

    QString text;         // `width` blanks, then the text to scroll
    std::int32_t width;   // characters of the window
    std::int32_t pos;     // 1-based start of the next window
};

}  // namespace tvx
