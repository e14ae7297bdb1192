/*
 * Translates between a set number, the picks in the unit boxes and the texts shown for them, and
 * works out the units and factors that a set puts into the settings. choice_of_set and
 * set_of_choice undo each other for sets 1 to 8. make_unit_set writes the unit types first and the
 * fractions after them, from the gear alone for rotational sets and from the feed constant and the
 * gear for the others it handles. Nothing is kept between calls; the results go into the caller's
 * records.
 */
#include "setup/unitsets.h"

#include "core/gettext.h"
#include "core/uutil.h"
#include "ui/captions.h"

#include <algorithm>

namespace tvx {

namespace {

QString abbrev(int text_no) { return TPhys_Units::extract_abbrev(get_text(text_no)); }

// Only the unit is set here; numerator and divisor keep their old values until make_unit_set works
// them out.
void set_unit_types(const ts_units& table, std::array<rec_phys_units*, 3> settings, const int (&types)[3])
{
    for (int q = 0; q < 3; ++q)
        settings[q]->unit = table.get_urec_by_type(types[q]);
}

// Divides a factor by a time base (its fraction turned over).
void divide_by(rec_phys_units& s, double base)
{
    // A base of 0, the default of the entries, stands for no time base and leaves the factor
    // alone.
    if (base <= 0)
        return;
    std::int32_t num = 1;
    std::int32_t den = 1;
    real_to_fraction(num, den, base);
    // A base of 60 is 60/1 and multiplies the setting by 1/60. A fraction with numerator 0 is
    // skipped, as the turned-over form would put 0 into the divisor.
    if (num != 0)
        kuerzen_optional(s.numerator, s.divisor, den, num);
}

}  // namespace

// Sets 1 and 6 give the same item, as do 2 and 7, so the way back needs to know whether the motion
// is translational.
TUnitChoice choice_of_set(int set)
{
    switch (set) {
    case 1:
    case 6: return {0};
    case 2:
    case 7: return {1};
    case 8: return {2};
    case 3: return {2, 0, 0};
    case 4: return {2, 0, 1};
    case 5: return {2, 1, 1};
    default: return {};
    }
}

std::uint8_t set_of_choice(bool translational, const TUnitChoice& c)
{
    if (c.item < 0 || c.item > 2)
        return 0;
    if (translational)
        return static_cast<std::uint8_t>(6 + c.item);
    if (c.item < 2)
        return static_cast<std::uint8_t>(1 + c.item);
    // Speed item 1 settles the set without a look at accel. With any other speed item, accel 0
    // gives set 3 and anything else, even -1, gives set 4.
    if (c.speed == 1)
        return 5;
    return c.accel == 0 ? 3 : 4;
}

QStringList unit_choice_items(int set)
{
    if (is_rotational_set(set))
        return {get_text(tx::degree_1052), get_text(tx::radiant_rad_1109), get_text(tx::revolutions_r_1051)};
    if (is_linear_set(set))
        return {get_text(tx::meter_m_1053), get_text(tx::millimeter_mm_1054), get_text(tx::micrometer_um_1072)};
    if (set == k_set_user)
        return {get_text(tx::user_defined_1073)};
    return {};
}

QString unit_set_summary(int set)
{
    // The position, speed and acceleration unit of each set.
    static constexpr int texts[9][3] = {
        {tx::increments_inc_1049, tx::revolutions_per_minute_r_1056, tx::revolutions_per_minute_second_1060},
        {tx::degree_1052, tx::degree_per_second_s_1074, tx::degree_per_square_second_1076},
        {tx::radiant_rad_1109, tx::radiant_second_rad_s_1110, tx::radiant_second2_rad_s2_1111},
        {tx::revolutions_r_1051, tx::revolutions_per_minute_r_1056, tx::revolutions_per_minute_second_1060},
        {tx::revolutions_r_1051, tx::revolutions_per_minute_r_1056, tx::revolutions_per_square_second_1061},
        {tx::revolutions_r_1051, tx::revolutions_per_second_r_1057, tx::revolutions_per_square_second_1061},
        {tx::meter_m_1053, tx::meters_per_second_m_1058, tx::meters_per_square_second_1062},
        {tx::millimeter_mm_1054, tx::millimeters_per_second_mm_1059, tx::millimeters_per_square_second_1063},
        {tx::micrometer_um_1072, tx::micrometers_per_second_um_1075, tx::micrometers_per_square_second_1077},
    };
    QString text = caption_text(tx::display_units_1047, cap_no_amp) + QLatin1Char(':');
    // The set number is the row of the table, with row 0 for increments. A number with no branch
    // here, such as 13, gives the heading alone.
    if (set >= 0 && set <= 8) {
        for (int t : texts[set])
            text += QLatin1Char('\n') + abbrev(t);
    } else if (set == k_set_user) {
        text += QLatin1Char('\n') + get_text(tx::user_defined_1073);
    } else if (set == 12) {
        text += QLatin1Char('\n') + get_text(tx::no_unit_1055);
    }
    return text;
}

QString feed_unit_label(int set, int item)
{
    if (is_linear_set(set)) {
        static constexpr int names[3] = {tx::meter_m_1053, tx::millimeter_mm_1054, tx::micrometer_um_1072};
        // The clamp keeps the index inside the table: item -1, no choice, reads as metres.
        return abbrev(names[std::clamp(item, 0, 2)]) + QLatin1Char(' ') + get_text(tx::per_revolution_1105);
    }
    if (set == k_set_user)
        return get_text(tx::user_defined_1073) + QLatin1Char(' ') + get_text(tx::per_revolution_1105);
    return {};
}

void make_unit_set(TPhys_Units_Neu& units, int set, const TUnitSetEntries& e, std::array<rec_phys_units*, 3> s)
{
    const ts_units& table = units.units();
    if (is_rotational_set(set)) {
        static constexpr int types[5][3] = {{ut_degree, ut_degree_per_s, ut_degree_per_s2},
                                            {ut_radian, ut_radian_per_s, ut_radian_per_s2},
                                            {ut_revolution, ut_rpm, ut_rpm_per_s},
                                            {ut_revolution, ut_rpm, ut_rps2},
                                            {ut_revolution, ut_rps, ut_rps2}};
        set_unit_types(table, s, types[set - 1]);
        static constexpr int kinds[3] = {u_pos, u_speed, u_accel};
        for (int q = 0; q < 3; ++q)
            units.calc_gear_factor(set, kinds[q], e.gear_drive, e.gear_output, *s[q]);
        return;
    }
    if (!is_linear_set(set) && set != k_set_user)
        return;
    static constexpr int types[4][3] = {{ut_metre, ut_metre_per_s, ut_metre_per_s2},
                                        {ut_millimetre, ut_millimetre_per_s, ut_millimetre_per_s2},
                                        {ut_micrometre, ut_micrometre_per_s, ut_micrometre_per_s2},
                                        {ut_user, ut_user, ut_user}};
    set_unit_types(table, s, types[set == k_set_user ? 3 : set - 6]);
    // Position: 1 / feed; speed and acceleration: 60 display units per minute, divided by a
    // time base where the set has one.
    rec_phys_units& x = *s[0];
    // A feed of 0 counts as 1 to avoid the division. A feed of 10 gives 1/10 for the position and
    // 60/10 for speed and acceleration.
    real_to_fraction(x.numerator, x.divisor, e.feed == 0 ? 1.0 : 1.0 / e.feed);
    for (rec_phys_units* t : {s[1], s[2]}) {
        t->numerator = x.numerator;
        t->divisor = x.divisor;
        kuerzen_optional(t->numerator, t->divisor, 60, 1);
    }
    if (set == k_set_user) {
        divide_by(*s[1], e.speed_base);
        divide_by(*s[2], e.accel_base);
    }
    // The gear comes last because speed and acceleration start as copies of the position's
    // fraction: applied to that earlier, it would count twice for them.
    for (rec_phys_units* t : s)
        units.apply_gear_ratio(*t);
}

}  // namespace tvx
