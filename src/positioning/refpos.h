#pragma once
// The homing window, task "refpos": the homing method (shown as destination, reference and
// direction), the homing options in "stat_conf2_1", the home offset, and speed and
// acceleration of the three homing profiles, which the drive keeps as position sets 65
// (search), 66 (crawl) and 67 (run). GO starts a homing run (command 34) with the values on
// the screen: pending changes are written first.
//
// The profiles are fields behind "posi_bus0_pointer": every access selects its set with the
// processor held from the pointer to the field. The window leaves the pointer and
// "pos_sel_parameter" as it found them when it closes. It is never open together with the
// position-set editor.
#include "ui/setupform.h"

#include <QStringList>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TInput32i;
class TLabelLimit;
class Tscrollnumber;
class TUpdateCheckbox;
class TUpdateCombobox;

class TRefPositionDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TRefPositionDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;

    // The values of the engine. The method and the options are one word each, edited by three
    // controls; the profiles are set 65, 66 and 67 in turn.
    enum : int {
        v_method,
        v_method_ref,
        v_method_dir,
        v_opt,
        v_opt_zero,
        v_opt_x2b,
        v_offset,
        v_speed,  // + profile 0..2
        v_accel = v_speed + 3,
        v_lim_neg = v_accel + 3,
        v_lim_pos,
        v_count
    };
    static constexpr int k_profiles = 3;
    static constexpr std::uint32_t k_first_set = 65;
    // The method offered in place of one the window does not know.
    static constexpr std::int32_t k_standard_method = 18;

    // Lists to method number, and back (hides the lists for an unknown number).
    std::int32_t get_method() const;
    void set_method(std::int32_t method);
    static bool known_method(std::int32_t method);
    void setstr_combobox_mbezug(std::int32_t method);
    bool method_known() const { return m_known; }
    // The pointer and the selection mode the window found at opening.
    std::uint32_t found_pointer() const { return m_found_pointer; }

    void but_goClick();

    QTabWidget* pages = nullptr;
    QWidget* tab_settings = nullptr;
    QWidget* tab_speeds_accel = nullptr;
    QWidget* tab_null = nullptr;
    QGroupBox* gb_methode = nullptr;
    QLabel* lab_methode = nullptr;
    QLabel* lab_mziel = nullptr;
    TUpdateCombobox* ucb_mziel = nullptr;
    QLabel* lab_mbezug = nullptr;
    TUpdateCombobox* ucb_mbezug = nullptr;
    QLabel* lab_mricht = nullptr;
    TUpdateCombobox* ucb_mricht = nullptr;
    QGroupBox* gb_options = nullptr;
    TUpdateCheckbox* ucb_Start = nullptr;
    QLabel* lab_start = nullptr;
    TUpdateCheckbox* ucb_nullgo = nullptr;
    QLabel* lab_nullgo = nullptr;
    TUpdateCheckbox* ucb_home_x2b = nullptr;
    QLabel* lab_home_x2b = nullptr;
    QGroupBox* gb_such_x = nullptr;
    TInput32i* in_such_x = nullptr;
    QPushButton* but_such_max = nullptr;
    QGroupBox* gb_startpos = nullptr;
    TInput32i* in_StartPos = nullptr;
    QGroupBox* gb_speed = nullptr;
    QGroupBox* gb_accel = nullptr;
    QGroupBox* gb_times = nullptr;
    std::array<QLabel*, 3> lab_speed_rows{};
    std::array<QLabel*, 3> lab_accel_rows{};
    std::array<QLabel*, 3> lab_time_rows{};
    std::array<Tscrollnumber*, 3> in_n{};  // in_n_such, in_n_kriech, in_n_fahrt
    std::array<Tscrollnumber*, 3> in_a{};  // in_a_such, in_a_kriech, in_a_fahrt
    QWidget* pan_green = nullptr;
    std::array<TLabelLimit*, 3> lab_ist_a{};  // lab_ist_a_such, ...
    std::array<QLabel*, 3> lab_t{};           // lab_t_such, ...
    QPushButton* but_go = nullptr;
    QPushButton* but_settings = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void add_first_reads(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_after_restore(TDriveSequence& seq) override;
    void add_close_steps(TDriveSequence& seq) override;
    bool put_back_on_close(const QString& object) const override;
    bool add_own_action(TDriveSequence& seq) override;

private:
    // The limits of one profile's inputs as the drive gave them.
    struct ProfileLimits {
        std::int32_t v_lo = 0, v_hi = 0, a_lo = 0, a_hi = 0;
    };

    void fill_destinations();
    void fill_directions();
    void check_method();
    void take_limits(int profile, bool speed, bool accel);
    void set_profile_ranges();
    void show_profile(int profile);
    bool any_input_changed();
    double factor(int kind) const;

    std::array<ProfileLimits, 3> m_limits{};
    std::uint32_t m_found_pointer = 0;
    // The pointer's first read brought the drive's value: only then does the close put it back.
    bool m_found_pointer_known = false;
    std::uint32_t m_saved_sel = 0;
    bool m_first_reading = true;  // the pointer and selection mode are taken once
    bool m_saved_sel_known = false;
    bool m_fix_pointer = false;
    bool m_known = true;
    bool m_write_standard = false;
    bool m_go_request = false;
    bool m_close_now = false;
};

// Opens the window or brings the open one to the front.
void menu_refpos();

}  // namespace tvx
