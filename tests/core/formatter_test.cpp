/*
 * Runs printf-like format strings with typed arguments through format_args() and Format() and
 * compares the text. One table holds formats that must work, the other holds mismatches that must
 * give a visible error text. last_format_failed() tells about the latest call, so it is read
 * before anything else is formatted. The remaining tests cover the decimal separator and the
 * limits on width and precision.
 */
#include "core/formatter.h"

#include <QLocale>

#include <gtest/gtest.h>

using tvx::Format;

namespace {

struct Case {
    const char* format;
    std::vector<tvx::FmtArg> args;
    const char* expected;
};

class FormatterCases : public ::testing::TestWithParam<Case> {};

TEST_P(FormatterCases, Formats)
{
    const Case& c = GetParam();
    EXPECT_EQ(tvx::format_args(QString::fromUtf8(c.format), c.args).toStdString(), c.expected);
    EXPECT_FALSE(tvx::last_format_failed());
}

// Several results differ from C: %f has two decimals by default (3.14159 gives 3.14) and %x writes
// capitals. Negative numbers wrap at 32 bits, so -1 with %u gives 4294967295. A width includes the
// sign: -42 with %06d is "-00042", six characters. The exact tie 2.25 becomes 2.2 with one
// decimal. Surplus arguments are ignored.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatterCases,
    ::testing::Values(
        Case{"%d baud", {115200}, "115200 baud"},
        Case{"%6d|", {-42}, "   -42|"},
        Case{"%-6d|", {42}, "42    |"},
        Case{"%06d", {-42}, "-00042"},
        Case{"%+d", {7}, "+7"},
        Case{"%u", {-1}, "4294967295"},
        Case{"%x", {255}, "FF"},
        Case{"0x%-5x = %6d", {0x1A2, 0x1A2}, "0x1A2   =    418"},
        Case{"%04X", {10}, "000A"},
        Case{"%x", {-1}, "FFFFFFFF"},
        Case{"%.3d", {5}, "005"},
        Case{"%s!", {"drive"}, "drive!"},
        Case{"[%8s]", {"abc"}, "[     abc]"},
        Case{"[%-8s]", {"abc"}, "[abc     ]"},
        Case{"%.2s", {"abcdef"}, "ab"},
        Case{"%f", {3.14159}, "3.14"},
        Case{"%.4f", {2.5}, "2.5000"},
        Case{"%8.1f|", {-2.25}, "    -2.2|"},
        Case{"%e", {12345.678}, "1.234568e+04"},
        Case{"%g", {0.5}, "0.5"},
        Case{"%*d|", {5, 42}, "   42|"},
        Case{"%-*d|", {4, 1}, "1   |"},
        Case{"%.*f", {1, 2.25}, "2.2"},
        Case{"100%%", {}, "100%"},
        Case{"%f", {3}, "3.00"},
        // A value that rounds to zero shows no sign; one that does not keeps it.
        Case{"%6.2f A", {-0.004}, "  0.00 A"},
        Case{"%.0f", {-0.4}, "0"},
        Case{"%+.1f", {-0.01}, "+0.0"},
        Case{"%06.2f", {-0.0}, "000.00"},
        Case{"%.2f", {-0.005001}, "-0.01"},
        Case{"%.2e", {-1e-30}, "-1.00e-30"},
        Case{"%g", {-0.0}, "0"},
        Case{"%d and more", {1, 2, 3}, "1 and more"},
        Case{"%c%c", {"A", 66}, "AB"}));

struct Bad {
    const char* format;
    std::vector<tvx::FmtArg> args;
};

class FormatterErrors : public ::testing::TestWithParam<Bad> {};

TEST_P(FormatterErrors, GiveVisibleErrorText)
{
    const Bad& b = GetParam();
    const QString out = tvx::format_args(QString::fromUtf8(b.format), b.args);
    EXPECT_TRUE(tvx::last_format_failed());
    EXPECT_TRUE(out.contains(QLatin1String("format error"))) << out.toStdString();
    // The original format stays at the front of the result, so the faulty call can be recognised
    // from the displayed text.
    EXPECT_TRUE(out.startsWith(QString::fromUtf8(b.format))) << out.toStdString();
}

// Covers too few arguments, wrong types, an unknown letter, a lone % at the end and a text as
// width. Types are strict in one direction only: 2.5 is refused for %d, while the table above
// accepts the integer 3 for %f.
INSTANTIATE_TEST_SUITE_P(Mismatches, FormatterErrors,
                         ::testing::Values(Bad{"%d %d", {1}}, Bad{"%s", {}}, Bad{"%d", {"text"}},
                                           Bad{"%s", {3}}, Bad{"%d", {2.5}}, Bad{"%q", {1}},
                                           Bad{"value %", {1}}, Bad{"%*d", {"w", 1}}));

TEST(Formatter, RealsUseTheLocaleDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format("%.1f", 1.5), QStringLiteral("1,5"));
    // The default locale is shared by the whole process. Without this line, later tests that
    // expect a point would get a comma.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Format("%.1f", 1.5), QStringLiteral("1.5"));
}

TEST(Formatter, HugeWidthIsBounded)
{
    // Without a limit, this width would ask for a string of about 100 million characters.
    const QString out = Format("%99999999d", 1);
    EXPECT_LE(out.size(), 1001);
}

TEST(Formatter, WidthAndPrecisionFromArgumentsAreBoundedLikeTypedOnes)
{
    struct Case {
        const char* format;
        std::vector<tvx::FmtArg> args;
        int size;  // of the result
    };
    // The 64-bit values do not fit an int, and 18'000'000'000'000'000'000 is even above the signed
    // 64-bit range, so the limit has to hold before any narrowing.
    const Case cases[] = {
        {"%*d", {2147483647, 1}, 1000},
        {"%*d", {INT32_MIN, 1}, 1000},  // a negative width means left-aligned; this one has no positive
        {"%*d", {std::int64_t{-5'000'000'000}, 1}, 1000},
        {"%*d", {std::uint64_t{18'000'000'000'000'000'000u}, 1}, 1000},
        {"%.*f", {INT32_MAX, 1.0}, 42},  // "1." and at most 40 decimals
        {"%.*s", {INT32_MAX, "abc"}, 3},
        {"%.*s", {-1, "abc"}, 3},  // a negative precision counts as none
        {"%*.*d", {INT32_MIN, INT32_MIN, 7}, 1000},
    };
    for (const Case& c : cases) {
        const QString out = tvx::format_args(QString::fromUtf8(c.format), c.args);
        // Shortened to 80 characters because a result may be 1000 long.
        EXPECT_FALSE(tvx::last_format_failed()) << c.format << " " << out.left(80).toStdString();
        EXPECT_EQ(out.size(), c.size) << c.format;
    }
    // The '-' flag and the negative width both mean left-aligned and do not cancel out: -3 gives
    // "1", two spaces and then the bar.
    EXPECT_EQ(Format("%-*d|", -3, 1), QStringLiteral("1  |"));
    // The size checked above is the same for either alignment, so the start of the text shows that
    // the padding is on the right.
    EXPECT_TRUE(Format("%*d|", INT32_MIN, 1).startsWith(QStringLiteral("1 ")));
}

}  // namespace
