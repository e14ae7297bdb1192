#pragma once
// The unit sets that the display-units window offers, without widgets: which set the window's
// choices name, what the unit box lists, the summary of a set, and the factors a set gets from
// the gear, the feed constant and the time bases. Sets 1..5 are rotational (degree, radian,
// revolutions with r/min or r/s and (r/min)/s or r/s²), 6..8 translational (m, mm, µm), 11
// user-defined, 12 and 13 factors of no set (direct input).
#include "core/phys_units_neu.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace tvx {

inline constexpr std::uint8_t k_set_user = 11;
inline constexpr std::uint8_t k_set_direct = 13;

inline bool is_rotational_set(int set) { return set >= 1 && set <= 5; }
inline bool is_linear_set(int set) { return set >= 6 && set <= 8; }
// The rotational sets of revolutions, whose speed and acceleration units are chosen apart.
inline bool is_revolution_set(int set) { return set >= 3 && set <= 5; }

// The unit box's item and the speed and acceleration items of the revolutions (-1: none).
struct TUnitChoice {
    int item = -1;
    int speed = -1;
    int accel = -1;
};

// What a standard set selects.
TUnitChoice choice_of_set(int set);
// The standard set that a choice names; 0 for an item the list does not have. r/s goes only
// with r/s².
std::uint8_t set_of_choice(bool translational, const TUnitChoice& choice);

// The unit box's items for a set (empty for the sets without a list of their own).
QStringList unit_choice_items(int set);
// "Display units:" with the set's unit of position, speed and acceleration, a line each.
QString unit_set_summary(int set);
// The feed constant's unit, by the unit box's item.
QString feed_unit_label(int set, int item);

// What the window's inputs give for a set's factors.
struct TUnitSetEntries {
    double gear_drive = 1;
    double gear_output = 1;
    double feed = 1;  // display units per revolution of the output
    double speed_base = 0;  // time bases of the user-defined set, in s and s²
    double accel_base = 0;
};

// The units and factors of a set in the settings of position, speed and acceleration (sets
// 1..8 and 11; the others keep theirs).
void make_unit_set(TPhys_Units_Neu& units, int set, const TUnitSetEntries& entries,
                   std::array<rec_phys_units*, 3> settings);

}  // namespace tvx
