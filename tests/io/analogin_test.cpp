// The analog-inputs window against the emulated drive: the first read in its order under
// exclusive mode, gains, offsets and safe-zero thresholds in display units going to the drive
// in drive units, the internal values, the arrows of the setpoint selectors, OK right after
// typing, Cancel.
#include "core/phys_units_neu.h"
#include "io/analogin.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/updatecontrols.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace tvx::test {
namespace {

// Indexed [kind][channel]. The rows must stay in the order of the window's kind constants, because
// the typing test looks up the object by c.kind, and the first-read and Cancel tests derive their
// expected order from the rows.
const char* const k_objects[4][2] = {{"ssel_ain0_i_per_volt", "ssel_ain1_i_per_volt"},
                                     {"ssel_ain0_n_per_volt", "ssel_ain1_n_per_volt"},
                                     {"ioh_ain0_offs", "ioh_ain1_offs"},
                                     {"ioh_ain0_safezero", "ioh_ain1_safezero"}};

// Starts every test from the same known drive values, in which two stored gains differ from the
// internal ones, so a test can tell which of the two a field shows.
class AnalogInTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here before g and the drive are used.
        if (HasFatalFailure())
            return;
        g.phys_units_neu->set_drehmoment_nm(false);
        set_drive("ssel_ain0_i_per_volt", 92682);    // 10.00 A at +10 V (65536 * sqrt 2)
        set_drive("ssel_ain1_i_per_volt", 46341);    // 5.00 A
        // Speed gains are rpm at +10 V times 4096 / 10: 3000 * 409.6 = 1228800.
        set_drive("ssel_ain0_n_per_volt", 1228800);  // 3000 rpm at +10 V
        set_drive("ssel_ain1_n_per_volt", 409600);   // 1000 rpm
        // Voltages count 65536 to the volt: 0.1 * 65536 = 6553.6, stored as 6554.
        set_drive("ioh_ain0_offs", 6554);            // 0.10 V
        set_drive("ioh_ain1_offs", -6554);
        set_drive("ioh_ain0_safezero", 32768);       // 0.50 V
        set_drive("ioh_ain1_safezero", 0);
        for (const char* s : {"currc_sel_i_switch", "currc_sel_i_lim_switch", "spdc_sel_n_switch", "spdc_sel_h_n_switch"})
            set_drive(QLatin1String(s), 0);
        // The drive still works with other gains than those stored (internal values).
        ASSERT_TRUE(drive.set_intern_value("ssel_ain0_i_per_volt", 131072));  // 14.14 A
        // 819200 * 10 / 4096 = 2000 rpm, twice the stored 1000 rpm.
        ASSERT_TRUE(drive.set_intern_value("ssel_ain1_n_per_volt", 819200));   // 2000 rpm
        clear_wire();
    }
    void open(int channel = 0)
    {
        menu_analogIN(channel);
        // qobject_cast passes a null pointer through, so the assertion below catches both a
        // missing task and one of another class.
        dlg = qobject_cast<TForm_ANIN*>(tasks.find("analogIN"));
        ASSERT_TRUE(dlg);
        settle(*dlg);
    }
    // Becomes null when the window is destroyed, which matters in tests that close it.
    QPointer<TForm_ANIN> dlg;
};

TEST_F(AnalogInTest, FirstReadInItsOrderUnderExclusiveModeAndTheValuesShown)
{
    open();
    QStringList first;
    // For each kind, both channels are read as stored values and then both as internal ones,
    // giving 16 requests ahead of the four selectors.
    for (const auto& o : k_objects)
        first << line("or:", o[0]) << line("or:", o[1]) << line("oi:", o[0]) << line("oi:", o[1]);
    // The limit switch comes before the setpoint switch here, unlike in SetUp; the whole list is
    // compared, so order counts.
    for (const char* s : {"currc_sel_i_lim_switch", "currc_sel_i_switch", "spdc_sel_n_switch", "spdc_sel_h_n_switch"})
        first << line("or:", s);
    EXPECT_EQ(wire(), first);
    // The internal 131072 gives 131072 * 10 / 92682 = 14.14 A, while in_mom below shows 10 A from
    // the stored gain.
    EXPECT_NEAR(dlg->page[0].ist[TForm_ANIN::k_torque]->Value(), 14.14, 0.01);
    EXPECT_DOUBLE_EQ(dlg->page[1].ist[TForm_ANIN::k_speed]->Value(), 2000.0);
    EXPECT_EQ(dlg->windowTitle(), "Analog inputs");
    EXPECT_NEAR(dlg->page[0].in_mom->Value(), 10.0, 1e-4);
    EXPECT_NEAR(dlg->page[1].in_mom->Value(), 5.0, 1e-4);
    EXPECT_DOUBLE_EQ(dlg->page[0].in_dreh->Value(), 3000.0);
    EXPECT_EQ(dlg->page[0].in_offset->i64_value(), 6554);
    EXPECT_DOUBLE_EQ(dlg->page[0].in_safezero->Value(), 0.5);
    EXPECT_EQ(dlg->page[0].in_mom->PostString(), " A");
    EXPECT_FALSE(tasks.exclusive());
}

TEST_F(AnalogInTest, ValuesTypedInDisplayUnitsReachTheDriveConverted)
{
    struct Case {
        int channel, kind;
        const char* typed;
        qint32 drive;
        // Null means the entry is accepted and no box is expected.
        const char* refused = nullptr;  // the message on an entry beyond the limits
    };
    const Case cases[] = {
        {0, TForm_ANIN::k_torque, "7.5", 69511},       // 7.5 * 65536 * sqrt 2 / 10 = 69511.43
        {1, TForm_ANIN::k_torque, "-2.5", -23170},     // -23170.48
        {0, TForm_ANIN::k_torque, "500", 1310707,      // up to 141.42 A, the limit rounded down
         "Torque setpoint / Torque limitation: 500.00 is not in range (-141.42...141.42)! Limit to 141.42?"},
        {1, TForm_ANIN::k_torque, "-500", -1310707, "Torque setpoint / Torque limitation: -500.00 is not in range (-141.42...141.42)! Limit to -141.42?"},
        {0, TForm_ANIN::k_speed, "1500", 614400},      // display * 4096 / 10
        {1, TForm_ANIN::k_speed, "99999", 24576000,    // the upper limit, 60000 rpm
         "Speed setpoint / Correcting setpoint: 99999.000 is not in range (-60000.000...60000.000)! Limit to 60000.000?"},
        {0, TForm_ANIN::k_safezero, "0.25", 16384},
        {1, TForm_ANIN::k_safezero, "1.23", 80609},    // 80609.28
        {0, TForm_ANIN::k_offset, "-0.5", -32768},
        {1, TForm_ANIN::k_offset, "0.01", 655},        // 655.36
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dlg->select_page(c.channel);
        const TForm_ANIN::Page& p = dlg->page[c.channel];
        // The fields have different classes, so each branch is cast to QLineEdit to give the
        // conditional one type.
        QLineEdit* field = c.kind == TForm_ANIN::k_torque ? static_cast<QLineEdit*>(p.in_mom)
                           : c.kind == TForm_ANIN::k_speed ? static_cast<QLineEdit*>(p.in_dreh)
                           : c.kind == TForm_ANIN::k_offset ? static_cast<QLineEdit*>(p.in_offset)
                                                            : static_cast<QLineEdit*>(p.in_safezero);
        // All cases share one window, so the earlier traffic is dropped to leave only this entry's
        // write and read-back.
        clear_wire();
        // Queued before typing, because the box appears while the entry is being made;
        // all_consumed then proves that it came.
        if (c.refused)
            boxes.expect(c.refused);
        type(field, c.typed);
        EXPECT_TRUE(boxes.all_consumed());
        settle(*dlg);
        const QString object = QLatin1String(k_objects[c.kind][c.channel]);
        EXPECT_EQ(drive_value(object), c.drive);
        // Written, then its internal value read back.
        EXPECT_EQ(wire(), (QStringList{line("ow:", object, static_cast<quint32>(c.drive)), line("oi:", object)}));
    }
}

TEST_F(AnalogInTest, NoOtherWindowTalksDuringTheFirstRead)
{
    // Calls the menu function directly, since open() would settle the window and the first read
    // would be over.
    menu_analogIN(0);
    dlg = qobject_cast<TForm_ANIN*>(tasks.find("analogIN"));
    ASSERT_TRUE(dlg);
    // The first request on the wire shows that the read has begun, so exclusive mode is checked in
    // the middle of it.
    ASSERT_TRUE(run_until([&] { return !wire().isEmpty(); }));
    EXPECT_TRUE(tasks.exclusive());
    settle(*dlg);
    EXPECT_FALSE(tasks.exclusive());
}

TEST_F(AnalogInTest, AWrittenGainShowsTheDrivesInternalValueAfterwards)
{
    g.expert_mode = true;
    open();
    EXPECT_FALSE(dlg->page[0].panel[TForm_ANIN::k_torque]->isHidden());
    type(dlg->page[0].in_mom, "5");
    settle(*dlg);
    // Was 14.14 A from SetUp, so 5 A can only appear if the internal value is read again after the
    // write.
    EXPECT_NEAR(dlg->page[0].ist[TForm_ANIN::k_torque]->Value(), 5.0, 1e-3);
}

TEST_F(AnalogInTest, InternalValuesHiddenWithoutSerialLinkFromNonExperts)
{
    g.expert_mode = false;
    go_offline();
    open();
    for (int kind = 0; kind < TForm_ANIN::k_kinds; ++kind)
        EXPECT_TRUE(dlg->page[1].panel[kind]->isHidden());
}

TEST_F(AnalogInTest, TorqueInNewtonMetresDividesByTheTorqueFactor)
{
    g.phys_units_neu->set_drehmoment_nm(true);
    g.phys_units_neu->set_torque_factor(2.0);
    open();
    EXPECT_EQ(dlg->page[0].in_mom->PostString(), " Nm");
    // The stored 10 A times the factor 2.0 shows as 20 Nm. In the other direction, 5 Nm / 2.0 =
    // 2.5 A, and 2.5 * 65536 * sqrt 2 / 10 = 23170.48 goes to the drive as 23170.
    EXPECT_NEAR(dlg->page[0].in_mom->Value(), 20.0, 1e-3);
    type(dlg->page[0].in_mom, "5");
    settle(*dlg);
    EXPECT_EQ(drive_value("ssel_ain0_i_per_volt"), 23170);
}

TEST_F(AnalogInTest, ArrowsFollowTheSelectorsAndTheOperatingMode)
{
    // Code 1 selects AIN 0 and code 2 selects AIN 1; here code 1 sits in the second hex digit.
    set_drive("spdc_sel_n_switch", 0x0010);
    g.set_opmode(TGlob::opmode_speed);
    open();
    EXPECT_FALSE(dlg->page[0].arrow[2]->isHidden());
    EXPECT_TRUE(dlg->page[0].rest[2]->isHidden());
    // Code 2 in no field: nothing on page AIN 1.
    EXPECT_TRUE(dlg->page[1].arrow[2]->isHidden());
    EXPECT_TRUE(dlg->page[1].rest[2]->isHidden());
    g.set_opmode(TGlob::opmode_torque);
    tasks.reset_task("analogIN");
    settle(*dlg);
    // The selector is unchanged, only the mode differs: a selected signal shows its arrow where
    // the mode uses it and its rest where it does not. An unselected one shows neither, as on page
    // AIN 1 above.
    EXPECT_TRUE(dlg->page[0].arrow[2]->isHidden());
    EXPECT_FALSE(dlg->page[0].rest[2]->isHidden());
    // The torque limit of AIN 1 in torque control.
    set_drive("currc_sel_i_lim_switch", 0x2);
    // The window picks up the changed selector by running its task again, so the reset and settle
    // come before the checks.
    tasks.reset_task("analogIN");
    settle(*dlg);
    EXPECT_FALSE(dlg->page[1].arrow[1]->isHidden());
    EXPECT_TRUE(dlg->page[1].arrow[0]->isHidden());
}

TEST_F(AnalogInTest, OkRightAfterTypingWritesFirst)
{
    // Confirmed with Enter, or still being typed when OK is pressed.
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "no Enter");
        open();
        QLineEdit* field = dlg->page[0].in_safezero;
        // A field gets keyboard focus only in an active window, and the events must be processed
        // before hasFocus can confirm it.
        dlg->window()->activateWindow();
        field->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, enter ? "1" : "2");
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        // Without Enter the text is still unconfirmed here, so pressing OK has to take it over and
        // write it before the window closes.
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed("analogIN"));
        // 1 V is 65536 and 2 V is 131072; the values differ so that the second pass cannot succeed
        // on what the first one left.
        EXPECT_EQ(drive_value("ioh_ain0_safezero"), enter ? 65536 : 131072);
    }
}

TEST_F(AnalogInTest, CancelWritesEveryValueBackInItsOrder)
{
    open();
    type(dlg->page[1].in_dreh, "2000");
    settle(*dlg);
    // Drops the write of 2000 rpm, so the wire holds only what Cancel sends.
    clear_wire();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("analogIN"));
    // The SetUp values as [channel][kind], the reverse of the index order in k_objects.
    const qint32 values[2][4] = {{92682, 1228800, 6554, 32768}, {46341, 409600, -6554, 0}};
    QStringList restore;
    // All eight values are restored although one was changed, channel by channel, whereas the
    // first read goes kind by kind. Negative values are passed as unsigned: -6554 becomes
    // 4294960742.
    for (int ch = 0; ch < 2; ++ch)
        for (int kind = 0; kind < 4; ++kind)
            restore << line("ow:", k_objects[kind][ch], static_cast<quint32>(values[ch][kind]));
    EXPECT_EQ(wire(), with_read_back(restore));
    EXPECT_EQ(drive_value("ssel_ain1_n_per_volt"), 409600);
}

TEST_F(AnalogInTest, OpensOnThePageAskedFor)
{
    open(1);
    EXPECT_EQ(dlg->tabs->currentIndex(), 1);
    // With the window already open, the same dlg changes its page.
    menu_analogIN(0);
    EXPECT_EQ(dlg->tabs->currentIndex(), 0);
    // Only channels 0 and 1 exist, so 2 raises this box, which must be announced before the call.
    boxes.expect("Form_AnIN.menu_analogIN CASE ERROR i_kanal");
    menu_analogIN(2);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
