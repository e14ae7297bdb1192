#pragma once
// The serial setpoint window "Setpoint selection RS232", task "sollvor": the speed, correcting
// speed, torque and torque-limit setpoints given over the serial line, each sent as soon as it
// is confirmed ("Transmit immediately", program-wide switches kept in the settings file) or on
// its Transfer button, Stop (every setpoint and jog value 0), an image per setpoint that tells
// whether the serial line is its source in the operating mode, and the drive's four jog values.
// Stop's zeros go to the communication processor as one stop; a setpoint shows no number until
// the window read back what the drive holds, and one it has no value of is read again each
// second. OK closes without writing a
// setpoint that waits for its Transfer. Cancel after a sent setpoint asks before sending the
// opening values again, and says they are restored only once the drive holds them.
#include "ui/setupform.h"

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class TInbox;
class Tscrollnumber;
class TUpdateCheckbox;

class TSollVorgDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TSollVorgDlg(QWidget* parent = nullptr);

    // Values in the order of the record: the four setpoints, the four selector words (read
    // only), the four jog values.
    enum : int {
        v_spdc_n = 0, v_spdc_n_h = 1, v_currc_i = 2, v_currc_i_lim = 3,
        v_sel_i_lim = 4, v_sel_i = 5, v_sel_n = 6, v_sel_h_n = 7,
        v_jog_n_1 = 8, v_jog_n_2 = 9, v_jog_m_1 = 10, v_jog_m_2 = 11,
    };

    // The jog page when the drive has jog values and `page` is not 1, else the main page.
    void select_page(int page);

    void ucb_transferClick(int k);
    void but_transferClick(int k) { m_transfer[static_cast<std::size_t>(k)] = true; }
    void but_stopClick();
    // The images of a setpoint (k 0..3): arrow shown, rest image shown.
    bool arrow_shown(int k) const;
    bool rest_shown(int k) const;

    QTabWidget* PageControl = nullptr;
    QWidget* tab_main = nullptr;
    QWidget* tab_jog = nullptr;
    std::array<QGroupBox*, 4> gb_setpoint{};
    Tscrollnumber* in_spdc_n = nullptr;
    Tscrollnumber* in_spdc_n_h = nullptr;
    Tscrollnumber* in_currc_i = nullptr;
    Tscrollnumber* in_currc_i_lim = nullptr;
    std::array<TUpdateCheckbox*, 4> ucb_transfer{};
    std::array<QPushButton*, 4> but_transfer{};
    std::array<QLabel*, 4> img_pfeil{};
    std::array<QLabel*, 4> img_ruhe{};
    QPushButton* but_stop = nullptr;
    QGroupBox* gb_jog_n = nullptr;
    QGroupBox* gb_jog_m = nullptr;
    std::array<QLabel*, 4> lab_jog{};
    TInbox* in_jog_n_1 = nullptr;
    TInbox* in_jog_n_2 = nullptr;
    TInbox* in_jog_m_1 = nullptr;
    TInbox* in_jog_m_2 = nullptr;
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
    void first_read_done() override;
    bool write_wanted(int value) override;
    void on_write(int value) override;
    void reread_finished(int value) override;
    void add_after_restore(TDriveSequence& seq) override;
    void add_ok_steps(TDriveSequence& seq) override;
    bool add_cyclic_steps(TDriveSequence& seq) override;
    void cancel_now() override;

private:
    Tscrollnumber* setpoint(int k) const;
    TInbox* jog(int k) const;
    void enable_inputs(bool on);
    void show_images();
    void drop_untransferred();
    // Drive value and shown value of the torque setpoints.
    double torque_shown(std::int32_t raw) const;
    std::int32_t torque_raw(double shown) const;

    std::array<bool, 4> m_transfer{};
    std::array<bool, 4> m_immediate_at_open{true, true, true, true};
    std::uint8_t m_opmode = 0;
    bool m_setpoint_written = false;  // a setpoint was sent since the opening's read
    bool m_stopped_while_reading = false;  // Stop came before the opening's read was done
    // Setpoints Stop set to zero since (not written again by the user), and OK's read back:
    // those the drive still holds other than zero.
    std::array<bool, 4> m_zero_sent{};
    QStringList m_not_zero;
};

// Opens the window for a setpoint channel (3: the serial line) on the page asked for and
// registers it as "sollvor"; an open one comes to the front (false).
bool menu_sollvor(int channel, int page);

}  // namespace tvx
