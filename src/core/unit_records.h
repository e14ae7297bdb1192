#pragma once
// The units that positions, speeds and accelerations can be shown in: each record ties a
// unit type to the index pair the drive stores for it (dimension index in
// rs232_unit_?_var_i, notation index in rs232_unit_?_conv_i) and to the language text that
// names it, with its abbreviation in square brackets.
#include <QString>

#include <array>
#include <cstdint>

namespace tvx {

// Unit types of the records.
enum : std::uint8_t {
    ut_increments = 0,
    ut_degree = 1,
    ut_radian = 2,
    ut_revolution = 3,
    ut_metre = 4,
    ut_millimetre = 5,
    ut_micrometre = 6,
    ut_rpm = 7,
    ut_rps = 8,
    ut_degree_per_s = 9,
    ut_radian_per_s = 10,
    ut_metre_per_s = 11,
    ut_millimetre_per_s = 12,
    ut_micrometre_per_s = 13,
    ut_rpm_per_s = 14,
    ut_rps2 = 15,
    ut_degree_per_s2 = 16,
    ut_metre_per_s2 = 17,
    ut_millimetre_per_s2 = 18,
    ut_micrometre_per_s2 = 19,
    ut_radian_per_s2 = 20,
    ut_user = 21,
    ut_no_unit = 22,
    ut_fallback = 23,
};

// The index pair of "no unit". Older installations wrote 62 / 0, the pair of metres per square
// second, for it; a position or speed setting holding that pair is still read as "no unit".
inline constexpr std::int32_t no_unit_dim_index = 0;
inline constexpr std::int32_t no_unit_notation_index = 0;
inline constexpr std::int32_t legacy_no_unit_dim_index = 62;
inline constexpr std::int32_t legacy_no_unit_notation_index = 0;

struct t_unit_record {
    std::uint8_t urec_type = 0;
    std::int32_t dim_index = 0;
    std::int32_t notation_index = 0;
    std::int32_t text_no = 0;
    QString name;    // the language text in the current language
    QString abbrev;  // a blank and the part of name between "[" and "]"; empty for an empty name

    bool operator==(const t_unit_record&) const = default;
};

class ts_units {
public:
    static constexpr int max_records = 30;

    // Builds the 24 records and takes their texts from the current language.
    ts_units();

    // Appends a record with empty texts. A 31st record wraps round and replaces the first.
    void add_item(std::uint8_t unit_type, std::int32_t dim_index, std::int32_t text_no, std::int32_t notation_index);
    // Names and abbreviations in the current language.
    void update_texts();

    static QString extract_abbrev(const QString& text);

    // Lookups give a copy; when two records match, the one added later wins. A lookup that
    // finds nothing gives the fallback record (type 23, empty texts).
    t_unit_record get_urec_by_type(int unit_type) const;
    // `quantity` (0 position, 1 speed, 2 acceleration) is the quantity whose setting holds the
    // pair: records of that quantity (and the common ones) are matched first.
    t_unit_record get_urec_by_dim(std::int32_t dim_index, std::int32_t notation_index, int quantity) const;
    t_unit_record get_urec_by_name(const QString& name) const;

    int count() const { return m_count; }
    // Slot 1..count; any other slot gives an empty record.
    const t_unit_record& record(int slot) const;

private:
    const t_unit_record* fallback() const;

    std::array<t_unit_record, max_records> m_records{};
    int m_count = 0;
};

}  // namespace tvx
