#include "setup/unitobjects.h"

#include "comm/drivesequence.h"

#include <memory>

namespace tvx {

std::int32_t factor_value(const rec_phys_units& s, int item)
{
    switch (item) {
    case fi_var_i: return s.unit.dim_index;
    case fi_conv_i: return s.unit.notation_index;
    case fi_numerator: return s.numerator;
    case fi_divisor: return s.divisor;
    default: return s.decimals;
    }
}

void add_unit_writes(TDriveSequence& seq, const std::function<rec_phys_units(int quantity)>& setting)
{
    // The setting of a quantity is taken once, as its first object goes out, so that its five
    // objects always belong together.
    auto current = std::make_shared<rec_phys_units>();
    for (int q = 0; q < 3; ++q) {
        seq.local([current, setting, q] { *current = setting(q); });
        for (int item = fi_var_i; item <= fi_decimals; ++item)
            seq.write(QLatin1String(k_factor_objects[static_cast<std::size_t>(q)][static_cast<std::size_t>(item)]),
                      true, [current, item] { return static_cast<std::uint32_t>(factor_value(*current, item)); });
    }
}

}  // namespace tvx
