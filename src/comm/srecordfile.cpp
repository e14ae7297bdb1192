/*
 * Checks an S-record text in one pass and keeps its lines. load caps the size and hands the bytes
 * to parse, which hashes them, splits them at line feeds and tests each line for form, then byte
 * count and checksum, then its place in the file. The place rules rest on three locals carried
 * through the loop: the data type seen, the count record's value and whether the end came. A
 * refusal in parse goes through fail, which sets the error and returns false. Lines accepted
 * before a refusal stay in m_lines, so lines() stands for a whole file only after a true result.
 */
#include "comm/srecordfile.h"

#include <QCryptographicHash>
#include <QFile>

namespace tvx {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Address bytes of each record type; -1 for an unknown type.
int address_bytes(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 5:
    case 9: return 2;
    case 2:
    case 6:
    case 8: return 3;
    case 3:
    case 7: return 4;
    default: return -1;
    }
}

// The end record that closes data records of a type.
int end_type_for(int data_type) { return 10 - data_type; }

}  // namespace

bool TSRecordFile::fail(int line, const QString& why)
{
    m_error = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
}

bool TSRecordFile::starts_as_srecord(const QByteArray& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'S' && bytes[1] == '0';
}

bool TSRecordFile::load(const QString& path)
{
    // Cleared here as well, since a failed open or an oversized file returns before parse could
    // drop an earlier file's lines and hash.
    m_lines.clear();
    m_sha256.clear();
    m_error.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the file: ") + f.errorString();
        return false;
    }
    if (f.size() > max_size) {
        m_error = QStringLiteral("file too large");
        return false;
    }
    // One byte above the limit is asked for, so a file that grew after the size test is still
    // noticed without reading all of it.
    const QByteArray bytes = f.read(max_size + 1);
    if (bytes.size() > max_size) {
        m_error = QStringLiteral("file too large");
        return false;
    }
    return parse(bytes);
}

bool TSRecordFile::parse(const QByteArray& bytes)
{
    m_lines.clear();
    m_error.clear();
    m_data_records = 0;
    m_sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // Empty input splits into one empty piece, which is removed below and then reported as an
    // empty file. Only one trailing piece goes, so a blank line after the end record still fails.
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();  // the line end of the last line
    if (raw.isEmpty())
        return fail(1, QStringLiteral("empty file"));

    int data_type = 0;       // 1, 2 or 3 once a data record or an end record was seen
    bool ended = false;
    int counted = -1;        // value of a count record
    for (int i = 0; i < raw.size(); ++i) {
        const int n = i + 1;
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (ended)
            return fail(n, QStringLiteral("record after the end record"));
        // Four characters are the S, the type and the two count digits, so rec holds at least the
        // byte rec[0] read below.
        if (line.size() < 4 || line[0] != 'S')
            return fail(n, QStringLiteral("not an S-record"));
        const int type = line[1] - '0';
        if (line[1] < '0' || line[1] > '9' || type == 4 || address_bytes(type) < 0)
            return fail(n, QStringLiteral("unknown record type"));
        if ((line.size() - 2) % 2 != 0)
            return fail(n, QStringLiteral("odd number of hex digits"));
        QByteArray rec;
        for (int k = 2; k < line.size(); k += 2) {
            const int hi = hex_value(line[k]);
            const int lo = hex_value(line[k + 1]);
            if (hi < 0 || lo < 0)
                return fail(n, QStringLiteral("not a hex digit"));
            rec.append(static_cast<char>(hi * 16 + lo));
        }
        // The count covers the bytes after itself. S9030000FC gives 03 00 00 FC: count 3 fits the
        // size 4, the sum without the checksum is 3, and its inverted low byte is FC, as the last
        // byte says.
        const int count = static_cast<unsigned char>(rec[0]);
        if (count != rec.size() - 1)
            return fail(n, QStringLiteral("byte count %1 does not fit the record").arg(count));
        const int abytes = address_bytes(type);
        if (count < abytes + 1)
            return fail(n, QStringLiteral("record too short"));
        unsigned sum = 0;
        for (int k = 0; k < rec.size() - 1; ++k)
            sum += static_cast<unsigned char>(rec[k]);
        if (static_cast<unsigned char>(~sum & 0xFF) != static_cast<unsigned char>(rec.back()))
            return fail(n, QStringLiteral("checksum wrong"));

        if (i == 0) {
            if (type != 0)
                return fail(n, QStringLiteral("no header record"));
        } else if (type == 0) {
            return fail(n, QStringLiteral("second header record"));
        } else if (type >= 1 && type <= 3) {
            if (counted >= 0)
                return fail(n, QStringLiteral("data record after the count record"));
            if (data_type != 0 && data_type != type)
                return fail(n, QStringLiteral("address widths mixed"));
            data_type = type;
            ++m_data_records;
        } else if (type == 5 || type == 6) {
            if (counted >= 0)
                return fail(n, QStringLiteral("second count record"));
            if (count != abytes + 1)
                return fail(n, QStringLiteral("count record with data"));
            // The high byte comes first: 01 02 gives 1 * 256 + 2 = 258, which must equal the data
            // records met so far.
            counted = 0;
            for (int k = 1; k <= abytes; ++k)
                counted = counted * 256 + static_cast<unsigned char>(rec[k]);
            if (counted != m_data_records)
                return fail(n, QStringLiteral("count record says %1 data records, the file has %2").arg(counted).arg(m_data_records));
        } else {  // 7, 8, 9
            // A data type and its end type add up to 10, so S1 closes with S9, S2 with S8 and S3
            // with S7. Without data records each of the three end types passes.
            if (data_type != 0 && end_type_for(data_type) != type)
                return fail(n, QStringLiteral("end record does not fit the data records"));
            if (count != abytes + 1)
                return fail(n, QStringLiteral("end record with data"));
            data_type = end_type_for(type);
            ended = true;
        }
        m_lines.append(QString::fromLatin1(line));
    }
    if (!ended)
        return fail(raw.size(), QStringLiteral("no end record"));
    return true;
}

bool is_srecord_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than two bytes gives false through the size test there.
    return TSRecordFile::starts_as_srecord(f.read(2));
}

}  // namespace tvx
