// The terminal window against the drive emulator: typed lines and their answers in serial
// and terminal modes, the offline address commands, history, line limit, the expert access
// code, a port held by another program, and closing.
#include "connection/connection_testkit.h"
#include "connection/connection.h"
#include "ui/sprachserver.h"
#include "connection/transfer.h"

#include "comm/commblock.h"
#include "comm/stopjob.h"
#include "comm/wpablock.h"
#include "core/inifile.h"
#include "core/user_level.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace tvx::test {
namespace {

class TransferTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        set_access_code_digest(TUser_level::make_digest("SPLINDO"));
    }
    void TearDown() override
    {
        if (TTransfer* t = window()) {
            tasks.melden(t, false, "trans");
            delete t;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ConnectionTest::TearDown();
    }

    void set_access_code_digest(const QString& digest)
    {
        IniFile ini;
        ini.load(g.ini_name);
        ini.write_string("Optionen", TTransfer::code_key, digest);
        ASSERT_TRUE(ini.save_as(g.ini_name));
    }

    TTransfer* window() const { return qobject_cast<TTransfer*>(tasks.find("trans")); }

    // Opens the window and lets it take the drive.
    TTransfer* open()
    {
        menu_transfer();
        TTransfer* t = window();
        if (!t)
            return nullptr;
        idle_until([&] { return !window() || window()->get_state() == prog_update; });
        return window();
    }

    // Opens the window on the screen, in front, as the menu does for the user (the drive not
    // taken yet).
    TTransfer* open_on_screen()
    {
        menu_transfer();
        TTransfer* t = window();
        if (!t)
            return nullptr;
        t->show();
        t->activateWindow();
        QApplication::processEvents();
        return t;
    }

    void type_line(TTransfer& t, const QString& line)
    {
        t.ComboBox1->setEditText(QString());
        QTest::keyClicks(t.ComboBox1->lineEdit(), line);
        QTest::keyClick(t.ComboBox1->lineEdit(), Qt::Key_Return);
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            main->idle_cycle();
    }

};

TEST_F(TransferTest, SerialLinesGoOutInUpperCaseAndAnswersAppear)
{
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode(), cm_serial);
    EXPECT_EQ(tasks.get_preserved(), "trans");
    type_line(*t, "or:0030");
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    EXPECT_EQ(drive.transcript(), QStringList({"OR:0030"}));
    EXPECT_EQ(t->lines().value(0), "> or:0030");
    // What came back stands apart from what was sent.
    EXPECT_TRUE(t->lines().value(1).startsWith("< ")) << t->lines().value(1).toStdString();
    EXPECT_TRUE(t->lines().value(1).contains("00010000")) << t->lines().value(1).toStdString();
    EXPECT_TRUE(t->Memo1->toPlainText().contains("> or:0030"));
    EXPECT_EQ(t->history().value(0), "or:0030");
}

// Once the terminal has the drive, what the user types goes into its line field.
TEST_F(TransferTest, TypingGoesIntoTheLineFieldAtOnce)
{
    TTransfer* t = open_on_screen();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->get_state(), prog_update);
    ASSERT_TRUE(idle_until([&] { return t->get_state() == prog_update; }));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, "or:0030");
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    EXPECT_EQ(drive.transcript(), QStringList({"OR:0030"}));
}

TEST_F(TransferTest, ResetFirstBringsDriveAndPortTo9600)
{
    drive.set_baud(38400);
    proc.Close_port();
    proc.Open(cm_serial, "/dev/ttyS0", {}, 38400);
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    type_line(*t, "reset!");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().contains("BAUD9600") && proc.get_baudrate() == 9600; }));
    const Tick switched = clock.now();
    ASSERT_TRUE(idle_until([&] { return drive.transcript().contains("RESET!"); }));
    EXPECT_GE(clock.now() - switched, 2000 - main->ms_per_step);
    EXPECT_EQ(drive.transcript(), QStringList({"BAUD9600", "RESET!"}));
    EXPECT_EQ(drive.restart_count() >= 0, true);
    EXPECT_EQ(proc.get_baudrate(), 9600);
}

// The serial dialogue on the wire: each typed line once, in order; "INIT!" (as "RESET!") first
// brings the drive to 9600 baud, the port is opened again at that rate and the line follows
// after the drive's restart time.
TEST_F(TransferTest, SerialLinesOnTheWireInTheirOrder)
{
    drive.set_baud(19200);
    proc.Close_port();
    proc.Open(cm_serial, "/dev/ttyS0", {}, 19200);
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    log.lines.clear();
    type_line(*t, "or:0030");
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    type_line(*t, "init!");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().contains("INIT!"); }));
    steps(200);  // the drive's restart
    type_line(*t, "Or:0031");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().size() == 4 && t->lines().size() >= 5; }));
    EXPECT_EQ(drive.transcript(), QStringList({"OR:0030", "BAUD9600", "INIT!", "OR:0031"}));
    QStringList opened;
    for (const QString& l : log.lines)
        if (l.contains("Open with Baudrate"))
            opened << l.section(' ', -1);
    EXPECT_EQ(opened, QStringList({"9600"}));
    EXPECT_EQ(proc.get_baudrate(), 9600);
    EXPECT_EQ(t->lines().filter(QRegularExpression("^> ")), QStringList({"> or:0030", "> init!", "> Or:0031"}));
}

// A line typed while "RESET!" waits for the drive's restart time follows it; it does not
// take its place.
TEST_F(TransferTest, ALineTypedDuringTheRestartFollowsTheReset)
{
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    log.lines.clear();
    type_line(*t, "reset!");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().contains("BAUD9600"); }));
    steps(5);
    type_line(*t, "or:0030");
    ASSERT_TRUE(idle_until([&] { return log.contains(">OR:0030"); }));
    steps(50);
    // What the program sent; the drive, restarting, hears the reset but not the line after it.
    EXPECT_EQ(log.lines.filter(QRegularExpression("^>")), QStringList({">BAUD9600", ">RESET!", ">OR:0030"}));
    EXPECT_EQ(drive.transcript(), QStringList({"BAUD9600", "RESET!"}));
}

TEST_F(TransferTest, TerminalModeSendsAsTypedAndShowsEveryLine)
{
    disconnect_servo(false, false);
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode(), cm_terminal);
    EXPECT_EQ(proc.get_com_mode(), cm_terminal);
    type_line(*t, "or:0030");
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    EXPECT_EQ(drive.transcript(), QStringList({"or:0030"}));
    EXPECT_TRUE(t->lines().value(1).contains("00010000")) << t->lines().join("|").toStdString();
    // Closing ends the terminal: no connection again, the drive free for others.
    QTest::mouseClick(t->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(idle_until([&] { return !window(); }));
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_TRUE(tasks.get_preserved().isEmpty());
    EXPECT_EQ(proc.echo_lines(), nullptr);
}

TEST_F(TransferTest, TerminalOnAPortHeldByAnotherProgram)
{
    disconnect_servo(false, false);
    set_com_port_path(g, "/dev/ttyUSB7");
    pair.host().set_open_error("busy");
    boxes.expect("Com port /dev/ttyUSB7 of the PC is occupied.");
    menu_transfer();
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_TRUE(idle_until([&] { return !window(); }));
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
}

TEST_F(TransferTest, OfflineAddressCommandsOnTheWordImage)
{
    const QString commobj = source_data_dir() + "/commobj.ini";
    const QString paraset = source_data_dir() + "/paraset.ini";
    const QString file = dir.filePath("drive.dco");
    {
        TCommblock table(QStringLiteral("00.00.01"), paraset, commobj);
        ASSERT_TRUE(table.read_pset_from_file(1));
        ASSERT_TRUE(table.write_to_file(file));
    }
    proc.init(QStringLiteral("00.00.01"), commobj, paraset);
    ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
    ASSERT_NE(proc.word_image(), nullptr);
    proc.word_image()->write_word(0x0A1, 0xBEEF);
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode(), cm_offline);
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"rip:0a1", "(offline) CIP:0A1:BEEF"},
        {"SIP:123:00FF!", "(offline) write okay!"},
        {"RIP:123", "(offline) CIP:123:00FF"},
        {"sipl:200:12345678!", "(offline) write okay!"},
        {"RIPL:200", "(offline) CIPL:200:12345678"},
    };
    for (const Case& c : cases) {
        const int before = t->lines().size();
        type_line(*t, c.line);
        ASSERT_TRUE(idle_until([&] { return t->lines().size() > before; })) << c.line;
        EXPECT_EQ(t->lines().last(), c.shown);
    }
    boxes.expect("This command is not supported in offline mode!");
    type_line(*t, "SIP:123:12345!");
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(t->history().value(0), "RIPL:200");  // refused lines are not kept
}

TEST(TransferParse, OfflineCommandPatterns)
{
    struct Case {
        const char* line;
        bool ok;
        int type;
        unsigned address;
        unsigned value;
    };
    const Case cases[] = {
        {"rip:0a1", true, TOfflineCommand::rip, 0x0A1, 0},
        {"RIPL:FFF", true, TOfflineCommand::ripl, 0xFFF, 0},
        {"SIP:123:ABCD!", true, TOfflineCommand::sip, 0x123, 0xABCD},
        {"sipl:010:89abcdef!", true, TOfflineCommand::sipl, 0x010, 0x89ABCDEF},
        {"SIP:123:12345!", false, TOfflineCommand::none, 0, 0},
        {"RIP:12", false, TOfflineCommand::none, 0, 0},
        {"RIP:12G", false, TOfflineCommand::rip, 0, 0},
        {"SIP:123:ABCD", false, TOfflineCommand::none, 0, 0},
        {"RIPX:123", false, TOfflineCommand::none, 0, 0},
        {"RIP: +1", false, TOfflineCommand::rip, 0, 0},
    };
    for (const Case& c : cases) {
        TOfflineCommand cmd;
        EXPECT_EQ(TTransfer::parse_offline_command(c.line, cmd), c.ok) << c.line;
        EXPECT_EQ(cmd.type, c.type) << c.line;
        if (c.ok) {
            EXPECT_EQ(cmd.address, c.address) << c.line;
            EXPECT_EQ(cmd.type == TOfflineCommand::sipl ? cmd.value32 : cmd.value16, c.value) << c.line;
        }
    }
}

TEST_F(TransferTest, HistoryKeepsARepeatedLineOnceAndIsSaved)
{
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    // A settings file without a history gives an empty one, not 32 lines "none".
    EXPECT_TRUE(t->history().isEmpty()) << t->history().join(' ').toStdString();
    EXPECT_TRUE(t->ComboBox1->currentText().isEmpty());
    const int before = t->history().size();
    type_line(*t, "or:0030");
    steps(20);
    type_line(*t, "or:0030");
    steps(20);
    type_line(*t, "or:0031");
    steps(20);
    EXPECT_EQ(t->history().size(), before + 2);
    EXPECT_EQ(t->history().mid(0, 2), QStringList({"or:0031", "or:0030"}));
    QTest::mouseClick(t->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(idle_until([&] { return !window(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const IniFile ini(g.ini_name);
    EXPECT_EQ(ini.read_string("TX_WIN", "command0"), "or:0031");
    EXPECT_EQ(ini.read_string("TX_WIN", "command1"), "or:0030");
    // The next window starts with the newest line.
    t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ComboBox1->currentText(), "or:0031");
    EXPECT_EQ(t->history(), QStringList({"or:0031", "or:0030"}));
}

TEST_F(TransferTest, The201stLineTrimsTheList)
{
    drive.inject(emu::Fault::silence, 100000);
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    for (int i = 1; i <= 200; ++i) {
        t->add_sent_line(QString("line %1").arg(i));
        ASSERT_EQ(t->lines().size(), i);
    }
    t->add_sent_line("line 201");
    EXPECT_EQ(t->lines().size(), 99);
    EXPECT_EQ(t->lines().last(), "> line 201");
    EXPECT_EQ(t->lines().first(), "> line 103");
}

TEST_F(TransferTest, FactoryAccessCodeSwitchesExpertModeAndIsNeverSentOrKept)
{
    set_access_code_digest(QString());  // no code of our own: the factory code holds
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    const QStringList history = t->history();
    boxes.expect("Expert mode on");
    type_line(*t, "SPLINDO");
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(g.get_expert());
    EXPECT_TRUE(t->ComboBox1->currentText().isEmpty());
    steps(20);
    EXPECT_TRUE(drive.transcript().isEmpty());
    EXPECT_EQ(t->history(), history);
    EXPECT_TRUE(t->lines().isEmpty());
    EXPECT_TRUE(log.lines.filter("SPLINDO", Qt::CaseInsensitive).isEmpty());
    // The same letters in lower case are an ordinary line.
    type_line(*t, "splindo");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().size() == 1; }));
    EXPECT_EQ(t->history().value(0), "splindo");
}

TEST_F(TransferTest, AccessCodeOfTheSettings)
{
    set_access_code_digest(TUser_level::make_digest("Open-Sesame"));
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    type_line(*t, "SPLINDO");  // no longer the code
    ASSERT_TRUE(idle_until([&] { return drive.transcript().size() == 1; }));
    EXPECT_FALSE(g.get_expert());
    boxes.expect("Expert mode on");
    type_line(*t, "Open-Sesame");
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(g.get_expert());
    steps(20);
    EXPECT_EQ(drive.transcript(), QStringList({"SPLINDO"}));
    EXPECT_FALSE(t->history().contains("Open-Sesame"));
    // Only the digest is stored.
    EXPECT_FALSE(read_file(g.ini_name).contains("Open-Sesame"));
}

// The line goes out as typed: a line of the history that begins with it does not complete it
// unasked.
TEST_F(TransferTest, ATypedLineIsNotCompletedFromTheHistory)
{
    TTransfer* t = open_on_screen();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(idle_until([&] { return t->get_state() == prog_update; }));
    // As the user types: into whatever has the keys (the line field), then Return.
    const auto type = [t](const QString& line) {
        t->ComboBox1->setEditText(QString());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, line);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    type("or:00301");
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    type("or:0030");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().size() >= 2; }));
    EXPECT_EQ(drive.transcript(), QStringList({"OR:00301", "OR:0030"}));
}

// Lines typed one after the other, before the terminal has the drive, all go out in their
// order: none takes the place of the one before.
TEST_F(TransferTest, LinesTypedBeforeTheFirstWentOutAllGoOutInOrder)
{
    menu_transfer();
    TTransfer* t = window();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->get_state(), prog_update);
    type_line(*t, "or:0030");
    type_line(*t, "or:0031");
    type_line(*t, "or:0032");
    ASSERT_TRUE(idle_until([&] { return drive.transcript().size() >= 3; }));
    steps(50);
    EXPECT_EQ(drive.transcript(), QStringList({"OR:0030", "OR:0031", "OR:0032"}));
}

// What a typed line sets moving is owed its stop at the end, as a window's write would be; and
// a stop owed goes out while the terminal is open, between the user's lines, and is shown by
// the drive.
TEST_F(TransferTest, ATypedStartOwesItsStopAndAStopDoesNotWaitForTheTerminal)
{
    tCommObject command;
    command.name = QStringLiteral("rs232_kommando");
    ASSERT_TRUE(proc.commblock()->get_by_name(command));
    const QString address = QStringLiteral("%1").arg(command.adr, 4, 16, QLatin1Char('0')).toUpper();
    // The drive has answered a window's read: the line is known to work.
    std::int32_t step = 0;
    std::uint32_t value = 0;
    ASSERT_TRUE(proc.read_c_obj(main->handle(), step, QStringLiteral("rs232_kommando")));
    ASSERT_TRUE(idle_until([&] { return proc.read_c_obj_ok(step, value); }));
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(proc.end_stops().isEmpty()) << proc.end_stops().join(' ').toStdString();
    type_line(*t, "ow:" + address + ":00000001");
    ASSERT_TRUE(idle_until([&] { return t->lines().size() >= 2; }));
    EXPECT_TRUE(proc.end_stops().contains(motor_off_job().name)) << proc.end_stops().join(' ').toStdString();

    proc.queue_stop(motor_off_job());
    ASSERT_TRUE(idle_until([&] { return !proc.stops_pending(); }, 20000)) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(drive.transcript().contains("ow:" + address + ":00000002", Qt::CaseInsensitive))
        << drive.transcript().join(' ').toStdString();
    EXPECT_EQ(window(), t);  // the terminal stays open
    EXPECT_TRUE(proc.end_stops().isEmpty()) << proc.end_stops().join(' ').toStdString();
}

TEST_F(TransferTest, OtherWindowsWaitWhileTheTerminalIsOpen)
{
    TTransfer* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(main->inhibited);
    // The recovery dialog does not come up for communication errors meanwhile.
    drive.inject(emu::Fault::silence, 100000);
    type_line(*t, "or:0030");
    steps(400);
    bool port_failed = false;
    EXPECT_FALSE(proc.com_error_pending(port_failed));
    QTest::keyClick(t->ComboBox1->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(idle_until([&] { return !window(); }));
    EXPECT_FALSE(main->inhibited);
    EXPECT_TRUE(tasks.get_preserved().isEmpty());
}

TEST_F(TransferTest, AnotherHolderIsNamed)
{
    auto* holder = new FakeTestbed;
    holder->setObjectName("firmwaredlg");
    ASSERT_TRUE(tasks.melden(holder, true, "firmw"));
    tasks.preserve_set("firmwaredlg", true, false);
    boxes.expect("Firmware download");
    menu_transfer();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(window(), nullptr);
    tasks.preserve_set(QString(), false, false);
    tasks.melden(holder, false, "firmw");
    delete holder;
}

}  // namespace
}  // namespace tvx::test
