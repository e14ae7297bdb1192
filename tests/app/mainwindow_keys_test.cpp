// The keyboard and the window places in the real main window against the emulator: a setup
// window's &-letter presses its button instead of opening the menu bar's menu of that letter,
// a freshly read setup window has the focus in its first input, Escape cancels it, and the
// communication log window opens readable inside the main window when its stored place is not.
#include "app/testbed.h"
#include "connection/commlogwindow.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/setupform.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

class MainWindowKeys : public TestbedFixture {
protected:
    // Opens the speed controller and waits until it has read the drive.
    TSetupForm* speed_controller()
    {
        EXPECT_TRUE(open_task(QStringLiteral("drehdlg"), 0));
        auto* w = qobject_cast<TSetupForm*>(main->g().tasklist->find(QStringLiteral("drehdlg")));
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        EXPECT_TRUE(run_until([&] { return w->get_state() == prog_update && !w->busy(); }));
        return w;
    }
    static QWidget* key_target(QWidget* fallback)
    {
        QWidget* f = QApplication::focusWidget();
        return f ? f : fallback;
    }
};

TEST_F(MainWindowKeys, SetupWindowTakesItsLettersAndEscapeWhileTheMenuBarWaits)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->g().set_expert(false);
    TSetupForm* w = speed_controller();
    ASSERT_NE(w, nullptr);
    // Ready for typing in its first input.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(w->isAncestorOf(focus));
    EXPECT_NE(dynamic_cast<TDriveInput*>(focus), nullptr) << focus->metaObject()->className();
    // Alt+O is the window's OK, not the main window's Options menu.
    m_emu.clear_transcript();
    QTest::keyClick(key_target(main.get()), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(w->ok_request || w->busy());
    EXPECT_TRUE(run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("drehdlg")); }));
    flush_events();

    // Escape is its Cancel.
    w = speed_controller();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(key_target(main.get()), Qt::Key_Escape);
    EXPECT_TRUE(run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("drehdlg")); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainWindowKeys, CommunicationLogOpensReadableInsideTheMainWindow)
{
    edit_settings([](IniFile& ini) {
        for (const char* key : {"TOP", "LEFT", "WIDTH", "HEIGHT"})
            ini.write_int(QStringLiteral("RS232"), QLatin1String(key), 1);
    });
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->setGeometry(50, 60, 1100, 760);
    main->run_command(QStringLiteral("men_OK_show_RS232"));
    TCommLogWindow* log = main->log_window();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_GE(log->width(), 360);
    EXPECT_GE(log->height(), 240);
    EXPECT_TRUE(main->geometry().contains(log->geometry()))
        << log->x() << "," << log->y() << " " << log->width() << "x" << log->height();
}

}  // namespace
}  // namespace tvx::test
