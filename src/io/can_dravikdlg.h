#pragma once
// The window of the second CAN protocol, Dravik, task "can_dravik": does for that protocol
// (can_comm_active = 2) what the CANopen window does, with nine baud rates from 10 to
// 1000 kBaud, and edits the node-number options in can_options (add DIN0..DIN3, add AIN1).
// The drive takes a changed option only at its next start, so OK then offers Save & Reset and
// closes once the drive has restarted. Cancel after a write restores the opening values while
// the protocol is off (or on a parameter file); while it runs the drive keeps what was written,
// and the window says so.
#include "io/cansettingsform.h"

namespace tvx {

class Tcan_dravikDlg : public TCanSettingsForm {
    Q_OBJECT
public:
    explicit Tcan_dravikDlg(QWidget* parent = nullptr);

    // The option boxes: the duplicate check (hidden) stands for the options word; the two
    // shown boxes write it as well.
    enum : int { v_opt_din = v_count, v_opt_ain1 };

    void CancelBtnClick() override;

    TUpdateCheckbox* ucb_add_din = nullptr;

protected:
    void show_options(std::uint32_t options) override;
    std::uint32_t take_options(std::uint32_t options) override;
    QString offset_source() const override;
    void add_after_first_read(TDriveSequence& seq) override;
    void add_after_active(TDriveSequence& seq) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void on_write(int value) override;
    void add_ok_steps(TDriveSequence& seq) override;

private:
    // Whether OK saves and restarts the drive.
    bool m_save_reset = false;
};

// Opens the window and registers it as "can_dravik" (an open one comes to the front).
void menu_can_dravik();

}  // namespace tvx
