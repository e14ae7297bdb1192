// The opener registry: windows open each other by task name, with the opener's own
// arguments, without knowing the folder the other window lives in.
#include "core/msgdlg.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::test {
namespace {

class OpenersTest : public ::testing::Test {
protected:
    // openers() hands out one registry shared by all tests, so entries left by another test are
    // dropped first. They are dropped afterwards too, because many openers here capture local
    // variables of their test by reference.
    void SetUp() override { openers().clear(); }
    void TearDown() override
    {
        openers().clear();
        EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
    }

    ScriptedBoxes boxes;
};

// Plain functions cannot capture anything, so those registered by pointer leave their results in
// these globals.
int g_calls = 0;
int g_last_variant = -1;
// True on the first call (1 < 2), false on the second (2 < 2), like a window that is already open.
bool menu_counted() { return ++g_calls < 2; }
void menu_variant(int variant) { g_last_variant = variant; }
void menu_text(const QString& folder) { g_last_variant = folder.size(); }

TEST_F(OpenersTest, OpensPlainlyWithoutKnowingTheParameters)
{
    TOpenerRegistry& r = openers();
    // The starting values differ from what the opener is to receive (0, true, empty text), so a
    // call that never happened cannot pass.
    int number = -1;
    bool on = false;
    QString text = QStringLiteral("x");
    const bool added = r.add_function<int, bool, QString>("io", "three", [&](int n, bool b, QString t) {
        number = n;
        on = b;
        text = t;
        return true;
    });
    ASSERT_TRUE(added);
    ASSERT_TRUE(r.add_function<>("io", "none", [] { return false; }));
    EXPECT_TRUE(r.open_usual(QStringLiteral("three")));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(on) << "a switch of an opener says open";
    EXPECT_EQ(text, QString());
    EXPECT_FALSE(r.open_usual(QStringLiteral("none"))) << "the opener's own answer";
    // The message has to be announced before the call that shows it. The opener "none" above also
    // answers false, but without a message.
    boxes.expect(QStringLiteral("no window is registered for task \"nobody\""));
    EXPECT_FALSE(r.open_usual(QStringLiteral("nobody")));
}

TEST_F(OpenersTest, OpensWithTheOpenersArgumentsAndPassesItsAnswerOn)
{
    // Set again here because the globals outlive the test and would carry their counts into a
    // repeated run.
    g_calls = 0;
    g_last_variant = -1;
    TOpenerRegistry& r = openers();
    ASSERT_TRUE(r.add("setup", "counted", &menu_counted));
    ASSERT_TRUE(r.add("setup", "variant", &menu_variant));
    ASSERT_TRUE(r.add("connection", "text", &menu_text));

    // An opener that says whether it opened: the first call opens, the second finds it open.
    EXPECT_TRUE(open_task("counted"));
    EXPECT_FALSE(open_task("counted"));
    EXPECT_EQ(g_calls, 2);
    // An opener without an answer counts as opened.
    EXPECT_TRUE(open_task("variant", 3));
    EXPECT_EQ(g_last_variant, 3);
    // Passed as a QString to match the opener's parameter; the result is the length of the text,
    // 4.
    EXPECT_TRUE(open_task("text", QString("abcd")));
    EXPECT_EQ(g_last_variant, 4);
}

TEST_F(OpenersTest, TaskNamesCompareAsTheTaskListComparesThem)
{
    int opened = 0;
    ASSERT_TRUE(openers().add_function("io", "DigitalOUT_anzeige", std::function<bool()>([&] { return ++opened > 0; })));
    EXPECT_TRUE(openers().contains("digitalout_anzeige.pas"));
    EXPECT_TRUE(open_task("DIGITALOUT_ANZEIGE"));
    EXPECT_TRUE(open_task("digitalOUT_anzeige.pas"));
    // Two openings, from the two open_task() calls: contains() looks the name up without running
    // the opener.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(openers().folder_of("digitalout_anzeige"), "io");
    // The registry lists the name in lower case, whatever the spelling used to register it.
    EXPECT_EQ(openers().tasks(), QStringList{"digitalout_anzeige"});
}

TEST_F(OpenersTest, UnknownTaskOrUnfitArgumentsAreReportedAndOpenNothing)
{
    int opened = 0;
    // The opener takes one int. The table below shows that arguments must fit in number and type:
    // even a bool, which C++ itself would convert to int, is refused.
    ASSERT_TRUE(openers().add_function<int>("setup", "modat", [&](int) { return ++opened > 0; }));
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {"unknown task", [] { return open_task("nothing_here"); }, "no window is registered for task \"nothing_here\""},
        {"argument missing", [] { return open_task("modat"); }, "arguments it does not take"},
        {"argument of another type", [] { return open_task("modat", true); }, "arguments it does not take"},
        {"one argument too many", [] { return open_task("modat", 0, 1); }, "arguments it does not take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.expect(c.message);
        EXPECT_FALSE(c.call());
        // Checked inside the loop so that a message that failed to appear is reported under its
        // own case.
        EXPECT_TRUE(boxes.all_consumed());
    }
    EXPECT_EQ(opened, 0);
    // The same task opens with a fitting argument, so the refusals above were due to the arguments
    // and left the entry intact.
    EXPECT_TRUE(open_task("modat", 0));
    EXPECT_EQ(opened, 1);
}

TEST_F(OpenersTest, AFolderReplacesItsOwnOpenerButCannotTakeAnothersTask)
{
    QString used;
    // The comma operator stores the text first and then returns true, so `used` tells which opener
    // ran.
    ASSERT_TRUE(openers().add_function("diag", "status", std::function<bool()>([&] { return used = "first", true; })));
    ASSERT_TRUE(openers().add_function("diag", "status", std::function<bool()>([&] { return used = "second", true; })));
    // The clash is found although the case differs, and the message keeps the spelling of the
    // refused caller.
    boxes.expect("task \"Status\" of folder zuba is registered by folder diag already");
    EXPECT_FALSE(openers().add_function("zuba", "Status", std::function<bool()>([&] { return used = "third", true; })));
    EXPECT_TRUE(open_task("status"));
    EXPECT_EQ(used, "second");
    EXPECT_EQ(openers().folder_of("status"), "diag");

    openers().remove("STATUS");
    EXPECT_FALSE(openers().contains("status"));
    // Once the entry is removed, the task is free for another folder.
    EXPECT_TRUE(openers().add_function("zuba", "status", std::function<bool()>([&] { return used = "third", true; })));
}

TEST_F(OpenersTest, AnOpenerMayChangeTheRegistryWhileItRuns)
{
    int runs = 0;
    ASSERT_TRUE(openers().add_function("setup", "once", std::function<bool()>([&] {
        ++runs;
        // This drops the very entry whose function is running. The registry must keep that
        // function alive until it returns, and still pass its answer on.
        openers().clear();
        return true;
    })));
    EXPECT_TRUE(open_task("once"));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(openers().contains("once"));
}

// ---- two windows of two dialog folders that open each other by task name

// Stands for a window of a dialog folder: it knows the other window only by its task name.
class FolderWindow : public tUpdateForm {
public:
    // The argument given here is what the button sends to the other window; what this window was
    // itself opened with is kept in argument_received.
    FolderWindow(const QString& other_task, int argument) : m_other(other_task), m_argument(argument)
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Open the other window"), this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { opened = open_task(m_other, m_argument); });
    }
    std::uint8_t ser_Update() override { return close_request ? 1 : 0; }
    void win_reset() override {}
    void set_strings() override {}

    QPushButton* button = nullptr;
    bool opened = false;
    int argument_received = -1;

private:
    QString m_other;
    int m_argument;
};

// The two openers below use this without a check, so it must point to a living task list before
// either of them runs.
TTaskList* g_tasks = nullptr;

// The openers of the two folders, as each folder's registration function would add them.
bool menu_drive_settings(int page)
{
    // A new window is built on every call; melden() decides whether it is taken in, and its answer
    // becomes the opener's. For a task name already in the list that answer is false.
    auto* w = new FolderWindow(QStringLiteral("scope"), 7);
    w->argument_received = page;
    return g_tasks->melden(w, true, QStringLiteral("drive_settings"));
}

bool menu_scope(int channel)
{
    auto* w = new FolderWindow(QStringLiteral("drive_settings"), 2);
    w->argument_received = channel;
    return g_tasks->melden(w, true, QStringLiteral("scope"));
}

TEST_F(OpenersTest, AWindowOpensAWindowOfAnotherFolderAndBack)
{
    TTaskList tasks;
    g_tasks = &tasks;
    ASSERT_TRUE(openers().add("setup", "drive_settings", &menu_drive_settings));
    ASSERT_TRUE(openers().add("diag", "scope", &menu_scope));

    ASSERT_TRUE(open_task("drive_settings", 1));
    auto* settings = dynamic_cast<FolderWindow*>(tasks.find("drive_settings"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->argument_received, 1);

    // The arguments run in a chain: the test opens the settings with 1, their button opens the
    // scope with 7, and the scope's button asks for the settings with 2.
    settings->button->click();
    EXPECT_TRUE(settings->opened);
    auto* scope = dynamic_cast<FolderWindow*>(tasks.find("scope"));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->argument_received, 7);

    // Back again: the open window comes to the front instead of a second one.
    scope->button->click();
    EXPECT_FALSE(scope->opened);
    // Lets a surplus window that was put up for deletion go before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tasks.count(), 2);
    EXPECT_EQ(tasks.find("drive_settings"), settings);

    tasks.close_all_but_main();
    // The first call leaves the main task in the list, so task 0 is signed off separately.
    if (tasks.count() > 0)
        tasks.melden(tasks.task(0), false, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The task list is local to this test, so the pointer must not outlast it.
    g_tasks = nullptr;
}

}  // namespace
}  // namespace tvx::test
