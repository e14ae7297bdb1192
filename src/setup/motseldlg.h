#pragma once
// The motor selection, task "motsel": the user picks a motor of "motor.ini", looks at its
// data and accepts it; the window then writes the whole motor to the drive in one sequence,
// reads every object back to verify it and marks the motor steps done in the drive's
// commissioning word. Nothing is written before Accept, so Cancel never restores.
// A motor is one change: the values it replaces are read right before its writes; the first
// write the drive refuses (or a value the verification finds different) ends it, everything it
// wrote goes back and is read back, and the user is told that the motor was not taken, by the
// rows' captions. The motor list then shows the refusal, so the menu's save names it.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "core/motordb.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"

#include <QStringList>

#include <optional>
#include <vector>

class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace tvx {

// One object of the motor write: its value and how it is written and verified.
struct TMotorObject {
    const char* name;
    bool is_signed;
    std::int32_t value;  // unsigned objects: the bit pattern
    const char* verify_error;
};

// The drive values of a motor, in the order of the write.
struct TMotorDriveValues {
    std::vector<TMotorObject> writes;
    // The speed input limit the motor's maximum speed calls for (0: leave it).
    std::int32_t lower_input_max_n = 0;
    const TMotorObject* find(const char* name) const;
};

// The offset encoders: their offset is shown, written and verified.
bool is_offset_encoder(const QString& encoder);

class TMotselDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TMotselDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    int help_topic() const { return 100; }
    void win_reset() override;
    void set_strings() override;

    void cb_motorChange();
    // Accept's write, verification or confirmation runs or waits to run.
    bool busy() const
    {
        return m_accept || m_write_pending || m_undo_pending || m_verify_pending || m_commiss_pending || !m_seq.empty();
    }
    void OKBtnClick() { m_accept = true; }
    void CancelBtnClick() { close_request = true; }

    // Shows the motor on the labels.
    void calc_motor_values_display();
    // Converts the shown motor into drive values (the record's pole pairs and currents are
    // adapted to the drive); empty writes and the message in `fault` when it cannot be written.
    TMotorDriveValues convert_motor(QString* fault);


    TUpdateCombobox* cb_motor = nullptr;
    QGroupBox* gb_motdata = nullptr;
    QFrame* pan_ext_info = nullptr;
    QLabel *lab_encoder, *lab1_encoder, *lab_pole_number, *lab1_pole_number, *lab_w_offset_d10, *lab1_w_offset_d10,
        *lab_i_nenn, *lab1_i_nenn, *lab_i_max, *lab1_i_max, *lab_n_max, *lab1_n_max, *lab_nm_per_a, *lab1_nm_per_a,
        *lab_phase_index, *lab1_phase_index, *lab_u_mot, *lab1_u_mot, *lab_leerlauf, *lab1_leerlauf, *Lab_r_mot,
        *Lab1_r_mot, *Lab_l_mot, *Lab1_l_mot, *lab_currc_p, *lab1_currc_p, *lab_currc_i, *lab1_currc_i, *lab_spdc_p,
        *lab1_spdc_p, *lab_spdc_i, *lab1_spdc_i;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString motor_file() const;
    void build_list();
    void clear_values();
    // Reads the encoder word, on which the motor's sense of rotation and resolver bits are set.
    void start_first_read();
    // The sequences after Accept, each started by the dispatcher: the values the motor
    // replaces, the motor's writes, their verification and the commissioning bits; after a
    // refusal the values replaced written back instead.
    void start_read_before();
    void start_write();
    void start_undo();
    void start_verify();
    void start_commissioning();
    // The motor was not taken: `what` names the rows the drive refused or holds otherwise.
    void motor_not_taken(const QStringList& what);
    // The caption of an object's row, as the window shows it.
    QString caption_of(const QString& object) const;
    std::vector<QLabel*> value_labels() const;

    TMotorData m_motor;
    QStringList m_names;
    std::uint32_t m_enc_config = 0;
    TMotorDriveValues m_values;
    TDriveSequence m_seq;
    bool m_verified = false;  // the read-back being checked brought a value
    QStringList m_differences;
    std::uint32_t m_commiss = 0;
    // What the drive held of each motor object before the motor's writes (by index of writes).
    std::vector<std::optional<std::uint32_t>> m_before;
    // The objects whose write went out (taken, refused or in doubt): what goes back.
    QStringList m_sent;
    QStringList m_not_taken;
    TWriteLedger m_undo_ledger;
    enum class Phase : std::uint8_t { none, read_before, write, undo, verify, commissioning };
    Phase m_phase = Phase::none;
    bool m_write_pending = false;
    bool m_undo_pending = false;
    bool m_accept = false;
    bool m_verify_pending = false;
    bool m_commiss_pending = false;
    bool m_done = false;
};

// Opens the window and registers it as "motsel"; false when it is open already (the open one
// comes to the front).
bool menu_motsel();

}  // namespace tvx
