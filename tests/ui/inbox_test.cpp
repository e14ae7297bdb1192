// The extended-precision edit on a real widget: the range question in each language, typing
// and reading in the three views, limits, the integer twin, step sizes and the scroll bar.
#include "ui/inbox.h"

#include "controls_testutil.h"
#include "support/testsupport.h"

#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>

namespace tvx {
namespace {

// Drives a real TInbox inside a window that can give and take focus. Message boxes are answered
// from a script: a test queues the expected text and the answer before the step that raises the
// box. The window is declared last and so destroyed first, while the box script and the beep
// counter still exist.
class InboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = new TInbox;
        // The messages use this name as long as no description is set, hence the "box: ..." and
        // "TScrollnumer(box)" in the expected texts.
        box->setObjectName(QStringLiteral("box"));
        win = std::make_unique<test::FocusWindow>(box);
    }
    // Types without finishing the input: the number is not accepted until Return is pressed or the
    // focus leaves. enter() adds the Return, so an expected question has to be queued before it is
    // called.
    void type(const QString& typed)
    {
        test::FocusWindow::focus(box);
        test::retype(box, typed);
    }
    void enter(const QString& typed)
    {
        type(typed);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Speed in whole numbers between 0 and 3000, in step at 100.
    void speed_setup()
    {
        box->set_Decimals(0);
        box->set_Description(QStringLiteral("Speed"));
        box->set_limits(0, 3000);
        box->set_Value(100);
    }
    // Finds an arrow of the scroll bar for a real mouse click. The bar's own method for filling a
    // style option is protected, so the option is filled by hand from the bar's current state; the
    // style then returns the rectangle in the bar's coordinates.
    QRect arrow_rect(QStyle::SubControl which) const
    {
        QScrollBar* bar = box->scroll_bar();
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
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, which, bar);
    }

    test::ScriptedBoxes boxes;
    test::BeepCounter beeps;
    TInbox* box = nullptr;
    std::unique_ptr<test::FocusWindow> win;
};

TEST_F(InboxTest, StartState)
{
    EXPECT_EQ(box->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->get_min(), 0);
    EXPECT_EQ(box->get_max(), 100);
    // The real limits start at 0 and 100 while the integer limits start at 0 and 0. The two pairs
    // are not brought into line until a limit or the factor is set.
    EXPECT_EQ(box->int_min(), 0);
    EXPECT_EQ(box->int_max(), 0) << "the integer limits start at 0 and 0";
    EXPECT_EQ(box->prop_factor(), 1);
    // The bar has a fixed range of 0 to 32767 whatever the limits are; the value is scaled onto
    // it.
    EXPECT_EQ(box->scroll_bar()->maximum(), 32767);
    EXPECT_EQ(box->scroll_bar()->value(), 0);
    EXPECT_FALSE(box->is_Changed());
    EXPECT_EQ(box->Version(), QStringLiteral("V 2.7"));
    EXPECT_TRUE(box->range_err_msg().startsWith(QStringLiteral(": %.*f is not in range")));
}

TEST_F(InboxTest, RangeQuestionInEachLanguage)
{
    struct Case {
        int language;
        const char* decimal;
        const char* hex;
    };
    // Language 3 has a question of its own but the English "Limit to", and the unknown number 7
    // falls back to the English text. In the hexadecimal texts 0x1FF is 511 and 0xFF is 255.
    const Case cases[] = {
        {0, "Speed: 3500 ist nicht im Bereich (0...3000)! Begrenzen auf 3000?",
         "Speed: 0x1FF ist nicht im Bereich (0x0...0xFF)! Begrenzen auf 0xFF?"},
        {1, "Speed: 3500 is not in range (0...3000)! Limit to 3000?",
         "Speed: 0x1FF is not in range (0x0...0xFF)! Limit to 0xFF?"},
        {2, "Speed: 3500 n'est pas dans la gamme (0...3000)! Limiter à 3000?",
         "Speed: 0x1FF n'est pas dans la gamme (0x0...0xFF)! Limiter à 0xFF?"},
        {3, "Speed: 3500 no está en gama (0...3000)! Limit to 3000?",
         "Speed: 0x1FF no está en gama (0x0...0xFF)! Limit to 0xFF?"},
        {7, "Speed: 3500 is not in range (0...3000)! Limit to 3000?",
         "Speed: 0x1FF is not in range (0x0...0xFF)! Limit to 0xFF?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The round before ended in a hexadecimal view with limits 0 to 255, so the view and the
        // limits have to be set back first.
        box->set_Viewing(tInboxView::view_dec);
        speed_setup();
        box->set_is_Changed(false);
        box->set_language(c.language);

        // OK limits the number.
        boxes.expect(QString::fromUtf8(c.decimal), mr_ok);
        enter(QStringLiteral("3500"));
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8(c.decimal));
        EXPECT_EQ(boxes.shown().back().icon, MessageIcon::error);
        ASSERT_EQ(boxes.shown().back().buttons.size(), 2u);
        EXPECT_EQ(boxes.shown().back().buttons[0].result, mr_ok);
        EXPECT_EQ(boxes.shown().back().buttons[1].result, mr_abort);
        EXPECT_EQ(box->Value(), 3000);
        EXPECT_TRUE(box->is_Changed());

        // Abort keeps the value accepted before, and the flag as it was.
        box->set_Value(100);
        boxes.expect(QString::fromUtf8(c.decimal), mr_abort);
        enter(QStringLiteral("3500"));
        // The typed 3500 must vanish from the text as well: the field is written anew from the
        // value that was kept.
        EXPECT_EQ(box->Value(), 100);
        EXPECT_EQ(box->text(), QStringLiteral("100"));
        EXPECT_FALSE(box->is_Changed());

        // The hexadecimal question.
        box->set_Viewing(tInboxView::view_uhex_32);
        box->set_limits(0, 255);
        box->set_Value(16);
        boxes.expect(QString::fromUtf8(c.hex), mr_ok);
        // Typed in small letters without a prefix. 1ff is 511 and above 255, so the question
        // follows; the prefix 0x appears in the question but not in the field, which shows FF.
        enter(QStringLiteral("1ff"));
        EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8(c.hex));
        EXPECT_EQ(box->Value(), 255);
        EXPECT_EQ(box->text(), QStringLiteral("FF"));
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, RangeQuestionAnswers)
{
    struct Case {
        const char* typed;
        int answer;
        const char* question;
        double value;
        bool changed;
    };
    // The question offers the limit nearest to the typed number: 10 for 5, 100 for 101. Any answer
    // other than OK keeps the 50, and the change flag stays clear. Some rows give just the
    // beginning of the text, which is enough for a match.
    const Case cases[] = {
        {"5", mr_ok, "box: 5.00 is not in range (10.00...100.00)! Limit to 10.00?", 10, true},
        {"5", mr_abort, "box: 5.00 is not in range (10.00...100.00)! Limit to 10.00?", 50, false},
        {"", mr_ok, "box: 0.00 is not in range (10.00...100.00)! Limit to 10.00?", 10, true},  // an empty text reads 0
        {"-3", mr_cancel, "box: -3.00 is not in range", 50, false},  // a box closed otherwise declines
        {"101", mr_ok, "box: 101.00 is not in range (10.00...100.00)! Limit to 100.00?", 100, true},
        {"101", mr_abort, "box: 101.00 is not in range", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box->set_limits(10, 100);
        box->set_Value(50);
        boxes.expect(QString::fromUtf8(c.question), c.answer);
        enter(QString::fromUtf8(c.typed));
        EXPECT_EQ(box->Value(), c.value);
        EXPECT_EQ(box->is_Changed(), c.changed);
        // The font is bold at the start and must be bold again once the question is settled,
        // whether the number was limited or refused.
        EXPECT_TRUE(box->font().bold());
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, OtherQuestionTexts)
{
    struct Case {
        tInboxView view;
        const char* range_err_msg;
        const char* msg_range;
        const char* shown;  // part of the box text
    };
    // range_err_msg holds two formats separated by "#", the decimal one first and the hexadecimal
    // one second. The arguments are the number, the lower and the upper limit, then the limit
    // offered, so a format with two places shows the lower limit second: "3500 is more than 0". In
    // hexadecimal 3500 is DAC and 3000 is BB8.
    const Case cases[] = {
        // a layout's variant with fewer arguments
        {tInboxView::view_dec, ": %.*f is not in range (%.*f...%.*f)! Cut?#: 0x%x is not in range (0x%x...0x%x)! Cut?", "",
         "Speed: 3500 is not in range (0...3000)! Cut?"},
        // without "#": the decimal question is empty, the hexadecimal one the whole text
        {tInboxView::view_dec, ": 0x%x too big", "", "Speed"},
        {tInboxView::view_shex_32, ": 0x%x too big", "", "Speed: 0xDAC too big"},
        // a bad format shows an error text, never undefined behaviour
        {tInboxView::view_dec, "%s#%s", "", "format error"},
        // msg_range replaces the composed text
        {tInboxView::view_dec, "", "%.*f is more than %.*f", "3500 is more than 0"},
        {tInboxView::view_shex_32, "", "0x%x > 0x%x...0x%x", "0xDAC > 0x0...0xBB8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        box->set_Viewing(c.view);
        speed_setup();
        box->set_range_err_msg(QString::fromUtf8(c.range_err_msg));
        box->set_msg_range(QString::fromUtf8(c.msg_range));
        boxes.expect(QString::fromUtf8(c.shown), mr_ok);
        // Both texts mean 3500, so the number is limited to 3000 in every row, however odd the
        // question looks.
        enter(c.view == tInboxView::view_dec ? QStringLiteral("3500") : QStringLiteral("DAC"));
        EXPECT_EQ(box->Value(), 3000);
        // "Speed" is contained in other question texts too, so a partial match would prove little.
        // The whole text is compared here: with an empty decimal format, just the description is
        // left.
        if (QByteArrayView(c.shown) == "Speed") {
            EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Speed"));
        }
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, NameStandsInForAnEmptyDescription)
{
    box->set_limits(0, 10);
    boxes.expect(QStringLiteral("box: 12.00 is not in range (0.00...10.00)! Limit to 10.00?"));
    enter(QStringLiteral("12"));
    // The getter itself returns the object name while no description has been set, not just the
    // message.
    EXPECT_EQ(box->Description(), QStringLiteral("box"));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, TypedNumbers)
{
    struct Case {
        bool german;
        const char* post;
        const char* typed;  // the text after typing; the unit text stays and the number before it is typed over
        double value;       // the value is 7 before
        const char* shown;
    };
    // Comma and dot are both read as the decimal separator in either locale, while the display
    // follows the locale. Text that is no number, such as "1.2.3" or "5-", silently keeps the old
    // 7; an empty text counts as 0, and "-0" loses its sign.
    const Case cases[] = {
        {false, "", "12,5", 12.5, "12.50"},     {false, "", "12.5", 12.5, "12.50"},
        {true, "", "12.5", 12.5, "12,50"},      {true, "", "12,5", 12.5, "12,50"},
        {false, "", "1.2.3", 7, "7.00"},        {false, "", "5-", 7, "7.00"},
        {false, "", "", 0, "0.00"},             {false, "", "-0", 0, "0.00"},
        {false, " ms", "250 ms", 250, "250.00 ms"},
    };
    // Wide enough for all the rows, so no range question can interfere; the check after the loop
    // confirms that no box came.
    box->set_limits(-1000, 1000);
    for (const Case& c : cases) {
        // Has to be in place before set_Value, which formats the text with the current separator.
        test::LocaleScope locale(c.german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        box->set_PostString(QString::fromUtf8(c.post));
        box->set_Value(7);
        test::FocusWindow::focus(box);
        if (*c.post) {
            const QString post = QString::fromUtf8(c.post);
            // Selects the number but not the unit: in "7.00 ms" the unit text takes 3 of 7
            // characters, so the first 4 are selected. The typed keys are "250 ms" without its
            // last 3 characters, and the field then reads "250 ms".
            box->setSelection(0, static_cast<int>(box->text().size() - post.size()));
            QTest::keyClicks(box, QString::fromUtf8(c.typed).chopped(post.size()));
            ASSERT_EQ(box->text(), QString::fromUtf8(c.typed));
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            enter(QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(box->Value(), c.value) << c.typed;
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_TRUE(box->font().bold());
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(InboxTest, ChangeFlagFollowsTheAcceptedNumber)
{
    box->set_Value(20);
    // The flag depends on the number and not on the typing: entering the 20 that is already there
    // leaves it clear.
    enter(QStringLiteral("20"));
    EXPECT_FALSE(box->is_Changed()) << "the same number";
    enter(QStringLiteral("21"));
    EXPECT_TRUE(box->is_Changed());
    box->set_Value(5);
    EXPECT_FALSE(box->is_Changed()) << "a program write clears the flag";
    QSignalSpy exited(box, &TInbox::exited);
    type(QStringLiteral("33"));
    // Moving the focus away has to accept the typed 33 and emit exited once.
    test::FocusWindow::tab_away(box);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(box->Value(), 33) << "leaving acts as Enter";
    EXPECT_TRUE(box->is_Changed());
    box->set_is_Changed(false);
    test::FocusWindow::focus(box);
    test::FocusWindow::tab_away(box);
    EXPECT_FALSE(box->is_Changed()) << "leaving without typing";
}

TEST_F(InboxTest, LeavingAnUntouchedTextKeepsTheExactValue)
{
    // 12345 drive units show as 12.35; only a typed number may replace the exact value.
    enum class Keys { enter, arrow_and_tab, shift_tab, retype_and_enter, type_and_undo };
    struct Case {
        const char* name;
        Keys keys;
        std::int64_t twin;
        bool changed;
    };
    const Case cases[] = {
        {"Enter", Keys::enter, 12345, false},
        {"arrow key, Tab", Keys::arrow_and_tab, 12345, false},
        {"Shift+Tab", Keys::shift_tab, 12345, false},
        {"the shown number typed", Keys::retype_and_enter, 12350, true},
        {"a digit typed and deleted again", Keys::type_and_undo, 12350, true},  // an edit takes the text
    };
    auto* before = new QLineEdit;  // Shift+Tab goes here
    // The layout hands the new field to the window, which deletes it later. A new widget joins the
    // tab order at its end, so it has to be placed before the box explicitly for Shift+Tab to
    // reach it.
    win->window().layout()->addWidget(before);
    QWidget::setTabOrder(before, box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->set_Decimals(2);
        // With factor 1000 the integer limits mean 0 to 100, and 12345 means 12.345, shown as
        // 12.35. Reading the number back from the text would give 12350, and the rows tell the two
        // cases apart by that difference.
        box->set_prop_factor(1000);
        box->set_int_limits(0, 100000);
        box->set_i64_value(12345);
        EXPECT_EQ(box->text(), QStringLiteral("12.35"));
        test::FocusWindow::focus(box);
        switch (c.keys) {
        case Keys::enter: QTest::keyClick(box, Qt::Key_Return); break;
        case Keys::arrow_and_tab:
            // Moves the cursor without changing the text, so it must not count as an edit.
            QTest::keyClick(box, Qt::Key_Left);
            test::FocusWindow::tab_away(box);
            break;
        case Keys::shift_tab:
            QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_FALSE(box->hasFocus());
            break;
        case Keys::retype_and_enter:
            test::retype(box, QStringLiteral("12.35"));
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Keys::type_and_undo:
            // Position 5 is the end of "12.35". The 7 and the Backspace leave the text as it was,
            // yet the field has been edited, so the number is read from the text and the integer
            // twin becomes 12350.
            box->setCursorPosition(5);
            QTest::keyClick(box, Qt::Key_7);
            QTest::keyClick(box, Qt::Key_Backspace);
            test::FocusWindow::tab_away(box);
            break;
        }
        EXPECT_EQ(box->i64_value(), c.twin);
        EXPECT_EQ(box->is_Changed(), c.changed);
        EXPECT_TRUE(box->font().bold());
    }

    // A value outside limits that moved, untouched: no question, nothing changed, shown as
    // lying outside them.
    box->set_int_limits(0, 10000);
    // The factor is still 1000, so the limits now mean 0 to 10 and this value means 12.345. A
    // program write may lie outside the limits, and neither Return nor leaving the field may then
    // raise a question about a number nobody typed.
    box->set_i64_value(12345);
    test::FocusWindow::focus(box);
    QTest::keyClick(box, Qt::Key_Return);
    test::FocusWindow::tab_away(box);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(box->i64_value(), 12345);
    EXPECT_FALSE(box->is_Changed());
    EXPECT_EQ(numedit::text_colour(box), box->Color_out_bounds());
}

TEST_F(InboxTest, NumberEqualToAShownLimitIsAccepted)
{
    box->set_limits(0, 1.234);
    // 1.2349 is above the exact limit 1.234, but at two decimals both read 1.23, and a question
    // would then show two equal numbers. The value becomes the exact limit. 1.24 still differs at
    // two decimals and is asked about.
    enter(QStringLiteral("1.2349"));
    EXPECT_TRUE(boxes.shown().empty()) << "rounds to the shown limit 1.23";
    EXPECT_DOUBLE_EQ(static_cast<double>(box->Value()), 1.234);
    boxes.expect(QStringLiteral("box: 1.24 is not in range (0.00...1.23)! Limit to 1.23?"));
    enter(QStringLiteral("1.24"));
    EXPECT_DOUBLE_EQ(static_cast<double>(box->Value()), 1.234);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, HexadecimalViews)
{
    struct Case {
        tInboxView view;
        const char* typed;
        double value;
        const char* shown;
    };
    // The signed view reads eight digits as a 32-bit two's complement number, so FFFFFFFF is -1
    // there and 4294967295 in the unsigned view. Leading zeros do not count, however many there
    // are.
    const Case cases[] = {
        {tInboxView::view_shex_32, "FFFFFFFF", -1, "FFFFFFFF"},
        {tInboxView::view_uhex_32, "FFFFFFFF", 4294967295.0, "FFFFFFFF"},
        {tInboxView::view_shex_32, "80000000", -2147483648.0, "80000000"},
        {tInboxView::view_shex_32, "7fffffff", 2147483647.0, "7FFFFFFF"},
        {tInboxView::view_uhex_32, "000000000000000000000000000000000000000001", 1, "1"},
        {tInboxView::view_shex_32, "", 0, "0"},
    };
    for (const Case& c : cases) {
        box->set_Viewing(c.view);
        // Spans the signed and the unsigned 32-bit range together, so that one pair of limits
        // serves both views without a question.
        box->set_limits(-2147483648.0L, 4294967295.0L);
        box->set_Value(5);
        enter(QString::fromUtf8(c.typed));
        EXPECT_EQ(box->Value(), c.value) << c.typed;
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    EXPECT_TRUE(boxes.shown().empty());

    // Ten digits beginning with 8 lie far below the signed range: the question follows.
    box->set_Viewing(tInboxView::view_shex_32);
    box->set_limits(-2147483648.0L, 2147483647.0L);
    boxes.expect(QStringLiteral("box: 0xFFFFFF8000000000 is not in range (0xFFFFFFFF80000000...0x7FFFFFFF)! "
                                "Limit to 0xFFFFFFFF80000000?"),
                 mr_ok);
    // The leading 8 makes this a negative number of 40 bits, -549755813888. The question shows it
    // extended to 64 bits, as it does the lower limit -2147483648.
    enter(QStringLiteral("8000000000"));
    EXPECT_EQ(box->Value(), -2147483648.0L);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, ProgramValueOutsideTheLimits)
{
    box->set_Color_out_bounds(Qt::magenta);
    // The limits are still the initial 0 to 100. A value written by the program is shown unchanged
    // and without a question, merely in the warning colour and with the thumb at the end of the
    // bar.
    box->set_Value(150);
    EXPECT_EQ(box->text(), QStringLiteral("150.00"));
    EXPECT_EQ(numedit::text_colour(box), QColor(Qt::magenta));
    EXPECT_FALSE(box->is_Changed());
    EXPECT_EQ(box->scroll_bar()->value(), 32767);
    box->set_Value(50);
    EXPECT_EQ(numedit::text_colour(box), QColor(Qt::black));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(InboxTest, DecimalPlaces)
{
    struct Case {
        int decimals, signif;
        double value;
        const char* shown;
    };
    // Decimals is the usual number of places; Decimals_signif adds places for small numbers until
    // their significant digits show. With 2 and 3, 0.000123456 becomes 0.000123 while 0.5 stays
    // 0.50; with 2 and 0, 0.000123 is just 0.00.
    const Case cases[] = {
        {2, 3, 0.000123456, "0.000123"}, {2, 3, 0.5, "0.50"},     {2, 3, 12.3456, "12.35"},
        {2, 0, 0.000123, "0.00"},        {0, 2, 0.05, "0.05"},     {0, 3, -0.0012345, "-0.00123"},
        {12, 0, 1.5, "1.5000000000"},    {-1, 0, 2.5, "2"},        {3, 20, 0.1, "0.100"},
    };
    box->set_limits(-10, 100);
    for (const Case& c : cases) {
        box->set_Decimals(c.decimals);
        box->set_Decimals_signif(c.signif);
        box->set_Value(c.value);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.value;
    }
    // The setter keeps the places between 0 and 10, and the getter returns the bounded number, not
    // the one passed in.
    box->set_Decimals(12);
    EXPECT_EQ(box->Decimals(), 10);
    box->set_Decimals(-1);
    EXPECT_EQ(box->Decimals(), 0);
    box->set_Viewing(tInboxView::view_shex_32);
    // A hexadecimal view has no places after the point, even for a fraction.
    EXPECT_EQ(box->get_decimal_places(0.5), 0);
}

TEST_F(InboxTest, FactorLimitsAndTheIntegerTwin)
{
    box->set_Decimals(1);
    box->set_prop_factor(10);
    // The limits may come in either order and are sorted. Real limits are the integer limits
    // divided by the factor: 30000 / 10 gives 3000. The value and its twin are related in the same
    // way, 12345 and 1234.5.
    box->set_int_limits(30000, 0);
    EXPECT_EQ(box->get_min(), 0);
    EXPECT_EQ(box->get_max(), 3000);
    EXPECT_EQ(box->int_max(), 30000);
    box->set_i64_value(12345);
    EXPECT_EQ(box->Value(), 1234.5);
    EXPECT_EQ(box->text(), QStringLiteral("1234.5"));
    EXPECT_EQ(box->i64_value(), 12345);
    enter(QStringLiteral("2000.04"));
    // One decimal on show and a whole-number twin leave no room for the 0.04, so the twin is
    // 20000.
    EXPECT_EQ(box->i64_value(), 20000);
    EXPECT_TRUE(box->is_Changed());

    // Program writes are not bounded by the integer limits; a change of view bounds the twin.
    box->set_prop_factor(1);
    box->set_int_limits(0, 100);
    box->set_Value(150);
    EXPECT_EQ(box->i64_value(), 150);
    // After this the value and its twin differ on purpose: the twin is cut to 100 while the value
    // remains 150.
    box->set_Viewing(tInboxView::view_shex_32);
    EXPECT_EQ(box->i64_value(), 100);
    EXPECT_EQ(box->Value(), 150);

    // A negative factor swaps the integer limits.
    box->set_Viewing(tInboxView::view_dec);
    box->set_prop_factor(-2);
    // 1 and 5 times -2 give -2 and -10, so the former upper limit supplies the lower integer
    // limit.
    box->set_limits(1, 5);
    EXPECT_EQ(box->int_min(), -10);
    EXPECT_EQ(box->int_max(), -2);

    // Saturation of the twin.
    box->set_prop_factor(1e6);
    // 1e20 times 1e6 is 1e26, far above the largest 64-bit number of about 9.2e18. The twin stops
    // at that maximum instead of overflowing.
    box->set_Value(1e20L);
    EXPECT_EQ(box->i64_value(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(InboxTest, FactorOutOfRangeFallsBackToOne)
{
    struct Case {
        long double factor;
        const char* message;
    };
    // The size of the factor counts and not its sign: -0.00001 is too small, whereas a factor of
    // -2 is accepted elsewhere in these tests.
    const Case cases[] = {
        {0, "error TInbox.SetPropFactor: value too small! Default value = 1.00"},
        {-0.00001L, "error TInbox.SetPropFactor: value too small! Default value = 1.00"},
        {5e13L, "error TInbox.SetPropFactor: value too large! Default value = 1.00"},
    };
    for (const Case& c : cases) {
        // Starting from 3 shows that a refused factor is replaced by 1 and that the previous one
        // is not kept.
        box->set_prop_factor(3);
        boxes.expect(QString::fromUtf8(c.message));
        box->set_prop_factor(c.factor);
        EXPECT_EQ(box->prop_factor(), 1);
        EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8(c.message));
        EXPECT_TRUE(boxes.shown().back().plain);
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, LoadedWithoutLimitsAsksForEveryNumber)
{
    // Setting the factor derives the real limits from the integer limits again, which replaces the
    // initial 0 to 100 by 0 to 0.
    box->set_prop_factor(1);  // as from a layout: the real limits follow the integer limits 0 and 0
    EXPECT_EQ(box->get_min(), 0);
    EXPECT_EQ(box->get_max(), 0);
    EXPECT_EQ(box->scroll_bar()->value(), 16384) << "equal limits put the thumb in the middle";
    boxes.expect(QStringLiteral("box: 5.00 is not in range (0.00...0.00)!"), mr_ok);
    enter(QStringLiteral("5"));
    EXPECT_EQ(box->Value(), 0);
    // 0 is the one number inside these limits, so no box is queued for it.
    enter(QStringLiteral("0"));
    EXPECT_TRUE(boxes.all_consumed());
    box->set_loading(true);
    enter(QStringLiteral("7"));
    EXPECT_EQ(box->Value(), 0) << "while loading the limit is taken without a question";
}

TEST_F(InboxTest, StepSizes)
{
    struct Case {
        double lo, hi, fineticks, scale;
        double small, large;
    };
    // The small step is the range divided by fineticks, raised to the next power of ten: 3000 /
    // 1000 = 3 becomes 10, and 2 / 100 = 0.02 becomes 0.1. The large step is the small one times
    // scale. An empty range gives 1 for both, whatever the scale.
    const Case cases[] = {
        {0, 1000, 1000, 10, 1, 10}, {0, 3000, 1000, 10, 10, 100}, {0, 0, 1000, 10, 1, 1},
        {-1, 1, 100, 5, 0.1, 0.5},  {0, 10, 1, 1, 10, 10},
    };
    for (const Case& c : cases) {
        box->set_limits(c.lo, c.hi);
        box->autoscale_fine(c.fineticks, c.scale);
        EXPECT_NEAR(static_cast<double>(box->small_change()), c.small, 1e-12) << c.hi;
        EXPECT_NEAR(static_cast<double>(box->large_change()), c.large, 1e-12) << c.hi;
    }
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):autoscale: fineticks must be >= 1!"));
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):autoscale: scale must be >= 1!"));
    box->set_limits(0, 100);
    // Both arguments are refused, each with its own box in this order, and the steps come out as
    // with 1 and 1: 100 / 1 = 100 for the small step and the same for the large one.
    box->autoscale_fine(0.5, 0);
    EXPECT_EQ(box->small_change(), 100);
    EXPECT_EQ(box->large_change(), 100);

    // The arguments may come in either order; the smaller one becomes the small step.
    box->set_changes_protected(5, 2);
    EXPECT_EQ(box->small_change(), 2);
    EXPECT_EQ(box->large_change(), 5);
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):set_changes_protected: argument 0.00 or 1.00 < 0!!"));
    // A zero step would leave the bar without effect. After the message the small step becomes a
    // tenth of the large one.
    box->set_changes_protected(0, 1);
    EXPECT_NEAR(static_cast<double>(box->small_change()), 0.1, 1e-12);
    EXPECT_EQ(box->large_change(), 1);
    box->set_prop_factor(10);
    // Integer steps are divided by the factor like the integer limits: 10 / 10 and 100 / 10.
    box->set_int_changes(10, 100);
    EXPECT_EQ(box->small_change(), 1);
    EXPECT_EQ(box->large_change(), 10);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, DeveloperWarnings)
{
    box->set_Developer(true);
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):developer warning: limit 1 10.00 > limit 2 0.00!!"));
    // Swapped limits are sorted with or without the developer switch; the switch merely adds the
    // message.
    box->set_limits(10, 0);
    EXPECT_EQ(box->get_min(), 0);
    EXPECT_EQ(box->get_max(), 10);
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):developer warning: limit 1 10 > limit 2 0!!"));
    box->set_int_limits(10, 0);
    boxes.expect(QStringLiteral("fatal error TScrollnumer(box):developer warning: smallchange 3.00 > largechange 2.00!!"));
    box->set_changes_protected(3, 2);
    // Below the limits 0 to 10 set just before, which a program write may be. It prepares the
    // change of view: the unsigned view cannot show -5, so the value itself becomes 0 and the
    // developer is told.
    box->set_Value(-5);
    boxes.expect(QStringLiteral("TInbox.SetView: internal value was restricted because of viewing"));
    box->set_Viewing(tInboxView::view_uhex_32);
    EXPECT_EQ(box->Value(), 0);
    EXPECT_EQ(box->small_change(), 2) << "at least 1 in a hexadecimal view";
    EXPECT_EQ(box->large_change(), 3);
    EXPECT_TRUE(boxes.all_consumed());
    box->set_Developer(false);
    box->set_limits(10, 0);  // no warning now
}

TEST_F(InboxTest, ScrollBarStepsTheValue)
{
    box->set_limits(0, 100);
    box->set_changes_protected(1, 10);
    box->set_Value(50);
    // 50 of 100 falls on 16383.5, which is rounded up.
    EXPECT_EQ(box->scroll_bar()->value(), 16384);
    struct Case {
        QAbstractSlider::SliderAction action;
        double value;
    };
    // The rows build on each other, each starting from the value the one before left: 50, 51, 61,
    // 60, 50.
    const Case cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 51}, {QAbstractSlider::SliderPageStepAdd, 61},
        {QAbstractSlider::SliderSingleStepSub, 60}, {QAbstractSlider::SliderPageStepSub, 50},
        {QAbstractSlider::SliderToMaximum, 50},  // the end of the bar changes nothing
    };
    for (const Case& c : cases) {
        box->set_is_Changed(false);
        box->scroll_bar()->triggerAction(c.action);
        EXPECT_EQ(box->Value(), c.value);
        // The value moves by its own step sizes, and the thumb is then placed from the value: 51
        // puts it at 16711. The bar's own idea of a step must not remain visible.
        EXPECT_EQ(box->scroll_bar()->value(), std::lround(c.value / 100 * 32767)) << "the thumb follows the value";
    }

    // Dragging changes nothing until the thumb is released.
    QScrollBar* bar = box->scroll_bar();
    bar->setSliderDown(true);
    // 8191 of 32767 is about 24.998 percent, which is why the check after the release allows a
    // small tolerance around 25.
    bar->setSliderPosition(32767 / 4);
    EXPECT_EQ(box->Value(), 50);
    bar->setSliderDown(false);
    EXPECT_NEAR(static_cast<double>(box->Value()), 25, 0.01);
    EXPECT_TRUE(box->is_Changed());

    // A real click on the right arrow at the upper limit: no move, yet a change.
    box->set_Value(100);
    // Cleared so that the flag seen below can come from the click alone. At the upper limit the
    // click has nothing to add, yet it counts as an input by the user.
    box->set_is_Changed(false);
    QTest::mouseClick(bar, Qt::LeftButton, {}, arrow_rect(QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(box->Value(), 100);
    EXPECT_TRUE(box->is_Changed());
    QTest::mouseClick(bar, Qt::LeftButton, {}, arrow_rect(QStyle::SC_ScrollBarSubLine).center());
    EXPECT_EQ(box->Value(), 99);
    EXPECT_EQ(box->i64_value(), 99);
    EXPECT_TRUE(boxes.shown().empty()) << "the bar asks no question";
}

TEST_F(InboxTest, BarContextMenuActsAsTheBarDoes)
{
    struct Case {
        const char* item;
        double x_fraction;  // where the menu is opened, across the bar
        double value;       // -1: the value at the thumb position of the mouse
        bool changed;
    };
    const Case cases[] = {
        {"Scroll here", 0.25, -1, true},  // as the thumb released there
        {"Left edge", 0.5, 50, false},    // the ends of the bar change nothing
        {"Right edge", 0.5, 50, false},
        {"Page right", 0.5, 60, true},
        {"Scroll left", 0.5, 49, true},
    };
    QScrollBar* bar = box->scroll_bar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        box->set_limits(0, 100);
        box->set_changes_protected(1, 10);
        box->set_Value(50);
        const QPoint at(static_cast<int>(bar->width() * c.x_fraction), bar->height() / 2);
        // The entries are found by their English labels in the bar's standard menu. The limits,
        // steps and value are set anew in every round, so each entry acts on 50.
        ASSERT_TRUE(test::choose_context_menu_item(bar, at, QString::fromUtf8(c.item)));
        if (c.value >= 0) {
            EXPECT_EQ(box->Value(), c.value);
        } else {
            // The bounds are loose because a quarter of the bar's width is not exactly 25: the
            // arrows and the thumb take up part of the width, depending on the style.
            EXPECT_GT(box->Value(), 10);
            EXPECT_LT(box->Value(), 40);
        }
        EXPECT_EQ(box->is_Changed(), c.changed);
        EXPECT_EQ(bar->value(), std::lround(static_cast<double>(box->Value()) / 100 * 32767))
            << "the thumb stands where the value puts it";
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(InboxTest, ScrollingInHexRoundsToWholeNumbers)
{
    box->set_Viewing(tInboxView::view_uhex_32);
    box->set_limits(0, 255);
    // The small step stays 0.3 although this view shows whole numbers. Single steps therefore get
    // nowhere from 10, while a page of 16 leads to 26, which is 1A.
    box->set_changes_protected(0.3, 16);
    EXPECT_NEAR(static_cast<double>(box->small_change()), 0.3, 1e-12);
    box->set_Value(10);
    box->scroll_bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(box->Value(), 10) << "10.3 rounds back to 10";
    box->scroll_bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(box->Value(), 26);
    EXPECT_EQ(box->text(), QStringLiteral("1A"));
}

TEST_F(InboxTest, WheelStepsOnceInItsDirection)
{
    box->set_limits(0, 100);
    box->set_changes_protected(1, 10);
    box->set_Value(50);
    QScrollBar* bar = box->scroll_bar();
    // 120 units are one notch of a usual wheel. The event is built by hand and sent straight to
    // the bar, so the test does not depend on the pointer's position.
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    // Either direction is accepted, but the distance must be a single step. A plain Qt slider
    // would move by several steps per notch, according to the system's wheel setting.
    EXPECT_TRUE(box->Value() == 49 || box->Value() == 51) << static_cast<double>(box->Value());
    EXPECT_EQ(bar->value(), std::lround(static_cast<double>(box->Value()) / 100 * 32767));
    EXPECT_TRUE(box->is_Changed());
}

TEST_F(InboxTest, TypedCharactersAreFiltered)
{
    struct Case {
        tInboxView view;
        const char* keys;
        const char* text;
        int beeps;
    };
    // A refused key beeps and leaves the text alone, while a comma or a small hexadecimal letter
    // is converted without a beep. In the unsigned view "-g1" loses two characters, since that
    // view takes no minus sign either.
    const Case cases[] = {
        {tInboxView::view_dec, "1x2", "12", 1},      {tInboxView::view_dec, "+1,5", "+1.5", 0},
        {tInboxView::view_dec, "1 2", "12", 1},      {tInboxView::view_shex_32, "ab9", "AB9", 0},
        {tInboxView::view_uhex_32, "-g1", "1", 2},
    };
    for (const Case& c : cases) {
        box->set_Viewing(c.view);
        const int before = beeps.count();
        type(QString::fromUtf8(c.keys));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.text)) << c.keys;
        // The counter runs on through all the rows, so the difference is what belongs to this one.
        EXPECT_EQ(beeps.count() - before, c.beeps) << c.keys;
        // type() leaves its text unaccepted; writing a value discards it before the next row
        // changes the view.
        box->set_Value(0);
    }
}

TEST_F(InboxTest, OverlongTextIsCut)
{
    test::FocusWindow::focus(box);
    // setText does not pass through the key filter, which is how 51 characters get in. The next
    // key finds the text too long: it is cut to 50 characters, "0 " is appended, and the typed 3
    // is dropped with a beep.
    box->setText(QString(51, QLatin1Char('2')));
    QTest::keyClick(box, Qt::Key_3);
    EXPECT_EQ(box->text(), QString(50, QLatin1Char('2')) + QStringLiteral("0 "));
    EXPECT_EQ(beeps.count(), 1);
}

TEST_F(InboxTest, CtrlIAndCtrlJAreRefused)
{
    box->set_Value(5);
    test::FocusWindow::focus(box);
    // With Ctrl these keys produce the control characters tab and line feed. They are answered by
    // a message box instead of a beep, and the text must not count as edited.
    for (Qt::Key k : {Qt::Key_I, Qt::Key_J}) {
        boxes.expect(QStringLiteral("invalid input!"));
        QTest::keyClick(box, k, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("5.00"));
        EXPECT_TRUE(box->font().bold());
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(InboxTest, DroppedTextDoesNotBypassTheFilter)
{
    box->set_Value(5);
    // A line edit normally accepts dropped text, which reaches it without a key event and so would
    // not meet the character filter.
    test::drop_text(box, QStringLiteral("abc"));
    EXPECT_EQ(box->text(), QStringLiteral("5.00")) << "text comes only through the keys";
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->Value(), 5);
}

TEST_F(InboxTest, BarVisibilityAndEnabledState)
{
    const int with_bar = box->minimum_height();
    box->set_Scrollbar_visible(false);
    EXPECT_TRUE(box->scroll_bar()->isHidden());
    // Hiding the bar must give back the 18 pixels reserved for it, and the widget's real height
    // has to follow its minimum.
    EXPECT_EQ(box->minimum_height(), with_bar - 18);
    EXPECT_EQ(box->height(), box->minimum_height());
    box->set_Scrollbar_visible(true);
    EXPECT_FALSE(box->scroll_bar()->isHidden());
    // The enabled state has to reach the bar too; otherwise the value could still be changed by
    // scrolling while the field is disabled.
    box->set_Is_Enabled(false);
    EXPECT_FALSE(box->scroll_bar()->isEnabled());
    box->set_Is_Enabled(true);
    EXPECT_TRUE(box->scroll_bar()->isEnabled());
}

}  // namespace
}  // namespace tvx
