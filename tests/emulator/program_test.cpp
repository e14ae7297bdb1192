// The torvanex-drive-emulator program as a child process: path on its output, the link,
// a conversation through the serial port component, and a clean end.
#include "comm/serial.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace {

// TVX_BIN_DIR is a string literal from the build, joined with the name at compile time.
QString program() { return QStringLiteral(TVX_BIN_DIR "/torvanex-drive-emulator"); }

// Sends a line and collects the answer up to its carriage return. It stops at the first one, so a
// further answer stays in the line for the next call. After 3 seconds it returns what has arrived,
// possibly nothing, and the caller's comparison then fails instead of hanging.
QByteArray exchange(tvx::TSerial& port, const QByteArray& line)
{
    port.SendString(line + '\r');
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (!answer.endsWith('\r') && t.elapsed() < 3000) {
        unsigned char c = 0;
        // ReadChar() gives 1 when a character was read; otherwise the loop sleeps for a
        // millisecond to avoid spinning.
        if (port.ReadChar(c) == 1)
            answer.append(static_cast<char>(c));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer;
}

// Unlike the tests on the emulator class, this one runs in real time against a separate process,
// so each wait has a limit.
TEST(EmulatorProgram, ServesAPseudoTerminalBehindItsLink)
{
    ASSERT_TRUE(QFileInfo::exists(program())) << program().toStdString();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKVL2"));
    QProcess emu;
    emu.start(program(), {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("19200"),
                          QStringLiteral("--data-dir"), tvx::test::source_data_dir()});
    ASSERT_TRUE(emu.waitForStarted(5000));
    // The path on the output is also the sign that the program is ready; the port is opened only
    // after it.
    ASSERT_TRUE(emu.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(emu.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/pts/"))) << path.toStdString();
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);

    tvx::TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    port.SetDataBits(tvx::d8bit);
    port.SetStopBits(tvx::st2bit);
    QString error;
    // Opened through the link and not through the path, so the link is proved to lead to a working
    // terminal.
    ASSERT_TRUE(port.open(link, 19200, &error)) << error.toStdString();
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("APPLICATION\r"));
    EXPECT_EQ(exchange(port, "ow:0500:00000007"), QByteArray("OK!\r"));
    EXPECT_EQ(exchange(port, "or:0500"), QByteArray("0500:00000007\r"));
    port.close();

    // terminate() sends SIGTERM. A normal exit with code 0 shows that the program handles the
    // signal and ends by itself, which is also what lets it remove its link.
    emu.terminate();
    ASSERT_TRUE(emu.waitForFinished(5000));
    EXPECT_EQ(emu.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(emu.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());  // its own link is gone
}

TEST(EmulatorProgram, KeepsItsLineWhileTheProgramReopensThePortAcrossARestart)
{
    // As the program does after Save & Reset: the port is closed while the drive restarts,
    // and opened again at the drive's power-on rate; the drive comes back with what it saved.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKVL2"));
    QProcess emu;
    emu.start(program(), {QStringLiteral("--link"), link, QStringLiteral("--data-dir"), tvx::test::source_data_dir()});
    ASSERT_TRUE(emu.waitForStarted(5000));
    ASSERT_TRUE(emu.waitForReadyRead(5000));
    emu.readLine();

    tvx::TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    port.SetDataBits(tvx::d8bit);
    port.SetStopBits(tvx::st2bit);
    QString error;
    ASSERT_TRUE(port.open(link, 9600, &error)) << error.toStdString();
    // The answer to the rate change still comes at the old rate; only after it is the port
    // reopened at 19200.
    EXPECT_EQ(exchange(port, "BAUD19200"), QByteArray("OK!\r"));
    port.close();
    ASSERT_TRUE(port.open(link, 19200, &error)) << error.toStdString();
    // Two different values around SAVE! tell the saved state from the last one: after the restart
    // 00030000 must be back, not 00050000.
    EXPECT_EQ(exchange(port, "ow:0201:00030000"), QByteArray("OK!\r"));
    EXPECT_EQ(exchange(port, "SAVE!"), QByteArray("DONE\r"));
    EXPECT_EQ(exchange(port, "ow:0201:00050000"), QByteArray("OK!\r"));  // not saved
    // Sent without waiting for an answer, since the drive goes into its restart.
    port.SendString("RESET!\r");
    // Closing drops what the line has not carried yet; the program waits the restart time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port.close();

    ASSERT_TRUE(port.open(link, 9600, &error)) << error.toStdString();
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    // The drive may be silent while it restarts, so the question is repeated. Each try takes up to
    // 3 seconds, and one begun just before the limit can carry the loop to about 18.
    while (answer != "APPLICATION\r" && t.elapsed() < 15000)
        answer = exchange(port, "BOOT?");
    EXPECT_EQ(answer, QByteArray("APPLICATION\r"));
    EXPECT_EQ(exchange(port, "or:0201"), QByteArray("0201:00030000\r"));
    port.close();
    emu.terminate();
    ASSERT_TRUE(emu.waitForFinished(5000));
}

// Both knobs on the command line have the count 1, so each spoils one answer and is then used up.
// The later knobs come over the standard input of the same running process, and they change state
// that carries over from one step to the next, so the order of the steps matters.
TEST(EmulatorProgram, TakesFaultKnobsOnItsCommandLineAndWhileItRuns)
{
    QProcess emu;
    emu.start(program(), {QStringLiteral("--data-dir"), tvx::test::source_data_dir(), QStringLiteral("--fault"),
                          QStringLiteral("garbage:1"), QStringLiteral("--error"), QStringLiteral("srvc_device_type=40000:1")});
    ASSERT_TRUE(emu.waitForStarted(5000));
    ASSERT_TRUE(emu.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(emu.readLine()).trimmed();
    tvx::TSerial port;
    port.SetNotifyErrors(tvx::neNone);
    port.SetDataBits(tvx::d8bit);
    port.SetStopBits(tvx::st2bit);
    QString error;
    ASSERT_TRUE(port.open(path, 9600, &error)) << error.toStdString();
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("#?*~%&+\r"));  // from the command line
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("APPLICATION\r"));
    EXPECT_EQ(exchange(port, "or:0A01"), QByteArray("Or:00040000\r"));  // srvc_device_type refused once
    // Only the address is compared, as the value comes from the shipped catalogue.
    const QByteArray type = exchange(port, "or:0A01");
    EXPECT_TRUE(type.startsWith("0A01:")) << type.toStdString();

    // Knobs changed on the standard input, each one acknowledged.
    auto knob = [&emu](const char* line) {
        // Returns only when the acknowledgement has arrived, so the knob is in force before the
        // next exchange on the port.
        emu.write(QByteArray(line) + '\n');
        emu.waitForBytesWritten(2000);
        QElapsedTimer t;
        t.start();
        // Output may arrive in pieces, so the loop waits for a complete line and not just for any
        // data.
        while (!emu.canReadLine() && t.elapsed() < 5000)
            emu.waitForReadyRead(100);
        return QString::fromLocal8Bit(emu.readLine()).trimmed();
    };
    // With "every" and the count 2 the first answer passes and the second is hit.
    EXPECT_EQ(knob("every bit-flip:2"), QStringLiteral("ok"));
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("APPLICATION\r"));
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("APPLICATIO^\r"));  // N 0x4E, bit 4 flipped
    // Needed before the next step, or the bit flip would go on spoiling every second answer.
    EXPECT_EQ(knob("clear"), QStringLiteral("ok"));
    EXPECT_EQ(exchange(port, "BOOT?"), QByteArray("APPLICATION\r"));
    EXPECT_EQ(knob("fault stale-duplicate"), QStringLiteral("ok"));
    // exchange() returns at the first carriage return and leaves the second copy in the line,
    // where the next call finds it.
    EXPECT_EQ(exchange(port, "ow:0500:00000007"), QByteArray("OK!\r"));
    EXPECT_EQ(exchange(port, ""), QByteArray("OK!\r"));  // the stale copy (an empty line gets no answer)
    // The error answer's free second character: fixed, then back to the request's letter.
    EXPECT_EQ(knob("error-letter ?"), QStringLiteral("ok"));
    // No object has the address 7FFF, so the request gives the same error each time and only the
    // second character varies.
    EXPECT_EQ(exchange(port, "on:7FFF"), QByteArray("O?:00040000\r"));
    EXPECT_EQ(knob("error-letter :"), QStringLiteral("ok"));
    EXPECT_EQ(exchange(port, "on:7FFF"), QByteArray("O::00040000\r"));
    // The second blank of the command is the letter itself; trimming is applied to the
    // acknowledgement only.
    EXPECT_EQ(knob("error-letter  "), QStringLiteral("ok"));  // the letter is a blank
    EXPECT_EQ(exchange(port, "on:7FFF"), QByteArray("O :00040000\r"));
    EXPECT_EQ(knob("error-letter echo"), QStringLiteral("ok"));
    EXPECT_EQ(exchange(port, "on:7FFF"), QByteArray("On:00040000\r"));
    // Neither a single character nor "echo", so it is refused. Only the start of an error text is
    // compared, which leaves its wording free.
    EXPECT_TRUE(knob("error-letter often").startsWith(QStringLiteral("error: error-letter")));
    EXPECT_TRUE(knob("fault gremlins").startsWith(QStringLiteral("error: unknown fault")));
    EXPECT_TRUE(knob("error no_such_object=40000").startsWith(QStringLiteral("error: no object")));
    // An error answer for some kinds of request only: reads refused for good, writes taken.
    EXPECT_EQ(knob("error srvc_device_type=8:-1:r"), QStringLiteral("ok"));
    // The count -1 means no end, so the read is refused a second time as well; "r" covers reads of
    // the value, and the limit request below is still answered.
    EXPECT_TRUE(exchange(port, "or:0A01").endsWith(":00000008\r"));
    EXPECT_TRUE(exchange(port, "or:0A01").endsWith(":00000008\r"));
    EXPECT_TRUE(exchange(port, "on:0A01").startsWith("0A01:"));
    EXPECT_EQ(knob("noerror srvc_device_type"), QStringLiteral("ok"));
    EXPECT_TRUE(knob("error srvc_device_type=8:1:q").startsWith(QStringLiteral("error: bad kinds")));
    EXPECT_TRUE(knob("help").startsWith(QStringLiteral("Line faults")));
    port.close();
    emu.terminate();
    // None of the refused knobs has ended the program or changed its exit code.
    ASSERT_TRUE(emu.waitForFinished(5000));
    EXPECT_EQ(emu.exitCode(), 0);

    QProcess help;
    help.start(program(), {QStringLiteral("--help")});
    // No terminate() here: the program prints its help and ends by itself.
    ASSERT_TRUE(help.waitForFinished(5000));
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char* word : {"--fault", "--every", "--delay", "--error", "--error-letter", "standard input",
                             "stale-duplicate", "late"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;

    // A wrong fault on the command line ends the program, whereas over the standard input it only
    // gives an error line.
    QProcess bad;
    bad.start(program(), {QStringLiteral("--fault"), QStringLiteral("gremlins")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(bad.readAllStandardError()).contains(QStringLiteral("unknown fault")));
}

// The program may replace or remove only a link. With an ordinary file in that place it must give
// up before it starts to serve.
TEST(EmulatorProgram, LeavesAnyOtherFileAtTheLinkAlone)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("taken"));
    tvx::test::write_file(link, "keep me");
    QProcess emu;
    emu.start(program(), {QStringLiteral("--link"), link});
    // The program ends without being told to, so a missing refusal would show here as a timeout.
    ASSERT_TRUE(emu.waitForFinished(5000));
    EXPECT_NE(emu.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(emu.readAllStandardError()).contains(QStringLiteral("not a link")));
    EXPECT_EQ(tvx::test::read_file(link), QByteArray("keep me"));
}

}  // namespace
