#pragma once
// The limit-switch window, task "endschl": the contact type of the two hardware limit
// switches (bit 2 of the I/O control word) and whether a switch inhibits its direction
// permanently (bit 4 of the status configuration word, clear = inhibits). Other bits of both
// words belong to other windows. On the serial line the window also shows the two switches
// as lamps and the direction of motion as a picture, polling the drive while it idles. OK
// confirms the step with commissioning bit 15.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TUpdateCheckbox;
class TUpdateRadioGroup;
class tLED_QZR;

class TEndschaltDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TEndschaltDlg(QWidget* parent = nullptr);

    enum : int { v_control = 0, v_conf = 1 };
    static constexpr std::uint32_t k_no_contact = 0x4;
    static constexpr std::uint32_t k_no_inhibit = 0x10;

    std::uint8_t ser_Update() override;

    // 1: record to controls; 0: controls to record.
    void calc_values(int direction);
    void update_arrow();
    void show_arrow(int picture);
    // The picture shown (0 none, 1 towards E1, 2 towards E0), -1 while none is.
    int arrow_shown() const;
    bool serial_mode() const { return m_serial; }

    TUpdateRadioGroup* rg_end_typ = nullptr;
    QGroupBox* gr_options = nullptr;
    TUpdateCheckbox* ucb_inhibit = nullptr;
    QWidget* pan_end = nullptr;
    tLED_QZR* led_end0 = nullptr;
    tLED_QZR* led_end1 = nullptr;
    QLabel* lab_end0 = nullptr;
    QLabel* lab_end1 = nullptr;
    QLabel* img_arr0 = nullptr;
    QLabel* img_arr1 = nullptr;
    QLabel* img_arr2 = nullptr;
    QWidget* pan_lastlimit = nullptr;
    QLabel* lab_lastlimit = nullptr;
    QLabel* lab1_lastlimit = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void strings() override;
    void reset_window() override;

private:
    void start_poll();
    bool engine_idle();

    TDriveSequence m_poll;
    bool m_serial = false;
    std::uint32_t m_stat_sum = 0;
    std::int32_t m_speed = 0;
};

bool menu_endschl();

}  // namespace tvx
