#pragma once
// The operator's command panel: homing start and stop with its direction and offset, jog
// while a button is held, a test mode with positions A (set 62) and B (set 63) and an endless
// A<->B run, go to the set chosen in the target-positions window, motor on and off and the
// motor's direction. Buttons only set requests; the panel's step machine serves them one
// sequence at a time in a fixed priority order.
//
// Stops are never lost: a jog stops on the button's release and also when the button loses
// the mouse or the focus (a message box coming up), when the panel is hidden, reset (also
// after a communication recovery) or closed. Every stop (the stop bit, the test's Stop with
// command 80, Motor Off) is handed to the communication processor as it is pressed, which
// sends it as the next request until the drive confirms it, also after the panel has gone;
// a wait for the target-positions window or the cyclic read's pause is broken off for it.
//
// The A<->B test asks first and, on its Stop, restores the course-program lines, start lines,
// emu_ctrl and stat_conf2_1 it overwrote. Go starts the set the target-positions window chose
// (TGlob::goto_set), never the pointer read again. Like the normal command panel it takes keys
// only once the user clicked into it.
#include "comm/drivesequence.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TInbox;
class TUpdateRadioButton;

class TKommando_zuba : public tUpdateForm {
    Q_OBJECT
public:
    explicit TKommando_zuba(QWidget* parent = nullptr);
    ~TKommando_zuba() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    void leaving() override;

    // Panel states: 0 positioning, motor off; 1 motor on, not homed; 2 motor on and homed;
    // 3 speed control; 5 torque control (and the state after creation); k_state_unknown while
    // the operating mode or the status word the drive gave last is not known.
    static constexpr std::uint8_t k_state_unknown = 0xFF;
    std::uint8_t panel_state() const { return m_panel_state; }
    bool ab_running() const { return m_ab_running; }
    // A jog has been started and its stop has not been sent yet.
    bool jog_pending_stop() const { return m_jog_held || m_jog_moving || m_req.stop; }

    // ---- button handlers (each only sets requests)
    void but_einClick();
    void but_ausClick();
    void but_anfahr_startClick();
    void but_anfahr_stopClick();
    void but_posAClick();
    void but_posBClick();
    void but_narfClick();
    void but_test_stopClick();
    void but_ref_startClick();
    void but_ref_stopClick();
    void jog_press(bool left);
    void jog_release();

    // Drive values of the A<->B course program.
    static constexpr std::uint32_t k_line_a = 0xC0503E, k_line_b = 0xC0503F, k_line_jump = 0xD0501D;
    static constexpr std::uint32_t k_start_lines = 0x1D1D;
    static constexpr int k_first_line = 29;
    // How long Start of "Go to position" waits for the target-positions window (ms).
    static constexpr std::uint32_t k_goto_wait_ms = 3000;

    // ---- controls (public for the window's tests)
    QGroupBox* gb_reffahrt;
    QPushButton* but_ref_start;
    QPushButton* but_ref_stop;
    QLabel* lab_ref_richtung;
    TUpdateRadioButton* urb_ref_pos;
    TUpdateRadioButton* urb_ref_neg;
    QLabel* lab_offset;
    TInbox* in_offset;
    QGroupBox* gb_tippbetrieb;
    QPushButton* but_tipp_links;
    QPushButton* but_tipp_rechts;
    QGroupBox* gb_testbetrieb;
    QPushButton* but_posA;
    QPushButton* but_posB;
    QPushButton* but_narf;
    QPushButton* but_test_stop;
    QGroupBox* gb_pos_anfahr;
    QPushButton* but_anfahr_start;
    QPushButton* but_anfahr_stop;
    QGroupBox* gb_motor;
    QPushButton* but_ein;
    QPushButton* but_aus;
    QLabel* lab_richtung;
    TUpdateRadioButton* urb_mot_links;
    TUpdateRadioButton* urb_mot_rechts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the running sequence does (the dispatcher may break off a wait for Stop).
    enum class Job : std::uint8_t { none, initial, cyclic, command, go_wait, jog, ab };
    struct Requests {
        bool motor_on = false, prelude = false, stop = false;
        bool go = false, jog_left = false, jog_right = false, pos_a = false, pos_b = false;
        bool ab_start = false, ab_restore = false, homing_start = false, reread_method = false,
            reread_offset = false;
    };

    void build_initial_read();
    bool dispatch();
    void run(Job job);
    void sync_values_show(bool with_values);
    void sync_values_build();
    void calc_panel_state();
    void apply_panel_state();
    void apply_user_level();
    void set_offset_units();
    void set_offset_limits();
    void show_homing_method();
    void enable_all(bool on);
    void check_jog_buttons();
    enum StopKind : std::uint8_t { k_stop_jog, k_stop_test, k_stop_go, k_stop_prelude };
    QString stop_name(StopKind kind) const;
    // Hands a stop to the processor (`prelude`: command 80 first).
    void send_stop(StopKind kind, bool prelude = false);
    void break_waits();
    // The words the A<->B test overwrote, handed to the processor as owed writes (the window
    // goes before its own restore could run).
    void queue_ab_restore();
    // The jog's pointer, put back by the processor when the jog's sequence cannot do it.
    void queue_jog_pointer_back();
    void add_ab_program(TDriveSequence& seq);
    void add_ab_restore(TDriveSequence& seq);
    int user_level() const;
    void reset_task(const char* name);

    TCaptionTable m_captions;
    TDriveSequence m_seq;
    Job m_job = Job::none;
    Requests m_req;

    // The drive's words.
    std::uint32_t m_opmode = 0;
    std::uint32_t m_enable_log = 0;
    std::uint32_t m_command = 0;
    std::uint32_t m_set = 0;
    std::uint32_t m_return_set = 0;
    std::int32_t m_method = 0;
    // The words shown (the operating mode's direction, the homing method, the home offset): a
    // read without the drive's value (refused, unanswered, in doubt, or its answer withdrawn
    // later) leaves what shows it unknown and off until a read in step, and nothing is written
    // from it. The homing method the drive did not give is no method to judge or to turn, the
    // offset none to turn round, the mode no panel state.
    TLiveReads m_live;
    bool method_unread() const;
    bool opmode_unread() const;
    bool offset_unread() const;
    std::int32_t m_offset = 0;
    std::int32_t m_range_min = 0, m_range_max = 0;

    std::uint8_t m_panel_state = 5;
    bool m_switchable = false, m_motor_active = false, m_homed = false;
    bool m_motion_hidden = false;  // speed control hid the motion groups for good
    bool m_controls_on = false;
    bool m_ab_running = false;
    bool m_jog_left = true;      // direction of the jog in progress
    bool m_jog_held = false;     // a jog button is held
    bool m_jog_moving = false;   // a jog was commanded and not stopped yet
    bool m_jog_started = false;  // the jog's start command is out
    bool m_jog_pointer_moved = false;  // the pointer may select set 70 and is not back yet
    int m_stops_sent = 0;        // stops and Motor Off handed to the processor
    bool m_app_filter = false;   // the application-wide filter watches the jog's end
    std::int64_t m_goto_deadline = 0;

    // The A<->B test's saved drive words: lines 29..31, start lines, emu_ctrl, stat_conf2_1.
    struct AbSaved {
        std::uint32_t lines[3] = {0, 0, 0};
        std::uint32_t start = 0, emu = 0, conf = 0;
        bool valid = false;
    } m_ab_saved;
    // The A<->B test's words put back by its Stop, read back and named if the drive does not hold them.
    TRestoreCheck m_ab_check;
    std::uint32_t m_ab_capacity = 0;
    bool m_ab_confirmed = false;
};

// Opens the panel (task "kommand_zuba") unless it is open; with false closes it.
void menu_kommand_zuba(bool open);

}  // namespace tvx
