// The keyboard of the setup, positioning and I/O windows in the real main window against the
// emulator, through real key events: each window opened through its menu item starts in the
// first input a user reads (of a group of options, on its checked option), Tab walks through
// the window in reading order, and Escape cancels what is being typed with the window: from a
// read-only number, from an entry outside its range (no question, nothing written), and from
// the angle encoder's offset (no second write of a typed value before the restore).
#include "app/testbed.h"
#include "platform/widgets/printerchoice.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "setup/winkelgeberdlg.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/scrollnumber.h"
#include "ui/setupform.h"
#include "ui/openers.h"
#include "ui/placeholderwindow.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tvx::test {
namespace {

// A window: the menu item that opens it, its task, and the input the focus starts in (its
// name; an option without a name of its own is named by its group).
struct Window {
    const char* item;
    const char* task;
    const char* first;
    // The window's table takes Tab for its cells.
    bool tab_walk = true;
};
const Window k_windows[] = {
    {"men_PW_grundkonfig", "grundkonfig", "urb_rotatorisch"},
    {"men_P_Sicherheitsparameter", "Securitydlg", "in_quickstop"},
    {"men_PG_motor", "modat", "in_i_max"},
    {"men_PG_endstufe", "endstu", "urg_takt"},
    {"men_PG_winkelgeber", "winkldlg", "urg_geber"},
    {"men_PG_reglerfreigabe", "rglogdlg", "rg_freigabe"},
    {"men_PG_endschalter", "endschl", "rg_end_typ"},
    {"men_PG_bremse", "autobremse", "in_unlock"},
    {"men_PG_zwischenkreis", "zwischenkreis", "in_unterspann"},
    {"men_PG_temperatur", "temperatur", "urg_sensor"},
    {"men_PI_analogIN", "analogIN", "in_ain0_mom"},
    {"men_PI_analogOUT", "analogOUT", "rg_analogmon0"},
    {"men_PI_digitalIN", "digitalIN", "ucb_ain_as_din"},
    {"men_PI_digitalOUT", "digitalOUT", "cob_dout1"},
    {"men_PR_stromreg", "stromreg", "in_verstaerkung"},
    {"men_PR_drehzahlreg", "drehdlg", "in_drehver"},
    {"men_PR_lagereg", "lagereg", "in_verstaerkung"},
    {"men_PP_referenzpos", "refpos", "ucb_mziel"},
    {"men_PP_positionierung", "pos_control", "in_posmax"},
    {"men_PP_possaetze", "position", "urb_selpos", false},
    {"men_PP_wegprog", "wegprogramm", "sgrid_data", false},
    {"men_P_meldungen", "meldung", "in_schlepp_pos"},
    {"men_PF_canopen", "canopen", "ucb_active"},
    {"men_B_sollwerte", "soll", "ucob_dreh_hilf_soll"},
    {"men_b_sollvor", "sollvor", "in_spdc_n"},
    {"men_B_rampen", "sollrampe", "in_n_r1"},
    {"men_B_Inkrement", "sync_incremental", "ucb_emu_aktiv"},
    {"men_O_anzeigeeinheiten", "p_units", "ucb_getriebe"},
    {"men_O_limits", "limits", "in_n_max_dreh"},
    {"men_PP_zielfahrt", "zielfahr", "in_zielpos"},
};

// The name a test knows a control by: its own, else (an option of a group) its group's.
QString name_of(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    if (!w->objectName().isEmpty())
        return w->objectName();
    return w->parentWidget() ? w->parentWidget()->objectName() : QString();
}

bool is_command(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return (b && !b->isCheckable()) || qobject_cast<const QTabBar*>(w);
}

class KeyboardTest : public TestbedFixture {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown(Panel::live, Level::expert);
        if (HasFatalFailure())
            return;
        boxes.allow(get_text(tx::old_values_restored_51));
    }

    // Opens the window through its menu item and waits until it has read the drive.
    tUpdateForm* open(const char* item, const QString& task)
    {
        QAction* action = main->action(QLatin1String(item));
        if (!action)
            return nullptr;
        action->trigger();
        return wait_until_read(task);
    }
    // Waits until the window has read the drive, and still so after the steps that follow the
    // first reading (a window whose first reading the program's start-up cut short reads again).
    tUpdateForm* wait_until_read(const QString& task)
    {
        TTaskList& tl = *main->g().tasklist;
        const auto ready = [&] {
            tUpdateForm* w = tl.find(task);
            auto* setup = dynamic_cast<TSetupForm*>(w);
            return w && w->get_state() == prog_update && (!setup || !setup->busy());
        };
        for (int round = 0; round < 5; ++round) {
            run_until(ready, 20000, 5);
            for (int i = 0; i < 50; ++i)
                pass(5);
            if (ready())
                break;
        }
        // The frame grows to the contents the first read showed (it is hidden and shown
        // again for it) once control is back in the event loop: the focus is judged after.
        flush_events();
        flush_events();
        return tl.find(task);
    }
    bool closed(const QString& task)
    {
        const bool gone = run_until([&] { return main->g().tasklist->find(task) == nullptr; }, 20000, 5);
        flush_events();
        return gone;
    }
    static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : QApplication::activeWindow(), static_cast<Qt::Key>(k), mods);
    }
    // Tab until the focus is in `target` (false when it never comes).
    static bool tab_to(QWidget* target)
    {
        for (int i = 0; i < 60; ++i) {
            if (QApplication::focusWidget() == target)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    // The writes of an object on the line, as their value fields.
    QStringList writes_of(const QString& object) const
    {
        const QString address =
            QStringLiteral("%1").arg(main->g().commproc->get_KO_adr(object), 4, 16, QLatin1Char('0')).toUpper();
        const QRegularExpression write(QStringLiteral("^ow:(\\d:)?") + address + QStringLiteral(":(.*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
        QStringList values;
        for (const QString& l : m_emu.transcript())
            if (const auto m = write.match(l); m.hasMatch())
                values << m.captured(2);
        return values;
    }
};

class WindowKeyboard : public KeyboardTest, public ::testing::WithParamInterface<Window> {};

TEST_P(WindowKeyboard, StartsInItsFirstInputAndTabWalksInReadingOrder)
{
    const Window& p = GetParam();
    const QString task = QLatin1String(p.task);
    tUpdateForm* w = open(p.item, task);
    ASSERT_NE(w, nullptr) << p.task;
    ASSERT_EQ(w->get_state(), prog_update) << p.task;

    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr) << p.task << ": the focus is nowhere";
    ASSERT_TRUE(w->isAncestorOf(first)) << p.task << ": the focus stays in " << name_of(first).toStdString();
    EXPECT_EQ(name_of(first), QLatin1String(p.first)) << p.task;
    if (auto* option = qobject_cast<QAbstractButton*>(first); option && option->autoExclusive()) {
        EXPECT_TRUE(option->isChecked()) << p.task << ": the focus is on an option not chosen";
    }
    if (!p.tab_walk)
        return;

    // Once round the window with Tab.
    QList<QWidget*> walk{first};
    for (int i = 0; i < 120; ++i) {
        key(Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(w->isAncestorOf(f)) << p.task << ": Tab left the window for " << name_of(f).toStdString();
        if (f == first)
            break;
        ASSERT_FALSE(walk.contains(f)) << p.task << ": Tab came back to " << name_of(f).toStdString()
                                       << " before the first input";
        walk << f;
    }
    ASSERT_NE(walk.size(), 1) << p.task;
    QStringList names;
    for (QWidget* f : walk)
        names << name_of(f);
    const std::string order = names.join(QLatin1Char(' ')).toStdString();
    // Every control that takes the focus by Tab is on the way.
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const bool tab_stop = (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !c->focusProxy() &&
                              c->isVisibleTo(w) && c->isEnabled() && c->isWindowType() == false;
        auto* option = qobject_cast<QAbstractButton*>(c);
        if (tab_stop && !(option && option->autoExclusive() && !option->isChecked())) {
            EXPECT_TRUE(walk.contains(c)) << p.task << ": Tab never reaches " << name_of(c).toStdString() << " in "
                                          << order;
        }
    }
    // The window's commands come after its inputs: no input follows OK.
    const qsizetype ok = names.indexOf(QStringLiteral("OKBtn")) >= 0
                             ? names.indexOf(QStringLiteral("OKBtn"))
                             : std::find_if(walk.begin(), walk.end(),
                                            [](QWidget* f) {
                                                auto* b = qobject_cast<QPushButton*>(f);
                                                return b && b->text().remove(QLatin1Char('&')) == QLatin1String("OK");
                                            }) - walk.begin();
    for (qsizetype i = ok + 1; i < walk.size(); ++i)
        EXPECT_TRUE(is_command(walk[i])) << p.task << ": " << names[i].toStdString() << " comes after OK in " << order;
    // Within one group the way goes down (or along a row to the right), never back up.
    for (qsizetype i = 1; i < walk.size(); ++i) {
        QWidget* a = walk[i - 1];
        QWidget* b = walk[i];
        if (a->parentWidget() != b->parentWidget() || !qobject_cast<QGroupBox*>(a->parentWidget()))
            continue;
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        const bool below = rb.top() > ra.top() + ra.height() / 2;
        const bool right_in_row = std::abs(rb.center().y() - ra.center().y()) <= std::max(ra.height(), rb.height()) / 2 &&
                                  rb.left() > ra.left();
        EXPECT_TRUE(below || right_in_row) << p.task << ": from " << names[i - 1].toStdString() << " back up to "
                                           << names[i].toStdString() << " in " << order;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowKeyboard, ::testing::ValuesIn(k_windows),
                         [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.task); });

// Every window the menus open, from the program's own list of them, opened through the opener
// registry as the menus open it: once it has read the drive and its frame has grown to its
// contents, the focus is inside it, Tab stays inside and stops in a group of options only on
// its chosen one, and Escape closes it.
std::vector<std::string> menu_windows()
{
    std::vector<std::string> names;
    for (const QString& t : TTestbed::stand_in_tasks())
        names.push_back(t.toStdString());
    // The motor selection, which motor data opens.
    names.push_back("motsel");
    return names;
}

// An option of an exclusive group that is not chosen while another of its group is.
bool unchosen_option(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || !b->isCheckable() || b->isChecked())
        return false;
    QList<QAbstractButton*> group;
    if (b->group() && b->group()->exclusive())
        group = b->group()->buttons();
    else if (b->autoExclusive() && b->parentWidget())
        for (QAbstractButton* o : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (o->autoExclusive())
                group << o;
    return std::any_of(group.begin(), group.end(),
                       [](QAbstractButton* o) { return o->isChecked() && o->isVisible() && o->isEnabled(); });
}

// After a window closed: the keys go to an input of the window that is active now (never to a
// frame, never into the command panel, whose every control acts on the drive at once), and Tab
// walks on inside it; with no window that takes keys open, they go to no window.
void expect_keys_in_the_active_window(QMdiArea& area, const std::string& what)
{
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QWidget* f = QApplication::focusWidget();
    const QList<QMdiSubWindow*> frames = area.subWindowList();
    const bool one_takes_keys = std::any_of(frames.begin(), frames.end(), [](QMdiSubWindow* w) {
        return w->isVisible() && !w->isMinimized() && w->widget() && takes_keys(w->widget()) && takes_keys_now(w->widget());
    });
    if (f) {
        ASSERT_EQ(qobject_cast<QMdiSubWindow*>(f), nullptr)
            << what << ": the focus rests on the frame of " << name_of(qobject_cast<QMdiSubWindow*>(f)->widget()).toStdString();
        for (QWidget* w = f; w; w = w->parentWidget())
            ASSERT_NE(w->objectName(), QStringLiteral("TKommando")) << what << ": the focus is on " << name_of(f).toStdString();
    }
    if (!one_takes_keys) {
        EXPECT_EQ(f, nullptr) << what << ": no window takes keys, yet the focus is on " << name_of(f).toStdString();
        EXPECT_EQ(key_window(), nullptr) << what;
        return;
    }
    ASSERT_NE(f, nullptr) << what << ": the focus is nowhere";
    ASSERT_EQ(qobject_cast<QMdiSubWindow*>(f), nullptr)
        << what << ": the focus rests on the frame of " << name_of(qobject_cast<QMdiSubWindow*>(f)->widget()).toStdString();
    QMdiSubWindow* active = area.activeSubWindow();
    ASSERT_NE(active, nullptr) << what;
    ASSERT_TRUE(active->widget()->isAncestorOf(f))
        << what << ": the focus is in " << name_of(f).toStdString() << ", the active window is "
        << name_of(active->widget()).toStdString();
    EXPECT_EQ(f->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << what << ": " << name_of(f).toStdString();
    EXPECT_FALSE(unchosen_option(f)) << what << ": " << name_of(f).toStdString();
    QTest::keyClick(f, Qt::Key_Tab);
    EXPECT_TRUE(active->widget()->isAncestorOf(QApplication::focusWidget())) << what << ": Tab left the window";
}

class EveryWindow : public KeyboardTest, public ::testing::WithParamInterface<std::string> {
public:
    // Opens the window with the argument its opener takes (the menus open these with 0 or
    // true); a guess that does not fit is answered and the next one tried.
    tUpdateForm* open_task_window(const QString& task)
    {
        // What the windows report while they read is not the point here.
        boxes.allow(QString());
        // (The setpoints of the serial line are channel 3.)
        const bool opened =
            open_task(task) || open_task(task, 0) || open_task(task, true) || open_task(task, 3, 1);
        if (!opened)
            return nullptr;
        return wait_until_read(task);
    }
    // The objects written ("ow:" and the address) while the program runs a while, from now on.
    QSet<QString> written_while_running()
    {
        const qsizetype from = m_emu.transcript().size();
        for (int i = 0; i < 40; ++i)
            pass(5);
        QSet<QString> out;
        const QStringList all = m_emu.transcript();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all[i].startsWith(QLatin1String("ow:"), Qt::CaseInsensitive))
                out.insert(all[i].left(7).toLower());
        return out;
    }
    // Space on the chosen option of a group: it stays chosen and nothing is written that the
    // window does not write anyway.
    void expect_space_on_chosen_option_changes_nothing(QWidget* f)
    {
        auto* b = qobject_cast<QAbstractButton*>(f);
        if (!b || !b->isCheckable() || !b->isChecked() ||
            !(b->autoExclusive() || (b->group() && b->group()->exclusive())))
            return;
        const QSet<QString> anyway = written_while_running();
        key(Qt::Key_Space);
        const QSet<QString> after = written_while_running();
        EXPECT_TRUE(b->isChecked()) << GetParam() << ": Space unchose " << name_of(f).toStdString();
        const QSet<QString> extra = after - anyway;
        EXPECT_TRUE(extra.isEmpty()) << GetParam() << ": Space on the chosen " << name_of(f).toStdString() << " wrote "
                                     << QStringList(extra.values()).join(QLatin1Char(' ')).toStdString();
    }
};

TEST_P(EveryWindow, OpensWithTheFocusInsideTabStopsOnChosenOptionsEscapeCloses)
{
    const QString task = QString::fromStdString(GetParam());
    tUpdateForm* w = open_task_window(task);
    if (!w)
        GTEST_SKIP() << "no window opens for " << GetParam() << " in this state";
    if (qobject_cast<TPlaceholderWindow*>(w))
        GTEST_SKIP() << GetParam() << " is not built yet";
    ASSERT_NE(cancel_button(w), nullptr) << GetParam() << " has no button that Escape could press";

    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr) << GetParam() << ": the focus is nowhere";
    ASSERT_TRUE(w->isAncestorOf(first)) << GetParam() << ": the focus is in " << name_of(first).toStdString();
    EXPECT_FALSE(unchosen_option(first)) << GetParam() << ": starts on an option not chosen: " << name_of(first).toStdString();

    expect_space_on_chosen_option_changes_nothing(first);
    // Once round with Tab (a table or text that takes Tab itself ends the walk there).
    QWidget* f = first;
    for (int i = 0; i < 150; ++i) {
        if ((qobject_cast<QAbstractItemView*>(f) && qobject_cast<QAbstractItemView*>(f)->tabKeyNavigation()) ||
            qobject_cast<QPlainTextEdit*>(f))
            break;
        key(Qt::Key_Tab);
        f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << GetParam();
        ASSERT_TRUE(w->isAncestorOf(f)) << GetParam() << ": Tab left the window for " << name_of(f).toStdString();
        EXPECT_FALSE(unchosen_option(f)) << GetParam() << ": Tab stops on an option not chosen: " << name_of(f).toStdString();
        if (f == first)
            break;
        expect_space_on_chosen_option_changes_nothing(f);
    }
    const bool in_table = (qobject_cast<QAbstractItemView*>(f) && qobject_cast<QAbstractItemView*>(f)->tabKeyNavigation()) ||
                          qobject_cast<QPlainTextEdit*>(f);
    EXPECT_TRUE(f == first || in_table) << GetParam() << ": Tab never came round to " << name_of(first).toStdString();

    key(Qt::Key_Escape);
    EXPECT_TRUE(closed(task)) << GetParam() << ": Escape did not close it";
    expect_keys_in_the_active_window(*main->mdi_area(), GetParam() + " closed");
}

INSTANTIATE_TEST_SUITE_P(MenuWindows, EveryWindow, ::testing::ValuesIn(menu_windows()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The windows whose first input or option groups the user found wrong, in German, English and
// French: the first input once the first read has come in (also where the frame grows to the
// texts of the language), Tab stays inside and never stops on an option not chosen, Escape
// closes.
class InEveryLanguage : public EveryWindow {};

TEST_P(InEveryLanguage, FirstInputOptionGroupsAndEscape)
{
    struct Named {
        const char* task;
        const char* first;  // null: only inside the window
    };
    const Named windows[] = {{"refpos", "ucb_mziel"},     {"modat", "in_i_max"},        {"sollvor", "in_spdc_n"},
                             {"zielfahr", "in_zielpos"},  {"motsel", nullptr},          {"bitanzeige", nullptr},
                             {"winkldlg", "urg_geber"},   {"zwischenkreis", "in_unterspann"},
                             {"wegprogramm", "sgrid_data"}, {"position", "urb_selpos"}};
    const std::string lang = GetParam();
    main->set_language(lang == "de" ? 0 : lang == "en" ? 1 : 2);
    flush_events();
    // Qt's own dialogs speak the language too: the print dialog's caption.
    {
        QString caption;
        ModalUser user({[&](QDialog& dialog) {
            caption = dialog.windowTitle();
            dialog.reject();
        }});
        QPrinter printer;
        EXPECT_FALSE(choose_printer(printer));
        EXPECT_EQ(caption, QLatin1String(lang == "de" ? "Drucken" : lang == "en" ? "Print" : "Imprimer")) << lang;
        // The window system gives the activation back to the main window.
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    // The window worked in before each one: the actual values, which have nothing to type into.
    tUpdateForm* values = main->g().tasklist->find(QStringLiteral("istanzeige"));
    ASSERT_NE(values, nullptr);
    // (Its quiet stand-in lies where the others' stand-ins lie: moved where its title shows.)
    QWidget* area_view = main->mdi_area()->viewport();
    values->parentWidget()->move(area_view->width() - values->parentWidget()->width(),
                                 area_view->height() - values->parentWidget()->height());
    for (const Named& n : windows) {
        const QString task = QLatin1String(n.task);
        click_title(values);
        ASSERT_EQ(main->mdi_area()->activeSubWindow(), values->parentWidget()) << n.task;
        tUpdateForm* w = open_task_window(task);
        ASSERT_NE(w, nullptr) << n.task;
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr) << lang << " " << n.task << ": the focus is nowhere";
        EXPECT_TRUE(w->isAncestorOf(first)) << lang << " " << n.task << ": the focus is in " << name_of(first).toStdString();
        if (n.first) {
            EXPECT_EQ(name_of(first), QLatin1String(n.first)) << lang << " " << n.task;
        }
        EXPECT_FALSE(unchosen_option(first)) << lang << " " << n.task;
        QWidget* f = first;
        for (int i = 0; i < 150; ++i) {
            if ((qobject_cast<QAbstractItemView*>(f) && qobject_cast<QAbstractItemView*>(f)->tabKeyNavigation()) ||
                qobject_cast<QPlainTextEdit*>(f))
                break;
            key(Qt::Key_Tab);
            f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr) << lang << " " << n.task;
            ASSERT_TRUE(w->isAncestorOf(f)) << lang << " " << n.task << ": Tab left the window for " << name_of(f).toStdString();
            EXPECT_FALSE(unchosen_option(f)) << lang << " " << n.task << ": Tab stops on " << name_of(f).toStdString();
            if (f == first)
                break;
        }
        key(Qt::Key_Escape);
        EXPECT_TRUE(closed(task)) << lang << " " << n.task << ": Escape did not close it";
        expect_keys_in_the_active_window(*main->mdi_area(), lang + " after " + n.task + " closed");
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, InEveryLanguage, ::testing::Values("de", "en", "fr"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(KeyboardTest, PositioningSettingsWalkFromTheTopLimitToTheirButtons)
{
    tUpdateForm* w = open("men_PP_positionierung", QStringLiteral("pos_control"));
    ASSERT_NE(w, nullptr);
    QStringList names{name_of(QApplication::focusWidget())};
    for (int i = 0; i < 10; ++i) {
        key(Qt::Key_Tab);
        names << name_of(QApplication::focusWidget());
    }
    EXPECT_EQ(names, QStringList({"in_posmax", "in_posmin", "urg_profiles", "ucb_wegprog", "but_weg", "in_start1",
                                  "in_start2", "but_reffahrt", "but_positions", "OKBtn", "CancelBtn"}));
    // Shift+Tab goes the same way back.
    key(Qt::Key_Backtab);
    EXPECT_EQ(name_of(QApplication::focusWidget()), QStringLiteral("OKBtn"));
}

// The position sets: Tab goes once round the window's controls in reading order and from the
// last one back to the first input, not to the page's tabs; Shift+Tab the other way.
TEST_F(KeyboardTest, PositionSetsTabGoesRoundToTheFirstInput)
{
    tUpdateForm* w = open("men_PP_possaetze", QStringLiteral("position"));
    ASSERT_NE(w, nullptr);
    QWidget* first = QApplication::focusWidget();
    ASSERT_EQ(name_of(first), QStringLiteral("urb_selpos"));
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        key(Qt::Key_Tab);
        names << name_of(QApplication::focusWidget());
        if (QApplication::focusWidget() == first)
            break;
    }
    const std::string walk = names.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(QApplication::focusWidget(), first) << walk;
    EXPECT_EQ(names.count(QStringLiteral("qt_tabwidget_tabbar")), 1) << walk;
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names[0], QStringLiteral("list_selpos")) << walk;
    key(Qt::Key_Backtab);
    EXPECT_EQ(name_of(QApplication::focusWidget()), names[names.size() - 2]) << walk;
}

TEST_F(KeyboardTest, EscapeFromAReadOnlyNumberCancelsItsWindow)
{
    tUpdateForm* w = open("men_B_rampen", QStringLiteral("sollrampe"));
    ASSERT_NE(w, nullptr);
    // "r3 = r1": the number of r3 only shows r1's value.
    auto* same = w->findChild<QCheckBox*>(QStringLiteral("ucb_n_r1_r3"));
    auto* r3 = w->findChild<Tscrollnumber*>(QStringLiteral("in_n_r3"));
    ASSERT_TRUE(same && r3);
    ASSERT_TRUE(tab_to(same));
    if (!same->isChecked())
        key(Qt::Key_Space);
    run_until([&] { return r3->ReadOnly(); }, 2000, 5);
    ASSERT_TRUE(r3->ReadOnly());
    ASSERT_TRUE(tab_to(r3));
    const QString shown = r3->text();
    key(Qt::Key_5);
    EXPECT_EQ(r3->text(), shown) << "a read-only number takes no typing";
    key(Qt::Key_Escape);
    EXPECT_TRUE(closed(QStringLiteral("sollrampe")));
}

TEST_F(KeyboardTest, InputLimitsCancelOfAnEntryOutOfRangeAsksNothingAndWritesNothing)
{
    const auto limits = [this] {
        IniFile ini;
        ini.load(m_dir.filePath(QStringLiteral("kxe.ini")));
        return ini.read_string(QStringLiteral("phys_units"), QStringLiteral("input_max_n"), QString());
    };
    const QString before = limits();
    tUpdateForm* w = open("men_O_limits", QStringLiteral("limits"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(name_of(QApplication::focusWidget()), QStringLiteral("in_n_max_dreh"));
    m_emu.clear_transcript();
    // Far beyond the range: leaving the input would ask whether to limit it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99999999"));
    const std::size_t boxes_before = boxes.shown().size();
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed(QStringLiteral("limits")));
    for (int i = 0; i < 20; ++i)
        pass(5);
    EXPECT_EQ(boxes.shown().size(), boxes_before) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(limits(), before);
    EXPECT_FALSE(m_emu.transcript().join(QLatin1Char(' ')).contains(QStringLiteral("ow:")))
        << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
}

// The range question of an entry outside its range (OK limits it, Abort keeps it), as the user
// sees it: Escape answers Abort, so nothing is written; the user is back in the window.
TEST_F(KeyboardTest, EscapeAnswersTheRangeQuestionWithAbort)
{
    tUpdateForm* w = open("men_PR_drehzahlreg", QStringLiteral("drehdlg"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(name_of(QApplication::focusWidget()), QStringLiteral("in_drehver"));
    m_emu.clear_transcript();
    RealBoxes real;
    ModalUser user({ModalUser::keys({Qt::Key_Escape})});
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99999999"));
    key(Qt::Key_Return);
    for (int i = 0; i < 100; ++i)
        pass(5);
    flush_events();
    ASSERT_EQ(user.texts().size(), 1) << "one range question";
    EXPECT_TRUE(user.texts().value(0).contains(QStringLiteral("99999999"))) << user.texts().value(0).toStdString();
    EXPECT_EQ(user.forced(), 0) << "Escape answered it";
    EXPECT_FALSE(m_emu.transcript().join(QLatin1Char(' ')).contains(QStringLiteral("ow:")))
        << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(w->isAncestorOf(QApplication::focusWidget())) << "back in the window";
    key(Qt::Key_Escape);
    EXPECT_TRUE(closed(QStringLiteral("drehdlg")));
}

TEST_F(KeyboardTest, AngleEncoderEscapeRestoresWithoutWritingTheTypedOffsetAgain)
{
    auto* w = dynamic_cast<TWinkelgeberDlg*>(open("men_PG_winkelgeber", QStringLiteral("winkldlg")));
    ASSERT_NE(w, nullptr);
    const QString object = QStringLiteral("eeval_enc_phi_offs");
    ASSERT_TRUE(tab_to(w->in_res_offset));
    const double old = w->in_res_offset->Value();
    const double typed = old == 10.0 ? 20.0 : 10.0;
    m_emu.clear_transcript();
    // One offset entered, written once.
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::number(typed, 'f', 1));
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return w->settled(); }, 20000, 5));
    const QStringList entered = writes_of(object);
    ASSERT_EQ(entered.size(), 1) << entered.join(QLatin1Char(' ')).toStdString();
    // Another being typed when Escape comes: it goes with the window.
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::number(typed + 5, 'f', 1));
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed(QStringLiteral("winkldlg")));
    const QStringList all = writes_of(object);
    ASSERT_EQ(all.size(), 2) << "the entered offset, then the restore: " << all.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(all[1], entered[0]);
    qint32 now = 0;
    m_emu.value(object, &now);
    EXPECT_EQ(now, static_cast<qint32>(all[1].toLongLong(nullptr, 16)));
}

}  // namespace
}  // namespace tvx::test
