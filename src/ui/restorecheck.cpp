#include "ui/restorecheck.h"

#include "core/gettext.h"
#include "core/heldmsg.h"
#include "ui/rowcaption.h"

namespace tvx {

TRestoreCheck::TRestoreCheck()
{
    // A position set's fields and a course-program line are checked with their pointer.
    for (const char* pointer : {"posi_bus0_pointer", "ftd_pointer_course_prog"})
        m_ledger.add_selector(QLatin1String(pointer));
}

void TRestoreCheck::record(TDriveSequence& seq)
{
    m_ledger.clear();
    seq.record_writes(&m_ledger);
}

void TRestoreCheck::add_check_and_say(TDriveSequence& seq, TCommProc& proc, Names names)
{
    m_ledger.add_check_when_reached(seq, proc, true);
    // The sequence runs this step itself, so it is there when the step runs.
    const TDriveSequence* steps = &seq;
    seq.local([this, steps, names = std::move(names)] {
        QStringList lines;
        const auto add = [&](const TWriteLedger::Entry& e, const QString& reason) {
            const QStringList named = names ? names(e) : QStringList{TWriteLedger::with_index(value_name(e.object), e)};
            for (const QString& n : named)
                if (const QString line = reason.isEmpty() ? n : n + QStringLiteral(": ") + reason; !lines.contains(line))
                    lines << line;
        };
        // A write the drive refused on a clean line is no guess: it keeps the value it has.
        for (const QString& object : steps->refused_objects()) {
            TWriteLedger::Entry e;
            e.object = object;
            add(e, {});
        }
        for (const TWriteLedger::Finding& f : m_ledger.failures())
            add(f.entry, f.reason);
        m_ledger.clear();
        say_held(lines.isEmpty() ? THeldFinding::held() : THeldFinding::not_held(lines),
                 get_text(tx::old_values_restored_51), get_text(tx::old_values_not_restored_1396));
    });
}

}  // namespace tvx
