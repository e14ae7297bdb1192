#pragma once
// The position-controller window, task "lagereg": the gain of the drive's position
// controller, its maximum correction speed (in the user's speed unit) and its dead range (in
// the user's position unit). A button opens the following-error thresholds.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TActPanel;
class TInbox;
class TLabelLimit;
class Tscrollnumber;

class TLageregDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TLageregDlg(QWidget* parent = nullptr);

    enum : int { v_gain = 0, v_speed = 1, v_dead = 2 };

    // Opens the signal thresholds on their following-error page; works in every state.
    void but_meldungClick();

    QGroupBox* gb_lage = nullptr;
    QLabel* lab_verstaerkung = nullptr;
    TInbox* in_verstaerkung = nullptr;
    TActPanel* pan_green_verstaerkung = nullptr;
    TLabelLimit* lab_ist_verstaerkung = nullptr;
    QGroupBox* gb_korrspeed = nullptr;
    QLabel* lab_korrspeed = nullptr;
    Tscrollnumber* in_korrspeed = nullptr;
    QGroupBox* gb_totbereich = nullptr;
    QLabel* lab_totbereich_pos = nullptr;
    Tscrollnumber* in_totbereich_pos = nullptr;
    QGroupBox* gb_schlepp = nullptr;
    QPushButton* but_meldung = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void strings() override;
};

// Opens the window and registers it as "lagereg" (every caller passes 0); false when it is
// open already (the open one comes to the front).
bool menu_lagereg(int mode = 0);

}  // namespace tvx
