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
#include <memory>

namespace tvx {

namespace {

const QString k_application = QStringLiteral("APPLICATION");
const QString k_error = QStringLiteral("ERROR!");

// The phases of the link (TGlob::conn_phase) that the connection and the search share.
enum LinkPhase : int {
    link_normal = 0,         // connected, or connecting at the preferred rate
    link_searching = 1,      // the baud-rate search steps this window at each rate
    link_reconnecting = 2,   // the port was opened again; the drive is asked anew
    link_search_failed = 3,  // the error handling gave the line up
    link_found = 4,          // the search found the drive and waits for its own end
    link_no_firmware = 5,    // a drive without firmware answered
};

// The expert menu's step display (the form's step counter) in the first-read state: the
// phase the dialogue is in, with the numbers it has always shown.
enum DisplayStep : std::int32_t {
    step_connect = 0,  // the next tick decides how to reach the drive
    step_confirm = 1,
    step_identify = 10,
    step_halted = 99,  // until the next reset
    step_preferred_rate = 100,
    step_rate_9600 = 105,
    step_switch_rate = 110,
    step_restart = 115,
    step_search = 150,
    step_download = 940,  // the operator check waits for a parameter download
};

// The drive-wide jobs of the update state, as the step display shows them.
enum Job : std::int32_t {
    job_idle = 0,
    job_save,
    job_default_params,
    job_reset,
    job_baudrate,
    job_poll,
    job_firmware,
    job_restart,
    job_limits,
};

// The output stage's state before the default parameter set is loaded.
enum class Stage : std::uint8_t { off, read_again, refused };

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

TCommProc& proc() { return *glob()->commproc; }
TServoInformation& servo() { return *glob()->servo_info; }
TSoftware_Information& firmware() { return glob()->servo_info->firmware(); }
bool serial_link() { return proc().get_com_mode() == cm_serial; }
bool processor_idle() { return proc().state() == com_idle; }

}  // namespace

TDriveMachine::TDriveMachine(TTestbed& main, TTestbedForm& form) : m_main(main), m_form(form)
{
    next_poll_time = get_tick_count();
}

// ---------------------------------------------------------------- running

std::uint8_t TDriveMachine::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    if (m_seq.empty()) {
        if (m_form.get_state() == prog_update)
            dispatch();
        else if (m_form.what_ctr == step_connect)
            connect();
        if (m_seq.empty())
            return 0;
    }
    const TDriveSequence::Status status = m_seq.step(*g->commproc, m_form.handle());
    if (status == TDriveSequence::Status::running || status == TDriveSequence::Status::cleared)
        return 0;
    m_seq.clear(g->commproc, m_form.handle());
    if (m_form.get_state() == prog_update)
        m_form.what_ctr = job_idle;
    return 0;
}

void TDriveMachine::enter(std::int32_t step)
{
    m_form.what_ctr = step;
    // The decision that leads to a phase ends its tick; the phase begins in the next one.
    m_seq.next_tick();
}

void TDriveMachine::halt() { m_form.what_ctr = step_halted; }

// ---------------------------------------------------------------- request steps

TDriveSequence& TDriveMachine::read(TDriveSequence& s, const char* name, Use use)
{
    return read_as(s, name, false, std::move(use));
}

TDriveSequence& TDriveMachine::read_signed(TDriveSequence& s, const char* name, UseSigned use)
{
    return read_as(s, name, true, [use = std::move(use)](std::uint32_t v) { use(static_cast<std::int32_t>(v)); });
}

TDriveSequence& TDriveMachine::read_as(TDriveSequence& s, const char* name, bool is_signed, Use use)
{
    auto value = std::make_shared<std::uint32_t>(0);
    TDriveSequence r;
    r.local([value] { *value = 0; });
    r.read(QLatin1String(name), ReadKind::value, is_signed, [value](std::uint32_t v) { *value = v; });
    r.decide([this] { return answered(); });
    r.local([value, use = std::move(use)] { use(*value); });
    return s.append(r);
}

TDriveSequence& TDriveMachine::exists(TDriveSequence& s, const char* name, std::function<void(bool)> use)
{
    auto address = std::make_shared<std::int64_t>(-1);
    auto present = std::make_shared<bool>(false);
    TDriveSequence e;
    e.local([address, present, name] {
        *present = false;
        *address = -1;
        tCommObject obj;
        obj.name = QLatin1String(name);
        if (proc().commblock() && proc().commblock()->get_by_name(obj))
            *address = obj.adr;
    });
    e.exists([address] { return static_cast<std::uint16_t>(*address); }, [present](bool yes) { *present = yes; })
        .only_if([address] { return *address >= 0; });
    e.local([present, use = std::move(use)] { use(*present); });
    return s.append(e);
}

bool TDriveMachine::answered()
{
    TCommProc& p = proc();
    if (p.last_answer_kind() != AnswerKind::drive_error || m_form.get_state() != prog_read_basic)
        return true;
    // The drive refused a read of the identification: its 0 is no identity. The
    // identification has failed; the recovery takes over.
    const QString name = p.last_object_name();
    const QString text = get_text(tx::error_when_reading_communication_1720) + QStringLiteral("\r") + name +
                         QStringLiteral("\r") + Tcomm_error::get_return_code_text(p.last_return_code());
    e2e_event(QStringLiteral("identification failed: ") + name);
    error_msg(text);
    servo().set_basic_read(false);
    halt();
    p.set_com_error();
    return false;
}

// ---------------------------------------------------------------- shared helpers

void TDriveMachine::exclusive(bool on)
{
    TTaskList& tl = *glob()->tasklist;
    m_holding_exclusive = on;
    if (on)
        tl.preserve_set(m_form.objectName(), true, true);
    else
        tl.preserve_set(QString(), false, true);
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
    TGlob* g = glob();
    m_seq.clear(g ? g->commproc : nullptr, m_form.handle());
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
        if (g && g->tasklist)
            g->tasklist->preserve_set(QString(), false, false);
    }
    if (m_borders_walk_active) {
        m_borders_walk_active = false;
        if (g && g->tasklist)
            g->tasklist->close_task(QStringLiteral("border_info"));
    }
}

int TDriveMachine::check_boot_answer(bool arrived, const QString& answer) const
{
    if (glob()->conn_phase == link_search_failed)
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
    // Into the range, its lower end first (a range upside down ends at its upper end).
    neg = std::min(std::max(neg, lo), hi);
    pos = std::min(std::max(pos, lo), hi);
    TShiftedLimits r;
    r.range_min = clamp_int32(lo);
    r.range_max = clamp_int32(hi);
    r.sw_lim_neg = clamp_int32(neg);
    r.sw_lim_pos = clamp_int32(pos);
    return r;
}

// ---------------------------------------------------------------- connection

void TDriveMachine::connect()
{
    TGlob& g = *glob();
    TCommProc& p = proc();
    p.set_checksum(false);
    const std::uint8_t mode = p.get_com_mode();
    // No serial link, or a search that closed it: whatever drive answers next is not
    // known to be the one a waiting reset or default set was confirmed for.
    if (mode != cm_serial || (g.conn_phase != link_normal && g.conn_phase != link_reconnecting))
        forget_drive_requests(QStringLiteral("connection closed"));
    if (mode == cm_no_connection || mode == cm_terminal) {
        set_application_busy_cursor(false);
        return;  // asked again on the next tick
    }
    if (mode == cm_offline) {
        set_application_busy_cursor(false);
        identify();
        return;
    }
    switch (g.conn_phase) {
    case link_normal:
    case link_reconnecting:
        find_at_preferred_rate();
        break;
    case link_searching:
        answer_the_search();
        break;
    case link_search_failed:
    case link_found:
        halt();
        break;
    case link_no_firmware:
        // An answer of a drive without firmware while errors were inhibited (after "INIT!"
        // or "RESET!"): the error handling resolves it once, as it does otherwise; the
        // phase it leaves decides the next tick.
        if (!m_phase5_reported) {
            m_phase5_reported = true;
            if (connection_services().process_error)
                connection_services().process_error(false);
        }
        if (g.conn_phase == link_no_firmware)
            set_conn_phase(link_normal);
        break;
    default:
        error_msg(QStringLiteral("FATAL error 1 TTestbed.ser_update"));
        halt();
        break;
    }
}

void TDriveMachine::ask_boot()
{
    m_seq.local([this] {
        set_conn_phase(link_reconnecting);
        m_boot_arrived = false;
        m_boot_answer.clear();
    });
    // When the error handling gives the line up meanwhile, no answer comes.
    m_seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [this](bool, const QString& answer) {
             m_boot_arrived = true;
             m_boot_answer = answer;
             glob()->command_answer = answer;
         })
        .give_up_when([] { return glob()->conn_phase == link_search_failed; });
}

void TDriveMachine::reopen(std::function<std::int32_t()> rate)
{
    // Tried again on every tick until the port opens; the drive is asked in the tick after.
    m_seq.wait_until([this, rate] { return m_main.reopen_comport(rate()); });
    m_seq.next_tick();
}

bool TDriveMachine::boot_refused() const { return m_boot_arrived && m_boot_answer == k_error; }

// The drive at the preferred rate: asked up to three times while it answers "ERROR!", then
// at 9600.
void TDriveMachine::find_at_preferred_rate()
{
    enter(step_preferred_rate);
    m_seq.local([this] { m_boot_tries = 2; });
    reopen([] { return glob()->get_baudrate_pref(); });
    const int ask = m_seq.here();
    ask_boot();
    m_seq.local([this] {
        m_ask_again = false;
        if (boot_result() == 1) {
            set_conn_phase(link_normal);
            confirm_application();
        } else if (boot_refused() && m_boot_tries > 0) {
            --m_boot_tries;
            m_ask_again = true;
        } else {
            find_at_9600();
        }
    });
    m_seq.again_from(ask, [this] { return m_ask_again; });
}

// The drive at 9600, the rate it starts with; found there, it is switched to the preferred
// rate. Not found, the error handling takes over.
void TDriveMachine::find_at_9600()
{
    enter(step_rate_9600);
    m_seq.local([this] { m_boot_tries = 2; });
    reopen([] { return 9600; });
    const int ask = m_seq.here();
    ask_boot();
    m_seq.local([this] {
        TGlob& g = *glob();
        m_ask_again = false;
        if (boot_result() == 1) {
            set_conn_phase(link_normal);
            if (g.get_baudrate_pref() == 9600)
                confirm_application();
            else
                switch_drive_rate();
            return;
        }
        if (boot_refused() && m_boot_tries > 0) {
            --m_boot_tries;
            m_ask_again = true;
            return;
        }
        if (m_boot_arrived && match_hex_pattern(m_boot_answer, QStringLiteral("^^^^:ERROR!")))
            error_msg(get_text(tx::pc_communicates_with_unkown_1639));
        const bool no_firmware = g.conn_phase == link_no_firmware;
        set_conn_phase(link_normal);
        halt();
        // The error handling's strategy resets this window.
        if (!no_firmware && connection_services().process_error)
            connection_services().process_error(false);
    });
    m_seq.again_from(ask, [this] { return m_ask_again; });
}

// The drive answered at 9600: it is told the preferred rate and asked there. When it does not
// answer there, 9600 becomes the preferred rate and the drive must be restarted by hand.
void TDriveMachine::switch_drive_rate()
{
    enter(step_switch_rate);
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [](bool, const QString& answer) { glob()->command_answer = answer; });
    m_seq.next_tick();
    reopen([] { return glob()->get_baudrate_pref(); });
    ask_boot();
    m_seq.local([this] {
        if (boot_result() == 1) {
            set_conn_phase(link_normal);
            confirm_application();
            return;
        }
        TGlob& g = *glob();
        error_msg(Format(get_text(tx::communication_cannot_be_1663), 9600));
        error_msg(get_text(tx::switch_controller_off_and_1201));
        g.set_baudrate_pref(9600);
        g.save_com_settings();
        proc().reset();
        set_conn_phase(link_normal);
        wait_for_restart();
    });
}

void TDriveMachine::wait_for_restart()
{
    enter(step_restart);
    m_seq.delay(3000);
    m_seq.local([this] {
        m_main.win_reset();
        if (connection_services().reopen_com)
            connection_services().reopen_com();
        m_form.set_state(prog_read_basic, m_form.what_ctr);
    });
}

// The baud-rate search steps the windows at each rate it tries: the drive's answer here ends
// it. Found at another rate than the preferred one, the user chooses which of them stays.
void TDriveMachine::answer_the_search()
{
    enter(step_search);
    m_seq.local([] { set_application_busy_cursor(false); });
    m_seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [this](bool, const QString& answer) {
        TGlob& g = *glob();
        TCommProc& p = proc();
        g.command_answer = answer;
        if (p.get_com_mode() == cm_serial) {
            set_com_port_path(g, p.get_port());
            set_conn_phase(link_found);
            g.save_com_port();
        }
        if (answer != k_application && answer != k_error) {
            halt();
            return;
        }
        const std::int32_t rate = p.get_baudrate();
        const std::int32_t pref = g.get_baudrate_pref();
        e2e_event(QStringLiteral("search found the drive at %1 baud").arg(rate));
        if (rate == 9600 && pref != 9600) {
            after_search(&TDriveMachine::confirm_application);
        } else if (rate == 9600 || pref == rate) {
            after_search(&TDriveMachine::find_at_preferred_rate);
        } else if (msg_dlg(Format(get_text(tx::communication_could_be_1637), rate, pref), mt_confirmation,
                           mb_yes | mb_no) == mr_yes) {
            set_conn_phase(link_searching);
            switch_found_drive();
        } else {
            error_msg(Format(get_text(tx::preferred_communication_speed_1638), rate));
            g.set_baudrate_pref(rate);
            g.save_com_settings();
            after_search(&TDriveMachine::find_at_preferred_rate);
        }
    });
}

void TDriveMachine::switch_found_drive()
{
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [this](bool, const QString& answer) {
                      TGlob& g = *glob();
                      g.command_answer = answer;
                      m_main.reopen_comport(g.get_baudrate_pref());
                      set_conn_phase(link_found);
                      g.save_com_port();
                  });
    after_search(&TDriveMachine::confirm_application);
}

// The search ends by resetting every window; should the link come back to normal without
// that, `next` follows.
void TDriveMachine::after_search(Phase next)
{
    m_seq.wait_until([] { return glob()->conn_phase == link_normal; });
    m_seq.local([this, next] { (this->*next)(); });
}

// The drive answers at the rate of the port: once more, and only "APPLICATION" counts.
void TDriveMachine::confirm_application()
{
    enter(step_confirm);
    m_seq.local([] { set_application_busy_cursor(false); });
    // A stale or corrupted line is a bad answer (resend, error budget, recovery), never a
    // reason to stop here.
    m_seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [this](bool, const QString& answer) {
             TGlob& g = *glob();
             TCommProc& p = proc();
             g.command_answer = answer;
             if (p.get_com_mode() == cm_serial) {
                 set_com_port_path(g, p.get_port());
                 g.save_com_settings();
                 m_main.show_online_state();
             }
             m_phase5_reported = false;
             if (answer != k_application) {
                 halt();
                 return;
             }
             e2e_event(QStringLiteral("drive found at %1 baud").arg(p.get_baudrate()));
             identify();
         })
        .expect_answer(k_application);
}

// ---------------------------------------------------------------- identification

void TDriveMachine::identify()
{
    enter(step_identify);
    m_seq.local([this] { begin_identification(); });
    read(m_seq, "srvc_device_serial_num", [this](std::uint32_t v) { same_drive(v); }).only_if([this] {
        return !m_full_read;
    });
    const int full_read = m_seq.here();
    const auto full = [this] { return m_full_read; };
    const auto in_order = [this] { return !m_operator_first; };
    m_seq.append(device_data()).only_if(full);
    m_seq.append(firmware_consequences()).only_if(full);
    m_seq.append(limits()).only_if([this] { return m_full_read && !m_operator_first; });
    m_seq.append(commissioning()).only_if(in_order);
    m_seq.append(display_units()).only_if(in_order);
    m_seq.append(optional_objects()).only_if(in_order);
    operator_check();
    read_signed(m_seq, "psel_home_offs", [](std::int32_t v) { glob()->home_offs_base = v; }).only_if([] {
        return glob()->zuba_mode;
    });
    m_seq.again_from(full_read, [this] { return read_again(); });
    m_seq.local([this] { finish_identification(); });
}

void TDriveMachine::begin_identification()
{
    TGlob& g = *glob();
    if (m_ident_out_of_step_repeats == 0)
        m_ident_out_of_step = proc().out_of_step_count();
    // The identity is marked unread when the link failed or another drive was found.
    if (!servo().get_basic_read())
        forget_drive_requests(QStringLiteral("connection lost"));
    m_full_read = !servo().get_basic_read() || m_main.reidentify;
    if (g.get_exp_messaging() && m_full_read)
        error_msg(QStringLiteral("Grundparameter lesen!"));
    m_operator_first = false;
}

// The drive read before is asked for its serial number: the same drive keeps its device data.
void TDriveMachine::same_drive(std::uint32_t serial)
{
    const bool same = servo().same_serial_num(serial);
    if (glob()->get_exp_messaging())
        error_msg(same ? QStringLiteral("keine Grundparameter lesen (2)!") : QStringLiteral("Grundparameter lesen (2)!"));
    if (same)
        return;
    servo().set_basic_read(false);
    forget_drive_requests(QStringLiteral("another drive"));
    m_full_read = true;
}

TDriveSequence TDriveMachine::device_data()
{
    TDriveSequence s;
    // The support word says which optional services the drive offers.
    auto support = std::make_shared<bool>(false);
    exists(s, "srvc_support_object", [support](bool yes) {
        *support = yes;
        if (!yes)
            glob()->device_support->set_support_word(0, 0);
    });
    read(s, "srvc_support_object", [](std::uint32_t v) { glob()->device_support->set_support_word(0, v); })
        .only_if([support] { return *support; });
    read(s, "srvc_device_serial_num", [](std::uint32_t v) { servo().set_serial_num(v); });
    read(s, "srvc_device_type", [this](std::uint32_t v) {
        servo().set_device_type(v);
        glob()->device_support->set_device_type(v);
        m_main.set_edition_menus();
    });
    read(s, "srvc_encoder_type", [](std::uint32_t v) { servo().set_encoder_type(v); });
    read(s, "srvc_soft_main", [](std::uint32_t v) {
        firmware().set_main(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
    });
    // Production step and customer release: a drive without them has neither.
    auto step = std::make_shared<bool>(false);
    exists(s, "srvc_soft_prod_step", [step](bool yes) {
        *step = yes;
        if (yes)
            return;
        firmware().set_step(0, 0);
        firmware().set_custom(TSoftware_Information::k_no_custom_release);
    });
    TDriveSequence release;
    read(release, "srvc_soft_prod_step", [](std::uint32_t v) {
        firmware().set_step(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
    });
    read(release, "srvc_custom_main", [](std::uint32_t v) { firmware().set_custom(v); });
    s.append(release).only_if([step] { return *step; });
    read(s, "srvc_device_revision", [](std::uint32_t v) { servo().set_device_revision(v); });
    read(s, "currc_i_nom_dev", [](std::uint32_t v) { servo().set_i_nom_dev(static_cast<std::int32_t>(v)); });
    read(s, "currc_i_max_dev", [](std::uint32_t v) {
        servo().set_i_max_dev(static_cast<std::int32_t>(v));
        TPhys_Units_Neu& u = *glob()->phys_units_neu;
        u.set_input_max_i(static_cast<double>(v) / u.get_factor(u_curr));
    });
    s.append(torque_constant());
    read(s, "srvc_device_brd_num_lo", [this](std::uint32_t v) { m_board_lo = v; });
    read(s, "srvc_device_brd_num_mid", [this](std::uint32_t v) { servo().set_board_num(v, m_board_lo); });
    read(s, "main_bootloader_version", [](std::uint32_t v) { servo().set_bootloader_version(v); });
    return s;
}

// A drive without a torque constant gets 1 in the drive's unit, and it is read back.
TDriveSequence TDriveMachine::torque_constant()
{
    TDriveSequence s;
    auto missing = std::make_shared<bool>(false);
    read(s, "srvc_torque_const", [this, missing](std::uint32_t v) {
        m_torque_const = v;
        *missing = v == 0;
        if (*missing)
            error_msg(get_text(tx::error_torque_constant_or_44));
    });
    TDriveSequence repair;
    repair.write(QStringLiteral("srvc_torque_const"), false, [this] {
        m_torque_const = round_to_uint(1.0 * glob()->phys_units_neu->get_factor(u_torqc));
        return m_torque_const;
    });
    read(repair, "srvc_torque_const", [this](std::uint32_t v) { m_torque_const = v; });
    s.append(repair).only_if([missing] { return *missing; });
    s.local([this] {
        TPhys_Units_Neu& u = *glob()->phys_units_neu;
        double x = static_cast<double>(m_torque_const) / u.get_factor(u_torqc);
        if (x == 0.0) {
            error_msg(QStringLiteral("fatal error torque constant (strangeness=500)"));
            x = 1.0;
        }
        u.set_torque_factor(x);
        servo().set_basic_read(true);
    });
    return s;
}

TDriveSequence TDriveMachine::firmware_consequences()
{
    TDriveSequence s;
    s.wait_until(processor_idle);
    s.local([this] { weigh_firmware(); });
    return s;
}

// What the firmware version means: warnings for test and old firmware, checksums, save lists.
void TDriveMachine::weigh_firmware()
{
    TGlob& g = *glob();
    TCommProc& p = proc();
    TSoftware_Information& fw = firmware();
    m_operator_first = false;
    if (p.get_com_mode() != cm_serial) {
        p.set_checksum(false);
    } else {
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
                // The operator decides first; the rest of the drive's state is not read.
                m_main.zuba_reason = 1;
                m_operator_first = true;
                return;
            }
            const int r = fw.check_old_firmware([&cs](const QString& found, const QString& expected) {
                return cs.old_firmware_warning ? cs.old_firmware_warning(found, expected) : 0;
            });
            m_main.offer_firmware = r > 0 ? 1 : 0;
        }
        p.set_checksum(fw.checksum_supported());
        const bool lists = fw.save_list_supported();
        if (p.commblock()) {
            p.commblock()->set_pset_mode(lists);
            if (lists)
                p.commblock()->read_pset_from_file(1);
        }
    }
    g.techmod_1->set_type_code(255);
    g.techmod_2->set_type_code(255);
}

// The firmware's limits: from the limits file when it has them; else read from the drive,
// object by object, and appended to the file.
TDriveSequence TDriveMachine::limits()
{
    TDriveSequence s;
    s.local([this] { m_walking = start_limits(); });
    const auto name = [this] { return m_border.name; };
    const auto note = [] {
        // A refused limit read yields no limit: the section is not written from it.
        if (proc().last_answer_kind() != AnswerKind::good)
            glob()->borders->mark_read_failed();
    };
    TDriveSequence one;
    one.read_limit(name, false).local(note).read_limit(name, true).local(note);
    one.local([this] { m_walking = next_border(); });
    const int each = s.here();
    s.append(one).only_if([this] { return m_walking; });
    s.again_from(each, [this] { return m_walking; });
    return s;
}

bool TDriveMachine::start_limits()
{
    TGlob& g = *glob();
    TCommProc& p = proc();
    TSoftware_Information& fw = firmware();
    T_borders& b = *g.borders;
    if (b.borders_exist(fw)) {
        b.set_version(fw);
        apply_border_walk();
        return false;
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
        return false;
    }
    show_border_info_limits();
    m_borders_walk_active = true;
    TCommblock* block = p.commblock();
    if (!block || !block->get_first_borderobj(m_border)) {
        m_borders_walk_active = false;
        g.tasklist->close_task(QStringLiteral("border_info"));
        return false;
    }
    b.clear();
    return true;
}

bool TDriveMachine::next_border()
{
    TGlob& g = *glob();
    TCommblock* block = proc().commblock();
    block->get_by_name_pos0(m_border);
    g.borders->set_border(m_border);
    if (block->get_next_borderobj(m_border))
        return true;
    const QString version = firmware().get_version_string();
    e2e_event(g.borders->write_borders() ? QStringLiteral("limits section appended for firmware %1").arg(version)
                                         : QStringLiteral("limits section not appended for firmware %1").arg(version));
    m_borders_walk_active = false;
    g.tasklist->close_task(QStringLiteral("border_info"));
    return false;
}

void TDriveMachine::apply_border_walk()
{
    TGlob& g = *glob();
    TCommblock* block = proc().commblock();
    if (!block || !block->get_first_borderobj(m_border))
        return;
    do {
        if (g.borders->get_border(m_border)) {
            block->write_border(m_border, false);
            block->write_border(m_border, true);
        }
    } while (block->get_next_borderobj(m_border));
}

// The commissioning state: a drive that is not completely commissioned is told to the user,
// who may mark it as commissioned.
TDriveSequence TDriveMachine::commissioning()
{
    TDriveSequence s;
    auto mark = std::make_shared<bool>(false);
    s.local([this] { m_main.reidentify = 0; });
    read(s, "srvc_commiss_state", [this, mark](std::uint32_t v) { *mark = take_commissioning_state(v); });
    TDriveSequence marked;
    marked.write(QStringLiteral("srvc_commiss_state"), false, [] { return commissioned_bits; });
    marked.local([this] { commiss_word = commissioned_bits; });
    s.append(marked).only_if([mark] { return *mark; });
    return s;
}

bool TDriveMachine::take_commissioning_state(std::uint32_t word)
{
    TGlob& g = *glob();
    commiss_word = word;
    proc().set_checksum(firmware().checksum_supported());
    if ((word & commissioned_bits) == commissioned_bits || m_main.offer_firmware || !serial_link() ||
        g.device_support->get_platform() != TDevice_support::platform_quembar || g.commiss_step != 0)
        return false;
    TConnectionServices& cs = connection_services();
    switch (cs.warn_no_commiss ? cs.warn_no_commiss(1) : 0) {
    case 0:
        return false;
    case 1:
        menu_first();
        return false;
    case 2:
        return true;
    default:
        error_msg(QStringLiteral("fatal error 73 TTestbed.ser_update"));
        return false;
    }
}

// The display units of position, speed and acceleration as the drive keeps them; units that
// do not fit together are replaced by the standard units, in the drive too.
TDriveSequence TDriveMachine::display_units()
{
    TDriveSequence s;
    s.local([] { glob()->phys_units_neu->set_gear_ratio(1, 1); });
    for (int q = 0; q < 3; ++q)
        for (int item = 0; item < 5; ++item)
            read_signed(s, k_unit_objects[q][item], [this, q, item](std::int32_t v) {
                unit_field(m_drive_units, item) = v;
                if (item == 4)
                    units_group_done(q);
            });
    auto standard = std::make_shared<bool>(false);
    s.local([standard] { *standard = !glob()->phys_units_neu->check_factors(); });
    TDriveSequence write;
    for (int q = 0; q < 3; ++q) {
        write.local([this, q] { m_drive_units = glob()->phys_units_neu->get_unit_rec(q); });
        for (int item = 0; item < 5; ++item)
            write.write(QLatin1String(k_unit_objects[q][item]), true,
                        [this, item] { return static_cast<std::uint32_t>(unit_field(m_drive_units, item)); });
    }
    s.append(write).only_if([standard] { return *standard; });
    return s;
}

void TDriveMachine::units_group_done(int quantity)
{
    TPhys_Units_Neu& u = *glob()->phys_units_neu;
    // The drive keeps the unit as its dimension and notation; the record names it.
    const t_unit_record rec = u.units().get_urec_by_dim(m_drive_units.unit.dim_index, m_drive_units.unit.notation_index, quantity);
    const std::int32_t dim = m_drive_units.unit.dim_index;
    const std::int32_t notation = m_drive_units.unit.notation_index;
    m_drive_units.unit = rec;
    m_drive_units.unit.dim_index = dim;
    m_drive_units.unit.notation_index = notation;
    u.set_unit_rec(quantity, m_drive_units);
}

// Configuration, the objects only some drives have, and the operating mode.
TDriveSequence TDriveMachine::optional_objects()
{
    TDriveSequence s;
    read(s, "stat_conf2_1", [](std::uint32_t v) {
        glob()->stat_conf2 = v;
        if (TCommblock* block = proc().commblock())
            block->set_all_positions(test_bit(v, 15));
    });
    exists(s, "rs232_para_sw_mem", [](bool yes) { glob()->device_support->set_para_sw_mem(yes); }).only_if([] {
        return serial_link() && !glob()->device_support->support(14);
    });
    s.local([this] {
        if (QAction* a = m_main.action(QStringLiteral("men_PF_can_dravik")))
            a->setVisible(false);
        if (QAction* a = m_main.action(QStringLiteral("men_PF_canopen")))
            a->setVisible(true);
        glob()->tasklist->close_task(QStringLiteral("can_dravik"));
    });
    exists(s, "osc_data0", [](bool yes) { glob()->scope_available = yes; });
    exists(s, "currc_motid_i_status", [](bool yes) { glob()->motid_i_available = yes; });
    exists(s, "eeval_motid_w_status", [](bool yes) { glob()->motid_w_supported = yes; });
    read_opmode(s);
    return s;
}

void TDriveMachine::read_opmode(TDriveSequence& s)
{
    read(s, "seqc_opmode", [](std::uint32_t v) {
        TGlob& g = *glob();
        switch (v & 0x1E) {
        case 4: g.set_opmode(TGlob::opmode_torque); break;
        case 8: g.set_opmode(TGlob::opmode_speed); break;
        case 16: g.set_opmode(TGlob::opmode_position); break;
        default: g.set_opmode(TGlob::opmode_none); break;
        }
    });
}

// In operator mode the drive must be in speed or positioning mode (or the user an expert);
// otherwise the operator chooses, and is asked again until the choice leads on.
void TDriveMachine::operator_check()
{
    m_seq.local([this] { m_operator = OperatorStep::done; });
    const int check = m_seq.here();
    m_seq.wait_until([this] { return operator_choice(); }).only_if([this] { return operator_must_choose(); });
    // Positioning mode: with the output stage enabled only after a yes; then the mode is
    // read again and checked again.
    TDriveSequence position;
    read(position, "rs232_stat_sum", [this](std::uint32_t v) {
        if ((test_bit(v, 14) || test_bit(v, 15)) &&
            msg_dlg(get_text(tx::caution_servo_controller_enabled_1203), mt_warning, mb_yes | mb_no | mb_default_no) !=
                mr_yes)
            m_operator = OperatorStep::ask;
    });
    TDriveSequence set;
    set.write(QStringLiteral("seqc_opmode"), false, [] { return 16u; }).delay(50);
    read_opmode(set);
    position.append(set).only_if([this] { return m_operator == OperatorStep::position_mode; });
    m_seq.append(position).only_if([this] { return m_operator == OperatorStep::position_mode; });
    // A parameter set is loaded: the transfer window runs until the download is done.
    TDriveSequence download;
    download.wait_until([] { return glob()->commiss_step == 3; });
    download.local([] { glob()->tasklist->set_restricted(true); });
    m_seq.append(download).only_if([this] { return m_operator == OperatorStep::wait_for_download; });
    m_seq.again_from(check, [this] {
        return m_operator == OperatorStep::position_mode || m_operator == OperatorStep::ask;
    });
}

bool TDriveMachine::operator_must_choose()
{
    TGlob& g = *glob();
    if (m_operator == OperatorStep::ask)
        return true;
    if (m_operator_first) {
        m_operator_first = false;
        return true;
    }
    const std::uint8_t op = g.get_opmode();
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    if (!g.zuba_mode || level == 2 || op == TGlob::opmode_speed || op == TGlob::opmode_position) {
        m_operator = OperatorStep::done;
        return false;
    }
    m_main.zuba_reason = 0;
    return true;
}

// One question per tick; true when the answer leads on.
bool TDriveMachine::operator_choice()
{
    TGlob& g = *glob();
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    switch (ask_invalid_opmode_zuba(m_main.zuba_reason) & 0x7F) {
    case 0:
        m_operator = OperatorStep::position_mode;
        return true;
    case 1:
        if (g.user_level && menu_pass_dlg(*g.user_level, 1, false, &m_main) == 1) {
            // Another user level: the connection and identification start over.
            m_seq.clear(g.commproc, m_form.handle());
            m_form.what_ctr = step_connect;
            return true;
        }
        return false;
    case 2:
        m_main.men_D_exitClick();
        return false;
    case 3:
        error_msg(get_text(tx::contact_dealer_964));
        m_operator = OperatorStep::done;
        return true;
    case 4:
        if (level > 0 || (g.user_level && menu_pass_dlg(*g.user_level, 0, true, &m_main) == 1)) {
            // The transfer window must be stepped while the identification waits for it.
            g.tasklist->set_restricted(false);
            if (file_transfer_calls().file_to_servo()) {
                m_operator = OperatorStep::wait_for_download;
                m_form.what_ctr = step_download;
                return true;
            }
            g.tasklist->set_restricted(true);
        }
        return false;
    default:
        error_msg(QStringLiteral("TTestbed.ser_update: case error 7777 - invalid action ZUBA"));
        return false;
    }
}

// The drive answered more than it was asked during the identification: a value may be
// another request's answer, so all of it is read again (three times at most).
bool TDriveMachine::read_again()
{
    TCommProc& p = proc();
    if (p.out_of_step_count() == m_ident_out_of_step || m_ident_out_of_step_repeats >= 3) {
        m_ident_out_of_step_repeats = 0;
        return false;
    }
    ++m_ident_out_of_step_repeats;
    m_ident_out_of_step = p.out_of_step_count();
    e2e_event(QStringLiteral("identification repeated: line out of step"));
    m_full_read = true;
    return true;
}

void TDriveMachine::finish_identification()
{
    TGlob& g = *glob();
    // The requests that led here are done; one raised meanwhile (a reset asked for together
    // with a save, whose end also leads here) still waits for its turn: the link stayed up
    // and the drive is the same, or it would have been dropped on the way.
    if (m_default_ran)
        m_main.req_default_params = 0;
    if (m_reset_ran)
        m_main.req_reset = 0;
    m_default_ran = m_reset_ran = false;
    g.phys_units_neu->update_unit_texts();
    m_main.set_device_text(servo().get_device_name());
    m_main.set_strings();
    m_main.menues_visible();
    m_main.set_window_layout();
    if (!serial_link()) {
        g.tasklist->close_task(QStringLiteral("fehlerprio"));
        g.tasklist->close_task(QStringLiteral("analogOUT"));
    }
    m_form.set_state(prog_update, m_form.what_ctr);
    g.tasklist->set_restricted(false);
    g.tasklist->show_task(QStringLiteral("first"));

    QStringList names;
    for (int i = 0; i < g.tasklist->count(); ++i)
        names << g.tasklist->task(i)->task_name;
    e2e_event(QStringLiteral("identified %1 serial %2 firmware %3 tasks %4")
                  .arg(servo().get_device_name())
                  .arg(servo().get_serial_num())
                  .arg(firmware().get_version_string(), names.join(QLatin1Char(','))));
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

// ---------------------------------------------------------------- update state

void TDriveMachine::dispatch()
{
    TTestbed& m = m_main;
    if (m.offer_firmware) {
        m.offer_firmware = 0;
        m.men_D_firmwareClick();
    } else if (m.req_save) {
        run_job(job_save, &TDriveMachine::save);
    } else if (m.req_default_params) {
        run_job(job_default_params, &TDriveMachine::default_parameters);
    } else if (m.req_reset) {
        run_job(job_reset, &TDriveMachine::reset_drive);
    } else if (m.req_baudrate) {
        run_job(job_baudrate, &TDriveMachine::change_baudrate);
    } else if (m.req_firmware) {
        run_job(job_firmware, &TDriveMachine::firmware_download);
    } else if (m.req_restart_tasks) {
        run_job(job_restart, &TDriveMachine::restart_windows);
    } else if (m.req_recalc_limits) {
        run_job(job_limits, &TDriveMachine::recalculate_limits);
    } else if (get_tick_count() > next_poll_time) {
        next_poll_time = get_tick_count() + poll_interval_ms;
        run_job(job_poll, &TDriveMachine::poll);
    }
}

void TDriveMachine::run_job(std::int32_t job, Phase build)
{
    m_form.what_ctr = job;
    // The choice takes its tick; the job begins in the next one.
    m_seq.next_tick();
    (this->*build)();
}

// Save: the drive stores its parameters; every other window waits and starts afresh.
void TDriveMachine::save()
{
    m_seq.local([this] { m_main.req_save = 0; });
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        exclusive(true);
        m_save_prepared = true;
        m_main.begin_busy(tx::save_parameters_flash_152, 0);
        m_save_running = true;
        save_answer.clear();
        save_confirmed = false;
    });
    m_seq.command(QStringLiteral("SAVE!"), TimeoutClass(5),
                  [this](bool confirmed, const QString& answer) { saved(confirmed, answer); });
}

void TDriveMachine::saved(bool confirmed, const QString& answer)
{
    m_save_running = false;
    m_save_prepared = false;
    m_main.end_busy();
    save_answer = answer;
    // Only the drive's confirmation counts: an error answer, or anything else, means the
    // parameters may not be stored.
    save_confirmed = confirmed;
    if (confirmed) {
        e2e_event(QStringLiteral("save confirmed: ") + answer);
        error_msg(get_text(tx::parameters_were_saved_1164));
    } else {
        report_save_failed(own_text(own::answer_of_the_drive).arg(answer));
    }
    exclusive(false);
    m_main.drive_save_ended(save_confirmed);
}

// The default parameter set: only with the output stage disabled (the user disables it, or
// gives up).
void TDriveMachine::default_parameters()
{
    m_seq.local([this] { m_main.req_default_params = 0; });
    auto stage = std::make_shared<Stage>(Stage::off);
    const int ask = m_seq.here();
    read(m_seq, "rs232_stat_sum", [stage](std::uint32_t v) {
        glob()->statusregister->set_stat_sum(v);
        if (!test_bit(v, 14))
            *stage = Stage::off;
        else if (msg_dlg(get_text(tx::disable_output_stage_now_1651), mt_warning, mb_ok | mb_abort) == mr_ok)
            *stage = Stage::read_again;
        else
            *stage = Stage::refused;
    });
    m_seq.again_from(ask, [stage] { return *stage == Stage::read_again; });
    m_seq.decide([stage] { return *stage == Stage::off; });
    restart_drive(QStringLiteral("INIT!"), tx::load_default_parameter_set_1174, 14000, tx::default_parameter_set_has_1617,
                  m_default_ran);
}

void TDriveMachine::reset_drive()
{
    // The reset ends in a word to the user, as the other drive actions do.
    restart_drive(QStringLiteral("RESET!"), tx::reset_servo_1178, 7000, tx::servo_reset_performed_1621, m_reset_ran);
}

// A command after which the drive restarts: it is not answered, the drive's restart time is
// waited for, and then the port opens again and every window starts afresh.
void TDriveMachine::restart_drive(const QString& command, int busy_text, std::uint32_t ms, int done_text, bool& ran)
{
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        exclusive(true);
        proc().inhibit_error(true);
    });
    m_seq.send_only(command, TimeoutClass(3));
    m_seq.local([this, busy_text, ms, &ran] {
        m_main.begin_busy(busy_text, ms);
        ran = true;
    });
    m_seq.delay(ms);
    m_seq.local([this, done_text] {
        m_main.end_busy();
        error_msg(get_text(done_text));
        m_main.win_reset();
        if (connection_services().reopen_com)
            connection_services().reopen_com();
        m_form.set_state(prog_read_basic, m_form.what_ctr);
        exclusive(false);
    });
}

// The preferred baud rate: the drive is told, the port follows, every window starts afresh.
void TDriveMachine::change_baudrate()
{
    m_seq.local([this] { m_main.req_baudrate = 0; });
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        exclusive(true);
        m_main.begin_busy(tx::baud_rate_1635, 0);
    });
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [this](bool, const QString& answer) {
                      TGlob& g = *glob();
                      g.command_answer = answer;
                      m_main.end_busy();
                      m_main.reopen_comport(g.get_baudrate_pref());
                      g.tasklist->reset_all();
                      exclusive(false);
                      m_form.set_state(prog_read_basic, m_form.what_ctr);
                  });
}

// The periodic look at the drive: the memory card, and whether it is still the same drive.
void TDriveMachine::poll()
{
    read(m_seq, "mmc_conf", [](std::uint32_t v) { glob()->statusregister->set_mmc_conf(v); });
    read(m_seq, "srvc_device_serial_num", [](std::uint32_t v) {
        TGlob& g = *glob();
        const bool same = g.servo_info->same_serial_num(v);
        e2e_event(QStringLiteral("poll serial %1 %2").arg(v).arg(same ? QStringLiteral("same") : QStringLiteral("other")));
        if (same)
            return;
        // Another drive: every window starts afresh with it.
        g.servo_info->set_basic_read(false);
        g.tasklist->reset_all();
    });
}

void TDriveMachine::firmware_download()
{
    m_seq.wait_until(processor_idle);
    m_seq.local([this] { m_main.start_firmware_download(); });
}

void TDriveMachine::restart_windows()
{
    m_seq.local([this] {
        m_main.req_restart_tasks = 0;
        glob()->tasklist->reset_all();
        m_form.set_state(prog_read_basic, m_form.what_ctr);
    });
}

// The home offset changed: the positioning range and the software limits move with it, and
// the limits are written to the drive.
void TDriveMachine::recalculate_limits()
{
    read_signed(m_seq, "posi_x_end_min", [](std::int32_t v) { glob()->pos_range_min = v; });
    read_signed(m_seq, "posi_x_end_max", [](std::int32_t v) { glob()->pos_range_max = v; });
    read_signed(m_seq, "psel_home_offs", [](std::int32_t v) { glob()->home_offs = v; });
    read_signed(m_seq, "ipo_sw_lim_neg", [this](std::int32_t v) { m_sw_lim_neg = v; });
    read_signed(m_seq, "ipo_sw_lim_pos", [this](std::int32_t v) { m_sw_lim_pos = v; });
    m_seq.local([this] {
        TGlob& g = *glob();
        const TShiftedLimits r = shift_input_limits(g.pos_range_min, g.pos_range_max, g.home_offs, g.home_offs_base,
                                                    m_sw_lim_neg, m_sw_lim_pos);
        g.pos_range_min = r.range_min;
        g.pos_range_max = r.range_max;
        m_sw_lim_neg = r.sw_lim_neg;
        m_sw_lim_pos = r.sw_lim_pos;
        g.home_offs_base = g.home_offs;
    });
    m_seq.write(QStringLiteral("ipo_sw_lim_neg"), true, [this] { return static_cast<std::uint32_t>(m_sw_lim_neg); });
    m_seq.write(QStringLiteral("ipo_sw_lim_pos"), true, [this] { return static_cast<std::uint32_t>(m_sw_lim_pos); });
    m_seq.local([this] { m_main.req_recalc_limits = 0; });
}

}  // namespace tvx
