#pragma once
// The one interface of every change-tracking control (check boxes, radio buttons and groups,
// combo boxes, scroll bars, spin edits, speed buttons, edits and the numeric edits), so that a
// window keeps its inputs in one list and treats them alike: which differ from the drive,
// marking them in step, the value to send, and showing a value read from the drive.
//
// The controls keep the names the dialogs know them by as thin forwards: is_changed and
// set_is_changed for the first family, is_Changed and set_is_Changed for the numeric edits.
#include <QString>

#include <concepts>
#include <cstdint>
#include <variant>
#include <vector>

class QWidget;

namespace tvx {

// A control's value as it goes to the drive and comes back: a whole number (a raw drive value,
// an item index, a switch as 0 or 1), a real (a value in display units) or a text.
class TInputValue {
public:
    TInputValue() = default;
    TInputValue(bool on) : m_value(std::int64_t{on ? 1 : 0}) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TInputValue(T v) : m_value(static_cast<std::int64_t>(v))
    {
    }
    template <std::floating_point T>
    TInputValue(T v) : m_value(static_cast<double>(v))
    {
    }
    TInputValue(const QString& text) : m_value(text) {}
    TInputValue(const char* text) : m_value(QString::fromUtf8(text)) {}

    bool is_integer() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool is_real() const { return std::holds_alternative<double>(m_value); }
    bool is_text() const { return std::holds_alternative<QString>(m_value); }

    // A real rounds to the nearest whole number (halves to even), beyond the range to its
    // end; a text counts as the number it spells in C notation, else as 0.
    std::int64_t to_int64() const;
    // The same brought into the range of an int.
    int to_int() const;
    double to_real() const;
    // A number in C notation, a real with as many digits as it needs.
    QString to_text() const;

    bool operator==(const TInputValue&) const = default;

private:
    std::variant<std::int64_t, double, QString> m_value{std::int64_t{0}};
};

class TDriveInput {
public:
    virtual ~TDriveInput() = default;

    // The control differs from what was last synchronised with the drive. Not const: the
    // numeric edits read their value from the text they show.
    virtual bool changed() = 0;
    // false: the control is in step with the drive. true: it counts as changed, each control
    // by its own rule.
    virtual void set_changed(bool changed) = 0;
    void clear_changed() { set_changed(false); }

    // The value to send to the drive.
    virtual TInputValue drive_value() = 0;
    // Shows a value read from the drive. The change mark is left to the window (a control
    // whose own rule is to clear it on a value write does so).
    virtual void show_drive_value(const TInputValue& value) = 0;
    // Takes a typed entry that is still pending as Enter takes it (range check, change mark);
    // controls without pending typing do nothing.
    virtual void commit_entry() {}
    // Forgets a typed entry that is still pending: the control shows its value as before the
    // typing, without a range question (Cancel by Escape).
    virtual void drop_entry() {}
    // The user is typing an entry that is not yet taken (or its range question is open): a
    // value read from the drive meanwhile must not overwrite the text.
    virtual bool entry_pending() { return false; }

    // Shows the value and marks the control in step.
    void show_in_step(const TInputValue& value)
    {
        show_drive_value(value);
        clear_changed();
    }

    // The control as a widget (enabling, focus, names).
    QWidget* input_widget();

    // The drive's value could not be read: the control shows no number, takes the trouble
    // look with the reason as its tip and is disabled, until show_read() (a later read that
    // brought the value).
    void show_unread(const QString& reason);
    void show_read();
    bool unread() const { return m_unread; }
    // The drive did not take the value last written: the trouble look with the reason as its
    // tip, the control stays usable; cleared by show_taken().
    void show_refused(const QString& reason);
    void show_taken();
    bool refused() const { return m_refused; }
    // Why it could not be read or was not taken, as the control's tip says it (empty: neither).
    const QString& trouble_reason() const { return m_reason; }

protected:
    // Shows no value at all (an empty edit, no item chosen); controls that cannot show
    // "nothing" keep what they show, the trouble look says that it is not the drive's.
    virtual void show_no_value() {}

private:
    void apply_trouble_look();

    bool m_unread = false;
    bool m_refused = false;
    QString m_reason;
    QString m_tip;  // the control's own tip, back once the trouble is over
};

using TDriveInputs = std::vector<TDriveInput*>;

// The first input of the list that differs from the drive, nullptr when none does.
TDriveInput* first_changed(const TDriveInputs& inputs);
bool any_changed(const TDriveInputs& inputs);
// Marks every input of the list in step.
void clear_changes(const TDriveInputs& inputs);

// The input of `window` that has (or last had) the focus takes the entry still being typed
// in it, as Enter would: a command such as OK must not act on the old value while the new
// one stands in the edit. The drive input is the focus widget or one of its parents below
// `window`. False when no drive input holds the focus.
bool commit_edited_input(QWidget* window);
// The same input of `window` forgets the entry still being typed in it (drop_entry). False
// when no drive input holds the focus.
bool drop_edited_input(QWidget* window);

// The spelling of the change-tracking controls: is_changed.
class TUpdateInput : public TDriveInput {
public:
    bool is_changed() { return changed(); }
    void set_is_changed(bool changed) { set_changed(changed); }
};

// The spelling of the numeric edits: is_Changed.
class TNumericInput : public TDriveInput {
public:
    bool is_Changed() { return changed(); }
    void set_is_Changed(bool changed) { set_changed(changed); }
};

}  // namespace tvx
