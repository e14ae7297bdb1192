#include "comm/writeledger.h"

#include "comm/answerstate.h"
#include "comm/commandwords.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"

#include <algorithm>
#include <map>
#include <memory>

namespace tvx {

namespace {

const QString k_set_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_set_fields = QStringLiteral("posi_bus0_");
const QString k_line_pointer = QStringLiteral("ftd_pointer_course_prog");
const QString k_line = QStringLiteral("ftd_line_course_prog");
// Rounds of a check whose own reads met line faults: each may have hidden a restart.
constexpr int k_check_rounds = 3;
// A value the drive may or may not hold (no sure answer): in doubt until found held.
constexpr std::uint64_t k_always_in_doubt = ~0ull;

const OwnText k_in_set{"%s (Positionssatz %d)", "%s (position set %d)", "%s (jeu de positions %d)"};
const OwnText k_in_line{"%s (Zeile %d)", "%s (line %d)", "%s (ligne %d)"};
const OwnText k_not_sure{"Nach Störungen auf der Leitung nicht sicher im Antrieb",
                         "After faults on the line not surely in the drive",
                         "Après des perturbations sur la liaison, pas sûrement dans l'entraînement"};
const OwnText k_not_read_back{"Nicht zurückgelesen: %1", "Not read back: %1", "Non relu : %1"};
const OwnText k_holds_other{"Der Antrieb hält einen anderen Wert", "The drive holds another value",
                            "L'entraînement garde une autre valeur"};
const OwnText k_shown_not_taken{"Nicht übernommen (so angezeigt), nicht erneut geschrieben",
                                "Not taken (as shown), not written again",
                                "Non accepté (comme affiché), pas réécrit"};
const OwnText k_not_selected{"Der Antrieb hat die Auswahl nicht angenommen: %1",
                             "The drive did not take the selection: %1",
                             "L'entraînement n'a pas accepté la sélection : %1"};

bool same_object(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Per processor: its ledger of what the drive has not saved, and the saves it confirmed.
struct Unsaved {
    TWriteLedger ledger;
    std::uint64_t saves = 0;
    std::vector<TWriteLedger::Entry> left;
};
std::map<const TCommProc*, std::unique_ptr<Unsaved>>& unsaved_by_processor()
{
    static std::map<const TCommProc*, std::unique_ptr<Unsaved>> all;
    return all;
}
Unsaved& unsaved_of(const TCommProc& proc)
{
    std::unique_ptr<Unsaved>& u = unsaved_by_processor()[&proc];
    if (!u) {
        u = std::make_unique<Unsaved>();
        u->ledger.follow_drive_pointers();
    }
    return *u;
}

// Whether "SAVE!" stores the object: it is in the parameter set's save list (a position
// set's field or a course-program line included).
bool kept_by_save(const TCommblock& block, const tCommObject& o)
{
    if (o.sim_8888)
        return false;
    if (o.pos || !TWriteLedger::pointer_of(o.name).isEmpty())
        return true;
    for (int i = 0; i < block.user_count(); ++i) {
        const TCommblock::SaveEntry& e = block.user_at(i);
        if (e.adr == o.adr && e.module == o.module)
            return true;
    }
    return false;
}

// The command bits of an object, as the processor's object table describes it.
std::uint32_t commands_of(const TCommProc& proc, const QString& object)
{
    if (TCommblock* block = proc.commblock()) {
        tCommObject o;
        o.name = object;
        if (block->get_by_name(o))
            return command_bits(o);
    }
    return command_bits(object);
}

}  // namespace

TWriteLedger& TWriteLedger::unsaved(const TCommProc& proc) { return unsaved_of(proc).ledger; }

std::uint64_t TWriteLedger::confirmed_saves(const TCommProc& proc) { return unsaved_of(proc).saves; }

void TWriteLedger::save_confirmed(const TCommProc& proc)
{
    Unsaved& u = unsaved_of(proc);
    ++u.saves;
    u.ledger.clear();
    u.left.clear();
}

void TWriteLedger::drop_unsaved(const TCommProc& proc)
{
    unsaved_of(proc).ledger.clear();
    unsaved_of(proc).left.clear();
}

std::vector<TWriteLedger::Entry>& TWriteLedger::left_differing(const TCommProc& proc) { return unsaved_of(proc).left; }

void TWriteLedger::add_left_differing(const TCommProc& proc, Entry e)
{
    std::vector<Entry>& left = unsaved_of(proc).left;
    left.erase(std::remove_if(left.begin(), left.end(), [&](const Entry& o) { return same_key(o, e) || same_key(e, o); }),
               left.end());
    e.read_only = true;
    e.taken = true;
    e.puts_back = true;
    e.follows.clear();
    left.push_back(std::move(e));
}

void TWriteLedger::forget(const TCommProc& proc) { unsaved_by_processor().erase(&proc); }

void TWriteLedger::processor_sending(const TCommProc& proc)
{
    if (proc.get_com_mode() == cm_serial)
        unsaved(proc).sending(proc);
}

void TWriteLedger::processor_written(const TCommProc& proc, const tCommObject& o, bool taken, bool puts_back)
{
    if (proc.get_com_mode() != cm_serial || !proc.commblock())
        return;
    const bool pointer = same_object(o.name, k_set_pointer) || same_object(o.name, k_line_pointer);
    if (!pointer && !kept_by_save(*proc.commblock(), o))
        return;
    unsaved(proc).written(proc, o.name, o.is_signed, static_cast<std::uint32_t>(o.value), ~0u, taken, puts_back);
}

void TWriteLedger::add_selector(const QString& pointer)
{
    if (!m_selectors.contains(pointer, Qt::CaseInsensitive))
        m_selectors << pointer;
}

void TWriteLedger::follow_drive_pointers()
{
    m_drive_wide = true;
    add_selector(k_set_pointer);
    add_selector(k_line_pointer);
}

bool TWriteLedger::behind_pointer(const QString& pointer, const QString& object)
{
    if (same_object(pointer, k_set_pointer))
        return object.startsWith(k_set_fields, Qt::CaseInsensitive) && !same_object(object, k_set_pointer);
    if (same_object(pointer, k_line_pointer))
        return same_object(object, k_line);
    return false;
}

QString TWriteLedger::pointer_of(const QString& object)
{
    for (const QString& pointer : {k_set_pointer, k_line_pointer})
        if (behind_pointer(pointer, object))
            return pointer;
    return {};
}

bool TWriteLedger::same_key(const Entry& a, const Entry& b)
{
    return same_object(a.object, b.object) && same_object(a.selector, b.selector) && a.index == b.index &&
           (a.mask & ~b.mask) == 0;
}

void TWriteLedger::drop_saved(const TCommProc& proc)
{
    // What the drive confirmed saving no restart can lose.
    const std::uint64_t saves = confirmed_saves(proc);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [saves](const Entry& e) { return e.saves != ~0ull && e.saves != saves; }),
                    m_entries.end());
}

void TWriteLedger::sending(const TCommProc& proc) { m_faults_sending = proc.line_fault_count(); }

void TWriteLedger::written(const TCommProc& proc, const QString& object, bool is_signed, std::uint32_t value,
                           std::uint32_t mask, bool taken, bool puts_back)
{
    if (m_selectors.contains(object, Qt::CaseInsensitive)) {
        // What follows goes into the set or line the user meant, whatever the drive answered:
        // a check selects it again.
        m_selector = object;
        m_index = static_cast<std::int32_t>(value);
        // The writes behind it depend on its answer as well.
        m_selection_faults = m_faults_sending;
        if (m_drive_wide)
            m_pointers[object.toLower()] = {m_index, m_faults_sending};
        return;
    }
    drop_saved(proc);
    // The ledger holds values: a command written again would do its job again (a second load
    // from the memory card, a positioning command nobody gave).
    mask &= ~commands_of(proc, object);
    if (mask == 0)
        return;
    const std::uint64_t now = proc.line_fault_count();
    // Refused on a clean line: the drive keeps what it had, and the window shows the refusal.
    // Limited on a clean line (a "done, limited" answer): the drive holds neither this value
    // nor one written before, so an earlier write of it is no longer what a check should find.
    // A value put back (a restore, an undo) and refused is still what the window means the
    // drive to hold: a check must not write the value it took back into the drive again.
    const bool clean_refusal = !taken && m_faults_sending == now && !m_keep_refused;
    const bool limited = clean_refusal && proc.last_answer_kind() == AnswerKind::accepted_error;
    if (clean_refusal && !limited && !puts_back)
        return;
    Entry e;
    e.object = object;
    e.is_signed = is_signed;
    e.value = value & mask;
    e.mask = mask;
    e.selector = m_selector;
    e.index = m_selector.isEmpty() ? -1 : m_index;
    std::uint64_t selection_faults = m_selection_faults;
    if (m_drive_wide) {
        // Behind the pointer the drive has now, whichever window wrote it.
        e.selector = pointer_of(object);
        const auto it = m_pointers.find(e.selector.toLower());
        e.index = e.selector.isEmpty() || it == m_pointers.end() ? -1 : it->second.first;
        selection_faults = it == m_pointers.end() ? 0 : it->second.second;
        // Not known which set or line it went into: nothing to check it behind.
        if (!e.selector.isEmpty() && e.index < 0)
            return;
    }
    if (limited) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& old) { return same_key(old, e); }),
                        m_entries.end());
        return;
    }
    e.taken = taken;
    // A restore's ledger keeps what the window means the drive to hold, refused or not.
    e.puts_back = puts_back || m_keep_refused;
    e.faults_before = e.selector.isEmpty() ? m_faults_sending : std::min(m_faults_sending, selection_faults);
    e.saves = confirmed_saves(proc);
    // A later write of the same value supersedes it.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& old) { return same_key(old, e); }),
                    m_entries.end());
    m_entries.push_back(e);
}

void TWriteLedger::released()
{
    // The drive's pointer stays where it was written.
    if (m_drive_wide)
        return;
    m_selector.clear();
    m_index = -1;
}

bool TWriteLedger::in_doubt(const TCommProc& proc) const
{
    const std::uint64_t now = proc.line_fault_count();
    const std::uint64_t saves = confirmed_saves(proc);
    return std::any_of(m_entries.begin(), m_entries.end(), [now, saves](const Entry& e) {
        return e.faults_before != now && (e.saves == ~0ull || e.saves == saves);
    });
}

void TWriteLedger::clear()
{
    m_entries.clear();
    m_selector.clear();
    m_index = -1;
}

QString TWriteLedger::with_index(const QString& name, const Entry& e)
{
    if (e.selector.isEmpty())
        return name;
    return Format(own_text(same_object(e.selector, k_set_pointer) ? k_in_set : k_in_line), name, e.index);
}

std::vector<TWriteLedger::Finding> TWriteLedger::failures() const
{
    std::vector<Finding> out;
    for (const Finding& f : m_findings)
        if (!f.held)
            out.push_back(f);
    return out;
}

void TWriteLedger::add_selection(TDriveSequence& seq, TCommProc& proc, std::size_t i)
{
    const Entry& e = m_checks[i].entry;
    TCommProc* p = &proc;
    seq.write(e.selector, false, [index = e.index] { return static_cast<std::uint32_t>(index); });
    seq.local([this, p, i] {
        Check& c = m_checks[i];
        c.selected = answer_taken(*p);
        if (!c.selected)
            c.refusal = own_text(k_not_selected).arg(answer_refusal_text(*p));
    });
}

bool TWriteLedger::held_access(const Entry& e) const
{
    return !e.selector.isEmpty() || m_selectors.contains(e.object, Qt::CaseInsensitive);
}

void TWriteLedger::add_reads(TDriveSequence& seq, TCommProc& proc, bool after_rewrite)
{
    TCommProc* p = &proc;
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        const Entry& e = m_checks[i].entry;
        TDriveSequence steps;
        steps.local([this, i] {
            m_checks[i].got = false;
            m_checks[i].selected = true;
        });
        if (held_access(e))
            steps.hold();
        if (!e.selector.isEmpty())
            add_selection(steps, proc, i);
        steps.read(e.object, ReadKind::value, e.is_signed, [this, i](std::uint32_t v) {
            m_checks[i].got = true;
            m_checks[i].read = v;
        });
        steps.only_if([this, i] { return m_checks[i].selected; });
        steps.local([this, p, i, after_rewrite] {
            Check& c = m_checks[i];
            if (c.selected && !c.got && p->last_answer_kind() == AnswerKind::drive_error)
                c.unread = answer_refusal_text(*p);
            else if (c.got)
                c.unread.clear();
            c.serial = p->answer_serial();
            c.faults_read = p->line_fault_count();
            const bool same = c.got && ((c.read ^ c.entry.value) & c.entry.mask) == 0;
            if (after_rewrite)
                c.held_after = same;
            else
                c.held = same;
        });
        if (held_access(e))
            steps.release();
        seq.append(steps);
        if (after_rewrite)
            seq.only_if([this, i] { return m_checks[i].rewritten; });
    }
    seq.local([this, p, after_rewrite] {
        // A read the line out of step made doubtful may have been another's answer.
        for (Check& c : m_checks)
            if (p->answer_in_doubt(c.serial)) {
                if (after_rewrite)
                    c.held_after = false;
                else
                    c.held = false;
            }
    });
}

void TWriteLedger::add_rewrites(TDriveSequence& seq, TCommProc& proc)
{
    TCommProc* p = &proc;
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        const Entry& e = m_checks[i].entry;
        TDriveSequence steps;
        steps.local([this, i] {
            m_checks[i].selected = true;
            m_checks[i].refusal.clear();
        });
        if (held_access(e))
            steps.hold();
        if (!e.selector.isEmpty())
            add_selection(steps, proc, i);
        // A check's rewrite is no put-back of its own: what a window meant the drive to hold is
        // what its own write said, refused or not.
        TDriveSequence write;
        if (e.mask != ~0u) {
            // The other bits stay as the drive has them now.
            write.shared_word(e.object, e.mask, [value = e.value] { return value; }).no_put_back_when_refused();
            write.skip_if_unread();
        } else {
            write.write(e.object, e.is_signed, [value = e.value] { return value; }).no_put_back_when_refused();
        }
        write.local([this, p, i] {
            Check& c = m_checks[i];
            c.rewritten = answer_taken(*p);
            if (!c.rewritten)
                c.refusal = answer_refusal_text(*p);
        });
        steps.append(write);
        steps.only_if([this, i] { return m_checks[i].selected; });
        if (held_access(e))
            steps.release();
        seq.append(steps);
        // A write the window showed as not taken is the user's to give again, not the check's:
        // read back and named, never written behind the user's back.
        seq.only_if([this, i] {
            const Check& c = m_checks[i];
            if (c.held || c.entry.read_only || !(c.entry.taken || c.entry.puts_back))
                return false;
            if (c.entry.follows.isEmpty())
                return true;
            // Never one axis back and the other not: the second goes only behind the first.
            for (const Check& o : m_checks)
                if (same_object(o.entry.object, c.entry.follows) && same_object(o.entry.selector, c.entry.selector) &&
                    o.entry.index == c.entry.index)
                    return o.held || o.rewritten;
            return true;
        });
    }
}

void TWriteLedger::add_pointers_back(TDriveSequence& seq)
{
    for (std::size_t k = 0; k < m_saved.size(); ++k) {
        TDriveSequence steps;
        steps.hold();
        steps.write(m_saved[k].pointer, false, [this, k] { return m_saved[k].value; });
        steps.release();
        seq.append(steps);
        seq.only_if([this, k] { return m_saved[k].got; });
    }
}

void TWriteLedger::add_check(TDriveSequence& seq, TCommProc& proc, bool all)
{
    seq.local([this] { m_findings.clear(); });
    add_round(seq, proc, all, 1);
}

void TWriteLedger::add_check_when_reached(TDriveSequence& seq, TCommProc& proc, bool all,
                                          std::function<void(bool checked)> done)
{
    TCommProc* p = &proc;
    auto checked = std::make_shared<bool>(false);
    seq.local([this, checked] {
        *checked = false;
        m_findings.clear();
    });
    seq.when_reached([this, p, all, checked](TDriveSequence& steps) {
        drop_saved(*p);
        if (m_entries.empty() || (!all && !in_doubt(*p)))
            return;
        *checked = true;
        add_round(steps, *p, all, 1);
    });
    if (done)
        seq.local([checked, done = std::move(done)] { done(*checked); });
}

void TWriteLedger::add_round(TDriveSequence& seq, TCommProc& proc, bool all, int round)
{
    const std::uint64_t now = proc.line_fault_count();
    drop_saved(proc);
    m_checks.clear();
    m_saved.clear();
    std::vector<Entry> kept;
    for (const Entry& e : m_entries) {
        if (!all && e.faults_before == now) {
            kept.push_back(e);
            continue;
        }
        Check c;
        c.entry = e;
        m_checks.push_back(c);
        if (!e.selector.isEmpty() &&
            std::none_of(m_saved.begin(), m_saved.end(), [&](const Saved& s) { return same_object(s.pointer, e.selector); }))
            m_saved.push_back({e.selector, false, 0});
    }
    // What is checked comes back once the check knows whether the drive holds it.
    m_entries = std::move(kept);
    released();
    if (m_checks.empty())
        return;
    TCommProc* p = &proc;
    auto start = std::make_shared<std::uint64_t>(0);
    seq.local([p, start] { *start = p->line_fault_count(); });
    for (std::size_t k = 0; k < m_saved.size(); ++k)
        seq.read(m_saved[k].pointer, ReadKind::value, false, [this, k](std::uint32_t v) {
            m_saved[k].got = true;
            m_saved[k].value = v;
        });
    add_reads(seq, proc, false);
    add_rewrites(seq, proc);
    add_reads(seq, proc, true);
    add_pointers_back(seq);
    seq.local([this, p, round] { take_round(round); });
    // A fault during the check may have hidden a restart that lost what it had found held.
    seq.when_reached([this, p, start, round](TDriveSequence& steps) {
        if (round < k_check_rounds && p->line_fault_count() != *start && in_doubt(*p))
            add_round(steps, *p, false, round + 1);
    });
}

void TWriteLedger::take_round(int round)
{
    for (const Check& c : m_checks) {
        Finding f;
        f.entry = c.entry;
        f.held = c.held || (c.rewritten && c.held_after);
        // Why not, as far as the drive told: its refusal of the write again, of the read back,
        // another value read back; only without any of these the line is to blame.
        if (!f.held)
            f.reason = !c.entry.taken && !c.entry.puts_back && c.refusal.isEmpty() ? own_text(k_shown_not_taken)
                       : !c.refusal.isEmpty()  ? c.refusal
                       : !c.unread.isEmpty() ? own_text(k_not_read_back).arg(c.unread)
                       : c.got && !c.entry.not_held.isEmpty() ? c.entry.not_held
                       : c.got               ? own_text(k_holds_other)
                                             : own_text(k_not_sure);
        // A later round's finding of a value replaces the earlier one.
        const auto old = std::find_if(m_findings.begin(), m_findings.end(),
                                      [&](const Finding& o) { return round > 1 && same_key(o.entry, f.entry); });
        if (old != m_findings.end())
            *old = f;
        else
            m_findings.push_back(f);
        // A write again during the check is recorded already, with what came of it.
        const auto again = std::find_if(m_entries.begin(), m_entries.end(),
                                        [&](const Entry& e) { return same_key(e, c.entry); });
        if (f.held) {
            if (again == m_entries.end()) {
                Entry e = c.entry;
                e.faults_before = c.faults_read;
                e.unsure = 0;
                m_entries.push_back(e);
            }
        } else if (!c.refusal.isEmpty()) {
            // Refused: named now; the drive keeps what it had.
            if (again != m_entries.end())
                m_entries.erase(again);
        } else if (again == m_entries.end()) {
            // No sure answer: checked again later, but only so often. Then it is as refused,
            // named by this finding, and the window that asked gets on.
            Entry e = c.entry;
            e.faults_before = k_always_in_doubt;
            if (++e.unsure < k_check_rounds)
                m_entries.push_back(e);
        }
    }
}

}  // namespace tvx
