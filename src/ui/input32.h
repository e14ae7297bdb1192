#pragma once
// The two simple numeric edits: a value with limits, three views (fixed decimals, integer,
// hexadecimal), filtered typing and a unit text. A value outside the limits is corrected and
// reported through OnMinRange / OnMaxRange; a typed one asks the range question first.
// TInput32i can also keep such a value, show it red and report it (b_ignore, is_Outside).
// As a TDriveInput the drive value is Value.
#include "ui/driveinput.h"
#include "ui/numedit.h"

#include <QLineEdit>

namespace tvx {

// What TInput32 and TInput32i share; use one of the two.
class TInput32Base : public QLineEdit, public TNumericInput {
    Q_OBJECT
public:
    // The number read from the text after the range check. Not free of effects: a text
    // outside the limits is corrected and shown, and the notification is sent.
    double Value();
    // Range check, then the result is stored and shown in bold.
    void set_Value(double value);

    // Stored only; the caller keeps MinValue <= MaxValue.
    double MinValue() const { return m_min; }
    void set_MinValue(double value) { m_min = value; }
    double MaxValue() const { return m_max; }
    void set_MaxValue(double value) { m_max = value; }

    int Fraktal() const { return m_fraktal; }
    void set_Fraktal(int decimals);
    tType Viewing() const { return m_viewing; }
    void set_Viewing(tType view);
    QString PostString() const { return m_post; }
    void set_PostString(const QString& text);

    // Set by the user (Enter, leaving after typing), cleared by the dialog.
    bool changed() override { return m_changed; }
    void set_changed(bool changed) override { m_changed = changed; }
    TInputValue drive_value() override { return Value(); }
    void show_drive_value(const TInputValue& value) override { set_Value(value.to_real()); }
    void commit_entry() override;
    void drop_entry() override;
    bool entry_pending() override { return m_asking || (!m_readonly && !numedit::is_bold(this) && isModified()); }

    bool ReadOnly() const { return m_readonly; }
    void set_ReadOnly(bool on);
    bool AutoSelect() const { return m_autoselect; }
    void set_AutoSelect(bool on) { m_autoselect = on; }

    QString Version() const { return QStringLiteral("V 1.1"); }
    void set_Version(const QString&) {}

    // While a dialog builds the control from its layout: range checks send no notification.
    void set_loading(bool on) { m_loading = on; }
    bool loading() const { return m_loading; }

    int minimum_height() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    virtual bool IsValidChar(QChar ch) const;

signals:
    void OnMinRange();
    void OnMaxRange();
    // The focus left the control; sent after a pending entry is taken.
    void exited();
    // The user's entry was taken (Enter, leaving after typing, or committed by the window):
    // sent after the change mark is set.
    void committed();

protected:
    TInput32Base(bool may_keep_outside, QWidget* parent);
    void show_no_value() override { clear(); }
    // The number the text shows, in the control's base; false when the text is none.
    bool read_text(double& v) const;

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    bool m_b_ignore = false;
    bool m_is_outside = false;

private:
    double range_check(double x);
    void show_value(double v);
    // Enter, leaving after typing, or the window's commit: an untouched text stands for the
    // value as it is; a typed number outside the limits asks the range question (OK limits
    // it, Abort drops it); a number taken marks the input changed.
    void take_entry();

    const bool m_may_keep_outside;
    bool m_corrected = false;  // the last range check found the number outside the limits
    bool m_changed = false;
    bool m_readonly = false;
    double m_value = 0;
    double m_max = 100;
    double m_min = 0;
    int m_fraktal = 2;
    tType m_viewing = tType::Fraktal;
    QString m_post;
    bool m_loading = false;
    bool m_autoselect = true;
    bool m_asking = false;  // the range question of an entry is open
};

class TInput32 : public TInput32Base {
    Q_OBJECT
public:
    explicit TInput32(QWidget* parent = nullptr) : TInput32Base(false, parent) {}
};

class TInput32i : public TInput32Base {
    Q_OBJECT
public:
    explicit TInput32i(QWidget* parent = nullptr) : TInput32Base(true, parent) {}

    // Keep values outside the limits (shown red) instead of correcting them. Typing always
    // brings a number into the limits.
    bool b_ignore() const { return m_b_ignore; }
    void set_b_ignore(bool on) { m_b_ignore = on; }
    // The last range check found the number outside the limits (with b_ignore set).
    bool is_Outside() const { return m_is_outside; }
    void set_is_Outside(bool on) { m_is_outside = on; }
};

}  // namespace tvx
