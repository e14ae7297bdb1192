#pragma once
// The main window's drive dialogue, one step per tick of the task list: in the first-read
// state it connects to the drive (boot query, baud rates, part of the search) and identifies
// it (identity, firmware, limits, commissioning state, display units, optional objects,
// operating mode, operator check); in the update state it carries out the drive-wide
// requests of the main window (save, default parameters, reset, baud rate, firmware,
// restart, limit recalculation) and polls the drive every 10000 ms.
#include "comm/commblock.h"
#include "core/phys_units_neu.h"
#include "platform/tickclock.h"

#include <QString>

#include <cstdint>

namespace tvx {

class TTestbed;
class TTestbedForm;
class TCommProc;
class TGlob;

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
    std::uint32_t work_word = 0;
    std::uint32_t torque_const = 0;
    std::uint32_t board_lo = 0;
    std::uint32_t board_mid = 0;
    std::uint32_t commiss_word = 0;
    std::int32_t sw_lim_neg = 0;
    std::int32_t sw_lim_pos = 0;
    Tick next_poll_time = 0;
    tCommObject border_obj;
    rec_phys_units drive_units;
    // The answer of the last "SAVE!" and whether the drive confirmed it.
    QString save_answer;
    bool save_confirmed = false;

    // An action that holds exclusive mode was cut short by a reset; ends it and reports a
    // save that was not confirmed. Called before every reset of the main window.
    void abandon_action();

private:
    void read_basic();
    void update_state();
    bool connection_step(std::int32_t& w);
    bool identification_step(std::int32_t& w);
    bool operator_step(std::int32_t& w);
    void finish_identification();
    void apply_border_walk();
    void units_group_done(int quantity);
    void enter_update();
    void exclusive(bool on);
    void report_save_failed(const QString& why);
    // Drops a confirmed reset or default-parameter request (sent or not): it was meant for
    // the drive that was connected when the user confirmed it.
    void forget_drive_requests(const QString& why);

    // Request helpers: one request or answer per tick, with the form's counter.
    bool read(const char* name);
    bool read_lw(std::uint32_t& value);
    bool read_li(std::int32_t& value);
    // After a getter returned: true when the drive answered. A refused read during the
    // identification ends it with its message and hands over to the recovery (false).
    bool answered();
    bool test_exists(const char* name, std::int32_t& w, std::int32_t absent_step);
    bool exists_answer(std::uint32_t& result);
    bool send(const QString& text, std::uint8_t tclass);

    TTestbed& m_main;
    TTestbedForm& m_form;
    bool m_borders_walk_active = false;
    bool m_holding_exclusive = false;
    bool m_save_running = false;
    // A save holds the line and has not ended yet (sent or about to be).
    bool m_save_prepared = false;
    bool m_phase5_reported = false;
    bool m_default_ran = false;
    // Out-of-step count of the processor when the identification's reads began, and how
    // often they were read again for it.
    std::uint64_t m_ident_out_of_step = 0;
    int m_ident_out_of_step_repeats = 0;
    bool m_reset_ran = false;
};

}  // namespace tvx
