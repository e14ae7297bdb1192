/*
 * Connects a PlainDrive to the master end of a pseudo-terminal whose slave end the program opens
 * like a serial port. Bytes read from the master pass through m_requests, which hands them to the
 * drive or answers through to_program(); the drive's own answers go straight to the master. No
 * thread or event loop is involved: everything moves inside step(), so the owner has to keep
 * calling it.
 */
#include "support/plaindriveline.h"

#include "support/testsupport.h"

#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace tvx::test {

void use_test_error_letter(PlainDrive& drive)
{
    const char* env = std::getenv("TVX_TEST_ERROR_LETTER");
    const QString text = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral("vary");
    if (text == QLatin1String("echo"))
        drive.set_error_letter(PlainDrive::Letter::echo);
    else if (text.size() == 1)
        drive.set_error_letter(PlainDrive::Letter::fixed, text[0]);
    else
        drive.set_error_letter(PlainDrive::Letter::vary);
}

// A failure returns early with m_slave still -1, so ok() is false and the drive has no line
// attached.
PlainDriveLine::PlainDriveLine(int power_on_baud)
    : m_drive(source_data_dir()),
      m_requests([this](const QByteArray& b) { m_drive.receive(b); }, [this](const QByteArray& b) { to_program(b); },
                 steady_ms())
{
    m_drive.set_start_baud(power_on_baud);
    m_drive.set_baud(power_on_baud);
    use_test_error_letter(m_drive);
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    char name[256] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return;
    m_path = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Held open so the terminal lives while the program closes and reopens it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct termios2 t {};
    ::ioctl(m_slave, TCGETS2, &t);
    // Raw mode: with echo on, the drive's answers would come back as requests, and CR translation
    // would alter the line ends. BOTHER takes the rate as a plain number.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CS8 | CSTOPB | CREAD | CLOCAL | BOTHER;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(power_on_baud);
    ::ioctl(m_slave, TCSETS2, &t);
    const int master = m_master;
    m_drive.attach(
        [master](const QByteArray& bytes) -> qint64 {
            const ssize_t n = ::write(master, bytes.constData(), static_cast<size_t>(bytes.size()));
            // A full terminal buffer counts as 0 bytes taken, not as a failure.
            if (n < 0)
                return errno == EAGAIN || errno == EINTR ? 0 : -1;
            return n;
        },
        [this] { return host_baud(); });
}

PlainDriveLine::~PlainDriveLine()
{
    // Detached first, so the drive cannot write to a closed descriptor.
    m_drive.detach();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void PlainDriveLine::set_time_scale(int factor)
{
    // Both clocks get the same factor, so delays keep their proportions: at 10, a 1500 ms restart
    // takes 150 ms of real time.
    m_drive.set_clock([factor] {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * factor;
    });
    m_requests.set_clock(steady_ms(factor));
}

void PlainDriveLine::step(int timeout_ms)
{
    struct pollfd p {m_master, POLLIN, 0};
    ::poll(&p, 1, timeout_ms);
    char buf[4096];
    // Reads until the non-blocking master is empty, so input beyond 4096 bytes is still taken in
    // this step.
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        m_requests.take(QByteArray(buf, static_cast<qsizetype>(n)));
    }
    // Before the drive's turn, so a line passed on here can be handled in the same step.
    m_requests.poll();
    m_drive.poll();
}

int PlainDriveLine::host_baud() const
{
    struct termios2 t {};
    // On Linux, asking the master returns the slave's settings, hence the rate the program chose
    // last.
    if (m_master < 0 || ::ioctl(m_master, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}

void PlainDriveLine::to_program(const QByteArray& bytes)
{
    // What the line says toward the program arrives only at the rate the program listens at.
    if (host_baud() == m_drive.baud())
        [[maybe_unused]] const ssize_t n = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace tvx::test
