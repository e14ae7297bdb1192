#pragma once
// The edit in which drive dialogs show and edit one drive value in physical units: an
// extended-precision value tied to an integer twin (the raw drive value) by a factor, three
// views (decimal, signed and unsigned 32-bit hexadecimal), filtered typing, limits with a
// range question when a typed number lies outside them, a scroll bar that steps the value,
// and a change flag.
//
// Typical use: Decimals, PostString, Description; prop_factor; set_int_limits
// with the drive object's limits; autoscale_fine or set_changes_protected; i64_value with the
// drive value. Later, when is_Changed() reads true, send i64_value() and clear the flag.
// As a TDriveInput its drive value is the integer twin i64_value.
#include "ui/driveinput.h"

#include <QColor>
#include <QLineEdit>

#include <cstdint>

class QScrollBar;

namespace tvx {

enum class tInboxView { view_dec, view_shex_32, view_uhex_32 };

class TInbox : public QLineEdit, public TNumericInput {
    Q_OBJECT
public:
    explicit TInbox(QWidget* parent = nullptr);

    long double Value() const { return m_value; }
    // Shown as it is (no range check; outside the limits in Color_out_bounds); becomes the
    // accepted value; clears is_Changed.
    void set_Value(long double value);
    std::int64_t i64_value() const { return m_i64; }
    void set_i64_value(std::int64_t value);
    // Drive units per shown unit.
    long double prop_factor() const { return m_factor; }
    void set_prop_factor(long double factor);
    tInboxView Viewing() const { return m_viewing; }
    void set_Viewing(tInboxView view);
    int Decimals() const { return m_decimals; }
    void set_Decimals(int decimals);
    // Significant digits shown for values between -1 and 1 (0 = off).
    int Decimals_signif() const { return m_decimals_signif; }
    void set_Decimals_signif(int digits);
    QString PostString() const { return m_post; }
    void set_PostString(const QString& text);
    // Name of the quantity, in front of the range question; the control's name when empty.
    QString Description() const { return m_description; }
    void set_Description(const QString& text) { m_description = text; }
    // The decimal and the hexadecimal question format, joined by "#": the user's language of
    // the moment until a window sets one (or a language) of its own.
    QString range_err_msg() const;
    void set_range_err_msg(const QString& text);
    // When not empty, formatted in place of the composed question with the same arguments.
    QString msg_range() const { return m_msg_range; }
    void set_msg_range(const QString& text) { m_msg_range = text; }
    QColor Color_out_bounds() const { return m_color_out_bounds; }
    void set_Color_out_bounds(const QColor& colour) { m_color_out_bounds = colour; }
    bool Scrollbar_visible() const { return m_scrollbar_visible; }
    void set_Scrollbar_visible(bool visible);
    bool Developer() const { return m_developer; }
    void set_Developer(bool on) { m_developer = on; }
    bool changed() override { return m_changed; }
    void set_changed(bool changed) override { m_changed = changed; }
    TInputValue drive_value() override { return i64_value(); }
    void show_drive_value(const TInputValue& value) override { set_i64_value(value.to_int64()); }
    void commit_entry() override;
    void drop_entry() override;
    bool entry_pending() override;
    bool Is_Enabled() const { return m_is_enabled; }
    void set_Is_Enabled(bool on);
    bool AutoSelect() const { return m_autoselect; }
    void set_AutoSelect(bool on) { m_autoselect = on; }

    QString Version() const { return QStringLiteral("V 2.7"); }
    void set_Version(const QString&) {}

    void set_limits(long double limit1, long double limit2);
    void set_int_limits(std::int64_t limit1, std::int64_t limit2);
    long double get_min() const { return m_lower; }
    long double get_max() const { return m_upper; }
    std::int64_t int_min() const { return m_int_lower; }
    std::int64_t int_max() const { return m_int_upper; }
    void autoscale_fine(long double fineticks, long double scale);
    void set_changes_protected(long double small, long double large);
    void set_int_changes(std::int64_t small, std::int64_t large);
    long double small_change() const { return m_small; }
    long double large_change() const { return m_large; }
    // 0 German, 2 French, 3 Spanish, anything else English.
    void set_language(int language);

    // While a dialog builds the control from its layout: out-of-range entries are limited
    // without a question.
    void set_loading(bool on) { m_loading = on; }
    bool loading() const { return m_loading; }

    // Decimals shown for a value.
    int get_decimal_places(long double v) const;
    // The number the typed text stands for (the current value when it cannot be read).
    long double Get_edit() const;

    QScrollBar* scroll_bar() const { return m_bar; }
    int minimum_height() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    virtual bool IsValidChar(QChar ch) const;

signals:
    // The focus left the control; sent before a pending entry is taken.
    void exited();

protected:
    void show_no_value() override { clear(); }
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class ScrollCode { line_up, line_down, page_up, page_down, thumb_released };

    void display_edit();
    void display_scrollbar();
    void ScrollChange(ScrollCode code, int thumb = 0);
    void bar_action(int action);
    void set_twin(bool bounded);
    void take_user_value(long double v);
    void accept_entry();
    long double range_check_entry(long double v);
    bool range_error_cut(long double v);
    long double round_shown(long double v) const;
    long double restrict_viewing(long double v) const;
    void developer_message(const QString& text) const;
    void set_bar_position(int position);

    bool m_developer = false;
    bool m_changed = false;
    bool m_scrollbar_visible = true;
    long double m_value = 0;
    long double m_accepted = 0;
    long double m_small = 0.1L;
    long double m_large = 1.0L;
    long double m_upper = 100;
    long double m_lower = 0;
    long double m_factor = 1;
    long double m_rounded_upper = 0;
    long double m_rounded_lower = 0;
    std::int64_t m_i64 = 0;
    std::int64_t m_int_lower = 0;
    std::int64_t m_int_upper = 0;
    int m_decimals = 2;
    int m_decimals_signif = 0;
    QColor m_color_out_bounds;
    bool m_is_enabled = true;
    QScrollBar* m_bar;
    tInboxView m_viewing = tInboxView::view_dec;
    QString m_post;
    QString m_msg_range;
    QString m_description;
    QString m_range_err_msg;
    bool m_question_in_user_language = true;
    bool m_loading = false;
    bool m_autoselect = true;
    bool m_bar_update = false;
    bool m_accepting = false;
    bool m_entry_aborted = false;  // the range question was answered Abort
};

}  // namespace tvx
