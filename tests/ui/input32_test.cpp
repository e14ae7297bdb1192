// The 32-bit numeric edits on real widgets: views, typing, limit notifications and the
// out-of-range marking of TInput32i.
#include "ui/input32.h"

#include "controls_testutil.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <cstdlib>

namespace tvx {
namespace {

// The tests of this suite run once for each of the two edit types. The base class depends on the
// type, so a test reaches the members through this->.
template <class Edit>
class Input32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = new Edit;
        win = std::make_unique<test::FocusWindow>(edit);
    }
    void enter(const QString& typed)
    {
        test::FocusWindow::focus(edit);
        test::retype(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Declared before win and so destroyed after it: the script and the beep counter outlast the
    // window with the edit.
    test::ScriptedBoxes boxes;  // the range question is the only box of the edits
    test::BeepCounter beeps;
    Edit* edit = nullptr;
    std::unique_ptr<test::FocusWindow> win;
};

using Both = ::testing::Types<TInput32, TInput32i>;
TYPED_TEST_SUITE(Input32Test, Both);

TYPED_TEST(Input32Test, StartState)
{
    auto* e = this->edit;
    // A new edit shows a bare "0", although a value write in this view gives two digits, as in
    // "12.00" for 12.
    EXPECT_EQ(e->text(), QStringLiteral("0"));
    EXPECT_FALSE(e->is_Changed());
    EXPECT_EQ(e->MinValue(), 0);
    EXPECT_EQ(e->MaxValue(), 100);
    EXPECT_EQ(e->Fraktal(), 2);
    EXPECT_EQ(e->Viewing(), tType::Fraktal);
    EXPECT_EQ(e->Version(), QStringLiteral("V 1.1"));
    EXPECT_EQ(e->Value(), 0);
}

TYPED_TEST(Input32Test, Views)
{
    // Value() reads back what the text shows, not the number written: 12.345 appears as 12.35 and
    // is read as 12.35. The integer view cuts towards zero, so -2.9 becomes -2. The unit after the
    // number does not disturb the reading.
    struct Case {
        tType view;
        const char* post;
        double value;
        const char* shown;
        double read;
    };
    const Case cases[] = {
        {tType::Fraktal, "", 12.345, "12.35", 12.35}, {tType::Fraktal, " mm", 3, "3.00 mm", 3},
        {tType::Dezimal, "", 3.7, "3", 3},            {tType::Dezimal, " rpm", -2.9, "-2 rpm", -2},
        {tType::Hex, "", 255, "FF", 255},             {tType::Hex, " h", 16, "10 h", 16},
    };
    auto* e = this->edit;
    // The default limits 0 and 100 would correct 255 and -2.9.
    e->set_MinValue(-1000);
    e->set_MaxValue(1000);
    for (const Case& c : cases) {
        e->set_Viewing(c.view);
        e->set_PostString(QString::fromUtf8(c.post));
        e->set_Value(c.value);
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.value;
        EXPECT_TRUE(e->font().bold());
        EXPECT_EQ(e->Value(), c.read) << c.value;
    }
    e->set_Viewing(tType::Fraktal);
    e->set_PostString(QString());
    // 16 is left over from the last row. The text follows the new view, unit and digits without
    // another value write.
    e->set_Fraktal(0);
    EXPECT_EQ(e->text(), QStringLiteral("16"));
}

TYPED_TEST(Input32Test, ReadingTextsTheProgramOrTheClipboardPut)
{
    // setText() goes round the key filter, so Value() has to cope with whatever is there. A text
    // it can read stays as it is, with its separators and blanks; one it cannot read is replaced
    // by the stored 7 in the current view. 1FFFFFFFF needs 33 bits and fails, while an empty hex
    // text counts as 0.
    struct Case {
        bool german;
        tType view;
        const char* text;
        double read;       // the stored value is 7 before
        const char* shown; // text afterwards
    };
    const Case cases[] = {
        {true, tType::Fraktal, "1.234,5", 1234.5, "1.234,5"},  // "." is a thousands separator
        {false, tType::Fraktal, "1,234.5", 1234.5, "1,234.5"},
        {false, tType::Fraktal, "", 7, "7.00"},                // failed conversion: stored value again
        {false, tType::Dezimal, "", 7, "7"},
        {false, tType::Hex, "", 0, ""},                        // empty hex reads 0
        {false, tType::Hex, "1FFFFFFFF", 7, "7"},              // beyond 32 bits: stored value
        {false, tType::Fraktal, "abc", 7, "7.00"},
        {false, tType::Fraktal, " 42 ", 42, " 42 "},
    };
    auto* e = this->edit;
    e->set_MaxValue(1e6);
    for (const Case& c : cases) {
        test::LocaleScope locale(c.german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        e->set_Viewing(c.view);
        e->set_Value(7);
        e->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(e->Value(), c.read) << c.text;
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.text;
    }
}

TYPED_TEST(Input32Test, TypingInTheUsersLocale)
{
    test::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto* e = this->edit;
    test::FocusWindow::focus(e);
    test::retype(e, QStringLiteral("12.5"));
    EXPECT_EQ(e->text(), QStringLiteral("12,5")) << "the typed \".\" becomes \",\"";
    // Bold marks a number the edit has taken. Typing turns it off and Return turns it on again.
    EXPECT_FALSE(e->font().bold());
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->Value(), 12.5);
    EXPECT_TRUE(e->font().bold());
    EXPECT_TRUE(e->is_Changed());
    EXPECT_EQ(this->beeps.count(), 0);
}

TYPED_TEST(Input32Test, TypedCharactersAreFiltered)
{
    // The view decides which characters pass. The integer view takes a sign but no separator, so
    // "3.7" becomes "37" with one beep. The hex view turns letters into capitals and refuses the
    // minus as well as "g", which gives two beeps and an empty text.
    struct Case {
        tType view;
        const char* keys;
        const char* text;
        int beeps;
    };
    const Case cases[] = {
        {tType::Fraktal, "1x2", "12", 1}, {tType::Fraktal, "-1,5", "-1.5", 0}, {tType::Dezimal, "3.7", "37", 1},
        {tType::Dezimal, "3,7", "37", 1}, {tType::Dezimal, "+4", "+4", 0},      {tType::Hex, "ff0", "FF0", 0},
        {tType::Hex, "-g", "", 2},
    };
    auto* e = this->edit;
    for (const Case& c : cases) {
        e->set_Viewing(c.view);
        test::FocusWindow::focus(e);
        const int before = this->beeps.count();
        test::retype(e, QString::fromUtf8(c.keys));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.text)) << c.keys;
        EXPECT_EQ(this->beeps.count() - before, c.beeps) << c.keys;
    }
}

TYPED_TEST(Input32Test, EnterOrTabOnAnUntouchedValueChangesNothing)
{
    auto* e = this->edit;
    // The drive's value has more digits than the edit shows: the shown digits are no entry.
    e->set_Value(5.1234);
    test::FocusWindow::focus(e);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    // Return after mere selecting must not convert the shown "5.12", or 5.1234 would lose its last
    // digits and count as changed.
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->is_Changed());
    EXPECT_TRUE(e->font().bold());
    // A key that enters no character is no typing either, so leaving afterwards must not set the
    // flag.
    QTest::keyClick(e, Qt::Key_Shift);
    test::FocusWindow::tab_away(e);
    EXPECT_FALSE(e->is_Changed());
    test::FocusWindow::focus(e);
    test::retype(e, QStringLiteral("5.12"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_TRUE(e->is_Changed()) << "the same digits typed are the user's entry";
    EXPECT_EQ(e->Value(), 5.12);
    e->set_is_Changed(false);
    e->set_Value(6);
    EXPECT_FALSE(e->is_Changed()) << "only the user sets the flag";
}

TYPED_TEST(Input32Test, ATypedNumberOutsideTheLimitsAsksFirst)
{
    auto* e = this->edit;
    e->setObjectName(QStringLiteral("in_factor"));
    e->set_Value(40);
    // Abort: the entry is dropped, nothing changed.
    this->boxes.expect(QStringLiteral("in_factor: 150.00 is not in range (0.00...100.00)! Limit to 100.00?"), mr_abort);
    this->enter(QStringLiteral("150"));
    EXPECT_TRUE(this->boxes.all_consumed());
    EXPECT_FALSE(e->is_Changed());
    EXPECT_EQ(e->Value(), 40);
    EXPECT_TRUE(e->font().bold());
    // OK: the limit.
    this->boxes.expect(QStringLiteral("-5.00 is not in range"), mr_ok);
    test::FocusWindow::focus(e);
    test::retype(e, QStringLiteral("-5"));
    test::FocusWindow::tab_away(e);
    EXPECT_TRUE(this->boxes.all_consumed());
    EXPECT_TRUE(e->is_Changed());
    EXPECT_EQ(e->Value(), 0);
}

TYPED_TEST(Input32Test, LeavingAfterTypingTakesTheNumber)
{
    auto* e = this->edit;
    QSignalSpy max_range(e, &TInput32Base::OnMaxRange);
    double seen_on_exit = -1;
    QObject::connect(e, &TInput32Base::exited, e, [&] { seen_on_exit = e->Value(); });
    test::FocusWindow::focus(e);
    test::retype(e, QStringLiteral("150"));
    this->boxes.expect(QStringLiteral("is not in range"), mr_ok);
    test::FocusWindow::tab_away(e);
    EXPECT_EQ(seen_on_exit, 100) << "the exit handler already gets the checked number";
    EXPECT_EQ(e->Value(), 100);
    EXPECT_EQ(e->text(), QStringLiteral("100.00"));
    EXPECT_TRUE(e->is_Changed());
    EXPECT_GE(max_range.count(), 1);

    e->set_is_Changed(false);
    test::FocusWindow::focus(e);
    test::FocusWindow::tab_away(e);
    EXPECT_FALSE(e->is_Changed()) << "leaving without a key changes nothing";
}

TYPED_TEST(Input32Test, ReadOnlyRefusesEveryKey)
{
    auto* e = this->edit;
    e->set_Value(42);
    e->set_ReadOnly(true);
    EXPECT_EQ(e->height(), e->minimum_height());
    test::FocusWindow::focus(e);
    // Between "42" and ".00" both Delete and Backspace would find a character to remove. Delete is
    // refused too, but without a beep, which is why four keys give three.
    e->setCursorPosition(2);
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QStringLiteral("12"));
    EXPECT_EQ(e->text(), QStringLiteral("42.00"));
    EXPECT_EQ(this->beeps.count(), 3) << "Backspace and the two digits beep";
    e->set_ReadOnly(false);
    test::retype(e, QStringLiteral("12"));
    EXPECT_EQ(e->text(), QStringLiteral("12"));
}

TYPED_TEST(Input32Test, DroppedTextDoesNotBypassTheFilter)
{
    auto* e = this->edit;
    e->set_Value(42);
    test::drop_text(e, QStringLiteral("x9"));
    EXPECT_EQ(e->text(), QStringLiteral("42.00")) << "text comes only through the keys";
    EXPECT_EQ(e->Value(), 42);
}

TYPED_TEST(Input32Test, NotificationsAtTheLimits)
{
    auto* e = this->edit;
    QSignalSpy min_range(e, &TInput32Base::OnMinRange);
    QSignalSpy max_range(e, &TInput32Base::OnMaxRange);
    // The stored 0 is below the new minimum already, yet this write and the next together give a
    // single notification.
    e->set_MinValue(10);
    e->set_Value(3);
    EXPECT_EQ(min_range.count(), 1);
    EXPECT_EQ(max_range.count(), 0);
    e->set_Value(50);
    EXPECT_EQ(min_range.count(), 1);
    e->set_loading(true);
    e->set_Value(500);
    EXPECT_EQ(max_range.count(), 0) << "no notification while loading";
    e->set_loading(false);
}

TYPED_TEST(Input32Test, LimitsTheWrongWayRoundStillEnd)
{
    auto* e = this->edit;
    e->set_MinValue(50);
    e->set_MaxValue(10);
    // No number can satisfy both limits: 30 is below 50 and above 10, and moving it to one limit
    // breaks the other. A correction repeated until both hold would never end, so the test asks
    // for a return and accepts either limit or the number itself.
    for (double x : {0.0, 30.0, 80.0}) {
        e->set_Value(x);
        const double v = e->Value();
        EXPECT_TRUE(v == 50 || v == 10 || v == x) << x << " gave " << v;
    }
}

TYPED_TEST(Input32Test, EnteringSelectsTheTextUnlessByMouse)
{
    struct Case {
        bool autoselect;
        Qt::FocusReason reason;
        bool selected;
    };
    const Case cases[] = {
        {true, Qt::TabFocusReason, true},     {true, Qt::OtherFocusReason, true},
        {true, Qt::MouseFocusReason, false},  {false, Qt::TabFocusReason, false},
        {false, Qt::OtherFocusReason, false},
    };
    auto* e = this->edit;
    e->set_Value(12);
    for (const Case& c : cases) {
        e->set_AutoSelect(c.autoselect);
        // setFocus() on a widget that already has the focus sends no event, so the focus must go
        // elsewhere first for the reason to arrive.
        this->win->other()->setFocus(Qt::OtherFocusReason);
        // Clears what the row before selected; otherwise the rows that expect no selection could
        // fail on it.
        e->deselect();
        e->setFocus(c.reason);
        EXPECT_EQ(e->hasSelectedText(), c.selected) << c.autoselect << " reason " << c.reason;
        if (c.selected) {
            EXPECT_EQ(e->selectedText(), QStringLiteral("12.00"));
        }
    }
}

// ---- what differs between the two ----

TEST(Input32, OutOfRangeValueIsCorrectedAndReported)
{
    // Nothing is scripted: a value written by the program is limited without a question, unlike a
    // typed one.
    test::ScriptedBoxes boxes;
    TInput32 e;
    QSignalSpy max_range(&e, &TInput32Base::OnMaxRange);
    e.set_Value(150);
    EXPECT_EQ(e.text(), QStringLiteral("100.00"));
    EXPECT_EQ(e.Value(), 100);
    EXPECT_EQ(max_range.count(), 1);
}

TEST(Input32i, IgnoreKeepsTheValueAndShowsItRed)
{
    test::ScriptedBoxes boxes;
    TInput32i e;
    QSignalSpy max_range(&e, &TInput32Base::OnMaxRange);
    // With b_ignore the number stays outside and is marked, but the notification still comes. The
    // mark follows later writes: 50 clears it, and once b_ignore is off 150 is cut to 100 and
    // stays black.
    e.set_b_ignore(true);
    e.set_Value(150);
    EXPECT_EQ(e.text(), QStringLiteral("150.00"));
    EXPECT_TRUE(e.is_Outside());
    EXPECT_EQ(numedit::text_colour(&e), QColor(Qt::red));
    EXPECT_EQ(max_range.count(), 1);
    e.set_Value(50);
    EXPECT_FALSE(e.is_Outside());
    EXPECT_EQ(numedit::text_colour(&e), QColor(Qt::black));
    e.set_b_ignore(false);
    e.set_Value(150);
    EXPECT_EQ(e.text(), QStringLiteral("100.00"));
    EXPECT_FALSE(e.is_Outside());
    EXPECT_EQ(numedit::text_colour(&e), QColor(Qt::black));
}

TEST(Input32i, TypingAlwaysBringsTheNumberIntoTheLimits)
{
    test::ScriptedBoxes boxes;
    auto* e = new TInput32i;
    test::FocusWindow win(e);
    e->set_b_ignore(true);
    struct Case {
        bool by_enter;
        const char* typed;
        double value;
    };
    const Case cases[] = {{true, "150", 100}, {false, "-5", 0}, {true, "55", 55},
                          {true, "150", 100}, {true, "150", 100}};  // also when the value is at the limit already
    for (const Case& c : cases) {
        test::FocusWindow::focus(e);
        test::retype(e, QString::fromUtf8(c.typed));
        // The typed number differs from the expected value just where a limit acts, so a box is
        // scripted for 150 and -5 but not for 55.
        if (c.value != std::atof(c.typed))
            boxes.expect(QStringLiteral("is not in range"), mr_ok);
        if (c.by_enter)
            QTest::keyClick(e, Qt::Key_Return);
        else
            test::FocusWindow::tab_away(e);
        // b_ignore lets a program write keep a number outside, but a typed one is limited all the
        // same, and the setting must read as on again afterwards.
        EXPECT_TRUE(e->b_ignore()) << "restored after the typing";
        EXPECT_FALSE(e->is_Outside());
        EXPECT_EQ(e->Value(), c.value) << c.typed;
        EXPECT_EQ(e->text(), QString::number(c.value, 'f', 2)) << "the text shows the limit";
        EXPECT_EQ(numedit::text_colour(e), QColor(Qt::black));
    }
}

}  // namespace
}  // namespace tvx
