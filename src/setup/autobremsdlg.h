#pragma once
// The brake window, task "autobremse": the run delay (until the holding brake has released)
// and the stop delay (until it has locked). The drive's automatic-brake delay is read and
// shown in the hidden controls the form carries, but this window never changes it.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TActPanel;
class TLabelLimit;
class Tscrollnumber;
class TUpdateRadioGroup;

class TAutoBremsDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TAutoBremsDlg(QWidget* parent = nullptr);

    enum : int { v_unlock = 0, v_lock = 1, v_auto = 2 };

    // 1: record to controls; 0: controls to record.
    void calc_values(int direction);

    QGroupBox* gb_unlock = nullptr;
    QLabel* lab_unlock = nullptr;
    Tscrollnumber* in_unlock = nullptr;
    TActPanel* pan_unlock = nullptr;
    TLabelLimit* lab_ist_unlock = nullptr;
    QGroupBox* gb_lock = nullptr;
    QLabel* lab_lock = nullptr;
    Tscrollnumber* in_lock = nullptr;
    TActPanel* pan_lock = nullptr;
    TLabelLimit* lab_ist_lock = nullptr;
    // Created by the form but never shown.
    TUpdateRadioGroup* rg_AutoBremse = nullptr;
    QGroupBox* gb_autobremse = nullptr;
    QLabel* lab_autobremse = nullptr;
    Tscrollnumber* in_autobremse = nullptr;
    TActPanel* pan_autobremse = nullptr;
    TLabelLimit* lab_ist_autobremse = nullptr;
    QGroupBox* gb_haltemoment = nullptr;
    QPushButton* but_haltemoment = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_units() override;
    void set_ranges() override;
    void strings() override;
    void reset_window() override;
};

bool menu_autobremse();

}  // namespace tvx
