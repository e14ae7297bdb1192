#pragma once
// A simulated KVL-2 drive: the peer for every drive-facing test and the default target when
// no drive is connected. It speaks the drive's ASCII line protocol (object reads and writes,
// limits, word image, save/reset/init, baud change, boot query, oscilloscope blocks) and can
// misbehave on demand (delays, silence, garbage, errors). What the drive does behind the
// protocol lives in drive models (drivemodel.h), one file per behaviour.
//
// Threading: one thread at a time. In process the emulator answers from the receive callback
// of its port end, i.e. inside the program's write(); delayed or paced output goes out in
// poll().
#include "emulator/drivemodel.h"
#include "emulator/objecttable.h"
#include "platform/serialdevice.h"
#include "platform/tickclock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tvx::emu {

class BootLoader;

// Faults that hit the next answers, one answer per count (or every n-th answer).
enum class Fault {
    silence,           // no answer at all
    garbage,           // a line of junk instead of the answer
    wrong_length,      // the answer loses one character before its CR
    drop_byte,         // one byte of the answer is lost on the line
    corrupt_byte,      // one byte of the answer is flipped on the line
    reset_mid_answer,  // the drive restarts after half the answer went out
    bit_flip,          // bit 4 of the answer's last character flips (a digit 4 arrives as "$")
    stale_duplicate,   // the answer goes out twice, the stale copy right behind the first
    late,              // the answer comes only after the late time (beyond the program's time-out)
    late_duplicate,    // the answer goes out twice, the copy a little later (after the next request)
    wrong_block,       // the next scope block answer names the block after the one asked for
    wrong_channel,     // the next scope block answer names another channel
    stray_ok,          // a stray "OK!" goes out right before the answer (which follows as a line of its own)
};
// How the drive fills the free second character of its error answers.
enum class ErrorLetter { echo, fixed, vary };
// "echo", "vary" or one character (fixed: any a line carries, ":" and a blank too, not CR, LF,
// NUL or one beyond Latin-1), as the command line gives it; false otherwise.
bool error_letter_from_text(const QString& text, ErrorLetter* mode, QChar* letter);

// Every fault kind, and its name on the emulator's command line ("wrong-length", ...).
const std::vector<Fault>& all_faults();
QString fault_name(Fault fault);
bool fault_from_name(const QString& name, Fault* fault);

class DriveEmulator {
public:
    static constexpr int position_sets = k_position_sets;
    static constexpr int word_image_size = 4096;  // 12-bit addresses
    static constexpr int scope_channels = 4;
    static constexpr int samples_per_block = 16;

    // Loads "commobj.ini" and the object catalogue (start values, limits) from `data_dir`; an
    // empty folder, or one without either file, gives the small built-in object set.
    // load_error() names what was missing ("" when both files were read).
    explicit DriveEmulator(const QString& data_dir = {});
    // With an explicit object list (tests).
    explicit DriveEmulator(const std::vector<EmuObjectSpec>& objects);
    ~DriveEmulator();
    DriveEmulator(const DriveEmulator&) = delete;
    DriveEmulator& operator=(const DriveEmulator&) = delete;

    QString load_error() const;
    // The built-in object set (also the fallback without data files).
    static std::vector<EmuObjectSpec> builtin_objects();

    // --- transport ---
    // In process on a port pair: answers whatever the program writes to the host end, and
    // compares the two ends' rates. Opens the device end when it is closed. The pair must
    // outlive the attachment (detach, or destroy the emulator first).
    void attach(MemoryPortPair& pair);
    // Only the drive's end; the program's rate is then taken to match.
    void attach(MemoryPort& device_end);
    // Any other line: `send` writes bytes and returns how many it took (-1 on error; the rest
    // is retried in poll()); `host_baud` gives the program's rate (0 when unknown).
    void attach(std::function<qint64(const QByteArray&)> send, std::function<int()> host_baud);
    void detach();
    // Bytes as they arrive from the program (the transports call this).
    void receive(const QByteArray& bytes);
    // Sends what is due and carries out due delayed work (answer delays, pacing, restart).
    void poll();
    // Time of the next delayed work in microseconds of the pacing clock, or -1 for none.
    qint64 next_due_us() const;
    // Clock for pacing and delays in microseconds; by default the program's tick source
    // (milliseconds x 1000), so tests move it by hand.
    void set_clock(std::function<qint64()> micros);
    qint64 now_us() const;
    // Bytes that the line did not take yet (the program is not reading).
    bool output_blocked() const;

    // --- line ---
    int baud() const;
    void set_baud(int baud);           // the drive's rate now
    void set_start_baud(int baud);     // rate after a restart (power-on rate), 9600 by default
    // Send at the real line rate (11 bits per character) and take requests at that rate.
    void set_pacing(bool on);
    bool pacing() const;

    // --- objects ---
    bool value(const QString& name, qint32* v) const;
    // In a given position set (position objects); other objects ignore the set.
    bool value_in_set(const QString& name, int set, qint32* v) const;
    bool set_value(const QString& name, qint32 v);
    bool set_value_in_set(const QString& name, int set, qint32 v);
    bool intern_value(const QString& name, qint32* v) const;
    bool set_intern_value(const QString& name, qint32 v);
    bool set_limits(const QString& name, bool has_min, qint32 min, bool has_max, qint32 max);
    bool has_object(const QString& name) const;
    int position_set() const;  // selected by posi_bus0_pointer
    // Values stored by "SAVE!", loaded again at a restart.
    bool saved_value(const QString& name, qint32* v) const;

    // --- word image and oscilloscope ---
    quint16 word(int address) const;
    void set_word(int address, quint16 value);
    // Recording of one channel (0..3) that "ROD" hands out, 16 samples a block.
    void set_recording(int channel, const std::vector<qint32>& samples);
    std::vector<qint32> recording(int channel) const;

    // --- boot query ---
    void set_firmware_present(bool present);  // without firmware: "BOOT?" -> "SERVICE", else "unknown command"
    void refuse_boot_query(int times);          // answer "ERROR!" to the next "BOOT?"s
    // The next "SAVE!"s are answered "ERROR!" and store nothing (a drive whose save failed).
    void refuse_save(int times);
    // How long after the answer the copy of a "late-duplicate" follows (20 ms by default).
    void set_duplicate_gap_ms(int ms);
    // How long after a "stray-ok" the drive's own answer follows (0 by default: right behind
    // it). A drive at its own pace may answer several characters' time after an earlier
    // request's late "OK!".
    void set_stray_ok_gap_ms(int ms);

    // The boot loader (catch window after a reset, flash, its faults). In process, or before
    // a server thread starts.
    BootLoader& boot_loader();

    // --- drive models ---
    // A further behaviour, asked before the plain objects (the last model), after the others.
    // In process, or before a server thread starts.
    void add_model(std::unique_ptr<DriveModel> model);
    // The first model of a type (nullptr when none), for its own knobs. In process, or before
    // a server thread starts.
    template <class M>
    M* model()
    {
        for (DriveModel* m : models())
            if (auto* x = dynamic_cast<M*>(m))
                return x;
        return nullptr;
    }

    // --- faults ---
    void inject(Fault fault, int count = 1);
    // Every n-th answer gets the fault, until set to 0 (off).
    void set_fault_every(Fault fault, int n);
    // How late a "late" answer comes, 3000 ms by default.
    void set_late_ms(int ms);
    void set_answer_delay_ms(int ms);       // every answer
    void set_lower_case_hex(bool on);       // hex digits of answers in lower case
    void set_stray_bytes(bool on);          // LF and NUL between answer characters
    // The second character of every error answer, which the protocol leaves free: the
    // request's letter (echo, the default), one fixed character, or one that varies from
    // answer to answer (letters of other request kinds among them). Not reset by clear_faults.
    void set_error_letter(ErrorLetter mode, QChar letter = QLatin1Char('x'));
    ErrorLetter error_letter() const;
    // Error answer with `code` to requests for the object (read, write, limits); times < 0:
    // until cleared. `kinds` limits it to some requests by their letters: "r" value read, "i"
    // internal value, "w" write, "n" / "x" lower / upper limit (empty: every request).
    void set_error_answer(const QString& name, std::uint32_t code, int times = -1, const QString& kinds = {});
    void clear_error_answer(const QString& name);
    // A drive without the object (an older firmware): every request for it gets the answer
    // "object does not exist", which is also how the program tests whether it exists.
    void set_absent(const QString& name, bool absent = true);
    // The same by address (normal module): the existence test of an address ("or:" with it)
    // answers "absent", whether or not the drive's table holds an object there.
    void set_absent_address(quint16 adr, bool absent = true);
    // Addresses that the table does not hold exist all the same (a firmware with objects the
    // program does not know): their reads answer 0. Absent addresses stay absent.
    void set_unknown_addresses_exist(bool on);
    void set_restart_ms(int ms);  // silence after "RESET!" (2000 by default)
    void set_save_ms(int ms);     // "SAVE!" takes this long (200 by default)
    void set_init_ms(int ms);     // "INIT!" takes this long (200 by default)
    void clear_faults();
    bool restarting() const;

    // --- observation ---
    // Every line received (without CR; checksums kept), oldest first; the latest 100000 at
    // most.
    QStringList transcript() const;
    // How many lines the transcript holds (without copying it).
    qsizetype transcript_size() const;
    // Every answer line sent (without CR, before line faults), oldest first.
    QStringList answers() const;
    // The same answers as they went onto the line after the faults (without the final CR;
    // "" for one that was not sent, a stale copy as a line of its own).
    QStringList wire_answers() const;
    void clear_transcript();
    int restart_count() const;

private:
    std::vector<DriveModel*> models();

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tvx::emu
