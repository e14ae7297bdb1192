#pragma once
// The motor-data window, task "modat": currents, I²t time, pole number, torque constant,
// rated voltage, idling speed, stator resistance and inductance of the motor in the drive.
// Each change is written at once and read back; Cancel restores the values the window opened
// with; OK marks the motor data as set up in the commissioning word. The window starts over
// when the motor selection has written a motor, and re-reads the pole pairs when an
// identification found them.
// Its jobs are drive sequences of its own rather than the setup-window engine's: its first
// read, its dispatcher and its restore each have an order of their own, and two flags of
// other windows take part in its dispatcher.
// Its OK reads back and writes again what the line put in doubt, as the engine's OK does, asks
// before an odd pole number is made even, and shows no number for an internal value the drive
// did not give.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <QString>

#include <array>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTabWidget;
class QGroupBox;

namespace tvx {

class TInbox;
class Tscrollnumber;
class TUpdateSpinEdit;
class TActPanel;
class TLabelLimit;
class TDriveInput;

class Tmotdatdlg : public tUpdateForm {
    Q_OBJECT
public:
    // The objects of the window, in the order of its dispatcher and re-reads.
    enum Obj { o_iit, o_i_nom, o_i_max, o_poles, o_torque, o_u, o_speed, o_r, o_l, o_count };

    explicit Tmotdatdlg(QWidget* parent = nullptr);

    // Always 0; kept for the callers that pass it.
    void set_variant(int variant) { m_variant = variant; }
    int variant() const { return m_variant; }

    std::uint8_t ser_Update() override;
    int help_topic() const { return 22; }
    void win_reset() override;
    void set_strings() override;

    // OK: the entry being edited is taken first; the step is confirmed once its write and
    // read-back are done, and not while a value is unread or refused (the message names it).
    void OKBtnClick();
    void CancelBtnClick();
    void but_motselClick();
    void but_endstufeClick();
    void but_auto_bestClick();

    // Drive values: value ("or:") and internal value ("oi:") per object.
    struct TData {
        std::array<std::int32_t, o_count> value{};
        std::array<std::int32_t, o_count> intern{};
    };
    const TData& data() const { return m_data; }
    // The first read of the object's value brought nothing of the drive's: its input shows
    // that, and it is neither written nor restored.
    bool unread(Obj o) const { return m_unread[o]; }
    // The drive refused the object's last write.
    bool refused(Obj o) const { return !m_refusal[o].isEmpty(); }

    QTabWidget* tabs = nullptr;
    QGroupBox* gr_grenzwert = nullptr;
    Tscrollnumber* in_i_max = nullptr;
    Tscrollnumber* in_i_nenn = nullptr;
    TInbox* in_iit = nullptr;
    TInbox* in_iit_ist = nullptr;
    TUpdateSpinEdit* usp_poles = nullptr;
    Tscrollnumber* in_drehmom = nullptr;
    TInbox* in_nenn_u = nullptr;
    TInbox* in_leerlauf = nullptr;
    TInbox* in_widerstand = nullptr;
    TInbox* in_indukt = nullptr;
    QLabel *lab_i_max, *lab_i_nenn, *lab_iit, *lab_poles, *lab_polpairs, *lab_drehmom, *lab_nenn_u, *lab_leerlauf,
        *lab_widerstand, *lab_indukt;
    TLabelLimit *Lab_ist_i_max, *Lab_ist_i_nenn;
    QLabel *lab_iit_ist, *lab_nenn_u_ist, *lab_leerlauf_ist, *lab_widerstand_ist, *lab_indukt_ist;
    TActPanel* pan_green = nullptr;
    TActPanel* pan_act_values = nullptr;
    QPushButton *but_motsel, *but_endstufe, *but_auto_best, *OKBtn, *CancelBtn, *HelpBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Starts a new job of the window: the sequence to fill, what_ctr 1 until it has run.
    TDriveSequence& begin();
    void add_read(TDriveSequence& seq, Obj o);
    void add_intern(TDriveSequence& seq, Obj o);
    // The rated current's write counts as done also when the drive limited it.
    void add_write(TDriveSequence& seq, Obj o);

    void start_first_read();
    void first_read_done();
    void dispatch();
    void write(Obj o);
    void reread(Obj o);
    void restore();
    void commissioning();
    // The torque factor and the setpoint windows follow a torque constant written.
    void torque_written();

    void show_values();
    void convert();
    void set_limits();
    void set_current_limits();
    std::vector<std::pair<TDriveInput*, Obj>> inputs() const;
    void set_inputs_enabled(bool on);
    TDriveInput* input_of(Obj o) const;
    // The caption of the object's row, for messages.
    QString caption_of(Obj o) const;
    // Unread and refused inputs look so.
    void show_troubles();
    // OK cannot confirm now: the message naming the unread and refused values was shown.
    bool ok_blocked();
    // After a line fault since a write: the window's writes read back, written again where
    // the drive differs; what it still does not hold counts as refused.
    void start_check();
    void check_done();
    // An odd pole number typed: the user says whether the even one below it is written
    // (false: Abort, nothing is written).
    bool poles_even();

    int m_variant = 0;
    TData m_data;
    TData m_restore;
    std::array<bool, o_count> m_reread{};
    std::array<bool, o_count> m_unread{};
    std::array<QString, o_count> m_unread_reason;
    std::array<QString, o_count> m_refusal;
    // Why the object's internal value could not be read (empty: it was).
    std::array<QString, o_count> m_intern_unread;
    // What the window's writes put into the drive since the line was last in step.
    TWriteLedger m_ledger;
    // Each value as the drive holds it (read, or written and taken).
    std::array<std::int32_t, o_count> m_drive_value{};
    // A lower maximum current is one change with the rated current it pulls down first: the
    // rated current before it (to write back when the drive refuses the maximum), and whether
    // that change is on its way.
    bool m_max_change_open = false;
    std::int32_t m_nom_before = 0;
    bool m_nom_undo = false;
    // That change once both went out, until their read-backs came over a clean line: after a
    // fault on the line since it began, an answer taken for one write may have been the
    // other's, so both go back to what the drive held before, are read back, and the user is
    // told; the maximum's input then shows the change as not taken.
    struct PairInDoubt {
        bool active = false;
        std::uint64_t faults = 0;
        std::int32_t nom_before = 0;
        std::int32_t max_before = 0;
    };
    PairInDoubt m_pair;
    TRestoreCheck m_undo_check;
    void undo_pair();
    // The pair's change was put back: no ledger holds it as pending.
    void drop_pair_from_ledgers();
    std::uint32_t m_commiss = 0;
    bool m_ok_request = false;
    bool m_ok_running = false;  // the commissioning word is being written
    bool m_cancel_pressed = false;
    bool m_finished = false;

    TDriveSequence m_seq;
    TRestoreCheck m_restore_check;
};

// Opens the window and registers it as "modat"; false when it is open already (the open one
// comes to the front).
bool menu_modat(int variant);

}  // namespace tvx
