#pragma once
// A text file that grows line by line while something runs (a protocol of a test run): it is
// always a new file, never one that was there before, and every line is written in
// Windows-1252 with CR LF and flushed as it comes, so the file holds everything up to the
// moment the program or the machine stopped. A write that does not reach the file is
// reported, never passed over.
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace tvx {

class TLineLog {
public:
    TLineLog();
    ~TLineLog();
    TLineLog(const TLineLog&) = delete;
    TLineLog& operator=(const TLineLog&) = delete;

    // Creates `folder` + `prefix` + N + `suffix`, N one above the highest number of the files
    // of that pattern in the folder (1 in a folder without one), so no earlier file is
    // overwritten and the numbers show the order. False (with *error) when it cannot be made.
    bool create_numbered(const QString& folder, const QString& prefix, const QString& suffix, QString* error);
    // The same with its first lines written at once: when they do not reach it (a full disk),
    // the new file is removed again, so failed attempts leave no empty files behind.
    bool create_numbered(const QString& folder, const QString& prefix, const QString& suffix,
                         const QStringList& first_lines, QString* error);
    // Appends the lines and flushes them. False (with *error) when not all of them reached the
    // file; the file stays open for the caller to close.
    bool append(const QStringList& lines, QString* error);
    void close();
    bool is_open() const;
    // The file written last (kept after close).
    QString path() const { return m_path; }

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
};

// Test hook: the `count`-th append from now on fails as a full disk would (nothing of it is
// taken); then the hook clears itself. 0: off.
void fail_append_number(int count);

}  // namespace tvx
