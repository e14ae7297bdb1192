// The operator's target positions against the drive emulator: the fields of the chosen set
// read and written under the processor hold, A and B kept absolute, bit 6 of the control word
// cleared, the program-wide A and B profile copies, the range put in order and locked at user
// level 0, the jog layout, and the command panel's go request.
#include "zuba/position_zuba.h"

#include "core/phys_units_neu.h"
#include "ui/inbox.h"
#include "ui/updatecontrols.h"
#include "zubatestkit.h"

#include <QListWidget>
#include <QTest>

namespace tvx::test {
namespace {

constexpr qint32 k_turn = 65536;

class PositionZubaTest : public ZubaWindowTest {
protected:
    void SetUp() override
    {
        ZubaWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        g.phys_units_neu->set_input_max_n(6000);
        g.phys_units_neu->set_input_max_a(100000);
        g.pos_range_min = -100 * k_turn;
        g.pos_range_max = 100 * k_turn;
        set_drive("ipo_sw_lim_neg", -50 * k_turn);
        set_drive("ipo_sw_lim_pos", 50 * k_turn);
    }
    void put(const char* name, int set, qint32 v) { ASSERT_TRUE(drive.set_value_in_set(QString::fromLatin1(name), set, v)); }
    qint32 in_set(const char* name, int set)
    {
        qint32 v = 0;
        EXPECT_TRUE(drive.value_in_set(QString::fromLatin1(name), set, &v));
        return v;
    }
    void open(std::uint32_t set)
    {
        set_drive("posi_bus0_pointer", static_cast<qint32>(set));
        menu_position_zuba();
        dlg = qobject_cast<TZielPosDlg_ZUBA*>(tasks.find(QStringLiteral("position_zuba")));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg->idle_now(); }));
    }
    // Types a value into an input as the user does: the text, then Enter.
    void type(TInbox* in, const QString& text)
    {
        in->setFocus();
        in->selectAll();
        QTest::keyClicks(in, text);
        QTest::keyClick(in, Qt::Key_Return);
    }
    TZielPosDlg_ZUBA* dlg = nullptr;
};

TEST_F(PositionZubaTest, ControlWordOnTheFullRead)
{
    struct Case {
        std::uint32_t set;
        quint32 ctrl;
        quint32 written;  // the word in the drive afterwards
        bool relative_shown;
    };
    const Case cases[] = {
        {63, 0x80, 0x00, false},   // B read as relative: absolute, written without asking
        {62, 0x81, 0x01, false},   // A too, the other bits kept
        {5, 0x80, 0x80, true},     // a user set keeps its mode
        {5, 0x41, 0x01, false},    // bit 6 goes at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        put("posi_bus0_ctrl", static_cast<int>(c.set), static_cast<qint32>(c.ctrl));
        open(c.set);
        EXPECT_EQ(static_cast<quint32>(in_set("posi_bus0_ctrl", static_cast<int>(c.set))), c.written);
        EXPECT_EQ(dlg->urb_pos_relativ->isChecked(), c.relative_shown);
        EXPECT_EQ(drive_value("pos_sel_parameter"), 1);
        tasks.close_task(QStringLiteral("position_zuba"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PositionZubaTest, EditsGoToTheChosenSetAndIntoTheProfileCopies)
{
    g.zuba_profiles.fill(0);
    open(62);
    EXPECT_TRUE(dlg->urb_pos_a->isChecked());
    EXPECT_FALSE(dlg->list_selpos->isEnabled());

    // The target of A, typed: set 62 and entry 0.
    g.zuba_profiles_changed = false;
    type(dlg->in_zielpos, QStringLiteral("3"));
    settle();
    const qint32 target = in_set("posi_bus0_x_end_h", 62);
    EXPECT_NE(target, 0);
    EXPECT_EQ(g.zuba_profiles[0], target);
    EXPECT_EQ(g.zuba_profiles[6], 0);
    EXPECT_TRUE(g.zuba_profiles_changed);

    // Set 10 from the list: its target copies nothing, its speed goes into A and B.
    dlg->urb_selpos->setChecked(true);
    dlg->list_selpos->setCurrentRow(10);
    settle();
    EXPECT_EQ(dlg->record().set, 10u);
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 10);
    dlg->in_zielpos->set_i64_value(7 * k_turn);
    dlg->in_zielpos->set_changed(true);
    settle();
    EXPECT_EQ(in_set("posi_bus0_x_end_h", 10), 7 * k_turn);
    EXPECT_EQ(g.zuba_profiles[0], target);
    EXPECT_EQ(g.zuba_profiles[6], 0);
    // A speed of set 10 is no speed of A or B: the travel times stay.
    g.zuba_profiles_changed = false;
    dlg->in_v_prof->set_i64_value(600 * 4096);
    dlg->in_v_prof->set_changed(true);
    settle();
    EXPECT_EQ(in_set("posi_bus0_v_max", 10), 600 * 4096);
    EXPECT_EQ(g.zuba_profiles[1], 0);
    EXPECT_EQ(g.zuba_profiles[7], 0);
    EXPECT_FALSE(g.zuba_profiles_changed);

    // Set 50 shares its profile with A and B: both copies take it.
    dlg->list_selpos->setCurrentRow(50);
    settle();
    ASSERT_EQ(dlg->record().set, 50u);
    dlg->in_v_prof->set_i64_value(900 * 4096);
    dlg->in_v_prof->set_changed(true);
    settle();
    EXPECT_EQ(in_set("posi_bus0_v_max", 62), 900 * 4096) << "the drive shares it";
    EXPECT_EQ(g.zuba_profiles[1], 900 * 4096);
    EXPECT_EQ(g.zuba_profiles[7], 900 * 4096);
    EXPECT_TRUE(g.zuba_profiles_changed);
}

TEST_F(PositionZubaTest, FieldsLandInTheirSetWhileAnotherWindowMovesThePointer)
{
    open(5);
    // Another window selects set 20 behind this one's back.
    set_drive("posi_bus0_pointer", 20);
    const qint32 set20 = in_set("posi_bus0_x_end_h", 20);
    dlg->in_zielpos->set_i64_value(4 * k_turn);
    dlg->in_zielpos->set_changed(true);
    settle();
    EXPECT_EQ(in_set("posi_bus0_x_end_h", 5), 4 * k_turn);
    EXPECT_EQ(in_set("posi_bus0_x_end_h", 20), set20);
}

TEST_F(PositionZubaTest, RangeIsPutInOrderAndLockedForTheOperator)
{
    open(5);
    dlg->in_posmin->set_i64_value(30 * k_turn);
    dlg->in_posmin->set_changed(true);
    dlg->in_posmax->set_i64_value(-20 * k_turn);
    settle();
    EXPECT_EQ(drive_value("ipo_sw_lim_neg"), -20 * k_turn);
    EXPECT_EQ(drive_value("ipo_sw_lim_pos"), 30 * k_turn);
    EXPECT_TRUE(glob_env->resets.contains(QStringLiteral("kommand_zuba.pas")));
    EXPECT_TRUE(dlg->in_posmin->isEnabled());

    tasks.close_task(QStringLiteral("position_zuba"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g.user_level->set_user_level(TUser_level::level_operator);
    open(5);
    EXPECT_FALSE(dlg->in_posmin->isEnabled());
    EXPECT_FALSE(dlg->in_posmax->isEnabled());
    EXPECT_TRUE(dlg->in_zielpos->isEnabled());
}

TEST_F(PositionZubaTest, ARangeTheDriveDidNotGiveIsNeverWrittenBack)
{
    // Either half of the software range refused: the two inputs neither show nor write it,
    // also when the user edits the set's other fields; the drive keeps its range.
    for (const char* refused : {"ipo_sw_lim_neg", "ipo_sw_lim_pos"}) {
        SCOPED_TRACE(refused);
        refuse(QLatin1String(refused), QStringLiteral("r"));
        open(5);
        for (TInbox* in : {dlg->in_posmin, dlg->in_posmax}) {
            EXPECT_FALSE(in->isEnabled());
            EXPECT_TRUE(in->unread());
            EXPECT_TRUE(in->text().isEmpty()) << "no number the drive did not give: " << in->text().toStdString();
        }
        dlg->in_posmin->set_changed(true);  // as a stray edit would
        type(dlg->in_zielpos, QStringLiteral("3"));
        settle();
        EXPECT_NE(in_set("posi_bus0_x_end_h", 5), 0) << "the target was written";
        for (const char* half : {"ipo_sw_lim_neg", "ipo_sw_lim_pos"})
            EXPECT_EQ(wire().filter(QStringLiteral("ow:") + address(QLatin1String(half)), Qt::CaseInsensitive),
                      QStringList());
        EXPECT_EQ(drive_value("ipo_sw_lim_neg"), -50 * k_turn);
        EXPECT_EQ(drive_value("ipo_sw_lim_pos"), 50 * k_turn);
        // Another set chosen: the full read brings the range, the inputs show it again.
        dlg->list_selpos->setCurrentRow(6);
        settle();
        EXPECT_TRUE(dlg->in_posmin->isEnabled());
        EXPECT_FALSE(dlg->in_posmin->unread());
        EXPECT_EQ(dlg->in_posmin->i64_value(), -50 * k_turn);
        tasks.close_task(QStringLiteral("position_zuba"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clear_wire();
    }
}

TEST_F(PositionZubaTest, JogShowsOnlyTheProfile)
{
    open(70);
    EXPECT_TRUE(dlg->urb_tipp->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->gb_zielpos, dlg->in_restweg, dlg->in_weg_pause, dlg->urb_pos_relativ})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->in_v_prof, dlg->in_accel, dlg->in_decel, dlg->in_pos_jerkfree})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(dlg->gb_fahrprofil->title(), QStringLiteral("Driving profile"));
}

TEST_F(PositionZubaTest, GoRequestSelectsTheChosenSet)
{
    open(63);
    set_drive("posi_bus0_pointer", 9);
    g.goto_request = true;
    ASSERT_TRUE(run_until([&] { return !g.goto_request; }));
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 63);
}

TEST_F(PositionZubaTest, OnlyInPositioning)
{
    g.set_opmode(TGlob::opmode_speed);
    menu_position_zuba();
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("position_zuba")));
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// With a profile of its own per set (bit 15 of stat_conf2_1) only A's own writes reach A's copy.
TEST_F(PositionZubaTest, OwnProfilesCopyOnlyTheirSet)
{
    g.stat_conf2 = 1u << 15;
    g.zuba_profiles.fill(0);
    open(63);
    dlg->in_accel->set_i64_value(2000 * 256);
    dlg->in_accel->set_changed(true);
    settle();
    EXPECT_EQ(g.zuba_profiles[2], 0);
    EXPECT_EQ(g.zuba_profiles[8], 2000 * 256);
    dlg->urb_pos_a->click();
    settle();
    dlg->in_pos_jerkfree->set_i64_value(30000);
    dlg->in_pos_jerkfree->set_changed(true);
    settle();
    EXPECT_EQ(g.zuba_profiles[5], 30000);
    EXPECT_EQ(g.zuba_profiles[11], 0);
}

}  // namespace
}  // namespace tvx::test
