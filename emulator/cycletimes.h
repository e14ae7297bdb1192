#pragma once
// The cycle times of the control cascade. The user sets the current controller's cycle time ti
// and three factors; the drive computes the speed, position and interpolation cycle times as
// products (tn = fs x ti, tx = fp x tn, tp = fi x tx), so "or:" of a time shows the product of
// the set values. The cascade runs with the times it started with: "oi:" of the seven objects
// shows those, and only a restart puts the saved set values in force.
#include "emulator/drivemodel.h"

#include <array>

namespace tvx::emu {

class CycleTimes final : public DriveModel {
public:
    enum Slot { ti, tn, tx, tp, fact_spdc, fact_posc, fact_ipo, count };

    // What the cascade works with now.
    qint32 in_force(Slot slot) const { return m_in_force[slot]; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    // The four times from ti and the factors; a product beyond 32 bits stays at the largest word.
    static std::array<qint32, count> products(qint32 ti, qint32 fs, qint32 fp, qint32 fi);
    int slot_of(int index) const;
    void put_in_force(const std::array<qint32, 4>& inputs);

    std::array<int, count> m_index{};
    std::array<qint32, count> m_in_force{};
};

}  // namespace tvx::emu
