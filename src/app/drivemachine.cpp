#include "app/drivemachine.h"

#include "app/borderinfo.h"
#include "app/connectionservices.h"
#include "app/e2elog.h"
#include "app/errorreport.h"
#include "app/filetransfercalls.h"
#include "app/firstdlg.h"
#include "app/testbed.h"
#include "comm/borders.h"
#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "connection/connection.h"
#include "ui/passdlg.h"
#include "ui/tasklist.h"
#include "zuba/invalid_opmode_zuba.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {

const QString k_application = QStringLiteral("APPLICATION");
const QString k_error = QStringLiteral("ERROR!");

// The five objects of each display-unit group, in the order read and written.
const char* const k_unit_objects[3][5] = {
    {"rs232_unit_x_var_i", "rs232_unit_x_conv_i", "rs232_unit_x_numerator", "rs232_unit_x_divisor",
     "rs232_unit_x_decimals"},
    {"rs232_unit_n_var_i", "rs232_unit_n_conv_i", "rs232_unit_n_numerator", "rs232_unit_n_divisor",
     "rs232_unit_n_decimals"},
    {"rs232_unit_a_var_i", "rs232_unit_a_conv_i", "rs232_unit_a_numerator", "rs232_unit_a_divisor",
     "rs232_unit_a_decimals"},
};

std::int32_t& unit_field(rec_phys_units& r, int item)
{
    switch (item) {
    case 0: return r.unit.dim_index;
    case 1: return r.unit.notation_index;
    case 2: return r.numerator;
    case 3: return r.divisor;
    default: return r.decimals;
    }
}

std::int32_t clamp_int32(long double v)
{
    constexpr long double lo = -2147483648.0L;
    constexpr long double hi = 2147483647.0L;
    return static_cast<std::int32_t>(std::llround(std::clamp(v, lo, hi)));
}

}  // namespace

TDriveMachine::TDriveMachine(TTestbed& main, TTestbedForm& form) : m_main(main), m_form(form)
{
    next_poll_time = get_tick_count();
}

// ---------------------------------------------------------------- request helpers

bool TDriveMachine::read(const char* name)
{
    return glob()->commproc->read_c_obj(m_form.handle(), m_form.what_ctr, QLatin1String(name));
}

bool TDriveMachine::read_lw(std::uint32_t& value)
{
    if (!glob()->commproc->read_c_obj_lw_ok(m_form.what_ctr, value))
        return false;
    return answered();
}

bool TDriveMachine::read_li(std::int32_t& value)
{
    if (!glob()->commproc->read_c_obj_li_ok(m_form.what_ctr, value))
        return false;
    return answered();
}

bool TDriveMachine::answered()
{
    TCommProc& p = *glob()->commproc;
    const AnswerKind kind = p.last_answer_kind();
    if (kind != AnswerKind::drive_error || m_form.get_state() != prog_read_basic)
        return true;
    // The drive refused a read of the identification: its 0 is no identity. The
    // identification has failed; the recovery takes over.
    const QString name = p.last_object_name();
    const QString text = get_text(tx::error_when_reading_communication_1720) + QStringLiteral("\r") + name + QStringLiteral("\r") +
                         Tcomm_error::get_return_code_text(p.last_return_code());
    e2e_event(QStringLiteral("identification failed: ") + name);
    error_msg(text);
    glob()->servo_info->set_basic_read(false);
    m_form.what_ctr = 99;
    p.set_com_error();
    return false;
}

bool TDriveMachine::send(const QString& text, std::uint8_t tclass)
{
    return glob()->commproc->send_command(m_form.handle(), m_form.what_ctr, text, TimeoutClass(tclass));
}

// Looks the object up and starts the existence test of its address. An object the table does
// not know cannot exist in the drive either: the answer step is skipped with "absent".
bool TDriveMachine::test_exists(const char* name, std::int32_t& w, std::int32_t absent_step)
{
    TCommProc& p = *glob()->commproc;
    tCommObject obj;
    obj.name = QLatin1String(name);
    if (!p.commblock() || !p.commblock()->get_by_name(obj)) {
        work_word = 0;
        w = absent_step;
        return false;
    }
    return p.test_c_obj_adr(m_form.handle(), w, static_cast<std::uint16_t>(obj.adr));
}

bool TDriveMachine::exists_answer(std::uint32_t& result)
{
    return glob()->commproc->test_c_obj_adr_ok(m_form.what_ctr, result);
}

void TDriveMachine::exclusive(bool on)
{
    TTaskList& tl = *glob()->tasklist;
    if (on) {
        m_holding_exclusive = true;
        tl.preserve_set(m_form.objectName(), true, true);
    } else {
        m_holding_exclusive = false;
        tl.preserve_set(QString(), false, true);
    }
}

void TDriveMachine::forget_drive_requests(const QString& why)
{
    QStringList dropped;
    if (m_main.req_reset)
        dropped << QStringLiteral("RESET!");
    if (m_main.req_default_params)
        dropped << QStringLiteral("INIT!");
    m_main.req_reset = 0;
    m_main.req_default_params = 0;
    m_reset_ran = m_default_ran = false;
    if (dropped.isEmpty())
        return;
    const QString line = QStringLiteral("confirmed %1 dropped: %2").arg(dropped.join(QStringLiteral(", ")), why);
    if (TGlob* g = glob(); g && g->commproc)
        g->commproc->debug_out(line);
    e2e_event(line);
}

void TDriveMachine::report_save_failed(const QString& why)
{
    e2e_event(QStringLiteral("save failed: ") + why);
    error_box(own_text(own::parameters_not_saved).arg(why));
}

void TDriveMachine::abandon_action()
{
    m_main.end_busy();
    const bool save_cut = m_save_prepared || m_save_running;
    m_save_prepared = false;
    if (m_save_running) {
        m_save_running = false;
        save_confirmed = false;
        report_save_failed(own_text(own::no_answer_from_the_drive));
    }
    // A save the exit waits for was cut short (sent or not): the exit asks again.
    if (save_cut)
        m_main.drive_save_ended(false);
    if (m_holding_exclusive) {
        // The reset that cut the action short resets every window already.
        m_holding_exclusive = false;
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->preserve_set(QString(), false, false);
    }
    if (m_borders_walk_active) {
        m_borders_walk_active = false;
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->close_task(QStringLiteral("border_info"));
    }
}

// ---------------------------------------------------------------- public operations

int TDriveMachine::check_boot_answer(bool arrived, const QString& answer) const
{
    if (glob()->conn_phase == 3)
        return -1;
    if (!arrived)
        return 0;
    return answer == k_application ? 1 : -1;
}

TShiftedLimits TDriveMachine::shift_input_limits(std::int32_t range_min, std::int32_t range_max, std::int32_t home_offs,
                                                 std::int32_t home_offs_base, std::int32_t sw_lim_neg,
                                                 std::int32_t sw_lim_pos)
{
    const long double d = static_cast<long double>(home_offs) - static_cast<long double>(home_offs_base);
    long double neg = static_cast<long double>(sw_lim_neg) - d;
    long double pos = static_cast<long double>(sw_lim_pos) - d;
    constexpr long double lo_limit = -2147483648.0L;
    constexpr long double hi_limit = 2147483647.0L;
    const long double lo =
        std::clamp(static_cast<long double>(range_min) - static_cast<long double>(home_offs), lo_limit, hi_limit);
    const long double hi =
        std::clamp(static_cast<long double>(range_max) - static_cast<long double>(home_offs), lo_limit, hi_limit);
    if (neg < lo)
        neg = lo;
    if (neg > hi)
        neg = hi;
    if (pos < lo)
        pos = lo;
    if (pos > hi)
        pos = hi;
    TShiftedLimits r;
    r.range_min = clamp_int32(lo);
    r.range_max = clamp_int32(hi);
    r.sw_lim_neg = clamp_int32(neg);
    r.sw_lim_pos = clamp_int32(pos);
    return r;
}

std::uint8_t TDriveMachine::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    if (m_form.get_state() == prog_read_basic)
        read_basic();
    else
        update_state();
    return 0;
}

// ---------------------------------------------------------------- first-read state

void TDriveMachine::read_basic()
{
    std::int32_t& w = m_form.what_ctr;
    if (connection_step(w))
        return;
    if (identification_step(w))
        return;
    if (operator_step(w))
        return;
    m_form.badstate();
}

bool TDriveMachine::connection_step(std::int32_t& w)
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    QString answer;
    switch (w) {
    case 0: {
        p.set_checksum(false);
        const std::uint8_t mode = p.get_com_mode();
        // No serial link, or a search that closed it: whatever drive answers next is not
        // known to be the one a waiting reset or default set was confirmed for.
        if (mode != cm_serial || (g.conn_phase != 0 && g.conn_phase != 2))
            forget_drive_requests(QStringLiteral("connection closed"));
        if (mode == cm_no_connection || mode == cm_terminal) {
            set_application_busy_cursor(false);
            return true;
        }
        if (mode == cm_offline) {
            set_application_busy_cursor(false);
            w = 10;
            return true;
        }
        switch (g.conn_phase) {
        case 0:
        case 2: w = 100; break;
        case 1: w = 150; break;
        case 3:
        case 4: w = 99; break;
        case 5:
            // An answer of a drive without firmware while errors were inhibited (after "INIT!"
            // or "RESET!"): the error handling resolves it once, as it does otherwise; the
            // phase it leaves decides the next pass.
            if (!m_phase5_reported) {
                m_phase5_reported = true;
                if (connection_services().process_error)
                    connection_services().process_error(false);
            }
            if (g.conn_phase == 5)
                set_conn_phase(0);
            break;
        default:
            error_msg(QStringLiteral("FATAL error 1 TTestbed.ser_update"));
            w = 99;
            break;
        }
        return true;
    }
    case 1:
        // Only "APPLICATION" answers this query: a stale or corrupted line is a bad answer
        // (resend, error budget, recovery), never a reason to stop here.
        if (p.send_command(m_form.handle(), w, QStringLiteral("BOOT?"), TimeoutClass(0), k_application))
            set_application_busy_cursor(false);
        return true;
    case 2:
        if (p.send_command_ok(w, answer)) {
            g.command_answer = answer;
            if (p.get_com_mode() == cm_serial) {
                set_com_port_path(g, p.get_port());
                g.save_com_settings();
                m_main.show_online_state();
            }
            m_phase5_reported = false;
            if (answer == k_application) {
                e2e_event(QStringLiteral("drive found at %1 baud").arg(p.get_baudrate()));
                w = 10;
            } else {
                w = 99;
            }
        }
        return true;
    case 99:
        return true;
    case 100:
        work_word = 2;
        if (m_main.reopen_comport(g.get_baudrate_pref()))
            w = 101;
        return true;
    case 101:
        set_conn_phase(2);
        send(QStringLiteral("BOOT?"), 0);
        return true;
    case 102:
    case 107:
    case 114: {
        const bool arrived = p.send_command_ok(w, answer);
        if (arrived) {
            --w;  // the step decides below
            g.command_answer = answer;
        }
        const int v = check_boot_answer(arrived, answer);
        if (v == 0)
            return true;
        if (w == 102) {
            if (v == 1) {
                set_conn_phase(0);
                w = 1;
            } else if (arrived && answer == k_error && work_word > 0) {
                --work_word;
                w = 101;
            } else {
                w = 105;
            }
        } else if (w == 107) {
            if (v == 1) {
                set_conn_phase(0);
                w = g.get_baudrate_pref() == 9600 ? 1 : 110;
            } else if (arrived && answer == k_error && work_word > 0) {
                --work_word;
                w = 106;
            } else {
                if (arrived && match_hex_pattern(answer, QStringLiteral("^^^^:ERROR!")))
                    error_msg(get_text(tx::pc_communicates_with_unkown_1639));
                if (g.conn_phase == 5) {
                    set_conn_phase(0);
                    w = 99;
                } else {
                    set_conn_phase(0);
                    w = 99;  // the error handling's strategy resets this window
                    if (connection_services().process_error)
                        connection_services().process_error(false);
                }
            }
        } else {  // 114
            if (v == 1) {
                set_conn_phase(0);
                w = 1;
            } else {
                error_msg(Format(get_text(tx::communication_cannot_be_1663), 9600));
                error_msg(get_text(tx::switch_controller_off_and_1201));
                g.set_baudrate_pref(9600);
                g.save_com_settings();
                p.reset();
                set_conn_phase(0);
                w = 115;
            }
        }
        return true;
    }
    case 105:
        work_word = 2;
        if (m_main.reopen_comport(9600))
            w = 106;
        return true;
    case 106:
    case 113:
        set_conn_phase(2);
        send(QStringLiteral("BOOT?"), 0);
        return true;
    case 110:
    case 165:
        send(QStringLiteral("BAUD") + QString::number(g.get_baudrate_pref()), 0);
        return true;
    case 111:
        if (p.send_command_ok(w, answer))
            g.command_answer = answer;
        return true;
    case 112:
        if (m_main.reopen_comport(g.get_baudrate_pref()))
            w = 113;
        return true;
    case 115:
        p.start_delay(3000);
        w = 116;
        return true;
    case 116:
        if (p.start_delay_ok(w)) {
            m_main.win_reset();
            if (connection_services().reopen_com)
                connection_services().reopen_com();
            m_form.set_state(prog_read_basic, w);
        }
        return true;
    case 150:
        if (send(QStringLiteral("BOOT?"), 0))
            set_application_busy_cursor(false);
        return true;
    case 151: {
        if (!p.send_command_ok(w, answer))
            return true;
        g.command_answer = answer;
        if (p.get_com_mode() == cm_serial) {
            set_com_port_path(g, p.get_port());
            set_conn_phase(4);
            g.save_com_port();
        }
        if (answer != k_application && answer != k_error) {
            w = 99;
            return true;
        }
        const std::int32_t c = p.get_baudrate();
        const std::int32_t pref = g.get_baudrate_pref();
        e2e_event(QStringLiteral("search found the drive at %1 baud").arg(c));
        if (c == 9600 && pref == 9600) {
            w = 159;
        } else if (c == 9600) {
            w = 158;
        } else if (pref == c) {
            w = 159;
        } else if (msg_dlg(Format(get_text(tx::communication_could_be_1637), c, pref), mt_confirmation,
                           mb_yes | mb_no) == mr_yes) {
            set_conn_phase(1);
            w = 165;
        } else {
            error_msg(Format(get_text(tx::preferred_communication_speed_1638), c));
            g.set_baudrate_pref(c);
            g.save_com_settings();
            w = 159;
        }
        return true;
    }
    case 158:
    case 167:
        if (g.conn_phase == 0)
            w = 1;
        return true;
    case 159:
        if (g.conn_phase == 0)
            w = 100;
        return true;
    case 166:
        if (p.send_command_ok(w, answer)) {
            g.command_answer = answer;
            m_main.reopen_comport(g.get_baudrate_pref());
            set_conn_phase(4);
            g.save_com_port();
        }
        return true;
    default:
        return false;
    }
}

void TDriveMachine::apply_border_walk()
{
    TGlob& g = *glob();
    TCommblock* block = g.commproc->commblock();
    if (!block || !block->get_first_borderobj(border_obj))
        return;
    do {
        if (g.borders->get_border(border_obj)) {
            block->write_border(border_obj, false);
            block->write_border(border_obj, true);
        }
    } while (block->get_next_borderobj(border_obj));
}

bool TDriveMachine::identification_step(std::int32_t& w)
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    TServoInformation& servo = *g.servo_info;
    TSoftware_Information& fw = servo.firmware();
    std::uint32_t v = 0;
    std::int32_t vi = 0;

    // Display units: three groups of five signed reads, then the check.
    if (w >= 764 && w <= 793) {
        const int q = (w - 764) / 10;
        const int item = ((w - 764) % 10) / 2;
        if ((w - 764) % 2 == 0) {
            read(k_unit_objects[q][item]);
        } else if (read_li(vi)) {
            unit_field(drive_units, item) = vi;
            if (item == 4)
                units_group_done(q);
            if (w == 794)
                w = g.phys_units_neu->check_factors() ? 840 : 800;
        }
        return true;
    }
    // Inconsistent units: the standard units are written back, group by group.
    if (w >= 800 && w <= 829) {
        const int q = (w - 800) / 10;
        const int item = ((w - 800) % 10) / 2;
        if ((w - 800) % 2 == 0) {
            if (item == 0)
                drive_units = g.phys_units_neu->get_unit_rec(q);
            p.write_c_obj_li(m_form.handle(), w, QLatin1String(k_unit_objects[q][item]), unit_field(drive_units, item));
        } else if (p.answer_ok(w) && w == 830) {
            w = 840;
        }
        return true;
    }

    switch (w) {
    case 10:
        if (m_ident_out_of_step_repeats == 0)
            m_ident_out_of_step = p.out_of_step_count();
        // The identity is marked unread when the link failed or another drive was found.
        if (!servo.get_basic_read())
            forget_drive_requests(QStringLiteral("connection lost"));
        if (g.get_exp_messaging() && !servo.get_basic_read())
            error_msg(QStringLiteral("Grundparameter lesen!"));
        w = servo.get_basic_read() ? 11 : 400;
        return true;
    case 11:
        if (g.get_exp_messaging() && m_main.reidentify)
            error_msg(QStringLiteral("Grundparameter lesen!"));
        w = m_main.reidentify ? 400 : 12;
        return true;
    case 12:
        read("srvc_device_serial_num");
        return true;
    case 13:
        if (read_lw(v)) {
            const bool same = servo.same_serial_num(v);
            if (g.get_exp_messaging())
                error_msg(same ? QStringLiteral("keine Grundparameter lesen (2)!") : QStringLiteral("Grundparameter lesen (2)!"));
            if (same) {
                w = 750;
            } else {
                servo.set_basic_read(false);
                forget_drive_requests(QStringLiteral("another drive"));
                w = 400;
            }
        }
        return true;

    // Support word
    case 400:
        test_exists("srvc_support_object", w, 402);
        return true;
    case 401:
        if (exists_answer(v))
            work_word = v;
        return true;
    case 402:
        if (work_word == 0) {
            g.device_support->set_support_word(0, 0);
            w = 25;
        } else {
            w = 403;
        }
        return true;
    case 403:
        read("srvc_support_object");
        return true;
    case 404:
        if (read_lw(v)) {
            g.device_support->set_support_word(0, v);
            w = 25;
        }
        return true;

    // Device data
    case 25:
        read("srvc_device_serial_num");
        return true;
    case 26:
        if (read_lw(v))
            servo.set_serial_num(v);
        return true;
    case 27:
        read("srvc_device_type");
        return true;
    case 28:
        if (read_lw(v)) {
            servo.set_device_type(v);
            g.device_support->set_device_type(v);
            m_main.set_edition_menus();
        }
        return true;
    case 29:
        read("srvc_encoder_type");
        return true;
    case 30:
        if (read_lw(v)) {
            servo.set_encoder_type(v);
            w = 180;
        }
        return true;
    case 180:
        read("srvc_soft_main");
        return true;
    case 181:
        if (read_lw(v))
            fw.set_main(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
        return true;
    case 182:
        test_exists("srvc_soft_prod_step", w, 184);
        return true;
    case 183:
        if (exists_answer(v))
            work_word = v;
        return true;
    case 184:
        if (work_word == 0) {
            fw.set_step(0, 0);
            fw.set_custom(TSoftware_Information::k_no_custom_release);
            w = 190;
        } else {
            w = 185;
        }
        return true;
    case 185:
        read("srvc_soft_prod_step");
        return true;
    case 186:
        if (read_lw(v))
            fw.set_step(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
        return true;
    case 187:
        read("srvc_custom_main");
        return true;
    case 188:
        if (read_lw(v)) {
            fw.set_custom(v);
            w = 190;
        }
        return true;
    case 190:
        w = 35;
        return true;
    case 35:
        read("srvc_device_revision");
        return true;
    case 36:
        if (read_lw(v))
            servo.set_device_revision(v);
        return true;
    case 37:
        read("currc_i_nom_dev");
        return true;
    case 38:
        if (read_lw(v))
            servo.set_i_nom_dev(static_cast<std::int32_t>(v));
        return true;
    case 39:
        read("currc_i_max_dev");
        return true;
    case 40:
        if (read_lw(v)) {
            servo.set_i_max_dev(static_cast<std::int32_t>(v));
            g.phys_units_neu->set_input_max_i(static_cast<double>(v) / g.phys_units_neu->get_factor(u_curr));
        }
        return true;
    case 41:
    case 45:
        read("srvc_torque_const");
        return true;
    case 42:
        if (read_lw(v)) {
            torque_const = v;
            if (v != 0) {
                w = 47;
            } else {
                error_msg(get_text(tx::error_torque_constant_or_44));
                w = 43;
            }
        }
        return true;
    case 43:
        torque_const = round_to_uint(1.0 * g.phys_units_neu->get_factor(u_torqc));
        p.write_c_obj_lw(m_form.handle(), w, QStringLiteral("srvc_torque_const"), torque_const);
        return true;
    case 44:
        p.answer_ok(w);
        return true;
    case 46:
        if (read_lw(v))
            torque_const = v;
        return true;
    case 47: {
        double x = static_cast<double>(torque_const) / g.phys_units_neu->get_factor(u_torqc);
        if (x == 0.0) {
            error_msg(QStringLiteral("fatal error torque constant (strangeness=500)"));
            x = 1.0;
        }
        g.phys_units_neu->set_torque_factor(x);
        servo.set_basic_read(true);
        w = 50;
        return true;
    }
    case 50:
        read("srvc_device_brd_num_lo");
        return true;
    case 51:
        if (read_lw(v))
            board_lo = v;
        return true;
    case 52:
        read("srvc_device_brd_num_mid");
        return true;
    case 53:
        if (read_lw(v))
            board_mid = v;
        return true;
    case 54:
        w = 56;
        return true;
    case 56:
        servo.set_board_num(board_mid, board_lo);
        w = 60;
        return true;
    case 60:
        read("main_bootloader_version");
        return true;
    case 61:
        if (read_lw(v)) {
            servo.set_bootloader_version(v);
            w = 75;
        }
        return true;

    // Firmware consequences
    case 75: {
        if (p.state() != com_idle)
            return true;
        if (p.get_com_mode() != cm_serial) {
            p.set_checksum(false);
            w = 200;
            return true;
        }
        TConnectionServices& cs = connection_services();
        if (fw.is_standard()) {
            if (m_main.test_fw_warn_pending && g.get_warn_test_fw()) {
                const int r = cs.warn_testfirmware ? cs.warn_testfirmware() : 1;
                m_main.test_fw_warn_pending = r > 0 ? 1 : 0;
                if (!m_main.test_fw_warn_pending)
                    g.toggle_warn_test_fw();
            }
        } else if (!fw.is_up_to_date()) {
            if (g.zuba_mode && g.user_level && g.user_level->get_user_level() != 2) {
                m_main.zuba_reason = 1;
                w = 928;
                return true;
            }
            const int r = fw.check_old_firmware([&cs](const QString& found, const QString& expected) {
                return cs.old_firmware_warning ? cs.old_firmware_warning(found, expected) : 0;
            });
            m_main.offer_firmware = r > 0 ? 1 : 0;
        }
        p.set_checksum(fw.checksum_supported());
        const bool lists = fw.save_list_supported();
        if (p.commblock())
            p.commblock()->set_pset_mode(lists);
        w = lists ? 76 : 200;
        return true;
    }
    case 76:
        if (p.commblock())
            p.commblock()->read_pset_from_file(1);
        w = 200;
        return true;
    case 200:
        g.techmod_1->set_type_code(255);
        g.techmod_2->set_type_code(255);
        w = 300;
        return true;

    // Limits
    case 300: {
        T_borders& b = *g.borders;
        if (b.borders_exist(fw)) {
            b.set_version(fw);
            apply_border_walk();
            w = 750;
            return true;
        }
        b.set_version(fw);
        if (p.get_com_mode() != cm_serial) {
            b.set_version(m_main.default_fw);
            if (b.borders_exist(m_main.default_fw)) {
                error_msg(get_text(tx::for_firmware_version_limits_1622));
                apply_border_walk();
            } else {
                error_box(QStringLiteral("FATAL ERROR: borders.ini file corrupted! Please reinstall!"));
                QCoreApplication::exit(1);
            }
            w = 750;
            return true;
        }
        show_border_info_limits();
        m_borders_walk_active = true;
        TCommblock* block = p.commblock();
        if (!block || !block->get_first_borderobj(border_obj)) {
            m_borders_walk_active = false;
            g.tasklist->close_task(QStringLiteral("border_info"));
            w = 750;
            return true;
        }
        b.clear();
        w = 310;
        return true;
    }
    case 310:
        p.read_c_border_min(m_form.handle(), w, border_obj.name);
        return true;
    case 312:
        p.read_c_border_max(m_form.handle(), w, border_obj.name);
        return true;
    case 311:
    case 313:
        if (p.read_c_borders_ok(w) && p.last_answer_kind() != AnswerKind::good)
            g.borders->mark_read_failed();
        return true;
    case 314: {
        TCommblock* block = p.commblock();
        block->get_by_name_pos0(border_obj);
        g.borders->set_border(border_obj);
        if (block->get_next_borderobj(border_obj)) {
            w = 310;
            return true;
        }
        const bool written = g.borders->write_borders();
        e2e_event(written ? QStringLiteral("limits section appended for firmware %1").arg(fw.get_version_string())
                          : QStringLiteral("limits section not appended for firmware %1").arg(fw.get_version_string()));
        m_borders_walk_active = false;
        g.tasklist->close_task(QStringLiteral("border_info"));
        w = 750;
        return true;
    }

    // Commissioning state
    case 750:
        m_main.reidentify = 0;
        read("srvc_commiss_state");
        return true;
    case 751: {
        if (!read_lw(v))
            return true;
        commiss_word = v;
        p.set_checksum(fw.checksum_supported());
        if ((v & commissioned_bits) == commissioned_bits || m_main.offer_firmware || p.get_com_mode() != cm_serial ||
            g.device_support->get_platform() != TDevice_support::platform_quembar || g.commiss_step != 0) {
            w = 760;
            return true;
        }
        TConnectionServices& cs = connection_services();
        const int r = cs.warn_no_commiss ? cs.warn_no_commiss(1) : 0;
        switch (r) {
        case 0: w = 760; break;
        case 1:
            menu_first();
            w = 760;
            break;
        case 2: w = 755; break;
        default: error_msg(QStringLiteral("fatal error 73 TTestbed.ser_update")); break;
        }
        return true;
    }
    case 755:
        p.write_c_obj_lw(m_form.handle(), w, QStringLiteral("srvc_commiss_state"), commissioned_bits);
        return true;
    case 756:
        if (p.answer_ok(w))
            commiss_word = commissioned_bits;
        return true;
    case 757:
        w = 760;
        return true;

    // Display units
    case 760:
        g.phys_units_neu->set_gear_ratio(1, 1);
        w = 764;
        return true;

    // Configuration and optional objects
    case 840:
        read("stat_conf2_1");
        return true;
    case 841:
        if (read_lw(v)) {
            g.stat_conf2 = v;
            if (p.commblock())
                p.commblock()->set_all_positions(test_bit(v, 15));
        }
        return true;
    case 842:
        if (p.get_com_mode() != cm_serial || g.device_support->support(14))
            w = 900;
        else
            w = 843;
        return true;
    case 843:
        test_exists("rs232_para_sw_mem", w, 845);
        return true;
    case 844:
    case 911:
    case 916:
    case 921:
        if (exists_answer(v))
            work_word = v;
        return true;
    case 845:
        g.device_support->set_para_sw_mem(work_word != 0);
        w = 900;
        return true;
    case 900:
        if (QAction* a = m_main.action(QStringLiteral("men_PF_can_dravik")))
            a->setVisible(false);
        if (QAction* a = m_main.action(QStringLiteral("men_PF_canopen")))
            a->setVisible(true);
        g.tasklist->close_task(QStringLiteral("can_dravik"));
        w = 910;
        return true;
    case 910:
        test_exists("osc_data0", w, 912);
        return true;
    case 912:
        g.scope_available = work_word != 0;
        w = 915;
        return true;
    case 915:
        test_exists("currc_motid_i_status", w, 917);
        return true;
    case 917:
        g.motid_i_available = work_word != 0;
        w = 920;
        return true;
    case 920:
        test_exists("eeval_motid_w_status", w, 922);
        return true;
    case 922:
        g.motid_w_supported = work_word != 0;
        w = 925;
        return true;
    case 925:
        read("seqc_opmode");
        return true;
    case 926:
        if (read_lw(v)) {
            switch (v & 0x1E) {
            case 4: g.set_opmode(TGlob::opmode_torque); break;
            case 8: g.set_opmode(TGlob::opmode_speed); break;
            case 16: g.set_opmode(TGlob::opmode_position); break;
            default: g.set_opmode(TGlob::opmode_none); break;
            }
        }
        return true;
    case 1000:
        w = g.zuba_mode ? 1001 : 1200;
        return true;
    case 1001:
        read("psel_home_offs");
        return true;
    case 1002:
        if (read_li(vi)) {
            g.home_offs_base = vi;
            w = 1200;
        }
        return true;
    case 1200:
        // The drive answered more than it was asked during the identification: a value may
        // be another request's answer, so all of it is read again.
        if (p.out_of_step_count() != m_ident_out_of_step && m_ident_out_of_step_repeats < 3) {
            ++m_ident_out_of_step_repeats;
            m_ident_out_of_step = p.out_of_step_count();
            e2e_event(QStringLiteral("identification repeated: line out of step"));
            w = 400;
            return true;
        }
        m_ident_out_of_step_repeats = 0;
        finish_identification();
        return true;
    default:
        return false;
    }
}

void TDriveMachine::units_group_done(int quantity)
{
    TPhys_Units_Neu& u = *glob()->phys_units_neu;
    // The drive keeps the unit as its dimension and notation; the record names it.
    const t_unit_record rec = u.units().get_urec_by_dim(drive_units.unit.dim_index, drive_units.unit.notation_index, quantity);
    const std::int32_t dim = drive_units.unit.dim_index;
    const std::int32_t notation = drive_units.unit.notation_index;
    drive_units.unit = rec;
    drive_units.unit.dim_index = dim;
    drive_units.unit.notation_index = notation;
    u.set_unit_rec(quantity, drive_units);
}

bool TDriveMachine::operator_step(std::int32_t& w)
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    std::uint32_t v = 0;
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    switch (w) {
    case 927: {
        const std::uint8_t op = g.get_opmode();
        if (!g.zuba_mode || level == 2 || op == TGlob::opmode_speed || op == TGlob::opmode_position) {
            w = 1000;
        } else {
            m_main.zuba_reason = 0;
            w = 928;
        }
        return true;
    }
    case 928: {
        const int action = ask_invalid_opmode_zuba(m_main.zuba_reason) & 0x7F;
        switch (action) {
        case 0: w = 929; break;
        case 1:
            if (g.user_level && menu_pass_dlg(*g.user_level, 1, false, &m_main) == 1)
                w = 0;
            break;
        case 2: m_main.men_D_exitClick(); break;
        case 3:
            error_msg(get_text(tx::contact_dealer_964));
            w = 945;
            break;
        case 4:
            if (level > 0 || (g.user_level && menu_pass_dlg(*g.user_level, 0, true, &m_main) == 1)) {
                // The transfer window must be stepped while the identification waits for it.
                g.tasklist->set_restricted(false);
                if (file_transfer_calls().file_to_servo())
                    w = 940;
                else
                    g.tasklist->set_restricted(true);
            }
            break;
        default:
            error_msg(QStringLiteral("TTestbed.ser_update: case error 7777 - invalid action ZUBA"));
            break;
        }
        return true;
    }
    case 929:
        read("rs232_stat_sum");
        return true;
    case 930:
        if (read_lw(v)) {
            work_word = v;
            if (test_bit(v, 14) || test_bit(v, 15))
                w = msg_dlg(get_text(tx::caution_servo_controller_enabled_1203), mt_warning, mb_yes | mb_no | mb_default_no) == mr_yes
                        ? 931
                        : 928;
            else
                w = 931;
        }
        return true;
    case 931:
        p.write_c_obj_lw(m_form.handle(), w, QStringLiteral("seqc_opmode"), 16);
        return true;
    case 932:
        p.answer_ok(w);
        return true;
    case 933:
        p.start_delay(50);
        w = 934;
        return true;
    case 934:
        if (p.start_delay_ok(w))
            w = 925;
        return true;
    case 940:
        if (g.commiss_step == 3) {
            g.tasklist->set_restricted(true);
            w = 945;
        }
        return true;
    case 945:
        w = 1000;
        return true;
    default:
        return false;
    }
}

void TDriveMachine::finish_identification()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    // The requests that led here are done; one raised meanwhile (a reset asked for together
    // with a save, whose end also leads here) still waits for its turn: the link stayed up
    // and the drive is the same, or it would have been dropped on the way.
    if (m_default_ran)
        m_main.req_default_params = 0;
    if (m_reset_ran)
        m_main.req_reset = 0;
    m_default_ran = m_reset_ran = false;
    g.phys_units_neu->update_unit_texts();
    m_main.set_device_text(g.servo_info->get_device_name());
    m_main.set_strings();
    m_main.menues_visible();
    m_main.set_window_layout();
    if (p.get_com_mode() != cm_serial) {
        g.tasklist->close_task(QStringLiteral("fehlerprio"));
        g.tasklist->close_task(QStringLiteral("analogOUT"));
    }
    enter_update();
    g.tasklist->set_restricted(false);
    g.tasklist->show_task(QStringLiteral("first"));

    QStringList names;
    for (int i = 0; i < g.tasklist->count(); ++i)
        names << g.tasklist->task(i)->task_name;
    e2e_event(QStringLiteral("identified %1 serial %2 firmware %3 tasks %4")
                  .arg(g.servo_info->get_device_name())
                  .arg(g.servo_info->get_serial_num())
                  .arg(g.servo_info->firmware().get_version_string(), names.join(QLatin1Char(','))));
    QStringList user_steps;
    for (const QString& action : e2e_take_action().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (action.startsWith(QLatin1String("menu:")) || action.startsWith(QLatin1String("click:")) ||
            action.startsWith(QLatin1String("look:")) || action.startsWith(QLatin1String("until:")) ||
            action.startsWith(QLatin1String("open:"))) {
            user_steps << action;
        } else if (action == QLatin1String("save")) {
            m_main.men_savepar_click();
        } else if (action == QLatin1String("reset")) {
            m_main.men_D_resetClick();
        } else if (action == QLatin1String("default")) {
            m_main.men_DP_default_servoClick();
        } else if (action == QLatin1String("report")) {
            show_report(QStringLiteral("Report"), {QStringLiteral("identified")});
            e2e_event(QStringLiteral("report window shown"));
        } else if (action == QLatin1String("close")) {
            // As the window's close button: once this pass is over.
            QTimer::singleShot(0, &m_main, [main = &m_main] { main->close(); });
        }
    }
    e2e_user_steps(user_steps, &m_main, [main = &m_main](const QString& name) { return main->action(name); });
}

void TDriveMachine::enter_update() { m_form.set_state(prog_update, m_form.what_ctr); }

// ---------------------------------------------------------------- update state

void TDriveMachine::update_state()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    TTaskList& tl = *g.tasklist;
    std::int32_t& w = m_form.what_ctr;
    std::uint32_t v = 0;
    std::int32_t vi = 0;
    QString answer;

    switch (w) {
    case 0:
        if (m_main.offer_firmware) {
            m_main.offer_firmware = 0;
            m_main.men_D_firmwareClick();
        } else if (m_main.req_save) {
            w = 10;
        } else if (m_main.req_default_params) {
            m_main.req_default_params = 0;
            w = 30;
        } else if (m_main.req_reset) {
            w = 40;
        } else if (m_main.req_baudrate) {
            w = 50;
        } else if (m_main.req_firmware) {
            w = 80;
        } else if (m_main.req_restart_tasks) {
            w = 100;
        } else if (m_main.req_recalc_limits) {
            w = 110;
        } else if (get_tick_count() > next_poll_time) {
            next_poll_time = get_tick_count() + poll_interval_ms;
            w = 70;
        }
        return;

    // Save
    case 10:
        m_main.req_save = 0;
        if (p.state() != com_idle)
            return;
        exclusive(true);
        m_save_prepared = true;
        m_main.begin_busy(tx::save_parameters_flash_152, 0);
        w = 11;
        return;
    case 11:
        if (send(QStringLiteral("SAVE!"), 5)) {
            m_save_running = true;
            save_answer.clear();
            save_confirmed = false;
        }
        return;
    case 12:
        if (!p.send_command_ok(w, answer))
            return;
        m_save_running = false;
        m_save_prepared = false;
        m_main.end_busy();
        save_answer = answer;
        // Only the drive's confirmation counts: an error answer, or anything else, means the
        // parameters may not be stored.
        save_confirmed = (answer == QLatin1String("DONE") || answer == QLatin1String("OK!")) &&
                         p.last_answer_kind() == AnswerKind::good;
        if (save_confirmed) {
            e2e_event(QStringLiteral("save confirmed: ") + answer);
            error_msg(get_text(tx::parameters_were_saved_1164));
        } else {
            report_save_failed(own_text(own::answer_of_the_drive).arg(answer));
        }
        exclusive(false);
        m_main.drive_save_ended(save_confirmed);
        return;

    // Default parameter set
    case 30:
        read("rs232_stat_sum");
        return;
    case 31:
        if (read_lw(v)) {
            work_word = v;
            g.statusregister->set_stat_sum(v);
            if (test_bit(v, 14))
                w = msg_dlg(get_text(tx::disable_output_stage_now_1651), mt_warning, mb_ok | mb_abort) == mr_ok
                        ? 30
                        : 0;
        }
        return;
    case 32:
        if (p.state() != com_idle)
            return;
        exclusive(true);
        w = 33;
        return;
    case 33:
        p.inhibit_error(true);
        if (send(QStringLiteral("INIT!"), 3)) {
            p.start_delay(14000);
            m_main.begin_busy(tx::load_default_parameter_set_1174, 14000);
            m_default_ran = true;
        }
        return;
    case 34:
        if (p.start_delay_ok(w)) {
            m_main.end_busy();
            error_msg(get_text(tx::default_parameter_set_has_1617));
            m_main.win_reset();
            if (connection_services().reopen_com)
                connection_services().reopen_com();
            m_form.set_state(prog_read_basic, w);
            exclusive(false);
        }
        return;

    // Reset
    case 40:
        if (p.state() != com_idle)
            return;
        exclusive(true);
        w = 41;
        return;
    case 41:
        p.inhibit_error(true);
        if (send(QStringLiteral("RESET!"), 3)) {
            p.start_delay(7000);
            m_main.begin_busy(tx::reset_servo_1178, 7000);
            m_reset_ran = true;
        }
        return;
    case 42:
        if (p.start_delay_ok(w)) {
            m_main.end_busy();
            // The reset ends in a word to the user, as the other drive actions do.
            error_msg(get_text(tx::servo_reset_performed_1621));
            m_main.win_reset();
            if (connection_services().reopen_com)
                connection_services().reopen_com();
            m_form.set_state(prog_read_basic, w);
            exclusive(false);
        }
        return;

    // Baud rate
    case 50:
        m_main.req_baudrate = 0;
        if (p.state() != com_idle)
            return;
        exclusive(true);
        m_main.begin_busy(tx::baud_rate_1635, 0);
        w = 51;
        return;
    case 51:
        send(QStringLiteral("BAUD") + QString::number(g.get_baudrate_pref()), 0);
        return;
    case 52:
        if (p.send_command_ok(w, answer)) {
            g.command_answer = answer;
            m_main.end_busy();
            m_main.reopen_comport(g.get_baudrate_pref());
            tl.reset_all();
            exclusive(false);
            m_form.set_state(prog_read_basic, w);
        }
        return;

    // Periodic poll
    case 70:
        read("mmc_conf");
        return;
    case 71:
        if (read_lw(v))
            g.statusregister->set_mmc_conf(v);
        return;
    case 72:
        read("srvc_device_serial_num");
        return;
    case 73:
        if (read_lw(v)) {
            const bool same = g.servo_info->same_serial_num(v);
            e2e_event(QStringLiteral("poll serial %1 %2").arg(v).arg(same ? QStringLiteral("same") : QStringLiteral("other")));
            if (same) {
                w = 0;
            } else {
                g.servo_info->set_basic_read(false);
                tl.reset_all();
            }
        }
        return;

    // Firmware download
    case 80:
        if (p.state() != com_idle)
            return;
        m_main.start_firmware_download();
        w = 0;
        return;

    // Restart all windows
    case 100:
        m_main.req_restart_tasks = 0;
        tl.reset_all();
        m_form.set_state(prog_read_basic, w);
        return;

    // Limit recalculation
    case 110:
        read("posi_x_end_min");
        return;
    case 111:
        if (read_li(vi))
            g.pos_range_min = vi;
        return;
    case 112:
        read("posi_x_end_max");
        return;
    case 113:
        if (read_li(vi))
            g.pos_range_max = vi;
        return;
    case 114:
        read("psel_home_offs");
        return;
    case 115:
        if (read_li(vi))
            g.home_offs = vi;
        return;
    case 116:
        read("ipo_sw_lim_neg");
        return;
    case 117:
        if (read_li(vi))
            sw_lim_neg = vi;
        return;
    case 118:
        read("ipo_sw_lim_pos");
        return;
    case 119:
        if (read_li(vi))
            sw_lim_pos = vi;
        return;
    case 120: {
        const TShiftedLimits r =
            shift_input_limits(g.pos_range_min, g.pos_range_max, g.home_offs, g.home_offs_base, sw_lim_neg, sw_lim_pos);
        g.pos_range_min = r.range_min;
        g.pos_range_max = r.range_max;
        sw_lim_neg = r.sw_lim_neg;
        sw_lim_pos = r.sw_lim_pos;
        g.home_offs_base = g.home_offs;
        w = 140;
        return;
    }
    case 140:
        p.write_c_obj_li(m_form.handle(), w, QStringLiteral("ipo_sw_lim_neg"), sw_lim_neg);
        return;
    case 142:
        p.write_c_obj_li(m_form.handle(), w, QStringLiteral("ipo_sw_lim_pos"), sw_lim_pos);
        return;
    case 141:
    case 143:
        p.answer_ok(w);
        return;
    case 144:
        m_main.req_recalc_limits = 0;
        w = 0;
        return;
    default:
        m_form.badstate();
        return;
    }
}

}  // namespace tvx
