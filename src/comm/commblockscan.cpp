// The transfer scan of the object table: the cursor over the objects of a whole-set
// transfer, by save lists or by access type, and the transfer count for the progress display.
#include "comm/commblock.h"

#include "comm/positionset.h"
#include "core/msgdlg.h"

namespace tvx {

namespace {
// The two modes that fetch from the drive; only in them can an object with has_actval take two
// deliveries.
bool is_read_mode(int mode) { return mode == 2 || mode == 4; }
}  // namespace

// Writing (modes 1 and 3) needs rw or wo, reading (2 and 4) needs rw or ro. scan_accepts applies
// the same rule, but an unknown mode is reported and rejected here, while scan_accepts silently
// treats it as reading. Change both together.
bool TCommblock::correct_attributes(const tCommObject& obj)
{
    switch (m_scanmode) {
    case 1:
    case 3: return obj.commtype == rw || obj.commtype == wo;
    case 2:
    case 4: return obj.commtype == rw || obj.commtype == ro;
    default:
        msg(QStringLiteral("fatal error TCommBlock.correct_attributes: bad scanmode"));
        return false;
    }
}

bool TCommblock::scan_accepts(const tCommObject& obj) const
{
    if (m_scanmode == 1 || m_scanmode == 3)
        return obj.commtype == rw || obj.commtype == wo;
    return obj.commtype == rw || obj.commtype == ro;
}

// The search includes `from` itself, so callers continue with the current index + 1. The result is
// -1 when nothing acceptable is left, which also covers an empty table and a start beyond its end.
int TCommblock::next_accepted_nopos(int from) const
{
    for (int i = from; i < m_t.count_nopos; ++i)
        if (scan_accepts(m_t.nopos[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

int TCommblock::next_accepted_pos(int from)
{
    for (int i = from; i < m_t.count_pos; ++i) {
        // Mode 3 writes the copy that serves the current set; mode 4 reads by name (set 0).
        const int s = m_scanmode == 3 ? pos_obj_mirror(m_t.posselect, i) : 0;
        if (scan_accepts(pos_entry(s, i)))
            return i;
    }
    return -1;
}

// Resets the whole cursor state and places it on the first object without delivering it; findnext
// hands that object out. Each failure sets m_scan_ended, so a findnext after a false return stays
// silent instead of reporting again.
bool TCommblock::start_scanmode(int mode)
{
    m_scanmode = mode;
    m_scan_index = -1;
    m_phase_nopos = m_phase_ro = m_phase_pos = false;
    m_toggle_intern = false;
    m_cursor_user = m_cursor_posi = m_cursor_ro = 0;
    m_scan_ended = false;
    // All three lists need entries, even those the mode does not walk: mode 1 also fails when only
    // m_ro_count is 0. The unchecked accesses to m_user[0] and m_posi[0] below and to m_ro[0] in
    // findnext rely on this.
    const bool lists_empty = m_user_count == 0 || m_posi_count == 0 || m_ro_count == 0;

    switch (mode) {
    case 1:
    case 2:
        m_phase_nopos = true;
        if (m_pset_mode) {
            if (lists_empty) {
                msg(QStringLiteral("FATAL ERROR 1A: TCommBlock.start_scanmode: empty list!"));
                m_scan_ended = true;
                return false;
            }
            // List entries are taken as they stand, without scan_accepts. The index may be -1 for
            // an unresolved entry; findnext checks the range before using it.
            m_scan_index = m_user[0].index;
            return true;
        }
        m_scan_index = next_accepted_nopos(0);
        if (m_scan_index < 0) {
            msg(QStringLiteral("FATAL ERROR 1: TCommBlock.start_scanmode: unexpected list-end!!"));
            m_scan_ended = true;
            return false;
        }
        return true;
    case 3:
    case 4:
        m_phase_pos = true;
        if (m_pset_mode) {
            if (lists_empty) {
                msg(QStringLiteral("FATAL ERROR 2A: TCommBlock.start_scanmode: empty list!"));
                m_scan_ended = true;
                return false;
            }
            // Entry 0 is taken without asking pos_obj_mirror, unlike the later entries in mode 3.
            // get_tx_cycles counts on this.
            m_scan_index = m_posi[0].index;
            return true;
        }
        if (m_t.count_pos == 0) {
            msg(QStringLiteral("FATAL ERROR 2A: TCommBlock.start_scanmode: empty list!!"));
            m_scan_ended = true;
            return false;
        }
        m_scan_index = next_accepted_pos(0);
        if (m_scan_index < 0) {
            msg(QStringLiteral("FATAL ERROR 2: TCommBlock.start_scanmode: unexpected list-end!!"));
            m_scan_ended = true;
            return false;
        }
        return true;
    default:
        msg(QStringLiteral("FATAL ERROR TCommBlock.start_scanmode: SCANMODE NOT SUPPORTED!"));
        m_scan_ended = true;
        return false;
    }
}

// Delivers the object at the cursor, then looks ahead. The result says whether another delivery
// follows, not whether obj was filled: three writable objects give true, true, false, and the
// third is still valid in obj. The early exits also return false but leave obj and value_flag
// untouched. start_scanmode must have run before.
bool TCommblock::findnext(tCommObject& obj, bool& value_flag)
{
    // A finished scan delivers nothing more, without a message.
    if (m_scan_ended)
        return false;
    if (m_scanmode < 1 || m_scanmode > 4) {
        msg(QStringLiteral("fatal error TCommBlock.findnext: bad scanmode!"));
        return false;
    }
    // The read-only phase is entered below only while the saved lists are in use, so this
    // combination means the scan state no longer fits together.
    if (m_scanmode == 2 && m_phase_ro && !m_pset_mode) {
        msg(QStringLiteral("fatal error 443:TCommBlock.findnext!"));
        m_scan_ended = true;
        return false;
    }

    // The object at the cursor. An index left at -1 (an entry the indexing could not
    // resolve) ends the scan instead of reading outside the list.
    const bool in_pos = m_scanmode >= 3;
    // The modes index different tables: 3 and 4 the position objects, 1 and 2 the others. The
    // limit must match the table read below.
    const int limit = in_pos ? m_t.count_pos : m_t.count_nopos;
    if (m_scan_index < 0 || m_scan_index >= limit) {
        msg(QStringLiteral("fatal error TCommBlock.findnext: index out of list!"));
        m_scan_ended = true;
        return false;
    }
    if (m_scanmode == 3)
        obj = pos_entry(pos_obj_mirror(m_t.posselect, m_scan_index), m_scan_index);
    else if (m_scanmode == 4)
        obj = pos_entry(0, m_scan_index);
    else
        obj = m_t.nopos[static_cast<std::size_t>(m_scan_index)];

    // An object with has_actval takes two calls. The first returns before the cursor moves, and
    // its true is right even for the last object because the internal value is still due. The
    // second clears the toggle and falls through to the advance.
    if (is_read_mode(m_scanmode) && obj.has_actval) {
        if (!m_toggle_intern) {
            // The value first; the internal value of the same object follows.
            value_flag = true;
            m_toggle_intern = true;
            return true;
        }
        value_flag = false;
        m_toggle_intern = false;
    } else {
        value_flag = true;
    }

    bool more = false;
    switch (m_scanmode) {
    case 1:
        if (m_pset_mode) {
            if (++m_cursor_user < m_user_count) {
                m_scan_index = m_user[static_cast<std::size_t>(m_cursor_user)].index;
                more = true;
            }
        } else {
            m_scan_index = next_accepted_nopos(m_scan_index + 1);
            more = m_scan_index >= 0;
        }
        break;
    case 2:
        if (m_phase_ro) {
            if (++m_cursor_ro < m_ro_count) {
                m_scan_index = m_ro[static_cast<std::size_t>(m_cursor_ro)].index;
                more = true;
            }
        } else if (m_pset_mode) {
            if (++m_cursor_user < m_user_count) {
                m_scan_index = m_user[static_cast<std::size_t>(m_cursor_user)].index;
            } else {
                // The user list is used up, so the scan moves on to the read-only list. With two
                // user entries and one read-only entry, the second call switches here and returns
                // true; the third delivers m_ro[0] and ends the scan. Without the phase flag the
                // next call would go on counting in the user list.
                m_phase_nopos = false;
                m_phase_ro = true;
                m_cursor_ro = 0;
                m_scan_index = m_ro[0].index;
            }
            more = true;
        } else {
            m_scan_index = next_accepted_nopos(m_scan_index + 1);
            more = m_scan_index >= 0;
        }
        break;
    case 3:
        if (m_pset_mode) {
            // Entries whose copy is kept by another set are skipped, so a shared object is not
            // written again for each set. Unresolved entries (-1) are skipped here too, whereas
            // the other list walks pass them on and the range check of the next call ends the
            // scan.
            while (++m_cursor_posi < m_posi_count) {
                const int idx = m_posi[static_cast<std::size_t>(m_cursor_posi)].index;
                if (idx >= 0 && pos_obj_mirror(m_t.posselect, idx) == m_t.posselect) {
                    m_scan_index = idx;
                    more = true;
                    break;
                }
            }
        } else {
            m_scan_index = next_accepted_pos(m_scan_index + 1);
            more = m_scan_index >= 0;
        }
        break;
    case 4:
        if (m_pset_mode) {
            if (++m_cursor_posi < m_posi_count) {
                m_scan_index = m_posi[static_cast<std::size_t>(m_cursor_posi)].index;
                more = true;
            }
        } else {
            m_scan_index = next_accepted_pos(m_scan_index + 1);
            more = m_scan_index >= 0;
        }
        break;
    default: break;
    }
    if (!more)
        m_scan_ended = true;
    return more;
}

// Uses m_scanmode only for the direction: modes 1 and 3 give the same total, as do 2 and 4,
// because both the normal part and the position part are counted. The scan cursor is not moved.
int TCommblock::get_tx_cycles()
{
    if (m_scanmode < 1 || m_scanmode > 4) {
        msg(QStringLiteral("fatal error TCommBlock.get_tx_cycles: bad scanmode"));
        return 0;
    }
    const bool writing = m_scanmode == 1 || m_scanmode == 3;
    // Reading counts 2 for an object with has_actval, matching the two deliveries of findnext;
    // writing always counts 1.
    auto weight = [&](const tCommObject& o) { return (!writing && o.has_actval) ? 2 : 1; };

    // The count is what the scans deliver: the normal part, then one position scan per
    // entry of the selection list (every selection, not only all 72 sets).
    std::vector<std::uint32_t> sets = selected_sets();
    // The transfer from the drive walks the selection only when a highest set is kept.
    if (!writing && m_position_list && m_position_list->get_pos_max() == 0)
        sets.clear();

    int total = 0;
    if (m_pset_mode) {
        for (int k = 0; k < m_user_count; ++k) {
            const int idx = m_user[static_cast<std::size_t>(k)].index;
            // An unresolved entry has no descriptor to weigh, so it counts as 1.
            total += idx >= 0 ? weight(m_t.nopos[static_cast<std::size_t>(idx)]) : 1;
        }
        if (!writing)
            for (int k = 0; k < m_ro_count; ++k)
                total += weight(m_t.nopos[static_cast<std::size_t>(m_ro[static_cast<std::size_t>(k)].index)]);
        for (std::uint32_t set : sets) {
            if (m_posi_count == 0)
                break;
            if (!writing) {
                for (int k = 0; k < m_posi_count; ++k) {
                    const int idx = m_posi[static_cast<std::size_t>(k)].index;
                    total += idx >= 0 ? weight(pos_entry(0, idx)) : 1;
                }
                continue;
            }
            // Entry 0 is delivered for every set, the others when the set keeps their copy.
            total += 1;
            // A set number outside the table has no copies to compare, so just entry 0 is counted
            // and pos_obj_mirror is not called with it.
            if (set >= static_cast<std::uint32_t>(C_POS_SETS))
                continue;
            for (int k = 1; k < m_posi_count; ++k) {
                const int idx = m_posi[static_cast<std::size_t>(k)].index;
                // The same test as in mode 3 of findnext; the two must agree or the progress count
                // drifts from the transfer. With three list entries, the last mirrored to another
                // set, this set adds 1 + 1 = 2.
                if (idx >= 0 && pos_obj_mirror(static_cast<int>(set), idx) == static_cast<int>(set))
                    ++total;
            }
        }
        return total;
    }

    for (int i = 0; i < m_t.count_nopos; ++i) {
        const tCommObject& o = m_t.nopos[static_cast<std::size_t>(i)];
        if (scan_accepts(o))
            total += weight(o);
    }
    // Without saved lists one pass over set 0 stands for every selected set. When reading, five
    // accepted objects of which two have has_actval give 7 per set, so three sets add 21.
    int per_set = 0;
    for (int i = 0; i < m_t.count_pos; ++i) {
        const tCommObject& o = pos_entry(0, i);
        if (scan_accepts(o))
            per_set += weight(o);
    }
    total += per_set * static_cast<int>(sets.size());
    return total;
}

}  // namespace tvx
