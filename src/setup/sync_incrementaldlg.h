#pragma once
// The encoder-emulation window, task "sync_incremental": connector X10 either emits the motor
// position as incremental encoder signals (emulation, X10 = output) or takes in the signals of a
// master drive (synchronisation, X10 = input). Line count, offset angle, tracks, zero pulse,
// direction, the gear factor of the synchronisation and, on platform 4, the signal form and A/B
// on the digital outputs 1 and 2. A switch between emulation and synchronisation takes effect
// only after Save & Reset, which the window offers. The control word and the pin-use word carry
// bits of other windows, which stay as the drive has them. It owns no commissioning bit.
#include "ui/setupform.h"

#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tvx {

class TClosedListCombobox;
class TInbox;
class TUpdateCheckbox;
class TUpdateRadioButton;
class TUpdateRadioGroup;

class TForm_sync_incremental : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_sync_incremental(QWidget* parent = nullptr);

    // The six values in the order of the first read, then inputs that change one of them in
    // another way: the increments (the line count), and the further controls of the control word.
    enum : int {
        v_ctrl = 0,
        v_lines,
        v_offset,
        v_num,
        v_div,
        v_pins,
        v_increments,
        v_emu_aktiv,
        v_abspur,
        v_null,
        v_drehricht,
        v_signal,
    };
    // Bits of the control word.
    static constexpr std::uint32_t k_tracks = 0x1;          // tracks A and B emitted
    static constexpr std::uint32_t k_emu_zero = 0x2;        // zero pulses emitted or used
    static constexpr std::uint32_t k_emu_reverse = 0x4;
    static constexpr std::uint32_t k_sync_zero = 0x20;
    static constexpr std::uint32_t k_sync_reverse = 0x40;
    static constexpr std::uint32_t k_emulation = 0x80;      // clear: X10 is the synchronisation input
    static constexpr std::uint32_t k_clk_dir = 0x100;
    static constexpr std::uint32_t k_ctrl_bits = 0x1E7;
    // Bit of the pin-use word: A/B on the digital outputs 1 and 2.
    static constexpr std::uint32_t k_ab_dout = 0x10;

    // 1: record to controls; 0: controls to record.
    void calc_values(int direction);
    // The line counts offered, from the limits of the line-count object.
    const std::vector<std::uint32_t>& line_choices() const { return m_choices; }
    // A second press is ignored until the window is reset.
    void CancelBtnClick();
    void btn_save_resetClick() { request_save_reset(); }

    TUpdateRadioGroup* urg_activate = nullptr;
    QGroupBox* gb_emu_aktiv = nullptr;
    TUpdateCheckbox* ucb_emu_aktiv = nullptr;
    QGroupBox* gb_encoder = nullptr;
    QLabel* lab_striche = nullptr;
    TClosedListCombobox* ucob_Striche = nullptr;
    QWidget* pan_lastlimit = nullptr;
    QLabel* lab_lastlimit = nullptr;
    QLabel* lab1_increments = nullptr;
    QLabel* lab_increments = nullptr;
    TInbox* in_increments = nullptr;
    TUpdateCheckbox* ucb_AB_dout1_2 = nullptr;
    QLabel* lab_offset = nullptr;
    TInbox* in_offset = nullptr;
    TUpdateCheckbox* ucb_abspur = nullptr;
    TUpdateCheckbox* ucb_null = nullptr;
    TUpdateCheckbox* ucb_drehricht = nullptr;
    QGroupBox* gb_signalform = nullptr;
    TUpdateRadioButton* urb_a_b = nullptr;
    TUpdateRadioButton* urb_clk_dir = nullptr;
    QGroupBox* gb_gear_factor = nullptr;
    QLabel* lab_gear_counter = nullptr;
    TInbox* in_gear_counter = nullptr;
    QLabel* lab_gear_denominator = nullptr;
    TInbox* in_gear_denominator = nullptr;
    QGroupBox* gb_warning = nullptr;
    QLabel* lab_warning = nullptr;
    QPushButton* btn_save_reset = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void add_after_first_read(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;

private:
    std::uint8_t platform() const;
    bool sync_on() const;
    // The drop-down shows the line count (a number that is no choice: as text, without a
    // selection).
    void show_line_count(std::uint32_t lines);
    // Line count that the increments input gives: a quarter of the increments, rounded up.
    std::uint32_t lines_from_increments() const;
    bool is_choice(std::uint32_t lines) const;
    // Platform 4: which controls the mode and the signal form show.
    void apply_layout(bool emulation, bool clk_dir);
    void show_warning();
    // The control word's question on platform 4: true to go on.
    bool check_line_count();
    std::uint32_t line_limit_upper() const;

    std::vector<std::uint32_t> m_choices;
    bool m_replaced = false;       // the first read replaced the drive's line count
    bool m_write_max = false;      // the control word's write puts the maximum line count first
    bool m_cancel_pressed = false;
};

bool menu_sync_incremental();

}  // namespace tvx
