#pragma once
// The CANopen window, task "canopen": switches CANopen on (can_comm_active = 1) and off, sets
// its baud rate (125, 250 or 500 kBaud) and base node number, and shows where the node-number
// offset comes from (the digital-inputs window sets that option; "..." opens it). Cancel after
// a write switches CANopen off first when it runs, asking when that takes the output stage
// off, and writes the opening values back. OK closes; no commissioning bit.
#include "io/cansettingsform.h"

namespace tvx {

class TCANopenDlg : public TCanSettingsForm {
    Q_OBJECT
public:
    explicit TCANopenDlg(QWidget* parent = nullptr);

    // ioh_pins_used: the analog-input pins serve as DIN0..DIN3 when its low nibble is not 0.
    enum : int { v_pins = v_count };

    void but_digi_optClick();

    QPushButton* but_digi_opt = nullptr;
    TUpdateCheckbox* ucb_add_ain2 = nullptr;

protected:
    QString offset_source() const override;
    void add_after_active(TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_before_restore(TDriveSequence& seq) override;

private:
    std::uint32_t m_restore_active = 0;
    bool m_restore_go_on = true;
};

// Opens the window and registers it as "canopen" (an open one comes to the front).
void menu_canopen();

}  // namespace tvx
