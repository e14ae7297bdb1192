#pragma once
// The serial port component: the only code that touches a serial device. Opens any device
// path (USB adapters, on-board ports, pseudo-terminals) exclusively, applies the line
// settings, writes whole strings and reads single bytes without blocking. Reads take what the
// terminal holds in one call and hand it out byte by byte, so a whole answer costs one call.
//
// The communication processor polls it and sets no event handler, so no thread runs. Only
// when a handler is set does an event thread start; it waits for port events and runs the
// handlers on the thread that created the component.
#include "platform/serialdevice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace tvx {

enum eParity : int { paNone = 0, PaOdd = 1, paEven = 2, paMark = 3, paSpace = 4 };
enum eDataBits : int { d7bit = 0, d8bit = 1 };
enum eStopBits : int { st1bit = 0, st2bit = 1 };
enum eFlowControl : int { fcNone = 0, fcRTS_CTS = 1, fcDTR_DSR = 2, fcXON_XOF = 3 };
enum eOpModes : int { rxNormal = 0, rxMessage = 1 };
enum eNotifyErr : int { neDialog = 0, neEvent = 1, neNone = 2 };
enum eModemInSignal : int { msCTS = 0, msDSR = 1, msRLSD = 2 };

class TSerial final : public SerialDevice {
public:
    using TNotifyEvent = std::function<void()>;
    using TRxMessageEvent = std::function<void(const QByteArray& message)>;
    using TSignalChangeEvent = std::function<void(eModemInSignal signal, bool state)>;

    TSerial();
    ~TSerial() override;
    TSerial(const TSerial&) = delete;
    TSerial& operator=(const TSerial&) = delete;

    // Rates the component accepts.
    static bool valid_baudrate(int baud);

    // ---- properties; setting one to a new value reopens an open port with it
    QString Port() const { return m_port; }
    void SetPort(const QString& path);
    int Baudrate() const { return m_baudrate; }
    // An invalid rate shows "Baudrate is not valid" and keeps the old one; false then.
    bool SetBaudrate(int baud);
    eParity Parity() const { return m_parity; }
    void SetParity(eParity parity);
    eDataBits DataBits() const { return m_databits; }
    void SetDataBits(eDataBits bits);
    eStopBits StopBits() const { return m_stopbits; }
    void SetStopBits(eStopBits bits);
    quint16 RxQueueSize() const { return m_rx_queue; }
    void SetRxQueueSize(quint16 size);  // reopens even with the same value
    quint16 TxQueueSize() const { return m_tx_queue; }
    void SetTxQueueSize(quint16 size);
    eFlowControl FlowMode() const { return m_flow; }
    void SetFlowMode(eFlowControl mode);
    bool CheckParity() const { return m_check_parity; }
    void SetCheckParity(bool on);
    int RxWaiting() const;  // bytes received and not yet read; 0 while closed
    int TxWaiting() const;  // bytes written and not yet sent; 0 while closed
    eOpModes RxEventMode() const { return m_rx_mode; }
    void SetRxEventMode(eOpModes mode);
    char MessageStartChar() const { return m_msg_start; }
    void SetMessageStartChar(char c) { m_msg_start = c; }
    char MessageEndChar() const { return m_msg_end; }
    void SetMessageEndChar(char c) { m_msg_end = c; }
    quint16 MessageAppendCount() const { return m_msg_append; }
    void SetMessageAppendCount(quint16 n) { m_msg_append = n; }
    eNotifyErr NotifyErrors() const { return m_notify; }
    void SetNotifyErrors(eNotifyErr mode) { m_notify = mode; }
    int ErrorCode() const { return m_error_code; }  // errno of the last failed call

    // ---- events (run on the creating thread); setting one starts the event thread
    void SetOnRxData(TNotifyEvent handler);
    void SetOnTxEmpty(TNotifyEvent handler);
    void SetOnMessage(TRxMessageEvent handler);
    void SetOnError(TNotifyEvent handler);
    void SetOnBreak(TNotifyEvent handler);
    void SetOnRing(TNotifyEvent handler);
    void SetOnSignalChange(TSignalChangeEvent handler);

    // ---- operations
    bool Active() const { return m_active.load(); }
    void SetActive(bool open);
    void SendString(const QByteArray& text);
    // At most one byte: 1 with the byte stored, 0 (byte untouched) when none has arrived.
    int ReadChar(unsigned char& byte);
    // 0 RTS, 1 DTR. False when the device refuses (a pseudo-terminal has no modem lines).
    bool SetSignal(int signal, bool on);
    void ClearError();
    void HandleError();
    void ShowError(int code);

    // Why the last opening failed ("" after a good one).
    QString last_error_text() const { return m_error_text; }
    // Calls the device refused without harm (modem lines, low-latency flag), newest last.
    QStringList refused_calls() const { return m_refused; }
    bool event_thread_running() const { return m_thread.joinable(); }

    // ---- SerialDevice
    bool open(const QString& path, int baud, QString* error) override;
    int open_error_number() const override { return m_open_errno; }
    void close() override;
    bool is_open() const override { return Active(); }
    bool set_baud(int baud) override { return SetBaudrate(baud); }
    int baud() const override { return m_baudrate; }
    int read_byte() override;
    int bytes_available() const override { return RxWaiting(); }
    qint64 write(const QByteArray& data) override;
    void purge() override;
    int wait_handle() const override { return m_fd; }
    bool hung_up() const override { return m_hung_up; }
    bool open_busy() const override { return m_open_busy; }

private:
    struct Shared;
    void Activate(bool open);
    bool SetupState();
    void StartEvents();
    void close_port();
    void fail(const QString& what);  // records errno and the text, then HandleError
    void refused(const QString& what);
    bool any_handler() const;
    void event_loop();
    bool deliver(std::function<void()> call);
    void assemble(unsigned char byte);

    QString m_port;
    int m_baudrate = 9600;
    eParity m_parity = paNone;
    eDataBits m_databits = d7bit;
    eStopBits m_stopbits = st1bit;
    quint16 m_rx_queue = 1024;
    quint16 m_tx_queue = 1024;
    eFlowControl m_flow = fcNone;
    bool m_check_parity = true;
    eOpModes m_rx_mode = rxNormal;
    char m_msg_start = 0x02;
    char m_msg_end = 0x03;
    quint16 m_msg_append = 0;
    eNotifyErr m_notify = neDialog;
    int m_error_code = 0;
    int m_open_errno = 0;
    QString m_error_text;
    QStringList m_refused;

    int m_fd = -1;
    // Read ahead from the terminal and not yet handed out.
    unsigned char m_rx[512] = {};
    int m_rx_head = 0;
    int m_rx_len = 0;
    bool m_hung_up = false;    // end of file: the other end is gone
    static constexpr int hangup_check_ms = 20;
    std::chrono::steady_clock::time_point m_next_hangup_check{};
    bool m_open_busy = false;  // the last opening failed on another program's hold
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_closing{false};

    TNotifyEvent m_on_rx_data, m_on_tx_empty, m_on_error, m_on_break, m_on_ring;
    TRxMessageEvent m_on_message;
    TSignalChangeEvent m_on_signal_change;

    // event thread
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QObject* m_receiver = nullptr;  // lives on the creating thread; handlers run through it
    int m_msg_state = 0;            // 0 outside, 1 inside a message, 2 trailer, 3 complete
    int m_msg_countdown = 0;
    QByteArray m_msg;
};

}  // namespace tvx
