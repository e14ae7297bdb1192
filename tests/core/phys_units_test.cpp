// Expected numbers are worked out by hand from the unit definitions:
// position 65536 increments per revolution, speed 4096 per r/min, acceleration 256 per (r/min)/s,
// each times numerator / divisor of the user's setting.
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "support/testsupport.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace tvx;

namespace {

// Checks how drive values are converted to and from display units, and how the settings behind the
// factors are stored, checked, reset, loaded and saved. Many of the tests are table driven: a
// struct describes one row, a small fixture class carries it as parameter, and one test body runs
// once per row. UnitsTest supplies a newly created TPhys_Units_Neu and English unit texts, so rows
// do not affect one another. Where a message box is expected, its text is queued in a
// ScriptedBoxes before the call that shows it, and all_consumed() afterwards proves that it came.
constexpr std::int32_t k_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t k_min = std::numeric_limits<std::int32_t>::min();

// English texts of the units the tests look at, and of the reset message.
class EnglishTexts {
public:
    // The lambda holds its own copy of the table, so the provider keeps working after this
    // constructor's local variable is gone. A number that is not in the table yields an empty
    // QString, since that is what QHash::value returns for a missing key.
    EnglishTexts()
    {
        const QHash<int, QString> texts = {
            {1049, QStringLiteral("Increments [Inc]")},
            {1051, QStringLiteral("Revolutions [R]")},
            {1052, QStringLiteral("Degree [°]")},
            {1053, QStringLiteral("Meter [m]")},
            {1054, QStringLiteral("Millimeter [mm]")},
            {1055, QStringLiteral("No unit []")},
            {1056, QStringLiteral("Revolutions per minute [r/min]")},
            {1058, QStringLiteral("Meters per second [m/s]")},
            {1059, QStringLiteral("Millimeters per second [mm/s]")},
            {1060, QStringLiteral("(Revolutions per minute)/second [r/min/s]")},
            {1062, QStringLiteral("Meters per square second [m/s²]")},
            {1063, QStringLiteral("Millimeters per square second [mm/s²]")},
            {1073, QStringLiteral("User-defined [..]")},
            {1389, QStringLiteral("Inconsistent display units found! => Setting to standard values!")},
        };
        set_text_provider([texts](int n) { return texts.value(n); });
    }
    // The provider is global state. Replacing it with an empty one keeps the English texts of one
    // test from reaching the next.
    ~EnglishTexts() { set_text_provider({}); }
};

// GoogleTest builds a new fixture object for every test and every parameter row, so a test may
// change pu freely without restoring it.
class UnitsTest : public ::testing::Test {
protected:
    // A setting with the unit of the given type.
    rec_phys_units rec(std::int32_t num, std::int32_t div, std::int32_t dec, int unit_type) const
    {
        // The unit record comes from pu's own table, so its type, index pair and text belong
        // together. Tests that need a mismatch overwrite single fields afterwards.
        return rec_phys_units{num, div, dec, pu.units().get_urec_by_type(unit_type)};
    }
    // Stores three fractions under rotational units with 3, 3 and 0 decimals. Tables for
    // millimetres or degrees use it too, because those tests look only at the numbers; the unit
    // types then say nothing about the set, which is why such tests pass the set number
    // separately.
    void set_factors(std::int32_t xn, std::int32_t xd, std::int32_t nn, std::int32_t nd, std::int32_t an,
                     std::int32_t ad)
    {
        pu.set_unit_rec(quantity_x, rec(xn, xd, 3, ut_revolution));
        pu.set_unit_rec(quantity_n, rec(nn, nd, 3, ut_rpm));
        pu.set_unit_rec(quantity_a, rec(an, ad, 0, ut_rpm_per_s));
    }

    // Must stay declared before pu: members are built in this order and destroyed in reverse, so
    // the unit texts are available during the whole life of pu.
    EnglishTexts texts;
    TPhys_Units_Neu pu;
};

// ---------------------------------------------------------------- factors

struct FactorCase {
    // Number of the unit kind as get_factor takes it. The tables use plain numbers, while other
    // tests use names such as u_pos and u_speed.
    int kind;
    double factor;
};

class FixedFactors : public UnitsTest, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(FixedFactors, StandardSettingGivesTheTableFactor)
{
    const FactorCase c = GetParam();
    // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, enough for factors such
    // as 65536 times the square root of 2 that have no exact double.
    EXPECT_DOUBLE_EQ(pu.get_factor(c.kind), c.factor);
    EXPECT_DOUBLE_EQ(pu.get_factor_abs(c.kind), c.factor);
}

// Several factors follow from others: 92681.9 is 65536 times the square root of 2, 9268.19 a tenth
// of that, 655.36 is 65536 / 100, 18.2041666 is 65536 / 3600 and 11930464.7055 is 2147483647 /
// 180. Kinds 6, 7, 9 and 12 depend on the settings and have these values only because a new object
// starts with 1/1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FixedFactors,
    ::testing::Values(FactorCase{0, 65536.0}, FactorCase{1, 65536.0}, FactorCase{2, 92681.90002368316},
                      FactorCase{3, 9268.190002368316}, FactorCase{4, 256.0}, FactorCase{5, 655.36},
                      FactorCase{6, 65536.0}, FactorCase{7, 65536.0}, FactorCase{9, 4096.0}, FactorCase{11, 4096.0},
                      FactorCase{12, 256.0}, FactorCase{13, 16.0}, FactorCase{14, 10000.0}, FactorCase{15, 4096.0},
                      FactorCase{16, 65536.0}, FactorCase{17, 18.204166666666666},
                      FactorCase{18, 11930464.705555556}, FactorCase{19, 65536.0}, FactorCase{20, 256.0},
                      FactorCase{21, 16777216.0}, FactorCase{22, 256.0}, FactorCase{23, 1.0}, FactorCase{24, 1.0}));

// Kinds without a factor must show a message and still return a usable number. The result is 1 and
// not 0, so a caller that divides by it gets the unscaled value.
class UnsupportedKinds : public UnitsTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnsupportedKinds, ReportAndGiveOne)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal error Tglob.phys_units_neu.get_factor: unit not supported!"));
    EXPECT_EQ(pu.get_factor(GetParam()), 1.0);
    EXPECT_TRUE(boxes.all_consumed());
}

// 8 and 10 are gaps inside the supported range, 25 is the first number above it, and 255 and -1
// lie far outside.
INSTANTIATE_TEST_SUITE_P(Kinds, UnsupportedKinds, ::testing::Values(8, 10, 25, 255, -1));

// One row holds numerator and divisor for position, speed and acceleration, followed by the three
// signed factors they must produce.
struct QuantityFactorCase {
    std::int32_t xn, xd, nn, nd, an, ad;
    double f_pos, f_speed, f_accel;
};

class QuantityFactors : public UnitsTest, public ::testing::WithParamInterface<QuantityFactorCase> {};

// The factor is the base number times numerator / divisor, with its sign; get_factor_abs returns
// the same without the sign. Both position kinds must follow the same setting.
TEST_P(QuantityFactors, FollowTheSettings)
{
    const auto c = GetParam();
    set_factors(c.xn, c.xd, c.nn, c.nd, c.an, c.ad);
    EXPECT_DOUBLE_EQ(pu.get_factor(u_pos), c.f_pos);
    EXPECT_DOUBLE_EQ(pu.get_factor(u_pos32), c.f_pos);
    EXPECT_DOUBLE_EQ(pu.get_factor(u_speed), c.f_speed);
    EXPECT_DOUBLE_EQ(pu.get_factor(u_accel), c.f_accel);
    EXPECT_DOUBLE_EQ(pu.get_factor_abs(u_pos), std::fabs(c.f_pos));
    EXPECT_DOUBLE_EQ(pu.get_factor_abs(u_speed), std::fabs(c.f_speed));
    EXPECT_DOUBLE_EQ(pu.get_factor_abs(u_accel), std::fabs(c.f_accel));
    EXPECT_DOUBLE_EQ(pu.get_factor(u_upm), 4096.0);  // r/min whatever the user's units
}

// Speed at 60/1 gives 4096 x 60 = 245760, acceleration 256 x 60 = 15360. With -3/-4 the signs
// cancel: 256 x 0.75 = 192. The last row needs the product in floating point, since 65536 x
// 2147483647 = 140737488289792 does not fit into 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Settings, QuantityFactors,
    ::testing::Values(
        // translational standard: 1/1, 60/1, 60/1
        QuantityFactorCase{1, 1, 60, 1, 60, 1, 65536.0, 245760.0, 15360.0},
        // degrees: 1/360, 1/6, 1/6
        QuantityFactorCase{1, 360, 1, 6, 1, 6, 182.04444444444445, 682.6666666666666, 42.666666666666664},
        // gear 3 : 2 (not whole)
        QuantityFactorCase{3, 2, 3, 2, 3, 2, 98304.0, 6144.0, 384.0},
        // negative numerator or divisor turns the sign
        QuantityFactorCase{-1, 1, 1, -2, -3, -4, -65536.0, -2048.0, 192.0},
        // a zero numerator or divisor has no factor; the drive's own scaling stands in
        QuantityFactorCase{0, 1, 1, 0, 0, 0, 65536.0, 4096.0, 256.0},
        // largest values
        QuantityFactorCase{k_max, 1, 1, k_max, k_min, 1, 140737488289792.0, 1.9073486337006784e-06,
                           -549755813888.0}));

// ---------------------------------------------------------------- conversion

struct DisplayCase {
    // Quantity is 0 for position, 1 for speed and 2 for acceleration. The raw drive value comes
    // before the shown value here; BasicCase has them the other way round.
    int quantity;
    std::int32_t num, div;
    std::int32_t raw;
    double shown;
};

class CalcToDisplay : public UnitsTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(CalcToDisplay, DividesByTheFactor)
{
    const auto c = GetParam();
    // Reads the current record and changes only the fraction, so unit and decimals stay as created
    // and the result depends on nothing but the two numbers.
    rec_phys_units s = pu.get_unit_rec(c.quantity);
    s.numerator = c.num;
    s.divisor = c.div;
    pu.set_unit_rec(c.quantity, s);
    EXPECT_DOUBLE_EQ(pu.calc_to_display(c.quantity, c.raw), c.shown);
}

// Traced for speed with gear 3 : 2: the factor is 4096 x 3 / 2 = 6144, so -12288 is shown as -2.
// For acceleration at -60/1 the factor is -15360, so 15360 is shown as -1. The rows with k_min and
// k_max show that the whole 32-bit range converts without overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcToDisplay,
    ::testing::Values(
        DisplayCase{0, 1, 1, 65536, 1.0}, DisplayCase{1, 1, 1, 4096, 1.0}, DisplayCase{2, 1, 1, 256, 1.0},
        DisplayCase{0, 1, 1, -32768, -0.5}, DisplayCase{1, 1, 1, -6144, -1.5},
        DisplayCase{0, 1, 1, k_max, 32767.99998474121}, DisplayCase{0, 1, 1, k_min, -32768.0},
        DisplayCase{1, 1, 1, k_max, 524287.9997558594}, DisplayCase{2, 1, 1, k_min, -8388608.0},
        DisplayCase{2, 1, 1, k_max, 8388607.99609375},
        // translational standard: 1 mm = 65536, 1 mm/s = 245760, 1 mm/s² = 15360
        DisplayCase{0, 1, 1, 65536, 1.0}, DisplayCase{1, 60, 1, 245760, 1.0}, DisplayCase{2, 60, 1, 15360, 1.0},
        // degrees with position factor 1/360
        DisplayCase{0, 1, 360, 65536, 360.0}, DisplayCase{0, 1, 360, -16384, -90.0},
        // gear 3 : 2
        DisplayCase{0, 3, 2, 98304, 1.0}, DisplayCase{1, 3, 2, -12288, -2.0},
        // negative numerator or divisor
        DisplayCase{0, -1, 1, 65536, -1.0}, DisplayCase{0, 1, -2, 65536, -2.0}, DisplayCase{0, -1, -1, 65536, 1.0},
        DisplayCase{2, -60, 1, 15360, -1.0},
        // zero numerator or divisor: shown as with 1/1
        DisplayCase{0, 0, 1, 65536, 1.0}, DisplayCase{0, 1, 0, 131072, 2.0}, DisplayCase{1, 0, 0, 4096, 1.0},
        DisplayCase{2, 0, 7, -512, -2.0},
        DisplayCase{0, 1, 1, 0, 0.0}));

// Mirror of DisplayCase for the way back to the drive. The shown value stands before the raw one,
// so rows cannot be copied between the two tables unchanged.
struct BasicCase {
    int quantity;
    std::int32_t num, div;
    double shown;
    std::int32_t raw;
};

class CalcToBasicunit : public UnitsTest, public ::testing::WithParamInterface<BasicCase> {};

// The product is limited to the 32-bit range first and rounded afterwards. The order matters
// because turning a double beyond that range into an integer is undefined in C++. The result is an
// integer and is therefore compared exactly.
TEST_P(CalcToBasicunit, MultipliesClampsAndRoundsToEven)
{
    const auto c = GetParam();
    rec_phys_units s = pu.get_unit_rec(c.quantity);
    s.numerator = c.num;
    s.divisor = c.div;
    pu.set_unit_rec(c.quantity, s);
    EXPECT_EQ(pu.calc_to_basicunit(c.quantity, c.shown), c.raw);
}

// With 1/3 the factor is 21845.33, so 1.0 gives 21845 and 2.0 gives 43690.67, rounded to 43691.
// 32768.0 x 65536 is 2147483648, one above the largest value, and is held at k_max. Exact halves
// go to the even side: 2.5 gives 2 and 3.5 gives 4, so ordinary rounding away from zero would fail
// here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcToBasicunit,
    ::testing::Values(
        BasicCase{0, 1, 1, 1.0, 65536}, BasicCase{1, 1, 1, 1.5, 6144}, BasicCase{2, 1, 1, 1.0, 256},
        BasicCase{1, 60, 1, 1.0, 245760}, BasicCase{2, 60, 1, 1.0, 15360},
        // halves go to the even neighbour
        BasicCase{0, 1, 1, 2.5 / 65536, 2}, BasicCase{0, 1, 1, 3.5 / 65536, 4}, BasicCase{0, 1, 1, -2.5 / 65536, -2},
        BasicCase{0, 1, 1, -3.5 / 65536, -4}, BasicCase{1, 1, 1, 0.5 / 4096, 0}, BasicCase{1, 1, 1, 1.5 / 4096, 2},
        BasicCase{2, 1, 1, 2.5 / 256, 2}, BasicCase{2, 1, 1, -0.5 / 256, 0},
        // clamped before rounding
        BasicCase{0, 1, 1, 1e12, k_max}, BasicCase{0, 1, 1, -1e12, k_min}, BasicCase{0, 1, 1, 32768.0, k_max},
        BasicCase{0, 1, 1, -32768.0, k_min}, BasicCase{0, 1, 1, 32767.99998474121, k_max},
        BasicCase{2, 1, 1, 8388608.0, k_max}, BasicCase{1, 1, 1, -524288.5, k_min},
        // factors that are not whole numbers
        BasicCase{0, 3, 2, 1.0, 98304}, BasicCase{0, 1, 3, 1.0, 21845}, BasicCase{0, 1, 3, 2.0, 43691},
        BasicCase{0, 1, 360, 90.0, 16384}, BasicCase{1, 1, 6, 1.0, 683},
        // negative numerator or divisor
        BasicCase{0, -1, 1, 1.0, -65536}, BasicCase{0, 1, -4, 1.0, -16384}, BasicCase{1, -1, -1, -1.0, -4096},
        // zero numerator or divisor: as with 1/1
        BasicCase{0, 1, 0, 1.0, 65536}, BasicCase{0, 0, 5, 1.0, 65536}, BasicCase{2, 0, 0, -3.0, -768}));

// Quantities other than 0, 1 and 2 must lead to a message and a neutral result, not to an access
// outside the three settings.
TEST_F(UnitsTest, ConversionOfAnUnknownQuantityReportsAndGivesZero)
{
    test::ScriptedBoxes boxes;
    // The texts are queued in the order of the calls below. One is spelled "fatal_error" with an
    // underscore and the others with a space; the tests compare them exactly as the code writes
    // them.
    boxes.expect(QStringLiteral("fatal error TPhys_Units_neu.calc_to_display"));
    boxes.expect(QStringLiteral("fatal_error TPhys_Units_neu.calc_to_basicunit"));
    boxes.expect(QStringLiteral("fatal error TPhys_Units_neu.get_unit_decimals"));
    boxes.expect(QStringLiteral("fatal error TPhys_Units_neu.get_unit_string"));
    EXPECT_EQ(pu.calc_to_display(3, 65536), 0.0);
    EXPECT_EQ(pu.calc_to_basicunit(-1, 1.0), 0);
    EXPECT_EQ(pu.get_unit_decimals(7), 0);
    // The overload with an output argument leaves the caller's string alone when the quantity is
    // unknown, so a caller has to put a sensible text into it beforehand.
    QString text = QStringLiteral("kept");
    pu.get_unit_string(3, text);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_TRUE(boxes.all_consumed());
    // Compares the complete texts and their order, in addition to the check that every queued box
    // was shown.
    EXPECT_EQ(boxes.shown_texts(),
              QStringList({"fatal error TPhys_Units_neu.calc_to_display", "fatal_error TPhys_Units_neu.calc_to_basicunit",
                           "fatal error TPhys_Units_neu.get_unit_decimals",
                           "fatal error TPhys_Units_neu.get_unit_string"}));
}

// The same input goes through both conversions. Speed is a signed 32-bit number, acceleration an
// unsigned one, so the two limits differ.
struct RawCase {
    double value;
    std::int32_t speed;
    std::uint32_t accel;
};

// Needs no UnitsTest because speed_to_raw and accel_to_raw are static and work with fixed factors,
// whatever units the user has set.
class RawConversions : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawConversions, ScaleAndRoundToEven)
{
    const auto c = GetParam();
    EXPECT_EQ(TPhys_Units_Neu::speed_to_raw(c.value), c.speed);
    EXPECT_EQ(TPhys_Units_Neu::accel_to_raw(c.value), c.accel);
}

// Speed is value x 4096 held within k_min to k_max, acceleration is value x 256 held within 0 to
// 4294967295. So 1900000 overflows as speed (about 7.8e9) but fits as acceleration (486400000),
// and -1.5 gives -6144 for speed but 0 for acceleration. 2.5 / 256 gives 40 and, as a half rounded
// to even, 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawConversions,
    ::testing::Values(RawCase{100.0, 409600, 25600u}, RawCase{1000.0, 4096000, 256000u},
                      RawCase{16.0, 65536, 4096u}, RawCase{32767.0, 134213632, 8388352u},
                      RawCase{100000.0, 409600000, 25600000u}, RawCase{1900000.0, k_max, 486400000u},
                      RawCase{-1.5, -6144, 0u}, RawCase{0.5 / 4096, 0, 0u}, RawCase{1.5 / 4096, 2, 0u},
                      RawCase{2.5 / 256, 40, 2u}, RawCase{3.5 / 256, 56, 4u}, RawCase{1.7e7, k_max, 4294967295u},
                      RawCase{-1e12, k_min, 0u}));

// ---------------------------------------------------------------- round trip

// Each shown value (a drive value formatted with the unit's decimals) read back in gives the
// same text again.
void expect_round_trip(const std::function<double(std::int32_t)>& to_display,
                       const std::function<std::int32_t(double)>& to_drive, int decimals, const std::string& what)
{
    // Mixes both ends of the range, values next to powers of two on either side, small numbers
    // around zero and arbitrary large ones, so that rounding is met in both signs and at many
    // sizes.
    static constexpr std::int32_t raws[] = {k_min, -1234567890, -99999999, -65537, -4097, -257, -1, 0, 1, 2, 3,
                                            255, 4095, 12345, 65536, 1000001, 87654321, 2000000000, k_max};
    for (const std::int32_t raw : raws) {
        // The drive value itself need not survive, only the text. With factor 256 and two
        // decimals, 1 is 0.0039 and shown as "0.00", which reads back as 0 and is again "0.00".
        // Raw 3 is shown as "0.01", reads back as 2.56 rounded to 3, and gives "0.01" once more.
        const QString shown = QString::number(to_display(raw), 'f', decimals);
        // The round trip works if one displayed step is clearly coarser or clearly finer than one
        // raw step. If the two were about equal, rounding twice could move the text to a
        // neighbour, so a change of decimals or factor must be checked here.
        const std::int32_t back = to_drive(shown.toDouble());
        const QString again = QString::number(to_display(back), 'f', decimals);
        // Compared as numbers, so that "-0" and "0" count as one.
        EXPECT_EQ(again.toDouble(), shown.toDouble())
            << what << ", drive value " << raw << ": " << shown.toStdString() << " -> " << back << " -> "
            << again.toStdString();
    }
}

struct FixedKindCase {
    int kind;
    int decimals;
};

class RoundTripFixedKinds : public UnitsTest, public ::testing::WithParamInterface<FixedKindCase> {};

// Uses the plain factor together with round_to_int instead of calc_to_display and
// calc_to_basicunit, which accept only the three quantities.
TEST_P(RoundTripFixedKinds, ShownValueSurvives)
{
    const auto c = GetParam();
    const double f = pu.get_factor(c.kind);
    expect_round_trip([f](std::int32_t raw) { return raw / f; },
                      [f](double shown) { return round_to_int(shown * f); }, c.decimals,
                      "kind " + std::to_string(c.kind));
}

// The second number is the count of decimals used for the text. With factor 16, for example, one
// raw step is 0.0625 and one decimal is enough. Kinds 6, 7, 9 and 12 are covered by
// RoundTripUnitSets, because their factors change with the settings.
INSTANTIATE_TEST_SUITE_P(Kinds, RoundTripFixedKinds,
                         ::testing::Values(FixedKindCase{0, 2}, FixedKindCase{1, 3}, FixedKindCase{2, 3},
                                           FixedKindCase{3, 3}, FixedKindCase{4, 2}, FixedKindCase{5, 2},
                                           FixedKindCase{11, 2}, FixedKindCase{13, 1}, FixedKindCase{14, 3},
                                           FixedKindCase{15, 3}, FixedKindCase{16, 2}, FixedKindCase{17, 1},
                                           FixedKindCase{18, 1}, FixedKindCase{19, 6}, FixedKindCase{20, 2},
                                           FixedKindCase{21, 2}, FixedKindCase{22, 2}, FixedKindCase{23, 0},
                                           FixedKindCase{24, 0}));

// The name only appears in failure messages. The fractions come in the order position, speed,
// acceleration, followed by the decimals in the same order.
struct SetCase {
    const char* name;
    std::int32_t xn, xd, nn, nd, an, ad;
    int xdec, ndec, adec;
};

class RoundTripUnitSets : public UnitsTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(RoundTripUnitSets, ShownValueSurvivesForPositionSpeedAndAcceleration)
{
    const auto c = GetParam();
    set_factors(c.xn, c.xd, c.nn, c.nd, c.an, c.ad);
    // The decimals are taken from the row and not from pu, where set_factors has stored 3, 3 and 0
    // for every set.
    const int decimals[] = {c.xdec, c.ndec, c.adec};
    // The quantity also serves as index into decimals, which relies on position, speed and
    // acceleration being numbered 0, 1 and 2.
    for (int q = quantity_x; q <= quantity_a; ++q) {
        expect_round_trip([&](std::int32_t raw) { return pu.calc_to_display(q, raw); },
                          [&](double shown) { return pu.calc_to_basicunit(q, shown); }, decimals[q],
                          std::string(c.name) + " quantity " + std::to_string(q));
    }
    // Kinds 6, 7, 9 and 12 through their factor, as the input controls convert.
    const int kinds[] = {u_pos, u_pos32, u_speed, u_accel};
    // Runs parallel to kinds: both position kinds use the position's decimals, so xdec stands
    // there twice.
    const int kind_decimals[] = {c.xdec, c.xdec, c.ndec, c.adec};
    for (int i = 0; i < 4; ++i) {
        const double f = pu.get_factor(kinds[i]);
        expect_round_trip([f](std::int32_t raw) { return raw / f; },
                          [f](double shown) { return round_to_int(shown * f); }, kind_decimals[i],
                          std::string(c.name) + " kind " + std::to_string(kinds[i]));
    }
}

// Speed fractions are 60 times the position fraction where the unit counts per second: 200/1 for
// metres at 5 mm feed becomes 12000/1. In the "largest" row the position factor is about 1.4e14,
// so every drive value is shown as 0 or -0 with no decimals; this is where comparing numbers
// instead of texts is needed.
INSTANTIATE_TEST_SUITE_P(
    Sets, RoundTripUnitSets,
    ::testing::Values(SetCase{"degree", 1, 360, 1, 6, 1, 6, 1, 3, 0},
                      SetCase{"radian", 159154943, 1000000000, 954929659, 100000000, 954929659, 100000000, 3, 3, 0},
                      SetCase{"revolution", 1, 1, 1, 1, 1, 1, 3, 3, 0},
                      SetCase{"revolution r/s2", 1, 1, 1, 1, 60, 1, 5, 5, 5},
                      SetCase{"revolution r/s", 1, 1, 60, 1, 60, 1, 3, 3, 0},
                      SetCase{"metre, 5 mm feed", 200, 1, 12000, 1, 12000, 1, 5, 5, 3},
                      SetCase{"millimetre", 1, 5, 12, 1, 12, 1, 3, 3, 0},
                      SetCase{"micrometre", 1, 5000, 3, 250, 3, 250, 3, 3, 0},
                      SetCase{"user", 7, 3, 13, 11, 17, 19, 2, 4, 1},
                      SetCase{"gear 3:2", 3, 2, 3, 2, 3, 2, 3, 3, 0},
                      SetCase{"reversed", -1, 1, 1, -1, -60, 1, 3, 3, 0},
                      SetCase{"largest", k_max, 1, 1, k_max, k_min, 3, 0, 5, 0}));

// ---------------------------------------------------------------- unit settings

TEST_F(UnitsTest, CreationGivesRotationalStandardAndNoGear)
{
    // Compares whole records, so fraction, decimals and unit are all checked in one step.
    EXPECT_EQ(pu.get_unit_rec(quantity_x), rec(1, 1, 3, ut_revolution));
    EXPECT_EQ(pu.get_unit_rec(quantity_n), rec(1, 1, 3, ut_rpm));
    EXPECT_EQ(pu.get_unit_rec(quantity_a), rec(1, 1, 0, ut_rpm_per_s));
    // The short text is what stands in square brackets in the long unit name, with a space in
    // front, so it can be put directly behind a number: "Revolutions [R]" gives " R".
    EXPECT_EQ(pu.get_unit_string(quantity_x), QStringLiteral(" R"));
    EXPECT_EQ(pu.get_unit_string(quantity_n), QStringLiteral(" r/min"));
    EXPECT_EQ(pu.get_unit_string(quantity_a), QStringLiteral(" r/min/s"));
    EXPECT_EQ(pu.get_unit_decimals(quantity_x), 3);
    EXPECT_EQ(pu.get_unit_decimals(quantity_a), 0);
    EXPECT_EQ(pu.get_pset(), 3);
    // 0 : 0 marks a ratio that has not been set yet. The gear functions treat it as 1 : 1, so it
    // must not be used directly in a division.
    EXPECT_EQ(pu.get_gear_num(), 0);
    EXPECT_EQ(pu.get_gear_den(), 0);
    EXPECT_FALSE(pu.get_drehmoment_nm());
    EXPECT_EQ(pu.get_torque_factor(), 1.0);
}

// Switching between the standards must replace all three records, since the set number is derived
// from the three units together.
TEST_F(UnitsTest, TranslationalStandardAndBack)
{
    pu.set_translational_std(true);
    EXPECT_EQ(pu.get_unit_rec(quantity_x), rec(1, 1, 3, ut_millimetre));
    // With 1 mm per revolution, 1 mm/s is 60 r/min, hence 60/1. That gives 4096 x 60 = 245760 for
    // speed and 256 x 60 = 15360 for acceleration, as checked below.
    EXPECT_EQ(pu.get_unit_rec(quantity_n), rec(60, 1, 3, ut_millimetre_per_s));
    EXPECT_EQ(pu.get_unit_rec(quantity_a), rec(60, 1, 0, ut_millimetre_per_s2));
    EXPECT_EQ(pu.get_unit_string(quantity_x), QStringLiteral(" mm"));
    EXPECT_EQ(pu.get_unit_string(quantity_n), QStringLiteral(" mm/s"));
    EXPECT_EQ(pu.get_unit_string(quantity_a), QStringLiteral(" mm/s²"));
    EXPECT_EQ(pu.get_pset(), 7);
    EXPECT_EQ(pu.calc_to_basicunit(quantity_n, 1.0), 245760);
    EXPECT_EQ(pu.calc_to_basicunit(quantity_a, 1.0), 15360);
    pu.set_rotational_std(true);
    EXPECT_EQ(pu.get_pset(), 3);
    EXPECT_EQ(pu.get_unit_string(quantity_x), QStringLiteral(" R"));
}

TEST_F(UnitsTest, UnitTypesFollowTheIndexPairsOnRefresh)
{
    // A stored type does not matter: the indices the drive holds decide.
    rec_phys_units x = rec(1, 1, 3, ut_revolution);
    // Only the index pair is changed; urec_type still says revolution. Until update_unit_texts
    // runs, the record contradicts itself, and the refresh has to settle that in favour of the
    // pair.
    x.unit.dim_index = 1;
    x.unit.notation_index = -3;  // metre
    rec_phys_units n = rec(60, 1, 3, ut_rpm);
    n.unit.dim_index = 13;
    n.unit.notation_index = -3;  // m/s
    rec_phys_units a = rec(60, 1, 0, ut_rpm_per_s);
    a.unit.dim_index = 62;
    a.unit.notation_index = 0;  // m/s²
    pu.set_unit_rec(quantity_x, x);
    pu.set_unit_rec(quantity_n, n);
    pu.set_unit_rec(quantity_a, a);
    // Needed after records with foreign index pairs have been stored: this call derives type and
    // text from the pairs. The set number checked below depends on the resulting types.
    pu.update_unit_texts();
    EXPECT_EQ(pu.get_unit_rec(quantity_x).unit.urec_type, ut_metre);
    EXPECT_EQ(pu.get_unit_rec(quantity_n).unit.urec_type, ut_metre_per_s);
    EXPECT_EQ(pu.get_unit_rec(quantity_a).unit.urec_type, ut_metre_per_s2);
    EXPECT_EQ(pu.get_unit_string(quantity_a), QStringLiteral(" m/s²"));
    EXPECT_EQ(pu.get_pset(), 6);  // the metre set is recognised
    EXPECT_EQ(pu.get_unit_rec(quantity_n).numerator, 60);  // factors untouched
}

// The same pair can mean different units depending on the quantity, so the lookup has to know
// which of the three records it is refreshing.
TEST_F(UnitsTest, NoUnitSetUsesItsOwnPairAndOldPairStaysNoUnitForPositionAndSpeed)
{
    for (int q = quantity_x; q <= quantity_a; ++q)
        pu.set_unit_rec(q, rec(1, 1, 0, ut_no_unit));
    EXPECT_EQ(pu.get_unit_rec(quantity_x).unit.dim_index, 0);
    EXPECT_EQ(pu.get_unit_rec(quantity_x).unit.notation_index, 0);
    pu.update_unit_texts();
    EXPECT_EQ(pu.get_pset(), 12);
    // The name "No unit []" has nothing between its brackets, so only the leading space remains.
    EXPECT_EQ(pu.get_unit_string(quantity_n), QStringLiteral(" "));

    // Pair 62 / 0 as older installations wrote it for "no unit" in all three groups.
    for (int q = quantity_x; q <= quantity_a; ++q) {
        // Starts from the stored record, so the type is still "no unit" and only the pair becomes
        // 62 / 0. For acceleration that pair is m/s², which is why the third record changes its
        // type on refresh while the first two keep theirs.
        rec_phys_units s = pu.get_unit_rec(q);
        s.unit.dim_index = 62;
        s.unit.notation_index = 0;
        pu.set_unit_rec(q, s);
    }
    pu.update_unit_texts();
    EXPECT_EQ(pu.get_unit_rec(quantity_x).unit.urec_type, ut_no_unit);
    EXPECT_EQ(pu.get_unit_rec(quantity_n).unit.urec_type, ut_no_unit);
    EXPECT_EQ(pu.get_unit_rec(quantity_a).unit.urec_type, ut_metre_per_s2);
}

// The unit types of position, speed and acceleration, then the set number they form and whether
// that set counts as translational.
struct PsetCase {
    int tx, tn, ta;
    int set;
    bool translational;
};

class UnitSets : public UnitsTest, public ::testing::WithParamInterface<PsetCase> {};

// The set is not stored but worked out from the three types, so all three records have to be set
// before get_pset gives a meaningful answer.
TEST_P(UnitSets, FromTheThreeUnitTypes)
{
    const auto c = GetParam();
    pu.set_unit_rec(quantity_x, rec(1, 1, 3, c.tx));
    pu.set_unit_rec(quantity_n, rec(1, 1, 3, c.tn));
    pu.set_unit_rec(quantity_a, rec(1, 1, 0, c.ta));
    EXPECT_EQ(pu.get_pset(), c.set);
    EXPECT_EQ(TPhys_Units_Neu::is_translational_set(pu.get_pset()), c.translational);
}

// Set 13 is the result for combinations that match no other set: revolutions with r/s and type 14,
// millimetres with a rotational acceleration, an unknown type 0, or two user units with one "no
// unit". A single differing type is enough.
INSTANTIATE_TEST_SUITE_P(
    Sets, UnitSets,
    ::testing::Values(PsetCase{1, 9, 16, 1, false}, PsetCase{2, 10, 20, 2, false}, PsetCase{3, 7, 14, 3, false},
                      PsetCase{3, 7, 15, 4, false}, PsetCase{3, 8, 15, 5, false}, PsetCase{4, 11, 17, 6, true},
                      PsetCase{5, 12, 18, 7, true}, PsetCase{6, 13, 19, 8, true}, PsetCase{21, 21, 21, 11, true},
                      PsetCase{22, 22, 22, 12, true}, PsetCase{3, 8, 14, 13, true}, PsetCase{5, 12, 14, 13, true},
                      PsetCase{0, 7, 14, 13, true}, PsetCase{21, 21, 22, 13, true}));

// The index into expected is the set number. Sets 0 and 9 to 13 count as translational although
// they are not length units, because the function only excludes 1 to 5.
TEST(UnitSetGroups, TranslationalOutsideOneToFive)
{
    const bool expected[] = {true, false, false, false, false, false, true, true, true, true, true, true, true, true};
    for (int set = 0; set <= 13; ++set)
        EXPECT_EQ(TPhys_Units_Neu::is_translational_set(set), expected[set]) << set;
}

// The set number is passed separately, since the relation between the three factors depends on it
// and the records written by set_factors do not reflect it.
struct ConsistentCase {
    int set;
    std::int32_t xn, xd, nn, nd, an, ad;
    bool consistent;
};

class Consistency : public UnitsTest, public ::testing::WithParamInterface<ConsistentCase> {};

TEST_P(Consistency, SpeedAndAccelerationMatchPosition)
{
    const auto c = GetParam();
    set_factors(c.xn, c.xd, c.nn, c.nd, c.an, c.ad);
    EXPECT_EQ(pu.pset_consistent(c.set), c.consistent);
}

// In sets 3 and 4 speed must equal the position factor; in the other sets with a fixed unit it
// must be 60 times that, and so must acceleration from set 4 on and in sets 1 and 2. Degrees: 60 /
// 360 = 1/6. Millimetres: 60 x 1/5 = 12, so 13 fails. For the tolerance, 1.0001 against 1 passes
// and 1.002 fails, while 1001 against 1000 fails although it is relatively closer than 1.002.
INSTANTIATE_TEST_SUITE_P(
    Cases, Consistency,
    ::testing::Values(
        ConsistentCase{1, 1, 360, 1, 6, 1, 6, true}, ConsistentCase{1, 1, 360, 1, 360, 1, 360, false},
        ConsistentCase{1, 1, 720, 1, 12, 1, 12, true}, ConsistentCase{2, 159154943, 1000000000, 954929659, 100000000,
                                                                      954929659, 100000000, true},
        ConsistentCase{3, 1, 1, 1, 1, 1, 1, true}, ConsistentCase{3, 1, 1, 1, 1, 60, 1, false},
        ConsistentCase{3, 5, 2, 5, 2, 5, 2, true}, ConsistentCase{4, 1, 1, 1, 1, 60, 1, true},
        ConsistentCase{4, 1, 1, 1, 1, 1, 1, false}, ConsistentCase{5, 1, 1, 60, 1, 60, 1, true},
        ConsistentCase{5, 1, 1, 1, 1, 60, 1, false}, ConsistentCase{7, 1, 5, 12, 1, 12, 1, true},
        ConsistentCase{7, 1, 5, 12, 1, 13, 1, false}, ConsistentCase{6, 200, 1, 12000, 1, 12000, 1, true},
        ConsistentCase{8, 1, 5000, 3, 250, 3, 250, true},
        // the tolerance is absolute (0.001), not relative
        ConsistentCase{3, 1, 1, 10001, 10000, 1, 1, true}, ConsistentCase{3, 1, 1, 1002, 1000, 1, 1, false},
        ConsistentCase{3, 1000, 1, 1001, 1, 1000, 1, false},
        // negative factors must agree in sign
        ConsistentCase{3, -1, 1, 1, -1, -1, 1, true}, ConsistentCase{3, -1, 1, 1, 1, 1, 1, false},
        // user set: always; no unit and direct factors: never
        ConsistentCase{11, 7, 3, 13, 11, 17, 19, true}, ConsistentCase{12, 1, 1, 1, 1, 1, 1, false},
        ConsistentCase{13, 1, 1, 1, 1, 1, 1, false},
        // any zero: never
        ConsistentCase{11, 7, 3, 13, 0, 17, 19, false}, ConsistentCase{3, 0, 1, 0, 1, 0, 1, false}));

// Set 0 has its own message, while numbers without any meaning share another. Both return false,
// so a caller can treat them like inconsistent factors.
TEST_F(UnitsTest, ConsistencyOfUnknownSetsIsReported)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("TPhys_Units_neu.pset_consistent: sorry: unsupported"));
    EXPECT_FALSE(pu.pset_consistent(0));
    for (const int set : {9, 10, 14, 255}) {
        // Queued inside the loop, one box per call, so a set that shows no message leaves a box
        // over and fails the final check.
        boxes.expect(QStringLiteral("TPhys_Units_neu.pset_consistent: unknown parameter set!"));
        EXPECT_FALSE(pu.pset_consistent(set));
    }
    EXPECT_TRUE(boxes.all_consumed());
}

// The parameter is the position of the zero within the six numbers. Even positions are numerators,
// odd ones divisors.
class CheckFactors : public UnitsTest, public ::testing::WithParamInterface<int> {};

TEST_P(CheckFactors, AZeroResetsToStandard)
{
    // Translational settings with one of the six numbers zero.
    std::int32_t f[6] = {1, 5, 12, 1, 12, 1};
    f[GetParam()] = 0;
    pu.set_unit_rec(quantity_x, rec(f[0], f[1], 2, ut_millimetre));
    pu.set_unit_rec(quantity_n, rec(f[2], f[3], 2, ut_millimetre_per_s));
    pu.set_unit_rec(quantity_a, rec(f[4], f[5], 2, ut_millimetre_per_s2));
    // Changed beforehand so that the check below can tell that the reset also covers the torque
    // factor and not only the three units.
    pu.set_torque_factor(2.5);
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("Inconsistent display units found! => Setting to standard values!"));
    // Returns false after having repaired the settings, so false means "was replaced", not "still
    // unusable". The repair goes to the rotational standard even though the units were
    // millimetres.
    EXPECT_FALSE(pu.check_factors());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(pu.get_unit_rec(quantity_x), rec(1, 1, 3, ut_revolution));
    EXPECT_EQ(pu.get_unit_rec(quantity_n), rec(1, 1, 3, ut_rpm));
    EXPECT_EQ(pu.get_unit_rec(quantity_a), rec(1, 1, 0, ut_rpm_per_s));
    EXPECT_EQ(pu.get_torque_factor(), 1.0);
    // Nothing further is queued in boxes at this point, and the true result shows that the first
    // call left settings that pass the same check.
    EXPECT_TRUE(pu.check_factors());  // now valid, and no second message
}

INSTANTIATE_TEST_SUITE_P(EachNumber, CheckFactors, ::testing::Range(0, 6));

// Only zeros count as invalid. Negative fractions such as -7/3 reverse the direction and must be
// left alone, as must the torque factor.
TEST_F(UnitsTest, CheckFactorsLeavesValidSettingsAlone)
{
    pu.set_unit_rec(quantity_x, rec(-7, 3, 1, ut_user));
    pu.set_torque_factor(0.25);
    EXPECT_TRUE(pu.check_factors());
    EXPECT_EQ(pu.get_unit_rec(quantity_x), rec(-7, 3, 1, ut_user));
    EXPECT_EQ(pu.get_torque_factor(), 0.25);
}

// The position fraction, the feed it must give, and whether a message is expected on the way.
struct FeedCase {
    std::int32_t num, div;
    double feed;
    bool message;
};

class Feed : public UnitsTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(Feed, IsDivisorOverNumerator)
{
    const auto c = GetParam();
    pu.set_unit_rec(quantity_x, rec(c.num, c.div, 3, ut_millimetre));
    test::ScriptedBoxes boxes;
    // Queued only for rows with a zero, so all_consumed() checks that those rows do show the
    // message.
    if (c.message)
        boxes.expect(QStringLiteral("TPhys_Units_neu.get_vorschub: invalid counter/denominator!"));
    EXPECT_DOUBLE_EQ(pu.get_vorschub(), c.feed);
    EXPECT_TRUE(boxes.all_consumed());
}

// The feed is divisor / numerator, the inverse of the position fraction: 2/5 turns per mm means
// 2.5 mm per turn, and 4/-1 gives -0.25. A zero on either side is reported and gives 1, including
// a zero divisor, where the division itself would be possible.
INSTANTIATE_TEST_SUITE_P(Cases, Feed,
                         ::testing::Values(FeedCase{1, 5, 5.0, false}, FeedCase{2, 5, 2.5, false},
                                           FeedCase{-1, 5, -5.0, false}, FeedCase{4, -1, -0.25, false},
                                           FeedCase{0, 5, 1.0, true}, FeedCase{1, 0, 1.0, true},
                                           FeedCase{0, 0, 1.0, true}));

// ---------------------------------------------------------------- gear

struct GearFactorCase {
    // z and o are doubles because gear values may come with fractions. They are rounded inside
    // calc_gear_factor, after any scaling by the unit.
    int set, kind;
    double z, o;
    std::int32_t gear_num, gear_den;  // 0, 0: never set
    std::int32_t num, div;            // 111 / 222: left unchanged
};

class CalcGearFactor : public UnitsTest, public ::testing::WithParamInterface<GearFactorCase> {};

TEST_P(CalcGearFactor, BuildsTheReducedFraction)
{
    const auto c = GetParam();
    // Rows with 0, 0 skip the call, so they test the state right after creation, where the ratio
    // must count as 1 : 1.
    if (c.gear_num != 0 || c.gear_den != 0)
        pu.set_gear_ratio(c.gear_num, c.gear_den);
    // The record starts with 111 / 222, which no calculated row yields, so an untouched result can
    // be told from a calculated one. The 4 decimals check that only the fraction is written.
    rec_phys_units s = rec(111, 222, 4, ut_user);
    pu.calc_gear_factor(c.set, c.kind, c.z, c.o, s);
    EXPECT_EQ(s.numerator, c.num);
    EXPECT_EQ(s.divisor, c.div);
    EXPECT_EQ(s.decimals, 4);
}

// The unit's number is multiplied in before rounding. Degrees with 2.6 : 1.4 give 3 / (1.4 x 360 =
// 504) = 1/168, and for speed 3 / (1.4 x 6 = 8.4, rounded to 8) = 3/8. 2.5 alone becomes 2, but in
// r/s 2.5 x 60 = 150 stays exact, so 150 / 2 = 75/1. The extra ratio multiplies: 5/2 x 2/3 = 5/3.
// A value that rounds to 0, such as 0.4 or 0.001 x 360, leaves the record unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcGearFactor,
    ::testing::Values(
        // degrees
        GearFactorCase{1, 6, 1, 1, 0, 0, 1, 360}, GearFactorCase{1, 9, 1, 1, 0, 0, 1, 6},
        GearFactorCase{1, 12, 1, 1, 0, 0, 1, 6}, GearFactorCase{1, 6, 3, 2, 0, 0, 1, 240},
        GearFactorCase{1, 9, 3, 2, 0, 0, 1, 4}, GearFactorCase{1, 6, 2.6, 1.4, 0, 0, 1, 168},
        GearFactorCase{1, 9, 2.6, 1.4, 0, 0, 3, 8}, GearFactorCase{1, 6, 2.5, 1.5, 0, 0, 1, 270},
        GearFactorCase{1, 14, 1, 1, 0, 0, 111, 222},
        // radians: 1/(2 pi) = 159154943 / 10^9, 30/pi = 954929659 / 10^8
        GearFactorCase{2, 6, 1, 1, 0, 0, 159154943, 1000000000},
        GearFactorCase{2, 9, 1, 1, 0, 0, 954929659, 100000000},
        GearFactorCase{2, 12, 1, 1, 0, 0, 954929659, 100000000},
        GearFactorCase{2, 6, 3, 2, 0, 0, 477464829, 2000000000}, GearFactorCase{2, 7, 1, 1, 0, 0, 111, 222},
        // revolutions, r/min, (r/min)/s: every kind
        GearFactorCase{3, 6, 5, 2, 0, 0, 5, 2}, GearFactorCase{3, 9, 4, 6, 0, 0, 2, 3},
        GearFactorCase{3, 14, 5, 2, 0, 0, 5, 2}, GearFactorCase{3, 6, 2147483647, 1, 0, 0, 2147483647, 1},
        // r/s² for acceleration
        GearFactorCase{4, 6, 5, 2, 0, 0, 5, 2}, GearFactorCase{4, 9, 5, 2, 0, 0, 5, 2},
        GearFactorCase{4, 12, 5, 2, 0, 0, 150, 1},
        // r/s and r/s²: 60 z rounded, not 60 times z rounded
        GearFactorCase{5, 6, 5, 2, 0, 0, 5, 2}, GearFactorCase{5, 9, 5, 2, 0, 0, 150, 1},
        GearFactorCase{5, 12, 5, 2, 0, 0, 150, 1}, GearFactorCase{5, 9, 2.5, 2, 0, 0, 75, 1},
        GearFactorCase{5, 6, 2.5, 2, 0, 0, 1, 1},
        // the extra ratio
        GearFactorCase{3, 6, 5, 2, 2, 3, 5, 3}, GearFactorCase{1, 6, 1, 1, 1, 1, 1, 360},
        GearFactorCase{4, 12, 1, 1, 3, 7, 180, 7},
        // signs end up in the numerator
        GearFactorCase{3, 6, -3, 2, 0, 0, -3, 2}, GearFactorCase{3, 6, 3, -2, 0, 0, -3, 2},
        GearFactorCase{3, 6, -3, -2, 0, 0, 3, 2},
        // a zero would divide by zero: nothing stored
        GearFactorCase{3, 6, 1, 0, 0, 0, 111, 222}, GearFactorCase{3, 6, 0, 1, 0, 0, 111, 222},
        GearFactorCase{1, 6, 1, 0.001, 0, 0, 111, 222}, GearFactorCase{3, 6, 0.4, 1, 0, 0, 111, 222},
        // no gear for the translational and other sets
        GearFactorCase{6, 6, 5, 2, 0, 0, 111, 222}, GearFactorCase{13, 9, 5, 2, 0, 0, 111, 222}));

// Set 0 is the only set here that shows a message; sets such as 6 and 13 in the table above return
// silently. In both cases the record keeps its old contents.
TEST_F(UnitsTest, GearFactorOfSetZeroIsReported)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("TPhys_Units_neu.get_gearfactors: sorry: unsupported"));
    rec_phys_units s = rec(111, 222, 0, ut_user);
    pu.calc_gear_factor(0, u_pos, 2, 1, s);
    EXPECT_EQ(s, rec(111, 222, 0, ut_user));
    EXPECT_TRUE(boxes.all_consumed());
}

// The stored fractions and the extra ratio go in; out come whether a gear is present and its two
// whole numbers z and o.
struct HasGearCase {
    int set;
    std::int32_t xn, xd, nn, nd, an, ad;
    std::int32_t gear_num, gear_den;
    bool gear;
    double z, o;
};

class HasGear : public UnitsTest, public ::testing::WithParamInterface<HasGearCase> {};

TEST_P(HasGear, FindsTheGearInThePositionFactor)
{
    const auto c = GetParam();
    set_factors(c.xn, c.xd, c.nn, c.nd, c.an, c.ad);
    pu.set_gear_ratio(c.gear_num, c.gear_den);
    EXPECT_EQ(pu.has_gear(c.set), c.gear);
    // Both start at 0, a value no row expects, so the test would notice if get_gearfactors left
    // them unwritten. Without a gear they become 1 and 1.
    double z = 0, o = 0;
    pu.get_gearfactors(c.set, z, o);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(o, c.o);
}

// The gear is what remains after the unit's own factor is taken out of the position fraction: in
// degrees 1/240 x 360 = 3/2, in radians 477464829 / 159154943 = 3. The sign is kept in z. Speed
// and acceleration have to fit first: in set 4, 7/3 needs an acceleration of 7/3 x 60 = 140, so
// 140/3 counts as no gear.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasGear,
    ::testing::Values(
        HasGearCase{1, 1, 360, 1, 6, 1, 6, 1, 1, false, 1, 1}, HasGearCase{1, 1, 720, 1, 12, 1, 12, 1, 1, true, 1, 2},
        HasGearCase{1, 1, 240, 1, 4, 1, 4, 1, 1, true, 3, 2},
        HasGearCase{2, 159154943, 1000000000, 954929659, 100000000, 954929659, 100000000, 1, 1, false, 1, 1},
        HasGearCase{2, 477464829, 1000000000, 1432394487, 50000000, 1432394487, 50000000, 1, 1, true, 3, 1},
        HasGearCase{3, 1, 1, 1, 1, 1, 1, 1, 1, false, 1, 1}, HasGearCase{3, 5, 2, 5, 2, 5, 2, 1, 1, true, 5, 2},
        HasGearCase{3, -5, 2, -5, 2, -5, 2, 1, 1, true, -5, 2},
        HasGearCase{4, 7, 3, 7, 3, 140, 1, 1, 1, true, 7, 3}, HasGearCase{5, 7, 3, 140, 1, 140, 1, 1, 1, true, 7, 3},
        HasGearCase{4, 7, 3, 7, 3, 140, 3, 1, 1, false, 1, 1},
        // the extra ratio is part of the expected factor
        HasGearCase{3, 1, 2, 1, 2, 1, 2, 2, 1, false, 1, 1}, HasGearCase{3, 1, 1, 1, 1, 1, 1, 2, 1, true, 1, 2},
        // 0 : 0 before the first connection counts as 1 : 1
        HasGearCase{3, 5, 2, 5, 2, 5, 2, 0, 0, true, 5, 2},
        // inconsistent, translational or other sets: no gear
        HasGearCase{3, 5, 2, 1, 1, 1, 1, 1, 1, false, 1, 1}, HasGearCase{7, 1, 5, 12, 1, 12, 1, 1, 1, false, 1, 1},
        HasGearCase{11, 7, 3, 13, 11, 17, 19, 1, 1, false, 1, 1},
        HasGearCase{13, 1, 1, 1, 1, 1, 1, 1, 1, false, 1, 1}));

TEST_F(UnitsTest, ExtraGearRatioIsAppliedAndRemoved)
{
    rec_phys_units s = rec(5, 2, 3, ut_revolution);
    // The record is changed in place, so the steps of this test build on one another.
    pu.apply_gear_ratio(s);  // 0 : 0 counts as 1 : 1
    EXPECT_EQ(s.numerator, 5);
    EXPECT_EQ(s.divisor, 2);
    EXPECT_DOUBLE_EQ(pu.remove_gear_ratio(8.0), 8.0);

    pu.set_gear_ratio(4, 3);
    // 5/2 x 4/3 = 20/6, stored in lowest terms as 10/3. remove_gear_ratio goes the opposite way on
    // a plain number: 8 x 3/4 = 6.
    pu.apply_gear_ratio(s);
    EXPECT_EQ(s.numerator, 10);
    EXPECT_EQ(s.divisor, 3);
    EXPECT_DOUBLE_EQ(pu.remove_gear_ratio(8.0), 6.0);
    EXPECT_DOUBLE_EQ(pu.remove_gear_ratio(-2.0), -1.5);

    pu.set_gear_ratio(-2, 7);
    s = rec(3, 4, 3, ut_revolution);
    // 3/4 x -2/7 = -6/28, reduced to -3/14. The sign is moved into the numerator, so the divisor
    // stays positive.
    pu.apply_gear_ratio(s);
    EXPECT_EQ(s.numerator, -3);
    EXPECT_EQ(s.divisor, 14);
    // The settings stay as they are when the ratio is set.
    pu.set_gear_ratio(1, 1);
    EXPECT_EQ(pu.get_unit_rec(quantity_x), rec(1, 1, 3, ut_revolution));
}

// ---------------------------------------------------------------- limits

struct LimitsCase {
    // Contents of the settings file as text, followed by the expected raw limits: the speed and
    // acceleration ranges, then the four input limits.
    const char* ini;
    std::int32_t speed_min, speed_max, accel_min, accel_max, input_i, input_ia, input_n, input_a;
};

class LimitsFromSettings : public UnitsTest, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(LimitsFromSettings, DefaultsAndChecks)
{
    const auto c = GetParam();
    IniFile ini;
    // Loaded from memory, so no file is needed. load_limits then replaces the limits that pu got
    // at its creation.
    ini.load_text(QString::fromUtf8(c.ini));
    pu.load_limits(ini);
    EXPECT_EQ(pu.get_speed_min_raw(), c.speed_min);
    EXPECT_EQ(pu.get_speed_max_raw(), c.speed_max);
    EXPECT_EQ(pu.get_accel_min_raw(), c.accel_min);
    EXPECT_EQ(pu.get_accel_max_raw(), c.accel_max);
    EXPECT_EQ(pu.get_input_max_i_raw(), c.input_i);
    EXPECT_EQ(pu.get_input_max_ia_raw(), c.input_ia);
    EXPECT_EQ(pu.get_input_max_n_raw(), c.input_n);
    EXPECT_EQ(pu.get_input_max_a_raw(), c.input_a);
}

// The range defaults are 100 and 32767 r/min (x 4096) and 1000 and 1900000 (r/min)/s (x 256). A
// maximum is checked against the minimum in effect, even if that is itself a default:
// speed_max=100 alone lies below 409600 and is replaced by 134213632. A minimum is kept and only
// the maximum gives way. The section name is found in capitals as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsFromSettings,
    ::testing::Values(
        LimitsCase{"", 409600, 134213632, 256000, 486400000, 0, 0, 65536, 25600000},
        LimitsCase{"[PHYS_UNITS]\nspeed_min=1000\nspeed_max=2000\naccel_min=5\naccel_max=6\ninput_max_i=7\n"
                   "input_max_ia=8\ninput_max_n=9\ninput_max_a=10\n",
                   1000, 2000, 5, 6, 7, 8, 9, 10},
        // stored 0: default for the ranges, kept for the input limits
        LimitsCase{"[phys_units]\nspeed_min=0\nspeed_max=0\naccel_min=0\naccel_max=0\ninput_max_n=0\ninput_max_a=0\n",
                   409600, 134213632, 256000, 486400000, 0, 0, 0, 0},
        // a maximum below its minimum
        LimitsCase{"[phys_units]\nspeed_min=1000\nspeed_max=500\naccel_min=300000\naccel_max=299999\n", 1000,
                   134213632, 300000, 486400000, 0, 0, 65536, 25600000},
        LimitsCase{"[phys_units]\nspeed_max=100\n", 409600, 134213632, 256000, 486400000, 0, 0, 65536, 25600000},
        // unreadable or beyond 32 bits
        LimitsCase{"[phys_units]\nspeed_min=abc\naccel_max=3000000000\ninput_max_i=-2147483649\ninput_max_n=1.5\n",
                   409600, 134213632, 256000, 486400000, 0, 0, 65536, 25600000},
        // the 32-bit extremes and negative values are taken as they are
        LimitsCase{"[phys_units]\nspeed_min=-5\nspeed_max=2147483647\naccel_min=-2147483648\naccel_max=-1\n"
                   "input_max_i=-2147483648\ninput_max_n=-4096\n",
                   -5, k_max, k_min, -1, k_min, 0, -4096, 25600000},
        LimitsCase{"[phys_units]\nspeed_min=-5\nspeed_max=-10\n", -5, 134213632, 256000, 486400000, 0, 0, 65536,
                   25600000}));

// The limits are stored as drive values and divided by the current factor when read, so a change
// of units changes the numbers but not the physical limit.
TEST_F(UnitsTest, LimitsInDisplayUnits)
{
    EXPECT_DOUBLE_EQ(pu.get_speed_min(), 100.0);
    EXPECT_DOUBLE_EQ(pu.get_speed_max(), 32767.0);
    EXPECT_DOUBLE_EQ(pu.get_accel_min(), 1000.0);
    EXPECT_DOUBLE_EQ(pu.get_accel_max(), 1900000.0);
    EXPECT_DOUBLE_EQ(pu.get_input_max_n(), 16.0);
    EXPECT_DOUBLE_EQ(pu.get_input_max_a(), 100000.0);
    // The speed factor rises from 4096 to 245760, so the same 409600 now reads 1.667 mm/s instead
    // of 100 r/min.
    pu.set_translational_std(false);
    EXPECT_DOUBLE_EQ(pu.get_speed_min(), 1.6666666666666667);
    EXPECT_DOUBLE_EQ(pu.get_speed_max(), 546.1166666666667);
    EXPECT_DOUBLE_EQ(pu.get_accel_min(), 16.666666666666668);
    EXPECT_DOUBLE_EQ(pu.get_input_max_n(), 0.26666666666666666);
}

// One input value x is given to all four setters. Only speed and acceleration depend on speed_num;
// the two current limits must come out the same whatever the units are.
struct InputLimitCase {
    std::int32_t speed_num;  // numerator of speed and acceleration
    double x;
    std::int32_t raw_n, raw_a, raw_i, raw_ia;
};

class InputLimits : public UnitsTest, public ::testing::WithParamInterface<InputLimitCase> {};

TEST_P(InputLimits, StoredAsDriveValues)
{
    const auto c = GetParam();
    set_factors(1, 1, c.speed_num, 1, c.speed_num, 1);
    pu.set_input_max_n(c.x);
    pu.set_input_max_a(c.x);
    pu.set_input_max_i(c.x);
    pu.set_input_max_ia(c.x);
    EXPECT_EQ(pu.get_input_max_n_raw(), c.raw_n);
    EXPECT_EQ(pu.get_input_max_a_raw(), c.raw_a);
    EXPECT_EQ(pu.get_input_max_i_raw(), c.raw_i);
    EXPECT_EQ(pu.get_input_max_ia_raw(), c.raw_ia);
}

// The first current limit is stored as x / sqrt 2 x 65536, the second as x x 256. For 1.0 that is
// 46340.95, rounded to 46341, and 256, also in the row with 60/1. For 2.5 / 256 the first gives
// 452.5 and a little, hence 453. Large values stop at the 32-bit limits instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLimits,
    ::testing::Values(
        // 10 A / sqrt 2 x 65536 = 463409.5001...
        InputLimitCase{1, 10.0, 40960, 2560, 463410, 2560}, InputLimitCase{60, 1.0, 245760, 15360, 46341, 256},
        InputLimitCase{1, -2.5, -10240, -640, -115852, -640},
        // halves to even: 0.5 / 4096 r/min and 2.5 / 256 (r/min)/s
        InputLimitCase{1, 0.5 / 4096, 0, 0, 6, 0}, InputLimitCase{1, 2.5 / 256, 40, 2, 453, 2},
        InputLimitCase{1, 0.0, 0, 0, 0, 0},
        // clamped to 32 bits
        InputLimitCase{1, 1e9, k_max, k_max, k_max, k_max},
        InputLimitCase{1, -1e9, k_min, k_min, k_min, k_min}));

TEST_F(UnitsTest, InputLimitsReadBack)
{
    // Setter and getter are not inverse to each other here: 10.0 goes in and 7.07 comes out.
    // Passing the value read back into the setter again would make the limit smaller.
    pu.set_input_max_i(10.0);
    EXPECT_DOUBLE_EQ(pu.get_input_max_i(), 7.071075439453125);  // 463410 / 65536, without sqrt 2
    pu.set_input_max_ia(2.0);
    EXPECT_DOUBLE_EQ(pu.get_input_max_ia(), 2.0);
    // The raw setter stores the number without scaling or clamping: -8192 / 4096 reads as -2
    // r/min.
    pu.set_input_max_n_raw(-8192);
    EXPECT_EQ(pu.get_input_max_n_raw(), -8192);
    EXPECT_DOUBLE_EQ(pu.get_input_max_n(), -2.0);
    pu.set_input_max_a(3.0);
    EXPECT_DOUBLE_EQ(pu.get_input_max_a(), 3.0);
}

// Covers the path from file to object and back, in contrast to LimitsFromSettings, which reads
// from memory.
TEST(PhysUnitsSettingsFile, ReadsAtCreationAndWritesTheFourInputLimits)
{
    // Declared by hand because a plain TEST has no fixture, and before pu for the same reason as
    // in UnitsTest.
    EnglishTexts texts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kxe.ini"));
    // Comment line, foreign section, unknown key and CR LF line ends are there to show that saving
    // leaves them in place.
    test::write_file(path, "; kept\r\n[allg]\r\nsprache=englisch\r\n[phys_units]\r\nspeed_min=8192\r\n"
                           "input_max_a=512\r\nunknown=1\r\n");
    TPhys_Units_Neu pu(path);
    EXPECT_EQ(pu.settings_path(), path);
    EXPECT_EQ(pu.get_speed_min_raw(), 8192);
    EXPECT_EQ(pu.get_input_max_a_raw(), 512);
    EXPECT_EQ(pu.get_input_max_n_raw(), 65536);

    pu.set_input_max_n(2.0);
    pu.set_input_max_i_raw(-3);
    ASSERT_TRUE(pu.save_input_limits());
    // The existing input_max_a keeps its position, and the missing keys are added at the end of
    // the section. speed_min is not among the four saved values and stays as read. input_max_n is
    // 2.0 x 4096 = 8192, and input_max_ia is written although it is still at its default 0.
    EXPECT_EQ(test::read_file(path).toStdString(),
              "; kept\r\n[allg]\r\nsprache=englisch\r\n[phys_units]\r\nspeed_min=8192\r\ninput_max_a=512\r\n"
              "unknown=1\r\ninput_max_n=8192\r\ninput_max_i=-3\r\ninput_max_ia=0\r\n");
}

TEST(PhysUnitsSettingsFile, MissingFileGivesDefaultsAndFailedWriteIsReported)
{
    EnglishTexts texts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::write_file(dir.filePath(QStringLiteral("plain")), "x");
    // The parent of this path is an ordinary file, so no directory can be created there. This
    // makes writing fail on any platform without changing access rights.
    const QString path = dir.filePath(QStringLiteral("plain/kxe.ini"));  // below a file: cannot be written
    TPhys_Units_Neu pu(path);
    EXPECT_EQ(pu.get_speed_max_raw(), 134213632);
    EXPECT_EQ(pu.get_input_max_a_raw(), 25600000);
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("Cannot write"));
    // A failed save is reported to the user as well as returned, so callers need no message of
    // their own.
    EXPECT_FALSE(pu.save_input_limits());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(test::read_file(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
}

// ---------------------------------------------------------------- torque

TEST_F(UnitsTest, TorqueFactor)
{
    pu.set_drehmoment_nm(true);
    EXPECT_TRUE(pu.get_drehmoment_nm());
    pu.set_torque_factor(0.5);
    // A factor of 0 would make torque_to_current divide by zero, so the setter keeps the previous
    // value of 0.5.
    pu.set_torque_factor(0.0);  // ignored
    EXPECT_EQ(pu.get_torque_factor(), 0.5);
    EXPECT_DOUBLE_EQ(pu.current_to_torque(2.0), 1.0);
    EXPECT_DOUBLE_EQ(pu.torque_to_current(1.0), 2.0);
    // Negative factors are allowed and turn the sign in both directions: -4 x -0.25 = 1 and 1 /
    // -0.25 = -4.
    pu.set_torque_factor(-0.25);
    EXPECT_DOUBLE_EQ(pu.current_to_torque(-4.0), 1.0);
    EXPECT_DOUBLE_EQ(pu.torque_to_current(1.0), -4.0);
    // Restores the torque factor together with the units but leaves the choice between current and
    // torque display as it was.
    pu.set_defaults();
    EXPECT_EQ(pu.get_torque_factor(), 1.0);
    EXPECT_TRUE(pu.get_drehmoment_nm());  // the switch is not a unit setting
}

// ---------------------------------------------------------------- TPhys_Units

struct MotorIniCase {
    // Text of the file and the three values that TPhys_Units must read from it.
    const char* text;
    bool hex;
    double max_n, max_a;
};

class MotorIniSettings : public ::testing::TestWithParam<MotorIniCase> {};

TEST_P(MotorIniSettings, ReadWithDotOrComma)
{
    const auto c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("motor.ini"));
    test::write_file(path, c.text);
    // Reading happens in the constructor, so the file has to be written before this line.
    const TPhys_Units units(path);
    EXPECT_EQ(units.hexformat, c.hex);
    EXPECT_DOUBLE_EQ(units.d_max_n, c.max_n);
    EXPECT_DOUBLE_EQ(units.d_max_a, c.max_a);
}

// Both "2,5" and "3.75" are read, whatever decimal sign the writer used. Missing, empty or
// unreadable numbers fall back to 1000, and hexformat to false.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotorIniSettings,
    ::testing::Values(MotorIniCase{"", false, 1000.0, 1000.0},
                      MotorIniCase{"[phys_units]\r\nhexformat=1\r\nd_max_n=2,5\r\nd_max_a=3.75\r\n", true, 2.5, 3.75},
                      MotorIniCase{"[phys_units]\r\nhexformat=0\r\nd_max_n=abc\r\nd_max_a=\r\n", false, 1000.0,
                                   1000.0}));

TEST(MotorIniSettings, SaveWritesTheThreeValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("motor.ini"));
    test::write_file(path, "[motor]\r\nname=x\r\n");
    TPhys_Units units(path);
    units.hexformat = true;
    units.d_max_n = 1500.5;
    units.d_max_a = 20;
    ASSERT_TRUE(units.save());
    // A second object reads the file again, so the checks below prove what was written and not
    // what the first object still holds in memory.
    const TPhys_Units again(path);
    EXPECT_TRUE(again.hexformat);
    EXPECT_DOUBLE_EQ(again.d_max_n, 1500.5);
    EXPECT_DOUBLE_EQ(again.d_max_a, 20.0);
    // Only the beginning is compared: the foreign section must stay unchanged and in front of
    // whatever save() adds.
    EXPECT_TRUE(test::read_file(path).startsWith("[motor]\r\nname=x\r\n"));
    EXPECT_EQ(TPhys_Units::extract_abbrev(QStringLiteral("Meter [m]")), QStringLiteral(" m"));
}

}  // namespace
