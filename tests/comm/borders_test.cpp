/*
 * Checks how T_borders reads and writes a text file of limits, with one section per firmware
 * version and a min and a max line in hex for each object. Reading tests write a file through the
 * BordersFile fixture, select a section with borders_exist and then query the loaded list with
 * get_border or records. Writing tests go the other way: set_version names the section, set_border
 * collects pairs and write_borders appends them. Pair parsing is tested from a table without a
 * file. An expected message box has to be announced to m_boxes before the call that shows it.
 */
#include "comm/borders.h"
#include "core/gettext.h"
#include "comm/commblock.h"

#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tvx::T_border_record;
using tvx::T_borders;
using tvx::TSoftware_Information;

namespace {

// The arguments stand in the order of the section header: version(2, 1, 0, 1, 2) belongs to
// [0002_0001_00000000_0001_0002].
TSoftware_Information version(std::uint16_t sh, std::uint16_t sl, std::uint32_t c, std::uint16_t mh, std::uint16_t ml)
{
    TSoftware_Information v(QStringLiteral("fw"));
    v.set_step(sh, sl);
    v.set_custom(c);
    v.set_main(mh, ml);
    return v;
}

// All bits set in every field, which gives the header [FFFF_FFFF_FFFFFFFF_FFFF_FFFF].
TSoftware_Information default_fw() { return version(0xFFFF, 0xFFFF, 0xFFFFFFFFu, 0xFFFF, 0xFFFF); }

// The object table's record: of its fields only the name and the limits take part.
tvx::tCommObject object(const QString& name, std::int32_t min = 0, std::int32_t max = 0)
{
    // value and adr get recognisable numbers so that a test can see whether get_border changed
    // more than the limits.
    tvx::tCommObject o;
    o.name = name;
    o.value = 77;
    o.adr = 0x1234;
    o.min = min;
    o.max = max;
    return o;
}

// Gives each test its own temporary folder, removed with the fixture. write() and path() use the
// same file name, so a second write() replaces what an existing T_borders object will read next.
class BordersFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString write(const QByteArray& text)
    {
        const QString p = m_dir.path() + QStringLiteral("/borders.ini");
        tvx::test::write_file(p, text);
        return p;
    }
    QString path() const { return m_dir.path() + QStringLiteral("/borders.ini"); }

    QTemporaryDir m_dir;
    tvx::test::ScriptedBoxes m_boxes;
};

// Mixes what the reader must accept: CRLF and LF line ends, lower-case digits, values shorter than
// eight digits and a separator line holding one blank. Several tests also compare the file with
// this text byte for byte, so changing it affects them too.
const QByteArray k_two_sections =
    "; limits per firmware\r\n"
    "[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\n"
    "min_spdc_ctrl_gain=00000000\r\n"
    "max_spdc_ctrl_gain=0000FFFF\r\n"
    "min_posc_offset=FFFFFFFF\r\n"
    "max_posc_offset=7fffffff\r\n"
    " \r\n"
    "[0002_0001_00000000_0001_0002]\n"
    "min_spdc_ctrl_gain=10\n"
    "max_spdc_ctrl_gain=FF\n";

TEST(BordersSectionName, FiveHexFields)
{
    EXPECT_EQ(T_borders::section_name(2, 1, 0, 1, 2), QStringLiteral("[0002_0001_00000000_0001_0002]"));
    EXPECT_EQ(T_borders::section_name(default_fw()), QStringLiteral("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]"));
    // The custom field is eight digits wide and the others four; decimal 100000 is 0x186A0, hence
    // 000186A0.
    EXPECT_EQ(T_borders::section_name(0xABCD, 0x10, 100000, 0, 0x0A), QStringLiteral("[ABCD_0010_000186A0_0000_000A]"));
}

// One input pair with its expected result. If ok is false, name, min and max are fillers that the
// test does not read.
struct PairCase {
    const char* min_line;
    const char* max_line;
    bool ok;
    const char* name;
    std::int32_t min, max;
};

// gtest finds this by argument lookup and prints the two lines for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.min_line << " / " << c.max_line; }

class ParsePair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ParsePair, Reads)
{
    const PairCase& c = GetParam();
    // Filled with other values beforehand, so an accepted pair has to overwrite the name and both
    // limits to pass. After a rejected pair the record is not examined.
    T_border_record r{QStringLiteral("before"), 1, 2};
    EXPECT_EQ(T_borders::parse_pair(QString::fromUtf8(c.min_line), QString::fromUtf8(c.max_line), r), c.ok)
        << c.min_line << " / " << c.max_line;
    if (c.ok) {
        EXPECT_EQ(r.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.min, c.min);
        EXPECT_EQ(r.max, c.max);
    }
}

// Values are 32-bit patterns read as signed: FFFFFFFF is -1 and 80000000 is INT32_MIN. The cut to
// eight characters comes before the digit check, so 123456789 gives 0x12345678 and the ZZ in
// 0000000AZZ does no harm, while the G in 12G4 rejects the pair. Keywords and names are
// case-sensitive, and a blank or a minus sign before the digits is not accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsePair,
    ::testing::Values(PairCase{"min_a=0", "max_a=1", true, "a", 0, 1},
                      PairCase{"min_gain=FFFFFFFF", "max_gain=7FFFFFFF", true, "gain", -1, 0x7FFFFFFF},
                      PairCase{"min_gain=80000000", "max_gain=abcdef", true, "gain", INT32_MIN, 0xABCDEF},
                      // only the first 8 characters after "=" count
                      PairCase{"min_x=123456789", "max_x=0000000AZZ", true, "x", 0x12345678, 10},
                      // the fourth character is skipped whatever it is
                      PairCase{"min.x=1", "max-x=2", true, "x", 1, 2},
                      // the name ends at the first "=", the value is all that follows
                      PairCase{"min_x=1=2", "max_x=3", false, "", 0, 0},
                      PairCase{"min_a=0", "max_b=1", false, "", 0, 0},
                      PairCase{"Min_a=0", "max_a=1", false, "", 0, 0},
                      PairCase{"max_a=0", "min_a=1", false, "", 0, 0},
                      PairCase{"min_a=0", "max_A=1", false, "", 0, 0},
                      PairCase{"min_a=12G4", "max_a=1", false, "", 0, 0},
                      PairCase{"min_a=", "max_a=1", false, "", 0, 0},
                      PairCase{"min_a= 1", "max_a=1", false, "", 0, 0},
                      PairCase{"min_a=-1", "max_a=1", false, "", 0, 0},
                      PairCase{"min_a", "max_a", false, "", 0, 0},
                      // an empty name is a name like any other
                      PairCase{"min_=1", "max_=FFFFFFFE", true, "", 1, -2},
                      PairCase{"min_=1", "max_a=1", false, "", 0, 0},
                      PairCase{"min=1", "max=1", false, "", 0, 0},
                      PairCase{"[0002_0001_00000000_0001_0002]", "min_a=1", false, "", 0, 0}));

TEST_F(BordersFile, FindsSectionsByExactHeader)
{
    T_borders b(write(k_two_sections));
    ASSERT_TRUE(b.borders_exist(default_fw()));
    ASSERT_EQ(b.get_count(), 2);
    std::int32_t lo = 0, hi = 0;
    // FFFFFFFF and the lower-case 7fffffff from the file come back as -1 and the largest positive
    // value.
    ASSERT_TRUE(b.get_border(QStringLiteral("posc_offset"), lo, hi));
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 0x7FFFFFFF);

    // A second successful call replaces the list: spdc_ctrl_gain now has the limits of this
    // section, 0x10 and 0xFF, not those of the default one.
    ASSERT_TRUE(b.borders_exist(version(2, 1, 0, 1, 2)));  // LF lines, last line without a blank after
    tvx::tCommObject r = object(QStringLiteral("spdc_ctrl_gain"));
    ASSERT_TRUE(b.get_border(r));
    EXPECT_EQ(r.min, 0x10);
    EXPECT_EQ(r.max, 0xFF);
    EXPECT_EQ(r.value, 77);  // the rest of the record is left alone
    EXPECT_EQ(r.adr, 0x1234u);
}

TEST_F(BordersFile, APairWithAnEmptyNameIsRead)
{
    T_borders b(write("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_=5\r\nmax_=6\r\nmin_a=1\r\nmax_a=2\r\n"));
    ASSERT_TRUE(b.borders_exist(default_fw()));
    EXPECT_EQ(b.get_count(), 2);
    std::int32_t lo = 0, hi = 0;
    // A null QString compares equal to an empty one, so this finds the pair written as min_= and
    // max_=.
    ASSERT_TRUE(b.get_border(QString(), lo, hi));
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(5, 6));
    ASSERT_TRUE(b.get_border(QStringLiteral("a"), lo, hi));
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1, 2));
    EXPECT_TRUE(m_boxes.shown().empty());
}

TEST_F(BordersFile, HeadersThatDoNotMatchExactly)
{
    // Each variant differs from the wanted header by a single character, which shows that header
    // lines are not trimmed before the comparison.
    const QByteArray headers[] = {"[0002_0001_00000000_0001_0002] \r\n",  // trailing blank
                                  " [0002_0001_00000000_0001_0002]\r\n",  // leading blank
                                  "[0002_0001_00000000_0001_0002]x\r\n"};
    for (const QByteArray& h : headers) {
        T_borders b(write(h + "min_a=1\r\nmax_a=2\r\n"));
        EXPECT_FALSE(b.borders_exist(version(2, 1, 0, 1, 2))) << h.constData();
    }
    // Hex digits in a header are case-sensitive, unlike those in the values.
    T_borders lower(write("[ffff_ffff_ffffffff_ffff_ffff]\r\nmin_a=1\r\nmax_a=2\r\n"));
    EXPECT_FALSE(lower.borders_exist(default_fw()));
    // A section that is not found is an ordinary result and shows no message, in contrast to a
    // missing file.
    EXPECT_TRUE(m_boxes.shown().empty());
}

// The old list is given up only once the wanted header is found. A caller that ignores the false
// result would therefore go on with the two pairs of the earlier firmware.
TEST_F(BordersFile, MissingSectionKeepsTheList)
{
    T_borders b(write(k_two_sections));
    ASSERT_TRUE(b.borders_exist(default_fw()));
    EXPECT_FALSE(b.borders_exist(version(3, 0, 0, 0, 0)));
    EXPECT_EQ(b.get_count(), 2);
    EXPECT_TRUE(m_boxes.shown().empty());
}

TEST_F(BordersFile, MissingFileIsReported)
{
    // The constructor accepts a path without a file; the message is expected from borders_exist,
    // which does the reading.
    T_borders b(path());
    m_boxes.expect(QStringLiteral("fatal error T_Borders.borders_exist: File not found!"));
    EXPECT_FALSE(b.borders_exist(default_fw()));
    EXPECT_TRUE(m_boxes.all_consumed());
}

// Once the header is found, a format error empties the list completely. That covers the pairs read
// before the error as well as those of the section loaded earlier.
TEST_F(BordersFile, MalformedSectionsFailAndLeaveNoHalfList)
{
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        // the next header without a separating empty line is read as a min line
        {"[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_a=1\r\nmax_a=2\r\n[0002_0001_00000000_0001_0002]\r\nmin_a=1\r\n"
         "max_a=2\r\n",
         "fatal error: T_Borders.borders_exist: format error readin"},
        {"[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_a=1\r\nmax_b=2\r\n",
         "fatal error: T_Borders.borders_exist: format error readin"},
        {"[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_a=1\r\nmax_a=2\r\nmin_b=1\r\n",
         "fatal error: T_Borders.borders_exist: unexpected end 2"},
    };
    for (const auto& c : cases) {
        // A good section is loaded first, so a count of 0 afterwards shows that the old list was
        // dropped too and not merely that nothing was added.
        T_borders b(write(k_two_sections));
        ASSERT_TRUE(b.borders_exist(version(2, 1, 0, 1, 2)));
        // Replaces the file under the existing object. This works because borders_exist reads the
        // file again on each call.
        write(c.text);
        m_boxes.expect(QString::fromUtf8(c.message));
        EXPECT_FALSE(b.borders_exist(default_fw()));
        EXPECT_EQ(b.get_count(), 0);
        EXPECT_TRUE(m_boxes.all_consumed()) << c.message;
    }
}

TEST_F(BordersFile, SectionEndsAtAShortLine)
{
    // "x" alone is shorter than 2 characters, so it ends the section like an empty line.
    T_borders b(write("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_a=1\r\nmax_a=2\r\n x \r\nmin_b=1\r\nmax_b=2\r\n"));
    // The blanks around x do not count towards the length. The section ends there without an
    // error, and the pair for b after it is not loaded.
    ASSERT_TRUE(b.borders_exist(default_fw()));
    EXPECT_EQ(b.get_count(), 1);
    // A header with nothing after it is a valid section: the result is true with an empty list, so
    // success does not imply any limits.
    T_borders empty(write("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\n"));
    ASSERT_TRUE(empty.borders_exist(default_fw()));
    EXPECT_EQ(empty.get_count(), 0);
}

TEST_F(BordersFile, UnknownObjectIsReportedAndLeftAlone)
{
    T_borders b(write(k_two_sections));
    ASSERT_TRUE(b.borders_exist(default_fw()));
    // The limits -3 and 3 are set beforehand to show that a failed lookup does not overwrite them
    // with zeros or the values of another object.
    tvx::tCommObject r = object(QStringLiteral("no_such_object"), -3, 3);
    m_boxes.expect(QStringLiteral("T_Borders.get_border: Object not found, name = no_such_object"));
    EXPECT_FALSE(b.get_border(r));
    EXPECT_EQ(r.min, -3);
    EXPECT_EQ(r.max, 3);
    // names compare exactly
    tvx::tCommObject upper = object(QStringLiteral("SPDC_CTRL_GAIN"));
    m_boxes.expect(QStringLiteral("Object not found, name = SPDC_CTRL_GAIN"));
    EXPECT_FALSE(b.get_border(upper));
    EXPECT_TRUE(m_boxes.all_consumed());
}

TEST_F(BordersFile, AppendAndReadBack)
{
    const QString p = write(k_two_sections);
    T_borders b(p);
    const auto fw = version(2, 2, 100000, 1, 0);
    EXPECT_FALSE(b.borders_exist(fw));
    // The failed lookup does not choose the section to write; set_version does. clear() then
    // starts an empty collection for it.
    b.set_version(fw);
    b.clear();
    const tvx::tCommObject objects[] = {object(QStringLiteral("spdc_ctrl_gain"), 0, 0xFFFF),
                                        object(QStringLiteral("posc_offset"), -1, INT32_MAX),
                                        object(QStringLiteral("curr_limit"), INT32_MIN, 10)};
    for (const tvx::tCommObject& o : objects)
        EXPECT_TRUE(b.set_border(o));
    EXPECT_EQ(b.get_count(), 3);
    ASSERT_TRUE(b.write_borders());

    const QByteArray bytes = tvx::test::read_file(p);
    EXPECT_TRUE(bytes.startsWith(k_two_sections));  // only appended
    // The appended part begins with a separator line holding one blank, because a reader takes a
    // header directly after a pair for a min line and fails. Values are written with eight
    // upper-case digits, so -1 becomes FFFFFFFF and 10 becomes 0000000A.
    EXPECT_TRUE(bytes.endsWith(" \r\n[0002_0002_000186A0_0001_0000]\r\n"
                               "min_spdc_ctrl_gain=00000000\r\nmax_spdc_ctrl_gain=0000FFFF\r\n"
                               "min_posc_offset=FFFFFFFF\r\nmax_posc_offset=7FFFFFFF\r\n"
                               "min_curr_limit=80000000\r\nmax_curr_limit=0000000A\r\n"));

    // A new object is used so that the values have to come from the file and not from the
    // collection still held in b.
    T_borders again(p);
    ASSERT_TRUE(again.borders_exist(fw));
    ASSERT_EQ(again.get_count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Records keep the order in which they were collected, so they can be compared by index.
        EXPECT_EQ(again.records()[static_cast<std::size_t>(i)].name, objects[i].name);
        EXPECT_EQ(again.records()[static_cast<std::size_t>(i)].min, objects[i].min);
        EXPECT_EQ(again.records()[static_cast<std::size_t>(i)].max, objects[i].max);
    }
    // the sections before are still found
    ASSERT_TRUE(again.borders_exist(version(2, 1, 0, 1, 2)));
    EXPECT_EQ(again.get_count(), 1);
}

// The writer has to end the old last line before it adds its separator. Otherwise the separator
// blank would join max_a=2, the new header would follow the pair directly, and reading the first
// section would fail.
TEST_F(BordersFile, AppendToAFileWithoutFinalLineEnd)
{
    const QString p = write("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\nmin_a=1\r\nmax_a=2");
    T_borders b(p);
    b.set_version(version(1, 0, 0, 1, 0));
    b.set_border(QStringLiteral("a"), 3, 4);
    ASSERT_TRUE(b.write_borders());
    ASSERT_TRUE(b.borders_exist(default_fw()));
    std::int32_t lo = 0, hi = 0;
    ASSERT_TRUE(b.get_border(QStringLiteral("a"), lo, hi));
    EXPECT_EQ(hi, 2);  // the old last line is not changed
    ASSERT_TRUE(b.borders_exist(version(1, 0, 0, 1, 0)));
    ASSERT_TRUE(b.get_border(QStringLiteral("a"), lo, hi));
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 4);
}

// write_borders refuses a collection that is marked as failed, is empty or was already written. A
// refusal returns false, leaves the file unchanged and shows no message here; clear() lifts the
// failed mark and permits a new save.
TEST_F(BordersFile, OnlyACompleteCollectionIsSaved)
{
    const QString p = write(k_two_sections);
    T_borders b(p);
    b.set_version(version(2, 3, 0, 1, 0));

    // a read failed: nothing is cached for this firmware
    b.clear();
    b.set_border(QStringLiteral("a"), 1, 2);
    // The pair collected before the failure is still in the list, so the mark alone prevents a
    // partial section from being saved.
    b.mark_read_failed();
    EXPECT_FALSE(b.write_borders());
    // nothing collected
    b.clear();
    EXPECT_FALSE(b.write_borders());
    EXPECT_EQ(tvx::test::read_file(p), k_two_sections);

    // a new collection after clear is saved, but only once
    b.clear();
    b.set_border(QStringLiteral("a"), 1, 2);
    EXPECT_TRUE(b.write_borders());
    const QByteArray once = tvx::test::read_file(p);
    // A repeated write would append a second section with the same header, so it is refused until
    // a new collection is started.
    EXPECT_FALSE(b.write_borders());
    EXPECT_EQ(tvx::test::read_file(p), once);
    EXPECT_TRUE(m_boxes.shown().empty());
}

TEST_F(BordersFile, CollectionOverflowIsReportedOnceAndNotSaved)
{
    const QString p = write(k_two_sections);
    T_borders b(p);
    b.set_version(version(2, 3, 0, 1, 0));
    b.clear();
    // Offers five pairs too many: indices below k_capacity are accepted and the last five return
    // false.
    for (int i = 0; i < T_borders::k_capacity + 5; ++i)
        EXPECT_EQ(b.set_border(QStringLiteral("o%1").arg(i), i, i), i < T_borders::k_capacity);
    EXPECT_EQ(b.get_count(), T_borders::k_capacity);
    EXPECT_TRUE(m_boxes.shown().empty());  // no box per dropped pair
    // The dropped pairs are counted silently and reported in one box when saving is tried. An
    // overflowed collection is incomplete, so nothing is written.
    m_boxes.expect(QStringLiteral("List overflow in T_Borders.set_border! (see source code)\n5 limit pairs"));
    EXPECT_FALSE(b.write_borders());
    EXPECT_TRUE(m_boxes.all_consumed());
    EXPECT_EQ(tvx::test::read_file(p), k_two_sections);
}

// Unlike a collection being saved, a section that is too long still loads: borders_exist returns
// true with the first 200 pairs and reports the number dropped.
TEST_F(BordersFile, SectionOverflowKeepsTheFirst200AndReportsOnce)
{
    QByteArray text = "[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]\r\n";
    // The first arg fills in the decimal index and the second the same number in hex, so index 10
    // gives min_o10=a. Index 199 is written as c7 and read back as 199; indices 200 to 202 are the
    // three dropped.
    for (int i = 0; i < T_borders::k_capacity + 3; ++i)
        text += QStringLiteral("min_o%1=%2\r\nmax_o%1=%2\r\n").arg(i).arg(i, 0, 16).toUtf8();
    T_borders b(write(text));
    m_boxes.expect(QStringLiteral("List overflow in T_Borders.borders_exist! (see source code)\n3 limit pairs"));
    ASSERT_TRUE(b.borders_exist(default_fw()));
    EXPECT_TRUE(m_boxes.all_consumed());
    EXPECT_EQ(m_boxes.shown().size(), 1u);
    ASSERT_EQ(b.get_count(), T_borders::k_capacity);
    EXPECT_EQ(b.records().back().name, QStringLiteral("o199"));
    EXPECT_EQ(b.records().back().max, 199);
}

TEST_F(BordersFile, UnwritableFileIsReported)
{
    const QString p = write(k_two_sections);
    // The parent folder does not exist, so the file cannot be created. The valid file in the
    // folder above must stay untouched.
    T_borders b(m_dir.path() + QStringLiteral("/missing-folder/borders.ini"));
    b.set_version(version(1, 0, 0, 0, 0));
    b.set_border(QStringLiteral("a"), 1, 2);
    // The text language is global state, so it is saved and restored for later tests. The check in
    // between is an EXPECT, because a failing ASSERT would return before the language is restored.
    const int language = tvx::text_language();
    tvx::set_text_language(1);
    m_boxes.expect(QStringLiteral("Cannot write the file ") + m_dir.path() + QStringLiteral("/missing-folder/borders.ini: "));
    EXPECT_FALSE(b.write_borders());
    tvx::set_text_language(language);
    EXPECT_TRUE(m_boxes.all_consumed());
    EXPECT_EQ(tvx::test::read_file(p), k_two_sections);
}

}  // namespace
