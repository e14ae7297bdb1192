#include "ui/restorecheck.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "ui/rowcaption.h"

#include <algorithm>
#include <vector>

namespace tvx {

TRestoreCheck::TRestoreCheck()
{
    // A position set's fields and a course-program line are checked with their pointer.
    for (const char* pointer : {"posi_bus0_pointer", "ftd_pointer_course_prog"}) {
        m_ledger.add_selector(QLatin1String(pointer));
        m_moved.add_selector(QLatin1String(pointer));
    }
    // A refused restore write is read back as well: the drive may hold the old value anyway.
    m_ledger.keep_refused(true);
}

void TRestoreCheck::record(TDriveSequence& seq)
{
    m_ledger.clear();
    seq.record_writes(&m_ledger);
}

void TRestoreCheck::add_check_and_say(TDriveSequence& seq, TCommProc& proc, Names names, bool say_when_held,
                                      std::function<QStringList()> also_not_restored)
{
    // Position sets of one group share fields: a field read back holds what the last set
    // written of its group put there. Of each shared field only the last write is compared.
    seq.local([this, &proc] {
        TCommblock* block = proc.commblock();
        const auto place = [block](const TWriteLedger::Entry& e) {
            if (!block || e.index < 0 || e.selector.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) != 0)
                return e.index;
            for (int i = 0; i < block->pos_count(); ++i)
                if (block->pos_at(0, i).name.compare(e.object, Qt::CaseInsensitive) == 0)
                    return block->pos_obj_mirror(e.index, i);
            return e.index;
        };
        std::vector<TWriteLedger::Entry> kept;
        const std::vector<TWriteLedger::Entry>& all = m_ledger.entries();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TWriteLedger::Entry& e = all[i];
            const auto later = [&](const TWriteLedger::Entry& o) {
                return !e.selector.isEmpty() && o.selector.compare(e.selector, Qt::CaseInsensitive) == 0 &&
                       o.object.compare(e.object, Qt::CaseInsensitive) == 0 && place(o) == place(e);
            };
            if (std::none_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(), later))
                kept.push_back(e);
        }
        m_unknown.clear();
        if (m_extra)
            for (const TWriteLedger::Entry& x : m_extra()) {
                const auto covered = [&](const TWriteLedger::Entry& k) {
                    return k.object.compare(x.object, Qt::CaseInsensitive) == 0 &&
                           k.selector.compare(x.selector, Qt::CaseInsensitive) == 0 && place(k) == place(x) &&
                           (k.mask & x.mask) != 0;
                };
                if (std::any_of(kept.begin(), kept.end(), covered))
                    continue;
                if (x.no_opening)
                    m_unknown.push_back(x);
                else
                    kept.push_back(x);
            }
        m_ledger.clear();
        m_moved.clear();
        for (const TWriteLedger::Entry& e : kept)
            (e.moved ? m_moved : m_ledger).note(e);
    });
    m_ledger.add_check_when_reached(seq, proc, true);
    seq.local([this] {
        m_failures = m_ledger.failures();
        // A marker that says a change is still to be saved stays while any of it is not back.
        if (!m_failures.empty() || !m_unknown.empty())
            m_moved.drop([](const TWriteLedger::Entry& e) { return e.with_rest; });
    });
    // Each put back as a restore write, then read back (and sent again where the drive did not
    // take it) with the others.
    seq.when_reached([this](TDriveSequence& steps) {
        for (const TWriteLedger::Entry& e : m_moved.entries()) {
            const bool pointer = e.object.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0 ||
                                 e.object.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0;
            if (pointer)
                steps.hold();
            if (e.mask != ~0u) {
                steps.shared_word(e.object, e.mask, [v = e.value] { return v; });
                steps.skip_if_unread();
            } else {
                steps.write(e.object, e.is_signed, [v = e.value] { return v; });
            }
            if (pointer)
                steps.release();
        }
    });
    m_moved.add_check_when_reached(seq, proc, true);
    TCommProc* p = &proc;
    seq.local([this, p, names = std::move(names), say_when_held, also = std::move(also_not_restored)] {
        QStringList lines;
        const auto add = [&](const TWriteLedger::Entry& e, const QString& reason) {
            const QStringList named = names ? names(e) : QStringList{TWriteLedger::with_index(value_name(e.object), e)};
            for (const QString& n : named)
                if (const QString line = reason.isEmpty() ? n : n + QStringLiteral(": ") + reason; !lines.contains(line))
                    lines << line;
        };
        std::vector<TWriteLedger::Finding> failures = std::move(m_failures);
        m_failures.clear();
        for (const TWriteLedger::Finding& f : m_moved.failures())
            failures.push_back(f);
        for (const TWriteLedger::Finding& f : failures) {
            add(f.entry, f.reason);
            // The menu's save names it while the drive holds another value.
            if (p->get_com_mode() == cm_serial && !f.entry.no_opening) {
                TWriteLedger::Entry e = f.entry;
                e.shown_as = (names ? names(e) : QStringList{TWriteLedger::with_index(value_name(e.object), e)})
                                 .join(QStringLiteral(", "));
                TWriteLedger::add_left_differing(*p, e);
            }
        }
        for (const TWriteLedger::Entry& e : m_unknown)
            add(e, e.not_held);
        m_unknown.clear();
        m_ledger.clear();
        m_moved.clear();
        if (also)
            for (const QString& line : also())
                if (!lines.contains(line))
                    lines << line;
        if (lines.isEmpty() && !say_when_held)
            return;
        say_held(lines.isEmpty() ? THeldFinding::held() : THeldFinding::not_held(lines),
                 get_text(tx::old_values_restored_51), get_text(tx::old_values_not_restored_1396));
    });
}

}  // namespace tvx
