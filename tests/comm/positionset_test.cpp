// The position-set selection list and its highest set kept in the settings file.
#include "comm/positionset.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

using namespace tvx;

namespace {

// Checks TPosition_set, which keeps set numbers in the order they were added, together with a
// highest set that is read from the settings file and saved there. The helper rewinds the object's
// one cursor with findfirst_pos and then collects numbers until findnext_pos returns false, so it
// also moves the cursor for its caller. Setting a highest set appends to the list as well, which
// makes the order of calls matter. Messages are caught by ScriptedBoxes, and each expected text is
// queued before the call that causes it.
std::vector<std::uint32_t> entries(TPosition_set& p)
{
    std::vector<std::uint32_t> out;
    p.findfirst_pos();
    std::uint32_t n = 0;
    while (p.findnext_pos(n))
        out.push_back(n);
    return out;
}

class PositionSetTest : public ::testing::Test {
protected:
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it. No file exists there until a test writes
    // one.
    QString kxe = dir.filePath(QStringLiteral("kxe.ini"));
};

TEST_F(PositionSetTest, HighestSetComesFromTheSettingsFile)
{
    EXPECT_EQ(TPosition_set(kxe).get_pos_max(), 0);  // no file
    ASSERT_TRUE(write_text_lines(kxe, {QStringLiteral("[allg]"), QStringLiteral("sprache=englisch"), QStringLiteral("[Optionen]"),
                                       QStringLiteral("pos_max_value=17")}));
    TPosition_set p(kxe);
    EXPECT_EQ(p.get_pos_max(), 17);
    // Reading the highest set from the file does not fill the list.
    EXPECT_EQ(p.get_count(), 0);

    p.set_pos_max(3);
    ASSERT_TRUE(p.save_pos_max());
    IniFile ini(kxe);
    // A separate IniFile reads the value back, which proves that it reached the disk.
    EXPECT_EQ(ini.read_int(QStringLiteral("Optionen"), QStringLiteral("pos_max_value")), 3);
    // Saving must leave the other sections of the file as they were.
    EXPECT_EQ(ini.read_string(QStringLiteral("allg"), QStringLiteral("sprache")), QStringLiteral("englisch"));
}

// A settings file that cannot be written is named in words for the user, with the system's
// reason, and the old file stays whole.
TEST_F(PositionSetTest, AFullDiskIsToldWithoutInternalNames)
{
    ASSERT_TRUE(write_text_lines(kxe, {QStringLiteral("[Optionen]"), QStringLiteral("pos_max_value=17")}));
    // The language is shared by the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    const int language = text_language();
    set_text_language(1);
    TPosition_set p(kxe);
    p.set_pos_max(3);
    boxes.expect(QStringLiteral("Cannot write the settings file ") + kxe + QStringLiteral(": write error (disk full)"));
    // Armed only now, so that the failure hits the save and not the writing of the test's own file
    // above.
    fail_next_write_after(5);
    EXPECT_FALSE(p.save_pos_max());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(QStringLiteral("TPosition_set")));
    // Still 17 and not 3: the failed save must not damage the old content.
    EXPECT_EQ(IniFile(kxe).read_int(QStringLiteral("Optionen"), QStringLiteral("pos_max_value")), 17);
    set_text_language(language);
}

TEST_F(PositionSetTest, FillingAsTheCallersDo)
{
    TPosition_set p(kxe);
    // A highest set of 0 adds nothing, not even set 0, while 1 adds both 0 and 1.
    p.set_pos_max(0);
    EXPECT_EQ(p.get_count(), 0);
    p.set_pos_max(1);
    EXPECT_EQ(entries(p), (std::vector<std::uint32_t>{0, 1}));
    p.add_position(9);
    p.set_pos_max(2);  // appends behind what is there
    // Numbers already in the list are added again: 0, 1 from the first call, then 9, then 0, 1, 2.
    EXPECT_EQ(entries(p), (std::vector<std::uint32_t>{0, 1, 9, 0, 1, 2}));
    EXPECT_EQ(p.get_pos_max(), 2);

    // The report and the export: 0..71, then 65, 66, 67 and 64 again.
    p.clear();
    p.set_pos_max(71);
    for (std::uint32_t s : {65u, 66u, 67u, 64u})
        p.add_position(s);
    const auto all = entries(p);
    // 0..71 makes 72 entries, and the four added ones bring it to 76. The first of those is
    // therefore at index 72.
    ASSERT_EQ(all.size(), 76u);
    EXPECT_EQ(all[71], 71u);
    EXPECT_EQ(all[72], 65u);
    EXPECT_EQ(all[75], 64u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PositionSetTest, OverflowAndEmptyIteration)
{
    TPosition_set p(kxe);
    std::uint32_t n = 0;
    boxes.expect(QStringLiteral("fatal error 1 TPosition_set.findnext_pos: empty list!"));
    EXPECT_FALSE(p.findnext_pos(n));
    // 300 entries fit without a message. The remainder keeps the numbers within 0..71, so the list
    // fills up with repeats.
    for (int i = 0; i < 300; ++i)
        p.add_position(static_cast<std::uint32_t>(i % 72));
    boxes.expect(QStringLiteral("fatal error TPosition_set.add_position: list overflow!"));
    p.add_position(1);
    // The entry that did not fit is dropped, and the count stays at 300.
    EXPECT_EQ(p.get_count(), 300);
    boxes.expect(QStringLiteral("fatal error TPosition_set.add_position: list overflow!"));
    p.set_pos_max(5);  // one message, not six
    EXPECT_EQ(p.get_count(), 300);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(PositionSetTest, IterationContinuesFromTheCursor)
{
    TPosition_set p(kxe);
    for (std::uint32_t s : {4u, 5u, 6u})
        p.add_position(s);
    std::uint32_t n = 0;
    ASSERT_TRUE(p.findnext_pos(n));  // without findfirst_pos: from the start
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(p.findnext_pos(n));
    EXPECT_EQ(n, 5u);
    ASSERT_TRUE(p.findnext_pos(n));
    EXPECT_FALSE(p.findnext_pos(n));
    // Running off the end leaves the caller's variable alone, so it still holds the last number
    // found.
    EXPECT_EQ(n, 6u);
    p.findfirst_pos();
    ASSERT_TRUE(p.findnext_pos(n));
    EXPECT_EQ(n, 4u);
}

}  // namespace
