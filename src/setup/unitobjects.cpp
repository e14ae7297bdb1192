/*
 * Queues the drive accesses that store or fetch the display units of three quantities, five
 * objects each. Both functions only add steps to the sequence; the values pass between the steps
 * of a quantity through a shared buffer, which the lambdas keep alive after the function has
 * returned.
 */
#include "setup/unitobjects.h"

#include "comm/drivesequence.h"

#include <memory>

namespace tvx {

// Any item outside the first four yields the decimals.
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
        // One buffer serves all three quantities, so this step has to run before the five writes
        // that read from it.
        seq.local([current, setting, q] { *current = setting(q); });
        for (int item = fi_var_i; item <= fi_decimals; ++item)
            seq.write(QLatin1String(k_factor_objects[static_cast<std::size_t>(q)][static_cast<std::size_t>(item)]),
                      true, [current, item] { return static_cast<std::uint32_t>(factor_value(*current, item)); });
    }
}

void add_unit_reads(TDriveSequence& seq, const TPhys_Units_Neu& units,
                    std::function<void(int quantity, const rec_phys_units& setting)> read,
                    std::function<void(const QString& reason)> unread)
{
    struct Quantity {
        std::array<std::int32_t, 5> values{};
        bool complete = true;
    };
    for (int q = 0; q < 3; ++q) {
        auto got = std::make_shared<Quantity>();
        // Starts each run of the steps with an empty, complete buffer, so a failure in an earlier
        // run does not linger.
        seq.local([got] { *got = Quantity{}; });
        for (int item = fi_var_i; item <= fi_decimals; ++item) {
            seq.read(QLatin1String(k_factor_objects[static_cast<std::size_t>(q)][static_cast<std::size_t>(item)]),
                     ReadKind::value, true,
                     [got, item](std::uint32_t v) { got->values[static_cast<std::size_t>(item)] = static_cast<std::int32_t>(v); });
            seq.if_unread([got, unread](const QString& reason) {
                got->complete = false;
                if (unread)
                    unread(reason);
            });
        }
        // units is captured by reference and must outlive the sequence; read is called untested,
        // so it must not be empty, whereas unread may be.
        seq.local([got, &units, read, q] {
            if (!got->complete)
                return;
            rec_phys_units s;
            s.numerator = got->values[fi_numerator];
            s.divisor = got->values[fi_divisor];
            s.decimals = got->values[fi_decimals];
            // The drive keeps the unit as its dimension and notation; the record names it.
            s.unit = units.units().get_urec_by_dim(got->values[fi_var_i], got->values[fi_conv_i], q);
            // Set after the lookup, so the record carries the drive's own indexes whatever unit
            // was found.
            s.unit.dim_index = got->values[fi_var_i];
            s.unit.notation_index = got->values[fi_conv_i];
            read(q, s);
        });
    }
}

}  // namespace tvx
