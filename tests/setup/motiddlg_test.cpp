// The motor identification window against the emulated drive's identification run: the
// warning, the checks before the start, the run with its result and the commissioning bits,
// Cancel while the motor moves, the time limit of a drive that never reports the end, and the
// stop of a run that is still going.
#include "comm/servo_error.h"
#include "emulator/livedrive.h"
#include "emulator/motoridentification.h"
#include "setup/motiddlg.h"
#include "ui/setupwindow_testkit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

using emu::MotorIdentification;
using Phase = TMotidDlg::Phase;

class MotidTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        id = drive.model<MotorIdentification>();
        ASSERT_TRUE(id);
        id->set_duration_ms(1000);
        id->set_results({{"eeval_enc_polp_num", 5}, {"eeval_enc_phi_offs", 1073741824}});
        set_drive("srvc_commiss_state", 0x100);
        set_drive("eeval_enc_polp_num", 4);
        // The connection has found the drive: an answer came in on this port (the stop
        // queue waits for one).
        std::int32_t counter = 0;
        std::uint32_t v = 0;
        ASSERT_TRUE(proc.read_c_obj(main->handle(), counter, QStringLiteral("srvc_commiss_state")));
        ASSERT_TRUE(run_until([&] { return proc.read_c_obj_lw_ok(counter, v); }));
        clear_wire();
    }
    void open(int kind = 2)
    {
        ASSERT_TRUE(menu_motid(kind));
        dlg = qobject_cast<TMotidDlg*>(tasks.find("mot_id"));
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_user; }));
    }
    // OK at the warning, then the run until the result waits for its acknowledgement.
    void run_to_result(int budget = 5000)
    {
        dlg->but_okClick();
        ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_ack; }, budget));
    }
    void acknowledge()
    {
        dlg->but_okClick();
        ASSERT_TRUE(run_until_closed("mot_id"));
    }
    static bool shown(const QWidget* w) { return !w->isHidden(); }
    QColor colour() const { return dlg->palette().color(QPalette::Window); }

    MotorIdentification* id = nullptr;
    QPointer<TMotidDlg> dlg;
};

TEST_F(MotidTest, TheWarningComesFirstAndNothingMovesBeforeOk)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), "Motor identification");
    EXPECT_EQ(dlg->lab_1->text(), "For the identification the motor must be able to rotate freely!");
    EXPECT_EQ(dlg->lab_2->text(), "Attention!");
    EXPECT_EQ(dlg->lab_3->text(), "Motor is starting on its own!");
    EXPECT_TRUE(shown(dlg->but_ok));
    EXPECT_TRUE(shown(dlg->but_cancel));
    EXPECT_FALSE(shown(dlg->HelpBtn));
    EXPECT_EQ(dlg->control_object(), "srvc_motid_ctrl");
    EXPECT_EQ(dlg->status_object(), "eeval_motid_w_status");
    EXPECT_EQ(dlg->start_code(), 1u);
    idle(50);
    EXPECT_EQ(id->starts(), 0);
    EXPECT_TRUE(wire().isEmpty());
}

// The outcomes of a run: the result the window shows and what the acknowledgement writes.
struct Outcome {
    const char* name;
    MotorIdentification::Outcome drive;
    bool ready;              // status summary bit 15 after the run
    std::uint32_t word_in;   // commissioning word before
    bool success;
    std::uint32_t word_out;  // commissioning word after OK
    const char* box;         // a notice during the run
};

class MotidOutcomeTest : public MotidTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(MotidOutcomeTest, ResultAndCommissioningBits)
{
    const Outcome& c = GetParam();
    id->set_outcome(c.drive);
    set_drive("srvc_commiss_state", static_cast<qint32>(c.word_in));
    if (!c.ready)
        set_drive("rs232_stat_sum", 0);
    if (*c.box)
        boxes.expect(c.box);
    g.reread_poles = g.reread_encoder = false;
    open();
    run_to_result();
    EXPECT_EQ(id->starts(), 1);
    EXPECT_EQ(id->last_code(), 1u);
    EXPECT_EQ(dlg->success(), c.success);
    EXPECT_EQ(colour(), c.success ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
    if (c.success)
        EXPECT_EQ(dlg->lab_2->text(), "Identification successful!");
    else
        EXPECT_EQ(dlg->lab_1->text(), "Identification not successful !");
    EXPECT_TRUE(shown(dlg->but_ok));
    EXPECT_FALSE(shown(dlg->but_cancel));
    EXPECT_TRUE(g.reread_poles);
    EXPECT_TRUE(g.reread_encoder);
    // Nothing is written before the user has seen the result.
    EXPECT_EQ(drive_value("srvc_commiss_state"), static_cast<qint32>(c.word_in));
    clear_wire();
    acknowledge();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("srvc_commiss_state")), c.word_out);
    EXPECT_EQ(g.commiss_state, c.word_out);
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", c.word_out)}));
    EXPECT_EQ(proc.get_min_timeout(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MotidOutcomeTest,
    ::testing::Values(
        Outcome{"success", MotorIdentification::Outcome::success, true, 0x100, true, 0x12C, ""},
        Outcome{"success_keeps_other_bits", MotorIdentification::Outcome::success, true, 0x43F03, true, 0x43F2F, ""},
        Outcome{"limited", MotorIdentification::Outcome::limited, true, 0x100, true, 0x12C,
                "Some of the identified parameters had been limited"},
        Outcome{"failure", MotorIdentification::Outcome::failure, true, 0x12D, false, 0x101, ""},
        Outcome{"not_ready", MotorIdentification::Outcome::success, false, 0x12C, false, 0x100, ""}),
    [](const ::testing::TestParamInfo<Outcome>& i) { return std::string(i.param.name); });

TEST_F(MotidTest, SuccessStoresWhatTheDriveFound)
{
    open();
    run_to_result();
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 5);
    EXPECT_EQ(drive_value("eeval_enc_phi_offs"), 1073741824);
    acknowledge();
}

TEST_F(MotidTest, TheWordIsReadAgainRightBeforeItIsWritten)
{
    open();
    run_to_result();
    // Another window confirmed its step while the result was shown.
    set_drive("srvc_commiss_state", 0x900);
    acknowledge();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x92C);
}

TEST_F(MotidTest, CancelWhileTheMotorMovesStopsTheRun)
{
    id->set_duration_ms(60000);
    g.reread_poles = g.reread_encoder = false;
    open();
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::poll && id->running(); }));
    EXPECT_TRUE(shown(dlg->but_cancel));
    EXPECT_EQ(dlg->lab_3->text(), "Identification is running! Please wait!");
    boxes.expect("Identification aborted by user!");
    dlg->but_cancelClick();
    ASSERT_TRUE(run_until_closed("mot_id"));
    EXPECT_FALSE(id->running());
    EXPECT_EQ(id->stops(), 1);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x100);
    EXPECT_FALSE(wire().contains(line("ow:", "srvc_commiss_state", 0x100)));
    EXPECT_TRUE(g.reread_poles);
    EXPECT_TRUE(g.reread_encoder);
    EXPECT_EQ(proc.get_min_timeout(), 0);
}

TEST_F(MotidTest, CancelAtTheWarningStartsNothing)
{
    open();
    boxes.expect("Identification aborted by user!");
    dlg->but_cancelClick();
    ASSERT_TRUE(run_until_closed("mot_id"));
    // The stop goes out through the processor's queue.
    ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
    EXPECT_EQ(id->starts(), 0);
    // Behind it the control word read back, in step: one exchange for the proof.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "srvc_motid_ctrl", 0), line("or:", "srvc_motid_ctrl")}));
}

TEST_F(MotidTest, ADriveThatNeverReportsTheEndIsStoppedAfterTheTimeLimit)
{
    id->set_never_ends(true);
    // Coarse steps, so the long wait passes in few idle passes.
    main->ms_per_step = 50;
    set_drive("srvc_commiss_state", 0x12C);
    open();
    boxes.expect("did not report the end of the identification within 300 s");
    dlg->but_okClick();
    const int passes = static_cast<int>(TMotidDlg::time_limit_ms(2) / 50) * 2;
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_ack; }, passes));
    EXPECT_FALSE(id->running());
    EXPECT_EQ(id->stops(), 1);
    EXPECT_FALSE(dlg->success());
    EXPECT_EQ(dlg->lab_1->text(), "Identification not successful !");
    acknowledge();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x100);
}

// A refused read of the status while the drive identifies is no result: the status is asked
// again, and the result comes with the end the drive reports.
TEST_F(MotidTest, ARefusedStatusReadIsAskedAgain)
{
    refuse("eeval_motid_w_status", "r", 3);
    open();
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] {
        EXPECT_FALSE(dlg->phase() == Phase::ready_check && id->running()) << "a result while the drive identifies";
        return dlg->phase() == Phase::wait_ack;
    }));
    EXPECT_TRUE(dlg->success());
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 5) << "the drive ended the run and stored what it found";
    EXPECT_GE(wire().count(line("or:", "eeval_motid_w_status")), 4);
    acknowledge();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x12C);
}

// A start the drive refused starts nothing: it is sent again after the control object is
// checked once more, and the run that follows is the one reported.
TEST_F(MotidTest, ARefusedStartIsSentAgain)
{
    refuse("srvc_motid_ctrl", "w", 1);
    open();
    run_to_result();
    EXPECT_EQ(id->starts(), 1);
    EXPECT_TRUE(dlg->success());
    EXPECT_EQ(wire().count(line("ow:", "srvc_motid_ctrl", 1)), 2);
    acknowledge();
}

TEST_F(MotidTest, KindThreeKeepsCancelAndLeavesTheBits)
{
    set_drive("srvc_commiss_state", 0x100);
    g.reread_poles = g.reread_encoder = false;
    open(3);
    EXPECT_EQ(dlg->start_code(), 256u);
    boxes.expect("This action needs ca. 60 seconds time");
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::poll; }));
    EXPECT_TRUE(shown(dlg->but_cancel));
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_ack; }));
    EXPECT_EQ(id->last_code(), 256u);
    EXPECT_TRUE(dlg->success());
    EXPECT_FALSE(g.reread_poles);
    acknowledge();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x100);
}

TEST_F(MotidTest, WaitingForTheOutputStageIsShown)
{
    id->set_duration_ms(5000);
    id->set_wait_enable_ms(4000);
    open();
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] { return dlg->lab_3->text() == "Please enable the output stage!"; }));
    EXPECT_EQ(dlg->phase(), Phase::poll);
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_ack; }));
    EXPECT_TRUE(dlg->success());
    acknowledge();
}

TEST_F(MotidTest, ARunStillGoingIsStoppedBeforeTheStart)
{
    id->set_running(1, drive.now_us());
    id->set_stop_ms(700);
    open();
    run_to_result();
    EXPECT_EQ(id->stops(), 1);
    EXPECT_EQ(id->starts(), 1);
    const QStringList w = wire();
    const int stop = static_cast<int>(w.indexOf(line("ow:", "srvc_motid_ctrl", 0)));
    const int start = static_cast<int>(w.indexOf(line("ow:", "srvc_motid_ctrl", 1)));
    ASSERT_GE(stop, 0);
    EXPECT_GT(start, stop);
    // Polled until it read 0, then checked once more.
    EXPECT_GE(w.mid(stop, start - stop).count(line("or:", "srvc_motid_ctrl")), 3);
    acknowledge();
}

TEST_F(MotidTest, ARunThatWillNotStopFailsAndTheWarningComesBack)
{
    id->set_running(1, drive.now_us());
    id->set_never_stops(true);
    id->set_never_ends(true);
    open();
    // The drive never shows the stop: besides the window's own words, the user is told and
    // offered Motor Off (No here, so the window goes on as it would).
    boxes.allow("did not confirm \"Motor identification: Stop\"", mr_no);
    boxes.expect("Operation failed! Please try again.");
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && dlg->phase() == Phase::wait_user; }, 20000));
    EXPECT_EQ(id->starts(), 0);
    EXPECT_EQ(dlg->lab_2->text(), "Attention!");
    // Cancel stops it once more; the drive takes the stop and identifies on: that is said,
    // not that it was aborted.
    boxes.expect("still reports the identification as running");
    dlg->but_cancelClick();
    ASSERT_TRUE(run_until_closed("mot_id", 20000));
    EXPECT_TRUE(id->running());
    // Each stop was sent again a bounded number of times.
    EXPECT_GE(id->stops(), 2);
    EXPECT_LE(id->stops(), 2 * TCommProc::k_stop_tries);
}

TEST_F(MotidTest, DriveErrorsPreventTheStart)
{
    Tservo_error errors(1);
    errors.init_default_errors();
    errors.set_error_lw(0, 0x8);
    ASSERT_TRUE(errors.error_present());
    g.servo_error_obj = &errors;
    g.servo_error = true;
    boxes.expect("Identification cannot be performed");
    boxes.expect("Identification aborted by user!");
    ASSERT_TRUE(menu_motid(2));
    ASSERT_TRUE(run_until_closed("mot_id"));
    EXPECT_EQ(id->starts(), 0);
    g.servo_error_obj = nullptr;
}

TEST_F(MotidTest, EnabledOutputStageIsAskedAboutUntilTheUserGivesUp)
{
    drive.model<emu::LiveDrive>()->set_enabled(true);
    open();
    boxes.expect("For this function the output stage must be disabled!", mr_yes);
    boxes.expect("For this function the output stage must be disabled!", mr_no);
    boxes.expect("Identification aborted by user!");
    dlg->but_okClick();
    ASSERT_TRUE(run_until_closed("mot_id"));
    EXPECT_EQ(id->starts(), 0);
}

TEST_F(MotidTest, OnlyOnASerialLine)
{
    g.param_mode = TGlob::param_offline;
    boxes.expect("This function needs serial communication!");
    EXPECT_FALSE(menu_motid(2));
    EXPECT_EQ(tasks.find("mot_id"), nullptr);
}

TEST_F(MotidTest, AResetStartsTheProcedureAgain)
{
    id->set_duration_ms(60000);
    open();
    dlg->but_okClick();
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::poll && id->running(); }));
    dlg->reset();
    EXPECT_EQ(proc.get_min_timeout(), 0);
    ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_user; }));
    // The warning is back: the run nobody watches now is stopped at once.
    ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
    EXPECT_FALSE(id->running());
    EXPECT_EQ(id->stops(), 1);
    EXPECT_EQ(dlg->lab_2->text(), "Attention!");
    EXPECT_EQ(dlg->windowTitle(), "Motor identification");
    // The next start stops the run that is still going first.
    id->set_duration_ms(1000);
    run_to_result();
    EXPECT_EQ(id->stops(), 1);
    EXPECT_EQ(id->starts(), 2);
    acknowledge();
}

}  // namespace
}  // namespace tvx::test
