#pragma once
// The controls of the display-units window, as the user sees them: three pages (units,
// decimals, direct input) laid out and captioned, and how the controls show a unit set (the
// mode markers, the groups of the set, the unit box's items, the summary). The window
// (Tp_units_Dlg) adds what it does with the drive and the units service.
#include "setup/state_display.h"
#include "ui/captions.h"
#include "ui/driveinput.h"

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TInbox;
class TInput32;
class TUpdateCheckbox;
class TUpdateCombobox;
class TUpdateRadioGroup;
class Tscrollnumber;

class Tp_units_Form {
public:
    Tp_units_Form() = default;
    virtual ~Tp_units_Form();

    // ---- what the controls show
    bool translational = false;  // the application is translational (the unit box's lists)
    std::uint8_t shown_set = 13;

    // The set the controls describe.
    std::uint8_t get_surface_set();
    // The controls for a set: mode marker, groups, unit box, summary.
    void set_surface(std::uint8_t set);
    void fill_unit_choice();
    void show_unit_summary(std::uint8_t set);
    void show_feed_label(std::uint8_t set);
    // The gear fields show while "with gear" is ticked.
    void show_gear_fields();
    void update_direct_access();
    void enable_mode_controls(bool on);
    void enable_direct_controls(bool on);
    // The feed constant, its change mark kept as it was.
    void set_feed_value(double value);

    // The own visibility flag of a control and of its groups up to its page, whichever page is
    // in front (a control on a page behind another still counts as shown).
    static bool shown(const QWidget* w, const QWidget* page);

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

    Tstate_display* state_display() const { return m_state_display.get(); }

protected:
    // Creates the controls in `window` and lays them out.
    void create_form(QWidget* window);
    // Which control shows which text.
    TCaptionTable form_captions(QWidget* window) const;
    // The texts that are not in the caption table, and the set shown in the new language.
    void form_strings();

    // Per quantity (position, speed, acceleration).
    TInbox* factor_field(int quantity, bool numerator) const;
    TUpdateCombobox* direct_box(int quantity) const { return m_direct_boxes[static_cast<std::size_t>(quantity)]; }
    Tscrollnumber* decimal_field(int quantity) const { return m_decimals[static_cast<std::size_t>(quantity)]; }

    // Every change-tracking control of the window.
    TDriveInputs m_form_inputs;
    std::unique_ptr<Tstate_display> m_state_display;

private:
    std::array<TUpdateCombobox*, 3> m_direct_boxes{};
    std::array<Tscrollnumber*, 3> m_decimals{};
};

}  // namespace tvx
