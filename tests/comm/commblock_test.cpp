// The object table: lookups, the sharing of position-set copies, field writes, limits
// iteration, capacities and unit texts.
#include "comm/commblock.h"
#include "comm/physunitsource.h"
#include "core/phys_units_neu.h"
#include "comm/wpablock.h"
#include "support/testsupport.h"

#include <map>
#include <memory>

using namespace tvx;

namespace {

// Exercises TCommblock, which keeps communication objects in a normal, an RS232 and a position
// list, the last one with a copy per position set. Most tests load a table from two fixture files,
// look up a record by name or address, change its fields and write it back, then read it again to
// see which copy was hit. The current set number and the all-positions flag steer that choice, so
// the order of set_position_no and the writes matters. ScriptedBoxes holds the expected error
// texts. The last tests cover capacities, unit texts, the cell export and the word image
// TWpaBlock.
QString fixture(const char* name) { return test::fixtures_dir() + QStringLiteral("/comm/") + QLatin1String(name); }

std::unique_ptr<TCommblock> make_table()
{
    return std::make_unique<TCommblock>(QStringLiteral("00.00.01"), fixture("table_paraset.ini"),
                                        fixture("table_commobj.ini"));
}

tCommObject named(const char* name)
{
    tCommObject o;
    o.name = QLatin1String(name);
    return o;
}

std::int32_t value_of(TCommblock& t, const char* name)
{
    tCommObject o = named(name);
    // EXPECT is used because the ASSERT macros need a function returning void. After a failed read
    // the function still returns whatever value the record holds.
    EXPECT_TRUE(t.read(o)) << name;
    return o.value;
}

void write_value(TCommblock& t, const char* name, std::int32_t v)
{
    tCommObject o = named(name);
    // The lookup fills in address, module and list flag, so the later write changes just the value
    // of an otherwise complete record. A failing ASSERT leaves this helper only, and the calling
    // test carries on.
    ASSERT_TRUE(t.get_by_name(o)) << name;
    o.value = v;
    ASSERT_TRUE(t.write_value(o)) << name;
}

class CommblockTest : public ::testing::Test {
protected:
    // Declared before the table because members are built in order. The boxes therefore exist
    // while the fixture files are loaded, and a message raised during loading shows up in
    // boxes.shown().
    test::ScriptedBoxes boxes;
    std::unique_ptr<TCommblock> t = make_table();
};

TEST_F(CommblockTest, DescriptorsFillTheThreeLists)
{
    EXPECT_EQ(t->pos_count(), 6);
    EXPECT_EQ(t->rs232_count(), 1);
    EXPECT_EQ(t->normal_count(), 11);
    // Every set holds the same descriptors.
    for (int s : {0, 5, 71})
        EXPECT_EQ(t->pos_at(s, 2).name, QStringLiteral("posi_bus0_v_max"));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(CommblockTest, LookupByNamePrefersThePositionList)
{
    tCommObject o = named("posi_bus0_pointer");
    ASSERT_TRUE(t->get_by_name(o));
    // The pos flag tells which list answered. The name also has a twin in the normal list, so a
    // true flag proves that the position entry won.
    EXPECT_TRUE(o.pos);
    EXPECT_EQ(o.adr, 0x500u);

    o = named("posi_bus0_v_max");
    ASSERT_TRUE(t->get_by_name(o));
    EXPECT_TRUE(o.pos);
    EXPECT_EQ(o.adr, 0x502u);
    EXPECT_TRUE(o.has_actval);

    // RS232 objects are found only by address.
    o = named("rs232_baudrate");
    EXPECT_FALSE(t->get_by_name(o));
    tCommObject byadr;
    byadr.adr = 0xF00;
    ASSERT_TRUE(t->get_by_adr(byadr, RS232));
    EXPECT_EQ(byadr.name, QStringLiteral("rs232_baudrate"));

    o = named("no_such_object");
    EXPECT_FALSE(t->get_by_name(o));
    EXPECT_TRUE(boxes.shown().empty());  // callers report unknown names
}

TEST_F(CommblockTest, PointerIsNeverTakenFromTheNormalList)
{
    // Even with an empty position list the normal-list twin stays hidden from name lookups.
    TCommblock empty(QStringLiteral("v"), QString(), QString());
    tCommObject twin = named("posi_bus0_pointer");
    twin.adr = 0x777;
    empty.store_tc(twin);
    tCommObject o = named("posi_bus0_pointer");
    EXPECT_FALSE(empty.get_by_name(o));
}

TEST_F(CommblockTest, LookupByAddressAndModule)
{
    struct Case {
        std::uint32_t adr;
        std::uint8_t module;
        const char* expected;  // nullptr: not found
    } cases[] = {
        {0x200, NORM, "spdc_ctrl_gain"},
        {0x501, NORM, "posi_bus0_x_end_h"},  // only a position object: the copy of set 0
        {0xE05, NORM, nullptr},              // a CAN object is not a NORM object
        {0xE05, CAN, "can_node_id"},
        {0x200, CAN, nullptr},
        {0xF00, RS232, "rs232_baudrate"},
        {0x200, RS232, nullptr},
        {0x1234, NORM, nullptr},
    };
    // Set 5 gets a value of its own at 0x501 while set 0 keeps 0. The address lookup below must
    // return 0, which shows that it ignores the current set.
    t->set_position_no(5);
    write_value(*t, "posi_bus0_x_end_h", 55);  // set 5 keeps its own target
    for (const Case& c : cases) {
        tCommObject o;
        o.adr = c.adr;
        const bool found = t->get_by_adr(o, c.module);
        EXPECT_EQ(found, c.expected != nullptr) << std::hex << c.adr;
        if (found && c.expected) {
            EXPECT_EQ(o.name, QLatin1String(c.expected));
            if (c.adr == 0x501) {
                EXPECT_EQ(o.value, 0);  // set 0, whatever the current set
            }
        }
    }
    boxes.expect(QStringLiteral("fatal error TCommBlock.get_by_adr: unsupported module!"));
    tCommObject o;
    o.adr = 0x200;
    // Module 7 is none of the known ones. The address 0x200 exists as a NORM object, so the
    // refusal can only come from the module number.
    EXPECT_FALSE(t->get_by_adr(o, 7));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommblockTest, SharingRuleOfThePositionSets)
{
    // Entry 2 is an ordinary position object; entries 0, 1 and 5 are kept by every set.
    struct Case {
        int set;
        int ordinary;
    } cases[] = {{0, 0}, {1, 0}, {15, 0}, {16, 16}, {17, 16}, {31, 16}, {32, 32}, {47, 32},
                 {48, 48}, {63, 48}, {64, 64}, {65, 65}, {70, 70}, {71, 71}};
    for (const Case& c : cases) {
        EXPECT_EQ(t->pos_obj_mirror(c.set, 2), c.ordinary) << c.set;
        for (int own : {0, 1, 5})
            EXPECT_EQ(t->pos_obj_mirror(c.set, own), c.set) << c.set << " entry " << own;
    }
    // With the flag on, the mapping becomes the identity for ordinary objects too, for example 17
    // gives 17 instead of 16.
    t->set_all_positions(true);
    for (const Case& c : cases)
        EXPECT_EQ(t->pos_obj_mirror(c.set, 2), c.set);
    t->set_all_positions(false);
    boxes.expect(QStringLiteral("fatal error in TCommBlock.pos_obj_mirror: illegal Position number: 72 "));
    // 72 is one past the last set. The number is reported and handed back unchanged, not clamped
    // to 71.
    EXPECT_EQ(t->pos_obj_mirror(72, 2), 72);
}

TEST_F(CommblockTest, SharedCopiesServeWholeGroups)
{
    // Written while set 5 is current, v_max lands in the copy of set 0 because sets 0 to 15 share
    // it. The end position and the private object stay in set 5, so the loop expects 777 and 9
    // there and 0 in the other fifteen sets.
    t->set_position_no(5);
    write_value(*t, "posi_bus0_v_max", 1234);
    write_value(*t, "posi_bus0_x_end_h", 777);
    write_value(*t, "posi_bus0_private", 9);
    for (int s = 0; s < 16; ++s) {
        t->set_position_no(s);
        EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 1234) << s;
        EXPECT_EQ(value_of(*t, "posi_bus0_x_end_h"), s == 5 ? 777 : 0) << s;
        EXPECT_EQ(value_of(*t, "posi_bus0_private"), s == 5 ? 9 : 0) << s;
    }
    t->set_position_no(16);
    // Set 16 opens the next group, whose shared copy has not been written.
    EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 0);

    // With the all-positions flag every set keeps its own copy.
    t->set_all_positions(true);
    t->set_position_no(6);
    write_value(*t, "posi_bus0_v_max", 66);
    t->set_position_no(5);
    EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 0);  // its own copy now, not set 0's
    t->set_position_no(6);
    EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 66);
    t->set_position_no(0);
    EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 1234);
}

TEST_F(CommblockTest, ObjectAtThePointerAddressIsWrittenInThePositionList)
{
    // This record is built by hand without setting pos, yet the address 0x500 sends the write to
    // the pointer entry of the position list. It goes to the current set 7 and leaves set 0 alone.
    tCommObject twin;
    twin.name = QStringLiteral("posi_bus0_pointer");
    twin.adr = 0x500;
    twin.value = 7;
    t->set_position_no(7);
    ASSERT_TRUE(t->write_value(twin));
    EXPECT_EQ(t->pos_at(7, 0).value, 7);
    EXPECT_EQ(t->pos_at(0, 0).value, 0);
}

TEST_F(CommblockTest, SetPositionNumberRefusesBadSets)
{
    t->set_position_no(71);
    EXPECT_EQ(t->get_position_no(), 71);
    // The third number has 32 zero low bits, so narrowing it to 32 bits before the range check
    // would turn it into the valid set 0. A refused number leaves the current set at 71.
    for (std::int64_t bad : {72LL, -1LL, 0x100000000LL}) {
        boxes.expect(QStringLiteral("TCommBlock.set_position_no fatal error: bad position ") + QString::number(bad));
        t->set_position_no(bad);
        EXPECT_EQ(t->get_position_no(), 71);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommblockTest, InternalValueOfObjectWithoutOneIsRefused)
{
    // Two CAN entries at one address: the first has no internal value, the second does.
    tCommObject o;
    o.name = QStringLiteral("currc_gain_rw");
    o.adr = 0x102;
    o.module = CAN;
    o.intern_value = 42;
    // Both boxes belong to the refusal by the first entry at 0x102 and must come in this order.
    // The search then goes on, and the second entry takes the 42, so the call still returns true.
    boxes.expect(QStringLiteral("fatal error 13 TCommBlock.check_object (currc_gain_rw) has no actval!!"));
    boxes.expect(QStringLiteral("fatal error nopos area in write_intern!"));
    ASSERT_TRUE(t->write_intern_value(o));
    EXPECT_TRUE(boxes.all_consumed());
    tCommObject second = named("currc_gain_rw2");
    ASSERT_TRUE(t->get_by_name(second));
    EXPECT_EQ(second.intern_value, 42);
    tCommObject first = named("currc_gain_rw");
    ASSERT_TRUE(t->get_by_name(first));
    EXPECT_EQ(first.intern_value, 0);

    // A value is accepted by the first entry.
    o.value = 5;
    ASSERT_TRUE(t->write_value(o));
    ASSERT_TRUE(t->get_by_name(first));
    EXPECT_EQ(first.value, 5);
}

TEST_F(CommblockTest, RefusedInternalValueGoesOnToTheNextEntryOfTheModule)
{
    // NORM and CAN are checked separately, each with a fresh table, so that entries from the first
    // round cannot satisfy the second.
    for (std::uint8_t module : {NORM, CAN}) {
        auto table = make_table();
        tCommObject plain;
        plain.name = QStringLiteral("plain");
        plain.adr = 0x900;
        plain.module = module;
        // The order of storing matters: the entry without an internal value has to come first, so
        // that the search meets it, reports it and moves on to with_actval.
        table->store_tc(plain);
        tCommObject with_actval = plain;
        with_actval.name = QStringLiteral("with_actval");
        with_actval.has_actval = true;
        table->store_tc(with_actval);

        tCommObject rec = plain;
        rec.intern_value = 31;
        boxes.expect(QStringLiteral("fatal error 13 TCommBlock.check_object (plain) has no actval!!"));
        boxes.expect(QStringLiteral("fatal error nopos area in write_intern!"));
        ASSERT_TRUE(table->write_intern_value(rec)) << int(module);
        EXPECT_TRUE(boxes.all_consumed()) << int(module);
        tCommObject back = named("with_actval");
        ASSERT_TRUE(table->get_by_name(back));
        EXPECT_EQ(back.intern_value, 31) << int(module);
        back = named("plain");
        ASSERT_TRUE(table->get_by_name(back));
        EXPECT_EQ(back.intern_value, 0) << int(module);
    }
}

TEST_F(CommblockTest, EntriesOfOneAddressAreOneObject)
{
    // Two spellings of one object in each list: whatever is written under one name reads back
    // under the other.
    struct Case {
        std::uint8_t module;
        bool pos;
    } cases[] = {{NORM, false}, {CAN, false}, {RS232, false}, {NORM, true}};
    for (const Case& c : cases) {
        auto table = make_table();
        tCommObject a;
        a.name = QStringLiteral("twin_mask");
        a.adr = 0x950;
        a.module = c.module;
        a.pos = c.pos;
        a.has_actval = true;
        table->store_tc(a);
        tCommObject b = a;
        b.name = QStringLiteral("twin_MASK");
        table->store_tc(b);
        // Reads the two entries stored last by index. Names would not do here, since RS232 objects
        // cannot be looked up by name. For position objects the copies of set 0 are read, the
        // current set being untouched.
        auto entries = [&] {
            std::vector<tCommObject> out;
            if (c.pos) {
                out = {table->pos_at(0, table->pos_count() - 2), table->pos_at(0, table->pos_count() - 1)};
            } else if (c.module == RS232) {
                out = {table->rs232_at(table->rs232_count() - 2), table->rs232_at(table->rs232_count() - 1)};
            } else {
                out = {table->normal_at(table->normal_count() - 2), table->normal_at(table->normal_count() - 1)};
            }
            return out;
        };
        // The record carries the second spelling, but both entries must change. The writes
        // therefore go by address and do not stop at the first match. In write_border, false
        // stores the lower limit and true the upper one.
        tCommObject rec = b;
        rec.value = 0x3FFFC00;
        rec.intern_value = 12;
        rec.min = -4;
        rec.max = 4;
        ASSERT_TRUE(table->write_value(rec));
        ASSERT_TRUE(table->write_intern_value(rec));
        ASSERT_TRUE(table->write_border(rec, false));
        ASSERT_TRUE(table->write_border(rec, true));
        for (const tCommObject& e : entries()) {
            EXPECT_EQ(e.value, 0x3FFFC00) << e.name.toStdString() << " module " << int(c.module) << " pos " << c.pos;
            EXPECT_EQ(e.intern_value, 12) << e.name.toStdString();
            EXPECT_EQ(e.min, -4) << e.name.toStdString();
            EXPECT_EQ(e.max, 4) << e.name.toStdString();
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(CommblockTest, WriteInternReportsUnknownTargets)
{
    tCommObject o;
    o.name = QStringLiteral("ghost");
    o.adr = 0x4444;
    o.module = CAN;
    boxes.expect(QStringLiteral("fatal error TCommBlock.write_intern (ghost): unsupported module"));
    // For CAN, a record without a match is reported as an unsupported module, although CAN itself
    // is a known one. The same miss for NORM below returns false silently.
    EXPECT_FALSE(t->write_value(o));
    o.module = NORM;
    EXPECT_FALSE(t->write_value(o));  // no match, no message
    boxes.expect(QStringLiteral("fatal error TCommBlock.write_intern (ghost): unsupported module"));
    // The third argument chooses the module here. The record still says NORM, but 9 is passed and
    // reported.
    EXPECT_FALSE(t->write_intern(o, TCommblock::F_VALUE, 9));
    // An unknown field code writes nothing but counts the match.
    tCommObject gain = named("spdc_ctrl_gain");
    ASSERT_TRUE(t->get_by_name(gain));
    gain.value = 99;
    boxes.expect(QStringLiteral("FATAL ERROR 2 TCommBlock.write_intern: unsupported mode"));
    // Field code 7 is unknown, so the prepared 99 is not stored. The return value tells that a
    // matching entry was found, not that something was written.
    EXPECT_TRUE(t->write_intern(gain, 7, NORM));
    EXPECT_EQ(value_of(*t, "spdc_ctrl_gain"), 0);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommblockTest, ReadOfUnknownNameIsReported)
{
    tCommObject o = named("nothing_here");
    // Unlike get_by_name, which leaves reporting to its caller, read shows the box itself and
    // returns false.
    boxes.expect(QStringLiteral("fatal error 2 TCommBlock.read (nothing_here) Object not found"));
    EXPECT_FALSE(t->read(o));
}

TEST_F(CommblockTest, BordersGoThroughSetZero)
{
    tCommObject o = named("posi_bus0_x_end_h");
    ASSERT_TRUE(t->get_by_name_pos0(o));
    o.min = -100;
    o.max = 100;
    // Set 3 is made current before the limits are written, yet they must arrive in set 0. The
    // checks on get_position_no make sure that neither writing nor reading through set 0 leaves
    // the current set changed.
    t->set_position_no(3);
    ASSERT_TRUE(t->write_border(o, false));
    ASSERT_TRUE(t->write_border(o, true));
    EXPECT_EQ(t->get_position_no(), 3);
    tCommObject back = named("posi_bus0_x_end_h");
    ASSERT_TRUE(t->get_by_name_pos0(back));
    EXPECT_EQ(back.min, -100);
    EXPECT_EQ(back.max, 100);
    EXPECT_EQ(t->get_position_no(), 3);
}

TEST_F(CommblockTest, BorderIterationVisitsNormalThenPositionObjects)
{
    QStringList seen;
    tCommObject o;
    // get_first_borderobj starts the walk and get_next_borderobj continues it, so the first call
    // has to come before the loop. The position state lives in the table, and a call after the end
    // returns false again.
    ASSERT_TRUE(t->get_first_borderobj(o));
    seen << o.name;
    while (t->get_next_borderobj(o))
        seen << o.name;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("spdc_ctrl_gain"), QStringLiteral("can_node_id"),
                                 QStringLiteral("posi_bus0_x_end_h")}));
    EXPECT_FALSE(t->get_next_borderobj(o));  // stays finished

    // A table whose only limited object is a position object cannot start the walk. The first call
    // looks for a normal object with limits and reports when there is none.
    TCommblock none(QStringLiteral("v"), QString(), QString());
    tCommObject p;
    p.name = QStringLiteral("posi_only");
    p.pos = true;
    p.servo_limits = true;
    none.store_tc(p);
    boxes.expect(QStringLiteral("Fatal error in TCommBlock.get_first_borderobj: no bordered objects!"));
    EXPECT_FALSE(none.get_first_borderobj(o));
}

TEST_F(CommblockTest, ClearValuesKeepsLimits)
{
    tCommObject g = named("spdc_ctrl_gain");
    ASSERT_TRUE(t->get_by_name(g));
    g.value = 3;
    g.intern_value = 4;
    g.max = 50;
    t->write_value(g);
    t->write_intern_value(g);
    t->write_border(g, true);
    // Set 70 keeps its own copy even without the all-positions flag. Finding 0 there afterwards
    // shows that the clearing reaches beyond set 0 and the shared group copies.
    t->set_position_no(70);
    write_value(*t, "posi_bus0_v_max", 8);
    t->clear_values();
    ASSERT_TRUE(t->get_by_name(g));
    EXPECT_EQ(g.value, 0);
    EXPECT_EQ(g.intern_value, 0);
    EXPECT_EQ(g.max, 50);
    EXPECT_EQ(value_of(*t, "posi_bus0_v_max"), 0);
}

TEST(CommblockCapacity, PositionListOverflowIsShownAndAFullListRefuses)
{
    test::ScriptedBoxes boxes;
    TCommblock t(QStringLiteral("v"), QString(), QString());
    // 48 entries go in silently. The 49th is still stored but raises the overflow box, and the
    // 50th raises the same box and is refused, so the count stays at 49.
    for (int i = 1; i <= 48; ++i) {
        tCommObject o;
        o.name = QStringLiteral("p%1").arg(i);
        o.adr = static_cast<std::uint32_t>(i);
        o.pos = true;
        t.store_tc(o);
    }
    EXPECT_TRUE(boxes.shown().empty());
    tCommObject o;
    o.pos = true;
    o.name = QStringLiteral("p49");
    boxes.expect(QStringLiteral("TCommBlock.store_tc: pos list overflow!"));
    t.store_tc(o);
    EXPECT_EQ(t.pos_count(), 49);
    o.name = QStringLiteral("p50");
    boxes.expect(QStringLiteral("TCommBlock.store_tc: pos list overflow!"));
    t.store_tc(o);
    EXPECT_EQ(t.pos_count(), 49);  // refused
    EXPECT_TRUE(boxes.all_consumed());
    tCommObject look = named("p49");
    EXPECT_TRUE(t.get_by_name(look));  // no capacity complaint

    o.pos = true;
    o.module = RS232;
    // The record still carries the name p50 from the refused call. Position objects of module
    // RS232 are rejected as a combination, and module 5 without the pos flag matches no list at
    // all.
    boxes.expect(QStringLiteral("TCommBlock.store_tc (p50): unsupported: pos+rs232! Sorry"));
    t.store_tc(o);
    o.pos = false;
    o.module = 5;
    boxes.expect(QStringLiteral("FATAL ERROR: TCommBlock.store_tc (p50): unexpected end!"));
    t.store_tc(o);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(CommblockCapacity, NormalListRefusesBeyondItsCapacity)
{
    test::ScriptedBoxes boxes;
    TCommblock t(QStringLiteral("v"), QString(), QString());
    tCommObject o;
    // The same scheme as in the position list: C_MAX_NOPOS - 2 entries are silent, the next one is
    // stored with a box and the one after it is refused. That leaves C_MAX_NOPOS - 1 entries.
    for (int i = 0; i < TCommblock::C_MAX_NOPOS - 2; ++i) {
        o.adr = static_cast<std::uint32_t>(i);
        t.store_tc(o);
    }
    boxes.expect(QStringLiteral("TCommBlock.store_tc: nopos list overflow!"));
    t.store_tc(o);
    boxes.expect(QStringLiteral("TCommBlock.store_tc: nopos list overflow!"));
    t.store_tc(o);
    EXPECT_EQ(t.normal_count(), TCommblock::C_MAX_NOPOS - 1);
    tCommObject look = named("x");
    EXPECT_FALSE(t.get_by_name(look));  // the capacity check finds nothing to clamp
    EXPECT_TRUE(boxes.all_consumed());
}

// Stands in for the units service with fixed answers. The decimals 10, 11 and 12 for quantities 0
// to 2 differ from the digits of the base units, so a result shows which source it came from. The
// factor is the same for each kind and can be set by a test.
class FixedUnits : public CommUnitSource {
public:
    bool nm = false;
    QString unit_string(int q) const override { return QStringList{"mm", "mm/s", "mm/s2"}.value(q); }
    int unit_decimals(int q) const override { return 10 + q; }
    bool torque_in_nm() const override { return nm; }
    double factor(int) const override { return f; }
    double f = 1.0;
};

TEST_F(CommblockTest, UnitTextsAndDecimals)
{
    FixedUnits units;
    // The table gets a pointer to a local object, so units has to stay alive while the table still
    // uses it.
    t->set_unit_source(&units);
    struct Case {
        int kind;
        const char* base_text;
        const char* display_text;
        int base_digits;
        int display_digits;
    } cases[] = {
        {0, "", "", 2, 2},           {1, "A", "A", 3, 3},          {5, "%", "%", 2, 2},
        {6, "U", "mm", 2, 10},       {7, "U", "mm", 2, 10},        {9, "U/min", "mm/s", 2, 11},
        {12, "U/min/s", "mm/s2", 2, 12}, {13, "\u00B0C", "\u00B0C", 1, 1}, {14, "ms", "ms", 3, 3},
        {15, "Nm/A", "Nm/A", 3, 3},  {16, "V", "V", 2, 2},         {18, "\u00B0", "\u00B0", 1, 1},
        {19, "", "", 6, 6},          {20, "Ohm", "Ohm", 2, 2},     {21, "mH", "mH", 2, 2},
        {23, "", "", 0, 0},          {24, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->EnumUnit2String(c.kind, true), QString::fromUtf8(c.base_text)) << c.kind;
        EXPECT_EQ(t->EnumUnit2String(c.kind, false), QString::fromUtf8(c.display_text)) << c.kind;
        EXPECT_EQ(t->EnumUnit2Digits(c.kind, true), c.base_digits) << c.kind;
        EXPECT_EQ(t->EnumUnit2Digits(c.kind, false), c.display_digits) << c.kind;
    }
    // The torque switch affects the display form of kind 1 only: A with 3 digits becomes Nm with
    // 2, while the base text stays A.
    units.nm = true;
    EXPECT_EQ(t->EnumUnit2String(1, false), QStringLiteral("Nm"));
    EXPECT_EQ(t->EnumUnit2Digits(1, false), 2);
    EXPECT_EQ(t->EnumUnit2String(1, true), QStringLiteral("A"));
    // These numbers are gaps in the kinds, plus one past the last. Text and digits report
    // separately and fall back to an empty string and 0.
    for (int bad : {2, 3, 4, 8, 10, 11, 17, 22, 25}) {
        boxes.expect(QStringLiteral("TCommBlock.EnumUnit2String CASE ERROR u_unit"));
        EXPECT_EQ(t->EnumUnit2String(bad, true), QString());
        boxes.expect(QStringLiteral("CASE ERROR"));
        EXPECT_EQ(t->EnumUnit2Digits(bad, true), 0);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommblockTest, ExportCellsOfNormalAndPositionRows)
{
    FixedUnits units;
    // A factor other than 1 separates raw from scaled columns. The raw limits -300 and 601 stay in
    // columns 12 and 13, and divided by 2.0 they appear as -150.00 and 300.50 in columns 17 and
    // 18.
    units.f = 2.0;
    t->set_unit_source(&units);
    tCommObject gain = named("spdc_ctrl_gain");
    ASSERT_TRUE(t->get_by_name(gain));
    gain.value = 5;
    gain.min = -300;
    gain.max = 601;
    ASSERT_TRUE(t->write_value(gain));
    ASSERT_TRUE(t->write_border(gain, false));
    ASSERT_TRUE(t->write_border(gain, true));
    tCommObject target = named("posi_bus0_x_end_h");
    // The limit is written to set 0, which is also the set that the export lists.
    ASSERT_TRUE(t->get_by_name_pos0(target));
    target.max = 10;
    ASSERT_TRUE(t->write_border(target, true));

    std::map<std::pair<int, int>, TCommblock::ExportCell> cells;
    t->export_cells([&](const TCommblock::ExportCell& c) { cells[{c.row, c.col}] = c; });
    // Returns a marker for an absent or numeric cell, so that a test on text can tell these from
    // an empty string.
    auto text = [&](int row, int col) {
        const auto it = cells.find({row, col});
        return it == cells.end() ? QStringLiteral("<none>") : it->second.is_number ? QStringLiteral("<number>") : it->second.text;
    };
    auto number = [&](int row, int col) {
        const auto it = cells.find({row, col});
        EXPECT_TRUE(it != cells.end() && it->second.is_number) << row << "," << col;
        // The odd fallback value keeps a missing cell from passing as 0, and the EXPECT above has
        // already recorded the failure.
        return it == cells.end() ? -1e9 : it->second.number;
    };
    EXPECT_EQ(text(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(text(0, 10), QStringLiteral("Wert (signed) "));
    EXPECT_EQ(text(0, 18), QStringLiteral("Grenze MAX"));

    // Row 1: a normal object whose limits come from the drive.
    EXPECT_EQ(text(1, 0), QStringLiteral("spdc_ctrl_gain"));
    EXPECT_EQ(text(1, 1), QStringLiteral("0x0200"));
    EXPECT_EQ(text(1, 3), QStringLiteral("unsigned"));
    EXPECT_EQ(text(1, 4), QStringLiteral("read / write"));
    EXPECT_EQ(text(1, 6), QStringLiteral("TRUE"));
    EXPECT_EQ(text(1, 10), QStringLiteral("<none>"));  // internal value on position rows only
    EXPECT_EQ(number(1, 11), 5);
    EXPECT_EQ(number(1, 12), -300);
    EXPECT_EQ(number(1, 13), 601);
    EXPECT_EQ(text(1, 14), QStringLiteral("NORM"));
    EXPECT_EQ(number(1, 15), 2.0);
    // The number is right-aligned in twelve characters with two decimals, then comes a blank and
    // the unit. This object has no unit text, so the string ends with the blank.
    EXPECT_EQ(text(1, 17), QStringLiteral("     -150.00 "));
    EXPECT_EQ(text(1, 18), QStringLiteral("      300.50 "));
    // Row 2: limits not from the drive.
    EXPECT_EQ(text(2, 0), QStringLiteral("spdc_n_ref"));
    EXPECT_EQ(text(2, 3), QStringLiteral("signed"));
    EXPECT_EQ(text(2, 4), QStringLiteral("readonly"));
    EXPECT_EQ(text(2, 12), QStringLiteral("    -"));
    EXPECT_EQ(text(2, 13), QStringLiteral("    -"));
    EXPECT_EQ(text(2, 16), QStringLiteral("U/min"));
    EXPECT_EQ(text(2, 17), QStringLiteral(" -"));
    EXPECT_EQ(text(2, 18), QStringLiteral(" -"));
    EXPECT_EQ(text(5, 14), QStringLiteral("CAN"));

    // One empty row after the 11 normal objects, then position set 0.
    const int first_pos = 1 + t->normal_count() + 1;
    for (int col = 0; col < 19; ++col)
        EXPECT_EQ(text(first_pos - 1, col), QStringLiteral("<none>")) << col;
    EXPECT_EQ(text(first_pos, 0), QStringLiteral("posi_bus0_pointer"));
    EXPECT_EQ(number(first_pos, 10), 0);
    EXPECT_EQ(text(first_pos, 12), QStringLiteral(" -"));
    EXPECT_EQ(text(first_pos, 13), QStringLiteral(" -"));
    EXPECT_EQ(text(first_pos, 14), QStringLiteral("<none>"));  // no module column
    EXPECT_EQ(text(first_pos + 1, 0), QStringLiteral("posi_bus0_x_end_h"));
    EXPECT_EQ(text(first_pos + 1, 16), QStringLiteral("U"));
    EXPECT_EQ(text(first_pos + 1, 18), QStringLiteral("        5.00 U"));
    // The map is sorted by row and then column, so its last key holds the highest row. With six
    // position objects that is 13 + 6 - 1 = 18, which proves that no further set is exported.
    EXPECT_EQ(cells.rbegin()->first.first, first_pos + t->pos_count() - 1);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(CommblockTest, UnitTextsFollowTheUnitsService)
{
    TPhys_Units_Neu units;
    PhysUnitSource source(units);
    t->set_unit_source(&source);
    for (int q = 0; q < 3; ++q) {
        // The service counts quantities from 0 as position, speed and acceleration, while the
        // table uses unit kinds. The test repeats this mapping to compare both sides through
        // PhysUnitSource.
        const int kind = q == 0 ? ST_U_POS : q == 1 ? ST_U_SPEED : ST_U_ACCEL;
        EXPECT_EQ(t->EnumUnit2String(kind, false), units.get_unit_string(q)) << q;
        EXPECT_EQ(t->EnumUnit2Digits(kind, false), units.get_unit_decimals(q)) << q;
    }
    // The current unit depends on the state of the service, so the expected text is taken from
    // there and not fixed.
    EXPECT_EQ(t->EnumUnit2String(ST_U_CURR, false), units.get_drehmoment_nm() ? QStringLiteral("Nm") : QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(source.factor(ST_U_TIME), units.get_factor(ST_U_TIME));
}

TEST(WordImage, LongsSpanTwoWordsAndBoundsAreChecked)
{
    test::ScriptedBoxes boxes;
    TWpaBlock w(0x10, 0x200);
    // The high word goes to the lower address and the low word two addresses further: 0x8765 at
    // 0x100 and 0xABCD at 0x102.
    w.write_long(0x100, 0x8765ABCDu);
    EXPECT_EQ(w.read_word(0x100), 0x8765);
    EXPECT_EQ(w.read_word(0x102), 0xABCD);
    EXPECT_EQ(w.read_long(0x100), 0x8765ABCDu);
    EXPECT_TRUE(boxes.shown().empty());

    boxes.expect(QStringLiteral("TWpaBlock.check_address: fatal error 1"));
    // Error 1 stands for an address below the lower bound and error 2 for one above the upper
    // bound. A refused read returns 0.
    w.write_word(0x0F, 1);
    boxes.expect(QStringLiteral("TWpaBlock.check_address: fatal error 1"));
    EXPECT_EQ(w.read_word(0x0F), 0);
    boxes.expect(QStringLiteral("TWpaBlock.check_address: fatal error 2"));
    EXPECT_EQ(w.read_word(0x201), 0);
    // A long whose low half lies outside is no value: one message, 0.
    w.write_word(0x1FF, 0x1234);
    boxes.expect(QStringLiteral("TWpaBlock.check_address: fatal error 2"));
    EXPECT_EQ(w.read_long(0x1FF), 0u);
    EXPECT_TRUE(boxes.all_consumed());

    // Bounds never reach outside the image.
    TWpaBlock wide(-5, 5000);
    EXPECT_EQ(wide.lower_bound(), 0);
    EXPECT_EQ(wide.upper_bound(), TWpaBlock::C_LAST_ADDRESS);
    wide.write_word(TWpaBlock::C_LAST_ADDRESS, 7);
    EXPECT_EQ(wide.read_word(TWpaBlock::C_LAST_ADDRESS), 7);
}

}  // namespace
