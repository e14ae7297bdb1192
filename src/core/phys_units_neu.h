#pragma once
// Conversion between the drive's 32-bit values and the physical values the user sees, for
// every unit kind; the user's units of position, speed and acceleration (held in the drive's
// factor group), the input limits, torque display in Nm and the gear arithmetic of the
// display-units dialog. The drive's own scaling: 65536 increments per motor revolution,
// speed in 1/4096 r/min, acceleration in 1/256 (r/min)/s.
#include "core/unit_records.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace tvx {

class IniFile;

// Quantity numbers (letters x, n, a in object names).
enum : int { quantity_x = 0, quantity_n = 1, quantity_a = 2 };

// Unit kinds of the communication objects.
enum : std::uint8_t {
    u_ampl = 0,
    u_curr = 1,
    u_curr_eff = 2,
    u_curr_eff_10 = 3,  // ten times the display value of u_curr_eff
    u_power = 4,
    u_perc = 5,
    u_pos = 6,
    u_pos32 = 7,
    u_speed = 9,
    u_upm = 11,
    u_accel = 12,
    u_temp = 13,
    u_time = 14,
    u_torqc = 15,
    u_volt = 16,
    u_winkelgeb = 17,
    u_rotor_win = 18,
    u_32b = 19,
    u_resist = 20,
    u_induk = 21,
    u_torq_change = 22,
    u_none = 23,
    u_undefined = 24,
};

// Unit setting of one quantity. Valid when numerator and divisor are both non-zero.
struct rec_phys_units {
    std::int32_t numerator = 0;
    std::int32_t divisor = 0;
    std::int32_t decimals = 0;
    t_unit_record unit;  // unit.dim_index / unit.notation_index are what the drive holds

    bool operator==(const rec_phys_units&) const = default;
};

class TPhys_Units_Neu {
public:
    // Standard rotational units, texts in the current language, extra gear ratio 0 : 0.
    // With a settings path, the limits are read from its section "phys_units" (a missing file
    // gives the defaults); without one they keep their defaults until load_limits.
    explicit TPhys_Units_Neu(const QString& settings_path = QString());

    // Factors: drive units per display unit (display = drive / factor).
    double get_factor(int kind) const;
    double get_factor_abs(int kind) const;
    double calc_to_display(int quantity, std::int32_t value) const;
    std::int32_t calc_to_basicunit(int quantity, double value) const;
    static std::int32_t speed_to_raw(double rpm);
    static std::uint32_t accel_to_raw(double rpm_per_s);

    // Unit settings
    rec_phys_units get_unit_rec(int quantity) const;
    void set_unit_rec(int quantity, const rec_phys_units& setting);
    QString get_unit_string(int quantity) const;  // empty for an unknown quantity
    void get_unit_string(int quantity, QString& text) const;  // leaves text alone on error
    std::int32_t get_unit_decimals(int quantity) const;
    std::uint8_t get_pset() const;
    static bool is_translational_set(int set);
    bool pset_consistent(int set) const;
    void set_rotational_std(bool refresh_texts);
    void set_translational_std(bool refresh_texts);
    void set_defaults();
    bool check_factors();
    void update_unit_texts();
    double get_vorschub() const;

    // Gear
    void set_gear_ratio(std::int32_t numerator, std::int32_t denominator);
    std::int32_t get_gear_num() const { return m_gear_num; }
    std::int32_t get_gear_den() const { return m_gear_den; }
    bool has_gear(int set);
    void get_gearfactors(int set, double& drive_revs, double& output_revs);
    void calc_gear_factor(int set, int kind, double drive_revs, double output_revs, rec_phys_units& setting);
    void apply_gear_ratio(rec_phys_units& setting);
    double remove_gear_ratio(double x);

    // Limits
    double get_speed_min() const;
    double get_speed_max() const;
    double get_accel_min() const;
    double get_accel_max() const;
    void set_input_max_n(double x);
    double get_input_max_n() const;
    void set_input_max_n_raw(std::int32_t v) { m_input_max_n = v; }
    std::int32_t get_input_max_n_raw() const { return m_input_max_n; }
    void set_input_max_a(double x);
    double get_input_max_a() const;
    void set_input_max_i(double x);
    double get_input_max_i() const;
    void set_input_max_ia(double x);
    double get_input_max_ia() const;

    // Limits as drive values, for the settings code.
    std::int32_t get_speed_min_raw() const { return m_speed_min; }
    std::int32_t get_speed_max_raw() const { return m_speed_max; }
    std::int32_t get_accel_min_raw() const { return m_accel_min; }
    std::int32_t get_accel_max_raw() const { return m_accel_max; }
    std::int32_t get_input_max_a_raw() const { return m_input_max_a; }
    std::int32_t get_input_max_i_raw() const { return m_input_max_i; }
    std::int32_t get_input_max_ia_raw() const { return m_input_max_ia; }
    void set_input_max_a_raw(std::int32_t v) { m_input_max_a = v; }
    void set_input_max_i_raw(std::int32_t v) { m_input_max_i = v; }
    void set_input_max_ia_raw(std::int32_t v) { m_input_max_ia = v; }

    // Section "phys_units" of the settings file: reading applies the defaults and checks;
    // writing puts the four input limits in (input_max_n, _a, _i, _ia).
    void load_limits(const IniFile& settings);
    void write_input_limits(IniFile& settings) const;
    // Writes the four input limits into the settings file at the settings path.
    bool save_input_limits();
    const QString& settings_path() const { return m_settings_path; }
    void set_settings_path(const QString& path) { m_settings_path = path; }

    // Torque
    void set_drehmoment_nm(bool on) { m_drehmoment_nm = on; }
    bool get_drehmoment_nm() const { return m_drehmoment_nm; }
    void set_torque_factor(double x);
    double get_torque_factor() const { return m_torque_factor; }
    double current_to_torque(double x) const;
    double torque_to_current(double x) const;

    const ts_units& units() const { return m_units; }

private:
    const rec_phys_units* setting(int quantity) const;
    rec_phys_units* setting(int quantity);
    // Drive units per display unit of a quantity; 1.0 while its setting has a zero numerator
    // or divisor, so that no conversion divides by zero.
    double quantity_factor(int quantity) const;
    void normalise_gear();

    ts_units m_units;
    rec_phys_units m_setting_x;
    rec_phys_units m_setting_n;
    rec_phys_units m_setting_a;
    std::int32_t m_speed_min = 0;
    std::int32_t m_speed_max = 0;
    std::int32_t m_accel_min = 0;
    std::int32_t m_accel_max = 0;
    std::int32_t m_input_max_n = 0;
    std::int32_t m_input_max_a = 0;
    std::int32_t m_input_max_i = 0;
    std::int32_t m_input_max_ia = 0;
    std::int32_t m_gear_num = 0;
    std::int32_t m_gear_den = 0;
    QString m_settings_path;
    bool m_drehmoment_nm = false;
    double m_torque_factor = 1.0;
};

// Three display settings kept in section "phys_units" of "motor.ini".
class TPhys_Units {
public:
    explicit TPhys_Units(const QString& motor_ini_path);
    bool save();
    static QString extract_abbrev(const QString& text) { return ts_units::extract_abbrev(text); }

    QString path;
    bool hexformat = false;
    double d_max_n = 1000.0;
    double d_max_a = 1000.0;
};

// The drive's range lo..hi of a value under one of the program's input limits (`cap`, 0 when
// none is loaded): the upper end comes down to the cap. A cap at or below the drive's lower end
// (the input limits take one after a warning) would leave nothing the drive accepts: the
// drive's range stays as it is.
template <class T>
std::pair<T, T> capped_range(T lo, T hi, T cap)
{
    if (!(cap > lo) || !(cap < hi))
        return {lo, hi};
    return {lo, cap};
}

}  // namespace tvx
