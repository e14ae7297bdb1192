// The limit-switch window against the emulated drive: contact type and inhibit in their bits
// of two shared words, the lamps following the drive's switch inputs, the direction picture,
// offline work, Cancel and OK; and the temperature window changing the same control word.
#include "emulator/limitswitches.h"
#include "setup/endschaltdlg.h"
#include "setup/temperaturdlg.h"
#include "ui/indicators.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

class EndschaltTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // Bit 2: NO contact; the other bits belong to other windows.
        set_drive("ioh_control", 0x4 | 0x61);
        // Bit 4 set: the switch does not inhibit its direction permanently; bit 0 is another window's.
        set_drive("stat_conf2_1", 0x11);
        set_drive("srvc_commiss_state", 0x100);
        // Feature 10: a switch may inhibit its direction permanently.
        g.device_support->set_platform(TDevice_support::platform_kvl2);
        g.device_support->set_support_word(0, 0x1);
        set_drive("rs232_stat_sum", 0x8000);
        set_drive("ssel_n_act_disp", 0);
    }
    void open()
    {
        ASSERT_TRUE(menu_endschl());
        dlg = qobject_cast<TEndschaltDlg*>(tasks.find("endschl"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest()
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0)
            return false;
        if (dlg->rg_end_typ->is_changed() || dlg->ucb_inhibit->is_changed())
            return false;
        return !dlg->reread_pending[0] && !dlg->reread_pending[1];
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    // Polls until the window has read the live values of a whole round that began now: each
    // request goes out only when the answer before it has come.
    void poll_round()
    {
        for (const char* object : {"rs232_stat_sum", "ssel_n_act_disp", "rs232_stat_sum"}) {
            clear_wire();
            ASSERT_TRUE(run_until([&] { return wire().contains(line("or:", object)); }));
        }
    }
    emu::LimitSwitches& switches() { return *drive.model<emu::LimitSwitches>(); }

    QPointer<TEndschaltDlg> dlg;
};

TEST_F(EndschaltTest, FirstReadShowsContactTypeAndInhibit)
{
    open();
    EXPECT_EQ(wire().mid(0, 2), (QStringList{line("or:", "ioh_control"), line("or:", "stat_conf2_1")}));
    EXPECT_EQ(dlg->windowTitle(), "Limit switch");
    EXPECT_EQ(dlg->rg_end_typ->ItemIndex(), 1);
    EXPECT_EQ(dlg->rg_end_typ->button(1)->text(), "NO contact");
    EXPECT_FALSE(dlg->ucb_inhibit->isChecked());
    EXPECT_FALSE(dlg->gr_options->isHidden());
    EXPECT_FALSE(dlg->pan_end->isHidden());
    EXPECT_EQ(dlg->lab_end1->text(), "Limit switch 1");
    EXPECT_EQ(dlg->help_topic(), 4);
}

TEST_F(EndschaltTest, ContactTypeAndInhibitChangeOnlyTheirBits)
{
    open();
    dlg->rg_end_typ->button(0)->click();
    settle();
    EXPECT_EQ(drive_value("ioh_control"), 0x61);
    dlg->ucb_inhibit->click();
    settle();
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x1);
    EXPECT_EQ(dlg->rg_end_typ->ItemIndex(), 0);
    EXPECT_TRUE(dlg->ucb_inhibit->isChecked());
}

TEST_F(EndschaltTest, LampsFollowTheSwitchInputs)
{
    open();
    poll_round();
    EXPECT_FALSE(dlg->led_end0->Value());
    EXPECT_FALSE(dlg->led_end1->Value());
    switches().set_switch(1, true);
    EXPECT_EQ(drive_value("rs232_stat_sum"), 0x8008);
    poll_round();
    EXPECT_FALSE(dlg->led_end0->Value());
    EXPECT_TRUE(dlg->led_end1->Value());
    switches().set_switch(0, true);
    switches().set_switch(1, false);
    poll_round();
    EXPECT_TRUE(dlg->led_end0->Value());
    EXPECT_FALSE(dlg->led_end1->Value());
}

struct ArrowCase {
    const char* name;
    std::uint32_t stat;
    qint32 speed;
    int picture;
};

class EndschaltArrowTest : public EndschaltTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(EndschaltArrowTest, PictureFollowsReadinessAndSpeed)
{
    const ArrowCase& c = GetParam();
    open();
    set_drive("rs232_stat_sum", static_cast<qint32>(c.stat));
    set_drive("ssel_n_act_disp", c.speed);
    poll_round();
    EXPECT_EQ(dlg->arrow_shown(), c.picture);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndschaltArrowTest,
                         ::testing::Values(ArrowCase{"TowardsE1", 0x8000, 8193, 1},
                                           ArrowCase{"TowardsE0", 0x8000, -8193, 2},
                                           ArrowCase{"AtThreshold", 0x8000, 8192, 0},
                                           ArrowCase{"NotReady", 0x0, 20000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndschaltTest, WithoutFeature10OptionsAreHiddenAndTheWordRestoredUnchanged)
{
    g.device_support->set_support_word(0, 0);
    open();
    EXPECT_TRUE(dlg->gr_options->isHidden());
    dlg->rg_end_typ->button(0)->click();
    settle();
    set_drive("stat_conf2_1", 0x31);  // another window set bit 5 meanwhile
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("endschl"));
    EXPECT_EQ(drive_value("ioh_control"), 0x4 | 0x61);
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x31);
}

TEST_F(EndschaltTest, OfflineThereAreNoLampsAndNoPolling)
{
    go_offline();
    open();
    EXPECT_TRUE(dlg->pan_end->isHidden());
    idle(30);
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(EndschaltTest, OkSetsBit15AndKeepsTheProgramsCopyCurrent)
{
    open();
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("endschl"));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x8100);
    EXPECT_EQ(g.commiss_state, 0x8100u);
}

TEST_F(EndschaltTest, TemperatureAndLimitSwitchWindowsBothKeepTheirChangesInTheControlWord)
{
    open();
    ASSERT_TRUE(menu_temperatur(0));
    QPointer<TForm_Temperatur> temp = qobject_cast<TForm_Temperatur*>(tasks.find("temperatur"));
    ASSERT_TRUE(temp);
    ASSERT_TRUE(run_until([&] { return temp->get_state() == prog_update && temp->what_ctr == 0; }));
    // The temperature window read the word before the limit-switch window changes it.
    dlg->rg_end_typ->button(0)->click();
    settle();
    EXPECT_EQ(drive_value("ioh_control"), 0x61);
    temp->urg_sensor->button(2)->click();
    ASSERT_TRUE(run_until([&] {
        return !temp->urg_sensor->is_changed() && temp->what_ctr == 0 && !temp->reread_pending[0];
    }));
    // Digital sensor (bit 7, type bits cleared) and NC contact (bit 2 clear) both in the drive.
    EXPECT_EQ(drive_value("ioh_control"), 0x81);
    dlg->OKBtnClick();
    temp->OKBtnClick();
    ASSERT_TRUE(run_until_closed("endschl"));
    ASSERT_TRUE(run_until_closed("temperatur"));
    EXPECT_EQ(drive_value("ioh_control"), 0x81);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x8300);
}

}  // namespace
}  // namespace tvx::test
