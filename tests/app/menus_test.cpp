// The main window's menus and speed buttons: the rules that show, enable and tick the items
// (as data, and on the real window in each mode, edition and user level), the window
// caption, the speed buttons' order, the serial-only refusals, the language switch, the
// expert items, and a walk through the whole menu tree against the emulator.
#include "app/connectionservices.h"
#include "app/dialogfolders.h"
#include "app/drivemachine.h"
#include "app/testbed.h"
#include "app/printmain.h"
#include "app/testbed_menutable.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "connection/commlogwindow.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "platform/desktop.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace tvx::test {
namespace {

using menutable::State;

// Puts a double into one entry of the connection table for the length of a scope.
template <class F>
class Swap {
public:
    // The members are initialised in the order of their declaration, so m_old holds a copy of the
    // present function before the body overwrites the slot. Both arguments must give the same F
    // when the class is used without template arguments, which is why the tests wrap their lambdas
    // in std::function first.
    Swap(F& slot, F replacement) : m_slot(slot), m_old(slot) { m_slot = std::move(replacement); }
    // Runs also when an ASSERT leaves the test early, so the next test finds the entry it had
    // before. Since the slot is held by reference, it must outlive the Swap. Two Swaps of the same
    // slot have to nest, because each puts back what it found.
    ~Swap() { m_slot = m_old; }

private:
    F& m_slot;
    F m_old;
};

// No drive answers the search: the program goes inactive without a connection.
struct SwapSearch : Swap<std::function<bool()>> {
    // The lambda converts to the std::function<bool()> that the base class fixes as F, so no
    // wrapping is needed here. The answer false stands for a search that ended without a drive.
    SwapSearch() : Swap(connection_services().search_baudrate, [] { return false; }) {}
};

// Finds a row of the menu table by its name, comparing the characters and not the pointers. Rows
// without a name are passed over before the comparison.
const menutable::Item& item(const char* name)
{
    for (const menutable::Item& i : TTestbed::menu_items())
        if (i.name && QLatin1String(i.name) == QLatin1String(name))
            return i;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a reference must
    // still be returned. The first row serves for that, and the checks that follow in the caller
    // then say nothing about the wanted item. The table must not be empty.
    ADD_FAILURE() << "no item " << name;
    return TTestbed::menu_items()[0];
}

// Builds the input of the rules without a program or a drive. The defaults are the highest level
// used here, no operator mode and platform 3, so a row of the table names only what differs from
// them. MenuWindow::apply defaults to platform 1 instead.
State state(std::uint8_t mode, int level = 2, bool zuba = false, std::uint8_t platform = 3)
{
    State s;
    s.mode = mode;
    s.level = level;
    s.zuba = zuba;
    s.platform = platform;
    // Card and sync are derived from the platform and cannot be set apart by the caller. Platform
    // 1 gets neither, platform 3 gets both, and platform 4 gets sync without card.
    s.card = platform == 3;
    s.sync = platform != 1;
    // Set for every state built here. A case without it has to clear the field afterwards, as the
    // caption test does with no_course.
    s.course = true;
    return s;
}

// ---------------------------------------------------------------- the rules as data

struct RuleCase {
    // Goes only into the failure messages, so several rows may share the same words.
    const char* what;
    State s;
    const char* name;
    std::optional<bool> shown;    // nullopt: the rule leaves it
    std::optional<bool> enabled;  // nullopt: the rule leaves it
};

class MenuRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MenuRules, ShowAndEnable)
{
    const RuleCase& c = GetParam();
    const menutable::Decision d = menutable::evaluate(item(c.name), c.s);
    // Compares optional with optional: an empty expectation is met only by an empty decision. A
    // rule that begins to decide something it used to leave alone therefore fails its row, even if
    // the value it sets would look harmless on the window.
    EXPECT_EQ(d.shown, c.shown) << c.what << " " << c.name;
    EXPECT_EQ(d.enabled, c.enabled) << c.what << " " << c.name;
}

constexpr std::uint8_t on = TGlob::param_online;
constexpr std::uint8_t off = TGlob::param_offline;
constexpr std::uint8_t ina = TGlob::param_inactive;
// An empty optional, the same as nullopt. In the table it states that the rule makes no decision,
// which is not the same as expecting false.
const std::optional<bool> keep;

// Visibility and enabling are two separate expectations: at level 0 online, men_DP_write_servo is
// expected hidden and still enabled, since the level takes away the one and the mode grants the
// other. The case names are built from the row's index, as test names must be unique and may not
// hold the blanks of the descriptions. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuRules,
    ::testing::Values(
        // online
        RuleCase{"online", state(on), "men_D_first", true, true},
        RuleCase{"online", state(on), "men_DP_write_servo", true, true},
        RuleCase{"online", state(on), "men_DP_read_servo", true, true},
        RuleCase{"online", state(on), "men_XX_off_open", false, true},
        RuleCase{"online", state(on), "men_OK_schnittstelle", keep, true},
        RuleCase{"online", state(on), "men_ok_baudrate", keep, true},
        RuleCase{"online", state(on), "men_D_reset", keep, true},
        RuleCase{"online", state(on), "men_DP_savepar", keep, true},
        RuleCase{"online", state(on), "men_DP_default_servo", true, true},
        RuleCase{"online", state(on), "men_AI_speed", keep, true},
        RuleCase{"online", state(on), "men_AI_all_disable", keep, true},
        RuleCase{"online", state(on), "men_D_firmware", true, true},
        RuleCase{"online", state(on), "men_PI_analogOUT", keep, true},
        // offline
        RuleCase{"offline", state(off), "men_D_first", true, false},
        RuleCase{"offline", state(off), "men_DP_write_servo", false, false},
        RuleCase{"offline", state(off), "men_XX_off_save", true, true},
        RuleCase{"offline", state(off), "men_XX_off_saveas", true, true},
        RuleCase{"offline", state(off), "men_OK_schnittstelle", keep, false},
        RuleCase{"offline", state(off), "men_ok_baudrate", keep, false},
        RuleCase{"offline", state(off), "men_D_reset", keep, false},
        RuleCase{"offline", state(off), "men_AI_pos", keep, false},
        RuleCase{"offline", state(off), "men_AI_all_enable", keep, false},
        RuleCase{"offline", state(off), "men_D_firmware", true, false},
        RuleCase{"offline", state(off), "men_PI_analogOUT", keep, false},
        // inactive
        RuleCase{"inactive", state(ina), "men_DP_read_servo", true, false},
        RuleCase{"inactive", state(ina), "men_XX_off_open", false, true},
        RuleCase{"inactive", state(ina), "men_OK_schnittstelle", keep, true},
        RuleCase{"inactive", state(ina), "men_DP_default_servo", true, false},
        RuleCase{"inactive", state(ina), "men_AI_temp", keep, false},
        // an unknown mode leaves the mode items and greys the actual values
        RuleCase{"mode 7", state(7), "men_DP_write_servo", keep, keep},
        RuleCase{"mode 7", state(7), "men_D_reset", keep, keep},
        RuleCase{"mode 7", state(7), "men_AI_speed", keep, false},
        // editions and features
        RuleCase{"platform 1", state(on, 2, false, 1), "men_D_first", false, true},
        RuleCase{"platform 1", state(on, 2, false, 1), "men_MMC_read_servo", false, keep},
        RuleCase{"platform 1", state(on, 2, false, 1), "N22", false, keep},
        RuleCase{"platform 3", state(on), "men_MMC_write_servo", true, keep},
        RuleCase{"platform 3", state(on), "N22", true, keep},
        RuleCase{"platform 4", state(on, 2, false, 4), "men_D_first", false, true},
        // always hidden
        RuleCase{"online", state(on), "men_DP_compare", false, keep},
        RuleCase{"online", state(on), "men_P_optimierung", false, keep},
        RuleCase{"online", state(on), "men_exp_multi", false, keep},
        RuleCase{"online", state(on), "men_PR_zykluszeiten", false, keep},
        RuleCase{"online", state(on), "men_B_Istwerte", false, keep},
        RuleCase{"online", state(on), "men_H_themen", false, keep},
        // operator mode
        RuleCase{"no operator mode", state(on), "men_d_password", false, keep},
        RuleCase{"operator mode", state(on, 2, true), "men_d_password", true, keep},
        RuleCase{"operator mode, level 2", state(on, 2, true), "men_o_extras", true, keep},
        RuleCase{"operator mode, level 2", state(on, 2, true), "Menu_Anzeige", true, keep},
        RuleCase{"operator mode, level 2", state(on, 2, true), "men_PG_motor", true, keep},
        RuleCase{"level 0", state(on, 0, true), "Menu_Parameter", false, keep},
        RuleCase{"level 0", state(on, 0, true), "Menu_Anzeige", false, keep},
        RuleCase{"level 0", state(on, 0, true), "Menu_Betriebsmodus", false, keep},
        RuleCase{"level 0", state(on, 0, true), "menu_FehlerFunc", false, keep},
        RuleCase{"level 0", state(on, 0, true), "men_o_extras", false, keep},
        RuleCase{"level 0", state(on, 0, true), "men_DP_write_servo", false, true},
        RuleCase{"level 0", state(on, 0, true), "men_MMC_read_servo", false, keep},
        RuleCase{"level 0", state(on, 0, true), "men_D_firmware", false, true},
        RuleCase{"level 0", state(on, 0, true), "men_O_anzeigeeinheiten", false, keep},
        RuleCase{"level 1 online", state(on, 1, true), "men_DP_write_servo", true, true},
        RuleCase{"level 1 online", state(on, 1, true), "men_XX_off_open", false, true},
        RuleCase{"level 1 offline", state(off, 1, true), "men_DP_write_servo", false, false},
        RuleCase{"level 1 offline", state(off, 1, true), "men_XX_off_open", true, true},
        RuleCase{"level 1 offline", state(off, 1, true), "Menu_Parameter", true, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_P_Geraeteparameter", true, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_PG_reglerfreigabe", true, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_PG_motor", false, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_PG_endstufe", false, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_p_reglerparameter", false, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_P_feldbus", false, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_P_meldungen", false, keep},
        RuleCase{"level 1 offline", state(off, 1, true), "men_P_Sicherheitsparameter", false, keep}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "case" + std::to_string(info.index); });

TEST(MenuTable, EveryItemHasAUniqueNameAnExistingParentAndACaption)
{
    QStringList names;
    QStringList menus;
    for (const menutable::Item& i : TTestbed::menu_items()) {
        // The list of menus grows as the loop runs, so this demands more than that the parent
        // exists: it has to stand earlier in the table than its children. Rows without a name are
        // checked for this too, before they are skipped below.
        if (i.parent) {
            EXPECT_TRUE(menus.contains(QLatin1String(i.parent))) << i.parent << " before " << (i.name ? i.name : "-");
        }
        if (!i.name)
            continue;
        EXPECT_FALSE(names.contains(QLatin1String(i.name))) << i.name;
        names << QLatin1String(i.name);
        // Only top menus and submenus may be parents. A row that names a plain item as its parent
        // fails the check above, although the name exists.
        if (i.kind == menutable::Kind::top || i.kind == menutable::Kind::submenu)
            menus << QLatin1String(i.name);
        // A caption is either a text number other than 0 or a fixed string. Named separators are
        // exempt.
        if (i.kind != menutable::Kind::separator) {
            EXPECT_TRUE(i.text != 0 || i.fixed) << i.name;
        }
    }
    // The error-management item carries its own name.
    EXPECT_TRUE(names.contains(QStringLiteral("men_F_prioritaeten")));
    EXPECT_FALSE(names.contains(QStringLiteral("men_F_fehlerprio")));
}

TEST(MenuTable, SpeedButtonsRunItemsOfTheTable)
{
    QStringList names;
    // Submenus and separators are left out, so a button that pointed at one of them would fail
    // although the name is in the table.
    for (const menutable::Item& i : TTestbed::menu_items())
        if (i.name && i.kind == menutable::Kind::item)
            names << QLatin1String(i.name);
    QStringList order;
    for (const menutable::Button& b : TTestbed::speed_button_table()) {
        order << QLatin1String(b.name);
        // A button either names an item of the table or brings a command of its own. If it names
        // an item, that item must exist; if not, the command must not be null.
        EXPECT_TRUE(b.item ? names.contains(QLatin1String(b.item)) : b.command != nullptr) << b.name;
    }
    // The comparison of the whole list catches a missing, an added and a moved button alike. A new
    // button has to be entered here at its place in the bar.
    EXPECT_EQ(order, (QStringList{"sp_deut", "sp_eng", "sp_fra", "sp_ita", "sp_such", "sp_online", "sp_offline",
                                  "sp_osz", "sp_modat", "sp_winkel", "sp_ireg", "sp_nreg", "sp_xreg", "sp_zielref",
                                  "sp_zielpar", "sp_zielgo", "sp_save", "sp_reset", "sp_hvt_reset"}));
}

TEST(MenuTable, CaptionsThatFollowTheEditionAndTheDrive)
{
    // The same item gets another text number by platform: men_PI_analogOUT takes 1450 on platform
    // 1 and 1447 on platform 3. The numbers are compared, not the texts, so no language is needed.
    EXPECT_EQ(menutable::item_caption_text(item("men_PI_analogOUT"), state(on, 2, false, 1)), 1450);
    EXPECT_EQ(menutable::item_caption_text(item("men_PI_analogOUT"), state(on, 2, false, 3)), 1447);
    EXPECT_EQ(menutable::item_caption_text(item("men_B_Inkrement"), state(on, 2, false, 1)), 1187);
    EXPECT_EQ(menutable::item_caption_text(item("men_B_Inkrement"), state(on, 2, false, 4)), 2029);
    // The helper sets course for every state, so it has to be cleared by hand. Without it
    // men_PP_positionierung takes text 1730, with it 1733.
    State no_course = state(on);
    no_course.course = false;
    EXPECT_EQ(menutable::item_caption_text(item("men_PP_positionierung"), no_course), 1730);
    EXPECT_EQ(menutable::item_caption_text(item("men_PP_positionierung"), state(on)), 1733);
}

// ---------------------------------------------------------------- on the real window

class MenuWindow : public TestbedFixture {
protected:
    void start_identified()
    {
        start();
        // Waiting here gives every test the same starting point: the drive is identified before
        // the rules are re-applied or commands are run.
        ASSERT_TRUE(run_until([&] { return identified(); }));
    }
    // The window's rules re-applied in another state of the program.
    void apply(std::uint8_t mode, int level = 2, bool zuba = false, std::uint8_t platform = 1)
    {
        // The inputs of the rules are written straight into the global state, without the mode
        // change that set_kxe_mode would carry out. The connection to the emulator is thus not
        // switched along with the mode, and a test can try offline rules while the drive is still
        // there.
        TGlob& g = main->g();
        g.param_mode = mode;
        g.zuba_mode = zuba;
        g.user_level->set_user_level(level);
        g.device_support->set_platform(platform);
        // Has to come last, since the new values show on the items only once the rules are
        // evaluated again.
        main->menues_visible();
    }
    // Menus are looked up first, since a menu is shown and enabled through its menuAction and is
    // not found as an ordinary item. For an unknown name the test is marked as failed and null is
    // returned, so a caller must check the result before using it.
    QAction* entry(const char* name)
    {
        if (QMenu* m = main->menu(QLatin1String(name)))
            return m->menuAction();
        QAction* a = main->action(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QStringList shown_buttons()
    {
        QStringList names;
        // Goes through the table and not through the children of the panel, so the result has the
        // order of the table and can be compared as a whole. isHidden tells what was set on the
        // button itself; isVisible would be false for every button as long as the main window is
        // not shown.
        for (const menutable::Button& b : TTestbed::speed_button_table())
            if (!main->speed_button(QLatin1String(b.name))->isHidden())
                names << QLatin1String(b.name);
        return names;
    }
    QStringList shown_top_menus()
    {
        QStringList names;
        // Returns object names, not captions, so the expectations hold in every language. An entry
        // that is visible in the bar must have a menu, because its name is read from there.
        for (QAction* a : main->menuBar()->actions())
            if (a->isVisible())
                names << a->menu()->objectName();
        return names;
    }
};

// The expectations are plain bools here, unlike in RuleCase: a real action always has a definite
// state, also where the rules left it as it was.
struct WindowCase {
    const char* what;
    std::uint8_t mode;
    int level;
    bool zuba;
    std::uint8_t platform;
    const char* name;
    bool shown;
    bool enabled;
};

TEST_F(MenuWindow, ItemsInEachModeEditionAndUserLevel)
{
    start_identified();
    // The rows run one after another on the same window, so their order is part of the test.
    // Platform 3 shows men_MMC_read_servo and the next row must hide it again; the two last rows
    // check that what the operator mode had hidden comes back.
    const WindowCase cases[] = {
        {"online", on, 2, false, 1, "men_DP_write_servo", true, true},
        {"online", on, 2, false, 1, "men_XX_off_open", false, true},
        {"online", on, 2, false, 1, "men_AI_speed", true, true},
        {"online", on, 2, false, 1, "men_D_firmware", true, true},
        {"online", on, 2, false, 1, "men_D_first", false, true},
        {"offline", off, 2, false, 1, "men_DP_write_servo", false, false},
        {"offline", off, 2, false, 1, "men_XX_off_saveas", true, true},
        {"offline", off, 2, false, 1, "men_AI_speed", true, false},
        {"offline", off, 2, false, 1, "men_OK_schnittstelle", true, false},
        {"offline", off, 2, false, 1, "men_D_firmware", true, false},
        {"offline", off, 2, false, 1, "men_PI_analogOUT", true, false},
        {"inactive", ina, 2, false, 1, "men_DP_read_servo", true, false},
        {"inactive", ina, 2, false, 1, "men_XX_off_open", false, true},
        {"inactive", ina, 2, false, 1, "men_ok_baudrate", true, true},
        {"inactive", ina, 2, false, 1, "men_D_reset", true, false},
        {"platform 3", on, 2, false, 3, "men_D_first", true, true},
        {"platform 3", on, 2, false, 3, "men_MMC_read_servo", true, true},
        {"platform 1", on, 2, false, 1, "men_MMC_read_servo", false, true},
        {"operator 0", on, 0, true, 1, "Menu_Parameter", false, true},
        {"operator 0", on, 0, true, 1, "men_DP_write_servo", false, true},
        {"operator 0", on, 0, true, 1, "men_d_password", true, true},
        {"operator 0", on, 0, true, 1, "men_o_extras", false, true},
        {"operator 1", off, 1, true, 1, "Menu_Parameter", true, true},
        {"operator 1", off, 1, true, 1, "men_P_Geraeteparameter", true, true},
        {"operator 1", off, 1, true, 1, "men_PG_reglerfreigabe", true, true},
        {"operator 1", off, 1, true, 1, "men_PG_endstufe", false, true},
        {"operator 1", off, 1, true, 1, "men_P_IOConfig", false, true},
        {"operator 1", off, 1, true, 1, "men_XX_off_open", true, true},
        {"operator 1", off, 1, true, 1, "men_DP_write_servo", false, false},
        {"operator 2", on, 2, true, 1, "men_PG_endstufe", true, true},
        {"operator 2", on, 2, true, 1, "men_o_extras", true, true},
        {"back to normal", on, 2, false, 1, "men_P_IOConfig", true, true},
        {"back to normal", on, 2, false, 1, "Menu_Anzeige", true, true},
    };
    for (const WindowCase& c : cases) {
        apply(c.mode, c.level, c.zuba, c.platform);
        QAction* a = entry(c.name);
        // Must be an ASSERT, as the pointer is used in the next line.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isVisible(), c.shown) << c.what << " " << c.name;
        // A hidden action counts as disabled whatever it was set to.
        if (c.shown) {
            EXPECT_EQ(a->isEnabled(), c.enabled) << c.what << " " << c.name;
        }
    }
}

TEST_F(MenuWindow, TopMenusAndSpeedButtonsOfTheOperatorMode)
{
    start_identified();
    const QStringList all = {"Menu_File",      "Menu_Betriebsmodus", "Menu_Anzeige", "Menu_Parameter",
                             "menu_FehlerFunc", "menu_Optionen",      "Menu_Hilfe"};
    // These are the 19 buttons of the table without sp_ita and sp_hvt_reset, which stay hidden in
    // each state tried here.
    const QStringList bar = {"sp_deut",  "sp_eng",    "sp_fra",  "sp_such",    "sp_online",  "sp_offline",
                             "sp_osz",   "sp_modat",  "sp_winkel", "sp_ireg",  "sp_nreg",    "sp_xreg",
                             "sp_zielref", "sp_zielpar", "sp_zielgo", "sp_save", "sp_reset"};
    // Exactly D, E, F, Online, Offline, Save, Reset: no search button among them.
    const QStringList operator_bar = {"sp_deut", "sp_eng", "sp_fra", "sp_online", "sp_offline", "sp_save", "sp_reset"};
    // Switched on before the first state, so that the lists below prove the level to be stronger
    // than the expert mode: at levels 0 and 1 men_expert is missing although the mode is on, and
    // at level 2 it appears at the end of the bar.
    main->g().expert_mode = true;
    apply(on, 0, true);
    EXPECT_EQ(shown_top_menus(), (QStringList{"Menu_File", "menu_Optionen", "Menu_Hilfe"}));
    EXPECT_EQ(shown_buttons(), operator_bar);
    apply(off, 1, true);
    EXPECT_EQ(shown_top_menus(), (QStringList{"Menu_File", "Menu_Parameter", "menu_Optionen", "Menu_Hilfe"}));
    EXPECT_EQ(shown_buttons(), operator_bar);
    // A long transfer hides the menus and brings back what the level allows.
    main->set_menubar_visible(false);
    EXPECT_TRUE(shown_top_menus().isEmpty());
    // isVisibleTo asks whether the panel would show if the main window did. The check therefore
    // does not depend on the main window being on the screen already.
    EXPECT_FALSE(main->speed_panel()->isVisibleTo(main.get()));
    main->set_menubar_visible(true);
    EXPECT_EQ(shown_top_menus(), (QStringList{"Menu_File", "Menu_Parameter", "menu_Optionen", "Menu_Hilfe"}));
    // At the highest level the expert menu follows the expert mode.
    apply(on, 2, true);
    EXPECT_EQ(shown_top_menus(), all + QStringList{"men_expert"});
    EXPECT_EQ(shown_buttons(), bar);
    apply(on, 2, false);
    EXPECT_EQ(shown_buttons(), bar);
    EXPECT_TRUE(main->speed_button(QStringLiteral("sp_hvt_reset"))->isHidden());
    EXPECT_TRUE(main->speed_button(QStringLiteral("sp_ita"))->isHidden());
    // The buttons stand in the order of the bar, edge to edge on a wide window.
    main->resize(1400, 500);
    main->show();
    // Lets the layout work through the new size; before that the positions read below would be
    // those of the old one.
    QCoreApplication::processEvents();
    // Starts below 0 so that a first button at x = 0 passes. From then on every button must stand
    // further right than the one before it.
    int left = -1;
    for (const QString& n : bar) {
        const QToolButton* b = main->speed_button(n);
        EXPECT_GT(b->x(), left) << n.toStdString();
        left = b->x();
    }
}

TEST_F(MenuWindow, CaptionInEachMode)
{
    start_identified();
    const QString base = main->caption_base();
    // The suffixes are appended directly to the base, so the base itself has to bring the space
    // between them.
    EXPECT_TRUE(base.endsWith(QLatin1Char(' ')));
    const struct {
        std::uint8_t mode;
        QString suffix;
    } cases[] = {{on, QString()}, {off, QStringLiteral("(OFFLINE) ")}, {ina, get_text(597)}};
    for (const auto& c : cases) {
        main->g().param_mode = c.mode;
        main->set_caption(true);
        EXPECT_EQ(main->windowTitle(), base + c.suffix) << int(c.mode);
    }
    // The mode is still the inactive one from the last case of the loop, which gives text 597 for
    // either value of the argument. Online the argument matters: true gives no suffix, as in the
    // loop, and false gives text 598.
    main->set_caption(false);
    EXPECT_EQ(main->windowTitle(), base + get_text(597));
    main->g().param_mode = on;
    main->set_caption(false);
    EXPECT_EQ(main->windowTitle(), base + get_text(598));
    // The box appears while set_caption runs, so it must be announced before the call. Mode 9 is
    // none of the three known modes; besides the message the title is expected to fall back to the
    // base without a suffix.
    boxes.expect(QStringLiteral("fatal error TTestbed.set_caption"));
    main->g().param_mode = 9;
    main->set_caption(true);
    EXPECT_EQ(main->windowTitle(), base);
    main->g().param_mode = on;
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(MenuWindow, EditionCaptions)
{
    start_identified();
    const struct {
        std::uint8_t platform;
        const char* name;
        int text;
    } cases[] = {{1, "men_PI_analogOUT", 1450}, {3, "men_PI_analogOUT", 1447}, {1, "men_B_Inkrement", 1187},
                 {4, "men_B_Inkrement", 2029},  {3, "men_PP_positionierung", 1733}};
    for (const auto& c : cases) {
        // The edition is set first and the language afterwards, so the switch of language has to
        // write the caption of the edition in force and not the one of the table's default.
        apply(on, 2, false, c.platform);
        for (std::uint8_t language : {0, 1}) {
            main->set_language(language);
            // get_text answers in the current language, so the expected text can be fetched only
            // after set_language. The ampersands are taken out on both sides, as the menu may put
            // its letter elsewhere than the text does.
            EXPECT_EQ(main->action(QLatin1String(c.name))->text().remove(QLatin1Char('&')),
                      QString(get_text(c.text) + QStringLiteral("...")).remove(QLatin1Char('&')))
                << c.name << " on platform " << int(c.platform);
        }
    }
}

// Each &-letter once in every menu (and once in the menu bar), in every language, edition
// and user level, so that it reaches one item.
TEST_F(MenuWindow, EachMenuLetterOnceInEveryLanguage)
{
    start_identified();
    int letters = 0;
    // A std::function, because the lambda has to call itself for the submenus. It takes the map of
    // letters anew for each menu, so a submenu may use a letter that its parent menu uses as well.
    std::function<void(const QList<QAction*>&, const std::string&)> check = [&](const QList<QAction*>& actions,
                                                                                 const std::string& where) {
        QMap<QChar, QStringList> items;
        for (QAction* a : actions) {
            // Hidden items may share a letter with a shown one. Greyed items are counted, since
            // they still stand in the menu with their letter.
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (const QChar c = mnemonic_letter(a->text()); !c.isNull()) {
                items[c] << a->text();
                ++letters;
            }
            if (a->menu())
                check(a->menu()->actions(), where + " > " + a->text().toStdString());
        }
        // A letter with two entries is reported with the captions of all items that claim it, so
        // the message shows which of them has to give way.
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1) << where << ": " << it.value().join(QLatin1String(" | ")).toStdString();
    };
    for (std::uint8_t mode : {on, off})
        for (std::uint8_t platform : {1, 3, 4})
            for (int level : {0, 2}) {
                apply(mode, level, false, platform);
                // The expert menu is switched on together with level 2, so its letters and its
                // place in the menu bar are checked there, while level 0 covers the bar without
                // it.
                main->g().set_expert(level == 2);
                for (std::uint8_t language : {0, 1, 2}) {
                    main->set_language(language);
                    check(main->menuBar()->actions(), "mode " + std::to_string(mode) + ", platform " +
                                                          std::to_string(platform) + ", level " + std::to_string(level) +
                                                          ", language " + std::to_string(language));
                }
            }
    // The menus were there to check: dozens of letters in each of the 36 states.
    EXPECT_GT(letters, 36 * 40);
}

// Every command that needs the serial line says so in every other mode and does nothing.
TEST_F(MenuWindow, SerialOnlyItemsRefuseWithoutTheSerialLine)
{
    start_identified();
    SwapSearch no_drive;
    // Runs the search, which the double above lets fail. This is the way the program loses its
    // serial line in this test; the next line makes sure that it did, since otherwise the commands
    // below would really run.
    main->sp_suchClick();
    ASSERT_NE(main->g().commproc->get_com_mode(), cm_serial);
    const QStringList before = task_names();
    for (const char* name : {"men_D_first", "men_DP_default_servo", "men_D_reset", "men_A_digitalIN",
                             "men_A_digitalOut", "men_A_oszilloskop", "men_F_prioritaeten", "men_DP_savepar"}) {
        boxes.expect(get_text(41));
        // True is expected although the command refuses: the refusal shows only in the box with
        // text 41 and in the unchanged list of windows.
        EXPECT_TRUE(main->run_command(QLatin1String(name)));
        EXPECT_TRUE(boxes.all_consumed()) << name;
        EXPECT_EQ(task_names(), before) << name;
    }
    // A command that showed its message and still left a request behind would be carried out later
    // by the main window. The three counters must therefore be untouched.
    EXPECT_EQ(main->req_reset, 0);
    EXPECT_EQ(main->req_default_params, 0);
    EXPECT_EQ(main->req_save, 0);
}

// Switching the step display off gives every window its caption back in the user's language.
TEST_F(MenuWindow, StepDisplayOffKeepsTheLanguage)
{
    start_identified();
    main->set_language(1);
    // Opened before the item is triggered, as only an open window has a caption that the step
    // display can change and has to give back.
    ASSERT_TRUE(open_task(QStringLiteral("refpos")));
    QAction* what_ctr = main->action(QStringLiteral("men_exp_debug_what_ctr"));
    what_ctr->trigger();
    EXPECT_TRUE(what_ctr->isChecked());
    what_ctr->trigger();
    EXPECT_FALSE(what_ctr->isChecked());
    EXPECT_EQ(main->g().sprachserver->get_language(), 1);
    EXPECT_EQ(main->menu(QStringLiteral("Menu_File"))->title().remove(QLatin1Char('&')), QStringLiteral("File"));
    EXPECT_EQ(main->g().tasklist->find(QStringLiteral("refpos"))->windowTitle(), get_text(395).remove(QLatin1Char('&')));
    EXPECT_TRUE(main->action(QStringLiteral("men_O_englisch"))->isChecked());
}

// The language switch re-captions the menus, the hints and an open window, and ticks its item.
TEST_F(MenuWindow, LanguageSwitchRecaptionsMenusAndOpenWindows)
{
    start_identified();
    ASSERT_TRUE(open_task(QStringLiteral("limits")));
    tUpdateForm* limits = main->g().tasklist->find(QStringLiteral("limits"));
    ASSERT_NE(limits, nullptr);
    const struct {
        const char* button;
        int language;
        const char* item;
    } cases[] = {{"sp_deut", 0, "men_O_deutsch"}, {"sp_fra", 2, "men_O_franzoesisch"}, {"sp_eng", 1, "men_O_englisch"}};
    QStringList titles;
    for (const auto& c : cases) {
        main->speed_button(QLatin1String(c.button))->click();
        EXPECT_EQ(main->g().sprachserver->get_language(), c.language);
        EXPECT_TRUE(main->action(QLatin1String(c.item))->isChecked()) << c.item;
        EXPECT_EQ(main->menu(QStringLiteral("menu_FehlerFunc"))->title().remove(QLatin1Char('&')),
                  get_text(402).remove(QLatin1Char('&')));
        EXPECT_EQ(main->speed_button(QStringLiteral("sp_such"))->toolTip(), get_text(52));
        EXPECT_EQ(main->action(QStringLiteral("men_PG_temperatur"))->text().remove(QLatin1Char('&')),
                  get_text(1487).remove(QLatin1Char('&')) + QStringLiteral("..."));
        titles << limits->windowTitle();
    }
    EXPECT_EQ(titles.size(), 3);
    // Only neighbours are compared: German with French and French with English. A window that
    // missed one of these switches would show the same title twice.
    EXPECT_NE(titles[0], titles[1]);
    EXPECT_NE(titles[1], titles[2]);
    // The fixed hints of the language buttons stay as they are.
    EXPECT_EQ(main->speed_button(QStringLiteral("sp_deut"))->toolTip(), QStringLiteral("Deutsche Sprache"));
    IniFile ini;
    // Read back from the disk into a fresh object, so the check proves that the switch wrote the
    // setting and did not just keep it in memory.
    ini.load(m_dir.filePath(QStringLiteral("kxe.ini")));
    EXPECT_EQ(ini.read_string(QStringLiteral("allg"), QStringLiteral("sprache"), QString()), QStringLiteral("englisch"));
}

// The object table goes into the file the user names, not into the program's folder.
TEST_F(MenuWindow, ObjectTableExportGoesWhereTheUserSays)
{
    start_identified();
    NotedDesktopOpens opened;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("table"));
    // Taken before the first export and compared after the second one, so a stray file from either
    // of them in the program's folder is noticed.
    const QStringList before = QDir(main->g().prog_folder).entryList(QDir::Files);
    boxes.allow(QStringLiteral("Portierung nach Excel!"));
    // The name is given without an ending; the export is expected to write to it with .xlsx
    // appended, and to offer xlsx as the default ending of the dialog.
    boxes.expect_file(target);
    main->run_command(QStringLiteral("men_exp_KO_to_Excel"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral(".xlsx")));
    ASSERT_FALSE(boxes.file_dialogs().empty());
    EXPECT_EQ(boxes.file_dialogs().back().default_suffix, QStringLiteral("xlsx"));
    // Cancelled: nothing written.
    boxes.expect_file(QString());
    main->run_command(QStringLiteral("men_exp_debug_commblock"));
    EXPECT_EQ(QDir(main->g().prog_folder).entryList(QDir::Files), before);
    EXPECT_TRUE(boxes.all_consumed());
}

// The communication log shows on its item and keeps its place.
TEST_F(MenuWindow, CommunicationLogWindowKeepsItsPlace)
{
    start_identified();
    main->run_command(QStringLiteral("men_OK_show_RS232"));
    TCommLogWindow* log = main->log_window();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(main->action(QStringLiteral("men_OK_show_RS232"))->isChecked());
    // Moved while it is open, so that hiding it in the next step has a new place to store. The
    // stored width 420 and height 300 are then read from the global state.
    log->setGeometry(120, 140, 420, 300);
    main->run_command(QStringLiteral("men_OK_show_RS232"));
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(main->action(QStringLiteral("men_OK_show_RS232"))->isChecked());
    const TWindowRect stored = main->g().load_rs232_window();
    EXPECT_EQ(stored.width, 420);
    EXPECT_EQ(stored.height, 300);
    // Changed while the window is hidden. When it is shown again it has to come up 420 wide, which
    // can only be the stored value and not the 200 it was given here.
    log->setGeometry(10, 10, 200, 100);
    main->run_command(QStringLiteral("men_OK_show_RS232"));
    EXPECT_EQ(log->width(), 420);
    // Its Cancel button is the item.
    log->CancelBtn->click();
    EXPECT_FALSE(main->log_window_shown());
    EXPECT_FALSE(main->action(QStringLiteral("men_OK_show_RS232"))->isChecked());
}

// A window the menus know but no folder provides opens as a stand-in naming it; a folder that
// registers the real window takes the task over.
TEST_F(MenuWindow, UnprovidedWindowsStandInUntilAFolderProvidesThem)
{
    start_identified();
    const QString task = QStringLiteral("sync_incremental");
    if (!openers().contains(task)) {
        main->run_command(QStringLiteral("men_B_Inkrement"));
        tUpdateForm* w = main->g().tasklist->find(task);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), get_text(1187).remove(QLatin1Char('&')));
        main->g().tasklist->close_task(task);
    }
    // Every window the menus know opens, really or as a stand-in.
    for (const QString& t : TTestbed::stand_in_tasks()) {
        if (openers().contains(t))
            continue;
        EXPECT_TRUE(open_task(t, 0)) << t.toStdString();
        tUpdateForm* w = main->g().tasklist->find(t);
        ASSERT_NE(w, nullptr) << t.toStdString();
        EXPECT_FALSE(w->windowTitle().isEmpty()) << t.toStdString();
        main->g().tasklist->close_task(t);
    }
    bool real = false;
    // The opener captures a local variable by reference, so it must be removed again before the
    // test ends. It opens no window and only notes that the menu command reached it.
    openers().add_function<>(QStringLiteral("setup"), task, [&real] {
        real = true;
        return true;
    });
    main->run_command(QStringLiteral("men_B_Inkrement"));
    EXPECT_TRUE(real);
    openers().remove(task);
    // The program's own windows again for the tests that follow.
    register_dialog_folders();
    // A task nobody knows is still a fault.
    boxes.expect(QStringLiteral("no window is registered"));
    EXPECT_FALSE(open_task(QStringLiteral("no_such_window")));
    EXPECT_TRUE(boxes.all_consumed());
}

// First set-up: a completely commissioned drive asks first; any other drive lets the
// commissioning warning decide.
TEST_F(MenuWindow, FirstSetUpAsksOrLetsTheCommissioningWarningDecide)
{
    start_identified();
    // The helper's default is platform 1, on which the item is hidden; on platform 3 it is shown.
    apply(on, 2, false, 3);
    ASSERT_TRUE(main->action(QStringLiteral("men_D_first"))->isVisible());
    // The value -1 means that the warning was not called. The double stores the kind it gets, so
    // the comparison with 0 further down checks two things at once: that the warning was asked,
    // and that it was asked with kind 0.
    int warned = -1;
    // Captured by reference, so every case can give its own answer through the same double.
    int answer = 0;
    Swap warning(connection_services().warn_no_commiss, std::function<int(int)>([&](int kind) {
                     warned = kind;
                     return answer;
                 }));
    auto wizard_open = [&] { return main->g().tasklist->task_exists(QStringLiteral("first")); };
    // The rows take a word as complete when it has all bits of 0x43F0F: 0xFFFFFFFF passes in spite
    // of its further bits, 0x43F0E lacks the lowest bit and 0x00F0F lacks 0x43000. For a complete
    // word the user's yes or no decides. For the others the warning does: its answers 1 and 2 open
    // the window, 0 does not.
    const struct {
        std::uint32_t word;
        int reply;        // to text 672
        int warning;      // the warning's answer
        bool asked;       // text 672 asked
        bool warning_asked;
        bool opens;
    } cases[] = {
        {0x43F0F, mr_no, 0, true, false, false},  {0xFFFFFFFF, mr_yes, 0, true, false, true},
        {0x43F0E, mr_yes, 0, false, true, false}, {0, mr_yes, 1, false, true, true},
        {0x00F0F, mr_yes, 2, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The window left by an earlier case would make wizard_open true without any work of this
        // one, so it is closed first.
        main->g().tasklist->close_task(QStringLiteral("first"));
        main->machine().commiss_word = c.word;
        warned = -1;
        answer = c.warning;
        if (c.asked)
            boxes.expect(get_text(672), c.reply);
        main->run_command(QStringLiteral("men_D_first"));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(warned == 0, c.warning_asked);
        EXPECT_EQ(wizard_open(), c.opens);
    }
}

// The setpoint window opens on the page of the drive's operating mode; the ramps on theirs.
TEST_F(MenuWindow, SetpointsAndRampsFollowTheOperatingMode)
{
    start_identified();
    QList<int> soll;
    QList<int> ramps;
    // Takes the place of the real opener and writes down the page it is asked for. It refers to
    // local lists, which is why the program's own openers are registered again at the end.
    openers().add_function<int>(QStringLiteral("positioning"), QStringLiteral("soll"), [&](int page) {
        soll << page;
        return true;
    });
    openers().add_function<int>(QStringLiteral("positioning"), QStringLiteral("sollrampe"), [&](int kind) {
        ramps << kind;
        return true;
    });
    // Each mode adds one entry to both lists, so the expected lists read in the order of this
    // loop: setpoints 1, 1, 2, 3 and ramps 0, 1, 0, 0. Only the torque mode asks for ramp kind 1.
    for (std::uint8_t mode : {TGlob::opmode_none, TGlob::opmode_torque, TGlob::opmode_speed, TGlob::opmode_position}) {
        main->g().opmode = mode;
        main->run_command(QStringLiteral("men_B_sollwerte"));
        main->run_command(QStringLiteral("men_B_rampen"));
    }
    EXPECT_EQ(soll, (QList<int>{1, 1, 2, 3}));
    EXPECT_EQ(ramps, (QList<int>{0, 1, 0, 0}));
    main->g().opmode = 3;
    boxes.expect(QStringLiteral("TTestbed.men_B_sollwerte - CASE ERROR akt_regmode"));
    main->run_command(QStringLiteral("men_B_sollwerte"));
    // The unknown mode must end at the message. The size is still 4, so no window was opened on a
    // guessed page.
    EXPECT_EQ(soll.size(), 4);
    EXPECT_TRUE(boxes.all_consumed());
    // The program's own windows again for the tests that follow.
    register_dialog_folders();
}

// The password item of the operator mode: a cancelled login changes nothing.
TEST_F(MenuWindow, CancelledLoginRestartsNothing)
{
    start_identified();
    apply(on, 0, true);
    ASSERT_TRUE(main->action(QStringLiteral("men_d_password"))->isVisible());
    // Has to exist before the command runs, because the modal dialog holds up the call until
    // somebody closes it. The only answer prepared is to reject the dialog; the counts below make
    // sure that exactly one dialog came and that it was not closed by force.
    ModalUser user({[](QDialog& d) { d.reject(); }}, 3000);
    main->run_command(QStringLiteral("men_d_password"));
    EXPECT_EQ(main->req_restart_tasks, 0);
    EXPECT_EQ(user.texts().size(), 1);
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(main->g().user_level->get_user_level(), 0);
}

// "Enable all" leaves the effective power as it is; "Disable all" clears it too. The marks go
// to the global state that the actual-values window reads.
TEST_F(MenuWindow, ActualValueSwitches)
{
    start_identified();
    QAction* power = main->action(QStringLiteral("men_AI_p_q_act"));
    // Both starting values are needed: with the mark already set, an "enable all" that wrongly set
    // it would not be noticed. The second round leaves the mark set, so the "disable all" below
    // has something to clear.
    for (bool before : {false, true}) {
        power->setChecked(before);
        main->run_command(QStringLiteral("men_AI_all_enable"));
        EXPECT_EQ(power->isChecked(), before);
        EXPECT_TRUE(main->action(QStringLiteral("men_AI_zwikreis"))->isChecked());
        EXPECT_TRUE(main->g().actual_value_menu[TGlob::ai_zwikreis]);
    }
    main->run_command(QStringLiteral("men_AI_all_disable"));
    EXPECT_FALSE(power->isChecked());
    for (bool v : main->g().actual_value_menu)
        EXPECT_FALSE(v);
    main->action(QStringLiteral("men_AI_speed"))->trigger();
    EXPECT_TRUE(main->g().actual_value_menu[TGlob::ai_speed]);
}

// An unknown mode is reported; the mode items keep their state, the actual values grey out.
TEST_F(MenuWindow, UnknownModeIsReportedAndLeavesTheModeItems)
{
    start_identified();
    // Gives the mode items a state that differs from the online one. After the unknown mode
    // men_DP_write_servo must still be hidden and men_XX_off_open still shown, which proves that
    // they were left alone and not set to some default.
    apply(off);
    boxes.expect(QStringLiteral("fatal error at TTestbed.menues_visible"));
    apply(7);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(main->action(QStringLiteral("men_DP_write_servo"))->isVisible());
    EXPECT_TRUE(main->action(QStringLiteral("men_XX_off_open"))->isVisible());
    EXPECT_FALSE(main->action(QStringLiteral("men_AI_speed"))->isEnabled());
    // Ends the test in a known mode again, so what runs afterwards does not meet mode 7.
    apply(on);
}

// The error panel's colours by kind; an unknown kind looks like a warning.
TEST_F(MenuWindow, ErrorPanelColours)
{
    start_identified();
    const QLabel* panel = main->findChild<QLabel*>(QStringLiteral("pan_err"));
    ASSERT_NE(panel, nullptr);
    // Kind 7 is the unknown one and is expected in the colours of kind 1. It stands after kind 2,
    // so it must really set both colours and cannot pass by keeping the old ones.
    const struct {
        std::uint8_t kind;
        QColor back;
        QColor text;
    } cases[] = {{1, Qt::yellow, Qt::black}, {2, Qt::black, Qt::red}, {7, Qt::yellow, Qt::black}};
    for (const auto& c : cases) {
        main->set_error_panel(c.kind, QStringLiteral("text %1").arg(c.kind));
        EXPECT_EQ(panel->palette().color(QPalette::Window), c.back) << int(c.kind);
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), c.text) << int(c.kind);
        EXPECT_EQ(panel->text(), QStringLiteral("text %1").arg(c.kind));
    }
    // The panel is still yellow from the case before. Kind 0 must therefore bring back the button
    // colour of the main window, not just leave the background as it is.
    main->set_error_panel(0, QStringLiteral("okay"));
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(panel->palette().color(QPalette::Window), main->palette().color(QPalette::Button));
}

// The expert menu: shown with the expert mode; leaving it, or the restricted operator mode,
// ends the extended messaging with its mark.
TEST_F(MenuWindow, ExpertMenuAndExtendedMessaging)
{
    start_identified();
    QAction* expert = main->menu(QStringLiteral("men_expert"))->menuAction();
    QAction* messaging = main->action(QStringLiteral("men_exp_messaging"));
    EXPECT_FALSE(expert->isVisible());
    // The two ways out of the extended messaging are tried one after the other on the same window.
    // The first round ends with the expert mode off; the second leaves it on and enters the
    // operator mode at level 1.
    for (bool via_operator_mode : {false, true}) {
        SCOPED_TRACE(via_operator_mode);
        // Brings back level 2 without the operator mode by the defaults of the helper.
        apply(on);
        main->g().set_expert(true);
        EXPECT_TRUE(expert->isVisible());
        // Triggering toggles the mark, so it must be off at this point. In the second round this
        // holds only because the first one has cleared it.
        messaging->trigger();
        EXPECT_TRUE(messaging->isChecked());
        EXPECT_TRUE(main->g().get_exp_messaging());
        if (via_operator_mode)
            apply(on, 1, true);
        else
            main->g().set_expert(false);
        EXPECT_FALSE(expert->isVisible());
        EXPECT_FALSE(messaging->isChecked());
        EXPECT_FALSE(main->g().get_exp_messaging());
    }
    // The hidden items of the menu stay hidden.
    for (const char* hidden : {"men_exp_multi", "men_exp_changeservo", "men_exp_fieldbusselect", "men_exp_test_config"})
        EXPECT_FALSE(main->action(QLatin1String(hidden))->isVisible()) << hidden;
}

// An offline file's controller type: a known type is confirmed or another one chosen; an
// unknown type has the user choose one.
TEST_F(MenuWindow, OfflineFileAsksForItsControllerType)
{
    start_identified();
    const QString dco = m_dir.filePath(QStringLiteral("set.dco"));
    // Writes a parameter file that differs from the shipped set in its controller type alone. The
    // set is read and the version information added first; then the type is replaced and the whole
    // block written. The ASSERTs leave only the lambda.
    auto write_file_of_type = [&](std::uint32_t device_type) {
        TCommblock block(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                         source_data_dir() + QStringLiteral("/commobj.ini"));
        block.read_pset_from_file(1);
        block.init_version_info();
        tCommObject type;
        type.name = QStringLiteral("srvc_device_type");
        // Fills the object from the block by its name, so that only its value is replaced before
        // it is written back.
        ASSERT_TRUE(block.get_by_name(type));
        type.value = device_type;
        block.write_value(type);
        ASSERT_TRUE(block.write_to_file(dco));
    };
    boxes.allow(get_text(1622));
    boxes.allow(get_text(1389));
    boxes.allow(get_text(44));
    // Text 599 has a place for the name of the type. Only the part in front of it is used here,
    // and the name is appended where the box is expected.
    const QString question = get_text(599).section(QStringLiteral("%s"), 0, 0);
    const struct {
        std::uint32_t type;  // 0x1115 is in the shipped device list
        int answer;          // to the question about a known type
        QStringList notices;
        int choices;
    } cases[] = {
        {0x1115, mr_yes, {}, 0},
        {0x1115, mr_no, {get_text(600)}, 1},
        {0x7777, 0, {get_text(601), get_text(602)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        write_file_of_type(c.type);
        // The counter belongs to the fixture and goes on counting, so it is set back for every
        // file.
        servo_type_choices = 0;
        // An answer of 0 marks the unknown type, for which no question is expected, only the two
        // notices followed by the choice.
        if (c.answer)
            boxes.expect(question + QStringLiteral("KVL-2 2/5"), c.answer);
        for (const QString& n : c.notices)
            boxes.expect(n);
        // The boxes must be announced before this call, as opening the file brings them up.
        main->open_offline(dco);
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(servo_type_choices, c.choices);
        ASSERT_TRUE(run_until([&] { return identified(); }));
        boxes.expect(get_text(1014), mr_no);  // leaving the file: not saved
        // Goes back to the drive after every file, so that each case starts online. Leaving the
        // offline file asks whether to save it, which is answered with No.
        main->set_kxe_mode(TGlob::param_online);
        ASSERT_TRUE(run_until([&] { return identified(); }));
        EXPECT_TRUE(boxes.all_consumed());
    }
}

// A chosen interface starts a search for the drive, a cancelled choice changes nothing; a
// chosen baud rate is requested only over the serial line.
TEST_F(MenuWindow, InterfaceAndBaudRateChoices)
{
    start_identified();
    // Read by two of the doubles through a reference: false plays the user who cancels both
    // choices, true the one who confirms them.
    bool choose = false;
    int searches = 0;
    Swap port(connection_services().select_com_port, std::function<bool(bool)>([&](bool) { return choose; }));
    Swap baud(connection_services().select_baudrate, std::function<bool()>([&] { return choose; }));
    Swap search(connection_services().search_baudrate, std::function<bool()>([&] {
                    ++searches;
                    return false;
                }));
    main->run_command(QStringLiteral("men_OK_schnittstelle"));
    EXPECT_EQ(searches, 0);
    main->run_command(QStringLiteral("men_ok_baudrate"));
    EXPECT_EQ(main->req_baudrate, 0);
    choose = true;
    // The baud rate is chosen before the interface, because choosing an interface starts the
    // search, which fails here and ends the serial connection.
    main->run_command(QStringLiteral("men_ok_baudrate"));
    EXPECT_EQ(main->req_baudrate, 1);
    // Taken back by hand, so that a 1 at the end of the test could only come from the second
    // choice.
    main->req_baudrate = 0;
    main->run_command(QStringLiteral("men_OK_schnittstelle"));
    EXPECT_EQ(searches, 1);
    // No drive answered: no serial line, so a chosen rate is not requested.
    ASSERT_NE(main->g().commproc->get_com_mode(), cm_serial);
    main->run_command(QStringLiteral("men_ok_baudrate"));
    EXPECT_EQ(main->req_baudrate, 0);
}

// ---------------------------------------------------------------- the whole tree

// What an item is expected to do when the walk triggers it.
struct Effect {
    QStringList questions{};  // boxes it asks (answered No) or shows (answered OK), in order
    QString task{};         // the window it opens (a task of that name exists afterwards)
    int files = 0;          // file dialogs it opens (cancelled)
    // Compared with the names that the doubles of the walk write down. Null means that these calls
    // are not checked for the item.
    const char* service = nullptr;  // the connection operation it calls
};

// Every item that the walk finds shown and enabled, on the shipped edition, online, in expert
// mode. An item without a row fails the walk, so a new item comes with its expectation.
QMap<QString, Effect> expected_effects()
{
    // The texts are fetched while the map is built, so they are in the language that is set at the
    // time of the call.
    QMap<QString, Effect> e;
    // The transfers between drive and file ask for the file in the parameter-file dialog (here
    // cancelled, which is said).
    for (const char* i : {"men_DP_write_servo", "men_DP_read_servo"})
        e[QLatin1String(i)] = {{get_text(49)}};
    e[QStringLiteral("men_DP_default_servo")] = {{get_text(1029)}};
    e[QStringLiteral("men_D_reset")] = {{get_text(1036)}};
    e[QStringLiteral("men_D_firmware")] = {{get_text(78)}, QString(), 0, "firmware"};
    e[QStringLiteral("men_D_transfer")] = {{}, QString(), 0, "terminal"};
    e[QStringLiteral("men_OK_schnittstelle")] = {{}, QString(), 0, "port"};
    e[QStringLiteral("men_ok_baudrate")] = {{}, QString(), 0, "baud"};
    e[QStringLiteral("men_OK_offline")] = {};
    for (const char* i : {"men_exp_debug_commblock", "men_exp_KO_to_Excel", "SprachExport2"})
        e[QLatin1String(i)] = {{}, QString(), 1};
    // Two boxes are expected from one command, in this order.
    e[QStringLiteral("men_exp_KO_test")] = {{QStringLiteral("Search for KOs"), QStringLiteral("see results in")}};
    for (const char* i : {"men_exp_err_servo", "men_exp_err_pc"})
        e[QLatin1String(i)] = {{QStringLiteral("function not enabled")}};
    // Pairs of an item and the window it opens. The names of the windows are those of the task
    // list, which often have little in common with the name of the item.
    const std::pair<const char*, const char*> windows[] = {
        {"men_B_sollwerte", "soll"},          {"men_b_sollvor", "sollvor"},
        {"men_B_rampen", "sollrampe"},        {"men_B_Inkrement", "sync_incremental"},
        {"men_A_digitalIN", "digitalIN_anzeige"}, {"men_A_digitalOut", "DigitalOUT_anzeige"},
        {"men_A_oszilloskop", "oszi"},        {"men_PW_grundkonfig", "grundkonfig"},
        {"men_P_Sicherheitsparameter", "Securitydlg"}, {"men_PG_motor", "modat"},
        {"men_PG_endstufe", "endstu"},        {"men_PG_winkelgeber", "winkldlg"},
        {"men_PG_reglerfreigabe", "rglogdlg"}, {"men_PG_endschalter", "endschl"},
        {"men_PG_bremse", "autobremse"},      {"men_PG_zwischenkreis", "zwischenkreis"},
        {"men_PG_temperatur", "temperatur"},  {"men_PI_analogIN", "analogIN"},
        {"men_PI_analogOUT", "analogOUT"},    {"men_PI_digitalIN", "digitalIN"},
        {"men_PI_digitalOUT", "digitalOUT"},  {"men_PR_stromreg", "stromreg"},
        {"men_PR_drehzahlreg", "drehdlg"},    {"men_PR_lagereg", "lagereg"},
        {"men_PP_referenzpos", "refpos"},     {"men_PP_positionierung", "pos_control"},
        {"men_PP_possaetze", "position"},     {"men_PP_zielfahrt", "zielfahr"},
        {"men_PP_wegprog", "wegprogramm"},    {"men_P_meldungen", "meldung"},
        {"men_PF_canopen", "canopen"},        {"men_F_prioritaeten", "fehlerprio"},
        {"men_O_anzeigeeinheiten", "p_units"}, {"men_O_limits", "limits"},
        {"men_H_info", "about"},              {"men_exp_dauertest", "dauertest"},
        {"men_exp_bitanzeige", "bitanzeige"},
    };
    for (const auto& [i, task] : windows)
        e[QLatin1String(i)] = {{}, QLatin1String(task)};
    // Switches and marks: their effect is checked by their own tests.
    for (const char* i : {"men_DP_print_servo", "men_DP_savepar", "men_AI_speed", "men_AI_mom", "men_AI_curr",
                          "men_AI_rpos", "men_AI_temp", "men_AI_pos", "men_AI_iit", "men_AI_zwikreis",
                          "men_AI_all_enable", "men_AI_all_disable", "men_O_deutsch", "men_O_englisch",
                          "men_O_franzoesisch", "men_OK_online", "men_OK_show_RS232", "men_oe_save_end",
                          "men_exp_debug_what_ctr", "men_exp_debug_tasklist", "men_exp_messaging",
                          "men_commisswarn", "men_test_fw_warn"})
        e[QLatin1String(i)] = {};
    return e;
}

TEST_F(MenuWindow, EveryEnabledItemOfTheWholeTreeDoesItsWork)
{
    start_identified();
    // The buttons and windows are asked below with isVisible, which is true only if the main
    // window is shown too.
    main->show();
    main->g().set_expert(true);
    ASSERT_TRUE(main->menu(QStringLiteral("men_expert"))->menuAction()->isVisible());
    // The doubles of the connection operations add their names here. The list is emptied before
    // each item, so it holds the calls of that one item.
    QStringList called;
    using Port = std::function<bool(bool)>;
    using Plain = std::function<void()>;
    // Answers like a user who cancelled, so that no search for a drive starts and the walk keeps
    // its connection.
    Swap port(connection_services().select_com_port, Port([&](bool) {
                  called << "port";
                  return false;
              }));
    Swap baud(connection_services().select_baudrate, std::function<bool()>([&] {
                  called << "baud";
                  return false;
              }));
    Swap firmware(connection_services().start_firmware_download, std::function<void(const QString&)>([&](const QString&) {
                      called << "firmware";
                  }));
    Swap terminal(connection_services().menu_transfer, Plain([&] { called << "terminal"; }));
    // Keeps the walk from starting programs of the desktop, and reports every opening as
    // successful. It is set for the whole process and therefore taken out again at the end.
    set_desktop_opener([](const QUrl&) { return true; });
    // The parameter-file dialogs of File >> Servo, Servo >> File and the offline mode are
    // cancelled; any other modal dialog would be closed by force, and counted.
    const auto cancel = [](QDialog& d) { d.reject(); };
    // Three dialogs are provided for and closed in the order they appear. The counts at the end
    // demand exactly three, with none closed by force, so an additional dialog of any item fails
    // the test.
    ModalUser user({cancel, cancel, cancel}, 3000, false);
    // The save of the drive's parameters may ask first when the output stage is on.
    boxes.allow(get_text(1202), mr_yes);
    boxes.allow(QStringLiteral("database_check"));
    // The position-set editor and the homing window are never open together: each, reading
    // afresh while the other is open, offers to close that one (in whatever language the walk
    // has switched to).
    for (std::uint8_t language : {2, 0, 1}) {
        main->set_language(language);
        boxes.allow(get_text(1781), mr_yes);
        boxes.allow(get_text(1782), mr_yes);
    }
    // Must come after the loop above. That loop ends with language 1, English, and the texts in
    // the map are fetched in the language in force.
    const QMap<QString, Effect> expected = expected_effects();
    QStringList walked;
    QStringList missing;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            // A submenu is entered even when it is greyed; whether an item is enabled is asked
            // only for the items themselves.
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            const QString name = a->objectName();
            // The exit item is left out by name, since the walk still needs the running program.
            // Greyed items are passed over, as triggering them would do nothing.
            if (!a->isEnabled() || name == QLatin1String("men_D_exit"))
                continue;
            SCOPED_TRACE(name.toStdString());
            if (!expected.contains(name)) {
                // Collected and reported at the end, so a single run names every item that lacks
                // its row.
                missing << name;
                continue;
            }
            // The map is const, so the operator gives back a copy and not a place in the map; the
            // const reference keeps that copy alive until the end of the round.
            const Effect& e = expected[name];
            // Everything the item will ask must be announced before it is triggered. The questions
            // are answered with No, so no reset or transfer gets under way.
            for (const QString& q : e.questions)
                boxes.expect(q, mr_no);
            for (int i = 0; i < e.files; ++i)
                boxes.expect_file(QString());
            // One box for each registered window.
            if (name == QLatin1String("men_exp_debug_tasklist"))
                for (int i = 0; i < main->g().tasklist->count(); ++i)
                    boxes.expect(QStringLiteral("Task ("));
            called.clear();
            // Measured before the trigger. Every item except men_DP_savepar must leave the sum of
            // the three requests unchanged.
            const int requests_before = main->req_save + main->req_reset + main->req_default_params;
            a->trigger();
            walked << name;
            EXPECT_TRUE(boxes.all_consumed());
            // Each &-letter once in every open window, so that it reaches one button.
            for (int i = 0; i < main->g().tasklist->count(); ++i) {
                tUpdateForm* w = main->g().tasklist->task(i);
                // The main form is also in the task list but is left out here; hidden windows are
                // too.
                if (!w->main_form && w->isVisible()) {
                    const QList<QChar> twice = duplicate_letters(w);
                    EXPECT_TRUE(twice.isEmpty()) << w->objectName().toStdString() << ": &" << QString(twice.value(0)).toStdString();
                }
            }
            if (!e.task.isEmpty()) {
                EXPECT_TRUE(main->g().tasklist->task_exists(e.task)) << e.task.toStdString();
            }
            if (e.service) {
                // Compares the whole list, so the operation must have been called once and no
                // other one along with it.
                EXPECT_EQ(called, QStringList{QLatin1String(e.service)});
            }
            if (name == QLatin1String("men_DP_savepar"))
                EXPECT_EQ(main->req_save, 1);
            else
                EXPECT_EQ(main->req_save + main->req_reset + main->req_default_params, requests_before);
            // Taken back before the passes below, in which the program would otherwise go on to
            // save in the drive.
            main->req_save = 0;
            // The windows take their steps; the program stays with the drive.
            for (int i = 0; i < 30; ++i)
                pass(1);
            // Some items change settings or open windows that talk to the drive. The next item is
            // triggered only when the drive is identified again.
            EXPECT_TRUE(run_until([&] { return identified(); }, 5000));
            EXPECT_TRUE(boxes.all_consumed());
        }
    };
    for (QAction* top : main->menuBar()->actions())
        if (top->isVisible() && top->menu())
            walk(top->menu());
    // The speed buttons run the commands of their items.
    const std::pair<const char*, Effect> buttons[] = {
        {"sp_deut", {}}, {"sp_fra", {}}, {"sp_eng", {}},
        {"sp_osz", {{}, QStringLiteral("oszi")}}, {"sp_modat", {{}, QStringLiteral("modat")}},
        {"sp_winkel", {{}, QStringLiteral("winkldlg")}}, {"sp_ireg", {{}, QStringLiteral("stromreg")}},
        {"sp_nreg", {{}, QStringLiteral("drehdlg")}}, {"sp_xreg", {{}, QStringLiteral("lagereg")}},
        {"sp_zielref", {{}, QStringLiteral("refpos")}}, {"sp_zielpar", {{}, QStringLiteral("position")}},
        {"sp_zielgo", {{}, QStringLiteral("zielfahr")}}, {"sp_reset", {}}, {"sp_save", {}},
    };
    int saves_requested = 0;
    for (const auto& [name, e] : buttons) {
        SCOPED_TRACE(name);
        QToolButton* b = main->speed_button(QLatin1String(name));
        ASSERT_TRUE(b->isVisible() && b->isEnabled());
        // The walk through the menus may have left the window open. It is closed, so that its
        // presence after the click is the work of the button.
        main->g().tasklist->close_task(e.task);
        // Asked in the language the buttons before switched to.
        if (QLatin1String(name) == QLatin1String("sp_reset"))
            boxes.expect(get_text(1036), mr_no);
        b->click();
        EXPECT_TRUE(boxes.all_consumed());
        // The save is requested; taken back before the main window's machine runs it, as in
        // the walk through the menus.
        if (QLatin1String(name) == QLatin1String("sp_save")) {
            // The click only raises the request; it is the later passes that would carry it out.
            // It is therefore checked and cleared before the 30 passes below.
            EXPECT_EQ(main->req_save, 1);
            ++saves_requested;
            main->req_save = 0;
        }
        if (!e.task.isEmpty()) {
            EXPECT_TRUE(main->g().tasklist->task_exists(e.task)) << e.task.toStdString();
        }
        for (int i = 0; i < 30; ++i)
            pass(1);
        EXPECT_TRUE(run_until([&] { return identified(); }, 5000));
    }
    // Proves that the branch for sp_save was really taken. Without this count a renamed button
    // would skip the check unnoticed.
    EXPECT_EQ(saves_requested, 1);
    EXPECT_EQ(main->req_save, 0);
    EXPECT_EQ(main->req_reset, 0);
    set_desktop_opener(nullptr);
    // Lists the shown and enabled items that have no row in expected_effects. A new menu item has
    // to be entered there before this passes.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(user.forced(), 0) << user.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(user.texts().size(), 3) << user.texts().join(QLatin1Char('|')).toStdString();
    // The walk reached every menu, the expert menu included.
    for (const char* n : {"men_DP_write_servo", "men_B_Inkrement", "men_A_oszilloskop", "men_PF_canopen",
                          "men_F_prioritaeten", "men_OK_show_RS232", "men_H_info", "SprachExport2"})
        EXPECT_TRUE(walked.contains(QLatin1String(n))) << n;
    EXPECT_TRUE(main->isVisible());
}

}  // namespace
}  // namespace tvx::test
