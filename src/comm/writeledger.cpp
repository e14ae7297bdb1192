#include "comm/writeledger.h"

#include "comm/answerstate.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"

#include <algorithm>

namespace tvx {

namespace {

const QString k_set_pointer = QStringLiteral("posi_bus0_pointer");

const OwnText k_in_set{"%s (Positionssatz %d)", "%s (position set %d)", "%s (jeu de positions %d)"};
const OwnText k_in_line{"%s (Zeile %d)", "%s (line %d)", "%s (ligne %d)"};
const OwnText k_not_sure{"Nach Störungen auf der Leitung nicht sicher im Antrieb",
                         "After faults on the line not surely in the drive",
                         "Après des perturbations sur la liaison, pas sûrement dans l'entraînement"};
const OwnText k_not_selected{"Der Antrieb hat die Auswahl nicht angenommen: %1",
                             "The drive did not take the selection: %1",
                             "L'entraînement n'a pas accepté la sélection : %1"};

bool same_object(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

void TWriteLedger::add_selector(const QString& pointer)
{
    if (!m_selectors.contains(pointer, Qt::CaseInsensitive))
        m_selectors << pointer;
}

void TWriteLedger::sending(const TCommProc& proc) { m_faults_sending = proc.line_fault_count(); }

void TWriteLedger::written(const TCommProc& proc, const QString& object, bool is_signed, std::uint32_t value,
                           std::uint32_t mask, bool taken)
{
    if (m_selectors.contains(object, Qt::CaseInsensitive)) {
        // What follows goes into the set or line the user meant, whatever the drive answered:
        // a check selects it again.
        m_selector = object;
        m_index = static_cast<std::int32_t>(value);
        // The writes behind it depend on its answer as well.
        m_selection_faults = m_faults_sending;
        return;
    }
    const std::uint64_t now = proc.line_fault_count();
    // A write answered and a request answered after it with no fault in between: the line was
    // in step for it (a stale line that hid its answer shows at the latest then).
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       if (e.faults_before == now)
                                           return true;
                                       // A later write of the same value supersedes it.
                                       return same_object(e.object, object) && same_object(e.selector, m_selector) &&
                                              e.index == m_index && (e.mask & ~mask) == 0;
                                   }),
                    m_entries.end());
    Entry e;
    e.object = object;
    e.is_signed = is_signed;
    e.value = value & mask;
    e.mask = mask;
    e.selector = m_selector;
    e.index = m_selector.isEmpty() ? -1 : m_index;
    e.taken = taken;
    e.faults_before = m_selector.isEmpty() ? m_faults_sending : m_selection_faults;
    m_entries.push_back(e);
}

void TWriteLedger::released()
{
    m_selector.clear();
    m_index = -1;
}

bool TWriteLedger::in_doubt(const TCommProc& proc) const
{
    const std::uint64_t now = proc.line_fault_count();
    return std::any_of(m_entries.begin(), m_entries.end(), [now](const Entry& e) { return e.faults_before != now; });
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
        if (!e.selector.isEmpty()) {
            steps.hold();
            add_selection(steps, proc, i);
        }
        steps.read(e.object, ReadKind::value, e.is_signed, [this, i](std::uint32_t v) {
            m_checks[i].got = true;
            m_checks[i].read = v;
        });
        steps.only_if([this, i] { return m_checks[i].selected; });
        steps.local([this, p, i, after_rewrite] {
            Check& c = m_checks[i];
            c.serial = p->answer_serial();
            const bool same = c.got && ((c.read ^ c.entry.value) & c.entry.mask) == 0;
            if (after_rewrite)
                c.held_after = same;
            else
                c.held = same;
        });
        if (!e.selector.isEmpty())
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
        if (!e.selector.isEmpty()) {
            steps.hold();
            add_selection(steps, proc, i);
        }
        TDriveSequence write;
        if (e.mask != ~0u) {
            // The other bits stay as the drive has them now.
            write.shared_word(e.object, e.mask, [value = e.value] { return value; });
            write.skip_if_unread();
        } else {
            write.write(e.object, e.is_signed, [value = e.value] { return value; });
        }
        write.local([this, p, i] {
            Check& c = m_checks[i];
            c.rewritten = answer_taken(*p);
            if (!c.rewritten)
                c.refusal = answer_refusal_text(*p);
        });
        steps.append(write);
        steps.only_if([this, i] { return m_checks[i].selected; });
        if (!e.selector.isEmpty())
            steps.release();
        seq.append(steps);
        seq.only_if([this, i] { return !m_checks[i].held; });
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
    const std::uint64_t now = proc.line_fault_count();
    m_checks.clear();
    m_saved.clear();
    for (const Entry& e : m_entries) {
        if (!all && e.faults_before == now)
            continue;
        Check c;
        c.entry = e;
        m_checks.push_back(c);
        if (!e.selector.isEmpty() &&
            std::none_of(m_saved.begin(), m_saved.end(), [&](const Saved& s) { return same_object(s.pointer, e.selector); }))
            m_saved.push_back({e.selector, false, 0});
    }
    m_entries.clear();
    released();
    seq.local([this] { m_findings.clear(); });
    if (m_checks.empty())
        return;
    for (std::size_t k = 0; k < m_saved.size(); ++k)
        seq.read(m_saved[k].pointer, ReadKind::value, false, [this, k](std::uint32_t v) {
            m_saved[k].got = true;
            m_saved[k].value = v;
        });
    add_reads(seq, proc, false);
    add_rewrites(seq, proc);
    add_reads(seq, proc, true);
    add_pointers_back(seq);
    seq.local([this] {
        for (const Check& c : m_checks) {
            Finding f;
            f.entry = c.entry;
            f.held = c.held || (c.rewritten && c.held_after);
            if (!f.held)
                f.reason = c.refusal.isEmpty() ? own_text(k_not_sure) : c.refusal;
            m_findings.push_back(f);
        }
    });
}

}  // namespace tvx
