// Stop controls and presses a box interrupted, on every kind of numeric input, in drive windows
// inside a main window's MDI area, through real mouse clicks and keys (the focus comes into an
// input by the user's click):
//   - an entry beyond the input's range typed without Return, then the Stop pressed by the
//     mouse (in the same window or another one) or by its &-letter: the stop runs at once and no
//     range question comes up at all; the entry is dropped (the input shows its value from
//     before, nothing counts as changed);
//   - the same entry, then a start button or a button that acts on its press (a jog) pressed by
//     the mouse: the range question comes up, and whether it is answered by OK or Abort, and
//     whether the mouse was let go while it was up or not, nothing starts; the next click does;
//   - a switch that stops only while it is on (the controller enable): pressed while on it stops
//     first, pressed while off it is an ordinary control.
#include "core/glob.h"
#include "platform/boxcount.h"
#include "platform/messageservice.h"
#include "support/testsupport.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/scrollnumber.h"
#include "ui/stopcontrols.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace tvx::test {
namespace {

// The kinds of numeric input, each with the range 0..100 and the value 40.
enum class Kind { inbox, scrollnumber, input32, spinedit };
const Kind k_kinds[] = {Kind::inbox, Kind::scrollnumber, Kind::input32, Kind::spinedit};
const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::inbox: return "TInbox";
    case Kind::scrollnumber: return "Tscrollnumber";
    case Kind::input32: return "TInput32";
    case Kind::spinedit: return "TUpdateSpinEdit";
    }
    return "?";
}

QWidget* make_input(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::inbox: {
        auto* in = new TInbox(parent);
        in->set_limits(0, 100);
        in->set_Value(40);
        return in;
    }
    case Kind::scrollnumber: {
        auto* in = new Tscrollnumber(parent);
        in->set_Viewing(tType::Dezimal);
        in->set_MinValue(0);
        in->set_MaxValue(100);
        in->set_Value(40);
        return in;
    }
    case Kind::input32: {
        auto* in = new TInput32(parent);
        in->set_Viewing(tType::Dezimal);
        in->set_MinValue(0);
        in->set_MaxValue(100);
        in->set_Value(40);
        return in;
    }
    case Kind::spinedit: {
        auto* in = new TUpdateSpinEdit(parent);
        in->set_MinValue(0);
        in->set_MaxValue(100);
        in->set_Value(40);
        return in;
    }
    }
    return nullptr;
}

double value_of(QWidget* w)
{
    if (auto* in = qobject_cast<TInbox*>(w))
        return static_cast<double>(in->Value());
    if (auto* in = qobject_cast<Tscrollnumber*>(w))
        return in->Value();
    if (auto* in = qobject_cast<TInput32Base*>(w))
        return in->Value();
    if (auto* in = qobject_cast<TUpdateSpinEdit*>(w))
        return in->Value();
    return -1;
}

// A drive window with one input of each kind, a Stop, a Start (acts on its click), a Jog (acts
// on its press, as the operator's jog does) and a controller-enable switch that stops while on.
class StopForm : public tUpdateForm {
public:
    explicit StopForm(const QString& name)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        for (Kind k : k_kinds) {
            QWidget* in = make_input(k, this);
            in->setObjectName(QLatin1String(kind_name(k)));
            layout->addWidget(new QLabel(QLatin1String(kind_name(k)), this));
            layout->addWidget(in);
            inputs.push_back(in);
            clear_changed(in);
        }
        stop = new QPushButton(QStringLiteral("&Stop"), this);
        start = new QPushButton(QStringLiteral("S&tart"), this);
        jog = new QPushButton(QStringLiteral("&Jog"), this);
        enable = new QCheckBox(QStringLiteral("&Enable"), this);
        for (QWidget* w : std::initializer_list<QWidget*>{stop, start, jog, enable})
            layout->addWidget(w);
        make_stop_control(stop, [this] { stops << boxes_shown(); });
        make_stop_control(enable, [this] { stops << boxes_shown(); }, [this] { return enable->isChecked(); });
        connect(start, &QPushButton::clicked, this, [this] { ++starts; });
        connect(jog, &QPushButton::pressed, this, [this] { ++jogs; });
    }
    static void clear_changed(QWidget* in)
    {
        if (auto* d = dynamic_cast<TDriveInput*>(in))
            d->clear_changed();
    }
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override {}
    void set_strings() override {}

    std::vector<QWidget*> inputs;
    QPushButton* stop;
    QPushButton* start;
    QPushButton* jog;
    QCheckBox* enable;
    // The boxes shown before each stop ran.
    QList<std::uint64_t> stops;
    int starts = 0;
    int jogs = 0;
};

class StopControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g.tasklist = &tasks;
        set_glob(&g);
        main.resize(1200, 900);
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.show();
        tasks.set_mdi_area(area);
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        a = open(QStringLiteral("TStopA"));
        b = open(QStringLiteral("TStopB"));
    }
    void TearDown() override
    {
        tasks.close_all_but_main();
        while (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tasks.set_mdi_area(nullptr);
        set_glob(nullptr);
    }
    QPointer<StopForm> open(const QString& name)
    {
        auto* f = new StopForm(name);
        EXPECT_TRUE(tasks.melden(f, true, name));
        return f;
    }
    // The user clicks into the input and types an entry beyond its range, without Return.
    static void type_beyond(QWidget* in)
    {
        QTest::mouseClick(in, Qt::LeftButton);
        ASSERT_TRUE(in->hasFocus() || in->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("999"));
    }
    // The value from before, set by the program.
    static void reset(QWidget* in)
    {
        if (auto* d = dynamic_cast<TDriveInput*>(in))
            d->show_in_step(TInputValue(40));
    }
    // On the box and its text (the widget is as wide as the window).
    QPoint on_box() const { return QPoint(8, a->enable->height() / 2); }
    static bool dropped(QWidget* in)
    {
        auto* d = dynamic_cast<TDriveInput*>(in);
        return value_of(in) == 40 && d && !d->changed() && !d->entry_pending();
    }

    ScriptedBoxes boxes;
    TGlob g;
    TTaskList tasks;
    QMainWindow main;
    QMdiArea* area = nullptr;
    QPointer<StopForm> a, b;
};

TEST_F(StopControlsTest, AStopActsFirstAndDropsTheEntryByMouseInAnyWindowAndByItsLetter)
{
    enum Way { mouse_same, mouse_other, letter };
    const char* const way_name[] = {"the mouse in its window", "the mouse in another window", "its letter"};
    for (Kind kind : k_kinds)
        for (Way way : {mouse_same, mouse_other, letter}) {
            SCOPED_TRACE(std::string(kind_name(kind)) + ", Stop by " + way_name[way]);
            StopForm* typed_in = way == mouse_other ? b : a;
            QWidget* in = typed_in->inputs[static_cast<std::size_t>(kind)];
            type_beyond(in);
            const std::uint64_t boxes_before = boxes_shown();
            const qsizetype stops_before = a->stops.size();
            if (way == letter)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
            else
                QTest::mouseClick(a->stop, Qt::LeftButton);
            ASSERT_EQ(a->stops.size(), stops_before + 1) << "the stop did not run";
            EXPECT_EQ(a->stops.last(), boxes_before) << "a box came before the stop";
            EXPECT_EQ(boxes_shown(), boxes_before) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(dropped(in)) << "shows " << value_of(in);
            // Nothing of the entry comes later either, wherever the user goes on.
            QTest::mouseClick(typed_in->inputs[(static_cast<std::size_t>(kind) + 1) % 4], Qt::LeftButton);
            EXPECT_EQ(boxes_shown(), boxes_before);
            EXPECT_TRUE(dropped(in));
        }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(StopControlsTest, APressABoxInterruptedStartsNothingWhateverTheAnswer)
{
    for (Kind kind : k_kinds)
        for (int answer : {int(mr_ok), int(mr_abort)})
            for (bool let_go_in_box : {false, true})
                for (QPushButton* StopForm::*button : {&StopForm::start, &StopForm::jog}) {
                    QPushButton* pressed = a->*button;
                    SCOPED_TRACE(std::string(kind_name(kind)) + (answer == mr_ok ? ", OK" : ", Abort") +
                                 (let_go_in_box ? ", let go while the box is up, " : ", ") + pressed->text().toStdString());
                    QWidget* in = a->inputs[static_cast<std::size_t>(kind)];
                    type_beyond(in);
                    const int starts = a->starts, jogs = a->jogs;
                    boxes.expect(QStringLiteral("not in range"), answer);
                    boxes.on_show = [&](const MessageRequest&) {
                        if (let_go_in_box)
                            QTest::mouseRelease(pressed, Qt::LeftButton);
                    };
                    if (let_go_in_box)
                        QTest::mousePress(pressed, Qt::LeftButton);
                    else
                        QTest::mouseClick(pressed, Qt::LeftButton);
                    boxes.on_show = nullptr;
                    EXPECT_TRUE(boxes.all_consumed()) << "no range question";
                    EXPECT_EQ(a->starts, starts);
                    EXPECT_EQ(a->jogs, jogs);
                    EXPECT_FALSE(pressed->isDown()) << "drawn pressed";
                    EXPECT_EQ(value_of(in), answer == mr_ok ? 100 : 40);
                    // The next click is the user's own: it acts.
                    QTest::mouseClick(pressed, Qt::LeftButton);
                    EXPECT_EQ(a->starts + a->jogs, starts + jogs + 1);
                    reset(in);
                }
}

TEST_F(StopControlsTest, ASwitchStopsFirstOnlyWhileOn)
{
    QWidget* in = a->inputs[0];
    // Off: switching it on starts something, so a box that interrupts the press keeps it off.
    type_beyond(in);
    boxes.expect(QStringLiteral("not in range"), mr_abort);
    QTest::mouseClick(a->enable, Qt::LeftButton, Qt::NoModifier, on_box());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(a->enable->isChecked());
    EXPECT_TRUE(a->stops.isEmpty());
    QTest::mouseClick(a->enable, Qt::LeftButton, Qt::NoModifier, on_box());
    ASSERT_TRUE(a->enable->isChecked());
    // On: switching it off stops, before any question, and drops the entry.
    type_beyond(in);
    const std::uint64_t before = boxes_shown();
    QTest::mouseClick(a->enable, Qt::LeftButton, Qt::NoModifier, on_box());
    ASSERT_EQ(a->stops.size(), 1);
    EXPECT_EQ(boxes_shown(), before);
    EXPECT_FALSE(a->enable->isChecked());
    EXPECT_TRUE(dropped(in));
}

}  // namespace
}  // namespace tvx::test
