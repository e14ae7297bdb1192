#pragma once
// The main window's drive dialogue, one step per tick of the task list: in the first-read
// state it connects to the drive (boot query, baud rates, part of the search) and identifies
// it (identity, firmware, limits, commissioning state, display units, optional objects,
// operating mode, operator check); in the update state it carries out the drive-wide
// requests of the main window (save, default parameters, reset, baud rate, firmware,
// restart, limit recalculation) and polls the drive every 10000 ms.
// Each of these is a drive sequence. A phase of the connection that leads to another one
// appends that one's steps, so one sequence runs from the first query to the identified drive.
#include "comm/commblock.h"
#include "comm/drivesequence.h"
#include "core/phys_units_neu.h"
#include "platform/tickclock.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tvx {

class TTestbed;
class TTestbedForm;

// Results of shift_input_limits.
struct TShiftedLimits {
    std::int32_t range_min = 0;
    std::int32_t range_max = 0;
    std::int32_t sw_lim_neg = 0;
    std::int32_t sw_lim_pos = 0;
};

class TDriveMachine {
public:
    static constexpr Tick poll_interval_ms = 10000;
    // Every bit of a fully commissioned drive.
    static constexpr std::uint32_t commissioned_bits = 0x43F0F;

    TDriveMachine(TTestbed& main, TTestbedForm& form);

    // One step; always 0 (the main window never closes through the task list).
    std::uint8_t ser_Update();

    // -1 when the search stopped or the arrived answer is not "APPLICATION", 1 for
    // "APPLICATION", 0 while nothing has arrived.
    int check_boot_answer(bool arrived, const QString& answer) const;

    // Moves the positioning range and the software limits by the change of the home offset.
    static TShiftedLimits shift_input_limits(std::int32_t range_min, std::int32_t range_max, std::int32_t home_offs,
                                             std::int32_t home_offs_base, std::int32_t sw_lim_neg,
                                             std::int32_t sw_lim_pos);

    // Fields the other parts read.
    std::uint32_t commiss_word = 0;
    Tick next_poll_time = 0;
    // The answer of the last "SAVE!" and whether the drive confirmed it.
    QString save_answer;
    bool save_confirmed = false;

    // An action that holds exclusive mode was cut short by a reset; ends it and reports a
    // save that was not confirmed. Called before every reset of the main window.
    void abandon_action();

private:
    using Use = std::function<void(std::uint32_t value)>;
    using UseSigned = std::function<void(std::int32_t value)>;
    using Phase = void (TDriveMachine::*)();
    // What the operator's choice of the operator check leads to.
    enum class OperatorStep : std::uint8_t { done, ask, position_mode, wait_for_download };

    // ---- connection (first-read state)
    void connect();
    void find_at_preferred_rate();
    void find_at_9600();
    void switch_drive_rate();
    void wait_for_restart();
    void answer_the_search();
    void switch_found_drive();
    void after_search(Phase next);
    void confirm_application();
    void reopen(std::function<std::int32_t()> rate);
    // "BOOT?" at the port's present rate; the answer is kept for boot_result().
    void ask_boot();
    int boot_result() const { return check_boot_answer(m_boot_arrived, m_boot_answer); }
    bool boot_refused() const;
    // The step display shows `step`, and the phase begins in the next tick; halt() ends the
    // dialogue until the next reset.
    void enter(std::int32_t step);
    void halt();

    // ---- identification
    void identify();
    void begin_identification();
    void same_drive(std::uint32_t serial);
    TDriveSequence device_data();
    TDriveSequence torque_constant();
    TDriveSequence firmware_consequences();
    void weigh_firmware();
    TDriveSequence limits();
    bool start_limits();
    bool next_border();
    void apply_border_walk();
    TDriveSequence commissioning();
    bool take_commissioning_state(std::uint32_t word);
    TDriveSequence display_units();
    void units_group_done(int quantity);
    TDriveSequence optional_objects();
    void read_opmode(TDriveSequence& s);
    void operator_check();
    bool operator_must_choose();
    bool operator_choice();
    bool read_again();
    void finish_identification();

    // ---- update state
    void dispatch();
    void run_job(std::int32_t job, Phase build);
    void save();
    void saved(bool confirmed, const QString& answer);
    void default_parameters();
    void reset_drive();
    void restart_drive(const QString& command, int busy_text, std::uint32_t ms, int done_text, bool& ran);
    void change_baudrate();
    void poll();
    void firmware_download();
    void restart_windows();
    void recalculate_limits();

    void exclusive(bool on);
    void report_save_failed(const QString& why);
    // Drops a confirmed reset or default-parameter request (sent or not): it was meant for
    // the drive that was connected when the user confirmed it.
    void forget_drive_requests(const QString& why);

    // Request steps of the dialogue. `use` gets the value, 0 when the drive refused the read
    // or no line went out (as the processor gives it); a refused read of the identification
    // ends it (answered()).
    TDriveSequence& read(TDriveSequence& s, const char* name, Use use);
    TDriveSequence& read_signed(TDriveSequence& s, const char* name, UseSigned use);
    TDriveSequence& read_as(TDriveSequence& s, const char* name, bool is_signed, Use use);
    // Whether the drive has the object; one the object table does not know is not asked.
    TDriveSequence& exists(TDriveSequence& s, const char* name, std::function<void(bool present)> use);
    // After a read's answer: true when the drive answered. A refused read during the
    // identification ends it with its message and hands over to the recovery (false).
    bool answered();

    TTestbed& m_main;
    TTestbedForm& m_form;
    TDriveSequence m_seq;

    // Connection
    bool m_boot_arrived = false;
    QString m_boot_answer;
    int m_boot_tries = 0;
    bool m_ask_again = false;
    bool m_phase5_reported = false;

    // Identification
    bool m_full_read = false;       // the device data are read (not the same drive as before)
    bool m_operator_first = false;  // old firmware in operator mode: the operator decides first
    OperatorStep m_operator = OperatorStep::done;
    std::uint32_t m_torque_const = 0;
    std::uint32_t m_board_lo = 0;
    bool m_walking = false;  // the limits are read from the drive, object by object
    tCommObject m_border;
    rec_phys_units m_drive_units;
    // Out-of-step count of the processor when the identification's reads began, and how
    // often they were read again for it.
    std::uint64_t m_ident_out_of_step = 0;
    int m_ident_out_of_step_repeats = 0;

    // Update state
    std::int32_t m_sw_lim_neg = 0;
    std::int32_t m_sw_lim_pos = 0;
    bool m_borders_walk_active = false;
    bool m_holding_exclusive = false;
    bool m_save_running = false;
    // A save holds the line and has not ended yet (sent or about to be).
    bool m_save_prepared = false;
    bool m_default_ran = false;
    bool m_reset_ran = false;
};

}  // namespace tvx
