#pragma once
// Ini-format files of the program ("kxe.ini", "logo.sys", "motor.ini", "oszi20.ini", ...).
// Sections and keys are matched without regard to case; comments, blank lines and the order
// of everything are kept when the file is written back, and every line that was read from the
// file and not changed is written back as the bytes it was read as (whatever its encoding),
// with the line end it had (CR LF, LF, or none on a last line); a changed line keeps its line
// end, a new line takes that of the line before it;
// reals are read with "." or ","; booleans are "1"/"0". Saving is atomic (see textfile.h).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tvx {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path);

    // Reads the file. A missing file gives an empty document and false (the path is kept,
    // so save() creates it).
    bool load(const QString& path);
    // Reads from text (for tests and embedded defaults).
    void load_text(const QString& text);
    bool save(QString* error = nullptr) const;
    // Saves; a failure is reported through `report` only the first time in a row for this
    // file (a full disk at exit gives one message, not one per group of keys written); a good
    // save lets the next failure be reported again. A file that holds the same bytes already
    // is not written.
    bool save_reported(const std::function<void(const QString& error)>& report) const;
    bool save_as(const QString& path, QString* error = nullptr) const;
    const QString& path() const { return m_path; }
    void set_path(const QString& path) { m_path = path; }
    QString to_text() const;  // CR LF lines

    bool section_exists(const QString& section) const;
    bool value_exists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString read_string(const QString& section, const QString& key, const QString& def = {}) const;
    // The value as the Windows profile reader gives it, for files written for that reader
    // (the motor database): blanks and tabs around it trimmed, then one pair of matching
    // quotes around it removed. A missing key gives the default.
    QString read_profile_string(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    qint64 read_int(const QString& section, const QString& key, qint64 def = 0) const;
    bool read_bool(const QString& section, const QString& key, bool def = false) const;
    double read_float(const QString& section, const QString& key, double def = 0.0) const;

    void write_string(const QString& section, const QString& key, const QString& value);
    void write_int(const QString& section, const QString& key, qint64 value);
    void write_bool(const QString& section, const QString& key, bool value);
    // Written with the decimal separator of the default locale.
    void write_float(const QString& section, const QString& key, double value);

    void erase_section(const QString& section);
    void delete_key(const QString& section, const QString& key);

    bool is_modified() const { return m_modified; }

private:
    struct Line {
        QString text;      // the raw line for comments and blanks; key for entries
        QString value;
        enum Kind { other, section, entry } kind = other;
        std::optional<QByteArray> bytes;  // as read from the file, until the line changes
        std::optional<QByteArray> end;    // its line end as read; none for a new line
    };
    struct Section {
        QString name;          // as written; empty for lines before the first section
        std::vector<Line> lines;
        std::optional<QByteArray> header_bytes;  // the header line as read from the file
        std::optional<QByteArray> header_end;
    };
    void clear_document();
    void add_line(const QString& raw, const std::optional<QByteArray>& bytes,
                  const std::optional<QByteArray>& end = std::nullopt);
    QByteArray to_bytes() const;
    Section* find_section(const QString& name);
    const Section* find_section(const QString& name) const;
    const Line* find_entry(const QString& section, const QString& key) const;

    QString m_path;
    std::vector<Section> m_sections;
    bool m_modified = false;
};

// Parses the number syntax of the data files: optional sign, decimal digits, or hexadecimal
// digits after "$" or "0x". False when the text is not such a number.
bool parse_data_number(const QString& text, qint64* value);
// Reads a real with "." or "," as decimal separator.
bool parse_real(const QString& text, double* value);

}  // namespace tvx
