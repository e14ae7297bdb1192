#pragma once
// The cycle-times window, task "zykluszeiten": the sampling times of the control cascade. The
// user sets the current controller's cycle time ti and the factors of the speed controller,
// the position controller and the interpolation; the drive computes tn, tx and tp as products.
// New times take effect only after the parameters were saved and the drive restarted, so the
// window offers Save & Reset. A change re-reads its level and every level above it, as the
// higher times are products of the lower ones. It owns no commissioning bit.
#include "ui/setupform.h"

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class Tscrollnumber;

class TForm_zyklusDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_zyklusDlg(QWidget* parent = nullptr);

    // Values in the order the first read reads them.
    enum : int { v_ti = 0, v_tn, v_tx, v_tp, v_fact_spdc, v_fact_posc, v_fact_ipo, v_count };

    void but_settingsClick();
    void PageControl1Change();
    void but_Save_ResetClick() { request_save_reset(); }

    QTabWidget* PageControl1 = nullptr;
    QWidget* Tab_ist = nullptr;
    QWidget* Tab_ref = nullptr;
    // Actual-values page: what the drive works with (internal values), by value.
    std::array<QLabel*, v_count> lab_intern{};
    QPushButton* but_settings = nullptr;
    // Settings page.
    Tscrollnumber* in_time_currc_ref = nullptr;
    Tscrollnumber* in_fact_spdc_ref = nullptr;
    Tscrollnumber* in_fact_posc_ref = nullptr;
    Tscrollnumber* in_fact_ipo_ref = nullptr;
    QLabel* pan_time_spdc_ref = nullptr;
    QLabel* pan_time_posc_ref = nullptr;
    QLabel* pan_time_ipo_ref = nullptr;
    QGroupBox* gb_warnung = nullptr;
    QLabel* Lab_Warnung = nullptr;
    QPushButton* but_Save_Reset = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_ranges() override;
    void first_read_done() override;
    void reset_window() override;
    void on_write(int value) override;

private:
    // Warning and Save & Reset show only on the serial line: a parameter file cannot restart.
    void show_warning();
    QWidget* make_page(bool settings);
};

// Opens the window and registers it as "zykluszeiten"; false when it is open already.
bool menu_zykluszeiten();

}  // namespace tvx
