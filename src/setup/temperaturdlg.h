#pragma once
// The motor-temperature window, task "temperatur": which sensor watches the motor (none, an
// analogue sensor of a chosen type, a switching contact) in bits 4 to 7 of the I/O control
// word, and the switch-off threshold of the analogue sensor. The other bits of the control
// word belong to other windows and are written back as the drive has them.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class Tscrollnumber;
class TUpdateCombobox;
class TUpdateRadioGroup;

class TForm_Temperatur : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_Temperatur(QWidget* parent = nullptr);

    // The sensor kind and the sensor type are both bits of "ioh_control": two values of the
    // record that hold the same word, each with its own bits.
    enum : int { v_kind = 0, v_max = 1, v_type = 2 };
    static constexpr std::uint32_t k_analog = 0x40;
    static constexpr std::uint32_t k_digital = 0x80;
    static constexpr std::uint32_t k_type_mask = 0x70;

    // 1: record to controls; 0: controls to record.
    void calc_values(int mode);

    TUpdateRadioGroup* urg_sensor = nullptr;
    QGroupBox* Gr_ana_sen = nullptr;
    QLabel* Lab_sensortyp = nullptr;
    TUpdateCombobox* ucb_analog_typ = nullptr;
    QLabel* lab_temp_max = nullptr;
    Tscrollnumber* in_temp_max = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_ranges() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void reread_done(int value) override;

private:
    void fill_type_list();
    void enable_analog(bool on);
    std::int32_t m_lower = 0;
    std::int32_t m_upper = 100;
};

bool menu_temperatur(int mode = 0);

}  // namespace tvx
