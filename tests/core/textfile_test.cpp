#include "core/textfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs `body` in a child process and returns its exit status (-1 when it did not exit).
int in_child(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

constexpr int k_cannot_mount = 77;

// A tiny file system of its own in a mount namespace of this (child) process; as a normal
// user through a user namespace.
bool mount_small_tmpfs(const QByteArray& where, const char* size)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (uid != 0) {
        auto put = [](const char* file, const QByteArray& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray options = QByteArray("size=") + size;
    return ::mount("none", where.constData(), "tmpfs", 0, options.constData()) == 0;
}

// Fills the file system that holds `folder` until a write fails for want of space.
void fill_up(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The last partial page too.
    while (filler.write(block.left(1)) == 1) {
    }
}

// A settings file of a few kilobytes: small enough to sit in a write buffer as a whole.
QStringList settings_lines(const char* value)
{
    QStringList lines{QStringLiteral("[Optionen]")};
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("key_%1=%2").arg(i).arg(QLatin1String(value));
    return lines;
}

TEST(TextFile, SplitsOnCrLfAndLfStrippingOnlyTheLineEnd)
{
    const QStringList lines = tvx::split_text_lines("a\r\nb \n\r\n  c\r\r\nlast");
    EXPECT_EQ(lines, QStringList({"a", "b ", "", "  c\r", "last"}));
    EXPECT_EQ(tvx::split_text_lines("x\r\n"), QStringList({"x"}));
    EXPECT_TRUE(tvx::split_text_lines("").isEmpty());
}

TEST(TextFile, DecodesUtf8ElseWindows1252PerLine)
{
    // One file mixing a UTF-8 line and a Windows-1252 line.
    const QStringList lines = tvx::split_text_lines("Gr\xC3\xB6\xC3\x9F" "e\r\nGr\xF6\xDF" "e \x80\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8("Größe"));
    EXPECT_EQ(lines[1], QString::fromUtf8("Größe €"));
}

TEST(TextFile, InvalidUtf8SequencesFallBack)
{
    const struct {
        QByteArray raw;
        const char* expected;
    } cases[] = {
        {"\xC3", "Ã"},                 // truncated sequence
        {"\xC0\xAF", "À¯"},            // overlong
        {"\xED\xA0\x80", "í\xC2\xA0\xE2\x82\xAC"},  // surrogate: cp1252 bytes
        {"\x81", "\xC2\x81"},          // undefined in cp1252 keeps its code
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::decode_text_line(c.raw), QString::fromUtf8(c.expected)) << c.raw.toHex().toStdString();
}

TEST(TextFile, EncodesWindows1252WithQuestionMarks)
{
    EXPECT_EQ(tvx::encode_cp1252(QString::fromUtf8("€ Ä ok")), QByteArray("\x80 \xC4 ok"));
    EXPECT_EQ(tvx::encode_cp1252(QString::fromUtf8("a😀b日")), QByteArray("a?b?"));
}

TEST(TextFile, WritesCrLfAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.dco");
    ASSERT_TRUE(tvx::write_text_lines(path, {"first", QString::fromUtf8("zweite Zeile ü"), ""}));
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("first\r\nzweite Zeile \xFC\r\n\r\n"));
    QStringList back;
    ASSERT_TRUE(tvx::read_text_lines(path, &back));
    EXPECT_EQ(back, QStringList({"first", QString::fromUtf8("zweite Zeile ü"), ""}));
}

TEST(TextFile, InterruptedWriteLeavesOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    tvx::test::write_file(path, "old content\r\n");
    tvx::fail_next_write_after(3);
    QString err;
    EXPECT_FALSE(tvx::write_text_lines(path, {"new content that is longer"}, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("old content\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    // The hook fires once.
    EXPECT_TRUE(tvx::write_text_lines(path, {"new"}));
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("new\r\n"));
}

// A save killed before its last step leaves its temporary file beside the file; the next save
// of that file overwrites it and renames it into place, so nothing is left over.
TEST(TextFile, ATemporaryFileLeftByAKilledSaveIsGoneAfterTheNextSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.dco");
    tvx::test::write_file(path, "old content\r\n");
    const QString left = tvx::temporary_file_for(path);
    EXPECT_EQ(QFileInfo(left).dir().absolutePath(), QFileInfo(path).dir().absolutePath());
    EXPECT_TRUE(QFileInfo(left).fileName().startsWith(QLatin1Char('.')));  // hidden from the file dialogs
    tvx::test::write_file(left, "half of a new con");
    ASSERT_TRUE(tvx::write_text_lines(path, {"new"}));
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"set.dco"});
    // The file keeps its permissions; a link keeps pointing to the file it names.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.dco")));
    ASSERT_TRUE(tvx::write_text_lines(dir.filePath("link.dco"), {"via link"}));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.dco")).isSymLink());
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("via link\r\n"));
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
}

// What killed writes left of the program's own files (settings, parameter sets, course
// programs) goes at the next start; other hidden files and the files themselves stay.
TEST(TextFile, LeftoverTemporariesOfTheProgramsFilesAreRemoved)
{
    QTemporaryDir dir;
    for (const char* name : {"kxe.ini", ".kxe.ini.tmp", ".SET.DCO.tmp", ".ab.way.tmp", ".notes.txt.tmp", ".tmp", "x.ini.tmp"})
        tvx::test::write_file(dir.filePath(QLatin1String(name)), "x");
    EXPECT_EQ(tvx::remove_leftover_temporaries(dir.path()), 3);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{".notes.txt.tmp", ".tmp", "kxe.ini", "x.ini.tmp"}));
    EXPECT_EQ(tvx::remove_leftover_temporaries(dir.filePath("missing")), 0);
    EXPECT_EQ(tvx::remove_leftover_temporaries(QString()), 0);
}

// The codes the children exit with, for readable failures.
enum : int { child_ok = 0, child_write_succeeded = 1, child_old_file_changed = 2, child_temporary_left = 3, child_no_error = 4 };

int write_over_and_check(const QString& folder)
{
    const QString path = folder + QStringLiteral("/kxe.ini");
    QString err;
    if (tvx::write_text_lines(path, settings_lines("new value that makes the file longer"), &err))
        return child_write_succeeded;
    if (err.isEmpty())
        return child_no_error;
    QStringList back;
    if (!tvx::read_text_lines(path, &back) || back != settings_lines("old"))
        return child_old_file_changed;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (names != QStringList({QStringLiteral("filler"), QStringLiteral("kxe.ini")}) &&
        names != QStringList{QStringLiteral("kxe.ini")})
        return child_temporary_left;
    return child_ok;
}

TEST(TextFile, FullFileSystemKeepsTheOldFileAndReportsTheFailure)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const int status = in_child([&] {
        if (!mount_small_tmpfs(QFile::encodeName(folder), "64k"))
            return k_cannot_mount;
        if (!tvx::write_text_lines(folder + QStringLiteral("/kxe.ini"), settings_lines("old")))
            return 10;
        fill_up(folder);
        return write_over_and_check(folder);
    });
    if (status == k_cannot_mount)
        GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_EQ(status, child_ok);
}

TEST(TextFile, WriteThatFailsAtTheFlushKeepsTheOldFile)
{
    // The kernel refuses bytes beyond a file-size limit, as it refuses them on a full disk: a
    // writer that buffers learns of it only at the flush.
    QTemporaryDir dir;
    ASSERT_TRUE(tvx::write_text_lines(dir.filePath(QStringLiteral("kxe.ini")), settings_lines("old")));
    const int status = in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 11;
        return write_over_and_check(dir.path());
    });
    EXPECT_EQ(status, child_ok);
}

TEST(TextFile, WriteIntoMissingFolderFails)
{
    QTemporaryDir dir;
    QString err;
    EXPECT_FALSE(tvx::write_text_lines(dir.filePath("no/such/file.txt"), {"x"}, &err));
    EXPECT_FALSE(err.isEmpty());
    QStringList lines;
    EXPECT_FALSE(tvx::read_text_lines(dir.filePath("missing.txt"), &lines, &err));
}

}  // namespace
