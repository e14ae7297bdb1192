#pragma once
// The controller-enable window, task "rglogdlg": which sources must enable the controller
// (the digital input alone, or with the serial interface or the CAN bus; further bus systems
// have no texts of their own). The entry index is the drive value. It owns no commissioning
// bit.
#include "ui/setupform.h"

class QLabel;
class QPushButton;

namespace tvx {

class TClosedListCombobox;

class TRgFreiDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TRgFreiDlg(QWidget* parent = nullptr);

    enum : int { v_logic = 0 };

    // 1: record to the list; 0: list to record.
    void calc_values(int direction);

    QLabel* Label1 = nullptr;
    TClosedListCombobox* rg_freigabe = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void strings() override;
    void reread_done(int value) override;
};

bool menu_rglogdlg();

}  // namespace tvx
