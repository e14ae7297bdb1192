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
    bool by_read = false;
    return selection_lost(owner, name, pointer, value, by_read);
}

bool TCommProc::selection_lost(WindowHandle owner, const QString& name, QString& pointer, std::uint32_t& value,
                               bool& by_read) const
{
    const Selection* s = own_selection(owner, name);
    if (!s)
        return false;
    pointer = TWriteLedger::pointer_of(name);
    value = s->value;
    by_read = s->by_read;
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
        // comes. A read behind the pointer needs no wait: the refusal, answering it, names a
        // write and puts the line out of step. A write would be carried out in the set the
        // drive still has: it waits until the refusal would have begun to come, right behind
        // the "OK!" on a clean line, a whole answer line while the line is in doubt.
        if (it->second.taken)
            m_selection_settles_us = get_tick_us() + settle_us();
        if (!it->second.taken)
            debug_out(QStringLiteral("selection not taken: ") + m_obj->name);
        return;
    }
    if (!write && is_pointer(m_obj->name)) {
        judge_pointer_read();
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

void TCommProc::judge_pointer_read()
{
    const bool confirming = m_selection_confirming;
    m_selection_confirming = false;
    const QString key = m_obj->name.toLower();
    if (m_answer_kind != AnswerKind::good || answer_in_doubt(m_answer_serial)) {
        // A window that does not know which set the drive has reads nothing of any set behind
        // it (unless it selected one by writing it, which the read cannot deny).
        const auto it = m_selections.find(key);
        if (it == m_selections.end() || it->second.owner != m_owner || it->second.by_read) {
            Selection& s = m_selections[key];
            s = Selection{};
            s.owner = m_owner;
            s.pending = false;
            s.by_read = true;
        }
        return;
    }
    const auto value = static_cast<std::uint32_t>(m_result32);
    if (const auto it = m_selections.find(key);
        it != m_selections.end() && it->second.owner == m_owner && !it->second.pending) {
        Selection& s = it->second;
        if (!s.by_read || confirming) {
            // The window chose its set by writing it, or reads it again after a line fault: a
            // read only tells whether the drive still shows that set (a restarted drive
            // shows 0), it never makes another set the window's.
            if (s.value != value) {
                s.taken = false;
                s.doubtful = false;
                debug_out(QStringLiteral("selection gone, the drive shows another: ") + m_obj->name);
            } else if (s.taken || s.doubtful || s.faults != line_fault_count()) {
                s.taken = true;
                s.doubtful = false;
                s.faults = line_fault_count();
            }
            return;
        }
    }
    // What the window read is the set it works on.
    Selection& s = m_selections[key];
    s = Selection{};
    s.owner = m_owner;
    s.value = value;
    s.pending = false;
    s.taken = true;
    s.by_read = true;
    s.faults = line_fault_count();
}

bool TCommProc::read_selection_again(WindowHandle owner, std::int32_t& counter, const QString& pointer)
{
    if (!read_c_obj(owner, counter, pointer))
        return false;
    m_selection_confirming = m_mode == cm_serial;
    return true;
}

void TCommProc::forget_selections_of(WindowHandle owner)
{
    for (auto it = m_selections.begin(); it != m_selections.end();)
        it = it->second.owner == owner ? m_selections.erase(it) : std::next(it);
}

bool TCommProc::line_in_doubt()
{
    constexpr std::uint64_t k_answers_in_doubt = 16;
    if (line_fault_count() != m_doubt_faults) {
        m_doubt_faults = line_fault_count();
        m_doubt_serial = m_answer_serial;
    }
    return m_late_answers > 0 || m_answer_serial - m_doubt_serial < k_answers_in_doubt;
}

std::int64_t TCommProc::settle_us()
{
    // On a clean line three characters' time after the "OK!" (a refusal sent right behind a
    // stale one has begun by then); in doubt an error answer line ("OW:" and eight digits,
    // CR) with some room. At 11 bits a character.
    const std::int64_t chars = line_in_doubt() ? 16 : 3;
    const std::int64_t baud = std::max<std::int64_t>(m_baud > 0 ? m_baud : 9600, 300);
    return (chars * 11 * 1000000 + baud - 1) / baud;
}

bool TCommProc::selection_settling(WindowHandle owner, const QString& name) const
{
    return m_selection_settles_us != 0 && get_tick_us() < m_selection_settles_us && own_selection(owner, name);
}

std::int64_t TCommProc::selection_settle_due_us() const
{
    return m_selection_settles_us != 0 && get_tick_us() < m_selection_settles_us ? m_selection_settles_us : -1;
}

void TCommProc::forget_selections()
{
    for (auto& [pointer, s] : m_selections)
        s.faults = ~0ull;
}

}  // namespace tvx
