#pragma once
// The main window in process against the drive emulator on an in-memory line, in a data
// folder of its own (English texts), driven pass by pass on the test clock.
#include "app/testbed.h"
#include "support/errorletter.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/user_level.h"
#include "diag/diagopeners.h"
#include "emulator/driveemulator.h"
#include "platform/desktop.h"
#include "platform/serialdevice.h"
#include "support/testsupport.h"
#include "support/userinput.h"
#include "ui/globenvironment.h"
#include "ui/openers.h"
#include "ui/placeholderwindow.h"
#include "ui/setupform.h"
#include "ui/tasklist.h"
#include "zuba/zubaopeners.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTest>
#include <QEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace tvx::test {

// Swaps one entry of the connection table for the length of a test.
template <class F>
class SwapService {
public:
    SwapService(F& slot, F replacement) : m_slot(slot), m_old(slot) { m_slot = std::move(replacement); }
    ~SwapService() { m_slot = m_old; }

private:
    F& m_slot;
    F m_old;
};

// Every box answered No (or OK), every file and colour dialog cancelled: for walks over every
// window and command, where what a window asks on its way is not the point.
class DecliningBoxes : public ScriptedBoxes {
public:
    DecliningBoxes() { allow(QString(), mr_no); }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
    QColor choose_color(const QColor&, const QString&) override { return {}; }
};

// The files the program hands to the desktop to open, noted instead of opened, for a scope.
class NotedDesktopOpens {
public:
    NotedDesktopOpens()
    {
        set_desktop_opener([this](const QUrl& url) {
            files << url.toLocalFile();
            return true;
        });
    }
    ~NotedDesktopOpens() { set_desktop_opener(nullptr); }
    NotedDesktopOpens(const NotedDesktopOpens&) = delete;
    NotedDesktopOpens& operator=(const NotedDesktopOpens&) = delete;
    QStringList files;
};

class TestbedFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(copy_data_files(m_dir.path()));
        edit_settings([](IniFile& ini) {
            ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QStringLiteral("englisch"));
        });
        use_test_error_letter(m_emu);
        m_emu.attach(m_pair);
    }

    void TearDown() override
    {
        main.reset();
        flush_events();
        m_emu.detach();
    }

    void edit_settings(const std::function<void(IniFile&)>& change)
    {
        IniFile ini;
        ini.load(m_dir.filePath(QStringLiteral("kxe.ini")));
        change(ini);
        ini.save();
    }

    void start()
    {
        TGlobFactory f = standard_glob_factory();
        auto make = f.commproc;
        f.commproc = [make, this](TGlob& g) {
            auto p = make(g);
            p->set_port_device(&m_pair.host());
            return p;
        };
        main = std::make_unique<TTestbed>(f, m_dir.path());
        ASSERT_TRUE(main->started());
        // The controller-type choice of an offline file is a dialog of its own: counted here.
        main->g().commproc->set_servo_type_chooser([this] { ++servo_type_choices; });
        quiet_window_set();
    }

    // Started, identified and on the screen as the active window, for tests that work it by keys:
    // the command panel held still unless `Panel::live`, logged in as expert with `Level::expert`.
    enum class Panel { quiet, live };
    enum class Level { standard, expert };
    void start_shown(Panel panel = Panel::quiet, Level level = Level::standard)
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        if (panel == Panel::quiet)
            quiet_command_panel();
        if (level == Level::expert)
            main->g().set_expert(true);
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    // The program as the walks over every window have it: the real watching windows (not the
    // quiet stand-ins), in the settings' `language` (none: English) and `layout` (none: as the
    // settings have it), the drive in
    // positioning unless `positioning` is off (so its windows open too), the main window of
    // `size` in the screen's corner (empty: as it opens), shown and active; then, unless
    // `identify` is off, the drive identified, with the expert logged in (in the operator's
    // layout the operator).
    enum class Layout { normal, operator_set };
    struct WindowSet {
        const char* language = nullptr;
        std::optional<Layout> layout;
        bool positioning = true;
        QSize size;
        bool identify = true;
    };
    void start_with_real_windows(const WindowSet& set)
    {
        edit_settings([&](IniFile& ini) {
            if (set.language)
                ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(set.language));
            if (set.layout)
                ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), set.layout == Layout::operator_set);
        });
        if (set.positioning)
            m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
        start();
        ASSERT_FALSE(HasFatalFailure());
        register_diag_openers();
        register_zuba_openers();
        if (!set.size.isEmpty())
            main->setGeometry(QRect(QPoint(0, 0), set.size));
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        flush_events();
        if (!set.identify)
            return;
        if (set.layout == Layout::operator_set)
            main->g().user_level->set_user_level(0);
        ASSERT_TRUE(run_until([&] { return identified(); }));
        if (set.layout != Layout::operator_set)
            main->g().set_expert(true);
    }

    // The watching windows of the window set poll the drive without end; here they stand
    // aside as quiet stand-ins under their task names, so that the main window's own requests
    // are what these tests see on the line.
    static void quiet_window_set()
    {
        for (const char* name : {"fehler", "status", "istanzeige"}) {
            const QString task = QLatin1String(name);
            openers().add_function<bool>(QStringLiteral("diag"), task, [task](bool open) {
                if (open)
                    open_placeholder_window(task, task);
                else
                    close_placeholder_window(task);
                return true;
            });
        }
    }

    // Windows freed later and work queued for the event loop happen now.
    // Opens the task as the program usually does (open_usual); dialogs the opener runs
    // modally are closed, so a walk over every window goes on.
    static void open_closing_dialogs(const QString& task)
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(m))
                    d->reject();
        });
        closer.start(0);
        openers().open_usual(task);
        closer.stop();
    }

    static void flush_events()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Takes a window that would not end by the user's keys out of the task list and away,
    // so that a walk over every window goes on.
    void remove_window(const QString& task)
    {
        tUpdateForm* w = main->g().tasklist->find(task);
        if (!w)
            return;
        main->g().tasklist->melden(w, false, task);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->deleteLater();
        else
            w->deleteLater();
        flush_events();
    }

    // One idle pass with the line served; the clock moves by `ms`.
    void pass(int ms = 0)
    {
        main->idle_cycle();
        m_emu.poll();
        if (on_pass)
            on_pass();
        m_clock.advance(ms);
    }
    // Serves another drive on the line in each pass (the emulator detached).
    std::function<void()> on_pass;
    // The questions about the controller type of an offline file, answered: work with the
    // file's type, or (for a type the program does not know) take the notices.
    void allow_controller_type_questions()
    {
        boxes.allow(get_text(599).section(QStringLiteral("%s"), 0, 0), mr_yes);
        boxes.allow(get_text(601));
        boxes.allow(get_text(602));
    }
    // Passes until the condition holds (false after `max` passes).
    template <class P>
    bool run_until(P done, int max = 5000, int ms = 1)
    {
        for (int i = 0; i < max; ++i) {
            if (done())
                return true;
            pass(ms);
        }
        return done();
    }
    bool identified() { return main->form().get_state() == prog_update && main->form().what_ctr == 0; }
    // A setup window waits for the user: read, nothing under way, no read-back pending (after an
    // entry first its next tick, as the task list ticks one window a pass).
    bool setup_at_rest(TSetupForm* w, int max = 40000)
    {
        for (int i = 0; i < 100; ++i)
            pass();
        return run_until(
            [&] {
                return w->get_state() == prog_update && !w->busy() &&
                       std::none_of(w->reread_pending.begin(), w->reread_pending.end(), [](bool p) { return p; });
            },
            max);
    }
    // The command panel of the window set reads the drive cyclically; tests of the main
    // window's own traffic hold it still, once its request in flight is answered.
    void quiet_command_panel()
    {
        TTaskList& tl = *main->g().tasklist;
        tUpdateForm* panel = tl.find(QStringLiteral("kommand"));
        if (!panel)
            return;
        run_until([&] { return main->g().commproc->state() == com_idle; }, 200, 1);
        panel->inhibited = true;
    }
    QStringList task_names()
    {
        QStringList n;
        TTaskList& tl = *main->g().tasklist;
        for (int i = 0; i < tl.count(); ++i)
            n << tl.task(i)->task_name;
        return n;
    }
    int count_lines(const QString& line) { return static_cast<int>(m_emu.transcript().count(line)); }
    // Whether the window of `task` is gone from the task list (its close steps run first).
    bool closed(const char* task)
    {
        const bool gone = run_until([&] { return main->g().tasklist->find(QLatin1String(task)) == nullptr; }, 20000);
        flush_events();
        return gone;
    }
    // Tab (real keys) until the focus is in `target`; false when it never comes.
    static bool tab_to(QWidget* target)
    {
        for (int i = 0; i < 80; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (f && (f == target || target->isAncestorOf(f)))
                return true;
            QTest::keyClick(f ? f : target->window(), Qt::Key_Tab);
        }
        return false;
    }
    // A point of the frame of a window of the area that no other window covers: on its title bar,
    // or (`anywhere`) where the title is covered, anywhere on it. Null when none.
    static std::optional<QPoint> visible_point(QWidget* window, bool anywhere = false)
    {
        QWidget* frame = window ? window->parentWidget() : nullptr;
        if (!frame)
            return std::nullopt;
        const int title = window->geometry().top();
        const auto shows = [&](const QPoint& at) {
            QWidget* top = frame->window()->childAt(frame->mapTo(frame->window(), at));
            return top == frame || (anywhere && top && frame->isAncestorOf(top));
        };
        for (int x = 8; x < frame->width() - 8; x += 8)
            if (shows(QPoint(x, title / 2)))
                return QPoint(x, title / 2);
        if (anywhere)
            for (int y = title; y < frame->height(); y += 8)
                for (int x = 8; x < frame->width() - 8; x += 8)
                    if (shows(QPoint(x, y)))
                        return QPoint(x, y);
        return std::nullopt;
    }

    // A click of the user's on the title bar of a window of the area, where no other window
    // lies over it (a real mouse event, which goes to whatever is on top there); with `anywhere`,
    // on any part of it that shows when its title is covered.
    static void click_title(QWidget* window, bool anywhere = false)
    {
        QWidget* frame = window ? window->parentWidget() : nullptr;
        ASSERT_NE(frame, nullptr);
        ASSERT_GT(window->geometry().top(), 2) << "no title bar";
        const std::optional<QPoint> at = visible_point(window, anywhere);
        ASSERT_TRUE(at.has_value()) << window->objectName().toStdString() << " is covered all along";
        // On a desktop the click activates the program's window first.
        if (!frame->window()->isActiveWindow()) {
            frame->window()->activateWindow();
            QApplication::setActiveWindow(frame->window());
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame->window()));
        }
        QWidget* target = frame->childAt(*at);
        if (!target)
            target = frame;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(frame, *at));
        flush_events();
    }

    // Types a number far out of its range into `input` and answers the range question with
    // Escape (Abort) once `look` has seen the box, as real boxes: the texts of the boxes
    // answered, and how many had to be closed by force.
    static std::pair<QStringList, int> enter_out_of_range(QWidget* input, const std::function<void(QDialog&)>& look)
    {
        RealBoxes real;
        ModalUser user({[&](QDialog& box) {
            look(box);
            QTest::keyClick(&box, Qt::Key_Escape);
            if (box.isVisible())
                QTest::keyClick(&box, Qt::Key_Return);
        }});
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(input, QStringLiteral("999999999"));
        QTest::keyClick(input, Qt::Key_Return);
        return {user.texts(), user.forced()};
    }

    // What the drive holds, what it stored with its last save, and an object's address as the
    // line shows it.
    qint32 value(const char* object) const
    {
        qint32 v = 0;
        m_emu.value(QLatin1String(object), &v);
        return v;
    }
    qint32 saved(const char* object) const
    {
        qint32 v = 0;
        m_emu.saved_value(QLatin1String(object), &v);
        return v;
    }
    QString address(const char* object) const
    {
        return QStringLiteral("%1").arg(main->g().commproc->get_KO_adr(QLatin1String(object)), 4, 16, QLatin1Char('0')).toUpper();
    }

    ScriptedBoxes boxes;
    int servo_type_choices = 0;
    ManualClock m_clock;
    QTemporaryDir m_dir;
    MemoryPortPair m_pair;
    emu::DriveEmulator m_emu{source_data_dir()};
    std::unique_ptr<TTestbed> main;
};

// The main window working offline on a parameter-set file with every object of the drive.
class OfflineFixture : public TestbedFixture {
protected:
    QString make_file()
    {
        const QString dco = m_dir.filePath(QStringLiteral("set.dco"));
        TCommblock block(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                         source_data_dir() + QStringLiteral("/commobj.ini"));
        block.read_pset_from_file(1);
        block.init_version_info();
        block.write_to_file(dco);
        return dco;
    }
    void open_offline()
    {
        start();
        boxes.allow(get_text(1622));  // the file's firmware has no limits section of its own
        boxes.allow(get_text(1389));  // nor display units
        boxes.allow(get_text(44));    // nor a torque constant
        allow_controller_type_questions();
        main->open_offline(make_file());
        ASSERT_TRUE(run_until([&] { return identified(); }));
        ASSERT_EQ(main->g().commproc->get_com_mode(), cm_offline);
    }
};

}  // namespace tvx::test
