#pragma once
// What the simulated drive does, behind its line protocol. The emulator (driveemulator.h)
// takes the lines, checks checksums, access and limits, applies its faults and paces the
// answers; the drive's behaviour lives in models, one file per concern (plain objects,
// position sets, word image, scope recordings, boot loader, ...). A new behaviour is a new
// model, not a branch in the protocol.
//
// The emulator asks its models in order: for a read, a write or a command the first model
// that takes it answers; events and the passing of time go to every model. All calls come
// with the emulator's lock held, from one thread at a time.
#include "emulator/objecttable.h"

#include <QString>

#include <cstdint>

namespace tvx::emu {

// Which value of an object: what "or:" reads and "ow:" writes, the actual value that "oi:"
// reads, or the copy that "SAVE!" stored.
enum class ValueKind { value, intern, saved };

// "The position set that posi_bus0_pointer selects" in place of a set number.
inline constexpr int selected_set = -1;

// Drive-wide happenings; every model hears each.
enum class DriveEvent {
    reset,    // the firmware stops (RESET!, a fault): the boot loader's window opens
    restart,  // the firmware starts again: the values that SAVE! stored come back
    save,     // SAVE!: the values go to the non-volatile memory
    init,     // INIT!: the factory values
};

// What happens once an answer's last byte has gone out.
enum class AfterAnswer { nothing, switch_rate, reset };

// A model's verdict on a write.
struct WriteResult {
    enum Kind { pass, stored, refused };
    Kind kind = pass;           // pass: not this model's object, ask the next
    std::uint32_t code = 0;     // refused: the drive's return code
    static WriteResult next() { return {}; }
    static WriteResult done() { return {stored, 0}; }
    static WriteResult refuse(std::uint32_t code) { return {refused, code}; }
};

// One request line as the protocol took it.
struct Request {
    QString text;      // without CR and without a checksum
    QString upper;     // the text in upper case
    QString cmd;       // upper-cased part before the first ":" (the whole text without one)
    bool checksum;     // the request carried a good ":XX": value answers carry one too
    qint64 t;          // arrival, microseconds of the emulator's clock
};

// The drive as the models see it.
class DriveContext {
public:
    virtual ~DriveContext() = default;
    virtual ObjectTable& objects() = 0;
    // Queues an answer line (without CR) at `t` through the line's faults and pacing,
    // `extra_delay_ms` after the usual answer delay; `after` happens once its last byte is
    // out (`rate`: the new line rate of a switch).
    virtual void answer(const QString& text, qint64 t, int extra_delay_ms = 0,
                        AfterAnswer after = AfterAnswer::nothing, int rate = 0) = 0;
    // A value answer, with ":XX" appended when the request carried a checksum.
    virtual void reply(const QString& text, bool checksum, qint64 t) = 0;
    // Hexadecimal digits as the drive writes them.
    virtual QString hex(quint32 value, int width) const = 0;
    // Reads and writes through the models, as the line does (no access or limit checks).
    virtual bool read(int index, int set, ValueKind kind, qint32* value) = 0;
    virtual WriteResult write(int index, int set, ValueKind kind, qint32 value) = 0;
    // The boot loader caught the drive after a reset: the firmware does not start, and the
    // line runs at the power-on rate.
    virtual void stay_in_loader(qint64 t) = 0;
    virtual qint64 now_us() const = 0;
};

class DriveModel {
public:
    virtual ~DriveModel() = default;
    // The objects were loaded: the model looks up those it serves.
    virtual void bind(DriveContext&) {}
    // Every line, before the protocol reads it; true when the model took it (a second
    // firmware, as the boot loader).
    virtual bool on_line(DriveContext&, const QString& /*line*/, qint64 /*t*/) { return false; }
    // A request that is no object read or write; true when the model answered it.
    virtual bool on_command(DriveContext&, const Request&) { return false; }
    // An object's value in `set` (selected_set: the selected one); true when the model
    // supplies it.
    virtual bool on_read(DriveContext&, int /*index*/, int /*set*/, ValueKind, qint32* /*value*/) { return false; }
    // A write that passed the protocol's access and limit checks.
    virtual WriteResult on_write(DriveContext&, int /*index*/, int /*set*/, ValueKind, qint32 /*value*/)
    {
        return WriteResult::next();
    }
    // A byte that arrives while the firmware restarts (and does not listen); `line_ok` is
    // false when the program's rate is not the power-on rate.
    virtual void on_byte_while_restarting(DriveContext&, char /*c*/, qint64 /*t*/, bool /*line_ok*/) {}
    // Time has passed up to `now_us`.
    virtual void on_tick(DriveContext&, qint64 /*now_us*/) {}
    // When the model next wants a tick (microseconds of the emulator's clock), -1: not.
    virtual qint64 next_tick_us() const { return -1; }
    virtual void on_event(DriveContext&, DriveEvent, qint64 /*t*/) {}
};

}  // namespace tvx::emu
