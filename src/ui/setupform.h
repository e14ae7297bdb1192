#pragma once
// The engine of the setup windows. Most windows that set drive parameters work with the drive
// in one way: a first read into a working record, a restore point taken from it, a dispatcher
// that picks one action per idle step, the write of a changed input at once with a read-back
// that keeps a newer entry, the restore on Cancel, the confirmation of the setup step in the
// commissioning word on OK, and Save & Reset with exclusive mode. A window built on this class
// declares its values (object, signedness, reads, inputs, words shared with other windows),
// its dispatcher rules, its commissioning bits and its help topic, and writes code only for
// what its own job adds: the layout, the conversions between controls and record, and the
// extra steps of a write or a read-back. The drive dialogue itself runs as drive sequences.
//
// Once an answer did not fit its request since a write, OK and Save & Reset first read back what
// the window's writes (its own action's too) put into the drive since the line was last in
// step, write the differences again and count what the drive still does not hold as refused,
// named by its row's caption; Save & Reset then saves nothing.
#include "comm/drivesequence.h"
#include "comm/stopjob.h"
#include "comm/writeledger.h"
#include "ui/captions.h"
#include "ui/driveinput.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QPushButton;

namespace tvx {

class TActPanel;
class TCommProc;

// One value the window reads from the drive.
struct TSetupValue {
    // Empty for a setting the window keeps to itself (in a model of its own, or in objects it
    // names only at run time): the engine then reads, writes and restores nothing for it, and
    // the window's own steps do what its write and read-back need.
    QString object;
    bool is_signed = false;
    // Reads of the first read: the set value ("or:") and/or the internal value ("oi:"), in
    // this order.
    bool read_set = true;
    bool read_intern = false;
    // Instead of the two above: every read of the value (first read and read-back) takes the
    // internal value ("oi:") over the serial line and the value ("or:") on a parameter file,
    // into the set value.
    bool intern_online = false;
    // Gets the set value each time the first read or a read-back brings it.
    TDriveSequence::ValueSink was_read;
    // Objects written with the same value right after the object itself (the second axis of a
    // controller).
    QStringList also_written;
    // Non-zero: the value is these bits of a word that other windows write too. Every write
    // and the restore read the word fresh and change only these bits.
    std::uint32_t shared_mask = 0;
    // A change takes effect only after Save & Reset: the window's marker bit is set and the
    // marker word written after the value.
    bool needs_reset = false;
    // Gets the value (a shared word: the whole word) as written, by a write and by the restore,
    // for a copy the program keeps elsewhere.
    TDriveSequence::ValueSink written;
    // The restore write counts as done when the drive limited the value (error answers 4, 5).
    bool restore_accepts_limited = false;
    // Restored on Cancel although no input of its own edits it (a word that several boxes of
    // the window make up).
    bool restore_unbound = false;
    // Not -1: the value is a field of this position set (an object behind
    // "posi_bus0_pointer"). Its reads and writes select the set first and hold the processor
    // from the pointer to the field, so no other window's access comes in between.
    std::int32_t pos_set = -1;
    // Not -1: a write of this value asks for the read-back of that value instead of its own
    // (two inputs that show one setting share its read-back).
    int reread_as = -1;
    // Not -1: the value is one part of a setting the drive holds in several values (a change
    // writes them one after the other). When the drive refuses one, the rest of that change is
    // not written, and what of it went before is written back, so the drive holds the old
    // setting and never half of a new one.
    int change_group = -1;
    // A setpoint: a value other than 0 sets a standing motor turning. Cancel's restore never
    // turns one the drive holds at 0 (or that could not be read) into another value while the
    // controller may be active: it stays at 0, and the restore's message names it.
    bool moves_motor = false;
    // Set: Cancel does not put the value back (the drive acted on the change at once, and the
    // old value written again would not undo it). When the drive holds another value than at
    // the opening, the restore's message names it with this text (after its caption and ": ")
    // instead of calling everything restored.
    std::function<QString()> kept_on_cancel;
};

// A read of the read-back: which value, which kind.
struct TSetupRead {
    int value;
    ReadKind kind;
};

// The dispatcher's rules, checked in the window's order; the first that applies wins.
enum class TSetupRule : std::uint8_t {
    restoring,   // Cancel after a write: write the restore point back, then close
    ok,          // OK: the confirmation, then close
    close,       // close without drive traffic
    save_reset,  // Save & Reset
    inputs,      // the first changed input, in the order of the values: its write
    rereads,     // the first pending read-back, in the same order
    // Value by value in the same order: its changed input, else its pending read-back, before
    // the next value's input is looked at (in place of inputs and rereads).
    inputs_with_rereads,
    own,         // the window's own action, if it has one to do (add_own_action)
    cancel,      // Cancel, taken only here (so after the writes of the rules before it)
    cyclic,      // nothing else to do: the window's cyclic reads (add_cyclic_steps)
};

// A display of a value the drive may not have given: `show` puts the value's text on the
// label when `unread` is empty; otherwise the label keeps no number, and `unread` (why it could
// not be read) is its tip.
void show_if_read(QLabel* label, const QString& unread, const std::function<void()>& show);

// OK confirms no step: names the values unread and refused in one box. False (and no box)
// when both lists are empty.
// `not_sent`: values whose write never went out on the line (told apart from a refusal: the
// drive never saw them).
bool say_step_not_confirmed(const QStringList& unread, const QStringList& refused, const QStringList& not_sent = {});

class TSetupForm : public tUpdateForm {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* parent = nullptr);
    ~TSetupForm() override;

    std::uint8_t ser_Update() override;
    // Drops the running sequence (and exclusive mode, if this window held it), disables the
    // inputs, hides the internal-value panels, then reset_window().
    void win_reset() final;
    // The captions of the caption table, the hint of the panels, then strings().
    void set_strings() final;

    // ---- the user's commands
    // OK: the input being edited takes its entry first (as Enter would) and is written and
    // read back, then the OK sequence runs. A write the drive refuses meanwhile drops the OK:
    // the window stays open with the drive's value, and no step is confirmed with a value
    // the drive never got.
    void OKBtnClick();
    virtual void CancelBtnClick();
    void request_save_reset() { save_reset_request = true; }
    // With the rule `cancel` a Cancel waits for that rule; without it Cancel acts at once:
    // the restore when something was written (cancel_now). Either way it ends an OK or a
    // Save & Reset still waiting for its check or its writes.
    bool cancel_requested() const { return m_cancel_request; }
    // Opens the window's help topic.
    void show_help();

    // ---- state shared with the windows
    bool ok_request = false;
    bool save_reset_request = false;
    // One pending read-back per value (set by its write, cleared by its read-back).
    std::vector<bool> reread_pending;
    // The working record (what the controls show, what is written) and the restore point.
    struct Entry {
        std::uint32_t set = 0;
        std::uint32_t intern = 0;
    };
    std::vector<Entry> work;

private:
    std::vector<Entry> m_saved;

public:
    // The restore point: what the drive held when the window opened. Only the engine takes it
    // (set_opening and copy_opening for values the first read does not read itself), so no
    // value read after the window's own write becomes one.
    const std::vector<Entry>& saved = m_saved;

    int help_topic() const { return m_help_topic; }
    std::uint32_t commissioning_bits() const { return m_commiss_bits; }
    const std::vector<TSetupValue>& values() const { return m_values; }
    // The value's read brought no value of the drive (and no later read has): its input shows
    // that, it is not written, not restored, and OK confirms nothing meanwhile.
    bool value_unread(int value) const { return m_read_state[static_cast<std::size_t>(value)] == read_failed; }
    // Why the value could not be read, as its input's tip says it (empty: it was read).
    const QString& unread_reason(int value) const { return m_unread_reason[static_cast<std::size_t>(value)]; }
    // The value's internal value (read_intern) could not be read by the last read of it: why,
    // as a tip says it; empty when it was read.
    const QString& intern_unread(int value) const { return m_intern_unread[static_cast<std::size_t>(value)]; }
    // The value's internal value, when the drive gave it.
    std::optional<std::uint32_t> known_intern(int value) const
    {
        if (!intern_unread(value).isEmpty())
            return std::nullopt;
        return work[static_cast<std::size_t>(value)].intern;
    }
    // The label that shows the value's internal value (nullptr: show_intern never showed it).
    QLabel* intern_display(int value) const { return m_intern_displays[static_cast<std::size_t>(value)]; }
    // The drive refused the value's last write.
    bool value_refused(int value) const { return !m_refusal[static_cast<std::size_t>(value)].isEmpty(); }
    // The caption of a value's row for messages (its input's row caption, else the value's name
    // from the texts or the object table: value_name of rowcaption.h).
    QString value_caption(int value) const;
    // The same without telling it apart from another value of the same caption.
    QString base_caption(int value) const;
    // Tells the program how this window names the value, for messages about it away from here.
    void remember_caption(int value);
    // The same for an object the window's dialogue named (a value's caption, else the window's
    // own name of it, else the value's name in messages).
    QString object_caption(const QString& object) const;
    // The control that edits a value (nullptr: none).
    TDriveInput* bound_input(int value) const { return m_inputs[static_cast<std::size_t>(value)]; }
    // Whether a Save & Reset is running (for tests and the window's buttons).
    bool save_reset_running() const { return m_action == Action::save_reset; }
    // A drive dialogue of the window runs (the first read with its follow-up steps, a write,
    // a read-back, the restore, OK or Save & Reset).
    bool busy() const { return m_action != Action::none; }
    // Nothing runs, no input holds a change and no read-back is pending (state update).
    bool settled() const;
    // The window's bit in the save/reset marker is set.
    bool marker_set() const;
    // The device keeps the save/reset marker word (feature 14).
    static bool marker_supported();

protected:
    // ---- the declaration, made in the window's constructor
    int add_value(const TSetupValue& value);
    // The control that edits the value (its set value); a value with a control is written on
    // change and restored on Cancel.
    void bind_input(int value, TDriveInput* input);
    // The control that only shows a value no input edits: messages name the value by that
    // control's row, as the user sees it.
    void bind_display(int value, QWidget* display) { m_displays[static_cast<std::size_t>(value)] = display; }
    // Shows the value's internal value on `label` through `show`; one the drive did not give
    // shows no number (show_if_read).
    void show_intern(int value, QLabel* label, const std::function<void()>& show);
    // Makes the value a part of that change group from now on (-1: a change of its own), for
    // values that are one setting only while the user links them.
    void set_change_group(int value, int group) { m_values[static_cast<std::size_t>(value)].change_group = group; }
    // Reads of the read-back of a value (default: its internal value when the first read
    // reads it, else its set value).
    void set_reread(int value, const std::vector<TSetupRead>& reads);
    // Objects whose limits the drive sets at run time, read at the end of the first read.
    void set_first_read_limits(const QStringList& objects) { m_limit_objects = objects; }
    // Order of the restore writes on Cancel (default: the order of the values).
    void set_restore_order(const std::vector<int>& values) { m_restore_order = values; }
    void set_rules(const std::vector<TSetupRule>& rules) { m_rules = rules; }
    // Order in which the dispatcher looks at the inputs and the pending read-backs (default:
    // the order of the values, which is also the order of the first read).
    void set_dispatch_order(const std::vector<int>& values) { m_dispatch_order = values; }
    // Order of the reads of the first read (default: the order of the values).
    void set_first_read_order(const std::vector<int>& values) { m_first_read_order = values; }
    // Bits of "srvc_commiss_state" that OK sets (0: OK writes nothing).
    void set_commissioning_bits(std::uint32_t bits) { m_commiss_bits = bits; }
    void set_help_topic(int topic) { m_help_topic = topic; }
    // The window's bit of the save/reset marker word "rs232_para_sw_mem".
    void set_marker_bit(int bit) { m_marker_bit = bit; }
    // The marker word is read by the window's own steps after the first read
    // (add_marker_read in add_after_first_read), not as the first read's last read.
    void set_marker_read_after_first_read() { m_marker_in_first_read = false; }
    // The first read runs in exclusive mode: it waits until the processor is idle, takes the
    // task list's exclusive mode (no reset of the others) and gives it back at its end.
    void set_first_read_exclusive(bool on) { m_first_read_exclusive = on; }
    // Time the drive needs to restart after "RESET!".
    void set_restart_delay(std::uint32_t ms) { m_restart_ms = ms; }
    // The same, asked for as the restart begins.
    void set_restart_delay(std::function<std::uint32_t()> ms) { m_restart_source = std::move(ms); }
    // A panel that shows an internal value: shown only to experts, with text 1420 as hint.
    void add_internal_panel(TActPanel* panel);
    // The window's layout: its pages (or other content) above the row of OK, Cancel and Help
    // (created here, Help hidden), OK and Cancel wired to OKBtnClick and CancelBtnClick.
    void lay_out_with_buttons(QWidget* content, QPushButton*& ok, QPushButton*& cancel, QPushButton*& help);
    // A caption from the language texts (cap_no_amp, cap_colon, ... of captions.h).
    void add_caption(QObject* control, int text, unsigned flags = cap_text);

    // ---- what the window adds
    // Controls to working record (every write converts all inputs).
    virtual void take_inputs() = 0;
    // Working record to controls. Use show_input() so that an entry the user typed meanwhile
    // is not overwritten.
    virtual void show_values() = 0;
    // Factors, decimals and units of the inputs.
    virtual void set_units() {}
    // Input ranges from the object limits.
    virtual void set_ranges() {}
    // At the end of the first read, after the inputs were enabled and before the values show.
    virtual void first_read_done() {}
    // The reads of the first read (default: the values in their order, each position set's
    // fields under one hold and pointer write, then the run-time limits and the marker word).
    virtual void add_first_reads(TDriveSequence& seq);
    // Steps that follow the first read (the window is in its update state then, and the
    // dispatcher waits until they have run).
    virtual void add_after_first_read(TDriveSequence& seq) { (void)seq; }
    // Texts that are not in the caption table.
    virtual void strings() {}
    // Controls that the engine does not know, back to the not-yet-read look.
    virtual void reset_window() {}
    // Whether the dispatcher writes the value now (default: its input changed).
    virtual bool write_wanted(int value) { return is_changed(value); }
    // The write of a value is about to start, before its change mark is cleared.
    virtual void prepare_write(int value) { (void)value; }
    // The write of a value starts (after the written flag, the change mark, the pending flag
    // and the conversion).
    virtual void on_write(int value) { (void)value; }
    // The drive dialogue of a write (default: the value, its second objects, then
    // add_after_write). A window whose write asks the user or writes other words first builds
    // its own.
    virtual void add_write_steps(int value, TDriveSequence& seq);
    // A write whose question the user answered No: the written flag goes back to what it was
    // before the write started (the read-back shows the drive's value again).
    void write_declined() { written = m_written_before; }
    // Steps after a value and its second objects were written.
    virtual void add_after_write(int value, TDriveSequence& seq)
    {
        (void)value;
        (void)seq;
    }
    // The steps of a value's read-back (default: the reads of set_reread, else the value's own
    // read; none for a value without object).
    virtual void add_reread_steps(int value, TDriveSequence& seq);
    // With the last answer of a read-back, when the user has not changed the input again
    // (default: show_values()).
    virtual void reread_done(int value);
    // At the end of every read-back, after reread_done or without it.
    virtual void reread_finished(int value) { (void)value; }
    // What Cancel does (default: the restore point back and its writes when something was
    // written, else the close).
    virtual void cancel_now();
    // The reads of the rule `cyclic` (live values); false: nothing to read now.
    virtual bool add_cyclic_steps(TDriveSequence& seq)
    {
        (void)seq;
        return false;
    }
    // Steps of OK before the window closes (default: the commissioning bits, if any).
    virtual void add_ok_steps(TDriveSequence& seq);
    // Notes what the drive holds of each setpoint now, before a Cancel puts the opening values
    // into the record (a window with a Cancel of its own calls it first).
    void take_setpoints_now();
    // Steps of the restore before the values are written back (a step that stops the
    // sequence ends the restore; the window then sets close_request itself).
    virtual void add_before_restore(TDriveSequence& seq) { (void)seq; }
    // Steps of the restore after the values were written back, before the window closes.
    virtual void add_after_restore(TDriveSequence& seq) { (void)seq; }
    // The read of the save/reset marker word (with feature 14 only).
    void add_marker_read(TDriveSequence& seq);

    // ---- the restore point (call from first_read_done)
    // The opening value of a value the first read does not read (the program's copy of it).
    // Taken only when this read is the window's opening: after the window wrote, the value
    // the window found at its opening stays.
    void set_opening(int value, std::uint32_t set);
    // The opening value of `to` is that of `from` (one word read once, shown twice).
    void copy_opening(int to, int from);
    // The restore point of the window's first opening stays across every later read, a Save &
    // Reset's too (otherwise a Save & Reset makes the next read a new opening).
    void keep_first_opening() { m_keep_first_opening = true; }
    // A stop of the window's own (comm/stopjob.h), handed to the processor: what it writes is
    // the window's write, so a value read after it is no opening value.
    void queue_own_stop(TStopJob job);
    // The value's opening value is known (read before any write of the window): Cancel can
    // put it back.
    bool opening_known(int value) const { return m_restorable[static_cast<std::size_t>(value)]; }
    // Steps of every close in the update state: after OK's steps, after the restore, and for a
    // close request (default: none).
    virtual void add_close_steps(TDriveSequence& seq) { (void)seq; }
    // Whether the window sets the object on its own while it is open and wants it back as it
    // found it when it closes (a selection mode): on the line the engine puts it back from the
    // window's record at Cancel, OK and a close, reads it back and names what the drive will not
    // take back (the close steps do it for a parameter file).
    virtual bool put_back_on_close(const QString& object) const
    {
        (void)object;
        return false;
    }
    // Whether the window writes the object as its working state, not as a change of the
    // user's (a value it sets on every opening): Cancel's check of what it wrote leaves it.
    virtual bool working_state(const QString& object) const
    {
        (void)object;
        return false;
    }
    // The window's own action at the rule `own` (a command such as a start): adds its steps and
    // gives true, or gives false when there is none to do.
    virtual bool add_own_action(TDriveSequence& seq)
    {
        (void)seq;
        return false;
    }
    // The window's own action is a change too: it stops at its first refused write. `taken`:
    // what it put into the drive before, for the window to write back (default: nothing to do);
    // empty when the first write was refused.
    virtual void own_change_refused(const QStringList& taken) { (void)taken; }
    // Steps after a refused change was written back, before it is read back (a window that
    // keeps a copy of what the change wrote puts it back here).
    virtual void after_undo_change(TDriveSequence& seq) { (void)seq; }
    // What OK names for an object the window's own action wrote and the drive refused (the
    // caption of its row, never the object's name); default: the window's title.
    virtual QString own_write_caption(const QString& object) const;
    // How the window names an object of its own steps that no value of its table holds (what
    // it could not read or take back); empty: the value's name in messages.
    virtual QString own_object_caption(const QString& object) const
    {
        (void)object;
        return {};
    }
    // OK could not confirm the step (a value unread or refused): the window stays, and a
    // window that locked its buttons for OK lets the user on again.
    virtual void ok_not_confirmed() {}
    // Selects a position set: holds the processor and writes "posi_bus0_pointer". The caller
    // releases the hold after the fields.
    static void add_select(TDriveSequence& seq, std::uint32_t set);
    // One read of a value (its set value or its internal value) into the record.
    void add_value_read(int value, ReadKind kind, TDriveSequence& seq);
    // The reads of one value (set value and/or internal value, as declared) into the record.
    void add_value_reads(int value, TDriveSequence& seq);
    // The steps of Save & Reset, for OK steps that end with it: once the drive has restarted
    // the window closes instead of reading the drive again.
    // The other windows are not reset meanwhile: a save the drive refuses leaves everything
    // as it was, and this window usable (Cancel).
    void add_save_reset(TDriveSequence& seq) { build_save_reset(seq, false); }
    // The write of one value (a shared word: only its bits) and its second objects; with
    // `accept_limited` the drive's "limited" answers count as done (the restore).
    void add_value_write(int value, TDriveSequence& seq, bool accept_limited = false);
    // One write of a shared word for several values that are parts of it (disjoint masks).
    void add_parts_write(const std::vector<std::size_t>& parts, TDriveSequence& seq);
    // A write of the window's own steps that follows from the change being written (an object
    // no value of the table holds, such as the units an application brings): `before` gives
    // what the drive held before the change. When a later part of the change is refused, it is
    // written back with the rest of the change and read back; what the drive does not take
    // back is named. A refusal of it is named by the object's caption.
    void add_change_part(TDriveSequence& seq, const QString& object, bool is_signed, std::function<std::uint32_t()> value,
                         std::function<std::uint32_t()> before);

    // ---- helpers
    bool is_changed(int value) const;
    void clear_mark(int value);
    // A stop of the window's own: the write (or read-back) of a value that is on its way is
    // dropped, so nothing the window still meant to write follows the stop.
    void abandon_write();
    // Grows the window (or its frame) to what its contents need now, after controls were shown.
    void fit_window();
    // Runs `show` and clears the input's mark, unless the user changed the input meanwhile. An
    // unread value shows that it could not be read instead.
    void show_input(int value, const std::function<void()>& show);
    // For a window that reads a value with its own steps: the read brought no value (`reason`
    // says why), or it did. The engine then treats the value as after its own reads.
    void mark_unread(int value, const QString& reason);
    void mark_read(int value);
    // Marks the read steps the last building call added as reads of `value`.
    void watch_read(int value, TDriveSequence& seq);

    TCommProc& proc() const;
    TDriveInput* input(int value) const { return m_inputs[static_cast<std::size_t>(value)]; }

    void keyPressEvent(QKeyEvent* event) override;
    // Exclusive mode for this window on, or off, with a reset of every other window or without.
    void exclusive(bool on, bool reset_all);

private:
    enum class Action : std::uint8_t {
        none, first_read, write, reread, restore, ok, save_reset, own, leave, cyclic, check, undo_change
    };

    void start(Action action, int value = -1);
    void build_first_read(TDriveSequence& seq);
    void finish_first_read();
    void build_write(int value, TDriveSequence& seq);
    void build_reread(int value, TDriveSequence& seq);
    void build_restore(TDriveSequence& seq);
    void add_setpoint_guard(TDriveSequence& seq, const std::function<bool(std::size_t)>& restored);
    void build_save_reset(TDriveSequence& seq, bool reset_others = true);
    // How an intern_online value is read in the present connection mode.
    ReadKind online_kind() const;
    void add_marker_write(TDriveSequence& seq);
    std::vector<int> dispatch_order() const;
    // One dispatcher pass; the action chosen, or 1 to close.
    std::uint8_t dispatch();
    // OK waits while an input is still to be written or read back.
    bool ok_waits_for_inputs();
    bool has_rule(TSetupRule rule) const;
    void enable_inputs(bool on);
    void clear_all_marks();

    std::vector<TSetupValue> m_values;
    std::vector<TDriveInput*> m_inputs;
    std::vector<QPointer<QWidget>> m_displays;
    std::vector<std::vector<TSetupRead>> m_rereads;
    QStringList m_limit_objects;
    std::vector<int> m_restore_order;
    std::vector<int> m_dispatch_order;
    std::vector<int> m_first_read_order;
    std::vector<TSetupRule> m_rules{TSetupRule::restoring, TSetupRule::ok, TSetupRule::inputs, TSetupRule::rereads,
                                    TSetupRule::close};
    std::uint32_t m_commiss_bits = 0;
    int m_help_topic = 0;
    int m_marker_bit = -1;
    bool m_marker_in_first_read = true;
    std::uint32_t m_restart_ms = 3000;
    std::function<std::uint32_t()> m_restart_source;
    QList<QPointer<TActPanel>> m_panels;
    TCaptionTable m_captions;

    TDriveSequence m_seq;
    Action m_action = Action::none;
    bool m_close_after = false;
    bool m_close_now = false;
    bool m_written_before = false;  // OK's Save & Reset is over: close on the next tick
    bool m_exclusive = false;
    // A write of the running sequence was refused by the drive (or never went out).
    bool m_write_refused = false;
    int m_write_value = -1;  // the value the running write is for
    std::uint64_t m_write_faults = 0;  // the line's fault count as the running write began
    bool m_first_read_exclusive = false;
    bool m_cancel_request = false;

    // How the value's last read ended.
    enum ReadState : std::uint8_t { read_none, read_good, read_failed };
    std::vector<ReadState> m_read_state;
    std::vector<QString> m_unread_reason;  // the tip of an unread value's input
    std::vector<QString> m_intern_unread;  // the same for its internal value (empty: read)
    std::vector<QPointer<QLabel>> m_intern_displays;
    // The value was read at opening: the restore point holds the drive's value.
    std::vector<bool> m_restorable;
    // The restore point of the value was taken at an opening (kept across later reads once
    // the window wrote).
    std::vector<bool> m_opening_taken;
    // The request of the value's last read in the first read went out after a write of the
    // window to its object: what it brought is no opening value.
    std::vector<bool> m_read_after_write;
    // Objects (lower case) the window wrote since its opening: its writes and its stops.
    QStringList m_own_writes;
    // The window wrote since its opening (survives the reset that clears `written`).
    bool m_wrote_since_opening = false;
    // The running first read is an opening: it takes the restore point.
    bool m_fresh_opening = true;
    bool m_keep_first_opening = false;
    void note_own_write(const QString& object);
    bool wrote_object(const QString& object) const;
    // What the window knew of each value as Cancel came, before the opening values went into
    // the record.
    std::vector<Entry> m_at_cancel;
    // Why the drive refused the value's last write (empty: it took it).
    std::vector<QString> m_refusal;
    // That write never went out on the line (its refusal is the program's, not the drive's).
    std::vector<bool> m_refusal_unsent;
    // Objects of the window's own action whose last write the drive refused: OK names them.
    QStringList m_own_refused;
    // Objects the window's own steps of the first read could not read (no value names them):
    // OK names them and confirms nothing.
    QStringList m_own_unread;
    void show_troubles();
    // The value and every other value of the same object (and position set).
    std::vector<std::size_t> same_word(int value) const;
    // OK cannot confirm now: the message naming what stands in the way was shown.
    bool ok_blocked();
    // What failed in the OK sequence (its refused or unread objects), taken before it is cleared.
    QStringList m_ok_failures;
    // The values the window's writes put into the drive since the line was last known to be in
    // step. Once an answer did not fit its request, OK and Save & Reset first read them back
    // and write the differences again (Action::check); what the drive still does not hold counts
    // as refused.
    TWriteLedger m_ledger;
    // The restore's writes of a Cancel, read back before the window says they are back.
    TRestoreCheck m_restore_check;
    // What the window wrote by any path (the processor's record of it), for Cancel's check: the
    // values the restore puts back, each with its second objects, and every other object read
    // only, all against what the drive held at the opening (one never read before the window
    // wrote it is named, unless the restore's own steps put it back). Empty: the window wrote
    // nothing Cancel has to put back.
    std::vector<TWriteLedger::Entry> record_to_check();
    // What the window moved on its own, from its record, to go back to the opening: the
    // pointers it moved to read its sets, what its close steps put back and (`with_marker`, a
    // Cancel) the save/reset marker bits it set. One never read before it moved is named.
    std::vector<TWriteLedger::Entry> moved_to_check(bool with_marker);
    // An object of that kind (a pointer, the marker, one the close steps put back).
    bool moved_object(const QString& object) const;
    // The first read has ended once: a later fresh read is one after a reset.
    bool m_opened = false;
    // The check of what the window moved, behind the close steps of OK and of a close: a put-back
    // refused once is sent again, what the drive will not take back is named.
    TRestoreCheck m_close_check;
    void add_moved_check(TDriveSequence& seq);
    // OK's own failures (the commissioning word), taken before the close steps run.
    bool m_ok_snapshot = false;
    // The window's values whose object it wrote before its restore point was taken (a warning's
    // write in the first read) go back to what its record found before that write.
    void openings_from_record();
    // The value goes back on Cancel (read at the opening, and the window puts it back).
    bool restored_on_cancel(std::size_t i) const;
    // Values Cancel's restore left out (setpoints left at 0, values not read back), named with
    // the restore's message.
    QStringList m_withheld;
    // The setpoints the drive holds as Cancel came, as far as the window knows them.
    std::vector<std::optional<std::uint32_t>> m_setpoints_now;
    // Whether the write `e` was one of value `v` (`exact`: the same bits of a shared word).
    bool entry_owned_by(const TWriteLedger::Entry& e, const TSetupValue& v, bool exact) const;
    // The captions of the values a recorded write was for (else the object's own name).
    QStringList entry_captions(const TWriteLedger::Entry& e) const;
    // Objects the check found not held that no value of the window names (its own steps').
    QStringList m_check_failures;
    // The index of the read-back that serves a value.
    std::size_t reread_slot(int value) const;
    // Starts the check when written values are in doubt; false: none are.
    bool start_check();
    void check_done();
    // The change of a setting written as several values (TSetupValue::change_group): the
    // record before its first write, the values written so far, and those to write back after
    // a refusal.
    int m_change_group = -1;
    std::vector<Entry> m_change_before;
    std::vector<int> m_change_written;
    std::vector<int> m_change_undo;
    // The writes of the window's own steps in the change (add_change_part), with what the drive
    // held before, and those to write back after a refusal.
    struct ChangePart {
        QString object;
        bool is_signed = false;
        std::uint32_t before = 0;
    };
    std::vector<ChangePart> m_change_parts;
    std::vector<ChangePart> m_parts_undo;
    // The line's fault count as the change began, and every object it put into the drive.
    std::uint64_t m_change_faults = 0;
    QStringList m_change_taken;
    // A read the change's own steps needed brought no value: the change did not run whole.
    bool m_change_cut = false;
    // A change of several writes that ended taken, until its read-back came over a clean line:
    // once the line faulted since it began, an answer taken for one of its writes may have been
    // another request's (a refusal that came one answer late). Its writes are then read back,
    // and when the drive does not hold all of it, it goes back as after a refusal.
    struct ChangeInDoubt {
        bool active = false;
        std::uint64_t faults = 0;
        int value = -1;  // the value whose write began it
        QStringList objects;
        std::vector<int> written;
        std::vector<ChangePart> parts;
        std::vector<Entry> before;
    };
    ChangeInDoubt m_doubt;
    // The check that runs is the one of that change.
    bool m_doubt_checking = false;
    void judge_change_in_doubt();
    // Objects of change parts whose last write the drive refused: OK names them.
    QStringList m_parts_refused;
    // The undo of a refused change is read back; what the drive does not take back is said.
    TRestoreCheck m_undo_check;
    void change_write_started(int value);
    void change_write_ended(int value, bool refused, const QStringList& taken);
    void build_undo_change(TDriveSequence& seq);
};

}  // namespace tvx
