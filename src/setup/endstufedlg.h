#pragma once
// The power-stage window, task "endstu": the clock frequency of the output stage, 10 or
// 20 kHz, bit 8 of the current-controller control word. The choice takes effect only after
// the drive's parameters were saved and the drive restarted, so the window carries Save &
// Reset and bit 2 of the save/reset marker. It owns no commissioning bit.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TUpdateCheckbox;
class TUpdateRadioGroup;

class TendstufeDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TendstufeDlg(QWidget* parent = nullptr);

    enum : int { v_ctrl = 0 };
    static constexpr std::uint32_t k_bit_20khz = 0x100;
    static constexpr int k_marker_bit = 2;

    // 1: control word to the controls; 0: controls to the control word.
    void calc_values(int direction);
    void show_info();
    void but_resetClick() { request_save_reset(); }

    // The clock frequency in kHz as last shown.
    int frequency() const { return m_frequency; }
    // A frequency change was written since the window opened.
    bool changed_here() const { return m_changed_here; }

    TUpdateRadioGroup* urg_takt = nullptr;
    QGroupBox* gb_warning = nullptr;
    QLabel* lab_reset = nullptr;
    QPushButton* but_reset = nullptr;
    QGroupBox* gb_sin_komm = nullptr;
    TUpdateCheckbox* ucb_sin_komm = nullptr;
    QGroupBox* gb_info = nullptr;
    QLabel* lab_info_takt = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;

private:
    int m_frequency = 10;
    bool m_changed_here = false;
    QString m_info_format;
};

// Opens the window and registers it as "endstu"; false when it is open already (the open one
// comes to the front).
bool menu_endstu();

}  // namespace tvx
