// The report variables of the interpreter ("/V" lines): edition texts, user data, pages,
// drive identity, display units, derived drive quantities and the rows of the position-set
// and homing tables.
#include "app/plaintext.h"

#include "app/print_user_parameters.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/servo_information.h"
#include "core/software_information.h"
#include "core/textfile.h"
#include "core/uutil.h"

#include <cmath>

namespace tvx {

namespace {

// Divides quantities held in u_curr or u_torq_change units before they are shown. The jog currents
// of /V 800 and 801 use u_curr_eff and go without it.
const double k_sqrt2 = std::sqrt(2.0);

QString T(int n) { return get_text(n); }
// For language texts that carry "&" marks, which would otherwise show up in the report.
QString Tn(int n) { return remove_char(QLatin1Char('&'), get_text(n)); }

QString pad_right(const QString& text, int width)
{
    // No upper limit as in the helper of the same name in plaintext.cpp; the widths here are
    // constants of this file, not template input.
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}
QString pad_left(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}
// At least one blank, then blanks until the length is reached.
QString pad_at_least_one(const QString& text, int width) { return pad_right(text + QLatin1Char(' '), width); }

}  // namespace

// ---------------------------------------------------------------- access helpers

std::int32_t TPlain_text::V(const char* name)
{
    // Looks the object up anew at each call, so the result follows the position set selected at
    // that moment. If the lookup fails, m_missing is set and the 0 returned only lets the
    // calculation finish: ip_find_var then replaces the whole text by "?".
    tCommObject o;
    o.name = QLatin1String(name);
    if (!commblock || !commblock->get_by_name(o)) {
        m_missing = true;
        return 0;
    }
    return o.value;
}

std::int32_t TPlain_text::I(const char* name)
{
    // Same lookup and same failure rule as V, but for intern_value. Rows with two figures print V
    // first and this one in brackets.
    tCommObject o;
    o.name = QLatin1String(name);
    if (!commblock || !commblock->get_by_name(o)) {
        m_missing = true;
        return 0;
    }
    return o.intern_value;
}

// A divisor: the shown value is the raw value divided by it.
double TPlain_text::F(int kind) const { return units().get_factor(kind); }
// Quantity 0 is used with positions, 1 with speeds and 2 with accelerations, here and in D.
QString TPlain_text::U(int quantity) const { return units().get_unit_string(quantity); }
int TPlain_text::D(int quantity) const { return units().get_unit_decimals(quantity); }
// Positions go through the conversion of the units object instead of a plain division by F.
double TPlain_text::P(std::int32_t raw) const { return units().calc_to_display(quantity_x, raw); }

void TPlain_text::pset(int set)
{
    if (!commblock) {
        m_missing = true;
        return;
    }
    // The set has to be selected before the pointer object is read and written back, and callers
    // read posi_bus0 objects only after this returns. Reading them first would give the values of
    // the set selected before.
    commblock->set_position_no(set);
    tCommObject o;
    o.name = QStringLiteral("posi_bus0_pointer");
    if (commblock->get_by_name(o))
        commblock->write_value(o);
    else
        m_missing = true;
}

QString TPlain_text::torque_suffix() const
{
    // Both suffixes are three characters long, so columns line up in either unit.
    return units().get_drehmoment_nm() ? QStringLiteral(" Nm") : QStringLiteral("  A");
}

double TPlain_text::ain_current_factor() const
{
    // A divisor for the "i_per_volt" objects. With F(u_curr) = 1000 it is 141.42, and a raw 1414
    // shows as 10.00.
    double f = F(u_curr) * k_sqrt2 / 10.0;
    // Dividing the divisor multiplies the result: a torque factor of 2 turns 141.42 into 70.71,
    // and the same raw 1414 shows as 20.00. With a factor of 0 the division is left out, as it
    // would make the divisor infinite.
    if (units().get_drehmoment_nm() && units().get_torque_factor() != 0.0)
        f /= units().get_torque_factor();
    return f;
}

// ---------------------------------------------------------------- the variables

int TPlain_text::ip_variable(const QString& line, QString& text)
{
    bool ok = false;
    // The number from the third character on; blanks around it are allowed.
    const qint64 n = line.mid(2).trimmed().toLongLong(&ok, 10);
    if (!ok) {
        error_msg(Format("invalid input format in (%s)", line));
        return 0;
    }
    if (!ip_find_var(n, text)) {
        error_msg(Format("Die Variable /V %d ist unbekannt!", n));
        return 0;
    }
    const std::uint32_t u = static_cast<std::uint32_t>(n);
    // Padding comes after the lookup, so a "?" fills its column too. Numbers below 200 get 41
    // characters, 200 to 499 get 20, and from 500 on the text keeps the width its own case gave
    // it.
    if (u < 200)
        text = pad_right(text, 41);
    else if (u < 500)
        text = pad_right(text, 20);
    return 1;
}

bool TPlain_text::ip_find_var(std::int64_t n, QString& text)
{
    text.clear();
    // Cleared for each variable, so that one absent object spoils only its own row.
    m_missing = false;
    bool known = false;
    // 500 to 515 are accepted and print nothing. This test must stay ahead of the range tests,
    // since drive_variable has no cases for these numbers and would report them as unknown.
    if (n >= 500 && n <= 515)
        known = true;
    else if (n < 500)
        known = identity_variable(n, text);
    else if (n < 630)
        known = drive_variable(n, text);
    else
        known = position_variable(n, text);
    // A row whose object the table lacks shows that it has no value.
    if (known && m_missing)
        text = QStringLiteral("?");
    return known;
}

QString TPlain_text::page_text()
{
    const TPrint_user_parameters& u = user();
    // The total depends on Posi, which is set when the template tests b_posi; without that test an
    // older value is used.
    const QString t =
        Format("%-5s %2u", T(tx::page_801), page_counter) + Format(" %3s %2u", T(tx::of_802), u.Posi ? 7u : 5u);
    // Each use counts one page on, whether through /V 121 or /V 721. /V 120 starts again at 1.
    ++page_counter;
    return t;
}

bool TPlain_text::identity_variable(std::int64_t n, QString& text)
{
    TPrint_user_parameters& u = user();
    // Without a drive identity (a bare global state) the identity texts are those of no drive.
    auto no_drive = []() -> const TServoInformation& {
        // Built once, on the first report without a drive, and kept, so the reference `s` below
        // stays valid.
        static const TServoInformation none{QStringLiteral(":/no-device-list")};
        return none;
    };
    const TServoInformation& s = m_g.servo_info ? *m_g.servo_info : no_drive();
    static const TSoftware_Information no_version;
    const TSoftware_Information& prog = m_g.prog_version ? *m_g.prog_version : no_version;
    const TSoftware_Information& fw = s.firmware();
    const TCommProc* proc = m_g.commproc;

    if (n >= 100 && n <= 105) {
        QString line = m_g.about_lines[static_cast<std::size_t>(n - 100)];
        line.replace(QStringLiteral("&&"), QStringLiteral("&"));
        text = pad_at_least_one(line, 55);
        return true;
    }
    // `part` is the offset within a block of four numbers: 320 to 323 ask for kind, serial,
    // revision and version of the first module, 324 to 327 for those of the second. A module that
    // is absent, or of kind none or unknown, gives "--" for each of them.
    auto tech = [&](const TTechModInformation* m, int part) {
        if (!m || m->get_kind() == TTechModInformation::kind_none || m->get_kind() == TTechModInformation::kind_unknown)
            return QStringLiteral("--");
        switch (part) {
        case 0: return m->get_kind_name();
        case 1: return m->get_serial_text();
        case 2: return Format("%d.%d", m->get_rev_hi(), m->get_rev_lo());
        default: return Format("%d.%d", m->get_vers_hi(), m->get_vers_lo());
        }
    };
    switch (n) {
    case 106: text = pad_at_least_one(u.date_stamp, 30); return true;
    case 107: text = u.auftrag; return true;
    case 108: text = u.comment1; return true;
    case 109: text = u.comment2; return true;
    case 110: text = u.motor_data; return true;
    case 120:
        // Has to run before the first page line, because page_text prints the counter before it
        // raises it.
        page_counter = 1;
        text = QStringLiteral(" ");
        return true;
    case 121: text = page_text(); return true;
    // 3 pages, 3 more with Posi and 1 more with Sync, so with both the total is 7.
    case 122: text = Format("%5s %2u", T(tx::of_802), 3u + (u.Posi ? 3u : 0u) + (u.Sync ? 1u : 0u)); return true;
    case 123: text = QStringLiteral("\f"); return true;
    case 210: text = s.get_device_name(); return true;
    case 211: text = fw.get_step_string(); return true;
    case 212: text = units().get_drehmoment_nm() ? QStringLiteral("Nm") : QStringLiteral("A"); return true;
    case 213:
    case 214:
    // 213, 214 and 215 give the decimals of quantities 0, 1 and 2.
    case 215: text = QString::number(D(static_cast<int>(n - 213))); return true;
    case 216: text = QString::number(s.get_serial_num()); return true;
    case 217: text = s.get_board_num_text(); return true;
    case 218: text = s.get_revision_text(); return true;
    case 222: text = prog.get_main_string(); return true;
    case 223: text = prog.get_custom_string(); return true;
    case 224: text = m_g.web_address; return true;
    case 225: text = m_g.email_address; return true;
    case 305: text = prog.get_step_string(); return true;
    case 306: text = Format("%d.%d", s.get_bootloader_hi(), s.get_bootloader_lo()); return true;
    case 307: text = QString::number(s.get_mem_size_a()) + QStringLiteral(" kB"); return true;
    case 308: text = QString::number(s.get_info_word_a()); return true;
    case 309: text = QString::number(s.get_mem_size_b()) + QStringLiteral(" kB"); return true;
    case 310: text = QString::number(s.get_info_word_b()); return true;
    case 311: text = fw.get_custom_string(); return true;
    case 312: text = fw.get_main_string(); return true;
    case 313:
        if (m_g.param_mode == TGlob::param_online)
            text = QStringLiteral("online");
        else if (m_g.param_mode == TGlob::param_offline)
            text = QStringLiteral("offline");
        else
            text = QStringLiteral("internal event 313 TPlain_text.ip_find_var");
        return true;
    case 314: {
        // The serial port is a device path here; none outside the serial modes.
        const QString port = proc ? proc->get_port() : QString();
        // Without a processor the port is empty and "-1" is printed, in line with the -1 that /V
        // 315 shows as baud rate.
        text = port.isEmpty() ? QStringLiteral("-1") : port;
        return true;
    }
    case 315: text = QString::number(proc ? proc->get_baudrate() : -1) + QStringLiteral(" Baud"); return true;
    case 316:
        // In the other modes the text stays empty. The leading CR starts a new line by itself,
        // since write_output splits at CR and needs no LF.
        if (m_g.param_mode == TGlob::param_offline)
            text = QStringLiteral("\r") + QString(9, QLatin1Char(' ')) + T(tx::offline_file_623) + QLatin1Char(' ') +
                   (proc ? proc->get_file_name() : QString());
        return true;
    case 320:
    case 321:
    case 322:
    case 323: text = tech(m_g.techmod_1.get(), static_cast<int>(n - 320)); return true;
    case 324:
    case 325:
    case 326:
    case 327: text = tech(m_g.techmod_2.get(), static_cast<int>(n - 324)); return true;
    case 328: text = QString::number(s.get_encoder_type()); return true;
    // A known variable with no text; ip_variable still pads it to 20 blanks.
    case 329: return true;
    case 330: {
        const std::uint32_t conf = static_cast<std::uint32_t>(V("enc_config"));
        // Bit 0x1000 decides whether the row appears at all, bit 0x100 which of the two texts it
        // shows. Without the first the text stays empty, which is not an error.
        if (conf & 0x1000u)
            text = pad_right(T(tx::type_1378), 41) + QStringLiteral(": ") +
                   ((conf & 0x100u) ? T(tx::multiturn_2006) : T(tx::singleturn_2005));
        return true;
    }
    case 331:
    case 332: {
        const std::uint32_t conf = static_cast<std::uint32_t>(V("enc_config"));
        const std::uint32_t lines = static_cast<std::uint32_t>(V("enc_hiperface_line_cnt"));
        // 331 prints a quarter of the count and 332 the whole count: 4096 gives 1024 and 4096. The
        // value is unsigned, and the wider cast keeps a large one from turning negative under %d.
        if (conf & 0x1000u)
            text = pad_right(T(n == 331 ? tx::number_of_increments_1592 : tx::number_of_increments_per_579), 41) +
                   QStringLiteral(": ") + Format("%-6d", static_cast<qint64>(n == 331 ? lines / 4u : lines));
        return true;
    }
    case 333: {
        // Bits 4 to 6 only, so the field runs from 0x00 to 0x70 in steps of 0x10.
        const std::uint32_t sensor = static_cast<std::uint32_t>(V("ioh_control")) & 0x70u;
        int number = 0;
        // With both flags set, 0x40, 0x50, 0x60 and 0x70 select texts 2166 to 2169: 0x60 gives
        // (0x20 >> 4) = 2, hence 2168. Otherwise only 0x40 has a text. Number 0 means no sensor
        // text, and the row stays empty.
        if (u.platform_1 && u.feature_7) {
            if (sensor >= 0x40u)
                number = 2166 + static_cast<int>((sensor - 0x40u) >> 4);
        } else if (sensor == 0x40u) {
            number = 2166;
        }
        if (number)
            text = pad_right(T(tx::analog_motor_temperature_sensor_617), 41) + QStringLiteral(": ") + T(number);
        return true;
    }
    case 339: {
        // Rounded down to three decimals before it is formatted with two.
        const double set = round_decimals_down(V("posc_ctrl_gain") / F(u_ampl), 3);
        const double act = round_decimals_down(I("posc_ctrl_gain") / F(u_ampl), 3);
        text = pad_left(Format("%0.2f", set), 4) + QStringLiteral("           ( ") + pad_left(Format("%3.2f", act), 5) +
               QStringLiteral(" )");
        return true;
    }
    default: return false;
    }
}

QString TPlain_text::setpoint_source(const char* object, bool first)
{
    // The object holds one 4-bit selector for each operating mode, so the same object can print a
    // different source after a mode change.
    const std::uint32_t field = get_nibble(static_cast<std::uint32_t>(V(object)), m_g.get_opmode());
    switch (field) {
    case 0: return T(tx::inactive_190);
    case 1: return T(tx::analog_input_0_532);
    case 2: return T(tx::analog_input_1_533);
    case 3: return QStringLiteral("RS232");
    case 4: return QStringLiteral("CAN");
    // `first` matters only for selector 5; /V 560 passes true, 561 to 563 pass false.
    case 5: return first ? Tn(162) : T(tx::position_controller_256);
    case 6: return QStringLiteral("FTD");
    case 7: return Tn(77);
    // Selectors 8 to 15 have no text and leave the field blank.
    default: return {};
    }
}

QString TPlain_text::din_text(int input)
{
    // All seven objects are read whatever the input is, so if one of them is not in the table,
    // each digital-input row shows "?".
    const std::uint32_t pins = static_cast<std::uint32_t>(V("ioh_pins_used"));
    const std::uint32_t can_options = static_cast<std::uint32_t>(V("can_options"));
    const std::uint32_t emu_ctrl = static_cast<std::uint32_t>(V("emu_ctrl"));
    const std::uint32_t dout = static_cast<std::uint32_t>(V("ioh_dout2_1_func"));
    const std::uint32_t din = static_cast<std::uint32_t>(V("ioh_din"));
    const std::uint32_t conf = static_cast<std::uint32_t>(V("stat_conf2_1"));
    const std::uint32_t can_active = static_cast<std::uint32_t>(V("can_comm_active"));
    const bool position_mode = m_g.get_opmode() == TGlob::opmode_position;
    // Course program, jog and teach, input flags A and B, as the digital-input window passes them.
    const int mode = m_g.calc_mode_code(position_mode, test_bit(conf, 6), test_bit(m_g.stat_conf2, 5), test_bit(din, 0),
                                        test_bit(din, 3));
    // Kept in the public member as a side effect, so it reflects the digital-input row made last.
    din_mode_code = static_cast<std::uint8_t>(mode);
    // All four conditions must hold: feature 3, position mode, input bit 3 and configuration bit
    // 6. The call below also wants at least one of the low four pin bits set.
    const bool extra = m_g.has_feature(3) && position_mode && test_bit(din, 3) &&
                       test_bit(m_g.stat_conf2, 6);
    QString text;
    m_g.get_din_text(input, pins, extra && (pins & 0xFu) != 0, test_bit(can_options, 1), position_mode, test_bit(conf, 6),
                     test_din_config(emu_ctrl, pins), can_active != 0, mode, dout, text);
    return text;
}

QString TPlain_text::analog_monitor_signal(const char* object)
{
    // The monitor object holds the address of another object. The loop finds its text by comparing
    // that address with the address of each listed signal; the first match wins.
    const std::uint32_t adr = static_cast<std::uint32_t>(V(object));
    struct Signal {
        const char* name;
        int text;
        const char* suffix;
        // Set for texts whose colon would be out of place in the middle of a row.
        bool no_colon;
    };
    static const Signal signals_table[] = {
        {"ssel_n_ref", 311, "", false},        {"ssel_n_act", 312, "", false},       {"pos_x_ref", 1448, "", false},
        {"psel_x_act", 1449, "", false},       {"currc_i_q_act", 314, "", false},    {"currc_i_q_ref", 315, "", false},
        {"currc_i_d_act", 1087, "", false},    {"currc_i_d_ref", 1088, "", false},   {"currc_i_u_act", 313, " U", false},
        {"currc_i_v_act", 313, " V", false},   {"eeval_enc_phi", 317, "", false},    {"posc_x_diff_lim_pos", 291, "", false},
        {"ioh_uzk_volt", 1131, "", true},      {"ioh_aout0_offset", 438, "", true},  {"ioh_aout1_offset", 438, "", true},
        {"ioh_aout0_ko_nr", 319, "", false},   {"ioh_aout1_ko_nr", 319, "", false},  {"commh_null", 1089, "", false},
    };
    TCommProc* proc = m_g.commproc;
    for (const Signal& s : signals_table) {
        tCommObject o;
        o.name = QLatin1String(s.name);
        // Asked directly rather than through V, because a listed signal that the table lacks is
        // simply no candidate and must not turn the row into "?".
        if (!commblock || !commblock->get_by_name(o))
            continue;
        // The address as the processor knows it; the same table, so no message for a miss.
        const std::uint32_t known = proc ? static_cast<std::uint32_t>(proc->get_KO_adr(o.name)) & 0xFFFFu : o.adr;
        if (known == adr) {
            QString t = T(s.text);
            if (s.no_colon)
                t = remove_char(QLatin1Char(':'), t);
            return t + QLatin1String(s.suffix);
        }
    }
    // Not an error: an address outside the list is shown as a freely chosen object, and /V 621 and
    // 624 print the address itself.
    return T(tx::freely_selectable_communication_319);
}

QString TPlain_text::analog_monitor_scale(const char* object, const char* scale)
{
    const std::uint32_t adr = static_cast<std::uint32_t>(V(object));
    tCommObject null_obj;
    null_obj.name = QStringLiteral("commh_null");
    // The address of commh_null means that nothing is monitored, so there is no scale to show.
    if (commblock && commblock->get_by_name(null_obj) && null_obj.adr == adr)
        return QStringLiteral("--");
    tCommObject monitored;
    monitored.adr = adr;
    // The monitored object is needed for its unit kind, because the scale is expressed in the unit
    // of the signal it applies to.
    if (!commblock || !commblock->get_by_adr(monitored, NORM)) {
        m_missing = true;
        return {};
    }
    const int u = monitored.st_u;
    // With kind 1, a factor of 1000 and a raw scale of 2828 this is 2.828; divided by the square
    // root of 2 it prints as 2.000 A.
    double s = V(scale) / F(u);
    if (u == u_curr)
        s /= k_sqrt2;
    QString suffix;
    int decimals = 0;
    // The kinds are those of unit_kind_of. Position, speed and acceleration take unit and decimals
    // from the display units, while the others have fixed ones.
    switch (u) {
    case 0: decimals = 2; break;
    case 1: suffix = QStringLiteral(" A"); decimals = 3; break;
    case 5: suffix = QStringLiteral(" %"); decimals = 2; break;
    case 6:
    case 7: suffix = QLatin1Char(' ') + U(0); decimals = D(0); break;
    case 9: suffix = QLatin1Char(' ') + U(1); decimals = D(1); break;
    case 12: suffix = QLatin1Char(' ') + U(2); decimals = D(2); break;
    case 13: suffix = QStringLiteral(" °C"); decimals = 1; break;
    case 14: suffix = QStringLiteral(" ms"); decimals = 3; break;
    case 15: suffix = QStringLiteral(" Nm/A"); decimals = 3; break;
    case 16: suffix = QStringLiteral(" V"); decimals = 2; break;
    case 18: suffix = QStringLiteral(" °"); decimals = 1; break;
    case 19: decimals = 6; break;
    case 20: suffix = QStringLiteral("Ohm"); decimals = 2; break;
    case 21: suffix = QStringLiteral(" mH"); decimals = 2; break;
    case 23:
    case 24: decimals = 0; break;
    // Kinds without a case raise a message and leave the field empty, so a new unit kind needs an
    // entry here.
    default: error_msg(QStringLiteral("TForm_AnOut.set_scale_string CASE ERROR t_unit")); return {};
    }
    return Format("%-6.*f ", decimals, s) + suffix;
}

bool TPlain_text::drive_variable(std::int64_t n, QString& text)
{
    const bool nm = units().get_drehmoment_nm();
    // Builds "tn =  2  *  ti = 125.0 µs" from a factor object and a time object. A raw time
    // divided by F(u_time) is in milliseconds, hence the 1000 for microseconds.
    auto cycle = [&](const char* fact_name, const char* fact_label, const char* time_label, const char* time_name) {
        return QLatin1String(fact_label) + Format("%3d", I(fact_name)) + QStringLiteral("  *  ") + QLatin1String(time_label) +
               Format(" %5.1f µs", I(time_name) * 1000.0 / F(u_time));
    };
    switch (n) {
    case 540: {
        // Bit 14 of two objects forms a four-way choice: both set means immediate stop, only the
        // warn bit controlled stop, only the prio bit a shown warning, and neither a warning that
        // is not shown.
        const bool w = test_bit(static_cast<std::uint32_t>(V("errh_warn_field_0")), 14);
        const bool p = test_bit(static_cast<std::uint32_t>(V("errh_prio_field_0")), 14);
        text = T(w && p ? tx::error_immediate_stop_of_2018
                 : w    ? tx::error_controlled_stop_2017
                 : p    ? tx::warning_show_warning_2016
                        : tx::warning_not_show_warning_2015);
        return true;
    }
    case 542: {
        const std::uint32_t e = static_cast<std::uint32_t>(V("ioh_sample_event"));
        // Bits 18 and 19 stand for 0 and 1; with both set the row prints "0 + 1", with neither
        // "--".
        const bool b18 = test_bit(e, 18), b19 = test_bit(e, 19);
        text = b18 && b19 ? QStringLiteral("0 + 1") : b18 ? QStringLiteral("0") : b19 ? QStringLiteral("1") : QStringLiteral("--");
        return true;
    }
    case 543: text = pad_right(U(2), 8); return true;
    case 544: text = pad_right(U(1), 5); return true;
    case 545: text = pad_right(U(0), 3); return true;
    case 548:
        switch (m_g.get_opmode()) {
        case TGlob::opmode_torque: text = T(tx::torque_control_1431); break;
        case TGlob::opmode_speed: text = T(tx::speed_control_254); break;
        case TGlob::opmode_position: text = T(tx::positioning_287); break;
        default: text = QStringLiteral("--"); break;
        }
        return true;
    case 550:
        // Padded on the left to 25 characters, so the row ends at a fixed column whatever the
        // number of digits.
        text = pad_left(QStringLiteral("ti =") + Format(" %3.1f µs", I("currc_cyc_time_currc") * 1000.0 / F(u_time)), 25);
        return true;
    case 551: text = cycle("currc_cyc_fact_spdc", "tn =", "ti =", "currc_cyc_time_spdc"); return true;
    case 552: text = cycle("currc_cyc_fact_posc", "tx =", "tn =", "currc_cyc_time_posc"); return true;
    case 553: text = cycle("currc_cyc_fact_ipo", "tp =", "tx =", "currc_cyc_time_ipo"); return true;
    case 554: text = Format("%0.5f", P(V("posc_x_dead_rng_pos"))) + U(0); return true;
    case 560: text = setpoint_source("currc_sel_i_switch", true); return true;
    case 561: text = setpoint_source("currc_sel_i_lim_switch", false); return true;
    case 562: text = setpoint_source("spdc_sel_n_switch", false); return true;
    case 563: text = setpoint_source("spdc_sel_h_n_switch", false); return true;
    case 576:
    case 577:
    case 578:
    case 579: {
        static const char* const names[] = {"ssel_i_acc_pos", "ssel_i_dec_pos", "ssel_i_acc_neg", "ssel_i_dec_neg"};
        // The names follow the case numbers, so 578 reads entry 2, ssel_i_acc_neg. New cases have
        // to keep this order.
        text = Format("%9.2f %s ", V(names[n - 576]) / F(u_torq_change) / k_sqrt2, "A/s");
        return true;
    }
    case 581:
    case 582:
    case 583:
    case 584:
    case 585:
    case 586:
    // The input number is n - 580, so 581 to 587 are inputs 1 to 7.
    case 587: text = din_text(static_cast<int>(n - 580)); return true;
    case 589:
    case 590: {
        const QString t = din_text(static_cast<int>(n - 580));
        // For inputs 9 and 10 only the part after the first "+" of the text is printed; a text
        // without a "+" means there is no second function, shown as "--".
        const qsizetype plus = t.indexOf(QLatin1Char('+'));
        text = plus < 0 ? QStringLiteral("  --") : QLatin1Char(' ') + t.mid(plus + 1);
        return true;
    }
    case 595:
    case 598: {
        const char* name = n == 595 ? "ssel_ain0_i_per_volt" : "ssel_ain1_i_per_volt";
        // Fetched once, so that both figures are converted alike and match the unit from
        // torque_suffix.
        const double f = ain_current_factor();
        text = Format("%-8s ( %s )", Format("%4.2f", V(name) / f) + torque_suffix(), Format("%4.2f", I(name) / f) + torque_suffix());
        return true;
    }
    case 596:
    case 599: {
        const char* name = n == 596 ? "ssel_ain0_n_per_volt" : "ssel_ain1_n_per_volt";
        // D(1) is passed for the "*" in the format and gives the decimals chosen for speeds.
        text = Format("%-10.*f", D(1), V(name) * 10.0 / F(u_speed)) + U(1) + QStringLiteral(" ( ") +
               Format("%6.*f", D(1), I(name) * 10.0 / F(u_speed)) + U(1) + QStringLiteral(" )");
        return true;
    }
    case 602: {
        const double f = ain_current_factor();
        text = pad_left(Format("%2.2f", V("ssel_ain2_i_per_volt") / f) + torque_suffix() + QStringLiteral("       ( ") +
                            Format("%4.2f", I("ssel_ain2_i_per_volt") / f) + torque_suffix() + QStringLiteral(" )"),
                        42);
        return true;
    }
    case 603:
        text = pad_left(Format("%2.0f", V("ssel_ain2_n_per_volt") * 10.0 / F(u_speed)) + U(1) + QStringLiteral("       ( ") +
                            Format("%0.0f", I("ssel_ain2_n_per_volt") * 10.0 / F(u_speed)) + U(1) + QStringLiteral(" )"),
                        42);
        return true;
    case 604: text = Format("%6.10f ", units().get_vorschub()) + U(0); return true;
    case 605:
    case 606: {
        // Works on a copy of the shared units object. Numerator and divisor come from one call,
        // and the case number then picks one of them.
        TPhys_Units_Neu copy = units();
        double num = 0, den = 0;
        copy.get_gearfactors(copy.get_pset(), num, den);
        text = Format("%0.0f ", n == 605 ? num : den);
        return true;
    }
    case 607:
    case 608:
    case 609:
    case 610:
    case 611:
    case 612: {
        // Two numbers per quantity: (n - 607) / 2 is the quantity, and the remainder picks
        // numerator or divisor. 610 gives quantity 1 with remainder 1, the divisor for speed.
        const rec_phys_units r = units().get_unit_rec(static_cast<int>((n - 607) / 2));
        text = Format("%d ", (n - 607) % 2 == 0 ? r.numerator : r.divisor);
        return true;
    }
    case 613:
    case 614:
    case 615: text = U(static_cast<int>(n - 613)); return true;
    case 616:
        // The stored limit is a current; in torque display it is converted first and the label
        // changes with it.
        text = nm ? Format("%-6.2f %s ", units().current_to_torque(units().get_input_max_i()), "Nm")
                  : Format("%-6.2f %s ", units().get_input_max_i(), "A ");
        return true;
    case 617:
        text = (nm ? Format("%7.2f", units().current_to_torque(units().get_input_max_ia()))
                   : Format("%-7.2f", units().get_input_max_ia())) +
               QLatin1Char(' ') + (nm ? QStringLiteral("Nm/s") : QStringLiteral("A/s "));
        return true;
    case 618: text = Format("%-8.*f ", D(1), units().get_input_max_n()) + QLatin1Char(' ') + U(1); return true;
    case 619: text = Format("%-8.*f ", D(2), units().get_input_max_a()) + QLatin1Char(' ') + U(2); return true;
    case 620: text = analog_monitor_signal("ioh_aout0_ko_nr"); return true;
    case 623: text = analog_monitor_signal("ioh_aout1_ko_nr"); return true;
    case 621: text = Format("%x (hex)", static_cast<std::uint32_t>(V("ioh_aout0_ko_nr"))); return true;
    case 624: text = Format("%x (hex)", static_cast<std::uint32_t>(V("ioh_aout1_ko_nr"))); return true;
    case 622: text = analog_monitor_scale("ioh_aout0_ko_nr", "ioh_aout0_scale"); return true;
    case 625: text = analog_monitor_scale("ioh_aout1_ko_nr", "ioh_aout1_scale"); return true;
    case 626: text = Format("%-6.2f V", V("ioh_aout0_offset") / F(u_volt)); return true;
    case 627: text = Format("%-6.2f V", V("ioh_aout1_offset") / F(u_volt)); return true;
    default: return false;
    }
}

QString TPlain_text::dout_function(std::uint32_t code) const
{
    switch (code) {
    case 0: return T(tx::off_114);
    case 1: return T(tx::output_stage_active_262);
    case 2: return T(tx::i2t_message_2011);
    case 3: return T(tx::warning_2007);
    case 4: return T(tx::following_error_291);
    case 5: return T(tx::remaining_distance_message_2008);
    case 6: return T(tx::target_reached_264);
    case 7: return T(tx::homing_mode_complete_2009);
    case 12: return T(tx::on_113);
    // An unlisted code is shown in hex, padded to four digits' width: 0x1f prints as "0x1f" and
    // two blanks.
    default: return Format("0x%-4x", code);
    }
}

QString TPlain_text::homing_text(int variable)
{
    // The method number alone decides all three rows. Method 17, for example, gives text 24 for /V
    // 650, text 24 for 651 and text 381 for 652.
    const std::int32_t m = V("seqc_homing_method");
    auto in = [m](std::initializer_list<int> list) { return std::find(list.begin(), list.end(), m) != list.end(); };
    int number = 0;
    // For a result that is not a language text; method 35 sets it for /V 652, where it prints
    // "--".
    QString fixed;
    switch (variable) {
    case 650:
        if (in({1, 2, 17, 18}))
            number = 24;
        else if (in({7, 11, 23, 27}))
            number = 25;
        else if (in({33, 34}))
            number = 26;
        else if (m == 35)
            number = 27;
        else if (in({-18, -17, -2, -1}))
            number = 23;
        break;
    case 651:
        if (in({1, 2, 7, 11, 33, 34}))
            number = 26;
        else if (in({17, 18}))
            number = 24;
        else if (in({23, 27}))
            number = 25;
        else if (m == 35)
            number = 31;
        else if (in({-18, -17}))
            number = 23;
        break;
    default:
        if (in({-18, -2, 2, 7, 18, 23, 34}))
            number = 380;
        else if (in({-17, -1, 1, 11, 17, 27, 33}))
            number = 381;
        else if (m == 35)
            fixed = QStringLiteral("--");
        break;
    }
    if (number)
        return T(number);
    // Both results must be unset before the message is raised, or method 35 would be reported as
    // an error for /V 652.
    if (!fixed.isEmpty())
        return fixed;
    // The number in the message is 4, 5 or 6 for /V 650, 651 or 652.
    error_msg(Format("internal event %d in TPlain_text.set_method", variable - 646));
    return {};
}

QString TPlain_text::position_row()
{
    TPrint_user_parameters& u = user();
    // A two-column template steps past the last set when their number is odd: with sets 0 to 2 the
    // second column is asked for set 3, which stays blank.
    if (u.l_posend < u.loop_pos)
        return {};
    // Reads the set selected in the object table, not loop_pos, so the template needs a /V 674
    // before this row.
    const double x = P(V("posi_bus0_x_end_h"));
    const int k = commblock ? commblock->get_position_no() : 0;
    QString t;
    // Each group of 16 sets begins on a new line, indented by 9.
    if (k % 16 == 0)
        t = QStringLiteral("\r\n") + QString(9, QLatin1Char(' '));
    // The parts take 9 + 3 + 2 and 10 + 1 characters, 25 together, followed by a blank and the
    // unit. The blank cell below uses the same 25, so both have to change together.
    t += Format("%9s%3d: ", T(tx::position_1846), k) + Format("%10.*f ", D(0), x) + QLatin1Char(' ') + U(0);
    if (u.l_posstart == u.loop_pos && (u.l_posstart & 1u) && !align_done) {
        // An odd first set stands in the right column: the left one stays blank and the loop
        // comes to this set once more.
        align_done = true;
        // With sets 3 to 6 the position drops to 2 and the next /V 670 or /LOOPEND raises it to 3
        // again. align_done keeps that second visit from stepping back once more. The first set is
        // odd and therefore at least 1, so this cannot go below 0.
        --u.loop_pos;
        t = (t.startsWith(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") + QString(9, QLatin1Char(' ')) : QString()) +
            QString(25, QLatin1Char(' ')) + QString((QLatin1Char(' ') + U(0)).size(), QLatin1Char(' '));
    }
    return t;
}

bool TPlain_text::position_variable(std::int64_t n, QString& text)
{
    TPrint_user_parameters& u = user();
    // For single positions: the decimals and the unit both belong to quantity 0, and the value
    // must already be converted by P.
    auto pf = [&](double value) { return Format("%-6.*f ", D(0), value) + QLatin1Char(' ') + U(0); };
    auto speed = [&](const char* name) { return Format("%14.*f", D(1), V(name) / F(u_speed)) + U(1); };
    auto accel_time = [&](const char* accel) {
        const std::int32_t a = I(accel);
        // A zero acceleration would divide by zero, so the time is shown as unknown.
        if (a == 0)
            return QStringLiteral("?");
        // Speed over acceleration, in milliseconds: 1000 at 2000 per second gives 500.0 ms.
        return Format("%14.1f ms", (I("posi_bus0_v_max") / F(u_speed)) / (a / F(u_accel)) * 1000.0);
    };
    switch (n) {
    // One object holds two function codes, bits 8 to 15 for this row and bits 0 to 7 for the next.
    // 0x0C01 gives code 12 here and code 1 for /V 631.
    case 630: text = dout_function((static_cast<std::uint32_t>(V("ioh_dout2_1_func")) >> 8) & 0xFFu); return true;
    case 631: text = dout_function(static_cast<std::uint32_t>(V("ioh_dout2_1_func")) & 0xFFu); return true;
    case 645: text = pf(P(V("posc_x_target_win_pos"))); return true;
    case 647: text = pf(P(V("posc_x_diff_lim_pos"))); return true;
    case 649: text = QString::number(V("seqc_homing_method")); return true;
    case 650:
    case 651:
    case 652: text = homing_text(static_cast<int>(n)); return true;
    // The travel between the limits: 100 and -50 give 150.
    case 653: text = pf(P(V("ipo_sw_lim_pos")) - P(V("ipo_sw_lim_neg"))); return true;
    case 654: text = pf(P(V("psel_home_offs"))); return true;
    case 656:
    case 659:
    case 662:
        // Three rows per set: 656, 659 and 662 select sets 65, 66 and 67, as do the two case
        // groups that follow. The set must be selected before V is called, or the row shows the
        // set used before.
        pset(65 + static_cast<int>(n - 656) / 3);
        text = Format("%-26s %15s %-8.*f", T(tx::speed_568), ":", D(1), V("posi_bus0_v_max") / F(u_speed)) + U(1);
        return true;
    case 657:
    case 660:
    case 663:
        pset(65 + static_cast<int>(n - 657) / 3);
        text = Format("%-26s %15s %-8.*f", T(tx::acceleration_1080), ":", D(2), V("posi_bus0_a_acc") / F(u_accel)) +
               U(2) + Format(" ( %-8.*f", D(2), I("posi_bus0_a_acc") / F(u_accel)) + U(2) + QStringLiteral(" )");
        return true;
    case 658:
    case 661:
    case 664: {
        pset(65 + static_cast<int>(n - 658) / 3);
        const std::int32_t a = I("posi_bus0_a_acc");
        // Same rule as in accel_time: no time without an acceleration.
        if (a == 0)
            text = QStringLiteral("?");
        else
            text = Format("%-26s %15s %-8.1f ms", T(tx::time_2194), ":",
                          (I("posi_bus0_v_max") / F(u_speed)) / (a / F(u_accel)) * 1000.0);
        return true;
    }
    // Steps to the next set without printing, which lets one pass of the loop cover two sets.
    // /LOOPEND then adds its own step.
    case 670: ++u.loop_pos; return true;
    case 671: text = Format("%10.*f ", D(0), P(V("ipo_sw_lim_neg"))) + U(0); return true;
    case 672: text = Format("%10.*f ", D(0), P(V("ipo_sw_lim_pos"))) + U(0); return true;
    case 673:
        text = Format("%s %d", "Aktuelle Position: ", u.loop_pos) + Format("%s %d", "Start Position: ", u.l_posstart) +
               QString(9, QLatin1Char(' ')) + Format("%s %d", "End Position  : ", u.l_posend);
        return true;
    case 674:
        // Makes the rows that follow read the set at loop_pos. Changing loop_pos alone, as /V 670
        // does, leaves the old set selected until this runs again.
        if (!commblock)
            m_missing = true;
        else
            commblock->set_position_no(u.loop_pos);
        return true;
    case 675:
        // Blank once the position has passed the last set, the same limit that position_row
        // applies.
        if (u.l_posend >= u.loop_pos)
            text = Format("         %s %d  ", "Aktuelle Position: ", u.loop_pos) + Format("%s %d  ", "Start Position: ", u.l_posstart) +
                   QString(9, QLatin1Char(' ')) + Format("%s %d", "End Position  : ", u.l_posend);
        return true;
    case 676: text = position_row(); return true;
    case 677: text = speed("posi_bus0_v_max"); return true;
    case 678: text = speed("posi_bus0_v_end"); return true;
    case 679:
        text = QStringLiteral("\r\n") + QString(9, QLatin1Char(' ')) + Format("%14d      A/(U/min)", V("posi_bus0_i_cfact"));
        return true;
    case 680: text = Format("%-10.*f", D(0), V("posi_bus0_x_trig") / F(u_pos)) + U(0); return true;
    case 681: text = Format("%14.*f", D(2), I("posi_bus0_a_acc") / F(u_accel)) + U(2); return true;
    case 683: text = Format("%14.*f", D(2), I("posi_bus0_a_dec") / F(u_accel)) + U(2); return true;
    case 682: text = accel_time("posi_bus0_a_acc"); return true;
    case 684: text = accel_time("posi_bus0_a_dec"); return true;
    case 685:
        // Taken as unsigned, so a large delay does not turn negative. Raw over F(u_time) is in
        // milliseconds, and the further 1000 makes it seconds.
        text = Format("%-10.3f s", round_decimals_down(static_cast<std::uint32_t>(V("posi_bus0_start_delay")) / (F(u_time) * 1000.0), 3));
        return true;
    case 686: {
        const std::uint32_t c = static_cast<std::uint32_t>(V("posi_bus0_ctrl"));
        static const char* const kind[] = {"ABSOL  ,", "REL    ,", "RELDEST,", ""};
        static const char* const end[] = {" IGNOST, ", " SKIP  , ", " ENDPOS, ", ""};
        // Bits 6 and 7 pick the kind, bits 0 and 1 the end behaviour, and the value 3 has an empty
        // text in both lists. 0x441 gives kind 1, end 1, 0x400 set and 0x800 clear: REL, SKIP,
        // SYNC, STOP=0.
        text = QLatin1String(kind[(c >> 6) & 3u]) + QLatin1String(end[c & 3u]) +
               ((c & 0x400u) ? QStringLiteral("SYNC  , ") : QStringLiteral("SYNCNO, ")) +
               ((c & 0x800u) ? QStringLiteral("STOP<>0") : QStringLiteral("STOP=0"));
        return true;
    }
    case 687: {
        const std::uint32_t s = static_cast<std::uint32_t>(V("posi_bus0_successor"));
        // The low half is NEXT1 and the high half NEXT2: 0x00050003 prints 3 and 5.
        text = QStringLiteral("\r\n") + QString(22, QLatin1Char(' ')) +
               Format("NEXT1 = %3d     NEXT2 = %3d, ", s & 0xFFFFu, s >> 16);
        return true;
    }
    case 688:
        // Bits 2 to 4, compared in place without a shift. The values 4, 8 and 12 have no name and
        // leave the column empty.
        switch (static_cast<std::uint32_t>(V("posi_bus0_ctrl")) & 0x1Cu) {
        case 0: text = QStringLiteral("ENDP  "); break;
        case 16: text = QStringLiteral("IGNO  "); break;
        case 20: text = QStringLiteral("IMMD  "); break;
        case 24: text = QStringLiteral("STEP  "); break;
        case 28: text = QStringLiteral("NEXT1 "); break;
        default: break;
        }
        return true;
    case 689: text = (static_cast<std::uint32_t>(V("posi_bus0_ctrl")) & 0x20u) ? QStringLiteral("IGNO") : QStringLiteral("EVAL"); return true;
    case 690: {
        QByteArray name;
        // Two objects of four bytes each hold up to eight characters, highest byte first:
        // 0x41424300 yields "ABC". Zero bytes are left out rather than ending the name.
        for (const char* object : {"mmc_filename0", "mmc_filename1"}) {
            const std::uint32_t w = static_cast<std::uint32_t>(V(object));
            for (int shift = 24; shift >= 0; shift -= 8)
                if (const char c = static_cast<char>((w >> shift) & 0xFFu))  // an unused byte is no character
                    name.append(c);
        }
        text = decode_cp1252(name) + QStringLiteral(".DCO");
        return true;
    }
    case 701:
    case 702:
    case 703:
    case 704:
        if (!commblock)
            m_missing = true;
        else
            commblock->set_position_no((n - 701) * 16);
        // Selects the first set of a group of 16: 0, 16, 32 or 48.
        return true;
    case 721: text = page_text(); return true;
    case 800:
    case 801:
        // The suffix follows the torque setting, while the value is divided by F(u_curr_eff)
        // alone.
        text = Format("%-8s", Format("%4.2f", V(n == 800 ? "currc_i_ref_jog1" : "currc_i_ref_jog2") / F(u_curr_eff))) + torque_suffix();
        return true;
    default: return false;
    }
}

}  // namespace tvx
