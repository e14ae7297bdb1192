/*
 * Keeps a bounded list of set numbers in memory and one persistent limit in an INI file.
 * add_position() and set_pos_max() append entries; a walk calls findfirst_pos() and then
 * findnext_pos() until it returns false, and all walks share one cursor, so two cannot be nested.
 * clear() leaves that cursor alone, and the limit reaches the file only through save_pos_max().
 */
#include "comm/positionset.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/msgdlg.h"

namespace tvx {

namespace {
const QString k_section = QStringLiteral("Optionen");
const QString k_key = QStringLiteral("pos_max_value");
}  // namespace

TPosition_set::TPosition_set(const QString& settings_path) : m_file_name(settings_path)
{
    m_entries.resize(C_MAX_ENTRIES);
    IniFile ini;
    ini.load(settings_path);
    m_pos_max = static_cast<std::int32_t>(ini.read_int(k_section, k_key, 0));
}

void TPosition_set::add_position(std::uint32_t set)
{
    if (m_count >= C_MAX_ENTRIES) {
        error_msg(QStringLiteral("fatal error TPosition_set.add_position: list overflow!"));
        return;
    }
    m_entries[static_cast<std::size_t>(m_count++)] = set;
}

void TPosition_set::set_pos_max(std::int32_t n)
{
    m_pos_max = n;
    // n = 3 adds the four entries 0, 1, 2 and 3, while n = 0 adds none, not even set 0.
    for (std::int32_t i = 0; i <= n && n > 0; ++i) {
        if (m_count >= C_MAX_ENTRIES) {
            add_position(static_cast<std::uint32_t>(i));  // shows the overflow once
            break;
        }
        add_position(static_cast<std::uint32_t>(i));
    }
}

bool TPosition_set::save_pos_max()
{
    // Only this key changes; everything else in the settings file stays as it is.
    IniFile ini;
    ini.load(m_file_name);
    ini.write_int(k_section, k_key, m_pos_max);
    return ini.save_reported([this](const QString& error) {
        error_msg(own_text(own::settings_file_not_written).arg(m_file_name, error));
    });
}

bool TPosition_set::findnext_pos(std::uint32_t& set)
{
    // An empty list is reported as an error; the plain false below is the normal end of a walk.
    if (m_count == 0) {
        error_msg(QStringLiteral("fatal error 1 TPosition_set.findnext_pos: empty list!"));
        return false;
    }
    if (m_cursor >= m_count)
        return false;
    set = m_entries[static_cast<std::size_t>(m_cursor++)];
    return true;
}

}  // namespace tvx
