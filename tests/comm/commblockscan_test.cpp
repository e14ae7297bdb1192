// The transfer scan: what each mode delivers, in which order, and that the transfer count
// equals the deliveries of the whole transfer for any selection of position sets.
#include "comm/commblock.h"
#include "comm/positionset.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

#include <memory>

using namespace tvx;

namespace {

QString fixture(const char* name) { return test::fixtures_dir() + QStringLiteral("/comm/") + QLatin1String(name); }

// One result of findnext. An object with has_actval is delivered twice in a row when reading,
// first with value true and then with value false.
struct Delivery {
    QString name;
    bool value;
    // Lets EXPECT_EQ compare whole vectors, so a test checks names, flags, order and number of
    // deliveries at once.
    bool operator==(const Delivery&) const = default;
};

// Prints a delivery in the notation that names() accepts, with * for value false, so a failed
// comparison can be read against the expected list.
std::ostream& operator<<(std::ostream& os, const Delivery& d) { return os << d.name.toStdString() << (d.value ? "" : "*"); }

// Runs a scan as the transfer dialog does: deliveries until findnext returns false.
std::vector<Delivery> walk(TCommblock& t, int mode, int set = -1)
{
    std::vector<Delivery> out;
    if (!t.start_scanmode(mode))
        return out;
    // The default -1 leaves the set alone, which suits the normal modes 1 and 2. Position scans,
    // modes 3 and 4, pass the set they are to walk.
    if (set >= 0)
        t.set_position_no(set);
    tCommObject o;
    bool value = false;
    bool more = true;
    while (more) {
        // The call that returns false still delivers the last object, so the result is stored
        // before the loop condition is looked at. A plain while (findnext) loop would lose one
        // delivery, as EndOfScan shows.
        more = t.findnext(o, value);
        out.push_back({o.name, value});
    }
    return out;
}

// The deliveries of a whole transfer: the normal part, then one position scan per selected set.
std::size_t whole_transfer(TCommblock& t, bool writing, const std::vector<std::uint32_t>& sets)
{
    // Modes 1 and 2 write and read the normal part, 3 and 4 write and read one position set. A set
    // that appears twice in the selection is walked and counted twice.
    std::size_t n = walk(t, writing ? 1 : 2).size();
    for (std::uint32_t s : sets)
        n += walk(t, writing ? 3 : 4, static_cast<int>(s)).size();
    return n;
}

std::vector<Delivery> names(std::initializer_list<const char*> list)
{
    std::vector<Delivery> out;
    for (const char* n : list) {
        const QString s = QLatin1String(n);
        // "spdc_ctrl_gain*" becomes the name without the star and value false; a name without a
        // star gets value true.
        out.push_back({s.endsWith(QLatin1Char('*')) ? s.chopped(1) : s, !s.endsWith(QLatin1Char('*'))});
    }
    return out;
}

class ScanTest : public ::testing::Test {
protected:
    test::ScriptedBoxes boxes;
    std::unique_ptr<TCommblock> t = std::make_unique<TCommblock>(QStringLiteral("v"), fixture("table_paraset.ini"),
                                                                 fixture("table_commobj.ini"));
};

TEST_F(ScanTest, ByAccessType)
{
    // Writing leaves out the read-only spdc_n_ref and delivers each object once, even those with
    // an actual value.
    EXPECT_EQ(walk(*t, 1), names({"spdc_ctrl_gain", "stat_conf2_1", "rs232_kommando", "can_node_id", "posi_bus0_pointer",
                                  "posi_bus0_v_max", "currc_i_nom", "currc_gain_rw", "currc_gain_rw2"}));
    // Reading brings in spdc_n_ref and drops rs232_kommando, which can only be written. The three
    // starred entries directly follow their own object.
    EXPECT_EQ(walk(*t, 2), names({"spdc_ctrl_gain", "spdc_ctrl_gain*", "spdc_n_ref", "stat_conf2_1", "can_node_id",
                                  "posi_bus0_pointer", "posi_bus0_v_max", "currc_i_nom", "currc_i_nom*", "currc_gain_rw",
                                  "currc_gain_rw2", "currc_gain_rw2*"}));
    EXPECT_EQ(walk(*t, 3, 0), names({"posi_bus0_pointer", "posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_ctrl",
                                     "posi_bus0_private"}));
    EXPECT_EQ(walk(*t, 4, 0), names({"posi_bus0_pointer", "posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_v_max*",
                                     "posi_bus0_status", "posi_bus0_private"}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ScanTest, BySaveLists)
{
    ASSERT_TRUE(t->read_pset_from_file(1));
    t->set_pset_mode(true);
    // The order is now that of the USER list and not of the descriptors: rs232_kommando comes last
    // here but third in the scan by access type. When reading, it is delivered as well, so the
    // access type does not filter these lists.
    EXPECT_EQ(walk(*t, 1), names({"spdc_ctrl_gain", "stat_conf2_1", "can_node_id", "currc_i_nom", "rs232_kommando"}));
    // The last USER object is followed by the read-only objects.
    EXPECT_EQ(walk(*t, 2), names({"spdc_ctrl_gain", "spdc_ctrl_gain*", "stat_conf2_1", "can_node_id", "currc_i_nom",
                                  "currc_i_nom*", "rs232_kommando", "spdc_n_ref"}));
    EXPECT_EQ(walk(*t, 3, 0), names({"posi_bus0_pointer", "posi_bus0_v_max", "posi_bus0_x_end_h", "posi_bus0_ctrl",
                                     "posi_bus0_private"}));
    // Set 5 shares the other objects with set 0.
    EXPECT_EQ(walk(*t, 3, 5), names({"posi_bus0_pointer", "posi_bus0_x_end_h", "posi_bus0_private"}));
    EXPECT_EQ(walk(*t, 4, 5), names({"posi_bus0_pointer", "posi_bus0_v_max", "posi_bus0_v_max*", "posi_bus0_x_end_h",
                                     "posi_bus0_ctrl", "posi_bus0_private"}));
    t->set_all_positions(true);
    // With all positions switched on nothing is skipped as shared, so set 5 gets the same five
    // objects as set 0.
    EXPECT_EQ(walk(*t, 3, 5).size(), 5u);
}

TEST_F(ScanTest, EndOfScan)
{
    ASSERT_TRUE(t->start_scanmode(1));
    tCommObject o;
    bool value = false;
    int n = 0;
    while (t->findnext(o, value))
        ++n;
    // The scan has nine objects, but the ninth arrives together with false and is not counted by
    // this loop. It is still in o, as the next check shows.
    EXPECT_EQ(n, 8);
    EXPECT_EQ(o.name, QStringLiteral("currc_gain_rw2"));
    // Called again after the end: nothing more, quietly.
    o.name.clear();
    EXPECT_FALSE(t->findnext(o, value));
    // The name was cleared before the call, so an empty name proves that a finished scan leaves
    // the caller's object untouched.
    EXPECT_TRUE(o.name.isEmpty());
}

TEST_F(ScanTest, EmptySaveListsRefuseToStart)
{
    t->set_pset_mode(true);
    // This set fills USER but leaves POSI empty, and still the normal scan in mode 1 is refused,
    // not just the position scan.
    ASSERT_TRUE(t->read_pset_from_file(3));  // USER list only
    boxes.expect(QStringLiteral("FATAL ERROR 1A: TCommBlock.start_scanmode: empty list!"));
    EXPECT_FALSE(t->start_scanmode(1));
    boxes.expect(QStringLiteral("FATAL ERROR 2A: TCommBlock.start_scanmode: empty list!"));
    EXPECT_FALSE(t->start_scanmode(4));
    boxes.expect(QStringLiteral("FATAL ERROR TCommBlock.start_scanmode: SCANMODE NOT SUPPORTED!"));
    EXPECT_FALSE(t->start_scanmode(5));
    tCommObject o;
    bool value = true;
    // After a refused start there is no scan to continue. findnext ends quietly, while
    // get_tx_cycles and correct_attributes show a box and return 0 or false.
    EXPECT_FALSE(t->findnext(o, value));
    boxes.expect(QStringLiteral("fatal error TCommBlock.get_tx_cycles: bad scanmode"));
    EXPECT_EQ(t->get_tx_cycles(), 0);
    boxes.expect(QStringLiteral("fatal error TCommBlock.correct_attributes: bad scanmode"));
    EXPECT_FALSE(t->correct_attributes(o));
    EXPECT_TRUE(boxes.all_consumed());

    // An empty RO list alone is enough to refuse, although USER is not empty.
    TCommblock bare(QStringLiteral("v"), QString(), QString());
    tCommObject a;
    a.name = QStringLiteral("a");
    a.adr = 1;
    bare.store_tc(a);
    a.pos = true;
    a.adr = 2;
    bare.store_tc(a);
    // The entries are added by address and connected to their objects by database_gen_inx, so the
    // objects must be stored before that call. No read-only object is stored, which leaves RO
    // empty.
    bare.database_add(0, 1);
    bare.database_add(1, 2);
    bare.database_gen_inx();
    bare.set_pset_mode(true);
    boxes.expect(QStringLiteral("FATAL ERROR 1A: TCommBlock.start_scanmode: empty list!"));
    EXPECT_FALSE(bare.start_scanmode(1));
    // Without save lists the same table scans by access type.
    bare.set_pset_mode(false);
    EXPECT_TRUE(bare.start_scanmode(1));
    EXPECT_TRUE(bare.start_scanmode(3));
    // The position list is not empty, but its single object cannot be written, so mode 3 runs to
    // the end without a match. That gives the message about an unexpected list-end instead of the
    // one about an empty list.
    tCommObject ro_only;
    ro_only.name = QStringLiteral("r");
    ro_only.pos = true;
    ro_only.commtype = ro;
    TCommblock only_ro(QStringLiteral("v"), QString(), QString());
    only_ro.store_tc(ro_only);
    boxes.expect(QStringLiteral("FATAL ERROR 2: TCommBlock.start_scanmode: unexpected list-end!!"));
    EXPECT_FALSE(only_ro.start_scanmode(3));
    TCommblock nothing(QStringLiteral("v"), QString(), QString());
    boxes.expect(QStringLiteral("FATAL ERROR 2A: TCommBlock.start_scanmode: empty list!!"));
    EXPECT_FALSE(nothing.start_scanmode(4));
    boxes.expect(QStringLiteral("FATAL ERROR 1: TCommBlock.start_scanmode: unexpected list-end!!"));
    EXPECT_FALSE(nothing.start_scanmode(2));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScanTest, CorrectAttributesByDirection)
{
    struct Case {
        std::uint8_t access;
        bool writing, reading;
    } cases[] = {{rw, true, true}, {ro, false, true}, {wo, true, false}, {nrw, false, false}};
    for (const Case& c : cases) {
        tCommObject o;
        o.commtype = c.access;
        // correct_attributes judges by the mode of the last start_scanmode, so each mode has to be
        // started first. Modes 1 and 3 ask whether the object may be written, 2 and 4 whether it
        // may be read.
        for (int mode : {1, 3}) {
            ASSERT_TRUE(t->start_scanmode(mode));
            EXPECT_EQ(t->correct_attributes(o), c.writing) << int(c.access) << " mode " << mode;
        }
        for (int mode : {2, 4}) {
            ASSERT_TRUE(t->start_scanmode(mode));
            EXPECT_EQ(t->correct_attributes(o), c.reading) << int(c.access) << " mode " << mode;
        }
    }
}

TEST_F(ScanTest, TransferCountEqualsTheDeliveriesForAnySelection)
{
    QTemporaryDir dir;
    TPosition_set selection(dir.filePath(QStringLiteral("kxe.ini")));
    selection.set_pos_max(3);  // a highest set is kept, so the read walks the selection too
    // Covers no set, a single set, sets with and without shared objects to skip, a set given twice
    // and all 72. The repeated 5 has to be counted twice, just as whole_transfer walks it twice.
    const std::vector<std::vector<std::uint32_t>> selections{
        {}, {5}, {0, 16}, {1, 2, 3, 17, 64}, {5, 5, 70}, [] {
            std::vector<std::uint32_t> all;
            for (std::uint32_t s = 0; s < 72; ++s)
                all.push_back(s);
            return all;
        }()};
    ASSERT_TRUE(t->read_pset_from_file(1));
    t->set_position_list(&selection);
    for (bool pset : {false, true}) {
        t->set_pset_mode(pset);
        for (bool all : {false, true}) {
            t->set_all_positions(all);
            for (const auto& sets : selections) {
                selection.clear();
                for (std::uint32_t s : sets)
                    selection.add_position(s);
                for (bool writing : {true, false}) {
                    ASSERT_TRUE(t->start_scanmode(writing ? 1 : 2));
                    // The count is taken before the walk, because whole_transfer starts scans of
                    // its own and would leave the table in another mode.
                    const int count = t->get_tx_cycles();
                    EXPECT_EQ(static_cast<std::size_t>(count), whole_transfer(*t, writing, sets))
                        << "pset " << pset << " all " << all << " sets " << sets.size() << " writing " << writing;
                }
            }
        }
    }
    // Without a kept highest set the read does not walk the position sets, and is counted so.
    selection.clear();
    // Set 0 is selected, yet with a highest set of 0 the count must equal the normal part alone.
    // Save lists and all positions are still switched on from the last round of the loops.
    selection.add_position(0);
    selection.set_pos_max(0);
    ASSERT_TRUE(t->start_scanmode(2));
    EXPECT_EQ(static_cast<std::size_t>(t->get_tx_cycles()), walk(*t, 2).size());
}

TEST(ScanCount, SeventyTwoSetsWithThreeHundredUserObjects)
{
    test::ScriptedBoxes boxes;
    TCommblock t(QStringLiteral("v"), QString(), QString());
    tCommObject o;
    for (std::uint32_t i = 0; i < 300; ++i) {
        o.name = QStringLiteral("n%1").arg(i);
        o.adr = 0x100 + i;
        t.store_tc(o);
        t.database_add(0, o.adr);
    }
    // Save list mode refuses to start with an empty RO list, so one read-only object is needed. It
    // is not written and adds nothing to the count.
    o.name = QStringLiteral("r");
    o.adr = 0x90;
    o.commtype = ro;
    t.store_tc(o);
    // The object is reused, so the access type must go back to rw, otherwise the position objects
    // would be read-only.
    o.commtype = rw;
    o.pos = true;
    for (std::uint32_t i = 0; i < 20; ++i) {
        // Positions 0 and 7 get the names of objects that are written for each set; the other 18
        // are shared between sets and can be skipped.
        o.name = i == 0 ? QStringLiteral("posi_bus0_pointer") : i == 7 ? QStringLiteral("posi_bus0_x_end_h") : QStringLiteral("p%1").arg(i);
        o.adr = 0x1000 + i;
        t.store_tc(o);
        t.database_add(1, o.adr);
    }
    t.database_gen_inx();
    t.set_pset_mode(true);
    ASSERT_TRUE(t.start_scanmode(1));
    // 300 USER objects are written once. The position part is 12 sets with all 20 objects, 240,
    // and the other 60 sets with just the two unshared ones, 120, which makes 660.
    EXPECT_EQ(t.get_tx_cycles(), 300 + 240 + 120);  // no position-set list attached: all 72 sets
}

}  // namespace
