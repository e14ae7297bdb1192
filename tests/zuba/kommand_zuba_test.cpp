// The operator's command panel on real widgets against the drive emulator: the panel states
// from the drive's words, homing, jog held and released (also when a message box takes the
// mouse or the panel closes), Motor Off while Start waits for the target positions, and the
// A<->B test asked, run by the emulated course program and restored on Stop; words the drive
// did not give shown unknown and never written.
#include "core/gettext.h"
#include "ui/rowcaption.h"
#include "zuba/kommand_zuba.h"
#include "support/faultmodels.h"

#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "emulator/positioningstop.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/updatecontrols.h"
#include "zubatestkit.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

constexpr qint32 k_turn = 65536;
constexpr qint32 k_ready = 1 << 15, k_active = 1 << 14, k_homed = 1 << 20;

class KommandZubaTest : public ZubaWindowTest {
protected:
    void SetUp() override
    {
        ZubaWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        set_drive("seqc_opmode", 16);
        set_drive("ioh_din", 1 << 9);
        set_drive("commh_ctrlenab_log", 1);
        set_drive("seqc_homing_method", 18);
        set_drive("posi_x_end_min", -10 * k_turn);
        set_drive("posi_x_end_max", 10 * k_turn);
        g.pos_range_min = -10 * k_turn;
        g.pos_range_max = 10 * k_turn;
        // Jog at 60 r/min: ten turns to the end of the range take ten seconds.
        ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 70, 60 * 4096));
        motion = drive.model<emu::DriveMotion>();
        stops = drive.model<emu::PositioningStop>();
        course = drive.model<emu::CourseProgram>();
        ASSERT_TRUE(motion && stops && course);
    }

    void open()
    {
        menu_kommand_zuba(true);
        dlg = qobject_cast<TKommando_zuba*>(tasks.find(QStringLiteral("kommand_zuba")));
        ASSERT_TRUE(dlg);
        dlg->show();
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
        // A cyclic read has brought the enable logic.
        const QString log_read = QStringLiteral("or:") + address(QStringLiteral("commh_ctrlenab_log"));
        const auto reads = [&] { return wire().filter(log_read, Qt::CaseInsensitive).size(); };
        const auto before = reads();
        ASSERT_TRUE(run_until([&] { return reads() >= before + 2; }));
    }
    void motor_on()
    {
        ASSERT_TRUE(run_until([&] { return dlg->but_ein->isEnabled(); }));
        dlg->but_ein->click();
        ASSERT_TRUE(run_until([&] { return motion->controller_enabled(); }));
        ASSERT_TRUE(run_until([&] { return dlg->panel_state() != 0; }));
    }
    bool commanded(quint32 word) const
    {
        const auto& c = motion->commands();
        return std::find(c.begin(), c.end(), word) != c.end();
    }

    // A request for the positioning command word as it goes on the wire.
    QString stop_line(const char* command, qint64 value = -1) const
    {
        QString l = QLatin1String(command) + address(QStringLiteral("pos_kom_stat"));
        if (value >= 0)
            l += QLatin1Char(':') + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        return l;
    }

    emu::DriveMotion* motion = nullptr;
    emu::PositioningStop* stops = nullptr;
    emu::CourseProgram* course = nullptr;
    QPointer<TKommando_zuba> dlg;
};

TEST_F(KommandZubaTest, PanelStatesFollowTheDriveWords)
{
    struct Case {
        qint32 opmode;
        qint32 status;
        int state;
        bool homing_jog, test, go, on_off;
    };
    const Case cases[] = {
        {16, k_ready, 0, false, false, false, true},
        {16, k_ready | k_active, 1, true, false, false, true},
        {16, k_ready | k_active | k_homed, 2, true, true, true, true},
        {8, k_ready, 3, false, false, false, true},
        {4, k_ready, 5, false, false, false, false},
    };
    feed_status = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        set_drive("seqc_opmode", c.opmode);
        g.statusregister->set_stat_sum(static_cast<std::uint32_t>(c.status));
        g.statusregister->set_ioh_din(1u << 9);
        open();
        EXPECT_EQ(dlg->panel_state(), c.state);
        if (c.state != 3) {
            EXPECT_EQ(dlg->but_ref_start->isEnabled(), c.homing_jog);
            EXPECT_EQ(dlg->but_tipp_links->isEnabled(), c.homing_jog);
            EXPECT_EQ(dlg->but_posA->isEnabled(), c.test);
            EXPECT_EQ(dlg->but_narf->isEnabled(), c.test);
            EXPECT_EQ(dlg->but_anfahr_start->isEnabled(), c.go);
        }
        EXPECT_EQ(dlg->but_ein->isEnabled(), c.on_off);
        EXPECT_EQ(dlg->but_aus->isEnabled(), c.on_off);
        // Speed control hides the four motion groups.
        EXPECT_EQ(dlg->gb_tippbetrieb->isHidden(), c.state == 3);
        EXPECT_EQ(dlg->gb_reffahrt->isHidden(), c.state == 3);
        menu_kommand_zuba(false);
        ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
    }
    EXPECT_EQ(wire().filter(QStringLiteral("OW:"), Qt::CaseInsensitive), QStringList()) << "showing writes nothing";
}

TEST_F(KommandZubaTest, UserLevelZeroLocksOffsetAndDirections)
{
    g.user_level->set_user_level(TUser_level::level_operator);
    open();
    EXPECT_FALSE(dlg->in_offset->isEnabled());
    EXPECT_FALSE(dlg->urb_ref_pos->isEnabled());
    EXPECT_FALSE(dlg->urb_mot_rechts->isEnabled());
    EXPECT_TRUE(dlg->urb_ref_pos->isChecked()) << "method 18 is the positive one";
}

TEST_F(KommandZubaTest, HomingFromThePanelHomesTheDrive)
{
    drive.model<emu::Homing>()->set_run_time_ms(200);
    open();
    motor_on();
    EXPECT_EQ(dlg->panel_state(), 1);
    dlg->but_ref_start->click();
    ASSERT_TRUE(run_until([&] { return (drive_value("rs232_stat_sum") & k_homed) != 0; }));
    ASSERT_TRUE(run_until([&] { return dlg->panel_state() == 2; }));
    EXPECT_TRUE(dlg->but_posA->isEnabled());
    EXPECT_EQ(drive.model<emu::Homing>()->completed(), 1);
}

TEST_F(KommandZubaTest, JogMovesWhileHeldAndStopsOnRelease)
{
    struct Case {
        bool left;
        qint32 limit;
    };
    open();
    motor_on();
    for (const Case c : {Case{false, 10 * k_turn}, Case{true, -10 * k_turn}}) {
        SCOPED_TRACE(c.left);
        QPushButton* b = c.left ? dlg->but_tipp_links : dlg->but_tipp_rechts;
        const int stops_before = stops->stops();
        const qint32 start = motion->actual_position();
        QTest::mousePress(b, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return motion->moving(); }));
        EXPECT_EQ(motion->last_target(), c.limit) << "towards the end of the range";
        idle(30);
        EXPECT_TRUE(motion->moving()) << "moves while held";
        QTest::mouseRelease(b, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
        EXPECT_GT(stops->stops(), stops_before);
        ASSERT_TRUE(run_until([&] { return !dlg->jog_pending_stop(); }));
        const qint32 end = motion->actual_position();
        EXPECT_NE(end, start);
        EXPECT_EQ(end < start, c.left);
        EXPECT_LT(std::abs(end), 10 * k_turn) << "stopped before the range end";
        EXPECT_EQ(drive_value("posi_bus0_pointer"), 0) << "the pointer is back";
    }
}

TEST_F(KommandZubaTest, JogStopsWhenTheButtonLosesTheMouse)
{
    enum class Loss { message_box, hidden, closed };
    for (const Loss loss : {Loss::message_box, Loss::hidden, Loss::closed}) {
        SCOPED_TRACE(static_cast<int>(loss));
        open();
        if (!motion->controller_enabled())
            motor_on();
        const int stops_before = stops->stops();
        QTest::mousePress(dlg->but_tipp_rechts, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return motion->moving(); }));
        switch (loss) {
        case Loss::message_box: {
            // A box comes up while the button is held: the release never reaches the button.
            QMessageBox box(QMessageBox::Information, QStringLiteral("x"), QStringLiteral("Another message"));
            box.show();
            ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
            box.hide();
            break;
        }
        case Loss::hidden:
            dlg->hide();
            ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
            break;
        case Loss::closed:
            // The layout closes the panel in the middle of the jog: the stop is sent all the same.
            menu_kommand_zuba(false);
            ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
            ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
            ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
            break;
        }
        EXPECT_GT(stops->stops(), stops_before);
        if (dlg) {
            menu_kommand_zuba(false);
            ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
        }
    }
}

// The jog's sequence cut off right after its pointer write (the panel closed, as at the
// program's end on a signal, or reset), or stopped there by a refused write: the pointer goes
// back all the same, as a restore the end reads back, and the axis is at rest.
TEST_F(KommandZubaTest, AJogCutOffAfterItsPointerWritePutsThePointerBack)
{
    enum class Cut { closed, reset, refused };
    for (const Cut cut : {Cut::closed, Cut::reset, Cut::refused}) {
        SCOPED_TRACE(static_cast<int>(cut));
        set_drive("posi_bus0_pointer", 5);
        open();
        if (!motion->controller_enabled())
            motor_on();
        proc.take_restores();
        const QString to_jog_set = QStringLiteral("ow:") + address(QStringLiteral("posi_bus0_pointer")) + QStringLiteral(":00000046");
        const auto written = [&] { return wire().filter(to_jog_set, Qt::CaseInsensitive).size(); };
        const auto before = written();
        if (cut == Cut::refused)
            refuse(QStringLiteral("posi_bus0_x_end_h"), QStringLiteral("w"), 1);
        QTest::mousePress(dlg->but_tipp_rechts, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return written() > before; }));
        switch (cut) {
        case Cut::closed:
            menu_kommand_zuba(false);
            ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
            break;
        case Cut::reset: tasks.reset_task(QStringLiteral("kommand_zuba")); break;
        case Cut::refused: break;
        }
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending() && drive_value("posi_bus0_pointer") == 5; }));
        idle(50);
        EXPECT_EQ(drive_value("posi_bus0_pointer"), 5);
        EXPECT_FALSE(motion->moving());
        if (cut != Cut::refused) {
            bool named = false;
            for (const TStopJob& job : proc.take_restores())
                named = named || job.name.contains(QStringLiteral("Put the position-set pointer back"));
            EXPECT_TRUE(named) << "not a restore the end reads back";
        }
        if (dlg) {
            QTest::mouseRelease(dlg->but_tipp_rechts, Qt::LeftButton);
            menu_kommand_zuba(false);
            ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
        }
        refuse_nothing(QStringLiteral("posi_bus0_x_end_h"));
    }
}

TEST_F(KommandZubaTest, AResetDuringAJogSendsTheStopFirst)
{
    open();
    motor_on();
    QTest::mousePress(dlg->but_tipp_rechts, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    const int stops_before = stops->stops();
    // A communication recovery resets every window.
    tasks.reset_task(QStringLiteral("kommand_zuba"));
    ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
    EXPECT_EQ(stops->stops(), stops_before + 1);
    QTest::mouseRelease(dlg->but_tipp_rechts, Qt::LeftButton);
}

TEST_F(KommandZubaTest, GoToTheChosenSetAndMotorOffWhileTheRequestWaits)
{
    set_drive("rs232_stat_sum", k_ready | k_homed);
    ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 12, 3 * k_turn));
    open();
    motor_on();
    ASSERT_EQ(dlg->panel_state(), 2);

    // A target-positions window takes the request: the chosen set is started.
    main->before_step = [this, feed = main->before_step] {
        feed();
        if (g.goto_request && drive_value("pos_kom_stat") & 1) {
            set_drive("posi_bus0_pointer", 12);
            g.goto_set = 12;
            g.goto_request = false;
        }
    };
    dlg->but_anfahr_startClick();
    ASSERT_TRUE(run_until([&] { return commanded(12u * 65536u + 33u); }));
    EXPECT_TRUE(commanded(80));
    ASSERT_TRUE(run_until([&] { return !motion->moving(); }));
    EXPECT_EQ(motion->actual_position(), 3 * k_turn);

    // Nobody takes it: Motor Off does not wait behind it.
    main->before_step = [this] {
        g.statusregister->set_stat_sum(static_cast<std::uint32_t>(drive_value(QStringLiteral("rs232_stat_sum"))));
        g.statusregister->set_ioh_din(static_cast<std::uint32_t>(drive_value(QStringLiteral("ioh_din"))));
    };
    const int stops_before = stops->stops();
    dlg->but_anfahr_startClick();
    // The prelude's stop is out: the panel waits for the target positions.
    ASSERT_TRUE(run_until([&] { return stops->stops() > stops_before; }));
    idle(10);
    ASSERT_TRUE(g.goto_request);
    clear_wire();
    dlg->but_aus->click();
    ASSERT_TRUE(run_until([&] { return !motion->controller_enabled(); }, 50));
    EXPECT_FALSE(g.goto_request) << "the request is withdrawn";
    EXPECT_EQ(std::count(motion->commands().begin(), motion->commands().end(), 12u * 65536u + 33u), 1);
}

TEST_F(KommandZubaTest, GoRequestNobodyAnswersEndsWithAMessage)
{
    set_drive("rs232_stat_sum", k_ready | k_homed);
    open();
    motor_on();
    boxes.expect(QStringLiteral("did not take the chosen position"));
    dlg->but_anfahr_startClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    EXPECT_FALSE(g.goto_request);
    idle(50);
    for (quint32 c : motion->commands())
        EXPECT_NE(c & 0xFFFFu, 33u) << "no set started";
}

TEST_F(KommandZubaTest, AbTestAsksRunsTheCourseProgramAndRestoresOnStop)
{
    const quint32 before[3] = {0x11, 0x22, 0x33};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(course->set_line(29 + i, before[i]));
    set_drive("ftd_line_course_prog_start", 0x0102);
    set_drive("emu_ctrl", (1 << 7) | 1);
    set_drive("stat_conf2_1", 1 << 5);
    set_drive("rs232_stat_sum", k_ready | k_homed);
    ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 62, 0));
    ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 63, k_turn));
    open();
    motor_on();

    // Declined: nothing is written.
    boxes.expect(QStringLiteral("overwrites course-program lines 29 to 31"), mr_no);
    clear_wire();
    dlg->but_narf->click();
    idle(40);
    EXPECT_FALSE(dlg->ab_running());
    EXPECT_EQ(course->line(29), before[0]);

    boxes.expect(QStringLiteral("overwrites course-program lines 29 to 31"), mr_yes);
    dlg->but_narf->click();
    EXPECT_FALSE(dlg->but_anfahr_start->isEnabled());
    ASSERT_TRUE(run_until([&] { return course->trace().size() >= 5; }, 20000));
    EXPECT_EQ(course->line(29), TKommando_zuba::k_line_a);
    EXPECT_EQ(course->line(30), TKommando_zuba::k_line_b);
    EXPECT_EQ(course->line(31), TKommando_zuba::k_line_jump);
    EXPECT_EQ(std::vector<int>(course->trace().begin(), course->trace().begin() + 4), (std::vector<int>{29, 30, 31, 29}));
    EXPECT_EQ(drive_value("emu_ctrl"), 1);
    EXPECT_EQ(drive_value("stat_conf2_1"), (1 << 5) | (1 << 6));
    EXPECT_FALSE(dlg->but_anfahr_start->isEnabled()) << "stays off across the cyclic refreshes";

    dlg->but_test_stop->click();
    ASSERT_TRUE(run_until([&] { return !course->running() && g.stat_conf2 == 1u << 5; }));
    EXPECT_FALSE(motion->moving());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(course->line(29 + i), before[i]);
    EXPECT_EQ(drive_value("ftd_line_course_prog_start"), 0x0102);
    EXPECT_EQ(drive_value("emu_ctrl"), (1 << 7) | 1);
    EXPECT_EQ(g.stat_conf2, 1u << 5);
    EXPECT_TRUE(dlg->but_anfahr_start->isEnabled());

    // Once more, and the drive refuses the lines' way back for good: Stop reads back, writes
    // again, and says what the drive does not hold; the rest is back.
    boxes.expect(QStringLiteral("overwrites course-program lines 29 to 31"), mr_yes);
    dlg->but_narf->click();
    ASSERT_TRUE(run_until([&] { return course->line(31) == TKommando_zuba::k_line_jump && course->running(); }, 20000));
    drive.set_error_answer("ftd_line_course_prog", 2, -1, "w");
    boxes.expect(get_text(tx::old_values_not_restored_1396));
    dlg->but_test_stop->click();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 20000));
    drive.clear_error_answer("ftd_line_course_prog");
    EXPECT_TRUE(boxes.shown_texts().constLast().contains(value_name(QStringLiteral("ftd_line_course_prog"))))
        << boxes.shown_texts().constLast().toStdString();
    EXPECT_EQ(course->line(29), TKommando_zuba::k_line_a) << "refused";
    EXPECT_EQ(course->line(30), TKommando_zuba::k_line_b) << "refused";
    EXPECT_EQ(drive_value("ftd_line_course_prog_start"), 0x0102);
    EXPECT_EQ(drive_value("emu_ctrl"), (1 << 7) | 1);
}

TEST_F(KommandZubaTest, PositiveHomingDirectionNegatesAPositiveOffset)
{
    set_drive("psel_home_offs", 2 * k_turn);
    open();
    ASSERT_TRUE(run_until([&] { return drive_value("psel_home_offs") == -2 * k_turn; }));
    EXPECT_EQ(dlg->in_offset->i64_value(), -2 * k_turn);

    // The other direction: the method and then the offset's sign follow.
    dlg->urb_ref_neg->click();
    ASSERT_TRUE(run_until([&] { return drive_value("seqc_homing_method") == 17; }));
    ASSERT_TRUE(run_until([&] { return drive_value("psel_home_offs") == 2 * k_turn; }));
}

// The home offset the drive did not give (its read refused when the panel read its values
// again) shows that and stays off; the other homing direction chosen then writes the method
// alone: the offset shown before is no value to turn round and write.
TEST_F(KommandZubaTest, AnOffsetTheDriveDidNotGiveIsNotTurnedRoundWithTheDirection)
{
    set_drive("psel_home_offs", -2 * k_turn);
    open();
    ASSERT_EQ(dlg->in_offset->i64_value(), -2 * k_turn);
    refuse(QStringLiteral("psel_home_offs"), QStringLiteral("r"), -1);
    boxes.allow(QString());
    tasks.reset_task(QStringLiteral("kommand_zuba"));
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && shows_value_unknown(dlg->in_offset); }));
    idle(10);
    EXPECT_FALSE(dlg->in_offset->isEnabled());
    ASSERT_TRUE(dlg->urb_ref_neg->isEnabled());
    dlg->urb_ref_neg->click();
    ASSERT_TRUE(run_until([&] { return drive_value("seqc_homing_method") == 17; }));
    idle(40);
    EXPECT_EQ(drive_value("psel_home_offs"), -2 * k_turn);
    EXPECT_EQ(wire().filter(QStringLiteral("ow:") + address(QStringLiteral("psel_home_offs")), Qt::CaseInsensitive),
              QStringList());
    EXPECT_TRUE(shows_value_unknown(dlg->in_offset));
    EXPECT_FALSE(dlg->in_offset->isEnabled());
    EXPECT_EQ(dlg->in_offset->text(), QString()) << "no number the drive did not give";
}

TEST_F(KommandZubaTest, MethodWithoutDirectionHidesTheRadiosAndKeepsTheOffset)
{
    set_drive("seqc_homing_method", 35);
    set_drive("psel_home_offs", 2 * k_turn);
    open();
    EXPECT_TRUE(dlg->urb_ref_pos->isHidden());
    EXPECT_TRUE(dlg->lab_ref_richtung->isHidden());
    EXPECT_FALSE(dlg->urb_ref_pos->isChecked());
    EXPECT_FALSE(dlg->urb_ref_neg->isChecked());
    EXPECT_LT(dlg->in_offset->get_min(), 0);
    EXPECT_GT(dlg->in_offset->get_max(), 0);
    idle(40);
    EXPECT_EQ(drive_value("psel_home_offs"), 2 * k_turn) << "nothing to correct";
    EXPECT_EQ(wire().filter(QStringLiteral("OW:"), Qt::CaseInsensitive), QStringList());
}

TEST_F(KommandZubaTest, AMethodTheDriveDidNotGiveIsNoUnknownMethodAndIsNotWritten)
{
    // The drive refuses the read of the homing method: no "fatal error" about an unknown
    // method (an unexpected box fails the test), the direction radios stay off, and the
    // drive keeps its method.
    set_drive("psel_home_offs", 2 * k_turn);
    refuse(QStringLiteral("seqc_homing_method"), QStringLiteral("r"));
    open();
    EXPECT_FALSE(dlg->urb_ref_pos->isEnabled());
    EXPECT_FALSE(dlg->urb_ref_neg->isEnabled());
    EXPECT_TRUE(shows_value_unknown(dlg->urb_ref_pos));
    EXPECT_TRUE(shows_value_unknown(dlg->urb_ref_neg));
    idle(40);
    EXPECT_EQ(drive_value("seqc_homing_method"), 18);
    EXPECT_EQ(wire().filter(QStringLiteral("ow:") + address(QStringLiteral("seqc_homing_method")), Qt::CaseInsensitive),
              QStringList());

    // A read that brings it (the panel reads its values again after a reset) brings the
    // radios back.
    tasks.reset_task(QStringLiteral("kommand_zuba"));
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->urb_ref_pos->isEnabled(); }));
    EXPECT_TRUE(dlg->urb_ref_pos->isChecked()) << "method 18 is the positive direction";
    EXPECT_FALSE(shows_value_unknown(dlg->urb_ref_pos));
}

// A status word or an operating mode the drive did not give is no panel state: nothing starts
// from it (homing, jog, the test, go, motor on), and the direction the mode word carries shows
// that it could not be read; the drive's words again bring the state back.
TEST_F(KommandZubaTest, APanelStateTheDriveDidNotShowStartsNothing)
{
    set_drive("seqc_opmode", 16);
    feed_status = false;
    g.statusregister->set_stat_sum(k_ready | k_active | k_homed);
    g.statusregister->set_ioh_din(1u << 9);
    open();
    ASSERT_EQ(dlg->panel_state(), 2);
    g.statusregister->unread_stat_sum();
    ASSERT_TRUE(run_until([&] { return dlg->panel_state() == TKommando_zuba::k_state_unknown; }));
    for (QPushButton* b : {dlg->but_ref_start, dlg->but_tipp_links, dlg->but_tipp_rechts, dlg->but_posA, dlg->but_posB,
                           dlg->but_narf, dlg->but_anfahr_start, dlg->but_ein})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(shows_value_unknown(dlg->urb_mot_rechts)) << "the mode word was read";
    g.statusregister->set_stat_sum(k_ready | k_active | k_homed);
    ASSERT_TRUE(run_until([&] { return dlg->panel_state() == 2; }));
    EXPECT_TRUE(dlg->but_anfahr_start->isEnabled());

    boxes.allow(QString());
    refuse(QStringLiteral("seqc_opmode"), QStringLiteral("r"));
    ASSERT_TRUE(run_until([&] { return dlg->panel_state() == TKommando_zuba::k_state_unknown; }));
    EXPECT_TRUE(shows_value_unknown(dlg->urb_mot_rechts));
    EXPECT_TRUE(shows_value_unknown(dlg->urb_mot_links));
    EXPECT_FALSE(dlg->but_ref_start->isEnabled());
    EXPECT_FALSE(dlg->urb_mot_rechts->isEnabled());
    // The next read in step brings the direction and the state back.
    ASSERT_TRUE(run_until([&] { return dlg->panel_state() == 2; }));
    EXPECT_FALSE(shows_value_unknown(dlg->urb_mot_rechts));
    EXPECT_TRUE(dlg->urb_mot_links->isChecked());
    EXPECT_TRUE(dlg->urb_mot_links->isEnabled());
    EXPECT_TRUE(dlg->but_ref_start->isEnabled());
    idle(40);
    EXPECT_EQ(wire().filter(QStringLiteral("OW:"), Qt::CaseInsensitive), QStringList()) << "showing writes nothing";
}

// The drive refuses the operating mode while the panel opens: no direction is shown (the
// radios say that it could not be read and stay off) and nothing starts. The first read in step
// shows the drive's direction, which is no change of the user's: nothing is written, up to the
// panel's close, so the drive keeps the mode another tool gave it right after that read.
TEST_F(KommandZubaTest, AModeRefusedAtTheOpeningIsShownUnknownAndNeverWritten)
{
    constexpr qint32 k_right = 1 << 17;
    set_drive("seqc_opmode", 16 | k_right);
    boxes.allow(QString());
    refuse(QStringLiteral("seqc_opmode"), QStringLiteral("r"), -1);
    open();
    EXPECT_EQ(dlg->panel_state(), TKommando_zuba::k_state_unknown);
    for (TUpdateRadioButton* r : {dlg->urb_mot_links, dlg->urb_mot_rechts}) {
        EXPECT_TRUE(shows_value_unknown(r)) << r->objectName().toStdString();
        EXPECT_FALSE(r->isEnabled()) << r->objectName().toStdString();
    }
    for (QPushButton* b : {dlg->but_ref_start, dlg->but_tipp_links, dlg->but_tipp_rechts, dlg->but_posA, dlg->but_posB,
                           dlg->but_narf, dlg->but_anfahr_start, dlg->but_ein})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // The drive gives the mode again; once its read has gone out, another tool turns the
    // direction round (a write of the panel's would put back the one it read).
    const QString mode_read = QStringLiteral("or:") + address(QStringLiteral("seqc_opmode"));
    const auto reads = [&] { return wire().filter(mode_read, Qt::CaseInsensitive).size(); };
    const auto refused_reads = reads();
    refuse_nothing(QStringLiteral("seqc_opmode"));
    ASSERT_TRUE(run_until([&] { return reads() > refused_reads; }));
    set_drive("seqc_opmode", 16);
    ASSERT_TRUE(run_until([&] { return !shows_value_unknown(dlg->urb_mot_rechts); }));
    EXPECT_EQ(dlg->panel_state(), 0) << "positioning, motor off";
    EXPECT_TRUE(dlg->urb_mot_rechts->isEnabled());
    idle(60);
    EXPECT_TRUE(dlg->urb_mot_links->isChecked()) << "the direction the drive holds now";
    menu_kommand_zuba(false);
    ASSERT_TRUE(run_until_closed(QStringLiteral("kommand_zuba")));
    EXPECT_EQ(drive_value("seqc_opmode"), 16);
    EXPECT_EQ(wire().filter(QStringLiteral("ow:") + address(QStringLiteral("seqc_opmode")), Qt::CaseInsensitive),
              QStringList());
}

TEST_F(KommandZubaTest, MotorDirectionIsWrittenKeepingTheOtherBits)
{
    set_drive("seqc_opmode", 16 | (1 << 10));
    open();
    EXPECT_TRUE(dlg->urb_mot_links->isChecked());
    dlg->urb_mot_rechts->click();
    ASSERT_TRUE(run_until([&] { return drive_value("seqc_opmode") == (16 | (1 << 10) | (1 << 17)); }));
    dlg->urb_mot_links->click();
    ASSERT_TRUE(run_until([&] { return drive_value("seqc_opmode") == (16 | (1 << 10)); }));
}

TEST_F(KommandZubaTest, JogReleasedBeforeItStartedNeverMoves)
{
    open();
    motor_on();
    const int stops_before = stops->stops();
    QTest::mousePress(dlg->but_tipp_links, Qt::LeftButton);
    QTest::mouseRelease(dlg->but_tipp_links, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return stops->stops() >= stops_before + 2; }));  // the prelude's and the release's
    idle(50);
    EXPECT_FALSE(motion->moving());
    EXPECT_FALSE(commanded(70u * 65536u + 33u));
    EXPECT_FALSE(dlg->jog_pending_stop());
}

TEST_F(KommandZubaTest, StopWhileTheAbProgramLoadsKeepsTheTestFromStarting)
{
    ASSERT_TRUE(course->set_line(29, 0x11));
    set_drive("rs232_stat_sum", k_ready | k_homed);
    open();
    motor_on();
    boxes.expect(QStringLiteral("overwrites course-program lines 29 to 31"), mr_yes);
    dlg->but_narf->click();
    // The first line is written: the Stop of "Go to position" comes.
    ASSERT_TRUE(run_until([&] { return course->line(29) == TKommando_zuba::k_line_a; }));
    dlg->but_anfahr_stopClick();
    ASSERT_TRUE(run_until([&] { return course->line(29) == 0x11; }));
    idle(50);
    EXPECT_FALSE(commanded(81));
    EXPECT_FALSE(course->running());
    EXPECT_FALSE(dlg->ab_running());
}


// The jog's stop refused by the drive, or its answer lost: sent again at once, the axis stops
// and nobody is bothered with a box.
TEST_F(KommandZubaTest, RefusedOrLostJogStopIsSentAgainAndTheAxisStops)
{
    struct Case {
        const char* what;
        int refusals;
        bool lost;
    };
    open();
    motor_on();
    for (const Case c : {Case{"refused once", 1, false}, Case{"refused three times", 3, false},
                         Case{"answer lost", 0, true}}) {
        SCOPED_TRACE(c.what);
        QTest::mousePress(dlg->but_tipp_rechts, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return motion->moving() && !proc.stops_pending(); }));
        idle(5);
        const int stops_before = stops->stops();
        bool silenced = false;
        const auto feed = main->before_step;
        if (c.lost)
            main->before_step = lose_first_stop_answer(proc, drive, silenced, feed);
        if (c.refusals)
            drive.set_error_answer(QStringLiteral("pos_kom_stat"), 2, c.refusals);
        clear_wire();
        QTest::mouseRelease(dlg->but_tipp_rechts, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return !motion->moving() && !proc.stops_pending(); }));
        main->before_step = feed;
        EXPECT_EQ(stops->stops(), stops_before + 1);
        EXPECT_GE(wire().filter(stop_line("or:")).size(), c.refusals + 1);
        EXPECT_EQ(silenced, c.lost);
        EXPECT_FALSE(proc.stops_pending());
        EXPECT_TRUE(boxes.shown().empty());
        drive.clear_error_answer(QStringLiteral("pos_kom_stat"));
    }
}

// The homing run's Stop is a stop like the jog's: refused once, refused again and again (the
// box, Motor Off) or with its answer lost, the drive's homing run ends.
TEST_F(KommandZubaTest, HomingStopRefusedOrLostStillEndsTheRun)
{
    struct Case {
        const char* what;
        int refusals;
        bool lost;
    };
    auto* homing = drive.model<emu::Homing>();
    homing->set_run_time_ms(600000);
    open();
    motor_on();
    boxes.allow(QStringLiteral("did not confirm"), mr_yes);
    for (const Case c : {Case{"refused once", 1, false}, Case{"refused ten times", 10, false},
                         Case{"answer lost", 0, true}}) {
        SCOPED_TRACE(c.what);
        if (!motion->controller_enabled())
            motor_on();
        ASSERT_TRUE(run_until([&] { return dlg->but_ref_start->isEnabled(); }));
        QTest::mouseClick(dlg->but_ref_start, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return homing->running(); }));
        idle(5);
        bool silenced = false;
        const auto feed = main->before_step;
        if (c.lost)
            main->before_step = lose_first_stop_answer(proc, drive, silenced, feed);
        if (c.refusals)
            drive.set_error_answer(QStringLiteral("rs232_kommando"), 2, c.refusals, QStringLiteral("w"));
        clear_wire();
        const auto shown = boxes.shown().size();
        QTest::mouseClick(dlg->but_ref_stop, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return !homing->running() && !proc.stops_pending(); }, 4000));
        main->before_step = feed;
        EXPECT_EQ(silenced, c.lost);
        const QString stop = QStringLiteral("ow:") + address(QStringLiteral("rs232_kommando")) + QStringLiteral(":00000025");
        // Sent again at once, not after the window's time-out.
        EXPECT_GE(wire().filter(stop, Qt::CaseInsensitive).size(), 2);
        if (c.refusals >= 10) {
            // Given up after a few tries: the user was told and chose Motor Off.
            EXPECT_GT(boxes.shown().size(), shown);
            EXPECT_TRUE(commanded(2));
            EXPECT_FALSE(motion->controller_enabled());
        } else {
            EXPECT_EQ(boxes.shown().size(), shown);
        }
        drive.clear_error_answer(QStringLiteral("rs232_kommando"));
    }
}

// A drive that keeps refusing the stop: the user is told at once and Motor Off stops the axis.
TEST_F(KommandZubaTest, AStopTheDriveKeepsRefusingOffersMotorOff)
{
    open();
    motor_on();
    QTest::mousePress(dlg->but_tipp_links, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return motion->moving() && !proc.stops_pending(); }));
    drive.set_error_answer(QStringLiteral("pos_kom_stat"), 2, -1);
    boxes.expect(QStringLiteral("did not confirm \"Inching mode: Stop\""), mr_yes);
    QTest::mouseRelease(dlg->but_tipp_links, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 400));
    ASSERT_TRUE(run_until([&] { return !motion->controller_enabled() && !proc.stops_pending(); }, 100));
    EXPECT_FALSE(motion->moving());
    EXPECT_TRUE(commanded(2)) << "Motor Off";
    EXPECT_FALSE(proc.stops_pending());
}

// The line fails while the axis jogs: once the port is open again, the stop is the first
// request the drive gets.
TEST_F(KommandZubaTest, ALineFailureDuringAJogSendsTheStopFirstAfterRecovery)
{
    open();
    motor_on();
    QTest::mousePress(dlg->but_tipp_rechts, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return motion->moving() && !proc.stops_pending(); }));
    // The line is cut: nothing reaches the drive.
    drive.detach();
    QTest::mouseRelease(dlg->but_tipp_rechts, Qt::LeftButton);
    bool recovered = false;
    main->on_comm_error = [&](bool) {
        // The user chose "retry"; the line is back.
        if (recovered)
            return;
        pair.device().purge();
        drive.attach(pair);
        clear_wire();
        main->reopen_com();
        recovered = true;
    };
    ASSERT_TRUE(run_until([&] { return recovered; }, 2000));
    EXPECT_TRUE(motion->moving()) << "nothing reached the drive meanwhile";
    // The connection asks whether the drive answers; then the identification lets the windows
    // work again.
    std::int32_t probe = 0;
    ASSERT_TRUE(proc.send_command(main->handle(), probe, QStringLiteral("BOOT?"), TimeoutClass{0}));
    QString answer;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(probe, answer); }));
    tasks.set_restricted(false);
    ASSERT_TRUE(run_until([&] { return !motion->moving() && !proc.stops_pending(); }));
    ASSERT_GE(wire().size(), 3);
    EXPECT_EQ(wire()[0], QStringLiteral("BOOT?"));
    EXPECT_EQ(wire()[1], stop_line("or:"));
    EXPECT_TRUE(wire()[2].startsWith(stop_line("ow:") + ':')) << wire()[2].toStdString();
}

}  // namespace
}  // namespace tvx::test
