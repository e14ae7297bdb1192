#pragma once
// Text files as the program exchanges them with Windows installations: lines end in CR LF or
// LF on reading; each line is UTF-8 when it is valid UTF-8, else Windows-1252; files are
// written in Windows-1252 with CR LF, a character Windows-1252 lacks becoming "?".
// Writing is atomic: a temporary file in the same folder is renamed over the old one, so a
// failed write leaves the old file whole.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tvx {

QString decode_text_line(const QByteArray& raw);
QString decode_cp1252(const QByteArray& raw);
QByteArray encode_cp1252(const QString& text);

// Splits bytes into decoded lines; only the line end (LF, or CR LF) is stripped.
// A final line without line end counts; a file ending in a line end has no empty last line.
QStringList split_text_lines(const QByteArray& bytes);

// The lines as bytes, undecoded, split as split_text_lines does. With `ends`, each line's end
// as it stood ("\r\n", "\n", or empty for a last line without one).
QList<QByteArray> split_raw_lines(const QByteArray& bytes, QList<QByteArray>* ends = nullptr);

// Reads a whole text file into lines. False (with *error) when it cannot be read.
bool read_text_lines(const QString& path, QStringList* lines, QString* error = nullptr);
// The same, each line as its bytes (for files whose untouched lines are written back as read).
bool read_raw_lines(const QString& path, QList<QByteArray>* lines, QString* error = nullptr,
                    QList<QByteArray>* ends = nullptr);

// Writes the bytes to `path` through a temporary file and a rename.
bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes lines in Windows-1252 with CR LF after every line, atomically.
bool write_text_lines(const QString& path, const QStringList& lines, QString* error = nullptr);

// The temporary file an atomic write of `path` goes through (a hidden file beside it).
QString temporary_file_for(const QString& path);
// Removes what writes killed half-way left in `folder`: the hidden temporary files of this
// program's settings, parameter-set and course-program files (".NAME.ini.tmp" and the like).
// Returns how many it removed.
int remove_leftover_temporaries(const QString& folder);

// Test hook: when set, the next `times` atomic writes fail after writing this many bytes of
// the temporary file (as a full disk would); then the hook clears itself. -1: off.
void fail_next_write_after(qint64 bytes, int times = 1);

}  // namespace tvx
