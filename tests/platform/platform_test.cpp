/*
 * Checks the platform layer one service at a time: the tick clock, the in-memory serial port pair,
 * the choice of data folder, the desktop opener, the workbook writer and the scripted message
 * boxes. Real devices and programs are kept out by in-memory ports, temporary folders and
 * callbacks that record what they are given. Several tests replace state shared by the whole
 * process, such as the clock, an environment variable, the desktop opener or the message service.
 * They undo this before they end, because a callback or service left installed would refer to
 * locals that no longer exist.
 */
#include "platform/datafolder.h"
#include "platform/installeddata.h"
#include "platform/messageservice.h"
#include "platform/desktop.h"
#include "platform/serialdevice.h"
#include "platform/spreadsheet.h"
#include "platform/tickclock.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(TickClock, ManualClockReplacesAndRestoresTheSystemClock)
{
    const tvx::Tick before = tvx::get_tick_count();
    {
        // The replacement lasts as long as this object, so the inner braces decide when the system
        // clock returns. The manual clock starts at 1000; advancing by 5000000000 gives
        // 5000001000, above the 32-bit maximum of 4294967295, so a tick cut to 32 bits would fail
        // here.
        tvx::test::ManualClock clock;
        EXPECT_EQ(tvx::get_tick_count(), 1000);
        clock.advance(5000000000LL);  // beyond 32 bits of milliseconds
        EXPECT_EQ(tvx::get_tick_count(), 5000001000LL);
    }
    // Real time passes between the two readings, so only a lower bound can be checked; equality is
    // allowed because both may fall into the same tick.
    EXPECT_GE(tvx::get_tick_count(), before);
}

TEST(MemoryPort, BytesCrossBothWaysAndRatesAreCompared)
{
    tvx::MemoryPortPair pair;
    QString err;
    ASSERT_TRUE(pair.host().open("mem", 9600, &err));
    // Nothing reaches a closed end.
    pair.host().write("lost");
    // The device end is not open yet. The bytes are dropped, not queued: after the open below,
    // read_all returns the later request alone.
    EXPECT_EQ(pair.device().bytes_available(), 0);
    ASSERT_TRUE(pair.device().open("drive", 9600, &err));
    int notified = 0;
    pair.device().set_on_receive([&] { ++notified; });
    // Seven characters and the carriage return make 8 bytes. The callback has run by the time
    // write returns, once for the whole block and not once per byte.
    EXPECT_EQ(pair.host().write("or:0001\r"), 8);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(pair.device().read_all(), QByteArray("or:0001\r"));
    pair.device().write("OK!\r");
    EXPECT_EQ(pair.host().read_byte(), 'O');
    // "OK!\r" is 4 bytes and one has been read, which leaves 3. After the purge, read_byte answers
    // -1 for an empty buffer.
    EXPECT_EQ(pair.host().bytes_available(), 3);
    pair.host().purge();
    EXPECT_EQ(pair.host().read_byte(), -1);
    EXPECT_TRUE(pair.rates_match());
    // Only the host's rate changes; the device stays at 9600, so the pair no longer matches.
    pair.host().set_baud(115200);
    EXPECT_FALSE(pair.rates_match());
}

TEST(MemoryPort, OpenErrorIsReported)
{
    tvx::MemoryPortPair pair;
    pair.host().set_open_error("port is in use");
    QString err;
    EXPECT_FALSE(pair.host().open("mem", 9600, &err));
    EXPECT_EQ(err, "port is in use");
    EXPECT_FALSE(pair.host().is_open());
    EXPECT_EQ(pair.host().write("x"), -1);
}

TEST(SerialDevice, OpeningFailuresByCase)
{
    using tvx::PortOpenFailure;
    // Pairs of errno value and expected kind. EWOULDBLOCK belongs with EBUSY because a
    // non-blocking lock attempt reports it when someone else holds the lock; -1 is no errno value
    // and falls to other.
    const std::pair<int, PortOpenFailure> cases[] = {
        {0, PortOpenFailure::none},          {ENOENT, PortOpenFailure::missing},
        {ENODEV, PortOpenFailure::missing},  {ENXIO, PortOpenFailure::missing},
        {EACCES, PortOpenFailure::permission}, {EPERM, PortOpenFailure::permission},
        {EBUSY, PortOpenFailure::in_use},    {EWOULDBLOCK, PortOpenFailure::in_use},
        {EIO, PortOpenFailure::other},       {ENOTTY, PortOpenFailure::other},
        {-1, PortOpenFailure::other},
    };
    for (const auto& [error_number, kind] : cases)
        EXPECT_EQ(tvx::port_open_failure(error_number), kind) << error_number;
    // The in-memory port reports the number it was told to fail with.
    tvx::MemoryPortPair pair;
    pair.host().set_open_error("no such port", ENOENT);
    EXPECT_FALSE(pair.host().open("mem", 9600, nullptr));
    EXPECT_EQ(pair.host().open_error_number(), ENOENT);
    // A null text takes the preset failure away: the same port then opens, and its error number
    // returns to 0.
    pair.host().set_open_error(QString());
    EXPECT_TRUE(pair.host().open("mem", 9600, nullptr));
    EXPECT_EQ(pair.host().open_error_number(), 0);
}

TEST(DataFolder, Choice)
{
    QTemporaryDir tmp;
    const QString exe = tmp.filePath("bin");
    const QString installed = tmp.filePath("share");
    const QString xdg = tmp.filePath("xdg");
    QDir().mkpath(exe);
    tvx::test::write_file(installed + "/logo.sys", "[Optionen]\r\n");
    tvx::test::write_file(installed + "/motor.ini", "[x]\r\n");
    // The installed copy is made read-only, as files of a system-wide installation often are. A
    // plain file copy would carry that permission along, so the check below makes sure that the
    // user's copy can be written.
    QFile::setPermissions(installed + "/motor.ini", QFile::ReadOwner);
    // Points the per-user data location into the temporary folder, so the test neither reads nor
    // fills the real one.
    qputenv("XDG_DATA_HOME", xdg.toUtf8());

    // An option that names a missing folder is an error, not a silent fallback.
    EXPECT_FALSE(tvx::choose_data_folder(tmp.filePath("nope"), exe, installed).error.isEmpty());
    // A folder named by the option is taken as it is, ahead of the other candidates.
    EXPECT_EQ(tvx::choose_data_folder(installed, exe, installed).folder, installed);

    // No logo.sys beside the executable: the user's folder, filled from the installed copy.
    tvx::DataFolderChoice c = tvx::choose_data_folder({}, exe, installed);
    EXPECT_TRUE(c.error.isEmpty());
    EXPECT_EQ(c.folder, xdg + "/torvanex");
    EXPECT_TRUE(QFile::exists(c.folder + "/logo.sys"));
    EXPECT_TRUE(QFile::permissions(c.folder + "/motor.ini") & QFile::WriteOwner);

    // A user's changed file is never overwritten on a later start.
    tvx::test::write_file(c.folder + "/logo.sys", "mine");
    c = tvx::choose_data_folder({}, exe, installed);
    EXPECT_EQ(tvx::test::read_file(c.folder + "/logo.sys"), QByteArray("mine"));

    // A build tree: logo.sys beside the executable.
    tvx::test::write_file(exe + "/logo.sys", "");
    // The user's folder is already filled by now, so this also shows the precedence: logo.sys
    // beside the executable wins over it.
    EXPECT_EQ(tvx::choose_data_folder({}, exe, installed).folder, exe);

    tvx::set_data_folder(exe);
    EXPECT_EQ(tvx::data_path("kxe.ini"), exe + "/kxe.ini");
    qunsetenv("XDG_DATA_HOME");
}

TEST(DataFolder, AnInstallationFindsTheDataOfItsOwnPrefix)
{
    QTemporaryDir tmp;
    const QString bin = tmp.filePath("prefix/bin");
    QDir().mkpath(bin);
    const QString configured = QStringLiteral("/usr/local/share/torvanex");
    // Nothing installed beside the program: the folder the build was set up for.
    EXPECT_EQ(tvx::installed_data_folder(bin, configured), configured);
    EXPECT_EQ(tvx::installed_data_folder(QString(), configured), configured);
    // logo.sys marks a folder as installed data. Once it exists under the prefix, the same call
    // that returned the configured folder returns this one, as a path without "..".
    tvx::test::write_file(tmp.filePath("prefix/share/torvanex/logo.sys"), "[Optionen]\r\n");
    EXPECT_EQ(tvx::installed_data_folder(bin, configured), QDir::cleanPath(tmp.filePath("prefix/share/torvanex")));
}

TEST(Desktop, OpensOnlyWhatItIsAskedFor)
{
    QList<QUrl> opened;
    // Records each address instead of launching a program; returning true reports success to the
    // caller. It captures a local list, so it is removed before the ASSERT below, which could
    // leave the test early.
    tvx::set_desktop_opener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    QTemporaryDir tmp;
    tvx::test::write_file(tmp.filePath("help.pdf"), "x");
    EXPECT_TRUE(tvx::desktop_open_file(tmp.filePath("help.pdf")));
    EXPECT_FALSE(tvx::desktop_open_file(tmp.filePath("missing.pdf")));
    EXPECT_TRUE(tvx::desktop_open_url("www.example.org"));
    EXPECT_FALSE(tvx::desktop_open_url("file:///etc/passwd"));
    EXPECT_FALSE(tvx::desktop_open_url(""));
    EXPECT_TRUE(tvx::desktop_open_mail("MAILTO:service@example.org"));
    EXPECT_FALSE(tvx::desktop_open_mail("not an address"));
    tvx::set_desktop_opener(nullptr);
    // Seven calls were made and four refused. A count of 3 proves that the refused ones never
    // reached the opener, and it guards the indexing that follows.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toLocalFile(), tmp.filePath("help.pdf"));
    EXPECT_EQ(opened[1].scheme(), "http");
    EXPECT_EQ(opened[2].toString(), "mailto:service@example.org");
}

TEST(Spreadsheet, WritesAWorkbookOnlyOnSuccess)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("table.xlsx");
    tvx::SpreadsheetWriter w;
    ASSERT_TRUE(w.open(path));
    EXPECT_FALSE(QFile::exists(path));  // not before it is complete
    // Excel does not allow square brackets in sheet names, so close can succeed only if the writer
    // copes with them.
    w.add_sheet("Objects [1]");
    w.write_text(0, 0, QString::fromUtf8("Name ä"));
    w.write_number(1, 0, 42.5);
    QString err;
    ASSERT_TRUE(w.close(&err)) << err.toStdString();
    const QByteArray bytes = tvx::test::read_file(path);
    ASSERT_GT(bytes.size(), 100);
    // An xlsx file is a zip archive, which starts with "PK" and stores its entry names
    // uncompressed, so the sheet's name can be searched for in the raw bytes.
    EXPECT_TRUE(bytes.startsWith("PK"));
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
    // Hidden files are listed too, so that a leftover temporary file would show up.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"table.xlsx"});
}

TEST(Spreadsheet, DiscardedOrFailedWorkbookLeavesTargetUntouched)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("t.xlsx");
    tvx::test::write_file(path, "old");
    {
        tvx::SpreadsheetWriter w;
        ASSERT_TRUE(w.open(path));
        w.write_text(0, 0, "new");
        // destroyed without close
    }
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("old"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.xlsx"});
    tvx::SpreadsheetWriter w;
    QString err;
    EXPECT_FALSE(w.open(tmp.filePath("no/dir/t.xlsx"), &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(ScriptedMessages, ColourDialogAnswersFromTheScriptAndFailsWhenUnexpected)
{
    QStringList failures;
    // Failures go into a list instead of failing the test, because the last call provokes one on
    // purpose.
    tvx::ScriptedMessageService s([&](const QString& what) { failures << what; });
    s.expect_color(QColor(10, 20, 30));
    // An invalid colour plays the part of a cancelled dialog. Answers are handed out in the order
    // they were scripted.
    s.expect_color(QColor());
    EXPECT_FALSE(s.all_consumed());
    EXPECT_EQ(s.choose_color(Qt::red, "Colour"), QColor(10, 20, 30));
    EXPECT_FALSE(s.choose_color(Qt::red, "Colour").isValid());
    EXPECT_TRUE(s.all_consumed());
    EXPECT_TRUE(failures.isEmpty());
    // The script is used up: the caller gets an invalid colour, and the one failure recorded names
    // the dialog's title.
    EXPECT_FALSE(s.choose_color(Qt::red, "Trace").isValid());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("Trace"));
}

// While a window closes no box opens: a notice is kept (its twin once) and its caller goes on
// with its one answer, a question with what Escape gives. Once the outermost closing has ended,
// the boxes come in their order on the event loop's next turn, not inside the closing.
TEST(ScriptedMessages, BoxesRaisedWhileAWindowClosesComeAfterIt)
{
    QStringList failures;
    tvx::ScriptedMessageService s([&](const QString& what) { failures << what; });
    // Yes differs from both answers the callers must get, OK and No, so a box answered through the
    // service during the closing would be noticed.
    s.allow(QString(), tvx::mr_yes);
    tvx::set_message_service(&s);
    tvx::MessageRequest notice;
    notice.text = QStringLiteral("Cannot write the settings file");
    notice.buttons = {tvx::MessageButton{2, QStringLiteral("OK"), tvx::mr_ok, true, false}};
    tvx::MessageRequest question;
    question.text = QStringLiteral("Switch the motor off?");
    question.buttons = {tvx::MessageButton{0, QStringLiteral("Yes"), tvx::mr_yes, true, false},
                        tvx::MessageButton{1, QStringLiteral("No"), tvx::mr_no, false, true}};
    {
        const tvx::WindowClosing outer;
        {
            const tvx::WindowClosing inner;
            EXPECT_TRUE(tvx::window_closing());
            EXPECT_EQ(tvx::show_message(notice), tvx::mr_ok);
        }
        // Gives the event loop a turn, so an empty list means that the boxes are held back and not
        // merely that their turn has not come. The inner closing has ended, but the outer one
        // still counts.
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.shown().empty()) << "shown while the outer window still closes";
        EXPECT_EQ(tvx::show_message(question), tvx::mr_no);
        EXPECT_EQ(tvx::show_message(notice), tvx::mr_ok);
        // Three calls leave two boxes, since the repeated notice is kept once.
        EXPECT_EQ(tvx::kept_boxes(), 2u);
    }
    EXPECT_FALSE(tvx::window_closing());
    EXPECT_TRUE(s.shown().empty()) << "shown at the closing's end";
    // A window that closed and awaits its deletion holds them back until it has gone.
    tvx::hold_kept_boxes();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.shown().empty()) << "shown before the window had gone";
    tvx::release_kept_boxes();
    EXPECT_TRUE(s.shown().empty()) << "shown inside the deletion";
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shown_texts(), QStringList({notice.text, question.text}));
    EXPECT_EQ(tvx::kept_boxes(), 0u);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral(" | ")).toStdString();
    // The service is a local object, so it is unregistered before it is destroyed.
    tvx::set_message_service(nullptr);
}

}  // namespace
