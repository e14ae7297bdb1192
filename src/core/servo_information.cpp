/*
 * Holds what is known about the connected servo and looks up its type in a device list that the
 * constructor reads from an ini file. findfirst and findnext walk this list with one cursor kept
 * in the object, so two walks cannot be interleaved; the find_by_ methods and get_device_name
 * search it independently. Packed version words are split or formatted for display. A second class
 * translates the type code of a technology module into a kind and a name.
 */
#include "core/servo_information.h"

#include "core/formatter.h"
#include "core/inifile.h"
#include "core/msgdlg.h"

#include <limits>

namespace tvx {

namespace {

// A hexadecimal number of at most 32 bits, without prefix.
bool parse_device_number(const QString& text, std::uint32_t* value)
{
    // The output is written only on success. Surrounding blanks are accepted, blanks inside are
    // not.
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    std::uint64_t v = 0;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint64_t>(d);
        // Tested after every digit, so v never exceeds 36 bits and cannot overflow. The value is
        // limited, not the length: leading zeros do no harm.
        if (v > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// Currents are non-negative 32-bit values; anything else counts as not given.
std::int32_t read_current(const IniFile& ini, const QString& section, const QString& key, std::int32_t def)
{
    const qint64 v = ini.read_int(section, key, def);
    if (v < 0 || v > std::numeric_limits<std::int32_t>::max())
        return def;
    return static_cast<std::int32_t>(v);
}

}  // namespace

TServoInformation::TServoInformation(const QString& motor_ini_path) { read_device_list(motor_ini_path); }

// The index is written in hexadecimal with four digits: entry 10 is dev_name_000A, not
// dev_name_0010.
QString TServoInformation::device_section(int index) { return Format("dev_name_%04X", index); }

// Reads the sections in sequence from 1 and ends at the first one without a number, so a gap in
// the numbering hides everything behind it.
void TServoInformation::read_device_list(const QString& path)
{
    const IniFile ini(path);
    for (int index = 1;; ++index) {
        const QString section = device_section(index);
        const QString number_text = ini.read_string(section, QStringLiteral("number"));
        if (number_text.isEmpty())
            return;
        if (static_cast<int>(m_devices.size()) >= k_capacity) {
            // One message for all entries that do not fit.
            int more = 0;
            // Starts at the current index, so the entry that did not fit is itself counted.
            while (!ini.read_string(device_section(index + more), QStringLiteral("number")).isEmpty())
                ++more;
            error_msg(Format("TServoInformation.create (%s): list overflow, %d device entries after the first %d "
                             "were not read",
                             path, more, k_capacity));
            return;
        }
        rec_regler_neu e;
        // A malformed number ends the reading; the entries before it stay in the list.
        if (!parse_device_number(number_text, &e.number)) {
            error_msg(Format("fatal error 1 TServoInformation.create (%s): invalid device number %s", path,
                             number_text));
            return;
        }
        e.name = ini.read_string(section, QStringLiteral("name"));
        e.i_nom_dev = read_current(ini, section, QStringLiteral("i_nom_dev"), k_default_i_nom);
        e.i_max_dev = read_current(ini, section, QStringLiteral("i_max_dev"), k_default_i_max);
        m_devices.push_back(e);
    }
}

void TServoInformation::set_basic_read(bool value)
{
    // Whichever value is passed, a simulated servo change ends here, and same_serial_num compares
    // the real number again.
    m_basic_read = value;
    m_simulated_change = false;
}

bool TServoInformation::same_serial_num(std::uint32_t serial) const
{
    return serial == m_serial_num && !m_simulated_change;
}

// Makes same_serial_num answer false even for the stored serial number, until set_basic_read is
// called.
void TServoInformation::changeservo()
{
    error_msg(QStringLiteral("TServoInformation.changeservo: simulated servo change!!"));
    m_simulated_change = true;
}

// The first entry with the device's number wins; a type that is not listed is shown by its
// hexadecimal number.
QString TServoInformation::get_device_name() const
{
    for (const rec_regler_neu& e : m_devices)
        if (e.number == m_device_type)
            return e.name;
    return Format("device 0x%x", m_device_type);
}

QString TServoInformation::get_revision_text() const
{
    // The upper 16 bits are the number before the dot: 0x0003000C gives 3.12.
    return Format("%d.%d", m_revision >> 16, m_revision & 0xFFFFu);
}

void TServoInformation::set_board_num(std::uint32_t mid, std::uint32_t lo)
{
    m_board_mid = mid;
    m_board_lo = lo;
}

QString TServoInformation::get_board_num_text() const { return Format("%u.%u", m_board_mid, m_board_lo); }

void TServoInformation::set_bootloader_version(std::uint32_t word)
{
    // Only bits 16 to 23 and 0 to 7 are kept: 0x00020005 gives 2 and 5.
    m_boot_hi = static_cast<int>((word >> 16) & 0xFFu);
    m_boot_lo = static_cast<int>(word & 0xFFu);
}

// Starts a walk and copies the first entry out. An empty list is reported and leaves the caller's
// entry unchanged.
bool TServoInformation::findfirst(rec_regler_neu& entry)
{
    if (m_devices.empty()) {
        error_msg(QStringLiteral("fatal error: TServoInformation.findfirst: empty servo list!"));
        return false;
    }
    m_cursor = 0;
    entry = m_devices.front();
    return true;
}

bool TServoInformation::findnext(rec_regler_neu& entry)
{
    if (m_cursor + 1 >= static_cast<int>(m_devices.size())) {
        // Parks the cursor behind the last entry, so further calls keep returning false until
        // findfirst starts again.
        m_cursor = static_cast<int>(m_devices.size());
        return false;
    }
    ++m_cursor;
    entry = m_devices[static_cast<std::size_t>(m_cursor)];
    return true;
}

// The entry is key and result at once: its name is searched for, and a match overwrites the whole
// record. Without a match it stays as it was. Upper and lower case count as different.
bool TServoInformation::find_by_name(rec_regler_neu& entry) const
{
    for (const rec_regler_neu& e : m_devices) {
        if (e.name == entry.name) {
            entry = e;
            return true;
        }
    }
    return false;
}

// Works like find_by_name, with the number as the key.
bool TServoInformation::find_by_number(rec_regler_neu& entry) const
{
    for (const rec_regler_neu& e : m_devices) {
        if (e.number == entry.number) {
            entry = e;
            return true;
        }
    }
    return false;
}

void TTechModInformation::set_type_code(std::uint32_t code)
{
    switch (code) {
    case 1:
        m_kind = kind_xm40;
        break;
    case 255:
        m_kind = kind_none;
        break;
    case 43741:
        m_kind = kind_profibus;
        break;
    default:
        m_kind = kind_unknown;
        break;
    }
}

QString TTechModInformation::get_kind_name() const
{
    switch (m_kind) {
    case kind_none:
        return QStringLiteral("--");
    case kind_xm40:
        return QStringLiteral("XM40");
    case kind_profibus:
        return QStringLiteral("Profibus");
    default:
        return QStringLiteral("??");
    }
}

}  // namespace tvx
