// What a position-set or course-line pointer write selected, and whether the drive still
// holds it: a field read or written behind a pointer the drive refused, or lost in a restart,
// would be another set's.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "comm/writeledger.h"
#include "core/gettext.h"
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
    const QString pointer = TWriteLedger::pointer_of(name);
    const Selection* s = own_selection(owner, name);
    m_unselected_name = s ? selection_name(pointer, s->value) : QString();
    return true;
}

QString TCommProc::selection_name(const QString& pointer, std::uint32_t value)
{
    static const OwnText set{"Positionssatz %1", "position set %1", "jeu de positions %1"};
    static const OwnText line{"Fahrprogrammzeile %1", "course program line %1", "ligne du programme de course %1"};
    if (pointer.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0)
        return own_text(set).arg(value);
    if (pointer.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0)
        return own_text(line).arg(value);
    return {};
}

bool TCommProc::needs_proof(WindowHandle owner, const QString& name) const
{
    if (owner && owner == m_proof_after_owner &&
        m_proof_after_shown.contains(TWriteLedger::pointer_of(name), Qt::CaseInsensitive))
        return false;
    const Selection* s = own_selection(owner, name);
    return s && !s->pending && s->taken && !s->proven && s->faults == line_fault_count();
}

bool TCommProc::finish_proof()
{
    m_proof.active = false;
    const bool doubtful = m_pending_in_doubt;
    m_pending_in_doubt = false;
    const AnswerKind kind = m_answer_kind;
    const QString code = m_answer_code;
    clear_buffer();
    ++m_answer_serial;
    if (doubtful)
        mark_in_doubt(m_answer_serial);
    note_read_answer();
    // Only the read's own answer shows the pointer: a late line of an earlier read of it
    // would show the set selected before.
    const bool shown = m_answer_kind == AnswerKind::good && !doubtful && answer_proves_step(m_answer_serial) &&
                       m_result32 == m_proof.selected;
    const auto it = m_selections.find(m_proof.pointer.toLower());
    const bool still_own = it != m_selections.end() && it->second.owner == m_owner && !it->second.pending;
    m_type = rt_obj_write;
    lookup(m_proof.object, "finish_proof");
    m_obj->value = m_proof.value;
    m_obj->intern_value = m_proof.value;
    if (shown && still_own) {
        Selection& s = it->second;
        s.proven = true;
        s.taken = true;
        s.doubtful = false;
        s.faults = line_fault_count();
        if (m_owner == m_proof_after_owner)
            m_proof_after_shown << m_proof.pointer;
        m_state = com_idle;
        m_answer_kind = AnswerKind::good;
        m_answer_code.clear();
        send_object_write(m_owner, m_proof.value, m_proof.tclass);
        return true;
    }
    // The drive does not show the window's set: its "OK!" was not the pointer's. The write is
    // not sent; the refusal (or the other set the drive shows) is the selection's, named so.
    if (still_own) {
        it->second.taken = false;
        it->second.proven = false;
    }
    debug_out(QStringLiteral("the drive does not show the selection, not written: ") + m_proof.object);
    if (kind != AnswerKind::drive_error) {
        // The refusal itself went past as another line (or the drive shows another set): the
        // user learns of the set all the same (a refusal answering the read was reported).
        static const OwnText shows{"Der Antrieb zeigt %1", "The drive shows %1", "L'entraînement montre %1"};
        QStringList lines{not_selected_line(selection_name(m_proof.pointer, m_proof.selected))};
        if (kind == AnswerKind::good && !doubtful)
            lines << own_text(shows).arg(selection_name(m_proof.pointer, m_result32));
        report_error_lines(lines, {});
    }
    m_result16 = 0;
    m_result32 = 0;
    m_answer_kind = AnswerKind::failed;
    m_answer_code = kind == AnswerKind::drive_error ? code : QString();
    m_answer_unselected = true;
    m_unselected_name = selection_name(m_proof.pointer, m_proof.selected);
    m_error_filter = 0;
    m_state = com_answer;
    return false;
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
        // An "OK!" alone may be a stale line in front of the drive's refusal: a write behind
        // the pointer goes out only once a read of it shows the value (needs_proof). A read
        // behind it needs none: the refusal would answer it, and it brings no value.
        it->second.proven = false;
        if (!it->second.taken)
            debug_out(QStringLiteral("selection not taken: ") + m_obj->name);
        return;
    }
    if (!write && is_pointer(m_obj->name)) {
        judge_pointer_read();
        return;
    }
    if (m_answer_unselected)
        return;
    if (selection_holds(m_owner, m_obj->name)) {
        // A read behind the pointer that brought its own value answers in step: the "OK!" in
        // front of it was the pointer's (a stale one would have left the pointer's refusal to
        // answer this read). The writes behind it need no read of the pointer then.
        if (!write && m_answer_kind == AnswerKind::good && !answer_in_doubt(m_answer_serial))
            if (const auto it = m_selections.find(TWriteLedger::pointer_of(m_obj->name).toLower());
                it != m_selections.end() && it->second.owner == m_owner)
                it->second.proven = true;
        return;
    }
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
                s.proven = true;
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
    s.proven = true;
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
    if (owner == m_proof_after_owner)
        m_proof_after_owner = nullptr;
    for (auto it = m_selections.begin(); it != m_selections.end();)
        it = it->second.owner == owner ? m_selections.erase(it) : std::next(it);
}

void TCommProc::forget_selections()
{
    m_proof.active = false;
    for (auto& [pointer, s] : m_selections)
        s.faults = ~0ull;
}

}  // namespace tvx
