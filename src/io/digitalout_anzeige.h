#pragma once
// The outputs overview, task "DigitalOUT_anzeige": the live levels of DOUT0..DOUT3 as lamps,
// each with the function it has (DOUT1 and DOUT2 as coded in ioh_dout2_1_func, read when the
// window opens or is reset). Read-only; it works only over the serial line and closes at once
// otherwise.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class tLED_QZR;

class TForm_InfoDOUT : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_InfoDOUT(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;

    // The function text of an output code (empty for a code without one).
    static QString function_text(std::uint32_t code);

    QGroupBox* gb_outputs = nullptr;
    tLED_QZR* led_dout[4] = {};
    QLabel* lab_dout[4] = {};
    QLabel* lab_dout_func[4] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override {}
    void show_values() override;
    void strings() override;
    void reset_window() override;
    void add_cyclic_steps(TDriveSequence& seq) override;
};

bool menu_digitalOUT_anzeige();

}  // namespace tvx
