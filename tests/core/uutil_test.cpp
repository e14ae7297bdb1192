/*
 * Checks general helpers for bits, texts, rounding, fractions and files, mostly by running tables
 * of inputs and expected results. Several helpers report refused input in a message box; a test
 * announces the exact text to ScriptedBoxes before the call and checks afterwards that it was used
 * up. The fraction helpers build on each other: reduce_fraction cancels common factors,
 * real_to_fraction turns a real number into a fraction, and kuerzen_optional multiplies two
 * fractions and approximates the product when it does not fit in 32 bits. Tests that touch the
 * disk work in a temporary folder, which is removed when the test ends.
 */
#include "core/uutil.h"

#include "support/testsupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace tvx;

namespace {

// Sets the default locale for a scope (the decimal separator of the user's locale).
class ScopedLocale {
public:
    // A default-constructed QLocale is a copy of the current default, so m_old holds the earlier
    // locale before the body replaces it. The destructor puts it back even when a failed ASSERT
    // leaves the scope early.
    explicit ScopedLocale(const QLocale& l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

}  // namespace

// ---------------------------------------------------------------- bits

TEST(Bits, TestAndSetOnEveryBit)
{
    // Setting a bit in 0 and clearing it in a word of ones shows both that the right bit changes
    // and that the other 31 stay as they are.
    for (std::uint16_t bit = 0; bit < 32; ++bit) {
        std::uint32_t w = 0;
        set_bit(w, bit, true);
        EXPECT_EQ(w, 1u << bit) << bit;
        EXPECT_TRUE(test_bit(w, bit)) << bit;
        EXPECT_TRUE(test_bit_w(w, bit)) << bit;
        EXPECT_FALSE(test_bit(~w, bit)) << bit;
        std::uint32_t all = 0xFFFFFFFFu;
        set_bit(all, bit, false);
        EXPECT_EQ(all, ~(1u << bit)) << bit;
    }
    // Bit 31 is the sign bit of a signed word.
    std::int32_t s = 0;
    // Bit 31 alone makes the lowest 32-bit number, -2147483648.
    set_bit(s, 31, true);
    EXPECT_EQ(s, std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(test_bit(static_cast<std::uint32_t>(s), 31));
}

TEST(Bits, InvalidBitNumberIsReportedAndNeutral)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal error test_bit: invalid bit number!"));
    EXPECT_FALSE(test_bit(0xFFFFFFFFu, 32));
    for (std::uint32_t bit : {32u, 40u, 4000000000u}) {
        // test_bit_w reports under the name test_bit, so both readers raise the same text.
        boxes.expect(QStringLiteral("fatal error test_bit: invalid bit number!"));
        EXPECT_FALSE(test_bit_w(0xFFFFFFFFu, bit)) << bit;
    }
    // 32 is the first invalid number and 65535 the highest that the parameter type can hold.
    // Signed and unsigned words must both come back unchanged.
    for (std::uint16_t bit : {32, 65535}) {
        boxes.expect(QStringLiteral("fatal error set_bit: invalid bit number!"));
        std::uint32_t w = 0x1234;
        set_bit(w, bit, true);
        EXPECT_EQ(w, 0x1234u);
        std::int32_t s = -1;
        boxes.expect(QStringLiteral("fatal error set_bit: invalid bit number!"));
        set_bit(s, bit, false);
        EXPECT_EQ(s, -1);
    }
    // One box from test_bit, three from test_bit_w and 2 * 2 from set_bit make the eight counted
    // below.
    EXPECT_TRUE(boxes.all_consumed());
    // They are information boxes with one OK button, as every error_msg.
    ASSERT_EQ(boxes.shown().size(), 8u);
    EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::information);
    ASSERT_EQ(boxes.shown()[0].buttons.size(), 1u);
    EXPECT_EQ(boxes.shown()[0].buttons[0].result, mr_ok);
}

// Bits inside the mask come from the value, bits outside it stay as they were in the word. With
// word 0xFF, mask 0xF0 and value 0x5A the upper digit becomes 5 and the lower one stays F, giving
// 0x5F; the A of the value is ignored.
TEST(Bits, SetBitsMasked)
{
    struct Case {
        std::uint32_t word, mask, value, expected;
    };
    const Case cases[] = {
        {0xFF, 0xF0, 0x5A, 0x5F},
        {0x00000000, 0xFFFFFFFF, 0x12345678, 0x12345678},
        {0xFFFFFFFF, 0x00000000, 0x00000000, 0xFFFFFFFF},
        {0xAAAA5555, 0x0000FFFF, 0xFFFF0000, 0xAAAA0000},
    };
    for (const Case& c : cases) {
        std::uint32_t w = c.word;
        set_bits_masked(w, c.mask, c.value);
        EXPECT_EQ(w, c.expected) << std::hex << c.word << " " << c.mask << " " << c.value;
    }
}

// ---------------------------------------------------------------- texts

TEST(Texts, CharCountAndRemoval)
{
    EXPECT_EQ(remove_char(QLatin1Char(' '), QStringLiteral(" a b  c ")), QStringLiteral("abc"));
    EXPECT_EQ(remove_char(QLatin1Char('x'), QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(remove_char(QLatin1Char('x'), QString()), QString());
    EXPECT_EQ(count_char(QLatin1Char(','), QStringLiteral("1,2,,3")), 3);
    EXPECT_EQ(count_char(QLatin1Char(','), QString()), 0);
    // Counts characters and not bytes: the letter is given by its Unicode number 0xE4 and occurs
    // twice.
    EXPECT_EQ(count_char(QChar(0xE4), QStringLiteral("M\u00e4\u00e4rz")), 2);
}

// Captions are handled in list order, and an earlier one keeps its letter. In the second case
// "&Save" takes S, so "&Save file as" goes to the next word start, f; "&Start" has no other word
// start and gets its first free letter, t. In the case with "&ab" and "&bc" the letters a and b
// are gone, so "&ba" loses its marker.
TEST(Texts, DistinctAccelerators)
{
    struct Case {
        QStringList in;
        QStringList out;
    };
    const Case cases[] = {
        // distinct letters stay
        {{"&File", "&Edit"}, {"&File", "&Edit"}},
        // a taken letter moves to the first free word start, then to any free letter
        {{"&Save", "&Save file as", "&Start"}, {"&Save", "Save &file as", "S&tart"}},
        {{"&Open", "&Online", "&Offline"}, {"&Open", "O&nline", "O&ffline"}},
        // case does not matter; a caption without a letter is left alone
        {{"&abc", "&Aim", "plain"}, {"&abc", "A&im", "plain"}},
        // every letter taken: no accelerator
        {{"&ab", "&bc", "&ba"}, {"&ab", "&bc", "ba"}},
        // a literal ampersand is no accelerator
        {{"&Tipp && Teach", "&Test"}, {"&Tipp && Teach", "T&est"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvx::distinct_accelerators(c.in), c.out) << c.in.join(" | ").toStdString();
}

// Only the single ampersand in front of a letter goes. A doubled one stays doubled, so the result
// is still caption text and not plain text, and an ampersand at the very end marks nothing and
// stays.
TEST(Texts, WithoutAccelerator)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Digital &inputs", "Digital inputs"},
        {"&Tipp && Teach", "Tipp && Teach"},
        {"Tipp && &Teach", "Tipp && Teach"},
        {"plain", "plain"},
        {"trailing &", "trailing &"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvx::without_accelerator(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Texts, NumberTexts)
{
    struct Hex {
        std::int64_t value;
        const char* text;
    };
    // At least four digits, more when the number needs them. Negative numbers appear as 32-bit
    // two's complement, so -256 gives FFFFFF00, and -1 gives the same text as 0xFFFFFFFF.
    const Hex hex[] = {{0, "0000"},          {255, "00FF"},       {0xABC, "0ABC"},   {0xFFFF, "FFFF"},
                       {0x12345, "12345"},   {-1, "FFFFFFFF"},    {-256, "FFFFFF00"}, {0x7FFFFFFF, "7FFFFFFF"},
                       {0xFFFFFFFFll, "FFFFFFFF"}};
    for (const Hex& h : hex)
        EXPECT_EQ(int_to_hex4(h.value), QString::fromLatin1(h.text)) << h.value;

    struct Word {
        std::uint16_t w;
        const char* bin;
        const char* hexdec;
    };
    // In the second text the hex number has no leading zeros and is filled with blanks to eight
    // characters, and the decimal number after the equals sign is right-aligned in seven. The
    // columns therefore line up from 0x0 to 0xFFFF.
    const Word words[] = {
        {0x0080, "0000 0000 1000 0000", "0x80    =    128"},
        {0x0000, "0000 0000 0000 0000", "0x0     =      0"},
        {0xFFFF, "1111 1111 1111 1111", "0xFFFF  =  65535"},
        {0x8001, "1000 0000 0000 0001", "0x8001  =  32769"},
        {0x1A2B, "0001 1010 0010 1011", "0x1A2B  =   6699"},
    };
    for (const Word& w : words) {
        EXPECT_EQ(word_to_bin_text(w.w), QString::fromLatin1(w.bin)) << w.w;
        // Sixteen digits and the three blanks between the groups of four.
        EXPECT_EQ(word_to_bin_text(w.w).size(), 19);
        EXPECT_EQ(word_to_hex_dec_text(w.w), QString::fromLatin1(w.hexdec)) << w.w;
    }
}

TEST(Texts, DateText)
{
    // The date is read before and after the call, and either one is accepted; otherwise the test
    // would fail when midnight falls in between.
    const QDate before = QDate::currentDate();
    const QString t = date_text();
    const QDate after = QDate::currentDate();
    // Day, month and the last two digits of the year, each filled with a zero to two places: 5
    // March 2031 gives 05.03.31.
    const QString expected_before = QStringLiteral("%1.%2.%3")
                                        .arg(before.day(), 2, 10, QLatin1Char('0'))
                                        .arg(before.month(), 2, 10, QLatin1Char('0'))
                                        .arg(before.year() % 100, 2, 10, QLatin1Char('0'));
    const QString expected_after = QStringLiteral("%1.%2.%3")
                                       .arg(after.day(), 2, 10, QLatin1Char('0'))
                                       .arg(after.month(), 2, 10, QLatin1Char('0'))
                                       .arg(after.year() % 100, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(t == expected_before || t == expected_after) << t.toStdString();
    EXPECT_EQ(t.size(), 8);
}

// Looks at no more than the first n characters. The result is 0 for equal, 1 when the first text
// comes later and 255 when it comes earlier. If one text ends within the n characters and they
// agree up to there, the result is 1 whichever is shorter: "a" with "ab" and "ab" with "a" both
// give 1 for n = 5. With n = 0 any two texts are equal.
TEST(Texts, CompareTextN)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abd", 3, 255},  {"abd", "abc", 3, 1},    {"ab", "abc", 2, 0},   {"a", "ab", 5, 1},
        {"ab", "a", 5, 1},       {"", "", 5, 0},          {"ab", "ab", 5, 0},    {"ab", "ax", 5, 255},
        {"abc", "ab", 3, 1},     {"ab", "abc", 3, 1},     {"OK!", "OK!x", 3, 0}, {"", "", 0, 0},
        {"abc", "xyz", 0, 0},    {"\xe4", "a", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_text_n(QString::fromLatin1(c.a), QString::fromLatin1(c.b), c.n), c.expected)
            << c.a << " / " << c.b << " / " << c.n;

    // Characters compare by their byte in the file encoding (Windows-1252), not by their
    // Unicode number: the Euro sign is byte 0x80, S with caron 0x8A, the trade mark sign 0x99.
    const Case bytes[] = {
        {"\u0160", "\u00e9", 1, 255},  // 0x8A < 0xE9 (Unicode: 0x160 > 0xE9)
        {"\u00e9", "\u0160", 1, 1},
        {"x\u20ac", "x\u00ff", 2, 255},  // 0x80 < 0xFF
        {"\u2122", "\u00a0", 1, 255},    // 0x99 < 0xA0
        {"\u2122", "z", 1, 1},            // 0x99 > 0x7A
        {"\u20ac", "\u20ac", 1, 0},
    };
    for (const Case& c : bytes)
        EXPECT_EQ(compare_text_n(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.n), c.expected)
            << c.a << " / " << c.b << " / " << c.n;
    // Characters without a byte there stay distinct from each other and from every byte.
    EXPECT_NE(compare_text_n(QStringLiteral("\u03a9"), QStringLiteral("\u0416"), 1), 0);
    // encode_cp1252 writes a question mark for a character without a byte, so comparing such
    // encoded texts would make these two equal.
    EXPECT_NE(compare_text_n(QStringLiteral("\u03a9"), QStringLiteral("?"), 1), 0);
    EXPECT_NE(compare_text_n(QString(QChar(0x81)), QStringLiteral("\u20ac"), 1), 0);
}

// In both functions "^" stands for any one character. "$" stands for a hex digit, in either case,
// in match_hex_pattern only; match_char_pattern takes it as an ordinary character, which is why
// "O0:$$$$" matches there. Other characters must agree in case, and the text must be as long as
// the pattern.
TEST(Texts, Patterns)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool chars;
        bool hex;
    };
    const Case cases[] = {
        {"O0:0A1F", "O^:$$$$", false, true},
        {"O0:0G1F", "O^:$$$$", false, false},
        // A "$" where a digit belongs is a corrupted digit, not a match.
        {"O0:$$$$", "O^:$$$$", true, false},
        {"O0:0A$F", "O^:$$$$", false, false},
        {"O0:0a1f", "O^:$$$$", false, true},
        {"OK!", "OK!", true, true},
        {"OK", "OK!", false, false},
        {"OK!!", "OK!", false, false},
        {"XK!", "^K!", true, true},
        {"ok!", "OK!", false, false},
        {"", "", true, true},
        {"12", "$$", false, true},
        {"1 ", "$$", false, false},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        const QString p = QString::fromLatin1(c.pattern);
        EXPECT_EQ(match_char_pattern(t, p), c.chars) << c.text << " ~ " << c.pattern;
        EXPECT_EQ(match_hex_pattern(t, p), c.hex) << c.text << " ~ " << c.pattern;
    }
    // Concerns the file wildcards "*" and "?", not the "^" and "$" of the patterns above. An empty
    // name contains none and passes.
    EXPECT_TRUE(has_no_wildcards(QStringLiteral("motor.dco")));
    EXPECT_FALSE(has_no_wildcards(QStringLiteral("*.dco")));
    EXPECT_FALSE(has_no_wildcards(QStringLiteral("motor?.dco")));
    EXPECT_TRUE(has_no_wildcards(QString()));
}

TEST(Texts, DecimalSeparatorAndFloatConversion)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The rows that fail expect 7, the default passed below. Point and comma both count as decimal
    // separator but not together, so "1,000.5" is refused, as are "nan", "inf" and the overflowing
    // "1e999".
    const Case cases[] = {
        {"1.5", true, 1.5},   {"1,5", true, 1.5},    {"-0,25", true, -0.25}, {" 2.0 ", true, 2.0},
        {"1e3", true, 1000},  {"12", true, 12},      {"", false, 7},         {"abc", false, 7},
        {"1.2.3", false, 7},  {"1,000.5", false, 7}, {"nan", false, 7},      {"inf", false, 7},
        {"1e999", false, 7},
    };
    // Runs the table under a locale with a decimal point and one with a comma: the conversion from
    // text must not depend on the locale, while to_local_decimal_separator must follow it.
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        ScopedLocale scope(l);
        const QString sep = l.decimalPoint();
        EXPECT_EQ(to_local_decimal_separator(QStringLiteral("1.5;2,5")),
                  QStringLiteral("1") + sep + QStringLiteral("5;2") + sep + QStringLiteral("5"));
        for (const Case& c : cases) {
            // Neither a result nor the default, so a call that left v unwritten would be noticed.
            double v = -99;
            EXPECT_EQ(str_to_float_def(QString::fromLatin1(c.text), v, 7), c.ok) << c.text;
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// ---------------------------------------------------------------- reals

TEST(Reals, RoundDecimals)
{
    struct Case {
        double x;
        int n;
        // up goes towards plus infinity and down towards minus infinity, not away from and towards
        // zero: -1.29 with one decimal gives -1.2 and -1.3.
        double up;
        double down;
    };
    // A number that already fits the decimals must come back the same from both functions. 0.1 has
    // no exact binary form, and still neither direction may move it to the next step at twelve
    // decimals.
    const Case cases[] = {
        {1.21, 1, 1.3, 1.2},      {-1.29, 1, -1.2, -1.3},  {-1.21, 1, -1.2, -1.3}, {2.0, 2, 2.0, 2.0},
        {0.001, 2, 0.01, 0.0},    {0.0, 3, 0.0, 0.0},      {5.5, 0, 6.0, 5.0},     {-5.5, 0, -5.0, -6.0},
        {1.23456789, 9, 1.23456789, 1.23456789},           {0.1, 12, 0.1, 0.1},    {123.456, 2, 123.46, 123.45},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(round_decimals_up(c.x, c.n), c.up) << c.x << " " << c.n;
        EXPECT_DOUBLE_EQ(round_decimals_down(c.x, c.n), c.down) << c.x << " " << c.n;
    }
}

TEST(Reals, NegativeDecimalsAreReported)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal error round_decimals_up: invalid number of decimals!"));
    // After the message the result is 0.0, not the number that was passed in.
    EXPECT_EQ(round_decimals_up(1.5, -1), 0.0);
    boxes.expect(QStringLiteral("fatal error round_decimals_down: invalid number of decimals!"));
    EXPECT_EQ(round_decimals_down(1.5, -1), 0.0);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(Reals, RoundToInteger)
{
    struct Case {
        double x;
        std::int32_t i;
        std::uint32_t u;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Numbers out of range stop
    // at the nearest limit, so 3e10 gives 2147483647 or 4294967295, and negative numbers give 0 in
    // the unsigned function. NaN gives 0. The lowest number is written as -2147483647 - 1 because
    // 2147483648 does not fit in an int literal.
    const Case cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, 0},
        {-3.5, -4, 0},
        {0.49, 0, 0},
        {1.51, 2, 2},
        {3e10, 2147483647, 4294967295u},
        {-3e10, -2147483647 - 1, 0},
        {-5, -5, 0},
        {2147483647.4, 2147483647, 2147483647u},
        {4294967294.5, 2147483647, 4294967294u},
        {std::numeric_limits<double>::infinity(), 2147483647, 4294967295u},
        {nan, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int(c.x), c.i) << c.x;
        EXPECT_EQ(round_to_uint(c.x), c.u) << c.x;
    }
}

TEST(Reals, InTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(in_tolerance(10, 10, 0));
    // The limits belong to the range: 9 and 11 are both within 1 of 10.
    EXPECT_TRUE(in_tolerance(9, 10, 1));
    EXPECT_TRUE(in_tolerance(11, 10, 1));
    EXPECT_FALSE(in_tolerance(11.01, 10, 1));
    EXPECT_FALSE(in_tolerance(8.99, 10, 1));
    EXPECT_FALSE(in_tolerance(nan, 10, 1));
    EXPECT_FALSE(in_tolerance(10, nan, 1));
    // Comparisons with NaN are false, so a NaN tolerance refuses even two equal numbers.
    EXPECT_FALSE(in_tolerance(10, 10, nan));
}

// ---------------------------------------------------------------- fractions

TEST(Fractions, Reduce)
{
    struct Case {
        std::int32_t a, b, ra, rb;
    };
    // Both numbers are divided by their greatest common divisor and each keeps its sign: 14 / -35
    // becomes 2 / -5, and -6 / -4 becomes -3 / -2. For 2310 / 273 the divisor is 21, which gives
    // 110 / 13. The rows with the lowest 32-bit number matter because its magnitude, 2147483648,
    // does not fit in the same signed type.
    const Case cases[] = {
        {14, 35, 2, 5},     {7, 7, 1, 1},        {13, 17, 13, 17},     {-14, 35, -2, 5},
        {14, -35, 2, -5},   {-6, -4, -3, -2},    {360, 1000, 9, 25},   {1, 1000000000, 1, 1000000000},
        {1024, 4096, 1, 4}, {2 * 3 * 5 * 7 * 11, 3 * 7 * 13, 110, 13}, {-2147483647 - 1, 2, -1073741824, 1},
        {-2147483647 - 1, -2147483647 - 1, -1, -1}, {2147483647, 2147483647, 1, 1},
    };
    for (const Case& c : cases) {
        std::int32_t a = c.a, b = c.b;
        reduce_fraction(a, b);
        EXPECT_EQ(a, c.ra) << c.a << "/" << c.b;
        EXPECT_EQ(b, c.rb) << c.a << "/" << c.b;
    }
    std::int32_t same = 12;
    // Both references name one variable. Dividing it by 12 in place twice would give 1 and then 0,
    // so the function has to allow for this.
    reduce_fraction(same, same);
    EXPECT_EQ(same, 1);
}

TEST(Fractions, ReduceWithZeroIsReportedAndUnchanged)
{
    test::ScriptedBoxes boxes;
    // A zero is refused in either place, so 0/5 is not shortened to 0/1 but reported and left
    // alone.
    for (auto [a0, b0] : {std::pair{0, 5}, std::pair{5, 0}}) {
        boxes.expect(QStringLiteral("div durch 0"));
        std::int32_t a = a0, b = b0;
        reduce_fraction(a, b);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(Fractions, RealToFraction)
{
    struct Case {
        double x;
        bool exact;
        std::int32_t n, d;
    };
    // The result says whether the fraction equals the number. 0.125 is 125/1000 and reduces to
    // 1/8, which is exact. One third has no finite decimal form and ends at nine decimals, as
    // 333333333 over 10^9; minus two thirds is rounded there, so its last digit is 7.
    const Case cases[] = {
        {0.0, true, 0, 1},     {0.125, true, 1, 8},       {-0.125, true, -1, 8},      {2.5, true, 5, 2},
        {60.0, true, 60, 1},   {0.000001, true, 1, 1000000}, {2147483647.0, true, 2147483647, 1},
        {1.0 / 3.0, false, 333333333, 1000000000},          {-2.0 / 3.0, false, -666666667, 1000000000},
    };
    for (const Case& c : cases) {
        // Start values that occur in no expected row, so an output that was not written shows up.
        std::int32_t n = 99, d = 99;
        EXPECT_EQ(real_to_fraction(n, d, c.x), c.exact) << c.x;
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_EQ(d, c.d) << c.x;
    }
    // An approximation stops where 32 bits end: a denominator of at most 10^9.
    std::int32_t n = 0, d = 0;
    EXPECT_FALSE(real_to_fraction(n, d, 123.0 + 1.0 / 7.0));
    // The numerator has to fit too. With the denominator 10^7 it is 1231428571, still below
    // 2147483647; with 10^8 it would be about 12.3 * 10^9. The error is then about 10^-7 at most,
    // well within the limit of the next check.
    EXPECT_LE(d, 10000000);
    EXPECT_NEAR(static_cast<double>(n) / d, 123.0 + 1.0 / 7.0, 1e-6);
    // Out of range: unchanged.
    n = 3;
    d = 4;
    EXPECT_FALSE(real_to_fraction(n, d, 3e9));
    EXPECT_FALSE(real_to_fraction(n, d, -3e9));
    EXPECT_FALSE(real_to_fraction(n, d, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 4);
}

// 1e-12 * 10^9 rounds to 0. The message is the one reduce_fraction raises for a zero, and as there
// the numbers stay unreduced, 0 over 10^9. An input of exactly 0.0, in the test above, gives 0/1
// instead.
TEST(Fractions, RealToFractionTooSmallLeavesZeroOverTenToTheNine)
{
    test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("div durch 0"));
    std::int32_t n = 1, d = 1;
    EXPECT_FALSE(real_to_fraction(n, d, 1e-12));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(d, 1000000000);
    EXPECT_TRUE(boxes.all_consumed());
}

// Multiplies a/b by c/d and leaves the reduced product in a and b. Unlike in reduce_fraction the
// sign always ends up in the numerator: -3/4 * 2/-9 is -6/-36 and becomes 1/6, and three negative
// numbers give -1/6. A zero numerator gives 0/1.
TEST(Fractions, KuerzenOptional)
{
    struct Case {
        std::int32_t a, b, c, d;
        bool exact;
        std::int32_t ra, rb;
    };
    // The last row is the largest square that still fits: 46340 * 46340 = 2147395600, while 46341
    // * 46341 would be above 2147483647.
    const Case cases[] = {
        {-3, 4, 2, -9, true, 1, 6},
        {3, 4, 2, 9, true, 1, 6},
        {-3, 4, 2, 9, true, -1, 6},
        {3, -4, 2, 9, true, -1, 6},
        {3, 4, -2, -9, true, 1, 6},
        {-3, -4, -2, 9, true, -1, 6},
        {1, 1, 60, 1, true, 60, 1},
        {10000, 1, 1, 10000, true, 1, 1},
        {65536, 1, 60, 1, true, 3932160, 1},
        {0, 7, 5, 3, true, 0, 1},
        {5, 3, 0, 7, true, 0, 1},
        {46340, 1, 46340, 1, true, 2147395600, 1},
    };
    for (const Case& c : cases) {
        std::int32_t a = c.a, b = c.b;
        EXPECT_EQ(kuerzen_optional(a, b, c.c, c.d), c.exact) << c.a << "/" << c.b << " * " << c.c << "/" << c.d;
        EXPECT_EQ(a, c.ra) << c.a << "/" << c.b << " * " << c.c << "/" << c.d;
        EXPECT_EQ(b, c.rb) << c.a << "/" << c.b << " * " << c.c << "/" << c.d;
    }
}

TEST(Fractions, KuerzenOptionalApproximatesProductsBeyond32Bits)
{
    struct Case {
        std::int32_t a, b, c, d;
        double value;
    };
    // In the first row the numerator would be 10^10, but the ratio is about 476190476 and fits, so
    // an approximate fraction can be given. In the last row both products are near 10^12 and the
    // ratio is close to 1.
    const Case cases[] = {
        {100000, 3, 100000, 7, 1e10 / 21},          // numerator too big, ratio fits
        {-100000, 3, 100000, 7, -1e10 / 21},        // sign stays in the numerator
        {7, 100000, 3, 100000, 21e-10},             // denominator too big, tiny ratio
        {1000003, 999983, 1000033, 999979, 1000003.0 * 1000033.0 / (999983.0 * 999979.0)},
    };
    test::ScriptedBoxes boxes;
    // Allowed and not expected: this test does not depend on whether the message comes.
    boxes.allow(QStringLiteral("div durch 0"));
    for (const Case& c : cases) {
        std::int32_t a = c.a, b = c.b;
        EXPECT_FALSE(kuerzen_optional(a, b, c.c, c.d)) << c.a << "/" << c.b << " * " << c.c << "/" << c.d;
        // Ends the test before the division below could divide by zero.
        ASSERT_NE(b, 0);
        EXPECT_GT(b, 0);
        if (a != 0) {  // the tiny one rounds to 0 at nine decimals
            // One millionth of the ratio plus 10^-9. The relative part serves the big ratios; the
            // fixed part matters for a ratio as small as 21e-10, where a millionth would be far
            // below the last of nine decimals.
            EXPECT_NEAR(static_cast<double>(a) / b, c.value, std::fabs(c.value) * 1e-6 + 1e-9);
            EXPECT_EQ(a < 0, c.value < 0);
        }
    }
    // A ratio beyond 32 bits keeps the reduced magnitudes of a/b and is not exact.
    std::int32_t a = 2000000000, b = 1;
    EXPECT_FALSE(kuerzen_optional(a, b, 2000000000, 1));
    EXPECT_EQ(a, 2000000000);
    EXPECT_EQ(b, 1);
}

TEST(Fractions, KuerzenOptionalRefusesBadInput)
{
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t a, b, c, d;
        const char* message;
    };
    // The lowest 32-bit number is refused in each of the four places, since its positive
    // counterpart does not fit in 32 bits. The next number up, -2147483647, does not have this
    // problem.
    const Case cases[] = {
        {1, 0, 1, 1, "error: kuerzen_optional: denominator=0!"},
        {1, 1, 1, 0, "error: kuerzen_optional: denominator=0!"},
        {lowest, 1, 1, 1, "error: kuerzen_optional: too big numbers!"},
        {1, lowest, 1, 1, "error: kuerzen_optional: too big numbers!"},
        {1, 1, lowest, 1, "error: kuerzen_optional: too big numbers!"},
        {1, 1, 1, lowest, "error: kuerzen_optional: too big numbers!"},
    };
    test::ScriptedBoxes boxes;
    for (const Case& c : cases) {
        boxes.expect(QString::fromLatin1(c.message));
        std::int32_t a = c.a, b = c.b;
        EXPECT_FALSE(kuerzen_optional(a, b, c.c, c.d));
        // A refused call must leave the fraction as it was, so the caller can go on with the old
        // numbers.
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

// ---------------------------------------------------------------- files

namespace {

// Makes seven entries that count and two dot names, .hidden and .git, that the helpers below must
// leave out. write_file also creates the folders on the way to a file; Empty holds no file and
// therefore needs mkpath. A change here alters the counts expected below.
void make_tree(const QString& root)
{
    test::write_file(root + QStringLiteral("/a.wpa"), "A");
    test::write_file(root + QStringLiteral("/B.FW"), QByteArray(100000, 'b'));
    test::write_file(root + QStringLiteral("/.hidden"), "h");
    test::write_file(root + QStringLiteral("/Sub/c.txt"), "C\r\n");
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    test::write_file(root + QStringLiteral("/Sub/Deeper/d.bin"), QByteArray("\0\1\2", 3));
    test::write_file(root + QStringLiteral("/.git/config"), "x");
    QDir().mkpath(root + QStringLiteral("/Empty"));
}

}  // namespace

// Despite its name the function appends a forward slash, and only when none is there. Empty text
// stays empty; with a slash it would name the root folder.
TEST(Files, AddBackslash)
{
    EXPECT_EQ(add_backslash(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(add_backslash(QStringLiteral("/tmp/x/")), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(add_backslash(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(add_backslash(QString()), QString());
}

TEST(Files, CopyFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("src.bin"));
    QByteArray bytes;
    // i * 7 runs through all 256 byte values before it repeats, zero and line-end bytes included,
    // so a copy that treated the data as text would be noticed.
    for (int i = 0; i < 70000; ++i)
        bytes.append(static_cast<char>(i * 7));
    test::write_file(src, bytes);
    const QString dst = tmp.filePath(QStringLiteral("dst.bin"));
    test::write_file(dst, "old content that is longer than nothing");
    // Replaces the existing target. copy_file reports a failure with a std::runtime_error,
    // copy_file_checked with false; the failing calls below show both.
    copy_file(src, dst);
    EXPECT_EQ(test::read_file(dst), bytes);

    const QString empty = tmp.filePath(QStringLiteral("empty"));
    test::write_file(empty, {});
    EXPECT_TRUE(copy_file_checked(empty, tmp.filePath(QStringLiteral("empty2"))));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("empty2"))));

    EXPECT_THROW(copy_file(tmp.filePath(QStringLiteral("missing")), dst), std::runtime_error);
    EXPECT_FALSE(copy_file_checked(tmp.filePath(QStringLiteral("missing")), dst));
    // A folder as source is refused, and a missing target folder is not created.
    EXPECT_FALSE(copy_file_checked(tmp.path(), tmp.filePath(QStringLiteral("dir-copy"))));
    EXPECT_FALSE(copy_file_checked(src, tmp.filePath(QStringLiteral("no/such/folder/x"))));
    // A failed copy leaves the old target whole.
    EXPECT_EQ(test::read_file(dst), bytes);
}

TEST(Files, CountFilesRekurs)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    make_tree(tmp.path());
    // a.wpa, B.FW, Sub, Empty; Sub: c.txt, Deeper; Deeper: d.bin. Dot names are not counted.
    EXPECT_EQ(count_files_rekurs(tmp.path()), 7);
    EXPECT_EQ(count_files_rekurs(tmp.path() + QStringLiteral("/")), 7);
    // The folder asked about does not count itself: c.txt, Deeper and d.bin make 3.
    EXPECT_EQ(count_files_rekurs(tmp.filePath(QStringLiteral("Sub"))), 3);
    EXPECT_EQ(count_files_rekurs(tmp.filePath(QStringLiteral("Empty"))), 0);
    // A missing folder gives 0 just as an empty one does, so the count alone does not tell them
    // apart.
    EXPECT_EQ(count_files_rekurs(tmp.filePath(QStringLiteral("missing"))), 0);
}

TEST(Files, XCopyRekursCopiesTheTree)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("Source"));
    make_tree(src);
    // The target keeps the case of its name.
    const QString dst = tmp.filePath(QStringLiteral("Param"));
    EXPECT_TRUE(xCopyRekurs(src, dst));
    EXPECT_TRUE(QFileInfo(dst).isDir());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("param"))));
    for (const char* rel : {"a.wpa", "B.FW", "Sub/c.txt", "Sub/Deeper/d.bin"}) {
        const QString r = QString::fromLatin1(rel);
        EXPECT_EQ(test::read_file(dst + QLatin1Char('/') + r), test::read_file(src + QLatin1Char('/') + r)) << rel;
        EXPECT_TRUE(QFileInfo::exists(dst + QLatin1Char('/') + r)) << rel;
    }
    EXPECT_TRUE(QFileInfo(dst + QStringLiteral("/Empty")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/.git")));
    // The counts agree although the dot names were not copied, because count_files_rekurs skips
    // them on the source side as well.
    EXPECT_EQ(count_files_rekurs(dst), count_files_rekurs(src));

    // Into an existing target: files are overwritten, others stay.
    test::write_file(dst + QStringLiteral("/a.wpa"), "changed");
    test::write_file(dst + QStringLiteral("/own.txt"), "mine");
    // Slashes at the end of both paths make no difference, and the existing target is no error.
    EXPECT_TRUE(xCopyRekurs(src + QStringLiteral("/"), dst + QStringLiteral("/")));
    EXPECT_EQ(test::read_file(dst + QStringLiteral("/a.wpa")), QByteArray("A"));
    EXPECT_EQ(test::read_file(dst + QStringLiteral("/own.txt")), QByteArray("mine"));
}

TEST(Files, XCopyRekursFailures)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    {
        // A missing source is a failure, and nothing is created.
        test::ScriptedBoxes boxes;
        const QString missing = tmp.filePath(QStringLiteral("missing"));
        // The message shows the path with a slash at its end although it was passed without one;
        // hence the slash after %1.
        boxes.expect(QStringLiteral("xCopyRekurs: source directory %1/ not found!").arg(missing));
        EXPECT_FALSE(xCopyRekurs(missing, tmp.filePath(QStringLiteral("out"))));
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("out"))));
        EXPECT_TRUE(boxes.all_consumed());
    }
    const QString src = tmp.filePath(QStringLiteral("src"));
    make_tree(src);
    {
        // A target whose parent is missing cannot be created (one level only).
        test::ScriptedBoxes boxes;
        const QString target = tmp.filePath(QStringLiteral("no/such/target"));
        boxes.expect(QStringLiteral("xCopyRekurs: target directory %1/ cannot be created!").arg(target));
        EXPECT_FALSE(xCopyRekurs(src, target));
        EXPECT_TRUE(boxes.all_consumed());
    }
    // A file that cannot be copied ends the copy with false.
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    // dst/B.FW is now a folder with content, so the file B.FW from the tree cannot take its place.
    QDir().mkpath(dst + QStringLiteral("/B.FW/blocked"));  // a folder where a file should go
    EXPECT_FALSE(xCopyRekurs(src, dst));
}

TEST(Files, IsValidFileName)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString existing = tmp.filePath(QStringLiteral("there.dco"));
    test::write_file(existing, "keep");
    EXPECT_TRUE(is_valid_file_name(existing));
    // The check may touch an existing file but must not change or empty it.
    EXPECT_EQ(test::read_file(existing), QByteArray("keep"));
    const QString fresh = tmp.filePath(QStringLiteral("new.dco"));
    EXPECT_TRUE(is_valid_file_name(fresh));
    EXPECT_FALSE(QFileInfo::exists(fresh));  // created and deleted again
    // Linux itself allows "*" and "?" in file names; the function refuses them as wildcards all
    // the same.
    EXPECT_FALSE(is_valid_file_name(tmp.filePath(QStringLiteral("*.dco"))));
    EXPECT_FALSE(is_valid_file_name(tmp.filePath(QStringLiteral("a?.dco"))));
    EXPECT_FALSE(is_valid_file_name(tmp.filePath(QStringLiteral("no/such/folder/x.dco"))));
    EXPECT_FALSE(is_valid_file_name(QString()));
    // A folder is not a file, and no file can be created under its name.
    QDir().mkpath(tmp.filePath(QStringLiteral("folder.dco")));
    EXPECT_FALSE(is_valid_file_name(tmp.filePath(QStringLiteral("folder.dco"))));
    EXPECT_FALSE(is_valid_file_name(tmp.path()));
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("folder.dco"))).isDir());
}

TEST(Screen, Is96DpiFollowsThePrimaryScreen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Ends the test without a primary screen, as the next line reads from it.
    ASSERT_NE(screen, nullptr);
    // The resolution is rounded before it is compared, so a screen that reports 95.9 counts as 96
    // dpi.
    EXPECT_EQ(is_96dpi(), qRound(screen->logicalDotsPerInchX()) == 96);
}
