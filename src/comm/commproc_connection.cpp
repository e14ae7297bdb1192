// Opening and closing the connection: the serial port, the offline file, the boot loader.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "comm/commenvironment.h"
#include "comm/mainwindowlink.h"
#include "comm/wpablock.h"
#include "platform/serialdevice.h"

namespace tvx {

// Brings a connection up in one of several modes and takes it down again. Open first clears what
// belongs to the previous connection, then branches: the serial, boot-loader and terminal modes
// share the path that opens m_port, while offline mode fills m_block from a file. m_state carries
// the outcome to the rest of the class, with com_inactive after a failed open outside terminal
// mode or after Close_port. reset works on the connection as it stands, changing neither m_mode
// nor the port, so an inactive connection needs Open again.
bool TCommProc::Open(std::uint8_t mode, const QString& port, const QString& file_name, std::int32_t baudrate)
{
    m_ignore_answers = false;
    m_inhibit_error = false;
    m_quiet_errors = false;
    m_ident_asked = false;
    m_mode = mode;
    m_holder = nullptr;
    forget_selections();
    // Owed stops go out once the drive answers on the new port; without a serial line there
    // is nobody to send them to.
    m_line_proven = false;
    m_stop_in_flight = false;
    m_stop_word_read = false;
    // Reopening with cm_serial skips this block, so the queued stops survive; in other modes their
    // names move to m_abandoned_stops.
    if (mode != cm_serial && !m_stops.empty()) {
        for (const QString& name : owed_stops()) {
            debug_out(QStringLiteral("stop given up, no serial line: ") + name);
            m_abandoned_stops << name;
        }
        m_stops.clear();
        m_stop_step = 0;
    }
    switch (mode) {
    case cm_serial:
    case cm_bootloader:
    case cm_terminal: {
        const bool terminal = mode == cm_terminal;
        if (m_port && m_port->is_open()) {
            show_comm_message(QStringLiteral("WARNING: TCommProc.Open: try to open an already open com-port!!"));
            close_port_device();
        }
        debug_out((terminal ? QStringLiteral("******** Hyperterm with Baudrate ***** ")
                            : QStringLiteral("******** Open with Baudrate ***** ")) +
                  QString::number(baudrate));
        m_port_path = port;
        m_baud = baudrate;
        QString error;
        // Without a device object ok is false and error stays empty.
        const bool ok = m_port && m_port->open(port, baudrate, &error);
        m_port_busy = !ok && m_port && m_port->open_busy();
        note_open_result(ok, error);
        m_line_lost = false;
        m_late_answers = 0;
        m_drop_rest_of_line = false;
        m_copies_sent = 0;
        m_lines_taken = 0;
        m_resend_limit = 3;
        // A penalty of 0 sets the error total back to zero, so the new connection starts with its
        // full budget.
        count_errors(0, 0);
        m_min_class = 0;
        if (terminal)
            debug_out(ok ? QStringLiteral("Hyperterm open: successful") : QStringLiteral("Hyperterm open: fail"));
        else
            debug_out(ok ? QStringLiteral("TCommProc.open: successful") : QStringLiteral("TCommProc.open: fail"));
        // Terminal mode goes idle even when the open failed; the return value and the noted open
        // error carry the failure.
        if (terminal) {
            m_state = com_idle;
        } else {
            m_state = ok ? com_idle : com_inactive;
            m_port_open_failed = !ok;
        }
        m_no_firmware = false;
        // Set directly on m_boot because set_bootstate reports a fatal error outside
        // cm_bootloader, and this line runs for all three port modes.
        m_boot.set_state(bs_opened);
        if (mode == cm_serial && m_main)
            m_main->force_online();
        return ok;
    }
    case cm_offline: {
        bool ok = false;
        // The values are cleared before read_from_file so that those from the file remain. Only
        // that last read decides the result; without m_block it is false.
        if (m_block) {
            m_block->read_pset_from_file(1);
            m_block->clear_values();
            ok = m_block->read_from_file(file_name);
        }
        // The address requests of the offline work need an image of their own to work on.
        m_wpa = std::make_unique<TWpaBlock>();
        if (m_main)
            m_main->set_kxe_mode(1);
        if (m_env)
            m_env->set_basic_read(false);
        m_state = com_idle;
        m_port_open_failed = false;
        return ok;
    }
    // Returns false although nothing failed: there is simply no connection to use.
    case cm_no_connection:
        m_port_open_failed = false;
        return false;
    default:
        show_comm_message(QStringLiteral("fatal error TCommProc.Open"));
        return false;
    }
}

bool TCommProc::Close_port()
{
    if (m_mode == cm_serial || m_mode == cm_bootloader || m_mode == cm_terminal) {
        if (m_port && m_port->is_open())
            close_port_device();
    } else if (m_mode > cm_terminal) {
        // Relies on the numeric order of the mode constants. The report does not stop the close:
        // the steps below still run and the result is still true.
        show_comm_message(QStringLiteral("fatal error TCommProc.Close_port"));
    }
    if (m_mode == cm_terminal)
        m_mode = cm_no_connection;
    m_state = com_inactive;
    m_holder = nullptr;
    m_late_answers = 0;
    m_drop_rest_of_line = false;
    return true;
}

// Tells only whether the device can be opened, not whether a drive answers. A port that was open
// is closed and not reopened, and the noted open error is overwritten.
bool TCommProc::test_port(const QString& port)
{
    if (!m_port)
        return false;
    if (m_port->is_open())
        close_port_device();
    QString error;
    const bool ok = m_port->open(port, 9600, &error);
    note_open_result(ok, error);
    close_port_device();
    return ok;
}

void TCommProc::note_open_result(bool ok, const QString& error)
{
    // Success leaves an empty text and number 0. A failure keeps the device's number, or -1 if the
    // device gives 0.
    m_open_error = ok ? QString() : error;
    m_open_errno = ok || !m_port ? 0 : m_port->open_error_number();
    if (!ok && m_port && m_open_errno == 0)
        m_open_errno = -1;  // failed, reason unknown
    if (!ok)
        debug_out(QStringLiteral("port not opened: ") + error);
}

void TCommProc::reset()
{
    forget_selections();
    if (m_state == com_inactive) {
        debug_out(QStringLiteral("TCommProc.reset: com_inactive!"));
    } else if (m_state >= com_idle && m_state <= com_error) {
        debug_out(QStringLiteral("TCommProc.reset - - > idle"));
        flush_input();
        m_state = com_idle;
        m_timeout_state = 0;
    } else {
        show_comm_message(QStringLiteral("fatal error TCommProc.reset"));
    }
    m_no_firmware = false;
    flush_input();
    clear_buffer();
    m_ignore_answers = false;
    m_min_class = 0;
    m_holder = nullptr;
    m_late_answers = 0;
    m_drop_rest_of_line = false;
    m_pending_in_doubt = false;
    m_copies_sent = 0;
    m_lines_taken = 0;
    // An active read is ended while m_sync still holds its data; only then is the record replaced
    // by a fresh one.
    if (m_sync.active)
        end_sync_read(false);
    m_sync = SyncRead{};
    // A stop whose request was out is sent again from its start.
    m_stop_in_flight = false;
    m_stop_proving = false;
    m_stop_word_read = false;
}

}  // namespace tvx
