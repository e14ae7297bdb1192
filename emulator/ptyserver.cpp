#include "emulator/ptyserver.h"

#include <QFile>
#include <QFileInfo>

#include <asm/termbits.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace tvx::emu {

namespace {

QString errno_text() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

PtyServer::PtyServer(DriveEmulator& emulator) : m_emu(emulator) {}

PtyServer::~PtyServer()
{
    m_emu.detach();
    remove_link();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool PtyServer::start(QString* error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pseudo-terminal: ") + errno_text();
        return false;
    }
    char name[256] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        if (error)
            *error = QStringLiteral("cannot name the pseudo-terminal: ") + errno_text();
        return false;
    }
    m_path = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(m_path, errno_text());
        return false;
    }
    // Raw from the start: no echo of the program's lines, no CR/LF translation.
    struct termios2 t {};
    ::ioctl(m_slave, TCGETS2, &t);
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CS8 | CSTOPB | CREAD | CLOCAL | BOTHER;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(m_emu.baud());
    ::ioctl(m_slave, TCSETS2, &t);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    const int master = m_master;
    m_emu.attach(
        [this, master](const QByteArray& bytes) -> qint64 {
            const ssize_t n = ::write(master, bytes.constData(), static_cast<size_t>(bytes.size()));
            if (n < 0)
                return errno == EAGAIN || errno == EINTR ? 0 : -1;
            m_sent_at_us = m_emu.now_us();
            m_answered_at_us = m_sent_at_us;
            return n;
        },
        [this] { return host_baud(); });
    return true;
}

int PtyServer::host_baud() const
{
    // On the master side the terminal settings are those of the program's end.
    struct termios2 t {};
    if (m_master < 0 || ::ioctl(m_master, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}

bool PtyServer::make_link(const QString& link, QString* error)
{
    const QFileInfo info(link);
    if (info.exists() && !info.isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a link; left alone").arg(link);
        return false;
    }
    // Made beside and renamed over, so the link is never missing while it is replaced.
    const QString temp = link + QStringLiteral(".new");
    QFile::remove(temp);
    if (::symlink(m_path.toLocal8Bit().constData(), temp.toLocal8Bit().constData()) != 0 ||
        ::rename(temp.toLocal8Bit().constData(), link.toLocal8Bit().constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot make the link %1: %2").arg(link, errno_text());
        QFile::remove(temp);
        return false;
    }
    m_link = link;
    return true;
}

void PtyServer::remove_link()
{
    if (m_link.isEmpty())
        return;
    // Only our own link: another server may have taken the name meanwhile.
    if (QFileInfo(m_link).isSymLink() && QFile::symLinkTarget(m_link) == m_path)
        QFile::remove(m_link);
    m_link.clear();
}

void PtyServer::step(int timeout_ms)
{
    if (m_master < 0)
        return;
    const bool paced = m_emu.pacing();
    if (paced) {
        // A paced character goes out on time: the kernel's default slack would add 50 us to
        // every sleep. Set once for the thread that serves.
        thread_local bool slack_set = false;
        if (!slack_set) {
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
            slack_set = true;
        }
    }
    qint64 wait_us = static_cast<qint64>(timeout_ms) * 1000;
    const qint64 due = m_emu.next_due_us();
    const qint64 until_due = due >= 0 ? std::max<qint64>(0, due - m_emu.now_us()) : -1;
    if (until_due >= 0)
        wait_us = std::min(wait_us, until_due);
    if (paced && until_due >= 0 && until_due <= spin_us && wait_us >= until_due) {
        // A wake-up from a sleep comes tens of microseconds late, a good part of a character at
        // high rates: the last stretch before an answer is due is waited out awake.
        while (m_emu.now_us() < due)
            std::this_thread::yield();
        m_emu.poll();  // what is due goes out now, before anything else is looked at
        wait_us = 0;
    } else if (paced && until_due > spin_us && wait_us == until_due) {
        wait_us -= spin_us;  // wake early; the rest is waited out awake in the next step
    }
    if (paced && wait_us > 0 && m_sent_at_us >= 0) {
        // Right after an answer the program's next request is near: it is waited for awake
        // for a while, so its arrival is seen when the terminal delivers it. The time listened
        // is part of the wait, not added to it: what is due comes on time.
        const qint64 wake_at = m_emu.now_us() + wait_us;
        const qint64 listen_end = std::min(m_sent_at_us + listen_us, wake_at);
        m_sent_at_us = -1;
        struct pollfd q {m_master, POLLIN, 0};
        while (m_emu.now_us() < listen_end && ::poll(&q, 1, 0) == 0)
            std::this_thread::yield();
        wait_us = (q.revents & POLLIN) ? 0 : std::max<qint64>(0, wake_at - m_emu.now_us());
    }
    struct pollfd p[2] = {{m_master, static_cast<short>(POLLIN | (m_emu.output_blocked() ? POLLOUT : 0)), 0},
                          {m_wake, POLLIN, 0}};
    const struct timespec ts {static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
    ::ppoll(p, 2, &ts, nullptr);
    if (p[1].revents & POLLIN) {
        std::uint64_t v = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wake, &v, sizeof v);
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        if (m_answered_at_us >= 0) {
            if (m_turnarounds.size() < max_turnarounds)
                m_turnarounds.push_back(m_emu.now_us() - m_answered_at_us);
            m_answered_at_us = -1;
        }
        m_emu.receive(QByteArray(buf, static_cast<qsizetype>(n)));
    }
    m_emu.poll();
}

void PtyServer::serve()
{
    while (!m_stop)
        step(1000);
}

void PtyServer::stop()
{
    m_stop = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);  // async-signal-safe
    }
}

}  // namespace tvx::emu
