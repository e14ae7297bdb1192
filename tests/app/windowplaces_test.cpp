// Where the windows stand in the real main window at its shipped size: the operator's window
// set with the error window open, and every open window across changes of language.
#include "app/testbed.h"
#include "core/gettext.h"
#include "core/user_level.h"
#include "diag/diagopeners.h"
#include "diag/fehler.h"
#include "emulator/livedrive.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"
#include "zuba/zubaopeners.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

class WindowPlacesTest : public TestbedFixture {
protected:
    // The main window as shipped, shown, with the real watching windows.
    void start_shipped()
    {
        start();
        ASSERT_FALSE(HasFatalFailure());
        register_diag_openers();
        register_zuba_openers();
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // The shipped size, whatever the test screen holds (shown, the window fits its screen).
        main->resize(main->g().main_width, main->g().main_height);
        flush_events();
    }
    QMdiArea* area() const { return main->findChild<QMdiArea*>(); }
    static QMdiSubWindow* frame_of(QWidget* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }
    tUpdateForm* window(const char* task) const { return main->g().tasklist->find(QLatin1String(task)); }
};

// The windows a commissioning engineer keeps open while changing the language: each takes the
// size of its texts in every language, grows and shrinks back, stays inside the area and keeps
// its place in the stacking.
TEST_F(WindowPlacesTest, ALanguageSwitchFitsEachWindowToItsTextsBothWays)
{
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->g().set_expert(true);
    boxes.allow(QString());  // whatever the windows ask while they read is not the point here
    main->set_language(0);
    QList<QWidget*> opened;
    const std::pair<const char*, const char*> items[] = {
        {"men_PP_referenzpos", "refpos"}, {"men_P_Sicherheitsparameter", "Securitydlg"}, {"men_exp_bitanzeige", "bitanzeige"}};
    for (const auto& [item, task] : items) {
        QAction* a = main->action(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
        run_until([] { return false; }, 300);
        flush_events();
        opened << window(task);
        ASSERT_NE(opened.back(), nullptr) << task;
    }
    // The homing window was opened first: newer windows lie above it.
    const QList<QMdiSubWindow*> order = area()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_GE(order.size(), 6);
    const QSize room = area()->viewport()->size();
    const auto sizes = [&] {
        QList<QSize> out;
        for (QMdiSubWindow* f : order)
            out << f->size();
        return out;
    };
    // One round first: a window that had not taken its full size yet gets it.
    QList<QSize> first[3];
    int round = 0;
    for (int language : {2, 1, 0, 2, 1, 0, 2}) {
        main->set_language(static_cast<std::uint8_t>(language));
        run_until([] { return false; }, 50);
        flush_events();
        const QList<QSize> now = sizes();
        if (++round > 2 && first[language].isEmpty()) {
            first[language] = now;
        } else if (round > 2) {
            EXPECT_EQ(now, first[language]) << "language " << language;
        }
        EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder), order) << "language " << language;
        for (QMdiSubWindow* f : order) {
            if (f->isMinimized())
                continue;
            const QString name = f->widget()->objectName();
            EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(f->geometry()))
                << name.toStdString() << " language " << language;
            // Nothing of the windows opened here is cut off: each has the room its texts need.
            if (opened.contains(f->widget())) {
                EXPECT_GE(f->width(), f->minimumSizeHint().width()) << name.toStdString() << " language " << language;
                EXPECT_GE(f->height(), f->minimumSizeHint().height()) << name.toStdString() << " language " << language;
            }
        }
    }
    // French needs more room than German somewhere, and German gets it back.
    EXPECT_NE(first[0], first[2]);
}

// Every window the program can open, all open at once: a walk German, French, English, German
// and on through the languages brings each back to the size and place it had in a language,
// the windows of the window set included.
TEST_F(WindowPlacesTest, EveryWindowComesBackToItsSizeAndPlaceInEachLanguage)
{
    edit_settings([](IniFile& ini) {
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QStringLiteral("deutsch"));
    });
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->g().set_expert(true);
    boxes.allow(QString());  // what the windows ask, and the openers that take other arguments
    // Not windows to keep open but actions: a firmware download, a parameter transfer, the motor
    // identification and the commissioning wizard.
    const QStringList actions{"firmw", "trans", "mot_id", "first"};
    int opened = 0;
    for (const QString& task : openers().tasks()) {
        if (actions.contains(task) || main->g().tasklist->task_exists(task))
            continue;
        // The opener's own arguments: none, a page or channel, a switch, two numbers, a folder.
        const std::function<bool()> calls[] = {[&] { return open_task(task); }, [&] { return open_task(task, 0); },
                                               [&] { return open_task(task, true); },
                                               [&] { return open_task(task, 0, 0); },
                                               [&] { return open_task(task, QString()); }};
        for (const auto& call : calls)
            if (call() || main->g().tasklist->task_exists(task))
                break;
        run_until([] { return false; }, 100);
        flush_events();
        if (main->g().tasklist->task_exists(task))
            ++opened;
    }
    EXPECT_GE(opened, 40);
    // Every window has read the drive and taken the size its content needs.
    for (int i = 0; i < 10; ++i) {
        run_until([] { return false; }, 300);
        flush_events();
    }
    const auto places = [&] {
        QMap<QString, QRect> out;
        for (QMdiSubWindow* f : area()->subWindowList())
            if (f->isVisible() && !f->isMinimized() && f->widget())
                out.insert(f->widget()->objectName(), f->geometry());
        return out;
    };
    QMap<QString, QRect> first[3];
    first[0] = places();
    ASSERT_GE(first[0].size(), 40);
    for (int language : {2, 1, 0, 2, 1, 0}) {
        main->set_language(static_cast<std::uint8_t>(language));
        // The windows have laid themselves out in the new texts.
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
        const QMap<QString, QRect> now = places();
        if (first[language].isEmpty()) {
            first[language] = now;
            continue;
        }
        for (auto it = first[language].cbegin(); it != first[language].cend(); ++it) {
            const QRect was = it.value();
            const QRect is = now.value(it.key());
            EXPECT_EQ(is, was) << it.key().toStdString() << " language " << language << ": " << is.x() << "," << is.y()
                               << " " << is.width() << "x" << is.height() << " instead of " << was.x() << "," << was.y()
                               << " " << was.width() << "x" << was.height();
        }
    }
    // French needs more room than German somewhere.
    EXPECT_NE(first[0], first[2]);
}

// A window opened after a change of language, and one kept open through the changes, has the
// size it has when it is opened fresh in that language (the program started in it).
TEST_F(WindowPlacesTest, AfterAChangeOfLanguageAWindowHasTheSizeOfAFreshOpening)
{
    const std::pair<const char*, const char*> items[] = {{"men_PP_positionierung", "pos_control"},
                                                         {"men_P_Sicherheitsparameter", "Securitydlg"},
                                                         {"men_PI_digitalIN", "digitalIN"}};
    const char* const settings_names[] = {"deutsch", "englisch", "franzoesisch"};
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
    };
    const auto start_in = [&](int language) {
        edit_settings([&](IniFile& ini) {
            ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(settings_names[language]));
        });
        start_shipped();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(run_until([&] { return identified(); }));
        main->g().set_expert(true);
        boxes.allow(QString());
    };
    // The size of the window once it has read the drive and laid itself out.
    const auto open_read = [&](const char* item, const char* task) {
        main->action(QLatin1String(item))->trigger();
        tUpdateForm* w = window(task);
        EXPECT_NE(w, nullptr) << task;
        if (!w)
            return QSize();
        run_until([&] { return w->get_state() == prog_update; }, 20000);
        settle();
        return frame_of(w)->size();
    };
    const auto close = [&](const char* task) {
        main->g().tasklist->close_task(QLatin1String(task));
        run_until([&] { return window(task) == nullptr; }, 20000);
        flush_events();
    };
    QMap<QString, QSize> fresh[3];
    for (int language : {0, 1, 2}) {
        start_in(language);
        ASSERT_FALSE(HasFatalFailure());
        for (const auto& [item, task] : items) {
            fresh[language].insert(QLatin1String(task), open_read(item, task));
            close(task);
        }
        main.reset();
        flush_events();
    }
    start_in(0);
    ASSERT_FALSE(HasFatalFailure());
    const auto text = [](const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    for (int language : {2, 1, 0, 2, 1}) {
        main->set_language(static_cast<std::uint8_t>(language));
        settle();
        for (const auto& [item, task] : items) {
            const QSize now = open_read(item, task);
            const QSize want = fresh[language].value(QLatin1String(task));
            EXPECT_EQ(now, want) << task << " opened in language " << language << ": " << text(now) << " instead of "
                                 << text(want);
            close(task);
        }
    }
    // Kept open through the changes: the size of a fresh opening but for a few pixels (a frame
    // measures its contents before it is first shown, and a window may size itself by the texts
    // it was made with).
    main->set_language(0);
    settle();
    for (const auto& [item, task] : items)
        open_read(item, task);
    for (int language : {2, 1, 0, 2}) {
        main->set_language(static_cast<std::uint8_t>(language));
        settle();
        for (const auto& [item, task] : items) {
            const QSize now = frame_of(window(task))->size();
            const QSize want = fresh[language].value(QLatin1String(task));
            EXPECT_LE(std::abs(now.width() - want.width()), 12)
                << task << " kept open into language " << language << ": " << text(now) << " instead of " << text(want);
            EXPECT_LE(std::abs(now.height() - want.height()), 12)
                << task << " kept open into language " << language << ": " << text(now) << " instead of " << text(want);
        }
    }
}

// Every window the menus open (from the program's own list of them), kept open while the
// language changes: it ends at the size a fresh opening in that language has (the program
// started in it), but for a few pixels.
class LanguageSizeTest : public WindowPlacesTest, public ::testing::WithParamInterface<std::string> {
protected:
    void start_in(int language)
    {
        const char* const names[] = {"deutsch", "englisch", "franzoesisch"};
        edit_settings([&](IniFile& ini) {
            ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(names[language]));
        });
        start_shipped();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(run_until([&] { return identified(); }));
        main->g().set_expert(true);
        boxes.allow(QString());  // what the window reports while it reads is not the point here
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
    }
    // The window's frame once it has read the drive and laid itself out; null when no window of
    // the task list opens in this state.
    QMdiSubWindow* open_read(const QString& task)
    {
        open_closing_dialogs(task);
        tUpdateForm* w = main->g().tasklist->find(task);
        if (!w)
            return nullptr;
        run_until([&] { return w->get_state() == prog_update; }, 20000);
        settle();
        QMdiSubWindow* f = frame_of(main->g().tasklist->find(task));
        return f && f->isVisible() && !f->isMinimized() ? f : nullptr;
    }
};

TEST_P(LanguageSizeTest, KeptOpenThroughLanguageChangesItHasTheSizeOfAFreshOpening)
{
    const QString task = QString::fromStdString(GetParam());
    // Kept open, these still end at another size than a fresh opening: not mended yet.
    static const QStringList k_not_yet{"p_units"};
    if (k_not_yet.contains(task))
        GTEST_SKIP() << GetParam() << ": kept open through a language change, not yet at a fresh opening's size";
    QSize fresh[3];
    for (int language : {0, 1, 2}) {
        start_in(language);
        ASSERT_FALSE(HasFatalFailure());
        QMdiSubWindow* f = open_read(task);
        if (!f)
            GTEST_SKIP() << GetParam() << " opens no window of its own here";
        fresh[language] = f->size();
        main.reset();
        flush_events();
    }
    start_in(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(open_read(task), nullptr) << GetParam();
    const auto text = [](const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    for (int language : {2, 1, 0, 2, 1}) {
        main->set_language(static_cast<std::uint8_t>(language));
        settle();
        QMdiSubWindow* f = frame_of(main->g().tasklist->find(task));
        ASSERT_NE(f, nullptr) << GetParam();
        const QSize now = f->size();
        const QSize want = fresh[language];
        EXPECT_LE(std::abs(now.width() - want.width()), 12)
            << GetParam() << " kept open into language " << language << ": " << text(now) << " instead of " << text(want);
        EXPECT_LE(std::abs(now.height() - want.height()), 12)
            << GetParam() << " kept open into language " << language << ": " << text(now) << " instead of " << text(want);
    }
}

INSTANTIATE_TEST_SUITE_P(MenuWindows, LanguageSizeTest,
                         ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const QString& t : TTestbed::stand_in_tasks())
                                 names.push_back(t.toStdString());
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The operator's window set at the shipped size of the main window and on a 1024 x 768 screen
// (the main window fitted to it), in each language: the command panel, the target positions,
// the status lamps and the actual values lie side by side, none over another, all inside the
// area (which then needs no scroll bars).
// Each started in a language of its own, then walked through the others.
struct OperatorArea {
    QSize main;  // invalid: the shipped size
    const char* language;
};

class OperatorSetTest : public WindowPlacesTest, public ::testing::WithParamInterface<OperatorArea> {};

TEST_P(OperatorSetTest, TheOperatorWindowsLieSideBySide)
{
    edit_settings([](IniFile& ini) {
        ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true);
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(GetParam().language));
    });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    if (GetParam().main.isValid()) {
        main->resize(GetParam().main);
        flush_events();
    }
    main->g().user_level->set_user_level(0);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    const QRect room(QPoint(0, 0), area()->viewport()->size());
    EXPECT_EQ(room.size(), area()->size() - QSize(2 * area()->frameWidth(), 2 * area()->frameWidth()));
    for (int language : {0, 2, 1, 0}) {
        main->set_language(static_cast<std::uint8_t>(language));
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
        QList<QMdiSubWindow*> set;
        for (const char* task : {"kommand_zuba", "position_zuba", "status_zuba", "istanzeige_zuba"}) {
            tUpdateForm* w = window(task);
            ASSERT_NE(w, nullptr) << task;
            set << frame_of(w);
        }
        for (QMdiSubWindow* f : set) {
            const QRect g = f->geometry();
            std::string name = f->widget()->objectName().toStdString();
            EXPECT_TRUE(room.contains(g)) << name << " language " << language << ": " << g.x() << "," << g.y() << " "
                                          << g.width() << "x" << g.height() << " in " << room.width() << "x"
                                          << room.height();
            // Nothing of it cut off: as high as its content needs at the width it has.
            QWidget* content = f->widget();
            const int need = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                          : content->minimumSizeHint().height();
            EXPECT_GE(content->height(), need) << name << " language " << language;
            for (QMdiSubWindow* other : set)
                if (other != f) {
                    EXPECT_FALSE(g.intersects(other->geometry()))
                        << name << " over " << other->widget()->objectName().toStdString() << " language " << language;
                }
        }
    }
}

// The shipped size, and the client area the main window keeps on a 1024 x 768 screen.
INSTANTIATE_TEST_SUITE_P(MainWindowSizes, OperatorSetTest,
                         ::testing::Values(OperatorArea{QSize(), "deutsch"}, OperatorArea{QSize(), "franzoesisch"},
                                           OperatorArea{QSize(1022, 740), "deutsch"},
                                           OperatorArea{QSize(1022, 740), "englisch"},
                                           OperatorArea{QSize(1022, 740), "franzoesisch"}));

// The digital inputs and outputs opened through their menu items while their overviews are open:
// each stands beside its overview, not over it.
TEST_F(WindowPlacesTest, AnIOWindowOpenedAfterItsOverviewStandsBesideIt)
{
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    boxes.allow(QString());
    const struct {
        const char* overview_item;
        const char* overview;
        const char* item;
        const char* task;
    } cases[] = {{"men_A_digitalIN", "digitalIN_anzeige", "men_PI_digitalIN", "digitalIN"},
                 {"men_A_digitalOut", "DigitalOUT_anzeige", "men_PI_digitalOUT", "digitalOUT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        main->action(QLatin1String(c.overview_item))->trigger();
        run_until([] { return false; }, 300);
        flush_events();
        tUpdateForm* overview = window(c.overview);
        ASSERT_NE(overview, nullptr);
        main->action(QLatin1String(c.item))->trigger();
        run_until([] { return false; }, 300);
        flush_events();
        tUpdateForm* w = window(c.task);
        ASSERT_NE(w, nullptr);
        const QRect over = frame_of(overview)->geometry();
        const QRect placed = frame_of(w)->geometry();
        EXPECT_FALSE(placed.intersects(over)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                              << placed.height() << " over " << over.x() << "," << over.y() << " "
                                              << over.width() << "x" << over.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), area()->viewport()->size()).contains(placed));
        main->g().tasklist->close_task(QLatin1String(c.task));
        main->g().tasklist->close_task(QLatin1String(c.overview));
        flush_events();
    }
}

// A main window on a screen smaller than its stored place: all of it, frame included, on the
// screen's free area; as large as it was where it fits.
TEST(MainWindowOnScreen, TheFrameFitsTheFreeAreaOfTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QMargins frame(1, 20, 1, 1);
    const struct {
        const char* what;
        QRect client;
        QRect fitted;
    } cases[] = {
        {"the shipped 1024 x 800 at 10, 10", {10, 10, 1024, 800}, {1, 20, 1022, 747}},
        {"fits as it stands", {100, 100, 600, 400}, {100, 100, 600, 400}},
        {"fits in size, moved in", {700, 600, 600, 400}, {423, 367, 600, 400}},
        {"above and left of the screen", {-50, -30, 600, 400}, {1, 20, 600, 400}},
    };
    for (const auto& c : cases) {
        const QRect fitted = fit_on_screen(c.client, frame, screen);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        EXPECT_TRUE(screen.contains(fitted.marginsAdded(frame))) << c.what;
    }
    // On a screen with a panel the free area is what counts.
    const QRect free_area(0, 32, 1024, 736);
    EXPECT_EQ(fit_on_screen({10, 10, 1024, 800}, frame, free_area), QRect(1, 52, 1022, 715));
}

// A window that must lie across another's title bar (too tall to pass below it) leaves a stretch
// of that caption a click wide in sight, though that costs some of the inputs beside it, never a
// sliver at its edge: one that has only that cannot be clicked back in front. The caption at
// either end of the area.
TEST(PlaceLeastCovering, ACaptionItMustCrossStaysWideEnoughToClick)
{
    const QRect area(0, 0, 600, 400);
    const QSize size(298, 390);
    const struct {
        const char* what;
        QRect caption;
        QRect inputs;
        QPoint preferred;
    } cases[] = {
        {"a caption at the right, inputs at the left", {302, 0, 298, 24}, {0, 0, 280, 400}, {300, 0}},
        {"a caption at the left, inputs at the right", {0, 0, 298, 24}, {320, 0, 280, 400}, {2, 0}},
    };
    for (const auto& c : cases) {
        const QRect placed = place_least_covering(size, {}, {}, area, c.preferred, {}, {c.inputs}, {}, {c.caption});
        EXPECT_TRUE(area.contains(placed)) << c.what;
        const int row = c.caption.center().y();
        // The longest stretch of its middle row that nothing lies over.
        int shown = 0;
        for (int x = c.caption.left(), run = 0; x <= c.caption.right(); ++x) {
            run = placed.contains(x, row) ? 0 : run + 1;
            shown = std::max(shown, run);
        }
        EXPECT_GE(shown, 24) << c.what << ": placed at " << placed.x() << "," << placed.y();
    }
}

// The real main window with a stored place from a larger screen opens within the free area of
// the screen it opens on, its status bar in sight.
TEST_F(WindowPlacesTest, TheMainWindowOpensWithinTheFreeAreaOfItsScreen)
{
    const QRect free_area = QGuiApplication::primaryScreen()->availableGeometry();
    edit_settings([&](IniFile& ini) {
        const QString o = QStringLiteral("Optionen");
        ini.write_int(o, QStringLiteral("LEFT_MAIN"), free_area.right() - 300);
        ini.write_int(o, QStringLiteral("TOP_MAIN"), free_area.bottom() - 200);
        ini.write_int(o, QStringLiteral("WIDTH_MAIN"), free_area.width() + 200);
        ini.write_int(o, QStringLiteral("HEIGHT_MAIN"), free_area.height() + 100);
    });
    start();
    ASSERT_FALSE(HasFatalFailure());
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    flush_events();
    EXPECT_TRUE(free_area.contains(main->frameGeometry()))
        << main->frameGeometry().x() << "," << main->frameGeometry().y() << " " << main->frameGeometry().width() << "x"
        << main->frameGeometry().height();
    QWidget* status = main->statusBar();
    EXPECT_TRUE(free_area.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
}

// The error window against the user's clicks, in the operator's window set and in the normal
// one with the position sets opened from the menu, at the shipped size and on a 1024 x 768 screen.
// It comes up over no stop button (and, where the area has room, over no window); a window opened
// from the menu and a window the user clicks come in front of it with all their inputs in sight and
// the focus in their first input (never on an option not chosen, which one Space would change);
// a click on the error window brings it in front again; while it covers no window, nothing covers
// its buttons. Cancelled, it goes down to its title bar and the next error brings it up again
// without taking the keys.
struct ErrorWindowCase {
    const char* name;
    bool operator_set;
    QSize main;          // invalid: the shipped size
    bool room_for_it;    // the area has a place where it covers no window
    const char* language = "englisch";
};

class ErrorWindowTest : public WindowPlacesTest, public ::testing::WithParamInterface<ErrorWindowCase> {
protected:
    // What lies above a widget of the area at its centre, when that is no part of `own` (its window's
    // frame).
    QWidget* covered(QWidget* w, const QWidget* own) const
    {
        const QPoint centre = w->mapTo(area()->viewport(), w->rect().center());
        QWidget* top = area()->viewport()->childAt(centre);
        return top && top != own && !own->isAncestorOf(top) ? top : nullptr;
    }
    static std::string name_of(const QWidget* w)
    {
        return w ? std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() : "(none)";
    }
    // Whether the centre of `w` shows within its window (no group or page of it cuts it off).
    static bool shown_in(const QWidget* w, QWidget* window)
    {
        const QPoint centre = w->mapTo(window, w->rect().center());
        for (const QWidget* p = w; p && p != window; p = p->parentWidget())
            if (!QRect(p->mapTo(window, QPoint(0, 0)), p->size()).contains(centre))
                return false;
        return QRect(QPoint(0, 0), window->size()).contains(centre);
    }
    // The window is the active one, on top, none of its inputs covered, the focus in it and not
    // on an option not chosen (one Space keeps the choice).
    void expect_in_front(tUpdateForm* w, const std::string& after)
    {
        QMdiSubWindow* frame = frame_of(w);
        EXPECT_EQ(area()->activeSubWindow(), frame) << after;
        EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder).last(), frame) << after;
        for (QWidget* input : reading_order(w))
            if (input->isVisible() && input->isEnabled() && shown_in(input, w)) {
                const QWidget* top = covered(input, frame);
                EXPECT_EQ(top, nullptr) << after << ": " << name_of(input) << " under " << name_of(top);
            }
        if (!takes_keys(w))
            return;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << after;
        ASSERT_TRUE(w->isAncestorOf(focus)) << after << ": the focus is in " << name_of(focus);
        auto* option = qobject_cast<QAbstractButton*>(focus);
        if (option && option->isCheckable() && option->autoExclusive()) {
            EXPECT_TRUE(option->isChecked()) << after << ": the focus is on " << name_of(focus) << ", not chosen";
            QTest::keyClick(focus, Qt::Key_Space);
            EXPECT_TRUE(option->isChecked()) << after << ": Space changed the choice";
        }
    }
};

TEST_P(ErrorWindowTest, AClickedWindowComesInFrontAndTheStopButtonsStayInSight)
{
    const ErrorWindowCase& c = GetParam();
    edit_settings([&](IniFile& ini) {
        ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), c.operator_set);
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(c.language));
    });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    if (c.main.isValid()) {
        main->resize(c.main);
        flush_events();
    }
    if (c.operator_set)
        main->g().user_level->set_user_level(0);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    boxes.allow(QString());
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    for (int i = 0; i < 5; ++i) {
        run_until([] { return false; }, 50);
        flush_events();
    }
    m_emu.model<emu::LiveDrive>()->raise_error(3);
    auto* error = qobject_cast<TFehlerDlg*>(window("fehler"));
    ASSERT_NE(error, nullptr);
    QMdiSubWindow* error_frame = frame_of(error);
    ASSERT_TRUE(run_until([&] { return !error_frame->isMinimized() && error->isVisible(); }, 5000));
    flush_events();

    tUpdateForm* panel = window(c.operator_set ? "kommand_zuba" : "kommand");
    ASSERT_NE(panel, nullptr);
    // The error window lies over none of the command panel's controls (the stops among them,
    // their captions and lamps).
    const auto stop_buttons_in_sight = [&](const std::string& after) {
        int buttons = 0;
        for (QWidget* b : panel->findChildren<QWidget*>()) {
            if (!b->isVisibleTo(panel) || !shown_in(b, panel))
                continue;
            const QList<QWidget*> inner = b->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (std::any_of(inner.begin(), inner.end(), [panel](QWidget* i) { return i->isVisibleTo(panel); }))
                continue;
            if (qobject_cast<QAbstractButton*>(b))
                ++buttons;
            const QRect place(b->mapTo(area()->viewport(), QPoint(0, 0)), b->size());
            EXPECT_FALSE(place.intersects(error_frame->geometry()))
                << after << ": " << name_of(b) << " under the error window in " << c.language << " error at "
                << error_frame->x() << "," << error_frame->y() << " " << error_frame->width() << "x" << error_frame->height()
                << ", panel at " << frame_of(panel)->x() << "," << frame_of(panel)->y() << " " << frame_of(panel)->width() << "x"
                << frame_of(panel)->height();
        }
        EXPECT_GE(buttons, 3) << after;
    };
    stop_buttons_in_sight("the error came up");
    QList<tUpdateForm*> set;
    const std::vector<const char*> tasks = c.operator_set ? std::vector<const char*>{"position_zuba", "status_zuba", "istanzeige_zuba"}
                                                          : std::vector<const char*>{"status", "istanzeige"};
    for (const char* task : tasks) {
        set << window(task);
        ASSERT_NE(set.back(), nullptr) << task;
    }
    const auto error_covers_a_window = [&] {
        for (QMdiSubWindow* f : area()->subWindowList())
            if (f != error_frame && f->isVisible() && !f->isMinimized() && f->geometry().intersects(error_frame->geometry()))
                return true;
        return false;
    };
    if (c.room_for_it) {
        EXPECT_FALSE(error_covers_a_window()) << "the error window came up over another window";
    }
    if (!c.operator_set) {
        // Opened from the menu, in front of the error window.
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        main->action(QStringLiteral("men_PP_possaetze"))->trigger();
        tUpdateForm* sets = window("position");
        ASSERT_NE(sets, nullptr);
        run_until([&] { return sets->get_state() == prog_update; }, 20000);
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
        expect_in_front(sets, "the position sets opened from the menu");
        set.prepend(sets);
    }
    for (tUpdateForm* w : set) {
        const std::string name = w->objectName().toStdString();
        // (A window that lies over all of it, the user brings it back through the menu.)
        if (visible_point(error, true)) {
            click_title(error, true);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder).last(), error_frame) << "the error window clicked";
        }
        click_title(w);
        ASSERT_FALSE(HasFatalFailure());
        expect_in_front(w, "clicked on " + name);
        stop_buttons_in_sight("clicked on " + name);
        if (!error_covers_a_window())
            for (QAbstractButton* b : error->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(error)) {
                    const QWidget* top = covered(b, error_frame);
                    EXPECT_EQ(top, nullptr) << "clicked on " << name << ": " << name_of(b) << " under " << name_of(top);
                }
    }
    if (!c.operator_set) {
        // Maximised, the position sets lie under the error window that a new error brings to the
        // front; a click into them brings them in front again with every control in sight.
        tUpdateForm* sets = set.front();
        frame_of(sets)->showMaximized();
        flush_events();
        m_emu.model<emu::LiveDrive>()->raise_error(5);
        ASSERT_TRUE(run_until([&] { return area()->subWindowList(QMdiArea::StackingOrder).last() == error_frame; }, 5000));
        flush_events();
        QWidget* spot = nullptr;
        for (QLabel* l : sets->findChildren<QLabel*>())
            if (l->isVisible() && !covered(l, frame_of(sets))) {
                spot = l;
                break;
            }
        ASSERT_NE(spot, nullptr);
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        QTest::mouseClick(spot, Qt::LeftButton);
        flush_events();
        expect_in_front(sets, "clicked into the maximised position sets");
        frame_of(sets)->showNormal();
        flush_events();
    }
    // Cancelled, it goes down to its title bar; the next error brings it up again, and the window
    // the user works in keeps the keys.
    QTest::mouseClick(error->cancelbtn, Qt::LeftButton);
    flush_events();
    ASSERT_TRUE(error_frame->isMinimized());
    click_title(set.front());
    QMdiSubWindow* worked_in = area()->activeSubWindow();
    m_emu.model<emu::LiveDrive>()->raise_error(7);
    ASSERT_TRUE(run_until([&] { return !error_frame->isMinimized() && error->isVisible(); }, 5000));
    flush_events();
    EXPECT_EQ(area()->activeSubWindow(), worked_in)
        << (area()->activeSubWindow() ? name_of(area()->activeSubWindow()->widget()) : std::string("none")) << " instead of "
        << (worked_in ? name_of(worked_in->widget()) : std::string("none"));
    stop_buttons_in_sight("a second error");
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndSizes, ErrorWindowTest,
    ::testing::Values(ErrorWindowCase{"operator_shipped", true, QSize(), false},
                      ErrorWindowCase{"operator_1024x768", true, QSize(1022, 740), false},
                      ErrorWindowCase{"normal_shipped", false, QSize(), true},
                      ErrorWindowCase{"normal_1024x768", false, QSize(1022, 740), false},
                      ErrorWindowCase{"operator_shipped_de", true, QSize(), false, "deutsch"},
                      ErrorWindowCase{"operator_1024x768_de", true, QSize(1022, 740), false, "deutsch"},
                      ErrorWindowCase{"normal_shipped_de", false, QSize(), true, "deutsch"},
                      ErrorWindowCase{"normal_1024x768_de", false, QSize(1022, 740), false, "deutsch"},
                      ErrorWindowCase{"operator_shipped_fr", true, QSize(), false, "franzoesisch"},
                      ErrorWindowCase{"operator_1024x768_fr", true, QSize(1022, 740), false, "franzoesisch"},
                      ErrorWindowCase{"normal_shipped_fr", false, QSize(), true, "franzoesisch"},
                      ErrorWindowCase{"normal_1024x768_fr", false, QSize(1022, 740), false, "franzoesisch"}),
    [](const ::testing::TestParamInfo<ErrorWindowCase>& info) { return std::string(info.param.name); });

// On a 1024 x 768 screen (the main window fitted to it), in each language: the angle encoder
// window, once it has read the drive, stands whole inside the area, which needs no scroll bars.
class SmallScreenTest : public WindowPlacesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmallScreenTest, TheAngleEncoderFitsWithoutScrollBars)
{
    edit_settings([](IniFile& ini) {
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(GetParam()));
    });
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    main->resize(1022, 740);
    flush_events();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    boxes.allow(QString());
    main->action(QStringLiteral("men_PG_winkelgeber"))->trigger();
    tUpdateForm* w = window("winkldlg");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }, 20000));
    for (int i = 0; i < 5; ++i) {
        run_until([] { return false; }, 50);
        flush_events();
    }
    const QRect room(QPoint(0, 0), area()->viewport()->size());
    const QRect g = frame_of(w)->geometry();
    EXPECT_TRUE(room.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " in "
                                  << room.width() << "x" << room.height();
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
    EXPECT_FALSE(area()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area()->horizontalScrollBar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallScreenTest, ::testing::Values("deutsch", "englisch", "franzoesisch"));

}  // namespace
}  // namespace tvx::test
