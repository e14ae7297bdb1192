#pragma once
// The program-wide state that the communication processor reads and changes: connection
// phase, firmware-download and error-dialog flags, the drive identity's read flag, object
// limits and the task list's exclusive holder. The global state object implements it.
#include <QString>

#include <cstdint>

namespace tvx {

class TCommEnvironment {
public:
    virtual ~TCommEnvironment() = default;
    // Connection phase: 0 normal, 1 baud search, 2 reconnecting, 3 search failed or stopped,
    // 4 drive found, 5 drive without firmware.
    virtual int conn_phase() const = 0;
    virtual void set_conn_phase(int phase) = 0;
    // The firmware download window is open.
    virtual bool firmware_open() const = 0;
    // Lets the communication-error dialog offer a firmware download.
    virtual void set_error_dialog_ready(bool ready) = 0;
    // Marks the connected drive's identity as read or not read.
    virtual void set_basic_read(bool read) = 0;
    // Stores a limit read from the drive as the object's upper or lower limit.
    virtual void set_borderlimits_lw(const QString& name, std::uint32_t value, bool upper) = 0;
    // Name of the task that holds the task list's exclusive mode; empty when none does.
    virtual QString preserved_task() const = 0;
    // Empties the texts of the CAN error record.
    virtual void reset_can_error() = 0;
    // The name of a drive value as the user knows it, in the user's language (empty: the
    // program has none).
    virtual QString value_name(const QString& /*object*/) const { return QString(); }
    // A read of one of the drive words every window decides on (rs232_stat_sum, ioh_din,
    // mmc_conf) was answered: `given` with the drive's value, otherwise (refused, no answer, in
    // doubt) the word is unknown from now on.
    virtual void status_word_read(const QString& /*object*/, bool /*given*/, std::uint32_t /*word*/) {}
    // A window (`owner`, its handle) has a value written to the drive (serial line): the windows
    // learn from it which of their controls act on the drive.
    virtual void window_write(const void* /*owner*/, const QString& /*object*/, std::uint32_t /*value*/) {}
};

}  // namespace tvx
