#pragma once
// The motor identification window, task "mot_id": the drive measures the connected motor by
// itself. The window warns that the motor will move, checks that the drive has no error and
// that its output stage is disabled, stops a run that is still going, starts the run through
// "srvc_motid_ctrl", waits for its end, shows the result in colour and, acknowledged with OK,
// sets or clears the identification's bits in the commissioning word. Two kinds: 2 encoder
// offset and pole pairs, 3 encoder optimisation.
//
// The whole procedure is the window's first read: it never reaches the update state, and a
// reset starts it from the beginning. Cancel stops the run while the motor moves, and every
// wait for the drive has a time limit, after which the run is stopped and counts as failed.
// The run's stop (0 written to the control object) is a stop of the processor's queue: sent
// before anything else and again until the drive confirms it, at Cancel, when the window goes
// (closed, reset) and at the program's end. A read the drive did not answer with a value is
// asked again; only a status the drive gave ends the wait.
#include "comm/drivesequence.h"
#include "ui/updateform.h"

#include <cstdint>

class QLabel;
class QPushButton;

namespace tvx {

class TMotidDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TMotidDlg(QWidget* parent = nullptr);
    ~TMotidDlg() override;

    // Where the procedure stands.
    enum class Phase : std::uint8_t {
        error_check,
        warning,
        wait_user,
        stage_check_1,
        stage_check_2,
        read_ctrl,
        stopping,
        recheck_ctrl,
        start,
        poll,
        ready_check,
        read_commiss,
        result,
        wait_ack,
        confirm,
        abort,
        abort_check,
    };

    static constexpr std::uint32_t k_commiss_bits = 0x2C;
    static constexpr std::uint32_t k_running = 0x1;
    static constexpr std::uint32_t k_wait_enable = 0x2;
    static constexpr std::uint32_t k_limited = 0x100;
    static constexpr std::uint32_t k_failed = 0x10000;
    // How long the drive may take to stop a run after 0 was written.
    static constexpr std::uint32_t k_stop_limit_ms = 10000;

    // Kind 2 or 3: control object, status object and start code.
    void set_motid_type(int kind);
    // Kind 2: raises the other windows' re-read flags and sets (success) or clears the
    // identification's bits in `word`; kind 3 changes nothing.
    static void calc_motid_flags(int kind, bool success, std::uint32_t& word);
    // The longest the drive may take for a run of the kind (the expected time several times
    // over, the wait for the output stage included).
    static std::uint32_t time_limit_ms(int kind);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    void leaving() override;

    void but_okClick() { ok_pressed = true; }
    void but_cancelClick() { cancel_pressed = true; }

    int kind() const { return m_kind; }
    Phase phase() const { return m_phase; }
    bool success() const { return m_success; }
    std::uint32_t status_word() const { return m_status; }
    QString control_object() const { return m_ctrl_object; }
    QString status_object() const { return m_status_object; }
    std::uint32_t start_code() const { return m_start_code; }

    bool ok_pressed = false;
    bool cancel_pressed = false;

    QLabel* lab_1 = nullptr;
    QLabel* lab_2 = nullptr;
    QLabel* lab_3 = nullptr;
    QPushButton* but_ok = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the work of the current phase: local work now, or the drive dialogue of the phase
    // as a sequence that decides the next phase with its last answer.
    void enter();
    void go(Phase next) { m_phase = next; }
    // A read whose value goes to `into`; m_read_ok says whether the drive gave one.
    void read(const QString& object, std::uint32_t& into);
    // A read that brought no value: the phase runs again (Cancel taken where it may be).
    bool unread(bool cancel_allowed);
    // The run's stop, handed to the processor's stop queue.
    void queue_run_stop();
    void show_result();
    // The end of Abort: `stopped` when the drive reports no run any more.
    void end_abort(bool stopped);
    void end_of_run();
    void set_colour(const QColor& colour);
    void clear_colour();
    TCommProc& proc() const;

    int m_kind = -1;
    QString m_ctrl_object = QStringLiteral("undefined");
    QString m_status_object = QStringLiteral("undefined");
    std::uint32_t m_start_code = 0;
    bool m_success = false;
    std::uint32_t m_status = 0;
    std::uint32_t m_word = 0;  // the last word read
    Phase m_phase = Phase::error_check;
    TDriveSequence m_seq;
    bool m_close = false;
    std::int64_t m_deadline = 0;
    bool m_timed_out = false;
    bool m_read_ok = false;
    bool m_start_refused = false;
    std::uint64_t m_faults_at_start = 0;  // the processor's line faults when the run started
    // A run this window started or found going may still run in the drive: its stop is owed
    // when the window goes.
    bool m_run_may_go = false;
};

// Opens the identification of a kind (2 or 3); only online on a serial line.
bool menu_motid(int kind);

}  // namespace tvx
