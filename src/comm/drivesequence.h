#pragma once
// A drive dialogue written as a list of steps instead of a hand-numbered step machine. A step
// is one request with its answer, a local action, a delay or a wait. The owner calls step()
// once per tick, as a window's ser_Update is called, and the sequence does one small piece of
// work and returns:
//   - a tick starts at most one request, or takes at most one answer; a refused request or an
//     outstanding answer is tried again on the next tick;
//   - local actions run in the tick that reaches them, together with the request or answer
//     next to them, so "with the answer: show the values" happens in the answer's tick.
// The tick after an answer starts the next request, never the same tick: the other windows'
// requests get their turn in between, as the task list steps the windows in order.
//
// Shared words (control and configuration words, the commissioning word) that several windows
// change are written by a sequence of their own: hold the processor, read the word fresh,
// change only the caller's bits, write it, release. No other window's request comes in
// between, so no window writes back bits that another has just changed.
#include "comm/answerstate.h"
#include "comm/commproc.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tvx {

class TWriteLedger;

class TDriveSequence {
public:
    // What a call of step() left behind.
    enum class Status : std::uint8_t {
        running,  // more steps follow
        done,     // every step has run
        stopped,  // a decision or a failed shared-word read ended it early
        cleared,  // one of its own callbacks cleared it (the window was reset)
    };

    // Receives a value read from the drive (the raw 32 bits; signed objects as their bit
    // pattern). Called only for an answer that carries the drive's value.
    using ValueSink = std::function<void(std::uint32_t raw)>;
    // Gives the value to write, asked for when the request is started.
    using ValueSource = std::function<std::uint32_t()>;
    using Action = std::function<void()>;
    using Check = std::function<bool()>;

    TDriveSequence() = default;

    // ---- building; each adds one step and returns the sequence for chaining
    // "or:" (value) or "oi:" (internal value) of an object, taken with the getter of its
    // signedness.
    TDriveSequence& read(const QString& object, ReadKind kind, bool is_signed, ValueSink sink);
    // "on:" (lower) or "ox:" (upper) of an object; the processor keeps it in the object table.
    TDriveSequence& read_limit(const QString& object, bool upper);
    // The same with the object named when the request starts (a walk over several objects).
    TDriveSequence& read_limit(std::function<QString()> object, bool upper);
    // Lower, then upper limit.
    TDriveSequence& read_limits(const QString& object);
    // Asks the drive whether an object address exists ("or:" with the address, asked for when
    // the request starts); `exists` gets the answer. An answer that is neither a value nor the
    // drive's "absent" stops the sequence (the processor reports it).
    TDriveSequence& exists(std::function<std::uint16_t()> address, std::function<void(bool exists)> answered);
    // Writes a value ("ow:") and takes the answer.
    TDriveSequence& write(const QString& object, bool is_signed, ValueSource value);
    // Fetches one block of the recorder's record ("ROD:"); `which` names the channel and the
    // block when the request starts, `into` gives the place the block is kept in when it comes.
    TDriveSequence& scope_block(std::function<std::pair<ScopeChannel, ScopeBlock>()> which,
                                std::function<TOszCluster&()> into);
    // Sends a raw command line and waits for its answer; `answered` gets whether the drive
    // confirmed it ("DONE" or "OK!"; "SAVE!" only "DONE") and the answer line.
    TDriveSequence& command(const QString& text, TimeoutClass tclass,
                            std::function<void(bool confirmed, const QString& answer)> answered);
    // Sends a raw command line whose answer is not awaited (a restart cuts it off).
    TDriveSequence& send_only(const QString& text, TimeoutClass tclass);
    // Sends a line as the terminal's user typed it (the processor's raw mode: what comes back
    // goes to its echo list); no answer is awaited, the steps after it run in the same tick.
    TDriveSequence& send_plain(std::function<QString()> text);
    // Reads the word (or, `wide`, the long word) at an address of the word image ("RIP:",
    // "RIPL:"); `sink` gets it.
    TDriveSequence& read_address(std::function<std::uint16_t()> address, bool wide, ValueSink sink);
    // Writes the word (or long word) at an address ("SIP:", "SIPL:") and takes the answer.
    TDriveSequence& write_address(std::function<std::uint16_t()> address, bool wide, ValueSource value);
    // The boot loader (connection mode 1) answers no requests: a line goes out at once and the
    // processor judges the loader's bytes into its boot state (comm/bootmachine.h), which the
    // window reads. Both run in the tick that reaches them.
    // A line to the loader; the first character of `expected` is awaited (as the echo of a
    // record with `echo`), an empty one awaits nothing.
    TDriveSequence& boot_command(std::function<QString()> text, const QString& expected = {}, bool echo = false);
    TDriveSequence& boot_command(const QString& text, const QString& expected = {}, bool echo = false);
    // Drops what the port holds, sends a line and awaits the whole answer `expected`.
    TDriveSequence& boot_query(const QString& text, const QString& expected);
    // Waits `ms` milliseconds on the processor's delay.
    TDriveSequence& delay(std::uint32_t ms);
    // The same with the time asked for when the delay starts.
    TDriveSequence& delay(std::function<std::uint32_t()> ms);
    // Runs an action in the tick that reaches it.
    TDriveSequence& local(Action action);
    // Goes on when the check gives true; false stops the sequence (Status::stopped).
    TDriveSequence& decide(Check check);
    // Waits, tick by tick, until the check gives true.
    TDriveSequence& wait_until(Check check);
    // Waits, tick by tick, until the check gives true or `ms` milliseconds (asked for as the
    // step is reached) have passed on the tick clock since then; `over` learns whether the
    // time had run out in that tick. For a loader's answer, or a user who may cancel a wait.
    TDriveSequence& wait_until(Check check, std::function<std::uint32_t()> ms,
                               std::function<void(bool timed_out)> over = {});
    // Ends the tick: the steps after it run in the next one. For a step that must not share
    // its tick with the one before it (a port opened again: what was still on its way comes
    // in before the next request goes out).
    TDriveSequence& next_tick();
    // Makes what the last building call added conditional (all steps of a shared-word write
    // or of read_limits together): when the guard gives false as they are reached, they are
    // passed over.
    TDriveSequence& only_if(Check guard);
    // The shared-word write: hold the processor, read the word ("or:", unsigned), replace the
    // bits of `mask` by those of own_bits(), write it, release. `written` gets the word as
    // written. When the fresh read does not bring the drive's value, nothing is written and
    // the sequence stops: a word made from a failed read would clear the other windows' bits.
    TDriveSequence& shared_word(const QString& object, std::uint32_t mask, ValueSource own_bits,
                                ValueSink written = {});
    // The shared-word write the last building call added is passed over when its fresh read
    // brings no value, and the sequence goes on (instead of stopping): for a dialogue whose
    // further steps do not depend on the word.
    TDriveSequence& skip_if_unread();
    // The drive's answer to the writes the last building call added counts as done also when
    // it says the value was limited (error answers 4 and 5): the processor's error filter 1,
    // set once the write has gone out.
    TDriveSequence& accept_limited();
    // The same for every error answer of the drive (the processor's error filter 2): the
    // caller looks at the answer's kind itself.
    TDriveSequence& accept_errors();
    // In a sequence that puts values back (it records into a ledger that keeps refused writes),
    // the writes the last building call added are not kept as what the drive is meant to hold
    // when refused: for a value whose refusal keeps the writes coupled to it from going out, so
    // that a later check does not put back one of them alone.
    TDriveSequence& no_put_back_when_refused();
    // The commands the last building call added take only this answer line: any other is a
    // bad answer (sent again, counted against the error budget), not an answer to go on with.
    TDriveSequence& expect_answer(const QString& line);
    // While the answer of the commands the last building call added is awaited, the check is
    // asked on every tick; when it gives true the step ends without an answer (`answered` is
    // not called): for an answer that can no longer come, because the line was given up.
    TDriveSequence& give_up_when(Check check);
    // The request of the step the last building call added goes out in the tick that took the
    // answer before it when the check gives true: for a window that holds the processor, where
    // nobody else may send meanwhile and waiting for the next tick would only leave the line
    // idle.
    TDriveSequence& at_once(Check check);
    // Holds the processor for this window (waits, tick by tick, until it is free of other
    // holders): other windows' requests are refused until release(). For a position-set
    // pointer and the fields it selects, which no other window's access may come between.
    TDriveSequence& hold();
    TDriveSequence& release();
    // A read the last building call added that brings no value of the drive (an error answer,
    // an answer the processor could not take): `unread` learns why, in words for the user. The
    // read's sink is not called then; nothing of such an answer is a value.
    TDriveSequence& if_unread(std::function<void(const QString& reason)> unread);
    // The reads the last building call added feed a display of the drive's live values: an
    // answer that came only after the read's time-out brings no value (the read went
    // unanswered in its time), and a value the drive changes by itself counts as unread again
    // at the next line fault (TLiveValues): `if_unread` learns it, on the tick of the fault,
    // until a read answered in step brings the object again.
    TDriveSequence& polled();
    // A write the last building call added that the drive refused: `refused` learns why.
    TDriveSequence& if_refused(std::function<void(const QString& reason)> refused);
    // Once a write of the sequence is refused (or not sent, as its object was never read), the
    // steps after it do not run and the sequence stops: what follows from a refused write is
    // not sent.
    TDriveSequence& stop_after_refusal()
    {
        m_stop_after_refusal = true;
        return *this;
    }
    // Every write of the sequence (shared-word writes as their bits), the pointer writes
    // among them, and the ends of its processor holds are told to `ledger` (which must live
    // as long as the sequence runs), so that what was written can be checked before a save or
    // a confirmation. Until clear().
    TDriveSequence& record_writes(TWriteLedger* ledger)
    {
        m_record = ledger;
        return *this;
    }
    // Appends the steps of another sequence.
    TDriveSequence& append(const TDriveSequence& other);
    // The index the next building call's first step gets: a place to come back to.
    int here() const { return static_cast<int>(m_steps.size()); }
    // Goes back to the step at `place` (from here()) while the check gives true, else on: a
    // poll of the drive until it has done a job. The steps from `place` on hold a request or a
    // delay, so each round waits for the drive.
    TDriveSequence& again_from(int place, Check again);
    // Steps made as this step is reached, from what is known then, and run before the next
    // step (a check of what was written until then, in front of a save that waited). What they
    // could not read counts as the sequence's; their writes are their own (a refusal among them
    // does not stop the sequence, nor counts among its refused or taken objects).
    TDriveSequence& when_reached(std::function<void(TDriveSequence& steps)> build);

    // ---- running
    // One tick for the window `owner`.
    Status step(TCommProc& proc, WindowHandle owner);
    // Drops every step and releases a hold of the owner's that a shared-word write had taken.
    void clear(TCommProc* proc = nullptr, WindowHandle owner = nullptr);
    bool empty() const { return m_steps.empty(); }
    // Index of the step that runs next (for the step display of the expert menu).
    int position() const { return static_cast<int>(m_pos); }
    int size() const { return static_cast<int>(m_steps.size()); }
    // Whether the sequence holds the processor at the moment.
    bool holding() const { return m_holding; }
    // Whether a request of the sequence has gone out and its answer is awaited.
    bool awaiting_answer() const { return m_phase_answer; }
    // The value the sequence handed to a read's sink last is withdrawn when the processor has
    // put its answer in doubt since (a line came behind it: it may have been a stale one): the
    // read's `if_unread` learns why, the object counts among the unread ones, and the processor
    // notes that the window has no value of it. So are the values of polled reads after a line
    // fault (without the processor's note: they were the drive's, only not now). step() does
    // this on every tick, also after a clear(); a window whose sequence rests calls this on its
    // ticks.
    void watch_taken(TCommProc& proc);
    // Objects whose read brought no value, and objects whose write the drive refused, since the
    // sequence was last cleared (each named once, in the order it happened).
    const QStringList& unread_objects() const { return m_unread; }
    const QStringList& refused_objects() const { return m_refused; }
    // Objects whose write the drive took since the sequence was last cleared.
    const QStringList& taken_objects() const { return m_taken; }
    // Why the last refused write was refused (empty: none was).
    const QString& last_refusal() const { return m_last_refusal; }
    // Writes that never went out on the line (their value never read, or behind a selection
    // that does not hold): told as refused, but the drive never saw them.
    const QStringList& unsent_objects() const { return m_unsent; }
    // The last refusal was of such a write.
    bool last_refusal_unsent() const { return m_last_unsent; }

private:
    enum class Kind : std::uint8_t {
        read,
        limit,
        write,
        command,
        exists,
        scope_block,
        send_only,
        delay,
        local,
        decide,
        wait,
        pause,  // next_tick
        hold,
        hold_read,  // shared word: hold and fresh read
        merge_write,
        release,
        again,  // back to `target` while the check gives true
        plain,
        address_read,
        address_write,
        boot_command,
        boot_query,
        timed_wait,
        nested,  // when_reached
    };
    struct Step {
        Kind kind = Kind::local;
        QString object;
        ReadKind read_kind = ReadKind::value;
        bool is_signed = false;
        bool upper = false;
        TimeoutClass tclass{1};
        std::uint32_t ms = 0;
        std::uint32_t mask = 0;
        ValueSink sink;
        ValueSource source;
        Action action;
        Check check;
        Check guard;
        std::size_t group = 1;  // steps the guard covers (on the first of them)
        std::size_t target = 0;  // again: the step to go back to
        std::uint8_t error_filter = 0;  // set on the processor once the request went out
        bool no_put_back = false;       // no_put_back_when_refused
        QString expected;               // command: the one answer line taken
        Check give_up;                  // command: ends the wait for the answer
        std::function<QString()> name;  // limit: the object, named when the request starts
        bool skip_if_unread = false;  // hold_read: a failed read passes over its write
        std::function<void(bool, const QString&)> answered;
        std::function<std::uint16_t()> address;
        std::function<void(bool)> exists;
        std::function<QString()> text;        // plain, boot_command: the line, made as it goes out
        bool echo = false;                    // boot_command: the awaited character is an echo
        std::function<void(bool)> timed_out;  // timed_wait: told whether the time ran out
        std::function<std::pair<ScopeChannel, ScopeBlock>()> scope;
        std::function<TOszCluster&()> block_into;
        Check at_once;  // a request that may go out in the tick of the answer before it
        std::function<void(const QString&)> unread;   // read: told when it brings no value
        bool polled = false;                          // read: a live value (polled())
        std::function<void(const QString&)> refused;  // write: told when the drive refuses it
        std::function<void(TDriveSequence&)> build;   // nested: makes its steps
        std::shared_ptr<TDriveSequence> child;        // nested: its steps while they run
    };

    // Appends a step made by a building call.
    TDriveSequence& add(Step step);
    // The same for an address read or write (`wide`: the long word).
    TDriveSequence& add_address(Kind kind, std::function<std::uint16_t()> address, bool wide, Step step);
    // Starts the request of a step; true when the processor took it.
    bool start_request(TCommProc& proc, WindowHandle owner, Step& s);
    // Takes the answer of a step; true when it was there. Sets `failed` when a read brought no
    // value of the drive.
    bool take_answer(TCommProc& proc, WindowHandle owner, Step& s, bool& failed);
    // A write refused (by the drive, or before it went out): noted, and the step's callback told.
    void note_refusal(Step& s, const QString& reason, bool unsent = false);
    static bool is_request(Kind kind);
    // Sets the error filter on the writes the last building call added.
    TDriveSequence& filter_writes(std::uint8_t filter);

    std::vector<Step> m_steps;
    std::size_t m_group_start = 0;  // first step of the last building call
    std::size_t m_pos = 0;
    std::int32_t m_counter = 0;  // the processor's step counter for the current step
    bool m_phase_answer = false; // the current step's request is out, its answer awaited
    bool m_delay_started = false;  // also a timed wait's
    std::int64_t m_wait_end = 0;   // a timed wait's end on the tick clock
    bool m_paused = false;        // the current step is a next_tick that ended a tick
    bool m_holding = false;
    std::uint32_t m_word = 0;    // the shared word between its read and its write
    std::uint64_t m_generation = 0;  // counts clear(), so a running step notices it
    bool m_stop_after_refusal = false;
    TWriteLedger* m_record = nullptr;
    std::uint32_t m_sent_value = 0;  // the write whose answer is awaited: its value, its bits
    std::uint32_t m_sent_mask = ~0u;
    // A write refused in the step just taken.
    bool m_refused_now = false;
    // The pointer written again in front of the current step, after a line fault that may
    // have hidden a restart (the drive's pointer is 0 then).
    bool m_reselecting = false;
    bool m_reselect_by_read = false;  // the pointer read again, not written
    QString m_reselect_pointer;
    int m_reselects = 0;  // for the current step
    bool m_retry = false;  // the answer just taken came from a selection in doubt: ask again
    // Before a step behind a pointer whose selection a line fault put in doubt: the pointer
    // written again (true: that request went out or waits).
    bool start_reselection(TCommProc& proc, WindowHandle owner, const Step& s);
    bool may_retry(TCommProc& proc, WindowHandle owner, const Step& s) const;
    QStringList m_unread;
    QStringList m_refused;
    QStringList m_taken;
    QString m_last_refusal;
    QStringList m_unsent;
    bool m_last_unsent = false;
    std::uint64_t m_writes_sent_before = 0;  // the processor's writes sent as the request began

    // The read whose value went to its sink last, watched until the processor hands over the
    // next answer (watch_taken). Kept through clear(): a cycle built anew still withdraws the
    // value the one before showed.
    struct TakenRead {
        TTakenAnswer answer;
        WindowHandle owner = nullptr;
        QString object;
        ReadKind kind = ReadKind::value;
        std::size_t step = 0;
        std::uint64_t generation = 0;
        std::function<void(const QString&)> unread;
    };
    TakenRead m_taken_read;
    // The withdrawal itself; running unless a callback cleared the sequence.
    Status withdraw_taken(TCommProc& proc);
    // The values of polled reads taken, each with its read's `if_unread`, until a line fault;
    // kept through clear() as the read watched last is.
    TLiveValues m_live;
    QHash<QString, std::function<void(const QString&)>> m_live_unread;
    Status withdraw_live(TCommProc& proc);
};

// A sink that keeps the value read in `into` (a signed object as its bit pattern); `into` must
// live as long as the sequence.
TDriveSequence::ValueSink store_in(std::int32_t& into);
TDriveSequence::ValueSink store_in(std::uint32_t& into);

// The confirmation of a setup step in the drive's commissioning-state word
// "srvc_commiss_state": the word read fresh, the window's bits set (or cleared), written back,
// and `stored` gets the word as written (the program keeps it as its copy).
void add_commissioning_bits(TDriveSequence& seq, std::uint32_t bits, bool set, TDriveSequence::ValueSink stored);

// Selects a position set: holds the processor and writes the set's number to
// "posi_bus0_pointer". The set's fields follow, then release(): no other window's pointer
// write comes between the selection and the fields.
void add_select_position_set(TDriveSequence& seq, std::uint32_t set);

// How the drive answered "SAVE!".
enum class SaveOutcome : std::uint8_t {
    confirmed,  // "DONE"
    refused,    // "ERROR!" on a clean line: the drive stored nothing
    in_doubt,   // no answer in time, or one that does not fit a save (the line out of step): the
                // drive may have restarted and lost what was written, or be an answer behind
    not_held,   // "SAVE!" not sent: after line faults the drive does not hold values written
                // (the answer names them, one a line)
};
// Why a save is not confirmed, in words for the user (the drive's answer quoted).
QString save_failure_text(SaveOutcome outcome, const QString& answer);

// What the Save & Reset command needs of the window around it.
struct TSaveResetHooks {
    // Stores the drive's status summary word, read right before the question.
    TDriveSequence::ValueSink status_word;
    // Whether the save may start (asks the user when the output stage is enabled; refuses
    // outside a serial connection). Asked once per command.
    TDriveSequence::Check confirm;
    // Exclusive mode for the window: every other window stops and is reset.
    TDriveSequence::Action exclusive;
    // How the drive answered the save, and its answer line. Only a confirmed save is followed
    // by the restart.
    std::function<void(SaveOutcome outcome, const QString& answer)> saved;
    // The restart time has passed: reopen the port, reset the windows, end exclusive mode.
    TDriveSequence::Action restarted;
    // Time the drive needs to restart, in milliseconds; or, when given, asked for as the
    // restart begins (it may depend on the status word read before the save).
    std::uint32_t restart_ms = 3000;
    std::function<std::uint32_t()> restart_ms_now;
    // Steps right before "RESET!" (the output stage read fresh and the question while it is
    // on); a step that stops the sequence means no restart.
    std::function<void(TDriveSequence&)> before_restart;
    // The caller read back and compared every value it wrote itself (the whole-set transfer):
    // the processor's ledger of unsaved writes is not checked once more before the save.
    bool checked_by_caller = false;
};

// "SAVE!": only "DONE" confirms it. It is sent once: a save in doubt is never simply sent
// again, since a drive that restarted in between would confirm a save of values it lost. The
// caller reads back what it wrote, or tells the user that nothing is known to be saved.
// Before it, every write of every window since the drive's last confirmed save that a line
// fault put in doubt is checked (TWriteLedger::unsaved); while the drive does not hold one,
// nothing is saved (SaveOutcome::not_held). `after_check` adds steps between that check
// (which may write values again) and "SAVE!".
void add_save(TDriveSequence& seq, TCommProc& proc,
              std::function<void(SaveOutcome outcome, const QString& answer)> answered, bool check_unsaved = true,
              const std::function<void(TDriveSequence&)>& after_check = {});

// Save & Reset: (serial connection only) the status word read, the question, wait for the
// processor, exclusive mode, "SAVE!"; with the drive's confirmation: error inhibition,
// "RESET!" (not awaited), the restart time, then `restarted`. Without a confirmation the
// sequence stops after `saved` and no reset is sent, so no unsaved value is lost.
void add_save_and_reset(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks);
// The same from the wait for the processor on, for a window that has asked its own question
// already (status_word and confirm are not used; exclusive may be empty).
void add_save_and_restart(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks);
// The restart alone: error inhibition, "RESET!" (not awaited), the restart time, `restarted`.
void add_restart(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks);

}  // namespace tvx
