/*
 * Sorts the error number of a failed opening into causes, looks up a device file's group, and
 * implements an in-memory serial line. The two ends of a pair share one mutex. A write at one end
 * appends to the input queue of the other and then calls that end's receive handler with the mutex
 * released, so the handler may read or write the ports itself.
 */
#include "platform/serialdevice.h"

#include <grp.h>
#include <sys/stat.h>

namespace tvx {

PortOpenFailure port_open_failure(int error_number)
{
    switch (error_number) {
    case 0:
        return PortOpenFailure::none;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortOpenFailure::missing;
    case EACCES:
    case EPERM:
        return PortOpenFailure::permission;
    // Where both names have the same value, a second case label would not compile, hence the
    // preprocessor test.
    case EBUSY:
#if EWOULDBLOCK != EBUSY
    case EWOULDBLOCK:
#endif
        return PortOpenFailure::in_use;
    default:
        return PortOpenFailure::other;
    }
}

QString device_group(const QString& path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    // getgrgid() returns storage that a later call may overwrite, so the name is copied into a
    // QString at once.
    const struct group* gr = ::getgrgid(st.st_gid);
    return gr && gr->gr_name ? QString::fromLocal8Bit(gr->gr_name) : QString();
}

bool MemoryPort::open(const QString& path, int baud, QString* error)
{
    std::lock_guard<std::mutex> g(*m_lock);
    // A set error stays: each opening fails until set_open_error() gets an empty message.
    if (!m_open_error.isEmpty()) {
        if (error)
            *error = m_open_error;
        m_last_open_errno = m_open_errno;
        return false;
    }
    m_last_open_errno = 0;
    m_open = true;
    m_hung_up = false;
    m_baud = baud;
    m_path = path;
    m_in.clear();
    return true;
}

int MemoryPort::open_error_number() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return m_last_open_errno;
}

void MemoryPort::close()
{
    std::lock_guard<std::mutex> g(*m_lock);
    m_open = false;
    m_in.clear();
}

bool MemoryPort::is_open() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return m_open;
}

bool MemoryPort::set_baud(int baud)
{
    std::lock_guard<std::mutex> g(*m_lock);
    m_baud = baud;
    return true;
}

int MemoryPort::baud() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return m_baud;
}

int MemoryPort::read_byte()
{
    std::lock_guard<std::mutex> g(*m_lock);
    if (m_in.empty() || m_hung_up)
        return -1;
    // Going through unsigned char keeps byte 0xFF at 255; as a signed char it would read as -1,
    // which means nothing is buffered.
    const unsigned char c = static_cast<unsigned char>(m_in.front());
    m_in.pop_front();
    return c;
}

int MemoryPort::bytes_available() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return static_cast<int>(m_in.size());
}

QByteArray MemoryPort::read_all()
{
    std::lock_guard<std::mutex> g(*m_lock);
    QByteArray out(static_cast<qsizetype>(m_in.size()), Qt::Uninitialized);
    std::copy(m_in.begin(), m_in.end(), out.begin());
    m_in.clear();
    return out;
}

qint64 MemoryPort::write(const QByteArray& data)
{
    MemoryPort* peer = nullptr;
    {
        std::lock_guard<std::mutex> g(*m_lock);
        if (!m_open || m_hung_up)
            return -1;
        peer = m_peer;
    }
    // deliver() locks the same non-recursive mutex, so calling it inside the block above would
    // deadlock. The full size is returned even when the peer is closed and drops the bytes.
    if (peer)
        peer->deliver(data);
    return data.size();
}

void MemoryPort::deliver(const QByteArray& data)
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> g(*m_lock);
        if (!m_open || m_hung_up)
            return;  // nobody listens: the bytes are lost on the line
        m_in.insert(m_in.end(), data.begin(), data.end());
        // The copy stays valid while another thread replaces the handler. It runs once for a whole
        // write, not once for each byte.
        handler = m_on_receive;
    }
    if (handler)
        handler();
}

bool MemoryPort::hung_up() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return m_open && m_hung_up;
}

bool MemoryPort::open_busy() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return !m_open_error.isEmpty();
}

void MemoryPort::hang_up()
{
    std::lock_guard<std::mutex> g(*m_lock);
    // m_open stays true, so is_open() still holds while hung_up() reports the cut and write()
    // returns -1.
    m_hung_up = true;
    m_in.clear();
}

void MemoryPort::purge()
{
    std::lock_guard<std::mutex> g(*m_lock);
    m_in.clear();
}

void MemoryPort::set_on_receive(std::function<void()> handler)
{
    std::lock_guard<std::mutex> g(*m_lock);
    m_on_receive = std::move(handler);
}

void MemoryPort::set_open_error(const QString& message, int error_number)
{
    std::lock_guard<std::mutex> g(*m_lock);
    m_open_error = message;
    m_open_errno = error_number;
}

QString MemoryPort::path() const
{
    std::lock_guard<std::mutex> g(*m_lock);
    return m_path;
}

MemoryPortPair::MemoryPortPair()
    : m_lock(std::make_shared<std::mutex>()),
      m_host(new MemoryPort(m_lock)),
      m_device(new MemoryPort(m_lock))
{
    // The raw peer pointers stay valid because the pair owns both ends.
    m_host->m_peer = m_device.get();
    m_device->m_peer = m_host.get();
}

bool MemoryPortPair::rates_match() const { return m_host->baud() == m_device->baud(); }

}  // namespace tvx
