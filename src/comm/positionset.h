#pragma once
// The list of position-set numbers that whole-parameter-set operations visit (file writer,
// transfer count, object-by-object transfer), and the highest user set to handle, which
// persists in the settings file.
#include <QString>

#include <cstdint>
#include <vector>

namespace tvx {

class TPosition_set {
public:
    static constexpr int C_MAX_ENTRIES = 300;

    // Reads "pos_max_value" from section "Optionen" of the settings file (default 0).
    explicit TPosition_set(const QString& settings_path);

    void clear() { m_count = 0; }
    void add_position(std::uint32_t set);
    // Sets pos_max_value and, for n > 0, appends 0..n behind the present entries.
    void set_pos_max(std::int32_t n);
    std::int32_t get_pos_max() const { return m_pos_max; }
    // Writes pos_max_value to the settings file at once. False when it cannot be written.
    bool save_pos_max();
    int get_count() const { return m_count; }
    void findfirst_pos() { m_cursor = 0; }
    bool findnext_pos(std::uint32_t& set);

    // Entry i (0-based) in the order added.
    std::uint32_t at(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    const QString& file_name() const { return m_file_name; }

private:
    QString m_file_name;
    std::int32_t m_pos_max = 0;
    int m_count = 0;
    int m_cursor = 0;
    std::vector<std::uint32_t> m_entries;
};

}  // namespace tvx
