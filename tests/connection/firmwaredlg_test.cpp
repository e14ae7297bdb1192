// The firmware download against the emulator's boot loader: the whole dialogue, the loader's
// "#" and "@" answers, a missed loader window, time limits, cancel, and files refused before
// anything is sent.
#include "connection/connection_testkit.h"
#include "connection/boot_baud_dlg.h"
#include "connection/connection.h"
#include "connection/firmwaredlg.h"
#include "support/faultmodels.h"
#include "ui/sprachserver.h"

#include "emulator/bootloader.h"
#include "emulator/srecords.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace tvx::test {
namespace {

// Fixture for the download tests. A test arranges a fault or a step_hook and calls download().
// Before each idle step operate() then plays the user on the window and copies its result into the
// fields below, because the window no longer exists when download() returns.
class FirmwareTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // The folder kept from the last chosen file outlives a download, so it is cleared here;
        // otherwise the order of the tests would decide where the file dialog starts.
        set_firmware_dialog_folder(QString());
        // Bit 14 of this status word makes the program ask for the output stage to be disabled.
        // Zero lets the download go ahead without that question.
        drive.set_value("rs232_stat_sum", 0);
        QByteArray image;
        // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. As 7 is odd, values
        // repeat only after 256 steps, so the 200 bytes all differ and a lost or doubled line
        // would change the image.
        for (int i = 0; i < 200; ++i)
            image.append(static_cast<char>(i * 7));
        emu::SRecordOptions o;
        o.bytes_per_line = 32;
        o.header = "test firmware";
        records = emu::make_srecords(image, 0x1000, o);
        firmware = write_lines("fw.s28", records);
        // From here on the user acts in all idle steps, also those before the window opens and
        // after it closes.
        main->before_step = [this] { operate(); };
    }
    void TearDown() override
    {
        // Windows waiting for a deferred delete are destroyed now, while the objects of the base
        // fixture still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ConnectionTest::TearDown();
    }

    // Writes the lines with CR LF between them and after the last one, and returns the full path.
    // An empty list gives a file with one blank line, not a file of zero bytes.
    QString write_lines(const QString& name, const QStringList& lines)
    {
        const QString path = files.filePath(name);
        write_file(path, lines.join("\r\n").toLatin1() + "\r\n");
        return path;
    }

    // The user at the download window: presses Reset when asked, OK on the result.
    void operate()
    {
        // The window is looked up anew in each step, since it can have closed since the last one.
        Tfirmwaredlg* d = dlg();
        if (!d)
            return;
        seen = true;
        // In this state, step 2 is where the window waits for Reset. A test that wants to leave
        // the drive alone there sets press_reset to false.
        if (d->get_state() == prog_update && d->what_ctr == 2 && press_reset)
            d->but_reset->click();
        // OK is visible on the result. Text, colour and progress must be copied before the click,
        // which lets the window close. The hook below still uses d afterwards, so a click must not
        // destroy the window at once.
        if (d->but_ok->isVisible()) {
            result_text = d->Label1->text();
            result_colour = d->palette().color(QPalette::Window);
            percent_at_end = d->progress_percent();
            d->but_ok->click();
        }
        // The hook comes after the user's clicks but before the program's own step, so a fault
        // injected here already applies to the line that step sends.
        if (step_hook)
            step_hook(*d);
    }

    // Gives null when no window is registered under this name or it is of another type. The tests
    // take null as "not opened" or "closed".
    Tfirmwaredlg* dlg() const { return qobject_cast<Tfirmwaredlg*>(tasks.find("firmw")); }

    // Chooses the file and the rate, then runs the download until its window has closed.
    bool download(std::int32_t rate = 115200, const QString& file = {})
    {
        // The answers to the file and rate dialogs are laid out before the start, because both
        // dialogs are answered inside that call. A true result means only that the window opened
        // and closed again; whether the firmware was loaded has to be checked separately.
        boxes.expect_file(file.isEmpty() ? firmware : file);
        ModalScript script;
        script.then<Tboot_baudDlg>([rate](Tboot_baudDlg& b) {
            // The button is found by the number in its text. A rate that no button carries would
            // leave the dialog's preset of 115200.
            for (QRadioButton* rb : {b.rb_4800, b.rb_9600, b.rb_19200, b.rb_38400, b.rb_57600, b.rb_115200})
                if (rb->text().toInt() == rate)
                    rb->click();
            b.OKBtn->click();
        });
        start_firmware_download(QString());
        // No window means the download was turned down before it began, so there is nothing to
        // wait for.
        if (!dlg())
            return false;
        const bool closed = idle_until([&] { return !dlg(); }, 100000);
        // The closed window is destroyed before the test goes on, so that a second download in the
        // same test starts without the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

    QStringList loader_lines() { return drive.boot_loader().lines(); }

    QTemporaryDir files;
    QStringList records;
    QString firmware;
    bool press_reset = true;
    bool seen = false;
    QString result_text;
    QColor result_colour;
    // Stays -1 when no result was shown, which keeps that case apart from a result at 0 percent.
    int percent_at_end = -1;
    std::function<void(Tfirmwaredlg&)> step_hook;
};

// The reference case without faults: what the firmware heard, what the loader heard, and the state
// of port, window list and menus afterwards.
TEST_F(FirmwareTest, FullDownloadOfARunningDrive)
{
    // A rate other than the preset 115200, so that "b57600" can only come from the choice made in
    // the dialog.
    ASSERT_TRUE(download(57600));
    EXPECT_TRUE(boxes.all_consumed());
    // The firmware heard its status read, the switch to 9600 and the reset.
    const QStringList t = drive.transcript();
    // Has to stop the test here, as the next lines index the first three entries.
    ASSERT_GE(t.size(), 3);
    EXPECT_TRUE(t[0].startsWith("or:")) << t[0].toStdString();
    EXPECT_EQ(t[1], "BAUD9600");
    EXPECT_EQ(t[2], "RESET!");
    // The loader, caught in its window: the query, the rate switch, every line, back to
    // 9600, start.
    QStringList expected = {"service", "BOOT?", "b57600"};
    expected += records;
    expected += QStringList({"b9600", "run"});
    EXPECT_EQ(loader_lines(), expected);
    // With no line asked for again, the loader takes exactly as many records as the file has
    // lines.
    EXPECT_EQ(drive.boot_loader().records_taken(), records.size());
    EXPECT_TRUE(drive.boot_loader().image_complete());
    EXPECT_EQ(drive.boot_loader().header(), "test firmware");
    // One switch up to 57600 for the records and one back to 9600 before "run".
    EXPECT_EQ(drive.boot_loader().rate_switches(), 2);
    // Success window, full progress; afterwards the port is the loader's at 9600.
    EXPECT_EQ(result_text, "Firmware has been booted successfully!");
    EXPECT_EQ(result_colour, QColor(Qt::green));
    EXPECT_EQ(percent_at_end, 100);
    EXPECT_EQ(proc.get_com_mode(), cm_bootloader);
    EXPECT_EQ(proc.get_baudrate(), 9600);
    // The window held the drive alone and hid the menus meanwhile.
    EXPECT_FALSE(g.firmware_open);
    EXPECT_TRUE(tasks.get_preserved().isEmpty());
    EXPECT_EQ(main->calls.filter("set_menubar_visible"), QStringList({"set_menubar_visible 0", "set_menubar_visible 1"}));
    // The file's digest is in the log.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(read_file(firmware), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(log.lines.filter(digest).size(), 1) << log.lines.join("\n").toStdString();
}

// A line answered "#" n times in a row, then "*".
class ResendTest : public FirmwareTest, public ::testing::WithParamInterface<int> {};

TEST_P(ResendTest, ResendLimitOnHash)
{
    const int hashes = GetParam();
    // The limit counts the "#" answers to one line. Below it the line is sent again; the "#" that
    // reaches it ends the download.
    const bool success = hashes < Tfirmwaredlg::resend_limit;
    bool injected = false;
    step_hook = [&](Tfirmwaredlg& d) {
        // The third line.
        if (!injected && d.lines_sent() == 2 && d.what_ctr == 16) {
            // With two lines sent, step 16 is about to send records[2]. The flag keeps the
            // injection to one, even if this condition holds again while the line is being
            // repeated.
            drive.boot_loader().inject_resend(hashes);
            injected = true;
        }
    };
    if (!success)
        boxes.expect("Error at firmware download.");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive.boot_loader().resends_asked(), hashes);
    // The line went out once and then once per "#" that asked for it again.
    EXPECT_EQ(loader_lines().filter(records[2]).size(), success ? hashes + 1 : hashes);
    EXPECT_EQ(result_text, success ? "Firmware has been booted successfully!"
                                   : "Please switch controller off and on, then click on <OK>!");
    EXPECT_EQ(result_colour, QColor(success ? Qt::green : Qt::red));
    EXPECT_EQ(loader_lines().contains("run"), success);
}

// One repetition, then two higher counts next to each other, to test the count on both sides of
// the limit.
INSTANTIATE_TEST_SUITE_P(Hashes, ResendTest, ::testing::Values(1, 19, 20));

TEST_F(FirmwareTest, FlashErrorEndsTheDownload)
{
    // Three lines have gone out, so the fourth is the one answered with the flash error. Unlike
    // "#", this answer gets no second try.
    step_hook = [&](Tfirmwaredlg& d) {
        if (d.lines_sent() == 3 && d.what_ctr == 16)
            drive.boot_loader().inject_flash_error(1);
    };
    boxes.expect("Flash EPROM error at firmware download.");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(result_colour, QColor(Qt::red));
    // The pattern needs a digit after the capital S, so it counts records and leaves out "service"
    // and "SERVICE". Four are the three accepted lines and the refused one.
    EXPECT_EQ(loader_lines().filter(QRegularExpression("^S\\d")).size(), 4);  // nothing after the refused line
    EXPECT_FALSE(loader_lines().contains("run"));
}

TEST_F(FirmwareTest, MissedLoaderWindowAfterEveryResetTiming)
{
    drive.boot_loader().set_catch_window(0, 50);  // over before any of the five timings
    boxes.expect("No communication!");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    // Each timing needs a reset of its own, because the loader's window opens only after a
    // restart. Five resets show that all timings were tried before giving up.
    EXPECT_EQ(drive.transcript().filter("RESET!").size(), 5);
    EXPECT_FALSE(drive.boot_loader().in_service());
    EXPECT_TRUE(loader_lines().filter(QRegularExpression("^S\\d")).isEmpty());
    // After the failure the port is back in serial mode at 9600, the rate the drive was switched
    // to before the first reset.
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
    EXPECT_EQ(proc.get_baudrate(), 9600);
    EXPECT_TRUE(result_text.isEmpty());  // closed without a result window
}

TEST_F(FirmwareTest, CaughtOnALaterResetTiming)
{
    // Only the third timing (325 - 75 = 250 ms) falls into this window.
    drive.boot_loader().set_catch_window(200, 300);
    ASSERT_TRUE(download());
    // The first two timings miss the window and the third hits it; no further reset follows a
    // catch.
    EXPECT_EQ(drive.transcript().filter("RESET!").size(), 3);
    EXPECT_EQ(result_text, "Firmware has been booted successfully!");
}

TEST_F(FirmwareTest, ASilentLoaderCostsOneResetTiming)
{
    // Caught, but the answers to "service" and "BOOT?" are lost: the query times out.
    drive.boot_loader().inject_silence(2);
    ASSERT_TRUE(download());
    // The first attempt loses both answers and counts as missed, although the loader was caught.
    // The second reset finds it answering.
    EXPECT_EQ(drive.transcript().filter("RESET!").size(), 2);
    EXPECT_EQ(result_text, "Firmware has been booted successfully!");
}

TEST_F(FirmwareTest, LineWithoutAnswerTimesOut)
{
    step_hook = [&](Tfirmwaredlg& d) {
        // One line has gone out, so the answer to the second is the one that is lost.
        if (d.lines_sent() == 1 && d.what_ctr == 16)
            drive.boot_loader().inject_silence(1);
    };
    boxes.expect("Timeout at firmware download.");
    const Tick start = clock.now();
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    // Measured on the test clock from before the start, so this is only a lower bound: the program
    // must have waited at least the full time limit for the answer.
    EXPECT_GE(clock.now() - start, Tfirmwaredlg::line_answer_ms);
    EXPECT_EQ(result_colour, QColor(Qt::red));
}

TEST_F(FirmwareTest, NoConfirmationOfRunTimesOut)
{
    // At step 18 the records are through. A hundred lost answers are more than the few lines still
    // to come need, so "run" is heard but not confirmed.
    step_hook = [&](Tfirmwaredlg& d) {
        if (d.what_ctr == 18)
            drive.boot_loader().inject_silence(100);
    };
    boxes.expect("Timeout at firmware download.");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    // The command did reach the loader, yet without its confirmation the download counts as
    // failed.
    EXPECT_TRUE(loader_lines().contains("run"));
    EXPECT_EQ(result_colour, QColor(Qt::red));
}

TEST_F(FirmwareTest, CancelDuringTheTransfer)
{
    step_hook = [&](Tfirmwaredlg& d) {
        // The visibility check stops the hook from clicking once the button is gone, as the count
        // of lines can stay at 4.
        if (d.lines_sent() == 4 && d.but_cancel->isVisible())
            d.but_cancel->click();
    };
    boxes.expect("Firmware download has been interrupted!");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(result_colour, QColor(Qt::red));
    // The cancel takes effect between two lines: the four already sent remain, and a fifth does
    // not follow.
    EXPECT_EQ(loader_lines().filter(QRegularExpression("^S\\d")).size(), 4);
}

TEST_F(FirmwareTest, CancelBeforeTheResetLeavesTheDrive)
{
    // operate() would otherwise click Reset in the same step, ahead of the hook that cancels.
    press_reset = false;
    step_hook = [&](Tfirmwaredlg& d) {
        if (d.get_state() == prog_update && d.what_ctr == 2) {
            EXPECT_EQ(d.Label1->text(), "Please click on <Reset> to start the firmware download!");
            d.but_cancel->click();
        }
    };
    boxes.expect("Servo has not been booted!");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(drive.transcript().contains("RESET!"));
    // The reset was not sent, so the program returns to the firmware in serial mode, and a message
    // box takes the place of the red result.
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
    EXPECT_EQ(proc.get_baudrate(), 9600);
    EXPECT_TRUE(result_text.isEmpty());
}

TEST_F(FirmwareTest, DriveWithoutFirmwareIsAskedWithoutAReset)
{
    drive.set_firmware_present(false);
    // Ends the serial connection first, so the download starts with no firmware to read a status
    // from or to send a reset to.
    disconnect_servo(false, false);
    QString label;
    step_hook = [&](Tfirmwaredlg& d) {
        // Keeps only the first text shown in this state; later steps replace it with other
        // messages.
        if (d.get_state() == prog_update && label.isEmpty())
            label = d.Label1->text();
        EXPECT_FALSE(d.but_reset->isVisible());
    };
    boxes.expect("Please switch on the device, afterwards klick on <OK>!");
    ASSERT_TRUE(download(19200));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(label, "Please switch controller off and on");
    EXPECT_FALSE(drive.transcript().contains("RESET!"));
    EXPECT_EQ(drive.transcript().value(0), "BOOT?");
    // Here "BOOT?" comes before "SERVICE", the reverse of the order after a reset, since the
    // program asks until the user has switched the device on.
    EXPECT_EQ(loader_lines().mid(0, 3), QStringList({"BOOT?", "SERVICE", "b19200"}));
    EXPECT_EQ(result_text, "Firmware has been booted successfully!");
}

TEST_F(FirmwareTest, EnabledOutputStageMustBeSwitchedOff)
{
    // 1 << 14 is 16384: only the output stage bit is set. The user's No below must end the
    // download before the drive is switched to 9600.
    drive.set_value("rs232_stat_sum", 1 << 14);
    boxes.expect("Please disable the output stage NOW!", mr_no);
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(drive.transcript().contains("BAUD9600"));
    EXPECT_TRUE(loader_lines().isEmpty());
}

// A status word whose read brought no value (refused, or every answer in doubt behind a stray
// "OK!") says nothing about the output stage: the download does not begin, and the user is
// told the status was not read.
class FirmwareStatusUnread : public FirmwareTest, public ::testing::WithParamInterface<RequestFault> {};

TEST_P(FirmwareStatusUnread, NoDownloadWithoutTheStatus)
{
    tCommObject status;
    status.name = "rs232_stat_sum";
    ASSERT_TRUE(proc.commblock()->get_by_name(status));
    // Builds the read request from the object's address: hex digits in capitals, filled up to four
    // places. Address 0x14 gives "or:0014". The fault then hits this request and leaves other
    // reads alone.
    const QString read = "or:" + QString::number(status.adr, 16).toUpper().rightJustified(4, '0');
    drive.add_model(std::make_unique<FaultAtPrefix>(drive, read, GetParam(), -1));
    boxes.allow("Error when reading communication object");  // the processor's own report
    boxes.expect("Status word: The value could not be read");
    ASSERT_TRUE(download());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(drive.transcript().contains("BAUD9600"));
    EXPECT_FALSE(drive.transcript().contains("RESET!"));
    EXPECT_TRUE(loader_lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, FirmwareStatusUnread,
                         ::testing::Values(RequestFault::refused, RequestFault::stale_ok_refused),
                         [](const auto& info) { return fault_case_name(static_cast<int>(info.param)); });

TEST_F(FirmwareTest, FilesRefusedBeforeAnythingIsSent)
{
    QStringList bad_sum = records;
    bad_sum[3][bad_sum[3].size() - 1] = bad_sum[3].back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QStringList no_end = records.mid(0, records.size() - 1);
    // Each file breaks one rule: a wrong checksum, a missing end record, a missing header, and no
    // record at all. The last two give the same reason, since both lack an S0 record at the start.
    const std::pair<QString, QString> files_[] = {
        {write_lines("bad_sum.s28", bad_sum), "Reason: line 4: checksum wrong"},
        {write_lines("no_end.s28", no_end), "no end record"},
        {write_lines("s1_first.s28", records.mid(1)), "Reason: no S0 record first"},
        {write_lines("empty.s28", {}), "Reason: no S0 record first"}};
    for (const auto& [f, reason] : files_) {
        SCOPED_TRACE(f.toStdString());
        // Log and boxes are emptied for each file, so the counts of one below belong to this file
        // alone.
        log.lines.clear();
        boxes.clear();
        boxes.expect_file(f);
        boxes.expect("File is no firmware boot format!");
        // Called directly, not through download(), because that would also prepare an answer for
        // the rate dialog, which does not come up for a refused file.
        start_firmware_download(QString());
        EXPECT_TRUE(boxes.all_consumed());
        // The box itself names the file and what is wrong with it.
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown().front().text.contains(f)) << boxes.shown().front().text.toStdString();
        EXPECT_TRUE(boxes.shown().front().text.contains(reason)) << boxes.shown().front().text.toStdString();
        EXPECT_EQ(boxes.shown().front().icon, MessageIcon::error);
        EXPECT_EQ(dlg(), nullptr);
        EXPECT_EQ(log.lines.filter("firmware file refused").size(), 1);
    }
    // Checked after the loop, so it covers all four files.
    EXPECT_TRUE(drive.transcript().isEmpty());
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
}

TEST_F(FirmwareTest, NoFileChosen)
{
    // The preferred rate differs from 9600, so the last check can tell a return to the preference
    // from a port left at the loader's rate.
    g.set_baudrate_pref(19200);
    drive.set_baud(19200);
    // An empty name stands for a file dialog closed without a choice.
    boxes.expect_file(QString());
    boxes.expect("No firmware file selected!");
    start_firmware_download(QString());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg(), nullptr);
    // Back on the drive at the preferred rate.
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
    EXPECT_EQ(proc.get_baudrate(), 19200);
}

TEST_F(FirmwareTest, FileDialogStartsInTheFirmwareFolderAndKeepsTheLastOne)
{
    // Used while no folder has been kept yet, as after the clearing in SetUp.
    g.firmware_folder = files.path();
    boxes.expect_file(QString());
    boxes.expect("No firmware file selected!");
    start_firmware_download(QString());
    ASSERT_EQ(boxes.file_dialogs().size(), 1u);
    EXPECT_EQ(boxes.file_dialogs()[0].folder, files.path());
    EXPECT_EQ(boxes.file_dialogs()[0].filters, QStringList({"Firmware code (*)"}));
    QTemporaryDir other;
    write_file(other.filePath("sub/fw.s28"), read_file(firmware));
    ASSERT_TRUE(download(115200, other.filePath("sub/fw.s28")));
    boxes.expect_file(QString());
    boxes.expect("No firmware file selected!");
    start_firmware_download(QString());
    // The folder of the last chosen file now wins over g.firmware_folder, which still names the
    // first one.
    EXPECT_EQ(boxes.file_dialogs().back().folder, other.filePath("sub"));
}

TEST_F(FirmwareTest, AnotherWindowHoldingTheDriveIsNamed)
{
    // A plain window registered as "trans" and marked as holding the drive is enough; no real
    // terminal is needed. The message must name the holder.
    auto* holder = new FakeTestbed;
    holder->setObjectName("Transfer");
    ASSERT_TRUE(tasks.melden(holder, true, "trans"));
    tasks.preserve_set("Transfer", true, false);
    boxes.expect("Transfer window");
    start_firmware_download(QString());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg(), nullptr);
    // Undone in reverse order: the hold is released, the window signed off and only then deleted,
    // so the task list does not keep a pointer to a deleted window.
    tasks.preserve_set(QString(), false, false);
    tasks.melden(holder, false, "trans");
    delete holder;
}

// What the program sent, in order, as its communication log has it: requests to the
// firmware (">"), lines to the boot loader ("boot>", "boot_string>") and each opening of the
// port with its rate ("open N"); answers and other notes left out.
QStringList program_wire(const QStringList& log)
{
    // Captures the rate after the asterisks: "Open with Baudrate ***** 9600" becomes "open 9600".
    // Being static, the pattern is built once.
    static const QRegularExpression open(QStringLiteral("Open with Baudrate \\*+ (\\d+)"));
    QStringList out;
    for (const QString& l : log) {
        if (l.startsWith(QLatin1Char('>')) || l.startsWith(QLatin1String("boot>")) || l.startsWith(QLatin1String("boot_string>")))
            out << l;
        else if (const QRegularExpressionMatch m = open.match(l); m.hasMatch())
            out << QStringLiteral("open ") + m.captured(1);
    }
    return out;
}

// The whole dialogue on the wire, for each way it can take: every line in its order and
// each reopening of the port at its rate, whatever the timing of the ticks.
enum class Way { third_timing_one_resend, without_firmware, flash_error, loader_missed };

// Compares the complete sequence, so an extra, missing or misplaced line fails even where the
// result window would look the same.
class WireTest : public FirmwareTest, public ::testing::WithParamInterface<Way> {};

TEST_P(WireTest, TheWireOfEachWayThroughTheDownload)
{
    QStringList body;
    for (const QString& r : records)
        body << "boot>" + r;
    // One reset timing as the log shows it. The number of times it is repeated below is the number
    // of resets.
    const QStringList catch_attempt = {"boot>RESET!", "boot>service", "boot_string>BOOT?"};
    // Start with a running drive: read the status, switch the drive to 9600, then reopen the port
    // at that rate. The drive must be told first, while the old rate still holds.
    const QStringList online = {">or:0014", ">BAUD9600", "open 9600"};
    // The same order at the end: the loader is sent back to 9600 before the port follows, and
    // "run" goes out at the new rate.
    const QStringList finish = {"boot>b9600", "open 9600", "boot>run"};
    bool injected = false;
    std::int32_t rate = 115200;
    QStringList wire;
    switch (GetParam()) {
    case Way::third_timing_one_resend:
        drive.boot_loader().set_catch_window(200, 300);
        step_hook = [&](Tfirmwaredlg& d) {
            if (!injected && d.lines_sent() == 1 && d.what_ctr == 16) {
                drive.boot_loader().inject_resend(1);
                injected = true;
            }
        };
        rate = 38400;
        wire = online + catch_attempt + catch_attempt + catch_attempt + QStringList({"boot>b38400", "open 38400"}) +
               body.mid(0, 2) + body.mid(1) + finish;
        break;
    case Way::without_firmware:
        drive.set_firmware_present(false);
        disconnect_servo(false, false);
        boxes.expect("Please switch on the device, afterwards klick on <OK>!");
        rate = 19200;
        // No request to the firmware and no reset. The port is opened at 9600 straight away and
        // the loader asked there.
        wire = QStringList({"open 9600", "boot_string>BOOT?", "boot>SERVICE", "boot>b19200", "open 19200"}) + body +
               finish;
        break;
    case Way::flash_error:
        step_hook = [&](Tfirmwaredlg& d) {
            if (!injected && d.lines_sent() == 2 && d.what_ctr == 16) {
                drive.boot_loader().inject_flash_error(1);
                injected = true;
            }
        };
        boxes.expect("Flash EPROM error at firmware download.");
        // Two lines taken and the third refused. The port then goes back to 9600 without "b9600"
        // or "run", as the loader is not spoken to after the error.
        wire = online + catch_attempt + QStringList({"boot>b115200", "open 115200"}) + body.mid(0, 3) +
               QStringList({"open 9600"});
        break;
    case Way::loader_missed:
        drive.boot_loader().set_catch_window(0, 50);
        boxes.expect("No communication!");
        // Five attempts, one for each timing. No rate command follows, because the loader was not
        // caught.
        wire = online + catch_attempt + catch_attempt + catch_attempt + catch_attempt + catch_attempt +
               QStringList({"open 9600"});
        break;
    }
    ASSERT_TRUE(download(rate));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(program_wire(log.lines), wire) << program_wire(log.lines).join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, WireTest,
                         ::testing::Values(Way::third_timing_one_resend, Way::without_firmware, Way::flash_error,
                                           Way::loader_missed));

// The dialog on its own: the preset rate, then a chosen one. Each answer is put into the script
// before the call, which returns only when the dialog has closed.
TEST(BootBaudDlg, OkWithoutAChangeGives115200)
{
    ModalScript script;
    script.then<Tboot_baudDlg>([](Tboot_baudDlg& b) { b.OKBtn->click(); });
    EXPECT_EQ(get_boot_baudrate(), 115200);
    script.then<Tboot_baudDlg>([](Tboot_baudDlg& b) {
        b.rb_4800->click();
        b.OKBtn->click();
    });
    EXPECT_EQ(get_boot_baudrate(), 4800);
}

}  // namespace
}  // namespace tvx::test
