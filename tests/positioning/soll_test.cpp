// The setpoint-selector window against the emulated drive: its first read, the lists per
// operating mode, a selector written only in the present mode's field, the mirrored torque
// limit, the ramp bypass, the live setpoints following the drive, the signal-flow marks,
// codes without an entry, and Cancel.
#include "emulator/livedrive.h"
#include "positioning/soll.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace tvx::test {
namespace {

constexpr qint32 rpm = 4096;

class SollTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        g.phys_units_neu->set_drehmoment_nm(false);
        mode(TGlob::opmode_speed);
        set_drive("currc_sel_i_switch", 0x5553);
        set_drive("spdc_sel_n_switch", 0x5530);
        set_drive("spdc_sel_h_n_switch", 0);
        set_drive("currc_sel_i_lim_switch", 0);
        set_drive("ioh_pins_used", 0);
        set_drive("ssel_ctrl_stat", 0x100);
        set_drive("spdc_n_ref_rs232", 0);
        live = drive.model<emu::LiveDrive>();
    }
    // The operating mode, in the drive and as the program keeps it.
    void mode(std::uint8_t m)
    {
        g.set_opmode(m);
        set_drive("seqc_opmode", m == TGlob::opmode_torque ? 4 : m == TGlob::opmode_speed ? 8 : m == TGlob::opmode_position ? 16 : 0);
    }
    void open(int page = 2)
    {
        ASSERT_TRUE(menu_soll(page));
        dlg = qobject_cast<TSoll_Dlg*>(tasks.find("soll"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest() const
    {
        if (!window_at_rest(dlg))
            return false;
        for (TDriveInput* in : std::initializer_list<TDriveInput*>{dlg->ucob_mom_soll, dlg->ucob_dreh_soll, dlg->ucob_dreh_hilf_soll,
                                                                   dlg->ucob_dreh_mom_lim, dlg->ucob_mom_mom_lim, dlg->usp_dreh_ramp})
            if (in->changed())
                return false;
        return true;
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
        idle(20);  // a few cyclic passes
    }
    // The user picks an entry with the keyboard.
    static void choose(TUpdateCombobox* list, int index)
    {
        list->setFocus();
        while (list->currentIndex() < index)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > index)
            QTest::keyClick(list, Qt::Key_Up);
        list->clearFocus();
    }
    static QStringList items(const TUpdateCombobox* list)
    {
        QStringList s;
        for (int i = 0; i < list->count(); ++i)
            s << list->itemText(i);
        return s;
    }
    QStringList writes() const
    {
        QStringList w;
        for (const QString& l : wire())
            if (l.startsWith("ow:"))
                w << l;
        return w;
    }

    emu::LiveDrive* live = nullptr;
    QPointer<TSoll_Dlg> dlg;
};

TEST_F(SollTest, FirstReadInItsOrderThenTheSelectorsOfTheMode)
{
    open();
    const QStringList first = wire().mid(0, 6);
    EXPECT_EQ(first, (QStringList{line("or:", "currc_sel_i_switch"), line("or:", "spdc_sel_n_switch"),
                                  line("or:", "spdc_sel_h_n_switch"), line("or:", "currc_sel_i_lim_switch"),
                                  line("or:", "ioh_pins_used"), line("or:", "ssel_ctrl_stat")}));
    EXPECT_EQ(dlg->windowTitle(), "Setpoint selectors");
    EXPECT_EQ(dlg->PageControl->currentIndex(), 1);
    EXPECT_EQ(dlg->gb_dreh_soll->title(), "Selector: Speed setpoint");
    EXPECT_EQ(dlg->ucob_dreh_soll->currentText(), "RS232");
    EXPECT_EQ(dlg->ucob_dreh_hilf_soll->currentText(), "inactive");
    EXPECT_EQ(items(dlg->ucob_mom_soll), QStringList{"Speed controller"}) << "fixed outside torque control";
    EXPECT_EQ(items(dlg->ucob_dreh_mom_lim).last(), "Speed controller");
    EXPECT_TRUE(dlg->usp_dreh_ramp->isChecked()) << "bit 0 clear: the ramp is in use";
    EXPECT_TRUE(dlg->but_dreh_soll->isEnabled());
    EXPECT_FALSE(dlg->but_dreh_hilf_soll->isEnabled());
    EXPECT_EQ(dlg->lab_drehmompos_anzeige->text(), "none");
}

// Only the present mode's field changes: speed control, word 0x1234, selector B to CAN.
TEST_F(SollTest, ASelectorWritesOnlyTheFieldOfTheMode)
{
    set_drive("spdc_sel_h_n_switch", 0x1234);
    open();
    EXPECT_EQ(dlg->ucob_dreh_hilf_soll->currentText(), "RS232");
    clear_wire();
    choose(dlg->ucob_dreh_hilf_soll, 4);
    settle();
    EXPECT_EQ(writes(), QStringList{line("ow:", "spdc_sel_h_n_switch", 0x1244)});
    EXPECT_EQ(drive_value("spdc_sel_h_n_switch"), 0x1244);
    EXPECT_TRUE(wire().contains(line("or:", "spdc_sel_h_n_switch"))) << "read back";
}

TEST_F(SollTest, SynchronisationIsCodeEightAtEntrySix)
{
    set_drive("spdc_sel_n_switch", 0x0080);
    open();
    ASSERT_EQ(dlg->ucob_dreh_soll->count(), 7);
    EXPECT_EQ(dlg->ucob_dreh_soll->currentIndex(), 6);
    EXPECT_EQ(dlg->ucob_dreh_soll->currentText(), "Synchronization");
    choose(dlg->ucob_dreh_soll, 0);
    settle();
    EXPECT_EQ(drive_value("spdc_sel_n_switch"), 0);
    choose(dlg->ucob_dreh_soll, 6);
    settle();
    EXPECT_EQ(drive_value("spdc_sel_n_switch"), 0x0080);
}

TEST_F(SollTest, InPositioningTheControllersAreFixedSources)
{
    mode(TGlob::opmode_position);
    open(3);
    EXPECT_EQ(items(dlg->ucob_mom_soll), QStringList{"Speed controller"});
    EXPECT_EQ(items(dlg->ucob_dreh_soll), QStringList{"Position controller"});
    EXPECT_TRUE(dlg->active(TSoll_Dlg::v_sel_i));
    EXPECT_TRUE(dlg->active(TSoll_Dlg::v_sel_n));
    EXPECT_TRUE(writes().isEmpty());
}

// Both torque-limit lists changed before the next step: the speed page's choice is written and
// both lists show it.
TEST_F(SollTest, TheTwoTorqueLimitListsShowOneChoice)
{
    open();
    clear_wire();
    dlg->ucob_mom_mom_lim->setCurrentIndex(2);
    dlg->ucob_dreh_mom_lim->setCurrentIndex(3);
    settle();
    EXPECT_EQ(writes(), QStringList{line("ow:", "currc_sel_i_lim_switch", 0x30)});
    EXPECT_EQ(dlg->ucob_mom_mom_lim->currentText(), "RS232");
    EXPECT_EQ(dlg->ucob_dreh_mom_lim->currentText(), "RS232");
    // The limit now comes from the serial line: the drive shows it as its active limit.
    set_drive("currc_i_lim_rs232", 2 * 92682);
    idle(200);
    EXPECT_EQ(dlg->lab_drehmompos_anzeige->text(), " 2.000 A ");
    EXPECT_EQ(dlg->lab_mommompos_anzeige->text(), " 2.000 A ");
}

// The ramp button changes only bit 0 of the word, read fresh before the write.
TEST_F(SollTest, TheRampBypassIsBitZeroReadFresh)
{
    open();
    set_drive("ssel_ctrl_stat", 0x300);  // another window changed the word meanwhile
    clear_wire();
    QTest::mouseClick(dlg->usp_dreh_ramp, Qt::LeftButton);
    settle();
    EXPECT_EQ(writes(), QStringList{line("ow:", "ssel_ctrl_stat", 0x301)});
    const qsizetype at = wire().indexOf(line("ow:", "ssel_ctrl_stat", 0x301));
    ASSERT_GT(at, 0);
    EXPECT_EQ(wire().at(at - 1), line("or:", "ssel_ctrl_stat")) << "read fresh right before";
    EXPECT_FALSE(dlg->usp_dreh_ramp->isChecked());
}

// The live setpoints move with the drive: a serial speed runs up through the ramp.
TEST_F(SollTest, LiveSetpointsFollowTheDrive)
{
    live->set_enabled(true);
    open();
    EXPECT_TRUE(dlg->showing(0));
    EXPECT_TRUE(dlg->showing(1));
    const QString before = dlg->lab_drehsoll_anzeige->text();
    set_drive("spdc_n_ref_rs232", 100 * rpm);
    idle(200);  // each live value takes a request and its answer
    EXPECT_NE(dlg->lab_drehsoll_anzeige->text(), before);
    EXPECT_TRUE(dlg->lab_drehsoll_anzeige->text().startsWith("100.0")) << dlg->lab_drehsoll_anzeige->text().toStdString();
    EXPECT_TRUE(dlg->pan_drehsoll->isEnabled());
    EXPECT_TRUE(dlg->lab_momsoll_anzeige->text().endsWith(" A "));
}

TEST_F(SollTest, TorqueControlShowsNoSpeedSetpoint)
{
    mode(TGlob::opmode_torque);
    open(1);
    EXPECT_EQ(dlg->PageControl->currentIndex(), 0);
    EXPECT_EQ(dlg->ucob_mom_soll->currentText(), "RS232");
    EXPECT_TRUE(dlg->showing(0));
    EXPECT_FALSE(dlg->showing(1));
    EXPECT_FALSE(dlg->pan_drehsoll->isEnabled());
    EXPECT_TRUE(dlg->lab_drehsoll_anzeige->text().isEmpty());
}

// Analog inputs used as digital inputs: a selector on them counts as inactive for the picture,
// its "..." button stays usable.
TEST_F(SollTest, AnalogInputsServingAsDigitalInputsAreInactive)
{
    set_drive("ioh_pins_used", 0xF);
    set_drive("currc_sel_i_lim_switch", 0x10);
    open();
    EXPECT_EQ(dlg->ucob_dreh_mom_lim->currentText(), "Analog input 0");
    EXPECT_FALSE(dlg->active(TSoll_Dlg::v_sel_i_lim));
    EXPECT_TRUE(dlg->but_dreh_mom_lim->isEnabled());
}

TEST_F(SollTest, ACodeWithoutAnEntryIsReported)
{
    set_drive("spdc_sel_h_n_switch", 0x70);
    boxes.expect("Profibus and FTD are not supported");
    boxes.expect("error setting box ucob_dreh_hilf_soll with item index 7");
    open();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg->ucob_dreh_hilf_soll->currentIndex(), 0);
}

TEST_F(SollTest, CancelAfterAWriteRestoresInItsOrder)
{
    open();
    choose(dlg->ucob_dreh_hilf_soll, 3);
    settle();
    ASSERT_EQ(drive_value("spdc_sel_h_n_switch"), 0x30);
    clear_wire();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("soll"));
    EXPECT_EQ(writes(), (QStringList{line("ow:", "ssel_ctrl_stat", 0x100), line("ow:", "currc_sel_i_switch", 0x5553),
                                     line("ow:", "spdc_sel_n_switch", 0x5530), line("ow:", "spdc_sel_h_n_switch", 0),
                                     line("ow:", "currc_sel_i_lim_switch", 0)}));
    EXPECT_EQ(drive_value("spdc_sel_h_n_switch"), 0);
}

TEST_F(SollTest, OfflineNoLiveValueIsShown)
{
    go_offline();
    g.param_mode = TGlob::param_offline;
    open();
    for (int live = 0; live < 3; ++live)
        EXPECT_FALSE(dlg->showing(live)) << live;
    EXPECT_FALSE(dlg->pan_drehsoll->isEnabled());
    EXPECT_FALSE(dlg->pan_momsoll->isEnabled());
    EXPECT_TRUE(dlg->lab_drehmompos_anzeige->text().isEmpty());
}

TEST_F(SollTest, CancelWithoutAWriteClosesAtOnce)
{
    open();
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("soll"));
    EXPECT_TRUE(writes().isEmpty());
}

}  // namespace
}  // namespace tvx::test
