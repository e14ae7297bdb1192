// What a position-set or course-line pointer write selected, and whether the drive still
// holds it: a field read or written behind a pointer the drive refused, or lost in a restart,
// would be another set's.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "comm/writeledger.h"
#include "platform/tickclock.h"

#include <algorithm>

namespace tvx {

namespace {
bool is_pointer(const QString& name)
{
    for (const char* pointer : {"posi_bus0_pointer", "ftd_pointer_course_prog"})
        if (name.compare(QLatin1String(pointer), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}  // namespace

const TCommProc::Selection* TCommProc::own_selection(WindowHandle owner, const QString& name) const
{
    if (m_mode != cm_serial)
        return nullptr;
    const QString pointer = TWriteLedger::pointer_of(name);
    if (pointer.isEmpty())
        return nullptr;
    const auto it = m_selections.find(pointer.toLower());
    return it != m_selections.end() && it->second.owner == owner ? &it->second : nullptr;
}

bool TCommProc::selection_holds(WindowHandle owner, const QString& name) const
{
    // Nothing selected by this window: it reaches the set the drive has, as it asked for.
    const Selection* s = own_selection(owner, name);
    return !s || (!s->pending && s->taken && s->faults == line_fault_count());
}

bool TCommProc::selection_lost(WindowHandle owner, const QString& name, QString& pointer, std::uint32_t& value) const
{
    const Selection* s = own_selection(owner, name);
    if (!s)
        return false;
    pointer = TWriteLedger::pointer_of(name);
    value = s->value;
    return !s->pending && ((s->taken && s->faults != line_fault_count()) || s->doubtful);
}

void TCommProc::note_selection_sent(WindowHandle owner, std::uint32_t value)
{
    if (m_mode != cm_serial || !is_pointer(m_obj->name))
        return;
    Selection& s = m_selections[m_obj->name.toLower()];
    s = Selection{};
    s.owner = owner;
    s.value = value;
}

bool TCommProc::refuse_unselected(WindowHandle owner, const QString& name)
{
    if (selection_holds(owner, name))
        return false;
    debug_out(QStringLiteral("not sent, the drive does not hold the selection: ") + name);
    answer_failed(owner);
    m_answer_unselected = true;
    return true;
}

void TCommProc::judge_selection_answer()
{
    if (m_mode != cm_serial || !m_obj || m_obj->name.isEmpty())
        return;
    const bool write = m_type == rt_obj_write;
    if (!write && m_type != rt_obj_read && m_type != rt_obj_read_intern)
        return;
    if (write && is_pointer(m_obj->name)) {
        const auto it = m_selections.find(m_obj->name.toLower());
        if (it == m_selections.end() || it->second.owner != m_owner || !it->second.pending)
            return;
        it->second.pending = false;
        // An "OK!" the line went out of step around may have been another request's.
        it->second.doubtful = m_answer_kind == AnswerKind::good && answer_in_doubt(m_answer_serial);
        it->second.taken = m_answer_kind == AnswerKind::good && !it->second.doubtful;
        it->second.faults = line_fault_count();
        // A stale "OK!" in front of the drive's refusal shows only when the refusal's line
        // comes: nothing goes behind the pointer before the line stayed quiet as long as one
        // more answer line would take.
        if (it->second.taken)
            m_selection_settles = get_tick_count() + settle_ms();
        if (!it->second.taken)
            debug_out(QStringLiteral("selection not taken: ") + m_obj->name);
        return;
    }
    if (m_answer_unselected || selection_holds(m_owner, m_obj->name))
        return;
    // A line fault came between the selection and this answer: it may be a restarted drive's,
    // from set or line 0.
    debug_out(QStringLiteral("answer behind a selection in doubt, not taken: ") + m_obj->name);
    m_answer_kind = AnswerKind::failed;
    m_answer_code.clear();
    m_answer_unselected = true;
}

Tick TCommProc::settle_ms() const
{
    // An error answer line ("OW:" and eight digits, CR) with some room, at 11 bits a character.
    constexpr Tick k_chars = 16;
    const std::int32_t baud = std::max<std::int32_t>(m_baud > 0 ? m_baud : 9600, 300);
    return (k_chars * 11 * 1000 + baud - 1) / baud + 1;
}

bool TCommProc::selection_settling(WindowHandle owner, const QString& name) const
{
    return get_tick_count() < m_selection_settles && own_selection(owner, name);
}

void TCommProc::forget_selections()
{
    for (auto& [pointer, s] : m_selections)
        s.faults = ~0ull;
}

}  // namespace tvx
