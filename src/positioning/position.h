#pragma once
// The position-set editor: edits the drive's position sets one at a time through the window
// of objects behind posi_bus0_pointer, and starts the selected set (GO).
//
// Every sequence that selects a set and then reads or writes its fields holds the
// communication processor from the pointer access to its last field, and writes the pointer
// again first: another window may have selected another set in between, and a field must
// never land in a set other than the one it was entered for.
//
// Once an answer did not fit its request, OK first reads back what it wrote into each set,
// writes the differences again and names what the drive does not hold, with its set. A typed
// value whose write the drive never took when the line gives out is named before the window
// goes; a field the drive did not give shows no number, its reason as the tip.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "ui/driveinput.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TCommProc;
class TGlob;
class TInbox;
class TInput32;
class TInput32i;
class Tscrollnumber;
class TUpdateCheckbox;
class TUpdateRadioButton;
class TUpdateRadioGroup;

class TZielPosDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TZielPosDlg(QWidget* parent = nullptr);
    ~TZielPosDlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void leaving() override;
    void set_strings() override;

    // Set numbers: 0..63 user sets (0..15 in 16-set mode), 64 CAN, 68 Profibus, 70 jog and
    // teach. False (and the number becomes 0) for any other.
    bool check_pos_index(std::uint32_t& set) const;
    void set_poscontrol(std::uint32_t word);
    std::uint32_t get_poscontrol();
    // The bits of the control word this window shows; the others are kept as the drive has them.
    static constexpr std::uint32_t k_ctrl_modelled = 0x3u | 0x20u | 0xC0u | 0x400u | 0x800u;

    // The values of one set as the window keeps them.
    struct Record {
        std::uint32_t set = 0;
        std::uint32_t ctrl = 0, cfact = 0, x_trig = 0, start_delay = 0;
        std::int32_t x_end = 0;
        std::int32_t v_max = 0, v_max_i = 0, v_end = 0, v_end_i = 0;
        std::int32_t a_acc = 0, a_acc_i = 0, a_dec = 0, a_dec_i = 0;
        std::uint32_t ignore_time = 0, acc_jerkfree = 0, dec_jerkfree = 0;
        std::int32_t lim_neg = 0, lim_pos = 0;
    };
    const Record& record() const { return m_rec; }
    // Nothing is being read or written and no change waits.
    bool idle_now();

    // ---- controls (public for the window's tests)
    QGroupBox* gb_ziel;
    TUpdateRadioButton* urb_selpos;
    QListWidget* list_selpos;
    TUpdateRadioButton* urb_selpos_CAN;
    TUpdateRadioButton* urb_selpos_profibus;
    TUpdateRadioButton* urb_selpos_tipp;
    QTabWidget* pages;
    QWidget* tab_settings;
    QWidget* tab_speed;
    TUpdateRadioGroup* rg_pos;
    TUpdateRadioGroup* rg_start;
    QGroupBox* gb_options;
    TUpdateCheckbox* ucb_sync;
    TUpdateCheckbox* ucb_vend_stop;
    TUpdateCheckbox* ucb_bit5;  // hidden: the stored stop signal, written back as read
    QGroupBox* gb_rund;
    TUpdateCheckbox* ucb_rund_pos;
    TUpdateCheckbox* ucb_rund_neg;
    QGroupBox* gb_momvor;
    QLabel* lab_momvor;
    TInput32* in_momvor;
    QGroupBox* gb_meldungen;
    QLabel* lab_restweg;
    TInput32i* in_restweg;
    QGroupBox* gr_weg_pause;
    QLabel* Lab_group;
    Tscrollnumber* in_weg_pause;
    QGroupBox* gb_zielpos;
    TInbox* in_zielpos;
    QGroupBox* gb_posi_lim;
    QLabel* lab_posi_lim;
    QLabel* lab_warn;
    QGroupBox* gb_speed;
    QLabel* lab_v_prof;
    TInbox* in_v_prof;
    QLabel* lab_v_end;
    Tscrollnumber* in_v_end;
    QGroupBox* gb_accel;
    QLabel* lab_accel;
    TInbox* in_accel;
    QLabel* lab_decel;
    TInbox* in_decel;
    QGroupBox* gb_times;
    QLabel* lab_t_accel;
    QLabel* lab1_t_accel;
    QLabel* lab_t_decel;
    QLabel* lab1_t_decel;
    QGroupBox* gb_jerkfree;
    QLabel* lab_acc_jerkfree;
    Tscrollnumber* in_acc_jerkfree;
    QGroupBox* gb_ignore_time;
    QLabel* lab_ignore_time;
    TInbox* in_ignore_time;
    QPushButton* but_ok;
    QPushButton* but_cancel;
    QPushButton* but_help;
    QPushButton* but_go;
    QPushButton* but_copy;
    QPushButton* but_settings;

private:
    // Waits for the processor, takes exclusive mode, closes the homing window (when the user
    // agrees) and reads the set.
    void start_opening();
    // Selects the set (the one chosen, else the drive's) under one hold with its fields.
    void add_full_read(TDriveSequence& seq);
    void add_fields(TDriveSequence& seq, Record& r, bool with_borders);
    // Writes a set's first reading back into that set.
    void add_restore_set(TDriveSequence& seq, const Record& r);
    void after_full_read();
    void dispatch();
    void take_inputs();
    void show_values();
    void show_set_choice(std::uint32_t set);
    std::uint32_t chosen_set();
    void set_limits(bool full);
    void set_units();
    void layout_switches(bool a, bool p, bool s);
    void rebuild_list();
    QString group_suffix() const;
    void set_group_captions();
    bool any_input_changed();
    bool set_choice_changed();
    bool ctrl_changed();
    bool jog_teach_supported() const;
    double factor(int kind) const;
    void end_exclusive();

    TGlob& g() const;
    TCommProc& proc() const;
    // An input's caption for messages.
    static QString caption_of(TDriveInput* in);
    QString unread_caption(const QString& object) const;
    std::vector<std::pair<const char*, TDriveInput*>> field_inputs() const;
    void show_unread_fields();
    // Objects of the set shown whose read the drive refused (or answered in doubt).
    QStringList m_unread;

    Record m_rec;
    // The first reading of every set this window touched, for Cancel.
    std::map<std::uint32_t, Record> m_snapshots;
    std::set<std::uint32_t> m_written_sets;
    std::uint32_t m_saved_sel = 0;
    bool m_saved_sel_known = false;
    std::uint32_t m_set_at_open = 0;
    bool m_set_at_open_known = true;  // the pointer was read as the window opened
    bool m_pointer_unread = false;    // the last full read did not get the pointer
    bool m_choice_refused = false;    // the drive refused the pointer of the set chosen
    bool m_first_read = true;
    bool m_choice_changed = false;
    bool m_go_request = false;
    // OK: closes once what was typed is written, unless the drive refused a value.
    bool m_ok_request = false;
    // The captions of the inputs whose write runs now, and of those the drive refused.
    QStringList m_writing;
    // Names the values of m_writing whose write the drive never took (the line gave out).
    void name_unwritten();
    QStringList m_refused;
    QStringList m_not_sent;  // values whose write never went out (the drive never saw them)
    // What the window wrote into which set since the line was last known to be in step; OK
    // reads it back first once an answer did not fit its request, and names by caption and
    // set what the drive does not hold.
    TWriteLedger m_ledger;
    std::map<QString, QString> m_object_caption;  // the caption each written object is named by
    void take_check();
    // A caption named with its position set.
    static QString in_set(const QString& caption, std::uint32_t set);
    bool m_exclusive = false;
    bool m_close_now = false;
    bool m_closing = false;
    bool m_showing = false;
    bool m_unknown_set = false;
    std::int32_t m_wanted_set = -1;  // the set a change of choice selects, -1: none
    std::vector<std::uint32_t> m_read_order;
    std::uint32_t m_max_set = 63;
    std::uint32_t m_fresh = 0;  // the control word read fresh before its write
    bool m_ctrl_read = false;
    bool m_set_refused = false;  // the drive's set number is none the window accepts
    TDriveSequence m_seq;
    TRestoreCheck m_restore_check;
    TDriveInputs m_inputs;
    TDriveInputs m_ctrl_inputs;
    TDriveInputs m_choice_inputs;
};

// Opens the editor (page 1: the profile page) or brings an open one to the front.
void menu_position_page(int page);
void menu_position();

}  // namespace tvx
