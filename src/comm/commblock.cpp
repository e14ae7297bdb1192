/*
 * Holds the drive's objects in three lists and serves lookups and single-field writes on them.
 * store_tc sorts a descriptor into the normal list (shared with CAN), the RS232 list or the
 * position list; position objects enter set 0 and copy_position_set0 spreads them to the other
 * sets. Lookups by name and writes then work on the selected set, with pos_obj_mirror deciding
 * which set's copy counts, while lookups by address read set 0. Lookups hand out copies, so
 * changing a record alters nothing in the table until it is passed to a write method, and those
 * end in write_intern.
 */
#include "comm/commblock.h"

#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/msgdlg.h"

#include <QFileInfo>

namespace tvx {

namespace {

// Both objects are exempt from the sharing in pos_obj_mirror. The pointer is also looked up in the
// position list only, and write_intern compares its address to decide whether the normal list is
// searched.
const QString k_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_x_end_h = QStringLiteral("posi_bus0_x_end_h");

}  // namespace

TCommblock::TCommblock(const QString& version, const QString& savelist_path, const QString& descriptor_path)
    : m_version(version), m_savelist_path(savelist_path)
{
    // All storage once, here; nothing below allocates per object.
    m_t.nopos.resize(C_MAX_NOPOS);
    m_t.rs232.resize(C_MAX_NOPOS);
    // Entries lie set after set: entry 3 of set 2 is slot 2 * 50 + 3 = 103 of 3600. The step is
    // the capacity and not the current count, so storing another descriptor moves no existing
    // entry.
    m_t.posobj.resize(static_cast<std::size_t>(C_POS_SETS) * C_MAX_POS);
    m_user.resize(C_MAX_USER);
    m_posi.resize(C_MAX_POSI);
    m_ro.resize(C_MAX_RO);
    init_version_info();
    m_t.header.description.clear();

    // A descriptor file that does not exist leaves the table empty without a message; only one
    // that exists and cannot be read is reported.
    if (!descriptor_path.isEmpty() && QFileInfo::exists(descriptor_path)) {
        if (!readin_descriptors(descriptor_path))
            msg(QStringLiteral("fatal error TCommBlock.create: cannot read descriptor list!"));
    }
}

TCommblock::~TCommblock() = default;

// ---------------------------------------------------------------- storing descriptors

void TCommblock::store_tc(const tCommObject& obj)
{
    // The RS232 list has a single copy of each object and the position list is searched for NORM
    // requests, so an object that is both has no place in either.
    if (obj.pos && obj.module == RS232) {
        msg(Format("TCommBlock.store_tc (%s): unsupported: pos+rs232! Sorry", obj.name));
        return;
    }
    // The usable capacity is one below the array size (the capacity check clamps the counts
    // there), so a descriptor offered to a full list is refused with the overflow message.
    if (obj.pos) {
        if (m_t.count_pos >= C_MAX_POS - 1) {
            msg(QStringLiteral("TCommBlock.store_tc: pos list overflow!"));
            return;
        }
        // Only set 0 receives the entry. The other sets know it after copy_position_set0, which
        // has to run once the last position descriptor is stored.
        pos_entry(0, m_t.count_pos++) = obj;
        // The entry that fills the list is stored and reported at the same time: the 49th position
        // object still gets in with this message, the 50th is turned away above.
        if (m_t.count_pos >= C_MAX_POS - 1)
            msg(QStringLiteral("TCommBlock.store_tc: pos list overflow!"));
        return;
    }
    switch (obj.module) {
    // CAN and normal objects share one list and are told apart by their module field, so the same
    // address may stand there once for each module. Searches in this list by address therefore
    // compare the module too.
    case NORM:
    case CAN:
        if (m_t.count_nopos >= C_MAX_NOPOS - 1) {
            msg(QStringLiteral("TCommBlock.store_tc: nopos list overflow!"));
            return;
        }
        m_t.nopos[static_cast<std::size_t>(m_t.count_nopos++)] = obj;
        if (m_t.count_nopos >= C_MAX_NOPOS - 1)
            msg(QStringLiteral("TCommBlock.store_tc: nopos list overflow!"));
        return;
    case RS232:
        if (m_t.count_rs232 >= C_MAX_NOPOS - 1) {
            msg(QStringLiteral("TCommBlock.store_tc: rs232 list overflow!"));
            return;
        }
        m_t.rs232[static_cast<std::size_t>(m_t.count_rs232++)] = obj;
        if (m_t.count_rs232 >= C_MAX_NOPOS - 1)
            msg(QStringLiteral("TCommBlock.store_tc: rs232 list overflow!"));
        return;
    default:
        msg(Format("FATAL ERROR: TCommBlock.store_tc (%s): unexpected end!", obj.name));
        return;
    }
}

// Pulls counts and the selected set back into range before get_by_name uses them as loop ends and
// indexes. The highest values that pass are 5375 for the normal and RS232 counts, 49 for the
// position count and 71 for the set.
void TCommblock::check_borders_8888()
{
    if (m_t.count_nopos > C_MAX_NOPOS - 1) {
        msg(QStringLiteral(
            "TCommBlock.check_borders_8888 FATAL error: l_capacity_nopos overflow: inform development team!"));
        m_t.count_nopos = C_MAX_NOPOS - 1;
    }
    if (m_t.count_pos > C_MAX_POS - 1) {
        msg(QStringLiteral(
            "TCommBlock.check_borders_8888 FATAL error: l_capacity_pos overflow: inform development team!"));
        m_t.count_pos = C_MAX_POS - 1;
    }
    if (m_t.count_rs232 > C_MAX_NOPOS - 1) {
        msg(QStringLiteral(
            "TCommBlock.check_borders_8888 FATAL error: l_capacity_rs232 overflow: inform development team!"));
        m_t.count_rs232 = C_MAX_NOPOS - 1;
    }
    if (m_t.posselect > C_POS_SETS - 1) {
        msg(QStringLiteral(
            "TCommBlock.check_borders_8888 FATAL error: l_posselect overflow: inform development team!"));
        m_t.posselect = C_POS_SETS - 1;
    }
}

// Copies whole entries, values and limits included, so anything the sets 1 to 71 held of their own
// is lost. It belongs after the descriptors are stored and before values are written per set.
void TCommblock::copy_position_set0()
{
    for (int s = 1; s < C_POS_SETS; ++s)
        for (int i = 0; i < m_t.count_pos; ++i)
            pos_entry(s, i) = pos_entry(0, i);
}

// ---------------------------------------------------------------- position sets

int TCommblock::pos_obj_mirror(int n, int i)
{
    // With all positions on, sharing is off and each set works on its own copy. Values written in
    // one mode may then sit in a copy that the other mode does not read.
    if (m_t.all_positions)
        return n;
    if (n < 0 || n >= C_POS_SETS) {
        msg(Format("fatal error in TCommBlock.pos_obj_mirror: illegal Position number: %d ", n));
        return n;
    }
    if (i >= 0 && i < C_MAX_POS) {
        // Every set holds the same descriptor at entry i; set 0 is the master copy.
        const tCommObject& e = pos_entry(0, i);
        // These objects keep one copy per set even where the rest of the set is shared.
        if (e.name == k_pointer || e.name == k_x_end_h || e.adr == C_PRIVATE_ADR)
            return n;
    }
    // The first set of each block of 16 owns the block's shared copy, and the sets 64 to 71 stand
    // alone.
    if (n == 0 || n == 16 || n == 32 || n == 48 || n >= 64)
        return n;
    // Integer division finds the owner of the block: set 5 gives 0, set 37 gives (37 / 16) * 16 =
    // 32.
    return (n / 16) * 16;
}

void TCommblock::set_position_no(std::int64_t set)
{
    // Tested while still 64 bits wide; after the cast a number such as 4294967296 could pass as
    // set 0. A refused number leaves the selection as it was.
    if (set < 0 || set >= C_POS_SETS) {
        msg(QStringLiteral("TCommBlock.set_position_no fatal error: bad position ") + QString::number(set));
        return;
    }
    m_t.posselect = static_cast<int>(set);
}

// ---------------------------------------------------------------- lookups

// Object names are matched without regard to case: the drive's documents and the windows spell
// some names in two ways (ioh_KO_mask_amon0, ioh_ko_mask_amon0) for the one object.
static bool same_name(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool TCommblock::get_by_name(tCommObject& obj)
{
    check_borders_8888();
    for (int i = 0; i < m_t.count_pos; ++i) {
        // The set is worked out per entry, because in one selected set some objects are shared and
        // others private. With set 5 selected, a shared object is read from set 0 and the pointer
        // from set 5.
        const tCommObject& e = pos_entry(pos_obj_mirror(m_t.posselect, i), i);
        if (same_name(e.name, obj.name)) {
            obj = e;
            return true;
        }
    }
    // The pointer counts as a position object only, so an entry of that name in the normal list is
    // never returned for it.
    if (!same_name(obj.name, k_pointer)) {
        for (int i = 0; i < m_t.count_nopos; ++i) {
            const tCommObject& e = m_t.nopos[static_cast<std::size_t>(i)];
            if (same_name(e.name, obj.name)) {
                obj = e;
                return true;
            }
        }
    }
    return false;
}

// Selects set 0 just for the lookup and restores the old selection whether or not the name was
// found, so the caller's set is not disturbed.
bool TCommblock::get_by_name_pos0(tCommObject& obj)
{
    const int saved = m_t.posselect;
    m_t.posselect = 0;
    const bool ok = get_by_name(obj);
    m_t.posselect = saved;
    return ok;
}

// Fills obj only on a hit. For NORM the normal list comes first and wins if both lists hold the
// address; a position object is returned with its values from set 0, whatever set is selected.
bool TCommblock::get_by_adr(tCommObject& obj, std::uint8_t module)
{
    switch (module) {
    case NORM:
        for (int i = 0; i < m_t.count_nopos; ++i) {
            const tCommObject& e = m_t.nopos[static_cast<std::size_t>(i)];
            if (e.adr == obj.adr && e.module == NORM) {
                obj = e;
                return true;
            }
        }
        for (int i = 0; i < m_t.count_pos; ++i) {
            if (pos_entry(0, i).adr == obj.adr) {
                obj = pos_entry(0, i);
                return true;
            }
        }
        return false;
    case RS232:
        for (int i = 0; i < m_t.count_rs232; ++i) {
            const tCommObject& e = m_t.rs232[static_cast<std::size_t>(i)];
            if (e.adr == obj.adr) {
                obj = e;
                return true;
            }
        }
        return false;
    case CAN:
        for (int i = 0; i < m_t.count_nopos; ++i) {
            const tCommObject& e = m_t.nopos[static_cast<std::size_t>(i)];
            if (e.adr == obj.adr && e.module == CAN) {
                obj = e;
                return true;
            }
        }
        return false;
    default:
        msg(QStringLiteral("fatal error TCommBlock.get_by_adr: unsupported module!"));
        return false;
    }
}

bool TCommblock::get_by_adr_index(tCommObject& obj, std::uint8_t module, int& index)
{
    index = -1;
    if (module != NORM && module != CAN) {
        msg(QStringLiteral("fatal error TCommBlock.get_by_adr: unsupported module!"));
        return false;
    }
    // The caller's pos flag picks the list, and the index returned counts within that list. It has
    // to be read before the hit, since obj is then overwritten by the entry found.
    if (obj.pos) {
        if (module == CAN)
            return false;
        for (int i = 0; i < m_t.count_pos; ++i) {
            if (pos_entry(0, i).adr == obj.adr) {
                obj = pos_entry(0, i);
                index = i;
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < m_t.count_nopos; ++i) {
        const tCommObject& e = m_t.nopos[static_cast<std::size_t>(i)];
        if (e.adr == obj.adr && e.module == module) {
            obj = e;
            index = i;
            return true;
        }
    }
    return false;
}

// Looks up through a separate record so that only the two values reach the caller; limits, address
// and the other fields of obj stay as they were.
bool TCommblock::read(tCommObject& obj)
{
    tCommObject found;
    found.name = obj.name;
    if (!get_by_name(found)) {
        msg(Format("fatal error 2 TCommBlock.read (%s) Object not found", obj.name));
        return false;
    }
    obj.intern_value = found.intern_value;
    obj.value = found.value;
    return true;
}

// ---------------------------------------------------------------- writing fields

namespace {
enum CheckResult { no_match, accepted, refused };
}

bool TCommblock::check_object(const tCommObject& entry, const tCommObject& rec, int field) const
{
    // An internal value is refused for a read-write entry without an actual value of its own.
    // Entries with another access type take it regardless of has_actval.
    return entry.adr == rec.adr && entry.module == rec.module && !(field == F_INTERN && entry.commtype == rw && !entry.has_actval);
}

bool TCommblock::set_field(tCommObject& entry, const tCommObject& rec, int field)
{
    switch (field) {
    case F_INTERN: entry.intern_value = rec.intern_value; return true;
    case F_VALUE: entry.value = rec.value; return true;
    case F_MIN: entry.min = rec.min; return true;
    case F_MAX: entry.max = rec.max; return true;
    case F_IN_DCO: entry.in_dco = rec.in_dco; return true;
    default: return false;
    }
}

bool TCommblock::write_value(const tCommObject& obj) { return write_intern(obj, F_VALUE, obj.module); }

bool TCommblock::write_intern_value(const tCommObject& obj) { return write_intern(obj, F_INTERN, obj.module); }

// Limits of a position object go into set 0, the copy that the limit walk and the lookups by
// address read. The selection is switched only for the write and then restored.
bool TCommblock::write_border(const tCommObject& obj, bool upper)
{
    const int saved = m_t.posselect;
    m_t.posselect = 0;
    const bool ok = write_intern(obj, upper ? F_MAX : F_MIN, obj.module);
    m_t.posselect = saved;
    return ok;
}

bool TCommblock::write_intern(const tCommObject& obj, int field, std::uint8_t module)
{
    // The record's module decides the list; an entry matches by address and module.
    tCommObject rec = obj;
    // The module argument overrides the one in the caller's record, and entries are matched
    // against this copy.
    rec.module = module;
    auto classify = [&](const tCommObject& e) {
        if (e.adr != rec.adr || e.module != rec.module)
            return no_match;
        if (!check_object(e, rec, field)) {
            msg(Format("fatal error 13 TCommBlock.check_object (%s) has no actval!!", e.name));
            return refused;
        }
        return accepted;
    };
    auto store = [&](tCommObject& e, const char* unsupported) {
        if (!set_field(e, rec, field))
            msg(QString::fromLatin1(unsupported));
        return true;
    };
    // Entries that share an address and module are one drive object under several names (two
    // spellings of one object). Once the first of them has taken the field, the later ones
    // that accept it get it as well, so a lookup by either name gives the object's value.
    auto twins = [&](auto&& entry_at, int from, int count) {
        // Starts behind the first entry that accepted the field, since the search has already
        // passed over the earlier ones. An entry that would refuse the field is skipped without a
        // message.
        for (int j = from; j < count; ++j) {
            tCommObject& e = entry_at(j);
            if (e.adr == rec.adr && e.module == rec.module && check_object(e, rec, field))
                set_field(e, rec, field);
        }
    };
    auto nopos_at = [&](int j) -> tCommObject& { return m_t.nopos[static_cast<std::size_t>(j)]; };
    auto search_nopos = [&](bool& hit) {
        for (int i = 0; i < m_t.count_nopos; ++i) {
            tCommObject& e = m_t.nopos[static_cast<std::size_t>(i)];
            const CheckResult r = classify(e);
            // A refusal is reported but does not end the search, as a later entry with the same
            // address may still accept the field. The RS232 search, in contrast, gives up at the
            // first refusal.
            if (r == refused)
                msg(QStringLiteral("fatal error nopos area in write_intern!"));
            if (r == accepted) {
                hit = true;
                store(e, module == CAN ? "FATAL ERROR 2 TCommBlock.write_intern (CAN): unsupported mode"
                                       : "FATAL ERROR 2 TCommBlock.write_intern: unsupported mode");
                twins(nopos_at, i + 1, m_t.count_nopos);
                return true;
            }
        }
        return false;
    };

    switch (module) {
    case RS232:
        for (int i = 0; i < m_t.count_rs232; ++i) {
            tCommObject& e = m_t.rs232[static_cast<std::size_t>(i)];
            const CheckResult r = classify(e);
            if (r == refused) {
                msg(QStringLiteral("fatal error rs232-area in write_intern!"));
                return false;
            }
            if (r == accepted) {
                store(e, "FATAL ERROR 1 TCommBlock.write_intern: unsupported mode");
                twins([&](int j) -> tCommObject& { return m_t.rs232[static_cast<std::size_t>(j)]; }, i + 1,
                      m_t.count_rs232);
                return true;
            }
        }
        return false;
    case CAN: {
        bool hit = false;
        search_nopos(hit);
        if (hit)
            return true;
        msg(Format("fatal error TCommBlock.write_intern (%s): unsupported module", rec.name));
        return false;
    }
    case NORM: {
        tCommObject pointer;
        pointer.name = k_pointer;
        // The normal list is searched only when the pointer is known and the record has a
        // different address. A write to the pointer's address thus goes straight to the position
        // list and cannot land in a normal entry with the same address.
        if (!get_by_name(pointer)) {
            msg(QStringLiteral("fatal error in TCommBlock.write_intern: posi_bus0_pointer is unknown!"));
        } else if (rec.adr != pointer.adr) {
            bool hit = false;
            search_nopos(hit);
            if (hit)
                return true;
        }
        for (int i = 0; i < m_t.count_pos; ++i) {
            // The same mapping as in get_by_name, so a lookup finds what was written. Writing a
            // shared object with set 20 selected changes the copy in set 16, and with it the value
            // seen by all sets from 16 to 31 while sharing is on.
            const int s = pos_obj_mirror(m_t.posselect, i);
            tCommObject& e = pos_entry(s, i);
            const CheckResult r = classify(e);
            if (r == refused)
                msg(QStringLiteral("fatal error nopos area in write_intern!"));
            if (r == accepted) {
                store(e, "FATAL ERROR 3 TCommBlock.write_intern: unsupported mode");
                // The set is worked out again for each later entry, because a second name at this
                // address may be private where the first is shared.
                twins([&](int j) -> tCommObject& { return pos_entry(pos_obj_mirror(m_t.posselect, j), j); }, i + 1,
                      m_t.count_pos);
                return true;
            }
        }
        return false;
    }
    default:
        msg(Format("fatal error TCommBlock.write_intern (%s): unsupported module", rec.name));
        return false;
    }
}

// Resets values and the in_dco mark in all lists and all 72 sets, private copies included. Names,
// addresses and limits stay, so the table can be filled again without reading the descriptors.
void TCommblock::clear_values()
{
    auto clear = [](tCommObject& e) {
        e.intern_value = 0;
        e.value = 0;
        e.in_dco = false;
    };
    for (int i = 0; i < m_t.count_nopos; ++i)
        clear(m_t.nopos[static_cast<std::size_t>(i)]);
    for (int i = 0; i < m_t.count_rs232; ++i)
        clear(m_t.rs232[static_cast<std::size_t>(i)]);
    for (int s = 0; s < C_POS_SETS; ++s)
        for (int i = 0; i < m_t.count_pos; ++i)
            clear(pos_entry(s, i));
}

// ---------------------------------------------------------------- limits from the drive

bool TCommblock::get_first_borderobj(tCommObject& obj)
{
    // Restarts the walk over objects with limits from the drive. The position is kept in the table
    // itself, so only one walk can run at a time, and get_next_borderobj continues from the entry
    // found here.
    m_border_phase = 0;
    for (int i = 0; i < m_t.count_nopos; ++i) {
        if (m_t.nopos[static_cast<std::size_t>(i)].servo_limits) {
            m_border_index = i;
            obj = m_t.nopos[static_cast<std::size_t>(i)];
            return true;
        }
    }
    // Marks the walk as finished, so that a following get_next_borderobj returns false at once.
    m_border_phase = 2;
    msg(QStringLiteral("Fatal error in TCommBlock.get_first_borderobj: no bordered objects!"));
    return false;
}

bool TCommblock::get_next_borderobj(tCommObject& obj)
{
    if (m_border_phase == 0) {
        for (int i = m_border_index + 1; i < m_t.count_nopos; ++i) {
            if (m_t.nopos[static_cast<std::size_t>(i)].servo_limits) {
                m_border_index = i;
                obj = m_t.nopos[static_cast<std::size_t>(i)];
                return true;
            }
        }
        // The normal list is used up; the index goes back to -1 so that the position list starts
        // at entry 0. The same call goes on there, and the caller notices no gap between the
        // lists.
        m_border_phase = 1;
        m_border_index = -1;
    }
    if (m_border_phase == 1) {
        // Set 0 stands for all sets here, so a position object turns up once in the walk and not
        // 72 times.
        for (int i = m_border_index + 1; i < m_t.count_pos; ++i) {
            if (pos_entry(0, i).servo_limits) {
                m_border_index = i;
                obj = pos_entry(0, i);
                return true;
            }
        }
        m_border_phase = 2;
    }
    return false;
}

// ---------------------------------------------------------------- unit kinds

QString TCommblock::EnumUnit2String(int kind, bool base)
{
    // Without a unit source this is false and currents stay in amperes. The base flag overrides
    // the source as well, so base texts do not depend on the user's choice of units.
    const bool nm = m_units && m_units->torque_in_nm();
    auto quantity = [&](int q, const char* base_text) {
        if (base || !m_units)
            return QString::fromUtf8(base_text);
        return m_units->unit_string(q);
    };
    switch (kind) {
    case ST_U_AMPL: return {};
    case ST_U_CURR: return (!base && nm) ? QStringLiteral("Nm") : QStringLiteral("A");
    case ST_U_PERC: return QStringLiteral("%");
    case ST_U_POS:
    case ST_U_POS32: return quantity(0, "U");
    case ST_U_SPEED: return quantity(1, "U/min");
    case ST_U_ACCEL: return quantity(2, "U/min/s");
    case ST_U_TEMP: return QStringLiteral("\u00B0C");
    case ST_U_TIME: return QStringLiteral("ms");
    case ST_U_TORQUE: return QStringLiteral("Nm/A");
    case ST_U_VOLT: return QStringLiteral("V");
    case ST_U_ROTOR_ANGLE: return QStringLiteral("\u00B0");
    case ST_U_32BIT: return {};
    case ST_U_RESIST: return QStringLiteral("Ohm");
    case ST_U_INDUK: return QStringLiteral("mH");
    case ST_U_NONE:
    case ST_U_UNKNOWN: return {};
    default:
        msg(QStringLiteral("TCommBlock.EnumUnit2String CASE ERROR u_unit"));
        return {};
    }
}

int TCommblock::EnumUnit2Digits(int kind, bool base)
{
    // Must follow the same conditions as EnumUnit2String, or a number would get the decimals of
    // another unit: a current has 3 decimals in A and 2 once it is shown in Nm.
    const bool nm = m_units && m_units->torque_in_nm();
    auto quantity = [&](int q) { return (base || !m_units) ? 2 : m_units->unit_decimals(q); };
    switch (kind) {
    case ST_U_AMPL: return 2;
    case ST_U_CURR: return (!base && nm) ? 2 : 3;
    case ST_U_PERC: return 2;
    case ST_U_POS:
    case ST_U_POS32: return quantity(0);
    case ST_U_SPEED: return quantity(1);
    case ST_U_ACCEL: return quantity(2);
    case ST_U_TEMP: return 1;
    case ST_U_TIME: return 3;
    case ST_U_TORQUE: return 3;
    case ST_U_VOLT: return 2;
    case ST_U_ROTOR_ANGLE: return 1;
    case ST_U_32BIT: return 6;
    case ST_U_RESIST: return 2;
    case ST_U_INDUK: return 2;
    case ST_U_NONE:
    case ST_U_UNKNOWN: return 0;
    default:
        msg(QStringLiteral("TCommBlock.EnumUnit2Digits CASE ERROR u_unit"));
        return 0;
    }
}

// ---------------------------------------------------------------- selection of position sets

std::vector<std::uint32_t> TCommblock::selected_sets() const
{
    std::vector<std::uint32_t> sets;
    // No list installed means all sets, 0 to 71 in order. An installed but empty list is
    // different: it yields no sets at all.
    if (!m_position_list) {
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(C_POS_SETS); ++s)
            sets.push_back(s);
        return sets;
    }
    sets.reserve(static_cast<std::size_t>(m_position_list->get_count()));
    // The sets keep the order of the list, and a set it names twice is returned twice.
    for (int i = 0; i < m_position_list->get_count(); ++i)
        sets.push_back(m_position_list->at(i));
    return sets;
}

}  // namespace tvx
