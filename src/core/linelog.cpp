/*
 * Writes a numbered log file that is created new and then grows by appended lines. create_numbered
 * derives the number from the names already in the folder and opens the file; append encodes its
 * lines into one buffer, writes and flushes it. The path outlives close, and the overload with
 * first lines relies on that to delete a file it could not fill.
 */
#include "core/linelog.h"

#include "core/textfile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace tvx {

namespace {

// Counts down to the append that fails; shared by all TLineLog objects of the process.
int s_fail_countdown = 0;

// The hook's verdict on the next append.
bool hook_fails()
{
    if (s_fail_countdown <= 0)
        return false;
    // With a count of 3 the next two calls leave 2 and 1 and pass, the third reaches 0 and fails.
    return --s_fail_countdown == 0;
}

}  // namespace

void fail_append_number(int count) { s_fail_countdown = count; }

TLineLog::TLineLog() = default;

TLineLog::~TLineLog() { close(); }

bool TLineLog::create_numbered(const QString& folder, const QString& prefix, const QString& suffix, QString* error)
{
    close();
    const QDir dir(folder);
    // An empty folder name would be the process's working folder: never written by chance.
    if (folder.isEmpty() || !dir.exists()) {
        if (error)
            *error = QStringLiteral("%1: folder not found").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QRegularExpression pattern(QStringLiteral("^%1(\\d+)%2$")
                                         .arg(QRegularExpression::escape(prefix), QRegularExpression::escape(suffix)),
                                     QRegularExpression::CaseInsensitiveOption);
    qint64 highest = 0;
    // Directories, hidden and system entries count too, since each of them occupies its name.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toLongLong());
    }
    // Another program may make the same name meanwhile: the file is only ever created new.
    for (qint64 n = highest + 1; n < highest + 100; ++n) {
        const QString path = dir.filePath(prefix + QString::number(n) + suffix);
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_file = std::move(file);
            m_path = path;
            return true;
        }
        // If the name exists now, it was taken meanwhile and the next number is tried; otherwise
        // the open failed for a reason that a higher number would not cure.
        if (!QFile::exists(path)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file->errorString());
            return false;
        }
    }
    if (error)
        *error = QStringLiteral("%1: no free file name").arg(QDir::toNativeSeparators(folder));
    return false;
}

bool TLineLog::create_numbered(const QString& folder, const QString& prefix, const QString& suffix,
                               const QStringList& first_lines, QString* error)
{
    if (!create_numbered(folder, prefix, suffix, error))
        return false;
    if (append(first_lines, error))
        return true;
    // Closed first, as Windows does not remove a file that is still open.
    close();
    QFile::remove(m_path);
    return false;
}

bool TLineLog::append(const QStringList& lines, QString* error)
{
    if (!m_file || !m_file->isOpen()) {
        if (error)
            *error = QStringLiteral("%1: not open").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += encode_cp1252(line) + "\r\n";
    // Asked only after the open test, so an append to a closed log does not use up the count.
    bool ok = !hook_fails();
    if (ok)
        ok = m_file->write(bytes) == bytes.size() && m_file->flush();
    if (!ok && error) {
        const QString why = m_file->error() != QFileDevice::NoError ? m_file->errorString() : QStringLiteral("write failed");
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), why);
    }
    return ok;
}

void TLineLog::close()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}

bool TLineLog::is_open() const { return m_file && m_file->isOpen(); }

}  // namespace tvx
