/*
 * Keeps an INI file in memory as sections of lines, so that values can be read and changed while
 * comments, blank lines and untouched bytes survive a save. Loading splits the input and passes it
 * line by line to add_line, which files each line under the latest section header. Reads go
 * through find_entry, typed writes through write_string, and saving joins everything again in
 * to_bytes. The first element of m_sections has no name and holds the lines ahead of the first
 * header; lookups start at index 1 and so never reach it.
 */
#include "core/inifile.h"

#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace tvx {

// Accepts a decimal or hexadecimal whole number with an optional sign ahead of the prefix: "-$1F"
// gives -31 and "0x10" gives 16. On failure *value is left untouched, so callers must test the
// result.
bool parse_data_number(const QString& text, qint64* value)
{
    QString t = text.trimmed();
    bool neg = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        neg = t[0] == QLatin1Char('-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    // The digits are checked here because toULongLong is more lenient: it would take a second sign
    // or, in base 16, another "0x" after the "$".
    for (QChar c : t) {
        const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                   : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return false;
    }
    bool ok = false;
    const qulonglong mag = t.toULongLong(&ok, base);
    // The magnitude is limited to the largest qint64 for both signs, so the negation cannot
    // overflow; the smallest qint64, -9223372036854775808, is therefore refused.
    if (!ok || mag > 0x7FFFFFFFFFFFFFFFULL)
        return false;
    *value = neg ? -static_cast<qint64>(mag) : static_cast<qint64>(mag);
    return true;
}

// Takes a comma or a point as decimal separator, whatever the system locale: "3,5" and "3.5" both
// give 3.5. Thousands separators are not understood: "1.234,5" becomes "1.234.5" and fails. *value
// is set only on success.
bool parse_real(const QString& text, double* value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return false;
    *value = d;
    return true;
}

IniFile::IniFile(const QString& path) { load(path); }

// Replaces the whole document even when reading fails; the path is kept in either case, so a later
// save goes to it.
bool IniFile::load(const QString& path)
{
    // Line by line as bytes, so that lines the program does not change go back unchanged,
    // even those in an encoding the writer could not reproduce.
    QList<QByteArray> lines;
    QList<QByteArray> ends;
    const bool ok = read_raw_lines(path, &lines, nullptr, &ends);
    clear_document();
    for (qsizetype i = 0; i < lines.size(); ++i)
        add_line(decode_text_line(lines[i]), lines[i], i < ends.size() ? std::optional(ends[i]) : std::nullopt);
    m_path = path;
    return ok;
}

// Puts back the unnamed first section at once, because add_line appends to the last section and
// needs one to exist.
void IniFile::clear_document()
{
    m_sections.clear();
    m_sections.push_back(Section{});
    m_modified = false;
}

// Lines from text carry no original bytes or line ends, so to_bytes encodes them anew and ends
// them with CR LF. The path stays as it was.
void IniFile::load_text(const QString& text)
{
    clear_document();
    if (text.isEmpty())
        return;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& raw : normalised.split(QLatin1Char('\n')))
        add_line(raw, std::nullopt);
    // A trailing empty line comes from the final line end, not from the file's content.
    auto& last = m_sections.back().lines;
    if (!last.empty() && last.back().kind == Line::other && last.back().text.isEmpty())
        last.pop_back();
}

// Sorts one line into header, entry or other. The bytes and line end travel with it, so to_bytes
// can return it unchanged.
void IniFile::add_line(const QString& raw, const std::optional<QByteArray>& bytes,
                       const std::optional<QByteArray>& end)
{
    const QString t = raw.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
        Section s;
        // The name ends at the first "]": "[ Main ] x" gives "Main", and the rest survives only in
        // header_bytes.
        s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        s.header_bytes = bytes;
        s.header_end = end;
        m_sections.push_back(s);
        return;
    }
    Line l;
    const qsizetype eq = raw.indexOf(QLatin1Char('='));
    // The "=" must not be the first character, so "=5" is kept as plain text. Only the first "="
    // splits: "a=b=c" gives key "a" and value "b=c".
    if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#')) && eq > 0) {
        l.kind = Line::entry;
        l.text = raw.left(eq).trimmed();
        // Blanks around the value are kept; read_string hands them out as they are, while
        // read_profile_string strips them.
        l.value = raw.mid(eq + 1);
    } else {
        l.text = raw;
    }
    l.bytes = bytes;
    l.end = end;
    m_sections.back().lines.push_back(l);
}

// Gathers the output lines first and settles their line ends in a second pass, since a line's end
// can depend on its neighbours. Original bytes win over the parsed text, so whoever changes a line
// must reset its bytes or the change is not written.
QByteArray IniFile::to_bytes() const
{
    struct OutLine {
        QByteArray text;
        std::optional<QByteArray> end;
    };
    std::vector<OutLine> lines;
    for (const Section& s : m_sections) {
        if (&s != &m_sections.front())
            lines.push_back({s.header_bytes ? *s.header_bytes : encode_cp1252(QLatin1Char('[') + s.name + QLatin1Char(']')),
                             s.header_end});
        for (const Line& l : s.lines)
            lines.push_back({l.bytes ? *l.bytes
                                     : encode_cp1252(l.kind == Line::entry ? l.text + QLatin1Char('=') + l.value : l.text),
                             l.end});
    }
    // A line written anew takes the line end of the line before it (at the top, the file's
    // first one; CR LF in a file that has none). A file whose last line had no line end keeps
    // it so when lines are added after it: only the line end between them is new.
    QByteArray end = QByteArrayLiteral("\r\n");
    for (const OutLine& l : lines)
        if (l.end && !l.end->isEmpty()) {
            end = *l.end;
            break;
        }
    bool open_end = false;
    QByteArray out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        OutLine& l = lines[i];
        if (!l.end) {
            l.end = end;
        } else if (l.end->isEmpty()) {
            // An empty end is right only on the last line. With "A" CR LF, "B" without an end and
            // a new "C", B takes CR LF, C first gets CR LF too, and open_end then strips it from
            // C.
            if (i + 1 < lines.size()) {
                l.end = end;
                open_end = true;
            }
        } else {
            end = *l.end;
        }
    }
    if (open_end)
        lines.back().end = QByteArray();
    for (const OutLine& l : lines)
        out += l.text + *l.end;
    return out;
}

// Built from the parsed text alone, with CR LF after every line, so it can differ from to_bytes in
// header spacing, blanks around keys and line ends.
QString IniFile::to_text() const
{
    QString out;
    for (const Section& s : m_sections) {
        if (&s != &m_sections.front())
            out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Line& l : s.lines) {
            if (l.kind == Line::entry)
                out += l.text + QLatin1Char('=') + l.value;
            else
                out += l.text;
            out += QLatin1String("\r\n");
        }
    }
    return out;
}

bool IniFile::save(QString* error) const { return save_as(m_path, error); }

// Reports a failing file once and stays quiet until a save of it succeeds or its content is found
// to match; the next failure is then reported again. The return value still tells of each failure.
bool IniFile::save_reported(const std::function<void(const QString& error)>& report) const
{
    // The files whose last save failed and was reported.
    static QSet<QString> failed;
    // The absolute path is the key, so objects that name the same file by relative and absolute
    // path share one entry.
    const QString key = QFileInfo(m_path).absoluteFilePath();
    // A file that already holds these bytes is not written again: nothing changed, and a full
    // disk must not turn every unchanged save into a complaint.
    if (QFile file(m_path); file.open(QIODevice::ReadOnly) && file.readAll() == to_bytes()) {
        failed.remove(key);
        return true;
    }
    QString error;
    if (save(&error)) {
        failed.remove(key);
        return true;
    }
    if (!failed.contains(key)) {
        failed.insert(key);
        if (report)
            report(error);
    }
    return false;
}

bool IniFile::save_as(const QString& path, QString* error) const
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    return write_file_atomic(path, to_bytes(), error);
}

// Case is ignored and the first match wins, so with two sections of one name only the earlier is
// read or written. The pointer is valid only until m_sections changes.
IniFile::Section* IniFile::find_section(const QString& name)
{
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    return nullptr;
}

const IniFile::Section* IniFile::find_section(const QString& name) const
{
    // The non-const overload only searches, so casting const away changes nothing here.
    return const_cast<IniFile*>(this)->find_section(name);
}

const IniFile::Line* IniFile::find_entry(const QString& section, const QString& key) const
{
    const Section* s = find_section(section);
    if (!s)
        return nullptr;
    for (const Line& l : s->lines)
        if (l.kind == Line::entry && l.text.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool IniFile::section_exists(const QString& section) const { return find_section(section) != nullptr; }

bool IniFile::value_exists(const QString& section, const QString& key) const { return find_entry(section, key) != nullptr; }

QStringList IniFile::sections() const
{
    QStringList out;
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        out << m_sections[i].name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find_section(section))
        for (const Line& l : s->lines)
            if (l.kind == Line::entry)
                out << l.text;
    return out;
}

QString IniFile::read_string(const QString& section, const QString& key, const QString& def) const
{
    const Line* l = find_entry(section, key);
    return l ? l->value : def;
}

// Strips blanks and tabs, then one pair of matching quotes; blanks inside the quotes stay. A lone
// quote is left alone, hence the size test.
QString IniFile::read_profile_string(const QString& section, const QString& key, const QString& def) const
{
    const Line* l = find_entry(section, key);
    if (!l)
        return def;
    QStringView v(l->value);
    while (!v.isEmpty() && (v.front() == QLatin1Char(' ') || v.front() == QLatin1Char('\t')))
        v = v.mid(1);
    while (!v.isEmpty() && (v.back() == QLatin1Char(' ') || v.back() == QLatin1Char('\t')))
        v.chop(1);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

// A missing key and an unreadable value both give def, so the caller cannot tell them apart.
qint64 IniFile::read_int(const QString& section, const QString& key, qint64 def) const
{
    const Line* l = find_entry(section, key);
    qint64 v;
    if (l && parse_data_number(l->value, &v))
        return v;
    return def;
}

// Only numbers count: "2" is true, "0" is false, and a word such as "true" gives def.
bool IniFile::read_bool(const QString& section, const QString& key, bool def) const
{
    const Line* l = find_entry(section, key);
    qint64 v;
    if (l && parse_data_number(l->value, &v))
        return v != 0;
    return def;
}

double IniFile::read_float(const QString& section, const QString& key, double def) const
{
    const Line* l = find_entry(section, key);
    double v;
    if (l && parse_real(l->value, &v))
        return v;
    return def;
}

void IniFile::write_string(const QString& section, const QString& key, const QString& value)
{
    // Line breaks would turn one value into several lines of the file.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The unnamed section must come first. Without it a new section would land at index 0, where
    // find_section does not look and to_bytes writes no header.
    if (m_sections.empty())
        m_sections.push_back(Section{});
    Section* s = find_section(section);
    if (!s) {
        m_sections.push_back(Section{section, {}, std::nullopt, std::nullopt});
        // The pointer is taken after push_back, which may move the sections in memory.
        s = &m_sections.back();
    }
    for (Line& l : s->lines)
        if (l.kind == Line::entry && l.text.compare(key, Qt::CaseInsensitive) == 0) {
            // An equal value leaves the line's bytes and m_modified alone. A changed one drops the
            // bytes but keeps the line end and the key's existing spelling.
            if (l.value != v) {
                l.value = v;
                l.bytes.reset();
                m_modified = true;
            }
            return;
        }
    Line l;
    l.kind = Line::entry;
    l.text = key;
    l.value = v;
    // New keys go after the last entry, ahead of trailing blank lines.
    auto it = s->lines.end();
    while (it != s->lines.begin() && (it - 1)->kind == Line::other && (it - 1)->text.trimmed().isEmpty())
        --it;
    s->lines.insert(it, l);
    m_modified = true;
}

void IniFile::write_int(const QString& section, const QString& key, qint64 value)
{
    write_string(section, key, QString::number(value));
}

void IniFile::write_bool(const QString& section, const QString& key, bool value)
{
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::write_float(const QString& section, const QString& key, double value)
{
    write_string(section, key, QLocale().toString(value, 'g', 15).remove(QLocale().groupSeparator()));
}

// Removes the first section of that name with all its lines, comments included; a later one of the
// same name then becomes the one that is found.
void IniFile::erase_section(const QString& section)
{
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.erase(m_sections.begin() + static_cast<long>(i));
            m_modified = true;
            return;
        }
}

void IniFile::delete_key(const QString& section, const QString& key)
{
    Section* s = find_section(section);
    if (!s)
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
        if (it->kind == Line::entry && it->text.compare(key, Qt::CaseInsensitive) == 0) {
            s->lines.erase(it);
            m_modified = true;
            // Leaves at once, since erase has made the iterator invalid; a second entry with the
            // same key stays and becomes the visible one.
            return;
        }
}

}  // namespace tvx
