// The unit sets without widgets: which set a choice names, and the factors of a set made from
// the gear, the feed constant and the time bases.
#include "setup/unitsets.h"

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

TEST(UnitSets, EachStandardSetIsNamedByTheChoiceItSelects)
{
    for (int set = 1; set <= 8; ++set)
        EXPECT_EQ(set_of_choice(is_linear_set(set), choice_of_set(set)), set) << set;
    // Revolutions per second go only with r/s².
    EXPECT_EQ(set_of_choice(false, {2, 1, 0}), 5);
    EXPECT_EQ(set_of_choice(false, {3, 0, 0}), 0);
    EXPECT_EQ(set_of_choice(true, {-1}), 0);
    EXPECT_EQ(choice_of_set(k_set_user).item, -1);
}

struct FactorCase {
    const char* name;
    int set;
    TUnitSetEntries entries;
    std::int32_t x[2], n[2], a[2];  // numerator, divisor
};

class UnitSetFactors : public ::testing::TestWithParam<FactorCase> {};

TEST_P(UnitSetFactors, ComeFromGearFeedAndTimeBases)
{
    const FactorCase& c = GetParam();
    TPhys_Units_Neu units;
    rec_phys_units x, n, a;
    make_unit_set(units, c.set, c.entries, {&x, &n, &a});
    EXPECT_EQ(x.numerator * c.x[1], x.divisor * c.x[0]) << x.numerator << "/" << x.divisor;
    EXPECT_EQ(n.numerator * c.n[1], n.divisor * c.n[0]) << n.numerator << "/" << n.divisor;
    EXPECT_EQ(a.numerator * c.a[1], a.divisor * c.a[0]) << a.numerator << "/" << a.divisor;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, UnitSetFactors,
    ::testing::Values(FactorCase{"RevolutionsWithGearThreeToOne", 3, {3, 1}, {3, 1}, {3, 1}, {3, 1}},
                      FactorCase{"DegreesWithoutGear", 1, {1, 1}, {1, 360}, {1, 6}, {1, 6}},
                      FactorCase{"MillimetresWithFeedFive", 7, {1, 1, 5}, {1, 5}, {12, 1}, {12, 1}},
                      FactorCase{"UserDefinedPerSecond", 11, {1, 1, 2, 1, 1}, {1, 2}, {30, 1}, {30, 1}},
                      FactorCase{"UserDefinedPerMinute", 11, {1, 1, 2, 60, 1}, {1, 2}, {1, 2}, {30, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
