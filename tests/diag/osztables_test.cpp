// The oscilloscope's fixed tables: scale indexes both ways, the time-base table and captions,
// the time-base divider and screen time for the drive, the screen-time grid, the unit codes.
#include "diag/oszfile.h"

#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "support/testsupport.h"
#include "ui/sprachserver.h"

#include <QTemporaryDir>

#include <cmath>

namespace tvx::test {
namespace {

// Checks the oscilloscope's scale, time-base and unit conversions by running literal tables of
// inputs and expected results through TOszFile and scale_to_index. Before each test the fixture
// loads the English texts and installs its own TGlob, holding a fresh unit table, as the global
// one. Message boxes are scripted: a test queues the expected text first, then makes the call that
// raises the box, and the teardown fails if a queued box never appeared. The time-base tests set
// up a TOszFile through its setters and read the derived values back.
class OszTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captions and descriptions are compared as literal English text below, such as " sec" or
        // "Gain", so the language has to be fixed.
        texts.load_language(TSprachServer::lang_english);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        set_glob(&g);
    }
    void TearDown() override
    {
        EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
        // The global pointer refers to a member of this fixture, so it is cleared before that
        // member is destroyed.
        set_glob(nullptr);
    }
    ScriptedBoxes boxes;
    TSprachServer texts;
    TGlob g;
    QTemporaryDir dir;
};

TEST_F(OszTablesTest, ScaleOfAnIndex)
{
    // The scales form a 1-2-5 series with three indexes per decade. Index 8 is 3*2 + 2, the third
    // step of the hundreds, so 500; index -4 is 3*(-2) + 2, so 0.05.
    const std::pair<int, double> cases[] = {
        {-27, 1e-9}, {-4, 0.05}, {-3, 0.1}, {-2, 0.2}, {-1, 0.5}, {0, 1.0},
        {1, 2.0},    {2, 5.0},   {3, 10.0}, {8, 500.0}, {26, 5e8}, {27, 1e9},
    };
    for (const auto& [index, scale] : cases)
        EXPECT_DOUBLE_EQ(TOszFile::calc_index_to_scale(index), scale) << index;
    // The first index beyond each end gives one box and the substitute 99999, not an extrapolated
    // scale.
    for (int bad : {28, -28}) {
        boxes.expect("tOszFile.calc_index_to_scale: invalid index! Scale Factor set to 99999.");
        EXPECT_DOUBLE_EQ(TOszFile::calc_index_to_scale(bad), 99999.0);
    }
}

TEST_F(OszTablesTest, IndexOfAScale)
{
    struct Case {
        double value;
        bool ok;
        std::int32_t index;
    };
    // The leading digit counts after rounding: 1.4 becomes 1, 1.5 and 2.5 become 2, and 9.6
    // becomes 10, the start of the next decade. A digit other than 1, 2 or 5 fails, yet the index
    // is still set to the start of the decade: 80 fails with index 3. The upper limit 1e10 gives
    // index 30, which is more than calc_index_to_scale accepts.
    const Case cases[] = {
        {0.05, true, -4}, {500, true, 8},   {1.0, true, 0},  {1.4, true, 0},   {1.5, true, 1},
        {2.5, true, 1},   {9.6, true, 3},   {1e-9, true, -27}, {1e10, true, 30}, {3.0, false, 0},
        {4.0, false, 0},  {3.5, false, 0},  {6.0, false, 0}, {7.0, false, 0},  {80.0, false, 3},
    };
    for (const Case& c : cases) {
        // 99 is not an expected result in any row, so an index left unwritten shows up.
        std::int32_t index = 99;
        EXPECT_EQ(scale_to_index(c.value, index), c.ok) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
    for (double bad : {2e10, 0.0, -1.0, 5e-11}) {
        boxes.expect("Fatal error scale_to_index: invalid argument!");
        std::int32_t index = 99;
        EXPECT_FALSE(scale_to_index(bad, index)) << bad;
        EXPECT_EQ(index, 0);
    }
    // Every index the scale bar can take finds itself again.
    for (int i = TOszFile::scale_index_min; i <= TOszFile::scale_index_max; ++i) {
        std::int32_t index = 99;
        EXPECT_TRUE(scale_to_index(TOszFile::calc_index_to_scale(i), index)) << i;
        EXPECT_EQ(index, i);
    }
}

TEST_F(OszTablesTest, TimeBaseTableAndCaption)
{
    struct Row {
        double ms;
        int number;
        const char* unit;
    };
    // From 1000 ms on, the number is given in seconds. The last row is index 14, one past the
    // table: it falls back to 1 ms with the unit "#undefined!".
    const Row rows[] = {{1, 1, " ms"},       {2, 2, " ms"},      {5, 5, " ms"},      {10, 10, " ms"},
                        {20, 20, " ms"},     {50, 50, " ms"},    {100, 100, " ms"},  {200, 200, " ms"},
                        {500, 500, " ms"},   {1000, 1, " sec"},  {2000, 2, " sec"},  {5000, 5, " sec"},
                        {10000, 10, " sec"}, {20000, 20, " sec"}, {1, 1, "#undefined!"}};
    TOszFile osz(dir.path() + "/");
    for (std::uint32_t i = 0; i < std::size(rows); ++i) {
        osz.set_timescale(i);
        // The time per division stays in milliseconds even where the caption counts seconds: index
        // 13 gives 20000 here and 20 as its number.
        EXPECT_DOUBLE_EQ(osz.time_per_div(), rows[i].ms) << i;
        EXPECT_EQ(osz.get_timebase_number(), rows[i].number) << i;
        EXPECT_EQ(osz.get_time_unit_text(), rows[i].unit) << i;
    }
    osz.set_timescale(13);
    // The unit text brings its own leading space, which is why two spaces stand before the unit.
    EXPECT_EQ(osz.get_timebase_text(), "20  sec/div");
    osz.set_timescale(2);
    EXPECT_EQ(osz.get_timebase_text(), "5  ms/div");
}

TEST_F(OszTablesTest, TimeBaseDividerForTheDrive)
{
    struct Case {
        std::uint32_t samples;
        std::uint32_t sample_time;  // drive time units, 10000 per ms
        double ms_per_div;
        std::uint32_t expected;
    };
    // The screen is ten divisions wide, and the divider is screen time / samples / sample period,
    // rounded up so that the record fills the screen. For the last row, 10000 ms / 256 / 1 ms =
    // 39.06, so 40.
    const Case cases[] = {
        {256, 1000, 5, 2},        // ceil(50 / 256 / 0.1)
        {0, 1000, 5, 500},        // no sample count: the screen time alone
        {256, 0, 5, 1},           // no sample time: that division is skipped
        {100, 1000, 10, 10},      // an exact ratio stays as it is
        {256, 1000, 1, 1},        // below one sample period: 1
        {1000, 1000, 20000, 2000},
        {256, 10000, 1000, 40},
    };
    TOszFile osz(dir.path() + "/");
    for (const Case& c : cases) {
        osz.set_anz_samples(c.samples);
        osz.set_sample_time(c.sample_time);
        EXPECT_EQ(osz.calc_timebase(c.ms_per_div), c.expected) << c.samples << " " << c.sample_time << " " << c.ms_per_div;
    }
    osz.set_anz_samples(256);
    osz.set_sample_time(1000);
    osz.set_timescale(2);
    EXPECT_EQ(osz.get_timebase_value(), 2u);
    EXPECT_EQ(osz.calc_screen_time(), 500000u);  // 50 ms
    // Sample period, delay and record length follow the divider the dialog stores.
    osz.set_timebase_divider(2);
    osz.set_delay(100);
    // Divider 2 times the sample time of 0.1 ms.
    EXPECT_DOUBLE_EQ(osz.get_sample_period(), 0.2);
    // The delay is counted in sample periods: 100 * 0.2 ms.
    EXPECT_DOUBLE_EQ(osz.get_delay_ms(), 20.0);
    // The record time is in seconds, unlike the two values above: 256 * 0.2 ms = 51.2 ms.
    EXPECT_DOUBLE_EQ(osz.get_record_time(), 0.0512);
}

TEST_F(OszTablesTest, ScreenTimeSnapsToTheGrid)
{
    struct Case {
        std::uint32_t in;
        std::uint32_t out;
        bool changed;
    };
    // Times are in drive units, 10000 per ms. The nearest grid value is found by plain difference:
    // 4000000 is 2000000 away from 2000000 but only 1000000 from 5000000. The largest 32-bit value
    // must also end at the top of the grid.
    const Case cases[] = {
        {0, 100000, true},                 // below 10 ms
        {100000, 100000, false},           // on the grid
        {150000, 100000, true},            // half way: the smaller
        {150001, 200000, true},
        {4000000, 5000000, true},          // 400 ms -> 500 ms
        {3500000, 2000000, true},          // 350 ms, half way between 200 and 500 ms
        {1000000000, 1000000000, false},   // 100 s
        {2000000000, 1000000000, true},    // 20 s per division is beyond the grid
        {4294967295u, 1000000000, true},
    };
    TOszFile osz(dir.path() + "/");
    for (const Case& c : cases) {
        std::uint32_t v = c.in;
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails.
        bool changed = !c.changed;
        osz.snap_screen_time(v, changed);
        EXPECT_EQ(v, c.out) << c.in;
        EXPECT_EQ(changed, c.changed) << c.in;
    }
}

TEST_F(OszTablesTest, UnitNamesTextsAndDescriptions)
{
    struct Row {
        int code;
        const char* name;
        QString text;
        QString description;
    };
    const TPhys_Units_Neu& units = *g.phys_units_neu;
    // These three texts come from the unit table, so the rows follow its setting and don't fix a
    // unit.
    const QString pos = units.get_unit_string(quantity_x), speed = units.get_unit_string(quantity_n),
                  accel = units.get_unit_string(quantity_a);
    // A description starting with "*" is the fallback for a code without a descriptive text: the
    // star followed by the code's name, or the star alone when there is no name either.
    const Row rows[] = {
        {0, "u_ampl", "", "Gain"},
        {1, "u_curr", "A", "Current"},
        {2, "u_curr_eff", "A", "Current, rms value"},
        {3, "u_curr_eff_fac", "A/1V", "*u_curr_eff_fac"},
        {4, "u_power", "VA", "Effective power"},
        {5, "u_perc", "%", "Percent (16 bits)"},
        {6, "u_pos", pos, "*u_pos"},
        {7, "u_pos32", pos, "Position (32 bits)"},
        {8, "u_pos_fac", pos + "/1V", "*u_pos_fac"},
        {9, "u_speed", speed, "Speed"},
        {10, "", "", "*"},
        {11, "u_upm", "UPM", "*u_upm"},
        {12, "u_accel", accel, "Acceleration"},
        {13, "u_temp", "°C", "Temperature"},
        {14, "u_time", "s", "Time"},
        {15, "u_torqc", "Nm/A", "*u_torqc"},
        {16, "u_volt", "V", "Voltage"},
        {17, "u_winkelgeb", "", "*u_winkelgeb"},
        {18, "u_rotor_win", "°", "Rotor angle constant"},
        {19, "u_32b", "", "*u_32b"},
        {20, "", "", "*"},
        {21, "", "", "*"},
        {22, "u_torq_change", "(Nm/A)/s", "*u_torq_change"},
        {23, "u_none", "", "1"},
        {24, "", "", "*"},
        {99, "", "", "*"},
    };
    for (const Row& r : rows) {
        const auto code = static_cast<std::uint8_t>(r.code);
        EXPECT_EQ(TOszFile::unit_name(code), r.name) << r.code;
        EXPECT_EQ(TOszFile::get_unit_text(code), r.text) << r.code;
        EXPECT_EQ(TOszFile::get_unit_description(code), r.description) << r.code;
        // Codes without a name can't be looked up in reverse, since the empty name gives
        // u_undefined.
        if (*r.name) {
            EXPECT_EQ(TOszFile::unit_from_name(r.name), code);
        }
    }
    EXPECT_EQ(TOszFile::unit_from_name(""), u_undefined);
    EXPECT_EQ(TOszFile::unit_from_name("u_nonsense"), u_undefined);
    // The lookup ignores case.
    EXPECT_EQ(TOszFile::unit_from_name("U_SPEED"), u_speed);
}

// Every code of the unit table reads back as itself from its form in the file, also those
// without a name; a code beyond the table reads back without unit, as an unknown name does.
TEST_F(OszTablesTest, EveryUnitCodeKeepsItsIdentityInTheFile)
{
    // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
    for (int code = 0; code <= 255; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(TOszFile::unit_from_file_text(TOszFile::unit_file_text(c)), code <= u_undefined ? c : static_cast<std::uint8_t>(u_undefined))
            << code;
    }
    EXPECT_EQ(TOszFile::unit_file_text(u_undefined), "");
    // A code without a name is written as its decimal number, which keeps it distinct from
    // u_undefined, written as empty text.
    EXPECT_EQ(TOszFile::unit_file_text(10), "10");
    EXPECT_EQ(TOszFile::unit_file_text(u_speed), "u_speed");
    // Cut to 8 bits, 256 would become 0, the code of u_ampl, so the range has to be checked before
    // narrowing.
    EXPECT_EQ(TOszFile::unit_from_file_text("256"), u_undefined);
}

}  // namespace
}  // namespace tvx::test
