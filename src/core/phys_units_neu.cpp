/*
 * Converts between the drive's integer values and the numbers shown to the user. Position, speed
 * and acceleration each have a numerator/divisor setting that, times a fixed scale, gives the
 * drive units per display unit; most other kinds have a constant factor. Speed and acceleration
 * limits are held as drive values and divided by the present factor when read, so they follow a
 * change of units. The gear methods build such settings from a drive : output ratio and recover
 * it, sharing the extra ratio m_gear_num : m_gear_den. A second, small class loads and saves three
 * display settings.
 */
#include "core/phys_units_neu.h"

#include "core/gettext.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/uutil.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>

namespace tvx {

namespace {

// Used by both classes, each with its own file path, so equal section names do not mean shared
// keys.
const QString k_section = QStringLiteral("phys_units");

// Drive units per display unit of position, speed and acceleration with factors 1/1.
constexpr double k_scale[3] = {65536.0, 4096.0, 256.0};

// Numerator and divisor are 32-bit integers and can only approximate factors such as 1 / (2 pi),
// so ratios are never compared for equality.
constexpr double k_tolerance = 0.001;

// Tests the 64-bit value before it is narrowed; after the cast an overflow could no longer be
// seen.
bool is_int32(qint64 v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// An integer key as a 32-bit value; `def` when missing, unreadable or out of range.
std::int32_t read_i32(const IniFile& ini, const QString& key, std::int32_t def)
{
    const qint64 v = ini.read_int(k_section, key, def);
    return is_int32(v) ? static_cast<std::int32_t>(v) : def;
}

// Both must be non-zero: calc_to_basicunit divides by the divisor, calc_to_display by the
// numerator.
bool valid(const rec_phys_units& s) { return s.numerator != 0 && s.divisor != 0; }

// The fraction without k_scale. Divides unchecked, so callers test valid() first.
double ratio(const rec_phys_units& s)
{
    return static_cast<double>(s.numerator) / static_cast<double>(s.divisor);
}

}  // namespace

TPhys_Units_Neu::TPhys_Units_Neu(const QString& settings_path)
{
    // The order matters: update_unit_texts looks each unit up by the indices in the settings,
    // which set_defaults has to fill first.
    m_drehmoment_nm = false;
    set_defaults();
    update_unit_texts();
    m_settings_path = settings_path;
    IniFile settings;
    if (!settings_path.isEmpty())
        settings.load(settings_path);
    // With an empty path the IniFile has had nothing loaded, and load_limits falls back to its
    // defaults.
    load_limits(settings);
}

// ---- factors and conversion ----

const rec_phys_units* TPhys_Units_Neu::setting(int quantity) const
{
    // An unknown quantity gives nullptr. Callers that take the number from outside must test for
    // it.
    switch (quantity) {
    case quantity_x:
        return &m_setting_x;
    case quantity_n:
        return &m_setting_n;
    case quantity_a:
        return &m_setting_a;
    default:
        return nullptr;
    }
}

rec_phys_units* TPhys_Units_Neu::setting(int quantity)
{
    // Reuses the const lookup. Casting const away is allowed because this overload runs only on a
    // non-const object.
    return const_cast<rec_phys_units*>(std::as_const(*this).setting(quantity));
}

// Quantity must be 0 to 2, as neither the pointer nor the index is checked; get_factor passes only
// the three constants. A setting of 60/1 for speed gives 4096 * 60 = 245760 drive units per
// display unit.
double TPhys_Units_Neu::quantity_factor(int quantity) const
{
    const rec_phys_units& s = *setting(quantity);
    const double scale = k_scale[quantity];
    // A setting with a zero in it counts as 1/1, the same rule as in the two calc_ methods.
    if (!valid(s))
        return scale;
    return scale * static_cast<double>(s.numerator) / static_cast<double>(s.divisor);
}

// Position, speed and acceleration kinds depend on the user's settings; all others are fixed. The
// result is what a drive value is divided by, so it must not be zero.
double TPhys_Units_Neu::get_factor(int kind) const
{
    switch (kind) {
    case u_ampl:
    case u_curr:
    case u_volt:
    case u_32b:
        return 65536.0;
    // The drive value is a peak value: an effective 1.0 is sqrt(2) times 65536, about 92682. The
    // same drive value shows as 10.0 under u_curr_eff_10.
    case u_curr_eff:
        return 65536.0 * std::numbers::sqrt2;
    case u_curr_eff_10:
        return 65536.0 * std::numbers::sqrt2 / 10.0;
    case u_power:
    case u_resist:
    case u_torq_change:
        return 256.0;
    // 65536 / 100, so a drive value of 65536 shows as 100 percent.
    case u_perc:
        return 655.36;
    case u_pos:
    case u_pos32:
        return quantity_factor(quantity_x);
    case u_speed:
        return quantity_factor(quantity_n);
    // Fixed at 1/4096 whatever speed unit the user has chosen, unlike u_speed.
    case u_upm:
    case u_torqc:
        return 4096.0;
    case u_accel:
        return quantity_factor(quantity_a);
    case u_temp:
        return 16.0;
    case u_time:
        return 10000.0;
    case u_winkelgeb:
        return 65535.0 / 3600.0;  // the encoder's full turn is 65535, not 65536
    case u_rotor_win:
        return 4294967294.0 / 360.0;  // likewise 4294967294, not 2^32
    case u_induk:
        return 16777216.0;
    case u_none:
    case u_undefined:
        return 1.0;
    // Also reached by the gaps in the kind numbers, such as 8 and 10. After the message 1.0 lets
    // the caller go on dividing.
    default:
        error_msg(QStringLiteral("fatal error Tglob.phys_units_neu.get_factor: unit not supported!"));
        return 1.0;
    }
}

// The factor is negative when exactly one of numerator and divisor is. This gives its size for
// callers that must not have the sign flipped.
double TPhys_Units_Neu::get_factor_abs(int kind) const { return std::fabs(get_factor(kind)); }

// The inverse of the factor: value * divisor / (numerator * scale). With position at 1/360, a
// drive value of 65536 gives 65536 * 360 / 65536 = 360 degrees. All operands are doubles, so the
// products cannot overflow 32 bits.
double TPhys_Units_Neu::calc_to_display(int quantity, std::int32_t value) const
{
    const rec_phys_units* s = setting(quantity);
    if (!s) {
        error_msg(QStringLiteral("fatal error TPhys_Units_neu.calc_to_display"));
        return 0.0;
    }
    if (!valid(*s))
        return static_cast<double>(value) / k_scale[quantity];
    return static_cast<double>(value) * static_cast<double>(s->divisor)
           / (static_cast<double>(s->numerator) * k_scale[quantity]);
}

// Opposite direction of calc_to_display: at 1/360, 90 degrees become 90 * 65536 / 360 = 16384. An
// unknown quantity is reported and gives 0.
std::int32_t TPhys_Units_Neu::calc_to_basicunit(int quantity, double value) const
{
    const rec_phys_units* s = setting(quantity);
    if (!s) {
        error_msg(QStringLiteral("fatal_error TPhys_Units_neu.calc_to_basicunit"));
        return 0;
    }
    double raw = value * k_scale[quantity];
    if (valid(*s))
        raw = raw * static_cast<double>(s->numerator) / static_cast<double>(s->divisor);
    return round_to_int(raw);  // limits first, then rounds
}

// Takes r/min and ignores the user's speed unit; load_limits needs this for defaults that do not
// depend on the settings. 100 r/min give 409600.
std::int32_t TPhys_Units_Neu::speed_to_raw(double rpm) { return round_to_int(rpm * 4096.0); }

std::uint32_t TPhys_Units_Neu::accel_to_raw(double rpm_per_s) { return round_to_uint(rpm_per_s * 256.0); }

// ---- unit settings ----

rec_phys_units TPhys_Units_Neu::get_unit_rec(int quantity) const
{
    // An unknown quantity gives an empty record without a message. Its 0/0 fraction marks it as
    // invalid.
    const rec_phys_units* s = setting(quantity);
    return s ? *s : rec_phys_units{};
}

// Stores the record unchecked, zeros included, and ignores an unknown quantity. check_factors is
// the place where zeros are caught.
void TPhys_Units_Neu::set_unit_rec(int quantity, const rec_phys_units& value)
{
    if (rec_phys_units* s = setting(quantity))
        *s = value;
}

void TPhys_Units_Neu::get_unit_string(int quantity, QString& text) const
{
    const rec_phys_units* s = setting(quantity);
    if (!s) {
        error_msg(QStringLiteral("fatal error TPhys_Units_neu.get_unit_string"));
        return;
    }
    text = s->unit.abbrev;
}

QString TPhys_Units_Neu::get_unit_string(int quantity) const
{
    QString text;
    get_unit_string(quantity, text);
    return text;
}

std::int32_t TPhys_Units_Neu::get_unit_decimals(int quantity) const
{
    const rec_phys_units* s = setting(quantity);
    if (!s) {
        error_msg(QStringLiteral("fatal error TPhys_Units_neu.get_unit_decimals"));
        return 0;
    }
    return s->decimals;
}

// Finds the numbered unit set whose three unit types all match. Revolution, r/min and r/s2 give 4;
// with (r/min)/s instead it is 3, so no quantity can be left out of the comparison.
std::uint8_t TPhys_Units_Neu::get_pset() const
{
    struct Set {
        std::uint8_t number, x, n, a;
    };
    static constexpr Set sets[] = {
        {1, ut_degree, ut_degree_per_s, ut_degree_per_s2},
        {2, ut_radian, ut_radian_per_s, ut_radian_per_s2},
        {3, ut_revolution, ut_rpm, ut_rpm_per_s},
        {4, ut_revolution, ut_rpm, ut_rps2},
        {5, ut_revolution, ut_rps, ut_rps2},
        {6, ut_metre, ut_metre_per_s, ut_metre_per_s2},
        {7, ut_millimetre, ut_millimetre_per_s, ut_millimetre_per_s2},
        {8, ut_micrometre, ut_micrometre_per_s, ut_micrometre_per_s2},
        {11, ut_user, ut_user, ut_user},
        {12, ut_no_unit, ut_no_unit, ut_no_unit},
    };
    for (const Set& s : sets)
        if (m_setting_x.unit.urec_type == s.x && m_setting_n.unit.urec_type == s.n
            && m_setting_a.unit.urec_type == s.a)
            return s.number;
    // The units are a mixture that forms none of the listed sets.
    return 13;
}

// Everything outside 1 to 5 counts as translational, including 11, 12 and the mixed set 13.
bool TPhys_Units_Neu::is_translational_set(int set) { return set < 1 || set > 5; }

// Checks that the three factors describe the same mechanics, that is, that speed and acceleration
// follow from the position factor in the units of the set.
bool TPhys_Units_Neu::pset_consistent(int set) const
{
    // Has to come before the ratios, which divide without a check.
    if (!valid(m_setting_x) || !valid(m_setting_n) || !valid(m_setting_a))
        return false;
    const double p = ratio(m_setting_x);
    const double v = ratio(m_setting_n);
    const double a = ratio(m_setting_a);
    switch (set) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
        // Units per second against a drive that counts per minute bring in the 60. For degrees,
        // position 1/360 requires speed and acceleration 60/360 = 1/6.
        return in_tolerance(v, 60.0 * p, k_tolerance) && in_tolerance(a, 60.0 * p, k_tolerance);
    case 3:
        return in_tolerance(v, p, k_tolerance) && in_tolerance(v, a, k_tolerance);
    case 4:
        // Speed is in r/min and matches position directly; only the acceleration, in r/s2, is 60
        // times larger.
        return in_tolerance(v, p, k_tolerance) && in_tolerance(a, 60.0 * v, k_tolerance);
    case 11:
        // User-defined units have no known relation to each other, so there is nothing to compare.
        return true;
    case 12:
    case 13:
        return false;
    case 0:
        error_msg(QStringLiteral("TPhys_Units_neu.pset_consistent: sorry: unsupported"));
        return false;
    default:
        error_msg(QStringLiteral("TPhys_Units_neu.pset_consistent: unknown parameter set!"));
        return false;
    }
}

// At 1/1 the scale alone applies: one revolution is 65536, 1 r/min is 4096 and 1 (r/min)/s is 256.
void TPhys_Units_Neu::set_rotational_std(bool refresh_texts)
{
    m_setting_x = {1, 1, 3, m_units.get_urec_by_type(ut_revolution)};
    m_setting_n = {1, 1, 3, m_units.get_urec_by_type(ut_rpm)};
    m_setting_a = {1, 1, 0, m_units.get_urec_by_type(ut_rpm_per_s)};
    if (refresh_texts)
        update_unit_texts();
}

void TPhys_Units_Neu::set_translational_std(bool refresh_texts)
{
    // One millimetre counts as one motor revolution until the real feed is entered.
    m_setting_x = {1, 1, 3, m_units.get_urec_by_type(ut_millimetre)};
    // At one millimetre per revolution, 1 mm/s is 60 r/min, hence 60/1. This keeps the three
    // factors consistent for set 7.
    m_setting_n = {60, 1, 3, m_units.get_urec_by_type(ut_millimetre_per_s)};
    m_setting_a = {60, 1, 0, m_units.get_urec_by_type(ut_millimetre_per_s2)};
    if (refresh_texts)
        update_unit_texts();
}

void TPhys_Units_Neu::set_defaults()
{
    // The texts are not refreshed here; the constructor does so right afterwards.
    set_rotational_std(false);
    m_torque_factor = 1.0;
}

// One bad setting or a zero torque factor resets all three settings and the torque factor, since a
// partial reset could leave units that do not belong together.
bool TPhys_Units_Neu::check_factors()
{
    if (valid(m_setting_x) && valid(m_setting_n) && valid(m_setting_a) && m_torque_factor != 0.0)
        return true;
    error_msg(get_text(tx::inconsistent_display_units_found_1389));
    set_defaults();
    return false;
}

void TPhys_Units_Neu::update_unit_texts()
{
    // The unit table must be renewed first, because the loop then fetches the records from it.
    // Only the unit part is replaced; fractions and decimals stay.
    m_units.update_texts();
    for (int q = quantity_x; q <= quantity_a; ++q) {
        rec_phys_units& s = *setting(q);
        s.unit = m_units.get_urec_by_dim(s.unit.dim_index, s.unit.notation_index, q);
    }
}

// Display units of position per motor revolution, the reciprocal of the setting: 1/360 gives 360.
double TPhys_Units_Neu::get_vorschub() const
{
    if (!valid(m_setting_x)) {
        error_msg(QStringLiteral("TPhys_Units_neu.get_vorschub: invalid counter/denominator!"));
        return 1.0;
    }
    return static_cast<double>(m_setting_x.divisor) / static_cast<double>(m_setting_x.numerator);
}

// ---- gear ----

void TPhys_Units_Neu::set_gear_ratio(std::int32_t numerator, std::int32_t denominator)
{
    m_gear_num = numerator;
    m_gear_den = denominator;
}

// Before the first connection the extra ratio is 0 : 0; it then counts as 1 : 1.
void TPhys_Units_Neu::normalise_gear()
{
    if (m_gear_num == 0)
        m_gear_num = 1;
    if (m_gear_den == 0)
        m_gear_den = 1;
}

// Not const, because normalise_gear may turn a zero of the stored extra ratio into 1.
bool TPhys_Units_Neu::has_gear(int set)
{
    // Afterwards the position setting can stand for all three, and its numerator and divisor are
    // known to be non-zero.
    if (!pset_consistent(set))
        return false;
    normalise_gear();
    double k = 1.0;
    switch (set) {
    case 1:
        k = 1.0 / 360.0;
        break;
    case 2:
        k = 1.0 / (2.0 * std::numbers::pi);
        break;
    case 3:
    case 4:
    case 5:
        break;
    default:
        return false;
    }
    const double c = k * static_cast<double>(m_gear_den) / static_cast<double>(m_gear_num);
    return !in_tolerance(ratio(m_setting_x) / c, 1.0, k_tolerance);
}

void TPhys_Units_Neu::get_gearfactors(int set, double& drive_revs, double& output_revs)
{
    // Set first, so that a caller gets 1 : 1 on the early return as well.
    drive_revs = 1.0;
    output_revs = 1.0;
    if (!has_gear(set))
        return;
    std::int32_t z = m_setting_x.numerator;
    std::int32_t o = m_setting_x.divisor;
    switch (set) {
    case 1:
        // Takes out the 1/360 of the degree unit: 10/360 becomes 10/1, ten drive turns per output
        // turn.
        kuerzen_optional(z, o, 360, 1);
        break;
    case 2: {
        // The stored fraction only approximates 1 / (2 pi). Rounding to six decimals removes that
        // error before a new fraction is sought: 113/710 gives 0.99999992 and thus exactly 1.
        const double r = std::nearbyint(static_cast<double>(m_setting_x.numerator) * 2.0 * std::numbers::pi
                                        / static_cast<double>(m_setting_x.divisor) * 1e6)
                         / 1e6;
        z = 1;
        o = 1;
        real_to_fraction(z, o, r);
        break;
    }
    default:
        break;
    }
    // Numerator and denominator are swapped here to undo the extra ratio that calc_gear_factor
    // multiplies in. has_gear has already replaced zeros in it.
    kuerzen_optional(z, o, m_gear_den, m_gear_num);
    drive_revs = z;
    output_revs = o;
}

// Builds the setting of one quantity from the gear ratio. Only numerator and divisor of the target
// change, and every early return leaves it as it was.
void TPhys_Units_Neu::calc_gear_factor(int set, int kind, double drive_revs, double output_revs,
                                       rec_phys_units& target)
{
    if (set == 0) {
        error_msg(QStringLiteral("TPhys_Units_neu.get_gearfactors: sorry: unsupported"));
        return;
    }
    if (set < 0 || set > 5)
        return;
    const bool pos = kind == u_pos;
    const bool speed = kind == u_speed;
    const bool accel = kind == u_accel;
    // Set 3 uses the same ratio for each quantity, so there the kind does not matter.
    if (set != 3 && !pos && !speed && !accel)
        return;
    const std::int32_t big_z = round_to_int(drive_revs);
    const std::int32_t big_o = round_to_int(output_revs);

    // The ratio to build: a constant (as a fraction) times num / den.
    std::int32_t n = 1;
    std::int32_t d = 1;
    std::int32_t num = big_z;
    std::int32_t den = big_o;
    switch (set) {
    case 1:
        // 360 degrees per turn for position; 1 degree/s is 1/6 r/min for speed and acceleration.
        // Ten drive turns to one output turn give 10/360 and 10/6, which pset_consistent accepts.
        // The product is rounded, not output_revs beforehand.
        den = round_to_int((pos ? 360.0 : 6.0) * output_revs);
        break;
    case 2:
        // One radian is 1 / (2 pi) turns, and 1 rad/s is 60 / (2 pi) = 30 / pi r/min, about 9.549.
        real_to_fraction(n, d, pos ? 1.0 / (2.0 * std::numbers::pi) : 30.0 / std::numbers::pi);
        break;
    case 4:
        // Only the acceleration is per second squared in this set: 1 r/s2 is 60 (r/min)/s.
        if (accel)
            num = round_to_int(60.0 * drive_revs);
        break;
    case 5:
        // Speed and acceleration both count turns per second, so 3 : 1 becomes 180 : 1 for them
        // and stays 3 : 1 for position.
        if (!pos)
            num = round_to_int(60.0 * drive_revs);
        break;
    default:
        break;
    }
    // A zero here would store a factor that divides by zero; the gear inputs start at 1.
    constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
    // The smallest 32-bit integer is refused too, because its negative does not fit into 32 bits.
    if (num == 0 || den == 0 || num == int_min || den == int_min)
        return;
    kuerzen_optional(n, d, num, den);
    // Must run before the extra ratio is used, or its initial 0 : 0 would put zeros into the
    // target.
    normalise_gear();
    kuerzen_optional(n, d, m_gear_num, m_gear_den);
    target.numerator = n;
    target.divisor = d;
}

void TPhys_Units_Neu::apply_gear_ratio(rec_phys_units& target)
{
    normalise_gear();
    kuerzen_optional(target.numerator, target.divisor, m_gear_num, m_gear_den);
}

// Multiplies by denominator / numerator: with an extra ratio of 3 : 2, 3.0 becomes 2.0.
double TPhys_Units_Neu::remove_gear_ratio(double x)
{
    normalise_gear();
    return static_cast<double>(m_gear_den) * x / static_cast<double>(m_gear_num);
}

// ---- limits ----

double TPhys_Units_Neu::get_speed_min() const { return m_speed_min / get_factor(u_speed); }
// The default of 32767 r/min reads as 32767 in r/min and as 196602 with a speed setting of 1/6 for
// degrees per second. The factor's sign carries over to the limit.
double TPhys_Units_Neu::get_speed_max() const { return m_speed_max / get_factor(u_speed); }
double TPhys_Units_Neu::get_accel_min() const { return m_accel_min / get_factor(u_accel); }
double TPhys_Units_Neu::get_accel_max() const { return m_accel_max / get_factor(u_accel); }

// Converted with the unit in force at this moment and kept as a drive value, so a later change of
// units alters the displayed number and not the limit.
void TPhys_Units_Neu::set_input_max_n(double x) { m_input_max_n = round_to_int(x * get_factor(u_speed)); }
double TPhys_Units_Neu::get_input_max_n() const { return m_input_max_n / get_factor(u_speed); }

void TPhys_Units_Neu::set_input_max_a(double x) { m_input_max_a = round_to_int(x * get_factor(u_accel)); }
double TPhys_Units_Neu::get_input_max_a() const { return m_input_max_a / get_factor(u_accel); }

void TPhys_Units_Neu::set_input_max_i(double x)
{
    m_input_max_i = round_to_int(x / std::numbers::sqrt2 * get_factor(u_curr));
}
double TPhys_Units_Neu::get_input_max_i() const { return m_input_max_i / get_factor(u_curr); }

void TPhys_Units_Neu::set_input_max_ia(double x)
{
    m_input_max_ia = round_to_int(x * get_factor(u_torq_change));
}
double TPhys_Units_Neu::get_input_max_ia() const { return m_input_max_ia / get_factor(u_torq_change); }

void TPhys_Units_Neu::load_limits(const IniFile& settings)
{
    const std::int32_t speed_min_def = speed_to_raw(100);
    const std::int32_t speed_max_def = speed_to_raw(32767);
    const std::int32_t accel_min_def = static_cast<std::int32_t>(accel_to_raw(1000));
    // 1900000 * 256 = 486400000 still fits the signed type, so the cast keeps the value.
    const std::int32_t accel_max_def = static_cast<std::int32_t>(accel_to_raw(1900000));

    m_speed_min = read_i32(settings, QStringLiteral("speed_min"), speed_min_def);
    // A zero in the file counts as not set.
    if (m_speed_min == 0)
        m_speed_min = speed_min_def;
    m_speed_max = read_i32(settings, QStringLiteral("speed_max"), speed_max_def);
    // Compared with the minimum, which therefore has to be settled before.
    if (m_speed_max == 0 || m_speed_max < m_speed_min)
        m_speed_max = speed_max_def;
    m_accel_min = read_i32(settings, QStringLiteral("accel_min"), accel_min_def);
    if (m_accel_min == 0)
        m_accel_min = accel_min_def;
    m_accel_max = read_i32(settings, QStringLiteral("accel_max"), accel_max_def);
    if (m_accel_max == 0 || m_accel_max < m_accel_min)
        m_accel_max = accel_max_def;
    // Zero means that no limit is loaded, which is also how capped_range treats it; so it is not
    // replaced here.
    m_input_max_i = read_i32(settings, QStringLiteral("input_max_i"), 0);
    m_input_max_ia = read_i32(settings, QStringLiteral("input_max_ia"), 0);
    m_input_max_n = read_i32(settings, QStringLiteral("input_max_n"), speed_to_raw(16));
    m_input_max_a = read_i32(settings, QStringLiteral("input_max_a"), static_cast<std::int32_t>(accel_to_raw(100000)));
}

// Writes drive values, the form load_limits reads. The speed and acceleration ranges are not
// written back.
void TPhys_Units_Neu::write_input_limits(IniFile& settings) const
{
    settings.write_int(k_section, QStringLiteral("input_max_n"), m_input_max_n);
    settings.write_int(k_section, QStringLiteral("input_max_a"), m_input_max_a);
    settings.write_int(k_section, QStringLiteral("input_max_i"), m_input_max_i);
    settings.write_int(k_section, QStringLiteral("input_max_ia"), m_input_max_ia);
}

bool TPhys_Units_Neu::save_input_limits()
{
    // Without a path there is nowhere to save; this returns false without a message, whereas a
    // failed write is reported.
    if (m_settings_path.isEmpty())
        return false;
    IniFile settings;
    // Loaded first so that the four keys go into the file's present content and not into an empty
    // one.
    settings.load(m_settings_path);
    write_input_limits(settings);
    return settings.save_reported([this](const QString& error) {
        error_msg(QStringLiteral("Cannot write %1: %2").arg(m_settings_path, error));
    });
}

// ---- torque ----

void TPhys_Units_Neu::set_torque_factor(double x)
{
    // A zero is ignored and the previous factor stays, since torque_to_current divides by it.
    if (x != 0.0)
        m_torque_factor = x;
}

// With a factor of 1.5 a current of 2 gives a torque of 3. The m_drehmoment_nm switch is not
// consulted; choosing the display is up to the caller.
double TPhys_Units_Neu::current_to_torque(double x) const
{
    return m_torque_factor == 0.0 ? 0.0 : m_torque_factor * x;
}

double TPhys_Units_Neu::torque_to_current(double x) const
{
    return m_torque_factor == 0.0 ? 0.0 : x / m_torque_factor;
}

// ---- TPhys_Units ----

TPhys_Units::TPhys_Units(const QString& motor_ini_path) : path(motor_ini_path)
{
    // The two d_max values are read as text and then parsed, with 1000 as the fallback in both
    // steps.
    const IniFile ini(motor_ini_path);
    hexformat = ini.read_bool(k_section, QStringLiteral("hexformat"), false);
    str_to_float_def(ini.read_string(k_section, QStringLiteral("d_max_n"), QStringLiteral("1000.00")), d_max_n, 1000.0);
    str_to_float_def(ini.read_string(k_section, QStringLiteral("d_max_a"), QStringLiteral("1000.00")), d_max_a, 1000.0);
}

// Reads the file again before writing, so the three keys are put into what it holds now and not
// into its state at construction.
bool TPhys_Units::save()
{
    IniFile ini;
    ini.load(path);
    ini.write_bool(k_section, QStringLiteral("hexformat"), hexformat);
    ini.write_float(k_section, QStringLiteral("d_max_n"), d_max_n);
    ini.write_float(k_section, QStringLiteral("d_max_a"), d_max_a);
    return ini.save_reported([this](const QString& error) {
        error_msg(QStringLiteral("Cannot write %1: %2").arg(path, error));
    });
}

}  // namespace tvx
