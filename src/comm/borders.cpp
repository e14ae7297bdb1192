/*
 * Keeps lower and upper limits by object name and stores them in a text file with one section per
 * firmware version. borders_exist finds a section and fills the list that get_border and apply_to
 * use. For writing, set_border collects the pairs and write_borders appends them under the version
 * stored by set_version, which therefore has to be called first. Both directions share m_list and
 * the header format of section_name. A section that is missing on reading or already present on
 * writing gives false without a message.
 */
#include "comm/borders.h"

#include "comm/commblock.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace tvx {

namespace {

// Accepts both cases and gives 0 to 15, so 'c' is 12; -1 marks any other character and makes
// parse_side reject the line.
int hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// At most 8 hexadecimal characters after the first "=" (longer values are cut, as the
// writer never writes more), taken as a signed 32-bit pattern.
bool parse_side(const QString& line, const char* prefix, QString* name, std::int32_t* value)
{
    if (!line.startsWith(QLatin1String(prefix)))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    // The fourth character (normally "_") is skipped; the name after it may be empty, as long
    // as both lines of the pair give the same one.
    if (eq < 4)
        return false;
    *name = line.mid(4, eq - 4);
    const QString text = line.mid(eq + 1, 8);
    if (text.isEmpty())
        return false;
    std::uint32_t v = 0;
    for (const QChar c : text) {
        const int d = hex_digit(c);
        if (d < 0)
            return false;
        // Each digit shifts the value by four bits, so eight digits just fill the 32. "FFFFFF9C"
        // becomes -100 after the cast below.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *value = static_cast<std::int32_t>(v);
    return true;
}

// A blank line or one with a single character closes a section, which is why write_borders puts a
// line with a space before the header.
bool ends_section(const QString& line) { return line.trimmed().size() < 2; }

}  // namespace

T_borders::T_borders(const QString& file_name) : m_file_name(file_name) {}

QString T_borders::section_name(std::uint16_t step_hi, std::uint16_t step_lo, std::uint32_t custom,
                                std::uint16_t main_hi, std::uint16_t main_lo)
{
    // Fixed widths and upper-case digits matter because headers are compared as whole lines: 1, 2,
    // 3, 4, 5 gives [0001_0002_00000003_0004_0005].
    return Format("[%04X_%04X_%08X_%04X_%04X]", step_hi, step_lo, custom, main_hi, main_lo);
}

QString T_borders::section_name(const TSoftware_Information& v)
{
    return section_name(v.get_step_hi(), v.get_step_lo(), v.get_custom(), v.get_main_hi(), v.get_main_lo());
}

// Takes the lines strictly as min, then max, with the same name, and leaves the record untouched
// if that fails.
bool T_borders::parse_pair(const QString& min_line, const QString& max_line, T_border_record& record)
{
    QString min_name, max_name;
    std::int32_t lo = 0, hi = 0;
    if (!parse_side(min_line, "min", &min_name, &lo) || !parse_side(max_line, "max", &max_name, &hi))
        return false;
    if (min_name != max_name)
        return false;
    record.name = min_name;
    record.min = lo;
    record.max = hi;
    return true;
}

// Parses into a local list and replaces m_list only once the section is through. If the file
// cannot be read or has no such section, m_list keeps its former content; a format error empties
// it. A section without pairs counts as found.
bool T_borders::borders_exist(const TSoftware_Information& version)
{
    if (!QFileInfo(m_file_name).isFile()) {
        error_msg(QStringLiteral("fatal error T_Borders.borders_exist: File not found!"));
        return false;
    }
    QString error;
    if (!read_text_lines(m_file_name, &m_lines, &error)) {
        error_msg(QStringLiteral("fatal error T_Borders.borders_exist: ") + error);
        return false;
    }
    const QString header = section_name(version);
    const qsizetype at = m_lines.indexOf(header);  // whole line, exact case
    if (at < 0)
        return false;

    std::vector<T_border_record> list;
    int dropped = 0;
    qsizetype i = at + 1;
    bool ok = true;
    while (i < m_lines.size()) {
        if (ends_section(m_lines[i]))
            break;
        if (i + 1 >= m_lines.size()) {
            error_msg(QStringLiteral("fatal error: T_Borders.borders_exist: unexpected end 2"));
            ok = false;
            break;
        }
        T_border_record rec;
        if (!parse_pair(m_lines[i], m_lines[i + 1], rec)) {
            error_msg(QStringLiteral("fatal error: T_Borders.borders_exist: format error readin"));
            ok = false;
            break;
        }
        if (static_cast<int>(list.size()) < k_capacity)
            list.push_back(rec);
        else
            ++dropped;  // the rest is still checked, and reported once below
        i += 2;
    }
    if (!ok) {
        // A half-read section must not pass for the firmware's limits.
        m_list.clear();
        return false;
    }
    m_list = std::move(list);
    if (dropped > 0)
        error_msg(Format("List overflow in T_Borders.borders_exist! (see source code)\n"
                         "%d limit pairs of section %s were not stored.",
                         dropped, header));
    return true;
}

void T_borders::set_version(const TSoftware_Information& v)
{
    m_step_hi = v.get_step_hi();
    m_step_lo = v.get_step_lo();
    m_custom = v.get_custom();
    m_main_hi = v.get_main_hi();
    m_main_lo = v.get_main_lo();
}

void T_borders::clear()
{
    m_list.clear();
    m_dropped = 0;
    m_read_failed = false;
}

// The first record with the name wins. Without a match, min and max stay as they were and the user
// gets a message.
bool T_borders::get_border(const QString& name, std::int32_t& min, std::int32_t& max) const
{
    for (const T_border_record& r : m_list) {
        if (r.name == name) {
            min = r.min;
            max = r.max;
            return true;
        }
    }
    error_msg(QStringLiteral("T_Borders.get_border: Object not found, name = ") + name);
    return false;
}

void T_borders::apply_to(TCommblock& block) const
{
    tCommObject obj;
    if (!block.get_first_borderobj(obj))
        return;
    // The first object is already in obj, so the loop asks for the next one at its end. Objects
    // for which get_border gives false are passed over.
    do {
        if (get_border(obj)) {
            block.write_border(obj, false);
            block.write_border(obj, true);
        }
    } while (block.get_next_borderobj(obj));
}

// A pair beyond k_capacity is only counted, and that count later keeps write_borders from saving
// an incomplete section.
bool T_borders::set_border(const QString& name, std::int32_t min, std::int32_t max)
{
    if (static_cast<int>(m_list.size()) >= k_capacity) {
        ++m_dropped;
        return false;
    }
    m_list.push_back(T_border_record{name, min, max});
    return true;
}

// Rebuilds the whole file in memory, the old bytes first and the new section last, and hands it to
// write_file_atomic in one piece.
bool T_borders::write_borders()
{
    const QString header = section_name(m_step_hi, m_step_lo, m_custom, m_main_hi, m_main_lo);
    if (m_dropped > 0) {
        error_msg(Format("List overflow in T_Borders.set_border! (see source code)\n"
                         "%d limit pairs were not stored; section %s is not saved.",
                         m_dropped, header));
        return false;
    }
    if (m_read_failed || m_list.empty())
        return false;

    QByteArray bytes;
    if (QFileInfo::exists(m_file_name)) {
        QFile f(m_file_name);
        // An existing file that cannot be opened stops the write; going on with empty bytes would
        // replace its other sections.
        if (!f.open(QIODevice::ReadOnly)) {
            error_msg(own_text(own::file_not_read).arg(m_file_name, f.errorString()));
            return false;
        }
        bytes = f.readAll();
        if (split_text_lines(bytes).contains(header))
            return false;  // a section is never written twice
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += "\r\n";  // the blank line must start a line of its own
    }
    QStringList add;
    add << QStringLiteral(" ") << header;
    for (const T_border_record& r : m_list) {
        // The cast writes a negative limit as its bit pattern, -1 as FFFFFFFF, which parse_side
        // turns back into -1.
        add << Format("min_%s=%08X", r.name, static_cast<std::uint32_t>(r.min));
        add << Format("max_%s=%08X", r.name, static_cast<std::uint32_t>(r.max));
    }
    for (const QString& l : add)
        bytes += encode_cp1252(l) + "\r\n";
    QString error;
    if (!write_file_atomic(m_file_name, bytes, &error)) {
        error_msg(own_text(own::file_not_written).arg(m_file_name, error));
        return false;
    }
    return true;
}

}  // namespace tvx
