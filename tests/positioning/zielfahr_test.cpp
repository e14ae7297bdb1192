// The target-run panel against the emulated drive: set buttons, GO, homing, 16-set mode and
// the serial-only rule.
#include "positioning/zielfahr.h"

#include "comm/commproc.h"
#include "core/glob.h"
#include "emulator/drivemotion.h"
#include "positioning/positioningopeners.h"
#include "support/drivewindow.h"
#include "ui/input32.h"

#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Clicks the panel's buttons and compares the command words that reach the emulated drive's motion
// model. SetUp registers the openers before open() goes through the menu and takes the window from
// the task list. Values the window should find at its start are therefore set before open(), and
// settle() must run after a click before results are compared.
class ZielfahrTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the failure is checked
        // before the drive is used.
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        motion = drive.model<emu::DriveMotion>();
        ASSERT_TRUE(motion);
    }
    void open()
    {
        menu_zielfahr();
        dlg = qobject_cast<TZielFahrDlg*>(tasks.find(QStringLiteral("zielfahr")));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        // The rest condition can still hold from before a click, so the loop turns first to let
        // the click take effect.
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->requests_pending(); }));
    }

    QPointer<TZielFahrDlg> dlg;
    emu::DriveMotion* motion = nullptr;
};

TEST_F(ZielfahrTest, SetButtonStartsThatSetWithoutSelectingIt)
{
    set_drive("posi_bus0_pointer", 3);
    set_drive("rs232_kommando", 1);
    ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 12, 4 * 65536));
    open();
    clear_wire();
    dlg->but_set[12]->click();
    settle();
    // The set number sits in the high word and 33 in the low word: 12 * 65536 + 33 = 0x000C0021,
    // the value in the wire line below.
    EXPECT_EQ(motion->commands().back(), 12u * 65536 + 33);
    EXPECT_EQ(wire(), QStringList{QStringLiteral("ow:0F12:000C0021")}) ;
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 3);
    ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
    // Position 4 * 65536 was stored in set 12 alone, so arriving there shows that set 12 ran while
    // the pointer stayed at 3.
    EXPECT_EQ(drive_value("psel_x_act"), 4 * 65536);
}

TEST_F(ZielfahrTest, TwoQuickClicksStartTheSetShownLast)
{
    open();
    // No event loop runs between the two clicks, so the second replaces the first before a command
    // goes out.
    dlg->but_set[3]->click();
    dlg->but_set[7]->click();
    settle();
    const auto& c = motion->commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.back(), 7u * 65536 + 33);
    EXPECT_EQ(dlg->in_zielpos->Value(), 7);
}

TEST_F(ZielfahrTest, HomingWritesThirtyFour)
{
    open();
    dlg->but_reffahrt->click();
    settle();
    EXPECT_EQ(motion->commands(), std::vector<quint32>{34});
}

TEST_F(ZielfahrTest, SixteenSetModeDisablesTheUpperButtons)
{
    // Bit 15 is set before opening; the checks then sit on the boundary, with button 15 enabled
    // and 16 disabled.
    g.stat_conf2 = 0x8000;
    open();
    EXPECT_TRUE(dlg->but_set[15]->isEnabled());
    EXPECT_FALSE(dlg->but_set[16]->isEnabled());
    EXPECT_FALSE(dlg->but_set[63]->isEnabled());
    EXPECT_EQ(dlg->in_zielpos->MaxValue(), 15);
}

TEST_F(ZielfahrTest, NotOpenedWithoutTheSerialConnection)
{
    proc.Open(cm_no_connection, QString(), QString(), 9600);
    ASSERT_EQ(proc.get_com_mode(), cm_no_connection);
    // The box has to be announced before the menu call that raises it.
    boxes.expect(QStringLiteral("This function needs serial communication!"));
    menu_zielfahr();
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("zielfahr")));
}

}  // namespace
}  // namespace tvx::test
