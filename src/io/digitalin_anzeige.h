#pragma once
// The inputs overview, task "digitalIN_anzeige": the live levels of DIN0..DIN9 as lamps, each
// with the function the input has now, derived as in the digital-inputs window. A lamp or a
// function that follows a polled word the drive did not give shows that, until a read in step.
// Read-only; it works only over the serial line and closes at once otherwise.
#include "io/dinfunctions.h"
#include "io/lampoverview.h"

namespace tvx {

class TForm_InfoDIN : public TLampOverview {
    Q_OBJECT
public:
    explicit TForm_InfoDIN(QWidget* parent = nullptr);

    TDinWords words() const { return din_words(work, m_dout_func); }

protected:
    void show_values() override {}
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    bool add_cyclic_steps(TDriveSequence& seq) override;

private:
    void compute_texts();
    void set_leds();

    TDinEvaluation m_eval;
    std::uint32_t m_dout_func = 0;
    // The inputs as the lamps show them (on edition 1 without the pins the encoder emulation
    // or nothing uses).
    std::uint32_t m_din_shown = 0;
    QString m_din_unread;   // why the last read of the inputs brought no value
    QString m_dout_unread;  // the same of the output functions
    bool m_texts_unknown = false;  // a function label shows that its text could not be read
};

// `unused`: the callers' argument, without effect.
bool menu_digitalIN_anzeige(int unused);

}  // namespace tvx
