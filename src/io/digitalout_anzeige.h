#pragma once
// The outputs overview, task "DigitalOUT_anzeige": the live levels of DOUT0..DOUT3 as lamps,
// each with the function it has (DOUT1 and DOUT2 as coded in ioh_dout2_1_func, read when the
// window opens or is reset). Read-only; it works only over the serial line and closes at once
// otherwise.
#include "io/lampoverview.h"

namespace tvx {

class TForm_InfoDOUT : public TLampOverview {
    Q_OBJECT
public:
    explicit TForm_InfoDOUT(QWidget* parent = nullptr);

    // The function text of an output code (empty for a code without one).
    static QString function_text(std::uint32_t code);

protected:
    void show_values() override;
    void strings() override;
    void reset_window() override;
    bool add_cyclic_steps(TDriveSequence& seq) override;
};

bool menu_digitalOUT_anzeige();

}  // namespace tvx
