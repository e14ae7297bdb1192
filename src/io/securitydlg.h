#pragma once
// The safety window, task "Securitydlg": the decelerations of quick stop, limit switch and
// the digital stop input, the longest delay before the output stage is switched off, and the
// positive speed limit; the absolute positioning range is shown. Each change is written and
// read back at once; OK confirms the step in the commissioning word (bit 13), and only when
// every value the user entered is what the drive holds.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TInbox;
class Tscrollnumber;

class TForm_Security : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_Security(QWidget* parent = nullptr);
    // Without the torque-limit and positioning-range groups.
    void set_reduced(bool on);

    // In the order of the first read.
    enum : int { v_quickstop = 0, v_endsch, v_limspeed, v_lim_neg, v_lim_pos, v_stop, v_switchoff, v_count };

    QGroupBox* gb_decel = nullptr;
    QLabel* lab_quickstop = nullptr;
    QLabel* lab_endsch = nullptr;
    QLabel* lab_stop = nullptr;
    QLabel* lab_switchoff = nullptr;
    TInbox* in_quickstop = nullptr;
    TInbox* in_endsch = nullptr;
    TInbox* in_stop = nullptr;
    TInbox* in_switchoff = nullptr;
    QGroupBox* gb_momgrenz = nullptr;
    QPushButton* but_momgrenz = nullptr;
    QGroupBox* gb_limspeed = nullptr;
    QLabel* lab_limspeed = nullptr;
    Tscrollnumber* in_limspeed_pos = nullptr;
    QGroupBox* gb_limpos = nullptr;
    QLabel* lab_limpos = nullptr;
    QPushButton* but_limpos = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void reread_finished(int value) override;
    void add_ok_steps(TDriveSequence& seq) override;

private:
    // The digital stop input takes part (feature 10).
    static bool stop_input();
    // OK may confirm: every value written holds in the drive; otherwise the user is told.
    bool confirm_written_values();
    TInbox* inbox(int value) const;

    // Per value: the drive value last sent, and whether the read-back brought another one.
    std::uint32_t m_sent[v_count] = {};
    bool m_differs[v_count] = {};
};

bool menu_securitydlg(int flag);

}  // namespace tvx
