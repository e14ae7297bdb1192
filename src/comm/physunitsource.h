#pragma once
// Hands the physical-units service to the object table for its unit texts and the export:
// table.set_unit_source(&source) with a PhysUnitSource on the program's units service.
#include "comm/commblock.h"

namespace tvx {

class TPhys_Units_Neu;

class PhysUnitSource : public CommUnitSource {
public:
    explicit PhysUnitSource(const TPhys_Units_Neu& units) : m_units(units) {}
    QString unit_string(int quantity) const override;
    int unit_decimals(int quantity) const override;
    bool torque_in_nm() const override;
    double factor(int unit_kind) const override;

private:
    const TPhys_Units_Neu& m_units;
};

}  // namespace tvx
