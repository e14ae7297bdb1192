/*
 * Checks the table of measuring units that ts_units builds: its records and their order, the
 * lookups by type, by index pair and by name, and the abbreviation cut out of a name. The fixture
 * puts a small map of English texts behind the text provider, which is shared by the whole
 * program. A table takes its texts from the provider when it is created and again in update_texts,
 * so a test that changes the provider does so before it creates the table or refreshes the table
 * afterwards. Each test that needs a table creates its own, so added records do not reach the next
 * test.
 */
#include "core/gettext.h"
#include "core/unit_records.h"
#include "support/testsupport.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tvx;

namespace {

// Has 23 texts for the 24 records of a new table. Number 1257, used by the fallback record, has no
// entry, so a lookup gives an empty string and the last expected row has an empty name and
// abbreviation.
const QHash<int, QString>& english()
{
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // the provider functions, which call english() without capturing anything.
    static const QHash<int, QString> texts = {
        {1049, QStringLiteral("Increments [Inc]")},
        {1051, QStringLiteral("Revolutions [R]")},
        {1052, QStringLiteral("Degree [°]")},
        {1109, QStringLiteral("Radiant [rad]")},
        {1053, QStringLiteral("Meter [m]")},
        {1054, QStringLiteral("Millimeter [mm]")},
        {1072, QStringLiteral("Micrometer [µm]")},
        {1074, QStringLiteral("Degree per second [°/s]")},
        {1110, QStringLiteral("Radiant/second [rad/s]")},
        {1057, QStringLiteral("Revolutions per second [r/s]")},
        {1056, QStringLiteral("Revolutions per minute [r/min]")},
        {1058, QStringLiteral("Meters per second [m/s]")},
        {1059, QStringLiteral("Millimeters per second [mm/s]")},
        {1075, QStringLiteral("Micrometers per second [µm/s]")},
        {1076, QStringLiteral("Degree per square second [°/s²]")},
        {1111, QStringLiteral("Radiant/(second²) [rad/s²]")},
        {1061, QStringLiteral("Revolutions per square second [r/s²]")},
        {1060, QStringLiteral("(Revolutions per minute)/second [r/min/s]")},
        {1062, QStringLiteral("Meters per square second [m/s²]")},
        {1063, QStringLiteral("Millimeters per square second [mm/s²]")},
        {1077, QStringLiteral("Micrometers per square second [µm/s²]")},
        {1055, QStringLiteral("No unit []")},
        {1073, QStringLiteral("User-defined [..]")},
    };
    return texts;
}

// Sets the provider in the constructor, before the test body runs, so that a table created in the
// body already finds its texts. The destructor takes the provider away again; without that, the
// texts would still be there for tests outside this fixture.
class UnitRecords : public ::testing::Test {
protected:
    // value() on a const hash gives an empty QString for an unknown number and inserts nothing.
    UnitRecords() { set_text_provider([](int n) { return english().value(n); }); }
    ~UnitRecords() override { set_text_provider({}); }
};

// One expected record. The position of a row counts as well: the first row belongs to slot 1 and
// the last to slot 24.
struct Row {
    int type, dim, notation, text_no;
    const char* name;
    // Starts with a blank whenever the name has text: "No unit []" gives a single blank, but the
    // empty name of the last row gives an empty string.
    const char* abbrev;
};

// The table in the order the records are added.
const Row k_expected[] = {
    {0, 32, 0, 1049, "Increments [Inc]", " Inc"},
    {3, 40, -3, 1051, "Revolutions [R]", " R"},
    {1, 12, 107, 1052, "Degree [°]", " °"},
    {2, 12, 104, 1109, "Radiant [rad]", " rad"},
    {4, 1, -3, 1053, "Meter [m]", " m"},
    {5, 1, -6, 1054, "Millimeter [mm]", " mm"},
    {6, 1, -9, 1072, "Micrometer [µm]", " µm"},
    {9, 41, 107, 1074, "Degree per second [°/s]", " °/s"},
    {10, 41, 106, 1110, "Radiant/second [rad/s]", " rad/s"},
    {8, 11, 102, 1057, "Revolutions per second [r/s]", " r/s"},
    {7, 11, 103, 1056, "Revolutions per minute [r/min]", " r/min"},
    {11, 13, -3, 1058, "Meters per second [m/s]", " m/s"},
    {12, 13, -6, 1059, "Millimeters per second [mm/s]", " mm/s"},
    {13, 13, -9, 1075, "Micrometers per second [µm/s]", " µm/s"},
    {16, 61, 71, 1076, "Degree per square second [°/s²]", " °/s²"},
    {20, 61, 70, 1111, "Radiant/(second²) [rad/s²]", " rad/s²"},
    {15, 61, 72, 1061, "Revolutions per square second [r/s²]", " r/s²"},
    {14, 61, 75, 1060, "(Revolutions per minute)/second [r/min/s]", " r/min/s"},
    {17, 62, 0, 1062, "Meters per square second [m/s²]", " m/s²"},
    {18, 62, -3, 1063, "Millimeters per square second [mm/s²]", " mm/s²"},
    {19, 62, -6, 1077, "Micrometers per square second [µm/s²]", " µm/s²"},
    {22, 0, 0, 1055, "No unit []", " "},  // a pair of its own; 62 / 0 is metres per square second
    {21, 99, 0, 1073, "User-defined [..]", " .."},
    {23, 100, 0, 1257, "", ""},
};

TEST_F(UnitRecords, TableAfterCreation)
{
    const ts_units units;
    // Stops the test on a wrong count, since the loop below takes 24 slots for granted.
    ASSERT_EQ(units.count(), 24);
    for (int slot = 1; slot <= 24; ++slot) {
        // Slots count from 1 and the array from 0: slot 22 is compared with k_expected[21], the
        // "No unit []" row.
        const Row& e = k_expected[slot - 1];
        const t_unit_record& r = units.record(slot);
        EXPECT_EQ(r.urec_type, e.type) << slot;
        EXPECT_EQ(r.dim_index, e.dim) << slot;
        EXPECT_EQ(r.notation_index, e.notation) << slot;
        EXPECT_EQ(r.text_no, e.text_no) << slot;
        EXPECT_EQ(r.name, QString::fromUtf8(e.name)) << slot;
        EXPECT_EQ(r.abbrev, QString::fromUtf8(e.abbrev)) << slot;
    }
    EXPECT_EQ(units.record(24).urec_type, ut_fallback);
}

// Compares each two slots once, 24 * 23 / 2 = 276 pairs. If two records had the same dimension and
// notation, a lookup by that pair would reach only the later one, so a new unit needs a pair of
// its own.
TEST_F(UnitRecords, EveryIndexPairBelongsToOneUnit)
{
    const ts_units units;
    for (int i = 1; i <= units.count(); ++i)
        for (int j = i + 1; j <= units.count(); ++j)
            EXPECT_FALSE(units.record(i).dim_index == units.record(j).dim_index
                         && units.record(i).notation_index == units.record(j).notation_index)
                << "slots " << i << " and " << j;
}

struct AbbrevCase {
    const char* text;
    const char* abbrev;
};

// Needs neither a table nor the text provider, because extract_abbrev is called on the class with
// the text alone.
class ExtractAbbrev : public ::testing::TestWithParam<AbbrevCase> {};

// The cases fix the handling of odd brackets. Without a closing bracket the rest of the text
// counts, so "x [ab" gives " ab"; of two bracketed parts the first one is taken; a second opening
// bracket is dropped, so "a [[b]c" gives " b". A closing bracket ahead of the opening one, or no
// bracket at all, leaves just the blank.
TEST_P(ExtractAbbrev, BlankAndTheBracketedPart)
{
    EXPECT_EQ(ts_units::extract_abbrev(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().abbrev));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractAbbrev,
                         ::testing::Values(AbbrevCase{"", ""}, AbbrevCase{"abc", " "}, AbbrevCase{"Meter [m]", " m"},
                                           AbbrevCase{"No unit []", " "},
                                           AbbrevCase{"Radiant/(second²) [rad/s²]", " rad/s²"},
                                           AbbrevCase{"a [[b]c", " b"}, AbbrevCase{"x [ab", " ab"},
                                           AbbrevCase{"[a]b[c]", " a"}, AbbrevCase{"]x[y]", " "},
                                           AbbrevCase{"Umdrehungen [U]", " U"}));

struct DimCase {
    // quantity is 0 for position, 1 for speed and 2 for acceleration. It decides the result where
    // one pair has two meanings, as 62 / 0 has.
    int dim, notation, quantity;
    int type;
};

// Takes the parameter through WithParamInterface because UnitRecords already derives from
// testing::Test; TestWithParam would bring that base class in a second time.
class LookupByDim : public UnitRecords, public ::testing::WithParamInterface<DimCase> {};

// The quantity is no filter: 1 / -6 gives millimetres even when asked for a speed, and 62 / 0 with
// the unknown quantity 7 gives metres per square second. Only a pair that fits no record ends at
// the fallback, apart from 100 / 0, which is the fallback record's own pair.
TEST_P(LookupByDim, FindsTheUnitOfTheQuantity)
{
    const ts_units units;
    const auto c = GetParam();
    EXPECT_EQ(units.get_urec_by_dim(c.dim, c.notation, c.quantity).urec_type, c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupByDim,
    ::testing::Values(DimCase{1, -6, 0, ut_millimetre}, DimCase{1, -3, 0, ut_metre}, DimCase{40, -3, 0, ut_revolution},
                      DimCase{12, 107, 0, ut_degree}, DimCase{32, 0, 0, ut_increments},
                      DimCase{41, 107, 1, ut_degree_per_s}, DimCase{11, 103, 1, ut_rpm}, DimCase{13, -3, 1, ut_metre_per_s},
                      DimCase{61, 75, 2, ut_rpm_per_s}, DimCase{62, -3, 2, ut_millimetre_per_s2},
                      // the pair 62 / 0 is metres per square second for acceleration ...
                      DimCase{62, 0, 2, ut_metre_per_s2},
                      // ... and still "no unit" for position and speed, as older installations wrote it
                      DimCase{62, 0, 0, ut_no_unit}, DimCase{62, 0, 1, ut_no_unit},
                      // "no unit" and user-defined for every quantity
                      DimCase{0, 0, 0, ut_no_unit}, DimCase{0, 0, 1, ut_no_unit}, DimCase{0, 0, 2, ut_no_unit},
                      DimCase{99, 0, 0, ut_user}, DimCase{99, 0, 2, ut_user},
                      // a unit of another quantity is still found
                      DimCase{1, -6, 1, ut_millimetre}, DimCase{62, 0, 7, ut_metre_per_s2},
                      // nothing matches: the fallback record
                      DimCase{5, 5, 0, ut_fallback}, DimCase{1, 0, 2, ut_fallback}, DimCase{100, 0, 1, ut_fallback},
                      DimCase{-1, -1, -1, ut_fallback}));

TEST_F(UnitRecords, LookupByTypeAndFallback)
{
    const ts_units units;
    EXPECT_EQ(units.get_urec_by_type(5).name, QStringLiteral("Millimeter [mm]"));
    EXPECT_EQ(units.get_urec_by_type(22).dim_index, 0);
    // The table uses the types 0 to 23, so these lie just above the range, far above it and below
    // it.
    for (const int type : {24, 255, -1}) {
        const t_unit_record r = units.get_urec_by_type(type);
        EXPECT_EQ(r.urec_type, ut_fallback);
        EXPECT_EQ(r.dim_index, 100);
        EXPECT_TRUE(r.name.isEmpty());
        EXPECT_TRUE(r.abbrev.isEmpty());
    }
    const t_unit_record none = units.get_urec_by_dim(5, 5, 0);
    // A failed lookup by pair gives the same record as asking for type 23, the fallback's own
    // type.
    EXPECT_EQ(none, units.get_urec_by_type(23));
    EXPECT_TRUE(none.abbrev.isEmpty());
}

TEST_F(UnitRecords, LookupByNameFollowsTheLanguage)
{
    ts_units units;
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Millimeter [mm]")).urec_type, ut_millimetre);
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Revolutions [R]")).urec_type, ut_revolution);
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("revolutions [R]")).urec_type, ut_fallback);  // case counts
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("No unit []")).urec_type, ut_no_unit);

    // Changes text 1051 alone and passes the other numbers on to the English map.
    set_text_provider([](int n) {
        return n == 1051 ? QStringLiteral("Umdrehungen [U]") : english().value(n);
    });
    // The records keep their own copy of the names, so the new provider shows in them only after
    // this refresh.
    units.update_texts();
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Revolutions [R]")).urec_type, ut_fallback);
    const t_unit_record r = units.get_urec_by_name(QStringLiteral("Umdrehungen [U]"));
    // The type stays the same in both languages, while the name that finds the record changes.
    EXPECT_EQ(r.urec_type, ut_revolution);
    EXPECT_EQ(r.abbrev, QStringLiteral(" U"));
    EXPECT_EQ(units.get_urec_by_type(ut_revolution).abbrev, QStringLiteral(" U"));
}

TEST_F(UnitRecords, WithoutTextsNamesAreEmpty)
{
    // Has to come before the table is created, which is when the names are fetched. An empty name
    // also gives an empty abbreviation, not the single blank of a name without brackets.
    set_text_provider({});
    const ts_units units;
    EXPECT_EQ(units.count(), 24);
    EXPECT_TRUE(units.get_urec_by_type(ut_millimetre).name.isEmpty());
    EXPECT_TRUE(units.get_urec_by_type(ut_millimetre).abbrev.isEmpty());
}

TEST_F(UnitRecords, ThirtyFirstRecordWrapsRound)
{
    ts_units units;
    // Fills the table to its 30 slots: 24 records exist already, and these six get the types 30 to
    // 35 with the dimensions 200 to 205. The arguments are type, dimension, text number and
    // notation, so the last two stand the other way round than in Row.
    for (int i = 0; i < 6; ++i)
        units.add_item(static_cast<std::uint8_t>(30 + i), 200 + i, 1049, 0);
    EXPECT_EQ(units.count(), 30);
    EXPECT_EQ(units.get_urec_by_dim(205, 0, 0).urec_type, 35);
    EXPECT_EQ(units.record(30).name, QString());  // added records have no texts until refreshed

    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("FATAL ERROR ts_units.add_item: array overflow"));
    // Finds no free slot. After the message the record goes into slot 1 and the count starts again
    // at 1.
    units.add_item(40, 300, 1054, -6);
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_EQ(units.count(), 1);
    EXPECT_EQ(units.record(1).urec_type, 40);
    EXPECT_EQ(units.record(1).dim_index, 300);

    // Only that record is in use now, and no fallback record: every lookup by type complains.
    boxes.expect(QStringLiteral("FATAL ERROR1 ts_units.get_urec_by_type"));
    // One message for each of the two lookups below: type 40 is reported too, although its record
    // is found and returned.
    boxes.expect(QStringLiteral("FATAL ERROR1 ts_units.get_urec_by_type"));
    EXPECT_EQ(units.get_urec_by_type(40).dim_index, 300);
    EXPECT_EQ(units.get_urec_by_type(5), t_unit_record{});
    EXPECT_TRUE(boxes.all_consumed());
    // The other lookups give the empty record without a message.
    EXPECT_EQ(units.get_urec_by_dim(1, -6, 0), t_unit_record{});
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Millimeter [mm]")), t_unit_record{});
    // Fetches text 1054 for the one record in use, which can then be found by name.
    units.update_texts();
    EXPECT_EQ(units.record(1).name, QStringLiteral("Millimeter [mm]"));
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Millimeter [mm]")).urec_type, 40);
}

TEST_F(UnitRecords, SlotOutsideTheRecordsInUseIsEmpty)
{
    const ts_units units;
    // Slots 25 and 30 are within the capacity but not in use; 31 and 1000 lie beyond it, 0 and -1
    // before the first slot.
    for (const int slot : {0, -1, 25, 30, 31, 1000})
        EXPECT_EQ(units.record(slot), t_unit_record{}) << slot;
    EXPECT_EQ(units.record(24).urec_type, ut_fallback);
}

TEST_F(UnitRecords, LaterRecordWinsWhenTwoMatch)
{
    ts_units units;
    units.add_item(ut_millimetre, 1, 1053, -6);  // a second record with the millimetre pair
    // Added records start without a name, so the lookup by name below depends on this refresh.
    units.update_texts();
    const t_unit_record r = units.get_urec_by_dim(1, -6, 0);
    EXPECT_EQ(r.text_no, 1053);
    EXPECT_EQ(units.get_urec_by_type(ut_millimetre).text_no, 1053);
    // Slot 5 and the added slot 25 now both carry this name; the later one wins, so the type is
    // millimetre and not metre.
    EXPECT_EQ(units.get_urec_by_name(QStringLiteral("Meter [m]")).urec_type, ut_millimetre);
}

}  // namespace
