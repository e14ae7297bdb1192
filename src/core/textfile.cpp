/*
 * Converts between files in bytes and lines of text, and replaces files atomically. Reading splits
 * the whole file into raw lines first and then decodes each line by itself, so one file may mix
 * UTF-8 and Windows-1252 lines. Writing encodes the lines and passes the bytes to
 * write_file_atomic, which fills a hidden temporary file, syncs it and renames it over the target.
 * Two variables shared in this namespace let a test make that writer fail.
 */
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tvx {

namespace {

// Windows-1252 characters 0x80..0x9F; 0 marks the five unassigned codes.
const char16_t k_cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// State of the test hook: the bytes to write before failing (negative means off) and the number of
// failing writes left.
qint64 g_fail_after = -1;
int g_fail_times = 0;

// Reads each lead byte, then collects six bits from each continuation byte: C3 A4 gives (3 << 6) |
// 0x24 = 0xE4. Empty and pure ASCII input is valid. A lone E4, a Windows-1252 letter, announces
// two more bytes and fails, which sends decode_text_line to the other code page.
bool valid_utf8(const QByteArray& raw)
{
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra;
        char32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // Keeps the loop below from reading past the end when a sequence is cut off.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 would decode to 0), values beyond the Unicode range and
        // surrogates.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

QString decode_cp1252(const QByteArray& raw)
{
    QString out;
    out.reserve(raw.size());
    for (char ch : raw) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Outside 0x80..0x9F the byte equals its Unicode code point. An unassigned code such as
        // 0x81 becomes U+0081, so no byte is dropped.
        if (c >= 0x80 && c < 0xA0)
            out += QChar(k_cp1252_high[c - 0x80] ? k_cp1252_high[c - 0x80] : char16_t(c));
        else
            out += QChar(char16_t(c));
    }
    return out;
}

QString decode_text_line(const QByteArray& raw)
{
    if (valid_utf8(raw))
        return QString::fromUtf8(raw);
    return decode_cp1252(raw);
}

QByteArray encode_cp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char mapped = '?';
        // Reverse lookup in the decoding table: U+20AC stands at index 0 and becomes byte 0x80.
        for (int k = 0; k < 32; ++k)
            if (k_cp1252_high[k] == u && u != 0) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;  // one "?" for the whole character
        out += mapped;
    }
    return out;
}

// Lines and `ends` run in parallel, and joining each line with its end gives back the input
// exactly. "a\r\nb" yields "a" with "\r\n" and "b" with an empty end.
QList<QByteArray> split_raw_lines(const QByteArray& bytes, QList<QByteArray>* ends)
{
    QList<QByteArray> lines;
    if (ends)
        ends->clear();
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype lf = bytes.indexOf('\n', start);
        qsizetype end = lf < 0 ? n : lf;
        qsizetype content_end = end;
        // A CR belongs to the line end only directly before an LF; elsewhere it stays in the line.
        // The comparison with start keeps an empty line from reaching back into the previous one.
        if (lf >= 0 && content_end > start && bytes[content_end - 1] == '\r')
            --content_end;
        lines << bytes.mid(start, content_end - start);
        if (ends)
            *ends << bytes.mid(content_end, lf < 0 ? 0 : lf + 1 - content_end);
        if (lf < 0)
            break;
        start = lf + 1;
    }
    return lines;
}

QStringList split_text_lines(const QByteArray& bytes)
{
    QStringList lines;
    for (const QByteArray& raw : split_raw_lines(bytes))
        lines << decode_text_line(raw);
    return lines;
}

bool read_raw_lines(const QString& path, QList<QByteArray>* lines, QString* error, QList<QByteArray>* ends)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even after an error, so only the error state tells a broken read
    // from a short file. On failure neither *lines nor *ends has been touched.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *lines = split_raw_lines(bytes, ends);
    return true;
}

bool read_text_lines(const QString& path, QStringList* lines, QString* error)
{
    QList<QByteArray> raw;
    if (!read_raw_lines(path, &raw, error))
        return false;
    lines->clear();
    for (const QByteArray& r : raw)
        *lines << decode_text_line(r);
    return true;
}

void fail_next_write_after(qint64 bytes, int times)
{
    g_fail_after = bytes;
    // A count below 1 still fails one write; a negative byte number switches the hook off.
    g_fail_times = bytes >= 0 ? std::max(times, 1) : 0;
}

// Stays in the folder of the file because rename does not work across file systems.
// "/data/motor.ini" gives "/data/.motor.ini.tmp".
QString temporary_file_for(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp");
}

int remove_leftover_temporaries(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QDir dir(folder);
    // Names with a leading dot are hidden files, which entryList leaves out without QDir::Hidden.
    const QStringList names = dir.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Only the names temporary_file_for gives this program's own kinds of file.
        const QString inner = name.mid(1, name.size() - 5);
        // The inner name has lost the leading dot and ".tmp", five characters in all:
        // ".motor.ini.tmp" becomes "motor.ini", whose suffix decides.
        const QString suffix = QFileInfo(inner).suffix().toLower();
        if (inner.isEmpty() || (suffix != QLatin1String("ini") && suffix != QLatin1String("dco") &&
                                suffix != QLatin1String("way")))
            continue;
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error)
{
    // The new text goes into a temporary file of a fixed name beside the file, then is renamed
    // over it. The name is the same every time, so what a save killed half-way left behind
    // is overwritten by the next save of the file, never left to pile up. Unbuffered, so that
    // every write reports its own failure: a buffer flushed only at the end would hide a full
    // disk, and the short file would replace the old one.
    const QFileInfo info(path);
    // Renaming over a symbolic link would replace the link by a plain file, so the file it points
    // to is written instead.
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QString temp = temporary_file_for(target);
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const auto give_up = [&](const QString& why) {
        if (error)
            *error = why;
        f.close();
        QFile::remove(temp);  // the old file stays as it was
        return false;
    };
    // The simulated failure leaves through give_up like a real one, so it exercises the same
    // clean-up.
    if (g_fail_after >= 0) {
        const qint64 keep = std::min<qint64>(g_fail_after, bytes.size());
        if (--g_fail_times <= 0)
            g_fail_after = -1;
        f.write(bytes.constData(), keep);
        return give_up(QStringLiteral("write error (disk full)"));
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data, so the loop resumes at `done`. A result of 0
        // counts as failure, or the loop might never end.
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return give_up(f.errorString());
        done += n;
    }
    // The fsync that follows lets EINVAL and EROFS pass: they mean the file cannot be
    // synchronised, not that data was lost.
    if (!f.flush() || f.error() != QFileDevice::NoError)
        return give_up(f.errorString());
    // The bytes must be on the disk before the name points to them.
    if (::fsync(f.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return give_up(QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary file has default permissions; without this step each save would reset those of
    // an existing file.
    if (QFileInfo::exists(target))
        f.setPermissions(QFile::permissions(target));
    f.close();
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        // The text is taken before the removal, which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// An empty list writes an empty file.
bool write_text_lines(const QString& path, const QStringList& lines, QString* error)
{
    QByteArray bytes;
    for (const QString& l : lines) {
        bytes += encode_cp1252(l);
        bytes += "\r\n";
    }
    return write_file_atomic(path, bytes, error);
}

}  // namespace tvx
