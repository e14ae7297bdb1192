#pragma once
// The inputs overview, task "digitalIN_anzeige": the live levels of DIN0..DIN9 as lamps, each
// with the function the input has now, derived as in the digital-inputs window. Read-only;
// it works only over the serial line and closes at once otherwise.
#include "io/dinfunctions.h"
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class tLED_QZR;

class TForm_InfoDIN : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_InfoDIN(QWidget* parent = nullptr);

    enum : int { v_pins = 0, v_can_options, v_emu_ctrl, v_can_active, v_din, v_conf2, v_count };

    std::uint8_t ser_Update() override;

    TDinWords words() const;

    QGroupBox* gb_inputs = nullptr;
    tLED_QZR* led_din[10] = {};
    QLabel* lab_din[10] = {};
    QLabel* lab_din_func[10] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override {}
    void show_values() override {}
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void add_cyclic_steps(TDriveSequence& seq) override;

private:
    void compute_texts();
    void set_leds();

    TDinEvaluation m_eval;
    std::uint32_t m_dout_func = 0;
    // The inputs as the lamps show them (on platform 1 without the encoder-emulation pins).
    std::uint32_t m_din_shown = 0;
};

// `unused`: the callers' argument, without effect.
bool menu_digitalIN_anzeige(int unused);

}  // namespace tvx
