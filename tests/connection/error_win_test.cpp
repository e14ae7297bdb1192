// Recovery from communication errors against the drive emulator: the dialog's texts and
// choices, each strategy carried out, and the quiet handling during a search, an
// identification and for a drive without firmware.
#include "connection/connection_testkit.h"
#include "connection/comportdlg.h"
#include "connection/connection.h"
#include "connection/error_win.h"
#include "connection/f_baud.h"
#include "ui/passdlg.h"
#include "ui/sprachserver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace tvx::test {
namespace {

// A window that keeps reading one object, as any open drive window does.
class Reader : public tUpdateForm {
public:
    // Nothing here sets what_ctr to 1, so the step from request to answer comes through what_ctr
    // as read_c_obj receives it. Each idle step does one thing at most: ask, or look for the
    // answer.
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        std::uint32_t v = 0;
        switch (what_ctr) {
        case 0: p.read_c_obj(handle(), what_ctr, QStringLiteral("posc_kv")); return 0;
        case 1:
            // Until the answer is in, what_ctr stays at 1 and the next idle step asks again. A
            // finished read counts once and returns to 0, which starts the next request, so the
            // line stays busy for as long as the window runs.
            if (p.read_c_obj_ok(what_ctr, v)) {
                ++reads;
                what_ctr = 0;
            }
            return 0;
        default: what_ctr = 0; return 0;
        }
    }
    void win_reset() override {}
    void set_strings() override {}
    // Finished reads since the window was made. It only grows, so a test that wants proof of new
    // traffic compares it with an earlier value.
    int reads = 0;
};

// Fixture for the recovery tests: a window that reads without pause notices a broken line by
// itself, and its counter shows when the connection is back.
class RecoveryTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // The dialog texts and the retry choice quote this path, so the tests compare against it
        // literally.
        set_com_port_path(g, "/dev/ttyUSB0");
        // The port list is pointed at paths inside an empty directory, so no port is found
        // whatever adapters the test machine has. The test that types a path depends on the "No
        // COM ports available!" notice this brings about.
        empty_tree = std::make_unique<QTemporaryDir>();
        TPortList::Roots roots;
        roots.sys_tty = empty_tree->filePath("sys");
        roots.by_id = empty_tree->filePath("by-id");
        TDatenueber::set_port_roots(roots);
        reader = new Reader;
        reader->show();
        ASSERT_TRUE(tasks.melden(reader, true, "reader"));
        // While the tasks are restricted the other windows do not run; without this the reader
        // would never send a request.
        tasks.set_restricted(false);
    }
    void TearDown() override
    {
        // The roots are set through the class, not an object, and would outlast this fixture; they
        // are put back so that later tests see the default ones.
        TDatenueber::set_port_roots(std::nullopt);
        ConnectionTest::TearDown();
    }

    // On the line at 19200 Baud, the reader reading.
    void connect_reading()
    {
    // Preference and emulator get the same rate, because the port is opened at 19200 and the retry
    // choice is expected to name that rate.
    g.set_baudrate_pref(19200);
    drive.set_baud(19200);
    proc.Close_port();
    proc.Open(cm_serial, "/dev/ttyUSB0", {}, 19200);
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
    // check HasFatalFailure() before they go on.
    ASSERT_TRUE(idle_until([&] { return reader->reads > 0; }));
    }

    // The cable is pulled: the drive stops answering until the script plugs it in again.
    void pull_cable() { drive.inject(emu::Fault::silence, 100000); }
    void plug_in() { drive.clear_faults(); }

    // Picks a choice by its strategy code and presses OK.
    static void choose(Terror_win& w, int code)
    {
        // The dialog does not offer the same choices for every error, so a strategy has no fixed
        // position: "Exit program" is sixth after a silent line but fourth when the port cannot be
        // opened. choice_codes() runs parallel to choices and gives the index.
        const int i = w.choice_codes().indexOf(code);
        // indexOf gives -1 for a strategy that is not offered; the helper then stops before it
        // indexes choices, and OK is not pressed.
        ASSERT_GE(i, 0) << code;
        w.choices[i]->setChecked(true);
        QTest::mouseClick(w.but_ok, Qt::LeftButton);
    }
    // Copies the texts while the dialog is open, so that a test can compare them after it has
    // closed.
    static QStringList choice_texts(const Terror_win& w)
    {
        QStringList out;
        for (QRadioButton* rb : w.choices)
            out << rb->text();
        return out;
    }

    // Runs idle steps until the script is through and the reader reads again.
    bool recover(ModalScript& script)
    {
        // Taken before any idle step, since earlier reads have already raised the counter. With 7
        // reads so far, only an eighth counts as recovered.
        const int before = reader->reads;
        // Both conditions are needed: the script alone shows that the dialogs were answered, not
        // that the drive talks again. The limit is four times the default 5000 steps.
        return idle_until([&] { return script.done() && reader->reads > before; }, 20000);
    }

    // Held as a member because QTemporaryDir deletes its directory when destroyed, and the port
    // list may look there at any time during the test.
    std::unique_ptr<QTemporaryDir> empty_tree;
    Reader* reader = nullptr;
};

TEST_F(RecoveryTest, UnpluggedCableOffersTheStrategiesAndRetryReconnects)
{
    ScriptedBoxes boxes;
    connect_reading();
    ASSERT_FALSE(HasFatalFailure());
    pull_cable();
    QStringList labels, choices;
    ModalScript script;
    // The handler is only stored here; it runs once the dialog is open, during the idle steps of
    // recover().
    script.then<Terror_win>([&](Terror_win& w) {
        labels << w.lab_1->text() << w.lab_2->text() << w.lab_3->text();
        choices = choice_texts(w);
        EXPECT_TRUE(w.choices[0]->isChecked());
        // The flag is false for as long as the dialog is open and true again after recovery, as
        // checked below.
        EXPECT_FALSE(g.error_dialog_ready);
        // The drive has to answer again before OK is pressed, or the retry would meet the same
        // silence.
        plug_in();
        choose(w, strategy_retry);
    });
    ASSERT_TRUE(recover(script));
    EXPECT_EQ(labels, QStringList({"No communication / communication error at serial interface (/dev/ttyUSB0)",
                                   "Please establish a connection with a null-modem-cable and switch on 24V supply voltage of the controller!",
                                   get_text(1018)}));
    EXPECT_EQ(choices, QStringList({"Retry with old parameters (/dev/ttyUSB0, 19200 Baud)", "Change COM port",
                                    "Search Baud rates", "Offline parameterisation", "Firmware download", "Exit program"}));
    EXPECT_EQ(proc.get_port().toStdString(), "/dev/ttyUSB0");
    EXPECT_EQ(proc.get_baudrate(), 19200);
    EXPECT_TRUE(g.error_dialog_ready);
    // The filter drops all other calls but keeps order and count, so a second switch to online or
    // offline would fail here too.
    EXPECT_EQ(main->calls.filter("button_picture"),
              QStringList({"online_button_picture 0", "offline_button_picture 0", "online_button_picture 1"}));
}

// The drive answers but refuses a read the program cannot go on without (at start-up, the
// identification): the recovery names the value as the user knows it and sends nobody to check
// a cable.
TEST_F(RecoveryTest, ARefusedReadIsNoSilentLine)
{
    ScriptedBoxes boxes;
    connect_reading();
    ASSERT_FALSE(HasFatalFailure());
    drive.set_error_answer(QStringLiteral("posc_kv"), 8, 1, QStringLiteral("r"));
    // The refusal must be the last answer before the error is raised, since the dialog's wording
    // is expected to follow from it.
    ASSERT_TRUE(idle_until([&] { return proc.last_answer_kind() == AnswerKind::drive_error; }));
    proc.set_com_error();
    QStringList labels;
    QList<bool> shown;
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) {
        labels << w.lab_1->text() << w.lab_2->text();
        // isVisibleTo() asks whether the label would show together with its window, so the result
        // does not depend on the window being on screen.
        shown << w.lab_2->isVisibleTo(&w);
        choose(w, strategy_retry);
    });
    ASSERT_TRUE(recover(script));
    // Stops the test before labels[0] is read from an empty list, should the dialog not have
    // appeared.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0].startsWith(QLatin1String("The drive answers, but refused to give "))) << labels[0].toStdString();
    EXPECT_FALSE(labels[0].contains(QLatin1String("posc_kv"))) << labels[0].toStdString();
    // The default of true makes a missing entry fail as well, rather than pass as a hidden label.
    EXPECT_FALSE(shown.value(0, true)) << "no cable to check: " << labels[1].toStdString();
}

TEST_F(RecoveryTest, APortHeldByAnotherProgramOffersFourChoices)
{
    ScriptedBoxes boxes;
    pair.host().set_open_error("busy");
    reopen_com();
    QStringList labels, choices;
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) {
        labels << w.lab_1->text() << w.lab_2->text();
        choices = choice_texts(w);
        EXPECT_EQ(w.windowTitle(), "No communication!");
        choose(w, strategy_exit);
    });
    // Waits for the script alone, not through recover(): after Exit the reader gets no more
    // answers.
    ASSERT_TRUE(idle_until([&] { return script.done(); }));
    EXPECT_TRUE(labels.value(0).startsWith("Com port /dev/ttyUSB0 of the PC is occupied.")) << labels.value(0).toStdString();
    // The "true" is the port_failed argument that the main window's on_comm_error hands to
    // process_error.
    EXPECT_TRUE(log.contains("888: process_error true"));
    EXPECT_EQ(labels.value(1), get_text(1031) + "\nSystem message: busy");
    // Compared with a silent line, the baud search and the firmware download are absent; both need
    // a port that opens. The rate is 9600 because this test sets no preference.
    EXPECT_EQ(choices, QStringList({"Retry with old parameters (/dev/ttyUSB0, 9600 Baud)", "Change COM port",
                                    "Offline parameterisation", "Exit program"}));
    // Exit: the connection off without a message, then the main window closes.
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_EQ(main->calls.filter("set_kxe_mode").value(0), "set_kxe_mode 2");
    EXPECT_EQ(main->calls.last(), "men_D_exitClick");
}

TEST_F(RecoveryTest, ALineThatHangsUpIsALostConnectionNotAnOccupiedPort)
{
    ScriptedBoxes boxes;
    proc.Close_port();
    proc.Open(cm_serial, "/dev/ttyUSB0", {}, 9600);
    ASSERT_TRUE(idle_until([&] { return reader->reads > 0; }));
    pair.host().hang_up();  // the adapter pulled: the port reads end of file from now on
    QStringList labels, choices;
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) {
        labels << w.lab_1->text() << w.lab_2->text();
        choices = choice_texts(w);
        choose(w, strategy_exit);
    });
    ASSERT_TRUE(idle_until([&] { return script.done(); }));
    // The first line is the same as for a silent drive; the second tells the cases apart, text
    // 1017 here and 1018 there.
    EXPECT_EQ(labels, QStringList({"No communication / communication error at serial interface (/dev/ttyUSB0)",
                                   get_text(1017)}));
    // The choices are those of a port that cannot be opened, although the first line speaks of a
    // lost connection.
    EXPECT_EQ(choices, QStringList({"Retry with old parameters (/dev/ttyUSB0, 9600 Baud)", "Change COM port",
                                    "Offline parameterisation", "Exit program"}));
    EXPECT_TRUE(log.contains("connection lost: end of file on /dev/ttyUSB0"));
}

// A port that does not exist, one the user may not use, one in use and any other failure
// each get their own explanation, with the system's reason.
TEST_F(RecoveryTest, PortFailuresAreToldApart)
{
    struct Case {
        // The errno value handed to the emulated port. ENOENT, EACCES and EBUSY each have their
        // own text; EIO stands for the rest and gets the general one.
        int error_number;
        // Passed in as the system's reason and expected back, unchanged, after "System message: ".
        const char* reason;
        const char* first;   // start of the first line
        const char* second;  // the second line
    };
    const Case cases[] = {
        {ENOENT, "cannot open /dev/ttyUSB0: No such file or directory",
         "The port /dev/ttyUSB0 does not exist. Please check the name and whether the adapter is plugged in.",
         "System message: cannot open /dev/ttyUSB0: No such file or directory"},
        {EACCES, "cannot open /dev/ttyUSB0: Permission denied",
         "You are not allowed to use the port /dev/ttyUSB0. Add your user to the group \"dialout\"",
         "System message: cannot open /dev/ttyUSB0: Permission denied"},
        {EBUSY, "/dev/ttyUSB0 is used by another program: Device or resource busy",
         "Com port /dev/ttyUSB0 of the PC is occupied.",
         "Please terminate this application or choose another Com port.\nSystem message: /dev/ttyUSB0 is used by "
         "another program: Device or resource busy"},
        {EIO, "cannot open /dev/ttyUSB0: Input/output error", "The port /dev/ttyUSB0 cannot be opened.",
         "System message: cannot open /dev/ttyUSB0: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ScriptedBoxes boxes;
        pair.host().set_open_error(QString::fromUtf8(c.reason), c.error_number);
        reopen_com();
        QStringList labels;
        ModalScript script;
        script.then<Terror_win>([&](Terror_win& w) {
            labels << w.lab_1->text() << w.lab_2->text();
            // Going offline closes the dialog without needing the port, which still fails to open,
            // so the next case can raise its own.
            choose(w, strategy_offline);
        });
        ASSERT_TRUE(idle_until([&] { return script.done(); }));
        EXPECT_TRUE(labels.value(0).startsWith(QString::fromUtf8(c.first))) << labels.value(0).toStdString();
        EXPECT_EQ(labels.value(1), QString::fromUtf8(c.second));
    }
}

TEST_F(RecoveryTest, ChangePortTakesATypedPathAndSearches)
{
    ScriptedBoxes boxes;
    pull_cable();
    // No preference is set to 38400, so ending up at this rate shows that the search found it.
    drive.set_baud(38400);
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) {
        plug_in();
        choose(w, strategy_port);
    });
    // Handlers are used in the order they were added: the port dialog follows once the first one
    // is answered with "Change COM port".
    script.then<TDatenueber>([&](TDatenueber& d) {
        // No port on this machine: the notice, a field for a path and the abort button.
        EXPECT_TRUE(d.lab_nothing->isVisible());
        EXPECT_EQ(d.lab_nothing->text(), "No COM ports available!");
        EXPECT_TRUE(d.but_cancel->isVisible());
        QTest::keyClicks(d.ComB->lineEdit(), "/tmp/drive-pty");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(recover(script));
    // The typed path has to arrive in two places, the stored setting and the open port. The test
    // bed stores it when the "BOOT?" probe is answered on a serial connection.
    EXPECT_EQ(com_port_path(g).toStdString(), "/tmp/drive-pty");
    EXPECT_EQ(proc.get_port().toStdString(), "/tmp/drive-pty");
    EXPECT_EQ(proc.get_baudrate(), 38400);
}

TEST_F(RecoveryTest, ChangePortCancelledGoesOffline)
{
    ScriptedBoxes boxes;
    pull_cable();
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) { choose(w, strategy_port); });
    script.then<TDatenueber>([&](TDatenueber& d) { QTest::mouseClick(d.but_cancel, Qt::LeftButton); });
    // script.done() says only that the last dialog was answered. Waiting for the flag as well lets
    // the recovery finish before its calls are checked.
    ASSERT_TRUE(idle_until([&] { return script.done() && g.error_dialog_ready; }));
    EXPECT_EQ(main->calls.last(), "sp_offlineClick");
    EXPECT_EQ(com_port_path(g).toStdString(), "/dev/ttyUSB0");
}

TEST_F(RecoveryTest, SearchStrategyFindsTheDriveAtItsNewRate)
{
    ScriptedBoxes boxes;
    pull_cable();
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) {
        plug_in();
        // The rate changes while the dialog is open, so a retry with the old parameters could not
        // succeed; only the search can.
        drive.set_baud(57600);
        choose(w, strategy_search);
    });
    ASSERT_TRUE(recover(script));
    EXPECT_EQ(proc.get_baudrate(), 57600);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RecoveryTest, OfflineStrategy)
{
    ScriptedBoxes boxes;
    pull_cable();
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) { choose(w, strategy_offline); });
    ASSERT_TRUE(idle_until([&] { return script.done() && g.error_dialog_ready; }));
    EXPECT_EQ(main->calls.last(), "sp_offlineClick");
}

TEST_F(RecoveryTest, FirmwareStrategySwitchesOffAndOpensTheDownload)
{
    ScriptedBoxes boxes;
    // Has to be registered before the box appears, which happens during the idle steps below.
    boxes.expect("Communication will be deactivated!");
    pull_cable();
    ModalScript script;
    script.then<Terror_win>([&](Terror_win& w) { choose(w, strategy_firmware); });
    ASSERT_TRUE(idle_until([&] { return script.done() && g.error_dialog_ready; }));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    // Only the last two calls matter, and their order: the mode is switched before the download
    // window is asked for.
    const QStringList tail = main->calls.mid(main->calls.size() - 2);
    EXPECT_EQ(tail, QStringList({"set_kxe_mode 2", "men_D_firmwareClick"}));
}

TEST_F(RecoveryTest, FirmwareInOperatorModeNeedsTheHighestLevel)
{
    ScriptedBoxes boxes;
    g.zuba_mode = true;
    g.user_level = std::make_unique<TUser_level>(true);
    const QString digest = TUser_level::make_digest("integrator-pw");
    g.user_level->set_pass_level(TUser_level::level_integrator, 0, digest);
    pull_cable();
    ModalScript script;
    // A failed login: nothing happens, and the dialog comes back.
    script.then<Terror_win>([&](Terror_win& w) { choose(w, strategy_firmware); });
    script.then<TPassDlg>([&](TPassDlg& d) {
        EXPECT_FALSE(d.urb_operator->isVisible());
        d.but_cancel->click();
    });
    script.then<Terror_win>([&](Terror_win& w) { choose(w, strategy_firmware); });
    script.then<TPassDlg>([&](TPassDlg& d) {
        d.urb_sys_integrator->click();
        QTest::keyClicks(d.me_password, "integrator-pw");
        // Expected only from here on, so a deactivation message after the cancelled first login
        // would not be covered.
        boxes.expect("Communication will be deactivated!");
        d.but_ok->click();
    });
    ASSERT_TRUE(idle_until([&] { return script.done() && g.error_dialog_ready && proc.get_com_mode() == cm_no_connection; }));
    EXPECT_TRUE(boxes.all_consumed());
    // Two dialogs chose the firmware download but just one call was made, so the cancelled login
    // did not get through.
    EXPECT_EQ(main->calls.filter("men_D_firmwareClick").size(), 1);
    EXPECT_EQ(main->calls.filter("request_restart_tasks").size(), 1);
    EXPECT_EQ(g.user_level->get_user_level(), TUser_level::level_integrator);
}

TEST_F(RecoveryTest, ErrorsDuringASearchOrIdentificationOnlyMarkTheAttempt)
{
    ScriptedBoxes boxes;
    // Phases 1 and 2 both become 3 without a dialog, and the error set beforehand is cleared by
    // the reset to com_idle.
    for (int phase : {1, 2}) {
        g.conn_phase = static_cast<std::uint8_t>(phase);
        proc.set_com_error();
        process_error(false);
        EXPECT_EQ(g.conn_phase, 3);
        EXPECT_EQ(proc.state(), com_idle);  // the processor was reset
    }
    // An attempt already marked as failed (3) or found (4) keeps its phase; a late error must not
    // overwrite the result.
    for (int phase : {3, 4}) {
        g.conn_phase = static_cast<std::uint8_t>(phase);
        process_error(false);
        EXPECT_EQ(g.conn_phase, phase);
    }
    EXPECT_TRUE(boxes.shown().empty());
    boxes.expect("FATAL error in process_error");
    // A phase that process_error does not handle brings the fatal message and is left as it was.
    g.conn_phase = 6;
    process_error(false);
    EXPECT_EQ(g.conn_phase, 6);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(RecoveryTest, ASecondErrorWhileTheDialogIsOpenShowsNothing)
{
    ScriptedBoxes boxes;
    // Stands in for an open dialog: process_error goes by this flag, so no real window is needed.
    g.error_dialog_ready = false;
    proc.set_com_error();
    process_error(false);  // no dialog: the script would have nothing to answer
    EXPECT_FALSE(g.error_dialog_ready);
    EXPECT_EQ(open_window<Terror_win>(), nullptr);
}

TEST_F(RecoveryTest, DriveWithoutFirmwareFoundBySearch)
{
    struct Case {
        int answer;
        bool download;
    };
    // No leads to a second box and the connection being switched off; Yes goes straight to the
    // download. The checks below are exact opposites for the two answers, apart from the phase,
    // which ends at 0 both times.
    for (const Case c : {Case{mr_no, false}, Case{mr_yes, true}}) {
        SCOPED_TRACE(c.answer);
        ScriptedBoxes boxes;
        boxes.expect("Servo has no firmware! Boot now?", c.answer);
        if (!c.download)
            boxes.expect("Communication will be deactivated!");
        // Without this the calls of the first round would still be in the list and upset the
        // checks of the second.
        main->calls.clear();
        drive.set_firmware_present(false);
        // The first round ends with the connection switched off, so each round opens the port
        // afresh.
        proc.Close_port();
        proc.Open(cm_serial, "/dev/ttyUSB0", {}, 9600);
        search_baudrate();
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(main->calls.contains("request_firmware_start"), c.download);
        EXPECT_EQ(main->calls.contains("start_firmware_download"), c.download);
        EXPECT_EQ(main->calls.contains("set_kxe_mode 2"), !c.download);
        EXPECT_EQ(g.conn_phase, 0);
    }
}

TEST_F(RecoveryTest, DisconnectAndReopen)
{
    ScriptedBoxes boxes;
    boxes.expect("Communication will be deactivated!");
    disconnect_servo(true, false);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    // With these arguments the message appears but the mode is not switched, unlike in the
    // firmware strategy, where both happen.
    EXPECT_TRUE(main->calls.filter("set_kxe_mode").isEmpty());
    bool failed = false;
    EXPECT_FALSE(proc.com_error_pending(failed));  // no connection is never reported

    // Paused on purpose, so that the check after reopen_com() shows that it lifts the pause.
    tasks.set_pause(true);
    g.set_baudrate_pref(38400);
    drive.set_baud(38400);
    reopen_com();
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
    EXPECT_EQ(proc.get_baudrate(), 38400);
    EXPECT_FALSE(tasks.paused());
    // Reopening leaves the other windows held back. No identification runs here to release them,
    // so the test does it itself before it expects the reader to go on.
    EXPECT_TRUE(tasks.restricted());
    tasks.set_restricted(false);
    const int before = reader->reads;
    ASSERT_TRUE(idle_until([&] { return reader->reads > before; }));
}

}  // namespace
}  // namespace tvx::test
