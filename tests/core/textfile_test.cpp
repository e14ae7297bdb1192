#include "core/textfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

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
