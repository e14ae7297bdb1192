/*
 * Checks how TSoftware_Information prints a firmware version, compares it and draws conclusions
 * from it. Most tests build an object through make() from a five-part Version and query it. The
 * comparisons weigh the step before the main version and leave the custom number out; that number
 * alone decides is_standard. Two tables drive the up-to-date and feature-class checks. The
 * old-firmware tests install a text provider and look at the strings handed to a callback.
 */
#include "core/gettext.h"
#include "core/software_information.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>

using tvx::TSoftware_Information;

namespace {

// The fields stand in the order in which the version string prints them, so {2, 1, 100000, 1, 2}
// reads as 2.1.100000.1.2.
struct Version {
    std::uint16_t step_hi, step_lo;
    std::uint32_t custom;
    std::uint16_t main_hi, main_lo;
};

TSoftware_Information make(const Version& v)
{
    TSoftware_Information s(QStringLiteral("fw"));
    s.set_step(v.step_hi, v.step_lo);
    s.set_custom(v.custom);
    s.set_main(v.main_hi, v.main_lo);
    return s;
}

// The second constructor argument only shifts the start value of the custom number: true gives
// 100000, which already counts as standard, and false gives 0.
TEST(SoftwareInformation, Creation)
{
    const TSoftware_Information plain(QStringLiteral("574K FW"), false);
    EXPECT_EQ(plain.get_name(), QStringLiteral("574K FW"));
    EXPECT_EQ(plain.get_custom(), 0u);
    EXPECT_EQ(plain.get_version_string(), QStringLiteral("0.0.0.0.0"));
    const TSoftware_Information test(QStringLiteral("t"), true);
    EXPECT_EQ(test.get_custom(), 100000u);
    EXPECT_TRUE(test.is_standard());
    EXPECT_FALSE(plain.checksum_supported());
    EXPECT_TRUE(plain.save_list_supported());
}

TEST(SoftwareInformation, Texts)
{
    const auto s = make({2, 1, 100000, 1, 2});
    EXPECT_EQ(s.get_step_string(), QStringLiteral("2.1"));
    EXPECT_EQ(s.get_custom_string(), QStringLiteral("100000"));
    EXPECT_EQ(s.get_main_string(), QStringLiteral("1.2"));
    EXPECT_EQ(s.get_version_string(), QStringLiteral("2.1.100000.1.2"));
    EXPECT_EQ(make({2, 1, 0, 1, 2}).get_version_string(), QStringLiteral("2.1.0.1.2"));
    // The reference has an x in place of the custom number, because that part is not compared.
    EXPECT_EQ(TSoftware_Information::get_reference_version_string(), QStringLiteral("2.1.x.1.2"));
    // The largest fields print unsigned.
    EXPECT_EQ(make({65535, 65535, 4294967295u, 65535, 65535}).get_version_string(),
              QStringLiteral("65535.65535.4294967295.65535.65535"));
}

struct UpToDateCase {
    Version v;
    bool up_to_date;
    bool standard;
};

// GoogleTest finds PrintTo through the namespace of its argument, so these overloads must stay
// beside their types. Without them a failing case would be printed as raw bytes.
void PrintTo(const Version& v, std::ostream* os)
{
    *os << v.step_hi << "." << v.step_lo << "." << v.custom << "." << v.main_hi << "." << v.main_lo;
}
void PrintTo(const UpToDateCase& c, std::ostream* os) { PrintTo(c.v, os); }

class UpToDate : public ::testing::TestWithParam<UpToDateCase> {};

TEST_P(UpToDate, ComparesTheTupleOnly)
{
    const auto& c = GetParam();
    const auto s = make(c.v);
    EXPECT_EQ(s.is_up_to_date(), c.up_to_date) << s.get_version_string().toStdString();
    EXPECT_EQ(s.is_standard(), c.standard) << s.get_version_string().toStdString();
}

// The limit is step 2.1 with main version 1.2. At step 2.1 the main version decides: 1.1 is too
// old, while 1.2, 1.3 and 2.0 pass. A higher step passes even with main 0.0, and a lower one fails
// even with 9.9. The standard flag changes between custom 99999 and 100000, whatever the other
// parts are.
INSTANTIATE_TEST_SUITE_P(
    Table, UpToDate,
    ::testing::Values(UpToDateCase{{0, 0, 100000, 9, 9}, false, true},   // drive without product step
                      UpToDateCase{{0, 65535, 0, 65535, 65535}, false, false},
                      UpToDateCase{{2, 1, 0, 1, 2}, true, false}, UpToDateCase{{2, 1, 0, 1, 1}, false, false},
                      UpToDateCase{{2, 1, 99999, 1, 3}, true, false}, UpToDateCase{{2, 1, 0, 2, 0}, true, false},
                      UpToDateCase{{2, 0, 0, 9, 9}, false, false}, UpToDateCase{{3, 0, 0, 0, 0}, true, false},
                      UpToDateCase{{2, 2, 0, 0, 0}, true, false},
                      UpToDateCase{{2, 1, 4294967295u, 1, 2}, true, true}));

struct FeatureCase {
    Version v;
    std::array<bool, 6> classes;  // classes 0..3, then 4 and -1
};

void PrintTo(const FeatureCase& c, std::ostream* os) { PrintTo(c.v, os); }

class FeatureClasses : public ::testing::TestWithParam<FeatureCase> {};

// Class numbers outside 0 to 3 must answer false for every row, even for a version that has all
// four classes.
TEST_P(FeatureClasses, LeastFirmwarePerClass)
{
    const auto& c = GetParam();
    const auto s = make(c.v);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.feature_available(k), c.classes[static_cast<std::size_t>(k)])
            << "class " << k << " on " << s.get_version_string().toStdString();
    EXPECT_FALSE(s.feature_available(4));
    EXPECT_FALSE(s.feature_available(-1));
    EXPECT_FALSE(s.feature_available(255));
}

// Neighbouring rows enclose the limits. With step 1.1, class 0 appears between main 1.0 and 1.1,
// and class 1 is there at 2.1. Class 2 is present at step 2.0 with main 1.1 but still absent at
// step 1.2. Class 3 appears at step 2.0 between main 1.3 and 1.4.
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureClasses,
    ::testing::Values(FeatureCase{{0, 0, 0, 0, 0}, {false, false, false, false}},
                      FeatureCase{{1, 1, 0, 1, 0}, {false, false, false, false}},
                      FeatureCase{{1, 1, 0, 1, 1}, {true, false, false, false}},
                      FeatureCase{{1, 1, 0, 2, 1}, {true, true, false, false}},
                      FeatureCase{{2, 0, 0, 1, 1}, {true, true, true, false}},
                      FeatureCase{{2, 0, 0, 1, 3}, {true, true, true, false}},
                      FeatureCase{{2, 0, 0, 1, 4}, {true, true, true, true}},
                      // the step decides before the main version
                      FeatureCase{{2, 1, 0, 0, 0}, {true, true, true, true}},
                      FeatureCase{{1, 2, 0, 0, 0}, {true, true, false, false}},
                      // the customer number never takes part
                      FeatureCase{{2, 0, 4294967295u, 1, 3}, {true, true, true, false}}));

// The first part that differs decides, and equality counts as reached. Against 2.1 / 1.2, the
// request 2.0 / 65535.65535 is met because step 1 exceeds 0, while 2.1 / 2.0 fails because main 1
// is below 2.
TEST(SoftwareInformation, VersionAtLeastPartByPart)
{
    const auto s = make({2, 1, 0, 1, 2});
    EXPECT_TRUE(s.version_at_least(2, 1, 1, 2));
    EXPECT_TRUE(s.version_at_least(1, 9, 9, 9));
    EXPECT_TRUE(s.version_at_least(2, 0, 65535, 65535));
    EXPECT_TRUE(s.version_at_least(2, 1, 0, 65535));
    EXPECT_FALSE(s.version_at_least(2, 1, 1, 3));
    EXPECT_FALSE(s.version_at_least(2, 1, 2, 0));
    EXPECT_FALSE(s.version_at_least(2, 2, 0, 0));
    EXPECT_FALSE(s.version_at_least(3, 0, 0, 0));
}

class OldFirmwareWarning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The provider is shared by the whole program, so TearDown has to reset it, or later tests
        // would see this text. It answers number 38 only; other numbers get an empty string.
        tvx::set_text_provider([](int n) { return n == 38 ? QStringLiteral("KM release:") : QString(); });
    }
    void TearDown() override { tvx::set_text_provider({}); }
};

// The callback's return value comes back unchanged as the result of check_old_firmware. The found
// text is made from the object's step and main version without its custom number 5, and the
// expected text from the reference version.
TEST_F(OldFirmwareWarning, PassesBothTextsAndTheAnswer)
{
    const auto s = make({2, 0, 5, 3, 4});
    QString found, expected;
    const int r = s.check_old_firmware([&](const QString& f, const QString& e) {
        found = f;
        expected = e;
        return 2;
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(found, QStringLiteral("2.0 (KM release: 3.4)"));
    EXPECT_EQ(expected, QStringLiteral("2.1 (KM release: 1.2)"));
}

// With step 0.0 the found text shrinks to the bare main version, with neither step nor label.
// Custom 100000 makes this firmware standard, yet it still counts as out of date.
TEST_F(OldFirmwareWarning, WithoutProductStepOnlyTheMainVersion)
{
    auto s = make({0, 0, 100000, 1, 7});
    EXPECT_TRUE(s.is_standard());
    EXPECT_FALSE(s.is_up_to_date());
    QString found;
    EXPECT_EQ(s.check_old_firmware([&](const QString& f, const QString&) {
        found = f;
        return 0;
    }),
              0);
    EXPECT_EQ(found, QStringLiteral("1.7"));
}

}  // namespace
