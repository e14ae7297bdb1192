/*
 * Drives a Linux terminal device through raw system calls. Activate() is the single path for
 * opening and closing: the line-setting setters, open(), close() and the destructor go through it,
 * so a changed setting takes effect by a full reopen that discards unread and unsent bytes. Failed
 * calls leave their reason in errno, which fail() and HandleError() pick up. Once a handler is
 * set, a second thread waits on an epoll set holding the port and a wake-up eventfd, and hands
 * events to the creating thread through deliver(). Shared carries the descriptors and flags for
 * that.
 */
#include "comm/serial.h"

#include "core/msgdlg.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

// termios2 takes any rate (14400, 56000, ...); it cannot be mixed with <termios.h>.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tvx {

namespace {

// Only an exact match passes valid_baudrate(). None of the rates is zero, which SendString()
// relies on when it divides by the rate.
constexpr int rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

QString errno_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Tags of the event thread's epoll entries.
constexpr std::uint64_t tag_wake = 1;
constexpr std::uint64_t tag_port = 2;

}  // namespace

// Owned jointly by the component and by each call queued in deliver(), so a late call still finds
// valid descriptors and counters. The two plain descriptors are set before the thread starts; what
// changes afterwards is atomic.
struct TSerial::Shared {
    int wake_fd = -1;
    int epoll_fd = -1;
    std::atomic<bool> stop{false};
    std::atomic<int> port_fd{-1};
    std::atomic<bool> tx_pending{false};
    std::atomic<bool> want_modem{false};
    std::atomic<bool> msg_mode{false};
    // Counts queued calls that have finished, skipped ones included; deliver() waits for it to
    // rise.
    std::atomic<unsigned> delivered{0};

    ~Shared()
    {
        if (epoll_fd >= 0)
            ::close(epoll_fd);
        if (wake_fd >= 0)
            ::close(wake_fd);
    }
    void wake() const
    {
        // The eventfd counter keeps a wake-up that comes while the thread is busy, so its next
        // wait returns at once.
        if (wake_fd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
        }
    }
    void drain() const
    {
        std::uint64_t v = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &v, sizeof v);
    }
};

TSerial::TSerial() = default;

TSerial::~TSerial()
{
    // The event thread may be waiting in deliver() for a call that the creating thread cannot run
    // while it is in here. A cleared m_active or a set stop flag ends that wait, so join()
    // returns. The receiver goes last, after the thread that posts to it has ended.
    if (Active())
        Activate(false);
    if (m_thread.joinable()) {
        m_shared->stop = true;
        m_shared->wake();
        m_thread.join();
    }
    delete m_receiver;  // drops handler calls still queued for it
}

bool TSerial::valid_baudrate(int baud) { return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates); }

// ------------------------------------------------------------------ properties

void TSerial::SetPort(const QString& path)
{
    if (path == m_port)
        return;
    m_port = path;
    // Passing the present state reopens an open port with the new path and leaves a closed one
    // closed; the setters below use the same step.
    Activate(Active());
}

bool TSerial::SetBaudrate(int baud)
{
    if (baud == m_baudrate)
        return true;
    if (!valid_baudrate(baud)) {
        msg_dlg(QStringLiteral("Baudrate is not valid"), mt_error, mb_ok);
        return false;
    }
    m_baudrate = baud;
    Activate(Active());
    return true;
}

void TSerial::SetParity(eParity parity)
{
    if (parity == m_parity)
        return;
    m_parity = parity;
    Activate(Active());
}

void TSerial::SetDataBits(eDataBits bits)
{
    if (bits == m_databits)
        return;
    m_databits = bits;
    Activate(Active());
}

void TSerial::SetStopBits(eStopBits bits)
{
    if (bits == m_stopbits)
        return;
    m_stopbits = bits;
    Activate(Active());
}

void TSerial::SetRxQueueSize(quint16 size)
{
    m_rx_queue = size;
    Activate(Active());
}

void TSerial::SetTxQueueSize(quint16 size)
{
    m_tx_queue = size;
    Activate(Active());
}

void TSerial::SetFlowMode(eFlowControl mode)
{
    if (mode == m_flow)
        return;
    m_flow = mode;
    Activate(Active());
}

void TSerial::SetCheckParity(bool on)
{
    if (on == m_check_parity)
        return;
    m_check_parity = on;
    Activate(Active());
}

int TSerial::RxWaiting() const
{
    int n = 0;
    if (!Active() || ::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    // Bytes wait in two places, n in the driver and the rest of the last block in m_rx. After a
    // read of 20 bytes with one handed out, the second part counts 19.
    return n + (m_rx_len - m_rx_head);
}

int TSerial::TxWaiting() const
{
    int n = 0;
    if (!Active() || ::ioctl(m_fd, TIOCOUTQ, &n) != 0)
        return 0;
    return n;
}

// ------------------------------------------------------------------ events

void TSerial::SetOnRxData(TNotifyEvent handler)
{
    m_on_rx_data = std::move(handler);
    StartEvents();
}

void TSerial::SetOnTxEmpty(TNotifyEvent handler)
{
    m_on_tx_empty = std::move(handler);
    StartEvents();
}

void TSerial::SetOnMessage(TRxMessageEvent handler)
{
    m_on_message = std::move(handler);
    StartEvents();
}

void TSerial::SetOnError(TNotifyEvent handler)
{
    m_on_error = std::move(handler);
    StartEvents();
}

void TSerial::SetOnBreak(TNotifyEvent handler)
{
    m_on_break = std::move(handler);
    StartEvents();
}

void TSerial::SetOnRing(TNotifyEvent handler)
{
    m_on_ring = std::move(handler);
    StartEvents();
}

void TSerial::SetOnSignalChange(TSignalChangeEvent handler)
{
    m_on_signal_change = std::move(handler);
    StartEvents();
}

void TSerial::SetRxEventMode(eOpModes mode)
{
    m_rx_mode = mode;
    StartEvents();
}

bool TSerial::any_handler() const
{
    return m_on_rx_data || m_on_tx_empty || m_on_message || m_on_error || m_on_break || m_on_ring || m_on_signal_change;
}

// ------------------------------------------------------------------ open and close

void TSerial::SetActive(bool open) { Activate(open); }

bool TSerial::open(const QString& path, int baud, QString* error)
{
    // With the port closed first, SetBaudrate() only stores the rate; on an open port it would
    // already reopen with the new path.
    if (Active())
        Activate(false);
    m_port = path;
    m_open_errno = 0;
    if (!SetBaudrate(baud)) {
        m_open_errno = EINVAL;
        if (error)
            *error = QStringLiteral("Baudrate is not valid");
        return false;
    }
    Activate(true);
    if (!Active()) {
        m_open_errno = m_error_code;
        if (error)
            *error = m_error_text;
    }
    return Active();
}

void TSerial::close() { Activate(false); }

void TSerial::Activate(bool open)
{
    if (Active())
        close_port();
    if (!open)
        return;

    m_error_text.clear();
    m_hung_up = false;
    m_open_busy = false;
    const QByteArray path = m_port.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_open_busy = errno == EBUSY;
        fail(QStringLiteral("cannot open %1").arg(m_port));
        return;
    }
    // Exclusive: an advisory lock that every well-behaved program honours, and the
    // terminal's own exclusive mode against those that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // ::close() may change errno, which fail() reads, so the code is saved and put back. A
        // lock held elsewhere gives EWOULDBLOCK; turned into EBUSY it looks the same as an opening
        // refused by another program's exclusive mode, and open_busy() covers both.
        const int e = errno;
        ::close(fd);
        errno = e == EWOULDBLOCK ? EBUSY : e;
        m_open_busy = errno == EBUSY;
        fail(QStringLiteral("%1 is used by another program").arg(m_port));
        return;
    }
    // A regular file or another kind of device does not answer TCGETS2 and is turned away here,
    // before m_fd is set.
    struct termios2 probe {};
    if (::ioctl(fd, TCGETS2, &probe) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        fail(QStringLiteral("%1 is not a serial device").arg(m_port));
        return;
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
        refused(QStringLiteral("TIOCEXCL"));
    m_fd = fd;
    m_active = true;
    SetupState();
    m_rx_head = m_rx_len = 0;
    ::ioctl(m_fd, TCFLSH, TCIOFLUSH);  // nothing stale from before the opening
    SetSignal(1, true);
    SetSignal(0, true);
    if (m_shared) {
        struct epoll_event ev {};
        // Edge-triggered, because in normal mode the thread does not read the bytes itself: a
        // level-triggered entry would fire again and again while unread bytes lie in the driver.
        ev.events = EPOLLIN | EPOLLET;
        ev.data.u64 = tag_port;
        ::epoll_ctl(m_shared->epoll_fd, EPOLL_CTL_ADD, m_fd, &ev);
        m_shared->port_fd = m_fd;
        m_shared->wake();
    }
}

void TSerial::close_port()
{
    m_rx_head = m_rx_len = 0;
    ::ioctl(m_fd, TCFLSH, TCIOFLUSH);
    SetSignal(1, false);
    SetSignal(0, false);
    // The flag goes down only after both SetSignal() calls, which refuse on an inactive port. From
    // here on a deliver() in progress gives up its wait, and the wake-up below makes it notice at
    // once.
    m_active = false;
    m_closing = true;
    if (m_shared) {
        ::epoll_ctl(m_shared->epoll_fd, EPOLL_CTL_DEL, m_fd, nullptr);
        m_shared->port_fd = -1;
        m_shared->tx_pending = false;
        m_shared->wake();
    }
    // The terminal keeps its exclusive mode while anyone holds it open (a pseudo-terminal's
    // server does), so hand it back.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);  // also drops the lock
    m_fd = -1;
    m_closing = false;
}

bool TSerial::SetupState()
{
    struct termios2 t {};
    if (::ioctl(m_fd, TCGETS2, &t) != 0) {
        fail(QStringLiteral("cannot read the line settings of %1").arg(m_port));
        return false;
    }
    // With these three flag words cleared the driver does no translation, echo, line editing or
    // signal characters; otherwise a received CR could turn into LF.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER makes the driver take the rate from the numeric c_ispeed and c_ospeed below instead
    // of a fixed code, which is how 14400 gets through. CLOCAL ignores the carrier line, CREAD
    // turns the receiver on.
    t.c_cflag = CREAD | CLOCAL | BOTHER;
    t.c_cflag |= m_databits == d8bit ? CS8 : CS7;
    if (m_stopbits == st2bit)
        t.c_cflag |= CSTOPB;
    switch (m_parity) {
    case paNone:
        break;
    case PaOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case paEven:
        t.c_cflag |= PARENB;
        break;
    // CMSPAR turns odd parity into a constant 1 bit (mark) and even parity into a constant 0 bit
    // (space).
    case paMark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case paSpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // With neither IGNPAR nor PARMRK set, a byte with a parity error is then read as 0 and keeps
    // its place in the stream.
    if (m_check_parity && m_parity != paNone)
        t.c_iflag |= INPCK;
    switch (m_flow) {
    case fcNone:
        break;
    case fcRTS_CTS:
        t.c_cflag |= CRTSCTS;
        break;
    case fcDTR_DSR:
        refused(QStringLiteral("DTR/DSR handshake"));  // the terminal layer has none
        break;
    case fcXON_XOF:
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
        break;
    }
    // Reads return at once with what is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = static_cast<speed_t>(m_baudrate);
    t.c_ospeed = static_cast<speed_t>(m_baudrate);
    bool ok = true;
    if (::ioctl(m_fd, TCSETS2, &t) != 0) {
        fail(QStringLiteral("cannot apply the line settings of %1").arg(m_port));
        ok = false;
    }
    // Without it an FTDI adapter holds bytes back for up to 16 ms.
    struct serial_struct ss {};
    if (::ioctl(m_fd, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(m_fd, TIOCSSERIAL, &ss) != 0)
            refused(QStringLiteral("low latency"));
    } else {
        refused(QStringLiteral("low latency"));
    }
    return ok;
}

// ------------------------------------------------------------------ transfer

void TSerial::SendString(const QByteArray& text)
{
    if (!Active()) {
        errno = EBADF;
        HandleError();
        return;
    }
    // As long as the text needs at the line rate, but at least 500 ms.
    const int wait_ms = std::max<int>(500, static_cast<int>(text.size()) * (20000 / m_baudrate));
    // One waiting budget serves the whole text, and progress does not reset it. At 9600 baud 20000
    // / 9600 gives 2 ms a byte, so 300 bytes may wait 600 ms, while up to 250 bytes get the
    // minimum of 500 ms.
    qint64 done = 0;
    int waited = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN only says that the driver's buffer is full and EINTR that a signal came; both go
        // on to the wait below. After another error, earlier bytes may already be on their way.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            HandleError();
            return;
        }
        if (waited >= wait_ms) {
            errno = ETIMEDOUT;
            HandleError();
            return;
        }
        struct pollfd p {m_fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
        waited += 10;
    }
    if (m_shared) {
        // The flag comes before the wake-up: the thread may sleep without a time limit and must
        // find the flag set when it works out its next timeout.
        m_shared->tx_pending = true;
        m_shared->wake();
    }
}

qint64 TSerial::write(const QByteArray& data)
{
    if (!Active())
        return -1;
    // SendString() reports failure only through m_error_code, so it is zeroed to make a new
    // failure visible. After a good write the older code comes back for ErrorCode().
    const int before = m_error_code;
    m_error_code = 0;
    SendString(data);
    const bool failed = m_error_code != 0;
    if (!failed)
        m_error_code = before;
    return failed ? -1 : data.size();
}

int TSerial::ReadChar(unsigned char& byte)
{
    if (m_rx_head < m_rx_len) {
        byte = m_rx[m_rx_head++];
        return 1;
    }
    if (!Active() || m_hung_up)
        return 0;
    const ssize_t n = ::read(m_fd, m_rx, sizeof m_rx);
    if (n > 0) {
        m_rx_len = static_cast<int>(n);
        m_rx_head = 1;
        byte = m_rx[0];
        return 1;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // These codes mean that the device is gone, such as an unplugged adapter. With the flag
        // set, later calls return before ::read(), so the error is reported once; the next opening
        // clears it.
        if (errno == EIO || errno == ENXIO || errno == ENODEV)
            m_hung_up = true;
        HandleError();
        return 0;
    }
    if (n == 0) {
        // Raw reads return 0 both when nothing has arrived and at end of file; only the
        // hang-up flag of the terminal tells them apart. Asked now and then, not on every
        // empty read: the poll passes read an empty port many times a second.
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_next_hangup_check) {
            m_next_hangup_check = now + std::chrono::milliseconds(hangup_check_ms);
            struct pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                m_hung_up = true;
        }
    }
    return 0;
}

int TSerial::read_byte()
{
    unsigned char c = 0;
    return ReadChar(c) == 1 ? c : -1;
}

void TSerial::purge()
{
    m_rx_head = m_rx_len = 0;
    if (Active())
        ::ioctl(m_fd, TCFLSH, TCIOFLUSH);
}

bool TSerial::SetSignal(int signal, bool on)
{
    if (!Active() || (signal != 0 && signal != 1))
        return false;
    int bits = signal == 0 ? TIOCM_RTS : TIOCM_DTR;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        // A pseudo-terminal has no modem lines; nothing depends on them.
        refused(QStringLiteral("%1 %2").arg(signal == 0 ? QStringLiteral("RTS") : QStringLiteral("DTR"),
                                            on ? QStringLiteral("on") : QStringLiteral("off")));
        return false;
    }
    return true;
}

void TSerial::ClearError()
{
    // The driver keeps no sticky line error here; the queue counts are read on demand.
}

void TSerial::fail(const QString& what)
{
    const int code = errno;
    m_error_text = what + QStringLiteral(": ") + errno_text(code);
    HandleError();
}

void TSerial::refused(const QString& what)
{
    m_refused << what + QStringLiteral(": ") + errno_text(errno);
    if (m_refused.size() > 100)
        m_refused.removeFirst();
}

void TSerial::HandleError()
{
    // errno must still be that of the failed call; where no system call failed, the caller sets it
    // first, as SendString() does with EBADF and ETIMEDOUT.
    m_error_code = errno;
    switch (m_notify) {
    case neDialog:
        ShowError(m_error_code);
        break;
    case neEvent:
        if (m_on_error)
            m_on_error();
        break;
    case neNone:
        break;
    }
}

void TSerial::ShowError(int code) { msg_dlg(errno_text(code), mt_error, mb_ok); }

// ------------------------------------------------------------------ event thread

void TSerial::StartEvents()
{
    // Once started, the thread runs until the component is destroyed, even if the handlers are
    // taken away again; later changes only refresh its flags.
    if (m_thread.joinable()) {
        m_shared->want_modem = m_on_signal_change || m_on_break || m_on_ring;
        // Message mode counts only with m_on_message set; until then received data goes to
        // m_on_rx_data.
        m_shared->msg_mode = m_rx_mode == rxMessage && m_on_message;
        return;
    }
    if (!any_handler())
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_shared->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u64 = tag_wake;
    ::epoll_ctl(m_shared->epoll_fd, EPOLL_CTL_ADD, m_shared->wake_fd, &ev);
    m_shared->want_modem = m_on_signal_change || m_on_break || m_on_ring;
    m_shared->msg_mode = m_rx_mode == rxMessage && m_on_message;
    // The object belongs to the thread that creates it here, and queued calls run in that thread's
    // event loop, so they wait as long as no loop runs there.
    if (!m_receiver)
        m_receiver = new QObject;
    if (Active()) {
        struct epoll_event pev {};
        pev.events = EPOLLIN | EPOLLET;
        pev.data.u64 = tag_port;
        ::epoll_ctl(m_shared->epoll_fd, EPOLL_CTL_ADD, m_fd, &pev);
        m_shared->port_fd = m_fd;
    }
    m_thread = std::thread([this] { event_loop(); });
}

// Runs `call` on the creating thread and waits until it has run, or until the port closes.
bool TSerial::deliver(std::function<void()> call)
{
    std::shared_ptr<Shared> shared = m_shared;
    const unsigned target = shared->delivered.load() + 1;
    QMetaObject::invokeMethod(
        m_receiver,
        [shared, call = std::move(call)] {
            // Checked when the call runs, not when it is queued: after stop the component may be
            // going away, and the call uses it.
            if (!shared->stop)
                call();
            shared->delivered++;
            shared->wake();
        },
        Qt::QueuedConnection);
    // Waiting keeps the events in order and stops the thread from queuing more while a handler is
    // busy. The poll ends at a wake-up or after 100 ms, and the conditions are then looked at
    // again.
    while (shared->delivered.load() < target) {
        if (shared->stop || m_closing || !m_active)
            return false;
        struct pollfd p {shared->wake_fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        // This may take a wake-up meant for event_loop(); nothing is lost, as the loop reads the
        // flags afresh on its next pass.
        if (p.revents & POLLIN)
            shared->drain();
    }
    return true;
}

void TSerial::event_loop()
{
    Shared& s = *m_shared;
    // -1 means no reading yet: the first pass only records the lines, so the state found at the
    // start raises no event.
    int last_modem = -1;
    struct serial_icounter_struct last_count {};
    bool have_count = false;
    while (!s.stop) {
        const int fd = s.port_fd.load();
        int timeout = -1;
        if (fd >= 0 && s.want_modem)
            timeout = 50;  // modem lines change without a readable event
        // The epoll entry reports input only, so an emptied output queue has to be found by
        // asking. With modem polling (50) or without (1000) the result is 5 ms.
        if (fd >= 0 && s.tx_pending)
            timeout = std::max(1, std::min(timeout < 0 ? 1000 : timeout, 5));
        struct epoll_event ev[4];
        const int n = ::epoll_wait(s.epoll_fd, ev, 4, timeout);
        if (s.stop)
            break;
        bool rx = false;
        for (int i = 0; i < n; ++i) {
            if (ev[i].data.u64 == tag_wake)
                s.drain();
            else
                rx = true;
        }
        if (m_closing || !m_active || s.port_fd.load() < 0)
            continue;
        const int port = s.port_fd.load();

        if (s.want_modem) {
            int bits = 0;
            if (::ioctl(port, TIOCMGET, &bits) == 0) {
                const struct {
                    int bit;
                    eModemInSignal signal;
                } lines[] = {{TIOCM_CTS, msCTS}, {TIOCM_DSR, msDSR}, {TIOCM_CD, msRLSD}};
                for (const auto& l : lines) {
                    // XOR leaves the lines that changed: CTS before, and CTS with DSR now, leaves
                    // DSR alone and gives one call with msDSR and true.
                    if (last_modem >= 0 && ((last_modem ^ bits) & l.bit)) {
                        const bool state = (bits & l.bit) != 0;
                        const eModemInSignal sig = l.signal;
                        deliver([this, sig, state] {
                            if (m_on_signal_change)
                                m_on_signal_change(sig, state);
                        });
                    }
                }
                last_modem = bits;
            }
        }
        if (s.tx_pending) {
            int queued = 0;
            if (::ioctl(port, TIOCOUTQ, &queued) == 0 && queued == 0) {
                // Cleared before the handler runs, so a SendString() made in it arms the event
                // again. Several texts sent before the queue runs empty give one event.
                s.tx_pending = false;
                deliver([this] {
                    if (m_on_tx_empty)
                        m_on_tx_empty();
                });
            }
        }
        // Break and ring show as a difference between the driver's running counters and those of
        // the last pass, so a pulse that ends between two passes still counts. Several within one
        // interval give one call.
        if (s.want_modem) {
            struct serial_icounter_struct count {};
            if (::ioctl(port, TIOCGICOUNT, &count) == 0) {
                if (have_count && count.brk != last_count.brk)
                    deliver([this] {
                        if (m_on_break)
                            m_on_break();
                    });
                if (have_count && count.rng != last_count.rng)
                    deliver([this] {
                        if (m_on_ring)
                            m_on_ring();
                    });
                last_count = count;
                have_count = true;
            }
        }
        if (rx) {
            if (s.msg_mode) {
                unsigned char c = 0;
                // Edge-triggered input is not announced again, so everything waiting is read here;
                // bytes taken this way do not reach ReadChar().
                while (::read(port, &c, 1) == 1)
                    assemble(c);
            } else {
                deliver([this] {
                    if (m_on_rx_data)
                        m_on_rx_data();
                });
            }
        }
    }
}

// Message assembly of the rxMessage mode (event thread only).
void TSerial::assemble(unsigned char byte)
{
    const char c = static_cast<char>(byte);
    auto complete = [this] {
        // State 3 treats bytes as state 0 does: all but a start character are dropped. The copy
        // stays intact when the next start character overwrites m_msg.
        m_msg_state = 3;
        const QByteArray message = m_msg;
        deliver([this, message] {
            if (m_on_message)
                m_on_message(message);
        });
    };
    // Trailer bytes are taken before the start and end tests, so one that equals either character
    // is kept as data. With the defaults 0x02 and 0x03 and an append count of 1, the bytes 02 41
    // 03 5A set state 1, add 41, set state 2 and complete a four-byte message. A start character
    // inside a message drops what was collected and begins anew.
    if (m_msg_state == 2) {
        m_msg.append(c);
        if (--m_msg_countdown <= 0)
            complete();
    } else if (c == m_msg_start) {
        m_msg_state = 1;
        m_msg = QByteArray(1, c);
    } else if (c == m_msg_end) {
        if (m_msg_state != 1)
            return;
        m_msg.append(c);
        m_msg_state = 2;
        if (m_msg_append == 0)
            complete();
        else
            m_msg_countdown = m_msg_append;
    } else if (m_msg_state == 1) {
        m_msg.append(c);
    }
}

}  // namespace tvx
