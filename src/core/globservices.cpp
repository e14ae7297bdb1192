/*
 * Answers questions the windows share about drive configuration, limits, modes and texts, from the
 * state in the global object. The free helpers fetch that object through glob() and cope with its
 * absence, while the TGlob methods work on their own services and reach the object table, the
 * connection mode and the open windows through the link. Where a service or the link is missing, a
 * fallback applies: a default platform, no connection, a failed lookup or a reset that does
 * nothing. calc_mode_code condenses the positioning flags into a code from 0 to 7, which
 * get_din_text takes to label the digital inputs. Tscale_amon keeps its scale values in memory
 * between the constructor's load and an explicit save.
 */
#include "core/globservices.h"

#include "core/formatter.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/uutil.h"

#include <cmath>

namespace tvx {

namespace {
constexpr std::uint8_t k_com_serial = 0;
constexpr std::uint8_t k_com_no_connection = 3;

QString t(int number) { return get_text(number); }

// Task names compare in lower case and without a trailing ".pas".
QString task_key(const QString& name)
{
    // Lower-casing comes first so that an ending such as ".PAS" is removed too: "Trans.PAS"
    // becomes "trans".
    QString n = name.toLower();
    if (n.endsWith(QLatin1String(".pas")))
        n.chop(4);
    return n;
}

// Fields count from 1 at the low end of the word. Field 1 and any number above 4 end in the
// default with shift 0; callers sort out field 0 before they come here.
int field_shift(std::uint8_t field)
{
    switch (field) {
    case 2: return 4;
    case 3: return 8;
    case 4: return 12;
    default: return 0;
    }
}
}  // namespace

// ---------------------------------------------------------------- nibbles

std::uint32_t get_nibble(std::uint32_t word, std::uint8_t field)
{
    // Field 0 means no field. The all-ones result lies outside the nibble range 0..15, so it
    // cannot be mistaken for a real value.
    if (field == 0)
        return 0xFFFFFFFFu;
    // For word 0x4321 and field 3 the shift is 8: 0x4321 >> 8 is 0x43, and the mask leaves 3.
    return (word >> field_shift(field)) & 0xFu;
}

// The value has to be in 0..15: it is shifted in without a mask, and higher bits would reach the
// neighbouring fields. Field 0 leaves the word untouched and returns false.
bool set_nibble(std::uint32_t& word, std::uint32_t value, std::uint8_t field)
{
    if (field == 0)
        return false;
    const int shift = field_shift(field);
    // Clears the field before the new value is ORed in, otherwise old bits would remain. Word
    // 0x4321 with value 0xA in field 2 becomes 0x4301 and then 0x43A1.
    word = (word & ~(0xFu << shift)) | (value << shift);
    return true;
}

// Looks through all four fields even after a hit, because the two results are independent
// questions: whether the value is used at all, and whether it is used in the given field. A field
// number outside 1..4 can only give in_field false.
void match_nibble(std::uint32_t word, std::uint32_t value, bool& in_field, bool& anywhere, std::uint8_t field)
{
    in_field = false;
    anywhere = false;
    for (std::uint8_t f = 1; f <= 4; ++f) {
        if (get_nibble(word, f) == value) {
            anywhere = true;
            if (f == field)
                in_field = true;
        }
    }
}

bool test_din_config(std::uint32_t emu_ctrl, std::uint32_t pins_used)
{
    const TGlob* g = glob();
    // Without a global object or device support the platform counts as quembar, which makes the
    // pins_used condition below drop out.
    const std::uint8_t platform =
        g && g->device_support ? g->device_support->get_platform() : std::uint8_t(TDevice_support::platform_quembar);
    if (!test_bit(emu_ctrl, 7))
        return false;
    // Bit 7 of emu_ctrl is required everywhere; bit 4 of pins_used only matters off the quembar
    // platform. With emu_ctrl 0x80 and pins_used 0 the result is true on quembar and false
    // elsewhere, where pins_used 0x10 is needed as well.
    return platform == TDevice_support::platform_quembar || test_bit(pins_used, 4);
}

bool drive_has_feature(int n)
{
    const TGlob* g = glob();
    // Before start-up and after shut-down glob() is null, and the answer is then false.
    return g && g->has_feature(n);
}

// Tells the user itself when the line is not serial, so a caller only has to stop on false. A
// missing global object counts as not serial.
bool serial_line_or_tell()
{
    TGlob* g = glob();
    if (g && g->com_mode() == k_com_serial)
        return true;
    error_msg(t(tx::function_needs_serial_41));
    return false;
}

bool confirm_param_save()
{
    // This check must stay first: it returns true only when a global object exists, which is why g
    // is used below without a null test.
    if (!serial_line_or_tell())
        return false;
    TGlob* g = glob();
    const TStatusregister* st = g->statusregister.get();
    // An unknown status word is kept apart from a word of 0. Without this flag, a missing register
    // or an unanswered read would look like an inactive controller and skip the question.
    const bool known = st && st->stat_sum_known();
    const std::uint32_t word = st ? st->get_stat_sum() : 0;
    const bool active = test_bit(word, TStatusregister::bit_output_stage) && test_bit(word, TStatusregister::bit_ready);
    // Goes ahead without asking only when the word is known and at least one of the two bits is
    // clear. Both bits set, or an unknown word, leads to the question.
    if (known && !active)
        return true;
    // Only an explicit yes permits the save; any other outcome of the dialog counts as refusal.
    return msg_dlg(t(tx::attention_controller_active_1202), mt_warning, mb_yes | mb_no) == mr_yes;
}

// ---------------------------------------------------------------- Tscale_amon

const std::array<const char*, Tscale_amon::k_count> Tscale_amon::keys = {
    "u_speed", "u_accel", "u_pos",  "u_pos32", "u_curr",  "u_rotor_win", "u_volt",   "u_undefined", "u_none",
    "u_time",  "u_ampl",  "u_perc", "u_torqc", "u_induk", "u_resist",    "u_temp",   "u_32b"};

// With an empty path nothing is loaded and each scale takes the default 0.0. Values are stored by
// position, so m_values[i] belongs to keys[i].
Tscale_amon::Tscale_amon(const QString& settings_path) : m_path(settings_path)
{
    IniFile ini;
    if (!m_path.isEmpty())
        ini.load(m_path);
    for (int i = 0; i < k_count; ++i)
        m_values[static_cast<std::size_t>(i)] =
            ini.read_float(QStringLiteral("scale_amon"), QString::fromLatin1(keys[static_cast<std::size_t>(i)]), 0.0);
}

// The numbers returned here must follow the order of the keys table, since the same index selects
// the value and its key in the file. For example u_curr gives 4, and keys[4] is "u_curr". A new
// unit needs an entry in both places and a larger k_count.
int Tscale_amon::index_of(std::uint8_t unit_kind)
{
    switch (unit_kind) {
    case u_speed: return 0;
    case u_accel: return 1;
    case u_pos: return 2;
    case u_pos32: return 3;
    case u_curr: return 4;
    case u_rotor_win: return 5;
    case u_volt: return 6;
    case u_undefined: return 7;
    case u_none: return 8;
    case u_time: return 9;
    case u_ampl: return 10;
    case u_perc: return 11;
    case u_torqc: return 12;
    case u_induk: return 13;
    case u_resist: return 14;
    case u_temp: return 15;
    case u_32b: return 16;
    default: return -1;
    }
}

// Changes the value in memory only; it reaches the file with save(). An unknown unit is reported
// and no stored value changes.
void Tscale_amon::setscale(std::uint8_t unit_kind, double value)
{
    const int i = index_of(unit_kind);
    if (i < 0) {
        error_msg(QStringLiteral("FATAL ERROR: Tscale_amon.setscale: invalid unit!"));
        return;
    }
    m_values[static_cast<std::size_t>(i)] = value;
}

// Unlike setscale, an unknown unit gives 0.0 without a message, so a caller that divides by the
// scale has to check for zero.
double Tscale_amon::getscale(std::uint8_t unit_kind) const
{
    const int i = index_of(unit_kind);
    return i < 0 ? 0.0 : m_values[static_cast<std::size_t>(i)];
}

bool Tscale_amon::save() const
{
    if (m_path.isEmpty())
        return false;
    IniFile ini;
    // Reads the present file before writing, so that the scale keys are changed within the
    // existing settings rather than in an empty set.
    ini.load(m_path);
    for (int i = 0; i < k_count; ++i)
        ini.write_float(QStringLiteral("scale_amon"), QString::fromLatin1(keys[static_cast<std::size_t>(i)]),
                        m_values[static_cast<std::size_t>(i)]);
    // The callback puts the path and the cause into the message; the caller learns of the outcome
    // through the return value.
    return ini.save_reported([this](const QString& error) {
        error_msg(QStringLiteral("Cannot write the settings file %1: %2").arg(m_path, error));
    });
}

// ---------------------------------------------------------------- TGlob: limits

bool TGlob::get_borderlimits_lw(const QString& name, std::uint32_t& lower, std::uint32_t& upper)
{
    // Cleared first, so that the outputs are defined on every return path.
    lower = 0;
    upper = 0;
    // This name is answered without asking the link: a message appears, the limits stay 0..0 and
    // the call returns true.
    if (name == QLatin1String("sim_lage_filterD")) {
        error_msg(QStringLiteral("try to read simulated object border for ") + name);
        return true;
    }
    std::int32_t min = 0;
    std::int32_t max = 0;
    if (!link || !link->get_limits(*this, name, min, max)) {
        // An unknown object has no limits: the caller must not take 0..0 for real ones.
        error_msg(QStringLiteral("Tglob.get_borderlimits_lw : cannot find comm Object ") + name);
        return false;
    }
    // The link delivers signed limits, and the cast keeps their bit pattern. A minimum of -1
    // leaves here as 0xFFFFFFFF, and get_borderlimits_int turns it back into -1.
    lower = static_cast<std::uint32_t>(min);
    upper = static_cast<std::uint32_t>(max);
    return true;
}

// Uses the unsigned lookup and converts back, so both variants share the same messages and the
// same special name. On false both limits are 0.
bool TGlob::get_borderlimits_int(const QString& name, std::int32_t& lower, std::int32_t& upper)
{
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    const bool ok = get_borderlimits_lw(name, lo, hi);
    lower = static_cast<std::int32_t>(lo);
    upper = static_cast<std::int32_t>(hi);
    return ok;
}

// A true `which` sets the upper limit, false the lower. A missing link gives the same message as
// an unknown object.
void TGlob::set_borderlimits_lw(const QString& name, std::uint32_t value, bool which)
{
    if (!link || !link->set_limit(*this, name, value, which))
        error_msg(QStringLiteral("Tglob.set_borderlimits_lw : cannot find comm Object ") + name);
}

// ---------------------------------------------------------------- TGlob: messages and modes

void TGlob::not_available_msg() const { error_msg(t(tx::sorry_function_not_available_1615)); }

void TGlob::comm_reserved_msg(const QString& task_name) const
{
    // The key serves only for the comparison. A task without a title of its own below is shown
    // under the name exactly as the caller passed it.
    const QString key = task_key(task_name);
    QString shown = task_name;
    if (key == QLatin1String("trans"))
        shown = t(tx::transfer_window_1358);
    else if (key == QLatin1String("firmw"))
        shown = t(tx::firmware_download_1359);
    else if (key == QLatin1String("xwpa"))
        shown = t(tx::transmit_parameter_set_1360);
    error_msg(Format(t(tx::window_cannot_be_displayed_1356), shown) + QLatin1Char('\r') +
              t(tx::close_window_and_try_1357));
}

std::uint8_t TGlob::com_mode() const { return link ? link->com_mode(*this) : k_com_no_connection; }

bool TGlob::has_feature(int n) const { return device_support && device_support->support(n); }

// Without a link com_mode() gives 3, so the expert setting alone decides then.
bool TGlob::show_expert_items() const { return com_mode() == k_com_serial || expert_mode; }

void TGlob::set_expert(bool on)
{
    expert_mode = on;
    if (main_window)
        main_window->set_expert_menu(on);
    // Leaving expert mode also ends expert messaging. Entering it does not switch messaging on;
    // that remains a separate choice.
    if (!on)
        exp_messaging = false;
}

bool TGlob::get_exit_dlg() const
{
    // In this mode a user at any level but integrator gets the exit dialog whatever the setting
    // says. Without the user-level service the stored setting applies.
    if (zuba_mode && user_level && user_level->get_user_level() != TUser_level::level_integrator)
        return true;
    return exit_dlg;
}

void TGlob::set_ana_hexdisplay(int channel, bool on)
{
    // Tested while the number is still signed: a negative channel cast to size_t would become a
    // huge index into the two-element array.
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("fatal error Tglob.set_ana_hexdisplay: bad channel number ") + QString::number(channel));
        return;
    }
    anamon_hex[static_cast<std::size_t>(channel)] = on;
}

bool TGlob::get_ana_hexdisplay(int channel) const
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("fatal error Tglob.get_ana_hexdisplay: bad channel number ") + QString::number(channel));
        // A bad channel reads as hex display off, after the message.
        return false;
    }
    return anamon_hex[static_cast<std::size_t>(channel)];
}

// Shifts the configured delay by a step that depends on the kind. With the default 325, kinds 0 to
// 4 give 325, 400, 250, 475 and 175. An unknown kind clears `valid` but still returns the
// unshifted delay.
std::int32_t TGlob::get_usb_delay(int kind, bool& valid) const
{
    valid = true;
    std::int32_t d = usb_delay;
    switch (kind) {
    case 0: break;
    case 1: d += 75; break;
    case 2: d -= 75; break;
    case 3: d += 150; break;
    case 4: d -= 150; break;
    default: valid = false; break;
    }
    // The lower bound applies after the shift: a setting of 120 with kind 4 gives -30 and is
    // raised to 100.
    return d < 100 ? 100 : d;
}

// ---------------------------------------------------------------- TGlob: mode code and texts

int TGlob::calc_mode_code(bool position_mode, bool course_program, bool jog_teach, bool flag_a, bool flag_b) const
{
    // Code 0 stands for no position mode, and get_din_text labels the mode-dependent inputs
    // inactive for it.
    if (!position_mode)
        return 0;
    // Missing servo information counts as no pins used.
    const bool pins_used = servo_info && servo_info->get_pins_used();
    if (course_program) {
        // The course program takes precedence over jog_teach. With pins used only flag_a counts (6
        // or 3), without them only flag_b (5 or 2), so flag_a set and no pins used still gives 2.
        if (pins_used)
            return flag_a ? 6 : 3;
        return flag_b ? 5 : 2;
    }
    if (!jog_teach)
        return 1;
    return flag_a ? 7 : 4;
}

// Chooses the label of digital input n in up to three stages: fixed texts for inputs 8 to 10, a
// base text by mode, then overrides for inputs that are taken by something else. With feature 10
// the base text depends on mode_code, and the positioning, course and CAN option flags are not
// looked at; without it those flags decide and mode_code is ignored.
void TGlob::get_din_text(int n, std::uint32_t pins_used, bool input_positioning, bool can_option, bool position_mode,
                         bool course_program, bool encoder_input, bool can_active, int mode_code,
                         std::uint32_t dout_func, QString& text) const
{
    const std::uint8_t platform =
        device_support ? device_support->get_platform() : std::uint8_t(TDevice_support::platform_quembar);
    const std::uint32_t device = device_support ? device_support->get_device_type() : 0;
    const bool dev_4403 = device == TDevice_support::device_1133;
    const bool dev_4386 = device == TDevice_support::device_1122;
    const bool plat3 = platform == TDevice_support::platform_quembar;
    // The low byte concerns the line shared with input 4, the high byte the one shared with input
    // 3, as the overrides further down use them.
    const std::uint32_t low_byte = dout_func & 0xFFu;
    const std::uint32_t high_byte = (dout_func >> 8) & 0xFFu;
    // Inputs 1 to 4 use bits 0 to 3. A clear bit means the input is not in digital use, and its
    // label becomes the inactive analog text.
    auto pin = [pins_used](int bit) { return (pins_used >> bit) & 1u; };

    const QString inactive = t(tx::inactive_190);
    // "Analog input 0" without its number; the words keep their space.
    const QString inactive_analog =
        inactive + QStringLiteral(" (") + remove_char(QLatin1Char('0'), t(tx::analog_input_0_532)).trimmed() +
        QLatin1Char(')');
    const QString inactive_can = inactive + QStringLiteral(" (CAN)");
    const QString inactive_output = inactive + QLatin1Char(' ') + t(tx::digital_output_166);
    const QString inactive_encoder =
        inactive + QStringLiteral(" (") + t(tx::incremental_encoder_496) + QLatin1Char(')');
    const QString positioning_start = t(tx::positioning_287) + QStringLiteral(": ") + t(tx::start_1465);
    const QString homing_start =
        remove_char(QLatin1Char('&'), t(tx::homing_run_580)) + QStringLiteral(": ") + t(tx::start_1465);
    const QString undefined = QStringLiteral("undefined mode");

    // Inputs outside 1..10 get a diagnostic text instead of leaving the caller's string as it was.
    if (n < 1 || n > 10) {
        text = Format("bad inx 0x%x", n);
        return;
    }
    if (n == 8) {
        text = t(tx::limit_switch_24) + QStringLiteral(" 0");
        return;
    }
    if (n == 9) {
        text = t(tx::limit_switch_24) + QStringLiteral(" 1");
        return;
    }
    if (n == 10) {
        // servo_error is false while the status flags are unknown, so the enable text appears in
        // that case too.
        text = servo_error ? t(tx::error_clear_2020) : t(tx::controller_enable_253);
        return;
    }

    const int m = mode_code;
    // calc_mode_code yields 0 to 7; other codes from a caller are caught here because the chains
    // below end in a plain else.
    const bool bad_mode = m < 0 || m > 7;
    const bool feature_10 = has_feature(10);
    if (feature_10) {
        switch (n) {
        case 1:
            if (!pin(0))
                text = inactive_analog;
            else if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m == 1 || m == 2)
                text = t(tx::positioning_selection_2021);
            else if (m == 3 || m == 6)
                text = t(tx::course_posi_2042);
            else if (m == 4 || m == 7)
                text = t(tx::spec_posi_2047);
            else
                text = t(tx::next2_2040);
            break;
        case 2:
            if (!pin(1))
                text = inactive_analog;
            else if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m <= 4)
                text = t(tx::positioning_selection_2021);
            else if (m == 5)
                text = t(tx::next1_2039);
            else
                text = t(tx::stop_active_low_669);
            break;
        case 3:
            if (!pin(2))
                text = inactive_analog;
            else if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m <= 4)
                text = t(tx::positioning_selection_2021);
            else if (m == 5)
                text = t(tx::stop_active_low_669);
            else if (m == 6)
                text = t(tx::next2_2040);
            else
                text = QStringLiteral("-");
            break;
        case 4:
            if (!pin(3))
                text = inactive_analog;
            else if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m == 2 || m == 5)
                text = t(tx::course_posi_2042);
            else if (m == 6)
                text = QStringLiteral("START2");
            else if (m == 7)
                text = QStringLiteral("TEACH");
            else
                text = t(tx::positioning_selection_2021);
            break;
        case 5:
        case 6:
            // CAN use is tested before the mode, so an active bus hides even the undefined-mode
            // text. The exempted device keeps its normal labels.
            if (can_active && !dev_4403)
                text = inactive_can;
            else if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m <= 4)
                text = t(tx::positioning_selection_2021);
            else if (n == 5)
                text = m == 5 ? QStringLiteral("START1") : m == 6 ? t(tx::next1_2039) : QStringLiteral("Tipp (neg)");
            else
                text = m == 5 ? QStringLiteral("START2") : m == 6 ? QStringLiteral("START1") : QStringLiteral("Tipp (pos)");
            break;
        case 7:
            if (bad_mode)
                text = undefined;
            else if (m == 0)
                text = inactive;
            else if (m <= 4)
                text = positioning_start;
            else
                text = homing_start;
            break;
        }
        // From here on the base text may be replaced. The order matters, as a later match wins: an
        // encoder input overrides the output text.
        const bool io_rule = !dev_4403 && !plat3;
        if (n == 3 && io_rule) {
            // With dout_func 0x0100 the high byte is 1, so input 3 is shown as used by an output.
            // Input 4 then sees a low byte of 0 and a non-zero high byte, and reads plain inactive
            // if its pin bit is clear.
            if (high_byte != 0)
                text = inactive_output;
            else if (low_byte != 0 && !pin(2))
                text = inactive;
        }
        if (n == 4 && io_rule) {
            if (low_byte != 0)
                text = inactive_output;
            else if (high_byte != 0 && !pin(3))
                text = inactive;
        }
        if ((n == 3 || n == 4) && io_rule && encoder_input)
            text = inactive_encoder;
        // Applies to this device whatever the mode, and replaces even the CAN text.
        if (n == 5 && dev_4386)
            text = t(tx::reversal_of_rotation_direction_1469);
        return;
    }

    // Feature 1 gives the inputs a function outside positioning; without it they read inactive
    // there. It also keeps inputs 5 and 6 labelled while CAN is active.
    const bool s = has_feature(1);
    switch (n) {
    case 1:
        if (!pin(0))
            text = inactive_analog;
        else if (input_positioning)
            text = t(tx::next2_2040);
        else if (position_mode)
            text = t(tx::positioning_selection_2021);
        else
            text = s ? t(tx::error_clear_2020) : inactive;
        break;
    case 2:
        if (!pin(1))
            text = inactive_analog;
        else if (input_positioning)
            text = t(tx::next1_2039);
        else if (position_mode)
            text = t(tx::positioning_selection_2021);
        else
            text = s ? t(tx::jog_setpoint_294) + QStringLiteral("2") : inactive;
        break;
    case 3:
        if (!pin(2))
            text = inactive_analog;
        else if (input_positioning)
            text = t(tx::stop_2041);
        else if (position_mode)
            text = t(tx::positioning_selection_2021);
        else
            text = s ? t(tx::activate_brake_511) : inactive;
        break;
    case 4:
        if (!pin(3))
            text = inactive_analog;
        else if (input_positioning)
            text = t(tx::course_posi_2042);
        else if (position_mode)
            text = course_program ? t(tx::course_posi_2042) : t(tx::positioning_selection_2021);
        else
            text = inactive;
        break;
    case 5:
        if (can_active && !s)
            text = inactive_can;
        else if (input_positioning)
            text = t(tx::start1_2043);
        else if (can_option)
            text = s ? t(tx::offset_node_numbers_2022) : inactive;
        else if (position_mode)
            text = t(tx::positioning_selection_2021);
        else
            text = s ? t(tx::reversal_of_rotation_direction_1469) : inactive;
        break;
    case 6:
        if (can_active && !s)
            text = inactive_can;
        else if (input_positioning)
            text = t(tx::start2_2044);
        else if (can_option)
            text = s ? t(tx::offset_node_numbers_2022) : inactive;
        else if (position_mode)
            text = t(tx::positioning_selection_2021);
        else
            text = s ? t(tx::jog_setpoint_294) + QStringLiteral("1") : inactive;
        break;
    case 7:
        text = position_mode ? positioning_start : (s ? t(tx::quick_stop_disabled_524) : inactive);
        break;
    }
    // The same output rules as in the feature 10 branch, but without its device exemption.
    if (n == 3 && !plat3) {
        if (high_byte != 0)
            text = inactive_output;
        else if (low_byte != 0 && !pin(2))
            text = inactive;
    }
    if (n == 4 && !plat3) {
        if (low_byte != 0)
            text = inactive_output;
        else if (high_byte != 0 && !pin(3))
            text = inactive;
    }
    // Comes last so that the encoder text wins over the output text. Here it is limited to the
    // kvl2 platform, narrower than in the branch above.
    if ((n == 3 || n == 4) && platform == TDevice_support::platform_kvl2 && encoder_input)
        text = inactive_encoder;
}

// ---------------------------------------------------------------- TGlob: travel time

bool TGlob::calc_pos_time(long double& time, long double distance, long double speed, long double accel,
                          long double decel, long double t1, long double t2) const
{
    // Set before the checks, so a false return leaves a time of 0.
    time = 0;
    // The factor converts between the unit of t1, t2 and the result and the unit the ramps are
    // computed in. 10000 replaces it when the units service is missing.
    const long double f = phys_units_neu ? static_cast<long double>(phys_units_neu->get_factor(u_time)) : 10000.0L;
    // The divisors bring the drive values to matching units, so that v * v / (2 * a) is a distance
    // comparable with s. Signs are dropped because direction does not affect the duration.
    const long double s = std::fabs(distance) / 65536.0L;
    const long double v = std::fabs(speed) / 245760.0L;
    const long double a = std::fabs(accel) / 15360.0L;
    const long double d = std::fabs(decel) / 15360.0L;
    // All three are divisors below. A distance of 0 is allowed: it ends in the else branch with
    // zero ramps, leaving just t1 + t2.
    if (a == 0 || d == 0 || v == 0)
        return false;
    const long double sa = v * v / (2 * a);
    const long double sd = v * v / (2 * d);
    const long double rest = s - sa - sd;
    long double t_const = 0;
    long double t_acc = 0;
    long double t_dec = 0;
    // Full speed is reached and held. Scaled values s = 10, v = 2, a = d = 1 give ramps of 2 each
    // and a rest of 6, so 3 + 2 + 2 = 7, or 70000 with factor 10000 and no extra times. Each ramp
    // runs at the mean speed v / 2.
    if (rest > 0) {
        t_const = rest / v;
        t_acc = sa / (v / 2);
        t_dec = sd / (v / 2);
    } else {
        // The distance is too short for full speed, so the peak speed is found at which both ramps
        // together cover s. With s = 1 and a = d = 1 the peak is 1 and each ramp lasts 1, giving 2
        // in total.
        const long double vp = std::sqrt(s / (1 / (2 * a) + 1 / (2 * d)));
        t_acc = vp / a;
        t_dec = vp / d;
    }
    time = (t_const + t_acc + t_dec + t1 / f + t2 / f) * f;
    return true;
}

// ---------------------------------------------------------------- TGlob: refresh groups

const std::vector<const char*> TGlob::setpoint_group = {"u_ist", "sollvor", "sollanp", "soll", "sollrampe"};
// The names are handed to the link as spelled here, in this order.
const std::vector<const char*> TGlob::unit_group = {
    "istanzeige", "analogIN", "analogOUT", "sollanp", "soll",     "sollvor", "limits",    "position", "pos_control",
    "Securitydlg", "sollrampe", "lagereg", "winkldlg", "refpos", "meldung", "oszi", "oszi_ctrl", "modat"};
const std::vector<const char*> TGlob::control_group = {"istanzeige", "reglerkaskade", "soll", "sollvor", "analogIN"};
const std::vector<const char*> TGlob::limit_group = {"sollvor", "sollrampe", "position", "refpos", "securitydlg", "modat"};
const std::vector<const char*> TGlob::sollvor_analogin_group = {"sollvor", "analogIN"};
const std::vector<const char*> TGlob::position_refpos_group = {"position", "refpos"};
const std::vector<const char*> TGlob::securitydlg_group = {"Securitydlg"};
const std::vector<const char*> TGlob::pos_group = {"position", "Securitydlg", "Refpos"};
const std::vector<const char*> TGlob::pos_control_group = {"pos_control"};
const std::vector<const char*> TGlob::din_display_group = {"digitalIN_anzeige"};
const std::vector<const char*> TGlob::dout_din_group = {"DigitalOUT_anzeige", "digitalIN"};
const std::vector<const char*> TGlob::io_group = {"digitalIN", "digitalOUT", "digitalIN_anzeige", "digitalOUT_anzeige"};

void TGlob::reset_group(const std::vector<const char*>& names)
{
    // Without a link there are no windows to reach, so a bare object can call the reset methods
    // without effect.
    if (!link)
        return;
    for (const char* name : names)
        link->reset_task(*this, QString::fromLatin1(name));
}

// Each reset method only names its table. To include a further window in a refresh, add its task
// name to the group; the method stays as it is.
void TGlob::reset_setpoint_dialogs() { reset_group(setpoint_group); }
void TGlob::reset_unit_dialogs() { reset_group(unit_group); }
void TGlob::reset_control_dialogs() { reset_group(control_group); }
void TGlob::reset_limit_dialogs() { reset_group(limit_group); }
void TGlob::reset_sollvor_analogin() { reset_group(sollvor_analogin_group); }
void TGlob::reset_position_refpos() { reset_group(position_refpos_group); }
void TGlob::reset_securitydlg() { reset_group(securitydlg_group); }
void TGlob::reset_pos_dialogs() { reset_group(pos_group); }
void TGlob::reset_pos_control() { reset_group(pos_control_group); }
void TGlob::reset_din_display() { reset_group(din_display_group); }
void TGlob::reset_dout_din_dialogs() { reset_group(dout_din_group); }
void TGlob::reset_io_dialogs() { reset_group(io_group); }

}  // namespace tvx
