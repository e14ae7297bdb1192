/*
 * Stores a course program as ini text, reads it back with checks, and compares the version in it
 * with the drive's. write_way_file numbers the words by their position. read_way_file tests the
 * marker, then the line count, then each key with its value, and returns at the first problem with
 * its kind and mostly a text for the user. The words are handed over only after the last key has
 * passed, so a refused file leaves them empty. The version is not judged while reading:
 * way_version_newer does that on the text that read_way_file returned.
 */
#include "comm/wayfile.h"

#include "comm/wayprog.h"
#include "core/gettext.h"
#include "core/inifile.h"

#include <QFileInfo>
#include <QStringList>

#include <set>

namespace tvx {

namespace {

const QString k_main = QStringLiteral("main");
const QString k_program = QStringLiteral("program");

// Why a file was refused.
const OwnText k_no_course_program{"Der Eintrag course_program=1 in [main] fehlt.",
                                  "The entry course_program=1 in [main] is missing.",
                                  "L'entrée course_program=1 de [main] manque."};
const OwnText k_lines_missing{"Der Eintrag lines in [main] fehlt: die Datei ist unvollständig.",
                              "The entry lines in [main] is missing: the file is incomplete.",
                              "L'entrée lines de [main] manque : le fichier est incomplet."};
const OwnText k_no_lines{"Die Datei enthält keine Wegprogrammzeile (lines=0): sie ist unvollständig.",
                         "The file holds no course program line (lines=0): it is incomplete.",
                         "Le fichier ne contient aucune ligne de programme de déplacement (lines=0) : il est incomplet."};
const OwnText k_not_a_number{"%1: keine Zahl", "%1: not a number", "%1 : pas un nombre"};
const OwnText k_not_a_version{"%1: keine Versionsnummer", "%1: not a version number", "%1 : pas un numéro de version"};
const OwnText k_bad_key{"%1: nicht \"line_\" und eine Zeilennummer", "%1: not \"line_\" and a line number",
                        "%1 : pas « line_ » suivi d'un numéro de ligne"};
const OwnText k_bad_word{"%1: nicht \"0x\" und acht Hexadezimalziffern", "%1: not \"0x\" and eight hexadecimal digits",
                         "%1 : pas « 0x » suivi de huit chiffres hexadécimaux"};
const OwnText k_unused_bits{"%1: setzt Bits, die eine Programmzeile nicht hat (24 bis 31)",
                            "%1: sets bits that a program line does not have (24 to 31)",
                            "%1 : met des bits qu'une ligne de programme n'a pas (24 à 31)"};
const OwnText k_line_too_high{"%1: Zeile %2 liegt nicht unter lines=%3", "%1: line %2 is not below lines=%3",
                              "%1 : la ligne %2 n'est pas inférieure à lines=%3"};
const OwnText k_line_twice{"%1: Zeile %2 steht zweimal in der Datei", "%1: line %2 appears twice",
                           "%1 : la ligne %2 figure deux fois"};

// An entry of the file as a message quotes it: a value of any length must not make a box
// wider than the screen, so it is cut.
QString shown(const QString& entry)
{
    constexpr qsizetype k_longest = 60;
    if (entry.size() <= k_longest)
        return entry;
    return entry.left(k_longest) + QChar(0x2026);
}

QString key_of(int line) { return QStringLiteral("line_%1").arg(line, 4, 10, QLatin1Char('0')); }

bool all_digits(const QString& s, bool hex)
{
    // An empty text is no number, so callers need no test of their own for a missing value.
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        // A character outside Latin-1 becomes 0 here and is refused, so digits of other scripts do
        // not pass.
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
    // At most nine digits, so the conversion cannot overflow.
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
    // The count must match the keys written below, or read_way_file refuses the file. An empty
    // program gives lines=0 without keys, which reading reports as no_lines.
    f.write_int(k_main, QStringLiteral("lines"), static_cast<qint64>(lines.size()));
    // Only the digits are turned to upper case; the 0x in front stays lower case.
    for (std::size_t i = 0; i < lines.size(); ++i)
        f.write_string(k_program, key_of(static_cast<int>(i)),
                       QStringLiteral("0x") + QStringLiteral("%1").arg(lines[i], 8, 16, QLatin1Char('0')).toUpper());
    return f.save_as(path, error);
}

TWayFileContent read_way_file(const QString& path)
{
    TWayFileContent c;
    IniFile f;
    // A folder or a missing path is turned away here, before IniFile is asked to load it.
    if (!QFileInfo(path).isFile() || !f.load(path)) {
        c.problem = TWayFileContent::Problem::unreadable;
        c.detail = path;
        return c;
    }
    const QString marker = QStringLiteral("course_program");
    if (f.read_string(k_main, marker).trimmed() != QLatin1String("1")) {
        c.problem = TWayFileContent::Problem::not_a_program;
        // A wrong marker is quoted as it stands in the file; a missing one has nothing to quote
        // and gets its own text.
        c.detail = f.value_exists(k_main, marker) ? shown(marker + QLatin1Char('=') + f.read_string(k_main, marker))
                                              : own_text(k_no_course_program);
        return c;
    }
    c.version = f.read_string(k_main, QStringLiteral("version"), QStringLiteral("0.0.0.0.0")).trimmed();
    // The default above serves a missing entry, this one an entry without a value. Five parts are
    // needed because way_version_newer reads up to the fifth.
    if (c.version.isEmpty())
        c.version = QStringLiteral("0.0.0.0.0");
    const QStringList keys = f.keys(k_program);
    c.key_count = static_cast<int>(keys.size());
    // A missing entry counts as 0: without keys that ends in no_lines, with keys in
    // count_mismatch.
    const QString lines_text = f.read_string(k_main, QStringLiteral("lines"), QStringLiteral("0")).trimmed();
    if (!all_digits(lines_text, false) || lines_text.size() > 6) {
        // Not a count at all: it cannot coincide with the keys.
        c.lines = -1;
        c.problem = TWayFileContent::Problem::count_mismatch;
        c.detail = own_text(k_not_a_number).arg(shown(QStringLiteral("lines=") + lines_text));
        return c;
    }
    c.lines = lines_text.toInt();
    // A file that ends before its count of lines, or says it has none, holds no program: taking
    // it would load nothing and say nothing of why.
    if (c.lines == 0 && c.key_count == 0) {
        c.problem = TWayFileContent::Problem::no_lines;
        c.detail = own_text(f.value_exists(k_main, QStringLiteral("lines")) ? k_no_lines : k_lines_missing);
        return c;
    }
    // No detail is set here; lines and key_count carry the facts for the message.
    if (c.lines != c.key_count) {
        c.problem = TWayFileContent::Problem::count_mismatch;
        return c;
    }
    // From here the number of keys equals lines. If each key is below lines and none repeats,
    // every word gets filled, so gaps need no check of their own: with lines=3, the keys 0, 1, 3
    // fail on 3, and 0, 1, 1 fail on the repeat.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(c.lines), 0);
    std::set<int> seen;
    for (const QString& key : keys) {
        // Cutting before the prefix is tested does no harm: for a key shorter than five characters
        // mid gives an empty text, which all_digits refuses.
        const QString number = key.mid(5);
        if (!key.startsWith(QLatin1String("line_"), Qt::CaseInsensitive) || !all_digits(number, false) ||
            number.size() > 6) {
            c.problem = TWayFileContent::Problem::bad_key;
            c.detail = own_text(k_bad_key).arg(shown(key));
            return c;
        }
        const QString value = f.read_string(k_program, key).trimmed();
        const QString digits = value.mid(2);
        const bool written = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && digits.size() == 8 &&
                             all_digits(digits, true);
        // The bits are looked at only when the form is right, and written then picks the message:
        // 0x01000000 is well formed but sets bit 24.
        if (!written || (digits.toUInt(nullptr, 16) & ~TWayProg::used_bits) != 0) {
            c.problem = TWayFileContent::Problem::bad_word;
            c.detail = own_text(written ? k_unused_bits : k_bad_word).arg(shown(key + QLatin1Char('=') + value));
            return c;
        }
        const int line = number.toInt();
        // The range test comes first, so only lines in range enter the set. Numbers are compared,
        // not key texts: line_1 and line_0001 are the same line.
        if (line >= c.lines || !seen.insert(line).second) {
            c.problem = TWayFileContent::Problem::bad_lines;
            c.detail = line >= c.lines ? own_text(k_line_too_high).arg(key).arg(line).arg(c.lines)
                                       : own_text(k_line_twice).arg(key).arg(line);
            return c;
        }
        words[static_cast<std::size_t>(line)] = digits.toUInt(nullptr, 16);
    }
    c.words = std::move(words);
    return c;
}

bool way_version_newer(const QString& file_version, const TSoftware_Information& firmware, bool* ok, QString* why)
{
    const QStringList parts = file_version.split(QLatin1Char('.'));
    *ok = true;
    const long long drive[4] = {firmware.get_step_hi(), firmware.get_step_lo(), firmware.get_main_hi(),
                                firmware.get_main_lo()};
    const int index[4] = {0, 1, 3, 4};  // the customer number (part 2) does not count
    // The first differing part decides, and later parts are not even parsed. File 2.1.5.3.1
    // against step 2.1 and main 3.0: 2, 1 and 3 are equal, the 5 is skipped, and 1 > 0 makes the
    // file newer. Equal versions give false.
    for (int i = 0; i < 4; ++i) {
        long long v = 0;
        if (!version_part(parts, index[i], &v)) {
            *ok = false;
            if (why)
                *why = own_text(k_not_a_version).arg(shown(QStringLiteral("version=") + file_version));
            // The same result as for a file that is not newer, so the caller has to look at ok
            // first.
            return false;
        }
        if (v != drive[i])
            return v > drive[i];
    }
    return false;
}

}  // namespace tvx
