#pragma once
// The setpoint-ramp window "Ramps", task "sollrampe": the four ramps the drive's setpoint
// selection applies to the speed setpoint (r1 0 -> +n, r2 +n -> 0, r3 0 -> -n, r4 -n -> 0) and
// three links that tie them together (r3 = r1, r4 = r2, all equal to r1). The links are
// program-wide switches kept in the settings file. The first read holds exclusive mode.
// Linked ramps are one change of the engine: it stops at its first refused write and puts
// back what it wrote before.
#include "ui/setupform.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class Tscrollnumber;

class TSWI_DLG : public TSetupForm {
    Q_OBJECT
public:
    explicit TSWI_DLG(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;

    // The three link boxes (the user's clicks call these after the box changed).
    void ucb_n_r1_r3Click();
    void ucb_n_r2_r4Click();
    void ucb_n_r1_r2_r3_r4Click();

    QTabWidget* PageControl = nullptr;
    QWidget* tab_n = nullptr;
    QGroupBox* gb_n_pos = nullptr;
    QGroupBox* gb_n_neg = nullptr;
    QGroupBox* gb_n_verknuepfung = nullptr;
    std::array<QLabel*, 4> lab_n_r{};
    Tscrollnumber* in_n_r1 = nullptr;
    Tscrollnumber* in_n_r2 = nullptr;
    Tscrollnumber* in_n_r3 = nullptr;
    Tscrollnumber* in_n_r4 = nullptr;
    QCheckBox* ucb_n_r1_r3 = nullptr;
    QCheckBox* ucb_n_r2_r4 = nullptr;
    QCheckBox* ucb_n_r1_r2_r3_r4 = nullptr;
    QWidget* img_ramps = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void strings() override;
    void reset_window() override;
    void add_after_first_read(TDriveSequence& seq) override;
    void prepare_write(int value) override;
    void add_ok_steps(TDriveSequence& seq) override;
    void add_after_restore(TDriveSequence& seq) override;
    void cancel_now() override;

private:
    Tscrollnumber* ramp(int k) const;
    // A link's copy: the input takes r1's (or r2's) value when it differs.
    void copy_into(Tscrollnumber* to, Tscrollnumber* from);
    // Applies the three link switches to the inputs (read-only states and copies).
    void apply_links();
    // The change groups of the ramps as the link switches tie them.
    void group_links();
    void save_links();

    std::array<bool, 3> m_links_at_open{};
    std::uint8_t m_param_mode = 0;
};

// Opens the window on its speed-ramp page and registers it as "sollrampe"; an open one comes
// to the front (false). The argument has no effect.
bool menu_sollrampeDlg(int page);

}  // namespace tvx
