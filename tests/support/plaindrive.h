#pragma once
// A second simulated drive for the tests, written from the line protocol and the object file
// alone. It shares no code with the program or with the drive emulator, so a test run against
// both cannot lean on an assumption that only one of them makes: it reads "commobj.ini" and
// "borders.ini" with its own small readers, answers by the protocol's templates, and keeps a
// deliberately small drive behind them (values, 72 position sets, a saved copy, the output
// stage and whether something moves).
//
// It runs at its own pace: every line is taken when it arrives and handled when its answer
// delay is over, one after the other, so answers always come in request order.
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace tvx::test {

class PlainDrive {
public:
    // What of an object request a refusal covers.
    enum Kind : unsigned {
        k_read = 1,     // "or:" (the value; also the exists test, which is the same line)
        k_intern = 2,   // "oi:"
        k_write = 4,    // "ow:"
        k_lower = 8,    // "on:"
        k_upper = 16,   // "ox:"
        k_limits = k_lower | k_upper,
        k_any = 31,
    };
    // The second character of an error answer: the protocol leaves it free.
    enum class Letter {
        vary,   // another one from answer to answer
        echo,   // the request's own second letter ("or" -> 'r')
        fixed,  // always the one given
    };

    explicit PlainDrive(const QString& data_dir);
    // Why the object file or the limits could not be read; empty when they were.
    QString load_error() const { return m_load_error; }

    // ---- the line
    // `write` puts bytes on the line (returns how many it took, -1 on failure); `host_baud`
    // tells the rate the other end uses now (0: unknown, taken as matching).
    void attach(std::function<qint64(const QByteArray&)> write, std::function<int()> host_baud);
    void detach();
    // Bytes from the program.
    void receive(const QByteArray& bytes);
    // Does what is due: handles lines whose time has come, sends answers, ends a restart,
    // moves the motion model on.
    void poll();
    // The drive's clock in microseconds (a steady clock by default).
    void set_clock(std::function<qint64()> micros);
    qint64 now_us() const;
    // Microseconds until the next due work; -1 when nothing waits.
    qint64 next_due_us() const;
    void set_baud(int baud);
    void set_start_baud(int baud);  // the rate after a restart
    int baud() const { return m_baud; }

    // Every whole line that came in at the drive's rate, without its CR (also lines the
    // drive did not act on while it restarted).
    QStringList transcript() const { return m_transcript; }
    qsizetype transcript_size() const { return m_transcript.size(); }
    const QString& transcript_line(qsizetype i) const { return m_transcript.at(i); }
    // Every answer line the drive sent, without its CR, in order (stray lines included).
    QStringList answers() const { return m_answers; }
    void clear_transcript();

    // ---- what the drive holds
    bool output_stage_on() const { return m_stage_on; }
    bool moving() const;
    bool homing() const { return m_homing; }
    bool identifying() const;
    bool restarting() const { return m_restart_end_us >= 0; }
    int restart_count() const { return m_restarts; }
    int position_set() const { return m_pointer; }
    int request_count() const { return m_requests; }
    bool has_object(const QString& name) const;
    // The object at an address of a request: `module` 0 without a prefix, 1 ("1:") or 2 ("2:").
    QString object_at(std::uint16_t adr, int module) const;
    // The value as a read would give it; a position object from the given set (-1: the set
    // behind `posi_bus0_pointer`). Nothing for an unknown name or a set outside 0..71.
    std::optional<std::uint32_t> value(const QString& name, int set = -1) const;
    // The value in the copy "SAVE!" made last (at start: the start values).
    std::optional<std::uint32_t> saved_value(const QString& name, int set = -1) const;
    // Sets a value as if the drive had it, without a limit check; false for an unknown name.
    // The words that show what the drive does (`rs232_stat_sum`, `ssel_n_act_disp`, the
    // identification status words) follow the model instead; see set_status_bits.
    bool set_value(const QString& name, std::uint32_t value, int set = -1);
    // The limits the drive checks writes against (as the object's signedness reads them).
    std::optional<std::pair<qint64, qint64>> limits(const QString& name) const;
    // The header of the limits section the drive took from "borders.ini".
    QString limits_section() const { return m_limits_section; }
    // The output stage as if the controller had been switched on (or off) before the test.
    void set_output_stage_on(bool on)
    {
        m_stage_on = on;
        if (!on)
            stop_all_motion();
    }
    // Further bits of the status summary word (warning, error, memory card, long reset).
    void set_status_bits(std::uint32_t bits) { m_status_bits = bits; }
    // The word image of the address commands.
    std::uint16_t word(int address) const;
    void set_word(int address, std::uint16_t value);

    // ---- knobs of the drive's own pace
    // Each line is handled `fixed_ms` plus a random 0..`jitter_ms` after it came, never
    // before the line before it.
    void set_answer_delay(int fixed_ms, int jitter_ms = 0);
    void set_seed(std::uint32_t seed) { m_random.seed(seed); }
    void set_restart_ms(int ms) { m_restart_ms = ms; }  // deaf after "RESET!" (1500 by default)
    void set_save_ms(int ms) { m_save_ms = ms; }        // "SAVE!" takes this long (100)
    void set_init_ms(int ms) { m_init_ms = ms; }        // "INIT!" takes this long (100)
    // A homing run, a started position set or course program, and an identification end by
    // themselves after this long (0: they run until stopped).
    void set_homing_ms(int ms) { m_homing_ms = ms; }    // 1500
    void set_motion_ms(int ms) { m_motion_ms = ms; }    // 0
    void set_motid_ms(int ms) { m_motid_ms = ms; }      // 0

    // ---- fault knobs. `what` names an object (its requests) or starts a command line
    // ("SAVE!", "BOOT?", "SIP", "BAUD"); case does not matter. Empty: every request.
    // Before the answer to the next `times` requests of `what`, a line "OK!" that nobody
    // asked for; the real answer follows `gap_ms` later.
    void stray_ok_before(const QString& what, int gap_ms, int times = 1);
    // The drive refuses with an error answer: `kinds` of an object's requests (a command is
    // refused whatever `kinds` says), `times` answers or for good (-1), with `code` or the
    // drive's own code for the kind (0x8 for reads and writes, 0x20000 and 0x30000 for the
    // limits).
    void refuse(const QString& what, unsigned kinds = k_any, int times = -1, std::optional<std::uint32_t> code = {});
    // The drive does what `what` asks but its answer is lost, `times` times.
    void drop_answer(const QString& what, int times = 1);
    // From now on every `n`-th request the drive answers (1: each) is answered `late_ms` later
    // than it would be; the answers behind it follow it, in order. 0: none.
    void answer_late_every(int n, int late_ms);
    // The drive restarts instead of answering the n-th request from now on (1: the next).
    void restart_after_requests(int n) { m_restart_after = n; }
    // "ERROR!" to the next `times` "BOOT?" queries.
    void refuse_boot_query(int times) { m_boot_refusals = times; }
    void set_error_letter(Letter mode, QChar letter = QLatin1Char('x'));
    // The object is not in this drive: every request of it gets "does not exist".
    void set_absent(const QString& name, bool absent = true);
    void clear_faults();

private:
    enum class Module { norm, rs232, can };
    enum class Access { read_write, read_only, write_only };
    struct Object {
        QString name;
        std::uint16_t adr = 0;
        Module module = Module::norm;
        bool is_signed = false;
        bool actual = false;  // an internal actual value beside the set value
        Access access = Access::read_write;
        bool per_set = false;
        bool has_min = false;
        bool has_max = false;
        std::uint32_t min = 0;
        std::uint32_t max = 0;
        std::uint32_t start = 0;
        bool absent = false;
        // One value for a plain object, 72 for a position object.
        std::vector<std::uint32_t> values;
        std::vector<std::uint32_t> saved;
    };
    struct Request {
        QByteArray line;  // as received, without CR
        qint64 due_us = 0;
    };
    struct Out {
        QByteArray bytes;
        qint64 due_us = 0;
        std::function<void()> then;  // runs once the bytes are on the line
    };
    struct Refusal {
        QString what;
        unsigned kinds = k_any;
        int times = -1;
        std::optional<std::uint32_t> code;
    };
    struct Counted {
        QString what;
        int times = 0;
        int gap_ms = 0;
    };
    // What one request is, for the fault knobs and the error letter.
    struct Parsed {
        QByteArray raw;    // the line as it came, without a checksum
        QByteArray upper;  // the same in upper case
        bool checksum = false;
        unsigned kind = 0;    // one of Kind for an object request, else 0
        Object* object = nullptr;
        char letter = 'x';    // the request's second letter
    };

    void load(const QString& data_dir);
    void apply_start_values();
    Object* find(const QString& name);
    const Object* find(const QString& name) const;
    Object* find_address(std::uint16_t adr, std::optional<Module> module);
    int slot(const Object& o, int set) const;
    bool in_limits(const Object& o, std::uint32_t v, std::uint32_t* code) const;
    std::uint32_t current(const Object& o) const;
    std::uint32_t computed(const Object& o, std::uint32_t stored) const;

    void handle(const QByteArray& line);
    QByteArray answer_to(Parsed& p, bool* restart_now);
    QByteArray object_request(Parsed& p);
    QByteArray address_request(const QByteArray& cmd);
    QByteArray write_object(Object& o, std::uint32_t v);
    QByteArray error_answer(char request_letter, std::uint32_t code);
    QByteArray with_checksum(const QByteArray& text) const;
    bool matches(const QString& what, const Parsed& p) const;
    std::optional<std::uint32_t> refusal_for(const Parsed& p);
    void queue_out(const QByteArray& line, qint64 gap_us = 0, std::function<void()> then = {});
    void send_due();
    void put_on_line(const QByteArray& bytes);

    void after_write(const Object& o, std::uint32_t v);
    bool command(std::uint32_t v);
    void stop_all_motion();
    void advance_model();
    void begin_restart();
    void finish_restart();
    void back_to(bool saved);

    QString m_load_error;
    std::vector<Object> m_objects;
    QHash<QString, int> m_by_name;
    QString m_limits_section;

    std::function<qint64(const QByteArray&)> m_write;
    std::function<int()> m_host_baud;
    std::function<qint64()> m_clock;
    int m_baud = 9600;
    int m_start_baud = 9600;
    QByteArray m_partial;
    QByteArray m_unsent;
    std::deque<Request> m_in;
    std::deque<Out> m_out;
    qint64 m_last_in_due = 0;
    qint64 m_last_out_due = 0;
    QStringList m_transcript;
    QStringList m_answers;

    int m_delay_ms = 0;
    int m_jitter_ms = 0;
    std::mt19937 m_random{20240601u};
    int m_restart_ms = 1500;
    int m_save_ms = 100;
    int m_init_ms = 100;
    int m_homing_ms = 1500;
    int m_motion_ms = 0;
    int m_motid_ms = 0;

    std::vector<Counted> m_stray;
    std::vector<Counted> m_drops;
    int m_late_every = 0;
    int m_late_ms = 0;
    int m_late_turn = 0;  // requests answered since the knob was set
    std::vector<Refusal> m_refusals;
    int m_restart_after = 0;
    int m_boot_refusals = 0;
    Letter m_letter_mode = Letter::vary;
    QChar m_letter = QLatin1Char('x');
    int m_letter_turn = 0;
    char m_request_letter = 'x';

    int m_pointer = 0;
    int m_requests = 0;
    int m_restarts = 0;
    qint64 m_restart_end_us = -1;
    std::map<int, std::uint16_t> m_words;
    std::optional<std::pair<int, std::uint32_t>> m_pending_word;  // address, value
    bool m_pending_long = false;
    std::uint16_t m_word_serial = 0;

    bool m_stage_on = false;
    bool m_homing = false;
    bool m_homed = false;
    bool m_set_motion = false;
    qint64 m_homing_end_us = -1;
    qint64 m_motion_end_us = -1;
    qint64 m_motid_end_us = -1;
    std::uint32_t m_motid_result = 0;
    std::uint32_t m_status_bits = 0;
};

}  // namespace tvx::test
