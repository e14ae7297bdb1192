// The windows of the real main window against the emulator, worked by keyboard: Escape closes
// the windows that have OK alone, every menu's letters reach its visible items (a hidden item
// takes none) in each language, closing a window gives the keys back to the window the user
// worked in before (never to a minimised one), the report's preview opens in front, an overview
// opened from its window stands beside it, a box stands over the window that asked, a click on a
// start leaves no arrow key to write an input, and after a question the keys are not on the
// speed bar.
#include "app/print_preview.h"
#include "app/printmain.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "diag/fehler.h"
#include "emulator/drivemotion.h"
#include "emulator/livedrive.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/setupform.h"
#include "ui/sprachserver.h"
#include "ui/windowkeys.h"
#include "core/user_level.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace tvx::test {
namespace {

QMdiSubWindow* frame_of(QWidget* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }

class WindowFront : public TestbedFixture {
protected:
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (Tprintmain* w = Tprintmain::instance())
            delete w;
        if (Tprint_preview* w = Tprint_preview::instance())
            delete w;
        TestbedFixture::TearDown();
    }

    void start_shown()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        quiet_command_panel();
        main->setGeometry(0, 0, 1200, 900);
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    // Keys go where the user's keys go: to the widget with the focus.
    QWidget* key_target()
    {
        QWidget* f = QApplication::focusWidget();
        return f ? f : main.get();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : key_target(), k, mods);
    }
    // Opens a window through its menu item; the window once it is registered and shown.
    tUpdateForm* open_item(const char* item, const char* task)
    {
        QAction* a = main->action(QLatin1String(item));
        EXPECT_NE(a, nullptr) << item;
        if (!a)
            return nullptr;
        a->trigger();
        tUpdateForm* w = main->g().tasklist->find(QLatin1String(task));
        EXPECT_NE(w, nullptr) << task;
        if (w)
            run_until([&] { return w->get_state() != prog_read_basic; }, 20000);
        return w;
    }
    QMdiArea* area() { return main->mdi_area(); }
    bool open(const char* task) { return main->g().tasklist->task_exists(QLatin1String(task)); }
    // The key of a letter as the keyboard sends it (with its text, also for "é").
    void letter(QChar c, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        ASSERT_FALSE(c.isNull());
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup ? popup : key_target();
        const char16_t u = c.toUpper().unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            QTest::keyClick(target, static_cast<char>(c.toLower().unicode()), mods);
            return;
        }
        QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(u), QString(c), mods);
    }
    // The menu bar's menus and all menus below them.
    QList<QWidget*> all_menus()
    {
        QList<QWidget*> out{main->menuBar()};
        for (qsizetype i = 0; i < out.size(); ++i)
            for (QAction* a : out[i]->actions())
                if (a->menu())
                    out << a->menu();
        return out;
    }
};

// The overviews and the info window have OK alone: Escape presses it.
TEST_F(WindowFront, EscapeClosesTheWindowsWithOKAlone)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* item;
        const char* task;
    };
    const Case cases[] = {
        {"men_A_digitalIN", "digitalIN_anzeige"},
        {"men_A_digitalOut", "DigitalOUT_anzeige"},
        {"men_H_info", "about"},
    };
    for (const Case& c : cases) {
        tUpdateForm* w = open_item(c.item, c.task);
        ASSERT_NE(w, nullptr) << c.task;
        ASSERT_TRUE(w->isVisible()) << c.task;
        EXPECT_EQ(key_window(), w) << c.task;
        key(Qt::Key_Escape);
        EXPECT_TRUE(run_until([&] { return !open(c.task); })) << c.task;
        flush_events();
    }
}

// In each language no hidden item of any menu keeps a letter, the visible items of a menu have
// letters of their own, Alt and the letter of a menu open that menu, the letter of a submenu
// opens the submenu, and "Digital inputs" keeps its own letter and opens its window.
TEST_F(WindowFront, MenuLettersReachTheVisibleItemsInEveryLanguage)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    boxes.allow(QString());  // a window's notice on the way is no concern here
    const QList<QWidget*> menus = all_menus();
    ASSERT_GT(menus.size(), 10);
    for (int lang : {TSprachServer::lang_german, TSprachServer::lang_english, TSprachServer::lang_french}) {
        main->set_language(static_cast<std::uint8_t>(lang));
        for (QWidget* menu : menus) {
            QSet<QChar> used;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const QChar c = mnemonic_letter(a->text());
                if (!a->isVisible()) {
                    EXPECT_TRUE(c.isNull()) << "hidden " << a->text().toStdString() << " in " << lang;
                    continue;
                }
                if (c.isNull())
                    continue;
                EXPECT_FALSE(used.contains(c)) << a->text().toStdString() << " in " << lang;
                used.insert(c);
            }
        }

        // Alt and the letter open each visible menu of the bar, the letter of each visible
        // submenu opens it. The user works in the main window itself: no drive window takes
        // the letters.
        area()->setActiveSubWindow(nullptr);
        for (QAction* top : main->menuBar()->actions()) {
            if (!top->isVisible() || !top->isEnabled() || !top->menu())
                continue;
            const QChar c = mnemonic_letter(top->text());
            ASSERT_FALSE(c.isNull()) << top->text().toStdString();
            letter(c, Qt::AltModifier);
            ASSERT_EQ(QApplication::activePopupWidget(), top->menu()) << top->text().toStdString() << " in " << lang;
            for (QAction* sub : top->menu()->actions()) {
                if (!sub->isVisible() || !sub->isEnabled() || !sub->menu() || mnemonic_letter(sub->text()).isNull())
                    continue;
                letter(mnemonic_letter(sub->text()));
                EXPECT_EQ(QApplication::activePopupWidget(), sub->menu())
                    << sub->text().toStdString() << " in " << lang;
                if (QApplication::activePopupWidget() == sub->menu())
                    key(Qt::Key_Escape);
                ASSERT_EQ(QApplication::activePopupWidget(), top->menu());
            }
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }

        QAction* item = main->action(QStringLiteral("men_PI_digitalIN"));
        EXPECT_TRUE(item->text().startsWith(get_text(tx::digital_inputs_1459))) << item->text().toStdString();
        letter(mnemonic_letter(main->menu(QStringLiteral("Menu_Parameter"))->title()), Qt::AltModifier);
        letter(mnemonic_letter(main->menu(QStringLiteral("men_P_IOConfig"))->title()));
        letter(mnemonic_letter(item->text()));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(open("digitalIN")) << "in " << lang;
        main->g().tasklist->close_task(QStringLiteral("digitalIN"));
        flush_events();
        // The offscreen platform leaves the closed menu as the active window.
        QApplication::setActiveWindow(main.get());
    }
}

// The error window lies minimised: closing the window the user works in gives the keys back to
// the window before it, and closing that one too passes over the minimised window.
TEST_F(WindowFront, ClosingAWindowActivatesThePreviousOneNotAMinimisedOne)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    QMdiSubWindow* error_window = frame_of(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(error_window, nullptr);
    error_window->showMinimized();
    tUpdateForm* first = open_item("men_PR_lagereg", "lagereg");
    ASSERT_NE(first, nullptr);
    tUpdateForm* second = open_item("men_PI_digitalOUT", "digitalOUT");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(key_window(), second);

    key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return !open("digitalOUT"); }));
    flush_events();
    EXPECT_EQ(area()->activeSubWindow(), frame_of(first));
    EXPECT_EQ(key_window(), first);

    key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return !open("lagereg"); }));
    flush_events();
    QMdiSubWindow* now = area()->activeSubWindow();
    EXPECT_NE(now, error_window);
    if (now) {
        EXPECT_FALSE(now->isMinimized());
    }
}

// The page preview comes up as the active window, in front of the print dialog and the others.
TEST_F(WindowFront, PreviewOpensInFront)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->action(QStringLiteral("men_DP_print_servo"))->trigger();
    Tprintmain* dlg = Tprintmain::instance();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(key_window(), dlg);
    // Its letter, unless the menu bar has that letter (then the button gives it up).
    const QChar c = mnemonic_letter(dlg->but_preview->text());
    const QList<QAction*> tops = main->menuBar()->actions();
    if (!c.isNull() && std::none_of(tops.begin(), tops.end(), [&](QAction* a) {
            return a->isVisible() && a->isEnabled() && mnemonic_letter(a->text()) == c;
        }))
        letter(c, Qt::AltModifier);
    else
        QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !open("xwpa"); }, 200000, 1));
    flush_events();
    Tprint_preview* preview = Tprint_preview::instance();
    ASSERT_NE(preview, nullptr);
    QMdiSubWindow* frame = frame_of(preview);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(area()->activeSubWindow(), frame);
    EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder).last(), frame);
    EXPECT_EQ(key_window(), preview);
    // The drive is identified anew after the read and the window set comes back: the preview
    // stays in front of it.
    ASSERT_TRUE(run_until([&] { return identified(); }));
    run_until([] { return false; }, 50);
    flush_events();
    EXPECT_EQ(area()->activeSubWindow(), frame);
    EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder).last(), frame);
    EXPECT_EQ(key_window(), preview);
}

// The inputs overview opened from the digital-inputs window stands beside it, not over it: with
// no place stored, and with both places stored at the same spot (each window found the same
// free spot when it was opened alone); a place of its own away from the window stays.
TEST_F(WindowFront, OverviewOpensBesideItsWindow)
{
    struct Case {
        const char* what;
        int window_at;  // stored left and top of the window, -1: none
        QPoint overview_at;  // the same for the overview, (-1, -1): none
        bool kept;      // the overview stands at its stored place
    };
    const Case cases[] = {
        {"no places stored", -1, {-1, -1}, false},
        {"both at the same place", 20, {20, 20}, false},
        {"the overview's own place away from the window", 20, {600, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit_settings([&](IniFile& ini) {
            const QString windows = QStringLiteral("windows");
            for (const char* key : {"TForm_DigiIN_TOP", "TForm_DigiIN_LEFT", "TForm_InfoDIN_TOP", "TForm_InfoDIN_LEFT"})
                ini.delete_key(windows, QLatin1String(key));
            if (c.window_at >= 0) {
                ini.write_int(windows, QStringLiteral("TForm_DigiIN_TOP"), c.window_at);
                ini.write_int(windows, QStringLiteral("TForm_DigiIN_LEFT"), c.window_at);
            }
            if (c.overview_at.x() >= 0) {
                ini.write_int(windows, QStringLiteral("TForm_InfoDIN_TOP"), c.overview_at.y());
                ini.write_int(windows, QStringLiteral("TForm_InfoDIN_LEFT"), c.overview_at.x());
            }
        });
        start_shown();
        ASSERT_FALSE(HasFatalFailure());
        auto* inputs = dynamic_cast<TSetupForm*>(open_item("men_PI_digitalIN", "digitalIN"));
        ASSERT_NE(inputs, nullptr);
        ASSERT_TRUE(run_until([&] { return inputs->get_state() == prog_update && !inputs->busy(); }));
        auto* button = inputs->findChild<QAbstractButton*>(QStringLiteral("but_uebersicht"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        tUpdateForm* overview = main->g().tasklist->find(QStringLiteral("digitalIN_anzeige"));
        ASSERT_NE(overview, nullptr);
        flush_events();
        const QRect window = frame_of(inputs)->geometry();
        const QRect over = frame_of(overview)->geometry();
        const QRect covered = over.intersected(window);
        if (c.kept) {
            EXPECT_EQ(over.topLeft(), c.overview_at);
        } else {
            EXPECT_NE(over.topLeft(), window.topLeft());
            EXPECT_LT(qint64(covered.width()) * covered.height(), qint64(over.width()) * over.height() / 4)
                << "window " << window.x() << "," << window.y() << " " << window.width() << "x" << window.height()
                << ", overview " << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
        }
        EXPECT_EQ(area()->activeSubWindow(), frame_of(overview));
        main.reset();
        flush_events();
    }
}

// A value out of range typed into a window: the question stands centred over that window, not
// in the middle of the screen.
TEST_F(WindowFront, BoxStandsOverTheWindowThatAsked)
{
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    main->setGeometry(0, 0, 1000, 700);
    tUpdateForm* w = open_item("men_PR_drehzahlreg", "drehdlg");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { auto* f = dynamic_cast<TSetupForm*>(w); return f && !f->busy(); }));
    QMdiSubWindow* frame = frame_of(w);
    ASSERT_NE(frame, nullptr);
    // Away from the middle of the screen, so that the two places differ, with room around it
    // for the box.
    const QPoint target = QGuiApplication::primaryScreen()->geometry().center() - QPoint(100, 60);
    frame->move(frame->pos() + target - QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()).center());
    QWidget* input = QApplication::focusWidget();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(w->isAncestorOf(input));
    const QRect asked(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    ASSERT_EQ(asked.center(), target);
    QPoint centre;
    const auto [texts, forced] = enter_out_of_range(input, [&](QDialog& box) { centre = box.geometry().center(); });
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(forced, 0) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_LE(std::abs(centre.x() - asked.center().x()), 2) << centre.x() << " " << asked.center().x();
    EXPECT_LE(std::abs(centre.y() - asked.center().y()), 2) << centre.y() << " " << asked.center().y();
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The real window set (the error window and the command panel among it), in each language, with
// a drive error shown: a window closed by Escape gives the keys to no button of the error window
// and of the command panel; each visible menu's letter then opens its menu, an Escape presses
// nothing, and nothing is written to the drive. Clicked into, the error window's buttons have
// letters of their own, and the letter of Cancel hides it without acknowledging.
class ErrorWindowKeys : public WindowFront, public ::testing::WithParamInterface<int> {
public:
    static std::string language_name(int lang)
    {
        return lang == TSprachServer::lang_german ? "de" : lang == TSprachServer::lang_english ? "en" : "fr";
    }

protected:
    // The real window set; `operator_set`: the operator's, with the operator logged in.
    void start_with_window_set(bool operator_set = false)
    {
        start_with_real_windows(
            {.layout = operator_set ? Layout::operator_set : Layout::normal, .size = QSize(1200, 900)});
        ASSERT_FALSE(HasFatalFailure());
        boxes.allow(QString());
    }
    // The command panel of the window set: the operator's or the normal one.
    tUpdateForm* command_panel(bool operator_set) const
    {
        return main->g().tasklist->find(QLatin1String(operator_set ? "kommand_zuba" : "kommand"));
    }
    // The writes of the command word, where one Space on a panel's button would land.
    QStringList command_writes() const
    {
        const QString command = QStringLiteral("ow:%1:").arg(
            main->g().commproc->get_KO_adr(QStringLiteral("rs232_kommando")), 4, 16, QLatin1Char('0'));
        QStringList out = writes();
        out.removeIf([&](const QString& l) { return !l.startsWith(command, Qt::CaseInsensitive); });
        return out;
    }
    QStringList writes() const
    {
        QStringList out;
        for (const QString& l : m_emu.transcript())
            if (l.startsWith(QLatin1String("ow:"), Qt::CaseInsensitive))
                out << l;
        return out;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 20);
            flush_events();
        }
    }
};

// Where the keys are: the focus on no frame, in no button of the error window or the command
// panel, and Alt+letter reaches no window that the user did not click into.
void expect_keys_off_the_watching_windows(TFehlerDlg* error, tUpdateForm* panel, const std::string& what)
{
    QWidget* f = QApplication::focusWidget();
    if (f) {
        EXPECT_EQ(qobject_cast<QMdiSubWindow*>(f), nullptr) << what << ": the focus rests on a frame";
        EXPECT_FALSE(f == error || error->isAncestorOf(f) || f == error->parentWidget())
            << what << ": the focus is in the error window: " << f->objectName().toStdString();
        if (panel) {
            EXPECT_FALSE(f == panel || panel->isAncestorOf(f) || f == panel->parentWidget())
                << what << ": the focus is in the command panel: " << f->objectName().toStdString();
        }
    }
    EXPECT_NE(key_window(), error) << what;
    if (panel) {
        EXPECT_NE(key_window(), panel) << what;
    }
}

TEST_P(ErrorWindowKeys, MenuLettersAndEscapeAfterACloseLeaveTheErrorWindowAlone)
{
    const int lang = GetParam();
    const std::string l = std::to_string(lang);
    start_with_window_set();
    ASSERT_FALSE(HasFatalFailure());
    main->set_language(static_cast<std::uint8_t>(lang));
    settle();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* error = qobject_cast<TFehlerDlg*>(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(error, nullptr);
    tUpdateForm* panel = main->g().tasklist->find(QStringLiteral("kommand"));
    ASSERT_NE(panel, nullptr);
    // Distinct letters in every language, Cancel's apart from Clear's.
    const QChar clear_letter = mnemonic_letter(error->but_clear->text());
    const QChar cancel_letter = mnemonic_letter(error->cancelbtn->text());
    ASSERT_FALSE(clear_letter.isNull()) << l;
    ASSERT_FALSE(cancel_letter.isNull()) << l;
    EXPECT_NE(clear_letter, cancel_letter) << l;

    m_emu.model<emu::LiveDrive>()->raise_error(3);
    ASSERT_TRUE(run_until([&] { return !error->minimized() && error->isVisible(); }, 5000)) << l;
    settle();

    // The user looks at the error (a click into its list), then opens a window from the menu
    // and closes it by Escape (the second time the focus would go back to the panel the user
    // never touched).
    QTest::mouseClick(error->lb_servo_err->viewport(), Qt::LeftButton);
    flush_events();
    for (int round = 0; round < 2; ++round) {
        tUpdateForm* w = open_item("men_PR_drehzahlreg", "drehdlg");
        ASSERT_NE(w, nullptr) << l;
        ASSERT_TRUE(run_until([&] { auto* f = dynamic_cast<TSetupForm*>(w); return f && !f->busy(); }, 20000));
        settle();
        ASSERT_TRUE(w->isAncestorOf(QApplication::focusWidget())) << l;
        key(Qt::Key_Escape);
        ASSERT_TRUE(run_until([&] { return !open("drehdlg"); }, 20000)) << l;
        settle();
        expect_keys_off_the_watching_windows(error, panel, "language " + l + ", after the close");
    }
    ASSERT_FALSE(error->minimized()) << l;

    m_emu.clear_transcript();
    int menus = 0;
    for (QAction* top : main->menuBar()->actions()) {
        if (!top->isVisible() || !top->isEnabled() || !top->menu())
            continue;
        const QChar c = mnemonic_letter(top->text());
        if (c.isNull())
            continue;  // the expert menu has no letter
        letter(c, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), top->menu()) << top->text().toStdString() << " in language " << l;
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The offscreen platform leaves the closed menu as the active window.
        flush_events();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        ++menus;
        EXPECT_FALSE(error->minimized()) << "Alt+" << QString(c).toStdString() << " in language " << l;
        expect_keys_off_the_watching_windows(error, panel, "language " + l + ", after Alt+" + QString(c).toStdString());
    }
    EXPECT_GE(menus, 5);
    // An Escape after the close presses no Cancel of the error window.
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(error->minimized()) << "Escape hid the error window in language " << l;
    settle();
    EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char(' ')).toStdString();
    qint32 errors = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("errh_err_field_0"), &errors));
    EXPECT_NE(errors, 0) << "the error was acknowledged in language " << l;

    // Clicked into, its letters act there: Cancel's hides it and acknowledges nothing; where the
    // menu bar has Cancel's letter (in German and French), the letter opens that menu.
    QTest::mouseClick(error->lb_servo_err->viewport(), Qt::LeftButton);
    flush_events();
    QMenu* menu_of_letter = nullptr;
    for (QAction* top : main->menuBar()->actions())
        if (top->isVisible() && top->isEnabled() && top->menu() && mnemonic_letter(top->text()) == cancel_letter)
            menu_of_letter = top->menu();
    letter(cancel_letter, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), menu_of_letter) << "the letter of Cancel in language " << l;
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    settle();
    EXPECT_EQ(error->minimized(), menu_of_letter == nullptr) << "the letter of Cancel in language " << l;
    EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(m_emu.value(QStringLiteral("errh_err_field_0"), &errors));
    EXPECT_NE(errors, 0) << "the letter of Cancel acknowledged the error in language " << l;
}

INSTANTIATE_TEST_SUITE_P(Languages, ErrorWindowKeys,
                         ::testing::Values(TSprachServer::lang_german, TSprachServer::lang_english,
                                           TSprachServer::lang_french),
                         [](const ::testing::TestParamInfo<int>& info) { return ErrorWindowKeys::language_name(info.param); });

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The menu's save answered in its real box by Return, with the window set of each layout: the
// keys come back to no frame and to no control of the command panel (where one Space would
// switch the controller on), but to an input of a window in front, else to no window.
class SaveBoxKeys : public ErrorWindowKeys {};

TEST_P(SaveBoxKeys, AfterTheSavesBoxTheKeysGoToNoFrameAndNoCommand)
{
    const bool operator_set = GetParam() == 1;
    start_with_window_set(operator_set);
    ASSERT_FALSE(HasFatalFailure());
    settle();
    tUpdateForm* panel = command_panel(operator_set);
    ASSERT_NE(panel, nullptr);
    RealBoxes real;
    ModalUser user({ModalUser::keys({Qt::Key_Return})});
    main->action(QStringLiteral("men_DP_savepar"))->trigger();
    ASSERT_TRUE(run_until([&] { return !user.texts().isEmpty(); }, 20000));
    settle();
    settle();
    QWidget* f = QApplication::focusWidget();
    if (!f)
        return;  // no window takes keys: they go to the main window's menus
    EXPECT_EQ(qobject_cast<QMdiSubWindow*>(f), nullptr) << "the focus rests on a frame";
    EXPECT_FALSE(f == panel || panel->isAncestorOf(f)) << "the focus is on " << f->objectName().toStdString();
    QWidget* window = key_window();
    ASSERT_NE(window, nullptr) << f->objectName().toStdString();
    EXPECT_TRUE(window->isAncestorOf(f)) << f->objectName().toStdString();
    EXPECT_EQ(f->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << f->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveBoxKeys, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param ? "operator" : "normal"); });

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// Print and Transfer, each closed by Escape and by its Cancel again and again in a session with
// the real window set, in each language: the keys come to an input of the window in front, never
// to a frame and never into the command panel or the error window; Tab stays in that window, a
// letter goes into the input with the focus (else nowhere), and nothing is written to the drive.
struct ClosedWindow {
    const char* name;
    const char* item;
    std::function<QWidget*(TTestbed&)> find;
};

const ClosedWindow k_closed_windows[] = {
    {"print", "men_DP_print_servo", [](TTestbed&) -> QWidget* { return Tprintmain::instance(); }},
    {"transfer", "men_D_transfer",
     [](TTestbed& t) -> QWidget* { return t.g().tasklist->find(QStringLiteral("trans")); }},
};

// Each window in each language with the normal window set, and with the operator's.
struct CloseCase {
    int window;
    int language;
    bool operator_set;
};

std::vector<CloseCase> close_cases()
{
    std::vector<CloseCase> out;
    for (int w = 0; w < static_cast<int>(std::size(k_closed_windows)); ++w)
        for (int lang : {TSprachServer::lang_german, TSprachServer::lang_english, TSprachServer::lang_french})
            out.push_back({w, lang, false});
    // The operator's menus offer Print (Transfer is not theirs).
    for (int lang : {TSprachServer::lang_german, TSprachServer::lang_english, TSprachServer::lang_french})
        out.push_back({0, lang, true});
    return out;
}

class CloseKeys : public ErrorWindowKeys {
public:
    static const CloseCase& param_case(int i)
    {
        static const std::vector<CloseCase> cases = close_cases();
        return cases[static_cast<std::size_t>(i)];
    }
};

TEST_P(CloseKeys, AfterTheCloseTheKeysGoToAnInputOfTheWindowInFront)
{
    const CloseCase& cc = param_case(GetParam());
    const ClosedWindow& c = k_closed_windows[cc.window];
    const int lang = cc.language;
    start_with_window_set(cc.operator_set);
    ASSERT_FALSE(HasFatalFailure());
    main->set_language(static_cast<std::uint8_t>(lang));
    settle();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* error = qobject_cast<TFehlerDlg*>(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(error, nullptr);
    tUpdateForm* panel = command_panel(cc.operator_set);
    ASSERT_NE(panel, nullptr);
    m_emu.clear_transcript();
    for (int round = 0; round < 4; ++round) {
        const bool by_escape = round % 2 == 0;
        const std::string what = std::string(c.name) + " closed by " + (by_escape ? "Escape" : "its Cancel") +
                                 " in language " + std::to_string(lang) + ", round " + std::to_string(round);
        main->action(QLatin1String(c.item))->trigger();
        settle();
        QPointer<QWidget> w = c.find(*main);
        ASSERT_NE(w, nullptr) << what;
        if (auto* form = qobject_cast<tUpdateForm*>(w.data())) {
            ASSERT_TRUE(run_until([&] { return form->get_state() == prog_update; }, 20000)) << what;
        }
        settle();
        ASSERT_TRUE(w->isAncestorOf(QApplication::focusWidget())) << what << ": it opened without the keys";
        if (by_escape) {
            key(Qt::Key_Escape);
        } else {
            QAbstractButton* cancel = cancel_button(w);
            ASSERT_NE(cancel, nullptr) << what;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        // Gone, and the drive no longer held for it.
        ASSERT_TRUE(run_until([&] { return (!w || !w->isVisible()) && main->g().tasklist->get_preserved().isEmpty(); }, 5000))
            << what;
        settle();

        expect_keys_off_the_watching_windows(error, panel, what);
        QWidget* f = QApplication::focusWidget();
        const QList<QMdiSubWindow*> frames = area()->subWindowList();
        const bool one_takes_keys = std::any_of(frames.begin(), frames.end(), [](QMdiSubWindow* s) {
            return s->isVisible() && !s->isMinimized() && s->widget() && takes_keys(s->widget()) &&
                   takes_keys_now(s->widget());
        });
        if (!one_takes_keys) {
            EXPECT_EQ(f, nullptr) << what << ": no window takes keys, yet the focus is on " << f->objectName().toStdString();
            EXPECT_EQ(key_window(), nullptr) << what;
        } else {
            ASSERT_NE(f, nullptr) << what << ": the focus is nowhere";
            QMdiSubWindow* active = area()->activeSubWindow();
            ASSERT_NE(active, nullptr) << what;
            ASSERT_TRUE(active->widget()->isAncestorOf(f)) << what << ": the focus is on " << f->objectName().toStdString();
            EXPECT_EQ(f->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << what << ": " << f->objectName().toStdString();
            key(Qt::Key_Tab);
            f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr) << what << ": Tab took the keys away";
            EXPECT_TRUE(active->widget()->isAncestorOf(f)) << what << ": Tab left the window for " << f->objectName().toStdString();
        }
        // A letter: into the input with the focus, else nowhere.
        QWidget* before = QApplication::focusWidget();
        letter(QLatin1Char('x'));
        settle();
        EXPECT_EQ(QApplication::focusWidget(), before) << what;
        expect_keys_off_the_watching_windows(error, panel, what + ", after a letter");
        if (before)
            key(Qt::Key_Backspace);  // the letter typed goes again
        settle();
    }
    settle();
    // The operator's target positions select their sets by themselves; nothing else is written,
    // and never the command word.
    EXPECT_TRUE(command_writes().isEmpty()) << command_writes().join(QLatin1Char(' ')).toStdString();
    if (!cc.operator_set) {
        EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseKeys, ::testing::Range(0, static_cast<int>(close_cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const CloseCase& c = CloseKeys::param_case(info.param);
                             return std::string(k_closed_windows[c.window].name) + (c.operator_set ? "_operator_" : "_") +
                                    ErrorWindowKeys::language_name(c.language);
                         });

// The command panels of both layouts, whose every button acts on the drive at once: made the
// active window by the area (as when the window in front of them closes), they take no focus, and
// a Space or Return sent where the keys are writes nothing; clicked into, they take keys.
class CommandPanelKeys : public ErrorWindowKeys {};

TEST_P(CommandPanelKeys, ActivatedWithoutAClickThePanelTakesNoKeys)
{
    const bool operator_set = GetParam() == 1;
    start_with_window_set(operator_set);
    ASSERT_FALSE(HasFatalFailure());
    settle();
    tUpdateForm* panel = command_panel(operator_set);
    ASSERT_NE(panel, nullptr);
    QMdiSubWindow* frame = frame_of(panel);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(takes_keys_now(panel));
    m_emu.clear_transcript();
    area()->setActiveSubWindow(frame);
    settle();
    QWidget* f = QApplication::focusWidget();
    EXPECT_FALSE(f && (f == frame || frame->isAncestorOf(f))) << "the focus is on " << f->objectName().toStdString();
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(command_writes().isEmpty()) << command_writes().join(QLatin1Char(' ')).toStdString();
    // Clicked into, it takes keys.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    flush_events();
    EXPECT_TRUE(takes_keys_now(panel));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CommandPanelKeys, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param ? "operator" : "normal"); });

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// Menu items the walk below leaves out, each for a reason of its own: they change the language
// of the case, take the connection (and with it the command panel) away, end the program
// (Return answers the exit question's default), or save or replace the drive's parameter set.
const char* const k_not_walked[] = {"men_O_deutsch",  "men_O_englisch", "men_O_franzoesisch", "men_OK_online",
                                    "men_OK_offline", "men_D_exit",     "men_D_firmware",     "men_D_first",
                                    "men_DP_savepar", "men_DP_default_servo"};
// Closed by Return these take a new line setting, and the connection starts over: they are
// walked with Escape only.
const char* const k_not_walked_by_return[] = {"men_ok_baudrate", "men_OK_schnittstelle"};

// The modal dialogs the menus open (the interface, the baud rate, the reset question, the
// password, the file dialogs and boxes on the way), each opened after a click into the command
// panel and closed by Escape or by Return: the keys never come back to a control of the panel
// that starts, enables or stops something in the drive, and one Space then writes nothing.
struct MenuDialogCase {
    bool operator_set;
    bool by_return;
    int language;
};

// Both layouts, both keys; the languages in turn, so each comes at least once.
std::vector<MenuDialogCase> menu_dialog_cases()
{
    const int languages[] = {TSprachServer::lang_german, TSprachServer::lang_english, TSprachServer::lang_french};
    std::vector<MenuDialogCase> out;
    int n = 0;
    for (const bool op : {false, true})
        for (const bool ret : {false, true})
            out.push_back({op, ret, languages[n++ % 3]});
    return out;
}

class MenuDialogKeys : public ErrorWindowKeys {
public:
    static const MenuDialogCase& param_case(int i)
    {
        static const std::vector<MenuDialogCase> cases = menu_dialog_cases();
        return cases[static_cast<std::size_t>(i)];
    }

protected:
    // The leaf items of the menus the user can choose now.
    QList<QAction*> leaf_items(bool by_return)
    {
        QList<QAction*> out;
        for (QWidget* menu : all_menus()) {
            if (menu != main->menuBar() && !menu->isEnabled())
                continue;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && !a->menu() && a->isVisible() && a->isEnabled() &&
                    std::none_of(std::begin(k_not_walked), std::end(k_not_walked),
                                 [&](const char* n) { return a->objectName() == QLatin1String(n); }) &&
                    (!by_return || std::none_of(std::begin(k_not_walked_by_return), std::end(k_not_walked_by_return),
                                                [&](const char* n) { return a->objectName() == QLatin1String(n); })))
                    out << a;
        }
        return out;
    }
    // Where the keys are: on no control that acts on the drive.
    static void expect_no_drive_action_in_focus(const std::string& what)
    {
        QWidget* f = QApplication::focusWidget();
        EXPECT_FALSE(f && is_drive_action(f)) << what << ": the keys are on " << f->objectName().toStdString();
    }
    void click_into(tUpdateForm* panel)
    {
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        settle();
    }
    void close_new_windows(const QStringList& before)
    {
        for (const QString& t : task_names())
            if (!before.contains(t)) {
                main->g().tasklist->close_task(t);
                run_until([&] { return !main->g().tasklist->task_exists(t); }, 20000);
            }
        settle();
    }
};

TEST_P(MenuDialogKeys, AfterEveryMenuDialogTheKeysAreOnNoControlActingOnTheDrive)
{
    const MenuDialogCase& c = param_case(GetParam());
    start_with_window_set(c.operator_set);
    ASSERT_FALSE(HasFatalFailure());
    main->set_language(static_cast<std::uint8_t>(c.language));
    settle();
    tUpdateForm* panel = command_panel(c.operator_set);
    ASSERT_NE(panel, nullptr);
    const QList<QWidget*> acting = [&] {
        QList<QWidget*> out;
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (is_drive_action(w))
                out << w;
        return out;
    }();
    ASSERT_FALSE(acting.isEmpty()) << "the panel marks its controls that act on the drive";
    m_emu.clear_transcript();

    // A click into the panel puts the keys on none of them, and no key then writes a value
    // (the actual values' selections of their position sets go on meanwhile, and so does the
    // main window's recalculation of the software limits that the target positions' reading
    // asks for; a window a key opens is closed again).
    const auto write_of = [&](const char* object) {
        return QStringLiteral("ow:%1:").arg(main->g().commproc->get_KO_adr(QLatin1String(object)), 4, 16, QLatin1Char('0'));
    };
    const QStringList background{write_of("posi_bus0_pointer"), write_of("ipo_sw_lim_neg"), write_of("ipo_sw_lim_pos")};
    // An arrow key moving the keys among the panel's buttons does not put them on one that acts.
    const std::vector<std::vector<Qt::Key>> presses = {
        {Qt::Key_Up}, {Qt::Key_Down}, {Qt::Key_Left}, {Qt::Key_Right}, {Qt::Key_Space}, {Qt::Key_Return},
        {Qt::Key_Up, Qt::Key_Space}, {Qt::Key_Down, Qt::Key_Space}, {Qt::Key_Left, Qt::Key_Space},
        {Qt::Key_Right, Qt::Key_Space}, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Space}};
    for (const std::vector<Qt::Key>& keys : presses) {
        click_into(panel);
        EXPECT_TRUE(takes_keys_now(panel));
        expect_no_drive_action_in_focus("after the click into the panel");
        const QWidget* keys_on = QApplication::focusWidget();
        const std::string keys_on_name =
            keys_on ? keys_on->objectName().toStdString() + " (" + keys_on->metaObject()->className() + ")" : "nothing";
        const QStringList before = task_names();
        m_emu.clear_transcript();
        std::string pressed;
        for (const Qt::Key k : keys) {
            key(k);
            settle();
            pressed += std::to_string(k) + " ";
        }
        QStringList values = writes();
        values.removeIf([&](const QString& l) {
            return std::any_of(background.begin(), background.end(),
                               [&](const QString& b) { return l.startsWith(b, Qt::CaseInsensitive); });
        });
        EXPECT_TRUE(values.isEmpty()) << "keys " << pressed << ": " << values.join(QLatin1Char(' ')).toStdString()
                                      << " with the keys on " << keys_on_name;
        close_new_windows(before);
    }

    RealBoxes real;
    const int close_key = c.by_return ? Qt::Key_Return : Qt::Key_Escape;
    QStringList modal_items;
    const QList<QAction*> items = leaf_items(c.by_return);
    for (QAction* item : items) {
        const std::string what = item->objectName().toStdString() + (c.by_return ? " closed by Return" : " closed by Escape");
        // A dialog taken by Return may reconnect the drive: the layout makes its panel anew.
        panel = command_panel(c.operator_set);
        ASSERT_NE(panel, nullptr) << what;
        ASSERT_TRUE(run_until([&] { return panel->get_state() == prog_update; }, 20000)) << what;
        click_into(panel);
        const QStringList before = task_names();
        // Whatever modal dialog or box comes up on the way is closed by the same key; a question
        // that only Yes or No ends (Escape leaves it open) is left the way that changes nothing.
        const ModalUser::Answer close = [close_key](QDialog& d) {
            QTest::keyClick(&d, static_cast<Qt::Key>(close_key));
            if (!d.isVisible())
                return;
            // The box's No (button kind 1), clicked as the user would.
            if (auto* no = d.findChild<QPushButton*>(QStringLiteral("button1")); no && no->isVisible())
                QTest::mouseClick(no, Qt::LeftButton);
            else
                d.reject();
        };
        ModalUser user(QList<ModalUser::Answer>(8, close), 3000);
        item->trigger();
        settle();
        const bool modal = !user.texts().isEmpty();
        EXPECT_EQ(user.forced(), 0) << what << ": a dialog did not close by its key";
        close_new_windows(before);
        if (!modal)
            continue;
        modal_items << item->objectName();
        expect_no_drive_action_in_focus(what);
        key(Qt::Key_Space);
        settle();
        expect_no_drive_action_in_focus(what + ", after Space");
    }
    // The dialogs the user meets in the menus were among them.
    for (const char* named : {"men_OK_schnittstelle", "men_ok_baudrate", "men_D_reset", "men_d_password"})
        if (QAction* a = main->action(QLatin1String(named)); a && items.contains(a)) {
            EXPECT_TRUE(modal_items.contains(QLatin1String(named))) << named << " opened no dialog";
        }
    EXPECT_GE(modal_items.size(), 3) << modal_items.join(QLatin1Char(' ')).toStdString();
    // No command word went out: nothing was switched on, started or stopped.
    EXPECT_TRUE(command_writes().isEmpty()) << command_writes().join(QLatin1Char(' ')).toStdString();
    const auto* motion = m_emu.model<emu::DriveMotion>();
    ASSERT_NE(motion, nullptr);
    EXPECT_FALSE(motion->controller_enabled());
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuDialogKeys, ::testing::Range(0, static_cast<int>(menu_dialog_cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const MenuDialogCase& c = MenuDialogKeys::param_case(info.param);
                             return std::string(c.operator_set ? "operator_" : "normal_") +
                                    (c.by_return ? "Return_" : "Escape_") + ErrorWindowKeys::language_name(c.language);
                         });

// Tabbed onto by the user's own keys, a control that acts on the drive keeps them, also after
// a box; clicked, it acts and keeps them, where they act nowhere.
TEST_F(WindowFront, ADriveActionTakesTheKeysOnlyByTheUsersKeys)
{
    edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), false); });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
    start_shown();
    ASSERT_FALSE(HasFatalFailure());
    tUpdateForm* panel = main->g().tasklist->find(QStringLiteral("kommand"));
    ASSERT_NE(panel, nullptr);
    // The drive ready and its enable input high: the enable box can be used.
    auto* live = m_emu.model<emu::LiveDrive>();
    ASSERT_NE(live, nullptr);
    live->set_status_bit(15, true);
    live->set_din(1u << 9);
    panel->inhibited = false;
    run_until([] { return false; }, 400);
    QWidget* enable = panel->findChild<QWidget*>(QStringLiteral("ucb_frei"));
    ASSERT_NE(enable, nullptr);
    ASSERT_TRUE(is_drive_action(enable));
    // A click acts and takes the keys to it, where they act nowhere: on, then off again (a stop
    // while ticked); a Space after the click switches nothing, and the keys stay on it (an arrow
    // key would carry them on to an input that writes on the next).
    auto* box = qobject_cast<QAbstractButton*>(enable);
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(enable, Qt::LeftButton);
        run_until([] { return false; }, 200);
        flush_events();
        EXPECT_EQ(QApplication::focusWidget(), enable) << "a click takes the keys (" << i << ")";
        const bool ticked = box->isChecked();
        for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space}) {
            key(k);
            run_until([] { return false; }, 200);
            flush_events();
        }
        EXPECT_EQ(box->isChecked(), ticked) << "a key after the click switched it (" << i << ")";
        EXPECT_EQ(QApplication::focusWidget(), enable) << "a key moved the keys on (" << i << ")";
    }
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    flush_events();
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(is_drive_action(f)) << f->objectName().toStdString();
    // Shift+Tab from the operating mode back to it: there by the user's keys, and a box
    // closing gives them back to it.
    ASSERT_TRUE(enable->isEnabled());
    for (int i = 0; i < 6 && QApplication::focusWidget() != enable; ++i)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), enable)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "(none)");
    RealBoxes real;
    ModalUser user({ModalUser::keys({Qt::Key_Escape})});
    msg_dlg(QStringLiteral("A box"), mt_information, mb_ok);
    flush_events();
    EXPECT_EQ(QApplication::focusWidget(), enable);
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// A click on a start (the homing's and the destination parameters' GO!) takes the keys to the
// button, where they act nowhere: the arrow keys then write nothing, neither the window's first
// input (the homing method, the set source, the pointer) nor anything else, and Space starts
// nothing again.
class StartClickKeys : public ErrorWindowKeys {};

TEST_P(StartClickKeys, AfterAClickOnGoTheArrowKeysWriteNothing)
{
    const QString task = QLatin1String(GetParam() == 0 ? "refpos" : "position");
    start_with_window_set();
    ASSERT_FALSE(HasFatalFailure());
    settle();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // Opened from the menu, as the user does.
    main->action(QLatin1String(GetParam() == 0 ? "men_PP_referenzpos" : "men_PP_possaetze"))->trigger();
    tUpdateForm* w = main->g().tasklist->find(task);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }, 20000));
    settle();
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first && w->isAncestorOf(first)) << "it opened without the keys";
    auto* go = w->findChild<QPushButton*>(QStringLiteral("but_go"));
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->isVisible() && go->isEnabled());

    m_emu.clear_transcript();
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !command_writes().isEmpty(); }, 20000)) << "GO! started nothing";
    // What the start sets going has gone out.
    for (int i = 0; i < 4; ++i)
        settle();
    QWidget* f = QApplication::focusWidget();
    EXPECT_NE(f, first) << "the keys went back to the first input";
    EXPECT_EQ(f, go) << (f ? f->objectName().toStdString() : "(none)");

    m_emu.clear_transcript();
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Space}) {
        key(k);
        settle();
    }
    EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char(' ')).toStdString();
    f = QApplication::focusWidget();
    EXPECT_NE(f, first) << "an arrow key put the keys on the first input";
    if (auto* input = dynamic_cast<TDriveInput*>(first)) {
        EXPECT_FALSE(input->changed()) << first->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, StartClickKeys, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param ? "destination_parameters" : "homing"); });

// The operator's layout: the speed bar's Save or Reset asks its question, and once it is
// answered the window manager activates the main window again: the keys are not on the speed
// bar, and the arrow keys and Space switch no language.
class QuestionBoxKeys : public ErrorWindowKeys {};

TEST_P(QuestionBoxKeys, AfterTheQuestionArrowsAndSpaceSwitchNoLanguage)
{
    const bool reset = GetParam() == 1;
    start_with_window_set(true);
    ASSERT_FALSE(HasFatalFailure());
    // German: the language switch's first button is its own, the others would change it.
    main->set_language(TSprachServer::lang_german);
    settle();
    const std::uint8_t language = main->g().sprachserver->get_language();
    QToolButton* button = main->speed_button(QLatin1String(reset ? "sp_reset" : "sp_save"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    RealBoxes real;
    // Save is answered by Return; the reset question by Escape (no reset).
    ModalUser user(QList<ModalUser::Answer>(4, ModalUser::keys({reset ? Qt::Key_Escape : Qt::Key_Return})));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !user.texts().isEmpty(); }, 20000));
    settle();
    // The window manager hands the activation back to the main window (on a desktop it may go
    // out and come back more than once while the box closes).
    for (int i = 0; i < 2; ++i) {
        QApplication::setActiveWindow(nullptr);
        flush_events();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        settle();
        QWidget* f = QApplication::focusWidget();
        EXPECT_EQ(qobject_cast<QToolButton*>(f), nullptr) << "the keys are on the speed bar: " << f->objectName().toStdString();
    }
    for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Right, Qt::Key_Space, Qt::Key_Down, Qt::Key_Space,
                            Qt::Key_Left, Qt::Key_Space, Qt::Key_Up, Qt::Key_Space}) {
        key(k);
        settle();
        ASSERT_EQ(main->g().sprachserver->get_language(), language) << "after key " << k;
    }
    EXPECT_TRUE(command_writes().isEmpty()) << command_writes().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionBoxKeys, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param ? "reset" : "save"); });

}  // namespace
}  // namespace tvx::test
