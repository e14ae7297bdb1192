/*
 * Collects a drive dialogue as a list of steps and runs it against a TCommProc, a little in each
 * tick. The building methods append steps and mark them as the current group; the modifiers called
 * next change that group alone. step() walks m_pos through the list: start_request() sends, a
 * later tick lets take_answer() collect the answer, and local steps run in between without
 * waiting. Sources and name functions are asked when their step is sent, so a step can use what an
 * earlier one read. Callbacks may clear the sequence, which is why m_generation is compared after
 * they ran. The free functions at the end build the save and restart dialogues from these steps.
 */
#include "comm/drivesequence.h"

#include "platform/tickclock.h"
#include "comm/oszcluster.h"
#include "comm/answerstate.h"
#include "comm/commblock.h"
#include "comm/commenvironment.h"
#include "comm/writeledger.h"
#include "core/gettext.h"

#include <algorithm>
#include <memory>

namespace tvx {

namespace {
// A write not sent because the window never got the drive's value of the object.
const OwnText k_not_written_unread{"nicht gesendet, der Wert des Antriebs wurde nie gelesen",
                                   "not sent, the drive's value was never read",
                                   "non envoyée, la valeur de l'entraînement n'a jamais été lue"};
}  // namespace

namespace {

constexpr TimeoutClass k_object_class{1};
// Fresh pointer writes in front of one step before it counts as not selected.
constexpr int k_reselect_limit = 3;
// Used both to send the command and to recognise it in take_answer(), where a save is held to a
// stricter answer than other commands. The two places must keep comparing the same text.
const QString k_save = QStringLiteral("SAVE!");

}  // namespace

// ---------------------------------------------------------------- building

TDriveSequence& TDriveSequence::read(const QString& object, ReadKind kind, bool is_signed, ValueSink sink)
{
    // The group start is taken before the push, so it is the index of the new step. Modifiers such
    // as if_unread(), polled() or only_if() work from this index to the end of the list; each
    // building method must set it, or a modifier would reach back into earlier steps.
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::read;
    s.object = object;
    s.read_kind = kind;
    s.is_signed = is_signed;
    s.sink = std::move(sink);
    m_steps.push_back(std::move(s));
    return *this;
}

// There is no sink here: the answer is taken with read_c_borders_ok(), and the limit itself is not
// handed to the caller by this sequence.
TDriveSequence& TDriveSequence::read_limit(const QString& object, bool upper)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::limit;
    s.object = object;
    s.upper = upper;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::read_limit(std::function<QString()> object, bool upper)
{
    // The object stays empty because start_request() prefers the name function when there is one.
    // The name is thus worked out when the request is sent and may depend on values read by
    // earlier steps.
    read_limit(QString(), upper);
    m_steps.back().name = std::move(object);
    return *this;
}

TDriveSequence& TDriveSequence::read_limits(const QString& object)
{
    // Each read_limit() moves the group start to its own step, so it is set back to the first one.
    // With 4 steps in the list the lower limit becomes step 4 and the upper step 5; an only_if()
    // behind them then covers both.
    const std::size_t start = m_steps.size();
    read_limit(object, false);
    read_limit(object, true);
    m_group_start = start;
    return *this;
}

// The value is asked when the write is sent, not when it is built. It can be asked more than once
// for one write: by the check for an unread object in step(), after a start the processor did not
// accept, and on a retry. So the source must have no side effects. Without a source 0 is written.
TDriveSequence& TDriveSequence::write(const QString& object, bool is_signed, ValueSource value)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::write;
    s.object = object;
    s.is_signed = is_signed;
    s.source = std::move(value);
    m_steps.push_back(std::move(s));
    return *this;
}

// The callback gets two things: whether the answer counts as a confirmation, as take_answer()
// judges it, and the raw answer text. It is not called when give_up_when() ends the wait.
TDriveSequence& TDriveSequence::command(const QString& text, TimeoutClass tclass,
                                        std::function<void(bool, const QString&)> answered)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::command;
    s.object = text;
    s.tclass = tclass;
    s.answered = std::move(answered);
    m_steps.push_back(std::move(s));
    return *this;
}

// The callback runs only on a good answer. With any other answer nothing is known of the address,
// and step() ends the whole sequence without calling it.
TDriveSequence& TDriveSequence::exists(std::function<std::uint16_t()> address, std::function<void(bool)> answered)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::exists;
    s.address = std::move(address);
    s.exists = std::move(answered);
    m_steps.push_back(std::move(s));
    return *this;
}

// The target is asked for anew each time the answer is looked for, so it must give the same
// cluster until the block is complete. Without a target the block is read into a scratch cluster
// and dropped.
TDriveSequence& TDriveSequence::scope_block(std::function<std::pair<ScopeChannel, ScopeBlock>()> which,
                                            std::function<TOszCluster&()> into)
{
    Step s;
    s.kind = Kind::scope_block;
    s.scope = std::move(which);
    s.block_into = std::move(into);
    return add(std::move(s));
}

// For texts whose answer nobody waits for: step() moves on in the same tick once the processor has
// accepted the text.
TDriveSequence& TDriveSequence::send_only(const QString& text, TimeoutClass tclass)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::send_only;
    s.object = text;
    s.tclass = tclass;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::add(Step step)
{
    m_group_start = m_steps.size();
    m_steps.push_back(std::move(step));
    return *this;
}

TDriveSequence& TDriveSequence::send_plain(std::function<QString()> text)
{
    Step s;
    s.kind = Kind::plain;
    s.text = std::move(text);
    return add(std::move(s));
}

TDriveSequence& TDriveSequence::read_address(std::function<std::uint16_t()> address, bool wide, ValueSink sink)
{
    Step s;
    s.sink = std::move(sink);
    return add_address(Kind::address_read, std::move(address), wide, std::move(s));
}

TDriveSequence& TDriveSequence::write_address(std::function<std::uint16_t()> address, bool wide, ValueSource value)
{
    Step s;
    s.source = std::move(value);
    return add_address(Kind::address_write, std::move(address), wide, std::move(s));
}

// Address steps reuse the `upper` field, which for a limit step means the upper limit, as the flag
// for a wide access. start_request() and take_answer() both choose between the word and the long
// call by it, so they must agree.
TDriveSequence& TDriveSequence::add_address(Kind kind, std::function<std::uint16_t()> address, bool wide, Step s)
{
    s.kind = kind;
    s.address = std::move(address);
    s.upper = wide;
    return add(std::move(s));
}

// A boot command is not a request in the sense of is_request(): it is sent and the sequence goes
// on in the same tick. A caller that depends on the answer has to put a wait behind it.
TDriveSequence& TDriveSequence::boot_command(std::function<QString()> text, const QString& expected, bool echo)
{
    Step s;
    s.kind = Kind::boot_command;
    s.text = std::move(text);
    s.expected = expected;
    s.echo = echo;
    return add(std::move(s));
}

TDriveSequence& TDriveSequence::boot_command(const QString& text, const QString& expected, bool echo)
{
    // The text is captured by value, because the step is sent long after the caller's string may
    // be gone.
    return boot_command([text] { return text; }, expected, echo);
}

TDriveSequence& TDriveSequence::boot_query(const QString& text, const QString& expected)
{
    Step s;
    s.kind = Kind::boot_query;
    s.object = text;
    s.expected = expected;
    return add(std::move(s));
}

// The time starts when the step is reached, and the length is asked only then. The step ends when
// the check is true or the time is over; `over` is told whether the time was over. Without a
// length the time is 0 and the step ends on its first visit.
TDriveSequence& TDriveSequence::wait_until(Check check, std::function<std::uint32_t()> ms,
                                           std::function<void(bool)> over)
{
    Step s;
    s.kind = Kind::timed_wait;
    s.check = std::move(check);
    s.source = std::move(ms);
    s.timed_out = std::move(over);
    return add(std::move(s));
}

TDriveSequence& TDriveSequence::delay(std::uint32_t ms)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::delay;
    s.ms = ms;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::delay(std::function<std::uint32_t()> ms)
{
    // The fixed 0 is a placeholder: as soon as a source is set, step() takes the length from it
    // when the delay starts.
    delay(0);
    m_steps.back().source = std::move(ms);
    return *this;
}

TDriveSequence& TDriveSequence::local(Action action)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::local;
    s.action = std::move(action);
    m_steps.push_back(std::move(s));
    return *this;
}

// A false result ends the whole sequence with Status::stopped, not just the next step; for leaving
// out single steps there is only_if(). An empty check counts as true.
TDriveSequence& TDriveSequence::decide(Check check)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::decide;
    s.check = std::move(check);
    m_steps.push_back(std::move(s));
    return *this;
}

// Concerns the read at the head of a shared_word() group. Without this flag a failed read there
// ends the sequence; with it just this word's write and release are left out and the following
// steps go on.
TDriveSequence& TDriveSequence::skip_if_unread()
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::hold_read)
            m_steps[i].skip_if_unread = true;
    return *this;
}

// The callback can come at two moments: at once, when the answer brings no usable value, or later,
// when a value already handed to the sink of a plain read turns out to be doubtful and is
// withdrawn.
TDriveSequence& TDriveSequence::if_unread(std::function<void(const QString&)> unread)
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::read || m_steps[i].kind == Kind::hold_read)
            m_steps[i].unread = unread;
    return *this;
}

// Marks a value shown live. Such a read is stricter, as an answer that came after the time-out
// counts as unread, and it stays watched: a later line fault withdraws it through withdraw_live().
TDriveSequence& TDriveSequence::polled()
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::read)
            m_steps[i].polled = true;
    return *this;
}

TDriveSequence& TDriveSequence::if_refused(std::function<void(const QString&)> refused)
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::write || m_steps[i].kind == Kind::merge_write)
            m_steps[i].refused = refused;
    return *this;
}

TDriveSequence& TDriveSequence::accept_limited() { return filter_writes(1); }

TDriveSequence& TDriveSequence::accept_errors() { return filter_writes(2); }

TDriveSequence& TDriveSequence::expect_answer(const QString& line)
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::command)
            m_steps[i].expected = line;
    return *this;
}

// Asked in each tick in which the answer is still missing. When it returns true, the step counts
// as over and the sequence goes on without an answer.
TDriveSequence& TDriveSequence::give_up_when(Check check)
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::command)
            m_steps[i].give_up = check;
    return *this;
}

// Normally a request waits for the next tick if this tick already had a request or an answer. When
// this check returns true, the request may follow in the same tick.
TDriveSequence& TDriveSequence::at_once(Check check)
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (is_request(m_steps[i].kind))
            m_steps[i].at_once = check;
    return *this;
}

// A refused write is otherwise put back when the record keeps refused values; see the flag handed
// over in start_request().
TDriveSequence& TDriveSequence::no_put_back_when_refused()
{
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::write || m_steps[i].kind == Kind::merge_write)
            m_steps[i].no_put_back = true;
    return *this;
}

TDriveSequence& TDriveSequence::filter_writes(std::uint8_t filter)
{
    // A filter of 0 means none: step() hands the value to the processor only when it is not zero,
    // after the write has been accepted.
    for (std::size_t i = m_group_start; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::write || m_steps[i].kind == Kind::merge_write)
            m_steps[i].error_filter = filter;
    return *this;
}

// This form has no time limit. The check is asked in every tick until it is true, so it must
// become true by something outside this sequence or by an answer already on its way.
TDriveSequence& TDriveSequence::wait_until(Check check)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::wait;
    s.check = std::move(check);
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::next_tick()
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::pause;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::only_if(Check guard)
{
    // A shared-word write is three steps: the guard covers all of them, decided once.
    if (m_group_start < m_steps.size()) {
        // The guard sits on the first step, and `group` is the number of steps to jump over when
        // it says no. A shared_word() at index 4 gives 7 - 4 = 3, and step() goes from 4 straight
        // to 7. A second only_if() on the same group replaces the first guard.
        Step& first = m_steps[m_group_start];
        first.guard = std::move(guard);
        first.group = m_steps.size() - m_group_start;
    }
    return *this;
}

TDriveSequence& TDriveSequence::shared_word(const QString& object, std::uint32_t mask, ValueSource own_bits,
                                            ValueSink written)
{
    // Three steps that belong together: read the word while holding the processor, write it back
    // with only the own bits changed, release. Their number and order are relied on in step(),
    // which jumps by 3 when the read fails and is allowed to be skipped.
    m_group_start = m_steps.size();
    Step a;
    a.kind = Kind::hold_read;
    a.object = object;
    m_steps.push_back(std::move(a));
    Step b;
    b.kind = Kind::merge_write;
    b.object = object;
    b.mask = mask;
    b.source = std::move(own_bits);
    m_steps.push_back(std::move(b));
    Step c;
    c.kind = Kind::release;
    // The sink runs after the release and gets the whole merged word as it was sent, not a value
    // read back. It also runs behind a refused write, unless the sequence stops at refusals.
    c.sink = std::move(written);
    m_steps.push_back(std::move(c));
    return *this;
}

// Keeps other windows' requests out until release(). If the sequence ends early, the paths in
// step() that stop after a refusal or a failed held read let go of the hold, and otherwise clear()
// does.
TDriveSequence& TDriveSequence::hold()
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::hold;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::release()
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::release;
    m_steps.push_back(std::move(s));
    return *this;
}

TDriveSequence& TDriveSequence::append(const TDriveSequence& other)
{
    // The whole appended part becomes the current group, so a modifier behind append() reaches all
    // of its matching steps. A jump target counts from the start of its own list: target 2
    // appended behind 5 steps becomes 7.
    const std::size_t offset = m_steps.size();
    m_group_start = offset;
    m_steps.insert(m_steps.end(), other.m_steps.begin(), other.m_steps.end());
    // The other sequence's places move with its steps.
    for (std::size_t i = offset; i < m_steps.size(); ++i)
        if (m_steps[i].kind == Kind::again)
            m_steps[i].target += offset;
    return *this;
}

TDriveSequence& TDriveSequence::again_from(int place, Check again)
{
    // The place is the index of a step in this list; a negative one is taken as 0. The loop must
    // contain a request or some wait: with local steps alone and a check that stays true, step()
    // would not return.
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::again;
    s.target = static_cast<std::size_t>(std::max(0, place));
    s.check = std::move(again);
    m_steps.push_back(std::move(s));
    return *this;
}

// The nested steps are built only when the sequence gets here, so their number and kind can depend
// on what was read before. They run as a sequence of their own with its own position, hold and
// refusals.
TDriveSequence& TDriveSequence::when_reached(std::function<void(TDriveSequence& steps)> build)
{
    m_group_start = m_steps.size();
    Step s;
    s.kind = Kind::nested;
    s.build = std::move(build);
    m_steps.push_back(std::move(s));
    return *this;
}

// ---------------------------------------------------------------- running

bool TDriveSequence::is_request(Kind kind)
{
    // The kinds counted as talking to the drive: they are held to one request or answer per tick.
    // Boot texts, delays and local steps are not among them. A new kind that waits for
    // take_answer() must be added here, or step() would pass over it in its default branch.
    switch (kind) {
    case Kind::read:
    case Kind::limit:
    case Kind::write:
    case Kind::command:
    case Kind::exists:
    case Kind::scope_block:
    case Kind::send_only:
    case Kind::plain:
    case Kind::address_read:
    case Kind::address_write:
    case Kind::hold_read:
    case Kind::merge_write:
        return true;
    default:
        return false;
    }
}

bool TDriveSequence::start_request(TCommProc& proc, WindowHandle owner, Step& s)
{
    // Remembered for take_answer(): if a write fails and this count has not moved, the write never
    // went out and is reported as unsent. A false return from this method means the processor did
    // not accept the request; step() then starts the whole step again in the next tick.
    m_writes_sent_before = proc.object_writes_sent();
    switch (s.kind) {
    case Kind::read:
        return s.read_kind == ReadKind::value ? proc.read_c_obj(owner, m_counter, s.object)
                                              : proc.read_c_obj_intern(owner, m_counter, s.object);
    case Kind::limit: {
        const QString object = s.name ? s.name() : s.object;
        return s.upper ? proc.read_c_border_max(owner, m_counter, object)
                       : proc.read_c_border_min(owner, m_counter, object);
    }
    case Kind::write: {
        const std::uint32_t v = s.source ? s.source() : 0;
        // The record hears of the write before it is started, and again with the answer. Value and
        // mask are kept for that second call, because asking the source again then could give
        // another value. A plain write covers all bits, hence the full mask.
        if (m_record) {
            m_record->sending(proc);
            m_sent_value = v;
            m_sent_mask = ~0u;
        }
        // Must be set before the write call, as it applies to the next write. It is set for each
        // write, also to false, so that no earlier choice carries over.
        proc.set_next_write_puts_back(m_record && m_record->keeps_refused() && !s.no_put_back);
        return s.is_signed ? proc.write_c_obj_li(owner, m_counter, s.object, static_cast<std::int32_t>(v))
                           : proc.write_c_obj_lw(owner, m_counter, s.object, v);
    }
    case Kind::command:
        return proc.send_command(owner, m_counter, s.object, s.tclass, s.expected);
    case Kind::send_only:
        return proc.send_command(owner, m_counter, s.object, s.tclass);
    case Kind::scope_block: {
        const auto [channel, block] = s.scope();
        return proc.read_scope_data(owner, m_counter, channel, block);
    }

    case Kind::exists:
        return proc.test_c_obj_adr(owner, m_counter, s.address ? s.address() : 0);
    case Kind::plain:
        return proc.send_plain(owner, m_counter, s.text ? s.text() : QString());
    case Kind::address_read: {
        // The address is asked at this moment, so it can come from an earlier read. Without an
        // address function 0 is used.
        const WordAddress a(s.address ? s.address() : 0);
        return s.upper ? proc.read_ipl(owner, m_counter, a) : proc.read_ip(owner, m_counter, a);
    }
    case Kind::address_write: {
        const WordAddress a(s.address ? s.address() : 0);
        // A narrow write sends just the low 16 bits of the source's value: 0x12345 goes out as
        // 0x2345.
        const std::uint32_t v = s.source ? s.source() : 0;
        return s.upper ? proc.write_ipl(owner, m_counter, a, v)
                       : proc.write_ip(owner, m_counter, a, static_cast<std::uint16_t>(v));
    }
    case Kind::hold_read:
        // The hold comes first, so that once the processor is free no other window's request
        // can come between the read and the write.
        if (!proc.hold(owner))
            return false;
        // Noted before the read is started, so that each early end knows there is something to
        // release. If the read is not accepted, the next tick comes through here again and asks
        // for the hold once more under the same owner.
        m_holding = true;
        return proc.read_c_obj(owner, m_counter, s.object);
    case Kind::merge_write: {
        const std::uint32_t own = s.source ? s.source() : 0;
        // Only the bits in the mask change. With the word 0x5B, mask 0x0C and own bits 0x04 this
        // gives 0x53 | 0x04 = 0x57. Doing it again after a start that was not accepted gives the
        // same word, since the foreign bits are left as they were read.
        m_word = (m_word & ~s.mask) | (own & s.mask);
        if (m_record) {
            m_record->sending(proc);
            // The record gets just the own bits with their mask, not the whole word; the other
            // bits belong to other writers and must not count as this sequence's change.
            m_sent_value = own & s.mask;
            m_sent_mask = s.mask;
        }
        proc.set_next_write_puts_back(m_record && m_record->keeps_refused() && !s.no_put_back);
        proc.set_next_write_mask(s.mask);
        return proc.write_c_obj_lw(owner, m_counter, s.object, m_word);
    }
    default:
        return false;
    }
}

void TDriveSequence::note_refusal(Step& s, const QString& reason, bool unsent)
{
    // Both lists hold an object once, however often it is refused, while m_last_unsent and
    // m_last_refusal follow the latest refusal. All of this is stored before the callback, which
    // may already ask for it or clear the sequence; for the same reason the callback is called
    // through a copy.
    if (!m_refused.contains(s.object))
        m_refused << s.object;
    if (unsent && !m_unsent.contains(s.object))
        m_unsent << s.object;
    m_last_unsent = unsent;
    m_last_refusal = reason;
    m_refused_now = true;
    if (s.refused) {
        const auto refused = s.refused;
        refused(reason);
    }
}

bool TDriveSequence::take_answer(TCommProc& proc, WindowHandle owner, Step& s, bool& failed)
{
    // Returns false as long as there is no answer and true when the step is over. A true return
    // can still carry `failed` (no usable value) or m_retry (ask again), which step() looks at.
    // Callbacks come last in each branch, because the step may be gone after them.
    failed = false;
    switch (s.kind) {
    case Kind::read:
    case Kind::hold_read: {
        // The object table says how the value is signed, whatever the step was told (its
        // `is_signed` is how the caller takes the value): a read never trips over the caller's
        // idea of it (a shared word, a restore's check).
        std::uint32_t v = 0;
        if (!proc.read_c_obj_ok(m_counter, v))
            return false;
        // Tested before anything is noted or reported: an answer that is to be asked again must
        // leave no trace in the unread list and must not reach the sink or the callback.
        if (may_retry(proc, owner, s)) {
            m_retry = true;
            return true;
        }
        // An answer in doubt as it is handed over is no value either: it may be a stale line.
        // Nor, for a live value, one that came only after the read's time-out.
        const bool late = s.polled && value_taken(proc) && proc.answer_after_timeout();
        const bool taken = value_taken(proc) && !late;
        // The processor is told of failed reads too; step() later asks it through read_failed()
        // whether a write of this object has a value of the drive behind it.
        proc.note_read(owner, s.object, s.kind == Kind::read ? s.read_kind : ReadKind::value, taken);
        if (!taken) {
            failed = true;
            // The list names each object once, even if it is read in a loop.
            if (!m_unread.contains(s.object))
                m_unread << s.object;
            // An earlier value of this live object is no longer the one in force, so its watch and
            // callback go; otherwise a later fault would report the object as unread a second
            // time.
            if (s.polled) {
                m_live.forget(s.object);
                m_live_unread.remove(s.object);
            }
            if (s.unread) {
                const auto unread = s.unread;
                unread(late ? answer_late_text() : answer_refusal_text(proc));
            }
            return true;
        }
        if (s.polled) {
            m_live.took(proc, s.object);
            m_live_unread.insert(s.object, s.unread);
        }
        // Just the latest plain read is watched here; the next one replaces it. What is kept is
        // enough to take the value back later without its step, which may be gone by then.
        if (s.kind == Kind::read) {
            m_taken_read.answer.took(proc);
            m_taken_read.owner = owner;
            m_taken_read.object = s.object;
            m_taken_read.kind = s.read_kind;
            m_taken_read.step = m_pos;
            m_taken_read.generation = m_generation;
            m_taken_read.unread = s.unread;
        }
        // The held word goes to m_word for the merge that follows. A sink is called only for plain
        // reads.
        if (s.kind == Kind::hold_read) {
            m_word = v;
        } else if (s.sink) {
            const ValueSink sink = s.sink;
            sink(v);
        }
        return true;
    }
    case Kind::limit:
        return proc.read_c_borders_ok(m_counter);
    case Kind::exists: {
        std::uint32_t result = 0;
        if (!proc.test_c_obj_adr_ok(m_counter, result))
            return false;
        // A result from an answer that is not good says nothing about the address, so it is not
        // passed on as "does not exist".
        if (proc.last_answer_kind() != AnswerKind::good) {
            failed = true;
            return true;
        }
        if (s.exists) {
            const auto exists = s.exists;
            exists(result == 1);
        }
        return true;
    }
    case Kind::address_read: {
        std::uint32_t v = 0;
        bool got = false;
        if (s.upper) {
            // The narrow form delivers 16 bits, which are widened without a sign: 0xFFFF reaches
            // the sink as 65535, not as -1.
            got = proc.read_ipl_ok(m_counter, v);
        } else {
            std::uint16_t w = 0;
            got = proc.read_ip_ok(m_counter, w);
            v = w;
        }
        if (got && s.sink) {
            const ValueSink sink = s.sink;
            sink(v);
        }
        return got;
    }
    case Kind::write:
    case Kind::merge_write: {
        if (!proc.answer_ok(m_counter))
            return false;
        // As with the reads, this comes before the record and the refusal lists, so a write that
        // missed its selection is neither recorded nor reported before the last try.
        if (may_retry(proc, owner, s)) {
            m_retry = true;
            return true;
        }
        const AnswerKind answer = proc.last_answer_kind();
        // Recorded for each final answer, with the flag telling whether the drive took it. The
        // merged word is always recorded as unsigned, whatever the step says.
        if (m_record)
            m_record->written(proc, s.object, s.kind == Kind::write && s.is_signed, m_sent_value, m_sent_mask,
                              answer_taken(proc));
        // Two kinds of answer count as a refusal. Only `failed` with an unchanged write count
        // means unsent; a drive_error is an answer of the drive, so that write did arrive. Every
        // other kind puts the object into m_taken.
        if (answer == AnswerKind::drive_error || answer == AnswerKind::failed)
            note_refusal(s, answer_refusal_text(proc),
                         answer == AnswerKind::failed && proc.object_writes_sent() == m_writes_sent_before);
        else if (!m_taken.contains(s.object))
            m_taken << s.object;
        return true;
    }
    case Kind::address_write:
        return proc.answer_ok(m_counter);
    case Kind::scope_block: {
        TOszCluster scratch;
        TOszCluster& block = s.block_into ? s.block_into() : scratch;
        return proc.read_scope_data_ok(m_counter, block);
    }

    case Kind::command: {
        QString answer;
        if (!proc.send_command_ok(m_counter, answer))
            return false;
        // A save is confirmed by "DONE" alone: a stray "OK!" may stand before the drive's refusal.
        const bool confirmed = (answer == QLatin1String("DONE") ||
                                (answer == QLatin1String("OK!") && s.object != k_save)) &&
                               proc.last_answer_kind() == AnswerKind::good;
        // An unconfirmed command does not set `failed`: the sequence goes on behind it. Whoever
        // needs the confirmation has to keep the flag and put a decide() behind the command, as
        // add_save_and_restart() does.
        if (s.answered) {
            const auto answered = s.answered;
            answered(confirmed, answer);
        }
        return true;
    }
    default:
        return true;
    }
}

void TDriveSequence::watch_taken(TCommProc& proc)
{
    // Does the withdrawal checks of step() without moving the sequence on. When the callback of
    // the first check cleared the sequence, the second is left out.
    if (m_taken_read.answer.watching() && withdraw_taken(proc) != Status::running)
        return;
    withdraw_live(proc);
}

TDriveSequence::Status TDriveSequence::withdraw_live(TCommProc& proc)
{
    const std::uint64_t generation = m_generation;
    // The callback is taken out of the map as it is used, so one fault reports an object once. If
    // it clears the sequence, the remaining objects are not looked at in this call.
    for (const QString& object : m_live.faulted(proc)) {
        if (!m_unread.contains(object))
            m_unread << object;
        if (const auto unread = m_live_unread.take(object)) {
            unread(line_fault_text());
            if (generation != m_generation)
                return Status::cleared;
        }
    }
    return Status::running;
}

TDriveSequence::Status TDriveSequence::withdraw_taken(TCommProc& proc)
{
    const std::uint64_t generation = m_generation;
    if (!m_taken_read.answer.withdrawn(proc))
        return Status::running;
    // Processor and unread list are brought up to date before the callback runs, so it already
    // finds the value marked as missing. The exchange empties the stored callback, so the same
    // read is not reported twice.
    proc.note_read_withdrawn(m_taken_read.owner, m_taken_read.object, m_taken_read.kind);
    if (!m_unread.contains(m_taken_read.object))
        m_unread << m_taken_read.object;
    if (const auto unread = std::exchange(m_taken_read.unread, {}))
        unread(answer_withdrawn_text());
    return generation == m_generation ? Status::running : Status::cleared;
}

TDriveSequence::Status TDriveSequence::step(TCommProc& proc, WindowHandle owner)
{
    // Callbacks may end the window's work (a reset clears this sequence) or add steps: each is
    // called through a copy, and nothing of the step is used after it unless the sequence is
    // still the same.
    const std::uint64_t generation = m_generation;
    bool talked = false;  // one request or one answer per tick
    // Steps that need no waiting follow each other within one call. A return of running means
    // "call again next tick"; cleared means a callback emptied the sequence, so neither the
    // position nor a step may be touched any more.
    while (m_pos < m_steps.size()) {
        // A value shown since may have come from a stale line: withdrawn before anything that
        // shows or decides on it runs.
        if (m_taken_read.answer.watching() && withdraw_taken(proc) != Status::running)
            return Status::cleared;
        if (withdraw_live(proc) != Status::running)
            return Status::cleared;
        // False while an answer is awaited, a delay or timed wait is running, or a pause is on.
        // The guard must not be asked in those states: a no would jump away from a request whose
        // answer is still to come.
        const bool fresh = !m_phase_answer && !m_delay_started && !m_paused;
        if (fresh && m_steps[m_pos].guard) {
            const Check guard = m_steps[m_pos].guard;
            const bool enabled = guard();
            if (generation != m_generation)
                return Status::cleared;
            if (!enabled) {
                // Skips the guarded group as a whole. The continue goes back to the top, so a
                // guard on the step behind it is asked as well.
                m_pos += m_steps[m_pos].group;
                continue;
            }
        }
        if (is_request(m_steps[m_pos].kind)) {
            if (talked) {
                // An awaited answer gets no exception: at_once is asked only for a request not yet
                // sent.
                const Check at_once = m_phase_answer ? Check() : m_steps[m_pos].at_once;
                if (!at_once)
                    return Status::running;
                const bool now = at_once();
                if (generation != m_generation)
                    return Status::cleared;
                if (!now)
                    return Status::running;
            }
        }
        // Taken only after the callbacks above. One of them may have added steps, which can move
        // the vector's contents and leave an earlier reference dangling.
        Step& s = m_steps[m_pos];
        if (is_request(s.kind)) {
            talked = true;
            if (!m_phase_answer) {
                const Kind kind = s.kind;
                // Concerns plain writes alone; a shared word has its fresh read directly in front
                // of it. Both conditions must hold: the window's read of the object failed, and
                // the processor finds no backing for this value.
                if (kind == Kind::write && proc.read_failed(owner, s.object) &&
                    proc.write_unbacked(owner, s.object, s.source ? s.source() : 0)) {
                    // Nothing of the drive's to write: not sent, and told as a refusal.
                    m_refused_now = false;
                    note_refusal(s, own_text(k_not_written_unread), true);
                    if (generation != m_generation)
                        return Status::cleared;
                    ++m_pos;
                    // The release step is not reached any more, so the hold is given back here;
                    // left in place it would keep the other windows waiting.
                    if (m_stop_after_refusal) {
                        if (m_holding)
                            proc.release(owner);
                        m_holding = false;
                        m_pos = m_steps.size();
                        return Status::stopped;
                    }
                    continue;
                }
                // A true return uses up the tick, whether the pointer request was accepted or not.
                // The position stays, so the step itself is sent once its selection is back.
                if (start_reselection(proc, owner, s)) {
                    if (generation != m_generation)
                        return Status::cleared;
                    return Status::running;
                }
                // Nothing has changed yet: position and phase are as before, and the next tick
                // tries the step again, its guard included.
                if (!start_request(proc, owner, s))
                    return Status::running;
                if (generation != m_generation)
                    return Status::cleared;
                // Set after the request was accepted and before its answer is looked at; the first
                // look comes in a later tick.
                if (s.error_filter)
                    proc.set_error_filter(s.error_filter);
                if (kind == Kind::send_only || kind == Kind::plain) {
                    // Nobody waits for this answer: the processor drops it or the restart cuts
                    // it off; the steps after it run in this tick.
                    ++m_pos;
                    continue;
                }
                m_phase_answer = true;
                return Status::running;
            }
            // The answer that is due belongs to the pointer request put in front of the step.
            // m_pos stays where it is, so the step's own request comes next, normally in the
            // following tick because this one has already talked.
            if (m_reselecting) {
                if (!proc.answer_ok(m_counter))
                    return Status::running;
                m_reselecting = false;
                m_phase_answer = false;
                // A pointer that was read again changed nothing in the drive, so only a written
                // one goes into the record.
                if (m_record && !m_reselect_by_read)
                    m_record->written(proc, m_reselect_pointer, false, m_sent_value, ~0u, answer_taken(proc));
                continue;
            }
            const Kind kind = s.kind;
            bool failed = false;
            m_refused_now = false;
            m_retry = false;
            if (!take_answer(proc, owner, s, failed)) {
                // Asked only when there is no answer, so an answer that has arrived is always
                // preferred to giving up.
                const Check give_up = s.give_up;
                if (!give_up)
                    return Status::running;
                const bool over = give_up();
                if (generation != m_generation)
                    return Status::cleared;
                if (!over)
                    return Status::running;
                m_phase_answer = false;
                ++m_pos;
                continue;
            }
            if (generation != m_generation)
                return Status::cleared;
            m_phase_answer = false;
            // The position is not moved: the next pass finds the step unsent, and
            // start_reselection() puts the pointer request in front of it.
            if (m_retry) {
                // Asked again behind a fresh pointer write, from the next tick on.
                m_retry = false;
                continue;
            }
            // The limit counts per step. An answer that needs no retry ends the count, so the next
            // step has its full number of tries again.
            m_reselects = 0;
            if (failed && kind == Kind::hold_read) {
                // No fresh word: write nothing, let the others go on.
                proc.release(owner);
                m_holding = false;
                if (m_steps[m_pos].skip_if_unread) {
                    m_pos += 3;  // past its write and its release
                    continue;
                }
                // Without the skip flag, a word that could not be read ends the sequence: the
                // steps behind it may rely on the bits having been written.
                m_pos = m_steps.size();
                return Status::stopped;
            }
            if (failed && kind == Kind::exists) {
                // Nothing known about the address: whatever depends on it does not run.
                m_pos = m_steps.size();
                return Status::stopped;
            }
            if (m_refused_now && m_stop_after_refusal) {
                // What follows from a refused write is not sent.
                if (m_holding)
                    proc.release(owner);
                m_holding = false;
                m_pos = m_steps.size();
                return Status::stopped;
            }
            ++m_pos;
            continue;
        }
        switch (s.kind) {
        case Kind::local: {
            // The action is copied and the position moved on before the call. If the action adds
            // steps or clears the sequence, neither the step nor the position is needed
            // afterwards.
            const Action action = s.action;
            ++m_pos;
            if (action) {
                action();
                if (generation != m_generation)
                    return Status::cleared;
            }
            break;
        }
        case Kind::decide: {
            const Check check = s.check;
            ++m_pos;
            const bool go_on = !check || check();
            if (generation != m_generation)
                return Status::cleared;
            if (!go_on) {
                m_pos = m_steps.size();
                return Status::stopped;
            }
            break;
        }
        case Kind::again: {
            // The position is first moved past this step and set back only if the check says so
            // and the sequence still exists. Without a check there is no jump.
            const Check check = s.check;
            const std::size_t target = s.target;
            ++m_pos;
            const bool back = check && check();
            if (generation != m_generation)
                return Status::cleared;
            if (back)
                m_pos = target;
            break;
        }
        case Kind::wait: {
            const Check check = s.check;
            const bool ready = !check || check();
            if (generation != m_generation)
                return Status::cleared;
            if (!ready)
                return Status::running;
            ++m_pos;
            break;
        }
        case Kind::timed_wait: {
            // The end is fixed once, on the first visit; m_delay_started keeps later ticks from
            // pushing it back. The flag is shared with delay steps, which works because one step
            // at a time is active.
            if (!m_delay_started) {
                m_wait_end = get_tick_count() + (s.source ? s.source() : 0);
                m_delay_started = true;
            }
            const Check check = s.check;
            const auto over = s.timed_out;
            const bool ready = check && check();
            if (generation != m_generation)
                return Status::cleared;
            // Measured by the clock alone, independent of the check.
            const bool late = get_tick_count() >= m_wait_end;
            if (!ready && !late)
                return Status::running;
            m_delay_started = false;
            ++m_pos;
            if (over) {
                over(late);
                if (generation != m_generation)
                    return Status::cleared;
            }
            break;
        }
        case Kind::boot_command: {
            const QString text = s.text ? s.text() : QString();
            proc.send_boot_cmd(text, s.expected, s.echo);
            ++m_pos;
            break;
        }
        case Kind::boot_query:
            proc.send_boot_string(s.object, s.expected);
            ++m_pos;
            break;
        case Kind::pause:
            // Takes two visits: the first sets the flag and ends the tick, the second clears it
            // and goes on.
            if (!m_paused) {
                m_paused = true;
                return Status::running;
            }
            m_paused = false;
            ++m_pos;
            break;
        case Kind::delay:
            // The processor keeps this time itself. It is started once, and the answer is asked
            // for from the next tick on.
            if (!m_delay_started) {
                proc.start_delay(s.source ? s.source() : s.ms);
                m_delay_started = true;
                return Status::running;
            }
            if (!proc.start_delay_ok(m_counter))
                return Status::running;
            m_delay_started = false;
            ++m_pos;
            break;
        case Kind::hold:
            // Another window may have the processor at the moment; the request is repeated every
            // tick until it is granted.
            if (!proc.hold(owner))
                return Status::running;
            m_holding = true;
            ++m_pos;
            break;
        case Kind::nested: {
            if (!s.child) {
                // Its first request keeps to one request a tick.
                if (talked)
                    return Status::running;
                auto child = std::make_shared<TDriveSequence>();
                // With the parent's record the nested writes are recorded like its own.
                child->m_record = m_record;
                const auto build = s.build;
                // Stored in the step before it is built, so that a clear() called from within the
                // builder finds the child. The local pointer keeps the child alive until the
                // builder has returned.
                m_steps[m_pos].child = child;
                if (build) {
                    build(*child);
                    if (generation != m_generation)
                        return Status::cleared;
                }
            }
            const std::shared_ptr<TDriveSequence> child = m_steps[m_pos].child;
            // The local shared pointer keeps the child alive through this call, even if a callback
            // clears the parent and with it the step. Any status but running ends the nested step,
            // so a stopped child does not stop the parent.
            const Status status = child->step(proc, owner);
            if (generation != m_generation)
                return Status::cleared;
            if (status == Status::running)
                return Status::running;
            // What the nested steps could not read is the sequence's own: a window learns which
            // of its values the drive did not give. (Their writes are their own: a refusal among
            // them does not stop the sequence, and what they wrote is not the sequence's change.)
            for (const QString& o : child->m_unread)
                if (!m_unread.contains(o))
                    m_unread << o;
            // Gives back a hold the child may have kept. Its unread list has to be copied before,
            // as clear() empties it.
            child->clear(&proc, owner);
            m_steps[m_pos].child.reset();
            ++m_pos;
            // The child may have talked in this tick, so the next request of the parent waits for
            // the following one.
            talked = true;
            break;
        }
        case Kind::release: {
            const ValueSink sink = s.sink;
            proc.release(owner);
            // Hold and record are closed before the sink runs, because the sink may clear the
            // sequence.
            m_holding = false;
            if (m_record)
                m_record->released();
            ++m_pos;
            if (sink) {
                sink(m_word);
                if (generation != m_generation)
                    return Status::cleared;
            }
            break;
        }
        default:
            ++m_pos;
            break;
        }
    }
    // The position stays at the end and the steps stay in the list. Steps added later are
    // therefore run from there on by the next call.
    return Status::done;
}

void TDriveSequence::clear(TCommProc* proc, WindowHandle owner)
{
    // Without a processor the steps are dropped and no hold is given back, so a caller that may be
    // holding has to pass it. The children are cleared while they are still reachable, since they
    // may have holds of their own.
    if (m_holding && proc)
        proc->release(owner);
    for (Step& s : m_steps)
        if (s.child)
            s.child->clear(proc, owner);
    m_holding = false;
    m_steps.clear();
    m_group_start = 0;
    // Counted up, never set back: step() compares it with the number it started with, and a reset
    // to a fixed value could hide that a callback had cleared the sequence.
    ++m_generation;
    m_pos = 0;
    m_counter = 0;
    m_phase_answer = false;
    m_delay_started = false;
    m_wait_end = 0;
    m_paused = false;
    m_word = 0;
    m_unread.clear();
    m_refused.clear();
    m_unsent.clear();
    m_last_unsent = false;
    m_taken.clear();
    m_last_refusal.clear();
    // Stopping at refusals and the record are settings of one filling, not of the object; both
    // must be set again after a clear. The watched reads are left alone here, so watch_taken() can
    // still withdraw a value shown earlier.
    m_stop_after_refusal = false;
    m_record = nullptr;
    m_refused_now = false;
    m_reselecting = false;
    m_reselect_by_read = false;
    m_reselects = 0;
    m_retry = false;
}

bool TDriveSequence::start_reselection(TCommProc& proc, WindowHandle owner, const Step& s)
{
    // Returns true when this tick belongs to the pointer, even if the processor did not accept its
    // request, and false when the step itself may be sent. Only accesses by object name take part.
    if (s.kind != Kind::read && s.kind != Kind::write && s.kind != Kind::hold_read && s.kind != Kind::merge_write)
        return false;
    QString pointer;
    std::uint32_t value = 0;
    bool by_read = false;
    // After three accepted pointer requests for one step the step is sent as it is, and its answer
    // then stands. Without the limit, a selection that keeps getting lost would hold the sequence
    // at this step for good.
    if (m_reselects >= k_reselect_limit || !proc.selection_lost(owner, s.object, pointer, value, by_read))
        return false;
    if (by_read) {
        // A pointer the window read is read again: the processor lets the set count only
        // when the drive still shows it.
        if (!proc.read_selection_again(owner, m_counter, pointer))
            return true;
        // Counted only once the request was accepted; a busy processor uses up no try.
        ++m_reselects;
        m_reselecting = true;
        m_reselect_by_read = true;
        m_reselect_pointer = pointer;
        m_phase_answer = true;
        return true;
    }
    if (m_record)
        m_record->sending(proc);
    if (!proc.write_c_obj_lw(owner, m_counter, pointer, value))
        return true;
    if (m_record) {
        // The fields are shared with the step's own write. That is no conflict: the pointer's
        // answer is recorded before the step is sent, and start_request() then fills them anew.
        m_sent_value = value;
        m_sent_mask = ~0u;
    }
    ++m_reselects;
    m_reselecting = true;
    m_reselect_by_read = false;
    m_reselect_pointer = pointer;
    m_phase_answer = true;
    return true;
}

bool TDriveSequence::may_retry(TCommProc& proc, WindowHandle owner, const Step& s) const
{
    QString pointer;
    std::uint32_t value = 0;
    // All three must hold: the answer points to a missing selection, tries are left, and the
    // processor knows which pointer to restore. With m_reselects at 3 the answer is taken as it
    // is.
    return proc.last_answer_unselected() && m_reselects < k_reselect_limit &&
           proc.selection_lost(owner, s.object, pointer, value);
}

// ---------------------------------------------------------------- standard sequences

TDriveSequence::ValueSink store_in(std::int32_t& into)
{
    // The variable is captured by reference, so it has to outlive the steps that use this sink.
    // The cast gives the raw word its sign back: 0xFFFFFFFF is stored as -1.
    return [&into](std::uint32_t raw) { into = static_cast<std::int32_t>(raw); };
}

TDriveSequence::ValueSink store_in(std::uint32_t& into)
{
    return [&into](std::uint32_t raw) { into = raw; };
}

void add_commissioning_bits(TDriveSequence& seq, std::uint32_t bits, bool set, TDriveSequence::ValueSink stored)
{
    // The bits serve as the mask as well, so the rest of the word keeps its value. With the word
    // 0x0D and bits 0x06, setting gives 0x0F and clearing gives 0x09.
    seq.shared_word(QStringLiteral("srvc_commiss_state"), bits, [bits, set] { return set ? bits : 0u; },
                    std::move(stored));
}

void add_select_position_set(TDriveSequence& seq, std::uint32_t set)
{
    // The hold keeps other windows from moving the pointer between this selection and the accesses
    // that follow. It is not released here: the caller adds release() behind its last access to
    // the set.
    seq.hold();
    seq.write(QStringLiteral("posi_bus0_pointer"), false, [set] { return set; });
}

void add_save_and_reset(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks)
{
    TCommProc* p = &proc;
    // The question is asked on the drive's present status word, not on one that some window
    // read minutes ago: an enabled output stage is never missed. Only a serial connection has
    // a drive to ask; otherwise the confirmation refuses at once.
    seq.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, hooks.status_word);
    // Covers the read alone. The question behind it is asked in any mode.
    seq.only_if([p] { return p->get_com_mode() == cm_serial; });
    // A no ends the sequence before anything is saved. Without a confirm hook the answer is yes.
    seq.decide(hooks.confirm ? hooks.confirm : TDriveSequence::Check([] { return true; }));
    add_save_and_restart(seq, proc, hooks);
}

QString save_failure_text(SaveOutcome outcome, const QString& answer)
{
    // In this case `answer` is not a text of the drive but the list of values that add_save()
    // found missing.
    if (outcome == SaveOutcome::not_held)
        return own_text(own::values_refused_list).arg(answer);
    QString text = answer.isEmpty() ? own_text(own::no_answer_from_the_drive)
                                    : own_text(own::answer_of_the_drive).arg(answer);
    // Added to the drive's answer rather than replacing it, so the user sees both what came back
    // and that the result is open.
    if (outcome == SaveOutcome::in_doubt)
        text += QLatin1Char('\n') + own_text(own::save_in_doubt);
    return text;
}

void add_save(TDriveSequence& seq, TCommProc& proc,
              std::function<void(SaveOutcome outcome, const QString& answer)> answered, bool check_unsaved,
              const std::function<void(TDriveSequence&)>& after_check)
{
    // The steps run long after this function has returned. What they share is therefore held by
    // shared pointers, while processor and ledger are used through a plain pointer and a reference
    // and must outlive the sequence.
    TCommProc* p = &proc;
    // A restart hidden behind a line fault lost what was written since the last save, in
    // whatever window: read back and written again before the drive is told to store it.
    auto missing = std::make_shared<QStringList>();
    TWriteLedger& unsaved = TWriteLedger::unsaved(proc);
    if (check_unsaved)
        unsaved.add_check_when_reached(seq, proc, false, [p, missing, &unsaved](bool checked) {
            // Emptied first, as the steps may be run again. If the check could not be done, the
            // list stays empty and does not stop the save.
            missing->clear();
            if (!checked)
                return;
            for (const TWriteLedger::Finding& f : unsaved.failures()) {
                // The name shown in the windows is preferred; without an environment, or with no
                // name for the object, its own name is used.
                QString name = p->environment() ? p->environment()->value_name(f.entry.object) : QString();
                if (name.isEmpty())
                    name = f.entry.object;
                const QString line = TWriteLedger::with_index(name, f.entry) + QStringLiteral(": ") + f.reason;
                if (!missing->contains(line))
                    *missing << line;
            }
        });
    // These steps come between the check and the decision, so they are run even when the check has
    // found missing values.
    if (after_check)
        after_check(seq);
    // Values the drive does not hold must not be followed by a save that looks complete: the
    // caller gets their list, "SAVE!" is not sent and the sequence stops.
    seq.decide([missing, answered] {
        if (missing->isEmpty())
            return true;
        if (answered)
            answered(SaveOutcome::not_held, missing->join(QLatin1Char('\n')));
        return false;
    });
    auto faults = std::make_shared<std::uint64_t>(0);
    // Read when the sequence gets here, not when it is built; faults from before the save would
    // otherwise make every result doubtful.
    seq.local([faults, p] { *faults = p->line_fault_count(); });
    // in_doubt is the starting value, so whatever is not proven stays in doubt, a missing answer
    // included. Even "ERROR!" counts as a refusal only if no line fault came in between.
    seq.command(k_save, TimeoutClass{5}, [faults, p, answered = std::move(answered)](bool ok, const QString& answer) {
        SaveOutcome outcome = SaveOutcome::in_doubt;
        // A "DONE" while the line went out of step (a cut line dropped as "SAVE!" went out)
        // may have saved values that were another request's answer: in doubt too.
        if (ok && p->line_fault_count() == *faults)
            outcome = SaveOutcome::confirmed;
        else if (answer == QLatin1String("ERROR!") && p->line_fault_count() == *faults)
            outcome = SaveOutcome::refused;
        // The ledger is told before the caller. After a refused or doubtful save it is not told,
        // so the writes stay listed for the next check.
        if (outcome == SaveOutcome::confirmed)
            TWriteLedger::save_confirmed(*p);
        if (answered)
            answered(outcome, answer);
    });
}

void add_save_and_restart(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks)
{
    TCommProc* p = &proc;
    auto confirmed = std::make_shared<bool>(false);
    // Whatever is still running on the line ends first; only then does the exclusive hook get its
    // turn.
    seq.wait_until([p] { return p->state() == com_idle; });
    if (hooks.exclusive)
        seq.local(hooks.exclusive);
    add_save(
        seq, proc,
        [saved = hooks.saved, confirmed](SaveOutcome outcome, const QString& answer) {
            *confirmed = outcome == SaveOutcome::confirmed;
            if (saved)
                saved(outcome, answer);
        },
        !hooks.checked_by_caller);
    // No restart after a save the drive did not confirm: it would throw the unsaved values away.
    seq.decide([confirmed] { return *confirmed; });
    // The restart steps are always built, but they are reached only past the decision above.
    add_restart(seq, proc, hooks);
}

void add_restart(TDriveSequence& seq, TCommProc& proc, const TSaveResetHooks& hooks)
{
    TCommProc* p = &proc;
    // A drive is never restarted under an enabled output stage.
    if (hooks.before_restart)
        hooks.before_restart(seq);
    // The drive does not answer "RESET!"; its silence must not count as a communication error.
    seq.local([p] { p->inhibit_error(true); });
    // Needs no answer, so the delay behind it starts in the same tick as the text was accepted.
    // The error inhibit set before is not lifted by this function.
    seq.send_only(QStringLiteral("RESET!"), TimeoutClass{3});
    // The function wins over the fixed time and is asked when the delay starts, so it can take
    // account of what happened during the sequence.
    if (hooks.restart_ms_now)
        seq.delay(hooks.restart_ms_now);
    else
        seq.delay(hooks.restart_ms);
    // Runs after the waiting time is over. That is no proof that the drive is back, since nothing
    // is asked of it here.
    if (hooks.restarted)
        seq.local(hooks.restarted);
}

}  // namespace tvx
