// The serial setpoint window against the emulated drive: its first read, setpoints sent at once
// or on Transfer with the emulated motor following, Stop that is never dropped, the torque
// conversion, the source images, the jog page and Cancel.
#include "core/phys_units_neu.h"
#include "support/faultmodels.h"
#include "emulator/livedrive.h"
#include "positioning/sollvor.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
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

class SollvorTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        g.phys_units_neu->set_drehmoment_nm(false);
        g.phys_units_neu->set_input_max_n_raw(6000 * rpm);
        g.phys_units_neu->set_input_max_i(10);
        g.rs232_immediate = {true, true, true, true};
        // A drive in speed control that takes its speed setpoint from the serial line.
        set_drive("seqc_opmode", 8);
        g.set_opmode(TGlob::opmode_speed);
        set_drive("spdc_sel_n_switch", 0x5530);
        set_drive("spdc_n_ref_rs232", 0);
        set_drive("spdc_n_ref_hilf_rs232", 0);
        set_drive("currc_i_ref_rs232", 0);
        set_drive("currc_i_lim_rs232", 3 * 65536);
        set_drive("spdc_n_ref_jog1", 50 * rpm);
        live = drive.model<emu::LiveDrive>();
    }
    void open(int page = 1)
    {
        ASSERT_TRUE(menu_sollvor(3, page));
        dlg = qobject_cast<TSollVorgDlg*>(tasks.find("sollvor"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        // Twice: a write may follow the read-back of another value.
        for (int i = 0; i < 2; ++i) {
            idle(3);
            ASSERT_TRUE(run_until([&] { return window_at_rest(dlg); }));
        }
    }
    double speed_rpm(const char* object) const { return drive_value(object) / double(rpm); }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    QStringList setpoint_writes(const QStringList& lines) const
    {
        QStringList w;
        for (const QString& l : lines)
            if (l.startsWith("ow:"))
                w << l;
        return w;
    }

    emu::LiveDrive* live = nullptr;
    QPointer<TSollVorgDlg> dlg;
};

TEST_F(SollvorTest, FirstReadInItsOrderAndTheValuesShown)
{
    set_drive("spdc_n_ref_rs232", 250 * rpm);
    set_drive("currc_i_ref_rs232", 92682);  // 1 A
    open();
    QStringList expected;
    for (const char* o : {"spdc_n_ref_rs232", "spdc_n_ref_hilf_rs232", "currc_i_ref_rs232", "currc_i_lim_rs232",
                          "currc_sel_i_lim_switch", "currc_sel_i_switch", "spdc_sel_n_switch", "spdc_sel_h_n_switch",
                          "spdc_n_ref_jog1", "spdc_n_ref_jog2", "currc_i_ref_jog1", "currc_i_ref_jog2"})
        expected << line("or:", o);
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(dlg->windowTitle(), "Setpoint selection RS232");
    EXPECT_DOUBLE_EQ(dlg->in_spdc_n->Value(), 250.0);
    EXPECT_NEAR(dlg->in_currc_i->Value(), 1.0, 1e-9);
    EXPECT_NEAR(dlg->in_currc_i_lim->Value(), 3.0 / std::sqrt(2.0), 1e-3);
    EXPECT_DOUBLE_EQ(dlg->in_currc_i_lim->MinValue(), 0.0) << "a torque limit is never negative";
    EXPECT_LT(dlg->in_currc_i->MinValue(), 0.0);
    EXPECT_EQ(dlg->in_jog_n_1->i64_value(), 50 * rpm);
    EXPECT_FALSE(dlg->but_transfer[0]->isEnabled()) << "transmitted immediately";
}

// A speed sent at once: the emulated motor runs up through the ramp to it.
TEST_F(SollvorTest, ASpeedSentImmediatelyTurnsTheMotor)
{
    live->set_enabled(true);
    open();
    clear_wire();
    type(dlg->in_spdc_n, "100");
    settle();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "spdc_n_ref_rs232", 100 * rpm), line("or:", "spdc_n_ref_rs232")}));
    idle(20);  // 100 ms: the ramp (10000 r/min/s) is through
    EXPECT_NEAR(speed_rpm("ssel_n_ref"), 100.0, 0.01);
    idle(100);
    EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 100.0, 5.0);
}

TEST_F(SollvorTest, ASpeedBeyondTheLimitSentImmediatelyOnlyWhenTheQuestionIsAnsweredOk)
{
    live->set_enabled(true);
    open();
    struct Case {
        int answer;  // Abort, a box closed otherwise (Escape), OK
        qint32 held;
    };
    const Case cases[] = {{mr_abort, 0}, {mr_cancel, 0}, {mr_ok, 6000 * rpm}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        clear_wire();
        boxes.expect(QStringLiteral(": 6000.100 is not in range"), c.answer);
        type(dlg->in_spdc_n, "6000.1");
        settle();
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(boxes.shown_texts().back().contains(QStringLiteral("Limit to 6000.000?"))) << boxes.shown_texts().back().toStdString();
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), c.held);
        if (c.answer == mr_ok)
            continue;
        EXPECT_EQ(setpoint_writes(wire()), QStringList());
        idle(100);
        EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 0.0, 1.0) << "the axis stands";
    }
}

TEST_F(SollvorTest, WithoutImmediateTheSpeedWaitsForTransfer)
{
    live->set_enabled(true);
    open();
    click(dlg->ucb_transfer[0]);
    EXPECT_FALSE(g.rs232_immediate[0]);
    EXPECT_TRUE(dlg->but_transfer[0]->isEnabled());
    clear_wire();
    type(dlg->in_spdc_n, "100");
    settle();
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_EQ(drive_value("spdc_n_ref_rs232"), 0);
    EXPECT_DOUBLE_EQ(dlg->in_spdc_n->Value(), 100.0) << "the entry waits";
    click(dlg->but_transfer[0]);
    settle();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "spdc_n_ref_rs232", 100 * rpm), line("or:", "spdc_n_ref_rs232")}));
    idle(150);
    EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 100.0, 5.0);
}

// Stop and OK at once: every zero goes out before the window closes, and the motor stops.
TEST_F(SollvorTest, StopThenOkAtOnceStopsTheMotor)
{
    set_drive("spdc_n_ref_rs232", 100 * rpm);
    live->set_enabled(true);
    idle(150);
    ASSERT_NEAR(speed_rpm("ssel_n_act_filter"), 100.0, 5.0);
    open();
    click(dlg->ucb_transfer[1]);  // a setpoint without immediate is stopped as well
    clear_wire();
    click(dlg->but_stop);
    click(dlg->OKBtn);
    ASSERT_TRUE(run_until_closed("sollvor"));
    EXPECT_EQ(setpoint_writes(wire()),
              (QStringList{line("ow:", "spdc_n_ref_rs232", 0), line("ow:", "spdc_n_ref_hilf_rs232", 0),
                           line("ow:", "currc_i_ref_rs232", 0), line("ow:", "currc_i_lim_rs232", 0),
                           line("ow:", "spdc_n_ref_jog1", 0), line("ow:", "spdc_n_ref_jog2", 0),
                           line("ow:", "currc_i_ref_jog1", 0), line("ow:", "currc_i_ref_jog2", 0)}));
    idle(200);
    EXPECT_EQ(drive_value("ssel_n_ref"), 0);
    EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 0.0, 2.0);
}

TEST_F(SollvorTest, ATorqueSetpointOfOneAmpere)
{
    open();
    clear_wire();
    type(dlg->in_currc_i, "1.000");
    settle();
    // 1 A × √2 × 65536 = 92681.9
    EXPECT_EQ(wire(), (QStringList{line("ow:", "currc_i_ref_rs232", 92682), line("or:", "currc_i_ref_rs232")}));
    EXPECT_EQ(drive_value("currc_i_ref_rs232"), 92682);
}

// Arrow: the serial line is the source in the present operating mode; rest image: in another
// mode; neither: in none, or without an operating mode.
TEST_F(SollvorTest, SourceImagesFollowTheSelectorFields)
{
    struct Case {
        std::uint8_t opmode;
        qint32 sel_n;
        bool arrow, rest;
    };
    const Case cases[] = {{TGlob::opmode_speed, 0x5530, true, false},
                          {TGlob::opmode_torque, 0x5530, false, true},
                          {TGlob::opmode_speed, 0x5510, false, false},
                          {TGlob::opmode_none, 0x5530, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel_n);
        g.set_opmode(c.opmode);
        set_drive("spdc_sel_n_switch", c.sel_n);
        open();
        EXPECT_EQ(dlg->arrow_shown(0), c.arrow);
        EXPECT_EQ(dlg->rest_shown(0), c.rest);
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
    }
}

TEST_F(SollvorTest, JogValuesOnTheirPage)
{
    open(2);
    EXPECT_EQ(dlg->PageControl->currentWidget(), dlg->tab_jog);
    clear_wire();
    dlg->in_jog_n_2->setFocus();
    dlg->in_jog_n_2->selectAll();
    QTest::keyClicks(dlg->in_jog_n_2, "-30");
    QTest::keyClick(dlg->in_jog_n_2, Qt::Key_Return);
    dlg->in_jog_n_2->clearFocus();
    settle();
    EXPECT_EQ(drive_value("spdc_n_ref_jog2"), -30 * rpm);
}

// Cancel after a setpoint was sent asks first: Yes sends every value of the opening again and
// then says so; No leaves the drive as it is and says nothing about restoring. The switches
// come back either way. Without a setpoint sent (a switch toggled, a jog value changed)
// Cancel restores without asking.
TEST_F(SollvorTest, CancelAsksBeforeSendingTheOpeningValuesAgain)
{
    struct Case {
        const char* name;
        bool stop;       // Stop sends zeros (a setpoint written), else only a jog value changes
        int answer;      // to the question; mr_none: no question
        qint32 speed_after, jog1_after;
        int writes;
    };
    const Case cases[] = {
        {"stop, then Yes", true, mr_yes, 200 * rpm, 50 * rpm, 8},
        {"stop, then No", true, mr_no, 0, 0, 0},
        {"a jog value only", false, mr_none, 200 * rpm, 50 * rpm, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_drive("spdc_n_ref_rs232", 200 * rpm);
        set_drive("spdc_n_ref_jog1", 50 * rpm);
        open();
        click(dlg->ucb_transfer[2]);
        if (c.stop) {
            click(dlg->but_stop);
        } else {
            dlg->PageControl->setCurrentWidget(dlg->tab_jog);
            dlg->in_jog_n_1->setFocus();
            dlg->in_jog_n_1->selectAll();
            QTest::keyClicks(dlg->in_jog_n_1, "7");
            QTest::keyClick(dlg->in_jog_n_1, Qt::Key_Return);
            dlg->in_jog_n_1->clearFocus();
        }
        settle();
        EXPECT_EQ(drive_value("spdc_n_ref_jog1"), c.stop ? 0 : 7 * rpm);
        clear_wire();
        if (c.answer != mr_none)
            boxes.expect("Send the values of the window's opening", c.answer);
        const bool restores = c.answer != mr_no;
        if (restores)
            boxes.expect("Old values are restored!");
        // The values written by the time each box came.
        std::vector<qsizetype> writes_at_box;
        boxes.on_show = [&](const MessageRequest&) { writes_at_box.push_back(setpoint_writes(wire()).size()); };
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
        boxes.on_show = nullptr;
        EXPECT_TRUE(boxes.all_consumed());
        // The question before anything is written; the notice once everything is back.
        std::vector<qsizetype> expected_at_box;
        if (c.answer != mr_none)
            expected_at_box.push_back(0);
        if (restores)
            expected_at_box.push_back(8);
        EXPECT_EQ(writes_at_box, expected_at_box);
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), c.speed_after);
        EXPECT_EQ(drive_value("spdc_n_ref_jog1"), c.jog1_after);
        EXPECT_TRUE(g.rs232_immediate[2]) << "the switch is back";
        EXPECT_EQ(setpoint_writes(wire()).size(), c.writes);
    }
}

// Cancel's question answered Yes after the motor was stopped: while the controller may be
// enabled (read fresh; a refused status read counts as enabled) a setpoint or jog value the
// drive holds at 0 stays at 0 and is named; the motor stays at rest. A setpoint still turning
// the motor goes back to its opening value, and with the controller off everything does.
TEST_F(SollvorTest, CancelAfterAStopNeverSetsTheMotorTurning)
{
    struct Case {
        const char* name;
        bool enabled;
        bool status_refused;
        const char* typed;  // a speed typed after the stop (nullptr: none)
        qint32 speed_after, jog1_after, limit_after;
        bool named;
        bool while_reading = false;  // Stop pressed before the window has read the drive
    };
    const qint32 limit = 3 * 65536;
    const Case cases[] = {
        {"controller enabled", true, false, nullptr, 0, 0, 0, true},
        {"status word refused", true, true, nullptr, 0, 0, 0, true},
        {"controller enabled, a speed typed after the stop", true, false, "100", 200 * rpm, 0, 0, true},
        {"controller off", false, false, nullptr, 200 * rpm, 50 * rpm, limit, false},
        // Only the speed setpoint is read before the stop goes out: the values read after it
        // are the stop's zeros, no values of the opening. They stay 0 and are named.
        {"controller enabled, Stop while reading", true, false, nullptr, 0, 0, 0, true, true},
        {"controller off, Stop while reading", false, false, nullptr, 200 * rpm, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_drive("spdc_n_ref_rs232", 200 * rpm);
        set_drive("spdc_n_ref_jog1", 50 * rpm);
        set_drive("currc_i_lim_rs232", limit);
        live->set_enabled(c.enabled);
        idle(150);
        if (c.while_reading) {
            ASSERT_TRUE(menu_sollvor(3, 1));
            dlg = qobject_cast<TSollVorgDlg*>(tasks.find("sollvor"));
            ASSERT_TRUE(dlg);
            idle(2);
            ASSERT_NE(dlg->get_state(), prog_update) << "still reading";
        } else {
            open();
        }
        click(dlg->but_stop);
        settle();
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
        if (c.typed) {
            type(dlg->in_spdc_n, c.typed);
            settle();
        }
        if (c.status_refused)
            drive.set_error_answer("rs232_stat_sum", 2, 1000);
        boxes.expect("Send the values of the window's opening", mr_yes);
        QString said;
        if (c.named)
            boxes.expect(get_text(tx::old_values_not_restored_1396));
        else
            boxes.expect(get_text(tx::old_values_restored_51));
        boxes.on_show = [&](const MessageRequest& r) { said = r.text; };
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
        boxes.on_show = nullptr;
        drive.clear_error_answer("rs232_stat_sum");
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), c.speed_after);
        EXPECT_EQ(drive_value("spdc_n_ref_jog1"), c.jog1_after);
        EXPECT_EQ(drive_value("currc_i_lim_rs232"), c.limit_after);
        if (c.named) {
            EXPECT_EQ(said.contains("Jog setpoint 1: stays at 0"), !c.while_reading) << said.toStdString();
            EXPECT_EQ(said.contains("Torque limitation: stays at 0"), !c.while_reading) << said.toStdString();
            EXPECT_EQ(said.contains("Speed setpoint: stays at 0"), c.speed_after == 0) << said.toStdString();
            // Read behind the stop's zeros: the window never saw their values of the opening.
            for (const char* caption : {"Jog setpoint 1", "Torque limitation", "Correcting setpoint"})
                EXPECT_EQ(said.contains(QStringLiteral("%1: its value at the opening could not be read").arg(caption)),
                          c.while_reading)
                    << said.toStdString();
        }
        idle(200);
        if (c.enabled && c.speed_after == 0)
            EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 0.0, 2.0) << "the motor stays at rest";
        live->set_enabled(false);
        idle(200);
    }
}

// Cancel's question answered Yes with the controller off: a setpoint whose read-back the drive
// refused before the question is not written back (the window has no value of the drive's to
// write over) and is named; a refusal of the restore's own reads is read again, and only then
// the values are called restored.
TEST_F(SollvorTest, CancelNamesASetpointItCouldNotPutBackOrReadBack)
{
    struct Case {
        const char* name;
        bool refuse_readback_before;  // the read-back of the typed speed refused
        bool refuse_restore_read;     // one read of the speed refused once the question is up
        int box;
        qint32 speed_after;
    };
    const Case cases[] = {
        {"read-back of the typed speed refused", true, false, tx::old_values_not_restored_1396, 500 * rpm},
        {"a read of the restore refused once", false, true, tx::old_values_restored_51, 200 * rpm},
    };
    // The speed not read at the opening, then stopped: it has nothing to go back to, and says so.
    {
        set_drive("spdc_n_ref_rs232", 200 * rpm);
        drive.set_error_answer("spdc_n_ref_rs232", 2, 1, "r");
        open();
        drive.clear_error_answer("spdc_n_ref_rs232");
        click(dlg->but_stop);
        settle();
        ASSERT_EQ(drive_value("spdc_n_ref_rs232"), 0);
        QString said;
        boxes.expect("Send the values of the window's opening", mr_yes);
        boxes.expect(get_text(tx::old_values_not_restored_1396));
        boxes.on_show = [&](const MessageRequest& r) { said = r.text; };
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
        boxes.on_show = nullptr;
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(said.contains("Speed setpoint")) << said.toStdString();
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_drive("spdc_n_ref_rs232", 200 * rpm);
        open();
        // Refused for good: the window reads an unread setpoint again each second.
        if (c.refuse_readback_before)
            drive.set_error_answer("spdc_n_ref_rs232", 2, -1, "r");
        type(dlg->in_spdc_n, "500");
        settle();
        if (!c.refuse_readback_before)
            drive.clear_error_answer("spdc_n_ref_rs232");
        ASSERT_EQ(drive_value("spdc_n_ref_rs232"), 500 * rpm);
        QString said;
        boxes.expect("Send the values of the window's opening", mr_yes);
        boxes.on_show = [&](const MessageRequest& r) {
            said = r.text;
            if (c.refuse_restore_read && r.text.contains("Send the values"))
                drive.set_error_answer("spdc_n_ref_rs232", 2, 1, "r");
        };
        boxes.expect(get_text(c.box));
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
        boxes.on_show = nullptr;
        drive.clear_error_answer("spdc_n_ref_rs232");
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(said.contains("Speed setpoint"), c.box == tx::old_values_not_restored_1396) << said.toStdString();
        EXPECT_FALSE(said.contains("Correcting setpoint")) << said.toStdString();
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), c.speed_after);
    }
}

// A value out of range is named by the caption the user sees over its input.
TEST_F(SollvorTest, RangeMessagesNameTheSetpointsCaption)
{
    open();
    struct Case {
        Tscrollnumber* input;
        int caption;
    };
    const Case cases[] = {{dlg->in_spdc_n, 1439}, {dlg->in_spdc_n_h, 772}, {dlg->in_currc_i, 1445}, {dlg->in_currc_i_lim, 1913}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        boxes.expect(get_text(c.caption) + ": 99999.");
        c.input->setFocus();
        c.input->selectAll();
        QTest::keyClicks(c.input, "99999");
        QTest::keyClick(c.input, Qt::Key_Return);
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_FALSE(boxes.shown_texts().back().contains(c.input->objectName()));
        settle();
    }
}

TEST_F(SollvorTest, CancelWithoutAWriteClosesAtOnce)
{
    open();
    clear_wire();
    click(dlg->CancelBtn);
    ASSERT_TRUE(run_until_closed("sollvor"));
    EXPECT_TRUE(wire().isEmpty());
}


// Stop refused by the drive or its answer lost: the zeros are sent again at once and the motor
// stops; a drive that keeps refusing brings the box with Motor Off.
TEST_F(SollvorTest, StopRefusedOrLostIsSentAgainAndTheMotorStops)
{
    struct Case {
        const char* what;
        int refusals;
        bool lost;
    };
    for (const Case c : {Case{"refused once", 1, false}, Case{"refused three times", 3, false},
                         Case{"answer lost", 0, true}}) {
        SCOPED_TRACE(c.what);
        set_drive("spdc_n_ref_rs232", 100 * rpm);
        live->set_enabled(true);
        idle(150);
        ASSERT_NEAR(speed_rpm("ssel_n_act_filter"), 100.0, 5.0);
        open();
        bool silenced = false;
        if (c.lost)
            main->before_step = lose_first_stop_answer(proc, drive, silenced);
        if (c.refusals)
            drive.set_error_answer("spdc_n_ref_rs232", 2, c.refusals);
        clear_wire();
        click(dlg->but_stop);
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
        main->before_step = nullptr;
        EXPECT_EQ(setpoint_writes(wire()).count(line("ow:", "spdc_n_ref_rs232", 0)), c.refusals + (c.lost ? 2 : 1));
        idle(200);
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), 0);
        EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 0.0, 2.0);
        EXPECT_TRUE(boxes.shown().empty());
        drive.clear_error_answer("spdc_n_ref_rs232");
        click(dlg->OKBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
    }
}

// Stop right after Return on a typed speed (before its write went out, while it is on its way,
// with its answer lost): Stop can be pressed, the zeros reach the drive and the typed value is
// not written after them; the motor stays at rest.
TEST_F(SollvorTest, StopRightAfterReturnWinsOverTheTypedSetpoint)
{
    struct Case {
        const char* what;
        int passes;  // idle passes (20 ms each) between Return and Stop
        bool lost;
    };
    for (const Case c : {Case{"at once", 0, false}, Case{"20 ms after", 1, false}, Case{"40 ms after", 2, false},
                         Case{"answer lost", 2, true}}) {
        SCOPED_TRACE(c.what);
        set_drive("spdc_n_ref_rs232", 0);
        live->set_enabled(true);
        open();
        clear_wire();
        if (c.lost)
            drive.inject(emu::Fault::silence, 1);
        type(dlg->in_spdc_n, "1000");
        idle(c.passes);
        EXPECT_TRUE(dlg->but_stop->isEnabled()) << "a pending write never disables Stop";
        click(dlg->but_stop);
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }, 2000));
        idle(200);
        const QStringList writes = setpoint_writes(wire()).filter(line("ow:", "spdc_n_ref_rs232") + QLatin1Char(':'));
        const QString typed = line("ow:", "spdc_n_ref_rs232", 1000 * rpm);
        const QString zero = line("ow:", "spdc_n_ref_rs232", 0);
        ASSERT_FALSE(writes.isEmpty());
        EXPECT_EQ(writes.last(), zero) << writes.join(' ').toStdString();
        EXPECT_LE(writes.count(typed), c.passes == 0 ? 0 : 1) << "never after the zeros, never twice";
        EXPECT_EQ(drive_value("spdc_n_ref_rs232"), 0);
        EXPECT_NEAR(speed_rpm("ssel_n_act_filter"), 0.0, 2.0);
        EXPECT_TRUE(boxes.shown().empty());
        click(dlg->OKBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
    }
}

TEST_F(SollvorTest, StopTheDriveKeepsRefusingOffersMotorOff)
{
    open();
    drive.set_error_answer("currc_i_ref_rs232", 2, -1);
    boxes.expect("did not confirm \"Setpoint selection RS232: Stop\"", mr_yes);
    clear_wire();
    click(dlg->but_stop);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !proc.stops_pending(); }));
    EXPECT_EQ(setpoint_writes(wire()).count(line("ow:", "currc_i_ref_rs232", 0)), TCommProc::k_stop_tries);
    EXPECT_TRUE(setpoint_writes(wire()).contains(line("ow:", "rs232_kommando", 2))) << "Motor Off";
    drive.clear_error_answer("currc_i_ref_rs232");
}

// A setpoint the drive refuses, then OK: the window stays and names it by its caption; the
// drive keeps what it had. A zero setpoint is a stop: refused again and again, the user is
// told at once, by the setpoint's caption too.
TEST_F(SollvorTest, ARefusedSetpointKeepsOkFromClosingAndIsNamed)
{
    struct Case {
        const char* object;
        Tscrollnumber* TSollVorgDlg::*input;
        const char* typed;
        const char* caption;
        qint32 held;
    };
    const Case cases[] = {
        {"currc_i_ref_rs232", &TSollVorgDlg::in_currc_i, "1.000", "Torque setpoint", 0},
        {"currc_i_lim_rs232", &TSollVorgDlg::in_currc_i_lim, "1.000", "Torque limitation", 3 * 65536},
        {"spdc_n_ref_hilf_rs232", &TSollVorgDlg::in_spdc_n_h, "100", "Correcting setpoint", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        open();
        drive.set_error_answer(c.object, 8, -1, "w");
        type(dlg->*c.input, c.typed);
        settle();
        boxes.expect(QStringLiteral("Not taken by the drive:\n") + c.caption + QLatin1Char('\n'));
        click(dlg->OKBtn);
        ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
        idle(20);
        EXPECT_NE(tasks.find("sollvor"), nullptr) << "OK closed the window";
        EXPECT_EQ(drive_value(c.object), c.held);
        drive.clear_error_answer(c.object);
        boxes.allow("Send the values of the window's opening", mr_no);
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollvor"));
    }

    // The torque limit typed as 0: a stop, refused every time.
    open();
    drive.set_error_answer("currc_i_lim_rs232", 8, -1, "w");
    boxes.expect("did not confirm \"Stop (Torque limitation = 0)\"", mr_no);
    type(dlg->in_currc_i_lim, "0.000");
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !proc.stops_pending(); }));
    EXPECT_EQ(drive_value("currc_i_lim_rs232"), 3 * 65536);
    drive.clear_error_answer("currc_i_lim_rs232");
}

// OK with a setpoint typed but not transferred: the window closes and the drive keeps its value.
TEST_F(SollvorTest, OkWithAnUntransferredSetpointClosesWithoutWritingIt)
{
    open();
    click(dlg->ucb_transfer[0]);
    type(dlg->in_spdc_n, "100");
    clear_wire();
    click(dlg->OKBtn);
    ASSERT_TRUE(run_until_closed("sollvor"));
    EXPECT_TRUE(setpoint_writes(wire()).isEmpty());
    EXPECT_EQ(drive_value("spdc_n_ref_rs232"), 0);
}

}  // namespace
}  // namespace tvx::test
