// The controller-enable window against the emulated drive: the entry index as the drive value,
// bus systems without texts, a value without an entry, the open list, Cancel and OK.
#include "ui/listcombobox.h"
#include "setup/rgfreidlg.h"
#include "ui/setupwindow_testkit.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPointer>

namespace tvx::test {
namespace {

// Checks how a combo box whose entry index is the drive value keeps in step with an emulated
// drive. A test sets the drive value, calls open(), changes the selection and lets settle() run
// the program until at_rest() finds no work left. Results are read from the drive value and from
// the recorded wire traffic, which clear_wire() empties when only later requests count.
class RgFreiTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("commh_ctrlenab_log", 1);
    }
    void open()
    {
        ASSERT_TRUE(menu_rglogdlg());
        dlg = qobject_cast<TRgFreiDlg*>(tasks.find("rglogdlg"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest()
    {
        // Being in prog_update is not enough: a counted step, an unsent change or a pending
        // re-read would still cause traffic. A closed window leaves dlg null and never counts as
        // at rest.
        return dlg && dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->rg_freigabe->is_changed() &&
               !dlg->reread_pending[0];
    }
    void settle()
    {
        // Lets the program run a little first, so that a change made just before is not mistaken
        // for rest.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    QStringList entries() const
    {
        QStringList l;
        for (int i = 0; i < dlg->rg_freigabe->count(); ++i)
            l << dlg->rg_freigabe->itemText(i);
        return l;
    }

    QPointer<TRgFreiDlg> dlg;
};

TEST_F(RgFreiTest, ShowsTheChoiceOfTheDrive)
{
    open();
    EXPECT_EQ(wire(), QStringList{line("or:", "commh_ctrlenab_log")});
    EXPECT_EQ(dlg->windowTitle(), "Controller enable logic");
    EXPECT_EQ(dlg->Label1->text(), "Controller enabled");
    EXPECT_EQ(dlg->rg_freigabe->currentIndex(), 1);
    EXPECT_EQ(entries(), (QStringList{"via digital input (Dln9)", "via Dln9 and serial interface (RS 232)",
                                      "via Dln9 and CAN-bus"}));
    EXPECT_EQ(dlg->help_topic(), 5);
}

TEST_F(RgFreiTest, FurtherBusSystemsAreNamedByTheirIndex)
{
    // Index 4 needs five entries: the three with texts at 0 to 2, then Bussystem3 and Bussystem4.
    // After the reset with 5, exactly one more follows and none appears twice.
    set_drive("commh_ctrlenab_log", 4);
    open();
    EXPECT_EQ(entries().mid(3), (QStringList{"Bussystem3", "Bussystem4"}));
    EXPECT_EQ(dlg->rg_freigabe->currentIndex(), 4);
    set_drive("commh_ctrlenab_log", 5);
    dlg->reset();
    settle();
    EXPECT_EQ(entries().mid(3), (QStringList{"Bussystem3", "Bussystem4", "Bussystem5"}));
    EXPECT_EQ(dlg->rg_freigabe->currentIndex(), 5);
}

TEST_F(RgFreiTest, AValueWithoutEntryShowsNoneAndWritesNothing)
{
    set_drive("commh_ctrlenab_log", 7);
    open();
    EXPECT_EQ(dlg->rg_freigabe->currentIndex(), -1);
    clear_wire();
    // Gives the window time to send something, so the empty wire shows that the -1 is not written
    // as a choice.
    idle(20);
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(RgFreiTest, AChoiceIsWrittenWhenTheListHasClosed)
{
    open();
    // The list can only become visible when its window is shown.
    dlg->show();
    clear_wire();
    dlg->rg_freigabe->showPopup();
    ASSERT_TRUE(dlg->rg_freigabe->view()->isVisible());
    // Changes the selection while the list is still open; the write must wait for hidePopup().
    dlg->rg_freigabe->setCurrentIndex(2);
    idle(10);
    EXPECT_TRUE(wire().isEmpty());
    dlg->rg_freigabe->hidePopup();
    settle();
    EXPECT_EQ(drive_value("commh_ctrlenab_log"), 2);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "commh_ctrlenab_log", 2), line("or:", "commh_ctrlenab_log")}));
}

TEST_F(RgFreiTest, CancelWritesTheOpeningValueBack)
{
    open();
    // Has to reach the drive first, otherwise the 1 found after Cancel would prove nothing.
    dlg->rg_freigabe->setCurrentIndex(0);
    settle();
    EXPECT_EQ(drive_value("commh_ctrlenab_log"), 0);
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("rglogdlg"));
    EXPECT_EQ(drive_value("commh_ctrlenab_log"), 1);
}

TEST_F(RgFreiTest, OkAfterAChoiceKeepsItAndWritesNothingElse)
{
    open();
    dlg->rg_freigabe->setCurrentIndex(2);
    // Clicked without settle(), so the choice may still be unsent; closing must not lose it.
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("rglogdlg"));
    EXPECT_EQ(drive_value("commh_ctrlenab_log"), 2);
    // A read as the last request means that no write came after the choice was read back.
    EXPECT_EQ(wire().last(), line("or:", "commh_ctrlenab_log"));
}

}  // namespace
}  // namespace tvx::test
