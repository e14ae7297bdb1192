// The power-stage window beyond the setup-window engine: the clock frequency in bit 8 of the
// control word, the save/reset marker and its warning, the Save & Reset button, offline work
// on a parameter file, and Save & Reset against the emulator.
#include "emulator/midtransferreset.h"
#include "setup/endstufedlg.h"
#include "support/faultmodels.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

class EndstufeTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("currc_ctrl", 0x100);
        set_drive("rs232_para_sw_mem", 0);
        g.device_support->set_para_sw_mem(true);
        g.statusregister->set_stat_sum(0x8000);
    }
    void open()
    {
        ASSERT_TRUE(menu_endstu());
        dlg = qobject_cast<TendstufeDlg*>(tasks.find("endstu"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest() const { return dlg && dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->reread_pending[0]; }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    void choose(int item)
    {
        dlg->urg_takt->button(item)->click();
        settle();
    }
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    QPointer<TendstufeDlg> dlg;
};

TEST_F(EndstufeTest, ShowsTheFrequencyOfBit8)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), "Power stage");
    EXPECT_EQ(dlg->urg_takt->title(), "Clock frequency");
    EXPECT_EQ(dlg->urg_takt->ItemIndex(), 1);
    EXPECT_EQ(dlg->urg_takt->button(1)->text(), "20 kHz");
    EXPECT_EQ(dlg->frequency(), 20);
    EXPECT_FALSE(shown(dlg->gb_warning));
    EXPECT_FALSE(shown(dlg->but_reset));
    EXPECT_FALSE(shown(dlg->gb_sin_komm));
    EXPECT_FALSE(shown(dlg->gb_info));
    EXPECT_EQ(dlg->lab_info_takt->text(), "For this controller type the clock frequency is specified to 20 kHz!");
    EXPECT_EQ(dlg->but_reset->text(), "Save && Reset");
    EXPECT_EQ(dlg->help_topic(), 26);
}

TEST_F(EndstufeTest, TenKilohertzClearsBit8AndSetsTheMarker)
{
    set_drive("currc_ctrl", 0x100);
    open();
    drive.clear_transcript();
    choose(0);
    EXPECT_EQ(drive_value("currc_ctrl"), 0);
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0x4);
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "currc_ctrl"), line("ow:", "currc_ctrl", 0),
                                             line("or:", "rs232_para_sw_mem"), line("ow:", "rs232_para_sw_mem", 4)}));
    EXPECT_EQ(dlg->frequency(), 10);
    EXPECT_TRUE(shown(dlg->gb_warning));
    EXPECT_TRUE(shown(dlg->but_reset));
}

TEST_F(EndstufeTest, WithoutFeature4TheFrequencyCannotBeChanged)
{
    g.device_support->set_platform(TDevice_support::platform_wzn325);
    open();
    EXPECT_EQ(dlg->urg_takt->ItemIndex(), 1);
    EXPECT_FALSE(dlg->urg_takt->isEnabled());
}

TEST_F(EndstufeTest, MarkerSetAtOpeningShowsTheWarningButNotTheButton)
{
    set_drive("rs232_para_sw_mem", 0x4);
    open();
    EXPECT_TRUE(shown(dlg->gb_warning));
    EXPECT_FALSE(shown(dlg->but_reset));
    choose(0);
    EXPECT_TRUE(shown(dlg->but_reset));
}

TEST_F(EndstufeTest, WithoutTheMarkerWordTheWarningFollowsAChangeHere)
{
    g.device_support->set_para_sw_mem(false);
    open();
    EXPECT_FALSE(shown(dlg->gb_warning));
    drive.clear_transcript();
    choose(0);
    EXPECT_TRUE(shown(dlg->gb_warning));
    EXPECT_FALSE(wire().contains(line("or:", "rs232_para_sw_mem")));
}

// The change taken back, its marker is no longer "still to be saved": it goes back once the word
// reads back as the window found it.
TEST_F(EndstufeTest, CancelWritesTheOpeningWordBackAndTheMarkerBehindIt)
{
    set_drive("currc_ctrl", 0x105);
    open();
    choose(0);
    ASSERT_EQ(drive_value("rs232_para_sw_mem"), 0x4);
    drive.clear_transcript();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("endstu"));
    EXPECT_EQ(drive_value("currc_ctrl"), 0x105);
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0);
    const QString marker = line("or:", "rs232_para_sw_mem");
    EXPECT_EQ(wire(), with_read_back({line("or:", "currc_ctrl"), line("ow:", "currc_ctrl", 0x105)})
                          << marker << line("ow:", "rs232_para_sw_mem", 0) << marker << marker);
}

TEST_F(EndstufeTest, OfflineTheChangeGoesToTheFileAndTheButtonStaysHidden)
{
    go_offline();
    open();
    choose(0);
    EXPECT_TRUE(wire().isEmpty());
    tCommObject o;
    o.name = "currc_ctrl";
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value & 0x100, 0);
    EXPECT_FALSE(shown(dlg->but_reset));
    boxes.expect("This function needs serial communication!");
    dlg->but_resetClick();
    idle(10);
    EXPECT_TRUE(at_rest());
}

TEST_F(EndstufeTest, SaveAndResetRestartsTheDriveAndReadsItAgain)
{
    set_drive("currc_ctrl", 0x100);
    open();
    choose(0);
    drive.clear_transcript();
    boxes.expect("Parameters were saved!");
    dlg->but_resetClick();
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }));
    EXPECT_EQ(main->calls.count("reopen_com"), 1);
    settle();
    const QStringList lines = wire();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 5), (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!", line("or:", "currc_ctrl")}));
    qint32 saved = -1;
    ASSERT_TRUE(drive.saved_value("currc_ctrl", &saved));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dlg->frequency(), 10);
    EXPECT_FALSE(dlg->written);
    // The new frequency is in force; nothing waits for a reset any more.
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0);
    EXPECT_FALSE(shown(dlg->gb_warning));
}

// The drive restarts between "SAVE!" and its answer and stores nothing. "SAVE!" is not sent
// again (the restarted drive would confirm it), no "RESET!" follows, and the user learns that
// the parameters are not known to be saved; the drive holds its old saved word.
TEST_F(EndstufeTest, ARestartBetweenSaveAndItsAnswerIsNoSave)
{
    set_drive("currc_ctrl", 0);
    open();
    qint32 saved_before = -1;
    ASSERT_TRUE(drive.saved_value("currc_ctrl", &saved_before));
    ASSERT_EQ(saved_before, 0);
    choose(1);
    ASSERT_EQ(drive_value("currc_ctrl"), 0x100);
    drive.model<emu::MidTransferReset>()->arm_at_save(1);
    drive.clear_transcript();
    boxes.expect("Parameters were NOT saved! (no answer from the drive)\nThe drive may have restarted");
    dlg->but_resetClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 20000));
    idle(4000);
    EXPECT_EQ(drive.restart_count(), 1);
    EXPECT_EQ(wire().count("SAVE!"), 1);
    EXPECT_EQ(wire().count("RESET!"), 0);
    EXPECT_FALSE(boxes.shown_texts().join('|').contains("Parameters were saved!"));
    qint32 saved = -1;
    ASSERT_TRUE(drive.saved_value("currc_ctrl", &saved));
    EXPECT_EQ(saved, saved_before);
    EXPECT_EQ(drive_value("currc_ctrl"), saved_before);
    // The window stays usable with its restore point.
    EXPECT_TRUE(at_rest());
}

// A stray "OK!" (an earlier request's late answer) passes for the answer to the frequency's
// write, which the drive refuses; the refusal comes one answer late. Save & Reset first reads
// back what was written since the line was last in step, writes the difference again and, as
// the drive refuses it again, names it and saves nothing: no "SAVE!", no restart, the drive
// keeps its word and its saved word.
TEST_F(EndstufeTest, SaveAndResetAfterALateAnswerSavesNothingTheDriveDoesNotHold)
{
    set_drive("currc_ctrl", 0);
    open();
    auto model = std::make_unique<RefusedBehindLateOk>(drive, line("ow:", "currc_ctrl", 0x100));
    RefusedBehindLateOk* refusing = model.get();
    drive.add_model(std::move(model));
    choose(1);
    ASSERT_EQ(refusing->refusals, 1);
    ASSERT_FALSE(dlg->value_refused(0));
    drive.clear_transcript();
    boxes.expect("Parameters were NOT saved! Not taken by the drive:\nClock frequency\n");
    dlg->but_resetClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    settle();
    EXPECT_EQ(refusing->refusals, 2);
    EXPECT_EQ(wire().count("SAVE!"), 0);
    EXPECT_EQ(wire().count("RESET!"), 0);
    EXPECT_EQ(drive_value("currc_ctrl"), 0);
    qint32 saved = -1;
    ASSERT_TRUE(drive.saved_value("currc_ctrl", &saved));
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(dlg->value_refused(0));
}

}  // namespace
}  // namespace tvx::test
