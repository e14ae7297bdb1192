#pragma once
// The digital-outputs window, task "digitalOUT": the signal the drive puts on DOUT1 and DOUT2
// (a function code per output, one byte each of ioh_dout2_1_func; each output writes only its
// own byte, the rest of the word stays as the drive has it), the fixed functions of DOUT0 and
// DOUT3, and a button to the window that sets up the chosen signal. The lists carry the
// function codes as item data, so a choice never depends on its translated text.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TClosedListCombobox;

class TForm_DigitalOUT : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_DigitalOUT(QWidget* parent = nullptr);

    // DOUT1 (byte 1 of the word) and DOUT2 (byte 0).
    enum : int { v_dout1 = 0, v_dout2 = 1 };

    // The function code the box of output `value` shows (-1: none).
    int shown_code(int value) const;
    // The "..." button of an output: opens the window of the chosen function.
    void But_DOUTClick(int value);

    QGroupBox* gb_standard = nullptr;
    QLabel* lab_dout[4] = {};
    QLabel* pan_dout0 = nullptr;
    QLabel* pan_dout3 = nullptr;
    TClosedListCombobox* cob_dout[2] = {};
    QPushButton* but_dout[2] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void reread_done(int value) override;
    void reread_finished(int value) override;
    void add_after_restore(TDriveSequence& seq) override;

private:
    void build_lists();
    void set_outputsel(int value);
    void show_button(int value);
    void take_read_word(int value);

    bool m_dev_4386 = false;
};

bool menu_digitalOUT();

}  // namespace tvx
