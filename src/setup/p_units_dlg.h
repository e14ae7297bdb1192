#pragma once
// The display-units dialog: how positions, speeds and accelerations are shown and entered
// everywhere in the program. It writes the choice into the drive's factor group (the fifteen
// rs232_unit_* objects) and into the units service, and keeps the configuration word
// rs232_para_conf in step (bit 0 translational application, bit 3 the position factor
// contains a gear). Three modes: standard units (rotational with an optional gear, or
// translational with a feed constant), user-defined units (feed and two time bases), and
// direct input of the raw factors.
#include "comm/drivesequence.h"
#include "core/phys_units_neu.h"
#include "ui/captions.h"
#include "ui/driveinput.h"
#include "ui/updateform.h"

#include <cstdint>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class TInbox;
class TInput32;
class TUpdateCheckbox;
class TUpdateCombobox;
class TUpdateRadioGroup;
class Tscrollnumber;

// Paints the dialog's activity into a label: 0 initialisation, 1 writing, 2 update, 3 OK,
// 4 nothing (after creation).
class Tstate_display {
public:
    explicit Tstate_display(QLabel* label);

    void show(int state);
    void update_strings();
    int state() const { return m_state; }

private:
    QLabel* m_label;
    int m_state = 4;
};

class Tp_units_Dlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit Tp_units_Dlg(QWidget* parent = nullptr);
    ~Tp_units_Dlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    // A positive variant hides the torque group and the application switch.
    void set_variant(int variant);
    // Registered in the task list (a refused second instance offers nothing when freed).
    void set_registered(bool on) { m_registered = on; }

    // ---- own operations
    std::uint8_t get_surface_set();
    void set_surface(std::uint8_t set);
    void calc_surface(int direction, std::uint8_t set);
    void apply_surface();
    void transfer_factors(int direction);
    void units_changed();
    void set_unit_types(int tx, int tn, int ta);
    void fill_unit_choice();
    void show_unit_summary(std::uint8_t set);
    void show_feed_label(std::uint8_t set);
    void update_direct_access();
    void enable_mode_controls(bool on);
    void enable_direct_controls(bool on);
    bool drop_unit_gear();
    void zero_value_msg(TInbox* field, std::int32_t& working_value);
    void set_feed_value(double value);

    // ---- event handlers
    void OKBtnClick();
    void CancelBtnClick();
    void but_stdClick();
    void but_usrClick();
    void but_directClick();
    void but_anwendClick();
    void but_dreh_nmClick();
    void ucb_dreh_nmClick();
    // from_box: the box itself changed (by the user or the program); false for a direct call.
    void ucb_getriebeClick(bool from_box);
    // from_box: the user clicked cb_hex_x; false applies the view without saving.
    void cb_hex_Click(bool from_box);
    void rg_time1Click();
    void ucb_unitsChange();
    void in_vorChange();
    void in_timeChange();
    void in_gear_Change();

    // ---- working data
    bool translational = false;
    std::uint32_t para_conf = 0;
    rec_phys_units work_x, work_n, work_a;
    rec_phys_units saved_x, saved_n, saved_a;
    bool saved_drehmoment_nm = false;
    bool saved_hexformat = false;
    std::uint8_t shown_set = 13;
    bool reread_x_num = false, reread_x_den = false;
    bool reread_n_num = false, reread_n_den = false;
    bool reread_a_num = false, reread_a_den = false;
    bool ok_pressed = false;
    bool apply_pending = false;
    bool variant = false;

    // ---- controls
    QTabWidget* pages = nullptr;
    QWidget* tab_units = nullptr;
    QWidget* tab_decimals = nullptr;
    QWidget* tab_direct = nullptr;

    QGroupBox* gb_modus = nullptr;
    QPushButton* but_std = nullptr;
    QPushButton* but_usr = nullptr;
    QPushButton* but_direct = nullptr;
    QLabel* im_std = nullptr;
    QLabel* im_usr = nullptr;
    QLabel* im_direct = nullptr;

    QGroupBox* gb_units = nullptr;
    TUpdateCombobox* ucb_units = nullptr;
    QPushButton* but_anwend = nullptr;

    QGroupBox* gb_torque_const = nullptr;
    TUpdateCheckbox* ucb_dreh_nm = nullptr;
    QPushButton* but_dreh_nm = nullptr;

    QGroupBox* gb_vor = nullptr;
    TInput32* in_vorschub = nullptr;
    QLabel* lab_vorschub = nullptr;
    QLabel* lab2_vorschub = nullptr;

    QGroupBox* gb_timebase = nullptr;
    TInput32* in_speed = nullptr;
    TInput32* in_accel = nullptr;
    QLabel* lab_speed = nullptr;
    QLabel* lab_accel = nullptr;

    TUpdateRadioGroup* rg_time1 = nullptr;
    TUpdateRadioGroup* rg_time2 = nullptr;

    QGroupBox* gb_getriebe = nullptr;
    TUpdateCheckbox* ucb_getriebe = nullptr;
    TInput32* in_zaehl = nullptr;
    TInput32* in_nenn = nullptr;
    QLabel* lab_zaehl = nullptr;
    QLabel* lab_nenn = nullptr;

    QFrame* Panel1 = nullptr;
    QLabel* lab_state = nullptr;
    QLabel* lab_units = nullptr;

    QGroupBox* gr_x = nullptr;
    QGroupBox* gr_n = nullptr;
    QGroupBox* gr_a = nullptr;
    QLabel* lab_dec_x = nullptr;
    QLabel* lab_dec_n = nullptr;
    QLabel* lab_dec_a = nullptr;
    Tscrollnumber* in_dec_x = nullptr;
    Tscrollnumber* in_dec_n = nullptr;
    Tscrollnumber* in_dec_a = nullptr;

    QLabel* lab_warn = nullptr;
    QGroupBox* gb_fac_x = nullptr;
    QGroupBox* gb_fac_n = nullptr;
    QGroupBox* gb_fac_a = nullptr;
    TUpdateCombobox* ucb_x = nullptr;
    TUpdateCombobox* ucb_n = nullptr;
    TUpdateCombobox* ucb_a = nullptr;
    TInbox* il_zaehl_x = nullptr;
    TInbox* il_nenn_x = nullptr;
    TInbox* il_zaehl_n = nullptr;
    TInbox* il_nenn_n = nullptr;
    TInbox* il_zaehl_a = nullptr;
    TInbox* il_nenn_a = nullptr;
    QLabel* lab_zaehl_x = nullptr;
    QLabel* lab_nenn_x = nullptr;
    QLabel* lab_zaehl_n = nullptr;
    QLabel* lab_nenn_n = nullptr;
    QLabel* lab_zaehl_a = nullptr;
    QLabel* lab_nenn_a = nullptr;
    QCheckBox* cb_hex_x = nullptr;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    Tstate_display* state_display() const { return m_state_display; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void read_basic_step();
    void update_step();
    // The change cases of the idle step; true when one applied.
    bool pending_change();
    // Five factor objects of a quantity: odd offsets 1..9 from `base` write, even ones and
    // base + 10 take the answer. False when the step is not in that range.
    bool write_factor_group(std::int32_t base, int quantity, const rec_phys_units& setting);
    // A changed numerator or divisor of the direct page: steps base (local), base + 1 (write),
    // base + 2 (answer). False when the step is not in that range.
    bool write_number(std::int32_t base, int quantity, bool numerator, bool& reread);
    bool reread_number(std::int32_t base, int quantity, bool numerator, bool& flag);
    void restore_step();
    // Writes the bits `mask` of para_conf into the freshly read configuration word (step 700
    // runs the shared-word sequence), then goes on at step `next`.
    void start_conf_write(std::uint32_t mask, std::int32_t next);
    bool conf_write_step();
    void restore_service();
    TInbox* factor_field(int quantity, bool numerator) const;
    rec_phys_units& work(int quantity);
    TUpdateCombobox* direct_box(int quantity) const;
    Tscrollnumber* decimal_field(int quantity) const;

    Tstate_display* m_state_display = nullptr;
    // Every change-tracking control of the dialog, and the captions of the controls.
    TDriveInputs m_inputs;
    TCaptionTable m_captions;
    bool m_registered = false;
    // The OK sequence has dropped a gear of 1 : 1 already.
    bool m_ok_gear_checked = false;
    // rs232_para_conf as the drive last confirmed it.
    std::uint32_t m_conf_in_drive = 0;
    std::uint32_t m_conf_mask = 0;
    std::int32_t m_conf_next = 0;
    // The shared-word and confirmation sequences in progress.
    TDriveSequence m_seq;
};

// Opens the dialog and registers it as "p_units"; false when it is open already (the open one
// comes to the front). The main window's menu and the basic configuration pass 0.
bool menu_p_units(int variant);

}  // namespace tvx
