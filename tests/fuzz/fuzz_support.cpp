/*
 * Installs quiet replacements for message boxes, texts and the clock, and serves files from one
 * temporary folder. Each shared object is a function-local static, built on first use and kept for
 * the process, so the box count, the clock and the files carry over from one input to the next. A
 * harness calls init before the code it tests.
 */
#include "fuzz/fuzz_support.h"

#include "core/gettext.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tvx::fuzz {

namespace {

class CountingBoxes final : public MessageService {
public:
    int show(const MessageRequest&) override
    {
        ++count;
        return mr_ok;
    }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
    int count = 0;
};

CountingBoxes& box_service()
{
    static CountingBoxes s;
    return s;
}

// QTemporaryDir deletes the folder at a normal exit; after the abort in check no destructor runs
// and the folder stays.
QTemporaryDir& run_dir()
{
    // In memory where there is such a folder: the parsers' files are written (and synced)
    // for every input.
    static QTemporaryDir d(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/tvx-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/tvx-fuzz-XXXXXX"));
    return d;
}

}  // namespace

ManualTickSource& clock()
{
    static ManualTickSource c(1000);
    return c;
}

void init()
{
    static const bool done = [] {
        set_message_service(&box_service());
        set_text_provider([](int) { return QString(); });
        set_tick_source(&clock());
        return true;
    }();
    (void)done;
}

int boxes() { return box_service().count; }

QString path_of(const QString& name) { return run_dir().filePath(name); }

QString put_file(const QString& name, const QByteArray& bytes)
{
    const QString path = path_of(name);
    // Truncating replaces the previous input's file of that name. The destructor closes f on
    // return, so the bytes are flushed before the caller opens the path.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QString data_file(const QString& name) { return QStringLiteral(TVX_SOURCE_DATA_DIR "/") + name; }

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace tvx::fuzz
