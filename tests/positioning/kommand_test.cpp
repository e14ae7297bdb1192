// The command panel on real widgets against the drive emulator: opening writes nothing,
// controller enable and disable with the drive's status following, the operating modes, the
// questions, synchronisation and the course-program outputs.
#include "positioning/kommand.h"
#include "ui/stopcontrols.h"
#include "support/faultmodels.h"

#include "core/glob.h"
#include "core/globservices.h"
#include "core/statusregister.h"
#include "core/msgdlg.h"
#include "emulator/drivemotion.h"
#include "positioning/positioningopeners.h"
#include "support/drivewindow.h"
#include "ui/indicators.h"
#include "ui/updatecontrols.h"

#include <QPointer>

namespace tvx::test {
namespace {

// Drives the real command panel against the drive emulator. A test first gives the emulated
// objects their values, then opens the panel through the menu, clicks its widgets, and compares
// three things: what the panel shows, what went over the wire and what the drive holds afterwards.
// settle() is the meeting point between the two sides: a click only starts work that the panel
// carries out step by step, so expectations belong after it.
class KommandTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        // A fatal assertion in the base leaves only the base's own function. Without this question
        // the set-up would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        register_positioning_openers();
    }

    void open()
    {
        menu_kommand(true);
        // The cast gives null for a panel that is not there as well as for a task of another
        // class, so the one assertion below covers both.
        dlg = qobject_cast<TKommando*>(tasks.find(QStringLiteral("kommand")));
        ASSERT_TRUE(dlg);
        settle();
    }
    // The panel has taken every change and is back at its cyclic read.
    void settle()
    {
        // Lets the panel leave its resting step first. The condition below may still hold from
        // before the click, and the wait would then end before anything was done.
        idle(3);
        // At rest means three things together: the panel is in its update state, at step 10, and
        // nobody holds the communication. The step goes into the message to show where a panel got
        // stuck.
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->what_ctr == 10 && proc.holder() == nullptr; }, 3000))
            << "step " << dlg->what_ctr;
        idle(30);  // a few cyclic reads
        // Asked again because the idle time may have ended in the middle of a cyclic read.
        ASSERT_TRUE(run_until([&] { return dlg->what_ctr == 10; }, 3000));
    }
    // Keeps the wire lines that contain "OW:" in either case. An empty list therefore means that
    // nothing was written to the drive.
    QStringList writes() const { return wire().filter(QStringLiteral("OW:"), Qt::CaseInsensitive); }

    // Becomes null by itself when the panel is deleted; tests that close and reopen the panel get
    // the new one from open().
    QPointer<TKommando> dlg;
};

TEST_F(KommandTest, OpeningShowsTheDriveAndWritesNothing)
{
    // 16 is the positioning mode and bit 10 the reversal, which is why both urb_posi and
    // ucb_reverse are expected to be ticked below.
    set_drive("seqc_opmode", 16 | (1 << 10));
    open();
    EXPECT_TRUE(dlg->urb_posi->isChecked());
    EXPECT_EQ(dlg->mode_code(), TGlob::opmode_position);
    EXPECT_EQ(g.get_opmode(), TGlob::opmode_position);
    EXPECT_TRUE(dlg->ucb_reverse->isChecked());
    EXPECT_TRUE(dlg->urb_pos64->isEnabled());
    EXPECT_EQ(dlg->urb_pos64->text(), QStringLiteral("Selection: 64 positions"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Commands"));
    EXPECT_EQ(writes(), QStringList());
}

// The jog-and-teach lamp's caption says "High:" as the course program's lamp does in the
// user's language (text 6), never in English alone.
TEST_F(KommandTest, TheJogLampSaysHighInTheUsersLanguage)
{
    open();
    struct Case {
        std::uint8_t language;
        const char* caption;
    };
    for (const Case& c : {Case{TSprachServer::lang_english, "High: Tipp & Teach"},
                          Case{TSprachServer::lang_french, "Haut: Tipp & Teach"},
                          Case{TSprachServer::lang_german, "High: Tipp & Teach"}}) {
        SCOPED_TRACE(c.caption);
        texts.load_language(c.language);
        // Loading a language does not change captions already on the panel; set_strings() fetches
        // them anew. For French the part before the colon is then "Haut", and the course program's
        // lamp must begin with the same word.
        dlg->set_strings();
        EXPECT_EQ(dlg->lab_tipp_tipp->text(), QString::fromUtf8(c.caption));
        // The same word as the course program's lamp beside it.
        EXPECT_EQ(dlg->lab_tipp_tipp->text().section(QLatin1Char(':'), 0, 0),
                  dlg->lab_wp_wp->text().section(QLatin1Char(':'), 0, 0));
    }
    // Back to English, the language in which the other tests compare captions and box texts.
    texts.load_language(TSprachServer::lang_english);
}

// Follows a click along the whole chain: the command on the wire (1 enables, 2 disables), the
// motor model, bit 14 of the status word, and finally the box, which shows what the drive reports.
TEST_F(KommandTest, EnableAndDisableWithTheDriveFollowing)
{
    open();
    auto* motion = drive.model<emu::DriveMotion>();
    ASSERT_TRUE(motion);
    ASSERT_TRUE(dlg->ucb_frei->isEnabled());
    EXPECT_FALSE(dlg->ucb_frei->isChecked());

    dlg->ucb_frei->click();
    settle();
    EXPECT_TRUE(writes().contains(QStringLiteral("OW:0F12:00000001"), Qt::CaseInsensitive)) << writes().join(' ').toStdString();
    EXPECT_TRUE(motion->controller_enabled());
    EXPECT_TRUE(drive_value("rs232_stat_sum") & (1 << 14));
    EXPECT_TRUE(dlg->ucb_frei->isChecked());

    clear_wire();
    dlg->ucb_frei->click();
    settle();
    EXPECT_EQ(motion->commands().back(), 2u);
    EXPECT_FALSE(drive_value("rs232_stat_sum") & (1 << 14));
    EXPECT_FALSE(dlg->ucb_frei->isChecked());
}

// "Controller enable" unticked is Motor Off, the stop queue's: refused once, refused again and
// again (the box offers it once more) or with its answer lost, the output stage goes off.
TEST_F(KommandTest, ControllerDisableRefusedOrLostStillSwitchesTheStageOff)
{
    // A case uses either refusals or lost, never both: the drive answers the stop with an error
    // that many times, or its first answer does not arrive.
    struct Case {
        const char* what;
        int refusals;
        bool lost;
    };
    open();
    auto* motion = drive.model<emu::DriveMotion>();
    ASSERT_TRUE(motion);
    // Allowed, not expected: the box comes up only in the round with ten refusals, and its Yes has
    // the stop sent once more.
    boxes.allow(QStringLiteral("did not confirm"), mr_yes);
    const QString motor_off = QStringLiteral("OW:") + address(QStringLiteral("rs232_kommando")) + QStringLiteral(":00000002");
    for (const Case c : {Case{"refused once", 1, false}, Case{"refused ten times", 10, false},
                         Case{"answer lost", 0, true}}) {
        SCOPED_TRACE(c.what);
        // Each round ends with the controller off, so this click enables it again for the stop to
        // have something to do.
        dlg->ucb_frei->click();
        settle();
        ASSERT_TRUE(motion->controller_enabled());
        bool silenced = false;
        if (c.lost)
            main->before_step = lose_first_stop_answer(proc, drive, silenced);
        if (c.refusals)
            drive.set_error_answer(QStringLiteral("rs232_kommando"), 2, c.refusals, QStringLiteral("w"));
        clear_wire();
        // The list of shown boxes grows over the rounds, so only the difference from here on
        // belongs to this stop.
        const auto shown = boxes.shown().size();
        dlg->ucb_frei->click();
        // Both conditions are needed: with the stage already off, the queue may still hold the
        // stop for another try.
        ASSERT_TRUE(run_until([&] { return !motion->controller_enabled() && !proc.stops_pending(); }, 4000));
        // The hook sets silenced, a local of this round, and must be gone before the round ends.
        main->before_step = nullptr;
        // Proves that an answer really was lost in that round, and in no other.
        EXPECT_EQ(silenced, c.lost);
        EXPECT_FALSE(drive_value("rs232_stat_sum") & (1 << 14));
        // One refusal already makes two writes: the refused one and the one that is accepted. A
        // lost answer must lead to a repeat as well.
        EXPECT_GE(wire().filter(motor_off, Qt::CaseInsensitive).size(), 2) << "sent again";
        EXPECT_EQ(boxes.shown().size() > shown, c.refusals >= 10) << "told only when the drive kept refusing";
        drive.clear_error_answer(QStringLiteral("rs232_kommando"));
        settle();
        EXPECT_FALSE(dlg->ucb_frei->isChecked());
    }
}

// A status word the drive would not give is no word, and no idle drive: the enable box shows a
// controller that may be enabled and stays at hand as Motor Off, and the questions that depend on
// an enabled controller are asked (a change of the operating mode, Save parameters); a No sends
// nothing.
TEST_F(KommandTest, AStatusWordTheDriveDidNotGiveIsNoIdleDrive)
{
    set_drive("seqc_opmode", 16);
    open();
    // Enabled first, so that the last word read before the refusals has bit 14 set.
    dlg->ucb_frei->click();
    settle();
    ASSERT_TRUE(dlg->ucb_frei->isChecked());
    ASSERT_TRUE(g.statusregister->stat_sum_known());
    boxes.allow(get_text(tx::error_when_reading_communication_1720));
    boxes.allow(get_text(tx::error_when_reading_communication_1721));
    // Only reading is refused ("r"), and with -1 it stays refused until clear_error_answer()
    // below.
    drive.set_error_answer(QStringLiteral("rs232_stat_sum"), 8, -1, QStringLiteral("r"));
    settle();
    EXPECT_FALSE(g.statusregister->stat_sum_known());
    EXPECT_TRUE(dlg->ucb_frei->isEnabled());
    EXPECT_TRUE(dlg->Lab_frei->isEnabled()) << "a stop at hand is drawn as one, its caption too";
    EXPECT_TRUE(dlg->ucb_frei->isChecked());
    EXPECT_TRUE(stops_when_pressed(dlg->ucb_frei));
    // Drops the enable command from the record, so that what is found below comes from the mode
    // change alone.
    clear_wire();
    boxes.expect(get_text(tx::caution_servo_controller_enabled_1203), mr_no);
    dlg->urb_nreg->click();
    settle();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(writes().filter(QStringLiteral("OW:") + address(QStringLiteral("seqc_opmode")), Qt::CaseInsensitive).isEmpty())
        << writes().join(' ').toStdString();
    // 0x1E covers bits 1 to 4, where the mode values 4, 8 and 16 lie; 16 must have survived the
    // No.
    EXPECT_EQ(drive_value("seqc_opmode") & 0x1E, 16);
    EXPECT_TRUE(drive.model<emu::DriveMotion>()->controller_enabled());
    boxes.expect(get_text(tx::attention_controller_active_1202), mr_no);
    EXPECT_FALSE(confirm_param_save());
    EXPECT_TRUE(boxes.all_consumed());
    // Given again, the word counts again.
    drive.clear_error_answer(QStringLiteral("rs232_stat_sum"));
    settle();
    EXPECT_TRUE(g.statusregister->stat_sum_known());
    EXPECT_TRUE(dlg->ucb_frei->isEnabled());
    EXPECT_TRUE(dlg->ucb_frei->isChecked());
}

// An operating mode the drive does not give is no mode: the mode's controls show that it could
// not be read (disabled, the reason as their tip) instead of the mode read last, and show the
// drive's mode again with its next answer; nothing is written meanwhile.
TEST_F(KommandTest, AnOperatingModeTheDriveDoesNotGiveShowsUnknown)
{
    set_drive("seqc_opmode", 8);
    open();
    ASSERT_TRUE(dlg->urb_nreg->isChecked());
    clear_wire();
    boxes.allow(QString());
    // The refusal comes before the new value. Otherwise the panel could read the 4 in between, and
    // torque control shown at the end would not prove a fresh read.
    drive.set_error_answer(QStringLiteral("seqc_opmode"), 8, -1, QStringLiteral("r"));
    set_drive("seqc_opmode", 4);
    ASSERT_TRUE(run_until([&] { return shows_value_unknown(dlg->urb_nreg); }));
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->urb_mom, dlg->urb_nreg, dlg->urb_posi, dlg->ucb_reverse}) {
        EXPECT_TRUE(shows_value_unknown(w)) << w->objectName().toStdString();
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(w->toolTip().contains(QStringLiteral("could not be read"))) << w->toolTip().toStdString();
    }
    idle(100);
    EXPECT_TRUE(shows_value_unknown(dlg->urb_nreg)) << "a later pass shows no mode either";
    drive.clear_error_answer(QStringLiteral("seqc_opmode"));
    ASSERT_TRUE(run_until([&] { return !shows_value_unknown(dlg->urb_mom) && dlg->urb_mom->isChecked(); }));
    EXPECT_TRUE(dlg->urb_mom->isEnabled());
    EXPECT_TRUE(dlg->urb_posi->isEnabled());
    EXPECT_TRUE(dlg->urb_mom->toolTip().isEmpty());
    EXPECT_EQ(dlg->mode_code(), TGlob::opmode_torque);
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(KommandTest, EnableBoxStaysDisabledWithoutTheConditions)
{
    // Each case takes away one of the three conditions while the other two are met, so no
    // condition can hide behind another.
    struct Case {
        const char* object;
        qint32 value;
    };
    for (const Case c : {Case{"commh_ctrlenab_log", 0}, Case{"rs232_stat_sum", 0}, Case{"ioh_din", 0}}) {
        SCOPED_TRACE(c.object);
        set_drive("commh_ctrlenab_log", 1);
        set_drive("rs232_stat_sum", 0x8000);
        set_drive("ioh_din", 0x200);
        // Must follow the three lines above, as it overwrites one of the good values they set.
        set_drive(c.object, c.value);
        open();
        EXPECT_FALSE(dlg->ucb_frei->isEnabled());
        EXPECT_FALSE(dlg->Lab_frei->isEnabled());
        menu_kommand(false);
        ASSERT_TRUE(run_until_closed(QStringLiteral("kommand")));
    }
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(KommandTest, EachOperatingModeIsWrittenKeepingTheOtherBits)
{
    struct Case {
        TUpdateRadioButton* TKommando::*radio;
        quint32 mode;
        std::uint8_t code;
    };
    // Bits 0, 10 and 20 stand for everything that is not the mode, together 0x100401. Torque
    // control must then give 0x100405, speed 0x100409 and positioning 0x100411. The drive starts
    // in positioning, so each click in the list is a real change.
    const quint32 others = (1u << 10) | (1u << 20) | 1u;
    set_drive("seqc_opmode", static_cast<qint32>(others | 16));
    open();
    for (const Case c : {Case{&TKommando::urb_mom, 4, TGlob::opmode_torque}, Case{&TKommando::urb_nreg, 8, TGlob::opmode_speed},
                         Case{&TKommando::urb_posi, 16, TGlob::opmode_position}}) {
        SCOPED_TRACE(c.mode);
        (dlg->*c.radio)->click();
        settle();
        EXPECT_EQ(static_cast<quint32>(drive_value("seqc_opmode")), others | c.mode);
        EXPECT_EQ(dlg->mode_code(), c.code);
        EXPECT_EQ(g.get_opmode(), c.code);
        // The source radios work in positioning only.
        EXPECT_EQ(dlg->urb_pos64->isEnabled(), c.code == TGlob::opmode_position);
    }
}

TEST_F(KommandTest, ModeChangeWhileEnabledAsksFirst)
{
    open();
    dlg->ucb_frei->click();
    settle();
    ASSERT_TRUE(dlg->ucb_frei->isChecked());
    // The enable command was a write too; without this the empty list expected after the No could
    // not hold.
    clear_wire();

    boxes.expect(QStringLiteral("Caution: The servo controller is enabled!"), mr_no);
    dlg->urb_nreg->click();
    settle();
    EXPECT_EQ(writes(), QStringList());
    EXPECT_TRUE(dlg->urb_posi->isChecked());  // the drive's mode shows again

    boxes.expect(QStringLiteral("Caution: The servo controller is enabled!"), mr_yes);
    dlg->urb_nreg->click();
    settle();
    EXPECT_EQ(drive_value("seqc_opmode") & 0x1E, 8);
}

TEST_F(KommandTest, SynchronisationInTorqueControlIsTakenBack)
{
    set_drive("seqc_opmode", 4);
    open();
    dlg->ucb_sync->click();
    settle();
    EXPECT_FALSE(dlg->ucb_sync->isChecked());
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(KommandTest, SynchronisationSwitchesTheEncoderEmulationOffOnYes)
{
    // Bit 7 is the one that Yes clears: 0x81 becomes 0x01 and the rest of the object stays.
    // Synchronisation itself is bit 6 of seqc_opmode, which a No leaves unset.
    set_drive("emu_ctrl", 0x81);
    open();
    boxes.expect(QStringLiteral("A simultaneous operation of synchronization"), mr_no);
    dlg->ucb_sync->click();
    settle();
    EXPECT_EQ(drive_value("emu_ctrl"), 0x81);
    EXPECT_FALSE(drive_value("seqc_opmode") & (1 << 6));
    EXPECT_FALSE(dlg->ucb_sync->isChecked());

    boxes.expect(QStringLiteral("A simultaneous operation of synchronization"), mr_yes);
    dlg->ucb_sync->click();
    settle();
    EXPECT_EQ(drive_value("emu_ctrl"), 0x01);
    EXPECT_TRUE(drive_value("seqc_opmode") & (1 << 6));
    EXPECT_TRUE(g.sync_active);
    EXPECT_TRUE(glob_env->resets.contains(QStringLiteral("sync_incremental.pas")));
}

// The two low bytes of ioh_dout2_1_func must both be 8, or the panel asks. Yes sets both and keeps
// the bits above: 0x20800 has 0 in its lowest byte, so the question comes and the result is
// 0x20808, while 0x10808 passes unasked.
TEST_F(KommandTest, CourseProgramAsksForTheOutputsUnlessBothServeIt)
{
    struct Case {
        qint32 dout;
        bool asked;
        qint32 after;
    };
    for (const Case c : {Case{0x0808, false, 0x0808}, Case{0x10808, false, 0x10808}, Case{0x0909, true, 0x0808},
                         Case{0x20800, true, 0x20808}, Case{0x0008, true, 0x0808}}) {
        SCOPED_TRACE(c.dout);
        // Cleared in every round, since the round before left bit 6 set and the click would have
        // nothing to change.
        set_drive("stat_conf2_1", 0);
        set_drive("ioh_dout2_1_func", c.dout);
        open();
        if (c.asked)
            boxes.expect(QStringLiteral("At least one digital output"), mr_yes);
        dlg->urb_wp->click();
        settle();
        EXPECT_EQ(drive_value("stat_conf2_1") & (1 << 6), 1 << 6);
        EXPECT_EQ(drive_value("ioh_dout2_1_func"), c.after);
        menu_kommand(false);
        ASSERT_TRUE(run_until_closed(QStringLiteral("kommand")));
    }
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// With jog and teach (feature 10) the positioning source and its lamps follow the mode code.
TEST_F(KommandTest, SourceAndLampsFollowTheInputsWithJogAndTeach)
{
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    g.device_support->set_support_word(0, 1);
    // The support word's lowest bit brings feature 10 on this platform; asserted because the cases
    // below depend on it.
    ASSERT_TRUE(g.device_support->support(10));
    struct Case {
        quint32 conf;  // stat_conf2_1 (and the program-wide copy)
        quint32 din;
        TUpdateRadioButton* TKommando::*radio;
        tLED_QZR* TKommando::*lamp;  // nullptr: none lit
        bool din_refused = false;    // the drive does not give its inputs: every lamp shows it unknown
    };
    // Bit 6 of conf selects the course program, bit 5 jog and teach, neither of them the 64
    // positions. The input then picks the lamp: with the course program, 0x208 has bit 3 set and
    // lights led_wp_wp, while 0x200 lights led_wp_pos. For jog and teach bit 0 decides.
    const Case cases[] = {
        {0, 0x200, &TKommando::urb_pos64, nullptr},
        {1u << 6, 0x200, &TKommando::urb_wp, &TKommando::led_wp_pos},
        {1u << 6, 0x208, &TKommando::urb_wp, &TKommando::led_wp_wp},
        {1u << 5, 0x200, &TKommando::urb_tipp, &TKommando::led_tipp_pos},
        {1u << 5, 0x201, &TKommando::urb_tipp, &TKommando::led_tipp_tipp},
        {1u << 6, 0x208, &TKommando::urb_wp, nullptr, true},
        {1u << 5, 0x201, &TKommando::urb_tipp, nullptr, true},
    };
    for (const Case& c : cases) {
        // The refused cases repeat the inputs of earlier ones, so 1000 tells them apart: 64 + 520
        // gives 584, and 1584 when refused.
        SCOPED_TRACE(c.conf + c.din + (c.din_refused ? 1000 : 0));
        set_drive("stat_conf2_1", static_cast<qint32>(c.conf));
        set_drive("ioh_din", static_cast<qint32>(c.din));
        // Set before the panel opens, so that it never gets a good reading, and with a count far
        // beyond what one round uses up.
        if (c.din_refused)
            drive.set_error_answer("ioh_din", 2, 1000000);
        else
            drive.clear_error_answer("ioh_din");
        open();
        // A few rounds of the panel's reading.
        idle(200);
        EXPECT_TRUE((dlg->*c.radio)->isChecked());
        for (tLED_QZR* TKommando::*l : {&TKommando::led_wp_wp, &TKommando::led_wp_pos, &TKommando::led_tipp_tipp,
                                         &TKommando::led_tipp_pos})
        {
            // Checks the dark lamps as well as the lit one. With nullptr as the lamp no pointer
            // matches, so all four must be dark.
            EXPECT_EQ((dlg->*l)->Value(), l == c.lamp);
            EXPECT_EQ((dlg->*l)->unknown(), c.din_refused);
        }
        // Asks whether the group is shown within the panel, whatever the state of the panel's own
        // window.
        EXPECT_TRUE(dlg->GroupBox2->isVisibleTo(dlg));
        menu_kommand(false);
        ASSERT_TRUE(run_until_closed(QStringLiteral("kommand")));
    }
    drive.clear_error_answer("ioh_din");
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(KommandTest, NewIoAssignmentWarnsAndAsksWhileEnabled)
{
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    g.device_support->set_support_word(0, 1);
    set_drive("stat_conf2_1", 1 << 6);
    set_drive("ioh_pins_used", 0x10003);
    // The new assignment is also noted in the servo information, which is checked at the end, so
    // there has to be one.
    if (!g.servo_info)
        g.servo_info = std::make_unique<TServoInformation>(dir.filePath(QStringLiteral("motor.ini")));
    open();
    ASSERT_TRUE(dlg->ucb_pins_used->isEnabled());
    dlg->ucb_frei->click();
    settle();

    // Two boxes in this order: the warning, then the question that comes only because the
    // controller is enabled. No at the second leaves both the object and the box as they were.
    boxes.expect(QStringLiteral("Attention: You are about to change the assignment"));
    boxes.expect(QStringLiteral("This operation requires to disable the output stage"), mr_no);
    dlg->ucb_pins_used->click();
    settle();
    EXPECT_FALSE(dlg->ucb_pins_used->isChecked());
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x10003);

    // This click disables the controller, so the warning is now the only box.
    dlg->ucb_frei->click();
    settle();
    boxes.expect(QStringLiteral("Attention: You are about to change the assignment"));
    dlg->ucb_pins_used->click();
    settle();
    // Bit 12 is added and the other bits stay: 0x10003 becomes 0x11003.
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x11003);
    EXPECT_TRUE(g.servo_info->get_pins_used());
    EXPECT_EQ(dlg->urb_wp->text(), QStringLiteral("Course program (DIN0)"));
}

}  // namespace
}  // namespace tvx::test
