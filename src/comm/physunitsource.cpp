/*
 * Forwards each unit query to a units service held only by reference, keeping no values of its
 * own; the service must outlive this object.
 */
#include "comm/physunitsource.h"

#include "core/phys_units_neu.h"

namespace tvx {

QString PhysUnitSource::unit_string(int quantity) const { return m_units.get_unit_string(quantity); }

int PhysUnitSource::unit_decimals(int quantity) const { return static_cast<int>(m_units.get_unit_decimals(quantity)); }

bool PhysUnitSource::torque_in_nm() const { return m_units.get_drehmoment_nm(); }

double PhysUnitSource::factor(int unit_kind) const { return m_units.get_factor(unit_kind); }

}  // namespace tvx
