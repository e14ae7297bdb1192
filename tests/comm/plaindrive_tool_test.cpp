// torvanex-plain-drive, the plain drive served on a pseudo-terminal by a program of its own:
// it prints the terminal's path, answers there with its knobs applied, and ends on a signal.
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tvx::test {
namespace {

QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/torvanex-plain-drive"); }

// The program's end of the line: raw, whole lines in and out.
class Terminal {
public:
    explicit Terminal(const QString& path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Terminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Sends a line and waits (far longer than the drive needs) for one answer line.
    QString ask(const QByteArray& line)
    {
        [[maybe_unused]] const ssize_t w = ::write(m_fd, (line + '\r').constData(), static_cast<size_t>(line.size() + 1));
        QElapsedTimer t;
        t.start();
        while (!m_in.contains('\r') && t.elapsed() < 10000) {
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                m_in.append(buf, static_cast<qsizetype>(n));
        }
        const qsizetype end = m_in.indexOf('\r');
        if (end < 0)
            return {};
        const QString answer = QString::fromLatin1(m_in.left(end));
        m_in.remove(0, end + 1);
        return answer;
    }

private:
    int m_fd = -1;
    QByteArray m_in;
};

TEST(PlainDriveTool, ServesTheDriveWithItsKnobsAndEndsOnASignal)
{
    ASSERT_TRUE(QFileInfo(tool()).isExecutable()) << tool().toStdString();
    QProcess p;
    p.start(tool(), {QStringLiteral("--refuse"), QStringLiteral("spdc_ctrl_gain:w:1"), QStringLiteral("--error-letter"),
                     QStringLiteral("#"), QStringLiteral("--boot-refusals"), QStringLiteral("1")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 20000)
        p.waitForReadyRead(100);
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << path.toStdString();
    {
        Terminal line(path);
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(line.ask("BOOT?"), QStringLiteral("ERROR!"));
        EXPECT_EQ(line.ask("BOOT?"), QStringLiteral("APPLICATION"));
        EXPECT_EQ(line.ask("ow:0201:00000005"), QStringLiteral("O#:00000008"));
        EXPECT_EQ(line.ask("ow:0201:00000005"), QStringLiteral("OK!"));
        EXPECT_EQ(line.ask("or:0201"), QStringLiteral("0201:00000005"));
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace
}  // namespace tvx::test
