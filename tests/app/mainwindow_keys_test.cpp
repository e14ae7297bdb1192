// The keyboard and the window places in the real main window against the emulator: the menu
// bar's letter opens its menu also where a setup window's button has that letter (the button
// gives it up), a freshly read setup window has the focus in its first input, Escape cancels it, and the
// communication log window opens readable inside the main window when its stored place is not.
#include "app/print_preview.h"
#include "app/printmain.h"
#include "app/testbed.h"
#include "connection/commlogwindow.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/setupform.h"
#include "ui/placeholderwindow.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"
#include "support/userinput.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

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

TEST_F(MainWindowKeys, MenuBarLettersWinOverTheWindowsOKAndEscapeIsItsCancel)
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
    // Alt+O is the main window's Options menu, not the window's "&OK"; the arrow keys stay in
    // the menu and write nothing.
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && QString(b->text()).remove(QLatin1Char('&')) == QLatin1String("OK"))
            ok = b;
    ASSERT_NE(ok, nullptr);
    ASSERT_EQ(mnemonic_letter(ok->text()), QLatin1Char('o'));
    QMenu* options = main->menu(QStringLiteral("menu_Optionen"));
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(mnemonic_letter(options->menuAction()->text()), QLatin1Char('o'));
    m_emu.clear_transcript();
    QTest::keyClick(key_target(main.get()), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), options);
    EXPECT_FALSE(w->ok_request || w->busy());
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : key_target(main.get()), k);
    EXPECT_EQ(QApplication::activePopupWidget(), options);
    while (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // The menu closed by Escape leaves the keys on the menu bar; a second Escape gives them back.
    if (QWidget* f = QApplication::focusWidget(); f == main->menuBar())
        QTest::keyClick(f, Qt::Key_Escape);
    run_until([] { return false; }, 50);
    EXPECT_TRUE(main->g().tasklist->task_exists(QStringLiteral("drehdlg")));
    for (const QString& l : m_emu.transcript())
        EXPECT_FALSE(l.startsWith(QLatin1String("ow:"), Qt::CaseInsensitive)) << l.toStdString();
    // The window's input still has the keys; Escape is its Cancel.
    focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && w->isAncestorOf(focus));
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

// The windows of their own that the menus open beside the drive windows: each opens with the
// focus inside and Escape closes it (the log window hides).
TEST_F(MainWindowKeys, PrintPreviewAndLogWindowCloseOnEscape)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    QMdiArea* area = main->mdi_area();
    ASSERT_NE(area, nullptr);

    main->run_command(QStringLiteral("men_DP_print_servo"));
    QPointer<Tprintmain> print = Tprintmain::instance();
    ASSERT_NE(print, nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && print->isAncestorOf(focus)) << (focus ? focus->objectName().toStdString() : "(none)");
    // Of the group of what to print, the chosen item.
    auto* option = qobject_cast<QAbstractButton*>(focus);
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->isChecked());
    QTest::keyClick(focus, Qt::Key_Escape);
    flush_events();
    EXPECT_EQ(Tprintmain::instance(), nullptr) << "Escape is the print window's Cancel";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Report line\r\n");
    }
    ASSERT_NE(show_print_preview(file), nullptr);
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && Tprint_preview::instance()->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    flush_events();
    EXPECT_EQ(Tprint_preview::instance(), nullptr) << "Escape closes the page preview";

    main->run_command(QStringLiteral("men_OK_show_RS232"));
    TCommLogWindow* log = main->log_window();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->isVisible());
    log->activateWindow();
    QApplication::setActiveWindow(log);
    ASSERT_TRUE(QTest::qWaitForWindowActive(log));
    QTest::keyClick(key_target(log), Qt::Key_Escape);
    EXPECT_FALSE(log->isVisible()) << "Escape closes the communication log";
}

// Print closed by Cancel: the window worked in before is active again, not a minimised one
// that lies on top.
TEST_F(MainWindowKeys, ClosingPrintGoesBackToTheWindowWorkedInBefore)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    QMdiArea* area = main->mdi_area();
    TSetupForm* w = speed_controller();
    ASSERT_NE(w, nullptr);
    flush_events();
    QWidget* typing = QApplication::focusWidget();
    ASSERT_TRUE(typing && w->isAncestorOf(typing));
    // A window minimised and on top of the others, as the error window lies.
    open_placeholder_window(QStringLiteral("fehler"), QStringLiteral("Errors"));
    auto* errors = qobject_cast<QMdiSubWindow*>(main->g().tasklist->find(QStringLiteral("fehler"))->parentWidget());
    ASSERT_NE(errors, nullptr);
    errors->showMinimized();
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    typing->setFocus();
    flush_events();
    errors->raise();

    main->run_command(QStringLiteral("men_DP_print_servo"));
    Tprintmain* print = Tprintmain::instance();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseClick(print->CancelBtn, Qt::LeftButton);
    flush_events();
    flush_events();
    EXPECT_EQ(Tprintmain::instance(), nullptr);
    EXPECT_EQ(area->activeSubWindow(), w->parentWidget());
    EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
}

// The print window's buttons each have a letter of their own in every language.
TEST_F(MainWindowKeys, PrintWindowLettersAreUniqueInEveryLanguage)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->run_command(QStringLiteral("men_DP_print_servo"));
    Tprintmain* print = Tprintmain::instance();
    ASSERT_NE(print, nullptr);
    for (std::uint8_t language : {0, 2, 1}) {
        main->set_language(language);
        EXPECT_TRUE(duplicate_letters(print).isEmpty())
            << int(language) << ": &" << QString(duplicate_letters(print).value(0)).toStdString();
        for (QPushButton* b : {print->but_print, print->but_preview, print->but_file, print->but_info, print->CancelBtn})
            EXPECT_FALSE(mnemonic_letter(b->text()).isNull()) << int(language) << " " << b->text().toStdString();
    }
    // Alt and the letter of "Print to file" reaches that button.
    EXPECT_EQ(letter_target(print, mnemonic_letter(print->but_file->text())), print->but_file);
}

// A range question while the communication log is shown: the box is a modal window of its own
// over the window that asked, and the log is no window that stays above all others (it would
// hide the question's text and buttons): it stays above the main window only, as a window the
// main window owns.
TEST_F(MainWindowKeys, ABoxStandsAboveTheCommunicationLog)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->run_command(QStringLiteral("men_OK_show_RS232"));
    TCommLogWindow* log = main->log_window();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->isVisible());
    ASSERT_NE(log->windowHandle(), nullptr);
    EXPECT_FALSE(log->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(log->windowHandle()->transientParent(), main->windowHandle());
    TSetupForm* w = speed_controller();
    ASSERT_NE(w, nullptr);
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    click_title(w);
    ASSERT_FALSE(HasFatalFailure());
    QWidget* input = QApplication::focusWidget();
    ASSERT_TRUE(input && w->isAncestorOf(input));
    bool above = false;
    const auto [texts, forced] = enter_out_of_range(input, [&](QDialog& box) {
        QWindow* own = box.windowHandle();
        above = own && box.isModal() && own->transientParent() == main->windowHandle() && log->isVisible() &&
                !log->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    });
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(forced, 0);
    EXPECT_TRUE(above);
}

}  // namespace
}  // namespace tvx::test
