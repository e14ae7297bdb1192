#pragma once
// The drive's CAN interface as its parameters show it: which protocol runs (can_comm_active:
// 0 off, 1 CANopen, 2 Dravik), the baud rate, the base node number and the node-number options
// in can_options (bit 0 check for a duplicate, bit 1 add digital inputs, bit 2 add AIN1).
//   - The drive computes the offset (can_node_id_offset) from its inputs by the options it
//     started with, and the effective node number (can_node_id) as base + offset, kept inside
//     1..127. A changed option takes effect at the next restart; "oi:" of the parameters shows
//     what was written.
//   - While a protocol runs, a change of the baud rate or the base node number is refused
//     (write protected); writing the value it has is accepted.
//   - Switching CAN off while the output stage is enabled and the controller-enable logic
//     (commh_ctrlenab_log) is 2, CAN's own enable, disables the output stage.
// The digital inputs come from ioh_din: DIN0..DIN3 when the analog-input pins serve as digital
// inputs (low nibble of ioh_pins_used), else DIN4 and DIN5. What AIN1 adds is a knob.
#include "emulator/drivemodel.h"

#include <array>

namespace tvx::emu {

class CanBus final : public DriveModel {
public:
    // ---- knobs
    // The number the analog input AIN1 adds to the node number (bit 2 of the options).
    void set_ain1_offset(int n) { m_ain1 = n; }
    // The options the drive works with (changed by a restart); the setter stands for a drive
    // that started with them.
    quint32 options_in_force() const { return m_options_in_force; }
    void set_options_in_force(quint32 options) { m_options_in_force = options; }

    // ---- model
    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

    static constexpr quint32 k_opt_din = 1u << 1;
    static constexpr quint32 k_opt_ain1 = 1u << 2;
    static constexpr int k_node_min = 1;
    static constexpr int k_node_max = 127;

private:
    enum Obj { o_options, o_active, o_baud, o_base, o_offset, o_node, o_stat, o_enab_log, o_din, o_pins, o_cmd, o_count };

    qint32 stored(DriveContext& d, Obj o) const;
    qint32 offset(DriveContext& d) const;
    qint32 input(DriveContext& d, Obj o) const;

    std::array<int, o_count> m_index{};
    quint32 m_options_in_force = 0;
    int m_ain1 = 0;
};

}  // namespace tvx::emu
