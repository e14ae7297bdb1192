#pragma once
#include <map>
// The operator's target positions: the position-set editor's way of editing one set through
// the window of posi_bus0_ objects, with fewer controls, the two operator sets A (62) and B
// (63), jog (70), the software position range and no buttons. Every change is written at once
// and read back; there is no Cancel. It keeps the program-wide copies of the A and B profiles
// for the operator's actual values, and answers the command panel's go request by selecting
// the chosen set.
//
// Every access to a set's fields holds the processor from the pointer write to the last field,
// so no other window's access lands in between.
#include "comm/drivesequence.h"
#include "ui/captions.h"
#include "ui/driveinput.h"
#include "ui/updateform.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QListWidget;

namespace tvx {

class TInbox;
class TUpdateRadioButton;

class TZielPosDlg_ZUBA : public tUpdateForm {
    Q_OBJECT
public:
    explicit TZielPosDlg_ZUBA(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    // The values of the chosen set as the window keeps them.
    struct Record {
        std::uint32_t set = 0, ctrl = 0, x_trig = 0, start_delay = 0, jerkfree = 0;
        std::int32_t x_end = 0, v_max = 0, v_max_i = 0, a_acc = 0, a_acc_i = 0, a_dec = 0, a_dec_i = 0;
        std::int32_t lim_neg = 0, lim_pos = 0;
    };
    const Record& record() const { return m_rec; }
    // Nothing is being read or written and no change waits.
    bool idle_now();
    // Kind of a set: 2 user sets 0..63, 1 CAN (64), 0 jog (70), 3 any other.
    static int set_kind(std::uint32_t set);

    // ---- controls (public for the window's tests)
    QGroupBox* gb_ziel;
    TUpdateRadioButton* urb_selpos;
    QListWidget* list_selpos;
    TUpdateRadioButton* urb_pos_a;
    TUpdateRadioButton* urb_pos_b;
    TUpdateRadioButton* urb_pos_CAN;
    TUpdateRadioButton* urb_tipp;
    QGroupBox* gb_fahrprofil;
    QGroupBox* gb_zielpos;
    QLabel* lab_zielpos;
    TInbox* in_zielpos;
    QLabel* lab_pos_type;
    TUpdateRadioButton* urb_pos_relativ;
    TUpdateRadioButton* urb_pos_absolut;
    QLabel* lab_restweg;
    TInbox* in_restweg;
    QLabel* lab_weg_pause;
    TInbox* in_weg_pause;
    QLabel* lab_v_prof;
    TInbox* in_v_prof;
    QLabel* lab_accel;
    TInbox* in_accel;
    QLabel* lab_decel;
    TInbox* in_decel;
    QLabel* lab_pos_jerkfree;
    TInbox* in_pos_jerkfree;
    QLabel* lab_t_accel;
    QLabel* lab1_t_accel;
    QLabel* lab_t_decel;
    QLabel* lab1_t_decel;
    QGroupBox* gb_glob_parameter;
    QLabel* lab_min_range;
    TInbox* in_posmin;
    QLabel* lab_max_range;
    TInbox* in_posmax;

private:
    void build_full_read();
    bool dispatch();
    void select(TDriveSequence& seq);
    void add_field_write(TInbox* input);
    void add_range_write(bool lower_first);
    void add_ctrl_write();
    void show_values();
    void show_set_choice(std::uint32_t set);
    std::uint32_t chosen_set() const;
    bool choice_changed();
    void apply_layout(int kind);
    void set_units();
    void set_limits(bool full);
    void show_times();
    void set_group_caption();
    void enable_all(bool on);
    void clear_changes();
    void copy_profile(int entry, std::int32_t value, bool shared);
    void set_ctrl_radios(std::uint32_t ctrl);
    double factor(int kind) const;

    TCaptionTable m_captions;
    TDriveSequence m_seq;
    Record m_rec;
    std::uint32_t m_saved_sel = 0;
    bool m_first_read = true;
    // The software range's first read brought no value: the two inputs neither show nor write it.
    bool m_limits_unread = false;
    QString m_limits_reason;  // the inputs' tip then
    // The set's values the drive did not give (a fault behind the pointer), with the reason.
    std::map<TInbox*, QString> m_field_unread;
    void note_limits_unread(const QString& why);
    // A field of the set the drive did not give: the input shows that at once.
    void field_unread(TInbox* in, const QString& why);
    bool range_editable() const;
    bool m_forced_absolute = false;
    bool m_choice_changed = false;
    bool m_showing = false;
    TDriveInputs m_inputs;
};

// Opens the operator's target positions (task "position_zuba") in the operating mode
// positioning; elsewhere nothing.
void menu_position_zuba();

}  // namespace tvx
