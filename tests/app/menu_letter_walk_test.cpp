// Every window the opener registry opens, as the active window of the real main window against
// the emulator, in each language: Alt and each letter of the menu bar opens that menu, also
// where a button of the window has the same letter (the button gives it up), and the arrow keys
// and Return the user then meant for the menu stay in the menus: the window stays open and
// nothing goes out to the drive.
#include "testbed_fixture.h"
#include "ui/sprachserver.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace tvx::test {
namespace {

struct Language {
    const char* setting;  // in the settings
    std::uint8_t index;   // of the language server
    const char* name;
};

const Language k_languages[] = {{"deutsch", TSprachServer::lang_german, "de"},
                                {"englisch", TSprachServer::lang_english, "en"},
                                {"franzoesisch", TSprachServer::lang_french, "fr"}};

class MenuLetterWalk : public TestbedFixture, public ::testing::WithParamInterface<int> {
protected:
    const Language& language() const { return k_languages[GetParam()]; }

    void TearDown() override
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        TestbedFixture::TearDown();
    }

    // The program in the language of the case, the normal window set with its real watching
    // windows, in expert mode, the drive in positioning (so its windows open too).
    void start_in_language()
    {
        start_with_real_windows({.language = language().setting, .layout = Layout::normal, .size = QSize(1200, 900)});
        ASSERT_FALSE(HasFatalFailure());
        boxes.allow(QString());
        ASSERT_EQ(main->g().sprachserver->get_language(), language().index);
    }
    // The window manager gives the main window the activation back (the offscreen platform
    // leaves a closed menu as the active window).
    void activate_main()
    {
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 20);
            flush_events();
        }
    }
    // Keys go where the user's keys go: to an open menu, else to the widget with the focus.
    static QWidget* key_target(QWidget* fallback)
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        QWidget* f = QApplication::focusWidget();
        return f ? f : fallback;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(key_target(main.get()), k, mods); }
    // Alt and a letter as the keyboard sends it (with its text, also for a letter like "é").
    void alt_letter(QChar c)
    {
        QWidget* target = key_target(main.get());
        const char16_t u = c.toUpper().unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            QTest::keyClick(target, static_cast<char>(c.toLower().unicode()), Qt::AltModifier);
        else
            QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(u), QString(c), Qt::AltModifier);
    }
    void keep_language()
    {
        if (main->g().sprachserver->get_language() != language().index)
            main->set_language(language().index);
    }
    // The writes that went out to the drive.
    QStringList writes() const
    {
        QStringList out;
        for (const QString& l : m_emu.transcript())
            if (l.startsWith(QLatin1String("ow:"), Qt::CaseInsensitive))
                out << l;
        return out;
    }
    // The letters of the menu bar's menus the user can open now, with their menus.
    QList<QAction*> menu_letters() const
    {
        QList<QAction*> out;
        for (QAction* top : main->menuBar()->actions())
            if (top->isVisible() && top->isEnabled() && top->menu() && !mnemonic_letter(top->text()).isNull())
                out << top;
        return out;
    }
    // The first item of `menu` the user can open that holds a menu of its own.
    static QAction* submenu_item(QMenu* menu)
    {
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && a->menu())
                return a;
        return nullptr;
    }
    // Whether `window` has a button or a label with the letter `c` (the window's claim on it).
    static bool window_has_letter(QWidget* window, QChar c)
    {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && mnemonic_letter(b->text()) == c)
                return true;
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->buddy() && mnemonic_letter(l->text()) == c)
                return true;
        return false;
    }

    // Each letter of the menu bar with `window` active: its menu opens, the arrow keys move in
    // the menus, Return opens a menu's submenu; the window stays, and nothing is written.
    void walk_letters(const QString& task, tUpdateForm* window)
    {
        for (QAction* top : menu_letters()) {
            const QChar c = mnemonic_letter(top->text());
            const std::string what = task.toStdString() + ", Alt+" + QString(c).toStdString() + " (" +
                                     top->text().toStdString() + ")";
            auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
            ASSERT_NE(frame, nullptr) << what;
            ASSERT_EQ(main->mdi_area()->activeSubWindow(), frame) << what << ": the window is not the active one";
            if (window_has_letter(window, c))
                claimed.insert(what);
            m_emu.clear_transcript();
            alt_letter(c);
            EXPECT_EQ(QApplication::activePopupWidget(), top->menu()) << what << ": its menu did not open";
            if (QApplication::activePopupWidget() == top->menu()) {
                ++menus_opened;
                for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
                    key(k);
                    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr)
                        << what << ": an arrow key closed the menu";
                }
                // Return where the menu has a submenu: Down to its item, Return opens it.
                if (QAction* sub = submenu_item(top->menu())) {
                    for (int i = 0; i < top->menu()->actions().size() && top->menu()->activeAction() != sub; ++i)
                        key(Qt::Key_Down);
                    ASSERT_EQ(top->menu()->activeAction(), sub) << what;
                    key(Qt::Key_Return);
                    EXPECT_EQ(QApplication::activePopupWidget(), sub->menu()) << what << ": Return opened no submenu";
                    ++submenus_opened;
                }
            }
            for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
                key(Qt::Key_Escape);
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            flush_events();
            activate_main();
            // The menu closed by Escape leaves the keys on the menu bar; Escape gives them back.
            if (QWidget* f = QApplication::focusWidget(); f == main->menuBar())
                key(Qt::Key_Escape);
            settle();
            EXPECT_EQ(main->g().tasklist->find(task), window) << what << ": the window closed";
            EXPECT_TRUE(writes().isEmpty()) << what << ": " << writes().join(QLatin1Char(' ')).toStdString();
            ASSERT_EQ(main->g().sprachserver->get_language(), language().index) << what;
        }
    }

    int menus_opened = 0;
    int submenus_opened = 0;
    std::set<std::string> claimed;  // the cases where a window's own letter was the menu's
};

TEST_P(MenuLetterWalk, EveryMenuLetterOpensItsMenuOverEveryWindow)
{
    start_in_language();
    ASSERT_FALSE(HasFatalFailure());
    DecliningBoxes decline;
    ASSERT_GE(menu_letters().size(), 5);
    int windows = 0;
    for (const QString& task : openers().tasks()) {
        SCOPED_TRACE(task.toStdString());
        const QStringList before = task_names();
        if (!before.contains(task)) {
            open_closing_dialogs(task);
            flush_events();
            keep_language();
        }
        tUpdateForm* w = main->g().tasklist->find(task);
        auto* frame = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
        if (frame && frame->isVisible() && !frame->isMinimized()) {
            run_until([&] { return w->get_state() == prog_update; }, 20000);
            settle();
            // Made the active window as the user does: a click on its title (into a window
            // without one, beside its controls).
            if (main->mdi_area()->activeSubWindow() != frame) {
                activate_main();
                if (w->geometry().top() > 2)
                    click_title(w, true);
                else
                    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
                ASSERT_FALSE(HasFatalFailure());
                settle();
            }
            ++windows;
            walk_letters(task, w);
            if (HasFatalFailure())
                return;
        }
        for (const QString& t : task_names())
            if (!before.contains(t)) {
                main->g().tasklist->close_task(t);
                if (!closed(t.toLatin1().constData()))
                    remove_window(t);
            }
        main->req_save = main->req_reset = main->req_default_params = 0;
        EXPECT_TRUE(run_until([&] { return identified(); }));
    }
    EXPECT_GE(windows, 40);
    EXPECT_GE(menus_opened, windows * 5);
    EXPECT_GE(submenus_opened, windows);
    // Windows whose own buttons have a letter of the menu bar were among them ("&OK" and the
    // Options menu in English).
    EXPECT_FALSE(claimed.empty());
}

// The items of `menu` the user can choose by the keys (shown, enabled, no separator), in order.
QList<QAction*> choosable(const QMenu* menu)
{
    QList<QAction*> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && a->isEnabled())
            out << a;
    return out;
}

// Every menu of the menu bar, as the bar has it, opened by its letter as every desktop program
// opens it: with its first item active, so that Down and Return choose its second item (its
// command runs, or its submenu opens); a menu with a single item keeps it on Down.
TEST_P(MenuLetterWalk, DownAndReturnChooseTheSecondItemOfEveryMenu)
{
    start_in_language();
    ASSERT_FALSE(HasFatalFailure());
    DecliningBoxes decline;
    QStringList dialogs;  // the modal dialogs the commands opened, closed at once
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogs << QString::fromLatin1(d->metaObject()->className());
            d->reject();
        }
    });
    closer.start(0);
    QStringList walked;
    int without_letter = 0;
    const QList<QAction*> bar = main->menuBar()->actions();
    for (QAction* top : bar) {
        if (top->isSeparator() || !top->isVisible() || !top->isEnabled() || !top->menu())
            continue;
        const QChar c = mnemonic_letter(top->text());
        if (c.isNull()) {
            ++without_letter;  // the expert's menu has no letter of its own
            continue;
        }
        QMenu* menu = top->menu();
        const QList<QAction*> items = choosable(menu);
        ASSERT_FALSE(items.isEmpty()) << top->text().toStdString();
        QAction* chosen = items.value(1, items.first());
        const std::string what = "Alt+" + QString(c).toStdString() + " (" + top->text().toStdString() + "), then " +
                                 chosen->text().toStdString();
        const QStringList before = task_names();
        QSignalSpy fired(menu, &QMenu::triggered);
        alt_letter(c);
        ASSERT_EQ(QApplication::activePopupWidget(), menu) << what << ": its menu did not open";
        EXPECT_EQ(menu->activeAction(), items.first()) << what << ": the menu opened without its first item active";
        key(Qt::Key_Down);
        EXPECT_EQ(menu->activeAction(), chosen) << what;
        key(Qt::Key_Return);
        if (chosen->menu()) {
            EXPECT_EQ(QApplication::activePopupWidget(), chosen->menu()) << what << ": Return opened no submenu";
            EXPECT_EQ(fired.count(), 0) << what;
        } else {
            ASSERT_EQ(fired.count(), 1) << what << ": no command ran";
            EXPECT_EQ(fired.first().first().value<QAction*>(), chosen) << what;
        }
        walked << top->text();
        // Back to the main window alone, in the case's language, identified again.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        flush_events();
        settle();
        for (const QString& t : task_names())
            if (!before.contains(t)) {
                main->g().tasklist->close_task(t);
                if (!closed(t.toLatin1().constData()))
                    remove_window(t);
            }
        keep_language();
        activate_main();
        if (QApplication::focusWidget() == main->menuBar())
            key(Qt::Key_Escape);
        EXPECT_TRUE(run_until([&] { return identified(); })) << what;
    }
    closer.stop();
    // Every menu with a letter was walked: File, Operating mode, Display, Parameters, Error,
    // Options, About.
    EXPECT_GE(walked.size(), 7) << walked.join(QLatin1String(", ")).toStdString();
    EXPECT_LE(without_letter, 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuLetterWalk, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(k_languages[info.param].name); });

}  // namespace
}  // namespace tvx::test
