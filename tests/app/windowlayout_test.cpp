// The window set after each identification in the real main window against the emulator: the
// normal set and the operator set in each mode, and the operator check of the drive's
// operating mode with its choice.
#include "app/filetransfercalls.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "emulator/writedeviation.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "zuba/invalid_opmode_zuba.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

using Tasks = QSet<QString>;

class WindowLayoutTest : public TestbedFixture {
protected:
    // The operator mode at `level`; the drive in operating mode `opmode_word`.
    void start_operator(int level, qint32 opmode_word = 16)
    {
        edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true); });
        m_emu.set_value(QStringLiteral("seqc_opmode"), opmode_word);
        start();
        ASSERT_TRUE(main->g().zuba_mode);
        main->g().user_level->set_user_level(level);
    }
    Tasks tasks()
    {
        const QStringList n = task_names();
        return Tasks(n.begin(), n.end());
    }
    bool identify() { return run_until([&] { return identified(); }); }
    // The operator picks an item of the choice dialog and presses its OK, by mouse; `info`
    // gets the reason text it showed.
    static ModalUser::Answer pick(int item, QString* info = nullptr)
    {
        return [item, info](QDialog& d) {
            auto* choice = qobject_cast<TInvalid_opmode_zuba*>(&d);
            ASSERT_TRUE(choice) << d.metaObject()->className();
            if (info)
                *info = choice->lab_info_text->text();
            QRadioButton* b = choice->urg_user_choice->button(item);
            ASSERT_TRUE(b);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(choice->but_ok, Qt::LeftButton);
        };
    }
};

TEST_F(WindowLayoutTest, OperatorSetOnlineInPositioning)
{
    start_operator(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(identify());
    EXPECT_EQ(tasks(), (Tasks{"testb", "fehler", "kommand_zuba", "position_zuba", "status_zuba", "istanzeige_zuba"}));
    EXPECT_FALSE(main->g().tasklist->restricted());
    // The operator's windows stand in the main window and have read the drive.
    for (const char* task : {"kommand_zuba", "position_zuba", "status_zuba", "istanzeige_zuba"}) {
        tUpdateForm* w = main->g().tasklist->find(QLatin1String(task));
        ASSERT_NE(w, nullptr) << task;
        EXPECT_TRUE(run_until([&] { return w->get_state() == prog_update; })) << task;
        EXPECT_TRUE(w->isVisibleTo(w->window())) << task;
        EXPECT_NE(w->window(), w) << task << " stands in the main window";
        EXPECT_GT(w->height(), 0) << task;
    }
}

TEST_F(WindowLayoutTest, OperatorSetInSpeedModeHasNoTargetPositions)
{
    start_operator(1, 8);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(identify());
    EXPECT_EQ(tasks(), (Tasks{"testb", "fehler", "kommand_zuba", "status_zuba", "istanzeige_zuba"}));
}

TEST_F(WindowLayoutTest, SystemIntegratorKeepsTheNormalSetAndTheOperatorWindowsClose)
{
    start_operator(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(identify());
    main->g().user_level->set_user_level(2);
    main->set_window_layout();
    EXPECT_EQ(tasks(), (Tasks{"testb", "fehler", "status", "kommand", "istanzeige"}));
}

TEST_F(WindowLayoutTest, OperatorSetOfflineOpensOnlyTheCommandPanelAndTargetPositions)
{
    start_operator(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(identify());
    main->g().param_mode = TGlob::param_offline;
    main->set_window_layout();
    // Status, actual values and the error window are closed; the target positions follow the
    // operating mode only.
    EXPECT_EQ(tasks(), (Tasks{"testb", "kommand_zuba", "position_zuba"}));
    main->g().set_opmode(TGlob::opmode_speed);
    main->set_window_layout();
    EXPECT_EQ(tasks(), (Tasks{"testb", "kommand_zuba"}));
    // Inactive: not even the command panel.
    main->g().param_mode = TGlob::param_inactive;
    main->g().set_opmode(TGlob::opmode_position);
    main->set_window_layout();
    EXPECT_EQ(tasks(), (Tasks{"testb", "position_zuba"}));
}

TEST_F(WindowLayoutTest, NormalSetOfflineClosesTheWatchingWindowsAndTheTargetRun)
{
    start();
    ASSERT_TRUE(identify());
    quiet_command_panel();
    open_placeholder_window(QStringLiteral("zielfahr"), QStringLiteral("zielfahr"));
    main->g().param_mode = TGlob::param_offline;
    main->set_window_layout();
    EXPECT_EQ(tasks(), (Tasks{"testb", "fehler", "kommand"})) << "an open error window stays; status and actual values close";
    main->g().tasklist->close_task(QStringLiteral("fehler"));
    main->set_window_layout();
    EXPECT_EQ(tasks(), (Tasks{"testb", "kommand"}));
}

// The drive is in torque mode: the operator switches it to positioning; the mode is written
// and read again.
TEST_F(WindowLayoutTest, OperatorSwitchesAnUnusableOperatingModeToPositioning)
{
    start_operator(0, 4);
    ASSERT_FALSE(HasFatalFailure());
    QString info;
    ModalUser user({pick(1, &info)});  // switch to positioning
    boxes.expect(get_text(1203), mr_yes);           // the drive is ready
    ASSERT_TRUE(identify());
    EXPECT_TRUE(boxes.all_consumed());
    // The choice says why it comes and asks for a way on.
    EXPECT_EQ(info, get_text(965) + QLatin1Char('\n') + get_text(967));
    EXPECT_EQ(count_lines(QStringLiteral("ow:0B00:00000010")), 1) << m_emu.transcript().join(' ').toStdString();
    qint32 mode = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("seqc_opmode"), &mode));
    EXPECT_EQ(mode, 16);
    EXPECT_EQ(main->g().get_opmode(), TGlob::opmode_position);
    EXPECT_TRUE(tasks().contains(QStringLiteral("position_zuba")));
}

TEST_F(WindowLayoutTest, EnabledDriveAsksBeforeTheModeChangesAndNoGoesBackToTheChoice)
{
    start_operator(0, 4);
    ASSERT_FALSE(HasFatalFailure());
    m_emu.set_value(QStringLiteral("rs232_stat_sum"), (1 << 14) | (1 << 15));
    ModalUser user({pick(1), pick(1)});
    boxes.expect(get_text(1203), mr_no);
    boxes.expect(get_text(1203), mr_yes);
    ASSERT_TRUE(identify());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(count_lines(QStringLiteral("ow:0B00:00000010")), 1);
}

// The drive keeps its mode: the choice comes again; the operator ends the program, which asks
// its exit question as the operator mode always does.
TEST_F(WindowLayoutTest, DriveThatKeepsItsModeIsAskedAgainAndExitEndsTheProgram)
{
    start_operator(0, 4);
    ASSERT_FALSE(HasFatalFailure());
    auto keep = std::make_unique<emu::WriteDeviation>();
    keep->keep_instead(QStringLiteral("seqc_opmode"), 4);
    m_emu.add_model(std::move(keep));
    boxes.expect(get_text(1203), mr_yes);
    bool asked = false;
    ModalUser user({pick(1), pick(3) /* exit program */, [&asked](QDialog& d) {
        asked = true;
        d.findChild<QWidget*>(QStringLiteral("but_ok"))->setFocus();
        QMetaObject::invokeMethod(d.findChild<QObject*>(QStringLiteral("but_ok")), "click");
    }});
    ASSERT_TRUE(run_until([&] {
        flush_events();
        return main->closed();
    }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(count_lines(QStringLiteral("ow:0B00:00000010")), 1);
}

TEST_F(WindowLayoutTest, IgnoringOldFirmwareTellsToContactTheDealer)
{
    start_operator(1);
    ASSERT_FALSE(HasFatalFailure());
    // A firmware older than the newest known.
    m_emu.set_value(QStringLiteral("srvc_soft_main"), 0x00010000);
    QString info;
    ModalUser user({pick(0, &info)});  // ignore
    boxes.expect(get_text(964));
    ASSERT_TRUE(identify());
    EXPECT_TRUE(boxes.all_consumed());
    // The drive's version, the version the program is made for and the program's title.
    EXPECT_TRUE(info.startsWith(QStringLiteral("Old firmware version "))) << info.toStdString();
    EXPECT_TRUE(info.contains(main->g().prog_title)) << info.toStdString();
}

// Loading a parameter set from the choice: at level 1 without a log-in; the identification
// waits for the download and keeps the other windows still meanwhile.
TEST_F(WindowLayoutTest, LoadingAParameterSetWaitsForTheDownload)
{
    TFileTransferCalls saved = file_transfer_calls();
    int loads = 0;
    bool refuse = true;
    file_transfer_calls().file_to_servo = [&] {
        ++loads;
        return !refuse;
    };
    start_operator(1, 4);
    if (HasFatalFailure()) {
        file_transfer_calls() = saved;
        return;
    }
    // Refused the first time: the choice again.
    ModalUser user({pick(0), pick(0)});
    const bool waiting = run_until([&] {
        if (loads == 1)
            refuse = false;
        return main->form().what_ctr == 940;
    });
    file_transfer_calls() = saved;
    ASSERT_TRUE(waiting);
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(main->g().tasklist->restricted()) << "the transfer window is stepped";
    EXPECT_TRUE(boxes.all_consumed());
    // The download ends (as the transfer marks it for a waiting wizard or operator check).
    main->g().commiss_step = 3;
    ASSERT_TRUE(identify());
    main->g().commiss_step = 0;
}

// Stands in for the transfer window of a download: it runs until told to end.
class TransferStandIn : public tUpdateForm {
public:
    std::uint8_t ser_Update() override { return end ? 1 : 0; }
    void win_reset() override {}
    void set_strings() override {}
    bool end = false;
};

// A download that was not saved (no restart, so no search for the drive follows) ends the
// identification's wait with a message, and the operator chooses again.
TEST_F(WindowLayoutTest, ADownloadNotSavedEndsTheWaitWithAMessage)
{
    TFileTransferCalls saved = file_transfer_calls();
    QPointer<TransferStandIn> transfer;
    int loads = 0;
    file_transfer_calls().file_to_servo = [&] {
        ++loads;
        transfer = new TransferStandIn;
        return main->g().tasklist->melden(transfer, true, QStringLiteral("xwpa"));
    };
    start_operator(1, 4);
    if (HasFatalFailure()) {
        file_transfer_calls() = saved;
        return;
    }
    ModalUser user({pick(0), pick(0)});
    ASSERT_TRUE(run_until([&] { return loads == 1 && main->form().what_ctr == 940; }));
    boxes.expect(get_text(1668));
    ASSERT_EQ(main->g().search_countdown, 0);
    transfer->end = true;
    const bool asked_again = run_until([&] {
        flush_events();
        return loads == 2 && main->form().what_ctr == 940;
    });
    EXPECT_TRUE(asked_again);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(main->g().commiss_step, 0);
    // The second download ends as a saved one would for a waiting check.
    main->g().commiss_step = 3;
    ASSERT_TRUE(identify());
    main->g().commiss_step = 0;
    file_transfer_calls() = saved;
    if (transfer)
        transfer->end = true;
}

}  // namespace
}  // namespace tvx::test
