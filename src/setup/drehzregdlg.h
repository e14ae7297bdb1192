#pragma once
// The speed-controller window, task "drehdlg": gain and time constant of the drive's speed
// controller and the filter time of the actual speed. The controller works as a PI controller
// while the drive's internal time constant is not 0 and as a P controller otherwise; that kind
// decides how an entered time constant is taken.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TActPanel;
class TInbox;
class TLabelLimit;
class Tscrollnumber;

class TDrehzRegDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TDrehzRegDlg(QWidget* parent = nullptr);

    enum : int { v_gain = 0, v_time = 1, v_filter = 2 };
    // The controller kind derived from the internal time constant last shown.
    bool pi_controller() const { return m_pi; }

    QGroupBox* gb_drehzahl = nullptr;
    QLabel* lab_verstaerkung = nullptr;
    TInbox* in_drehver = nullptr;
    TActPanel* pan_green_verstaerkung = nullptr;
    QLabel* Lab_ist_drehver = nullptr;
    QLabel* lab_zeitconst = nullptr;
    Tscrollnumber* in_drehzeit = nullptr;
    TActPanel* pan_green_zeitkonstante = nullptr;
    TLabelLimit* Lab_ist_drehzeitkonstante = nullptr;
    QLabel* lab_filter = nullptr;
    Tscrollnumber* in_drehfilter = nullptr;
    TActPanel* pan_filter = nullptr;
    QLabel* Lab_ist_drehfilter = nullptr;
    QLabel* Lab_Warnung = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void add_after_write(int value, TDriveSequence& seq) override;

private:
    bool m_pi = false;
};

// Opens the window and registers it as "drehdlg" (every caller passes 0); false when it is
// open already (the open one comes to the front).
bool menu_drehdlg(int mode = 0);

}  // namespace tvx
