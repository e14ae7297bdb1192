#pragma once
// The input-limits window, task "limits": the limits that the program's own input windows put
// on entries (maximum velocity and acceleration; the current limit shown as torque value),
// settings of the program kept in "kxe.ini". A changed limit takes effect at once. In the
// operator mode the window adds the user's positioning range, two drive objects, after whose
// write the main window recalculates its software position limits.
#include "comm/drivesequence.h"
#include "ui/captions.h"
#include "comm/writeledger.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <cstdint>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace tvx {

class TInbox;

class TLimitsDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TLimitsDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void OKBtnClick() { ok_request = true; }
    void CancelBtnClick();
    int help_topic() const { return 90; }

    bool ok_request = false;
    bool reread_pending = false;

    QGroupBox* gb_mom = nullptr;
    QLabel* lab_i_max_mom = nullptr;
    QLabel* lab1_i_max_mom = nullptr;
    QGroupBox* gb_dreh = nullptr;
    QLabel* lab_n_max_dreh = nullptr;
    TInbox* in_n_max_dreh = nullptr;
    QLabel* lab_a_max_dreh = nullptr;
    TInbox* in_a_max_dreh = nullptr;
    QGroupBox* gb_pos = nullptr;
    QLabel* lab_pos_min = nullptr;
    TInbox* in_pos_min = nullptr;
    QLabel* lab_pos_max = nullptr;
    TInbox* in_pos_max = nullptr;
    QLabel* lab_info = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The limits in display units and the positioning words.
    struct Record {
        double n = 0, a = 0, ia = 0;
        std::int32_t pos_min = 0, pos_max = 0;
    };

    void calc_values_show();
    void take_positions();
    void set_ranges();
    void set_pos_limits();
    void set_units();
    bool any_changed();
    void apply_speed_limit();
    void apply_accel_limit();
    void finish_init();
    std::uint8_t dispatch();
    void build_pos_reads(TDriveSequence& seq);
    void build_pos_write(TDriveSequence& seq);
    void build_restore(TDriveSequence& seq);
    bool zuba() const;
    // Unread and refused limits look so.
    void show_troubles();
    // OK cannot end the window now: the message naming what the drive does not hold was shown.
    bool ok_blocked();

    Record m_work;
    Record m_saved;
    bool m_opening_pending = true;  // the opening values are taken once per window
    Record m_opening;
    double m_min_pos_accel = 0;
    TCaptionTable m_captions;
    TDriveSequence m_seq;
    TRestoreCheck m_restore_check;
    // The range as the drive holds it (read, or written and taken).
    Record m_drive;
    // Why a limit could not be read, and why the drive refused its last write (empty: fine).
    QString m_pos_unread[2];
    QString m_refusal[2];
    // The upper limit was refused after the lower one was taken: the lower one goes back to
    // m_undo_value, read back by m_undo_check.
    bool m_undo_min = false;
    std::int32_t m_undo_value = 0;
    TRestoreCheck m_undo_check;
    // What the window wrote since the line was last in step (checked at OK after a fault).
    TWriteLedger m_ledger;
    bool m_running = false;
    bool m_close_after = false;
};

// Opens the window and registers it as "limits"; false when it is open already (the open one
// comes to the front).
bool menu_limits();

}  // namespace tvx
