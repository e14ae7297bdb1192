// Parameter-set files: writing, reading back, header peeking, and loads that fail as a whole.
#include "comm/commblock.h"
#include "comm/positionset.h"
#include "core/textfile.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace tvx;

namespace {

QString fixture(const char* name) { return test::fixtures_dir() + QStringLiteral("/comm/") + QLatin1String(name); }

// Gives a table of its own to each caller, so a file written by one can be read into another that
// has seen none of the values. What the second table then holds can only have come from the file.
std::unique_ptr<TCommblock> make_table()
{
    auto t = std::make_unique<TCommblock>(QStringLiteral("00.00.01"), fixture("table_paraset.ini"),
                                          fixture("table_commobj.ini"));
    // Loads save list 1, the list that decides which position objects go into a file. A table
    // without one writes its position sections empty, as
    // EmptyPositionListGivesEmptySectionsThatStillLoad shows.
    t->read_pset_from_file(1);
    return t;
}

// Writes into the position set that is current at the call. For an object with an internal value
// the internal one is written as well, so leaving out the last argument sets it to 0. The
// assertions end only this helper, not the test that called it: a wrong name is reported and the
// test goes on.
void set(TCommblock& t, const char* name, std::int32_t value, std::int32_t intern = 0)
{
    tCommObject o;
    o.name = QLatin1String(name);
    ASSERT_TRUE(t.get_by_name(o)) << name;
    o.value = value;
    ASSERT_TRUE(t.write_value(o));
    if (o.has_actval) {
        o.intern_value = intern;
        ASSERT_TRUE(t.write_intern_value(o));
    }
}

// Reads an object from a given set, or from the current one if set_no is negative. The current set
// is switched for the lookup and put back before the return, so calls can stand between checks of
// get_position_no. A name that is not found is reported with EXPECT, since ASSERT cannot be used
// in a function that returns a value.
tCommObject get(TCommblock& t, const char* name, int set_no = -1)
{
    const int saved = t.get_position_no();
    if (set_no >= 0)
        t.set_position_no(set_no);
    tCommObject o;
    o.name = QLatin1String(name);
    EXPECT_TRUE(t.get_by_name(o)) << name;
    t.set_position_no(saved);
    return o;
}

// A snapshot of everything a load may change.
struct Snapshot {
    std::vector<std::int32_t> values;
    QString controller, description, file;
    int set;
    bool all;
    // The defaulted comparison covers every member, so a field added here takes part at once, but
    // it compares as equal until snapshot() fills it.
    bool operator==(const Snapshot&) const = default;
};

// Reads the position objects through pos_at with an explicit set, not by switching the current
// set, so taking a snapshot does not disturb the position number it records. The values go into
// one flat list in a fixed order; two snapshots are comparable only if both tables have the same
// object lists.
Snapshot snapshot(TCommblock& t)
{
    Snapshot s;
    for (int i = 0; i < t.normal_count(); ++i)
        s.values.insert(s.values.end(), {t.normal_at(i).value, t.normal_at(i).intern_value, t.normal_at(i).in_dco});
    for (int set = 0; set < TCommblock::C_POS_SETS; ++set)
        for (int i = 0; i < t.pos_count(); ++i)
            s.values.insert(s.values.end(), {t.pos_at(set, i).value, t.pos_at(set, i).intern_value});
    s.controller = t.get_version_info().controller;
    s.description = t.get_version_info().description;
    s.file = t.get_file_name();
    s.set = t.get_position_no();
    s.all = t.get_all_positions();
    return s;
}

// Every test gets a new table, an empty directory and its own message script. The boxes are
// declared before the table and so exist while make_table runs and until the table is gone. The
// allowances in the constructor body take effect only after the member table has been built.
class ParasetFileTest : public ::testing::Test {
protected:
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    std::unique_ptr<TCommblock> t = make_table();

    ParasetFileTest()
    {
        // The fixture's two CAN objects at one address: the internal line of the second is
        // offered to the first, which has no internal value, on every load.
        boxes.allow(QStringLiteral("fatal error 13 TCommBlock.check_object (currc_gain_rw) has no actval!!"));
        boxes.allow(QStringLiteral("fatal error nopos area in write_intern!"));
    }

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Puts recognisable values into the table: negative ones, ones with an internal value that
    // differs from the value, and sets from different parts of the range. The expected texts and
    // numbers in the tests below are worked out from these, so a change here must be carried over
    // to them.
    void fill()
    {
        set(*t, "spdc_ctrl_gain", 0x10000, 0x8000);
        set(*t, "spdc_n_ref", -1);
        set(*t, "stat_conf2_1", 0x1234);
        set(*t, "can_node_id", 5);
        set(*t, "currc_i_nom", 300, 299);
        // The order matters. Set 5 shares posi_bus0_v_max and posi_bus0_ctrl with set 0, so its
        // turn replaces what set 0 wrote: 100 becomes 105, the internal 200 becomes 205, and 0x40
        // becomes 0x45. The pointer and the target are kept per set and stay apart. Sets 16 and 70
        // have their own copies of all of them.
        for (int s : {0, 5, 16, 70}) {
            t->set_position_no(s);
            set(*t, "posi_bus0_pointer", s);
            set(*t, "posi_bus0_x_end_h", -1000 * s - 1);
            set(*t, "posi_bus0_v_max", 100 + s, 200 + s);
            set(*t, "posi_bus0_ctrl", 0x40 + s);
        }
        // The loop leaves set 70 current. Going back to 0 gives the tests a known start, and calls
        // of set and get without a set number then work on set 0.
        t->set_position_no(0);
        // Only the first and the last of the hundred comment lines are filled, so a numbering that
        // is off by one at either end shows. Index 0 is written as $0001 and index 99 as $0064,
        // which is 100 in hex.
        tVersionInfo h;
        h.controller = QStringLiteral("KVL-2 5A");
        h.motor = QStringLiteral("M 100");
        h.description = QStringLiteral("test set");
        h.comment[0] = QStringLiteral("first line");
        h.comment[99] = QStringLiteral("last line");
        t->set_version_info(h);
    }
};

// Checks the file as text, line by line, because reading it back would not notice a change of
// layout that writer and loader make together.
TEST_F(ParasetFileTest, WrittenLayout)
{
    fill();
    ASSERT_TRUE(t->write_to_file(path("a.dco")));
    EXPECT_EQ(t->get_file_name(), path("a.dco"));
    const QByteArray bytes = test::read_file(path("a.dco"));
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));  // every line ends in CR LF
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("a.dco"), &lines));
    // An object with an internal value takes two lines, first the value, then the internal value
    // marked with a star; the others take one. Values are 32-bit two's complement in eight digits,
    // so the -1 of spdc_n_ref appears as $FFFFFFFF.
    const QStringList head{QStringLiteral("; notice: * = internal actual value!"),
                           QStringLiteral("[Header]"),
                           QStringLiteral("Regler=KVL-2 5A"),
                           QStringLiteral("Motor=M 100"),
                           QStringLiteral("Description=test set"),
                           QStringLiteral("Version=00.00.01"),
                           QString(),
                           QStringLiteral("[CommObj]"),
                           QStringLiteral("$0200=$00010000    NORM:  spdc_ctrl_gain"),
                           QStringLiteral("$0200=$00008000 *  NORM:  spdc_ctrl_gain"),
                           QStringLiteral("$0201=$FFFFFFFF    NORM:  spdc_n_ref"),
                           QStringLiteral("$1000=$00001234    NORM:  stat_conf2_1"),
                           QStringLiteral("$0E05=$00000005    CAN:   can_node_id")};
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(lines.mid(0, head.size()), head);
    // Write-only and neither-nor objects of the normal list are not written.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("rs232_kommando")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("ioh_nrw")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[CommObj_RS232]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("$0F00=$00000000    RS232: rs232_baudrate")));

    // 72 position sections; a shared set carries only the selector and the target.
    int sections = 0;
    for (const QString& l : lines)
        sections += l.startsWith(QStringLiteral("[position_")) ? 1 : 0;
    EXPECT_EQ(sections, 72);
    // The target of set 5 is -1000 * 5 - 1 = -5001, which is $FFFFEC77. An empty line closes the
    // section.
    const qsizetype p5 = lines.indexOf(QStringLiteral("[position_0005]"));
    ASSERT_GT(p5, 0);
    // The object at 0x2710 is kept per set as well, so a shared set carries it too.
    EXPECT_EQ(lines.mid(p5 + 1, 4), (QStringList{QStringLiteral("$0500=$00000005    NORM:  posi_bus0_pointer"),
                                                  QStringLiteral("$0501=$FFFFEC77    NORM:  posi_bus0_x_end_h"),
                                                  QStringLiteral("$2710=$00000000    NORM:  posi_bus0_private"),
                                                  QString()}));
    // Set 0 carries the shared objects too, with what set 5 left in them: 105 is $69, the internal
    // 205 is $CD, and the control word is $45. The lines are not sorted by address, $0502 comes
    // before $0501, so a comparison has to keep this order.
    const qsizetype p0 = lines.indexOf(QStringLiteral("[position_0000]"));
    EXPECT_EQ(lines.mid(p0 + 1, 6),
              (QStringList{QStringLiteral("$0500=$00000000    NORM:  posi_bus0_pointer"),
                           QStringLiteral("$0502=$00000069    NORM:  posi_bus0_v_max"),  // set 5 wrote the shared copy
                           QStringLiteral("$0502=$000000CD *  NORM:  posi_bus0_v_max"),
                           QStringLiteral("$0501=$FFFFFFFF    NORM:  posi_bus0_x_end_h"),
                           QStringLiteral("$0503=$00000045    NORM:  posi_bus0_ctrl"),  // write-only position objects are written
                           QStringLiteral("$2710=$00000000    NORM:  posi_bus0_private")}));
    // Section numbers are hex like the addresses: 0x47 is 71, the last of the 72 sets.
    EXPECT_TRUE(lines.contains(QStringLiteral("[position_0047]")));
    // Comments: 100 numbered lines, then two empty lines.
    const qsizetype c = lines.indexOf(QStringLiteral("Comment="));
    ASSERT_GT(c, 0);
    EXPECT_EQ(lines[c + 1], QStringLiteral("$0001=first line"));
    EXPECT_EQ(lines[c + 2], QStringLiteral("$0002="));
    EXPECT_EQ(lines[c + 100], QStringLiteral("$0064=last line"));
    // Counted from the Comment= line: that line itself, 100 numbered lines and two empty ones make
    // 103. The line break at the very end does not add a further entry to the list.
    EXPECT_EQ(lines.size(), c + 103);
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(bytes.endsWith("$0064=last line\r\n\r\n\r\n"));
}

TEST_F(ParasetFileTest, WrittenFileReadsBackIdentical)
{
    fill();
    ASSERT_TRUE(t->write_to_file(path("a.dco")));

    auto other = make_table();
    ASSERT_TRUE(other->read_from_file(path("a.dco")));
    EXPECT_EQ(other->get_file_name(), path("a.dco"));
    // A complete load leaves the last set current, not the one that was current before. Callers
    // that need a certain set must select it after loading.
    EXPECT_EQ(other->get_position_no(), 71);
    EXPECT_EQ(other->get_version_info().controller, QStringLiteral("KVL-2 5A"));
    EXPECT_EQ(other->get_version_info().comment[99], QStringLiteral("last line"));
    EXPECT_EQ(other->get_version_info().version, QStringLiteral("=00.00.01"));
    EXPECT_EQ(get(*other, "spdc_ctrl_gain").value, 0x10000);
    EXPECT_EQ(get(*other, "spdc_ctrl_gain").intern_value, 0x8000);
    EXPECT_TRUE(get(*other, "spdc_ctrl_gain").in_dco);
    EXPECT_EQ(get(*other, "spdc_n_ref").value, -1);
    EXPECT_EQ(get(*other, "can_node_id").value, 5);
    EXPECT_EQ(get(*other, "posi_bus0_x_end_h", 5).value, -5001);
    EXPECT_EQ(get(*other, "posi_bus0_v_max", 5).value, 105);  // shared with set 0
    // Sets 16 and 70 do not share with set 0, so they give back what fill wrote: 100 + 16 = 116,
    // and 200 + 70 = 270 for the internal value.
    EXPECT_EQ(get(*other, "posi_bus0_v_max", 16).value, 116);
    EXPECT_EQ(get(*other, "posi_bus0_v_max", 70).intern_value, 270);
    // The mark in_dco tells whether the loaded file held the object. This one is left out when
    // writing, so it stays unmarked.
    EXPECT_FALSE(get(*other, "rs232_kommando").in_dco);

    // The load ended on set 71, while the first file was written with set 0 current; both writes
    // now start from the same set.
    other->set_position_no(0);
    ASSERT_TRUE(other->write_to_file(path("b.dco")));
    // Comparing the bytes covers what the single checks above leave out: every other object, the
    // order of the lines and the line ends.
    EXPECT_EQ(test::read_file(path("a.dco")), test::read_file(path("b.dco")));
}

TEST_F(ParasetFileTest, ObjectKeptPerSetIsSavedForEverySet)
{
    // The sharing rule gives every set its own copy of the object at 0x2710, so every
    // section carries it; the lines read back into the sets' own copies.
    const std::vector<int> written{0, 1, 5, 15, 17, 63, 70};
    // Sets 0, 1, 5 and 15 would meet in one copy if the object were shared like posi_bus0_v_max,
    // and the last write, 0x10F, would then show in all four. Different values per set make that
    // visible.
    for (int s : written) {
        t->set_position_no(s);
        set(*t, "posi_bus0_private", 0x100 + s);
    }
    t->set_position_no(0);
    ASSERT_TRUE(t->write_to_file(path("private.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("private.dco"), &lines));
    auto hex = [](int v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); };
    // All three are sets that write only the pointer, the target and this object, which is why it
    // stands three lines below the heading. For set 63 the section is [position_003F] and the
    // value 0x100 + 63 is $0000013F. A set with its own copy of everything has more lines before
    // it.
    for (int s : {1, 5, 63}) {
        const qsizetype p = lines.indexOf(QStringLiteral("[position_") + hex(s, 4) + QLatin1Char(']'));
        ASSERT_GT(p, 0) << s;
        EXPECT_EQ(lines[p + 3], QStringLiteral("$2710=$") + hex(0x100 + s, 8) + QStringLiteral("    NORM:  posi_bus0_private")) << s;
    }

    auto other = make_table();
    ASSERT_TRUE(other->read_from_file(path("private.dco")));
    // Goes over all sets, also those never written: they must read 0, so a value that spilled into
    // a neighbouring set would be found.
    for (int s = 0; s < TCommblock::C_POS_SETS; ++s) {
        const bool was_written = std::find(written.begin(), written.end(), s) != written.end();
        EXPECT_EQ(get(*other, "posi_bus0_private", s).value, was_written ? 0x100 + s : 0) << s;
    }
}

TEST_F(ParasetFileTest, ObjectsAtOneAddressKeepTheirValuesThroughAFile)
{
    // Two CAN entries at 0x102, one drive object: a value reaches both, an internal value only
    // the second (the first has none).
    set(*t, "currc_gain_rw", 7);
    tCommObject second;
    second.name = QStringLiteral("currc_gain_rw2");
    // Only the first entry was written, yet the lookup of the second already gives 7: the write
    // went to both entries of the address.
    ASSERT_TRUE(t->get_by_name(second));
    EXPECT_EQ(second.value, 7);
    second.intern_value = 9;
    ASSERT_TRUE(t->write_intern_value(second));
    ASSERT_TRUE(t->write_to_file(path("pair.dco")));

    // A load files every line by address, so every line of the address must carry the value.
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("pair.dco"), &lines));
    // The first entry has no star line because it has no internal value. If its value line held
    // something else than 7, the result of a load would depend on which of the two lines came
    // last.
    EXPECT_EQ(lines.filter(QStringLiteral("$0102=")), (QStringList{QStringLiteral("$0102=$00000007    CAN:   currc_gain_rw"),
                                                                   QStringLiteral("$0102=$00000007    CAN:   currc_gain_rw2"),
                                                                   QStringLiteral("$0102=$00000009 *  CAN:   currc_gain_rw2")}));
    auto other = make_table();
    ASSERT_TRUE(other->read_from_file(path("pair.dco")));
    EXPECT_EQ(get(*other, "currc_gain_rw").value, 7);
    EXPECT_EQ(get(*other, "currc_gain_rw2").value, 7);
    EXPECT_EQ(get(*other, "currc_gain_rw2").intern_value, 9);
}

TEST_F(ParasetFileTest, AccessDecidesWhichPositionObjectsAreWritten)
{
    // A save list that names the read-only and the write-only position object as well.
    const QString paraset = path("paraset.ini");
    // The list section bears the number given to read_pset_from_file, in eight digits. Position
    // objects are named by their address after POSI.
    ASSERT_TRUE(write_text_lines(paraset, {QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"),
                                           QStringLiteral("POSI:0500"), QStringLiteral("POSI:0503"),
                                           QStringLiteral("POSI:0504")}));
    TCommblock table(QStringLiteral("00.00.01"), paraset, fixture("table_commobj.ini"));
    ASSERT_TRUE(table.read_pset_from_file(1));
    ASSERT_TRUE(table.write_to_file(path("access.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("access.dco"), &lines));
    const qsizetype p0 = lines.indexOf(QStringLiteral("[position_0000]"));
    ASSERT_GT(p0, 0);
    // The write-only object at 0x0503 is kept and the read-only one at 0x0504 is dropped although
    // the list names it. The empty string at the end proves that nothing follows in the section.
    EXPECT_EQ(lines.mid(p0 + 1, 3), (QStringList{QStringLiteral("$0500=$00000000    NORM:  posi_bus0_pointer"),
                                                  QStringLiteral("$0503=$00000000    NORM:  posi_bus0_ctrl"), QString()}));
}

TEST_F(ParasetFileTest, AllPositionsFlagComesFromTheFile)
{
    set(*t, "stat_conf2_1", 0x8000);
    // The flag must be on before the value of set 5 is written. With it off, posi_bus0_v_max of
    // set 5 is the copy of set 0, and the 55 would land there.
    t->set_all_positions(true);
    t->set_position_no(5);
    set(*t, "posi_bus0_v_max", 55);
    ASSERT_TRUE(t->write_to_file(path("all.dco")));

    auto other = make_table();
    // A new table starts with the flag off, as TestWritePosition relies on, so finding it on
    // afterwards is the work of the load. The two values that follow show that set 5 came back
    // into its own copy and left set 0 alone.
    ASSERT_TRUE(other->read_from_file(path("all.dco")));
    EXPECT_TRUE(other->get_all_positions());
    EXPECT_EQ(get(*other, "posi_bus0_v_max", 5).value, 55);
    EXPECT_EQ(get(*other, "posi_bus0_v_max", 0).value, 0);
}

TEST_F(ParasetFileTest, TextsWithLineBreaksStayOnOneLine)
{
    tVersionInfo h;
    h.controller = QStringLiteral("A\r\nB");
    h.motor = QStringLiteral("M\nN");
    // Written as it is, this text would open a second object section and set the gain to 9, and
    // the comment below would add a line for comment 2. The writer turns each line break, CR LF or
    // a single LF, into one space, so both stay plain text within their line.
    h.description = QStringLiteral("x\n[CommObj]\n$0200=$00000009    NORM:  spdc_ctrl_gain");
    h.comment[0] = QStringLiteral("c1\r\n$0002=injected");
    t->set_version_info(h);
    ASSERT_TRUE(t->write_to_file(path("nl.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("nl.dco"), &lines));
    EXPECT_EQ(lines[2], QStringLiteral("Regler=A B"));
    EXPECT_EQ(lines[3], QStringLiteral("Motor=M N"));
    EXPECT_EQ(lines[4], QStringLiteral("Description=x [CommObj] $0200=$00000009    NORM:  spdc_ctrl_gain"));
    EXPECT_EQ(lines.count(QStringLiteral("[CommObj]")), 1);

    auto other = make_table();
    ASSERT_TRUE(other->read_from_file(path("nl.dco")));
    // The gain is still 0 and comment 2 still empty: the loader took neither text for a line of
    // its own.
    EXPECT_EQ(get(*other, "spdc_ctrl_gain").value, 0);
    EXPECT_EQ(other->get_version_info().comment[0], QStringLiteral("c1 $0002=injected"));
    EXPECT_EQ(other->get_version_info().comment[1], QString());
}

TEST_F(ParasetFileTest, FailedWriteKeepsTheOldFileAndSaysSo)
{
    fill();
    ASSERT_TRUE(t->write_to_file(path("keep.dco")));
    // The bytes are taken before the gain is changed to 1. Without that change a second write
    // would produce the same content, and the comparison after the failure would prove nothing.
    const QByteArray before = test::read_file(path("keep.dco"));
    set(*t, "spdc_ctrl_gain", 1);
    // The failure is set up for the next write, so it has to come after the good one above and
    // directly before the one that is to fail.
    fail_next_write_after(100);
    boxes.expect(QStringLiteral("Cannot write file"));
    EXPECT_FALSE(t->write_to_file(path("keep.dco")));
    EXPECT_EQ(test::read_file(path("keep.dco")), before);
    EXPECT_TRUE(boxes.all_consumed());
    // The user's text only, no name from the program's inside.
    ASSERT_FALSE(boxes.shown_texts().isEmpty());
    EXPECT_TRUE(boxes.shown_texts().back().startsWith(QStringLiteral("Cannot write file")));

    EXPECT_FALSE(t->write_to_file(QString()));  // an empty name writes nothing
}

TEST_F(ParasetFileTest, BrokenFilesLeaveTheTableUnchanged)
{
    fill();
    ASSERT_TRUE(t->write_to_file(path("good.dco")));
    QStringList good;
    ASSERT_TRUE(read_text_lines(path("good.dco"), &good));

    // The target differs from the good file in value, current set, header and file name, so
    // whatever a failing load had already taken over would show in the snapshot. Writing
    // target.dco is what gives it a file name.
    auto target = make_table();
    set(*target, "spdc_ctrl_gain", 77);
    target->set_position_no(33);
    tVersionInfo h;
    h.controller = QStringLiteral("before");
    h.description = QStringLiteral("kept");
    target->set_version_info(h);
    ASSERT_TRUE(target->write_to_file(path("target.dco")));
    const Snapshot before = snapshot(*target);

    // An edit gets its own copy of the good lines and returns them with one fault, so the cases do
    // not build on each other. The messages are those the load must show, the one from the line
    // reader before the one from the load itself.
    struct Case {
        const char* what;
        std::function<QStringList(QStringList)> edit;
        QStringList messages;
    } cases[] = {
        {"malformed object line",
         [](QStringList l) {
             l.insert(l.indexOf(QStringLiteral("[CommObj]")) + 1, QStringLiteral("; a comment"));
             return l;
         },
         {QStringLiteral("TCommBlock.read_next_commobj format error: ; a comment"),
          QStringLiteral("TCommBlock.read_from_file: format error 117")}},
        {"bad value in a position set",
         [](QStringList l) {
             // G is no hex digit. The fault sits in set 16, after the header, the normal objects
             // and sixteen position sets were read without error, so this case finds a load that
             // changes the table while it is still reading.
             l.insert(l.indexOf(QStringLiteral("[position_0010]")) + 1, QStringLiteral("$0500=$0000000G    NORM:  x"));
             return l;
         },
         {QStringLiteral("TCommBlock.read_next_commobj value error"), QStringLiteral("CommBlock.read_from_file: format error 317")}},
        {"no object section",
         [](QStringList l) {
             l.replace(l.indexOf(QStringLiteral("[CommObj]")), QStringLiteral("[Objects]"));
             return l;
         },
         {QStringLiteral("TCommBlock.read_from_file: format error 6: no comm object!")}},
        {"no controller line",
         [](QStringList l) {
             // Index 2 is the Regler= line, after the notice and [Header]. Removing it moves all
             // later lines up by one.
             l.removeAt(2);
             return l;
         },
         {QStringLiteral("TCommBlock.read_from_file: fatal error 100: bad version info")}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_text_lines(path("bad.dco"), c.edit(good)));
        // Boxes are announced before the load, because they appear while it runs.
        for (const QString& m : c.messages)
            boxes.expect(m);
        EXPECT_FALSE(target->read_from_file(path("bad.dco"))) << c.what;
        EXPECT_TRUE(boxes.all_consumed()) << c.what;
        EXPECT_TRUE(snapshot(*target) == before) << c.what;
    }
    boxes.expect(QStringLiteral("TCommBlock.read_from_file: fatal error 0: file "));
    EXPECT_FALSE(target->read_from_file(path("missing.dco")));
    EXPECT_TRUE(snapshot(*target) == before);
}

// Files of older or other writers hold fewer position sets, or none: what they hold is
// loaded, the other sets are left cleared, and the load is not a complete one.
TEST_F(ParasetFileTest, FilesWithFewerPositionSetsLoadWhatTheyHold)
{
    fill();
    ASSERT_TRUE(t->write_to_file(path("full.dco")));
    QStringList full;
    ASSERT_TRUE(read_text_lines(path("full.dco"), &full));
    // A case either cuts the file from a section on or takes one line out of set 16; the null
    // pointer switches the other way off. The first one cuts at 0x11 = 17, so sets 0 to 16 remain
    // and the load stops at 17.
    struct Case {
        const char* what;
        const char* first_missing;  // section cut off with everything after it
        const char* lacking;        // a field whose line set 16's section lacks
        int stops_at;               // current set after the load
    } cases[] = {
        {"position sets stop after set 16", "[position_0011]", nullptr, 17},
        {"no position sets at all", "[position_0000]", nullptr, 0},
        // A section without one of its fields is incomplete like a missing one.
        {"set 16 lacks a field", nullptr, "posi_bus0_v_max", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines = full;
        if (c.first_missing) {
            // The cut begins at the empty line before the section and goes on at the line before
            // Comment=, so the header, the objects and the comments stay whole and the gap leaves
            // no doubled empty line.
            const qsizetype cut = full.indexOf(QLatin1String(c.first_missing));
            const qsizetype comment = full.indexOf(QStringLiteral("Comment="));
            lines = full.mid(0, cut - 1) + full.mid(comment - 1);
        }
        if (c.lacking) {
            qsizetype i = lines.indexOf(QStringLiteral("[position_0010]"));
            ASSERT_GT(i, 0);
            // The star line ends in the same name, but the value line comes first, so the value is
            // what gets removed and the internal value stays. That alone makes set 16 count as
            // lacking.
            while (i < lines.size() && !lines[i].endsWith(QLatin1String(c.lacking)))
                ++i;
            ASSERT_LT(i, lines.size());
            lines.removeAt(i);
        }
        ASSERT_TRUE(write_text_lines(path("short.dco"), lines));
        auto other = make_table();
        // Set 70 has its own copy of this object, so the 999 stays out of set 0. It lies beyond
        // every stopping point of the cases and must be gone after the load.
        other->set_position_no(70);
        set(*other, "posi_bus0_v_max", 999, 999);  // a set the file does not hold: cleared
        other->set_position_no(0);
        ASSERT_TRUE(other->read_from_file(path("short.dco")));
        EXPECT_TRUE(boxes.all_consumed());
        // The set at which the load stopped is both the current set and the number of sets loaded,
        // because sets are numbered from 0 without gaps.
        EXPECT_EQ(other->get_position_no(), c.stops_at);
        // The table knows the file was cut short, and which sets it lacked.
        EXPECT_EQ(other->loaded_position_sets(), c.stops_at);
        // A complete load takes over the file name; a partial one leaves it empty, although it
        // returns true as well. Callers tell the two apart by loaded_position_sets, not by the
        // return value.
        EXPECT_TRUE(other->get_file_name().isEmpty());
        EXPECT_EQ(other->get_version_info().description, QStringLiteral("test set"));
        EXPECT_EQ(get(*other, "spdc_n_ref").value, -1);
        for (int set : {0, 5, 16}) {
            // Sets below the stopping point must match the table that wrote the file, and the
            // others read 0. In the last case this includes set 16 itself: its section is there,
            // but as it is incomplete nothing of it is kept.
            const std::int32_t want = set < c.stops_at ? get(*t, "posi_bus0_v_max", set).value : 0;
            EXPECT_EQ(get(*other, "posi_bus0_v_max", set).value, want) << set;
        }
        EXPECT_EQ(get(*other, "posi_bus0_v_max", 70).value, 0);
        EXPECT_FALSE(get(*other, "posi_bus0_v_max", 70).in_dco);
        // The whole file again: complete.
        ASSERT_TRUE(other->read_from_file(path("full.dco")));
        EXPECT_EQ(other->loaded_position_sets(), TCommblock::C_POS_SETS);
    }
    // The argument is the first missing set, and the text runs from it to 71. If only the last set
    // is missing, a single number stands in place of the range.
    EXPECT_EQ(TCommblock::missing_sets_text(17), QStringLiteral("17 - 71"));
    EXPECT_EQ(TCommblock::missing_sets_text(71), QStringLiteral("71"));
}

TEST_F(ParasetFileTest, LineRulesOfTheLoader)
{
    ASSERT_TRUE(t->write_to_file(path("base.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("base.dco"), &lines));
    // All lines are inserted at this one index, so each pushes the earlier ones down and they
    // stand in the file in reverse order of the code. They all come before the file's own line for
    // 0x0200, whose 0 therefore replaces the -1.
    const qsizetype obj = lines.indexOf(QStringLiteral("[CommObj]")) + 1;
    lines.insert(obj, QStringLiteral("$0200=$FFFFFFFF    NORM:  spdc_ctrl_gain"));       // eight F digits: -1
    lines.insert(obj, QStringLiteral("$4321=$00000001    NORM:  unknown"));              // unknown address: skipped
    lines.insert(obj, QStringLiteral("$0F00=$00000003    RS232: rs232_baudrate"));       // found by address, not by name
    lines.insert(obj, QStringLiteral("$0F00=$00000004    RS232: rs232_baudrate"));       // ... reported once
    lines.insert(obj, QStringLiteral("01000=$00000009    NORM:  stat_conf2_1"));         // decimal address 1000 is unknown
    ASSERT_TRUE(write_text_lines(path("rules.dco"), lines));
    auto other = make_table();
    boxes.expect(QStringLiteral("8888 Objekt gefunden, das es nicht in Deskriptorenliste gibt!"));
    ASSERT_TRUE(other->read_from_file(path("rules.dco")));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(get(*other, "spdc_ctrl_gain").value, 0);  // the file's own later line wins
    // Neither the 3 nor the 4 arrives: a line for an RS232 object is not filed when it stands in
    // the [CommObj] section.
    EXPECT_EQ(other->rs232_at(0).value, 0);

    // The reader's results, one by one: 1 for a line of a known object, 0 for text that is no
    // object line, 2 for a well-formed line with an unknown address, and -1 with a box for a
    // broken one.
    tCommObject rec;
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$0200=$FFFFFFFF    NORM:  x"), rec), 1);
    EXPECT_EQ(rec.value, -1);
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$0200=$00000002 *  NORM:  x"), rec), 1);
    // The star decides where the number goes, here into the internal value.
    EXPECT_EQ(rec.intern_value, 2);
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$0E05=$00000002    CAN:   x"), rec), 1);
    // The name comes from the table's entry for the address; the x in the line is ignored.
    EXPECT_EQ(rec.name, QStringLiteral("can_node_id"));
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("abc"), rec), 0);
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$4321=$00000001    NORM:  x"), rec), 2);
    boxes.expect(QStringLiteral("TCommBlock.read_next_commobj format error: $0200=$00000002"));
    // The start is well formed, but the part with area and name is missing, which makes the line
    // broken and not merely foreign.
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$0200=$00000002"), rec), -1);
    boxes.expect(QStringLiteral("TCommBlock.read_next_commobj address error"));
    EXPECT_EQ(other->read_next_commobj(QStringLiteral("$02X0=$00000002    NORM:  x"), rec), -1);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ParasetFileTest, EmptyPositionListGivesEmptySectionsThatStillLoad)
{
    TCommblock bare(QStringLiteral("00.00.01"), QString(), fixture("table_commobj.ini"));
    set(bare, "spdc_ctrl_gain", 12);
    ASSERT_TRUE(bare.write_to_file(path("bare.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("bare.dco"), &lines));
    const qsizetype p = lines.indexOf(QStringLiteral("[position_0000]"));
    // The heading is written even with nothing to list, and the empty line that closes the section
    // follows at once.
    EXPECT_EQ(lines[p + 1], QString());
    auto other = make_table();
    // A true result is also given for partial loads, so this proves that empty sections are no
    // error, not that the load was complete.
    ASSERT_TRUE(other->read_from_file(path("bare.dco")));
    EXPECT_EQ(get(*other, "spdc_ctrl_gain").value, 12);
}

TEST_F(ParasetFileTest, SelectionListDecidesTheSectionsWritten)
{
    TPosition_set sets(path("kxe.ini"));
    sets.add_position(5);
    sets.add_position(64);
    // The table keeps the pointer and no copy: set 72, added further down, reaches the next write
    // without a second call. The list must therefore outlive every write that uses it.
    t->set_position_list(&sets);
    ASSERT_TRUE(t->write_to_file(path("sel.dco")));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(path("sel.dco"), &lines));
    QStringList sections;
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("[position_")))
            sections << l;
    // Only the listed sets are written, with hex numbers: 64 is 0x40.
    EXPECT_EQ(sections, (QStringList{QStringLiteral("[position_0005]"), QStringLiteral("[position_0040]")}));

    // The last set is 71, so 72 is one too many. It brings up a box, but the write goes on and
    // still reports success.
    sets.add_position(72);
    boxes.expect(QStringLiteral("TCommBlock.test_write_position invalid pos number 72"));
    ASSERT_TRUE(t->write_to_file(path("sel.dco")));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ParasetFileTest, TestWritePosition)
{
    // For a shared object the answer is yes only for sets with their own copy, as 0, 16, 48, 64
    // and 71 here; 15 and 63 lie just before the next such set. The pointer and the target are
    // allowed in set 5 because every set has its own.
    struct Case {
        int set;
        const char* name;
        bool allowed;
    } cases[] = {{0, "posi_bus0_v_max", true},     {16, "posi_bus0_v_max", true},   {48, "posi_bus0_v_max", true},
                 {64, "posi_bus0_v_max", true},    {71, "posi_bus0_v_max", true},   {1, "posi_bus0_v_max", false},
                 {15, "posi_bus0_v_max", false},   {63, "posi_bus0_v_max", false},  {5, "posi_bus0_pointer", true},
                 {5, "posi_bus0_x_end_h", true}};
    for (const Case& c : cases)
        EXPECT_EQ(t->test_write_position(c.set, QLatin1String(c.name)), c.allowed) << c.set << c.name;
    t->set_all_positions(true);
    EXPECT_TRUE(t->test_write_position(5, QStringLiteral("posi_bus0_v_max")));
    // The flag is switched off again so that the refusal of set 80 is seen under the normal rule;
    // a number out of range shows a box, while a plain no is silent.
    t->set_all_positions(false);
    boxes.expect(QStringLiteral("TCommBlock.test_write_position invalid pos number 80"));
    EXPECT_FALSE(t->test_write_position(80, QStringLiteral("posi_bus0_v_max")));
}

// ---------------------------------------------------------------- header

class HeaderTest : public ParasetFileTest {
protected:
    // Writes to the same file each time, so a path from an earlier call then leads to the new
    // content. It uses EXPECT because a function that returns a value cannot use ASSERT.
    QString header_file(const QStringList& lines)
    {
        const QString p = path("h.dco");
        EXPECT_TRUE(write_text_lines(p, lines));
        return p;
    }
    // The shortest header that is accepted, exactly ten lines. The tests replace lines or take one
    // off the end, so adding a line here would break the check of the lower limit.
    static QStringList minimal()
    {
        return {QStringLiteral("; x"), QStringLiteral("[Header]"), QStringLiteral("Regler=R"),  QStringLiteral("Motor=M"),
                QStringLiteral("Description=D"), QStringLiteral("Version=1"), QString(), QStringLiteral("[CommObj]"),
                QString(), QStringLiteral("Comment=")};
    }
};

TEST_F(HeaderTest, PeekReadsOnlyIntoTheGivenRecord)
{
    tVersionInfo own;
    own.controller = QStringLiteral("table");
    own.description = QStringLiteral("table description");
    t->set_version_info(own);
    ASSERT_TRUE(t->write_to_file(path("own.dco")));

    QStringList lines = minimal();
    // $0064 is 100 and fills the last comment. The $0002 line after it comes too late to be filed,
    // so comment[1] stays empty.
    lines << QStringLiteral("$0001=one") << QStringLiteral("$0064=hundred") << QStringLiteral("$0065=stop")
          << QStringLiteral("$0002=after the end");
    tVersionInfo info;
    ASSERT_TRUE(t->peek_version_info(header_file(lines), info));
    EXPECT_EQ(info.controller, QStringLiteral("R"));
    EXPECT_EQ(info.motor, QStringLiteral("M"));
    EXPECT_EQ(info.description, QStringLiteral("D"));
    EXPECT_EQ(info.version, QStringLiteral("=1"));
    EXPECT_EQ(info.comment[0], QStringLiteral("one"));
    EXPECT_EQ(info.comment[99], QStringLiteral("hundred"));
    EXPECT_EQ(info.comment[1], QString());
    // The table's header and file name are untouched.
    EXPECT_EQ(t->get_version_info().controller, QStringLiteral("table"));
    EXPECT_EQ(t->get_version_info().description, QStringLiteral("table description"));
    EXPECT_EQ(t->get_file_name(), path("own.dco"));
}

TEST_F(HeaderTest, HeaderRules)
{
    // Ten lines are enough; nine are not (quietly, unless extended messages are on).
    QStringList lines = minimal();
    tVersionInfo info;
    EXPECT_TRUE(t->peek_version_info(header_file(lines), info));
    lines.removeLast();
    EXPECT_FALSE(t->peek_version_info(header_file(lines), info));
    bool extended = true;
    // The table asks this source whether extended messages are wanted. With it on, the nine-line
    // file that was refused silently a moment ago is refused with a box.
    t->set_exp_messaging_source([&] { return extended; });
    boxes.expect(QStringLiteral("TCommBlock.peek_version_info: format error 0"));
    EXPECT_FALSE(t->peek_version_info(header_file(lines), info));

    struct Case {
        const char* remove;
        const char* message;  // nullptr: accepted
    } cases[] = {{"[Header]", "format error 1"}, {"Regler=R", "format error 2"}, {"Motor=M", "format error 3"},
                 {"Version=1", "format error 5"}, {"Description=D", nullptr}};
    for (const Case& c : cases) {
        QStringList l = minimal();
        // The line is replaced and not removed, which keeps the count at ten; with nine lines the
        // check for length would refuse the file before the missing entry was looked for.
        l.replace(l.indexOf(QLatin1String(c.remove)), QStringLiteral("filler"));
        if (c.message)
            boxes.expect(QStringLiteral("TCommBlock.peek_version_info: ") + QLatin1String(c.message));
        tVersionInfo r;
        r.description = QStringLiteral("old");
        EXPECT_EQ(t->peek_version_info(header_file(l), r), c.message == nullptr) << c.remove;
        if (!c.message) {
            // A missing description is accepted, but the old text in the caller's record is
            // cleared, so it cannot pass for that of the new file.
            EXPECT_EQ(r.description, QString());
        }
    }
    EXPECT_TRUE(boxes.all_consumed());
    boxes.expect(QStringLiteral("TCommBlock.peek_version_info: fatal error 0: file "));
    EXPECT_FALSE(t->peek_version_info(path("none.dco"), info));
}

TEST_F(HeaderTest, CommentNumbersOutsideTheRangeArePassedOver)
{
    QStringList lines = minimal();
    // Valid numbers run from 1 to 100, so 0 and $0070 = 112 are skipped without ending the block:
    // the line after them is still filed. A number without the dollar sign is read as decimal. The
    // line $0005 has no equals sign and ends the block, so $0006 is not reached.
    lines << QStringLiteral("$0000=zero") << QStringLiteral("$0003=three") << QStringLiteral("$0070=big")
          << QStringLiteral("00004=decimal four") << QStringLiteral("$0005") << QStringLiteral("$0006=six");
    tVersionInfo info;
    // Filled beforehand to tell a comment that was never reached from one that was read as empty;
    // peeking does not clear it.
    info.comment[5] = QStringLiteral("kept");
    ASSERT_TRUE(t->peek_version_info(header_file(lines), info));
    EXPECT_EQ(info.comment[2], QStringLiteral("three"));
    EXPECT_EQ(info.comment[3], QStringLiteral("decimal four"));
    EXPECT_EQ(info.comment[5], QStringLiteral("kept"));  // the short line ended the block
}

}  // namespace
