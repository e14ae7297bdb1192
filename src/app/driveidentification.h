#pragma once
// The identification of the drive that the connection found, as steps of the main window's
// drive sequence in the order they run: the same drive as before or another, its device data
// and firmware, the limits of that firmware (from the limits file, or read from the drive
// object by object and appended to it), the commissioning state, the display units, the
// objects only some drives have, the operating mode and, in operator mode, the operator's
// check of it. When the line fell out of step meanwhile, all of it is read again.
#include "comm/commblock.h"
#include "comm/drivesequence.h"
#include "core/phys_units_neu.h"

#include <cstdint>
#include <memory>

namespace tvx {

class TDriveMachine;
class TMainHost;

class TDriveIdentification {
public:
    TDriveIdentification(TDriveMachine& machine, TMainHost& main);
    // Appends the identification to the dialogue's sequence; it ends with
    // TDriveMachine::finish_identification.
    void append();
    // A reset cut the identification short: the limits' progress window closes.
    void abandon();

private:
    // What the operator's choice leads to.
    enum class OperatorStep : std::uint8_t { done, ask, position_mode, wait_for_download };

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

    // Why the switch to positioning the operator chose did not lead on (said with the next choice).
    QString m_operator_outcome;
    TDriveMachine& m_machine;
    TMainHost& m_main;
    TDriveSequence& m_seq;
    bool m_full_read = false;       // the device data are read (not the same drive as before)
    bool m_operator_first = false;  // old firmware in operator mode: the operator decides first
    OperatorStep m_operator = OperatorStep::done;
    // How the operator's download ended: still running; with the drive saved and restarted
    // (the main window's search that follows starts this dialogue over); not confirmed.
    enum class DownloadEnd : std::uint8_t { running, restarted, unconfirmed };
    std::shared_ptr<DownloadEnd> m_download_end = std::make_shared<DownloadEnd>(DownloadEnd::running);
    std::uint32_t m_torque_const = 0;
    std::uint32_t m_board_lo = 0;
    bool m_walking = false;  // the limits are read from the drive, object by object
    bool m_borders_walk_active = false;
    tCommObject m_border;
    rec_phys_units m_drive_units;
    // Out-of-step count of the processor when the identification's reads began, and how
    // often they were read again for it.
    std::uint64_t m_ident_out_of_step = 0;
    int m_ident_out_of_step_repeats = 0;
};

}  // namespace tvx
