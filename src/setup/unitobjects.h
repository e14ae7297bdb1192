#pragma once
// The drive's copy of the display units: five signed objects per quantity (dimension index,
// notation index, numerator, divisor, decimals), written by the display-units window and by the
// basic configuration, which writes the standard units of a new application type.
#include "core/phys_units_neu.h"

#include <array>
#include <cstdint>
#include <functional>

#include <QString>

namespace tvx {

class TDriveSequence;

// The objects of one quantity, in the order they are written.
enum FactorItem { fi_var_i = 0, fi_conv_i, fi_numerator, fi_divisor, fi_decimals };
inline constexpr std::array<std::array<const char*, 5>, 3> k_factor_objects = {{
    {"rs232_unit_x_var_i", "rs232_unit_x_conv_i", "rs232_unit_x_numerator", "rs232_unit_x_divisor",
     "rs232_unit_x_decimals"},
    {"rs232_unit_n_var_i", "rs232_unit_n_conv_i", "rs232_unit_n_numerator", "rs232_unit_n_divisor",
     "rs232_unit_n_decimals"},
    {"rs232_unit_a_var_i", "rs232_unit_a_conv_i", "rs232_unit_a_numerator", "rs232_unit_a_divisor",
     "rs232_unit_a_decimals"},
}};

// The value of one object of a unit setting.
std::int32_t factor_value(const rec_phys_units& s, int item);

// The fifteen writes, position, speed, acceleration, each in the order above; `setting` gives
// the unit setting of a quantity when its first object is written.
void add_unit_writes(TDriveSequence& seq, const std::function<rec_phys_units(int quantity)>& setting);

// The fifteen reads in the same order. `read` gets a quantity's setting as the drive keeps it
// (the unit named from its dimension and notation) once its five objects came; a quantity one
// of whose objects brought no value gets none, and `unread` learns why.
void add_unit_reads(TDriveSequence& seq, const TPhys_Units_Neu& units,
                    std::function<void(int quantity, const rec_phys_units& setting)> read,
                    std::function<void(const QString& reason)> unread);

}  // namespace tvx
