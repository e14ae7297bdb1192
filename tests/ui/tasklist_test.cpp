// The dialog framework: the step protocol of tUpdateForm, the task list and the idle pass,
// on real widgets, with the communication processor talking to the drive emulator.
#include "comm/commproc_testkit.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/idleloop.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace tvx::test {
namespace {

// A window whose steps the test writes: each tick records the window's name in a shared log
// and runs the step function, if any.
class ScriptForm : public tUpdateForm {
public:
    // The object name is the component name that preserve_set looks for, while task_exists and
    // close_task go by the task name. Without a log the steps are still counted.
    ScriptForm(const QString& component, QStringList* log) : m_log(log) { setObjectName(component); }

    // A return of 1 asks the list to take the window out and free it, 0 keeps it. An assigned
    // script replaces the default answer completely, so it has to look at close_request itself if
    // the window is to close.
    std::uint8_t ser_Update() override
    {
        if (m_log)
            *m_log << objectName();
        // Counted before the script runs, so a script sees steps == 1 on its first call.
        ++steps;
        if (step)
            return step(*this);
        // The default script gives way to a close request only in its idle step, prog_update with
        // what_ctr 0. In another state or in the middle of a sequence the request has to wait.
        if (state == prog_update && what_ctr == 0)
            return close_request ? 1 : 0;
        return 0;
    }
    void win_reset() override { ++resets; }
    void before_reset() override { ++before_resets; }
    void set_strings() override { ++captions; }

    // Left empty, the default answer of ser_Update applies. Lambdas stored here may hold
    // references to locals of the test, as long as no tick runs after those are gone.
    std::function<std::uint8_t(ScriptForm&)> step;
    int steps = 0;
    int resets = 0;
    int before_resets = 0;
    int captions = 0;

private:
    // Not owned and may be null. In the fixture it points to stepped.
    QStringList* m_log;
};

// deleteLater only posts an event, and a test body has no running event loop to deliver it. This
// delivers the pending deletions for all objects, so a QPointer checked afterwards tells whether
// its window was freed.
void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Joins a task list, its status label and a shared step log to the processor of the base fixture.
// Tests advance it by calling update_tasks themselves, one call per tick, so the order of steps is
// exact.
class TaskListTest : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        glob_obj.commproc = &proc;
        glob_obj.tasklist = &tasks;
        set_glob(&glob_obj);
        tasks.set_panel(&panel);
    }
    // Windows leave first and their pending deletions are flushed while glob_obj is still set, so
    // code that runs during their destruction still finds the processor and the list. Then the
    // global pointer is cleared and the base torn down.
    void TearDown() override
    {
        tasks.close_all_but_main();
        // close_all_but_main may leave the window at index 0. It is unregistered here so that the
        // list holds no form when the fixture is destroyed.
        if (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        flush_deletes();
        set_glob(nullptr);
        CommProcTest::TearDown();
    }

    // Registers a new window under a task name; the list owns it from then on.
    QPointer<ScriptForm> open(const QString& component, const QString& task)
    {
        // The result is a QPointer, which turns null when the list has the form deleted. Tests use
        // that to tell a window that was only taken off the list from one that is gone.
        auto* f = new ScriptForm(component, &stepped);
        f->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(tasks.melden(f, true, task));
        return f;
    }

    TGlob glob_obj;
    TTaskList tasks;
    QLabel panel;
    // Component names in the order in which their windows were stepped. Tests clear it when they
    // want to look at later ticks alone.
    QStringList stepped;
};

TEST_F(TaskListTest, OneStepPerTickInRegistrationOrderWithWrapAround)
{
    open("TTestbed", "testb");
    open("TMotSel", "MotSel");
    open("TIstAnzeige", "istanzeige.pas");
    for (int i = 0; i < 7; ++i)
        tasks.update_tasks();
    // The index starts at 0 and advances before each step.
    EXPECT_EQ(stepped, QStringList({"TMotSel", "TIstAnzeige", "TTestbed", "TMotSel", "TIstAnzeige", "TTestbed", "TMotSel"}));
    // Seven ticks visit 1, 2, 0, 1, 2, 0, 1, so the panel ends on index 1.
    EXPECT_EQ(panel.text(), "3 tasks: updating [1]");

    // An index outside the three entries, on either side and however far, leads to window 0 on the
    // next tick and not to an access outside the list.
    for (int bad : {-1, 3, 99}) {
        tasks.set_current(bad);
        stepped.clear();
        tasks.update_tasks();
        EXPECT_EQ(stepped, QStringList{"TTestbed"}) << bad;
    }
}

TEST_F(TaskListTest, NamesCompareInLowerCaseWithoutUnitSuffix)
{
    // The name is stored as "motsel", in lower case and without ".pas", and a name asked for is
    // brought to the same form before comparing. The comparison takes the whole name, so "motse"
    // finds nothing.
    auto f = open("TMotSel", "MotSel.pas");
    EXPECT_EQ(f->task_name, "motsel");
    EXPECT_TRUE(tasks.task_exists("motsel"));
    EXPECT_TRUE(tasks.task_exists("MOTSEL.PAS"));
    EXPECT_FALSE(tasks.task_exists("motse"));
    EXPECT_EQ(f->captions, 1);
    EXPECT_EQ(f->resets, 1);  // registration completes the reset of a new window
}

TEST_F(TaskListTest, EmptyListShowsNoTasks)
{
    // A tick on an empty list has no window to step or to count modulo, so it just writes the
    // panel.
    tasks.update_tasks();
    EXPECT_EQ(panel.text(), "no tasks!");
}

TEST_F(TaskListTest, DuplicateRegistrationFreesTheNewFormAndRaisesTheOld)
{
    QMdiArea area;
    tasks.set_mdi_area(&area);
    auto first = open("TMotSel", "motsel");
    auto other = open("TIstAnzeige", "istanzeige");
    // The second window is made active first. Otherwise the check at the end could pass although
    // the refused registration raised nothing.
    area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(other->parentWidget()));
    QPointer<ScriptForm> second = new ScriptForm("TMotSel", &stepped);
    // The name differs from the first one in case only and still counts as a duplicate. The list
    // takes over the refused form and frees it, so the caller must not delete it or go on using
    // it.
    EXPECT_FALSE(tasks.melden(second, true, "MOTSEL"));
    EXPECT_EQ(tasks.count(), 2);
    flush_deletes();
    EXPECT_TRUE(second.isNull());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(area.activeSubWindow(), first->parentWidget());
    // The area is a local and is destroyed before TearDown runs, so the list has to let go of it
    // here. The two windows still inside are its children and are destroyed with it.
    tasks.set_mdi_area(nullptr);
}

TEST_F(TaskListTest, RegisteredWindowsBecomeMdiChildrenButNotTheMainWindow)
{
    QMdiArea area;
    tasks.set_mdi_area(&area);
    auto* main_form = new ScriptForm("TTestbed", &stepped);
    // Set before registering, because registration is where the frame is given and a main window
    // must not get one.
    main_form->main_form = true;
    ASSERT_TRUE(tasks.melden(main_form, true, "testb"));
    auto f = open("TMotSel", "motsel");
    EXPECT_EQ(main_form->parentWidget(), nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(f->parentWidget()), nullptr);
    EXPECT_EQ(area.subWindowList().size(), 1);
    // The window shows inside its frame, not an empty frame.
    area.show();
    EXPECT_TRUE(f->isVisible());
    tasks.close_task("motsel");
    // The frame has to go together with its window; a frame left behind would still be counted in
    // subWindowList.
    flush_deletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
    tasks.set_mdi_area(nullptr);
    // The main window stands outside the area and is taken down by hand: unregistered first, so
    // that the list keeps no pointer to it, then deleted.
    tasks.melden(main_form, false, "testb");
    delete main_form;
}

// A window made without a frame (the command panel) stands in the area without border,
// caption bar or close box; the others get the usual frame.
TEST_F(TaskListTest, AFramelessWindowGetsAFramelessFrame)
{
    QMdiArea area;
    tasks.set_mdi_area(&area);
    auto* bare = new ScriptForm("TKommando", &stepped);
    // The flag has to be there before melden, which chooses the kind of frame from it.
    bare->setWindowFlags(bare->windowFlags() | Qt::FramelessWindowHint);
    ASSERT_TRUE(tasks.melden(bare, true, "kommand"));
    auto framed = open("TMotSel", "motsel");
    area.show();
    // Lets the pending show, layout and resize events run, so that the sizes compared below are
    // the final ones.
    QCoreApplication::processEvents();
    auto* bare_frame = qobject_cast<QMdiSubWindow*>(bare->parentWidget());
    auto* framed_frame = qobject_cast<QMdiSubWindow*>(framed->parentWidget());
    ASSERT_TRUE(bare_frame && framed_frame);
    EXPECT_TRUE(bare_frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(bare_frame->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The panel fills its frame: no border and no caption bar around it.
    EXPECT_EQ(bare_frame->size(), bare->size());
    EXPECT_FALSE(framed_frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The ordinary frame is taller than its window by at least the caption bar, which shows that
    // the equal sizes of the bare one are no accident of the style.
    EXPECT_GT(framed_frame->height(), framed->height());
    tasks.close_task("kommand");
    tasks.close_task("motsel");
    flush_deletes();
    tasks.set_mdi_area(nullptr);
}

// Whatever the opener did with the window before registering it (nothing, shown it as a
// window of its own, hidden it), it appears inside its frame with its controls, and windows
// without a stored place do not pile up at one spot.
TEST_F(TaskListTest, RegisteredWindowsAreVisibleInsideTheirFramesAndSpreadOut)
{
    QMdiArea area;
    // A known size and a visible area are needed below: the frame widths are compared with it, and
    // isVisible is true only if all parents are shown.
    area.resize(900, 600);
    area.show();
    tasks.set_mdi_area(&area);
    struct Case {
        const char* task;
        // Runs between construction and registration, in the place of whatever an opener might do
        // with the window.
        std::function<void(QWidget&)> before;
    };
    const Case cases[] = {
        {"untouched", [](QWidget&) {}},
        {"shown", [](QWidget& w) { w.show(); }},
        {"hidden", [](QWidget& w) { w.hide(); }},
    };
    QList<QPointer<ScriptForm>> forms;
    for (const Case& c : cases) {
        auto* f = new ScriptForm(QStringLiteral("T") + c.task, &stepped);
        // A child with content shows two things: that the controls inside become visible too, and
        // how much room an unsized window asks for.
        auto* label = new QLabel(QStringLiteral("content"), f);
        label->setObjectName(QStringLiteral("content"));
        (new QVBoxLayout(f))->addWidget(label);
        c.before(*f);
        ASSERT_TRUE(tasks.melden(f, true, c.task));
        forms << f;
    }
    // Equal positions collapse in the set, so its size reaches the number of forms only if no two
    // frames stand at the same spot.
    QSet<QPoint> places;
    for (const QPointer<ScriptForm>& f : forms) {
        ASSERT_FALSE(f.isNull());
        SCOPED_TRACE(f->objectName().toStdString());
        auto* frame = qobject_cast<QMdiSubWindow*>(f->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(f->size().isEmpty());
        EXPECT_TRUE(f->findChild<QLabel*>(QStringLiteral("content"))->isVisible());
        // An unsized window takes the room its content needs, not a whole screen.
        EXPECT_LT(frame->width(), area.width());
        places.insert(frame->pos());
    }
    EXPECT_EQ(places.size(), forms.size());
    tasks.close_all_but_main();
    tasks.set_mdi_area(nullptr);
}

TEST_F(TaskListTest, RestrictedModeStepsOnlyMainWindowAndFirmwareDownload)
{
    open("TTestbed", "testb");
    open("TMotSel", "motsel");
    open("Tfirmwaredlg", "firmw");
    tasks.set_restricted(true);
    // From index 2 the three ticks visit 0, 1 and 2. The tick on motsel is used up without a step,
    // so three ticks leave two names in the log.
    tasks.set_current(2);
    for (int i = 0; i < 3; ++i)
        tasks.update_tasks();
    EXPECT_EQ(stepped, QStringList({"TTestbed", "Tfirmwaredlg"}));
    EXPECT_EQ(tasks.current(), 2);
}

TEST_F(TaskListTest, ExclusiveModeInhibitsOthersAndNewWindowsUntilItEnds)
{
    auto main = open("TTestbed", "testb");
    auto trans = open("TTransfer", "trans");
    auto motsel = open("TMotSel", "motsel");
    // Taken after registration, which already counts one reset, so the check below sees just what
    // preserve_set adds.
    const int motsel_resets = motsel->resets;
    // The holder is named by its component name, while get_preserved gives back its task name.
    // With the last argument true the inhibited windows are reset as well; the holder is not, so
    // trans stays at its one reset from registration.
    tasks.preserve_set("TTransfer", true, true);
    EXPECT_EQ(tasks.get_preserved(), "trans");
    EXPECT_TRUE(main->inhibited);
    EXPECT_FALSE(trans->inhibited);
    EXPECT_EQ(motsel->resets, motsel_resets + 1);
    EXPECT_EQ(trans->resets, 1);

    // A window registered while the mode is on starts inhibited, or it would step beside the
    // holder.
    auto late = open("TIstAnzeige", "istanzeige");
    EXPECT_TRUE(late->inhibited);
    for (int i = 0; i < 8; ++i)
        tasks.update_tasks();
    // Eight ticks give each of the four windows two turns, and every logged step must be the
    // holder's. The check for a non-empty log is needed because 0 == 0 would pass too.
    EXPECT_EQ(stepped.count("TTransfer"), stepped.size());
    EXPECT_FALSE(stepped.isEmpty());

    tasks.preserve_set(QString(), false, false);
    EXPECT_TRUE(tasks.get_preserved().isEmpty());
    for (auto* f : {main.data(), trans.data(), motsel.data(), late.data()})
        EXPECT_FALSE(f->inhibited) << f->objectName().toStdString();
}

TEST_F(TaskListTest, ExclusiveModeErrors)
{
    open("TTestbed", "testb");
    ScriptedBoxes boxes;
    boxes.expect("fatal error 1 TTaskList.preserve_set");
    // No window has this component name. The error is reported, yet the mode is on with no holder,
    // so a window registered afterwards is inhibited.
    tasks.preserve_set("TNobody", true, false);
    EXPECT_TRUE(tasks.exclusive());
    auto late = open("TMotSel", "motsel");
    EXPECT_TRUE(late->inhibited);  // exclusive stays on after the error
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(TaskListTest, LeavingInhibitedWindowKeepsExclusiveModeLeavingHolderEndsIt)
{
    auto main = open("TTestbed", "testb");
    auto trans = open("TTransfer", "trans");
    auto motsel = open("TMotSel", "motsel");
    // The last argument false leaves the other windows as they are, without a reset.
    tasks.preserve_set("TTransfer", true, false);
    // An inhibited window closed by name leaves the exclusive mode as it is.
    tasks.close_task("motsel");
    EXPECT_TRUE(tasks.exclusive());
    EXPECT_EQ(tasks.get_preserved(), "trans");
    EXPECT_TRUE(main->inhibited);
    // The holder going away ends it, and nobody stays inhibited.
    tasks.close_task("trans");
    EXPECT_FALSE(tasks.exclusive());
    EXPECT_FALSE(main->inhibited);
}

TEST_F(TaskListTest, InhibitedWindowWithCloseRequestIsFreedOnItsTurn)
{
    open("TTestbed", "testb");
    auto trans = open("TTransfer", "trans");
    auto motsel = open("TMotSel", "motsel");
    tasks.preserve_set("TTransfer", true, false);
    motsel->close_request = true;
    // The index advances before the step, so 1 here makes the next tick fall on index 2, which is
    // motsel.
    tasks.set_current(1);
    tasks.update_tasks();  // motsel's turn
    EXPECT_FALSE(tasks.task_exists("motsel"));
    EXPECT_EQ(tasks.current(), 0);
    // An inhibited window is not stepped and so can never return 1 itself. The list has to act on
    // close_request in its place, or the window would stay until the exclusive mode ends.
    EXPECT_EQ(motsel->steps, 0);
    flush_deletes();
    EXPECT_TRUE(motsel.isNull());
}

TEST_F(TaskListTest, WindowReturningOneIsFreedOnThatTickAndItsAnswerDropped)
{
    open("TTestbed", "testb");
    auto f = open("TMotSel", "motsel");
    // Starts a request and ends in the same step.
    f->step = [&](ScriptForm& self) -> std::uint8_t {
        // The answer arrives after the window is gone, so the processor must not hand it to the
        // form or to its what_ctr.
        proc.read_c_obj(self.handle(), self.what_ctr, "spdc_ctrl_gain");
        return 1;
    };
    tasks.update_tasks();
    // The panel is written before the window is stepped, so it still shows two tasks although the
    // window leaves in this tick.
    EXPECT_EQ(panel.text(), "2 tasks: updating [1]");  // the count before it left
    EXPECT_FALSE(tasks.task_exists("motsel"));
    EXPECT_FALSE(f.isNull());  // still alive until control is back in the event loop
    EXPECT_TRUE(f->isHidden());
    flush_deletes();
    EXPECT_TRUE(f.isNull());
    // The answer of the dropped request does not block the next window's request.
    pass(60);
    std::int32_t ctr = 0;
    EXPECT_TRUE(proc.read_c_obj(&window_b, ctr, "spdc_ctrl_gain"));
}

TEST_F(TaskListTest, CloseRequestIsHonouredFromTheIdleStepOnly)
{
    open("TTestbed", "testb");
    auto f = open("TMotSel", "motsel");
    f->state = prog_update;
    f->what_ctr = 3;  // in the middle of a sequence
    // Counts a sequence down from 3 and looks at close_request only at 0, as a dialog does that
    // must finish its exchange with the drive first.
    f->step = [](ScriptForm& self) -> std::uint8_t {
        if (self.what_ctr == 0)
            return self.close_request ? 1 : 0;
        --self.what_ctr;
        return 0;
    };
    f->close_request = true;
    // Six ticks over two windows bring what_ctr from 3 to 2, 1 and 0. The third turn still returns
    // 0, so the window stays until its fourth turn, the first that begins at 0.
    for (int i = 0; i < 6; ++i)  // three turns of the window
        tasks.update_tasks();
    EXPECT_TRUE(tasks.task_exists("motsel"));
    EXPECT_EQ(f->what_ctr, 0);
    tasks.update_tasks();
    tasks.update_tasks();
    EXPECT_FALSE(tasks.task_exists("motsel"));
}

TEST_F(TaskListTest, WithoutConnectionCloseRequestClosesAfterOneMoreStep)
{
    open("TTestbed", "testb");
    auto f = open("TMotSel", "motsel");
    f->state = prog_update;
    f->what_ctr = 5;
    f->step = [](ScriptForm&) -> std::uint8_t { return 0; };  // never reaches its idle step
    f->close_request = true;
    // Without a connection a sequence waiting for answers cannot reach its idle step. The list
    // therefore closes the window after one step, although that step returned 0 and what_ctr is
    // still 5.
    proc.Open(cm_no_connection, QString(), QString(), 9600);
    ASSERT_EQ(proc.get_com_mode(), cm_no_connection);
    tasks.update_tasks();
    EXPECT_EQ(f->steps, 1);
    EXPECT_FALSE(tasks.task_exists("motsel"));
}

TEST_F(TaskListTest, ResetAllResetsEveryWindowAndSwitchesRestrictedOn)
{
    auto a = open("TTestbed", "testb");
    auto b = open("TMotSel", "motsel");
    tasks.preserve_set("TMotSel", true, false);
    // Puts the window in the middle of a sequence with both flags set, so that each value checked
    // below had to be changed by reset_all.
    b->state = prog_update;
    b->what_ctr = 4;
    b->written = b->restoring = true;
    tasks.reset_all();
    // After a reset of all windows just the main window and the firmware download are stepped,
    // until restricted mode is switched off.
    EXPECT_TRUE(tasks.restricted());
    EXPECT_EQ(a->before_resets, 1);
    EXPECT_EQ(b->before_resets, 1);
    EXPECT_EQ(b->state, prog_read_basic);
    EXPECT_EQ(b->what_ctr, 0);
    EXPECT_FALSE(b->written);
    EXPECT_FALSE(b->restoring);
    EXPECT_TRUE(a->inhibited);   // inhibition stays as it was
    EXPECT_FALSE(b->inhibited);
}

TEST_F(TaskListTest, ResetOthersAndIterator)
{
    auto main = open("TTestbed", "testb");
    QString name;
    EXPECT_FALSE(tasks.first_task(name));  // only the main window
    EXPECT_TRUE(name.isEmpty());
    // The names given are the ones to spare, compared without regard to case. The main window
    // therefore stays at the one reset from its registration, and the others go from 1 to 2.
    tasks.reset_others({"testb"});
    EXPECT_EQ(main->resets, 1);
    auto b = open("TMotSel", "motsel");
    auto c = open("TIstAnzeige", "istanzeige");
    tasks.reset_others({"TESTB"});
    EXPECT_EQ(main->resets, 1);
    EXPECT_EQ(b->resets, 2);
    EXPECT_EQ(c->resets, 2);
    tasks.set_strings_all();
    EXPECT_EQ(c->captions, 2);
}

TEST_F(TaskListTest, UnregisteringAnUnknownFormIsReported)
{
    ScriptedBoxes boxes;
    boxes.expect("Ttasklist.melden: fatal error");
    // On the stack and never registered, so the list must neither keep nor free it. The call
    // returns false after the message.
    ScriptForm stray("TStray", nullptr);
    EXPECT_FALSE(tasks.melden(&stray, false, "stray"));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(TaskListTest, TerminalClosesOnTheNextTick)
{
    open("TTestbed", "testb");
    auto t = open("TTransfer", "trans");
    tasks.close_terminal();
    // The tick would fall on trans at index 1. It is removed without a step, and TTestbed is
    // stepped in the same tick.
    tasks.update_tasks();
    EXPECT_FALSE(tasks.task_exists("trans"));
    EXPECT_EQ(stepped, QStringList{"TTestbed"});
}

TEST_F(TaskListTest, DebugListShowsOneMessagePerTask)
{
    open("TTestbed", "testb");
    open("TMotSel", "motsel");
    tasks.preserve_set("TMotSel", true, false);
    ScriptedBoxes boxes;
    // The handle differs from run to run, so just the text before it and the ending after it are
    // compared.
    boxes.expect("Task (0/1) name = testb handle 0x");
    boxes.expect("Task (1/1) name = motsel handle 0x");
    tasks.debug_list();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.shown()[0].text.endsWith(" state= inhibited"));
    EXPECT_TRUE(boxes.shown()[1].text.endsWith(" state= not inhibited"));
}

TEST_F(TaskListTest, DirectlyDestroyedDialogLeavesTheList)
{
    auto main = open("TTestbed", "testb");
    main->main_form = true;
    auto* f = new ScriptForm("TMotSel", &stepped);
    ASSERT_TRUE(tasks.melden(f, true, "motsel"));
    // Deleted without unregistering. The form has to drop out of the list on its own, or the next
    // tick would call through a dangling pointer.
    delete f;
    EXPECT_FALSE(tasks.task_exists("motsel"));
    EXPECT_EQ(tasks.count(), 1);
}

TEST_F(TaskListTest, CloseBoxIsTheDialogsCancelExceptForTheMainWindow)
{
    auto f = open("TMotSel", "motsel");
    QCloseEvent ev;
    QApplication::sendEvent(f, &ev);
    // A QCloseEvent starts out accepted, so the form has to refuse it explicitly to stay open.
    EXPECT_FALSE(ev.isAccepted()) << "without a Cancel it stays";
    // With one, the close box presses it; the dialog closes by its own steps.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), f);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // A child added to a window that is already shown stays hidden until it is shown itself.
    cancel->show();
    int pressed = 0;
    QObject::connect(cancel, &QPushButton::clicked, cancel, [&] { ++pressed; });
    QCloseEvent ev1;
    QApplication::sendEvent(f, &ev1);
    EXPECT_FALSE(ev1.isAccepted());
    EXPECT_EQ(pressed, 1);
    // Pressing the button does not take the dialog off the list; it leaves later, when one of its
    // own steps returns 1.
    EXPECT_TRUE(tasks.task_exists("motsel"));
    ScriptForm main_form("TTestbed", nullptr);
    main_form.main_form = true;
    QCloseEvent ev2;
    QApplication::sendEvent(&main_form, &ev2);
    EXPECT_TRUE(ev2.isAccepted());
}

TEST_F(TaskListTest, UnknownStepIsReportedOnceAndTheDialogStartsAgain)
{
    open("TTestbed", "testb");
    auto f = open("TMotSel", "motsel");
    f->state = prog_update;
    f->what_ctr = 77;
    f->step = [](ScriptForm& self) -> std::uint8_t {
        if (self.state == prog_update && self.what_ctr == 77)
            self.badstate();
        return 0;
    };
    ScriptedBoxes boxes;
    boxes.expect("Form TMotSel: mode prog_update: what_ctr: bad value 77");
    // Six ticks are three turns of the window. The first reports the bad value and resets state
    // and what_ctr, so the script's condition is false on the other two and no second box appears.
    for (int i = 0; i < 6; ++i)
        tasks.update_tasks();
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(f->state, prog_read_basic);
    EXPECT_EQ(f->what_ctr, 0);
}

TEST_F(TaskListTest, DebugStepDisplayGoesToTheCaption)
{
    open("TTestbed", "testb");
    auto f = open("TMotSel", "motsel");
    f->what_ctr = 3;
    f->step = [](ScriptForm&) -> std::uint8_t { return 0; };
    tasks.set_debug(true);
    tasks.update_tasks();
    // The handle in the caption varies, so just its prefix and the state with the step number are
    // compared.
    EXPECT_TRUE(f->windowTitle().startsWith("h 0x"));
    EXPECT_TRUE(f->windowTitle().endsWith(": read_basic : 3"));
}

TEST_F(TaskListTest, ModalBoxFromAStepFreezesEveryStepUntilItCloses)
{
    open("TTestbed", "testb");
    auto asking = open("TMotSel", "motsel");
    auto other = open("TIstAnzeige", "istanzeige");
    TIdleLoop loop;
    loop.set_pass([&] {
        proc.Update();
        tasks.update_tasks();
    });
    int nested_runs = 0;
    // While the box is open the event loop would run idle passes: none may step a window.
    class NestingBoxes : public ScriptedBoxes {
    public:
        std::function<void()> while_open;
        // Runs the callback before it answers, so the nested passes are tried while the step that
        // asked is still waiting inside msg_dlg.
        int show(const MessageRequest& r) override
        {
            if (while_open)
                while_open();
            return ScriptedBoxes::show(r);
        }
    } boxes;
    boxes.allow("question", mr_yes);
    boxes.while_open = [&] {
        // Each of the five calls has to be refused. One that ran would step a window while another
        // is halfway through its own step.
        for (int i = 0; i < 5; ++i)
            if (loop.run_once())
                ++nested_runs;
    };
    asking->step = [](ScriptForm& self) -> std::uint8_t {
        // Asks on the first step only, so the second pass below meets no new box.
        if (self.steps == 1)
            msg_dlg("question", mt_confirmation, mb_yes | mb_no);
        return 0;
    };
    tasks.set_current(0);
    stepped.clear();
    EXPECT_TRUE(loop.run_once());
    EXPECT_EQ(nested_runs, 0);
    EXPECT_EQ(stepped, QStringList{"TMotSel"});
    EXPECT_EQ(other->steps, 0);
    // Once the box is closed, passes run again and go on with the next window in turn.
    EXPECT_TRUE(loop.run_once());
    EXPECT_EQ(other->steps, 1);
}

TEST_F(TaskListTest, IdleLoopRunsPassesFromTheEventLoopAndSkipsWhenTold)
{
    open("TTestbed", "testb");
    TIdleLoop loop;
    int passes = 0;
    bool skip = false;
    loop.set_commproc(&proc);
    loop.set_pass([&] {
        ++passes;
        proc.Update();
        tasks.update_tasks();
    });
    loop.set_skip([&] { return skip; });
    loop.start();
    // Bounded in rounds and time, so a loop that never fires fails the check below and does not
    // hang the test.
    for (int i = 0; i < 20 && passes < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(passes, 5);
    skip = true;
    const int before = passes;
    // With skip set, run_once says false and the pass function is not called at all.
    EXPECT_FALSE(loop.run_once());
    EXPECT_EQ(passes, before);
    // The callbacks refer to passes and skip, which are destroyed before loop because they were
    // declared after it. Stopping here keeps a timer from calling into them.
    loop.stop();
}

TEST_F(TaskListTest, IdleLoopTicksSlowlyWhileNothingMovesOnTheLine)
{
    // A processor in error waits for the user (or a closed port for a new opening): passes
    // that change nothing must not follow each other at full speed.
    open("TTestbed", "testb");
    TIdleLoop loop;
    int passes = 0;
    loop.set_commproc(&proc);
    loop.set_pass([&] {
        ++passes;
        proc.Update();
        tasks.update_tasks();
    });
    proc.set_com_error();
    ASSERT_EQ(proc.state(), com_error);
    loop.start();
    // A hundred passes in which nothing moves give the loop time to reach its slow interval; the
    // limit of 20 seconds ends the wait if passes stop coming.
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= 100; }, 20000));
    EXPECT_EQ(loop.last_interval(), TIdleLoop::idle_interval_ms);
    loop.stop();
}

}  // namespace
}  // namespace tvx::test
