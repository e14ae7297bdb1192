// The speed-controller window beyond the setup-window engine: PI or P controller by the
// internal time constant, how an entered time constant is taken in each kind, the gain held at
// the drive's upper limit, the filter held in its range, the fresh time limits after a gain
// write and what that does to an entry in the time field.
#include "setup/drehzregdlg.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QPointer>

namespace tvx::test {
namespace {

class DrehzRegTest : public SetupWindowTest {
protected:
    void open()
    {
        ASSERT_TRUE(menu_drehdlg(0));
        dlg = qobject_cast<TDrehzRegDlg*>(tasks.find("drehdlg"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest() const
    {
        return dlg->get_state() == prog_update && dlg->what_ctr == 0 &&
               std::none_of(dlg->reread_pending.begin(), dlg->reread_pending.end(), [](bool p) { return p; });
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    static bool shown(const QWidget* w) { return !w->isHidden(); }
    // The drive's time constant: set and internal value.
    void put_time(qint32 set, qint32 internal)
    {
        set_drive("spdc_ctrl_time", set);
        drive.set_intern_value("spdc_ctrl_time", internal);
    }

    QPointer<TDrehzRegDlg> dlg;
};

TEST_F(DrehzRegTest, ShowsItsThreeValuesWithTheirInternalValues)
{
    set_drive("spdc_ctrl_gain", 0x28000);  // 2.5
    drive.set_intern_value("spdc_ctrl_gain", 0x28000);
    put_time(25000, 25000);                  // 2.5 ms
    set_drive("ssel_time_c_n_act_filter", 6000);  // 0.6 ms
    drive.set_intern_value("ssel_time_c_n_act_filter", 6000);
    open();
    EXPECT_EQ(dlg->windowTitle(), "Speed controller");
    EXPECT_EQ(dlg->lab_filter->text(), "Actual speed filter:");
    EXPECT_EQ(dlg->in_drehver->text(), "2.50");
    EXPECT_DOUBLE_EQ(dlg->in_drehzeit->Value(), 2.5);
    EXPECT_DOUBLE_EQ(dlg->in_drehfilter->Value(), 0.6);
    EXPECT_EQ(dlg->Lab_ist_drehver->text(), " 2.50 ");
    EXPECT_EQ(dlg->Lab_ist_drehzeitkonstante->text(), " 2.50 ms");
    EXPECT_EQ(dlg->Lab_ist_drehfilter->text(), " 0.6 ms");
    EXPECT_TRUE(dlg->pi_controller());
    EXPECT_EQ(dlg->help_topic(), 32);
}

TEST_F(DrehzRegTest, ControllerKindFollowsTheInternalTimeConstant)
{
    struct Case {
        qint32 set, internal;
        bool pi, visible, warning;
    };
    const Case cases[] = {
        {25000, 25000, true, true, false},
        {25000, 0, false, true, true},
        {0, 0, false, false, false},  // integral part off: the field is hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        put_time(c.set, c.internal);
        open();
        EXPECT_EQ(dlg->pi_controller(), c.pi);
        EXPECT_EQ(shown(dlg->in_drehzeit), c.visible);
        EXPECT_EQ(shown(dlg->lab_zeitconst), c.visible);
        EXPECT_EQ(shown(dlg->pan_green_zeitkonstante), c.visible);
        EXPECT_EQ(shown(dlg->Lab_Warnung), c.warning);
        EXPECT_EQ(dlg->Lab_ist_drehzeitkonstante->font_colour(), c.warning ? QColor(Qt::red) : QColor(Qt::black));
        dlg->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("drehdlg"));
    }
}

TEST_F(DrehzRegTest, GainAboveTheDrivesLimitIsWrittenAsTheLimit)
{
    open();
    boxes.expect("not in range", mr_ok);
    type(dlg->in_drehver, "5000");
    settle();
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), 65536000);
}

TEST_F(DrehzRegTest, PControllerKeepsItsTimeConstantForAnEntryOutsideTheDrivesLimits)
{
    put_time(25000, 0);
    open();
    ASSERT_FALSE(dlg->pi_controller());
    // The drive's limits changed since the field took its range.
    g.set_borderlimits_lw("spdc_ctrl_time", 20000, false);
    g.set_borderlimits_lw("spdc_ctrl_time", 40000, true);
    type(dlg->in_drehzeit, "5");
    settle();
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 25000) << "the previous set value is written again";
    type(dlg->in_drehzeit, "3");
    settle();
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 30000) << "inside the limits the entry is taken";
}

TEST_F(DrehzRegTest, PiControllerHoldsTheTimeConstantAtTheDrivesUpperLimit)
{
    put_time(25000, 25000);
    open();
    g.set_borderlimits_lw("spdc_ctrl_time", 40000, true);
    type(dlg->in_drehzeit, "5");
    settle();
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 40000);
}

TEST_F(DrehzRegTest, FilterTimeIsWrittenInDriveUnits)
{
    open();
    type(dlg->in_drehfilter, "1.2");
    settle();
    EXPECT_EQ(drive_value("ssel_time_c_n_act_filter"), 12000);
    EXPECT_EQ(wire().mid(wire().size() - 2),
              (QStringList{line("ow:", "ssel_time_c_n_act_filter", 12000), line("oi:", "ssel_time_c_n_act_filter")}));
}

TEST_F(DrehzRegTest, GainWriteReadsFreshTimeLimitsAndDropsAnEntryMadeMeanwhile)
{
    put_time(250000, 250000);
    open();
    clear_wire();
    // Gain 10: the drive's lower limit of the time constant becomes 0.5 ms.
    type(dlg->in_drehver, "10");
    // The gain is being written; the user types a time constant meanwhile.
    ASSERT_TRUE(run_until([&] { return wire().size() == 1; }));
    type(dlg->in_drehzeit, "7");
    settle();
    EXPECT_EQ(wire().mid(0, 3), (QStringList{line("ow:", "spdc_ctrl_gain", 0xA0000), line("on:", "spdc_ctrl_time"),
                                             line("ox:", "spdc_ctrl_time")}));
    EXPECT_FALSE(wire().contains(line("ow:", "spdc_ctrl_time", 70000)));
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 250000);
    EXPECT_DOUBLE_EQ(dlg->in_drehzeit->MinValue(), 0.5);
    EXPECT_DOUBLE_EQ(dlg->in_drehzeit->Value(), 25.0) << "the field shows the drive's value again";
}

TEST_F(DrehzRegTest, AnUntouchedTimeConstantOutsideTheRangeAGainWriteMovedIsShownAndNotWritten)
{
    put_time(100000, 100000);  // 10 ms
    open();
    // Gain 500: the drive's lower limit of the time constant becomes 25 ms.
    type(dlg->in_drehver, "500");
    settle();
    ASSERT_DOUBLE_EQ(dlg->in_drehzeit->MinValue(), 25.0);
    EXPECT_DOUBLE_EQ(dlg->in_drehzeit->Value(), 10.0);
    // The user comes to the time constant by Tab and presses Return and Tab there.
    dlg->show();
    QApplication::setActiveWindow(dlg);
    for (int i = 0; i < 20 && QApplication::focusWidget() != dlg->in_drehzeit; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.data(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dlg->in_drehzeit);
    clear_wire();
    QTest::keyClick(dlg->in_drehzeit, Qt::Key_Return);
    settle();
    QTest::keyClick(dlg->in_drehzeit, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown_texts().join(" | ").toStdString();
    EXPECT_EQ(wire().filter("ow:"), QStringList());
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 100000);
    EXPECT_DOUBLE_EQ(dlg->in_drehzeit->Value(), 10.0) << "shown as the drive holds it";
    // Changed by the user, it is written.
    type(dlg->in_drehzeit, "30");
    settle();
    EXPECT_EQ(drive_value("spdc_ctrl_time"), 300000);
}

}  // namespace
}  // namespace tvx::test
