// The question on closing the real main window, against the emulator: what each choice sends
// or writes, that the program closes only once the save has succeeded, and that every save
// that did not happen leaves it open with the question armed again.
#include "app/drivemachine.h"
#include "app/exitquery.h"
#include "app/testbed.h"
#include "emulator/drivemodel.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/driveemulator.h"
#include "diag/fehler.h"
#include "positioning/sollvor.h"
#include "ui/openers.h"
#include "zuba/kommand_zuba.h"
#include "support/userinput.h"
#include "fileio_script.h"
#include "testbed_fixture.h"
#include "ui/tasklist.h"
#include "ui/scrollnumber.h"

#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace tvx::test {
namespace {

// What the question offered when it was answered.
struct Offered {
    bool asked = false;
    bool file = false;
    bool drive = false;
    bool group = false;
};

// A drive that cannot store its parameters.
class RefusedSave : public emu::DriveModel {
public:
    bool on_command(emu::DriveContext& drive, const emu::Request& r) override
    {
        if (r.upper != QLatin1String("SAVE!"))
            return false;
        drive.answer(QStringLiteral("ERROR!"), r.t);
        return true;
    }
};

// A drive that takes the save and never answers it.
class SilentSave : public emu::DriveModel {
public:
    bool on_command(emu::DriveContext&, const emu::Request& r) override { return r.upper == QLatin1String("SAVE!"); }
};

class ExitQueryTest : public TestbedFixture {
protected:
    // The user ticks the boxes as given and clicks OK (or Cancel).
    ModalUser::Answer choose(bool file, bool drive, bool ok = true)
    {
        return [this, file, drive, ok](QDialog& d) {
            auto* q = qobject_cast<TExitQueryDlg*>(&d);
            ASSERT_NE(q, nullptr) << d.windowTitle().toStdString();
            offered.asked = true;
            offered.file = !q->cb_para_file->isHidden();
            offered.drive = !q->cb_para_servo->isHidden();
            offered.group = !q->gb_choice->isHidden();
            for (auto [box, want] : {std::pair{q->cb_para_file, file}, std::pair{q->cb_para_servo, drive}})
                if (!box->isHidden() && box->isChecked() != want)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QTest::mouseClick(ok ? q->but_ok : q->but_cancel, Qt::LeftButton);
        };
    }
    void identify()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        quiet_command_panel();
    }
    // The serial setpoints window, opened from its menu and done with its first read.
    void open_setpoints(TSollVorgDlg** dlg)
    {
        ASSERT_TRUE(main->run_command(QStringLiteral("men_b_sollvor")));
        *dlg = qobject_cast<TSollVorgDlg*>(main->g().tasklist->find(QStringLiteral("sollvor")));
        ASSERT_NE(*dlg, nullptr);
        ASSERT_TRUE(run_until([&] { return (*dlg)->settled(); }));
    }
    // While the end waits for the drive's answers, the drive and the clock go on by `ms` a turn.
    void step_stop_wait(int ms)
    {
        main->stop_wait = [this, ms] {
            m_emu.poll();
            m_clock.advance(ms);
            return true;
        };
    }
    // Closes the window as its close box does, the user answering the question.
    bool close_answering(ModalUser::Answer answer)
    {
        offered = {};
        ModalUser user({std::move(answer), pick_in_file_io()});
        main->close();
        EXPECT_EQ(user.forced(), 0);
        return main->closed();
    }
    bool close_unasked()
    {
        offered = {};
        ModalUser user({choose(false, false, false)}, 300);
        main->close();
        return main->closed();
    }
    // Idle passes with the window system's queued work, until the program has closed.
    bool run_until_closed(int max = 200000)
    {
        int n = 0;
        return run_until(
            [&] {
                // The end after a signal retries on a timer of the event loop: some real time
                // passes, however fast the passes run.
                if (++n % 100 == 0)
                    QTest::qWait(1);
                flush_events();
                return main->closed();
            },
            max);
    }
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    Offered offered;
};

TEST_F(ExitQueryTest, NeitherClosesAtOnceWithoutSaving)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(close_answering(choose(false, false)));
    EXPECT_TRUE(offered.asked);
    EXPECT_TRUE(offered.file && offered.drive);
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
    // Every other window went with it.
    EXPECT_EQ(task_names(), QStringList{QStringLiteral("testb")});
}

TEST_F(ExitQueryTest, CancelStaysOpenAndKeepsTheBoxesForTheNextTimeAndTheSettings)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(close_answering(choose(true, true, false)));
    EXPECT_TRUE(offered.asked);
    EXPECT_EQ(main->exit_query_pending, 1);
    EXPECT_TRUE(main->g().exit_query_checks.file);
    EXPECT_TRUE(main->g().exit_query_checks.drive);
    bool file_ticked = false;
    bool drive_ticked = false;
    EXPECT_FALSE(close_answering([&](QDialog& d) {
        auto* q = qobject_cast<TExitQueryDlg*>(&d);
        file_ticked = q->cb_para_file->isChecked();
        drive_ticked = q->cb_para_servo->isChecked();
        QTest::mouseClick(q->but_cancel, Qt::LeftButton);
    }));
    EXPECT_TRUE(file_ticked && drive_ticked);
    main.reset();
    IniFile ini;
    ini.load(m_dir.filePath(QStringLiteral("kxe.ini")));
    EXPECT_TRUE(ini.read_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_file.Checked"), false));
    EXPECT_TRUE(ini.read_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_servo.Checked"), false));
}

// Esc leaves the question as its Cancel button does: the program stays, the boxes are kept.
TEST_F(ExitQueryTest, EscapeIsCancelAndKeepsTheBoxes)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        bool file;
        bool drive;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        EXPECT_FALSE(close_answering([&](QDialog& d) {
            auto* q = qobject_cast<TExitQueryDlg*>(&d);
            ASSERT_NE(q, nullptr);
            q->cb_para_file->setChecked(c.file);
            q->cb_para_servo->setChecked(c.drive);
            QTest::keyClick(q, Qt::Key_Escape);
        }));
        EXPECT_EQ(main->exit_query_pending, 1);
        EXPECT_EQ(main->g().exit_query_checks.file, c.file);
        EXPECT_EQ(main->g().exit_query_checks.drive, c.drive);
    }
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
}

TEST_F(ExitQueryTest, DriveSavesAndClosesOnlyAfterTheDriveConfirmed)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    boxes.expect(get_text(1202), mr_yes);  // the drive's state is not known yet
    EXPECT_FALSE(close_answering(choose(false, true)));
    EXPECT_FALSE(main->closed());
    boxes.expect(get_text(1164));  // "Parameters were saved!"
    EXPECT_TRUE(run_until_closed());
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 1);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(ExitQueryTest, DriveSaveThatFailsLeavesTheProgramOpenAndAsksAgain)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    boxes.allow(get_text(1202), mr_yes);
    EXPECT_FALSE(close_answering(choose(false, true)));
    // The drive refuses to store its parameters.
    m_emu.add_model(std::make_unique<RefusedSave>());
    boxes.allow(QStringLiteral("Parameters were NOT saved"));
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("SAVE!")) > 0 && main->exit_after_save == 0; }, 200000));
    EXPECT_FALSE(main->closed());
    EXPECT_EQ(main->exit_query_pending, 1);
    // A later save from the menu does not close the program either.
    main->req_save = 1;
    run_until([&] { return count_lines(QStringLiteral("SAVE!")) > 1 && main->req_save == 0; }, 200000);
    for (int i = 0; i < 2000; ++i)
        pass(1);
    EXPECT_FALSE(main->closed());
    // The next close asks again.
    EXPECT_TRUE(close_answering(choose(false, false)));
    EXPECT_TRUE(offered.asked);
}

// Every window is restarted while the drive works on the save: the save is lost, so nothing
// may close the program later.
TEST_F(ExitQueryTest, DriveSaveCutShortLeavesTheProgramOpenAndAsksAgain)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    boxes.allow(get_text(1202), mr_yes);
    m_emu.add_model(std::make_unique<SilentSave>());
    EXPECT_FALSE(close_answering(choose(false, true)));
    ASSERT_TRUE(run_until([&] { return count_lines(QStringLiteral("SAVE!")) == 1; }));
    boxes.expect(QStringLiteral("Parameters were NOT saved"));
    main->g().tasklist->reset_all();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(main->exit_after_save, 0);
    EXPECT_EQ(main->exit_query_pending, 1);
    EXPECT_FALSE(main->closed());
}

TEST_F(ExitQueryTest, DriveSaveNotConfirmedByTheUserNeitherClosesNorWaits)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    // Output stage enabled and ready: saving needs the user's confirmation.
    main->g().statusregister->set_stat_sum((1u << 14) | (1u << 15));
    boxes.expect(get_text(1202), mr_no);
    EXPECT_FALSE(close_answering(choose(false, true)));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(main->req_save, 0);
    EXPECT_EQ(main->exit_after_save, 0);
    EXPECT_EQ(main->exit_query_pending, 1);
    for (int i = 0; i < 200; ++i)
        pass(1);
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
    EXPECT_FALSE(main->closed());
}

TEST_F(ExitQueryTest, FileWritesTheDrivesParameterSetAndThenCloses)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    m_emu.set_value(QStringLiteral("spdc_ctrl_gain"), 123457);
    const QString dco = file("exit.DCO");
    boxes.expect_file(dco);
    EXPECT_FALSE(close_answering(choose(true, false)));
    EXPECT_TRUE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    boxes.expect(get_text(20));  // "Data transferred!"
    EXPECT_TRUE(run_until_closed());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
    const QString text = QString::fromLatin1(read_file(dco));
    EXPECT_TRUE(text.contains(QStringLiteral("[CommObj]")));
    EXPECT_TRUE(text.contains(QStringLiteral("$0201=$0001E241"))) << "the drive's value is in the file";
}

TEST_F(ExitQueryTest, FileThenDriveWritesTheFileSavesAndCloses)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    const QString dco = file("both.DCO");
    boxes.expect_file(dco);
    EXPECT_FALSE(close_answering(choose(true, true)));
    boxes.expect(get_text(20));
    boxes.expect(get_text(1164));
    EXPECT_TRUE(run_until_closed());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(QFileInfo::exists(dco));
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 1);
    // The whole parameter set was read before the drive was told to save: nothing after it.
    const QStringList wire = m_emu.transcript();
    const qsizetype save = wire.indexOf(QStringLiteral("SAVE!"));
    ASSERT_GE(save, 0);
    for (qsizetype i = save + 1; i < wire.size(); ++i)
        EXPECT_FALSE(wire[i].startsWith(QStringLiteral("OR:"), Qt::CaseInsensitive) &&
                     wire[i] != wire[save]) << wire[i].toStdString();
}

// A file save that does not start never closes the program and leaves nothing waiting; the
// next close asks again.
TEST_F(ExitQueryTest, FileSaveThatDoesNotStartLeavesTheProgramOpen)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool drive_too;
    };
    const Case cases[] = {
        {"file dialog cancelled",
         [this] {
             boxes.expect_file(QString());
             boxes.expect(get_text(49));  // "No file selected!"
         },
         false},
        {"file dialog cancelled, drive too",
         [this] {
             boxes.expect_file(QString());
             boxes.expect(get_text(49));
         },
         true},
        {"name that cannot be created",
         [this] {
             boxes.expect_file(file("no/such/folder/x.dco"));
             boxes.expect(get_text(1044));  // "Invalid file name!"
         },
         false},
        {"another window holds the communication",
         [this] {
             main->g().tasklist->preserve_set(QStringLiteral("Testbed"), true, false);
             boxes.expect(QString());  // who reserves the communication
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        identify();
        ASSERT_FALSE(HasFatalFailure());
        c.arrange();
        EXPECT_FALSE(close_answering(choose(true, c.drive_too)));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_FALSE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
        EXPECT_EQ(main->exit_query_pending, 1);
        EXPECT_EQ(main->exit_after_save, 0);
        EXPECT_EQ(main->exit_variant_file, 0);
        EXPECT_EQ(main->exit_variant_file_drive, 0);
        main->g().tasklist->preserve_set(QString(), false, false);
        for (int i = 0; i < 300; ++i)
            pass(1);
        EXPECT_FALSE(main->closed());
        EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
        EXPECT_TRUE(close_answering(choose(false, false)));
        EXPECT_TRUE(offered.asked) << "asked again";
        main.reset();
        flush_events();
        m_emu.clear_transcript();
    }
}

TEST_F(ExitQueryTest, FileTransferAbortedLeavesTheProgramOpenAndAsksAgain)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    boxes.expect_file(file("aborted.DCO"));
    EXPECT_FALSE(close_answering(choose(true, true)));
    ASSERT_TRUE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    for (int i = 0; i < 50; ++i)
        pass(1);
    // The transfer window goes away before it has read everything.
    main->g().tasklist->close_task(QStringLiteral("xwpa"));
    ASSERT_TRUE(run_until(
        [&] {
            flush_events();
            return main->exit_query_pending == 1;
        },
        500));
    EXPECT_EQ(main->exit_variant_file_drive, 0);
    for (int i = 0; i < 500; ++i)
        pass(1);
    EXPECT_FALSE(main->closed());
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
    EXPECT_FALSE(QFileInfo::exists(file("aborted.DCO")));
}

// The drive's parameter set was read but the file cannot be written (its folder went away
// meanwhile): no notice of success, and the program stays open with the question armed.
TEST_F(ExitQueryTest, FileThatCannotBeWrittenLeavesTheProgramOpen)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = file("medium");
    ASSERT_TRUE(QDir().mkpath(folder));
    boxes.expect_file(folder + QStringLiteral("/exit.DCO"));
    EXPECT_FALSE(close_answering(choose(true, false)));
    ASSERT_TRUE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    boxes.allow(QString());  // the writer's report
    ASSERT_TRUE(run_until(
        [&] {
            flush_events();
            return !main->g().tasklist->task_exists(QStringLiteral("xwpa")) && main->exit_query_pending == 1;
        },
        200000));
    for (int i = 0; i < 200; ++i) {
        flush_events();
        pass(1);
    }
    EXPECT_FALSE(main->closed());
    for (const QString& t : boxes.shown_texts())
        EXPECT_FALSE(t.contains(get_text(20))) << "no \"Data transferred!\"";
    EXPECT_EQ(main->exit_variant_file, 0);
}

TEST_F(ExitQueryTest, QueryOffClosesWithoutAskingUnlessTheOperatorModeIsBelowLevel2)
{
    edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("exit_dlg"), false); });
    identify();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(close_unasked());
    EXPECT_FALSE(offered.asked);
    main.reset();
    flush_events();

    identify();
    ASSERT_FALSE(HasFatalFailure());
    main->g().zuba_mode = true;
    main->g().user_level->set_user_level(1);
    EXPECT_TRUE(close_answering(choose(false, false)));
    EXPECT_TRUE(offered.asked);
}

TEST_F(ExitQueryTest, MenuSwitchesTheQueryOff)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    QAction* item = main->action(QStringLiteral("men_oe_save_end"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(main->g().exit_dlg);
    EXPECT_TRUE(close_unasked());
    EXPECT_FALSE(offered.asked);
}

TEST_F(ExitQueryTest, OperatorAtLevel0IsOfferedOnlyTheDrive)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    main->g().zuba_mode = true;
    main->g().user_level->set_user_level(0);
    EXPECT_FALSE(close_answering(choose(false, false, false)));
    EXPECT_FALSE(offered.file);
    EXPECT_TRUE(offered.drive);
}

TEST_F(ExitQueryTest, NoConnectionClosesWithoutAsking)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    main->g().commproc->Open(cm_no_connection, QString(), QString(), 0);
    EXPECT_TRUE(close_unasked());
    EXPECT_FALSE(offered.asked);
}

TEST_F(OfflineFixture, UnsavedOfflineWorkIsOfferedAFileAndStaysWhenItIsNotSaved)
{
    open_offline();
    ASSERT_FALSE(HasFatalFailure());
    Offered offered;
    auto answer = [&](bool file) {
        return ModalUser::Answer([&offered, file](QDialog& d) {
            auto* q = qobject_cast<TExitQueryDlg*>(&d);
            ASSERT_NE(q, nullptr);
            offered = {true, !q->cb_para_file->isHidden(), !q->cb_para_servo->isHidden(), !q->gb_choice->isHidden()};
            q->cb_para_file->setChecked(file);
            QTest::mouseClick(q->but_ok, Qt::LeftButton);
        });
    };
    // The Save-As dialog is cancelled: the offline work is not lost.
    boxes.expect_file(QString());
    boxes.expect(get_text(595));  // "File not saved!"
    {
        ModalUser user({answer(true), pick_in_file_io()});
        main->close();
    }
    EXPECT_TRUE(offered.file);
    EXPECT_FALSE(offered.drive);
    EXPECT_FALSE(main->closed());
    EXPECT_EQ(main->exit_query_pending, 1);
    // Saved under a new name, the program closes.
    const QString kept = m_dir.filePath(QStringLiteral("kept.DCO"));
    boxes.expect_file(kept);
    boxes.expect(get_text(1164));
    {
        ModalUser user({answer(true), pick_in_file_io()});
        main->close();
    }
    EXPECT_TRUE(main->closed());
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(OfflineFixture, OfflineWithoutTheFileBoxClosesAtOnce)
{
    open_offline();
    ASSERT_FALSE(HasFatalFailure());
    ModalUser user({[](QDialog& d) {
        auto* q = qobject_cast<TExitQueryDlg*>(&d);
        ASSERT_NE(q, nullptr);
        q->cb_para_file->setChecked(false);
        QTest::mouseClick(q->but_ok, Qt::LeftButton);
    }});
    main->close();
    EXPECT_TRUE(main->closed());
}

TEST_F(OfflineFixture, OperatorAtLevel0OfflineGetsOnlyTheTwoButtons)
{
    open_offline();
    ASSERT_FALSE(HasFatalFailure());
    main->g().zuba_mode = true;
    main->g().user_level->set_user_level(0);
    bool group = true;
    ModalUser user({[&group](QDialog& d) {
        auto* q = qobject_cast<TExitQueryDlg*>(&d);
        ASSERT_NE(q, nullptr);
        group = !q->gb_choice->isHidden();
        QTest::mouseClick(q->but_ok, Qt::LeftButton);
    }});
    main->close();
    EXPECT_FALSE(group);
    EXPECT_TRUE(main->closed());
}


// Stop in the serial setpoint window, then File > Exit at once: the zeros reach the drive before
// the program ends, in torque and in speed control, with the exit question in between.
TEST_F(ExitQueryTest, ExitRightAfterStopLeavesTheDriveWithZeroSetpoints)
{
    struct Case {
        const char* mode;
        qint32 opmode;
    };
    for (const Case c : {Case{"torque", 4}, Case{"speed", 8}}) {
        SCOPED_TRACE(c.mode);
        if (main) {
            main.reset();
            flush_events();
        }
        m_emu.set_value(QStringLiteral("seqc_opmode"), c.opmode);
        m_emu.set_value(QStringLiteral("currc_i_ref_rs232"), 0x121A);
        m_emu.set_value(QStringLiteral("spdc_n_ref_rs232"), 100 * 4096);
        m_emu.set_value(QStringLiteral("spdc_n_ref_jog1"), 50 * 4096);
        identify();
        ASSERT_FALSE(HasFatalFailure());
        TSollVorgDlg* dlg = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
        QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
        EXPECT_TRUE(close_answering(choose(false, false)));
        for (const char* o : {"spdc_n_ref_rs232", "spdc_n_ref_hilf_rs232", "currc_i_ref_rs232", "currc_i_lim_rs232",
                              "spdc_n_ref_jog1", "spdc_n_ref_jog2", "currc_i_ref_jog1", "currc_i_ref_jog2"}) {
            qint32 v = -1;
            EXPECT_TRUE(m_emu.value(QLatin1String(o), &v));
            EXPECT_EQ(v, 0) << o;
        }
    }
}

// The operator's A<->B test runs, or was stopped a moment ago, when the program is ended by
// File > Exit or by the close box: afterwards the course program does not run, and the course
// lines, the start lines and the bits hold what they held before the test.
TEST_F(ExitQueryTest, ExitWhileOrRightAfterTheAbTestLeavesTheDriveAsBefore)
{
    struct Case {
        const char* what;
        bool stopped_first;
        bool menu;
    };
    constexpr qint32 k_turn = 65536, k_ready = 1 << 15, k_homed = 1 << 20;
    const quint32 before[3] = {0x11, 0x22, 0x33};
    for (const Case c : {Case{"running, File > Exit", false, true}, Case{"running, close box", false, false},
                         Case{"right after Stop, File > Exit", true, true},
                         Case{"right after Stop, close box", true, false}}) {
        SCOPED_TRACE(c.what);
        if (main) {
            main.reset();
            flush_events();
        }
        edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true); });
        auto* course = m_emu.model<emu::CourseProgram>();
        auto* motion = m_emu.model<emu::DriveMotion>();
        ASSERT_TRUE(course && motion);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(course->set_line(29 + i, before[i]));
        m_emu.set_value(QStringLiteral("ftd_line_course_prog_start"), 0x0102);
        m_emu.set_value(QStringLiteral("emu_ctrl"), (1 << 7) | 1);
        m_emu.set_value(QStringLiteral("stat_conf2_1"), 1 << 5);
        m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
        m_emu.set_value(QStringLiteral("ioh_din"), 1 << 9);
        m_emu.set_value(QStringLiteral("commh_ctrlenab_log"), 1);
        m_emu.set_value(QStringLiteral("rs232_stat_sum"), k_ready | k_homed);
        ASSERT_TRUE(m_emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 62, 0));
        ASSERT_TRUE(m_emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 63, k_turn));
        start();
        ASSERT_FALSE(HasFatalFailure());
        main->g().user_level->set_user_level(1);
        ASSERT_TRUE(run_until([&] { return identified(); }));
        auto* dlg = qobject_cast<TKommando_zuba*>(main->g().tasklist->find(QStringLiteral("kommand_zuba")));
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->but_ein->isEnabled(); }, 20000, 5));
        dlg->but_ein->click();
        ASSERT_TRUE(run_until([&] { return motion->controller_enabled() && dlg->but_narf->isEnabled(); }, 20000, 5));
        boxes.expect(QStringLiteral("overwrites course-program lines 29 to 31"), mr_yes);
        const auto traced = course->trace().size();
        dlg->but_narf->click();
        ASSERT_TRUE(run_until([&] { return course->running() && course->trace().size() >= traced + 3; }, 50000, 5));
        if (c.stopped_first) {
            dlg->but_test_stop->click();
            pass(1);
        }
        step_stop_wait(5);
        ModalUser user({choose(false, false)});
        if (c.menu)
            ASSERT_TRUE(main->run_command(QStringLiteral("men_D_exit")));
        else
            main->close();
        EXPECT_TRUE(main->closed());
        for (int i = 0; i < 200; ++i) {
            m_emu.poll();
            m_clock.advance(5);
        }
        EXPECT_FALSE(course->running());
        EXPECT_FALSE(motion->moving());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(course->line(29 + i), before[i]) << "line " << 29 + i;
        qint32 v = 0;
        EXPECT_TRUE(m_emu.value(QStringLiteral("ftd_line_course_prog_start"), &v));
        EXPECT_EQ(v, 0x0102);
        EXPECT_TRUE(m_emu.value(QStringLiteral("stat_conf2_1"), &v));
        EXPECT_EQ(v, 1 << 5);
        EXPECT_TRUE(m_emu.value(QStringLiteral("emu_ctrl"), &v));
        EXPECT_EQ(v, (1 << 7) | 1);
        EXPECT_TRUE(boxes.all_consumed());
    }
}

// At the exit the drive keeps refusing the setpoints' Stop; the user answers the box with Motor
// Off only after the exit's time for owed stops is over: Motor Off still reaches the drive
// before the exit question comes.
TEST_F(ExitQueryTest, MotorOffChosenLateAtTheExitGoesOutBeforeTheQuestion)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    TSollVorgDlg* dlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
    TCommProc& p = *main->g().commproc;
    const QString motor_off = QStringLiteral("ow:%1:00000002").arg(p.get_KO_adr(QStringLiteral("rs232_kommando")), 4, 16, QLatin1Char('0'));
    bool time_up = false;
    main->stop_wait = [&] {
        m_emu.poll();
        m_clock.advance(10);
        return !time_up;
    };
    boxes.on_show = [&](const MessageRequest&) { time_up = true; };  // the user takes long
    m_emu.set_error_answer(QStringLiteral("currc_i_ref_rs232"), 2, -1, QStringLiteral("w"));
    boxes.expect(QStringLiteral("did not confirm \"Setpoint selection RS232: Stop\""), mr_yes);
    // No time left to read the status word behind Motor Off: said so.
    boxes.allow(QStringLiteral("The drive did not confirm before the program ended: Motor: Off"));
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    bool off_before_question = false;
    const ModalUser::Answer answer = choose(false, false);
    EXPECT_TRUE(close_answering([&](QDialog& d) {
        m_emu.poll();
        off_before_question = m_emu.transcript().filter(motor_off, Qt::CaseInsensitive).size() > 0;
        answer(d);
    }));
    boxes.on_show = nullptr;
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(off_before_question) << m_emu.transcript().join(' ').toStdString();
    m_emu.clear_error_answer(QStringLiteral("currc_i_ref_rs232"));
}

// The drive keeps refusing the setpoints' Stop: after the box about it the communication error
// window comes up with the refusal, and the keys stay with the setpoint window the user works in
// (Alt+O opens the menu bar's Options, whose letter the window's OK gives up; its OK is clicked).
TEST_F(ExitQueryTest, AfterTheBoxAboutARefusedStopTheKeysStayInTheWindow)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // The real error window instead of the stand-in.
    openers().add(QStringLiteral("diag"), QStringLiteral("fehler"), &menu_fehler);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    quiet_command_panel();
    main->show();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    TSollVorgDlg* dlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
    flush_events();
    ASSERT_TRUE(QApplication::focusWidget() && dlg->isAncestorOf(QApplication::focusWidget()));
    auto* errors = qobject_cast<TFehlerDlg*>(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(errors, nullptr);

    m_emu.set_error_answer(QStringLiteral("currc_i_ref_rs232"), 2, -1, QStringLiteral("w"));
    boxes.expect(QStringLiteral("did not confirm \"Setpoint selection RS232: Stop\""), mr_no);
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !main->g().commproc->stops_pending(); }, 20000));
    for (int i = 0; i < 50; ++i) {
        pass(5);
        flush_events();
    }
    const QWidget* frame = errors->parentWidget();
    EXPECT_TRUE(frame && frame->isVisible() && !frame->isMinimized()) << "the refusal is listed";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(dlg->isAncestorOf(focus)) << focus->objectName().toStdString();
    // OK: the zero the drive did not take is named, the window stays with the axis turning.
    boxes.expect(QStringLiteral("did not take the zero and still holds:\nTorque setpoint = "));
    QTest::keyClick(focus, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), static_cast<QWidget*>(main->menu(QStringLiteral("menu_Optionen"))))
        << "the Options menu did not open";
    EXPECT_FALSE(boxes.all_consumed()) << "Alt+O pressed the window's OK";
    while (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    EXPECT_TRUE(run_until([&] { return boxes.all_consumed(); }, 20000));
    m_emu.clear_error_answer(QStringLiteral("currc_i_ref_rs232"));
    EXPECT_FALSE(closed("sollvor")) << "OK pressed: the window stays";
}

// A drive that stays silent: the program says that the stop could not be confirmed, then ends.
TEST_F(ExitQueryTest, ExitWithAStopTheDriveNeverAnswersSaysSo)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    TSollVorgDlg* dlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
    step_stop_wait(10);
    m_emu.inject(emu::Fault::silence, 100000);
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    boxes.expect(QStringLiteral("did not confirm before the program ended: Setpoint selection RS232: Stop"));
    EXPECT_TRUE(close_answering(choose(false, false)));
    EXPECT_TRUE(boxes.all_consumed());
}

// Ending on a signal makes every box answer itself from then on: put back for the next test.
struct NobodyAnswersReset {
    ~NobodyAnswersReset() { set_nobody_answers(false); }
};

// A signal (and a second one) while the exit question is open: the question goes as if nobody
// had been there, and the program ends without asking again.
TEST_F(ExitQueryTest, ASignalWhileTheQuestionIsOpenEndsTheProgram)
{
    const NobodyAnswersReset reset;
    identify();
    ASSERT_FALSE(HasFatalFailure());
    step_stop_wait(5);
    int asked = 0;
    ModalUser user({[&](QDialog& d) {
        ASSERT_NE(qobject_cast<TExitQueryDlg*>(&d), nullptr);
        ++asked;
        main->end_on_signal(SIGTERM);
        main->end_on_signal(SIGHUP);
    }});
    ASSERT_TRUE(main->run_command(QStringLiteral("men_D_exit")));
    EXPECT_TRUE(run_until_closed(20000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), 0);
}

// The box about a stop the drive keeps refusing is open when the signal comes: nobody answers
// it, so Motor Off follows; the program ends.
TEST_F(ExitQueryTest, ASignalWhileAStopsBoxIsOpenSendsMotorOff)
{
    const NobodyAnswersReset reset;
    m_emu.set_value(QStringLiteral("seqc_opmode"), 8);
    identify();
    ASSERT_FALSE(HasFatalFailure());
    TSollVorgDlg* dlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
    step_stop_wait(5);
    TCommProc& p = *main->g().commproc;
    const QString motor_off =
        QStringLiteral("ow:%1:00000002").arg(p.get_KO_adr(QStringLiteral("rs232_kommando")), 4, 16, QLatin1Char('0'));
    m_emu.set_error_answer(QStringLiteral("spdc_n_ref_rs232"), 2, -1, QStringLiteral("w"));
    boxes.expect(QStringLiteral("did not confirm \"Setpoint selection RS232: Stop\""), mr_no);
    boxes.on_show = [&](const MessageRequest&) { main->end_on_signal(SIGTERM); };
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    EXPECT_TRUE(run_until_closed(20000));
    boxes.on_show = nullptr;
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(m_emu.transcript().filter(motor_off, Qt::CaseInsensitive).size(), 1) << "Motor Off";
    m_emu.clear_error_answer(QStringLiteral("spdc_n_ref_rs232"));
}

// Stop's zero the drive keeps refusing, its box answered No: OK does not close the window
// silently with the axis turning, it names the setpoint the drive still holds.
TEST_F(ExitQueryTest, SetpointWindowsOkNamesAZeroTheDriveDidNotTake)
{
    m_emu.set_value(QStringLiteral("seqc_opmode"), 8);
    m_emu.set_value(QStringLiteral("spdc_n_ref_rs232"), 100 * 4096);
    identify();
    ASSERT_FALSE(HasFatalFailure());
    TSollVorgDlg* dlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_setpoints(&dlg));
    m_emu.set_error_answer(QStringLiteral("spdc_n_ref_rs232"), 2, -1, QStringLiteral("w"));
    boxes.expect(QStringLiteral("did not confirm \"Setpoint selection RS232: Stop\""), mr_no);
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !main->g().commproc->stops_pending(); }, 20000));
    // Named with the value and its unit as the window shows them.
    const QString unit = dlg->in_spdc_n->PostString();
    ASSERT_FALSE(unit.trimmed().isEmpty());
    boxes.expect(QStringLiteral("did not take the zero and still holds:\nSpeed setpoint = ") +
                 QString::number(100.0, 'f', dlg->in_spdc_n->Fraktal()) + unit);
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 20000));
    for (int i = 0; i < 20; ++i)
        pass(5);
    EXPECT_FALSE(closed("sollvor")) << "the window stays";
    // Taken at last: OK closes.
    m_emu.clear_error_answer(QStringLiteral("spdc_n_ref_rs232"));
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !main->g().commproc->stops_pending(); }, 20000));
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    EXPECT_TRUE(run_until([&] { return closed("sollvor"); }, 20000));
}

}  // namespace
}  // namespace tvx::test
