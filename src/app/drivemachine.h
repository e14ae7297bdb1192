#pragma once
// The main window's drive dialogue, one step per tick of the task list: in the first-read
// state it connects to the drive (boot query, baud rates, part of the search) and identifies
// it (identity, firmware, limits, commissioning state, display units, optional objects,
// operating mode, operator check); in the update state it carries out the drive-wide
// requests of the main window (save, default parameters, reset, baud rate, firmware,
// restart, limit recalculation) and polls the drive every 10000 ms.
// Each of these is a drive sequence. The connection (driveconnection.h) and the
// identification (driveidentification.h) append their steps to this one's sequence, so one
// sequence runs from the first query to the identified drive.
//
// The save names every value an open window shows as refused or unread. The poll takes an
// error answer or an answer in doubt as no value, concludes another drive only from a serial
// number the drive gave twice in a row, and names the windows whose entries the restart drops.
#include "app/commissioning.h"
#include "app/driveconnection.h"
#include "app/driveidentification.h"
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "platform/tickclock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tvx {

class TMainHost;
class tUpdateForm;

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
    static constexpr std::uint32_t commissioned_bits = k_commissioned_bits;

    TDriveMachine(TMainHost& main, tUpdateForm& form);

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

    // ---- for the connection and the identification
    // The expert menu's step display (the form's step counter) in the first-read state: the
    // phase the dialogue is in, with the numbers it has always shown.
    enum Step : std::int32_t {
        step_connect = 0,  // the next tick decides how to reach the drive
        step_confirm = 1,
        step_identify = 10,
        step_halted = 99,  // until the next reset
        step_preferred_rate = 100,
        step_rate_9600 = 105,
        step_switch_rate = 110,
        step_restart = 115,
        step_search = 150,
        step_download = 940,  // the operator check waits for a parameter download
    };
    using Use = std::function<void(std::uint32_t value)>;
    using UseSigned = std::function<void(std::int32_t value)>;

    TDriveSequence& sequence() { return m_seq; }
    // The step display shows `step`; with enter() the phase it names begins in the next tick.
    void enter(std::int32_t step);
    void show_step(std::int32_t step);
    // Ends the dialogue until the next reset.
    void halt();
    // Drops the sequence: the next tick decides anew how to reach the drive.
    void start_over();
    void identify();
    void finish_identification();
    // Request steps of the dialogue. `use` gets the value, 0 when the drive refused the read
    // or no line went out (as the processor gives it); a refused read of the identification
    // ends it (answered()).
    TDriveSequence& read(TDriveSequence& s, const char* name, Use use);
    TDriveSequence& read_signed(TDriveSequence& s, const char* name, UseSigned use);
    // The same for a read a decision depends on: `use` gets the drive's value, or no value with
    // the reason (in the user's words) when the read brought none.
    using UseGiven = std::function<void(std::optional<std::uint32_t> value, const QString& reason)>;
    TDriveSequence& read_given(TDriveSequence& s, const char* name, UseGiven use);
    // Whether the drive has the object; one the object table does not know is not asked.
    TDriveSequence& exists(TDriveSequence& s, const char* name, std::function<void(bool present)> use);
    // Drops a confirmed reset or default-parameter request (sent or not): it was meant for
    // the drive that was connected when the user confirmed it.
    void forget_drive_requests(const QString& why);

private:
    using Phase = void (TDriveMachine::*)();

    // ---- update state
    void dispatch();
    void run_job(std::int32_t job, Phase build);
    void save();
    // The read-back of what windows left differing, named by the save while the drive holds other.
    void add_left_check(TDriveSequence& seq);
    void saved(SaveOutcome outcome, const QString& answer);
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
    TDriveSequence& read_as(TDriveSequence& s, const char* name, bool is_signed, Use use);
    // After a read's answer: true when the drive answered. A refused read during the
    // identification ends it with its message and hands over to the recovery (false).
    bool answered();

    TMainHost& m_main;
    tUpdateForm& m_form;
    TDriveSequence m_seq;
    TDriveConnection m_connection;
    TDriveIdentification m_identification;

    // Update state
    std::int32_t m_sw_lim_neg = 0;
    std::int32_t m_sw_lim_pos = 0;
    bool m_holding_exclusive = false;
    bool m_save_running = false;
    // What the open windows showed as refused or unread as the save began.
    QStringList m_shown_not_held;
    // The values windows left other than they meant, read back before the save.
    TWriteLedger m_left_check;
    // A save holds the line and has not ended yet (sent or about to be).
    bool m_save_prepared = false;
    bool m_default_ran = false;
    bool m_reset_ran = false;
};

}  // namespace tvx
