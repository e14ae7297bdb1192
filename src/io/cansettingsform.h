#pragma once
// What the two CAN windows share (CANopen, task "canopen"; the Dravik protocol, task
// "can_dravik"): both set up the same drive objects for their protocol. The protocol's box
// switches it on (can_comm_active = the protocol's code) and off; while it runs the drive
// takes no change of the CAN parameters, so the window then locks every control but that box,
// OK and Cancel, and shows a warning. Switching off while the output stage is enabled by CAN's
// own enable logic (commh_ctrlenab_log = 2) asks first, as the drive then disables the output
// stage. The baud rate, the base node number, the offset the drive adds from its inputs and
// the effective node number (base + offset) are shown; the base and the baud rate are written
// on change and read back with what depends on them, and Cancel writes the opening values back
// (the protocol last, as the drive would refuse the others while it runs).
//
// A protocol's window declares its baud-rate list, its texts, its extra values and controls.
#include "ui/setupform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TUpdateCheckbox;
class TUpdateRadioGroup;
class TUpdateSpinEdit;

class TCanSettingsForm : public TSetupForm {
    Q_OBJECT
public:
    // The values both windows read, in the order of the first read.
    enum : int { v_active, v_baud, v_base, v_offset, v_node, v_options, v_stat, v_enab_log, v_count };

    // can_options: bit 0 check for a duplicate node number, bit 1 add the digital inputs, bit 2
    // add AIN1.
    static constexpr std::uint32_t k_opt_check_double = 1u << 0;
    static constexpr std::uint32_t k_opt_din = 1u << 1;
    static constexpr std::uint32_t k_opt_ain1 = 1u << 2;
    static constexpr int k_stat_output_stage = 14;
    // commh_ctrlenab_log: the controller is enabled through CAN.
    static constexpr std::uint32_t k_enable_by_can = 2;

    // Cancel closes the window also while the first read waits for a drive that does not
    // answer (no connection).
    std::uint8_t ser_Update() override;

    // 1: working record to the controls; 0: controls to the working record.
    void calc_values(int direction);
    // The protocol runs in the drive as last read: the window is locked.
    bool locked() const { return m_locked; }
    // can_comm_active as the drive last gave it.
    std::uint32_t active_read() const { return m_active_read; }

    QGroupBox* gb_active = nullptr;
    TUpdateCheckbox* ucb_active = nullptr;
    TUpdateRadioGroup* rg_Baudrate = nullptr;
    QGroupBox* gr_node = nullptr;
    QLabel* lab_node_id_base = nullptr;
    TUpdateSpinEdit* se_node_id_base = nullptr;
    QLabel* Lab_offset = nullptr;
    QLabel* lab_can_node_id_offset = nullptr;
    QLabel* lab_node_eff = nullptr;
    QLabel* Lab_node_eff_ist = nullptr;
    QLabel* Lab_Warnung = nullptr;
    QGroupBox* gr_opt = nullptr;
    TUpdateCheckbox* ucb_checkdouble = nullptr;
    TUpdateCheckbox* ucb_add_ain1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // What makes one protocol's window.
    struct TProtocol {
        std::uint32_t code = 0;               // can_comm_active while it runs
        std::vector<std::uint32_t> rates;     // kBaud of each item of the baud-rate group
        QStringList items;                    // the items' texts
        int unknown_rate_item = 0;            // item shown for a rate not in the list
        QString calc_error;                   // shown for an item outside the list
        int active_text = 0;                  // caption of the protocol's box
        unsigned base_caption = cap_text;     // how the base node number's caption is made
    };

protected:
    TCanSettingsForm(const TProtocol& protocol, QWidget* parent);

    // ---- what a protocol's window adds
    // Its option boxes from the options word, and back (only the bits it edits).
    virtual void show_options(std::uint32_t options) { (void)options; }
    virtual std::uint32_t take_options(std::uint32_t options) { return options; }
    // The caption of the offset row (Lab_offset) for the values as read.
    virtual QString offset_source() const = 0;
    // The protocol's box was written (and the values marked for their read-back).
    virtual void add_after_active(TDriveSequence& seq) { (void)seq; }

    // Rows the window adds to the node-number group, between the offset and the effective
    // node number, and its controls switched with the others.
    QGridLayout* node_grid() const { return m_node_grid; }
    int next_node_row() const { return m_node_rows; }
    void add_node_row(QWidget* a, QWidget* b = nullptr);
    void add_to_enable_list(QWidget* w) { m_enable_list.append(w); }
    // The first read has brought the values (a text made from them shows nothing before).
    bool values_known() const { return m_known; }

    // Asks text 1934 when writing `active_now` takes the output stage off: the protocol runs
    // (`active_before`), the output stage is enabled and enabled through CAN (the status word
    // and the enable logic as last read). true: go on.
    bool may_switch_off(std::uint32_t active_now, std::uint32_t active_before) const;

    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_ranges() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void on_write(int value) override;

private:
    void lock(bool on);
    void enable_all(bool on);

    TProtocol m_protocol;
    QGridLayout* m_node_grid = nullptr;
    int m_node_rows = 0;
    QList<QWidget*> m_enable_list;
    bool m_locked = false;
    bool m_known = false;
    bool m_go_on = true;
    std::uint32_t m_active_read = 0;
};

}  // namespace tvx
