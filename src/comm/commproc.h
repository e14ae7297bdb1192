#pragma once
// The communication processor: the single path from every window to the drive. It holds at
// most one request at a time, sends it as one protocol line, collects the answer one byte per
// poll, tests it against the answer template and hands the result to the window that asked,
// which polls for it from its step machine. Time-outs, resends, the error budget, the error
// filter and the drive-error reports live here too.
//
// Step-counter contract: a request that is accepted adds 1 to the caller's counter and returns
// true; a refused request (busy, in error, held by another window) returns false and leaves
// the counter alone; a getter returns false while the answer is pending and, once it is
// there, hands the value over, adds 1 to the counter and frees the processor.
//
// Not a widget: the log window, the main window and the global state are reached through
// small interfaces (TCommLogSink, TMainWindowLink, TCommEnvironment).
#include "comm/bootmachine.h"
#include "comm/stopjob.h"
#include "platform/tickclock.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace tvx {

class SerialDevice;
class TCommblock;
class TCommEmulation;
class TCommEnvironment;
class TCommLogSink;
class TMainWindowLink;
class TOszCluster;
class TServoInformation;
class TWpaBlock;
class Tcomm_error;
struct tCommObject;

// The asking window, compared only for equality. Windows pass their own address.
using WindowHandle = const void*;

// Time-out class 0..5 of a request; 6 keeps the time-out of the previous send.
struct TimeoutClass {
    explicit constexpr TimeoutClass(std::uint8_t v) : value(v) {}
    std::uint8_t value;
};
inline constexpr TimeoutClass timeout_keep{6};

// Oscilloscope channel (decimal on the line) and block number (two hex digits).
struct ScopeChannel {
    explicit constexpr ScopeChannel(std::uint8_t v) : value(v) {}
    std::uint8_t value;
};
struct ScopeBlock {
    explicit constexpr ScopeBlock(std::uint8_t v) : value(v) {}
    std::uint8_t value;
};

// Address in the drive's word image (12 bits, three hex digits on the line).
struct WordAddress {
    explicit constexpr WordAddress(std::uint16_t v) : value(v) {}
    std::uint16_t value;
};

// Which value an object read asks for.
enum class ReadKind : std::uint8_t { value, intern };

// Codes of the address commands ("RIP:", "RIPL:", "SIP:", "SIPL:", "OK!", "SAVE!").
enum class CommandCode : std::uint8_t { rip = 0, ripl = 1, sip = 9, sipl = 11, ok = 15, save = 40 };

// Processor states.
enum TComState : std::uint8_t { com_inactive = 0, com_idle = 1, com_wait = 2, com_wait1 = 3, com_answer = 4, com_error = 5 };

// Connection modes.
enum TComMode : std::uint8_t { cm_serial = 0, cm_bootloader = 1, cm_offline = 2, cm_no_connection = 3, cm_terminal = 4 };

// Request types (the command families).
enum TRequestType : std::uint8_t {
    rt_word_read = 0,
    rt_long_read = 1,
    rt_obj_read = 2,
    rt_obj_read_intern = 3,
    rt_obj_write = 4,
    rt_obj_exists = 5,
    rt_border_min = 6,
    rt_border_max = 7,
    rt_word_write = 9,
    rt_long_write = 11,
    rt_scope = 14,
    rt_confirm = 15,
    rt_save = 40,
    rt_raw = 51,
};

// Error modes: what a drive error answer turns into.
enum TErrMode : std::uint8_t { em_collect = 0, em_queue = 1, em_keep = 2, em_ignore = 3 };

// How the answer that a getter handed over came about.
enum class AnswerKind : std::uint8_t {
    good,            // the expected answer
    accepted_error,  // a drive error answer that the error filter let pass (done, perhaps restricted)
    drive_error,     // a drive error answer: the drive refused; the value is 0
    failed,          // no line went out (unknown object, bad command code); the value is 0
    lost,            // a "SAVE!" whose answer did not come in time; it is not sent again
};

class TCommProc {
public:
    TCommProc();
    ~TCommProc();
    TCommProc(const TCommProc&) = delete;
    TCommProc& operator=(const TCommProc&) = delete;

    // Start-up: creates the object table from the descriptor and save-list files.
    void init(const QString& version, const QString& commobj_path, const QString& paraset_path);

    // ---- attachments (none is owned)
    // Replaces the serial port component (an in-memory port in tests). nullptr restores it.
    void set_port_device(SerialDevice* device);
    SerialDevice* port_device() const { return m_port; }
    void set_log_sink(TCommLogSink* sink) { m_log = sink; }
    void set_environment(TCommEnvironment* env) { m_env = env; }
    TCommEnvironment* environment() const { return m_env; }
    void set_main_window(TMainWindowLink* link) { m_main = link; }
    void set_comm_error(Tcomm_error* record) { m_comm_error = record; }
    TCommblock* commblock() const { return m_block.get(); }

    // ---- requests: owner, step counter, operands; true when started
    bool read_c_obj(WindowHandle owner, std::int32_t& counter, const QString& name);
    bool read_c_obj_intern(WindowHandle owner, std::int32_t& counter, const QString& name);
    bool read_c_obj_timeout(WindowHandle owner, std::int32_t& counter, const QString& name, ReadKind kind,
                            TimeoutClass tclass);
    bool read_c_border_min(WindowHandle owner, std::int32_t& counter, const QString& name);
    bool read_c_border_max(WindowHandle owner, std::int32_t& counter, const QString& name);
    bool read_c_borders(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint8_t kind);
    bool write_c_obj_li(WindowHandle owner, std::int32_t& counter, const QString& name, std::int32_t value);
    bool write_c_obj_lw(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint32_t value);
    bool write_c_obj(WindowHandle owner, std::int32_t& counter, const QString& name, std::int32_t value);
    bool write_c_obj_timeout(WindowHandle owner, std::int32_t& counter, const QString& name, std::int32_t value,
                             TimeoutClass tclass);
    bool test_c_obj_adr(WindowHandle owner, std::int32_t& counter, std::uint16_t address);
    bool read_ip(WindowHandle owner, std::int32_t& counter, WordAddress address);
    bool read_ipl(WindowHandle owner, std::int32_t& counter, WordAddress address);
    bool write_ip(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint16_t value);
    bool write_ipl(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint32_t value);
    bool read_ip_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, TimeoutClass tclass);
    bool read_ipl_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, TimeoutClass tclass);
    bool write_ip_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint16_t value,
                          TimeoutClass tclass);
    bool write_ipl_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint32_t value,
                           TimeoutClass tclass);
    bool command_timeout(WindowHandle owner, std::int32_t& counter, CommandCode code, TimeoutClass tclass);
    bool read_scope_data(WindowHandle owner, std::int32_t& counter, ScopeChannel channel, ScopeBlock block);
    bool send_command(WindowHandle owner, std::int32_t& counter, const QString& text, TimeoutClass tclass);
    // The same for a command whose one good answer is known ("APPLICATION" to "BOOT?"): any
    // other line is a bad answer (resend, error budget) instead of the answer.
    bool send_command(WindowHandle owner, std::int32_t& counter, const QString& text, TimeoutClass tclass,
                      const QString& expected);
    bool send_plain(WindowHandle owner, std::int32_t& counter, const QString& text);

    // ---- answer getters: step counter and out place; true (counter + 1) once answered
    bool read_c_obj_ok(std::int32_t& counter, std::uint32_t& value);
    bool read_c_obj_li_ok(std::int32_t& counter, std::int32_t& value);
    bool read_c_obj_lw_ok(std::int32_t& counter, std::uint32_t& value);
    bool read_c_borders_ok(std::int32_t& counter);
    bool test_c_obj_adr_ok(std::int32_t& counter, std::uint32_t& result);
    bool read_ip_ok(std::int32_t& counter, std::uint16_t& value);
    bool read_ipl_ok(std::int32_t& counter, std::uint32_t& value);
    bool command_ok(std::int32_t& counter, std::uint32_t& value);
    bool send_command_ok(std::int32_t& counter, QString& answer);
    // The 128 hex digits (16 sample words) of the block answer.
    bool read_scope_data_ok(std::int32_t& counter, QString& digits);
    bool read_scope_data_ok(std::int32_t& counter, TOszCluster& block);
    bool answer_ok(std::int32_t& counter);

    // How the answer last handed over came about, and the eight code characters of a drive
    // error answer (empty otherwise). Valid after a getter returned true.
    AnswerKind last_answer_kind() const { return m_answer_kind; }
    QString last_return_code() const { return m_answer_code; }
    // Name of the object of the last object request.
    QString last_object_name() const;
    // The object of the last object request is one the drive only gives (read-only: an actual
    // value, a status word), which changes without anybody writing it.
    bool last_object_read_only() const;

    // ---- a line out of step (the drive answered more than it was asked: a late duplicate)
    // Number of the answer a getter handed over last (1, 2, ...; 0 before the first).
    std::uint64_t answer_serial() const { return m_answer_serial; }
    // True when the answer with that number may have been a stale line: the line went out of
    // step after it. Whoever keeps its value asks for it again.
    bool answer_in_doubt(std::uint64_t serial) const;
    // The answer handed over last came only after its request had timed out and gone out
    // again: the drive did not answer in its time, and the line taken may be either copy's. It
    // is no reading of the drive as it is now (a display that shows the drive's live values
    // takes no number from it).
    bool answer_after_timeout() const { return m_answer_after_timeout; }
    // How often the line was found out of step since the processor was made.
    std::uint64_t out_of_step_count() const { return m_out_of_step; }
    // How often the line was not clean since the processor was made: a request sent again
    // (a bad or cut answer, a time-out) or the line out of step. Whoever must be sure that
    // the drive took a series of writes compares it before and after.
    std::uint64_t line_fault_count() const { return m_out_of_step + m_retries; }
    // True when the answer with that number was a read's value whose address no earlier
    // request could still be answering (no read of it went unanswered or answered in doubt
    // since the line was last shown in step): it is that read's own, and the drive answered
    // everything sent before it. Such an answer shows the line in step again.
    bool answer_proves_step(std::uint64_t serial) const { return serial != 0 && serial == m_proof_serial; }
    // Whether a read of the object now could be answered by a late line of an earlier read
    // of the same address.
    bool read_confusable(const QString& name) const;
    // How many reads waited for a sync read in front of them.
    std::uint64_t sync_read_count() const { return m_sync_reads; }

    // ---- hold: one window keeps the processor across a short sequence of requests
    // (a pointer write and the accesses it selects, or a fresh read before a read-modify-
    // write). Other windows' requests are refused meanwhile. Released by release(), by
    // cancel_answer() of the holder (reset or end of the window), reset, Open and Close_port.
    bool hold(WindowHandle owner);
    void release(WindowHandle owner);
    WindowHandle holder() const { return m_holder; }

    // ---- position-set and course-line pointers
    // A read or write of an object behind a pointer (a position set's field, a course-program
    // line) reaches what the window selected only while the drive took the window's last write
    // of that pointer with its "OK!", or the window's last read of it brought the value, and no
    // line fault came since (a drive that restarted has its pointer at 0). Otherwise it is not
    // sent: a read brings no value, a write counts as not taken; and an answer that comes
    // after such a fault is no value either.
    bool selection_holds(WindowHandle owner, const QString& name) const;
    // The window's pointer write was taken (or its read brought the value), but a line fault
    // came since: `pointer` and `value` are the selection to write again before the next
    // access behind it; with `by_read` the pointer is read again instead, and the selection
    // holds again only when the drive still shows `value`.
    bool selection_lost(WindowHandle owner, const QString& name, QString& pointer, std::uint32_t& value) const;
    bool selection_lost(WindowHandle owner, const QString& name, QString& pointer, std::uint32_t& value,
                        bool& by_read) const;
    // Reads the pointer again for a selection the window made by reading it, after a line
    // fault (see selection_lost); a getter collects the answer as for any read.
    bool read_selection_again(WindowHandle owner, std::int32_t& counter, const QString& pointer);
    // The answer handed over last is no answer from the selected set or line (see above).
    bool last_answer_unselected() const { return m_answer_unselected; }
    // The set or line the window had chosen, in the user's words ("position set 66"), when
    // the last answer was no answer from it (empty otherwise, or when nothing was chosen).
    QString last_unselected_name() const { return m_answer_unselected ? m_unselected_name : QString(); }
    // A pointer's value in the user's words: "position set 66", "course program line 3".
    static QString selection_name(const QString& pointer, std::uint32_t value);
    // How many writes behind a pointer waited for the drive to show the pointer first (a read
    // of it, sent by the processor in front of the write).
    std::uint64_t selection_proof_count() const { return m_proofs; }
    // Object writes that went out on the line (a write the processor did not send, such as one
    // behind a selection that does not hold, leaves it as it was).
    std::uint64_t object_writes_sent() const { return m_object_writes_sent; }
    // A whole transfer proves its sets after the fact: it reads every set back whenever the
    // line or an answer inside a set gave cause. Only its first set behind each pointer waits
    // for the read in front: from then on a pointer the drive refused leaves one of the
    // transfer's own sets selected, which the read-back covers (one exchange per set saved).
    // Ends with forget_selections_of.
    void prove_sets_after(WindowHandle owner)
    {
        m_proof_after_owner = owner;
        m_proof_after_shown.clear();
    }

    // ---- what each window could read
    // A window's read of an object brought the drive's value (`good`) or did not. An object
    // whose last read by a window brought no value (its set value; without a set-value read,
    // its internal value) is never written by that window: it has nothing of the drive's to
    // write back, not as a restore, not merged into a word. The processor notes every read a
    // window collects and does not send such a write (it ends as a request that never went
    // out, AnswerKind::failed); the drive sequences tell it as a refusal before it is asked.
    void note_read(WindowHandle owner, const QString& name, ReadKind kind, bool good);
    bool read_failed(WindowHandle owner, const QString& name) const;
    // A value a window was shown, withdrawn since because its answer turned out in doubt.
    void note_read_withdrawn(WindowHandle owner, const QString& name, ReadKind kind);
    bool read_withdrawn(WindowHandle owner, const QString& name) const;
    // Whether a write of `value` has nothing of the drive's behind it: the window's last read of
    // the object brought no value, and `value` is not the opening its record read in step
    // before the window's first write of it (a put-back of that is a value the drive gave).
    bool write_unbacked(WindowHandle owner, const QString& name, std::uint32_t value);
    // The window is gone; its handle may come again for another window.
    void forget_reads(WindowHandle owner);

    // ---- what each window's requests really did (commproc_record.cpp)
    // One record per window, made from the wire alone, whatever path the window wrote by (its
    // inputs, a warning's or a question's writes, a second axis, a shared word, its own steps):
    // per object and position set (or course-program line), the value the window's reads found
    // before its first write of it, and what it wrote. Cancel restores from it, or names what
    // it cannot; the window starts a new one at a fresh opening (forget_record).
    struct RecordItem {
        QString object;
        bool is_signed = false;
        QString selector;          // the pointer the object lies behind (empty: none)
        std::int32_t index = -1;   // the set or line the window's selection chose
        bool opening_known = false;
        std::uint32_t opening = 0;  // read before the window's first write of it
        bool written = false;       // a write of the window went out
        std::uint32_t mask = 0;     // the bits its writes set (a shared word: its own bits)
        std::uint32_t last = 0;     // its last write as sent
        bool last_taken = false;    // the drive answered that write with a plain "OK!"
    };
    const std::vector<RecordItem>& window_record(WindowHandle owner) const;
    // Whether the window's writes (other than pointers and commands) went out since its record began.
    bool window_wrote(WindowHandle owner) const;
    void forget_record(WindowHandle owner);
    // The same, keeping the items `keep` takes (what a window moved on its own keeps the opening
    // it had when the window reads the drive again after a reset).
    void forget_record_but(WindowHandle owner, const std::function<bool(const RecordItem&)>& keep);
    // The next object write changes only these bits of a word others write too (given before
    // each write request of a shared word; taken by the request).
    void set_next_write_mask(std::uint32_t mask) { m_next_write_mask = mask; }

    // ---- delay
    void start_delay(std::uint32_t ms);
    bool start_delay_ok(std::int32_t& counter);

    // ---- withdrawal
    void cancel_answer(WindowHandle owner);

    // ---- connection
    // port: device path of the serial port (modes 0, 1, 4); file_name: parameter file (mode 2).
    bool Open(std::uint8_t mode, const QString& port, const QString& file_name, std::int32_t baudrate);
    bool Close_port();
    bool test_port(const QString& port);
    // Why the last opening of a port (Open or test_port) failed: the system's reason and its
    // error number (-1 when unknown); empty and 0 after a good one.
    QString last_open_error() const { return m_open_error; }
    int last_open_errno() const { return m_open_errno; }
    void reset();

    // ---- stops (comm/stopjob.h): writes that must reach the drive. A queued stop goes out as
    // the next request, whatever window holds the processor (other requests are refused until
    // it is through); a refusal, an answer in doubt or a lost answer sends it again at once.
    // A stop is done once a read behind it shows the line in step and the drive holding it.
    // When the drive keeps refusing (k_stop_tries times, or for about a second at a drive that
    // answers at once), it is given up, logged and the user is told in a box that offers Motor
    // Off. Stops outlive the window
    // that queued them, a reset and a line failure: after the port is opened again they go out
    // once the drive answers, before anything else.
    static constexpr int k_stop_tries = 5;
    static constexpr Tick k_stop_refusal_ms = 1000;
    // An axis at rest: the actual speed within 5 r/min (4096 per r/min) of 0.
    static constexpr std::uint32_t k_standstill_speed = 5 * 4096;
    // The time a stopping axis gets beyond what its deceleration needs, the time when the
    // drive gives no deceleration, and the longest wait for it.
    static constexpr Tick k_standstill_margin_ms = 1000;
    static constexpr Tick k_standstill_unknown_ms = 3000;
    static constexpr Tick k_standstill_max_ms = 8000;
    // How often the end offers Motor Off again while the output stage is not shown off.
    static constexpr int k_end_motor_off_offers = 2;
    // `first`: before the stops already owed (Motor Off chosen in that box).
    void queue_stop(TStopJob job, bool first = false);
    bool stops_pending() const { return !m_stops.empty(); }
    // Counts the times the user chose Motor Off in the box about a refused stop: whoever gave
    // the stops a time to go out gives that one its time too.
    std::uint64_t motor_off_chosen() const { return m_motor_off_chosen; }
    // The names of the stops not confirmed yet, oldest first; with `abandoned` also those
    // given up when the serial line was closed for another mode.
    QStringList owed_stops(bool abandoned = false) const;
    // Sends every owed stop now and waits for the drive's answers (closing the program):
    // `wait` is called between polls and gives false to give up. True when all were confirmed.
    bool flush_stops(const std::function<bool()>& wait);
    // Instead of the box: told the name of a stop the drive kept refusing (already logged)
    // that would offer Motor Off. Set while that box is open, the box counts as unanswered.
    void set_on_stop_failed(std::function<void(const QString& name)> handler) { m_on_stop_failed = std::move(handler); }
    // Motor Off as the next stop, and behind it the zeros of the serial setpoints the program
    // made non-zero (a later controller enable would set the axis moving again).
    void queue_motor_off();
    // The program ends: what it set moving and nobody would stop any more (serial setpoints
    // it made non-zero, a homing run or an identification run it started) gets its stop, and
    // from now on no window's write that starts a motion goes out.
    void begin_end();
    bool ending() const { return m_ending; }
    // The drive reported the motion that writes to `object` started as over by itself (the
    // identification run ended): its stop is no longer owed at the end.
    void motion_ended(const QString& object);
    // The stops begin_end would queue now, by name.
    QStringList end_stops() const;
    // The restores (TStopJob::restore) gone through since the last call, confirmed or given
    // up: what they wrote is to be read back.
    std::vector<TStopJob> take_restores();

    // ---- the poll, once per idle pass
    void Update();

    // ---- accessors
    std::uint8_t get_com_mode() const { return m_mode; }
    std::uint8_t state() const { return m_state; }
    bool online_or_file() const { return m_mode == cm_serial || m_mode == cm_offline; }
    // Device path in modes 0 and 1, else empty.
    QString get_port() const;
    // Baud rate in modes 0 and 1, else -1.
    std::int32_t get_baudrate() const;
    QString get_file_name() const;
    std::int64_t get_KO_adr(const QString& name);
    QString f_get_status_text() const;
    void set_write_immediate(bool on) { m_write_immediate = on; }
    void set_checksum(bool on);
    bool get_checksum() const { return m_checksum; }
    void reset_can_error();
    QString get_buffer_string() const;
    void clear_buffer() { m_buf_count = 0; }
    void flush_input();
    static QString blank_line_ends(const QString& text);
    QString get_command_string(CommandCode code);

    // ---- time-outs and errors
    void set_min_timeout(TimeoutClass tclass) { m_min_class = tclass.value; }
    void clear_min_timeout() { m_min_class = 0; }
    std::uint8_t get_min_timeout() const { return m_min_class; }
    void set_error_filter(std::uint8_t filter) { m_error_filter = filter; }
    // The next object write puts a value back (a restore, an undo): the processor's ledger of
    // unsaved writes keeps it as what the window means the drive to hold even when the drive
    // refuses it. Given before each write request; taken by the request.
    void set_next_write_puts_back(bool on) { m_next_write_puts_back = on; }
    void set_err_mode(std::uint8_t mode);
    std::uint8_t get_err_mode() const { return m_err_mode; }
    bool get_error_list(QStringList& list) const;
    // No communication error is reported, and no stop goes out: the line is down on purpose
    // (a restart, the boot loader).
    void inhibit_error(bool on) { m_inhibit_error = on; }
    // No communication error is reported, but the line is up: owed stops go out (the
    // terminal, whose typed lines may go unanswered).
    void quiet_errors(bool on) { m_quiet_errors = on; }
    void set_com_error();
    bool com_error_pending(bool& port_open_failed) const;
    bool count_errors(std::int32_t penalty, std::int32_t limit);
    void test_error_pc();
    void test_error_servo();
    static std::uint32_t timeout_table(std::uint8_t tclass);
    // The eight code characters kept in error mode 2 (empty after every send).
    QString get_kept_return_code() const { return m_kept_code; }
    std::uint32_t get_timeout_count() const { return m_timeout_count; }
    std::int32_t get_error_total() const { return m_error_total; }
    std::uint8_t get_timeout_state() const { return m_timeout_state; }
    bool servo_without_firmware() const { return m_no_firmware; }
    // The last opening failed because another program holds the port (not because it is
    // missing or gone).
    bool port_busy() const { return m_port_busy; }
    // The port reported end of file (the line was unplugged or its other end closed); the
    // processor closed it and reports it like a port that does not open.
    bool connection_lost() const { return m_line_lost; }
    // Answers still expected for copies of a request that was sent more than once and is
    // answered already; new requests wait for them or for the line to stay quiet.
    std::int64_t late_answers_expected() const { return m_late_answers; }
    // Until when no new request goes out because such an answer may still come (0: none held).
    Tick requests_held_until() const { return m_late_answers > 0 ? m_late_until : 0; }

    // ---- work without a drive
    // Lines that arrive while no request awaits them are added to this list as "< " + line,
    // so that they stand apart from the lines sent ("> "; the terminal window's lines; not
    // owned). nullptr: none.
    void set_echo_lines(QStringList* list) { m_echo = list; }
    QStringList* echo_lines() const { return m_echo; }
    // Offline only: asks whether the loaded file's controller type is the one to work with,
    // or has the user choose one. Once per file opened: a call while it asks, or again for the
    // same opening, asks nothing.
    void ident_r_type();
    // Device list for ident_r_type (default: the global state's).
    void set_servo_information(TServoInformation* info) { m_servo_info = info; }
    // The controller-type choice dialog that ident_r_type opens.
    void set_servo_type_chooser(std::function<void()> chooser) { m_choose_servo_type = std::move(chooser); }
    // The word image the offline address requests work on; made fresh by Open in offline
    // mode, nullptr before the first offline opening.
    TWpaBlock* word_image() const { return m_wpa.get(); }
    // The store of the objects that the processor answers itself.
    TCommEmulation& emulation() { return *m_emu; }

    // ---- boot-loader dialogue (connection mode 1)
    void set_bootstate(std::int32_t state);
    std::int32_t get_bootstate() const { return m_boot.state(); }
    // Sends text + CR; a non-empty `expected` makes its first character the awaited one,
    // as echo (echo_mode) or plainly.
    void send_boot_cmd(const QString& text, const QString& expected, bool echo_mode);
    // Drops what the port holds, sends text + CR and compares what follows with `expected`.
    void send_boot_string(const QString& text, const QString& expected);

    // ---- log window
    // Appends a line to the communication log (nothing without a log window).
    void debug_out(const QString& line);
    // Shows or hides the communication log window.
    void show_log(bool visible);
    // The log window's "CLR": the time-out count starts again from 0.
    void clear_timeout_count();

    // ---- checksum mode
    static QString add_checksum(const QString& command);
    static bool test_checksum(const QString& answer);

    // ---- what the idle loop needs to sleep without missing anything
    // True when the processor waits for an answer and its last poll found no byte.
    bool waiting_for_bytes() const;
    // File descriptor of the port to wait on (-1 when none).
    int wait_handle() const;
    // Called just before the port's descriptor is closed, so that whoever waits on it lets go
    // of it first (a descriptor watched after its closing is a number that the next opened
    // file may carry).
    void set_on_port_closing(std::function<void()> handler) { m_on_port_closing = std::move(handler); }
    // Nearest tick at which something is due (answer deadline, delay end); -1 when none.
    Tick next_deadline() const;
    bool last_poll_got_byte() const { return m_got_byte; }

    // Earliest moment (steady clock, microseconds) at which the awaited answer can be
    // complete, with the line at its rate (11 bits a character): the request must have gone
    // out and the whole answer come in. Until then the idle loop may sleep without waking
    // for every character; after it, it waits for the port. -1 when nothing is awaited.
    std::int64_t answer_due_us() const;
    static std::int64_t steady_us();

private:
    // Per window and object (lower case): how its last set-value and internal-value reads
    // ended (0 none, 1 good, 2 no value).
    std::map<std::pair<WindowHandle, QString>, std::pair<std::uint8_t, std::uint8_t>> m_read_states;
    QString read_state_key(WindowHandle owner, const QString& name) const;
    std::map<WindowHandle, std::vector<RecordItem>> m_records;
    std::uint32_t m_next_write_mask = ~0u;
    std::uint32_t m_write_mask = ~0u;  // of the object write on its way
    bool m_write_recorded = false;     // that write went out and is in its window's record
    std::uint64_t m_object_writes_sent = 0;  // object writes that went out on the line
    RecordItem* record_item(WindowHandle owner, const QString& name, bool make);
    // A read's value, a write sent, a write's answer: into the window's record.
    void record_read();
    void record_sent(WindowHandle owner, std::uint32_t value);
    void record_answer();
    // A read's answer is handed over: what it brought is noted for its window.
    void note_delivered_read();
    // The drive words every window decides on (status, digital inputs, memory card): each
    // read's answer, whoever asked, is given to the environment, a read without a value as
    // unknown; and an answer found in doubt later makes the word unknown again.
    void note_status_word();
    std::map<QString, std::uint64_t> m_status_answers;  // word -> answer that gave its value

    // stops
    WindowHandle stop_owner() const { return &m_stops; }
    // Whether a request of `owner` must wait for the owed stops (`raw`: a command line such
    // as the connection's "BOOT?", which may probe the line before it is known to answer).
    bool stops_first(WindowHandle owner, bool raw);
    bool stop_sendable();
    // The front stop has begun: a request out, a later step or its proof to come.
    bool front_stop_under_way() const;
    // Chosen Motor Off to the front; the stop it overtakes begins again behind it.
    void yield_to_chosen();
    void serve_stops();
    bool take_stop_answer();
    void stop_refused();
    void log_stop_given_up(const QString& name, const QString& object);
    void next_stop_step(bool confirmed);
    void stop_in_doubt();
    void report_stop_failures();
    // Update without the stops.
    void poll_line();
    // A window's write that is a stop: true when it was taken as one (`accepted`: the
    // window's request counts as answered; else it asks again).
    bool take_window_stop(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint32_t value,
                          bool& accepted);

    void note_open_result(bool ok, const QString& error);
    // Common request gate; true when accepted (counter moved on).
    bool gate(WindowHandle owner, std::int32_t& counter, bool raw = false);
    bool lookup(const QString& name, const char* operation);
    bool by_number(const QString& name, std::uint32_t& address) const;
    void answer_locally(WindowHandle owner);
    void answer_failed(WindowHandle owner);
    void send_request(WindowHandle owner, const QString& text, std::uint8_t tclass);
    void send_string(WindowHandle owner, const QString& text, std::uint8_t tclass);
    bool start_obj_read(WindowHandle owner, std::int32_t& counter, const QString& name, ReadKind kind,
                        std::uint8_t tclass);
    bool start_address_command(WindowHandle owner, std::int32_t& counter, std::uint8_t type, WordAddress address,
                               std::uint32_t value, std::uint8_t tclass);
    QString object_template(std::uint32_t adr) const;
    static QString prefix_of(std::uint8_t module);

    bool test_good_receive();
    bool collect(std::int32_t& counter);
    void check_timeout();
    bool update_ser(QByteArray& line);
    enum class ByteTaken { more, line, stop };
    ByteTaken take_ser_byte(int c, QByteArray& line);
    void nothing_received();
    void SerCommNotify(const QByteArray& line);
    bool check_answer(const QByteArray& line);
    void drop_pending_input();
    // Closes the port device, telling the one who waits on it first.
    void close_port_device();
    void note_copies_unanswered();
    void note_out_of_step();
    void mark_in_doubt(std::uint64_t serial);
    // A request that can be sent again without effect on the drive (a read).
    bool repeatable_request() const;
    // The pending request is a "SAVE!": never sent again on the processor's own account (a
    // drive that restarted meanwhile would confirm a save of values it no longer holds).
    bool save_pending() const;
    // Its answer did not come in time: handed over as lost.
    void save_answer_lost();
    // A line that is no answer to the pending object request but has the form of another
    // request's (a save's "DONE", a write's "OK!" to a read, a value of another address): an
    // earlier request's late answer. Its own answer is still to come. An error answer is
    // always the pending request's own: its second letter is free and names nothing.
    bool foreign_answer(const QByteArray& line) const;
    bool awaiting_late_answers();
    bool port_hung_up();
    bool answer_string_okay(const QByteArray& line);
    void bad_answer();
    bool test_on_comobj_error(const QByteArray& line);
    bool check_special_error(std::uint32_t code, bool code_valid, QString& header);
    static bool error_answer_code(const QByteArray& line, QString& code_text, std::uint32_t& decimal_code,
                                  bool& decimal_valid);
    static bool match_template(const QByteArray& line, const QString& pattern);
    bool take_value(const QByteArray& line);
    void update_no_connection();
    void update_offline();
    bool update_terminal();
    void update_ser_boot();
    void offline_read(WindowHandle owner, const QString& name, bool numbered, ReadKind kind);
    void offline_limit(WindowHandle owner, const QString& name, std::uint8_t kind);
    void offline_write(WindowHandle owner, const QString& name);
    void offline_address(WindowHandle owner, std::uint8_t type, WordAddress address, std::uint32_t value);
    void emulated_read(WindowHandle owner, ReadKind kind);
    void emulated_write(WindowHandle owner, std::int32_t value);
    int position_no() const;
    void expire_withdrawn();
    void show_comm_message(const QString& text);
    void bump_timeouts();
    void write_line(const QString& text);

    // attachments
    std::unique_ptr<SerialDevice> m_own_port;
    SerialDevice* m_port = nullptr;
    std::unique_ptr<TCommblock> m_block;
    std::unique_ptr<TCommEmulation> m_emu;
    std::unique_ptr<TWpaBlock> m_wpa;
    QStringList* m_echo = nullptr;
    TServoInformation* m_servo_info = nullptr;
    std::function<void()> m_choose_servo_type;
    // ident_r_type is asking, or has asked since the last Open.
    bool m_ident_asked = false;
    std::function<void()> m_on_port_closing;
    TBootMachine m_boot;
    TCommLogSink* m_log = nullptr;
    TCommEnvironment* m_env = nullptr;
    TMainWindowLink* m_main = nullptr;
    Tcomm_error* m_comm_error = nullptr;

    // connection
    std::uint8_t m_mode = cm_serial;
    QString m_port_path;
    std::int32_t m_baud = 9600;

    // request state
    std::uint8_t m_state = com_inactive;
    std::uint8_t m_type = rt_raw;
    WindowHandle m_owner = nullptr;
    WindowHandle m_holder = nullptr;
    bool m_drop = false;
    std::array<char, 1024> m_buf{};
    int m_buf_count = 0;
    QString m_template;
    QString m_last_command;
    std::unique_ptr<tCommObject> m_obj;
    bool m_read_signed = false;
    std::uint16_t m_result16 = 0;
    std::uint32_t m_result32 = 0;
    QString m_scope_text;
    std::uint8_t m_scope_channel = 0;  // the block asked for
    std::uint8_t m_scope_block = 0;
    QByteArray m_raw;
    QString m_raw_expected;
    std::uint8_t m_border_kind = 0;
    // The last write of each pointer (by name, lower case): whose, which value, whether the
    // drive took it and the line's fault count then.
    struct Selection {
        WindowHandle owner = nullptr;
        std::uint32_t value = 0;
        bool pending = true;
        bool taken = false;
        bool doubtful = false;  // answered "OK!" in doubt: to be written again
        bool by_read = false;   // the window read the pointer: read again, never written
        // The drive showed the value (a read of the pointer brought it): an "OK!" alone may
        // be a stale line in front of the pointer's refusal.
        bool proven = false;
        std::uint64_t faults = 0;
    };
    std::map<QString, Selection> m_selections;
    // The window's own last write of the pointer `name` lies behind (serial line only).
    const Selection* own_selection(WindowHandle owner, const QString& name) const;
    bool m_answer_unselected = false;
    // A pointer write goes out; its answer is handed over (both: commproc_selection.cpp).
    void note_selection_sent(WindowHandle owner, std::uint32_t value);
    void judge_selection_answer();
    // A request behind a pointer whose selection does not hold: ended as not sent.
    bool refuse_unselected(WindowHandle owner, const QString& name);
    // A new port or a reset: no selection is known to hold any more.
    void forget_selections();
    // A window's read of a pointer brought its value: the selection it works on, unless the
    // window selected its set by writing it (then the read only confirms or denies that).
    void judge_pointer_read();
    bool m_selection_confirming = false;  // the pointer read asked for is read_selection_again's
    // A window reset or gone: what it selected is nobody's.
    void forget_selections_of(WindowHandle owner);
    // A write behind a pointer the drive answered only with "OK!": the pointer is read first
    // (the proof), and the write goes out only when the drive shows the window's value. The
    // "OK!" may be a stale line in front of the pointer's refusal, and nothing on the line
    // tells the two apart in time.
    struct Proof {
        bool active = false;
        QString object;          // the write waiting behind the proof
        std::int32_t value = 0;
        std::uint8_t tclass = 1;
        QString pointer;
        std::uint32_t selected = 0;  // what the window wrote into the pointer
    };
    Proof m_proof;
    std::uint64_t m_proofs = 0;
    WindowHandle m_proof_after_owner = nullptr;
    QStringList m_proof_after_shown;  // the pointers whose first set the drive showed
    QString m_unselected_name;
    bool needs_proof(WindowHandle owner, const QString& name) const;
    void start_proof(WindowHandle owner, std::int32_t value, std::uint8_t tclass);
    // The proof's answer is handed over: the write goes out (true), or it ends as not sent
    // behind a selection the drive does not hold (false: the getter hands that over).
    bool finish_proof();
    // Report lines of a drive error as the error mode says (`code`: the kept return code).
    void report_error_lines(const QStringList& lines, const QString& code);
    // "Position set 66 could not be selected", with the time in front.
    static QString not_selected_line(const QString& chosen);
    // Sends the object write set up in m_obj.
    void send_object_write(WindowHandle owner, std::int32_t value, std::uint8_t tclass);
    AnswerKind m_answer_kind = AnswerKind::good;
    QString m_answer_code;
    QSet<QString> m_signedness_reported;

    // time-outs and errors
    std::uint32_t m_timeout_ms = 2500;
    Tick m_deadline = 0;
    std::uint8_t m_class = 1;
    std::uint8_t m_min_class = 0;
    std::uint8_t m_timeout_state = 0;
    std::uint32_t m_timeout_count = 0;
    std::uint32_t m_resend_count = 0;
    // Times the request now was asked again for a line that came after its answer.
    int m_asked_again = 0;
    static constexpr int k_ask_again_limit = 3;
    std::uint32_t m_resend_limit = 3;
    std::int32_t m_error_total = 0;
    std::uint8_t m_error_filter = 0;
    bool m_next_write_puts_back = false;
    bool m_write_puts_back = false;  // of the object write on its way
    std::uint8_t m_err_mode = em_queue;
    bool m_inhibit_error = false;
    bool m_quiet_errors = false;
    QString m_kept_code;
    QStringList m_error_list;

    // delay
    Tick m_delay_end = 0;
    bool m_delay_elapsed = false;

    // flags
    bool m_checksum = false;
    bool m_write_immediate = false;
    bool m_ignore_answers = false;
    bool m_port_open_failed = false;
    QString m_open_error;
    int m_open_errno = 0;
    bool m_no_firmware = false;
    bool m_got_byte = false;
    bool m_port_busy = false;
    bool m_line_lost = false;

    // copies of the pending request and lines received for it; answers still due for
    // copies of an earlier request
    std::uint32_t m_copies_sent = 0;
    std::int64_t m_lines_taken = 0;
    Tick m_last_send_tick = 0;
    std::int64_t m_late_answers = 0;
    Tick m_late_until = 0;
    // The input dropped before a request ended inside a line: its rest is dropped as it comes,
    // or it would pass for the start of the next answer.
    bool m_drop_rest_of_line = false;

    // answers handed over and the ones in doubt
    std::uint64_t m_answer_serial = 0;
    std::uint64_t m_out_of_step = 0;
    std::uint64_t m_retries = 0;  // bad answers and time-outs
    std::deque<std::uint64_t> m_in_doubt;
    bool m_pending_in_doubt = false;
    bool m_answer_after_timeout = false;  // of the answer handed over last
    // Addresses of reads whose own answer may still come (answered by an error or another
    // line, timed out, sent again, in doubt): a value answer with such an address may be that
    // late line. Emptied by an answer that shows the line in step (answer_proves_step).
    // Counted per address: one late line each. A late line with the address, come at last,
    // takes one off (late_line_came).
    QHash<std::uint32_t, int> m_open_reads;
    void open_address(std::uint32_t address) { ++m_open_reads[address]; }
    bool address_open(std::uint32_t address) const { return m_open_reads.value(address) > 0; }
    void late_line_came(const QByteArray& line);
    // Answer -> address of the read, and whether its own late line is counted open already.
    struct ReadSerial {
        std::uint64_t serial = 0;
        std::uint32_t address = 0;
        bool opened = false;
    };
    std::deque<ReadSerial> m_read_serials;
    std::uint64_t m_proof_serial = 0;
    void note_read_answer();
    static bool is_value_read(std::uint8_t type);
    void open_read(const QString& answer_template);
    // A read of an open address goes out behind a read of another one that shows the line in
    // step first (a sync read, the processor's own); the window's request waits meanwhile.
    struct SyncRead {
        bool active = false;
        int tries = 0;
        QString text;
        QString answer_template;
        std::uint8_t tclass = 0;
        std::uint8_t type = 0;
        bool read_signed = false;
        std::shared_ptr<tCommObject> obj;
    };
    SyncRead m_sync;
    std::uint64_t m_sync_reads = 0;
    bool start_sync_read(WindowHandle owner, const QString& text, std::uint8_t tclass);
    bool send_sync_candidate(WindowHandle owner);
    void take_sync_line(const QByteArray& line);
    void end_sync_read(bool proven);

    // for answer_due_us
    std::int64_t m_sent_us = 0;
    int m_sent_chars = 0;

    // owed stops: the first one's step, whether its request is out, its word read fresh
    std::deque<TStopJob> m_stops;
    std::size_t m_stop_step = 0;
    bool m_stop_in_flight = false;
    bool m_stop_word_read = false;
    std::uint32_t m_stop_word = 0;
    int m_stop_refusals = 0;
    // The stop confirmed last is a write of the front job, which has more to send.
    bool m_confirmed_of_front = false;
    Tick m_stop_first_refusal = 0;
    QStringList m_stop_failures;
    QStringList m_abandoned_stops;  // owed when the serial line was given up
    // The step confirmed last and the number of its answer, sent again should that answer
    // turn out to be in doubt: until a later answer shows the line in step, an "OK!" may have
    // been a stray line in front of the drive's refusal. Sent again k_stop_tries times at most.
    TStopJob m_confirmed_stop;
    std::uint64_t m_confirmed_stop_serial = 0;
    // The front job's writes are answered "OK!": it is done once a read proves the line in
    // step behind them and the drive shows the stop (the value read back, the output stage
    // off). A line out of step meanwhile sends the stop again.
    bool m_stop_proving = false;
    bool m_stop_proof_doubt = false;
    // The reads of the proof, in order, each with the value that shows the stop (or none).
    struct ProofRead {
        QString object;
        bool check = false;
        std::uint32_t value = 0;
        std::uint32_t mask = ~0u;      // with `check`: the bits compared (a stop bit in its word)
        std::uint32_t clear_mask = 0;  // these bits clear (the output stage after Motor Off)
        std::uint32_t set_mask = 0;    // these bits set (target reached after a positioning stop)
        // The actual speed: read again until the axis stands, within the bound its
        // deceleration gives; `decel` reads a deceleration setting for that bound; `poll`
        // reads the status again until it shows the run over, within the same bound.
        bool standstill = false;
        bool decel = false;
        bool poll = false;
    };
    std::vector<ProofRead> m_stop_proof;
    std::size_t m_stop_proof_at = 0;
    // Every write of the front job is shown by a read of the drive's state (its object read
    // back, the status): a line fault during the job then puts nothing of it in doubt.
    bool m_stop_proof_whole = false;
    // The motion the front job stops: the speed first seen, the smallest deceleration the drive
    // gives, and until when it may still be slowing down (0: not known yet).
    std::uint32_t m_motion_seen = 0;
    std::uint32_t m_motion_decel = 0;
    bool m_motion_decel_asked = false;
    Tick m_motion_deadline = 0;
    bool take_motion_read(const ProofRead& r, bool in_step);
    int m_stop_proof_failures = 0;  // of the front job, bounded by k_stop_tries
    QString m_stop_proof_object;
    bool start_stop_proof();
    bool take_stop_proof();
    QString stop_sync_object() const;
    Tick m_confirmed_stop_tick = 0;
    int m_stop_doubts = 0;
    // The last answer that showed the line in step: a value answer to a read with its own
    // address, the request before it another (a line behind would have brought that one's).
    std::uint64_t m_step_shown_serial = 0;
    QString m_step_command;
    void note_step_shown();
    std::function<void(const QString&)> m_on_stop_failed;
    bool m_serving_stops = false;
    int m_update_depth = 0;
    // The stop a window's write was queued for while the processor was busy; forgotten once
    // that window's request is taken or withdrawn.
    struct WindowStop {
        WindowHandle owner = nullptr;
        QString object;
        std::uint32_t value = 0;
    };
    WindowStop m_window_stop;
    // How often Motor Off was chosen in the box (whoever waits for the stops waits again).
    std::uint64_t m_motor_off_chosen = 0;
    // What the program set moving through its writes, with the stop that ends it (by object,
    // lower case; the homing run under the command word's name); forgotten once that stop
    // (or Motor Off, for the homing run) is confirmed.
    std::map<QString, TStopJob> m_end_stops;
    bool m_ending = false;
    std::vector<TStopJob> m_restores;
    // Names of given-up stops already reported while the queue was not empty (a restore
    // queued as several jobs is named once).
    QStringList m_failures_told;
    // The output stage shown off by a status read in step since the last enable the program
    // wrote: a Motor Off given up is then no question any more.
    bool m_stage_shown_off = false;
    // Motor Off offered again at the end: a bounded number of times.
    int m_end_motor_off_offers = 0;
    // A Motor Off was given up and none confirmed since: the boxes about other stops say so.
    bool m_motor_off_unconfirmed = false;
    void note_motion_write(const QString& object, std::uint32_t value);
    // A request line as it goes onto the line: a write in it is told to note_motion_write.
    void note_line_sent(const QString& text);
    void note_stop_confirmed(const TStopStep& step);
    // The drive has answered since the port was opened.
    bool m_line_proven = false;
};

}  // namespace tvx
