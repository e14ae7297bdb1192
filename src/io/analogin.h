#pragma once
// The analog-inputs window, task "analogIN": per input (AIN 0, AIN 1, one page each) the
// torque and the speed that +10 V stand for, the input offset and the safe-zero threshold,
// each with the drive's internal value beside it, and arrows that show which setpoint or
// limit the input feeds in the present operating mode (from the setpoint selector words).
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class TActPanel;
class TInbox;
class TLabelLimit;
class Tscrollnumber;

class TForm_ANIN : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_ANIN(QWidget* parent = nullptr);

    // Per input ch (0, 1) the values ch * 4 + kind, then the four selector words.
    enum Kind : int { k_torque = 0, k_speed, k_offset, k_safezero, k_kinds };
    enum : int { v_selectors = 8 };
    static int value_of(int channel, int kind) { return channel * k_kinds + kind; }

    // Drive units of a torque gain per shown unit (A, or Nm when torques are shown in Nm).
    static double torque_factor();
    void select_page(int channel);

    // The controls of one input.
    struct Page {
        QGroupBox* group = nullptr;
        QLabel* lab_info = nullptr;
        QLabel* lab_caption[k_kinds][2] = {};  // two lines for torque and speed
        // Torque setpoint, torque limit, speed setpoint, correcting setpoint.
        QLabel* arrow[4] = {};
        QLabel* rest[4] = {};
        Tscrollnumber* in_mom = nullptr;
        Tscrollnumber* in_dreh = nullptr;
        TInbox* in_offset = nullptr;
        Tscrollnumber* in_safezero = nullptr;
        TLabelLimit* ist[k_kinds] = {};
        TActPanel* panel[k_kinds] = {};
    };
    Page page[2];
    QTabWidget* tabs = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void add_first_reads(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;

private:
    void set_arrows();
    std::uint8_t m_opmode = 0;
};

// channel 0: page "AIN 0", 1: page "AIN 1".
bool menu_analogIN(int channel);

}  // namespace tvx
