#pragma once
// Input controls that know whether they differ from what was last synchronised with the
// drive. A dialog shows the drive value, writes is_changed(false), and in later steps sends
// the value whenever is_changed() reads true. Each implements TDriveInput (changed and
// set_changed, with is_changed and set_is_changed as their forwards).
//
// Six of them remember a state S: is_changed() is true exactly when the visible state differs
// from S; set_is_changed(false) stores the visible state in S; set_is_changed(true) stores a
// state that differs (each by its own rule). They start as changed.
// TUpdateSpeedButton and TUpdateEdit keep a plain flag instead.
//
// Drive values: check box, radio button and speed button 0 or 1; radio group and combo box
// the item index (a combo box also shows a text value by finding the item); scroll bar and
// spin edit their number; the edit its text.
#include "ui/driveinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>

#include <utility>

class QButtonGroup;
class QGridLayout;

namespace tvx {

class TUpdateCheckbox : public QCheckBox, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateCheckbox(QWidget* parent = nullptr);
    explicit TUpdateCheckbox(const QString& text, QWidget* parent = nullptr);

    bool changed() override { return isChecked() != m_remembered; }
    void set_changed(bool changed) override { m_remembered = changed ? !isChecked() : isChecked(); }
    TInputValue drive_value() override { return isChecked(); }
    void show_drive_value(const TInputValue& value) override { setChecked(value.to_int64() != 0); }

    // Long captions break into several lines.
    bool WordWrap() const { return m_word_wrap; }
    void set_WordWrap(bool wrap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_word_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect text_rect(int width) const;

    bool m_remembered = false;
    bool m_word_wrap = false;
};

class TUpdateRadioButton : public QRadioButton, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateRadioButton(QWidget* parent = nullptr);
    explicit TUpdateRadioButton(const QString& text, QWidget* parent = nullptr);

    bool changed() override { return isChecked() != m_remembered; }
    void set_changed(bool changed) override { m_remembered = changed ? !isChecked() : isChecked(); }
    TInputValue drive_value() override { return isChecked(); }
    void show_drive_value(const TInputValue& value) override { setChecked(value.to_int64() != 0); }

protected:
    // A checked option stays checked when clicked or pressed again: only another option of its
    // set unchecks it. (Qt counts the options of a set nested in the same parent to the set and
    // lets a click uncheck this one while one of those is checked.) A button group keeps its
    // own set, and unchecks the option before through this very call.
    void nextCheckState() override
    {
        if (!isChecked() || !autoExclusive() || group())
            QRadioButton::nextCheckState();
    }

private:
    bool m_remembered = false;
};

// A group box of radio buttons, one per item; ItemIndex -1 means none is chosen.
class TUpdateRadioGroup : public QGroupBox, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateRadioGroup(QWidget* parent = nullptr);
    explicit TUpdateRadioGroup(const QString& title, QWidget* parent = nullptr);

    QStringList Items() const { return m_items; }
    void set_Items(const QStringList& items);
    int ItemIndex() const;
    void set_ItemIndex(int index);
    int Columns() const { return m_columns; }
    void set_Columns(int columns);
    // The button of an item (nullptr outside the items), for tests and captions.
    QRadioButton* button(int index) const;

    bool changed() override { return ItemIndex() != m_remembered; }
    void set_changed(bool changed) override { m_remembered = changed ? ItemIndex() - 1 : ItemIndex(); }
    TInputValue drive_value() override { return ItemIndex(); }
    void show_drive_value(const TInputValue& value) override { set_ItemIndex(value.to_int()); }

protected:
    void show_no_value() override { set_ItemIndex(-1); }

signals:
    // The user chose another item.
    void itemClicked(int index);

private:
    void rebuild();

    QStringList m_items;
    int m_columns = 1;
    int m_chosen_at_press = -1;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
    std::int32_t m_remembered = 0;
};

// Compares the text shown in the box.
class TUpdateCombobox : public QComboBox, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateCombobox(QWidget* parent = nullptr);

    bool changed() override { return currentText() != m_remembered; }
    void set_changed(bool changed) override
    {
        m_remembered = changed ? currentText() + QLatin1Char('*') : currentText();
    }
    TInputValue drive_value() override { return currentIndex(); }
    // A whole number chooses the item of that index, a text the item that shows it.
    void show_drive_value(const TInputValue& value) override;

protected:
    void show_no_value() override { setCurrentIndex(-1); }

private:
    QString m_remembered;
};

// Compares Position (the bar's value); horizontal, 0..100 by default.
class TUpdateScrollbar : public QScrollBar, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateScrollbar(QWidget* parent = nullptr);
    explicit TUpdateScrollbar(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool changed() override { return value() != m_remembered; }
    void set_changed(bool changed) override;
    TInputValue drive_value() override { return value(); }
    void show_drive_value(const TInputValue& value) override { setValue(value.to_int()); }

private:
    std::int32_t m_remembered = 0;
};

// A spin edit with its own limits: MinValue and MaxValue both 0 mean no limits, as the
// platform's spin edit has it. Value writes bring the value into differing limits; typed
// digits outside them ask the range question. Typed digits become the value only on Enter,
// when the focus leaves the box or by a step (which starts from them).
class TUpdateSpinEdit : public QSpinBox, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateSpinEdit(QWidget* parent = nullptr);

    int Value() const { return value(); }
    void set_Value(int value);
    int MinValue() const { return m_min; }
    void set_MinValue(int value) { m_min = value; }
    int MaxValue() const { return m_max; }
    void set_MaxValue(int value) { m_max = value; }

    // The value clamped into the limits, also when both limits are 0.
    int Value_Checked() const;
    void set_Value_Checked(int value);

    bool changed() override { return Value() != m_remembered; }
    // true stores the previously remembered value minus one, which may equal the value.
    void set_changed(bool changed) override { m_remembered = changed ? m_remembered - 1 : Value(); }
    TInputValue drive_value() override { return Value(); }
    void show_drive_value(const TInputValue& value) override { set_Value(value.to_int()); }
    // Takes the digits typed as Enter does: a number outside the limits asks the range
    // question first (OK limits it, Abort drops it).
    void commit_entry() override { take_entry(); }
    void drop_entry() override;
    // Digits typed but not yet taken by Enter or leaving the box, or their range question open.
    bool entry_pending() override;

    // Steps from the number shown, typed or not.
    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    StepEnabled stepEnabled() const override;
    // Any whole number can be typed, also beyond the box's range: taking it asks the range
    // question rather than the box swallowing a digit.
    QValidator::State validate(QString& input, int& pos) const override;

private:
    int check_value(int value) const;
    bool limited() const { return m_max != m_min; }
    // The range typed digits must lie in: the own limits, else the box's range.
    std::pair<int, int> entry_range() const;
    // The number typed when it differs from the value.
    bool typed(int& value) const;
    // False when the typed number was dropped (Abort of the range question).
    bool take_entry();

    int m_min = 0;
    int m_max = 0;
    std::int32_t m_remembered = 0;
    bool m_asking = false;
};

// A click sets the flag before the button's clicked handlers run.
class TUpdateSpeedButton : public QToolButton, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateSpeedButton(QWidget* parent = nullptr);

    bool changed() override { return m_changed; }
    void set_changed(bool changed) override { m_changed = changed; }
    // Whether the button is down.
    TInputValue drive_value() override { return isChecked(); }
    void show_drive_value(const TInputValue& value) override { setChecked(value.to_int64() != 0); }

private:
    bool m_changed = true;
};

// An edit whose text counts as changed only when the user confirms it (Enter) or leaves the
// control after typing. Bold text is in step; normal weight means typing is pending.
class TUpdateEdit : public QLineEdit, public TUpdateInput {
    Q_OBJECT
public:
    explicit TUpdateEdit(QWidget* parent = nullptr);

    // Shows a value set by the program, in bold. text() reads the edit's text.
    void set_text(const QString& text);

    bool changed() override { return m_changed; }
    void set_changed(bool changed) override { m_changed = changed; }
    TInputValue drive_value() override { return text(); }
    void show_drive_value(const TInputValue& value) override { set_text(value.to_text()); }
    void commit_entry() override;

protected:
    void show_no_value() override { clear(); }
public:

    QString Version() const;
    void set_Version(const QString&) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_changed = false;
};

}  // namespace tvx
