// The serial port component on real pseudo-terminals: talking to the drive emulator,
// exclusive opening, line settings, refused modem lines and the event thread.
#include "comm/serial.h"
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

using tvx::TSerial;
using tvx::emu::DriveEmulator;
using tvx::emu::PtyServer;

namespace {

// A bare pseudo-terminal whose far end the test writes itself.
struct RawPty {
    // The controlling end, owned by this struct and closed in its destructor.
    int master = -1;
    QString path;
    RawPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // The name is copied at once because ptsname returns a static buffer. The far end can be
        // opened only after the unlocking above.
        path = QString::fromLocal8Bit(::ptsname(master));
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    // Closing this end hangs up the other one. The tests declare the RawPty before the port, so
    // the port is destroyed first.
    ~RawPty() { ::close(master); }
    void send(const QByteArray& b) const { ASSERT_EQ(::write(master, b.constData(), b.size()), b.size()); }
    QByteArray take() const
    {
        char buf[512];
        // The descriptor does not block, so with nothing to read this returns -1 and the caller
        // gets an empty array.
        const ssize_t n = ::read(master, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, static_cast<qsizetype>(n)) : QByteArray();
    }
    termios2 settings() const
    {
        // On Linux, asking the controlling end returns the settings of the far end, the one the
        // port has opened. TCGETS2 gives the rate as a plain number, so rates without a B constant
        // can be checked too.
        termios2 t{};
        ::ioctl(master, TCGETS2, &t);
        return t;
    }
};

// Runs `done` against a deadline of wall time, pumping events and the server.
template <class F>
bool wait_for(F done, PtyServer* server = nullptr, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is tested before the deadline, so a result that arrives in the last round
        // still counts.
        if (t.elapsed() > ms)
            return false;
        // Stepping the server lets the emulator work between two checks. Without a server the loop
        // only sleeps, to spare the processor.
        if (server)
            server->step(2);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Calls queued for this thread can run only while its events are processed, and the tests
        // that wait for a handler depend on it.
        QCoreApplication::processEvents();
    }
    return true;
}

class SerialOnEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        // Failures are to come back as return values and error texts, not as message boxes.
        port.SetNotifyErrors(tvx::neNone);
        // Set before opening, so no test has to reopen the port to get these line settings.
        port.SetDataBits(tvx::d8bit);
        port.SetStopBits(tvx::st2bit);
    }

    // One line to the drive and the answer, read byte by byte as the processor does.
    QByteArray exchange(const QByteArray& line)
    {
        port.SendString(line + '\r');
        QByteArray answer;
        // The result is not checked here: after a timeout the caller gets whatever has arrived,
        // and its comparison fails.
        wait_for(
            [&] {
                unsigned char c = 0;
                // Takes everything that is waiting, since ReadChar returns at once when there is
                // nothing more.
                while (port.ReadChar(c) == 1)
                    answer.append(static_cast<char>(c));
                return answer.endsWith('\r');
            },
            &server, 2000);
        return answer;
    }

    // The order of these members matters: the server is built on the emulator, and the port,
    // declared last, is destroyed before both.
    DriveEmulator emu;
    PtyServer server{emu};
    TSerial port;
};

TEST_F(SerialOnEmulator, TalksToTheDriveOverAPseudoTerminal)
{
    QString error;
    ASSERT_TRUE(port.open(server.path(), 9600, &error)) << error.toStdString();
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(port.wait_handle() >= 0, true);

    unsigned char c = 0x55;
    EXPECT_EQ(port.ReadChar(c), 0);  // nothing there: at once, byte untouched
    EXPECT_EQ(c, 0x55);

    EXPECT_EQ(exchange("or:0030"), QByteArray("0030:00010000\r"));
    EXPECT_EQ(exchange("ow:0030:00000042"), QByteArray("OK!\r"));
    EXPECT_EQ(exchange("BOOT?"), QByteArray("APPLICATION\r"));
    // The transcript holds the lines in the order received, without their line end.
    EXPECT_EQ(emu.transcript(), QStringList({"or:0030", "ow:0030:00000042", "BOOT?"}));
    qint32 v = 0;
    ASSERT_TRUE(emu.value(QStringLiteral("spdc_ctrl_gain"), &v));
    // The digits 00000042 sent to address 0030 arrive as 0x42 under the name spdc_ctrl_gain, so
    // both mean the same value in the emulator.
    EXPECT_EQ(v, 0x42);

    // The rate the port has set, as seen from the server's side.
    EXPECT_EQ(server.host_baud(), 9600);
    EXPECT_FALSE(port.event_thread_running());  // polled use: no thread
}

TEST_F(SerialOnEmulator, RateChangeReopensAndTheDriveFollowsWithBaud)
{
    ASSERT_TRUE(port.open(server.path(), 9600, nullptr));
    // The answer is still readable at 9600, so the drive changes its rate only after confirming
    // the command.
    EXPECT_EQ(exchange("BAUD57600"), QByteArray("OK!\r"));
    EXPECT_EQ(emu.baud(), 57600);
    // Still at 9600: the drive's answer is noise without a line end.
    port.SendString("or:0030\r");
    QByteArray noise;
    // The condition is false throughout, so this simply runs the server for 100 ms and then gives
    // up.
    wait_for([&] { return false; }, &server, 100);
    unsigned char c = 0;
    while (port.ReadChar(c) == 1)
        noise.append(static_cast<char>(c));
    // Without a line end, nothing that waits for a whole line can take the noise for an answer.
    EXPECT_FALSE(noise.contains('\r'));
    EXPECT_FALSE(noise.isEmpty());

    // Setting the rate of an open port leaves it open at the new rate, with no call of open by the
    // user.
    ASSERT_TRUE(port.SetBaudrate(57600));
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(server.host_baud(), 57600);
    // The same question is answered properly now, and no leftover of the noise stands before the
    // answer.
    EXPECT_EQ(exchange("or:0030"), QByteArray("0030:00010000\r"));
}

TEST_F(SerialOnEmulator, SecondOpeningOfAHeldPortFailsWithAnError)
{
    ASSERT_TRUE(port.open(server.path(), 9600, nullptr));
    TSerial other;
    other.SetNotifyErrors(tvx::neNone);
    QString error;
    EXPECT_FALSE(other.open(server.path(), 9600, &error));
    EXPECT_FALSE(other.Active());
    EXPECT_TRUE(error.contains(QStringLiteral("used by another program"))) << error.toStdString();
    EXPECT_NE(other.ErrorCode(), 0);
    // The saved error number is enough to tell a port in use from other causes, without looking at
    // the text.
    EXPECT_EQ(tvx::port_open_failure(other.open_error_number()), tvx::PortOpenFailure::in_use);
    unsigned char c = 0;
    EXPECT_EQ(other.ReadChar(c), 0);  // closed: harmless

    // Once released, the port opens again, and the emulator still serves.
    port.close();
    // The same object that failed before is used again, so a failed opening must leave it usable.
    ASSERT_TRUE(other.open(server.path(), 9600, &error)) << error.toStdString();
    other.SendString("or:0014\r");
    QByteArray answer;
    ASSERT_TRUE(wait_for(
        [&] {
            unsigned char c = 0;
            while (other.ReadChar(c) == 1)
                answer.append(static_cast<char>(c));
            return answer.endsWith('\r');
        },
        &server));
    EXPECT_EQ(answer, QByteArray("0014:00008000\r"));
}

TEST(Serial, ModemLinesAndLowLatencyRefusedByAPseudoTerminalAreRecorded)
{
    RawPty pty;
    TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    ASSERT_TRUE(port.open(pty.path, 115200, nullptr));
    // A refused line is reported by the return value alone, and the port stays open.
    EXPECT_FALSE(port.SetSignal(0, true));
    EXPECT_FALSE(port.SetSignal(5, true));  // no such line
    EXPECT_TRUE(port.Active());
    const QString refused = port.refused_calls().join(QLatin1Char('\n'));
    EXPECT_TRUE(refused.contains(QStringLiteral("DTR on"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("RTS on")));
    EXPECT_TRUE(refused.contains(QStringLiteral("low latency")));
    EXPECT_EQ(port.ErrorCode(), 0);  // none of this is an error

    // Line settings as applied, seen from the other end.
    port.SetDataBits(tvx::d8bit);
    port.SetStopBits(tvx::st2bit);
    const termios2 t = pty.settings();
    // The character size is a field of several bits, so it is masked and compared as a whole,
    // while two stop bits are a single flag.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    // Neither line editing nor echo may be on, or the terminal would hold bytes back and send
    // others to the drive.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_ospeed, 115200u);
}

TEST(Serial, BaudrateMustBeOneOfTheListedRates)
{
    RawPty pty;
    TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    ASSERT_TRUE(port.open(pty.path, 9600, nullptr));
    {
        tvx::test::ScriptedBoxes boxes;
        // This message appears although notification is switched off above: a rate outside the
        // list is a wrong call and not a failure of the port.
        boxes.expect(QStringLiteral("Baudrate is not valid"));
        EXPECT_FALSE(port.SetBaudrate(12345));
        EXPECT_TRUE(boxes.all_consumed());
    }
    // The refused rate leaves the old one in force.
    EXPECT_EQ(port.Baudrate(), 9600);
    // 56000, 256000 and 14400 have no B constant on Linux, so these show that the rate is set as a
    // number.
    for (int rate : {56000, 256000, 14400, 115200}) {
        EXPECT_TRUE(port.SetBaudrate(rate));
        EXPECT_EQ(pty.settings().c_ospeed, static_cast<speed_t>(rate)) << rate;
        EXPECT_TRUE(port.Active());
    }
    port.close();
    // With the port closed, both queues count as empty and no error is raised.
    EXPECT_EQ(port.RxWaiting(), 0);
    EXPECT_EQ(port.TxWaiting(), 0);
    EXPECT_TRUE(port.SetBaudrate(9600));
    EXPECT_FALSE(port.Active());  // a closed port stays closed
}

TEST(Serial, OnlyANewValueReopensExceptForTheQueueSizes)
{
    RawPty pty;
    TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    ASSERT_TRUE(port.open(pty.path, 9600, nullptr));
    // Bytes waiting in the port show whether it was reopened (an opening starts empty).
    pty.send("abc");
    ASSERT_TRUE(wait_for([&] { return port.RxWaiting() == 3; }));
    // This and the next three calls repeat the values a new port already has, so the three waiting
    // bytes must survive.
    EXPECT_TRUE(port.SetBaudrate(9600));
    port.SetParity(tvx::paNone);
    port.SetDataBits(tvx::d7bit);
    port.SetFlowMode(tvx::fcNone);
    EXPECT_EQ(port.RxWaiting(), 3);
    // The same size is passed, yet the port is reopened, which shows in the waiting bytes being
    // gone.
    port.SetRxQueueSize(port.RxQueueSize());
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(port.RxWaiting(), 0);

    pty.send("de");
    ASSERT_TRUE(wait_for([&] { return port.RxWaiting() == 2; }));
    port.SetParity(tvx::paEven);
    // Even parity is a new value, so the port was reopened and the two bytes are lost.
    EXPECT_EQ(port.RxWaiting(), 0);
    EXPECT_TRUE(pty.settings().c_iflag & INPCK);  // (a pseudo-terminal drops the parity bit itself)
    port.SetFlowMode(tvx::fcRTS_CTS);
    EXPECT_TRUE(pty.settings().c_cflag & CRTSCTS);
}

TEST(Serial, OpeningFailuresAreReportedNotFatal)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    // An ordinary file can be opened but is no terminal, so it reaches a later check than the
    // missing path does.
    tvx::test::write_file(file, "x");
    struct Case {
        QString path;
        const char* text;
        tvx::PortOpenFailure kind;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), "cannot open", tvx::PortOpenFailure::missing},
        {file, "not a serial device", tvx::PortOpenFailure::other},
    };
    for (const Case& c : cases) {
        TSerial port;
        port.SetNotifyErrors(tvx::neNone);
        QString error;
        EXPECT_FALSE(port.open(c.path, 9600, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.text))) << error.toStdString();
        EXPECT_NE(port.ErrorCode(), 0);
        EXPECT_EQ(tvx::port_open_failure(port.open_error_number()), c.kind) << error.toStdString();
        // Writing to a port that is not open returns -1.
        EXPECT_EQ(port.write("x"), -1);
    }
    // With the default notification the failure shows the system's text in a box.
    tvx::test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("No such file"));
    TSerial port;
    // The error text is optional: a null pointer is accepted, and the box still appears.
    EXPECT_FALSE(port.open(dir.filePath(QStringLiteral("missing")), 9600, nullptr));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(Serial, EventsRunOnTheCreatingThread)
{
    RawPty pty;
    TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    ASSERT_TRUE(port.open(pty.path, 9600, nullptr));
    EXPECT_FALSE(port.event_thread_running());

    int rx_calls = 0;
    bool on_main = true;
    const auto main_thread = std::this_thread::get_id();
    // The handler only counts and notes the thread; it reads nothing, so the bytes are still in
    // the port afterwards. One call on a wrong thread keeps on_main false from then on.
    port.SetOnRxData([&] {
        ++rx_calls;
        on_main = on_main && std::this_thread::get_id() == main_thread;
    });
    // Setting a handler is what starts the thread; opening alone did not.
    EXPECT_TRUE(port.event_thread_running());
    pty.send("abc");
    // More than zero and not exactly one, because three bytes may arrive in more than one event.
    ASSERT_TRUE(wait_for([&] { return rx_calls > 0; }));
    EXPECT_TRUE(on_main);
    unsigned char c = 0;
    QByteArray got;
    while (port.ReadChar(c) == 1)
        got.append(static_cast<char>(c));
    EXPECT_EQ(got, QByteArray("abc"));

    int tx_empty = 0;
    port.SetOnTxEmpty([&] { ++tx_empty; });
    port.SendString("ping\r");
    ASSERT_TRUE(wait_for([&] { return tx_empty > 0; }));
    EXPECT_EQ(pty.take(), QByteArray("ping\r"));

    // Closing and reopening with the thread running.
    port.close();
    // The handler set before closing stays in place and is called again after reopening.
    ASSERT_TRUE(port.open(pty.path, 9600, nullptr));
    const int before = rx_calls;
    pty.send("d");
    ASSERT_TRUE(wait_for([&] { return rx_calls > before; }));
}

TEST(Serial, MessageModeAssemblesMessagesWithTrailer)
{
    RawPty pty;
    TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    ASSERT_TRUE(port.open(pty.path, 9600, nullptr));
    QList<QByteArray> messages;
    // Two bytes after the end mark still belong to the message, so it is complete only when they
    // have arrived.
    port.SetMessageAppendCount(2);
    port.SetRxEventMode(tvx::rxMessage);
    port.SetOnMessage([&](const QByteArray& m) { messages << m; });
    // A stray end mark is ignored; a start mark in the middle starts anew.
    pty.send(QByteArray("\x03zz\x02" "A\x03xy", 8));
    // The literals are split because a hex escape takes every hex digit that follows: "\x02" and
    // "BB" written together would be one escape.
    pty.send(QByteArray("\x02" "BB\x02" "C\x03" "12", 8));
    ASSERT_TRUE(wait_for([&] { return messages.size() == 2; }));
    // The message keeps its marks: start, A, end and the two bytes behind it make five. The end
    // mark and "zz" before the start are dropped.
    EXPECT_EQ(messages[0], QByteArray("\x02" "A\x03xy", 5));
    // The second start mark discards "BB", so only the message with C is delivered.
    EXPECT_EQ(messages[1], QByteArray("\x02" "C\x03" "12", 5));
}

}  // namespace
