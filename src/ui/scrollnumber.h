#pragma once
// Numeric edit with a scroll bar inside it: a real value with limits and the range question
// for a typed number outside them (OK limits it, Abort drops it),
// three views (fixed decimals, integer, hexadecimal), filtered typing, a bar whose position
// follows the value and moves it, and a silent mode in which a dialog sets limits and value
// in any order without messages. The value is read back from the shown text.
//
// Typical use: set_silent(true); limits (and value); autoscale(); set_silent(false);
// later set_Value(drive value); when is_Changed() reads true, send Value() and write
// set_is_Changed(false). As a TDriveInput the drive value is Value.
#include "ui/driveinput.h"
#include "ui/numedit.h"

#include <QLineEdit>

class QScrollBar;

namespace tvx {

class Tscrollnumber : public QLineEdit, public TNumericInput {
    Q_OBJECT
public:
    explicit Tscrollnumber(QWidget* parent = nullptr);

    // While typed text is pending: the result of the last range check; otherwise the number
    // read from the text.
    double Value();
    // Shows the number as it is (no range check) and moves the bar.
    void set_Value(double value);

    double MinValue() const { return m_min; }
    void set_MinValue(double value);
    double MaxValue() const { return m_max; }
    void set_MaxValue(double value);
    double SmallChange() const { return m_small; }
    void set_SmallChange(double value);
    double LargeChange() const { return m_large; }
    void set_LargeChange(double value);

    int Fraktal() const { return m_fraktal; }
    void set_Fraktal(int decimals);
    // Decimals in use for the shown value.
    int Fraktal_act() const { return m_fraktal_act; }
    tType Viewing() const { return m_viewing; }
    void set_Viewing(tType view);
    QString PostString() const { return m_post; }
    void set_PostString(const QString& text);

    // False while typed text is pending or its range question is open; otherwise whether the
    // value differs from the remembered one.
    bool changed() override;
    void set_changed(bool changed) override;
    TInputValue drive_value() override { return Value(); }
    void show_drive_value(const TInputValue& value) override { set_Value(value.to_real()); }
    void commit_entry() override;
    void drop_entry() override;
    bool entry_pending() override { return !m_in_step || m_accepting; }

    bool silent() const { return m_silent; }
    void set_silent(bool on);
    // Replaces the range question's text: formatted with (decimals, number), (decimals, min),
    // (decimals, max), (decimals, limit); asked with OK and Abort like the composed one.
    QString msg_range() const { return m_msg_range; }
    void set_msg_range(const QString& text) { m_msg_range = text; }
    bool RoundToZero() const { return m_round_to_zero; }
    void set_RoundToZero(bool on) { m_round_to_zero = on; }
    bool Is_Enabled() const { return m_is_enabled; }
    void set_Is_Enabled(bool on);
    bool ReadOnly() const { return m_readonly; }
    void set_ReadOnly(bool on);
    // Whole text selected when the focus comes other than by a mouse click.
    bool AutoSelect() const { return m_autoselect; }
    void set_AutoSelect(bool on) { m_autoselect = on; }

    QString Version() const { return QStringLiteral("V 4.1"); }
    void set_Version(const QString&) {}

    void spez_scroll(double min, double max, double small, double large);
    void autoscale() { autoscale_fine(1); }
    void autoscale_fine(double factor);

    // While a dialog builds the control from its layout: out-of-range values are limited
    // without a message.
    void set_loading(bool on) { m_loading = on; }
    bool loading() const { return m_loading; }

    // Whether the bar is shown (neither read-only nor a range of one value).
    bool bar_shown() const;
    QScrollBar* scroll_bar() const { return m_bar; }
    int minimum_height() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Checks whether a typed character is taken.
    virtual bool IsValidChar(QChar ch) const;

signals:
    // The focus left the control; sent before a pending entry is taken.
    void exited();

protected:
    void show_no_value() override { clear(); }
    // Handler of the bar's change notification.
    virtual void ScrollChange(int position);

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_number(double x, bool move_bar);
    // The text colour: grey while disabled, red while the value lies outside the limits.
    void show_bounds();
    // The limit for x outside the limits (silently), else x; the result is remembered.
    double range_check(double x);
    // The range question for the entry x: true when the user lets it be limited.
    bool range_question(double x);
    double read_text();
    void accept_entry();
    void apply_read_only();
    void set_bar_steps();
    void set_bar_page();
    void set_bar_position();
    void set_bar_value(int position);
    void set_bar_maximum(int maximum);

    bool m_is_enabled = true;
    bool m_readonly = false;
    double m_remembered = 0;
    double m_shown = 0;
    double m_max = 100;
    double m_min = 0;
    double m_saved = 0;
    double m_silent_max = 100;
    double m_silent_min = 0;
    int m_fraktal = 2;
    int m_fraktal_act = 2;
    QScrollBar* m_bar;
    tType m_viewing = tType::Fraktal;
    QString m_post;
    bool m_in_step = true;
    bool m_silent = false;
    double m_small = 0.1;
    double m_large = 1.0;
    QString m_msg_range;
    bool m_bar_update = false;
    double m_last_range = 0;
    bool m_round_to_zero = true;
    bool m_no_range = false;
    bool m_loading = false;
    bool m_autoselect = true;
    bool m_accepting = false;
};

}  // namespace tvx
