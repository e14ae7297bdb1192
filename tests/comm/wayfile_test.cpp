// Course-program files: written and read back byte for byte, the checks that refuse a file,
// the version comparison, the save name, and a failed write that keeps the old file.
#include "comm/wayfile.h"

#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tvx {
namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray bytes_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT only leaves this helper, so the calling test goes on after a failed open. Truncating
// lets the refused-file cases reuse one name without leftovers of a longer text.
void put(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Each test gets its own fixture object and so its own empty directory, which is removed with it.
class WayFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(WayFile, WrittenAsTheFormatSaysAndReadBack)
{
    // The words left at zero must be written as well: the line count is the size of the vector,
    // and the keys run from line_0000 to line_0031.
    std::vector<std::uint32_t> lines(32, 0);
    lines[0] = 0xC0503E;
    lines[29] = 0xC0503E;
    lines[30] = 0xC0503F;
    lines[31] = 0xD0501D;
    const QString p = path("prog.WAY");
    QString err;
    ASSERT_TRUE(write_way_file(p, QStringLiteral("2.1.5.3.1"), lines, &err)) << err.toStdString();
    const QByteArray text = bytes_of(p);
    EXPECT_TRUE(text.startsWith("[main]\r\ncourse_program=1\r\nversion=2.1.5.3.1\r\nlines=32\r\n"));
    EXPECT_TRUE(text.contains("[program]\r\nline_0000=0x00C0503E\r\nline_0001=0x00000000\r\n"));
    EXPECT_TRUE(text.endsWith("line_0031=0x00D0501D\r\n"));

    // Reading must give back the count and every word, zeros included, before the result is good
    // enough to write again.
    const TWayFileContent c = read_way_file(p);
    ASSERT_EQ(c.problem, TWayFileContent::Problem::none) << c.detail.toStdString();
    EXPECT_EQ(c.version, QStringLiteral("2.1.5.3.1"));
    EXPECT_EQ(c.lines, 32);
    EXPECT_EQ(c.words, lines);

    // Written again from what was read: the same bytes.
    const QString q = path("again.way");
    ASSERT_TRUE(write_way_file(q, c.version, c.words));
    EXPECT_EQ(bytes_of(q), text);
}

TEST_F(WayFile, RefusedFiles)
{
    struct Case {
        const char* name;
        const char* text;
        TWayFileContent::Problem problem;
    };
    using P = TWayFileContent::Problem;
    // About a million digits, put once into a value and once into a key, to check that neither the
    // parser nor the message is upset by length.
    const std::string huge(1 << 20, 'F');
    const std::string huge_value = "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=0x" + huge + "\n";
    const std::string huge_key = "[main]\ncourse_program=1\nlines=1\n[program]\nline_" + huge + "=0x0\n";
    const Case cases[] = {
        {"cut before its lines", "[main]\ncourse_program=1\nversion=2.1.5.3.1\n", P::no_lines},
        {"no line", "[main]\ncourse_program=1\nlines=0\n[program]\n", P::no_lines},
        {"lines missing, keys there", "[main]\ncourse_program=1\n[program]\nline_0000=0x00000000\n", P::count_mismatch},
        {"huge value", huge_value.c_str(), P::bad_word},
        {"huge key", huge_key.c_str(), P::bad_key},
        {"not a course program", "[main]\ncourse_program=0\nlines=1\n[program]\nline_0000=0x00000000\n", P::not_a_program},
        {"no main section", "[program]\nline_0000=0x00000000\n", P::not_a_program},
        {"lines differ from the keys", "[main]\ncourse_program=1\nlines=2\n[program]\nline_0000=0x00000000\n", P::count_mismatch},
        {"lines not a number", "[main]\ncourse_program=1\nlines=two\n[program]\nline_0000=0x0\n", P::count_mismatch},
        {"letter in the key", "[main]\ncourse_program=1\nlines=1\n[program]\nline_00a0=0x00000000\n", P::bad_key},
        {"other key", "[main]\ncourse_program=1\nlines=1\n[program]\nzeile_0000=0x00000000\n", P::bad_key},
        {"eight F digits", "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=0xFFFFFFFF\n", P::bad_word},
        {"unused bits", "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=0x01C0503E\n", P::bad_word},
        {"short word", "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=0x503E\n", P::bad_word},
        {"no 0x", "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=00C0503E\n", P::bad_word},
        {"not hex", "[main]\ncourse_program=1\nlines=1\n[program]\nline_0000=0x00C0G03E\n", P::bad_word},
        {"line beyond lines", "[main]\ncourse_program=1\nlines=2\n[program]\nline_0000=0x00000000\nline_0005=0x00000000\n", P::bad_lines},
        {"line twice", "[main]\ncourse_program=1\nlines=2\n[program]\nline_0001=0x00000000\nline_0001=0x00000000\n", P::bad_lines},
    };
    for (const Case& c : cases) {
        const QString p = path("bad.way");
        put(p, c.text);
        const TWayFileContent r = read_way_file(p);
        EXPECT_EQ(r.problem, c.problem) << c.name;
        // A refused file hands over no words at all, so a caller cannot pick up half a program.
        EXPECT_TRUE(r.words.empty()) << c.name;
        // What a message quotes of the file stays short enough for a box.
        EXPECT_LT(r.detail.size(), 160) << c.name;
    }
    EXPECT_EQ(read_way_file(path("missing.way")).problem, P::unreadable);
}

TEST_F(WayFile, KeysInAnyOrderAndAMissingVersion)
{
    const QString p = path("order.way");
    put(p, "[main]\r\ncourse_program=1\r\nlines=3\r\n[program]\r\nline_0002=0x00000002\r\nline_0000=0x00000000\r\n"
           "line_0001=0x00d0501d\r\n");
    const TWayFileContent c = read_way_file(p);
    ASSERT_EQ(c.problem, TWayFileContent::Problem::none) << c.detail.toStdString();
    EXPECT_EQ(c.version, QStringLiteral("0.0.0.0.0"));
    EXPECT_EQ(c.words, (std::vector<std::uint32_t>{0, 0xD0501D, 2}));
}

TEST_F(WayFile, VersionComparison)
{
    // The first two numbers of the file's version are set against the step, the fourth and fifth
    // against the main version.
    struct Case {
        const char* file;
        int step_hi, step_lo, main_hi, main_lo;
        bool newer, ok;
    };
    // The first differing number decides. For 2.1.5.3.1 against step 2.1 and main 3.0 only the
    // last pair differs, 1 over 0, so the file is newer. Against step 2.0 the second number
    // already makes it newer, although main 3.2 is higher. A part that is missing or no number
    // matters only when the comparison gets that far: "1.x" is settled by 1 against 2, while "2.1"
    // ties and then runs out, so ok is false.
    const Case cases[] = {
        {"2.1.5.3.1", 2, 1, 3, 2, false, true},
        {"2.1.5.3.1", 2, 1, 3, 0, true, true},
        {"2.1.5.3.1", 2, 0, 3, 2, true, true},
        {"2.1.5.3.1", 3, 0, 9, 9, false, true},
        {"2.1.5.2.5", 2, 1, 3, 1, false, true},
        {"2.1.x.3.1", 2, 1, 3, 1, false, true},  // the customer number is not compared
        {"0.0.0.0.0", 2, 1, 3, 1, false, true},
        {"2.1.5.x.1", 2, 1, 3, 1, false, false},
        {"2.1", 2, 1, 3, 1, false, false},
        {"1.x", 2, 1, 3, 1, false, true},  // decided by the first number
        {"", 2, 1, 3, 1, false, false},
    };
    for (const Case& c : cases) {
        TSoftware_Information fw;
        fw.set_step(static_cast<std::uint16_t>(c.step_hi), static_cast<std::uint16_t>(c.step_lo));
        fw.set_main(static_cast<std::uint16_t>(c.main_hi), static_cast<std::uint16_t>(c.main_lo));
        // Reset for each case, so a true left over from the case before cannot pass for this one's
        // answer.
        bool ok = false;
        EXPECT_EQ(way_version_newer(QString::fromLatin1(c.file), fw, &ok), c.newer) << c.file;
        EXPECT_EQ(ok, c.ok) << c.file;
    }
}

TEST_F(WayFile, SaveNameGetsTheExtensionUnlessItHoldsOne)
{
    // An extension in any case, and anywhere in the name, keeps the name as it is, so a.Way.txt
    // stays. The cut-off .wa does not count and gets .WAY behind it.
    EXPECT_EQ(way_file_name(QStringLiteral("/x/prog")), QStringLiteral("/x/prog.WAY"));
    EXPECT_EQ(way_file_name(QStringLiteral("/x/prog.way")), QStringLiteral("/x/prog.way"));
    EXPECT_EQ(way_file_name(QStringLiteral("/x/a.Way.txt")), QStringLiteral("/x/a.Way.txt"));
    EXPECT_EQ(way_file_name(QStringLiteral("/x/prog.wa")), QStringLiteral("/x/prog.wa.WAY"));
}

TEST_F(WayFile, FailedWriteKeepsTheOldFile)
{
    const QString p = path("keep.way");
    ASSERT_TRUE(write_way_file(p, QStringLiteral("1.0.0.0.0"), {1, 2, 3}));
    const QByteArray old = bytes_of(p);
    // Armed only after the first write has succeeded, so it is the second one that breaks.
    fail_next_write_after(10);
    QString err;
    EXPECT_FALSE(write_way_file(p, QStringLiteral("2.0.0.0.0"), std::vector<std::uint32_t>(32, 0xC0503E), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(bytes_of(p), old);
    // The directory listing shows that the broken write leaves no partial or temporary file beside
    // the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.way")});
}

}  // namespace
}  // namespace tvx
