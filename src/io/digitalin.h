#pragma once
// The digital-inputs window, task "digitalIN": the function each of DIN0..DIN6 has now
// (derived from the configuration words, the operating mode and the live levels of DIN0 and
// DIN3, polled from the drive), the two settings of the group the program edits (the analog
// pins used as DIN0..DIN3, the inputs added to the CAN node number; each writes only its own
// bits of the shared word), and buttons to the windows that set up an input's function.
#include "io/dinfunctions.h"
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tvx {

class TUpdateCheckbox;

class TForm_DigiIN : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_DigiIN(QWidget* parent = nullptr);

    // The words of din_values, then the output functions.
    enum : int { v_pins = dv_pins, v_can_options = dv_can_options, v_emu_ctrl = dv_emu_ctrl, v_din = dv_din,
                 v_dout_func = dv_count };

    // The words as the window holds them.
    TDinWords words() const;
    // The function texts of DIN0..DIN6 as shown.
    QStringList function_texts() const;

    QGroupBox* gb_din03 = nullptr;
    QLabel* lab_din[7] = {};
    QLabel* lab_din_func[7] = {};
    TUpdateCheckbox* ucb_ain_as_din = nullptr;
    QGroupBox* gb_din_func = nullptr;
    TUpdateCheckbox* cb_offset_can = nullptr;
    QPushButton* but_din1_func = nullptr;
    QPushButton* but_din2_func = nullptr;
    QPushButton* but_din5_func = nullptr;
    QPushButton* but_din6_func = nullptr;
    QPushButton* but_offset_can = nullptr;
    QToolButton* but_uebersicht = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void add_after_write(int value, TDriveSequence& seq) override;
    void reread_finished(int value) override;
    void add_after_restore(TDriveSequence& seq) override;
    bool add_cyclic_steps(TDriveSequence& seq) override;

private:
    void compute_texts();
    void set_group_caption();
    void enable_controls(bool on);

    TDinEvaluation m_eval;
    bool m_dev_4386 = false;
};

bool menu_digitalIN();

}  // namespace tvx
