// The drive's error model: bit search, active list, texts by platform and language, change
// detection, overflow handling.
#include "comm/servo_error.h"
#include "core/gettext.h"
#include "support/testsupport.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// Checks Tservo_error, which turns the drive's two 32-bit error words into a list of active error
// numbers and their texts. Most tests feed it through read_cycle, which saves the old list, clears
// it, sets both words and enters an error for each bit found; state_changed then compares the new
// list with the saved one. The texts come from a provider shared by the process, which the fixture
// sets before each test and removes afterwards.
class ServoErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_text_provider([](int n) {
            static const QHash<int, QString> t = {
                {1342, QStringLiteral("Unknown error")},
                {2103, QStringLiteral("Motor overtemperature")},
                {2117, QStringLiteral("Error Hall encoder")},
                {2164, QStringLiteral("Initialisation error")},
            };
            // A number that is not in the table gives an empty text. Some tests need that, because
            // an error without a text falls back to 1342.
            return t.value(n);
        });
    }
    void TearDown() override { set_text_provider({}); }

    // One reading cycle of the error window.
    static void read_cycle(Tservo_error& e, std::uint32_t w0, std::uint32_t w1)
    {
        // Must come before clearing, or the next comparison would be made against an empty list.
        e.save_state();
        e.clear_errors();
        e.set_error_lw(0, w0);
        e.set_error_lw(1, w1);
        int bit = 0;
        // The first call starts the search and the following ones continue it. The bit goes to
        // set_error just as the search returned it.
        for (bool more = e.get_first_error_bit(bit); more; more = e.get_next_error_bit(bit))
            e.set_error(bit);
    }

    static QStringList texts(Tservo_error& e)
    {
        QStringList out;
        QString t;
        for (bool more = e.get_first_error_text(t); more; more = e.get_next_error_text(t))
            out << t;
        return out;
    }
};

TEST_F(ServoErrorTest, BitsOfBothWordsBecomeErrorNumbersInRisingOrder)
{
    Tservo_error e(1);
    // Bits 0 and 2 of the first word are errors 1 and 3. Bit 31 of the second is 32 + 31 + 1 = 64.
    read_cycle(e, 0b101, 0x80000000u);
    ASSERT_EQ(e.active_count(), 3);
    // Positions in the active list count from 1.
    EXPECT_EQ(e.active_at(1), 1);
    EXPECT_EQ(e.active_at(2), 3);
    EXPECT_EQ(e.active_at(3), 64);
    EXPECT_TRUE(e.error_present());
    EXPECT_EQ(e.get_first_error_number(), QStringLiteral("01"));
    EXPECT_EQ(texts(e), (QStringList{QStringLiteral("01: Unknown error"), QStringLiteral("03: Motor overtemperature"),
                                     QStringLiteral("64: Initialisation error")}));
}

TEST_F(ServoErrorTest, NoBitsSetGivesAnEmptyList)
{
    Tservo_error e(1);
    read_cycle(e, 0, 0);
    int bit = -1;
    EXPECT_FALSE(e.get_first_error_bit(bit));
    EXPECT_EQ(e.active_count(), 0);
    EXPECT_EQ(e.get_first_error_number(), QString());
    EXPECT_FALSE(e.error_present());
    // Filled beforehand to show that a failed search empties the text.
    QString t = QStringLiteral("x");
    EXPECT_FALSE(e.get_first_error_text(t));
    EXPECT_EQ(t, QString());
}

TEST_F(ServoErrorTest, AllBitsSetOverflowsAtTheSixtyFourthError)
{
    Tservo_error e(1);
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("TServo_error.set_error: FATAL ERROR: List overflow!"));
    read_cycle(e, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The list holds 63 errors, so the 64th bit brings the message and is not entered.
    EXPECT_EQ(e.active_count(), 63);
    EXPECT_EQ(e.active_at(63), 63);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ServoErrorTest, StateChangeComparesTheActiveLists)
{
    Tservo_error e(1);
    EXPECT_FALSE(e.state_changed());
    read_cycle(e, 0x6, 0);
    EXPECT_TRUE(e.state_changed());
    read_cycle(e, 0x6, 0);
    EXPECT_FALSE(e.state_changed());
    read_cycle(e, 0x7, 0);  // one more
    EXPECT_TRUE(e.state_changed());
    read_cycle(e, 0x3, 0);  // one fewer
    EXPECT_TRUE(e.state_changed());
    // 0x3 was errors 1 and 2, and 0x5 is 1 and 3. The count stays at two, so the numbers
    // themselves have to be compared.
    read_cycle(e, 0x5, 0);  // as many, another one
    EXPECT_TRUE(e.state_changed());
}

TEST_F(ServoErrorTest, HallEncoderErrorExistsOnPlatformsOneAndFourOnly)
{
    struct Case {
        int platform;
        const char* text;
    };
    // The provider has a text for error 17 in all three cases, so the difference comes from the
    // platform alone.
    for (const Case c : {Case{1, "17: Error Hall encoder"}, Case{4, "17: Error Hall encoder"},
                         Case{3, "17: Unknown error"}}) {
        Tservo_error e(c.platform);
        EXPECT_EQ(e.get_error_text(17), QString::fromLatin1(c.text)) << c.platform;
    }
}

TEST_F(ServoErrorTest, NumberTextsAndUnknownNumbers)
{
    Tservo_error e(1);
    EXPECT_EQ(Tservo_error::get_number_string(7), QStringLiteral("07"));
    EXPECT_EQ(Tservo_error::get_number_string(12), QStringLiteral("12"));
    EXPECT_EQ(Tservo_error::get_number_string(0), QStringLiteral("00"));
    // Numbers outside 1..64 have no definition, and the number then stands behind the text instead
    // of before it.
    EXPECT_EQ(e.get_error_text(65), QStringLiteral("Unknown error 65"));
    EXPECT_EQ(e.get_error_text(0), QStringLiteral("Unknown error 00"));
    EXPECT_EQ(Tservo_error::join_text_number(QStringLiteral("Error"), 5), QStringLiteral("Error 05"));
    EXPECT_EQ(e.definition_count(), 64);
    // Definitions are counted from 0, so index 2 belongs to error 3.
    EXPECT_EQ(e.definition_text(2), 2103);
    EXPECT_EQ(e.definition_text(0), 1342);  // empty text 2101
}

TEST_F(ServoErrorTest, TableAndIndexOverflowsAreReported)
{
    Tservo_error e(1);
    ScriptedBoxes boxes;
    // Both messages are queued in the order of the two calls that cause them.
    boxes.expect(QStringLiteral("FATAL ERROR TServo_error.init_single_error 22324: List overflow!"));
    boxes.expect(QStringLiteral("FATAL ERROR TServo_error.set_error_lw"));
    // The table is full with its 64 entries, so one more is refused and the count stays.
    e.init_single_error(65, 2103);
    EXPECT_EQ(e.definition_count(), 64);
    // Only words 0 and 1 exist. The value for index 2 is dropped, so no error is present
    // afterwards.
    e.set_error_lw(2, 0xFFFF);
    EXPECT_FALSE(e.error_present());
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ServoErrorTest, TextCursorRunsOverTheActiveList)
{
    Tservo_error e(1);
    read_cycle(e, 0x4, 0);
    QString t;
    EXPECT_TRUE(e.get_first_error_text(t));
    EXPECT_EQ(t, QStringLiteral("03: Motor overtemperature"));
    EXPECT_FALSE(e.get_next_error_text(t));
    EXPECT_EQ(t, QString());
    EXPECT_TRUE(e.get_first_error_text(t));  // starts again
    // Searching the bits does not use them up: the word still reads as it was set.
    EXPECT_EQ(e.error_word(0), 0x4u);
}

}  // namespace
}  // namespace tvx::test
