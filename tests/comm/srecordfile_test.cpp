// Firmware files are checked as a whole before anything is sent: record types, hex digits,
// byte counts, checksums, one address width with its end record, count records.
#include "comm/srecordfile.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// One record of `type` with address and data, count and checksum computed.
QByteArray rec(int type, quint32 address, const QByteArray& data)
{
    // The type fixes the address width: 2 bytes for S0, S1, S5 and S9, 3 for S2, S6 and S8, and 4
    // for what is left, which the tests use for S3 and S7.
    const int abytes = (type == 0 || type == 1 || type == 5 || type == 9) ? 2 : (type == 2 || type == 6 || type == 8) ? 3 : 4;
    QByteArray body;
    // The count byte covers address, data and checksum but not itself, so five data bytes at a
    // two-byte address give 2 + 5 + 1 = 8. It is a single byte, so a larger total would wrap.
    body.append(static_cast<char>(abytes + data.size() + 1));
    // Address bytes go out highest first, so 0x1005 becomes 10 05.
    for (int k = abytes - 1; k >= 0; --k)
        body.append(static_cast<char>((address >> (8 * k)) & 0xFF));
    body.append(data);
    // The checksum is the low byte of the inverted sum of count, address and data. For S9 at
    // address 0 the sum is 3 and the checksum 0xFC, giving S9030000FC.
    unsigned sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    body.append(static_cast<char>(~sum & 0xFF));
    return "S" + QByteArray::number(type) + body.toHex().toUpper();
}

// The last line gets its line end too; the test without a final line end relies on that when it
// chops two characters.
QByteArray file_of(const QList<QByteArray>& lines, const char* eol = "\r\n")
{
    QByteArray f;
    for (const QByteArray& l : lines)
        f += l + eol;
    return f;
}

// The faulty-file cases pick these lines by index: 0 is the header, 1 and 2 are data, 3 is the end
// record. The second data record starts at 0x1005, right after the five bytes at 0x1000.
QList<QByteArray> good_s1()
{
    return {rec(0, 0, "fw 1.0"), rec(1, 0x1000, QByteArray::fromHex("0102030405")), rec(1, 0x1005, QByteArray::fromHex("AABB")),
            rec(9, 0x1000, {})};
}

TEST(SRecordFile, KnownRecordChecksMatchTheFormat)
{
    // A record from a reference of the format, checksum and all.
    TSRecordFile f;
    ASSERT_TRUE(f.parse(file_of({"S00F000068656C6C6F202020202000003C", "S11F00007C0802A6900100049421FFF07C6C1B787C8C23783C6000003863000026",
                                 "S5030001FB", "S9030000FC"})))
        << f.error().toStdString();
    EXPECT_EQ(f.line_count(), 4);
    EXPECT_EQ(f.data_records(), 1);
    EXPECT_EQ(f.lines().first(), "S00F000068656C6C6F202020202000003C");
}

TEST(SRecordFile, EachAddressWidthWithItsEndRecord)
{
    for (int data_type : {1, 2, 3}) {
        TSRecordFile f;
        // S1 data goes with an S5 count, S2 and S3 with S6. The end type is 10 minus the data
        // type, so S1 ends with S9, S2 with S8 and S3 with S7. The count record carries its 2 in
        // the address field.
        const QByteArray bytes = file_of({rec(0, 0, "h"), rec(data_type, 0x200, "abc"), rec(data_type, 0x203, "d"),
                                          rec(data_type == 1 ? 5 : 6, 2, {}), rec(10 - data_type, 0x200, {})});
        EXPECT_TRUE(f.parse(bytes)) << data_type << ": " << f.error().toStdString();
        EXPECT_EQ(f.line_count(), 5);
    }
}

TEST(SRecordFile, LinesKeptAsReadWithLfOrCrLfAndWithoutAFinalLineEnd)
{
    const QList<QByteArray> lines = good_s1();
    for (const char* eol : {"\r\n", "\n"}) {
        TSRecordFile f;
        ASSERT_TRUE(f.parse(file_of(lines, eol)));
        ASSERT_EQ(f.line_count(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(f.lines()[i], QString::fromLatin1(lines[i]));
    }
    QByteArray no_final = file_of(lines);
    no_final.chop(2);
    TSRecordFile f;
    EXPECT_TRUE(f.parse(no_final));
}

TEST(SRecordFile, FaultyFilesAreRefusedWithTheLineAndReason)
{
    const QList<QByteArray> good = good_s1();
    QByteArray bad_sum = good[1];
    // The last digit is swapped for one that surely differs, so the checksum is wrong while the
    // length stays right.
    bad_sum[bad_sum.size() - 1] = bad_sum.back() == '0' ? '1' : '0';
    QByteArray bad_count = good[1];
    // Index 3 is the low digit of the count byte, so 08 becomes 09 with eight bytes following. The
    // expected reason is the byte count, although the checksum no longer fits either.
    bad_count[3] = bad_count[3] == '9' ? '8' : '9';
    QByteArray bad_hex = good[1];
    bad_hex[6] = 'G';
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        const char* reason;
    };
    // Each reason is matched as the start of the error text, with lines counted from 1. S4030000FC
    // has a correct count and checksum, so only its type can be refused. A missing end record is
    // reported at the last line read, and an empty line after the end record counts as a record
    // too many.
    const Case cases[] = {
        {"checksum", {good[0], bad_sum, good[2], good[3]}, "line 2: checksum"},
        {"byte count", {good[0], bad_count, good[2], good[3]}, "line 2: byte count"},
        {"hex digit", {good[0], bad_hex, good[2], good[3]}, "line 2: not a hex digit"},
        {"odd digits", {good[0], good[1] + "0", good[2], good[3]}, "line 2: odd number"},
        {"no header", {good[1], good[2], good[3]}, "line 1: no header"},
        {"header S1", {rec(1, 0, "x"), good[3]}, "line 1: no header"},
        {"type 4", {good[0], "S4030000FC", good[3]}, "line 2: unknown record type"},
        {"not a record", {good[0], "hello", good[3]}, "line 2: not an S-record"},
        {"blank line", {good[0], "", good[1], good[3]}, "line 2: not an S-record"},
        {"mixed widths", {good[0], good[1], rec(2, 0x1005, "x"), good[3]}, "line 3: address widths mixed"},
        {"wrong end", {good[0], good[1], rec(7, 0, {})}, "line 3: end record does not fit"},
        {"no end", {good[0], good[1], good[2]}, "line 3: no end record"},
        {"after end", {good[0], good[1], good[3], good[2]}, "line 4: record after the end record"},
        {"wrong count", {good[0], good[1], rec(5, 5, {}), good[3]}, "line 3: count record says 5"},
        {"second header", {good[0], good[0], good[3]}, "line 2: second header"},
        {"trailing blank", {good[0], good[1], good[3], ""}, "line 4: record after the end record"},
    };
    for (const Case& c : cases) {
        TSRecordFile f;
        EXPECT_FALSE(f.parse(file_of(c.lines))) << c.name;
        EXPECT_TRUE(f.error().startsWith(c.reason)) << c.name << ": " << f.error().toStdString();
    }
    TSRecordFile empty;
    EXPECT_FALSE(empty.parse({}));
}

TEST(SRecordFile, Sha256OfTheFileBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.s19");
    const QByteArray bytes = file_of(good_s1());
    write_file(path, bytes);
    TSRecordFile f;
    ASSERT_TRUE(f.load(path));
    EXPECT_EQ(f.sha256().size(), 64);
    // The digest is taken over the raw bytes, line ends included, and is written as 64 lower-case
    // hex digits.
    EXPECT_EQ(f.sha256(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    TSRecordFile missing;
    EXPECT_FALSE(missing.load(dir.filePath("none.s19")));
    EXPECT_FALSE(missing.error().isEmpty());
}

TEST(SRecordFile, QuickTestOfTheFirstLine)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray content;
        bool ok;
    };
    // A bare "S0" passes, so a yes from the quick test says nothing about count or checksum. A
    // line break before the header is enough for a no.
    const Case cases[] = {{"S0030000FC\r\n", true}, {"S0", true}, {"S1030000FC\r\n", false}, {"", false}, {"S", false},
                          {"\r\nS0030000FC", false}};
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("f%1").arg(n++));
        write_file(path, c.content);
        EXPECT_EQ(is_srecord_file(path), c.ok) << c.content.constData();
    }
    EXPECT_FALSE(is_srecord_file(dir.filePath("missing")));
}

}  // namespace
}  // namespace tvx::test
