#pragma once
#include <array>
// The display-units dialog: how positions, speeds and accelerations are shown and entered
// everywhere in the program. It writes the choice into the drive's factor group (the fifteen
// rs232_unit_* objects) and into the units service, and keeps the configuration word
// rs232_para_conf in step (bit 0 translational application, bit 3 the position factor
// contains a gear). Three modes: standard units (rotational with an optional gear, or
// translational with a feed constant), user-defined units (feed and two time bases), and
// direct input of the raw factors. The controls and how they show a unit set are the form's
// (Tp_units_Form); this class is what the window does with the drive and the units service.
//
// It stands on the setup-window engine without values of its own: a change of the units is
// not one object but the whole factor group, so the window's own action (add_own_action)
// picks the next job, and each job is a drive sequence.
// The units the drive holds at opening are the restore point and what the program scales
// with; units the drive did not give are neither changed nor written, and OK names them.
// The restore of the factors found at opening is read back and named where the drive kept the
// change; the units are read again after it.
#include "core/phys_units_neu.h"
#include "setup/p_units_form.h"
#include "ui/setupform.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace tvx {

class TInbox;

class Tp_units_Dlg : public TSetupForm, public Tp_units_Form {
    Q_OBJECT
public:
    explicit Tp_units_Dlg(QWidget* parent = nullptr);
    ~Tp_units_Dlg() override;

    std::uint8_t ser_Update() override;

    // A positive variant hides the torque group and the application switch.
    void set_variant(int variant);
    // Registered in the task list (a refused second instance offers nothing when freed).
    void set_registered(bool on) { m_registered = on; }

    // ---- own operations (the ones that show a unit set are the form's)
    void calc_surface(int direction, std::uint8_t set);
    void apply_surface();
    void transfer_factors(int direction);
    void units_changed();
    bool drop_unit_gear();
    void zero_value_msg(TInbox* field, std::int32_t& working_value);

    // ---- event handlers
    void OKBtnClick();
    void CancelBtnClick() override;
    void but_stdClick() { choose_mode(translational ? 6 : 3); }
    void but_usrClick() { choose_mode(11); }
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
    std::uint32_t para_conf = 0;
    rec_phys_units work_x, work_n, work_a;
    rec_phys_units saved_x, saved_n, saved_a;
    bool saved_drehmoment_nm = false;
    bool saved_hexformat = false;
    bool reread_x_num = false, reread_x_den = false;
    bool reread_n_num = false, reread_n_den = false;
    bool reread_a_num = false, reread_a_den = false;
    bool ok_pressed = false;
    bool apply_pending = false;
    bool variant = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- the engine's parts
    // The factors are taken and shown by transfer_factors, not through engine values.
    void take_inputs() override {}
    void show_values() override {}
    void strings() override;
    void reset_window() override;
    void add_first_reads(TDriveSequence& seq) override;
    void first_read_done() override;
    bool add_own_action(TDriveSequence& seq) override;
    QString own_write_caption(const QString& object) const override;
    QString own_object_caption(const QString& object) const override;
    void ok_not_confirmed() override;
    void add_ok_steps(TDriveSequence& seq) override;
    void add_before_restore(TDriveSequence& seq) override;
    void add_close_steps(TDriveSequence& seq) override;

private:
    void choose_mode(std::uint8_t set);
    // ---- the jobs of the window's own action
    void add_gear_write(TDriveSequence& seq);
    void add_factor_write(TDriveSequence& seq, int quantity, bool numerator);
    void add_factor_reread(TDriveSequence& seq, int quantity, bool numerator);
    void add_new_units(TDriveSequence& seq);
    // Objects (FactorItem) of a quantity's setting after `take` changed it.
    void add_setting_write(TDriveSequence& seq, int quantity, std::initializer_list<int> items,
                           std::function<void(rec_phys_units&)> take);
    // The bits `mask` of para_conf into the configuration word as the drive holds it now.
    TDriveSequence conf_write(std::uint32_t mask);
    void restore_service();

    rec_phys_units& work_of(int quantity);
    rec_phys_units& saved_of(int quantity);
    bool& reread_flag(int quantity, bool numerator);

    bool m_registered = false;
    // As the window closes: the question whether to adapt the input limits (once).
    void offer_input_limits();
    bool m_limits_offered = false;
    // The OK sequence has dropped a gear of 1 : 1 already.
    bool m_ok_gear_checked = false;
    // rs232_para_conf as the drive last confirmed it.
    std::uint32_t m_conf_in_drive = 0;
    // Decisions of the first read: the drive gets the standard set, the gear bit.
    bool m_replace_units = false;
    bool m_write_gear_bit = false;
    // The first read of the configuration word brought no value: the word is not written.
    bool m_conf_unread = false;
    // A unit object of the first read brought no value: the units are neither changed nor
    // restored.
    bool m_units_unread = false;
    QString m_units_unread_reason;  // the tip of the factor fields then
    QString m_conf_unread_reason;  // the tip of the gear box then
    // The unit settings before the change being written, and the objects of it the drive
    // took before it refused one: written back on the next step.
    std::array<rec_phys_units, 3> m_units_before{};
    // The units before a whole new set was written (units_held() runs as its writes end, before
    // it is known whether the answers were sure).
    std::array<rec_phys_units, 3> m_units_prior{};
    // The own action being built puts a refused change back: a refusal of it is named, never
    // put back in turn (which would go on for as long as the drive refuses).
    bool m_undoing = false;
    QStringList m_units_undo;
    // The fifteen objects of new units are being written (a refusal leaves the old ones).
    bool m_units_change_running = false;
    void own_change_refused(const QStringList& taken) override;
    void units_held();
    void show_units_held();
};

// Opens the dialog and registers it as "p_units"; false when it is open already (the open one
// comes to the front). The main window's menu and the basic configuration pass 0.
bool menu_p_units(int variant);

}  // namespace tvx
