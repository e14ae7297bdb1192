// The main window in process against the drive emulator on an in-memory line, driven pass by
// pass with the test clock: identification and window set, the 10000 ms poll, another drive,
// drive actions and their order, the modes and the question on leaving offline work, the
// search countdown, window geometry, captions, and the info and report windows.
#include "app/borderinfo.h"
#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/errorreport.h"
#include "app/splashscreen.h"
#include "app/testbed.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "diag/oszfile.h"
#include "emulator/driveemulator.h"
#include "platform/messageservice.h"
#include "platform/serialdevice.h"
#include "support/testsupport.h"
#include "fileio_script.h"
#include "testbed_fixture.h"
#include "ui/rowcaption.h"
#include "ui/globenvironment.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

TEST_F(TestbedFixture, IdentifiesTheDriveAndOpensTheNormalWindowSet)
{
    start();
    EXPECT_EQ(main->g().tasklist->task(0), &main->form());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(task_names(), (QStringList{"testb", "fehler", "status", "kommand", "istanzeige"}));
    EXPECT_FALSE(main->g().tasklist->restricted());
    const TServoInformation& s = *main->g().servo_info;
    EXPECT_EQ(s.get_serial_num(), 1193046u);
    EXPECT_TRUE(s.get_basic_read());
    EXPECT_EQ(s.firmware().get_version_string(), QStringLiteral("2.1.0.1.4"));
    EXPECT_EQ(main->commiss_word() & TDriveMachine::commissioned_bits, TDriveMachine::commissioned_bits);
    EXPECT_EQ(main->device_text(), s.get_device_name());
    EXPECT_EQ(main->g().get_opmode(), TGlob::opmode_position);  // seqc_opmode 16
    // The drive's display units are taken without writing anything back.
    for (const QString& l : m_emu.transcript())
        EXPECT_FALSE(l.startsWith(QStringLiteral("ow:0F0"))) << l.toStdString();
    EXPECT_TRUE(main->online_picture_on());
    EXPECT_FALSE(main->offline_picture_on());
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("KVL-2 Torvanex Vers. 2.1 "))) << main->windowTitle().toStdString();
}

TEST_F(TestbedFixture, PollsMemoryCardAndSerialNumberEvery10000Ms)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    quiet_command_panel();
    // The first poll is due at once after the start.
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("or:0A06")) >= 2; }, 50, 0));
    ASSERT_TRUE(run_until([&] { return main->form().what_ctr == 0; }, 50, 0));
    const Tick due = main->machine().next_poll_time;
    for (int round = 0; round < 3; ++round) {
        m_emu.clear_transcript();
        m_clock.set(main->machine().next_poll_time);  // not yet: only later than the poll time counts
        for (int i = 0; i < 100; ++i)
            pass(0);
        EXPECT_TRUE(m_emu.transcript().isEmpty()) << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
        m_clock.advance(1);
        // The tasks take turns: the main window's tick comes within one round of them.
        ASSERT_TRUE(run_until([&] { return main->form().what_ctr != 0; }, 10, 0));
        // One byte of an answer per pass: the two reads take a few dozen passes.
        ASSERT_TRUE(run_until([&] { return main->form().what_ctr == 0; }, 200, 0));
        EXPECT_EQ(m_emu.transcript(), (QStringList{"or:1200", "or:0A06"}));
        EXPECT_EQ(main->machine().next_poll_time, get_tick_count() + TDriveMachine::poll_interval_ms);
    }
    EXPECT_EQ(main->machine().next_poll_time, due + 3 * (TDriveMachine::poll_interval_ms + 1));
    EXPECT_EQ(task_names().size(), 5);
}

TEST_F(TestbedFixture, AnotherSerialNumberRestartsEveryWindowAndIdentifiesAgain)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    quiet_command_panel();
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("or:0A06")) >= 2 && main->form().what_ctr == 0; }, 50, 0));
    m_emu.set_value(QStringLiteral("srvc_device_serial_num"), 424242);
    m_emu.clear_transcript();
    m_clock.advance(TDriveMachine::poll_interval_ms + 1);
    ASSERT_TRUE(run_until([&] { return main->form().get_state() == prog_read_basic; }, 50, 0));
    EXPECT_TRUE(main->g().tasklist->restricted());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(main->g().servo_info->get_serial_num(), 424242u);
    // A full identification: the device data were read again.
    EXPECT_GE(count_lines(QStringLiteral("or:0A01")), 1);
    EXPECT_EQ(task_names().size(), 5);
}

// A poll's error answer is no value: neither the card's state nor another drive comes of it.
// Another drive is concluded only from a serial number the drive gave twice in a row.
TEST_F(TestbedFixture, ARefusedPollIsNoValueAndAnotherDriveIsReadTwice)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    quiet_command_panel();
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("or:0A06")) >= 2 && main->form().what_ctr == 0; }, 50, 0));
    const std::uint32_t serial = main->g().servo_info->get_serial_num();
    const auto poll = [&] {
        m_clock.advance(TDriveMachine::poll_interval_ms + 1);
        EXPECT_TRUE(run_until([&] { return main->form().what_ctr != 0; }, 10, 0));
        EXPECT_TRUE(run_until([&] { return main->form().what_ctr == 0 || main->form().get_state() != prog_update; }, 400, 0));
    };
    for (const char* refused : {"mmc_conf", "srvc_device_serial_num"}) {
        SCOPED_TRACE(refused);
        m_emu.set_error_answer(QLatin1String(refused), 8, 1, QStringLiteral("r"));
        m_emu.clear_transcript();
        poll();
        EXPECT_EQ(main->form().get_state(), prog_update);
        EXPECT_EQ(main->g().servo_info->get_serial_num(), serial);
        EXPECT_EQ(count_lines(QStringLiteral("or:0A01")), 0) << "no identification";
        m_emu.clear_error_answer(QLatin1String(refused));
    }
    // Another number, but its second read is refused: not confirmed, nothing restarts.
    m_emu.set_value(QStringLiteral("srvc_device_serial_num"), 424242);
    m_emu.clear_transcript();
    m_emu.set_error_answer(QStringLiteral("srvc_device_serial_num"), 8, 1, QStringLiteral("r"));
    // The first read of this poll is the refused one; the next poll reads 424242 and then is
    // refused on its second read.
    poll();
    EXPECT_EQ(main->form().get_state(), prog_update);
    m_emu.clear_transcript();
    m_clock.advance(TDriveMachine::poll_interval_ms + 1);
    // The drive answers the first read as it takes it: the refusal is for the second.
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("or:0A06")) == 1; }, 400, 0));
    m_emu.set_error_answer(QStringLiteral("srvc_device_serial_num"), 8, 1, QStringLiteral("r"));
    ASSERT_TRUE(run_until([&] { return main->form().what_ctr == 0 || main->form().get_state() != prog_update; }, 400, 0));
    EXPECT_EQ(count_lines(QStringLiteral("or:0A06")), 2) << "read again before anything restarts";
    EXPECT_EQ(main->form().get_state(), prog_update);
    EXPECT_EQ(count_lines(QStringLiteral("or:0A01")), 0);
    // Given twice: another drive.
    m_emu.clear_error_answer(QStringLiteral("srvc_device_serial_num"));
    m_emu.clear_transcript();
    m_clock.advance(TDriveMachine::poll_interval_ms + 1);
    ASSERT_TRUE(run_until([&] { return main->form().get_state() == prog_read_basic; }, 400, 0));
    EXPECT_EQ(count_lines(QStringLiteral("or:0A06")), 2);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(main->g().servo_info->get_serial_num(), 424242u);
}

TEST_F(TestbedFixture, SameDriveAfterARestartSkipsTheDeviceData)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    m_emu.clear_transcript();
    main->req_restart_tasks = 1;
    ASSERT_TRUE(run_until([&] { return main->form().get_state() == prog_read_basic; }, 50, 0));
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(main->req_restart_tasks, 0);
    EXPECT_EQ(count_lines(QStringLiteral("or:0A01")), 0);  // device type not read again
    EXPECT_EQ(count_lines(QStringLiteral("or:0A00")), 1);  // commissioning state is
}

TEST_F(TestbedFixture, SaveRunsBeforeAResetRequestedAtTheSameTime)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    boxes.expect(get_text(1164));
    boxes.expect(get_text(1621));
    m_emu.clear_transcript();
    main->req_save = 1;
    main->req_reset = 1;
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("RESET!")) == 1; }, 20000));
    const QStringList t = m_emu.transcript();
    EXPECT_LT(t.indexOf(QStringLiteral("SAVE!")), t.indexOf(QStringLiteral("RESET!")));
    EXPECT_TRUE(main->machine().save_confirmed);
    EXPECT_EQ(main->req_save, 0);
    // The reset request stays raised until the identification after the reset has ended.
    EXPECT_EQ(main->req_reset, 1);
    ASSERT_TRUE(run_until([&] { return identified(); }, 20000, 5));
    EXPECT_EQ(main->req_reset, 0);
    EXPECT_EQ(count_lines(QStringLiteral("RESET!")), 1);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(main->g().tasklist->get_preserved().isEmpty());
}

TEST_F(TestbedFixture, ResetWaitingBehindASaveIsDroppedWhenTheIdentificationFindsAnotherDrive)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    boxes.expect(get_text(1164));
    m_emu.clear_transcript();
    main->req_save = 1;
    main->req_reset = 1;
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("SAVE!")) == 1; }, 200, 0));
    // The identification after the save meets another serial number.
    m_emu.set_value(QStringLiteral("srvc_device_serial_num"), 424242);
    ASSERT_TRUE(run_until([&] { return main->g().servo_info->get_serial_num() == 424242u && identified(); }, 20000, 5));
    for (int i = 0; i < 500; ++i)
        pass(1);
    EXPECT_EQ(count_lines(QStringLiteral("RESET!")), 0);
    EXPECT_EQ(main->req_reset, 0);
    EXPECT_TRUE(main->machine().save_confirmed);
    EXPECT_TRUE(boxes.all_consumed());
}

// A reset or default parameter set confirmed while the link goes dead is meant for the drive
// connected then: after the link comes back, with that drive or with another one put on the
// line meanwhile, the identification ends without sending it.
struct LostLinkCase {
    const char* what;
    bool reset;        // else the default parameter set
    bool other_drive;  // the serial number changes while the line is dead
};

void PrintTo(const LostLinkCase& c, std::ostream* os) { *os << c.what; }

class PendingRequestAfterLostLink : public TestbedFixture, public ::testing::WithParamInterface<LostLinkCase> {};

TEST_P(PendingRequestAfterLostLink, IsDroppedInsteadOfSentToTheDriveFoundNext)
{
    const LostLinkCase& c = GetParam();
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    quiet_command_panel();
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("or:0A06")) >= 2 && main->form().what_ctr == 0; }, 50, 0));
    // The line goes dead; the next poll waits for an answer that does not come.
    m_emu.inject(emu::Fault::silence, 1000);
    m_clock.advance(TDriveMachine::poll_interval_ms + 1);
    ASSERT_TRUE(run_until([&] { return main->form().what_ctr != 0; }, 10, 0));
    if (c.reset) {
        boxes.expect(get_text(1036), mr_yes);
        main->men_D_resetClick();
        ASSERT_EQ(main->req_reset, 1);
    } else {
        boxes.expect(get_text(1029), mr_yes);
        boxes.expect(get_text(1689));
        main->men_DP_default_servoClick();
        ASSERT_EQ(main->req_default_params, 1);
    }
    // The recovery: while the line is dead the drive may be swapped; then the user retries.
    int errors = 0;
    SwapService recovery(connection_services().process_error, std::function<void(bool)>([&](bool) {
                             ++errors;
                             m_emu.clear_faults();
                             if (c.other_drive)
                                 m_emu.set_value(QStringLiteral("srvc_device_serial_num"), 424242);
                             connection_services().reopen_com();
                         }));
    ASSERT_TRUE(run_until([&] { return errors > 0; }, 20000, 5));
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(main->g().servo_info->get_serial_num(), c.other_drive ? 424242u : 1193046u);
    // Rounds of the dispatcher and a poll: nothing goes out on the old confirmation.
    m_clock.advance(TDriveMachine::poll_interval_ms + 1);
    for (int i = 0; i < 500; ++i)
        pass(1);
    EXPECT_EQ(count_lines(QStringLiteral("RESET!")), 0);
    EXPECT_EQ(count_lines(QStringLiteral("INIT!")), 0);
    EXPECT_EQ(main->req_reset, 0);
    EXPECT_EQ(main->req_default_params, 0);
    EXPECT_TRUE(main->g().tasklist->get_preserved().isEmpty());
    EXPECT_TRUE(boxes.all_consumed());
}

INSTANTIATE_TEST_SUITE_P(Table, PendingRequestAfterLostLink,
                         ::testing::Values(LostLinkCase{"reset, another drive", true, true},
                                           LostLinkCase{"reset, same drive", true, false},
                                           LostLinkCase{"default set, another drive", false, true},
                                           LostLinkCase{"default set, same drive", false, false}));

// Default parameters (14 s) and a reset (7 s) show how far they are and that the program is
// busy, and end with a message that they are done.
TEST_F(TestbedFixture, LongDriveActionsShowProgressAndSayWhenTheyAreDone)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    struct Case {
        const char* what;
        std::function<void()> request;
        int expected_ms;
        int done_text;
    };
    const Case cases[] = {
        {"default parameters", [&] { main->req_default_params = 1; }, 14000, 1617},
        {"reset", [&] { main->req_reset = 1; }, 7000, 1621},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        boxes.expect(get_text(c.done_text));
        c.request();
        ASSERT_TRUE(run_until([&] { return main->busy(); }, 2000, 0));
        QProgressBar* bar = main->busy_bar();
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->maximum(), c.expected_ms);
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(boxes.shown().empty());  // nothing said yet
        ASSERT_TRUE(run_until([&] { return identified() && !main->busy(); }, 40000, 5));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Return must not destroy data: the questions before default parameters and a reset have No
// as their default button.
TEST_F(TestbedFixture, DestructiveQuestionsDefaultToNo)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    const std::pair<const char*, std::function<void()>> questions[] = {
        {"default parameters", [&] { main->men_DP_default_servoClick(); }},
        {"reset", [&] { main->men_D_resetClick(); }},
    };
    for (const auto& [what, ask] : questions) {
        boxes.clear();
        boxes.expect(QString(), mr_no);
        ask();
        ASSERT_EQ(boxes.shown().size(), 1u) << what;
        for (const MessageButton& b : boxes.shown().front().buttons)
            EXPECT_EQ(b.is_default, b.result == mr_no) << what << " " << b.caption.toStdString();
    }
    EXPECT_EQ(main->req_default_params, 0);
    EXPECT_EQ(main->req_reset, 0);
}

TEST_F(TestbedFixture, DefaultParametersWaitForTheOutputStageToBeDisabled)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    m_emu.set_value(QStringLiteral("rs232_stat_sum"), (1 << 14) | (1 << 15));
    boxes.expect(get_text(1651), mr_abort);
    m_emu.clear_transcript();
    main->req_default_params = 1;
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 100, 0));
    run_until([&] { return main->form().what_ctr == 0; }, 10, 0);
    EXPECT_EQ(main->req_default_params, 0);
    EXPECT_EQ(count_lines(QStringLiteral("INIT!")), 0);
}

TEST_F(TestbedFixture, LimitRecalculationShiftsTheSoftwareLimitsByTheHomeOffset)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->g().home_offs_base = 0;
    m_emu.set_value(QStringLiteral("posi_x_end_min"), -1000000);
    m_emu.set_value(QStringLiteral("posi_x_end_max"), 1000000);
    m_emu.set_value(QStringLiteral("psel_home_offs"), 1000);
    m_emu.set_value(QStringLiteral("ipo_sw_lim_neg"), -2000000);
    m_emu.set_value(QStringLiteral("ipo_sw_lim_pos"), 500000);
    main->req_recalc_limits = 1;
    ASSERT_TRUE(run_until([&] { return main->req_recalc_limits == 0; }, 200, 0));
    EXPECT_EQ(main->g().pos_range_min, -1001000);
    EXPECT_EQ(main->g().pos_range_max, 999000);
    EXPECT_EQ(main->g().home_offs_base, 1000);
    qint32 v = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("ipo_sw_lim_neg"), &v));
    EXPECT_EQ(v, -1001000);  // -2000000 - 1000, raised into the range
    ASSERT_TRUE(m_emu.value(QStringLiteral("ipo_sw_lim_pos"), &v));
    EXPECT_EQ(v, 499000);
}

TEST(ShiftInputLimits, Table)
{
    struct Case {
        std::int32_t rmin, rmax, home, base, neg, pos;
        TShiftedLimits want;
    };
    const Case cases[] = {
        // unchanged home offset: the limits are only clamped into the new range
        {-100, 100, 0, 0, -50, 50, {-100, 100, -50, 50}},
        {-100, 100, 0, 0, -500, 500, {-100, 100, -100, 100}},
        // the home offset moved by 10
        {-100, 100, 10, 0, -50, 50, {-110, 90, -60, 40}},
        // the range minimum at the lowest value and a positive home offset saturates
        {INT32_MIN, 0, 5, 5, INT32_MIN, 0, {INT32_MIN, -5, INT32_MIN, -5}},
        // negative home offset pushes the maximum beyond 32 bits: clamped
        {0, INT32_MAX, -10, -10, 0, INT32_MAX, {10, INT32_MAX, 10, INT32_MAX}},
    };
    for (const Case& c : cases) {
        const TShiftedLimits r = TDriveMachine::shift_input_limits(c.rmin, c.rmax, c.home, c.base, c.neg, c.pos);
        EXPECT_EQ(r.range_min, c.want.range_min);
        EXPECT_EQ(r.range_max, c.want.range_max);
        EXPECT_EQ(r.sw_lim_neg, c.want.sw_lim_neg);
        EXPECT_EQ(r.sw_lim_pos, c.want.sw_lim_pos);
    }
}

TEST_F(TestbedFixture, BootAnswerCheck)
{
    start();
    struct Case {
        int phase;
        bool arrived;
        const char* answer;
        int want;
    };
    const Case cases[] = {{0, true, "APPLICATION", 1}, {0, true, "ERROR!", -1}, {0, false, "", 0},
                          {3, true, "APPLICATION", -1}, {3, false, "", -1},    {2, true, "application", -1}};
    for (const Case& c : cases) {
        main->g().conn_phase = static_cast<std::uint8_t>(c.phase);
        EXPECT_EQ(main->machine().check_boot_answer(c.arrived, QLatin1String(c.answer)), c.want) << c.answer;
    }
    main->g().conn_phase = 0;
}

TEST_F(TestbedFixture, TwoRefusedBootQueriesThenTheThirdAnswers)
{
    m_emu.refuse_boot_query(2);
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    // Three at the preferred rate before "APPLICATION", then the one that notes the port.
    EXPECT_EQ(count_lines(QStringLiteral("BOOT?")), 4);
}

TEST_F(TestbedFixture, CorruptedAnswerToTheSecondBootQueryIsSentAgainNotAStop)
{
    start();
    // The first query found the drive; its second answer is corrupted on the line.
    ASSERT_TRUE(run_until([&] { return main->form().get_state() == prog_read_basic && main->form().what_ctr == 1; }));
    m_emu.inject(emu::Fault::bit_flip);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(count_lines(QStringLiteral("BOOT?")), 3);
    EXPECT_TRUE(m_emu.wire_answers().contains(QStringLiteral("APPLICATIO^")));
}

TEST_F(TestbedFixture, RefusedIdentificationReadEndsTheIdentificationWithItsMessage)
{
    int recoveries = 0;
    SwapService s(connection_services().process_error, std::function<void(bool)>([&](bool) { ++recoveries; }));
    m_emu.set_error_answer(QStringLiteral("srvc_device_type"), emu::rc_absent, 1);
    // The value named by its meaning, as the user knows it: the device type, not its address.
    boxes.expect(QStringLiteral("Error when reading communication object\rDevice type\r"));
    start();
    ASSERT_TRUE(run_until([&] { return recoveries > 0; }));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(value_name(QStringLiteral("srvc_device_type")), QStringLiteral("Device type"));
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(QStringLiteral("$0A01")));
    EXPECT_FALSE(identified());
    EXPECT_FALSE(main->g().servo_info->get_basic_read());
    EXPECT_EQ(main->g().commproc->state(), com_error);
    // Nothing after the refused read was asked: the identification stopped there.
    EXPECT_EQ(count_lines(QStringLiteral("or:0A07")), 0) << m_emu.transcript().join(' ').toStdString();
    // The recovery's retry reconnects to the drive, which answers now.
    main->g().commproc->reset();
    main->machine().abandon_action();
    main->g().tasklist->reset_all();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_NE(main->g().servo_info->get_device_type(), 0u);
}

TEST_F(TestbedFixture, SearchCountdownStartsTheSearchWhenItRunsOut)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    int searches = 0;
    SwapService s(connection_services().search_baudrate, std::function<bool()>([&] {
                      ++searches;
                      return false;
                  }));
    main->g().search_countdown = 0;
    pass();
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(main->g().search_countdown, 0);
    main->g().search_countdown = 3;
    pass();
    pass();
    EXPECT_EQ(searches, 0);
    pass();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(main->g().search_countdown, 0);
    // The search button made the mode inactive first.
    EXPECT_EQ(main->g().param_mode, TGlob::param_inactive);
}

TEST_F(OfflineFixture, OfflineWorkOnAFileOpensOnlyTheCommandPanel)
{
    open_offline();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(main->g().param_mode, TGlob::param_offline);
    EXPECT_EQ(task_names(), (QStringList{"testb", "kommand"}));
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral("(OFFLINE) "))) << main->windowTitle().toStdString();
    EXPECT_TRUE(main->offline_picture_on());
    EXPECT_FALSE(main->action(QStringLiteral("men_D_firmware"))->isEnabled());
    EXPECT_TRUE(main->action(QStringLiteral("men_XX_off_save"))->isVisible());
}

// Every way out of offline work asks whether to keep the offline parameter set.
TEST_F(OfflineFixture, LeavingOfflineAsksToSaveTheParameterSet)
{
    struct Way {
        const char* name;
        std::function<void(TTestbed&)> leave;
    };
    const Way ways[] = {
        {"online button", [](TTestbed& m) { m.sp_onlineClick(); }},
        {"search button", [](TTestbed& m) { m.sp_suchClick(); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        open_offline();
        if (HasFatalFailure())
            return;
        SwapService s(connection_services().search_baudrate, std::function<bool()>([] { return false; }));
        boxes.expect(get_text(1014), mr_yes);
        ModalScript script;
        answer_file_io(script, boxes, m_dir.filePath(QStringLiteral("kept.DCO")));
        boxes.expect(get_text(1164));
        w.leave(*main);
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("kept.DCO"))));
        EXPECT_NE(main->g().commproc->get_com_mode(), cm_offline);
        QFile::remove(m_dir.filePath(QStringLiteral("kept.DCO")));
        main.reset();
    }
}

// A file of another writer without position-set sections (or one cut short) opens with a
// notice naming the sets it lacks; saving it asks first, since it then writes every position
// set as if the file were whole; declined, the file stays as it was; agreed, the saved file
// opens again completely.
TEST_F(OfflineFixture, SavingAFileWithoutPositionSetsWritesThemAll)
{
    const QString dco = make_file();
    QStringList lines;
    ASSERT_TRUE(read_text_lines(dco, &lines));
    const qsizetype first = lines.indexOf(QStringLiteral("[position_0000]"));
    const qsizetype comment = lines.indexOf(QStringLiteral("Comment="));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(write_text_lines(dco, lines.mid(0, first - 1) + lines.mid(comment - 1)));

    start();
    boxes.allow(get_text(1622));
    boxes.allow(get_text(1389));
    boxes.allow(get_text(44));
    allow_controller_type_questions();
    boxes.expect(QStringLiteral("is incomplete: it lacks the position sets 0 - 71. Those position sets are empty."));
    main->open_offline(dco);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    ASSERT_EQ(main->g().commproc->get_com_mode(), cm_offline);
    EXPECT_EQ(main->offline_file(), dco);
    EXPECT_TRUE(boxes.all_consumed());

    const QByteArray cut_file = read_file(dco);
    boxes.expect(QStringLiteral("it lacked the position sets 0 - 71. Saved, it holds those sets with empty values"), mr_no);
    boxes.expect(get_text(595));
    EXPECT_FALSE(main->offline_save());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(read_file(dco), cut_file);

    boxes.expect(QStringLiteral("it lacked the position sets 0 - 71"), mr_yes);
    boxes.expect(get_text(596));
    ASSERT_TRUE(main->offline_save());
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_TRUE(read_text_lines(dco, &lines));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\[position_[0-9A-F]{4}\\]$"))).size(), 72);
    EXPECT_TRUE(lines.contains(QStringLiteral("[position_0047]")));

    // Save as: a new file, which becomes the file of the offline work.
    const QString other = m_dir.filePath(QStringLiteral("other.DCO"));
    ModalScript script;
    answer_file_io(script, boxes, other);
    boxes.expect(get_text(1164));
    ASSERT_TRUE(main->offline_save_as());
    EXPECT_EQ(main->offline_file(), other);
    TCommblock reader(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                      source_data_dir() + QStringLiteral("/commobj.ini"));
    reader.read_pset_from_file(1);
    ASSERT_TRUE(reader.read_from_file(other));
    EXPECT_EQ(reader.get_file_name(), other);  // loaded completely: every set was there

    // A cancelled Save as keeps the file of the offline work and says so.
    answer_file_io(script, boxes, QString());
    boxes.expect(get_text(595));
    EXPECT_FALSE(main->offline_save_as());
    EXPECT_EQ(main->offline_file(), other);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(TestbedFixture, SelectingTheActiveModeChangesNothing)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    m_emu.clear_transcript();
    main->reidentify = 0;
    main->set_kxe_mode(TGlob::param_online);
    for (int i = 0; i < 50; ++i)
        pass(0);
    EXPECT_EQ(main->reidentify, 0);
    EXPECT_EQ(main->form().get_state(), prog_update);
    EXPECT_FALSE(m_emu.transcript().contains(QStringLiteral("BOOT?")));
}

TEST_F(TestbedFixture, InactiveModeCaptionAndMenus)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    SwapService s(connection_services().search_baudrate, std::function<bool()>([] { return false; }));
    main->sp_suchClick();
    EXPECT_EQ(main->g().param_mode, TGlob::param_inactive);
    EXPECT_TRUE(main->windowTitle().endsWith(get_text(597)));
    EXPECT_FALSE(main->action(QStringLiteral("men_D_reset"))->isEnabled());
    EXPECT_TRUE(main->action(QStringLiteral("men_OK_schnittstelle"))->isEnabled());
    EXPECT_FALSE(main->speed_button(QStringLiteral("sp_such"))->isEnabled());
    EXPECT_FALSE(main->online_picture_on());
}

// The oscilloscope command: the settings read from the file, the settings window (which
// reads the recorder) and the oscilloscope window, both shown in the window area.
TEST_F(TestbedFixture, OscilloscopeCommandOpensTheSettingsAndTheOscilloscope)
{
    start();
    main->show();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    ASSERT_TRUE(main->g().scope_available);
    TOszFile& osz = *main->g().osz_file;
    ASSERT_TRUE(osz.not_read());
    main->speed_button(QStringLiteral("sp_osz"))->click();
    EXPECT_FALSE(osz.not_read());
    EXPECT_EQ(task_names().mid(5), (QStringList{"oszi_ctrl", "oszi"}));
    ASSERT_TRUE(run_until([&] { return osz.get_ctrl_ready(); }));
    tUpdateForm* settings = main->g().tasklist->find(QStringLiteral("oszi_ctrl"));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Oscilloscope - Settings"));
    EXPECT_EQ(osz.get_max_channel(), 3u);  // as the drive reports
    EXPECT_EQ(osz.get_chan_stdsel(0), 1u);

    // A second command brings the open windows to the front instead of opening more.
    main->action(QStringLiteral("men_A_oszilloskop"))->trigger();
    EXPECT_EQ(task_names().size(), 7);
}

TEST_F(TestbedFixture, OscilloscopeCommandNeedsTheDrivesRecorder)
{
    m_emu.set_error_answer(QStringLiteral("osc_data0"), emu::rc_absent);
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_FALSE(main->g().scope_available);
    boxes.expect(QStringLiteral("Your firmware does not yet support this function!"));
    main->speed_button(QStringLiteral("sp_osz"))->click();
    EXPECT_FALSE(main->g().tasklist->task_exists(QStringLiteral("oszi_ctrl")));
    EXPECT_TRUE(main->g().osz_file->not_read());
}

// The captions of the menus against the text numbers of the menu tables, in every language
// ("&" aside: accelerators may move where two items of a menu would share one).
TEST_F(TestbedFixture, MenuCaptionsAreTheTextsOfTheTable)
{
    start();
    struct Item {
        const char* name;
        int text;          // 0: the fixed caption
        bool dots;
        const char* fixed;
    };
    const Item items[] = {
        {"Menu_File", 121, false, nullptr},           {"men_D_first", 153, true, nullptr},
        {"men_D_parmain", 1170, false, nullptr},      {"men_DP_write_servo", 1171, true, nullptr},
        {"men_DP_read_servo", 1172, true, nullptr},   {"men_MMC_write_servo", 2172, false, nullptr},
        {"men_MMC_read_servo", 2173, false, nullptr}, {"men_DP_savepar", 152, false, nullptr},
        {"men_DP_default_servo", 1174, false, nullptr}, {"men_XX_off_open", 56, true, nullptr},
        {"men_XX_off_save", 57, true, nullptr},       {"men_XX_off_saveas", 58, true, nullptr},
        {"men_D_reset", 1178, false, nullptr},        {"men_D_firmware", 1359, true, nullptr},
        {"men_D_transfer", 124, true, nullptr},       {"men_d_password", 0, false, "Passwort eingeben"},
        {"men_D_vrq", 1481, true, nullptr},           {"men_D_exit", 125, false, nullptr},
        {"Menu_Anzeige", 408, false, nullptr},        {"men_A_ist", 551, false, nullptr},
        {"men_AI_speed", 422, false, nullptr},        {"men_AI_mom", 70, false, nullptr},
        {"men_AI_curr", 370, false, nullptr},         {"men_AI_p_q_act", 1636, false, nullptr},
        {"men_AI_rpos", 138, false, nullptr},         {"men_AI_temp", 372, false, nullptr},
        {"men_AI_pos", 374, false, nullptr},          {"men_AI_iit", 386, false, nullptr},
        {"men_AI_zwikreis", 1411, false, nullptr},    {"men_AI_all_enable", 1345, false, nullptr},
        {"men_AI_all_disable", 1346, false, nullptr}, {"Menu_Parameter", 147, false, nullptr},
        {"men_DP_print_servo", 1175, true, nullptr},  {"men_A_oszilloskop", 591, true, nullptr},
        {"men_P_Geraeteparameter", 151, false, nullptr}, {"men_PG_endstufe", 1293, true, nullptr},
        {"men_p_reglerparameter", 1489, false, nullptr}, {"men_PR_stromreg", 266, true, nullptr},
        {"men_PR_drehzahlreg", 162, true, nullptr},   {"men_PR_lagereg", 394, true, nullptr},
        {"men_PR_zykluszeiten", 155, true, nullptr},  {"men_P_meldungen", 399, true, nullptr},
        // the shipped edition is platform 1: one analog output
        {"men_PI_analogOUT", 1450, true, nullptr},    {"men_PP_wegprog", 1461, true, nullptr},
        {"men_PF_canopen", 486, false, nullptr},      {"men_PF_can_dravik", 1942, true, nullptr},
        {"menu_FehlerFunc", 402, false, nullptr},     {"men_F_prioritaeten", 164, true, nullptr},
        {"men_F_fehlerfenster", 401, true, nullptr},  {"menu_Optionen", 148, false, nullptr},
        {"men_O_deutsch", 0, false, "&Deutsch"},      {"men_O_englisch", 0, false, "&English"},
        {"men_O_franzoesisch", 0, false, "&Français"}, {"men_O_kommunikation", 592, false, nullptr},
        {"men_OK_online", 1028, false, nullptr},      {"men_OK_offline", 1026, false, nullptr},
        {"men_OK_schnittstelle", 232, true, nullptr}, {"men_ok_baudrate", 1635, true, nullptr},
        {"men_O_anzeigeeinheiten", 1047, true, nullptr}, {"men_O_limits", 1167, true, nullptr},
        {"men_o_extras", 214, false, nullptr},        {"men_oe_save_end", 212, false, nullptr},
        {"Menu_Hilfe", 251, false, nullptr},          {"men_H_themen", 250, true, nullptr},
        {"men_H_info", 251, true, nullptr},           {"men_expert", 0, false, "SPLINDO"},
        {"men_exp_messaging", 0, false, "Extended Messaging"}, {"men_exp_bitanzeige", 0, false, "Bitanzeige"},
        {"men_commisswarn", 0, false, "Erstinbetriebnahmewarnung"},
        {"men_test_fw_warn", 0, false, "Warnung Test-FW"},
    };
    auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };
    for (std::uint8_t language : {0, 1, 2}) {
        main->set_language(language);
        for (const Item& i : items) {
            const QString name = QLatin1String(i.name);
            QString shown;
            if (QMenu* m = main->menu(name))
                shown = m->title();
            else if (QAction* a = main->action(name))
                shown = a->text();
            else
                ADD_FAILURE() << "no item " << i.name;
            const QString want = i.text ? get_text(i.text) + (i.dots ? QStringLiteral("...") : QString())
                                        : QString::fromUtf8(i.fixed);
            EXPECT_FALSE(plain(want).isEmpty()) << i.name;
            EXPECT_EQ(plain(shown), plain(want)) << i.name << " in language " << int(language);
        }
    }
    // Items the tables hide, and the error-window item that only the error window shows.
    for (const char* hidden : {"men_F_fehlerfenster", "men_PF_can_dravik", "men_H_themen"})
        EXPECT_FALSE(main->action(QLatin1String(hidden))->isVisible()) << hidden;
    EXPECT_TRUE(main->action(QStringLiteral("men_H_info"))->isVisible());
}

// The operator's target positions speak the user's language too.
TEST_F(TestbedFixture, OperatorTargetPositionsFollowTheLanguage)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->g().set_opmode(TGlob::opmode_position);
    ASSERT_TRUE(open_task(QStringLiteral("position_zuba")));
    for (std::uint8_t language : {0, 1, 2}) {
        main->set_language(language);
        tUpdateForm* w = main->g().tasklist->find(QStringLiteral("position_zuba"));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), get_text(396).remove(QLatin1Char('&')));
        const QLabel* lab = w->findChild<QLabel*>(QStringLiteral("lab_zielpos"));
        ASSERT_NE(lab, nullptr);
        EXPECT_EQ(lab->text(), get_text(420) + QLatin1Char(':'));
    }
}

// In every language each menu gives every letter to one item only.
TEST_F(TestbedFixture, NoTwoItemsOfAMenuShareTheirLetter)
{
    start();
    auto letters_of = [](const QList<QAction*>& actions, QStringList& clashes, const QString& where) {
        QMap<QChar, QString> taken;
        for (const QAction* a : actions) {
            const QString t = a->text();
            for (qsizetype i = 0; i + 1 < t.size(); ++i) {
                if (t[i] != QLatin1Char('&'))
                    continue;
                if (t[i + 1] == QLatin1Char('&')) {
                    ++i;
                    continue;
                }
                const QChar c = t[i + 1].toLower();
                if (taken.contains(c))
                    clashes << where + QStringLiteral(": ") + taken[c] + QStringLiteral(" / ") + t;
                taken[c] = t;
                break;
            }
        }
    };
    for (std::uint8_t language : {0, 1, 2}) {
        main->set_language(language);
        QStringList clashes;
        letters_of(main->menuBar()->actions(), clashes, QStringLiteral("menu bar"));
        for (QMenu* m : main->findChildren<QMenu*>())
            letters_of(m->actions(), clashes, m->objectName());
        EXPECT_TRUE(clashes.isEmpty()) << int(language) << ": " << clashes.join(QStringLiteral("; ")).toStdString();
    }
}

// Every button the rules show stays on the bar whatever the width: a narrow window wraps the
// row, a wider one takes the buttons back into fewer rows, and none is ever dropped.
TEST_F(TestbedFixture, SpeedButtonsSurviveANarrowStartAndAnEnlargement)
{
    edit_settings([](IniFile& ini) {
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("WIDTH_MAIN"), 320);
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("HEIGHT_MAIN"), 400);
    });
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->show();
    const QStringList shown = {"sp_deut",  "sp_eng",   "sp_fra",    "sp_such",    "sp_online",  "sp_offline",
                               "sp_osz",   "sp_modat", "sp_winkel", "sp_ireg",    "sp_nreg",    "sp_xreg",
                               "sp_zielref", "sp_zielpar", "sp_zielgo", "sp_save", "sp_reset"};
    auto check = [&](int width) {
        SCOPED_TRACE(width);
        main->resize(width, 500);
        QCoreApplication::processEvents();
        QWidget* panel = main->speed_panel();
        QList<QRect> taken;
        QSet<int> rows;
        for (const QString& n : shown) {
            QToolButton* b = main->speed_button(n);
            EXPECT_TRUE(b->isVisible()) << n.toStdString();
            const QRect r = b->geometry();
            EXPECT_TRUE(panel->rect().contains(r)) << n.toStdString();
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(r)) << n.toStdString();
            taken << r;
            rows.insert(r.top());
        }
        EXPECT_FALSE(main->speed_button(QStringLiteral("sp_hvt_reset"))->isVisible());
        return rows.size();
    };
    const int narrow_rows = check(320);
    EXPECT_GT(narrow_rows, 1);
    EXPECT_EQ(check(1400), 1);
    // A mode change runs the rules again: still every button.
    main->set_kxe_mode(TGlob::param_inactive);
    main->set_kxe_mode(TGlob::param_online);
    EXPECT_EQ(check(1400), 1);
}

// A small size stored by an older run grows to what the bars need: the task text does not
// run over the error panel.
TEST_F(TestbedFixture, StartSizeHoldsTheStatusBar)
{
    edit_settings([](IniFile& ini) {
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("WIDTH_MAIN"), 600);
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("HEIGHT_MAIN"), 400);
    });
    start();
    main->show();
    QCoreApplication::processEvents();
    EXPECT_GE(main->width(), main->minimumSizeHint().width());
    const QLabel* err = main->findChild<QLabel*>(QStringLiteral("pan_err"));
    const QLabel* task = main->task_panel();
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(err->isVisible());
    EXPECT_TRUE(task->isVisible());
    EXPECT_GE(err->width(), err->minimumWidth());
    EXPECT_FALSE(err->geometry().intersects(task->geometry()));
    EXPECT_LE(task->geometry().right(), main->statusBar()->width());
}

// A port named on the command line serves this run; the settings keep their own port.
TEST_F(TestbedFixture, APortForOneRunLeavesTheStoredPort)
{
    edit_settings([](IniFile& ini) { ini.write_string(QStringLiteral("Optionen"), QStringLiteral("COM-PORT"), QStringLiteral("/dev/ttyUSB7")); });
    set_port_override(QStringLiteral("/dev/pts/77"));
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(com_port_path(main->g()), QStringLiteral("/dev/pts/77"));
    main.reset();
    set_port_override(QString());
    const IniFile ini(m_dir.filePath(QStringLiteral("kxe.ini")));
    EXPECT_EQ(ini.read_string(QStringLiteral("Optionen"), QStringLiteral("COM-PORT")), QStringLiteral("/dev/ttyUSB7"));
}

// The status bar names the port and its rate while connected, and stops naming the drive
// once the link to it is lost.
TEST_F(TestbedFixture, StatusBarShowsThePortAndForgetsTheDriveWhenTheLinkIsLost)
{
    int errors = 0;
    SwapService s(connection_services().process_error, std::function<void(bool)>([&](bool) { ++errors; }));
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->refresh_link_panels();
    const QString port = com_port_path(main->g());
    EXPECT_EQ(main->port_panel_text(), port + QStringLiteral("  9600 Baud"));
    EXPECT_EQ(main->device_panel_text(), main->g().servo_info->get_device_name());
    EXPECT_FALSE(main->device_panel_text().isEmpty());

    m_emu.inject(emu::Fault::silence, 100000);
    main->req_recalc_limits = 1;  // a request the silent drive leaves unanswered
    ASSERT_TRUE(run_until([&] { return errors > 0; }, 5000, 50));
    main->refresh_link_panels();
    EXPECT_TRUE(main->device_panel_text().isEmpty());
    EXPECT_EQ(main->device_text(), main->g().servo_info->get_device_name());  // kept for the next link
    EXPECT_EQ(main->port_panel_text(), port) << "no rate the drive is not found at";

    // Switched off: neither port nor drive.
    connection_services().disconnect_servo(false, false);
    main->refresh_link_panels();
    EXPECT_TRUE(main->port_panel_text().isEmpty());
    EXPECT_TRUE(main->device_panel_text().isEmpty());
}

TEST_F(TestbedFixture, StoredGeometryIsAppliedOnceAtStartUp)
{
    edit_settings([](IniFile& ini) {
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("TOP_MAIN"), 40);
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("LEFT_MAIN"), 70);
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("WIDTH_MAIN"), 700);
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("HEIGHT_MAIN"), 500);
    });
    start();
    EXPECT_EQ(main->pos(), QPoint(70, 40));
    EXPECT_EQ(main->size(), QSize(700, 500));
    main->show();
    main->move(200, 150);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(main.get(), &activate);
    EXPECT_EQ(main->pos(), QPoint(200, 150));
    main.reset();
    const IniFile ini(m_dir.filePath(QStringLiteral("kxe.ini")));
    EXPECT_EQ(ini.read_int(QStringLiteral("Optionen"), QStringLiteral("LEFT_MAIN"), 0), 200);
    EXPECT_EQ(ini.read_int(QStringLiteral("Optionen"), QStringLiteral("TOP_MAIN"), 0), 150);
}

TEST_F(TestbedFixture, InfoWindowShowsTheTextOfItsModeUntilClosed)
{
    start();
    struct Case {
        int mode;
        QString text;
    };
    const Case cases[] = {{1, get_text(1746)}, {2, get_text(1648)}, {3, get_text(1690)},
                          {7, QStringLiteral("Tfo_border_info.set_strings: undefined!")}};
    TTaskList& tl = *main->g().tasklist;
    for (const Case& c : cases) {
        show_border_info(c.mode);
        auto* w = qobject_cast<Tfo_border_info*>(tl.find(QStringLiteral("border_info")));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->lab_info->text(), c.text);
        EXPECT_EQ(w->ser_Update(), 0);
        tl.close_task(QStringLiteral("border_info"));
        EXPECT_FALSE(tl.task_exists(QStringLiteral("border_info")));
    }
}

// The start-up picture: the edition's "logo40.bmp" when there is one, else a picture of its
// own, never an empty box.
TEST_F(TestbedFixture, SplashShowsThePictureOrOneOfItsOwn)
{
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(Qt::red);
    struct Case {
        const char* what;
        bool with_file;
        QSize size;
    };
    const Case cases[] = {{"drawn", false, QSize()}, {"file", true, QSize(120, 60)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.with_file) {
            ASSERT_TRUE(logo.save(m_dir.filePath(QStringLiteral("logo40.bmp")), "BMP"));
        }
        start();
        TSplashScreen splash;
        splash.show();
        const QPixmap shown = splash.Image1->pixmap();
        ASSERT_FALSE(shown.isNull());
        if (c.size.isValid()) {
            EXPECT_EQ(shown.size(), c.size);
        } else {
            EXPECT_GE(shown.width(), 300);
            EXPECT_GE(shown.height(), 150);
            // Not one flat colour: the name and texts are drawn on it.
            const QImage img = shown.toImage();
            EXPECT_NE(img.pixel(30, 58), img.pixel(5, 5));
        }
        EXPECT_EQ(splash.size(), shown.size());
        main.reset();
    }
}

TEST(ReportWindow, ShowsTitleAndLinesAndHidesOnCancel)
{
    const QStringList cases[] = {{}, {QStringLiteral("first"), QStringLiteral("second")}};
    for (const QStringList& lines : cases) {
        std::unique_ptr<Tfo_error_report> w(show_report(QStringLiteral("Error report: x"), lines));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Error report: x"));
        EXPECT_EQ(w->mem_report->toPlainText(), lines.join(QLatin1Char('\n')));
        EXPECT_TRUE(w->isVisible());
        w->but_cancel->click();
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(TestbedFixture, ControllerWindowsOpenFromTheirMenuItemsAndSpeedButtons)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->speed_button(QStringLiteral("sp_ireg"))->click();
    main->speed_button(QStringLiteral("sp_nreg"))->click();
    main->action(QStringLiteral("men_PG_endstufe"))->trigger();
    for (const char* task : {"stromreg", "drehdlg", "endstu"})
        EXPECT_TRUE(main->g().tasklist->task_exists(QLatin1String(task))) << task;
    // A second click shows the open window instead of opening another.
    main->action(QStringLiteral("men_PR_stromreg"))->trigger();
    flush_events();
    EXPECT_EQ(task_names().count(QStringLiteral("stromreg")), 1);
}

TEST_F(TestbedFixture, HelpOpensTheHelpFileOrSaysThereIsNone)
{
    start();
    boxes.expect(QStringLiteral("No help file found"));
    show_help_context(2);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

TEST_F(TestbedFixture, MotorSpeedButtonOpensTheMotorData)
{
    start();
    main->show();
    main->speed_button(QStringLiteral("sp_modat"))->click();
    QWidget* w = main->g().tasklist->find(QStringLiteral("modat"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Motor data"));
}

}  // namespace
}  // namespace tvx::test
