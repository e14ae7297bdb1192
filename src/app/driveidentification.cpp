#include "app/driveidentification.h"

#include "app/borderinfo.h"
#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/e2elog.h"
#include "app/filetransfercalls.h"
#include "app/firstdlg.h"
#include "app/mainhost.h"
#include "ui/updateform.h"
#include "comm/borders.h"
#include "comm/commproc.h"
#include "comm/writeledger.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "setup/unitobjects.h"
#include "ui/passdlg.h"
#include "ui/tasklist.h"
#include "zuba/invalid_opmode_zuba.h"

#include <QAction>
#include <QCoreApplication>

#include <memory>
#include <utility>

namespace tvx {

namespace {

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

TCommProc& proc() { return *glob()->commproc; }
TServoInformation& servo() { return *glob()->servo_info; }
TSoftware_Information& firmware() { return glob()->servo_info->firmware(); }
bool serial_link() { return proc().get_com_mode() == cm_serial; }

}  // namespace

TDriveIdentification::TDriveIdentification(TDriveMachine& machine, TMainHost& main)
    : m_machine(machine), m_main(main), m_seq(machine.sequence())
{
}

void TDriveIdentification::abandon()
{
    if (!m_borders_walk_active)
        return;
    m_borders_walk_active = false;
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(QStringLiteral("border_info"));
}

// The identification in the order it runs. The same drive as before keeps its device data,
// firmware and limits; with old firmware in operator mode, the operator decides before the
// rest of the drive's state is read.
void TDriveIdentification::append()
{
    m_seq.local([this] { begin_identification(); });
    m_machine.read(m_seq, "srvc_device_serial_num", [this](std::uint32_t v) { same_drive(v); }).only_if([this] {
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
    m_machine.read_signed(m_seq, "psel_home_offs", [](std::int32_t v) { glob()->home_offs_base = v; }).only_if([] {
        return glob()->zuba_mode;
    });
    m_seq.again_from(full_read, [this] { return read_again(); });
    m_seq.local([this] { m_machine.finish_identification(); });
}

void TDriveIdentification::begin_identification()
{
    TGlob& g = *glob();
    if (m_ident_out_of_step_repeats == 0)
        m_ident_out_of_step = proc().out_of_step_count();
    // The identity is marked unread when the link failed or another drive was found.
    if (!servo().get_basic_read())
        m_machine.forget_drive_requests(QStringLiteral("connection lost"));
    m_full_read = !servo().get_basic_read() || m_main.reidentify;
    if (g.get_exp_messaging() && m_full_read)
        error_msg(QStringLiteral("Grundparameter lesen!"));
    m_operator_first = false;
}

// The drive read before is asked for its serial number: the same drive keeps its device data.
void TDriveIdentification::same_drive(std::uint32_t serial)
{
    const bool same = servo().same_serial_num(serial);
    if (glob()->get_exp_messaging())
        error_msg(same ? QStringLiteral("keine Grundparameter lesen (2)!") : QStringLiteral("Grundparameter lesen (2)!"));
    if (same)
        return;
    servo().set_basic_read(false);
    m_machine.forget_drive_requests(QStringLiteral("another drive"));
    // What the program wrote into the drive before is not this drive's to check.
    TWriteLedger::drop_unsaved(proc());
    m_full_read = true;
}

TDriveSequence TDriveIdentification::device_data()
{
    TDriveSequence s;
    // The support word says which optional services the drive offers.
    auto support = std::make_shared<bool>(false);
    m_machine.exists(s, "srvc_support_object", [support](bool yes) {
        *support = yes;
        if (!yes)
            glob()->device_support->set_support_word(0, 0);
    });
    m_machine.read(s, "srvc_support_object", [](std::uint32_t v) { glob()->device_support->set_support_word(0, v); })
        .only_if([support] { return *support; });
    m_machine.read(s, "srvc_device_serial_num", [](std::uint32_t v) { servo().set_serial_num(v); });
    m_machine.read(s, "srvc_device_type", [this](std::uint32_t v) {
        servo().set_device_type(v);
        glob()->device_support->set_device_type(v);
        m_main.set_edition_menus();
    });
    m_machine.read(s, "srvc_encoder_type", [](std::uint32_t v) { servo().set_encoder_type(v); });
    m_machine.read(s, "srvc_soft_main", [](std::uint32_t v) {
        firmware().set_main(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
    });
    // Production step and customer release: a drive without them has neither.
    auto step = std::make_shared<bool>(false);
    m_machine.exists(s, "srvc_soft_prod_step", [step](bool yes) {
        *step = yes;
        if (yes)
            return;
        firmware().set_step(0, 0);
        firmware().set_custom(TSoftware_Information::k_no_custom_release);
    });
    TDriveSequence release;
    m_machine.read(release, "srvc_soft_prod_step", [](std::uint32_t v) {
        firmware().set_step(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF));
    });
    m_machine.read(release, "srvc_custom_main", [](std::uint32_t v) { firmware().set_custom(v); });
    s.append(release).only_if([step] { return *step; });
    m_machine.read(s, "srvc_device_revision", [](std::uint32_t v) { servo().set_device_revision(v); });
    m_machine.read(s, "currc_i_nom_dev", [](std::uint32_t v) { servo().set_i_nom_dev(static_cast<std::int32_t>(v)); });
    m_machine.read(s, "currc_i_max_dev", [](std::uint32_t v) {
        servo().set_i_max_dev(static_cast<std::int32_t>(v));
        TPhys_Units_Neu& u = *glob()->phys_units_neu;
        u.set_input_max_i(static_cast<double>(v) / u.get_factor(u_curr));
    });
    s.append(torque_constant());
    m_machine.read(s, "srvc_device_brd_num_lo", [this](std::uint32_t v) { m_board_lo = v; });
    m_machine.read(s, "srvc_device_brd_num_mid", [this](std::uint32_t v) { servo().set_board_num(v, m_board_lo); });
    m_machine.read(s, "main_bootloader_version", [](std::uint32_t v) { servo().set_bootloader_version(v); });
    return s;
}

// A drive without a torque constant gets 1 in the drive's unit, and it is read back.
TDriveSequence TDriveIdentification::torque_constant()
{
    TDriveSequence s;
    auto missing = std::make_shared<bool>(false);
    m_machine.read(s, "srvc_torque_const", [this, missing](std::uint32_t v) {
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
    m_machine.read(repair, "srvc_torque_const", [this](std::uint32_t v) { m_torque_const = v; });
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

TDriveSequence TDriveIdentification::firmware_consequences()
{
    TDriveSequence s;
    s.wait_until([] { return proc().state() == com_idle; });
    s.local([this] { weigh_firmware(); });
    return s;
}

// What the firmware version means: warnings for test and old firmware, checksums, save lists.
void TDriveIdentification::weigh_firmware()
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
TDriveSequence TDriveIdentification::limits()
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

bool TDriveIdentification::start_limits()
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

bool TDriveIdentification::next_border()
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

void TDriveIdentification::apply_border_walk()
{
    if (TCommblock* block = proc().commblock())
        glob()->borders->apply_to(*block);
}

// The commissioning state: a drive that is not completely commissioned is told to the user,
// who may mark it as commissioned.
TDriveSequence TDriveIdentification::commissioning()
{
    TDriveSequence s;
    auto mark = std::make_shared<bool>(false);
    s.local([this] { m_main.reidentify = 0; });
    m_machine.read(s, "srvc_commiss_state", [this, mark](std::uint32_t v) { *mark = take_commissioning_state(v); });
    TDriveSequence marked;
    marked.write(QStringLiteral("srvc_commiss_state"), false, [] { return TDriveMachine::commissioned_bits; });
    marked.local([this] { m_machine.commiss_word = TDriveMachine::commissioned_bits; });
    s.append(marked).only_if([mark] { return *mark; });
    return s;
}

bool TDriveIdentification::take_commissioning_state(std::uint32_t word)
{
    TGlob& g = *glob();
    m_machine.commiss_word = word;
    proc().set_checksum(firmware().checksum_supported());
    if ((word & TDriveMachine::commissioned_bits) == TDriveMachine::commissioned_bits || m_main.offer_firmware || !serial_link() ||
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
TDriveSequence TDriveIdentification::display_units()
{
    TDriveSequence s;
    s.local([] { glob()->phys_units_neu->set_gear_ratio(1, 1); });
    for (int q = 0; q < 3; ++q)
        for (int item = 0; item < 5; ++item)
            m_machine.read_signed(s, k_factor_objects[static_cast<std::size_t>(q)][static_cast<std::size_t>(item)], [this, q, item](std::int32_t v) {
                unit_field(m_drive_units, item) = v;
                if (item == 4)
                    units_group_done(q);
            });
    auto standard = std::make_shared<bool>(false);
    s.local([standard] { *standard = !glob()->phys_units_neu->check_factors(); });
    TDriveSequence write;
    add_unit_writes(write, [](int quantity) { return glob()->phys_units_neu->get_unit_rec(quantity); });
    s.append(write).only_if([standard] { return *standard; });
    return s;
}

void TDriveIdentification::units_group_done(int quantity)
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
TDriveSequence TDriveIdentification::optional_objects()
{
    TDriveSequence s;
    m_machine.read(s, "stat_conf2_1", [](std::uint32_t v) {
        glob()->stat_conf2 = v;
        if (TCommblock* block = proc().commblock())
            block->set_all_positions(test_bit(v, 15));
    });
    m_machine.exists(s, "rs232_para_sw_mem", [](bool yes) { glob()->device_support->set_para_sw_mem(yes); }).only_if([] {
        return serial_link() && !glob()->device_support->support(14);
    });
    s.local([this] {
        if (QAction* a = m_main.action(QStringLiteral("men_PF_can_dravik")))
            a->setVisible(false);
        if (QAction* a = m_main.action(QStringLiteral("men_PF_canopen")))
            a->setVisible(true);
        glob()->tasklist->close_task(QStringLiteral("can_dravik"));
    });
    m_machine.exists(s, "osc_data0", [](bool yes) { glob()->scope_available = yes; });
    m_machine.exists(s, "currc_motid_i_status", [](bool yes) { glob()->motid_i_available = yes; });
    m_machine.exists(s, "eeval_motid_w_status", [](bool yes) { glob()->motid_w_supported = yes; });
    read_opmode(s);
    return s;
}

void TDriveIdentification::read_opmode(TDriveSequence& s)
{
    m_machine.read(s, "seqc_opmode", [](std::uint32_t v) {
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
void TDriveIdentification::operator_check()
{
    m_seq.local([this] { m_operator = OperatorStep::done; });
    const int check = m_seq.here();
    m_seq.wait_until([this] { return operator_choice(); }).only_if([this] { return operator_must_choose(); });
    // Positioning mode: with the output stage enabled only after a yes; then the mode is
    // read again and checked again.
    TDriveSequence position;
    // A status that was not read may hide an enabled controller: the question is asked.
    m_machine.read_given(position, "rs232_stat_sum", [this](std::optional<std::uint32_t> v, const QString&) {
        if ((!v || test_bit(*v, 14) || test_bit(*v, 15)) &&
            msg_dlg(get_text(tx::caution_servo_controller_enabled_1203), mt_warning, mb_yes | mb_no | mb_default_no) !=
                mr_yes)
            m_operator = OperatorStep::ask;
    });
    TDriveSequence set;
    // A refusal is said when the choice comes again.
    set.local([this] { m_operator_outcome.clear(); });
    set.write(QStringLiteral("seqc_opmode"), false, [] { return 16u; })
        .if_refused([this](const QString& reason) { m_operator_outcome = reason; })
        .delay(50);
    read_opmode(set);
    set.local([this] {
        static const OwnText k_not_switched{"Der Antrieb ist nicht in die Betriebsart gewechselt.",
                                            "The drive did not change its operating mode.",
                                            "L'entraînement n'a pas changé de mode de fonctionnement."};
        if (glob()->get_opmode() == TGlob::opmode_position) {
            m_operator_outcome.clear();
            return;
        }
        m_operator_outcome = remove_char(QLatin1Char('&'), get_text(tx::switch_in_mode_positioning_970)) +
                             QStringLiteral(": ") +
                             (m_operator_outcome.isEmpty() ? own_text(k_not_switched) : m_operator_outcome);
    });
    position.append(set).only_if([this] { return m_operator == OperatorStep::position_mode; });
    m_seq.append(position).only_if([this] { return m_operator == OperatorStep::position_mode; });
    // A parameter set is loaded: the transfer window runs until the download is done. A
    // download the drive saved is followed by the main window's search, which starts this
    // dialogue over; one that was not saved (refused, aborted) ends the wait with a message,
    // and the operator chooses again.
    TDriveSequence download;
    download.wait_until([end = m_download_end] {
        return glob()->commiss_step == 3 || *end == DownloadEnd::unconfirmed;
    });
    download.local([this, end = m_download_end] {
        glob()->tasklist->set_restricted(true);
        if (*end != DownloadEnd::unconfirmed)
            return;
        *end = DownloadEnd::running;
        m_operator = OperatorStep::ask;
        error_msg(get_text(tx::parameter_set_was_not_1668));
    });
    m_seq.append(download).only_if([this] { return m_operator == OperatorStep::wait_for_download; });
    m_seq.again_from(check, [this] {
        return m_operator == OperatorStep::position_mode || m_operator == OperatorStep::ask;
    });
}

bool TDriveIdentification::operator_must_choose()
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
bool TDriveIdentification::operator_choice()
{
    TGlob& g = *glob();
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    const QString outcome = std::exchange(m_operator_outcome, QString());
    switch (ask_invalid_opmode_zuba(m_main.zuba_reason, outcome) & 0x7F) {
    case 0:
        m_operator = OperatorStep::position_mode;
        return true;
    case 1:
        if (g.user_level && menu_pass_dlg(*g.user_level, 1, false, m_main.host_window()) == 1) {
            // Another user level: the connection and identification start over.
            m_machine.start_over();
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
        if (level > 0 || (g.user_level && menu_pass_dlg(*g.user_level, 0, true, m_main.host_window()) == 1)) {
            // The transfer window must be stepped while the identification waits for it.
            g.tasklist->set_restricted(false);
            if (file_transfer_calls().file_to_servo()) {
                // The transfer window's end tells how it went: a saved set is restarted and
                // searched for again (the window asks for the search as it goes).
                *m_download_end = DownloadEnd::running;
                if (QObject* transfer = g.tasklist->find(QStringLiteral("xwpa")))
                    QObject::connect(transfer, &QObject::destroyed, [end = m_download_end] {
                        const TGlob* gl = glob();
                        *end = gl && gl->search_countdown > 0 ? DownloadEnd::restarted : DownloadEnd::unconfirmed;
                    });
                m_operator = OperatorStep::wait_for_download;
                m_machine.show_step(TDriveMachine::step_download);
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
bool TDriveIdentification::read_again()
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

}  // namespace tvx
