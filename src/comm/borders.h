#pragma once
// Object limits per firmware version, kept in "borders.ini": one section per firmware version,
// headed by the version's five fields in hexadecimal, then a "min_" and a "max_" line per
// object. Sections are only ever appended, one per firmware that a drive connection meets
// for the first time; "default_FW" (all fields at their largest value) holds the defaults.
#include "core/software_information.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tvx {

class TCommblock;

// Of an object record only the name and the two limits matter here.
struct T_border_record {
    QString name;
    std::int32_t min = 0;
    std::int32_t max = 0;
};

class T_borders {
public:
    static constexpr int k_capacity = 200;

    explicit T_borders(const QString& file_name);

    const QString& file_name() const { return m_file_name; }

    // Loads the section of the version into the limit list. False when the file or the section
    // is missing or the section is malformed (the list is then empty).
    bool borders_exist(const TSoftware_Information& version);
    // The version of the section that write_borders appends.
    void set_version(const TSoftware_Information& version);
    // Empties the limit list and starts a new collection.
    void clear();

    // Copies the limits of the named object into min and max; unknown names are reported and
    // leave both alone.
    bool get_border(const QString& name, std::int32_t& min, std::int32_t& max) const;
    // The same for any object record with `name`, `min` and `max` (tCommObject).
    template <class Record>
    bool get_border(Record& record) const
    {
        return get_border(record.name, record.min, record.max);
    }

    // Appends a limit pair to the collection; beyond the capacity it is dropped and counted.
    bool set_border(const QString& name, std::int32_t min, std::int32_t max);
    template <class Record>
    bool set_border(const Record& record)
    {
        return set_border(record.name, record.min, record.max);
    }
    // A limit of the collection could not be read from the drive: the collection must not be
    // saved, or the bad reading would stand for that firmware from now on.
    void mark_read_failed() { m_read_failed = true; }

    // Puts the loaded section's limits of every object whose limits come from the drive into
    // the object table, lower limit first; an object the section lacks is reported and keeps
    // its limits. This is what a connection does with a firmware whose section is known.
    void apply_to(TCommblock& block) const;

    int get_count() const { return static_cast<int>(m_list.size()); }
    const std::vector<T_border_record>& records() const { return m_list; }

    // Appends the collection as the section of the set version. Only a complete collection is
    // saved: nothing is written after a failed or overflowing collection, for an empty one or
    // when the file holds that section already. False when nothing was written.
    bool write_borders();

    static QString section_name(std::uint16_t step_hi, std::uint16_t step_lo, std::uint32_t custom,
                                std::uint16_t main_hi, std::uint16_t main_lo);
    static QString section_name(const TSoftware_Information& version);
    // Reads one "min_<name>=<hex>" / "max_<name>=<hex>" pair.
    static bool parse_pair(const QString& min_line, const QString& max_line, T_border_record& record);

private:
    QString m_file_name;
    std::vector<T_border_record> m_list;
    QStringList m_lines;
    std::uint16_t m_step_hi = 0, m_step_lo = 0, m_main_hi = 0, m_main_lo = 0;
    std::uint32_t m_custom = 0;
    int m_dropped = 0;
    bool m_read_failed = false;
};

}  // namespace tvx
