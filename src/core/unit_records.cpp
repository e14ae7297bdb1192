/*
 * Holds a table of physical units and finds one by type, by its pair of dimension and notation
 * index, or by name. The constructor copies the rows into the records and then has update_texts
 * fill in names and abbreviations. These are stored copies, so they change only when update_texts
 * runs again. The lookups scan the whole table and keep the last match, and one that finds nothing
 * ends at the ut_fallback record.
 */
#include "core/unit_records.h"

#include "core/gettext.h"
#include "core/msgdlg.h"

namespace tvx {

namespace {

struct Row {
    std::uint8_t type;
    std::int32_t dim;
    std::int32_t notation;
    std::int32_t text_no;
};

// Order matters: lookups prefer the record added later.
constexpr Row k_rows[] = {
    {ut_increments, 32, 0, tx::increments_inc_1049},
    {ut_revolution, 40, -3, tx::revolutions_r_1051},
    {ut_degree, 12, 107, tx::degree_1052},
    {ut_radian, 12, 104, tx::radiant_rad_1109},
    {ut_metre, 1, -3, tx::meter_m_1053},
    {ut_millimetre, 1, -6, tx::millimeter_mm_1054},
    {ut_micrometre, 1, -9, tx::micrometer_um_1072},
    {ut_degree_per_s, 41, 107, tx::degree_per_second_s_1074},
    {ut_radian_per_s, 41, 106, tx::radiant_second_rad_s_1110},
    {ut_rps, 11, 102, tx::revolutions_per_second_r_1057},
    {ut_rpm, 11, 103, tx::revolutions_per_minute_r_1056},
    {ut_metre_per_s, 13, -3, tx::meters_per_second_m_1058},
    {ut_millimetre_per_s, 13, -6, tx::millimeters_per_second_mm_1059},
    {ut_micrometre_per_s, 13, -9, tx::micrometers_per_second_um_1075},
    {ut_degree_per_s2, 61, 71, tx::degree_per_square_second_1076},
    {ut_radian_per_s2, 61, 70, tx::radiant_second2_rad_s2_1111},
    {ut_rps2, 61, 72, tx::revolutions_per_square_second_1061},
    {ut_rpm_per_s, 61, 75, tx::revolutions_per_minute_second_1060},
    {ut_metre_per_s2, 62, 0, tx::meters_per_square_second_1062},
    {ut_millimetre_per_s2, 62, -3, tx::millimeters_per_square_second_1063},
    {ut_micrometre_per_s2, 62, -6, tx::micrometers_per_square_second_1077},
    {ut_no_unit, no_unit_dim_index, no_unit_notation_index, 1055},
    {ut_user, 99, 0, tx::user_defined_1073},
    {ut_fallback, 100, 0, tx::empty_1257},
};

// The quantity a unit type belongs to; -1 for the types every quantity can use.
int quantity_of(std::uint8_t type)
{
    // Compares the numeric values of the unit types, so these must stay grouped by quantity, with
    // the type named in each test the highest of its group. The first matching test decides.
    if (type <= ut_micrometre)
        return 0;
    if (type <= ut_micrometre_per_s)
        return 1;
    if (type <= ut_radian_per_s2)
        return 2;
    return -1;
}

}  // namespace

ts_units::ts_units()
{
    // add_item takes the text number before the notation index, unlike the fields of Row. Both are
    // 32-bit integers, so the compiler would not notice a swap.
    for (const Row& r : k_rows)
        add_item(r.type, r.dim, r.text_no, r.notation);
    update_texts();
}

void ts_units::add_item(std::uint8_t unit_type, std::int32_t dim_index, std::int32_t text_no,
                        std::int32_t notation_index)
{
    // The count rises first, so the record lands at index count - 1 and its slot number equals the
    // count. On overflow the table starts again with this record as its only entry.
    ++m_count;
    if (m_count > max_records) {
        error_msg(QStringLiteral("FATAL ERROR ts_units.add_item: array overflow"));
        m_count = 1;
    }
    t_unit_record& rec = m_records[static_cast<std::size_t>(m_count - 1)];
    rec = t_unit_record{};
    rec.urec_type = unit_type;
    rec.dim_index = dim_index;
    rec.notation_index = notation_index;
    rec.text_no = text_no;
}

void ts_units::update_texts()
{
    for (int i = 0; i < m_count; ++i) {
        t_unit_record& rec = m_records[static_cast<std::size_t>(i)];
        rec.name = get_text(rec.text_no);
        rec.abbrev = extract_abbrev(rec.name);
    }
}

// Takes the part in square brackets and puts a blank before it: "Meter [m]" gives " m". Text
// without brackets gives a single blank, empty text an empty string, and an unclosed bracket
// copies up to the end.
QString ts_units::extract_abbrev(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString copied;
    bool copying = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('[')) {
            copying = true;
            continue;
        }
        if (c == QLatin1Char(']'))
            break;
        if (copying)
            copied += c;
    }
    return QLatin1Char(' ') + copied;
}

// Slots count from 1. The static empty record gives an invalid slot something to refer to that
// outlives the call.
const t_unit_record& ts_units::record(int slot) const
{
    static const t_unit_record empty;
    if (slot < 1 || slot > m_count)
        return empty;
    return m_records[static_cast<std::size_t>(slot - 1)];
}

// Points into the record array, so the result is valid only as long as this object; null when the
// table has no such record.
const t_unit_record* ts_units::fallback() const
{
    const t_unit_record* found = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (m_records[static_cast<std::size_t>(i)].urec_type == ut_fallback)
            found = &m_records[static_cast<std::size_t>(i)];
    return found;
}

t_unit_record ts_units::get_urec_by_type(int unit_type) const
{
    const t_unit_record* found = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (m_records[static_cast<std::size_t>(i)].urec_type == unit_type)
            found = &m_records[static_cast<std::size_t>(i)];
    // Looked up even when the type was found, so that a table without its fallback record is
    // reported at the first call.
    const t_unit_record* fb = fallback();
    if (!fb)
        error_msg(QStringLiteral("FATAL ERROR1 ts_units.get_urec_by_type"));
    if (found)
        return *found;
    return fb ? *fb : t_unit_record{};
}

t_unit_record ts_units::get_urec_by_dim(std::int32_t dim_index, std::int32_t notation_index, int quantity) const
{
    // With any other quantity `own` stays null and the last record with the pair is taken.
    // Dimension 13 and notation -6 match ut_millimetre_per_s in this way even for quantity 7.
    const bool known_quantity = quantity >= 0 && quantity <= 2;
    const t_unit_record* own = nullptr;  // a unit of this quantity, or a common one
    const t_unit_record* any = nullptr;
    for (int i = 0; i < m_count; ++i) {
        const t_unit_record& rec = m_records[static_cast<std::size_t>(i)];
        if (rec.dim_index != dim_index || rec.notation_index != notation_index)
            continue;
        any = &rec;
        const int q = quantity_of(rec.urec_type);
        if (known_quantity && (q == quantity || q < 0))
            own = &rec;
    }
    // The order decides: a unit of the wanted quantity, then the old "no unit" pair, then a match
    // from another quantity, then the fallback. Testing `any` earlier would let a unit of another
    // quantity with the old pair win.
    if (own)
        return *own;
    // A position or speed setting with the old "no unit" pair: no such unit exists for them.
    if ((quantity == 0 || quantity == 1) && dim_index == legacy_no_unit_dim_index
        && notation_index == legacy_no_unit_notation_index)
        return get_urec_by_type(ut_no_unit);
    if (any)
        return *any;
    const t_unit_record* fb = fallback();
    return fb ? *fb : t_unit_record{};
}

// Compares the whole stored name, brackets included and case-sensitive, so the name must come from
// the same texts as the last update_texts.
t_unit_record ts_units::get_urec_by_name(const QString& name) const
{
    const t_unit_record* found = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (m_records[static_cast<std::size_t>(i)].name == name)
            found = &m_records[static_cast<std::size_t>(i)];
    if (found)
        return *found;
    const t_unit_record* fb = fallback();
    return fb ? *fb : t_unit_record{};
}

}  // namespace tvx
