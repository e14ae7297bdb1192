#pragma once
// The current-controller window, task "stromreg": gain and time constant of the drive's
// current controller. The drive has one controller for the q and one for the d axis; the
// window sets both to the same values and reads only the q axis.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TActPanel;
class TInbox;
class TLabelLimit;

class TStromreglerdlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TStromreglerdlg(QWidget* parent = nullptr);

    // Values of the record.
    enum : int { v_gain = 0, v_time = 1 };

    QGroupBox* gb_stromreg = nullptr;
    QLabel* lab_verstaerkung = nullptr;
    TInbox* in_verstaerkung = nullptr;
    TActPanel* pan_green_verstaerkung = nullptr;
    QLabel* lab_ist_verstaerkung = nullptr;
    QLabel* lab_zeitkonstante = nullptr;
    TInbox* in_zeitkonstante = nullptr;
    TActPanel* pan_green_zeitkonstante = nullptr;
    TLabelLimit* Lab_ist_zeitkonstante = nullptr;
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
    void reread_done(int value) override;
};

// Opens the window and registers it as "stromreg" (every caller passes 0); false when it is
// open already (the open one comes to the front).
bool menu_stromreg(int mode = 0);

}  // namespace tvx
