// No "fatal error" box on an ordinary path: every window the opener registry opens, online
// against the emulator and offline on a parameter-set file, with the real window set beside it;
// switching to offline and opening every shipped data file offline. The box service fails a
// test on any "fatal error" box (support/testsupport.h); the texts are checked here as well.
#include "diag/diagopeners.h"
#include "testbed_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace tvx::test {
namespace {

enum class Where { online, offline };

class FatalErrorPaths : public OfflineFixture {
protected:
    // Started with the real watching windows (error list, status, actual values), which read
    // the drive all along, as the program has them.
    void start_with_window_set()
    {
        start();
        ASSERT_FALSE(HasFatalFailure());
        register_diag_openers();
        ASSERT_TRUE(run_until([&] { return identified(); }, 20000));
        main->g().set_expert(true);
        // The windows' own questions and notes: whatever they ask, a "fatal error" fails.
        boxes.allow(QString(), mr_cancel);
        allow_controller_type_questions();
        // While a box of a menu command is up (the offline file's controller type, a note),
        // the idle loop goes on stepping the windows, as with the real boxes.
        boxes.on_show = [this](const MessageRequest&) {
            if (m_in_box)
                return;
            m_in_box = true;
            for (int i = 0; i < 20; ++i)
                pass(5);
            m_in_box = false;
        };
    }
    void TearDown() override
    {
        boxes.on_show = nullptr;
        OfflineFixture::TearDown();
    }
    // Some passes of the idle loop, the clock going on.
    void settle(int passes = 300)
    {
        for (int i = 0; i < passes; ++i)
            pass(5);
        flush_events();
    }
    bool m_in_box = false;
    QStringList fatal_texts() const
    {
        QStringList out;
        for (const MessageRequest& r : boxes.shown())
            if (r.text.contains(QLatin1String("fatal"), Qt::CaseInsensitive))
                out << r.text;
        out.removeDuplicates();
        return out;
    }
};

class RegistryWindowsWithoutFatalError : public FatalErrorPaths, public ::testing::WithParamInterface<Where> {};

TEST_P(RegistryWindowsWithoutFatalError, EveryWindowOpensReadsAndClosesWithoutAFatalErrorBox)
{
    start_with_window_set();
    ASSERT_FALSE(HasFatalFailure());
    if (GetParam() == Where::offline) {
        // Switched to offline from the running program, as the offline button does.
        main->open_offline(make_file());
        ASSERT_TRUE(run_until([&] { return identified(); }, 20000));
        ASSERT_EQ(main->g().commproc->get_com_mode(), cm_offline);
    }
    settle();
    // The jobs that run in the drive at once (firmware, transfer, identification, wizard) are
    // windows of their own tests.
    const QStringList jobs{"firmw", "trans", "mot_id", "first"};
    int windows = 0;
    for (const QString& task : openers().tasks()) {
        if (jobs.contains(task) || main->g().tasklist->task_exists(task))
            continue;
        SCOPED_TRACE(task.toStdString());
        const std::size_t from = boxes.shown().size();
        open_closing_dialogs(task);
        if (tUpdateForm* w = main->g().tasklist->find(task)) {
            ++windows;
            run_until([&] { return w->get_state() == prog_update; }, 20000);
            settle(40);
            main->g().tasklist->close_task(task);
            run_until([&] { return main->g().tasklist->find(task) == nullptr; }, 20000);
        }
        flush_events();
        for (std::size_t i = from; i < boxes.shown().size(); ++i)
            EXPECT_FALSE(boxes.shown()[i].text.contains(QLatin1String("fatal"), Qt::CaseInsensitive))
                << boxes.shown()[i].text.toStdString();
    }
    EXPECT_GE(windows, 30);
    EXPECT_TRUE(fatal_texts().isEmpty()) << fatal_texts().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, RegistryWindowsWithoutFatalError, ::testing::Values(Where::online, Where::offline),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return std::string(info.param == Where::online ? "Online" : "Offline");
                         });

// Every data file the program ships, opened offline one after the other (the parameter-set
// files of the shipped defaults first: usable ones), with the window set reading each.
TEST_F(FatalErrorPaths, EveryShippedDataFileOpensOfflineWithoutAFatalErrorBox)
{
    start_with_window_set();
    ASSERT_FALSE(HasFatalFailure());
    // The parameter-set file of the shipped defaults as the program writes it, and one made
    // from the shipped save lists.
    QStringList files{source_data_dir() + QStringLiteral("/../tests/fuzz/corpus/parameterset/shipped_defaults.dco"),
                      make_file()};
    for (const QFileInfo& fi : QDir(source_data_dir()).entryInfoList(QDir::Files, QDir::Name)) {
        // What the build copies beside the program (data/CMakeLists.txt).
        const QString n = fi.fileName();
        if (n == QLatin1String("CMakeLists.txt") || n == QLatin1String("README.md") || n.startsWith(QLatin1String("catalogue")))
            continue;
        files << fi.absoluteFilePath();
    }
    ASSERT_GE(files.size(), 10);
    ASSERT_TRUE(QFileInfo::exists(files.front())) << files.front().toStdString();
    main->open_offline(files.front());
    ASSERT_TRUE(run_until([&] { return identified(); }, 20000));
    ASSERT_EQ(main->g().commproc->get_com_mode(), cm_offline);
    settle();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::size_t from = boxes.shown().size();
        main->offline_open(file);
        run_until([&] { return identified(); }, 20000);
        settle();
        for (std::size_t i = from; i < boxes.shown().size(); ++i)
            EXPECT_FALSE(boxes.shown()[i].text.contains(QLatin1String("fatal"), Qt::CaseInsensitive))
                << boxes.shown()[i].text.toStdString();
    }
    EXPECT_TRUE(fatal_texts().isEmpty()) << fatal_texts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tvx::test
