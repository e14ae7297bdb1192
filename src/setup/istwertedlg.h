#pragma once
// The actual-value sources window, task "istselekt": from which encoder input (X2A, X2B, X10)
// the drive takes its actual position, its actual speed and the commutation angle, on a block
// picture of the control loop whose blocks open the related windows. Only the commutation
// encoder is chosen here; the change also switches encoder inputs on or off after asking, and
// takes effect after Save & Reset. It owns no commissioning bit.
#include "ui/setupform.h"

#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tvx {

class TUpdateCombobox;

class TForm_Istwerte : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_Istwerte(QWidget* parent = nullptr);

    enum : int { v_comm = 0, v_speed, v_pos, v_enable };

    // 1: working record to the three lists; 0: the lists to the working record.
    void calc_values(int direction);
    // Opens the angle encoder window for an input: mode 1 for X2A, 2 for X2B and X10, else 0.
    static void open_winkldlg(std::uint32_t code);
    void sub_Click(QObject* sender);
    void but_resetClick() { request_save_reset(); }

    QWidget* Image1 = nullptr;
    QToolButton* but_sollwerte = nullptr;
    QToolButton* but_regler = nullptr;
    QToolButton* but_pwm = nullptr;
    QToolButton* but_motor = nullptr;
    QToolButton* but_winkelgeb = nullptr;
    QLabel* lab_regler = nullptr;
    QLabel* lab_pwm = nullptr;
    QLabel* lab_motor = nullptr;
    QWidget* p_sum_regler = nullptr;
    QGroupBox* gb_ist_lage = nullptr;
    QGroupBox* gb_ist_dreh = nullptr;
    QGroupBox* gb_kommutier = nullptr;
    TUpdateCombobox* ucb_ist_lage = nullptr;
    TUpdateCombobox* ucb_ist_dreh = nullptr;
    TUpdateCombobox* ucb_kommutier = nullptr;
    QPushButton* but_ist_lage = nullptr;
    QPushButton* but_ist_dreh = nullptr;
    QPushButton* but_kommutier = nullptr;
    QGroupBox* gb_reset = nullptr;
    QLabel* lab_reset = nullptr;
    QPushButton* but_reset = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void add_write_steps(int value, TDriveSequence& seq) override;

private:
    void fill_lists();
    void set_blocks_enabled(bool on);
    // The commutation change after the enable word was read: the two questions; false when
    // the user keeps the selected input switched off.
    bool ask_enable();

    bool m_go_on = false;
};

// Opens the window and registers it as "istselekt"; false when it is open already.
bool menu_istselekt();

}  // namespace tvx
