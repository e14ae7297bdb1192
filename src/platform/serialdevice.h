#pragma once
// The byte-level seam under the serial-port component: a real port (termios) or one end
// of an in-memory pair that the drive emulator holds the other end of.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tvx {

// Why a port did not open, told apart so that the user learns what to do about it.
enum class PortOpenFailure { none, missing, permission, in_use, other };
// The case of a system error number of a failed opening (0: none).
PortOpenFailure port_open_failure(int error_number);
// The group that owns the device file (who may use it); empty when unknown.
QString device_group(const QString& path);

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Opens the device at the given rate. On failure returns false and sets *error.
    virtual bool open(const QString& path, int baud, QString* error) = 0;
    // The system error number of the last failed opening; 0 after a good one.
    virtual int open_error_number() const { return 0; }
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual bool set_baud(int baud) = 0;
    virtual int baud() const = 0;
    // One received byte (0..255), or -1 when none is buffered.
    virtual int read_byte() = 0;
    virtual int bytes_available() const = 0;
    // Returns the number of bytes accepted, or -1 on error.
    virtual qint64 write(const QByteArray& data) = 0;
    // Drops whatever is buffered in both directions.
    virtual void purge() = 0;
    // File descriptor to wait on for incoming bytes, or -1 when there is none.
    virtual int wait_handle() const { return -1; }
    // The open device reported end of file: its other end is gone (an adapter pulled, the
    // peer of a pseudo-terminal closed). Nothing will arrive any more.
    virtual bool hung_up() const { return false; }
    // The last opening failed because another program holds the device (not because it is
    // missing).
    virtual bool open_busy() const { return false; }
};

class MemoryPortPair;

// One end of an in-memory line. Thread-safe: the peer may sit in another thread.
class MemoryPort final : public SerialDevice {
public:
    bool open(const QString& path, int baud, QString* error) override;
    int open_error_number() const override;
    void close() override;
    bool is_open() const override;
    bool set_baud(int baud) override;
    int baud() const override;
    int read_byte() override;
    int bytes_available() const override;
    qint64 write(const QByteArray& data) override;
    void purge() override;
    bool hung_up() const override;
    bool open_busy() const override;

    // The line is cut: this end reads end of file until it is opened again (tests).
    void hang_up();
    // Takes everything buffered at once (for the emulator side).
    QByteArray read_all();
    // Called (outside the lock) after bytes arrived at this end.
    void set_on_receive(std::function<void()> handler);
    // When set, opening fails with this message and system error number (by default a port
    // held by another program).
    void set_open_error(const QString& message, int error_number = EBUSY);
    QString path() const;

private:
    friend class MemoryPortPair;
    MemoryPort(std::shared_ptr<std::mutex> lock) : m_lock(std::move(lock)) {}
    void deliver(const QByteArray& data);

    std::shared_ptr<std::mutex> m_lock;
    MemoryPort* m_peer = nullptr;
    std::deque<char> m_in;
    bool m_open = false;
    bool m_hung_up = false;
    int m_baud = 9600;
    QString m_path;
    QString m_open_error;
    int m_open_errno = 0;
    int m_last_open_errno = 0;
    std::function<void()> m_on_receive;
};

// Two connected ends: what one writes the other reads.
class MemoryPortPair {
public:
    MemoryPortPair();
    MemoryPort& host() { return *m_host; }    // the program's end
    MemoryPort& device() { return *m_device; }  // the drive's end
    // Both ends at the same rate? A drive answering at another rate than the port is
    // garbled on the line; the emulator asks this to decide.
    bool rates_match() const;

private:
    std::shared_ptr<std::mutex> m_lock;
    std::unique_ptr<MemoryPort> m_host;
    std::unique_ptr<MemoryPort> m_device;
};

}  // namespace tvx
