// The files of the object table: descriptor file, save lists and their indexing, the
// development check.
#include "comm/commblock.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "platform/datafolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace tvx;

namespace {

QString fixture(const char* name) { return test::fixtures_dir() + QStringLiteral("/comm/") + QLatin1String(name); }

// One descriptor section with the given keys (key=value lines).
QString section(int number, const QString& body)
{
    // The number becomes upper-case hexadecimal padded to four digits, so 10 gives [obj_000A]. The
    // body needs no newline of its own at the end, because one is added here and the next section
    // has to start on a fresh line.
    return QStringLiteral("[obj_%1]\n").arg(QString::number(number, 16).toUpper().rightJustified(4, QLatin1Char('0'))) + body +
           QStringLiteral("\n");
}

// Holds just the required keys, so the object takes the defaults rw and NORM and goes to the
// normal list. The caller's adr text has to include the sign letter, as in "$1 u", or the section
// is refused.
QString plain(const QString& name, const QString& adr) { return QStringLiteral("name=%1\ncomm=d\nadr=%2").arg(name, adr); }

// Feeds descriptor text to a table in two ways: write() goes through a file and the constructor,
// so the rules for whole lists apply, while parse() hands one section straight to the section
// parser and leaves the list rules out.
class DescriptorTest : public ::testing::Test {
protected:
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;

    // The file name is fixed, so each call within a test returns the same path. A table must
    // therefore be constructed before the next call puts other text there.
    QString write(const QString& text)
    {
        const QString path = dir.filePath(QStringLiteral("commobj.ini"));
        test::write_file(path, text.toUtf8());
        return path;
    }

    // Parses one section body through the table's section parser.
    bool parse(const QString& body, tCommObject& obj)
    {
        // The 1 passed to section() and the 1 passed to the parser must agree, since the parser
        // looks up its section by number. The table gets empty paths and so starts without
        // objects; the result goes to obj and not into a list.
        IniFile ini;
        ini.load_text(section(1, body));
        TCommblock t(QStringLiteral("v"), QString(), QString());
        return t.readin_single_descriptor(ini, 1, obj);
    }
};

TEST_F(DescriptorTest, SectionsAreNumberedInHexadecimal)
{
    QString text;
    // The tenth round writes [obj_000A] with address $10a, the first section name in which
    // hexadecimal and decimal numbering differ. Eleven sections are enough to show that reading
    // goes on past it.
    for (int i = 1; i <= 11; ++i)
        text += section(i, plain(QStringLiteral("o%1").arg(i), QStringLiteral("$%1 u").arg(0x100 + i, 0, 16)));
    TCommblock t(QStringLiteral("v"), QString(), write(text));
    // Sections count from 1 but list positions from 0, so obj_000A is found at position 9.
    EXPECT_EQ(t.normal_count(), 11);
    EXPECT_EQ(t.normal_at(9).name, QStringLiteral("o10"));  // from obj_000A

    // Decimal numbering: obj_0010 follows obj_0009, so obj_000A is missing and the list ends.
    QString decimal;
    for (int i = 1; i <= 11; ++i)
        decimal += QStringLiteral("[obj_%1]\n").arg(i, 4, 10, QLatin1Char('0')) + plain(QStringLiteral("d%1").arg(i), QStringLiteral("$%1 u").arg(i)) + QStringLiteral("\n");
    TCommblock d(QStringLiteral("v"), QString(), write(decimal));
    // Sections 0001 to 0009 are stored before the gap. A missing section is a normal end of the
    // list, which is why no box may appear for this table either.
    EXPECT_EQ(d.normal_count(), 9);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(DescriptorTest, RefusedDescriptorsDoNotCountTowardsTheList)
{
    // The second object is refused, so a single one was stored: not a list.
    const QString path = write(section(1, plain(QStringLiteral("a"), QStringLiteral("$1 u"))) +
                               section(2, QStringLiteral("name=p\ncomm=d\nadr=$2 u\npos=1\nmodule=rs232")));
    // Three levels report in turn: the store refuses the object, the list reader finds too few
    // objects, and the constructor gives up on the list. The expectations have to be set before
    // the constructor runs, because the boxes appear inside it.
    boxes.expect(QStringLiteral("TCommBlock.store_tc (p): unsupported: pos+rs232! Sorry"));
    boxes.expect(QStringLiteral("TCommBlock.readin_descriptors: empty list!"));
    boxes.expect(QStringLiteral("fatal error TCommBlock.create: cannot read descriptor list!"));
    TCommblock t(QStringLiteral("v"), QString(), path);
    EXPECT_TRUE(boxes.all_consumed());
    // A failed load does not empty the table: the object stored before the refusal is still there,
    // so a caller cannot use the count to tell whether loading succeeded.
    EXPECT_EQ(t.normal_count(), 1);
    EXPECT_EQ(t.pos_count(), 0);
}

TEST_F(DescriptorTest, AddressFFFFEndsTheList)
{
    // Normal and position objects count together towards the minimum of two, so one of each
    // already makes a valid list. Section 3 is the end marker and is not stored itself, and
    // section 4 shows that nothing behind it is read.
    const QString path = write(section(1, plain(QStringLiteral("a"), QStringLiteral("$1 u"))) +
                               section(2, QStringLiteral("name=p\ncomm=d\nadr=$2 u\npos=1")) +
                               section(3, plain(QStringLiteral("end"), QStringLiteral("$FFFF u"))) +
                               section(4, plain(QStringLiteral("after"), QStringLiteral("$4 u"))));
    TCommblock t(QStringLiteral("v"), QString(), path);
    EXPECT_EQ(t.normal_count(), 1);
    ASSERT_EQ(t.pos_count(), 1);
    EXPECT_EQ(t.pos_at(71, 0).name, QStringLiteral("p"));  // a complete list is copied to every set
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(DescriptorTest, OneObjectIsNotAList)
{
    // The section is well formed, so the complaint comes from the count alone. "Empty list" here
    // covers a list of one object as well as one of none.
    const QString one = write(section(1, plain(QStringLiteral("a"), QStringLiteral("$1 u"))));
    boxes.expect(QStringLiteral("TCommBlock.readin_descriptors: empty list!"));
    boxes.expect(QStringLiteral("fatal error TCommBlock.create: cannot read descriptor list!"));
    TCommblock t(QStringLiteral("v"), QString(), one);
    EXPECT_TRUE(boxes.all_consumed());

    // This overwrites the file that the first table was built from, which does no harm because
    // that table has already read it. Two objects are the smallest list that loads without a box.
    const QString two = write(section(1, plain(QStringLiteral("a"), QStringLiteral("$1 u"))) +
                              section(2, plain(QStringLiteral("b"), QStringLiteral("$2 u"))));
    TCommblock u(QStringLiteral("v"), QString(), two);
    EXPECT_EQ(u.normal_count(), 2);
}

TEST_F(DescriptorTest, FieldRules)
{
    // Each row is a section body, the expected parser result and, for a refusal, the reason shown
    // in the box. The reason ending in "->(u/s)" belongs to a missing or wrong sign letter, which
    // is case-sensitive; the shorter one belongs to a number that cannot be read or does not fit
    // four hexadecimal digits.
    struct Case {
        const char* body;
        bool ok;
        const char* reason;  // for failures
    } cases[] = {
        {"name=a\ncomm=d\nadr=$1A2B", false, "bad adress format ->(u/s)"},
        {"name=a\ncomm=d\nadr=$1A2B  s", true, nullptr},
        {"name=a\ncomm=d\nadr=0x1A2B u", true, nullptr},
        {"name=a\ncomm=d\nadr=x1A2B u", true, nullptr},
        {"name=a\ncomm=d\nadr=6699 u", true, nullptr},
        {"name=a\ncomm=d\nadr=$1G2B u", false, "bad adress format"},
        // Object lines of parameter files hold four address digits: a wider address could be
        // written but never read back.
        {"name=a\ncomm=d\nadr=$10000 u", false, "bad adress format"},
        {"name=a\ncomm=d\nadr=-1 u", false, "bad adress format"},
        {"name=a\ncomm=d\nadr=$FFFE u", true, nullptr},
        {"name=a\ncomm=d\nadr=$1A2B U", false, "bad adress format ->(u/s)"},
        {"name=a\ncomm=d", false, "bad adress format ->(u/s)"},
        {"name=a\nadr=$1 u", false, "missing_descriptor"},
        {"name=a\ncomm=d\nadr=$1 u\ntype=rw", false, "invalid commtype"},
        {"name=a\ncomm=d\nadr=$1 u\nmodule=NORM", false, "invalid module type"},
        {"name=a\ncomm=d\nadr=$1 u\nmodule=rs232", true, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh object per row keeps values parsed from one body from hiding an error in the
        // next.
        tCommObject o;
        // An accepted body sets no expectation. The name in the message is fixed to <a>, so a new
        // failing row has to use name=a as well.
        if (!c.ok)
            boxes.expect(QStringLiteral("fatal error TCommBlock.readin_single_descriptor! name = <a>! Reason = ") +
                         QLatin1String(c.reason));
        EXPECT_EQ(parse(QString::fromLatin1(c.body), o), c.ok) << c.body;
        // Checked inside the loop so that a box that failed to appear is reported with the body
        // that should have caused it.
        EXPECT_TRUE(boxes.all_consumed()) << c.body;
    }

    tCommObject o;
    // Sets the optional keys away from their defaults. The trailing * is cut from the name and
    // turns on has_actval, the letter s makes the value signed, and pos=$10 counts as true because
    // any non-zero number does, here 16.
    ASSERT_TRUE(parse(QStringLiteral("name=spdc_ctrl_gain*\ncomm=gain\nadr=$1A2B  s\ntype=ro\nmodule=can\npos=$10\nservo_limits=x\nsim_8888=0x1"), o));
    EXPECT_EQ(o.name, QStringLiteral("spdc_ctrl_gain"));
    EXPECT_TRUE(o.has_actval);
    EXPECT_TRUE(o.is_signed);
    EXPECT_EQ(o.adr, 0x1A2Bu);
    EXPECT_EQ(o.commtype, ro);
    EXPECT_EQ(o.module, CAN);
    EXPECT_TRUE(o.pos);
    EXPECT_FALSE(o.servo_limits);  // not a number counts as 0
    EXPECT_TRUE(o.sim_8888);
    EXPECT_EQ(o.st_u, ST_U_NONE);

    // The object is reused on purpose: it still holds ro, CAN and has_actval from the parse above.
    // Getting rw, NORM and false back shows that the parser resets fields whose keys are absent
    // instead of leaving old values in them.
    ASSERT_TRUE(parse(QStringLiteral("name=b\ncomm=d\nadr=$5 u"), o));
    EXPECT_EQ(o.commtype, rw);
    EXPECT_EQ(o.module, NORM);
    EXPECT_FALSE(o.has_actval);

    // A section without a name ends the list.
    ASSERT_TRUE(parse(QStringLiteral("comm=d\nadr=$5 u"), o));
    // The parser still returns true and replaces the given address 5 by FFFF, the same marker that
    // ends a list when it is written out, so the list reader needs only one test for the end.
    EXPECT_EQ(o.adr, 0xFFFFu);
}

TEST_F(DescriptorTest, UnitKindIsTheFirstKnownTextContained)
{
    // "First" refers to the parser's own search order, not to the place in the text. In
    // "ST_U_SPEED/ST_U_VOLT" the result is 16 for VOLT although SPEED stands in front, and
    // "ST_U_POS32" gives 6 because it contains ST_U_POS. An empty or unknown text gives 24.
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"ST_U_POS32", 6},   {"ST_U_POS", 6},       {"ST_U_SPEED", 9},   {"ST_U_ACCEL", 12},  {"ST_U_CURR", 1},
        {"ST_U_AMPL", 0},    {"ST_U_PERC", 5},      {"ST_U_TEMP", 13},   {"ST_U_TIME", 14},   {"ST_U_TORQUE", 15},
        {"ST_U_VOLT", 16},   {"ST_U_ROTOR_ANGLE", 18}, {"ST_U_32BIT", 19}, {"ST_U_RESIST", 20}, {"ST_U_INDUK", 21},
        {"ST_U_NONE", 23},   {"", 24},              {"ST_U_MAGIC", 24},  {"x ST_U_TIME ST_U_NONE", 23},
        {"ST_U_SPEED/ST_U_VOLT", 16},
    };
    for (const Case& c : cases) {
        tCommObject o;
        ASSERT_TRUE(parse(QStringLiteral("name=a\ncomm=d\nadr=$1 u\nst_u=") + QLatin1String(c.text), o));
        EXPECT_EQ(o.st_u, c.kind) << c.text;
    }
    // A missing key differs from an empty one: without st_u the parser fills in ST_U_NONE and does
    // not search at all.
    tCommObject o;
    ASSERT_TRUE(parse(QStringLiteral("name=a\ncomm=d\nadr=$1 u"), o));
    EXPECT_EQ(o.st_u, ST_U_NONE);
}

TEST_F(DescriptorTest, FormatErrorKeepsWhatWasStored)
{
    // Sections 1 and 2 are valid and already make up a list long enough to load. Section 3 lacks
    // the sign letter, so the failure comes from the format alone and not from the number of
    // objects.
    const QString path = write(section(1, plain(QStringLiteral("a"), QStringLiteral("$1 u"))) +
                               section(2, QStringLiteral("name=p\ncomm=d\nadr=$2 u\npos=1")) +
                               section(3, QStringLiteral("name=bad\ncomm=d\nadr=$3")));
    // The expected text is just a part of the message; FieldRules matches the beginning of the
    // same box.
    boxes.expect(QStringLiteral("Reason = bad adress format ->(u/s)"));
    boxes.expect(QStringLiteral("TCommBlock.readin_descriptors: format error!"));
    boxes.expect(QStringLiteral("fatal error TCommBlock.create: cannot read descriptor list!"));
    TCommblock t(QStringLiteral("v"), QString(), path);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(t.normal_count(), 1);
    EXPECT_EQ(t.pos_count(), 1);
    // While reading, a position object is stored in set 0 alone. Copying to the other sets waits
    // until the list is complete, so after an error set 3 holds a blank entry even though
    // pos_count() is 1.
    EXPECT_EQ(t.pos_at(3, 0).name, QString());  // not copied to the other sets

    // A missing file is reported with a box and a false result, also when the reader is called
    // again on an existing table.
    boxes.expect(QStringLiteral("does not exist!"));
    EXPECT_FALSE(t.readin_descriptors(dir.filePath(QStringLiteral("missing.ini"))));
}

// ---------------------------------------------------------------- save lists

class SaveListTest : public ::testing::Test {
protected:
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    // Held by pointer because the constructor needs its file paths, and load() has to write the
    // parameter file first. It is null until a test creates the table.
    std::unique_ptr<TCommblock> t;

    // Builds a new table from the given lines, so a second call in one test starts with fresh
    // lists. Tests begin with a ";" line because a section header on the very first line is not
    // found. ASSERT_TRUE leaves just this helper, not the calling test.
    void load(const QStringList& paraset_lines)
    {
        const QString path = dir.filePath(QStringLiteral("paraset.ini"));
        ASSERT_TRUE(write_text_lines(path, paraset_lines));
        // Descriptors always come from the shared fixture, so the addresses in the tests refer to
        // it: 0200 is spdc_ctrl_gain and 0500 is posi_bus0_pointer.
        t = std::make_unique<TCommblock>(QStringLiteral("v"), path, fixture("table_commobj.ini"));
    }
};

TEST_F(SaveListTest, FixtureListsAreIndexed)
{
    t = std::make_unique<TCommblock>(QStringLiteral("v"), fixture("table_paraset.ini"), fixture("table_commobj.ini"));
    ASSERT_TRUE(t->read_pset_from_file(1));
    ASSERT_EQ(t->user_count(), 5);
    // A save list entry holds an index and not the object. USER and RO entries point into the
    // normal list and POSI entries into the position lists, so the index must be used with the
    // matching accessor.
    EXPECT_EQ(t->normal_at(t->user_at(0).index).name, QStringLiteral("spdc_ctrl_gain"));
    EXPECT_EQ(t->normal_at(t->user_at(1).index).name, QStringLiteral("stat_conf2_1"));
    EXPECT_EQ(t->user_at(2).module, CAN);
    EXPECT_EQ(t->normal_at(t->user_at(2).index).name, QStringLiteral("can_node_id"));
    ASSERT_EQ(t->posi_count(), 5);
    EXPECT_EQ(t->pos_at(0, t->posi_at(0).index).name, QStringLiteral("posi_bus0_pointer"));
    EXPECT_EQ(t->pos_at(0, t->posi_at(4).index).name, QStringLiteral("posi_bus0_private"));
    // RO list: every read-only object of the normal list.
    ASSERT_EQ(t->ro_count(), 1);
    EXPECT_EQ(t->normal_at(t->ro_at(0).index).name, QStringLiteral("spdc_n_ref"));
    EXPECT_TRUE(boxes.shown().empty());

    // Another identifier replaces the lists.
    ASSERT_TRUE(t->read_pset_from_file(3));
    EXPECT_EQ(t->user_count(), 1);
    EXPECT_EQ(t->posi_count(), 0);
    EXPECT_FALSE(t->read_pset_from_file(9));
}

TEST_F(SaveListTest, LineRules)
{
    // The line "USER[0]:01A0 " differs from a valid entry by its trailing blank alone. It ends the
    // section without an error, so the valid line after it is not read and two USER entries
    // remain.
    load({QStringLiteral("; header"), QStringLiteral("[00000001]"), QStringLiteral("USER[2]:01A0"),
          QStringLiteral("USER[1]:0200"), QStringLiteral("POSI:0501"), QStringLiteral("USER[0]:01A0 "),
          QStringLiteral("USER[0]:0101")});
    ASSERT_TRUE(t->read_pset_from_file(1));
    ASSERT_EQ(t->user_count(), 2);  // the line with a trailing blank ended the section
    EXPECT_EQ(t->posi_count(), 1);
    // An address the descriptors lack gets a generated CAN object in the normal list.
    const tCommObject& gen = t->normal_at(t->user_at(0).index);
    // The name is built from the address without leading zeros and the module, so USER[2]:01A0
    // gives unknown_0x1A0_CAN.
    EXPECT_EQ(gen.name, QStringLiteral("unknown_0x1A0_CAN"));
    EXPECT_EQ(gen.module, CAN);
    EXPECT_EQ(gen.commtype, rw);
    EXPECT_EQ(gen.descriptor, QStringLiteral("automatically generated by TCommBlock.gen_default_ko"));
    EXPECT_EQ(t->normal_at(t->user_at(1).index).name, QStringLiteral("spdc_ctrl_gain"));
}

TEST_F(SaveListTest, GeneratedPositionObjectsExistInEverySet)
{
    load({QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"), QStringLiteral("POSI:0ABC")});
    ASSERT_TRUE(t->read_pset_from_file(1));
    ASSERT_EQ(t->posi_count(), 1);
    // One index serves all sets, so a generated object has to stand at the same position in each
    // of them. The loop samples the first set, one in the middle and the last, 71.
    const int idx = t->posi_at(0).index;
    for (int s : {0, 33, 71})
        EXPECT_EQ(t->pos_at(s, idx).name, QStringLiteral("unknown_0xABC_NORM"));
}

TEST_F(SaveListTest, MalformedLinesAreFormatErrors)
{
    // XYZW is not a hexadecimal number. Reading stops at that line, so the valid USER line behind
    // it is not taken and the count stays at 1.
    load({QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"), QStringLiteral("POSI:XYZW"),
          QStringLiteral("USER[0]:0101")});
    boxes.expect(QStringLiteral("format error 2 TCommBlock.read_pset_from_file"));
    EXPECT_FALSE(t->read_pset_from_file(1));
    EXPECT_EQ(t->user_count(), 1);  // the lines before stay and are indexed
    // A non-negative index shows that the entry was connected to its object although the read
    // returned false.
    EXPECT_GE(t->user_at(0).index, 0);

    // The same mistake in a USER line is reported as format error 1, whereas a POSI line gives
    // format error 2.
    load({QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:02G0")});
    boxes.expect(QStringLiteral("format error 1 TCommBlock.read_pset_from_file"));
    EXPECT_FALSE(t->read_pset_from_file(1));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(SaveListTest, SectionLineOnTheFirstLineIsNotFound)
{
    load({QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"), QStringLiteral("USER[0]:1000")});
    // Not found, so reading starts at the second line anyway.
    EXPECT_FALSE(t->read_pset_from_file(1));
    // A false result does not mean empty lists: both USER lines were stored, so callers have to
    // look at the result and not at the counts.
    EXPECT_EQ(t->user_count(), 2);
}

TEST_F(SaveListTest, GeneratedPositionObjectsReachEverySetWhenTheReadOnlyListOverflows)
{
    load({QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"), QStringLiteral("POSI:0ABC")});
    tCommObject o;
    o.commtype = ro;
    // The fixture already has one read-only object, spdc_n_ref, so adding C_MAX_RO more exceeds
    // the list by one. They must be stored before the read, because reading the parameter set is
    // what builds the RO list.
    for (int i = 0; i < TCommblock::C_MAX_RO; ++i) {
        o.name = QStringLiteral("ro_%1").arg(i);
        o.adr = static_cast<std::uint32_t>(0x3000 + i);
        t->store_tc(o);
    }
    boxes.expect(QStringLiteral("fatal error 9157: TCommBlock.database_gen_inx: RO List overflow"));
    // The overflow is reported but does not fail the read; the list stays full at C_MAX_RO.
    EXPECT_TRUE(t->read_pset_from_file(1));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(t->ro_count(), TCommblock::C_MAX_RO);
    // Without its copy a set would hold an empty entry there, which a parameter file would
    // carry as an object line for address 0.
    const int idx = t->posi_at(0).index;
    ASSERT_GE(idx, 0);
    for (int s : {0, 33, 64, 71})
        EXPECT_EQ(t->pos_at(s, idx).name, QStringLiteral("unknown_0xABC_NORM")) << s;
}

TEST_F(SaveListTest, PosiListHoldsTwentyNineEntries)
{
    QStringList lines{QStringLiteral(";"), QStringLiteral("[00000001]")};
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("POSI:%1").arg(i < 5 ? 0x500 + i : 0x3000 + i, 4, 16, QLatin1Char('0')).toUpper();
    load(lines);
    boxes.expect(QStringLiteral("FATAL error TCommBlock.database_add: Array overflow 2!"));
    EXPECT_TRUE(t->read_pset_from_file(1));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(t->posi_count(), 29);
    EXPECT_EQ(t->pos_count(), 6 + 24);  // 24 generated beside the 6 described
}

TEST_F(SaveListTest, EntriesWithBitThirtyOneAreIgnored)
{
    load({QStringLiteral(";")});
    // The first argument picks the list, 0 for USER and 1 for POSI. Without bit 31 these would be
    // the ordinary addresses 0200 and 0500, so the bit alone is what keeps them out.
    t->database_add(0, 0x80000200u);
    t->database_add(1, 0x80000500u);
    EXPECT_EQ(t->user_count(), 0);
    EXPECT_EQ(t->posi_count(), 0);
}

TEST_F(SaveListTest, DevelopmentCheckWritesIntoTheDataFolder)
{
    // The data folder is a global setting and not part of the fixture. If it were not put back,
    // later code would still point at this temporary folder after its removal.
    const QString previous = data_folder();
    set_data_folder(dir.path());
    load({QStringLiteral(";"), QStringLiteral("[00000001]"), QStringLiteral("USER[0]:0200"), QStringLiteral("POSI:0500")});
    ASSERT_TRUE(t->read_pset_from_file(1));
    // Several objects are missing from these short lists and each brings up its own box, so the
    // text is allowed instead of being expected once.
    boxes.allow(QStringLiteral("not in Paralist found!"));
    boxes.expect(QStringLiteral("Search for KOs, which are not stored in internal servo save list!"));
    boxes.allow(QStringLiteral("see results in ") + dir.path());
    EXPECT_TRUE(t->database_check());
    set_data_folder(previous);

    QStringList lines;
    ASSERT_TRUE(read_text_lines(dir.filePath(QStringLiteral("errors.txt")), &lines));
    // The prefix tells the lists apart: nopos for normal objects missing from USER, pos for
    // position objects missing from POSI. Only 0200 and 0500 are listed, so both stat_conf2_1 and
    // posi_bus0_v_max must be reported.
    EXPECT_TRUE(lines.contains(QStringLiteral("database_check nopos: object stat_conf2_1 not in Paralist found!")));
    EXPECT_TRUE(lines.contains(QStringLiteral("database_check pos: object posi_bus0_v_max not in Paralist found!")));
    // Listed objects and objects that are not read/write do not appear.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("spdc_ctrl_gain")));
    // The blank after the name limits the search to exactly this object; a longer name with the
    // same beginning would not match.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("database_check pos: object posi_bus0_pointer ")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("spdc_n_ref"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.shown_texts().last().startsWith(QStringLiteral("see results in ")));
}

}  // namespace
