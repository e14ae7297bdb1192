// The oscilloscope window on real widgets against the drive emulator's recorder, through the
// communication processor: a record armed, triggered, fetched block by block and shown with
// the values the drive recorded; re-arming by trigger mode, the Auto time-out, RUN / STOP,
// Exit (also in the middle of an upload), the limits of the first reading, channel changes,
// the settings tree, the print, workbook and picture of a record, and a state the drive did not
// give.
#include "diag/oszi.h"

#include "diag/diagopeners.h"

#include "comm/commblock.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/phys_units_neu.h"
#include "diag/osz_screen.h"
#include "diag/oszfile.h"
#include "diag/oszi_ctrl_dlg.h"
#include "emulator/catalogue.h"
#include "platform/desktop.h"
#include "platform/widgets/printerchoice.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"
#include "ui/indicators.h"
#include "ui/updatecontrols.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

namespace tvx::test {
namespace {

constexpr qint32 rpm = 4096;

class OsziTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_diag_openers();
        ASSERT_TRUE(QFile::copy(source_data_dir() + "/oszi20.ini", dir.filePath("oszi20.ini")));
        QFile::setPermissions(dir.filePath("oszi20.ini"), QFile::permissions(dir.filePath("oszi20.ini")) | QFile::WriteOwner);
        g.prog_folder = dir.path() + "/";
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        osz = std::make_unique<TOszFile>(dir.path() + "/");
        g.osz_file = osz.get();
        // Speed, speed setpoint and active current on CH1..CH3; CH4 records nothing.
        set_drive("osc_status", 4 << 16);
        set_drive("osc_data0", 1);
        set_drive("osc_data1", 2);
        set_drive("osc_data2", 4);
        set_drive("osc_data3", 0);
        set_drive("rs232_osc_screen_time", 1000000);  // 10 ms per division
        set_drive("osc_triggerlevel", 0x7FFFFFFF);
        // Short records: the processor takes one byte per idle pass, so every block costs
        // about 140 passes.
        set_drive("osc_samples", 128);
    }

    void TearDown() override
    {
        set_printer_chooser({});
        set_desktop_opener(nullptr);
        DriveWindowTest::TearDown();
        g.osz_file = nullptr;
    }

    // The trigger mode the drive reports: 0 Auto, 1 Normal, 2 Single (CH1, rising).
    void trigger_mode(int mode) { set_drive("osc_triggerconfig", 0x100 | (mode << 16)); }
    // The shaft speeding up, so that the signals change along the record.
    void drive_moving()
    {
        set_drive("seqc_opmode", 8);  // speed control, its setpoint from the serial line
        set_drive("spdc_n_ref_rs232", 1000 * rpm);
        set_drive("rs232_stat_sum", 0xC000);
    }

    // As the main window's command does: the settings read, their window, then this one.
    void open()
    {
        osz->read_from_file();
        ASSERT_TRUE(menu_oszi_ctrl());
        ASSERT_TRUE(menu_oszi());
        w = qobject_cast<Toszi_dlg*>(tasks.find("oszi"));
        ASSERT_TRUE(w);
        ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && osz->get_ctrl_ready(); }));
        idle(10);
        clear_wire();
    }
    // Values written to osc_control, in order.
    QList<quint32> control_writes() const
    {
        QList<quint32> v;
        const QString prefix = "ow:" + A("osc_control") + ":";
        for (const QString& l : wire())
            if (l.startsWith(prefix))
                v << l.mid(prefix.size()).toUInt(nullptr, 16);
        return v;
    }
    QStringList scope_requests() const { return wire().filter(QRegularExpression("^ROD:")); }
    QString A(const QString& name) const { return address(name); }
    // A record fetched: the window back on its idle step with the traces filled.
    bool record_shown()
    {
        const bool ok = run_until([&] { return !w->uploading() && w->screen()->trace(1).get_valid() && w->what_ctr == 0; }, 20000);
        if (!ok)
            ADD_FAILURE() << "step " << w->what_ctr << " status " << w->status_copy() << "\n"
                          << wire().mid(0, 60).join("\n").toStdString();
        return ok;
    }
    std::vector<std::uint32_t> recorded(int ch) const
    {
        std::vector<std::uint32_t> out;
        for (qint32 v : drive.recording(ch))
            out.push_back(static_cast<std::uint32_t>(v));
        return out;
    }

    std::unique_ptr<TOszFile> osz;
    QPointer<Toszi_dlg> w;
};

TEST_F(OsziTest, ForcedRecordIsFetchedBlockByBlockAndShownWithTheDrivesValues)
{
    trigger_mode(2);
    set_drive("osc_samples", 256);
    drive_moving();
    open();
    EXPECT_TRUE(w->hold());
    EXPECT_FALSE(w->ucb_start->isChecked());
    EXPECT_EQ(w->windowTitle(), "Oscilloscope");
    EXPECT_TRUE(control_writes().isEmpty()) << "the recorder starts only on the user's word";

    w->but_force->click();
    bool progress_seen = false;
    ASSERT_TRUE(run_until([&] {
        progress_seen = progress_seen || (w->pb_upload->isVisible() && w->uploading());
        return !w->uploading() && w->screen()->trace(1).get_valid() && w->what_ctr == 0;
    }, 20000));
    EXPECT_TRUE(progress_seen);
    EXPECT_FALSE(w->pb_upload->isVisible());

    // 256 samples: blocks 00..0F of each recorded channel, channel numbers from 0; CH4 skipped.
    QStringList expected;
    for (int ch = 0; ch < 3; ++ch)
        for (int b = 0; b < 16; ++b)
            expected << QString("ROD:%1:%2").arg(ch).arg(b, 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(scope_requests(), expected);
    EXPECT_EQ(w->blocks_expected(), 48);
    EXPECT_EQ(w->blocks_received(), 48);
    // Run with force, stop before the upload, and Single stays stopped.
    EXPECT_EQ(control_writes(), (QList<quint32>{3, 0, 0}));
    EXPECT_FALSE(w->ucb_start->isChecked());
    EXPECT_TRUE(w->hold());

    for (int ch = 0; ch < 3; ++ch) {
        const tosz_data& d = w->screen()->trace(ch + 1);
        EXPECT_TRUE(d.get_valid()) << ch;
        EXPECT_EQ(d.get_count(), 256) << ch;
        EXPECT_EQ(d.samples(), recorded(ch)) << ch;
        EXPECT_NEAR(d.get_time_step(), 0.0004, 1e-12) << ch;  // divider 4 x 0.1 ms
        EXPECT_TRUE(d.get_signed()) << ch;
    }
    EXPECT_FALSE(w->screen()->trace(4).get_valid());
    idle(10);  // the next idle step shows the state read after the upload
    const std::vector<std::uint32_t> speed = recorded(0);
    EXPECT_NE(speed.front(), speed.back()) << "the record shows the shaft speeding up";
    EXPECT_EQ(w->lab_trigstat->text(), "inactive");
    EXPECT_EQ(w->led_start_stop->ColorActive(), QColor(255, 0, 0));
    EXPECT_EQ(w->screen()->get_cursor_channel(), 1);
    EXPECT_EQ(w->lab_cursor_src->text(), "CH1");
}

// The window's requests from the opening on, whatever the number of idle passes between them,
// one token each: S the status read, R a block, Wn the control word n written, C the control
// word read back (as the window closes).
TEST_F(OsziTest, RequestsOfAForcedRecordInTheirOrder)
{
    const auto tokens = [&] {
        QString out;
        for (const QString& l : wire()) {
            if (l == "or:" + A("osc_status"))
                out += 'S';
            else if (l.startsWith("ROD:"))
                out += 'R';
            else if (l == "or:" + A("osc_control"))
                out += 'C';
            else if (l.startsWith("ow:" + A("osc_control") + ":"))
                out += 'W' + QString::number(l.mid(l.lastIndexOf(':') + 1).toUInt(nullptr, 16));
            else
                out += '?';
        }
        return out;
    };
    const auto expect_tokens = [&](const char* pattern) {
        EXPECT_TRUE(QRegularExpression(pattern).match(tokens()).hasMatch()) << tokens().toStdString();
    };
    // Single: run with force, the blocks, stop, and it stays stopped; then Exit during an idle
    // pass.
    trigger_mode(2);
    open();
    idle(50);
    w->but_force->click();
    ASSERT_TRUE(record_shown());
    idle(50);
    expect_tokens("^S+W3S+R{24}W0W0S+$");
    w->but_cancel->click();
    ASSERT_TRUE(run_until_closed("oszi"));
    expect_tokens("^S+W3S+R{24}W0W0S+W0C$");

    // Auto: after the blocks the recorder runs again; RUN / STOP stops it; Exit in the middle
    // of the next upload.
    trigger_mode(0);
    open();
    idle(20);
    w->but_force->click();
    ASSERT_TRUE(record_shown());
    idle(20);
    w->ucb_start->click();
    idle(20);
    w->but_force->click();
    ASSERT_TRUE(run_until([&] { return w->uploading() && w->blocks_received() >= 5; }));
    w->but_cancel->click();
    ASSERT_TRUE(run_until_closed("oszi"));
    expect_tokens("^S+W3S+R{24}W0W1S+W0S+W3S+R{5,23}W0C$");
}

TEST_F(OsziTest, AutoModeReArmsAndForcesAfterFiveSecondsWithoutTrigger)
{
    trigger_mode(0);
    open();
    w->but_force->click();
    ASSERT_TRUE(record_shown());
    EXPECT_EQ(control_writes(), (QList<quint32>{3, 0, 1}));
    EXPECT_TRUE(w->ucb_start->isChecked());
    EXPECT_FALSE(w->hold());
    ASSERT_NE(w->auto_deadline(), 0);

    // No trigger comes (the level is out of reach): 5 s after the upload the window forces.
    clear_wire();
    const std::int64_t due = w->auto_deadline();
    ASSERT_TRUE(run_until([&] { return !control_writes().isEmpty(); }, 1000));
    EXPECT_GE(get_tick_count(), due);
    EXPECT_EQ(control_writes().front(), 3u);
}

// The recorder's state refused from the end of an upload on: the state label and the RUN lamp
// show that it could not be read (no text, no colour of the last state), and nothing follows
// from the last state read (its "record complete" fetches no record again, its "running" forces
// no trigger after the Auto time-out); a read in step shows the state again.
TEST_F(OsziTest, AStateTheDriveDidNotGiveIsShownUnknownAndStartsNothing)
{
    trigger_mode(0);
    open();
    w->but_force->click();
    ASSERT_TRUE(run_until([&] { return w->uploading(); }));
    boxes.allow(QString());
    refuse("osc_status", "r", -1);
    ASSERT_TRUE(record_shown());
    ASSERT_TRUE(run_until([&] { return shows_value_unknown(w->lab_trigstat); }));
    EXPECT_EQ(w->lab_trigstat->text(), QString());
    EXPECT_EQ(w->lab_trigstat->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(w->led_start_stop->unknown());
    ASSERT_TRUE(w->status_copy() & 8u) << "the last state read had the record complete";
    const auto fetched = scope_requests().size();
    const auto controls = control_writes().size();
    const std::int64_t due = w->auto_deadline();
    ASSERT_NE(due, 0);
    ASSERT_TRUE(run_until([&] { return get_tick_count() > due + 1000; }));
    EXPECT_EQ(scope_requests().size(), fetched);
    EXPECT_EQ(control_writes().size(), controls);
    EXPECT_TRUE(shows_value_unknown(w->lab_trigstat));

    refuse_nothing("osc_status");
    ASSERT_TRUE(run_until([&] { return !shows_value_unknown(w->lab_trigstat) && !w->lab_trigstat->text().isEmpty(); }));
    EXPECT_FALSE(w->led_start_stop->unknown());
    EXPECT_NE(w->lab_trigstat->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(OsziTest, ForceDuringASingleUploadWritesTwoThenRunsAgain)
{
    trigger_mode(2);
    open();
    w->but_force->click();
    ASSERT_TRUE(run_until([&] { return w->uploading() && w->blocks_received() >= 2; }));
    w->but_force->click();
    ASSERT_TRUE(run_until([&] { return control_writes().size() >= 4; }, 20000));
    // Stop before the upload; Single unchecks RUN / STOP but the pending force bit gives 2; the
    // force request then starts the recorder with a forced trigger.
    EXPECT_EQ(control_writes().mid(0, 4), (QList<quint32>{3, 0, 2, 3}));
    EXPECT_TRUE(w->ucb_start->isChecked());
}

TEST_F(OsziTest, RunStopStartsAndStopsTheRecorderAndHeldRecordsAreNotFetched)
{
    trigger_mode(1);
    open();
    w->ucb_start->click();
    ASSERT_TRUE(run_until([&] { return control_writes().size() == 1 && w->what_ctr == 0; }));
    EXPECT_EQ(control_writes(), QList<quint32>{1});
    EXPECT_FALSE(w->hold());
    EXPECT_TRUE(w->status_copy() & 1u);
    EXPECT_EQ(w->led_start_stop->ColorActive(), QColor(0, 255, 0));
    ASSERT_TRUE(run_until([&] { return w->lab_trigstat->text() == "wait for trigger"; }));

    w->ucb_start->click();
    ASSERT_TRUE(run_until([&] { return control_writes().size() == 2 && w->what_ctr == 0; }));
    EXPECT_EQ(control_writes().back(), 0u);
    ASSERT_TRUE(run_until([&] { return w->lab_trigstat->text() == "inactive"; }));

    // Armed again, then reset: the window holds, and a record the drive completes meanwhile
    // is not fetched.
    w->ucb_start->click();
    ASSERT_TRUE(run_until([&] { return control_writes().size() == 3 && (w->status_copy() & 1u); }));
    tasks.reset_task("oszi");
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    EXPECT_TRUE(w->hold());
    set_drive("osc_triggerlevel", 100 * rpm);
    drive_moving();
    ASSERT_TRUE(run_until([&] { return (w->status_copy() & 8u) != 0; }));
    idle(100);
    EXPECT_TRUE(scope_requests().isEmpty());
    EXPECT_EQ(w->lab_trigstat->text(), "data read");
}

// Exit stops the recorder and reads the word back: a stop hidden behind a stray "OK!" is sent
// again, and a recorder the drive keeps running is named (a stop it took says nothing).
class OsziExit : public OsziTest, public ::testing::WithParamInterface<int> {};

TEST_P(OsziExit, ExitStopsTheRecorderAndClosesBothWindows)
{
    const int fault = GetParam();  // index into k_request_faults, -1: none
    const bool keeps_running = fault >= 0 && k_request_faults[fault] == RequestFault::refused;
    trigger_mode(1);
    open();
    w->ucb_start->click();
    ASSERT_TRUE(run_until([&] { return control_writes().size() == 1; }));
    if (fault >= 0)
        drive.add_model(std::make_unique<FaultAtPrefix>(drive, "ow:" + A("osc_control"), k_request_faults[fault],
                                                        keeps_running ? -1 : 1));
    if (keeps_running)
        boxes.expect("Old values are not restored!");
    w->but_cancel->click();
    EXPECT_FALSE(tasks.task_exists("oszi_ctrl"));
    ASSERT_TRUE(run_until_closed("oszi", 30000));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(control_writes().back(), 0u);
    if (keeps_running) {
        EXPECT_EQ(drive_value("osc_control"), 1);
        EXPECT_TRUE(boxes.shown().back().text.contains("Oscilloscope control word")) << boxes.shown().back().text.toStdString();
    } else {
        EXPECT_EQ(drive_value("osc_control"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, OsziExit, ::testing::Values(-1, 0, 1, 2),
                         [](const auto& info) { return fault_case_name(info.param); });

TEST_F(OsziTest, ExitInTheMiddleOfALongUploadEndsIt)
{
    trigger_mode(2);
    set_drive("osc_samples", 4096);
    open();
    ASSERT_EQ(osz->get_anz_samples(), 4096u);
    w->but_force->click();
    ASSERT_TRUE(run_until([&] { return w->blocks_received() >= 20; }));
    EXPECT_EQ(w->blocks_expected(), 3 * 256);
    EXPECT_EQ(w->pb_upload->value(), w->blocks_received());
    w->but_cancel->click();
    ASSERT_TRUE(run_until_closed("oszi"));
    EXPECT_LT(scope_requests().size(), 30);
    EXPECT_EQ(control_writes().back(), 0u);
}

TEST_F(OsziTest, FirstReadingRefusesMoreSamplesThanTheScreenHolds)
{
    set_drive("osc_samples", 4097);
    osz->read_from_file();
    ASSERT_TRUE(menu_oszi_ctrl());
    boxes.expect("4097");
    ASSERT_TRUE(menu_oszi());
    ASSERT_TRUE(run_until_closed("oszi"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(scope_requests().isEmpty());
}

TEST_F(OsziTest, WithoutSerialConnectionItDoesNotOpen)
{
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 9600);
    boxes.expect("This function needs serial communication!");
    EXPECT_FALSE(menu_oszi());
    EXPECT_FALSE(tasks.task_exists("oszi"));
}

TEST_F(OsziTest, ASignalChangedInTheSettingsDropsItsTrace)
{
    trigger_mode(2);
    open();
    w->but_force->click();
    ASSERT_TRUE(record_shown());
    ASSERT_TRUE(w->screen()->trace(2).get_valid());
    osz->set_chan_stdsel(1, 4);  // CH2 now shows the active current
    ASSERT_TRUE(run_until([&] { return !w->screen()->trace(2).get_valid(); }));
    EXPECT_TRUE(w->screen()->trace(1).get_valid());
    EXPECT_EQ(w->copied_funcnr(1), 4);  // taken over for the next record
}

TEST_F(OsziTest, DigitalSignalIsDrawnAsZeroAndOne)
{
    // The speed setpoint (CH2) made a bit signal in the signal table: its raw value is drawn as 1.
    IniFile file(dir.filePath("oszi20.ini"));
    const int count = static_cast<int>(file.read_int("Channel", "Count", 0));
    bool marked = false;
    for (int k = 0; k < count; ++k)
        if (file.read_int(QString("channel%1").arg(k), "FuncNr", -1) == 2) {
            file.write_int(QString("channel%1").arg(k), "TrigDigital", 1);
            marked = true;
        }
    ASSERT_TRUE(marked);
    ASSERT_TRUE(file.save());
    trigger_mode(2);
    drive_moving();
    open();
    ASSERT_TRUE(osz->get_chan_digital(1));
    w->but_force->click();
    ASSERT_TRUE(record_shown());
    const tosz_data& d = w->screen()->trace(2);
    ASSERT_TRUE(d.get_valid());
    const std::vector<std::uint32_t> raw = recorded(1);
    ASSERT_EQ(d.get_count(), static_cast<std::int32_t>(raw.size()));
    EXPECT_EQ(raw.front(), static_cast<std::uint32_t>(1000 * rpm));
    for (std::size_t k = 0; k < raw.size(); ++k)
        EXPECT_EQ(d.samples()[k], raw[k] != 0 ? 1u : 0u) << k;
}

TEST_F(OsziTest, SettingsTreeAndItsDoubleClick)
{
    set_drive("osc_status", 2 << 16);
    trigger_mode(2);
    open();
    QTreeWidget* t = w->TreeView;
    ASSERT_EQ(t->topLevelItemCount(), 4);
    EXPECT_TRUE(t->topLevelItem(0)->text(0).startsWith("CH1 "));
    EXPECT_TRUE(t->topLevelItem(1)->text(0).startsWith("CH2 "));
    EXPECT_EQ(t->topLevelItem(2)->text(0), "Time base");
    EXPECT_TRUE(t->topLevelItem(3)->text(0).startsWith("Trigger CH1 "));
    EXPECT_EQ(t->topLevelItem(2)->child(0)->text(0), "Time: 10  ms/div");
    EXPECT_EQ(t->topLevelItem(0)->child(0)->text(0).left(8), "Scaling ");
    EXPECT_TRUE(t->topLevelItem(0)->child(1)->text(0).startsWith("Offset: "));
    EXPECT_EQ(t->topLevelItem(3)->child(1)->text(0), "Rising");
    EXPECT_EQ(t->topLevelItem(3)->child(2)->text(0), "Mode: Single");

    // A double click on a detail line opens the settings on its node's page.
    t->setCurrentItem(t->topLevelItem(2)->child(1));
    w->TreeViewDblClick();
    EXPECT_EQ(t->currentItem(), t->topLevelItem(2));
    idle(20);
    auto* ctrl = qobject_cast<TOszi_ctrl_dlg*>(tasks.find("oszi_ctrl"));
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl->TabControl->currentIndex(), 2);

    // The time base changes: its node follows.
    osz->set_timescale(4);
    ASSERT_TRUE(run_until([&] { return t->topLevelItem(2)->child(0)->text(0) == "Time: 20  ms/div"; }));
    EXPECT_DOUBLE_EQ(w->screen()->get_seconds_per_div(), 0.02);
}

TEST_F(OsziTest, PrintPdfWorkbookAndPicture)
{
    trigger_mode(2);
    drive_moving();
    open();
    w->but_force->click();
    ASSERT_TRUE(record_shown());

    // Print into a PDF file: one landscape page with the title and the picture.
    const QString pdf = dir.filePath("scope.pdf");
    set_printer_chooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    boxes.expect("Bitmap PRINTED!");
    w->sp_print->click();
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains(QRegularExpression("Pages:\\s+1\\n"))) << meta.toStdString();
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(meta);
    ASSERT_TRUE(size.hasMatch()) << meta.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("Scope Screen Print"));

    // The workbook: the set-up block and every sample of every channel.
    const QString xlsx = dir.filePath("scope.xlsx");
    QList<QUrl> opened;
    set_desktop_opener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    boxes.expect_file(xlsx);
    boxes.expect("Preparing Excel data!");
    w->sp_excel->click();
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().toLocalFile(), xlsx);
    QString error;
    const QMap<QString, QString> cells = read_xlsx_cells(xlsx, &error);
    ASSERT_FALSE(cells.isEmpty()) << error.toStdString();
    EXPECT_EQ(cells.value("B3"), "4");
    EXPECT_EQ(cells.value("B4"), "128");
    EXPECT_EQ(cells.value("A7"), "CH1");
    EXPECT_EQ(cells.value("A10"), "CH4");
    EXPECT_EQ(cells.value("C10"), "-");
    EXPECT_EQ(cells.value("A12"), "Trigger");
    EXPECT_EQ(cells.value("B14"), "rising");
    EXPECT_EQ(cells.value("B15"), "Single");
    EXPECT_EQ(cells.value("D1"), "Sample");
    EXPECT_EQ(cells.value("E1"), "Time [ms]");
    EXPECT_EQ(cells.value("I1"), "CH4");
    EXPECT_EQ(cells.value("D129"), "128");
    EXPECT_FALSE(cells.contains("D130"));
    EXPECT_NEAR(cells.value("E3").toDouble(), 0.8, 1e-9);  // the second sample, 0.8 ms in
    const double speed_factor = g.phys_units_neu->get_factor(osz->get_chan_unit(0));
    const std::vector<std::uint32_t> speed = recorded(0);
    for (int k : {0, 100, 127})
        EXPECT_NEAR(cells.value(QString("F%1").arg(k + 2)).toDouble(),
                    static_cast<std::int32_t>(speed[static_cast<std::size_t>(k)]) / speed_factor, 1e-6)
            << k;
    EXPECT_FALSE(cells.contains("I2")) << "CH4 records nothing";
    // Into a folder that is not there: the box names the file and the folder.
    const QString nowhere = dir.filePath("no/such/folder/scope.xlsx");
    boxes.expect_file(nowhere);
    boxes.expect(QString("Cannot write the file %1: the folder %2 does not exist").arg(nowhere, dir.filePath("no/such/folder")));
    w->sp_excel->click();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(opened.size(), 1);

    // The picture: proposed as scope0.png in the folder bmp, which advances the counter.
    const QString png = dir.filePath("bmp/scope0.png");
    boxes.expect_file(png);
    boxes.expect(png);
    w->but_save->click();
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_FALSE(boxes.file_dialogs().empty());
    EXPECT_EQ(boxes.file_dialogs().back().file_name, "scope0.png");
    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 5 + w->screen()->width() + 10 + w->TreeView->width() + 5);
    EXPECT_EQ(picture.height(), std::max(w->screen()->height(), w->TreeView->height()) + 10);
    EXPECT_EQ(IniFile(dir.filePath("oszi20.ini")).read_int("Main", "BMPIndex", 0), 1);

    // Another name leaves the counter.
    boxes.expect_file(dir.filePath("other.png"));
    boxes.expect("other.png");
    w->but_save->click();
    EXPECT_EQ(IniFile(dir.filePath("oszi20.ini")).read_int("Main", "BMPIndex", 0), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("other.png")));
}

TEST_F(OsziTest, MaximizeAndRestoreInTheMainWindowsArea)
{
    QMdiArea area;
    area.resize(1400, 1000);
    area.show();
    tasks.set_mdi_area(&area);
    trigger_mode(2);
    open();
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_TRUE(frame);
    QCoreApplication::processEvents();
    const QRect design = frame->geometry();

    // Not larger than it was made: the restore button leaves it.
    w->sp_minimize->click();
    EXPECT_EQ(frame->geometry(), design);
    w->sp_maximize->click();
    EXPECT_EQ(frame->geometry(), QRect(1, 1, area.viewport()->width() - 10, area.viewport()->height() - 82));
    // A minimized window's bar along the area's bottom stays in sight below it.
    QMdiSubWindow* minimized = area.addSubWindow(new QWidget);
    minimized->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->geometry().intersects(minimized->geometry()))
        << "minimized at y " << minimized->geometry().y();
    w->sp_minimize->click();
    EXPECT_EQ(frame->geometry(), design);

    w->but_cancel->click();
    ASSERT_TRUE(run_until_closed("oszi"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tasks.set_mdi_area(nullptr);
}

TEST_F(OsziTest, HorizontalShiftIsAShareOfTheRecordTime)
{
    trigger_mode(2);
    open();
    const double record = osz->get_record_time();
    ASSERT_GT(record, 0);
    struct Case {
        int position;
        double share;
    };
    for (const Case c : {Case{50, 0.5}, Case{-100, -1.0}, Case{10, 0.1}, Case{0, 0.0}}) {
        w->tb_horizontal->setValue(c.position);
        EXPECT_NEAR(w->screen()->get_x_shift(), record * c.share, 1e-12) << c.position;
    }
}

TEST_F(OsziTest, ChannelCheckBoxesAreKeptInTheSettingsFile)
{
    IniFile file(dir.filePath("oszi20.ini"));
    for (const char* key : {"cb_chan_1", "cb_chan_3", "cb_chan_4"})
        file.delete_key("Main", key);  // no key: unchecked
    file.write_bool("Main", "cb_chan_2", true);
    ASSERT_TRUE(file.save());
    trigger_mode(2);
    open();
    EXPECT_FALSE(w->cb_chan[0]->isChecked());
    EXPECT_TRUE(w->cb_chan[1]->isChecked());
    w->cb_chan[0]->setChecked(true);
    w->cb_chan[1]->setChecked(false);
    w->but_cancel->click();
    ASSERT_TRUE(run_until_closed("oszi"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const IniFile after(dir.filePath("oszi20.ini"));
    EXPECT_TRUE(after.read_bool("Main", "cb_chan_1", false));
    EXPECT_FALSE(after.read_bool("Main", "cb_chan_2", true));
    EXPECT_FALSE(after.read_bool("Main", "cb_chan_3", true));
}

}  // namespace
}  // namespace tvx::test
