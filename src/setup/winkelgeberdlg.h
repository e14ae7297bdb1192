#pragma once
// The angle encoder window, task "winkldlg": the kind of the motor's angle encoder, its
// offset and phase sequence, the second track of Hall encoders (line count, offset, phase
// sequence, zero pulse), the commutation method and the feedback of the speed controller's
// P and I parts, the data a SinCos encoder reports, and the automatic offset detection and
// encoder optimisation (both run by the identification window). A new encoder kind takes
// effect only after Save & Reset, which the window offers; OK confirms the encoder step in
// the commissioning word.
//
// The encoder configuration, the current controller's control word and the speed
// controller's status word carry bits of other settings too: the window changes only its own.
#include "ui/setupform.h"

#include <QString>

#include <cstdint>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tvx {

class TInbox;
class Tscrollnumber;
class TUpdateCheckbox;
class TUpdateRadioButton;
class TUpdateRadioGroup;
class TUpdateSpinEdit;

// The two buttons that say where a part of the speed controller takes its feedback from
// (encoder or motor EMF), as one input: the EMF button checked is 1.
class TFeedbackChoice : public QWidget, public TDriveInput {
    Q_OBJECT
public:
    explicit TFeedbackChoice(QWidget* parent = nullptr);
    bool changed() override;
    void set_changed(bool changed) override;
    TInputValue drive_value() override;
    void show_drive_value(const TInputValue& value) override;
    bool emf() const;
    void set_emf(bool on);

    QLabel* caption = nullptr;
    TUpdateRadioButton* encoder = nullptr;
    TUpdateRadioButton* motor_emf = nullptr;
};

class TWinkelgeberDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TWinkelgeberDlg(QWidget* parent = nullptr);

    // Values of the working record. Four inputs edit bits of "enc_config" and two those of
    // "ssel_ctrl_stat": each has an entry of its own, all holding the same word.
    enum : int {
        v_offset = 0,
        v_phase,
        v_kind,
        v_p_feedback,
        v_i_feedback,
        v_lines_x2b,
        v_offset_x2b,
        v_phase_x2b,
        v_zero_pulse,
        v_kommu,
        v_status,
        v_increments,
        v_poles,
        v_commiss,
        v_count
    };

    // Encoder kinds in bits 12 to 15 of "enc_config".
    static constexpr std::uint32_t k_resolver = 0x0000;
    static constexpr std::uint32_t k_sincos = 0x1000;
    static constexpr std::uint32_t k_hall_six_step = 0x2000;
    static constexpr std::uint32_t k_incremental_hall = 0x3000;
    static constexpr std::uint32_t k_analog_hall = 0x4000;
    static constexpr std::uint32_t k_kind_mask = 0xF000;
    // The window's bits of the shared words.
    static constexpr std::uint32_t k_config_bits = 0xF017;
    static constexpr std::uint32_t k_feedback_bits = 0x300;
    static constexpr std::uint32_t k_block_commutation = 0x8;
    static constexpr std::uint32_t k_commiss_bits = 0x10028;
    static constexpr int k_marker_bit = 0;

    // 0 main menu, 1 input X2A, 2 input X2B: the same window.
    void setmode(int mode);
    int mode() const { return m_mode; }
    // Shows the groups of an encoder layout (0 resolver, 1 SinCos, 2 Hall six-step,
    // 3 incremental with Hall, 4 analogue Hall).
    void adjustWindow(int win_type);
    // 1: working record to the controls; 0: controls to the working record.
    void calc_values(int direction);
    // Any input but the pole count differs from the drive.
    bool inputs_changed();

    // The kind codes the list offers, in its order.
    const std::vector<std::uint32_t>& kind_codes() const { return m_kind_codes; }
    // The kind of the selected item; -1 when none is selected.
    std::int64_t selected_kind() const;
    // The layout shown last (-1 before the first).
    int win_type() const { return m_win_type; }

    void btn_save_resetClick() { request_save_reset(); }
    void but_auto_bestClick();
    void but_auto_gainClick();

    QWidget* Panel1 = nullptr;
    TUpdateRadioGroup* urg_geber = nullptr;
    QGroupBox* gb_komm = nullptr;
    QLabel* lab_offset = nullptr;
    Tscrollnumber* in_res_offset = nullptr;
    TUpdateRadioGroup* urg_phase = nullptr;
    TUpdateRadioGroup* urg_kommu = nullptr;
    QPushButton* but_auto_best = nullptr;
    QPushButton* but_auto_gain = nullptr;
    QGroupBox* gb_sincos = nullptr;
    QLabel* lbl_turn = nullptr;
    QLabel* lbl_single_multiturn = nullptr;
    QLabel* lab_inc_caption = nullptr;
    QLabel* lab_inc_pro_u = nullptr;
    QLabel* lab_lines_caption = nullptr;
    QLabel* lab_strichzahl = nullptr;
    QGroupBox* gb_strichzahl_x2b = nullptr;
    QLabel* lab_strichz_x2b = nullptr;
    TInbox* in_strichz_x2b = nullptr;
    QLabel* lab_inc_x2b_caption = nullptr;
    QLabel* lab1_inc_pro_u_x2b = nullptr;
    QGroupBox* gb_geber_x2b = nullptr;
    QLabel* lab_offset_x2b = nullptr;
    TInbox* in_offset_x2b = nullptr;
    TUpdateRadioGroup* urg_phase_x2b = nullptr;
    TUpdateCheckbox* ucb_zero_pulse = nullptr;
    QPushButton* but_auto_best2 = nullptr;
    QGroupBox* gb_poles = nullptr;
    QLabel* lab_poles = nullptr;
    TUpdateSpinEdit* use_poles = nullptr;
    QLabel* lab_pairs = nullptr;
    QGroupBox* gb_dreh_regler = nullptr;
    TFeedbackChoice* p_feedback = nullptr;
    TFeedbackChoice* i_feedback = nullptr;
    QGroupBox* gb_warning = nullptr;
    QLabel* lab_warning = nullptr;
    QPushButton* btn_save_reset = nullptr;
    QWidget* pan_buttons = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    std::uint8_t ser_Update() override;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void add_after_write(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_after_restore(TDriveSequence& seq) override;

private:
    void fill_kind_list();
    void sync_copies(int from);
    void set_controls_enabled(bool on);
    void show_pairs();
    QString kind_text(std::uint32_t code) const;
    static int layout_of(std::uint32_t code);

    int m_mode = 0;
    int m_win_type = -1;
    std::vector<std::uint32_t> m_kind_codes;
    // The kind selected last, by its code (-1: none), for the warning on leaving analogue Hall.
    std::int64_t m_last_kind = -1;
    double m_offset_limit = 180.0;
    bool m_written_here = false;
    bool m_reset_units = false;
};

// Opens the window in a mode (0, 1 or 2) and registers it as "winkldlg"; false when it is
// open already (the open one comes to the front).
bool menu_winkldlg(int mode);

}  // namespace tvx
