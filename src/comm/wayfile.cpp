#include "comm/wayfile.h"

#include "comm/wayprog.h"
#include "core/inifile.h"

#include <QFileInfo>
#include <QStringList>

#include <set>

namespace tvx {

namespace {

const QString k_main = QStringLiteral("main");
const QString k_program = QStringLiteral("program");

QString key_of(int line) { return QStringLiteral("line_%1").arg(line, 4, 10, QLatin1Char('0')); }

bool all_digits(const QString& s, bool hex)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        const char a = c.toLatin1();
        const bool ok = (a >= '0' && a <= '9') || (hex && ((a >= 'a' && a <= 'f') || (a >= 'A' && a <= 'F')));
        if (!ok)
            return false;
    }
    return true;
}

// Part `i` of a version text as a decimal number; false when it is missing or no number.
bool version_part(const QStringList& parts, int i, long long* v)
{
    if (i >= parts.size())
        return false;
    const QString p = parts[i].trimmed();
    if (!all_digits(p, false) || p.size() > 9)
        return false;
    *v = p.toLongLong();
    return true;
}

}  // namespace

QString way_file_version(const TSoftware_Information& firmware) { return firmware.get_version_string(); }

QString way_file_name(const QString& chosen)
{
    if (chosen.toUpper().contains(QLatin1String(".WAY")))
        return chosen;
    return chosen + QStringLiteral(".WAY");
}

bool write_way_file(const QString& path, const QString& version, const std::vector<std::uint32_t>& lines,
                    QString* error)
{
    IniFile f;
    f.write_string(k_main, QStringLiteral("course_program"), QStringLiteral("1"));
    f.write_string(k_main, QStringLiteral("version"), version);
    f.write_int(k_main, QStringLiteral("lines"), static_cast<qint64>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        f.write_string(k_program, key_of(static_cast<int>(i)),
                       QStringLiteral("0x") + QStringLiteral("%1").arg(lines[i], 8, 16, QLatin1Char('0')).toUpper());
    return f.save_as(path, error);
}

TWayFileContent read_way_file(const QString& path)
{
    TWayFileContent c;
    IniFile f;
    if (!QFileInfo(path).isFile() || !f.load(path)) {
        c.problem = TWayFileContent::Problem::unreadable;
        c.detail = path;
        return c;
    }
    if (f.read_string(k_main, QStringLiteral("course_program")).trimmed() != QLatin1String("1")) {
        c.problem = TWayFileContent::Problem::not_a_program;
        return c;
    }
    c.version = f.read_string(k_main, QStringLiteral("version"), QStringLiteral("0.0.0.0.0")).trimmed();
    if (c.version.isEmpty())
        c.version = QStringLiteral("0.0.0.0.0");
    const QString lines_text = f.read_string(k_main, QStringLiteral("lines"), QStringLiteral("0")).trimmed();
    const QStringList keys = f.keys(k_program);
    c.key_count = static_cast<int>(keys.size());
    if (!all_digits(lines_text, false) || lines_text.size() > 6) {
        // Not a count at all: it cannot coincide with the keys.
        c.lines = -1;
        c.problem = TWayFileContent::Problem::count_mismatch;
        c.detail = lines_text;
        return c;
    }
    c.lines = lines_text.toInt();
    if (c.lines != c.key_count) {
        c.problem = TWayFileContent::Problem::count_mismatch;
        return c;
    }
    std::vector<std::uint32_t> words(static_cast<std::size_t>(c.lines), 0);
    std::set<int> seen;
    for (const QString& key : keys) {
        const QString number = key.mid(5);
        if (!key.startsWith(QLatin1String("line_"), Qt::CaseInsensitive) || !all_digits(number, false) ||
            number.size() > 6) {
            c.problem = TWayFileContent::Problem::bad_key;
            c.detail = key;
            return c;
        }
        const QString value = f.read_string(k_program, key).trimmed();
        const QString digits = value.mid(2);
        if (!value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || digits.size() != 8 || !all_digits(digits, true) ||
            (digits.toUInt(nullptr, 16) & ~TWayProg::used_bits) != 0) {
            c.problem = TWayFileContent::Problem::bad_word;
            c.detail = key + QStringLiteral("=") + value;
            return c;
        }
        const int line = number.toInt();
        if (line >= c.lines || !seen.insert(line).second) {
            c.problem = TWayFileContent::Problem::bad_lines;
            c.detail = line >= c.lines ? QStringLiteral("%1: line %2 is not below lines=%3").arg(key).arg(line).arg(c.lines)
                                       : QStringLiteral("%1: line %2 appears twice").arg(key).arg(line);
            return c;
        }
        words[static_cast<std::size_t>(line)] = digits.toUInt(nullptr, 16);
    }
    c.words = std::move(words);
    return c;
}

bool way_version_newer(const QString& file_version, const TSoftware_Information& firmware, bool* ok)
{
    const QStringList parts = file_version.split(QLatin1Char('.'));
    *ok = true;
    const long long drive[4] = {firmware.get_step_hi(), firmware.get_step_lo(), firmware.get_main_hi(),
                                firmware.get_main_lo()};
    const int index[4] = {0, 1, 3, 4};  // the customer number (part 2) does not count
    for (int i = 0; i < 4; ++i) {
        long long v = 0;
        if (!version_part(parts, index[i], &v)) {
            *ok = false;
            return false;
        }
        if (v != drive[i])
            return v > drive[i];
    }
    return false;
}

}  // namespace tvx
