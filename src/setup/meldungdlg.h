#pragma once
// The signal-thresholds window "Messages", task "meldung": the thresholds at which the drive
// raises its speed-reached, target-reached and following-error messages, one page each. The
// opener chooses the page shown first.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TActPanel;
class TInbox;
class TLabelLimit;
class Tscrollnumber;

class TForm_Meldung : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_Meldung(QWidget* parent = nullptr);

    // The values in the order of the record.
    enum : int { v_n_target = 0, v_n_win = 1, v_x_target_win = 2, v_x_target_time = 3, v_x_diff = 4, v_x_diff_time = 5 };

    // The page shown first: 1 speed message, 2 target, any other the following error.
    void select_page(int page);

    QTabWidget* PageControl = nullptr;
    QWidget* tab_drehzahl = nullptr;
    QWidget* tab_zielpos = nullptr;
    QWidget* tab_schlepp = nullptr;

    QGroupBox* gb_dreh_ziel = nullptr;
    QLabel* lab_dreh_ziel = nullptr;
    Tscrollnumber* in_dreh_ziel = nullptr;
    QLabel* lab_dreh_ziel_tol = nullptr;
    Tscrollnumber* in_dreh_ziel_tol = nullptr;

    QGroupBox* gb_zielpos = nullptr;
    QLabel* lab_ziel_poswinkel = nullptr;
    Tscrollnumber* in_ziel_poswinkel = nullptr;
    QLabel* lab_ziel_time = nullptr;
    Tscrollnumber* in_ziel_time = nullptr;
    TActPanel* pan_green_zielpos = nullptr;
    TLabelLimit* ist_ziel_time = nullptr;
    QLabel* lab_ziel_meldung1 = nullptr;

    QGroupBox* gb_schlepp = nullptr;
    QLabel* lab_schlepp_pos = nullptr;
    TInbox* in_schlepp_pos = nullptr;
    QLabel* lab_schlepp_time = nullptr;
    Tscrollnumber* in_schlepp_time = nullptr;
    TActPanel* pan_green_schlepp = nullptr;
    TLabelLimit* ist_schlepp_time = nullptr;

    QPushButton* okbtn = nullptr;
    QPushButton* Cancelbtn = nullptr;
    QPushButton* helpbtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void strings() override;
};

// Opens the window on the given page and registers it as "meldung"; when it is open already
// the open one comes to the front and keeps its page (false).
bool menu_meldung(int page);

}  // namespace tvx
