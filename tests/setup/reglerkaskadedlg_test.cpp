// The controller-cascade window: the labels of each operating mode, the blocks opening their
// windows, the diagram scaling with the window, and the window's life without drive traffic.
#include "setup/reglerkaskadedlg.h"
#include "ui/blockpicture.h"
#include "setup/setupopeners.h"
#include "ui/openers.h"
#include "ui/setupwindow_testkit.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace tvx::test {
namespace {

// Runs the cascade window in the program's task list and checks its widgets against the operating
// mode, which a test stores in g before it calls open(). A mode stored while the window is open is
// taken over by reset(). open() waits until the window reaches prog_update and leaves dlg pointing
// at it. Clicks on the blocks go through the opener registry, where a test puts either recording
// doubles, whose calls land in opened, or the real setup openers. TearDown takes the doubles out
// again.
class KaskadeTest : public SetupWindowTest {
protected:
    void TearDown() override
    {
        // The doubles capture this fixture, so none may stay registered once it is gone.
        for (const QString& t : m_doubles)
            openers().remove(t);
        SetupWindowTest::TearDown();
    }
    // The ASSERTs end only this helper, not the test that called it: after a failure here the test
    // goes on, possibly with a null dlg.
    void open()
    {
        ASSERT_TRUE(menu_reglerkaskade());
        dlg = qobject_cast<TForm_Reglerkaskade*>(tasks.find("reglerkaskade"));
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
    }
    // Replaces whatever opener the task has with one that only notes the call. The signature must
    // fit the way the block calls it: with_int records task and argument, as in "soll 1", without
    // it just the task name.
    void record_opener(const QString& task, bool with_int)
    {
        openers().remove(task);
        m_doubles << task;
        if (with_int)
            openers().add_function<int>(QStringLiteral("test"), task, [this, task](int a) {
                opened << task + QLatin1Char(' ') + QString::number(a);
                return true;
            });
        else
            openers().add_function<>(QStringLiteral("test"), task, [this, task] {
                opened << task;
                return true;
            });
    }
    // Asks for the widget's own hidden flag. isVisible() would also be false for a shown label
    // whose window is not on the screen.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    // Turns null by itself when the window is destroyed.
    QPointer<TForm_Reglerkaskade> dlg;
    QStringList opened;
    QStringList m_doubles;
};

TEST_F(KaskadeTest, LabelsFollowTheOperatingMode)
{
    struct Case {
        std::uint8_t mode;
        QString panel;
        bool position, limited, torque, speed;
    };
    // Mode 3 stands for a value without a drawing of its own: it must look exactly like
    // opmode_none.
    const Case cases[] = {
        {TGlob::opmode_torque, "Operating mode: torque control", false, false, true, true},
        {TGlob::opmode_speed, "Operating mode: speed control", false, true, false, true},
        {TGlob::opmode_position, "Operating mode: positioning", true, true, false, true},
        {TGlob::opmode_none, "Operating mode: --", false, false, false, false},
        {3, "Operating mode: --", false, false, false, false},
    };
    for (const Case& c : cases) {
        g.set_opmode(c.mode);
        open();
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(dlg->Pan_betriebsart->text(), c.panel);
        for (QWidget* w : {static_cast<QWidget*>(dlg->Lab_xsoll), static_cast<QWidget*>(dlg->Lab_xist),
                           static_cast<QWidget*>(dlg->Lab_minuslage)})
            EXPECT_EQ(shown(w), c.position) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(dlg->Lab_nsoll), static_cast<QWidget*>(dlg->but_drehgrenz),
                           static_cast<QWidget*>(dlg->lab_drehgrenz), static_cast<QWidget*>(dlg->Lab_msollmin),
                           static_cast<QWidget*>(dlg->Lab_msollmax)})
            EXPECT_EQ(shown(w), c.limited) << w->objectName().toStdString();
        for (QWidget* w : {dlg->Lab_ngrenz, dlg->Lab_msoll, dlg->lab_mgrenz})
            EXPECT_EQ(shown(w), c.torque) << w->objectName().toStdString();
        for (QWidget* w : {dlg->Lab_nist, dlg->Lab_minusdreh})
            EXPECT_EQ(shown(w), c.speed) << w->objectName().toStdString();
        // Torque control feeds the torque limitation from below: its label stands above it.
        EXPECT_EQ(dlg->lab_momgrenz->y() < dlg->but_momgrenz->y(), c.mode == TGlob::opmode_torque);
        // The next round needs a new window that draws for its own mode. While this one is open,
        // the menu call returns false and open() would fail.
        dlg->OKBtnClick();
        ASSERT_TRUE(run_until_closed("reglerkaskade"));
    }
    // Checked after the loop, so it covers opening and closing in all five cases.
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(KaskadeTest, CaptionsAndHintsOfTheBlocks)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), "Controller cascade");
    EXPECT_EQ(dlg->but_sollwerte->text(), "Setpoint selector");
    EXPECT_EQ(dlg->but_istwerte->text(), "Actual-value selector");
    EXPECT_EQ(dlg->but_inkrementalgeb->text(), "Incremental encoder emulation");
    EXPECT_EQ(dlg->but_dreh->toolTip(), "Speed controller");
    EXPECT_EQ(dlg->but_momgrenz->toolTip(), "Torque limitation");
    EXPECT_EQ(dlg->lab_dreh->text(), "Speed controller");
    EXPECT_EQ(dlg->lab_strom->text(), "Current controller");
    for (QToolButton* b : dlg->blocks())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(KaskadeTest, EachBlockOpensItsWindow)
{
    record_opener("soll", true);
    record_opener("lagereg", true);
    record_opener("Securitydlg", true);
    record_opener("drehdlg", true);
    record_opener("stromreg", true);
    record_opener("modat", true);
    record_opener("winkldlg", true);
    record_opener("istselekt", false);
    record_opener("sync_incremental", false);
    // Positioning is one of the two modes that show but_drehgrenz, which is among the blocks
    // clicked below.
    g.set_opmode(TGlob::opmode_position);
    open();
    // Setpoint selector and torque limitation both open "soll" with 1, the other blocks with an
    // argument pass 0. The last two call openers without an argument.
    const std::pair<QToolButton*, QString> cases[] = {
        {dlg->but_sollwerte, "soll 1"},   {dlg->but_lage, "lagereg 0"},         {dlg->but_drehgrenz, "Securitydlg 0"},
        {dlg->but_dreh, "drehdlg 0"},     {dlg->but_momgrenz, "soll 1"},        {dlg->but_strom, "stromreg 0"},
        {dlg->but_motor, "modat 0"},      {dlg->but_winkelgeb, "winkldlg 0"},   {dlg->but_istwerte, "istselekt"},
        {dlg->but_inkrementalgeb, "sync_incremental"},
    };
    for (const auto& [button, expected] : cases) {
        // Emptied before each click, so the comparison fails on a missing call, a second call or a
        // wrong argument alike.
        opened.clear();
        button->click();
        EXPECT_EQ(opened, QStringList{expected}) << button->objectName().toStdString();
    }
}

TEST_F(KaskadeTest, ThePwmBlockOnlySaysItIsNotAvailable)
{
    open();
    // The expected box has to be announced before the click that raises it; all_consumed() then
    // proves that it really came.
    boxes.expect("Sorry: This function is not available yet!");
    dlg->but_pwm->click();
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(KaskadeTest, TheRealWindowsOfThisFolderOpen)
{
    // No doubles here: the clicks must find the registered openers and leave a real window in the
    // task list.
    register_setup_openers();
    open();
    dlg->but_istwerte->click();
    EXPECT_TRUE(tasks.find("istselekt"));
    dlg->but_dreh->click();
    EXPECT_TRUE(tasks.find("drehdlg"));
}

TEST_F(KaskadeTest, TheDiagramScalesWithTheWindow)
{
    g.set_opmode(TGlob::opmode_speed);
    open();
    // Sets a known base size first. Going from 675 x 385 to 1350 x 770 is exactly a factor of 2 in
    // both directions, so positions and sizes can be compared without rounding.
    dlg->Image1->resize(675, 385);
    const QRect small = dlg->but_dreh->geometry();
    const QPoint sum = dlg->P_sum_dreh2->pos();
    dlg->Image1->resize(1350, 770);
    EXPECT_EQ(dlg->but_dreh->geometry(), QRect(small.x() * 2, small.y() * 2, small.width() * 2, small.height() * 2));
    EXPECT_EQ(dlg->P_sum_dreh2->pos(), sum * 2);
    const int before = dlg->Image1->paint_count();
    // grab() renders the widget at once, even when it is not on the screen, so the paint counter
    // must have risen by the next line.
    dlg->Image1->grab();
    EXPECT_GT(dlg->Image1->paint_count(), before);
}

TEST_F(KaskadeTest, ASecondOpeningBringsTheOpenWindowForward)
{
    open();
    // False means that no new window was made; the task still belongs to the first one.
    EXPECT_FALSE(menu_reglerkaskade());
    EXPECT_EQ(tasks.find("reglerkaskade"), dlg.data());
}

TEST_F(KaskadeTest, AResetDrawsForTheModeStoredThen)
{
    g.set_opmode(TGlob::opmode_speed);
    open();
    // Stored while the window still shows speed control, so the two differ until the reset.
    g.set_opmode(TGlob::opmode_torque);
    dlg->reset();
    // The blocks are locked from the reset until prog_update is reached again, so this must be
    // checked before the wait.
    EXPECT_FALSE(dlg->but_dreh->isEnabled());
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
    EXPECT_EQ(dlg->shown_mode(), TGlob::opmode_torque);
    // Lab_msoll is hidden in speed control, so seeing it proves that the labels were redrawn and
    // not just the mode number stored.
    EXPECT_TRUE(shown(dlg->Lab_msoll));
    EXPECT_TRUE(dlg->but_dreh->isEnabled());
}

}  // namespace
}  // namespace tvx::test
