// The safety window against the emulated drive: the first read, the decelerations, the switch-
// off delay and the speed limit in display units, their ranges from the object limits and the
// program's input limits, OK confirming bit 13 only for values the drive took, Cancel, the
// digital stop input that only feature 10 has, and the buttons.
#include "core/phys_units_neu.h"
#include "emulator/writedeviation.h"
#include "io/securitydlg.h"
#include "ui/inbox.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

// Drives the window through typed text and mouse clicks and judges it by the objects the emulated
// drive then holds and by the order of lines on the wire. SetUp stores known raw values before a
// test opens the window, because opening triggers the first read. A typical test opens, clears the
// wire log so that the first read does not count, types, settles and then clicks OK or Cancel. Raw
// values scale by 256 per rpm/s, 4096 per rpm, 65536 per revolution and 10000 per millisecond.
class SecurityTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        set_drive("ssel_enab_off_ramp_dec", 2560000);    // 10000 rpm/s
        set_drive("ssel_lim_sw_ramp_dec", 1280000);      // 5000 rpm/s
        set_drive("pos_din_halt_acc", 640000);           // 2500 rpm/s
        set_drive("spdc_ramp_brake_max_time_par", 100000);  // 10 ms
        set_drive("spdc_n_ref_lim_pos", 12288000);       // 3000 rpm
        set_drive("ipo_sw_lim_neg", -655360);            // -10 revolutions
        set_drive("ipo_sw_lim_pos", 1327104);            // 20.25 revolutions
        // Bits 0 and 2 are set and bit 13 is clear, so a confirmation shows as 0x2005 and a lost
        // neighbouring bit would show too.
        set_drive("srvc_commiss_state", 0x5);
        g.phys_units_neu->set_input_max_n(6000);
        with_stop_input(true);
    }
    void TearDown() override
    {
        // The doubles hold references to locals of the test that registered them, so they must not
        // stay registered for a later test.
        for (const QString& t : m_doubles)
            openers().remove(t);
        SetupWindowTest::TearDown();
    }

    // Feature 10 (edition 1 with bit 0 of the feature word), or edition 3 without it.
    void with_stop_input(bool on)
    {
        g.device_support->set_platform(on ? 1 : 3);
        g.device_support->set_support_word(0, on ? 1 : 0);
    }

    // Flag 0 gives the full window and 1 the reduced one. Limits, features and drive values meant
    // for the first read must be set before this call, which returns after that read has settled.
    void open(int flag = 0)
    {
        ASSERT_TRUE(menu_securitydlg(flag));
        dlg = qobject_cast<TForm_Security*>(tasks.find("Securitydlg"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle() { SetupWindowTest::settle(*dlg); }

    // Becomes null by itself when the window is destroyed; a further open() points it at the new
    // window.
    QPointer<TForm_Security> dlg;
    QStringList m_doubles;
};

TEST_F(SecurityTest, FirstReadInItsOrderAndTheValuesInDisplayUnits)
{
    open();
    QStringList first;
    for (const char* o : {"ssel_enab_off_ramp_dec", "ssel_lim_sw_ramp_dec", "spdc_n_ref_lim_pos", "ipo_sw_lim_neg",
                          "ipo_sw_lim_pos", "pos_din_halt_acc", "spdc_ramp_brake_max_time_par"})
        first << line("or:", o);
    // The whole log is compared, so an additional read would fail here. The word
    // srvc_commiss_state is absent because it is read only on OK.
    EXPECT_EQ(wire(), first);
    EXPECT_EQ(dlg->windowTitle(), "Safety parameters");
    EXPECT_EQ(dlg->in_quickstop->i64_value(), 2560000);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_quickstop->Value()), 10000.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_endsch->Value()), 5000.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_stop->Value()), 2500.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_switchoff->Value()), 10.0);
    EXPECT_DOUBLE_EQ(dlg->in_limspeed_pos->Value(), 3000.0);
    EXPECT_TRUE(dlg->in_stop->isEnabled());
    // Always three decimals, whatever the position unit shows.
    const QString unit = g.phys_units_neu->get_unit_string(quantity_x);
    // One arg() call fills both %1 markers with the unit. The numbers are -655360 / 65536 = -10
    // and 1327104 / 65536 = 20.25.
    EXPECT_EQ(dlg->lab_limpos->text(), QStringLiteral("-10.000 %1 ... 20.250 %1").arg(unit));
    EXPECT_EQ(dlg->in_quickstop->PostString(), " " + g.phys_units_neu->get_unit_string(quantity_a));
    EXPECT_EQ(dlg->in_switchoff->PostString(), " ms");
}

TEST_F(SecurityTest, DecelerationRangeEndsAtTheInputLimitOrTheObjectLimit)
{
    // Input limit 50000 rpm/s, below the object's 100000.
    g.phys_units_neu->set_input_max_a_raw(12800000);
    open();
    // The smaller limit wins: 50000 rpm/s * 256 = 12800000, against 25600000 from the object.
    EXPECT_EQ(dlg->in_quickstop->int_max(), 12800000);
    EXPECT_EQ(dlg->in_quickstop->int_min(), 0);
    // Input limit above the object's limit.
    g.phys_units_neu->set_input_max_a_raw(30000000);
    // The window is already open, so the task is reset to make it work out its ranges again with
    // the new input limit.
    tasks.reset_task("Securitydlg");
    settle();
    EXPECT_EQ(dlg->in_quickstop->int_max(), 25600000);
    EXPECT_EQ(dlg->in_switchoff->int_max(), 100000000);
    // The speed limit ends at the speed input limit.
    g.phys_units_neu->set_input_max_n(2000);
    tasks.reset_task("Securitydlg");
    settle();
    EXPECT_DOUBLE_EQ(dlg->in_limspeed_pos->MaxValue(), 2000.0);
    EXPECT_DOUBLE_EQ(dlg->in_limspeed_pos->MinValue(), 0.0) << "a speed limit is no negative speed";
}

TEST_F(SecurityTest, ValueTypedThenOkAtOnceIsWrittenReadBackThenConfirmed)
{
    open();
    clear_wire();
    type(dlg->in_quickstop, "5000");
    // No settle() comes between typing and the click, so OK itself has to get the pending text to
    // the drive first.
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    EXPECT_EQ(drive_value("ssel_enab_off_ramp_dec"), 1280000);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x2005);
    // The value is written and read back before the word is touched. The word is then read afresh
    // and only bit 13 added: 0x5 | 0x2000 = 0x2005.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "ssel_enab_off_ramp_dec", 1280000), line("or:", "ssel_enab_off_ramp_dec"),
                                   line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x2005)}));
}

TEST_F(SecurityTest, OkWithTheBitAlreadySetWritesTheWordUnchanged)
{
    set_drive("srvc_commiss_state", 0x2001);
    open();
    clear_wire();
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    // No value was edited, so no parameter is written. The word still goes out, since 0x2001 |
    // 0x2000 is 0x2001 again.
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x2001)}));
}

TEST_F(SecurityTest, ARefusedValueIsShownAndOkDoesNotConfirmIt)
{
    open();
    drive.set_error_answer(QStringLiteral("ssel_lim_sw_ramp_dec"), emu::rc_too_big, 1);
    type(dlg->in_endsch, "6000");
    settle();
    // The drive kept its value, and the window shows it.
    EXPECT_EQ(drive_value("ssel_lim_sw_ramp_dec"), 1280000);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_endsch->Value()), 5000.0);
    while (comm_error.messages_pending())
        comm_error.get_first_message();
    // The error messages have been drained by now, so the refusal is remembered by the field and
    // not by the message queue.
    EXPECT_TRUE(dlg->in_endsch->refused());
    // OK names the value and confirms nothing, as often as it is pressed while the refusal
    // stands.
    for (int press = 0; press < 2; ++press) {
        boxes.expect("The step is not confirmed.\nNot taken by the drive:\nLimit switch");
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        // The window has to stay open here, so the test waits a fixed time instead of waiting for
        // it to close.
        idle(40);
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(drive_value("srvc_commiss_state"), 0x5);
        ASSERT_TRUE(tasks.find("Securitydlg"));
    }
    // A value the drive takes ends the refusal: OK confirms.
    type(dlg->in_endsch, "4000");
    settle();
    EXPECT_FALSE(dlg->in_endsch->refused());
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x2005);
}

TEST_F(SecurityTest, ALimitedValueLeavesTheBitClearWithAMessage)
{
    open();
    // The drive reports no error but stores 8192000, which is 2000 rpm, in place of the typed 2500
    // rpm (10240000). Only the read back reveals the difference.
    drive.model<emu::WriteDeviation>()->keep_instead(QStringLiteral("spdc_n_ref_lim_pos"), 8192000);
    type(dlg->in_limspeed_pos, "2500");
    settle();
    EXPECT_DOUBLE_EQ(dlg->in_limspeed_pos->Value(), 2000.0);
    boxes.expect("Speed limit");
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    idle(40);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x5);
    EXPECT_TRUE(tasks.find("Securitydlg"));
}

TEST_F(SecurityTest, SpeedLimitGoesToTheDriveRoundedAndResetsThePositionWindows)
{
    open();
    clear_wire();
    glob_env->resets.clear();
    type(dlg->in_limspeed_pos, "1234.5");
    settle();
    // 1234.5 rpm * 4096 = 5056512.
    EXPECT_EQ(drive_value("spdc_n_ref_lim_pos"), 5056512);
    EXPECT_EQ(glob_env->resets, (QStringList{"position", "refpos"}));
    // The switch-off delay in tenths of a millisecond.
    type(dlg->in_switchoff, "2.5");
    settle();
    // 2.5 ms * 10000 = 25000.
    EXPECT_EQ(drive_value("spdc_ramp_brake_max_time_par"), 25000);
}

TEST_F(SecurityTest, CancelRestoresEveryValueInItsOrder)
{
    open();
    type(dlg->in_quickstop, "4000");
    settle();
    type(dlg->in_stop, "1000");
    settle();
    type(dlg->in_switchoff, "20");
    settle();
    clear_wire();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    // Three values were edited but five are written back, in the order of the first read and not
    // of the edits. The two position limits are missing because the window only displays them.
    EXPECT_EQ(wire(), with_read_back({line("ow:", "ssel_enab_off_ramp_dec", 2560000),
                                      line("ow:", "ssel_lim_sw_ramp_dec", 1280000),
                                      line("ow:", "spdc_n_ref_lim_pos", 12288000), line("ow:", "pos_din_halt_acc", 640000),
                                      line("ow:", "spdc_ramp_brake_max_time_par", 100000)}));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x5);
}

TEST_F(SecurityTest, WithoutFeature10TheStopInputTakesNoPart)
{
    with_stop_input(false);
    open();
    EXPECT_FALSE(dlg->in_stop->isEnabled());
    // The drive holds 640000 for this object, so a different value in the field shows that it was
    // not read.
    EXPECT_NE(dlg->in_stop->i64_value(), 640000);
    type(dlg->in_quickstop, "4000");
    settle();
    clear_wire();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    // The four are quick stop, limit switch, speed limit and switch-off delay, although only the
    // first was edited.
    EXPECT_EQ(wire().size(), 8) << "four writes back, each read back";
    // Only the first seven characters are compared, so the check does not depend on a complete
    // line with its value.
    for (const QString& l : wire())
        EXPECT_FALSE(l.startsWith(line("ow:", "pos_din_halt_acc").left(7))) << l.toStdString();
}

TEST_F(SecurityTest, ButtonsAndTheReducedWindow)
{
    // The existing openers are removed first so that the doubles take their place. The names are
    // noted for TearDown.
    for (const char* t : {"modat", "pos_control"})
        openers().remove(QLatin1String(t)), m_doubles << QLatin1String(t);
    QStringList opened;
    // The comma expression records the call and then returns true to the caller as success.
    openers().add_function<int>("test", "modat", [&](int a) { return opened << QStringLiteral("modat %1").arg(a), true; });
    openers().add_function<>("test", "pos_control", [&] { return opened << "pos_control", true; });
    open();
    QTest::mouseClick(dlg->but_momgrenz, Qt::LeftButton);
    QTest::mouseClick(dlg->but_limpos, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{"modat 0", "pos_control"}));
    // Nothing was edited, so no restore message is expected before this Cancel.
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("Securitydlg"));
    open(1);
    // isHidden() reports whether the group itself was hidden, independent of whether its parent is
    // on screen.
    EXPECT_TRUE(dlg->gb_momgrenz->isHidden());
    EXPECT_TRUE(dlg->gb_limpos->isHidden());
    EXPECT_FALSE(dlg->gb_limspeed->isHidden());
}

}  // namespace
}  // namespace tvx::test
