// What each window's requests really did: the record its Cancel restores from.
#include "comm/commproc.h"

#include "comm/commandwords.h"
#include "comm/commblock.h"
#include "comm/writeledger.h"

#include <algorithm>
#include <utility>

namespace tvx {

namespace {
const std::vector<TCommProc::RecordItem> k_no_record;

bool is_pointer(const QString& name)
{
    return name.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0;
}
}  // namespace

const std::vector<TCommProc::RecordItem>& TCommProc::window_record(WindowHandle owner) const
{
    const auto it = m_records.find(owner);
    return it == m_records.end() ? k_no_record : it->second;
}

bool TCommProc::window_wrote(WindowHandle owner) const
{
    for (const RecordItem& r : window_record(owner))
        if (r.written && r.mask != 0 && !is_pointer(r.object))
            return true;
    return false;
}

void TCommProc::forget_record(WindowHandle owner) { m_records.erase(owner); }

void TCommProc::forget_record_but(WindowHandle owner, const std::function<bool(const RecordItem&)>& keep)
{
    const auto it = m_records.find(owner);
    if (it == m_records.end())
        return;
    std::vector<RecordItem>& items = it->second;
    items.erase(std::remove_if(items.begin(), items.end(), [&keep](const RecordItem& r) { return !keep(r); }), items.end());
}

TCommProc::RecordItem* TCommProc::record_item(WindowHandle owner, const QString& name, bool make)
{
    if (!owner || owner == stop_owner() || m_mode != cm_serial || name.isEmpty())
        return nullptr;
    RecordItem key;
    key.object = name;
    key.selector = TWriteLedger::pointer_of(name);
    if (!key.selector.isEmpty()) {
        // Behind a pointer only the set the window selected itself is known.
        const Selection* s = own_selection(owner, name);
        if (!s)
            return nullptr;
        key.index = static_cast<std::int32_t>(s->value);
    }
    std::vector<RecordItem>& items = m_records[owner];
    for (RecordItem& r : items)
        if (r.index == key.index && r.object.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    if (!make)
        return nullptr;
    items.push_back(key);
    return &items.back();
}

bool TCommProc::write_unbacked(WindowHandle owner, const QString& name, std::uint32_t value)
{
    if (!read_failed(owner, name))
        return false;
    // Only a value shown and then withdrawn (its answer put in doubt later) leaves the opening
    // standing; a read the drive refused or never answered leaves nothing to write.
    if (!read_withdrawn(owner, name))
        return true;
    const RecordItem* r = record_item(owner, name, false);
    return !(r && r->opening_known && r->written && r->opening == value);
}

void TCommProc::record_read()
{
    if (m_type != rt_obj_read || !m_owner || !m_obj || m_obj->sim_8888)
        return;
    const bool good = (m_answer_kind == AnswerKind::good || m_answer_kind == AnswerKind::accepted_error) &&
                      !answer_in_doubt(m_answer_serial);
    if (!good)
        return;
    RecordItem* r = record_item(m_owner, m_obj->name, true);
    // What the window read after its own write is no value of the opening.
    if (!r || r->written)
        return;
    r->is_signed = m_obj->is_signed;
    r->opening = m_result32;
    r->opening_known = true;
}

void TCommProc::record_sent(WindowHandle owner, std::uint32_t value)
{
    m_write_recorded = false;
    if (!m_obj)
        return;
    // A command is no value: it is never put back.
    const std::uint32_t mask = m_write_mask & ~command_bits(*m_obj);
    RecordItem* r = record_item(owner, m_obj->name, true);
    if (!r)
        return;
    r->is_signed = m_obj->is_signed;
    r->written = true;
    r->mask |= mask;
    r->last = value;
    r->last_taken = false;
    m_write_recorded = true;
}

void TCommProc::record_answer()
{
    if (!std::exchange(m_write_recorded, false))
        return;
    if (RecordItem* r = record_item(m_owner, m_obj->name, false))
        r->last_taken = m_answer_kind == AnswerKind::good;
}

}  // namespace tvx
