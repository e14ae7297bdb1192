#pragma once
// The endurance test: an endless series of random point-to-point moves. Each move draws a
// target, a travel speed, an acceleration and a deceleration, keeps only a move whose travel
// time lies within the user's time window, writes it into position set 0, starts set 0 and
// polls the status word until the drive reports the target reached; a collective error ends
// the series. Every move goes into the memo and, as it happens, into a protocol file of its
// own series in the data folder.
//
// Built to be left running: each move selects set 0 itself under the processor hold, so no
// other set gets the random values; set 0 and the pointer are read before the first move and
// put back when the series ends in any way; draws are bounded; every move has a time limit;
// a refused write, a protocol that cannot be written or a closed window end the series, and a
// running move is stopped with the positioning command word.
//
// The user's Stop is owed to the processor the moment it is pressed, in every phase of the
// series (between two moves the axis may still run). A series starts only with the output
// stage enabled. A move the drive did not start (target reached still set at the first poll)
// ends it, as does a status word with the output stage off
// (named a restart when the line faulted since the start). The deceleration is drawn from the
// acceleration range, within what the deceleration object takes. Set 0 is read back behind its
// own pointer after it is put back, written again where it differs and named while the drive
// does not hold it; when the program closes the window, each field goes back as a restore job
// of the processor, which the program's end checks the same way. A series writes its protocol
// to prot_N.txt, never over an earlier file; the one-move button's moves go to a file of their
// own.
#include "comm/writeledger.h"
#include "core/linelog.h"
#include "ui/setupform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

class QCloseEvent;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tvx {

class TInbox;

class TDauertestDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TDauertestDlg(QWidget* parent = nullptr);
    ~TDauertestDlg() override;

    // One move as drawn (drive values).
    struct Move {
        std::int32_t target = 0;
        std::int32_t speed = 0;
        std::int32_t accel = 0;
        std::int32_t decel = 0;
    };

    // Draws without a move that passes the time check end the series.
    static constexpr int k_max_draws = 10000;
    // The memo keeps this many of the latest lines.
    static constexpr int k_memo_lines = 510;
    // A move that has not reached its target after k_timeout_factor times its computed time
    // (with the set's start delay) plus k_timeout_margin_ms is stopped.
    static constexpr int k_timeout_factor = 2;
    static constexpr std::int64_t k_timeout_margin_ms = 10000;

    // A value in lower .. upper (upper below lower: lower): a random number of hexadecimal
    // digits, each drawn, until the number fits the range.
    static std::uint32_t random_in_range(std::mt19937_64& random, std::uint32_t lower, std::uint32_t upper);

    // ---- the user's commands
    // The text of one of the window's labels, as the user reads it.
    QString label_text(const char* name) const;
    void but_startClick();
    void but_specialClick();
    void but_stopClick();

    // Draws until a move passes the time check, at most k_max_draws times; shows the move and
    // its time. False when none passed.
    bool next_move();
    // The current move's travel time, shown in lab1_time; true when it lies strictly between
    // the two time bounds.
    bool check_move_time();

    // ---- for the tests and the window's buttons
    bool running() const { return m_running; }
    // A series runs or is still being wound up (the axis stopped, set 0 put back).
    bool series_busy() const;
    int move_counter() const { return m_counter; }
    const Move& current_move() const { return m_move; }
    // Travel time of the current move in seconds (as lab1_time shows it).
    double move_seconds() const { return m_seconds; }
    // The protocol file of the running series, or of the last one (or of the one-move
    // button's moves since).
    QString protocol_path() const { return m_log.path(); }
    void seed(std::uint64_t value) { m_random.seed(value); }

    QPlainTextEdit* Memo1;
    QFrame* panel_move;
    QFrame* panel_bounds;
    TInbox* in_zielpos;
    TInbox* in_fahr;
    TInbox* in_accel;
    TInbox* in_decel;
    TInbox* in_max_zielpos;
    TInbox* in_max_fahr;
    TInbox* in_min_beschl;
    TInbox* in_max_beschl;
    TInbox* in_time_min;
    TInbox* in_time_max;
    QLabel* lab1_time;
    QPushButton* but_special;
    QPushButton* but_start;
    QPushButton* but_stop;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

protected:
    void take_inputs() override {}
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    bool add_own_action(TDriveSequence& seq) override;
    void add_close_steps(TDriveSequence& seq) override;
    // The pointer is the series' working state: its close steps and the stop queue put it back.
    bool working_state(const QString& object) const override
    {
        return object.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0;
    }
    // The frame's close button is Cancel: the window closes through its own steps, which stop
    // a running move and put set 0 back.
    void closeEvent(QCloseEvent* event) override;
    void leaving() override;

private:
    enum class Phase : std::uint8_t { idle, starting, drawing, moving };

    // Drive values of the bounds.
    std::int64_t max_target() const;
    bool accel_range(std::uint32_t& lower, std::uint32_t& upper) const;
    // The acceleration range within the deceleration object's limits.
    bool decel_range(std::uint32_t& lower, std::uint32_t& upper) const;
    std::int32_t draw_speed();
    void show_move();
    void enable_buttons();
    // The two protocol lines of the current move into the memo and the protocol file; false
    // (with *error) when the file did not take them.
    bool log_move(QString* error);
    // Ends the series: no further move; the running one is stopped when `stop_axis`; set 0 and
    // the pointer go back; then `message` is shown (empty: none).
    void end_series(const QString& message, bool stop_axis);
    void build_start(TDriveSequence& seq);
    void build_move(TDriveSequence& seq);
    void build_poll(TDriveSequence& seq);
    // Hands the stop of the running move to the processor (after the start, when that is
    // still on its way). `pressed`: the user's Stop, owed at once in every phase of the series.
    void stop_axis(bool pressed = false);
    void add_restore(TDriveSequence& seq);
    // After a write: goes on when the drive took it, else ends the series with `message`.
    // Ends the series with `message` when the write just added is refused; true once it did.
    std::shared_ptr<bool> end_on_refusal(TDriveSequence& seq, const QString& message);
    // Ends the series with `message` unless the write before came back good (`told`: the
    // refusal hook of that write, when steps stand between it and the check).
    void add_write_check(TDriveSequence& seq, const QString& message, std::shared_ptr<bool> told = {});
    // A status word polled; `now_at`, on the first poll after a start, where the axis is.
    void take_status(std::uint32_t word, std::optional<std::int32_t> now_at);
    bool move_not_started(std::uint32_t word, std::optional<std::int32_t> now_at) const;
    std::int64_t move_timeout_ms() const;

    std::mt19937_64 m_random;
    std::int32_t m_max_speed = 0;  // spdc_n_ref_lim_pos as read
    Move m_move;
    double m_seconds = 0;
    int m_counter = 0;
    bool m_defaults_set = false;
    bool m_ready = false;  // read, the user's commands take effect

    // The series
    Phase m_phase = Phase::idle;
    bool m_running = false;
    bool m_start_request = false;
    bool m_stop_request = false;
    bool m_axis_moving = false;  // set 0 started and its target not yet reported
    bool m_stop_axis_pending = false;  // a stop that waits for the start's answer
    bool m_start_out = false;          // the start of the running move has been answered
    bool m_first_poll = false;         // the next status word is the first after a start
    bool m_status_fresh = false;
    bool m_position_known = false;
    std::int32_t m_position = 0;  // the axis before the move
    std::int64_t m_deadline = 0;
    std::uint64_t m_faults_at_start = 0;  // the line's faults when the move was started
    QString m_message;  // shown once the series is wound up

    // What the series found in the drive and puts back.
    bool m_restore_pending = false;
    // Set 0 as put back, read back behind its pointer and written again where it differs.
    TWriteLedger m_restore_check;
    bool m_pointer_known = false;
    bool m_set0_known = false;
    std::uint32_t m_found_pointer = 0;
    std::array<std::uint32_t, 5> m_set0{};  // target, speed, acceleration, deceleration, start delay
    std::array<bool, 5> m_set0_read{};

    TLineLog m_log;
};

// Opens the endurance test window (task "dauertest"), or brings it to the front.
void menu_dauertest();

}  // namespace tvx
