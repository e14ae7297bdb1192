// The one interface of the change-tracking controls: a window holds every kind of input in
// one list and shows, compares, reads and marks them alike.
#include "ui/driveinput.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/scrollnumber.h"
#include "ui/updatecontrols.h"

#include "support/testsupport.h"
#include "ui/controls_testutil.h"

#include <QRadioButton>
#include <QTest>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>

namespace tvx::test {
namespace {

// Typing replaces the selected text, and Return ends the entry, at which a QLineEdit reports that
// editing is finished.
void type_and_enter(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

struct InputCase {
    const char* name;
    QWidget* widget;
    TDriveInput* input;
    TInputValue shown;                    // a value read from the drive
    std::function<void()> user_changes;   // what the user does
    TInputValue after;                    // the value the window then sends
};

// The one pointer is passed twice and converts to both bases, so T must be a QWidget as well as a
// TDriveInput. Keeping both lets the test check that input_widget() leads back to the same
// control.
template <class T>
InputCase input_case(const char* name, T* control, TInputValue shown, std::function<void()> user, TInputValue after)
{
    return {name, control, control, std::move(shown), std::move(user), std::move(after)};
}

// Goes through one list in stages: fresh, shown in step, changed by the user one at a time, then
// all marked and cleared together. Each stage relies on the one before having left no control
// changed.
TEST(DriveInput, EveryControlOfAWindowIsShownComparedReadAndMarkedAlike)
{
    ScriptedBoxes boxes;
    // The controls are created without a parent; the FocusWindow further down takes them over, so
    // nothing here deletes them.
    auto* check = new TUpdateCheckbox(QStringLiteral("check"));
    auto* radio = new TUpdateRadioButton(QStringLiteral("radio"));
    auto* group = new TUpdateRadioGroup(QStringLiteral("group"));
    group->set_Items({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto* combo = new TUpdateCombobox;
    combo->addItems({QStringLiteral("KTY 82"), QStringLiteral("PTC"), QStringLiteral("none")});
    auto* bar = new TUpdateScrollbar;
    auto* spin = new TUpdateSpinEdit;
    // The limits must leave room for the values in the table: 5 and the step to 6 here, 12.5 and
    // 20 for the scroll number.
    spin->set_MinValue(0);
    spin->set_MaxValue(100);
    auto* speed = new TUpdateSpeedButton;
    speed->setCheckable(true);
    auto* edit = new TUpdateEdit;
    auto* scroll = new Tscrollnumber;
    scroll->set_MinValue(0);
    scroll->set_MaxValue(100);
    auto* in32 = new TInput32;
    auto* in32i = new TInput32i;
    auto* inbox = new TInbox;
    // Without decimals the box is expected to give whole numbers, 1234 and then 99. The comparison
    // is by kind too, so a real 99.0 would not match.
    inbox->set_Decimals(0);
    inbox->set_limits(-100000, 100000);
    inbox->set_int_limits(-100000, 100000);

    // The shown value and the value after must differ, or the user's action would be no change:
    // the scroll bar goes from 40 by a single step to 41, the combo box from index 1 to 2. The
    // numeric edits expect 20.0 and not 20, because they deliver reals even for a whole entry.
    const InputCase cases[] = {
        input_case("check box", check, 1, [&] { check->click(); }, 0),
        input_case("radio button", radio, 0, [&] { radio->click(); }, 1),
        input_case("radio group", group, 2, [&] { group->button(0)->click(); }, 0),
        input_case("combo box", combo, 1, [&] { combo->setCurrentIndex(2); }, 2),
        input_case("scroll bar", bar, 40, [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 41),
        input_case("spin edit", spin, 5, [&] { spin->stepBy(1); }, 6),
        input_case("speed button", speed, 0, [&] { speed->click(); }, 1),
        input_case("edit", edit, "abc", [&] { type_and_enter(edit, "xyz"); }, "xyz"),
        input_case("scroll number", scroll, 12.5, [&] { type_and_enter(scroll, "20"); }, 20.0),
        input_case("32-bit edit", in32, 12.5, [&] { type_and_enter(in32, "20"); }, 20.0),
        input_case("32-bit edit (outside kept)", in32i, 12.5, [&] { type_and_enter(in32i, "20"); }, 20.0),
        input_case("extended-precision edit", inbox, 1234, [&] { type_and_enter(inbox, "99"); }, 99),
    };
    // The window is shown and active before any input is simulated, so that typed keys and focus
    // behave as on screen.
    FocusWindow window({check, radio, group, combo, bar, spin, speed, edit, scroll, in32, in32i, inbox});

    TDriveInputs inputs;
    for (const InputCase& c : cases)
        inputs.push_back(c.input);
    // New controls count as changed until the window has synchronised them (the flag-only
    // edits and the numeric edits start in step).
    EXPECT_TRUE(any_changed(inputs));

    for (const InputCase& c : cases)
        c.input->show_in_step(c.shown);
    // A null pointer means that no input in the list counts as changed.
    EXPECT_EQ(first_changed(inputs), nullptr);
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input->drive_value(), c.shown);
        EXPECT_EQ(c.input->input_widget(), c.widget);
    }

    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.user_changes();
        // first_changed searches from the front, so this holds only while the earlier controls are
        // clear. It also catches an action that disturbs a control further up the list.
        EXPECT_EQ(first_changed(inputs), c.input);
        EXPECT_EQ(c.input->drive_value(), c.after);
        // Needed for the next round: a mark left here would make first_changed return this control
        // again.
        c.input->clear_changed();
        EXPECT_FALSE(c.input->changed());
    }

    // Marked as to be sent, each by its own rule, until the window clears the marks.
    for (const InputCase& c : cases)
        c.input->set_changed(true);
    // Read in a loop of its own, after all marks are set, so that a control losing its mark when
    // another is marked would be noticed.
    for (const InputCase& c : cases)
        EXPECT_TRUE(c.input->changed()) << c.name;
    clear_changes(inputs);
    EXPECT_FALSE(any_changed(inputs));
    EXPECT_TRUE(boxes.all_consumed());
}

// Sets through one spelling and reads through the other, in both directions, so a class that kept
// two separate flags would fail. The check box writes is_changed, the TInbox is_Changed with a
// capital C.
TEST(DriveInput, TheDialogsSpellingsForwardToTheInterface)
{
    TUpdateCheckbox check;
    check.set_is_changed(false);
    EXPECT_FALSE(check.changed());
    check.set_changed(true);
    EXPECT_TRUE(check.is_changed());

    TInbox inbox;
    inbox.set_is_Changed(true);
    EXPECT_TRUE(inbox.changed());
    inbox.set_changed(false);
    EXPECT_FALSE(inbox.is_Changed());
}

TEST(DriveInput, ComboBoxShowsATextValueByFindingItsItem)
{
    TUpdateCombobox combo;
    combo.addItems({QStringLiteral("KTY 82"), QStringLiteral("PTC")});
    // "PTC" is the second item, hence index 1; this also becomes the value later changes are
    // measured against.
    combo.show_in_step(QStringLiteral("PTC"));
    EXPECT_EQ(combo.currentIndex(), 1);
    // A list that cannot be edited has no place for an unknown text, so the selection stays at 1
    // and the box still counts as unchanged.
    combo.show_drive_value(QStringLiteral("unknown"));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(combo.changed());
    combo.setEditable(true);
    // Once editable, the box takes a text that is not among its items. show_drive_value does not
    // bring it into step as show_in_step does, so the difference from "PTC" counts as a change.
    combo.show_drive_value(QStringLiteral("KTY 84"));
    EXPECT_EQ(combo.currentText(), "KTY 84");
    EXPECT_TRUE(combo.changed());
}

TEST(InputValue, ConvertsBetweenWholeNumbersRealsAndTexts)
{
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values out
    // of range stop at the limit: 2 to the power of 40 fits 64 bits but becomes INT_MAX as an int,
    // and 1e30 exceeds both. Blanks around a number are ignored when it is converted but kept in
    // the text, and a text that is no number counts as 0.
    const struct {
        TInputValue value;
        std::int64_t whole;
        int small;
        double real;
        QString text;
    } cases[] = {
        {TInputValue(42), 42, 42, 42.0, "42"},
        {TInputValue(true), 1, 1, 1.0, "1"},
        {TInputValue(std::int64_t{1} << 40), std::int64_t{1} << 40, INT_MAX, 1099511627776.0, "1099511627776"},
        {TInputValue(-(std::int64_t{1} << 40)), -(std::int64_t{1} << 40), INT_MIN, -1099511627776.0,
         "-1099511627776"},
        {TInputValue(2.5), 2, 2, 2.5, "2.5"},
        {TInputValue(3.5), 4, 4, 3.5, "3.5"},
        {TInputValue(-2.5), -2, -2, -2.5, "-2.5"},
        {TInputValue(0.1), 0, 0, 0.1, "0.1"},
        {TInputValue(1e30), std::numeric_limits<std::int64_t>::max(), INT_MAX, 1e30, "1e+30"},
        {TInputValue(" 7 "), 7, 7, 7.0, " 7 "},
        {TInputValue("2.5"), 2, 2, 2.5, "2.5"},
        {TInputValue("x"), 0, 0, 0.0, "x"},
    };
    for (const auto& c : cases) {
        // The text differs from row to row, so it names the failing one.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.value.to_int64(), c.whole);
        EXPECT_EQ(c.value.to_int(), c.small);
        EXPECT_DOUBLE_EQ(c.value.to_real(), c.real);
        EXPECT_EQ(c.value.to_text(), c.text);
    }
    EXPECT_TRUE(TInputValue(1).is_integer());
    EXPECT_TRUE(TInputValue(1.0f).is_real());
    EXPECT_TRUE(TInputValue("1").is_text());
    // The kind counts: a whole 1 is not the real 1.0 a window compares it with.
    EXPECT_NE(TInputValue(1), TInputValue(1.0));
    // As the kind counts in comparisons, this also fixes that a default value is a whole number,
    // not a real or an empty text.
    EXPECT_EQ(TInputValue(), TInputValue(0));
}

}  // namespace
}  // namespace tvx::test
