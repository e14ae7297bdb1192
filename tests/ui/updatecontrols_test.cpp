// The change-tracking controls on real widgets: the change flag after user actions and after
// the program writes it.
#include "ui/updatecontrols.h"

#include "controls_testutil.h"
#include "support/testsupport.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QStyleOptionSlider>

namespace tvx {
namespace {

using test::FocusWindow;

// ---- check box and radio button ----

TEST(UpdateCheckbox, TracksTheTickAgainstTheRememberedState)
{
    auto* cb = new TUpdateCheckbox(QStringLiteral("Brake"));
    FocusWindow win(cb);
    EXPECT_TRUE(cb->is_changed()) << "a new control reads as changed";
    // Writing false remembers the present state as the one in step with the drive. From then on
    // is_changed compares the control with it and does not count user actions, so toggling twice
    // ends unchanged.
    cb->set_is_changed(false);
    EXPECT_FALSE(cb->is_changed());
    QTest::keyClick(cb, Qt::Key_Space);
    EXPECT_TRUE(cb->isChecked());
    EXPECT_TRUE(cb->is_changed());
    QTest::keyClick(cb, Qt::Key_Space);
    EXPECT_FALSE(cb->is_changed()) << "toggled back to the synchronised state";
}

TEST(UpdateCheckbox, WriteTrueThenOneToggleReadsUnchanged)
{
    auto* cb = new TUpdateCheckbox(QStringLiteral("Brake"));
    FocusWindow win(cb);
    cb->setChecked(true);
    // The box is ticked and remembers ticked. Writing true then makes it remember unticked, so it
    // reads as changed although nobody touched it.
    cb->set_is_changed(false);
    cb->set_is_changed(true);
    EXPECT_TRUE(cb->is_changed());
    // A point near the left edge hits the indicator. A stretched box can be much wider than its
    // caption, and a click on its centre would then miss.
    QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(5, cb->height() / 2));
    EXPECT_FALSE(cb->isChecked());
    EXPECT_FALSE(cb->is_changed()) << "the user set exactly the remembered opposite";
}

TEST(UpdateCheckbox, WordWrapBreaksLongCaptions)
{
    auto* cb = new TUpdateCheckbox(QStringLiteral("Switch the holding brake off when the output stage is disabled"));
    FocusWindow win(cb);
    EXPECT_FALSE(cb->WordWrap());
    cb->set_WordWrap(true);
    EXPECT_TRUE(cb->WordWrap());
    EXPECT_TRUE(cb->hasHeightForWidth());
    // At 90 pixels this caption needs several lines, at 2000 just one, so equal heights would mean
    // the caption is not wrapped.
    EXPECT_GT(cb->heightForWidth(90), cb->heightForWidth(2000)) << "a narrow box takes more lines";
    cb->resize(90, cb->heightForWidth(90));
    const QImage wrapped = cb->grab().toImage();
    ASSERT_FALSE(wrapped.isNull());
    // Some text is drawn below the first line.
    bool ink_below = false;
    // The bottom right corner serves as background, as the caption is drawn from the left and its
    // last line seldom fills the width.
    const QColor background = wrapped.pixelColor(wrapped.width() - 1, wrapped.height() - 1);
    // Looks just at the lowest third of the picture, where a caption drawn on the first line alone
    // leaves no ink. Both loops end at the first pixel that differs.
    for (int y = wrapped.height() * 2 / 3; y < wrapped.height() && !ink_below; ++y)
        for (int x = 0; x < wrapped.width() && !ink_below; ++x)
            ink_below = wrapped.pixelColor(x, y) != background;
    EXPECT_TRUE(ink_below);
    cb->set_WordWrap(false);
    EXPECT_FALSE(cb->hasHeightForWidth());
}

TEST(UpdateRadioButton, TracksItsOwnCheckedState)
{
    auto* a = new TUpdateRadioButton(QStringLiteral("rotary"));
    auto* b = new TUpdateRadioButton(QStringLiteral("linear"));
    FocusWindow win({a, b});
    EXPECT_TRUE(a->is_changed()) << "a new control reads as changed";
    // A new button is unchecked and remembers checked, so checking it brings it to the remembered
    // state.
    a->setChecked(true);
    EXPECT_FALSE(a->is_changed()) << "the constructor remembered the opposite of unchecked";
    // Now the first button remembers checked and the second unchecked. One click on the second
    // changes both, because Qt unchecks the neighbour, and a click back on the first restores
    // both.
    a->set_is_changed(false);
    b->set_is_changed(false);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(a->is_changed()) << "unchecked by its neighbour";
    EXPECT_TRUE(b->is_changed());
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, a->height() / 2));
    EXPECT_FALSE(a->is_changed());
    EXPECT_FALSE(b->is_changed());
}

// A set of options with another set in a box inside the same parent (a mode and, below it, the
// sources of one mode): clicking or pressing Space on the checked option leaves it checked and
// unchanged, whichever option of the inner set is checked.
TEST(UpdateRadioButton, TheCheckedOptionStaysCheckedBesideANestedSet)
{
    // Qt makes radio buttons exclusive among those with the same parent. The outer pair and the
    // pair inside the inner box are therefore two sets, each with its own checked option, though
    // one box lies within the other.
    auto* outer = new QGroupBox(QStringLiteral("Mode"));
    auto* ol = new QVBoxLayout(outer);
    auto* torque = new TUpdateRadioButton(QStringLiteral("torque"), outer);
    auto* position = new TUpdateRadioButton(QStringLiteral("position"), outer);
    auto* inner = new QGroupBox(QStringLiteral("Source"), outer);
    auto* il = new QVBoxLayout(inner);
    auto* sets = new TUpdateRadioButton(QStringLiteral("sets"), inner);
    auto* course = new TUpdateRadioButton(QStringLiteral("course"), inner);
    // The casts give the initializer list one common element type.
    for (QWidget* w : {static_cast<QWidget*>(torque), static_cast<QWidget*>(position), static_cast<QWidget*>(inner)})
        ol->addWidget(w);
    il->addWidget(sets);
    il->addWidget(course);
    FocusWindow win(outer);
    position->setChecked(true);
    course->setChecked(true);
    const std::vector<TUpdateRadioButton*> all{torque, position, sets, course};
    // Both sets are written as in step, so a later change flag can come just from the clicks and
    // keys that follow.
    for (TUpdateRadioButton* r : all)
        r->set_is_changed(false);
    // Gives the checked states in the order torque, position, sets, course, so one comparison
    // covers both sets and shows a side effect on the other one.
    const auto states = [&] {
        std::vector<bool> v;
        for (TUpdateRadioButton* r : all)
            v.push_back(r->isChecked());
        return v;
    };
    // Qt does not uncheck an exclusive button that is clicked again, and the control must keep to
    // that with a second set nearby. A change flag here would send a value that is the same as
    // before.
    QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(5, position->height() / 2));
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true})) << "clicked again";
    FocusWindow::focus(position);
    QTest::keyClick(position, Qt::Key_Space);
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true})) << "Space";
    for (TUpdateRadioButton* r : all)
        EXPECT_FALSE(r->is_changed()) << r->text().toStdString();
    // Another option of either set takes over from its own set's option only.
    QTest::mouseClick(sets, Qt::LeftButton, {}, QPoint(5, sets->height() / 2));
    // The inner choice moves from course to sets while position stays checked; the click on torque
    // below then moves the outer choice and leaves sets alone.
    EXPECT_EQ(states(), (std::vector<bool>{false, true, true, false}));
    QTest::mouseClick(torque, Qt::LeftButton, {}, QPoint(5, torque->height() / 2));
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false}));
}

// ---- radio group ----

TEST(UpdateRadioGroup, WriteTrueRemembersTheIndexBelow)
{
    auto* g = new TUpdateRadioGroup(QStringLiteral("Mode"));
    g->set_Items({QStringLiteral("torque"), QStringLiteral("speed"), QStringLiteral("position")});
    FocusWindow win(g);
    // Watches from before the writes by the program. The count of 1 further down therefore also
    // shows that set_ItemIndex does not emit itemClicked.
    QSignalSpy clicked(g, &TUpdateRadioGroup::itemClicked);
    g->set_ItemIndex(0);
    // Writing true remembers the index minus one. From item 0 that is -1, the same value as for no
    // choice, so clearing the choice afterwards reads as unchanged.
    g->set_is_changed(true);
    EXPECT_TRUE(g->is_changed()) << "remembers -1";
    g->set_ItemIndex(-1);
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_FALSE(g->is_changed()) << "-1 is the remembered index";
    g->set_ItemIndex(0);
    // Remembers 0, so the click on item 2 reads as changed and the click back on item 0 as
    // unchanged.
    g->set_is_changed(false);
    QTest::mouseClick(g->button(2), Qt::LeftButton, {}, QPoint(5, g->button(2)->height() / 2));
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_TRUE(g->is_changed());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    QTest::mouseClick(g->button(0), Qt::LeftButton, {}, QPoint(5, g->button(0)->height() / 2));
    EXPECT_FALSE(g->is_changed());
}

// Clicking or pressing Space on the item already chosen chooses nothing: no itemClicked; a
// click on another item, or an arrow key moving to it, tells it once.
TEST(UpdateRadioGroup, OnlyANewChoiceIsTold)
{
    auto* g = new TUpdateRadioGroup(QStringLiteral("Time"));
    g->set_Items({QStringLiteral("s"), QStringLiteral("min")});
    FocusWindow win(g);
    g->set_ItemIndex(0);
    // Created after the choice was set, so just the user's actions below are counted.
    QSignalSpy told(g, &TUpdateRadioGroup::itemClicked);
    QRadioButton* s = g->button(0);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, s->height() / 2));
    FocusWindow::focus(s);
    QTest::keyClick(s, Qt::Key_Space);
    EXPECT_EQ(told.count(), 0);
    EXPECT_EQ(g->ItemIndex(), 0);
    // An arrow key moves the focus to the next radio button and checks it, which is a new choice
    // just as a click on it would be.
    QTest::keyClick(s, Qt::Key_Down);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toInt(), 1);
    QRadioButton* m = g->button(1);
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(5, m->height() / 2));
    EXPECT_EQ(told.count(), 1) << "min was chosen already";
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, s->height() / 2));
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told.at(1).at(0).toInt(), 0);
}

TEST(UpdateRadioGroup, ItemsAndColumns)
{
    TUpdateRadioGroup g;
    EXPECT_EQ(g.ItemIndex(), -1);
    // With -2 remembered, even the state without a choice, -1, differs, so a group not yet written
    // is reported as changed.
    EXPECT_TRUE(g.is_changed()) << "a new group remembers -2";
    g.set_Items({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    g.set_ItemIndex(3);
    g.set_Columns(2);
    EXPECT_EQ(g.ItemIndex(), 3) << "a new arrangement keeps the choice";
    // Index 3 has no item among the two that are left, so the choice moves to index 1.
    g.set_Items({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(g.ItemIndex(), 1) << "an index past the items moves to the last";
    // An index written past the end is not moved to the last item, unlike one that falls outside
    // because the items were replaced; it clears the choice.
    g.set_ItemIndex(7);
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_EQ(g.button(2), nullptr);
}

// ---- combo box ----

TEST(UpdateCombobox, ComparesTheShownText)
{
    auto* c = new TUpdateCombobox;
    c->addItems({QStringLiteral("PTC"), QStringLiteral("KTY 82"), QStringLiteral("KTY 84")});
    FocusWindow win(c);
    c->setCurrentIndex(1);
    // Writing true remembers a text that is not among the items, so no selection in this list can
    // make the box read as unchanged before false is written.
    c->set_is_changed(true);
    EXPECT_TRUE(c->is_changed()) << "remembers \"KTY 82*\"";
    c->set_is_changed(false);
    EXPECT_FALSE(c->is_changed());
    // The arrow keys change the selection of a closed box directly, without opening its list.
    QTest::keyClick(c, Qt::Key_Down);
    EXPECT_EQ(c->currentText(), QStringLiteral("KTY 84"));
    EXPECT_TRUE(c->is_changed());
    QTest::keyClick(c, Qt::Key_Up);
    EXPECT_EQ(c->currentText(), QStringLiteral("KTY 82"));
    EXPECT_FALSE(c->is_changed());
}

TEST(UpdateCombobox, EditableBoxComparesTypedText)
{
    auto* c = new TUpdateCombobox;
    c->setEditable(true);
    c->addItems({QStringLiteral("10"), QStringLiteral("20")});
    FocusWindow win(c);
    c->set_is_changed(false);
    c->lineEdit()->selectAll();
    // The comparison uses the text shown, so typed characters count at once, without Enter. The
    // spin edit below is different: there typed digits are no value yet.
    QTest::keyClicks(c->lineEdit(), QStringLiteral("15"));
    EXPECT_TRUE(c->is_changed());
    c->set_is_changed(false);
    EXPECT_FALSE(c->is_changed());
}

// ---- scroll bar ----

TEST(UpdateScrollbar, WriteTrueStepsAwayFromTheMaximum)
{
    struct Case {
        int position;
        int in_step_at;  // the position written false before the write of true
        int user_move;   // arrow steps that make the control read unchanged again
    };
    // Traced: in step at 100 and written true at 100 remembers 99, reached by one step down. In
    // step at 40 remembers 41, one step up. In step at 30 and then moved to 100 remembers 101,
    // which the bar cannot reach.
    const Case cases[] = {
        {100, 100, -1},  // at Max, in step: remembers Max - 1
        {40, 40, +1},    // below Max: remembers Position + 1
        {100, 30, +1},   // remembered S below Max: Position + 1 even at Max (cannot be reached)
    };
    for (const Case& c : cases) {
        auto* bar = new TUpdateScrollbar;
        FocusWindow win(bar);
        EXPECT_TRUE(bar->is_changed());
        // The order matters: the first write of false fixes the old remembered position, and the
        // write of true compares that one with the maximum to choose the direction.
        bar->setValue(c.in_step_at);
        bar->set_is_changed(false);
        bar->setValue(c.position);
        bar->set_is_changed(true);
        EXPECT_TRUE(bar->is_changed()) << c.position;
        // Does the same as one press of an arrow, without depending on where the style draws it.
        bar->triggerAction(c.user_move > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        // For the third case 100 + 1 lies past the maximum, so the bar stays at 100 and goes on
        // reading as changed.
        if (c.position + c.user_move <= bar->maximum()) {
            EXPECT_FALSE(bar->is_changed()) << c.position << " moved to " << bar->value();
        } else {
            EXPECT_TRUE(bar->is_changed()) << "the remembered position lies beyond the bar";
        }
    }
}

// The keyboard reaches the bar from the control before it, and the arrow keys move it.
TEST(UpdateScrollbar, TabReachesItAndArrowKeysMoveIt)
{
    auto* before = new QLineEdit;
    auto* bar = new TUpdateScrollbar;
    FocusWindow win({before, bar});
    bar->setValue(10);
    bar->set_is_changed(false);
    // A plain QScrollBar takes no keyboard focus, so Tab gets there only because the control sets
    // a focus policy of its own.
    FocusWindow::focus(before);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->value(), 11);
    EXPECT_TRUE(bar->is_changed());
}

TEST(UpdateScrollbar, ArrowClickMarksChange)
{
    auto* bar = new TUpdateScrollbar;
    FocusWindow win(bar);
    bar->setValue(10);
    bar->set_is_changed(false);
    // The option is filled by hand because initStyleOption is protected. It has to match the real
    // bar, as the style works out the place of the arrow from these values.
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
    const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar);
    // One click on the arrow adds a single step, 10 to 11, and 11 differs from the remembered 10.
    QTest::mouseClick(bar, Qt::LeftButton, {}, add.center());
    EXPECT_EQ(bar->value(), 11);
    EXPECT_TRUE(bar->is_changed());
}

// ---- spin edit ----

TEST(UpdateSpinEdit, WriteTrueRemembersThePreviousValueMinusOne)
{
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    s->set_Value(5);
    s->set_is_changed(false);
    // The remembered value goes from 5 to 4, so one step down brings the control to exactly that
    // value and it reads as unchanged.
    s->set_is_changed(true);
    EXPECT_TRUE(s->is_changed()) << "remembers 4";
    QTest::keyClick(s, Qt::Key_Down);
    EXPECT_EQ(s->Value(), 4);
    EXPECT_FALSE(s->is_changed());
    s->set_Value(5);
    s->set_is_changed(false);
    s->set_is_changed(true);
    // The second write takes one from the remembered value again, 5 to 4 to 3. It does not start
    // from the value shown, which would leave 4.
    s->set_is_changed(true);
    s->set_Value(3);
    EXPECT_FALSE(s->is_changed()) << "two writes of true remember 3";
}

TEST(UpdateSpinEdit, UserValueEqualToTheRememberedReadsUnchanged)
{
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    s->set_Value(5);
    s->set_is_changed(false);
    FocusWindow::focus(s);
    s->selectAll();
    QTest::keyClicks(s, QStringLiteral("4"));
    QTest::keyClick(s, Qt::Key_Return);
    EXPECT_EQ(s->Value(), 4);
    EXPECT_TRUE(s->is_changed());
    // The user's 4 is compared with the remembered 5 until this write lowers the remembered value
    // to 4. The two are then equal, so writing true turns the flag off here.
    s->set_is_changed(true);
    EXPECT_FALSE(s->is_changed()) << "the user had already set the value minus one";
}

TEST(UpdateSpinEdit, ValueChecked)
{
    struct Case {
        // The last member is the expected result: what Value_Checked returns in the first table,
        // what Value holds after set_Value_Checked in the second.
        int min, max, value, read;
    };
    // Both limits 0 mean no limits for set_Value, but Value_Checked takes them literally: 5 and -7
    // both read as 0.
    const Case reads[] = {
        {10, 20, 25, 20}, {10, 20, 3, 10}, {10, 20, 15, 15}, {0, 0, 5, 0}, {0, 0, -7, 0},
    };
    for (const Case& c : reads) {
        TUpdateSpinEdit s;
        s.set_Value(c.value);  // before the limits, so it may lie outside them
        s.set_MinValue(c.min);
        s.set_MaxValue(c.max);
        // Setting the limits later does not move a value already stored. Value gives it as it is,
        // 25, and Value_Checked limits the result to 20 without storing it.
        EXPECT_EQ(s.Value(), c.value);
        EXPECT_EQ(s.Value_Checked(), c.read) << c.min << ".." << c.max << " value " << c.value;
    }
    const Case writes[] = {{10, 20, 25, 20}, {10, 20, 3, 10}, {0, 0, 9, 0}};
    for (const Case& c : writes) {
        TUpdateSpinEdit s;
        s.set_MinValue(c.min);
        s.set_MaxValue(c.max);
        // Here the limits are set first and the value is limited before it is stored, so Value
        // itself reads 20, 10 and 0.
        s.set_Value_Checked(c.value);
        EXPECT_EQ(s.Value(), c.read);
    }
}

TEST(UpdateSpinEdit, OwnLimitsApplyToWritesArrowsAndLeaving)
{
    test::ScriptedBoxes boxes;
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    s->set_Value(-50);
    EXPECT_EQ(s->Value(), -50) << "both limits 0: no limits";
    s->set_MinValue(0);
    s->set_MaxValue(10);
    // With limits set, a write by the program is limited silently to 10. A box appears just for
    // digits typed by the user.
    s->set_Value(12);
    EXPECT_EQ(s->Value(), 10);
    QTest::keyClick(s, Qt::Key_Up);
    EXPECT_EQ(s->Value(), 10);
    FocusWindow::focus(s);
    s->selectAll();
    QTest::keyClicks(s, QStringLiteral("99"));
    EXPECT_EQ(s->Value(), 10) << "typed digits are no value until Enter or leaving";
    boxes.expect(QStringLiteral("99 is not in range (0...10)! Limit to 10?"), mr_ok);
    // Leaving the field takes the typed digits, as Enter does. 99 lies above 10, so the question
    // comes first, and OK stores the limit.
    FocusWindow::tab_away(s);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(s->Value(), 10) << "taken on leaving, within the limits";
}

TEST(UpdateSpinEdit, TypedDigitsOutsideTheLimitsAskBeforeTheyAreAValue)
{
    test::ScriptedBoxes boxes;
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    // The object name is put before the message, so the user can tell which field is meant.
    s->setObjectName(QStringLiteral("usp_node"));
    s->set_MinValue(1);
    s->set_MaxValue(127);
    s->set_Value(5);
    s->set_is_changed(false);
    bool changed_while_asked = true;
    // Runs while the box is open. It stores false only if the flag is still clear and the digits
    // are still pending, which means nothing was taken over before the answer.
    boxes.on_show = [&](const MessageRequest&) { changed_while_asked = s->is_changed() || !s->entry_pending(); };
    struct Case {
        const char* typed;
        int answer;
        Qt::Key key;
        int value;
    };
    // The rows share one control, so each starts from the value the last one left. Abort keeps
    // that value: 5 in the first row, 1 in the last. OK takes the nearer limit: 127 for 128, 1 for
    // 0.
    const Case cases[] = {{"128", mr_abort, Qt::Key_Return, 5},
                          {"128", mr_ok, Qt::Key_Return, 127},
                          {"0", mr_ok, Qt::Key_Up, 1},  // a step waits for the answer
                          {"200", mr_abort, Qt::Key_Down, 1}};
    for (const Case& c : cases) {
        s->set_is_changed(false);
        FocusWindow::focus(s);
        s->selectAll();
        QTest::keyClicks(s, QString::fromLatin1(c.typed));
        boxes.expect(QStringLiteral("usp_node: %1 is not in range").arg(QLatin1String(c.typed)), c.answer);
        // Set to true again so that a row in which no box appears fails and does not pass on the
        // result of the row before.
        changed_while_asked = true;
        QTest::keyClick(s, c.key);
        EXPECT_TRUE(boxes.all_consumed()) << c.typed;
        EXPECT_FALSE(changed_while_asked) << c.typed << ": no value before the answer";
        EXPECT_EQ(s->Value(), c.value) << c.typed;
        // Rejected or limited digits must not stay on show; after the answer the text is the value
        // again.
        EXPECT_EQ(s->text(), QString::number(c.value)) << c.typed;
    }
}

TEST(UpdateSpinEdit, AStepStartsFromTheDigitsShownTypedOrNot)
{
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    s->set_MinValue(2);
    s->set_MaxValue(128);
    s->setSingleStep(2);
    s->set_Value(8);
    s->set_is_changed(false);
    FocusWindow::focus(s);
    s->selectAll();
    QTest::keyClicks(s, QStringLiteral("16"));
    // The typed 16 is taken first and the step of 2 added to it, giving 18. Starting from the old
    // value would give 10 and lose the entry.
    QTest::keyClick(s, Qt::Key_Up);
    EXPECT_EQ(s->Value(), 18);
    EXPECT_TRUE(s->is_changed());
    QTest::keyClick(s, Qt::Key_Down);
    EXPECT_EQ(s->Value(), 16) << "untyped: from the value";
    s->selectAll();
    QTest::keyClicks(s, QStringLiteral("40"));
    // Gives up the typed 40 without asking. The value was not touched by it, so there is nothing
    // to restore but the text.
    s->drop_entry();
    EXPECT_EQ(s->text(), QStringLiteral("16")) << "dropped digits show the value again";
    EXPECT_FALSE(s->entry_pending());
}

TEST(UpdateSpinEdit, TypedDigitsBecomeTheValueOnEnterOnly)
{
    auto* s = new TUpdateSpinEdit;
    FocusWindow win(s);
    s->set_MinValue(2);
    s->set_MaxValue(128);
    s->set_Value(8);
    s->set_is_changed(false);
    int signals_seen = 0;
    QObject::connect(s, &QSpinBox::valueChanged, s, [&] { ++signals_seen; });
    FocusWindow::focus(s);
    s->selectAll();
    // 1 lies below the minimum of 2. A box that checked on each key would correct or refuse it,
    // and 12 could not be typed.
    QTest::keyClick(s, Qt::Key_1);
    EXPECT_EQ(s->Value(), 8) << "\"1\" on the way to 12 is no value";
    EXPECT_FALSE(s->is_changed());
    EXPECT_TRUE(s->entry_pending());
    QTest::keyClick(s, Qt::Key_2);
    EXPECT_EQ(s->text(), QStringLiteral("12")) << "the box does not rewrite the text while typing";
    // Handlers of valueChanged would otherwise act on the half-typed number.
    EXPECT_EQ(signals_seen, 0);
    QTest::keyClick(s, Qt::Key_Return);
    EXPECT_EQ(s->Value(), 12);
    EXPECT_TRUE(s->is_changed());
    EXPECT_FALSE(s->entry_pending());
    // Enter takes 12 in one go, so listeners hear of a single change from 8 to 12.
    EXPECT_EQ(signals_seen, 1);
}

// ---- speed button ----

TEST(UpdateSpeedButton, ClickSetsTheFlagBeforeTheHandlersRun)
{
    auto* b = new TUpdateSpeedButton;
    FocusWindow win(b);
    EXPECT_TRUE(b->is_changed());
    b->set_is_changed(false);
    bool seen = false;
    // Reads the flag from inside a clicked handler, since a handler that looks for changed
    // controls must already find this one set.
    QObject::connect(b, &QAbstractButton::clicked, b, [&] { seen = b->is_changed(); });
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(b->is_changed());
    b->set_is_changed(false);
    EXPECT_FALSE(b->is_changed());
}

// ---- edit ----

TEST(UpdateEdit, ConfirmingAndLeaving)
{
    enum class Start { set_by_program, never_set };
    enum class End { enter, tab, line_feed };
    struct Case {
        const char* name;
        // A field the program never wrote has no text in step with the drive, and that changes
        // what leaving it untouched means.
        Start start;
        QString keys;             // typed text
        Qt::Key extra_key;        // a further key before the end (0: none)
        End end;
        // Bold marks a text that was set by the program or confirmed with Enter. The flag and the
        // bold type are separate: typed and left with Tab gives changed and not bold.
        bool changed;
        bool bold;
        QString text;
    };
    // Leaving a field that is bold changes nothing; leaving one that is not bold sets the flag.
    // That is why the untouched field never written ends as changed, and why a mere arrow key,
    // which takes the bold away, has the same effect as typing.
    const Case cases[] = {
        {"typed and Enter", Start::set_by_program, QStringLiteral("12"), Qt::Key(0), End::enter, true, true, QStringLiteral("12")},
        {"typed and Ctrl+J", Start::set_by_program, QStringLiteral("12"), Qt::Key(0), End::line_feed, true, true, QStringLiteral("12")},
        {"typed and Tab", Start::set_by_program, QStringLiteral("12"), Qt::Key(0), End::tab, true, false, QStringLiteral("12")},
        {"set text, left untouched", Start::set_by_program, QString(), Qt::Key(0), End::tab, false, true, QStringLiteral("7")},
        {"never set, left untouched", Start::never_set, QString(), Qt::Key(0), End::tab, true, false, QString()},
        {"arrow key, left", Start::set_by_program, QString(), Qt::Key_Left, End::tab, true, false, QStringLiteral("7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* e = new TUpdateEdit;
        FocusWindow win(e);
        // Unlike the other controls here, a new edit reads as unchanged.
        EXPECT_FALSE(e->is_changed());
        EXPECT_FALSE(e->font().bold());
        if (c.start == Start::set_by_program) {
            e->set_text(QStringLiteral("7"));
            EXPECT_TRUE(e->font().bold());
        }
        FocusWindow::focus(e);
        if (!c.keys.isEmpty()) {
            // Selects the 7 so that the typed digits replace it and do not make 712 or 127.
            e->selectAll();
            QTest::keyClicks(e, c.keys);
            EXPECT_FALSE(e->font().bold()) << "typing is pending";
        }
        if (c.extra_key)
            QTest::keyClick(e, c.extra_key);
        switch (c.end) {
        case End::enter: QTest::keyClick(e, Qt::Key_Return); break;
        // Ctrl+J is the line feed character. It has to confirm like Enter and must not end up in
        // the text.
        case End::line_feed: QTest::keyClick(e, Qt::Key_J, Qt::ControlModifier); break;
        case End::tab: FocusWindow::tab_away(e); break;
        }
        EXPECT_EQ(e->is_changed(), c.changed);
        EXPECT_EQ(e->font().bold(), c.bold);
        EXPECT_EQ(e->text(), c.text) << "no line break enters the text";
        e->set_is_changed(false);
        EXPECT_FALSE(e->is_changed());
    }
}

TEST(UpdateEdit, DroppedTextDoesNotSlipPastTheChangeFlag)
{
    auto* e = new TUpdateEdit;
    FocusWindow win(e);
    e->set_text(QStringLiteral("7"));
    // A drop changes the text without a key press, so the handling of typed keys would not notice
    // it. The edit refuses it, and both text and flag stay as they were.
    test::drop_text(e, QStringLiteral("12"));
    EXPECT_EQ(e->text(), QStringLiteral("7")) << "a changed text would show bold as if in step";
    EXPECT_FALSE(e->is_changed());
}

TEST(UpdateEdit, EnterDoesNotReachTheDefaultButton)
{
    auto* e = new TUpdateEdit;
    FocusWindow win(e);
    FocusWindow::focus(e);
    // Built by hand because keyClick does not give back the event. An ignored Return would go on
    // to the parent, where a dialog presses its default button, so the edit has to accept it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(e, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_TRUE(e->is_changed());
    EXPECT_FALSE(e->Version().isEmpty());
}

}  // namespace
}  // namespace tvx
