#pragma once
// A firmware file in Motorola S-record text, read and checked as a whole before any of it
// goes to the drive: every line a record of a known type with hex digits only, its byte
// count and its checksum right; a header first; data records of one address width only,
// with the end record of that width last; count records (if any) that agree. The lines are
// kept exactly as read (without line ends) for the boot loader.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tvx {

class TSRecordFile {
public:
    // Files above this size are refused (no firmware is that large).
    static constexpr qint64 max_size = 32 * 1024 * 1024;

    // Reads and checks the file; false with error() set when it is not a sound S-record file.
    bool load(const QString& path);
    // The same on bytes already read.
    bool parse(const QByteArray& bytes);

    const QStringList& lines() const { return m_lines; }
    int line_count() const { return static_cast<int>(m_lines.size()); }
    // SHA-256 of the file's bytes, lower-case hex.
    QString sha256() const { return m_sha256; }
    // Why the file was refused (line number and reason), for the log.
    QString error() const { return m_error; }
    int data_records() const { return m_data_records; }

    // The first line begins with "S0" (the quick test of the file choice).
    static bool starts_as_srecord(const QByteArray& bytes);

private:
    bool fail(int line, const QString& why);

    QStringList m_lines;
    QString m_sha256;
    QString m_error;
    int m_data_records = 0;
};

// True when the file's first line begins with the letter S and the digit 0.
bool is_srecord_file(const QString& path);

}  // namespace tvx
