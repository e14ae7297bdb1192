// The brake window against the emulated drive: run and stop delay in milliseconds with their
// internal values, the automatic-brake delay read but never written, Cancel and OK.
#include "setup/autobremsdlg.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Types delays into the brake window and compares the emulated drive's values and the wire traffic
// with what is expected. SetUp gives the three delays known values, which open() then lets the
// window read. Edits go out without a confirming button, so settle() has to follow an entry before
// the drive is checked. Tests that look at one action's traffic clear the wire just before it.
class AutoBremsTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("seqc_brake_unlock_time", 100000);  // 10 ms
        set_drive("seqc_brake_lock_time", 200000);    // 20 ms
        set_drive("seqc_auto_brake_time", 50000);     // 5 ms
    }
    void open()
    {
        ASSERT_TRUE(menu_autobremse());
        dlg = qobject_cast<TAutoBremsDlg*>(tasks.find("autobremse"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest()
    {
        // A window that has closed counts as not at rest, which also keeps the lines below from
        // using a null pointer.
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0)
            return false;
        // A field still marked as changed holds an entry whose handling is not finished, even if
        // the state machine looks idle.
        if (dlg->in_unlock->is_Changed() || dlg->in_lock->is_Changed())
            return false;
        for (bool b : dlg->reread_pending)
            if (b)
                return false;
        return true;
    }
    void settle()
    {
        // Without these turns the check could pass on the state from before the entry.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }

    QPointer<TAutoBremsDlg> dlg;
};

TEST_F(AutoBremsTest, FirstReadShowsBothDelaysAndHidesTheAutomaticBrake)
{
    open();
    QStringList first;
    for (const char* o : {"seqc_brake_unlock_time", "seqc_brake_lock_time", "seqc_auto_brake_time"})
        first << line("or:", o) << line("oi:", o);
    // Three objects with a set-value and an internal-value read give six lines; later traffic is
    // left out of the comparison.
    EXPECT_EQ(wire().mid(0, 6), first);
    EXPECT_EQ(dlg->windowTitle(), "Brake functions");
    EXPECT_DOUBLE_EQ(dlg->in_unlock->Value(), 10.0);
    EXPECT_DOUBLE_EQ(dlg->in_lock->Value(), 20.0);
    EXPECT_DOUBLE_EQ(dlg->lab_ist_unlock->Value(), 10.0);
    EXPECT_EQ(dlg->rg_AutoBremse->ItemIndex(), 1);
    // isHidden() tests the widget's own hidden state, so a parent that is not shown would not make
    // this pass.
    EXPECT_TRUE(dlg->rg_AutoBremse->isHidden());
    EXPECT_TRUE(dlg->gb_autobremse->isHidden());
    EXPECT_TRUE(dlg->gb_haltemoment->isHidden());
    EXPECT_EQ(dlg->help_topic(), 3);
}

TEST_F(AutoBremsTest, DelayIsWrittenAndItsInternalValueReadBack)
{
    open();
    clear_wire();
    type(dlg->in_lock, "12.5");
    settle();
    EXPECT_EQ(drive_value("seqc_brake_lock_time"), 125000);
    // 12.5 ms is 125000 in drive units, 10000 per millisecond. The exact list also shows that the
    // set value is not read again after the write, just the internal one.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "seqc_brake_lock_time", 125000), line("oi:", "seqc_brake_lock_time")}));
    // The drive works in whole milliseconds.
    EXPECT_DOUBLE_EQ(dlg->in_lock->Value(), 12.5);
    EXPECT_DOUBLE_EQ(dlg->lab_ist_lock->Value(), 13.0);
}

TEST_F(AutoBremsTest, AutomaticBrakeTimeIsNeverWrittenEvenWhenSetAndInternalDisagree)
{
    // Set value 5 ms, internal 0: the hidden choice says inactive; nothing of it goes to the drive.
    open();
    // The disagreement is made in the window's own copy; the drive keeps its 50000.
    dlg->work[TAutoBremsDlg::v_auto].intern = 0;
    clear_wire();
    // An edit of another delay sends the window through a write, during which the automatic delay
    // could slip out too.
    type(dlg->in_unlock, "15");
    settle();
    // settle() returns at the first moment of rest, so more turns give a late write time to
    // appear.
    idle(20);
    EXPECT_EQ(drive_value("seqc_brake_unlock_time"), 150000);
    EXPECT_EQ(drive_value("seqc_auto_brake_time"), 50000);
    // The first seven characters are the command and the four-digit object number, so a write is
    // caught whatever its value.
    for (const QString& l : wire())
        EXPECT_FALSE(l.startsWith(line("ow:", "seqc_auto_brake_time").left(7))) << l.toStdString();
}

TEST_F(AutoBremsTest, CancelRestoresBothDelays)
{
    open();
    type(dlg->in_unlock, "15");
    settle();
    type(dlg->in_lock, "30");
    settle();
    // Both edits are already in the drive; clearing here leaves just the restore to compare, in
    // the order unlock, then lock. As the whole list must match, a write of the automatic delay
    // would fail here as well.
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("autobremse"));
    EXPECT_EQ(drive_value("seqc_brake_unlock_time"), 100000);
    EXPECT_EQ(drive_value("seqc_brake_lock_time"), 200000);
    EXPECT_EQ(wire(), with_read_back({line("ow:", "seqc_brake_unlock_time", 100000),
                                   line("ow:", "seqc_brake_lock_time", 200000)}));
}

TEST_F(AutoBremsTest, OkClosesWithoutTrafficAndKeepsTheWrites)
{
    open();
    type(dlg->in_unlock, "15");
    settle();
    // The 15 ms were written before this point, so an empty wire means that OK itself sends
    // nothing, and 150000 stays in the drive.
    clear_wire();
    dlg->OKBtn->click();
    ASSERT_TRUE(run_until_closed("autobremse"));
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_EQ(drive_value("seqc_brake_unlock_time"), 150000);
}

}  // namespace
}  // namespace tvx::test
