// The scroll-number edit on a real widget: typing, views, limits and range messages, silent
// mode, read-only look, the bar and its step sizes.
#include "ui/scrollnumber.h"

#include "controls_testutil.h"
#include "support/testsupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace tvx {
namespace {

class ScrollnumberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture hands the control to the window and never deletes it itself.
        sn = new Tscrollnumber;
        // Range messages begin with the object name, as in "in_zeit: 12.50 is not in range", so
        // the expected texts in the tests depend on it.
        sn->setObjectName(QStringLiteral("in_zeit"));
        win = std::make_unique<test::FocusWindow>(sn);
    }

    // The user selects the text, types over it and presses Enter.
    void enter(const QString& typed)
    {
        // Return makes the control take the text and may raise the range question at once, so a
        // test that expects a box has to call boxes.expect() before enter().
        test::FocusWindow::focus(sn);
        test::retype(sn, typed);
        QTest::keyClick(sn, Qt::Key_Return);
    }

    // Members are destroyed in reverse order. With win declared last, the window goes first, while
    // the scripted boxes and the beep counter still exist.
    test::ScriptedBoxes boxes;
    test::BeepCounter beeps;
    Tscrollnumber* sn = nullptr;
    std::unique_ptr<test::FocusWindow> win;
};

TEST_F(ScrollnumberTest, StartState)
{
    // The first text is a bare "0" although two decimals are set; the fixed form "0.00" appears
    // once a value has been written or entered.
    EXPECT_EQ(sn->text(), QStringLiteral("0"));
    EXPECT_TRUE(sn->font().bold());
    EXPECT_EQ(sn->MinValue(), 0);
    EXPECT_EQ(sn->MaxValue(), 100);
    EXPECT_EQ(sn->Fraktal(), 2);
    EXPECT_EQ(sn->Viewing(), tType::Fraktal);
    EXPECT_EQ(sn->scroll_bar()->maximum(), 1000) << "100 / 0.1 steps";
    // A page of 10 bar steps at 0.1 each moves the value by 1.
    EXPECT_EQ(sn->scroll_bar()->pageStep(), 10);
    EXPECT_EQ(sn->scroll_bar()->value(), 0);
    EXPECT_TRUE(sn->bar_shown());
    EXPECT_EQ(sn->Version(), QStringLiteral("V 4.1"));
    EXPECT_EQ(sn->height(), sn->minimum_height());
}

TEST_F(ScrollnumberTest, TypedNumbersInTheUsersLocale)
{
    struct Case {
        bool german;
        const char* typed;
        double value;
        const char* shown;
    };
    // Point and comma are both read as the decimal separator in either locale, while the display
    // follows the locale. "1.2.3" and "5-" are no numbers and bring back the 7 set before; an
    // empty text reads as 0. 99.999 rounds to 100.00 at two decimals and so still meets the upper
    // limit of 100.
    const Case cases[] = {
        {false, "12,5", 12.5, "12.50"}, {false, "12.5", 12.5, "12.50"}, {true, "12.5", 12.5, "12,50"},
        {true, "12,5", 12.5, "12,50"},  {false, "", 0, "0.00"},         {false, "1.2.3", 7, "7.00"},
        {false, "5-", 7, "7.00"},       {false, "+8", 8, "8.00"},       {false, "99.999", 99.999, "100.00"},
    };
    for (const Case& c : cases) {
        test::LocaleScope locale(c.german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        // The 7 is what a refused text falls back to, so it has to differ from the numbers that
        // the other rows type.
        sn->set_Value(7);
        enter(QString::fromUtf8(c.typed));
        EXPECT_EQ(sn->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_TRUE(sn->font().bold());
        EXPECT_NEAR(sn->Value(), QString::fromUtf8(c.shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 1e-9)
            << "the value is exactly what the text shows";
    }
    // The key filter looks at single characters: "1.2.3" and "5-" pass it without a beep and are
    // refused later, when the whole text is read.
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(ScrollnumberTest, UnitTextIsRemovedBeforeReading)
{
    sn->set_PostString(QStringLiteral(" ms"));
    sn->set_Value(250);
    EXPECT_EQ(sn->text(), QStringLiteral("250.00 ms"));
    // A text set by the program is read straight away, without Enter. The unit is taken off first,
    // since "250 ms" as a whole is no number.
    sn->setText(QStringLiteral("250 ms"));
    EXPECT_EQ(sn->Value(), 250);
}

TEST_F(ScrollnumberTest, AnEntryBeyondALimitAsksTheRangeQuestionAndOnlyOkLimitsIt)
{
    struct Case {
        const char* typed;
        int answer;  // Abort, and a box closed otherwise (Escape), drop the entry
        const char* question;
        double value;
        bool changed;
    };
    const Case cases[] = {
        {"12.5", mr_ok, "in_zeit: 12.50 is not in range (5.00...10.00)! Limit to 10.00?", 10, true},
        {"12.5", mr_abort, "in_zeit: 12.50 is not in range (5.00...10.00)! Limit to 10.00?", 7, false},
        {"-1", mr_cancel, "in_zeit: -1.00 is not in range (5.00...10.00)! Limit to 5.00?", 7, false},
        {"", mr_ok, "in_zeit: 0.00 is not in range (5.00...10.00)! Limit to 5.00?", 5, true},  // an empty text reads 0
        {"", mr_abort, "in_zeit: 0.00 is not in range", 7, false},
    };
    sn->set_MaxValue(10);
    sn->set_MinValue(5);
    for (const Case& c : cases) {
        // Each row starts from a value inside 5 to 10 with the flag cleared, so value and flag
        // afterwards come from this entry alone.
        sn->set_Value(7);
        sn->set_is_Changed(false);
        boxes.expect(QString::fromUtf8(c.question), c.answer);
        enter(QString::fromUtf8(c.typed));
        EXPECT_TRUE(boxes.all_consumed()) << c.typed << " " << c.answer;
        EXPECT_EQ(sn->Value(), c.value) << c.typed << " " << c.answer;
        EXPECT_EQ(sn->text(), numedit::fixed_text(2, c.value)) << c.typed << " " << c.answer;
        EXPECT_EQ(sn->is_Changed(), c.changed) << c.typed << " " << c.answer;
        EXPECT_TRUE(sn->font().bold()) << "the entry is taken or dropped, not pending";
    }
    // A fatal check, because the lines below index the first box and would read past the end of an
    // empty list.
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::error);
    std::vector<int> answers;
    for (const MessageButton& b : boxes.shown()[0].buttons)
        answers.push_back(b.result);
    EXPECT_EQ(answers, (std::vector<int>{mr_ok, mr_abort}));
}

TEST_F(ScrollnumberTest, AnUntouchedValueOutsideLimitsThatMovedStaysAsItIs)
{
    // The drive's value, then limits that no longer hold it (another value of the window moved
    // them): Enter or leaving the control without typing asks nothing and changes nothing.
    sn->set_silent(true);
    // The order matters: 10 lies within the start range of 0 to 100 when it is written, and falls
    // outside when the minimum becomes 25 further down.
    sn->set_Value(10);
    sn->set_silent(false);
    sn->set_is_Changed(false);
    sn->set_MinValue(25);
    sn->set_MaxValue(10000);
    EXPECT_EQ(sn->text(), QStringLiteral("10.00"));
    EXPECT_EQ(numedit::text_colour(sn), QColor(Qt::red)) << "shown as lying outside the limits";
    test::FocusWindow::focus(sn);
    // Shift is a key press that changes no text, so it must not count as typing. Return and
    // commit_entry() then find nothing to take and leave the 10 alone.
    QTest::keyClick(sn, Qt::Key_Shift);
    QTest::keyClick(sn, Qt::Key_Return);
    sn->commit_entry();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(sn->Value(), 10);
    EXPECT_EQ(sn->text(), QStringLiteral("10.00"));
    EXPECT_FALSE(sn->is_Changed());
    sn->set_ReadOnly(true);
    sn->set_ReadOnly(false);
    EXPECT_TRUE(boxes.shown().empty()) << "a read-only switch limits nothing";
    EXPECT_EQ(sn->Value(), 10);
    EXPECT_FALSE(sn->is_Changed());
    // Changed by the user into the range, it is the value and no longer outside.
    enter(QStringLiteral("30"));
    EXPECT_EQ(sn->Value(), 30);
    EXPECT_TRUE(sn->is_Changed());
    EXPECT_EQ(numedit::text_colour(sn), QColor(Qt::black));
}

TEST_F(ScrollnumberTest, ReplacementRangeFormats)
{
    struct Case {
        const char* format;
        const char* shown;  // part of the box text
    };
    // The arguments come in the order value, minimum, maximum, limit, and "%.*f" takes its number
    // of decimals from the control. For 150 in 0 to 100, a format with two placeholders therefore
    // shows the value and the minimum, "150.00: 0.00?".
    const Case cases[] = {
        {"%.*f is too much", "150.00 is too much"},      // fewer placeholders than arguments
        {"%.*f > %.*f...%.*f", "150.00 > 0.00...100.00"},
        {"%.*f: %.*f?", "150.00: 0.00?"},
        {"%s", "format error"},                          // a bad format shows an error text
        {"100%% only", "100% only"},
    };
    for (const Case& c : cases) {
        // The round before ended at the limit of 100, so the value is moved away first; the 100
        // checked below then proves that this entry was limited too.
        sn->set_Value(1);
        sn->set_msg_range(QString::fromUtf8(c.format));
        boxes.expect(QString::fromUtf8(c.shown));
        enter(QStringLiteral("150"));
        EXPECT_EQ(sn->Value(), 100) << c.format;
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScrollnumberTest, NameWithPercentIsNotAFormat)
{
    // The name must go into the message as plain text. If it became part of the format, its "%d"
    // would be taken for a placeholder and disturb the numbers after it.
    sn->setObjectName(QStringLiteral("load_%d"));
    boxes.expect(QStringLiteral("load_%d: 150.00 is not in range (0.00...100.00)! Limit to 100.00?"));
    enter(QStringLiteral("150"));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScrollnumberTest, SilentModeChecksNothing)
{
    sn->set_silent(true);
    // 150 is above the maximum of 100 but is taken as it is, without a question.
    enter(QStringLiteral("150"));
    EXPECT_EQ(sn->Value(), 150);
    // Limits written in silent mode are held back until it ends, so they may come in either order.
    // The pair 10 and 5 comes out sorted, as a minimum of 5 and a maximum of 10.
    sn->set_MinValue(10);
    sn->set_MaxValue(5);
    EXPECT_EQ(sn->MinValue(), 0) << "reads give the active limits while silent";
    sn->set_Value(7);
    sn->set_silent(false);
    EXPECT_EQ(sn->MinValue(), 5);
    EXPECT_EQ(sn->MaxValue(), 10);
    EXPECT_EQ(sn->Value(), 7) << "the value given inside silent mode is not checked";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ScrollnumberTest, SilentModeWithEqualLimitsLooksReadOnly)
{
    const int with_bar = sn->minimum_height();
    sn->set_silent(true);
    sn->set_MinValue(3);
    sn->set_MaxValue(3);
    // The 8 lies outside the single permitted value and becomes 3 when silent mode ends.
    sn->set_Value(8);
    sn->set_silent(false);
    EXPECT_EQ(sn->Value(), 3);
    EXPECT_FALSE(sn->bar_shown());
    EXPECT_TRUE(sn->scroll_bar()->isHidden());
    EXPECT_EQ(sn->palette().color(QPalette::Base), QColor(192, 192, 192));
    // Hiding the bar makes the control 18 pixels lower, so a layout has to follow the change of
    // minimum height.
    EXPECT_EQ(sn->minimum_height(), with_bar - 18);
    test::FocusWindow::focus(sn);
    QTest::keyClicks(sn, QStringLiteral("55"));
    QTest::keyClick(sn, Qt::Key_Backspace);
    QTest::keyClick(sn, Qt::Key_Return);
    EXPECT_EQ(sn->text(), QStringLiteral("3.00")) << "keys have no effect";
    // A range of 0 to 10 is a real range again, which brings back the bar and the white
    // background.
    sn->set_silent(true);
    sn->set_MinValue(0);
    sn->set_MaxValue(10);
    sn->set_silent(false);
    EXPECT_TRUE(sn->bar_shown());
    EXPECT_FALSE(sn->scroll_bar()->isHidden());
    EXPECT_EQ(sn->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ScrollnumberTest, ReadOnlyHidesTheBarAndIgnoresKeys)
{
    sn->set_Value(42);
    const int with_bar = sn->minimum_height();
    sn->set_ReadOnly(true);
    EXPECT_TRUE(sn->scroll_bar()->isHidden());
    EXPECT_EQ(sn->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(sn->height(), sn->minimum_height());
    EXPECT_LT(sn->minimum_height(), with_bar);
    test::FocusWindow::focus(sn);
    // Position 2 in "42.00" lies between the 2 and the point. Delete would remove the point,
    // Backspace the 2, and the 5 would be inserted there, so each key has something to change if
    // it got through.
    sn->setCursorPosition(2);
    for (Qt::Key k : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_5})
        QTest::keyClick(sn, k);
    EXPECT_EQ(sn->text(), QStringLiteral("42.00"));
    sn->set_ReadOnly(false);
    EXPECT_FALSE(sn->scroll_bar()->isHidden());
    EXPECT_EQ(sn->height(), with_bar);
}

TEST_F(ScrollnumberTest, ChangeFlagComparesWithTheRememberedValue)
{
    sn->set_Value(5);
    // Writing false remembers the current value, here 5, and is_Changed() compares against it from
    // then on. There is no stored flag that a value write would have to clear.
    sn->set_is_Changed(false);
    EXPECT_FALSE(sn->is_Changed());
    sn->set_Value(6);
    EXPECT_TRUE(sn->is_Changed()) << "a value write does not touch the remembered value";
    sn->set_Value(5);
    EXPECT_FALSE(sn->is_Changed());
    // Writing true remembers 5 - 1 = 4, so the control reads as changed at 5 and as unchanged once
    // the value becomes 4.
    sn->set_is_Changed(true);
    EXPECT_TRUE(sn->is_Changed());
    sn->set_Value(4);
    EXPECT_FALSE(sn->is_Changed()) << "true remembered the value minus one";

    sn->set_Value(20);
    sn->set_is_Changed(false);
    enter(QStringLiteral("20.00"));
    EXPECT_FALSE(sn->is_Changed()) << "the same number leaves the flag";
    test::FocusWindow::focus(sn);
    // Typing leaves the value at 20 until Enter, and the flag follows the value, not the text on
    // display.
    test::retype(sn, QStringLiteral("21"));
    EXPECT_FALSE(sn->is_Changed()) << "typing pending in the focused control";
    QTest::keyClick(sn, Qt::Key_Return);
    EXPECT_TRUE(sn->is_Changed());
}

TEST_F(ScrollnumberTest, LeavingTakesTheTypedNumber)
{
    QSignalSpy exited(sn, &Tscrollnumber::exited);
    test::FocusWindow::focus(sn);
    // A normal font marks typed text that is still pending and bold marks a value that has been
    // taken. Leaving the control has the same effect as Enter here.
    test::retype(sn, QStringLiteral("42,25"));
    EXPECT_FALSE(sn->font().bold());
    EXPECT_EQ(sn->Value(), 0) << "typed text is not yet the value";
    test::FocusWindow::tab_away(sn);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_TRUE(sn->font().bold());
    EXPECT_EQ(sn->text(), QStringLiteral("42.25"));
    EXPECT_TRUE(sn->is_Changed());
}

TEST_F(ScrollnumberTest, FractionViewAndSmallNumbers)
{
    struct Case {
        int fraktal;
        bool round_to_zero;
        double value;
        const char* shown;
        int fraktal_act;
    };
    // Without rounding to zero, a number that the set decimals would show as zero gets more of
    // them: 0.004 needs three and -0.0005 four, while 0.5 keeps its two. Fraktal_act() reports the
    // number of decimals in use. With no decimals 2.5 shows as "2", since an exact half goes to
    // the even digit.
    const Case cases[] = {
        {2, true, 0.004, "0.00", 2}, {2, false, 0.004, "0.004", 3}, {2, false, -0.0005, "-0.0005", 4},
        {2, false, 0.5, "0.50", 2},  {2, true, 1.2345, "1.23", 2},  {0, true, 2.5, "2", 0},
        {4, true, 1.2345, "1.2345", 4},
    };
    for (const Case& c : cases) {
        sn->set_RoundToZero(c.round_to_zero);
        sn->set_Fraktal(c.fraktal);
        sn->set_Value(c.value);
        EXPECT_EQ(sn->text(), QString::fromUtf8(c.shown)) << c.value;
        EXPECT_EQ(sn->Fraktal_act(), c.fraktal_act) << c.value;
    }
    // The last row left rounding to zero switched on and four decimals set, so only the decimals
    // need to change here.
    sn->set_Fraktal(2);
    sn->set_Value(1.2345);
    EXPECT_EQ(sn->Value(), 1.23) << "the value is read back from the text";
}

TEST_F(ScrollnumberTest, DecimalAndHexViews)
{
    sn->set_MinValue(-1000);
    // The maximum has to exceed 4294967295, the largest 32-bit number, which the hex part below
    // enters.
    sn->set_MaxValue(1e10);
    sn->set_Viewing(tType::Dezimal);
    // The decimal view cuts the fraction off and does not round: 3.7 becomes 3, not 4.
    sn->set_Value(3.7);
    EXPECT_EQ(sn->text(), QStringLiteral("3"));
    test::FocusWindow::focus(sn);
    sn->setCursorPosition(1);
    QTest::keyClicks(sn, QStringLiteral(".,"));
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(sn->text(), QStringLiteral("3"));
    QTest::keyClick(sn, Qt::Key_Return);
    EXPECT_EQ(beeps.count(), 2) << "Enter never beeps";

    sn->set_Viewing(tType::Hex);
    sn->set_PostString(QStringLiteral(" (hex)"));
    sn->setText(QStringLiteral("1F (hex)"));
    EXPECT_EQ(sn->Value(), 31);
    sn->set_Value(31);
    // Nine hex digits starting with 1 need 33 bits. The text is refused as a whole and the display
    // returns to 1F, which is 31.
    sn->setText(QStringLiteral("1FFFFFFFF (hex)"));
    EXPECT_EQ(sn->Value(), 31) << "more than 32 bits keeps the shown value";
    EXPECT_EQ(sn->text(), QStringLiteral("1F (hex)"));
    // All 32 bits set is still accepted and read as a positive number, 4294967295, not as -1.
    sn->setText(QStringLiteral("FFFFFFFF (hex)"));
    EXPECT_EQ(sn->Value(), 4294967295.0);
    enter(QStringLiteral("ab"));
    EXPECT_EQ(sn->Value(), 0xAB) << "typed a to f become upper case";
    EXPECT_EQ(sn->text(), QStringLiteral("AB (hex)"));
    // A negative value is shown in 64-bit two's complement, so -1 gives sixteen F digits, more
    // than the 32 bits accepted as input.
    sn->set_Value(-1);
    EXPECT_EQ(sn->text(), QStringLiteral("FFFFFFFFFFFFFFFF (hex)"));
    const int before = beeps.count();
    test::FocusWindow::focus(sn);
    QTest::keyClicks(sn, QStringLiteral("g."));
    EXPECT_EQ(beeps.count(), before + 2);
}

TEST_F(ScrollnumberTest, TypedCharactersAreFiltered)
{
    struct Case {
        tType view;
        const char* keys;
        const char* text;  // from an empty text
        int beeps;
    };
    // A typed comma turns into the point of the current locale, and hex letters become upper case,
    // both without a beep. A space, a point in the decimal view and a minus in the hex view are
    // refused with one beep each, and the other characters of the row still arrive.
    const Case cases[] = {
        {tType::Fraktal, "1x2", "12", 1}, {tType::Fraktal, "-1,5", "-1.5", 0}, {tType::Fraktal, "+2 ", "+2", 1},
        {tType::Dezimal, "1.5", "15", 1}, {tType::Dezimal, "-7", "-7", 0},     {tType::Hex, "fa9", "FA9", 0},
        {tType::Hex, "-1", "1", 1},
    };
    for (const Case& c : cases) {
        sn->set_Viewing(c.view);
        test::FocusWindow::focus(sn);
        // The counter runs on through the whole test, so a row is judged by the difference.
        const int before = beeps.count();
        test::retype(sn, QString::fromUtf8(c.keys));
        EXPECT_EQ(sn->text(), QString::fromUtf8(c.text)) << c.keys;
        EXPECT_EQ(beeps.count() - before, c.beeps) << c.keys;
        // Escape and the value 0 end the pending typing, so the next row does not begin with text
        // that may not fit its view.
        QTest::keyClick(sn, Qt::Key_Escape);
        sn->set_Value(0);
    }
}

TEST_F(ScrollnumberTest, OverlongTextIsCut)
{
    test::FocusWindow::focus(sn);
    // setText accepts 51 characters; the cut comes with the next key. That key is dropped with a
    // beep, and the text becomes the first 50 characters followed by "0 ".
    sn->setText(QString(51, QLatin1Char('1')));
    QTest::keyClick(sn, Qt::Key_5);
    EXPECT_EQ(sn->text(), QString(50, QLatin1Char('1')) + QStringLiteral("0 "));
    EXPECT_EQ(beeps.count(), 1);
}

TEST_F(ScrollnumberTest, LimitWritesKeepTheirOrder)
{
    // A limit written past its partner pushes it along by one: a minimum of 200 moves the maximum
    // from 100 to 201, and a maximum of 150 then moves the minimum to 149.
    sn->set_MinValue(200);
    EXPECT_EQ(sn->MaxValue(), 201);
    sn->set_MaxValue(150);
    EXPECT_EQ(sn->MinValue(), 149);
    sn->set_MaxValue(300);
    boxes.expect(QStringLiteral("fatal error (2) Scrollbox in_zeit: FMaxValue = FMinValue (corrected) ==> Check silent Mode!!"));
    // Equal limits are treated differently from crossed ones: they raise an error box before the
    // maximum is moved to 301.
    sn->set_MinValue(300);
    EXPECT_EQ(sn->MaxValue(), 301);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(boxes.shown()[0].plain);
}

TEST_F(ScrollnumberTest, ProgramValueOutsideTheLimitsIsShownUnchanged)
{
    // The range question belongs to entries by the user; a value written by the program is shown
    // as it is.
    sn->set_Value(150);
    EXPECT_EQ(sn->text(), QStringLiteral("150.00"));
    EXPECT_EQ(sn->Value(), 150);
    EXPECT_TRUE(boxes.shown().empty());
    boxes.expect(QStringLiteral("not in range"));
    test::FocusWindow::focus(sn);
    // Position 6 is the end of "150.00". The extra 0 leaves the number at 150 but makes the text a
    // user's entry, so Return now asks the question and limits it to 100.
    sn->setCursorPosition(6);
    QTest::keyClick(sn, Qt::Key_0);
    QTest::keyClick(sn, Qt::Key_Return);
    EXPECT_EQ(sn->Value(), 100);
}

TEST_F(ScrollnumberTest, WhileLoadingOutOfRangeIsLimitedSilently)
{
    sn->set_loading(true);
    // The entry is limited just as after OK, but no box may appear during loading.
    enter(QStringLiteral("150"));
    EXPECT_EQ(sn->Value(), 100);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ScrollnumberTest, Autoscale)
{
    struct Case {
        double min, max, factor;
        double small, large;
    };
    // The small step is a hundredth of the range divided by the factor, brought to 1 or 2 times a
    // power of ten: 3000 gives 30 and then 20, 63 gives 0.63 and then 1. The large step is ten
    // times the small one.
    const Case cases[] = {
        {0, 1000, 1, 10, 100},  {0, 3000, 1, 20, 200}, {0, 63, 1, 1, 10},     {0, 1000, 10, 1, 10},
        {-5, 5, 1, 0.1, 1},     {0, 0.3, 1, 0.002, 0.02}, {0, 6e10, 1, 1e9, 1e10},
    };
    for (const Case& c : cases) {
        sn->spez_scroll(c.min, c.max, 0.1, 1);
        sn->autoscale_fine(c.factor);
        EXPECT_DOUBLE_EQ(sn->SmallChange(), c.small) << c.max;
        EXPECT_DOUBLE_EQ(sn->LargeChange(), c.large) << c.max;
        // The bar counts small steps from the minimum: 3000 / 20 = 150. Its maximum is capped at
        // 32767, which none of these rows reaches.
        EXPECT_EQ(sn->scroll_bar()->maximum(), std::min(32767, static_cast<int>(std::lround((c.max - c.min) / c.small))));
        EXPECT_EQ(sn->scroll_bar()->pageStep(), static_cast<int>(std::lround(c.large / c.small)));
        EXPECT_FALSE(sn->is_Changed());
    }
    sn->spez_scroll(10, 20, 1, 5);
    // 50 lies outside 10 to 20, and the middle is (10 + 20) / 2 = 15. The move is the program's
    // doing, so the control still reads as unchanged.
    sn->set_Value(50);
    sn->autoscale();
    EXPECT_EQ(sn->Value(), 15) << "a value outside the range moves to the middle";
    EXPECT_FALSE(sn->is_Changed());
}

TEST_F(ScrollnumberTest, LimitsSetBySpezScrollInSilentModeHoldAfterIt)
{
    sn->set_silent(true);
    sn->set_Fraktal(2);
    // The start range is 0 to 100, so a maximum of 100 after silent mode would mean that leaving
    // it had brought the old limits back.
    sn->spez_scroll(0, 10, 0.001, 1);
    sn->set_silent(false);
    EXPECT_EQ(sn->MinValue(), 0);
    EXPECT_EQ(sn->MaxValue(), 10) << "not the limits from before the silent mode";
}

TEST_F(ScrollnumberTest, AutoscaleMessages)
{
    boxes.expect(QStringLiteral("Tscrollnumber.autoscale_fine: invalid factor 0.05"));
    // The call does not stop at the message but carries on with a usable factor, so new step sizes
    // are set all the same.
    sn->autoscale_fine(0.05);
    EXPECT_DOUBLE_EQ(sn->SmallChange(), 1) << "factor 1: the range 100 gives steps of 1 and 10";
    EXPECT_DOUBLE_EQ(sn->LargeChange(), 10);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScrollnumberTest, AutoscaleTooFine)
{
    sn->spez_scroll(0, 1000, 1, 10);
    const int steps = sn->scroll_bar()->maximum();
    boxes.expect(QStringLiteral("Tscrollnumber.autoscale_fine: fine adjustment factor 1000.00 too big!"));
    // The step becomes 1000 / 100 / 1000 = 0.01, which would need 100000 bar steps, far above the
    // cap of 32767. The bar therefore keeps its 1000 steps while SmallChange() already reports the
    // new size.
    sn->autoscale_fine(1000);
    EXPECT_DOUBLE_EQ(sn->SmallChange(), 0.01) << "the new step sizes stay";
    EXPECT_EQ(sn->scroll_bar()->maximum(), steps) << "the bar is not updated";
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScrollnumberTest, SpezScrollCorrectsItsRange)
{
    struct Case {
        double min, max, corrected;
    };
    // The minimum is kept and the maximum replaced by a number above it: 5 gives 10, -3 gives -2
    // and 0 gives 1.
    const Case cases[] = {{5, 5, 10}, {-3, -5, -2}, {0, 0, 1}};
    for (const Case& c : cases) {
        boxes.expect(QStringLiteral("fatal error Tscrollnumber.spez_scroll: min >= max!!"));
        sn->spez_scroll(c.min, c.max, 0.5, 2);
        EXPECT_EQ(sn->MinValue(), c.min);
        EXPECT_EQ(sn->MaxValue(), c.corrected);
        EXPECT_EQ(sn->SmallChange(), 0.5);
        EXPECT_EQ(sn->LargeChange(), 2);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ScrollnumberTest, BarMovesTheValue)
{
    sn->spez_scroll(0, 100, 1, 10);
    sn->set_Value(50);
    EXPECT_EQ(sn->scroll_bar()->value(), 50);
    sn->set_is_Changed(false);
    struct Case {
        QAbstractSlider::SliderAction action;
        double value;
    };
    // The rows build on each other, starting at 50: 51, 61, 60, 50, then the maximum. Their order
    // must not change.
    const Case cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 51}, {QAbstractSlider::SliderPageStepAdd, 61},
        {QAbstractSlider::SliderSingleStepSub, 60}, {QAbstractSlider::SliderPageStepSub, 50},
        {QAbstractSlider::SliderToMaximum, 100},
    };
    for (const Case& c : cases) {
        sn->scroll_bar()->triggerAction(c.action);
        EXPECT_EQ(sn->Value(), c.value);
    }
    EXPECT_TRUE(sn->is_Changed());
    EXPECT_TRUE(boxes.shown().empty()) << "no range message from the bar";

    // A real click on the left arrow and a wheel turn.
    QScrollBar* bar = sn->scroll_bar();
    // QScrollBar fills its own style option in a protected method, so the test copies the bar's
    // state by hand. The style needs it to tell where the left arrow lies.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect sub = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, sub.center());
    EXPECT_EQ(sn->Value(), 99);
    // An angle of -120 is one wheel notch. How far that scrolls depends on the platform's
    // settings, so the checks ask for a change and for agreement with the bar, not for a fixed
    // value.
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_NE(sn->Value(), 99);
    EXPECT_EQ(sn->Value(), bar->value()) << "the value follows the bar";
}

TEST_F(ScrollnumberTest, BarContextMenuMovesTheValue)
{
    struct Case {
        const char* item;
        double x_fraction;  // where the menu is opened, across the bar
        double value;       // -1: the value at the thumb position of the mouse
    };
    const Case cases[] = {
        {"Scroll here", 0.25, -1}, {"Left edge", 0.5, 0},    {"Right edge", 0.5, 100},
        {"Page left", 0.5, 40},    {"Scroll right", 0.5, 51},
    };
    sn->spez_scroll(0, 100, 1, 10);
    QScrollBar* bar = sn->scroll_bar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Back to 50 for each row, so the results do not build up: one page left is 50 - 10 = 40
        // and one step right is 51.
        sn->set_Value(50);
        sn->set_is_Changed(false);
        const QPoint at(static_cast<int>(bar->width() * c.x_fraction), bar->height() / 2);
        // A fatal check, because without the menu item the comparisons below would just read the
        // untouched 50.
        ASSERT_TRUE(test::choose_context_menu_item(bar, at, QString::fromUtf8(c.item)));
        if (c.value >= 0) {
            EXPECT_EQ(sn->Value(), c.value);
        } else {
            // A quarter of the way across is roughly 25, but the arrows and the width of the thumb
            // shift it by an amount that depends on the style, hence the wide bounds.
            EXPECT_GT(sn->Value(), 10);
            EXPECT_LT(sn->Value(), 40);
        }
        EXPECT_EQ(sn->Value(), bar->value()) << "the value follows the bar";
        EXPECT_TRUE(sn->is_Changed());
    }
    EXPECT_TRUE(boxes.shown().empty()) << "no range message from the bar";
}

TEST_F(ScrollnumberTest, ScrollEndsPendingTyping)
{
    sn->spez_scroll(0, 100, 1, 10);
    sn->set_Value(10);
    test::FocusWindow::focus(sn);
    test::retype(sn, QStringLiteral("77"));
    // The step starts from the value 10 and not from the pending 77, so the typed text is dropped
    // and the result is 11.
    sn->scroll_bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(sn->font().bold());
    EXPECT_EQ(sn->Value(), 11);
}

TEST_F(ScrollnumberTest, DroppedTextDoesNotBypassTheFilter)
{
    for (bool read_only : {false, true}) {
        sn->set_ReadOnly(read_only);
        sn->set_Value(42);
        // Dropped text does not come in as key presses. Nothing of "x9" may arrive, not even the 9
        // that the key filter would let through.
        test::drop_text(sn, QStringLiteral("x9"));
        EXPECT_EQ(sn->text(), QStringLiteral("42.00")) << "read-only " << read_only;
        EXPECT_EQ(sn->Value(), 42);
    }
}

TEST_F(ScrollnumberTest, EnabledStateColoursTheText)
{
    // The bar is a widget of its own, so its state is checked beside that of the edit.
    sn->set_Is_Enabled(false);
    EXPECT_FALSE(sn->isEnabled());
    EXPECT_FALSE(sn->scroll_bar()->isEnabled());
    sn->set_Is_Enabled(true);
    EXPECT_TRUE(sn->scroll_bar()->isEnabled());
    EXPECT_EQ(numedit::text_colour(sn), QColor(Qt::black));
}

}  // namespace
}  // namespace tvx
