// The main window's menu tree, speed buttons and status bar, and the rules that show, hide,
// enable and tick their items.
#include "app/testbed.h"
#include "app/testbed_activation.h"
#include "app/testbed_menutable.h"
#include "app/testbed_parts.h"

#include "app/aboutdlg.h"
#include "app/printmain.h"

#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/e2elog.h"
#include "app/fileactions.h"
#include "app/firstdlg.h"
#include "app/mmc_dlg.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "connection/connection.h"
#include "connection/f_message.h"
#include "ui/flowlayout.h"
#include "ui/idleloop.h"
#include "ui/openers.h"
#include "ui/placeholderwindow.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QApplication>
#include <QFrame>
#include <QVBoxLayout>
#include <QTimer>
#include <QToolButton>


namespace tvx {

using namespace testbed_parts;

// ---------------------------------------------------------------- window parts

void TTestbed::build_window()
{
    // The speed buttons above the MDI area, in rows that wrap when the window is narrow.
    auto* centre = new QWidget(this);
    // The object names set in this and the other build methods are plain strings by which the
    // widgets can be found, so renaming one affects whoever looks it up.
    centre->setObjectName(QStringLiteral("centre"));
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_speed_bar = new QFrame(centre);
    // Created before build_speed_buttons() is called, because that method makes the buttons
    // children of this frame and puts their layout on it.
    m_speed_bar->setObjectName(QStringLiteral("SpeedPanel"));
    m_speed_bar->setFrameShape(QFrame::StyledPanel);
    m_mdi = new QMdiArea(centre);
    m_mdi->setObjectName(QStringLiteral("mdi_area"));
    // A window larger than the area can be scrolled into view.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The pointer is not kept because the object makes the MDI area its parent: it is deleted with
    // the area. It connects itself to the area's activation signal in its constructor.
    new TActivationHistory(m_mdi);
    column->addWidget(m_speed_bar);
    // The stretch of 1 gives the area all the height that the speed buttons leave, also when their
    // row wraps to a second line.
    column->addWidget(m_mdi, 1);
    setCentralWidget(centre);
    // The menus come first: they size m_item_actions and fill the name lookups that the rules and
    // the button commands work with afterwards.
    build_menus();
    build_speed_buttons();
    build_status_bar();
}

// ---------------------------------------------------------------- the tables

namespace {


// Command for rows whose function does not exist in this program. Before the start-up has finished
// it does nothing, since t.g() is used in this table only after started() has said yes.
void not_available(TTestbed& t)
{
    if (t.started())
        t.g().not_available_msg();
}

// Shorthands that keep each row of the table on one line.
constexpr menutable::Kind TOP = menutable::Kind::top;
constexpr menutable::Kind SUB = menutable::Kind::submenu;
constexpr menutable::Kind ITEM = menutable::Kind::item;
constexpr menutable::Kind SEP = menutable::Kind::separator;
// Becomes cap_dots where a caption is made from a text number. It has no effect on a row with a
// fixed caption, which is shown exactly as written.
constexpr std::uint16_t D = menutable::dots;
// Marks the rows that set_menu_items_visible() switches together, provided they have no lowest
// user level of their own.
constexpr std::uint16_t Z = menutable::zuba_hides;
constexpr std::uint16_t C = menutable::checkable;
// Makes run_item() answer with a message instead of running the command unless the drive is on a
// serial line. The item itself stays enabled.
constexpr std::uint16_t S = menutable::serial_only;

}  // namespace

// The one table behind building, showing, enabling, ticking and running the menus. A row's index
// is its identity: m_item_actions[i] belongs to row i and run_item() takes the same index. The
// table is static, so spans and indexes stay valid for the whole run.
std::span<const menutable::Item> TTestbed::menu_items()
{
    using namespace menutable;
    // Opens a window by task name; the stand-in takes the place of a window not built yet.
#define TVX_OPEN(task, ...) [](TTestbed&) { open_task(QStringLiteral(task) __VA_OPT__(, ) __VA_ARGS__); }
    // A parent must stand above its children, because build_menus() goes through the rows once and
    // looks the parent up by name. Names must be unique, as lookups by name find one row or
    // action. Either the text number or the fixed caption is used, with 0 selecting the fixed one.
    // The last columns are optional: a second text, the rule that chooses it, and the mark that
    // drives the tick.
    static const Item items[] = {
        // parent, name, kind, text, fixed caption, flags, shown, enabled, lowest level, command
        {nullptr, "Menu_File", TOP, tx::file_121, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_File", "men_D_first", ITEM, tx::first_set_up_153, nullptr, D | S | Z, Show::platform3, Enable::online, 0,
         [](TTestbed& t) { t.men_D_firstClick(); }},
        {"Menu_File", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_File", "men_D_parmain", SUB, tx::parameter_set_1170, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_D_parmain", "men_DP_write_servo", ITEM, tx::file_servo_1171, nullptr, D, Show::transfer, Enable::online, 0,
         [](TTestbed&) { file_to_servo(); }},
        {"men_D_parmain", "men_DP_read_servo", ITEM, tx::servo_file_1172, nullptr, D, Show::transfer, Enable::online, 0,
         [](TTestbed&) { servo_to_file(); }},
        {"men_D_parmain", "men_DP_print_servo", ITEM, tx::print_1175, nullptr, D | Z, Show::shown, Enable::keep, 0,
         [](TTestbed& t) { t.men_DP_print_servoClick(); }},
        {"men_D_parmain", "men_DP_compare", ITEM, tx::compare_1176, nullptr, D, Show::hidden, Enable::keep, 0, not_available},
        {"men_D_parmain", "men_DP_lockpara", ITEM, tx::write_protection_1480, nullptr, D, Show::hidden, Enable::keep, 0, not_available},
        {"men_D_parmain", "N22", SEP, 0, nullptr, 0, Show::card, Enable::keep, 0, nullptr},
        {"men_D_parmain", "men_MMC_write_servo", ITEM, tx::mmc_file_servo_2172, nullptr, Z, Show::card, Enable::keep, 0,
         [](TTestbed&) { menu_mmc(Tmmc_dlg::card_to_drive); }},
        {"men_D_parmain", "men_MMC_read_servo", ITEM, tx::servo_mmc_file_2173, nullptr, Z, Show::card, Enable::keep, 0,
         [](TTestbed&) { menu_mmc(Tmmc_dlg::drive_to_card); }},
        {"men_D_parmain", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_D_parmain", "men_DP_savepar", ITEM, tx::save_parameters_flash_152, nullptr, 0, Show::keep, Enable::online, 0,
         [](TTestbed& t) { t.men_savepar_click(); }},
        {"men_D_parmain", "men_DP_default_servo", ITEM, tx::load_default_parameter_set_1174, nullptr, Z, Show::shown, Enable::online, 0,
         [](TTestbed& t) { t.men_DP_default_servoClick(); }},
        {"men_D_parmain", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_D_parmain", "men_XX_off_open", ITEM, tx::open_file_56, nullptr, D, Show::offline_files, Enable::always, 0,
         [](TTestbed& t) {
             // A negative result brings the warning about an old file; with any other result there
             // is nothing more to do here.
             if (t.offline_open() < 0)
                 warn_old_offline();
         }},
        {"men_D_parmain", "men_XX_off_save", ITEM, tx::save_file_57, nullptr, D, Show::offline_files, Enable::always, 0,
         [](TTestbed& t) { t.offline_save(); }},
        {"men_D_parmain", "men_XX_off_saveas", ITEM, tx::save_file_as_58, nullptr, D, Show::offline_files, Enable::always, 0,
         [](TTestbed& t) { t.offline_save_as(); }},
        {"Menu_File", "men_D_reset", ITEM, tx::reset_servo_1178, nullptr, 0, Show::keep, Enable::online, 0,
         [](TTestbed& t) { t.men_D_resetClick(); }},
        {"Menu_File", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_File", "men_D_firmware", ITEM, tx::firmware_download_1359, nullptr, D | Z, Show::shown, Enable::not_offline, 0,
         [](TTestbed& t) { t.men_D_firmwareClick(); }},
        {"Menu_File", "men_D_transfer", ITEM, tx::transfer_124, nullptr, D | Z, Show::shown, Enable::keep, 0,
         [](TTestbed& t) { t.men_D_transferClick(); }},
        {"Menu_File", "men_D_field", ITEM, tx::installation_of_device_files_476, nullptr, D, Show::hidden, Enable::keep, 0,
         [](TTestbed& t) { t.install_device_files(); }},
        {"Menu_File", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_File", "men_d_password", ITEM, 0, "Passwort eingeben", 0, Show::operator_mode, Enable::keep, 0,
         [](TTestbed& t) { t.men_d_passwordClick(); }},
        {"Menu_File", "men_D_vrq", ITEM, tx::vrq_1481, nullptr, D | Z, Show::vrq, Enable::vrq_folder, 0, not_available},
        {"Menu_File", "N15", SEP, 0, nullptr, 0, Show::vrq, Enable::keep, 0, nullptr},
        {"Menu_File", "men_D_exit", ITEM, tx::exit_125, nullptr, 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_D_exitClick(); }},

        {nullptr, "Menu_Betriebsmodus", TOP, tx::operating_mode_400, nullptr, Z, Show::shown, Enable::keep, 0, nullptr},
        {"Menu_Betriebsmodus", "men_B_uebersicht", ITEM, tx::controller_cascade_1700, nullptr, D, Show::hidden, Enable::keep, 0,
         TVX_OPEN("reglerkaskade")},
        {"Menu_Betriebsmodus", "men_B_sollwerte", ITEM, tx::setpoint_selection_129, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_B_sollwerteClick(); }},
        {"Menu_Betriebsmodus", "men_b_sollvor", ITEM, tx::setpoint_selection_rs232_434, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("sollvor", 3, 1)},
        {"Menu_Betriebsmodus", "men_B_Istwerte", ITEM, tx::actual_value_selection_1483, nullptr, D, Show::hidden, Enable::keep, 0,
         TVX_OPEN("istselekt")},
        {"Menu_Betriebsmodus", "men_B_rampen", ITEM, tx::ramps_1484, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_B_rampenClick(); }},
        {"Menu_Betriebsmodus", "men_B_Inkrement", ITEM, tx::incremental_encoder_emulation_1187, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("sync_incremental"), tx::encoder_emulation_2029, AltCaption::feature2},

        {nullptr, "Menu_Anzeige", TOP, tx::display_408, nullptr, Z, Show::shown, Enable::keep, 0, nullptr},
        {"Menu_Anzeige", "men_A_ist", SUB, tx::actual_values_551, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_A_ist", "men_AI_speed", ITEM, tx::speed_422, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_mom", ITEM, tx::torque_70, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_curr", ITEM, tx::motor_current_370, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_p_q_act", ITEM, tx::effective_power_1636, nullptr, C, Show::hidden, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_rpos", ITEM, tx::rotor_position_138, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_temp", ITEM, tx::temperature_372, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_pos", ITEM, tx::position_values_374, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_iit", ITEM, tx::power_dissipation_386, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", "men_AI_zwikreis", ITEM, tx::dc_bus_voltage_1411, nullptr, C, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.take_actual_value_checks(); }},
        {"men_A_ist", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_A_ist", "men_AI_all_enable", ITEM, tx::enable_all_1345, nullptr, 0, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.set_actual_value_checks(true); }},
        {"men_A_ist", "men_AI_all_disable", ITEM, tx::disable_all_1346, nullptr, 0, Show::keep, Enable::actual_values, 0,
         [](TTestbed& t) { t.set_actual_value_checks(false); }},
        {"Menu_Anzeige", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_Anzeige", "men_A_digitalIN", ITEM, tx::digital_inputs_1459, nullptr, D | S, Show::keep, Enable::keep, 0,
         TVX_OPEN("digitalIN_anzeige", 0)},
        {"Menu_Anzeige", "men_A_digitalOut", ITEM, tx::digital_outputs_167, nullptr, D | S, Show::keep, Enable::keep, 0,
         TVX_OPEN("DigitalOUT_anzeige")},
        {"Menu_Anzeige", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_Anzeige", "men_A_oszilloskop", ITEM, tx::oscilloscope_591, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_A_oszilloskopClick(); }},

        // Below the highest user level the parameters shrink to the controller-enable logic.
        {nullptr, "Menu_Parameter", TOP, tx::parameters_147, nullptr, 0, Show::shown, Enable::keep, 1, nullptr},
        {"Menu_Parameter", "men_P_Applikationsparameter", SUB, tx::application_parameters_1485, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"men_P_Applikationsparameter", "men_PW_grundkonfig", ITEM, tx::general_configuration_1486, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("grundkonfig")},
        {"men_P_Applikationsparameter", "men_PW_rundachse", ITEM, tx::rotary_axis_1496, nullptr, D, Show::hidden, Enable::keep, 0,
         not_available},
        {"Menu_Parameter", "men_P_Sicherheitsparameter", ITEM, tx::safety_parameters_648, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("Securitydlg", 0)},
        {"Menu_Parameter", "men_P_Geraeteparameter", SUB, tx::device_parameters_151, nullptr, 0, Show::shown, Enable::keep, 1, nullptr},
        {"men_P_Geraeteparameter", "men_PG_motor", ITEM, tx::motor_data_150, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("modat", 0)},
        {"men_P_Geraeteparameter", "men_PG_endstufe", ITEM, tx::power_stage_1293, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("endstu")},
        {"men_P_Geraeteparameter", "men_PG_winkelgeber", ITEM, tx::angle_encoder_adjustments_157, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("winkldlg", 0)},
        {"men_P_Geraeteparameter", "men_PG_reglerfreigabe", ITEM, tx::controller_enable_logic_158, nullptr, D, Show::shown, Enable::keep, 1,
         [](TTestbed& t) { t.men_PG_reglerfreigabeClick(); }},
        {"men_P_Geraeteparameter", "men_PG_endschalter", ITEM, tx::limit_switch_267, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("endschl")},
        {"men_P_Geraeteparameter", "men_PG_bremse", ITEM, tx::brake_functions_161, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("autobremse")},
        {"men_P_Geraeteparameter", "men_PG_zwischenkreis", ITEM, tx::dc_bus_monitoring_160, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("zwischenkreis")},
        {"men_P_Geraeteparameter", "men_PG_temperatur", ITEM, tx::temperature_monitoring_1487, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("temperatur", 0)},
        {"men_P_Geraeteparameter", "men_PG_PFC", ITEM, tx::pfc_1488, nullptr, D, Show::hidden, Enable::keep, 0, nullptr},
        {"men_P_Geraeteparameter", "men_PG_bremse_extern", ITEM, tx::external_resistor_717, nullptr, D, Show::hidden, Enable::keep, 0,
         nullptr},
        {"Menu_Parameter", nullptr, SEP, 0, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"Menu_Parameter", "men_P_IOConfig", SUB, tx::i_os_1498, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"men_P_IOConfig", "men_PI_IOConfig", ITEM, tx::i_o_configuration_1499, nullptr, D, Show::hidden, Enable::keep, 0, nullptr},
        {"men_P_IOConfig", "men_PI_analogIN", ITEM, tx::analog_inputs_1455, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("analogIN", 0)},
        {"men_P_IOConfig", "men_PI_analogOUT", ITEM, tx::analog_outputs_1447, nullptr, D, Show::keep, Enable::not_offline, 0,
         TVX_OPEN("analogOUT", 0), tx::analog_output_1450, AltCaption::platform1},
        {"men_P_IOConfig", "men_PI_digitalIN", ITEM, tx::digital_inputs_1459, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("digitalIN")},
        {"men_P_IOConfig", "men_PI_digitalOUT", ITEM, tx::digital_outputs_167, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("digitalOUT")},
        {"Menu_Parameter", nullptr, SEP, 0, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"Menu_Parameter", "men_p_reglerparameter", SUB, tx::controller_parameters_1489, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"men_p_reglerparameter", "men_PR_stromreg", ITEM, tx::current_controller_266, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_PR_stromregClick(); }},
        {"men_p_reglerparameter", "men_PR_drehzahlreg", ITEM, tx::speed_controller_162, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_PR_drehzahlregClick(); }},
        {"men_p_reglerparameter", "men_PR_lagereg", ITEM, tx::position_controller_394, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("lagereg", 0)},
        {"men_p_reglerparameter", "men_PR_prozessreg", ITEM, tx::process_controller_1490, nullptr, D, Show::hidden, Enable::keep, 0,
         not_available},
        {"men_p_reglerparameter", "men_PR_zykluszeiten", ITEM, tx::cycle_times_155, nullptr, D, Show::hidden, Enable::keep, 0,
         TVX_OPEN("zykluszeiten")},
        {"Menu_Parameter", "men_P_positionierung", SUB, tx::positioning_397, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"men_P_positionierung", "men_PP_referenzpos", ITEM, tx::homing_position_395, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("refpos")},
        {"men_P_positionierung", "men_PP_positionierung", ITEM, tx::global_positioning_settings_1730, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("pos_control"), tx::settings_position_sets_course_1733, AltCaption::feature3},
        {"men_P_positionierung", "men_PP_possaetze", ITEM, tx::destination_parameters_396, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("position")},
        {"men_P_positionierung", "men_PP_zielfahrt", ITEM, tx::go_destination_398, nullptr, D, Show::keep, Enable::keep, 0,
         TVX_OPEN("zielfahr")},
        {"men_P_positionierung", "men_PP_wegprog", ITEM, tx::course_program_1461, nullptr, D, Show::course, Enable::keep, 0,
         TVX_OPEN("wegprogramm")},
        {"Menu_Parameter", "men_P_optimierung", SUB, tx::optimisation_1491, nullptr, 0, Show::hidden, Enable::keep, 0, nullptr},
        {"men_P_optimierung", "men_PO_rundlauf", ITEM, tx::true_running_98, nullptr, 0, Show::keep, Enable::keep, 0, not_available},
        {"men_P_optimierung", "men_PO_nutrastkomp", ITEM, tx::cogging_torque_compensation_99, nullptr, 0, Show::keep, Enable::keep, 0, not_available},
        {"Menu_Parameter", "men_P_meldungen", ITEM, tx::messages_399, nullptr, D, Show::shown, Enable::keep, 2,
         TVX_OPEN("meldung", 5)},
        {"Menu_Parameter", nullptr, SEP, 0, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"Menu_Parameter", "men_P_feldbus", SUB, tx::fieldbus_383, nullptr, 0, Show::shown, Enable::keep, 2, nullptr},
        {"men_P_feldbus", "men_PF_canopen", ITEM, tx::canopen_486, nullptr, 0, Show::keep, Enable::keep, 0, TVX_OPEN("canopen")},
        {"men_P_feldbus", "men_PF_can_dravik", ITEM, tx::dravik_can_prototol_1942, nullptr, D, Show::hidden, Enable::keep, 0,
         TVX_OPEN("can_dravik")},
        {"men_P_feldbus", "men_PF_profibus", ITEM, tx::profibus_77, nullptr, D, Show::hidden, Enable::keep, 0, not_available},
        {"men_P_feldbus", "men_PF_sercos", ITEM, tx::sercos_163, nullptr, D, Show::hidden, Enable::keep, 0, not_available},

        {nullptr, "menu_FehlerFunc", TOP, tx::error_402, nullptr, Z, Show::shown, Enable::keep, 0, nullptr},
        {"menu_FehlerFunc", "men_F_prioritaeten", ITEM, tx::error_management_164, nullptr, D | S, Show::keep, Enable::keep, 0,
         TVX_OPEN("fehlerprio")},
        // Shown by the error window while it shows errors or warnings.
        {"menu_FehlerFunc", "men_F_fehlerfenster", ITEM, tx::error_window_401, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.reset_error_window(); }},

        {nullptr, "menu_Optionen", TOP, tx::options_148, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_O_deutsch", ITEM, 0, "&Deutsch", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.set_language(0); }, 0, AltCaption::none, Mark::german},
        {"menu_Optionen", "men_O_englisch", ITEM, 0, "&English", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.set_language(1); }, 0, AltCaption::none, Mark::english},
        {"menu_Optionen", "men_O_franzoesisch", ITEM, 0, "&Fran\u00e7ais", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.set_language(2); }, 0, AltCaption::none, Mark::french},
        // There is no Italian text table.
        {"menu_Optionen", "men_O_italienisch", ITEM, 0, "&Italiano", C, Show::hidden, Enable::keep, 0, not_available, 0,
         AltCaption::none, Mark::italian},
        {"menu_Optionen", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_O_kommunikation", SUB, tx::communication_592, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_O_kommunikation", "men_OK_online", ITEM, tx::online_parameterisation_1028, nullptr, C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.sp_onlineClick(); }, 0, AltCaption::none, Mark::online},
        {"men_O_kommunikation", "men_OK_offline", ITEM, tx::offline_parameterisation_1026, nullptr, C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.sp_offlineClick(); }, 0, AltCaption::none, Mark::offline},
        {"men_O_kommunikation", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_O_kommunikation", "men_OK_schnittstelle", ITEM, tx::interface_232, nullptr, D, Show::keep, Enable::not_offline, 0,
         [](TTestbed& t) { t.men_OK_schnittstelleClick(); }},
        {"men_O_kommunikation", "men_ok_baudrate", ITEM, tx::baud_rate_1635, nullptr, D, Show::keep, Enable::not_offline, 0,
         [](TTestbed& t) { t.men_ok_baudrateClick(); }},
        {"men_O_kommunikation", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_O_kommunikation", "men_OK_Protokoll", ITEM, tx::communication_protocol_rs232_227, nullptr, D, Show::hidden, Enable::keep, 0, not_available},
        {"men_O_kommunikation", "men_OK_show_RS232", ITEM, tx::display_communication_window_rs_234, nullptr, D | C | Z, Show::shown, Enable::keep, 0,
         [](TTestbed& t) { t.men_OK_show_RS232Click(); }, 0, AltCaption::none, Mark::log_window},
        {"menu_Optionen", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_O_anzeigeeinheiten", ITEM, tx::display_units_1047, nullptr, D | Z, Show::shown, Enable::keep, 0,
         TVX_OPEN("p_units", 0)},
        {"menu_Optionen", "men_O_limits", ITEM, tx::input_limits_1167, nullptr, D | Z, Show::shown, Enable::keep, 0, TVX_OPEN("limits")},
        {"menu_Optionen", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_o_extras", SUB, tx::extra_214, nullptr, 0, Show::extras, Enable::keep, 0, nullptr},
        {"men_o_extras", "men_oe_save_end", ITEM, tx::save_dialog_at_program_212, nullptr, C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             // The setting is flipped, not read from the action. The tick Qt has just changed does
             // not count: show_ticks() sets it again from exit_dlg after the command, because the
             // row carries Mark::exit_query.
             if (t.started())
                 t.g().exit_dlg = !t.g().exit_dlg;
         },
         0, AltCaption::none, Mark::exit_query},
        {"menu_Optionen", nullptr, SEP, 0, nullptr, 0, Show::hidden, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_X_debug", ITEM, tx::debug_236, nullptr, C | checked, Show::hidden, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_X_offline", ITEM, 0, "Offline", 0, Show::hidden, Enable::keep, 0, nullptr},
        {"menu_Optionen", "men_X_cascade", ITEM, tx::cascade_windows_65, nullptr, 0, Show::hidden, Enable::keep, 0,
         [](TTestbed& t) { t.mdi_area()->cascadeSubWindows(); }},
        {"menu_Optionen", "men_X_tile", ITEM, tx::tile_windows_66, nullptr, 0, Show::hidden, Enable::keep, 0,
         [](TTestbed& t) { t.mdi_area()->tileSubWindows(); }},
        {"menu_Optionen", "men_X_first_parameter", ITEM, 0, "First Parameter", 0, Show::hidden, Enable::keep, 0, nullptr},

        {nullptr, "Menu_Hilfe", TOP, tx::about_251, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"Menu_Hilfe", "men_H_themen", ITEM, tx::topics_250, nullptr, D, Show::hidden, Enable::keep, 0, not_available},
        {"Menu_Hilfe", "men_H_info", ITEM, tx::about_251, nullptr, D, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_H_infoClick(); }},
        {"Menu_Hilfe", nullptr, SEP, 0, nullptr, 0, Show::shown, Enable::keep, 0, nullptr},
        {"Menu_Hilfe", "men_X_test", ITEM, 0, "wink_first", 0, Show::hidden, Enable::keep, 0, nullptr},
        {"Menu_Hilfe", "men_X_igrenz", ITEM, 0, "men_igrenz", 0, Show::hidden, Enable::keep, 0, nullptr},
        {"Menu_Hilfe", "men_X_reduce", ITEM, 0, "men_reduce", 0, Show::hidden, Enable::keep, 0, nullptr},
        {"Menu_Hilfe", "men_X_startold", ITEM, 0, "alt_starten", 0, Show::hidden, Enable::keep, 0, nullptr},

        // Expert mode only (set_expert_menu).
        {nullptr, "men_expert", TOP, 0, "SPLINDO", 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_expert", "DEBUG1", SUB, 0, "DEBUG", 0, Show::keep, Enable::keep, 0, nullptr},
        {"DEBUG1", "men_exp_debug_what_ctr", ITEM, 0, "DEBUG_WHAT_CTR", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.men_exp_debug_what_ctrClick(); }},
        {"DEBUG1", "men_exp_debug_tasklist", ITEM, 0, "DEBUG_TASKLIST", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started() && t.g().tasklist)
                 t.g().tasklist->debug_list();
         }},
        {"DEBUG1", "men_exp_KO_test", ITEM, 0, "DEBUG_SERVO_LIST", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             // The tests run from the outside in, since each object is reached through the one
             // before it. If one is absent the command does nothing.
             if (t.started() && t.g().commproc && t.g().commproc->commblock())
                 t.g().commproc->commblock()->database_check();
         }},
        {"DEBUG1", "men_exp_debug_commblock", ITEM, 0, "DEBUG_TCOMMBLOCK", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.export_object_table(); }},
        {"men_expert", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_expert", "men_exp_dauertest", ITEM, 0, "Dauertest", 0, Show::keep, Enable::keep, 0, TVX_OPEN("dauertest")},
        {"men_expert", "men_exp_changeservo", ITEM, 0, "Change servo", 0, Show::hidden, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started() && t.g().servo_info)
                 t.g().servo_info->changeservo();
         }},
        {"men_expert", "men_exp_messaging", ITEM, 0, "Extended Messaging", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             // Here the action's own tick is the setting: the row has no mark, so show_ticks()
             // leaves it alone. The new state is read from the action, which Qt has already
             // switched. set_expert_menu(false) clears both sides again.
             if (t.started())
                 t.g().set_exp_messaging(t.action(QStringLiteral("men_exp_messaging"))->isChecked());
         }},
        {"men_expert", "men_exp_fieldbusselect", ITEM, 0, "Field Bus select", 0, Show::hidden, Enable::keep, 0, nullptr},
        {"men_expert", "men_exp_bitanzeige", ITEM, 0, "Bitanzeige", 0, Show::keep, Enable::keep, 0,
         TVX_OPEN("bitanzeige")},
        {"men_expert", "men_exp_multi", ITEM, 0, "Multimode", 0, Show::hidden, Enable::keep, 0,
         [](TTestbed& t) {
             // There is no matching item that sets the restriction again; this row only lifts it.
             if (t.started() && t.g().tasklist)
                 t.g().tasklist->set_restricted(false);
         }},
        {"men_expert", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_expert", "men_exp_err_servo", ITEM, 0, "sim. checkerr -> Servo", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started() && t.g().commproc)
                 t.g().commproc->test_error_servo();
         }},
        {"men_expert", "men_exp_err_pc", ITEM, 0, "sim. checkerr -> PC", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started() && t.g().commproc)
                 t.g().commproc->test_error_pc();
         }},
        {"men_expert", "men_exp_KO_to_Excel", ITEM, 0, "KO Tabelle -> Excel", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) { t.export_object_table(); }},
        {"men_expert", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_expert", "men_exp_test_config", ITEM, 0, "Inbetriebnahme Nullserie", 0, Show::hidden, Enable::keep, 0,
         nullptr},
        {"men_expert", "men_commisswarn", ITEM, 0, "Erstinbetriebnahmewarnung", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             // Toggles the stored setting, and run_item() then has show_ticks() draw the tick from
             // get_warn_commiss(). Tick and setting agree even if the two had drifted apart
             // before.
             if (t.started())
                 t.g().toggle_warn_commiss();
         },
         0, AltCaption::none, Mark::commiss_warning},
        {"men_expert", "men_test_fw_warn", ITEM, 0, "Warnung Test-FW", C, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started())
                 t.g().toggle_warn_test_fw();
         },
         0, AltCaption::none, Mark::test_fw_warning},
        {"men_expert", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        {"men_expert", nullptr, SEP, 0, nullptr, 0, Show::keep, Enable::keep, 0, nullptr},
        // The texts go into a workbook the user names.
        {"men_expert", "SprachExport2", ITEM, 0, ">> Sprach-Export", 0, Show::keep, Enable::keep, 0,
         [](TTestbed& t) {
             if (t.started() && t.g().sprachserver)
                 t.g().sprachserver->export_strings();
         }},
    };
#undef TVX_OPEN
    return items;
}

// Lists the speed buttons in the order in which they stand in the row. Most carry the name of a
// menu item and run that row, so a button and its item share one command and one serial check. The
// others have a command of their own.
std::span<const menutable::Button> TTestbed::speed_button_table()
{
    using namespace menutable;
    // Columns: name, caption, smallest width, hint text number, fixed hint, flags, menu item, own
    // command. Example: "sp_osz" names "men_A_oszilloskop", so a click does what that menu item
    // does. "sp_such" has no flags, so the two arrange methods set its visibility by name.
    static const Button buttons[] = {
        {"sp_deut", "D", 41, 0, "Deutsche Sprache", in_bar | zuba_keeps, "men_O_deutsch", nullptr},
        {"sp_eng", "E", 41, 0, "English Language", in_bar | zuba_keeps, "men_O_englisch", nullptr},
        {"sp_fra", "F", 41, 0, "Langue fran\u00e7aise", in_bar | zuba_keeps, "men_O_franzoesisch", nullptr},
        {"sp_ita", "I", 41, 0, "Lingua italiana", never_shown, "men_O_italienisch", nullptr},
        {"sp_such", "?", 33, tx::search_for_communication_52, nullptr, 0, nullptr, [](TTestbed& t) { t.sp_suchClick(); }},
        {"sp_online", "Online", 73, tx::activate_online_parameterisation_53, nullptr, in_bar | zuba_keeps | text_beside_icon, "men_OK_online", nullptr},
        {"sp_offline", "Offline", 73, tx::activate_offline_54, nullptr, in_bar | zuba_keeps | text_beside_icon, "men_OK_offline", nullptr},
        {"sp_osz", "Osz", 30, tx::start_oscilloscope_59, nullptr, in_bar, "men_A_oszilloskop", nullptr},
        {"sp_modat", "Mot", 50, tx::motor_data_150, nullptr, in_bar, "men_PG_motor", nullptr},
        {"sp_winkel", "W", 30, tx::angle_encoder_adjustments_80, nullptr, in_bar, "men_PG_winkelgeber", nullptr},
        {"sp_ireg", "I", 30, tx::current_controller_442, nullptr, in_bar, "men_PR_stromreg", nullptr},
        {"sp_nreg", "n", 30, tx::speed_controller_200, nullptr, in_bar, "men_PR_drehzahlreg", nullptr},
        {"sp_xreg", "x", 30, tx::position_controller_256, nullptr, in_bar, "men_PR_lagereg", nullptr},
        {"sp_zielref", "Ref", 50, tx::homing_position_395, nullptr, in_bar, "men_PP_referenzpos", nullptr},
        {"sp_zielpar", "Par", 33, tx::destination_parameters_396, nullptr, in_bar, "men_PP_possaetze", nullptr},
        {"sp_zielgo", "Go", 50, tx::go_destination_398, nullptr, in_bar, "men_PP_zielfahrt", nullptr},
        {"sp_save", "Save", 62, tx::save_actual_parameter_set_1085, nullptr, in_bar | zuba_keeps, "men_DP_savepar", nullptr},
        {"sp_reset", "Reset", 62, tx::reset_servo_1178, nullptr, in_bar | zuba_keeps, "men_D_reset", nullptr},
        {"sp_hvt_reset", "HVT-Reset", 72, 0, nullptr, never_shown, nullptr, [](TTestbed& t) { t.sp_hvt_resetClick(); }},
    };
    return buttons;
}

// ---------------------------------------------------------------- building from the tables

void TTestbed::build_menus()
{
    using namespace menutable;
    // One pass over the table creates menus, items and separators. Captions with a text number are
    // only registered in m_captions here and stay empty until the texts are put in; fixed captions
    // are set at once.
    const auto items = menu_items();
    // One slot for each row, separators included, so that the other methods can use a row's index
    // for its action without a lookup.
    m_item_actions.assign(items.size(), nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const QString name = it.name ? QLatin1String(it.name) : QString();
        QMenu* parent = it.parent ? menu(QLatin1String(it.parent)) : nullptr;
        // Catches a row that stands above its parent or misspells its name. The item and separator
        // cases use parent without a test, so such rows must name one.
        Q_ASSERT(!it.parent || parent);
        QAction* a = nullptr;
        QObject* captioned = nullptr;
        switch (it.kind) {
        case Kind::top:
        case Kind::submenu: {
            // A row without a parent becomes an entry of the menu bar itself.
            QMenu* m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
            m->setObjectName(name);
            m_menus.insert(name, m);
            // A menu is represented by its menuAction(), so the rules can show, hide and enable a
            // whole menu through the same slot they use for a single item.
            a = m->menuAction();
            captioned = m;
            if (!it.text)
                m->setTitle(QString::fromUtf8(it.fixed));
            break;
        }
        case Kind::item:
            a = parent->addAction(QString());
            a->setObjectName(name);
            a->setCheckable(it.flags & checkable);
            a->setChecked(it.flags & checked);
            if (!it.text)
                a->setText(QString::fromUtf8(it.fixed));
            captioned = a;
            // Connected to triggered(), not toggled(): show_ticks() changes ticks with
            // setChecked(), and that must not run the commands. The lambda keeps the row's index,
            // which leads back to the same row of the static table.
            connect(a, &QAction::triggered, this, [this, i] { run_item(i); });
            m_actions.insert(name, a);
            break;
        case Kind::separator:
            a = parent->addSeparator();
            // A separator gets into the lookup by name only if it has one. The unnamed ones are
            // still reached by the rules through their index.
            if (!name.isEmpty()) {
                a->setObjectName(name);
                m_actions.insert(name, a);
            }
            break;
        }
        // Remembers the object, the text number and the way to write it, so that the caption can
        // be renewed in another language. For a menu the object is the QMenu and not its action,
        // which matters in set_edition_menus(). Separators have no object and are skipped.
        if (it.text && captioned)
            m_captions.push_back({captioned, it.text, (it.flags & dots) ? cap_dots : cap_text});
        // Only rows that are hidden in principle are hidden while building. Those that depend on
        // the drive, the mode or the user level wait for menues_visible().
        if (it.show == Show::hidden)
            a->setVisible(false);
        m_item_actions[i] = a;
    }
    action(QStringLiteral("men_D_exit"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // Shown by the error window while it lists errors or warnings.
    action(QStringLiteral("men_F_fehlerfenster"))->setVisible(false);
    // The table row says Show::keep, so the first state has to be set by hand. set_expert_menu()
    // and set_menubar_visible() change it later.
    menu(QStringLiteral("men_expert"))->menuAction()->setVisible(false);
}

void TTestbed::build_speed_buttons()
{
    using namespace menutable;
    // Becomes the layout of the frame, which owns it. place_speed_buttons() gets it back through
    // m_speed_bar->layout().
    auto* flow = new TFlowLayout(m_speed_bar);
    flow->setContentsMargins(2, 2, 2, 2);
    for (const Button& s : speed_button_table()) {
        auto* b = new QToolButton(m_speed_bar);
        b->setObjectName(QLatin1String(s.name));
        b->setText(QString::fromUtf8(s.caption));
        b->setAutoRaise(true);
        // As a tool bar's buttons, they take no keys: the focus Qt hands to a window's first
        // control when it is activated again (after a box) would let an arrow and Space switch
        // the language.
        b->setFocusPolicy(Qt::NoFocus);
        // A lower limit, not a fixed size: a button whose icon and caption need more than the
        // width in the table can grow.
        b->setMinimumSize(s.width, 33);
        // A fixed hint is set once and stays in its own language, so the language buttons can be
        // read by those who do not know the current one.
        if (s.fixed_hint)
            b->setToolTip(QString::fromUtf8(s.fixed_hint));
        // Registered with cap_hint, because the text number stands for the tool tip. The button's
        // caption comes from the table and does not change with the language.
        if (s.hint)
            m_captions.push_back({b, s.hint, cap_no_amp | cap_hint});
        if (s.flags & text_beside_icon)
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // These buttons also lack the in_bar flag, so set_speed_buttons_visible() does not bring
        // them back.
        if (s.flags & never_shown)
            b->setVisible(false);
        flow->addWidget(b);
        m_buttons.insert(QLatin1String(s.name), b);
        m_button_order << QLatin1String(s.name);
        // Points into the static table, so the pointer stays valid when the lambda runs after this
        // loop has ended.
        const Button* button = &s;
        // The menu item has priority over the button's own command. A row with neither would be a
        // button without effect.
        connect(b, &QToolButton::clicked, this, [this, button] {
            if (button->item)
                run_command(QLatin1String(button->item));
            else if (button->command)
                button->command(*this);
        });
    }
    // Both pictures start in their off state, as neither mode has been entered while the window is
    // being built.
    online_button_picture(false);
    offline_button_picture(false);
}

// ---------------------------------------------------------------- commands

void TTestbed::run_item(std::size_t index)
{
    // Shared end point for menu clicks and speed buttons. A serial_only row is refused with a
    // message before its command is reached; a row whose command is null does nothing. The ticks
    // are drawn again in each case, also after a refusal.
    const menutable::Item& it = menu_items()[index];
    if ((it.flags & menutable::serial_only) && !(m_glob && m_glob->com_mode() == cm_serial)) {
        error_msg(get_text(tx::function_needs_serial_41));
    } else if (it.command) {
        // The command can change nearly everything, the window included, so nothing read before it
        // is relied on afterwards.
        it.command(*this);
    }
    // The window may be gone (the exit closes it); the marks follow what the command changed.
    if (m_glob)
        show_ticks();
}

// Finds the row by its name and runs it as if the item had been clicked. The result tells only
// whether the name exists: true also comes back when the serial check refused the command. Whether
// the action is shown or enabled is not looked at.
bool TTestbed::run_command(const QString& item_name)
{
    const auto items = menu_items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].name && item_name == QLatin1String(items[i].name)) {
            run_item(i);
            return true;
        }
    return false;
}

// Draws the ticks from the settings, never the other way round. It can be called at any time, also
// without global data: language 0 is ticked then, and the marks for modes and settings are
// cleared.
void TTestbed::show_ticks()
{
    using menutable::Mark;
    const auto items = menu_items();
    const TGlob* g = m_glob.get();
    // Without a text server the language counts as 0, the number that ticks German.
    const std::uint8_t lang = g && g->sprachserver ? g->sprachserver->get_language() : 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* a = m_item_actions[i];
        switch (items[i].tick) {
        // These rows keep their tick in the action itself, for example the actual values that
        // take_actual_value_checks() reads. Writing here would undo the user's choice.
        case Mark::own: break;
        case Mark::german: a->setChecked(lang == 0); break;
        case Mark::english: a->setChecked(lang == 1); break;
        case Mark::french: a->setChecked(lang == 2); break;
        case Mark::italian: a->setChecked(lang == 3); break;
        // Online and offline are tested separately, so in any other mode neither of them is
        // ticked.
        case Mark::online: a->setChecked(g && g->param_mode == TGlob::param_online); break;
        case Mark::offline: a->setChecked(g && g->param_mode == TGlob::param_offline); break;
        case Mark::log_window: a->setChecked(m_log_shown); break;
        case Mark::exit_query: a->setChecked(g && g->exit_dlg); break;
        case Mark::commiss_warning: a->setChecked(g && g->get_warn_commiss()); break;
        case Mark::test_fw_warning: a->setChecked(g && g->get_warn_test_fw()); break;
        }
    }
}

// Goes through all marks, not only those of the languages.
void TTestbed::show_language_checks() { show_ticks(); }

// ---------------------------------------------------------------- window names

namespace {
// The captions of the windows the menus open, for the stand-in of one that no dialog folder
// provides (yet). A fixed caption where the window has one that is not a language text.
struct WindowName {
    // Task name as the menus pass it to open_task(). It is normalised only when compared.
    const char* task;
    // Number of the language text, or 0 when the fixed caption is to be used.
    int text;
    // Read only when text is 0, so it must not be null in such a row.
    const char* fixed;
};
const WindowName k_window_names[] = {
    {"sync_incremental", tx::incremental_encoder_emulation_1187, nullptr},
    {"winkldlg", tx::angle_encoder_adjustments_157, nullptr},        {"grundkonfig", tx::general_configuration_1486, nullptr},
    {"Securitydlg", tx::safety_parameters_648, nullptr},     {"modat", tx::motor_data_150, nullptr},
    {"endstu", tx::power_stage_1293, nullptr},         {"rglogdlg", tx::controller_enable_logic_158, nullptr},
    {"endschl", tx::limit_switch_267, nullptr},         {"autobremse", tx::brake_functions_161, nullptr},
    {"zwischenkreis", tx::dc_bus_monitoring_160, nullptr},   {"temperatur", tx::temperature_monitoring_1487, nullptr},
    {"analogIN", tx::analog_inputs_1455, nullptr},       {"analogOUT", tx::analog_outputs_1447, nullptr},
    {"digitalIN", tx::digital_inputs_1459, nullptr},      {"digitalOUT", tx::digital_outputs_167, nullptr},
    {"stromreg", tx::current_controller_266, nullptr},        {"drehdlg", tx::speed_controller_162, nullptr},
    {"lagereg", tx::position_controller_394, nullptr},         {"zykluszeiten", tx::cycle_times_155, nullptr},
    {"refpos", tx::homing_position_395, nullptr},          {"pos_control", tx::global_positioning_settings_1730, nullptr},
    {"position", tx::destination_parameters_396, nullptr},        {"zielfahr", tx::go_destination_398, nullptr},
    {"wegprogramm", tx::course_program_1461, nullptr},    {"meldung", tx::messages_399, nullptr},
    {"canopen", tx::canopen_486, nullptr},         {"can_dravik", tx::dravik_can_prototol_1942, nullptr},
    {"fehlerprio", tx::error_management_164, nullptr},      {"p_units", tx::display_units_1047, nullptr},
    {"limits", tx::input_limits_1167, nullptr},         {"istselekt", tx::actual_value_selection_1483, nullptr},
    {"soll", tx::setpoint_selection_129, nullptr},            {"sollvor", tx::setpoint_selection_rs232_434, nullptr},
    {"sollrampe", tx::ramps_1484, nullptr},      {"digitalIN_anzeige", tx::digital_inputs_1459, nullptr},
    {"DigitalOUT_anzeige", tx::digital_outputs_167, nullptr}, {"oszi", tx::oscilloscope_591, nullptr},
    {"oszi_ctrl", tx::oscilloscope_591, nullptr},       {"reglerkaskade", 0, "Reglerkaskade"},
    {"dauertest", 0, "Dauertest"},         {"bitanzeige", 0, "Bitanzeige"},
};
}  // namespace

// Goes through the table until a name matches and opens a placeholder under the table's spelling
// of the name, not the caller's. False means that nothing was opened and the caller has to deal
// with the unknown name.
bool TTestbed::open_stand_in(const QString& task)
{
    // Both names are normalised before they are compared, so spellings that the task list treats
    // as equal are equal here too.
    for (const WindowName& w : k_window_names)
        if (TTaskList::normalise(task) == TTaskList::normalise(QLatin1String(w.task))) {
            if (w.text)
                open_placeholder_window(QLatin1String(w.task), w.text);
            else
                open_placeholder_window(QLatin1String(w.task), QString::fromUtf8(w.fixed));
            return true;
        }
    return false;
}

// The names come in table order and as written there, without normalising.
QStringList TTestbed::stand_in_tasks()
{
    QStringList names;
    for (const WindowName& w : k_window_names)
        names << QLatin1String(w.task);
    return names;
}

// An unknown name gives null. The methods here use the result without a test, so the names they
// pass must stand in speed_button_table(), and they can be called only after
// build_speed_buttons().
QToolButton* TTestbed::speed_button(const QString& name) const { return m_buttons.value(name); }

QWidget* TTestbed::speed_panel() const { return m_speed_bar; }

void TTestbed::place_speed_buttons(const QStringList& names)
{
    // The row lays the buttons out edge to edge in their order and wraps when the window is
    // too narrow; a hidden button takes no room. Only the layout has to learn of changes.
    Q_UNUSED(names);
    // Drops the layout's cached sizes, so that the rows are worked out again with the buttons that
    // are visible now.
    if (QLayout* l = m_speed_bar->layout())
        l->invalidate();
}

// Device and error text stand on the left; progress, port and task count are permanent widgets on
// the right. Qt covers only the left group when it shows a temporary status message.
void TTestbed::build_status_bar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("Panel2"));
    m_pan_device = new QLabel(bar);
    m_pan_device->setObjectName(QStringLiteral("pan_device"));
    m_pan_device->setMinimumWidth(185);
    m_pan_device->setFrameShape(QFrame::Panel);
    m_pan_device->setFrameShadow(QFrame::Sunken);
    open_about_on_click(m_pan_device);
    m_pan_err = new QLabel(bar);
    m_pan_err->setObjectName(QStringLiteral("pan_err"));
    m_pan_err->setMinimumWidth(300);
    m_pan_err->setFrameShape(QFrame::Panel);
    m_pan_err->setFrameShadow(QFrame::Sunken);
    // Without it the label would not paint its background, and a background colour set in its
    // palette would not show.
    m_pan_err->setAutoFillBackground(true);
    // Mouse and other events of the error field go to the window's eventFilter() first, since a
    // QLabel has no click signal.
    m_pan_err->installEventFilter(this);
    m_pan_task = new QLabel(bar);
    m_pan_task->setObjectName(QStringLiteral("pan_task"));
    // The task list rewrites this text on every tick: a fixed size keeps that from laying out
    // the status bar again each time.
    m_pan_task->setFixedWidth(m_pan_task->fontMetrics().horizontalAdvance(QStringLiteral("00 tasks: updating [00]    ")));
    m_pan_task->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pan_port = new QLabel(bar);
    m_pan_port->setObjectName(QStringLiteral("pan_port"));
    m_pan_port->setFrameShape(QFrame::Panel);
    m_pan_port->setFrameShadow(QFrame::Sunken);
    m_pan_busy = new QProgressBar(bar);
    m_pan_busy->setObjectName(QStringLiteral("pan_busy"));
    m_pan_busy->setMinimumWidth(260);
    // Takes up no room until begin_busy() shows it.
    m_pan_busy->setVisible(false);
    bar->addWidget(m_pan_device);
    // The stretch of 1 lets the error field take the width that the other fields leave.
    bar->addWidget(m_pan_err, 1);
    bar->addPermanentWidget(m_pan_busy);
    bar->addPermanentWidget(m_pan_port);
    bar->addPermanentWidget(m_pan_task);
    // Created stopped. begin_busy() starts it only when an expected time is known, and end_busy()
    // stops it.
    m_busy_timer = new QTimer(this);
    m_busy_timer->setInterval(200);
    // Value and range are both in milliseconds. The smaller of elapsed and expected time is taken,
    // so the bar stops at its end when the work takes longer: with 3000 expected and 4500 elapsed
    // the value is 3000, and the bar rests at 100 percent until end_busy().
    connect(m_busy_timer, &QTimer::timeout, this, [this] {
        if (m_busy_total > 0)
            m_pan_busy->setValue(static_cast<int>(std::min<Tick>(get_tick_count() - m_busy_start, m_busy_total)));
    });
}

// Shows that something is running, with a percentage if the expected time is above 0 and as an
// endless bar otherwise. `what` is the number of the text and must not be 0, because 0 in
// m_busy_what means "not busy". Calls are not counted: a second call replaces the first, and a
// single end_busy() ends both.
void TTestbed::begin_busy(int what, Tick expected_ms)
{
    // Qt keeps override cursors on a stack. A second call while already busy must not push another
    // one, since end_busy() takes back exactly one and the busy cursor would stay.
    if (m_busy_what == 0)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busy_what = what;
    m_busy_start = get_tick_count();
    m_busy_total = expected_ms;
    // The text may also serve as a menu caption, where & marks the access key. In a progress bar
    // it would appear as a plain character.
    const QString caption = remove_char(QLatin1Char('&'), get_text(what));
    if (expected_ms > 0) {
        // The range is the expected time itself, so Qt works out the percentage for %p: 1500 of
        // 3000 ms gives 50.
        m_pan_busy->setRange(0, static_cast<int>(expected_ms));
        m_pan_busy->setValue(0);
        m_pan_busy->setFormat(caption + QStringLiteral(": %p %"));
        m_busy_timer->start();
    } else {
        m_pan_busy->setRange(0, 0);  // running, no end known
        m_pan_busy->setFormat(caption);
        // The timer may still run from an earlier call that had an expected time.
        m_busy_timer->stop();
    }
    m_pan_busy->setToolTip(caption + QLatin1Char(' ') + get_text(tx::wait_1246));
    m_pan_busy->setVisible(true);
    e2e_event(QStringLiteral("busy: ") + caption);
}

void TTestbed::end_busy()
{
    // Makes a call without a matching begin_busy() harmless. Without this test it would take an
    // override cursor off the stack that someone else had put there.
    if (m_busy_what == 0)
        return;
    m_busy_what = 0;
    m_busy_timer->stop();
    m_pan_busy->setVisible(false);
    QApplication::restoreOverrideCursor();
    e2e_event(QStringLiteral("busy ended"));
}


// ---------------------------------------------------------------- rules

menutable::State TTestbed::menu_state() const
{
    // Collects in one value what the table's rules depend on, so that evaluate() needs neither the
    // window nor the global data. Callers take a fresh one on each run; it does not follow later
    // changes.
    menutable::State s;
    const TGlob* g = m_glob.get();
    // Before the global data exists the defaults of State apply.
    if (!g)
        return s;
    s.mode = g->param_mode;
    // Platform and features come from the drive, so they keep their defaults until its support
    // object is there. Feature 0 stands for the card, 2 for sync and 3 for the course program, the
    // same numbers that the rest of the program passes to has_feature().
    if (g->device_support) {
        s.platform = g->device_support->get_platform();
        s.card = g->has_feature(0);
        s.sync = g->has_feature(2);
        s.course = g->has_feature(3);
    }
    // Without a user level object level 2 is assumed, the highest that the table asks for, so no
    // row is held back by its lowest level.
    s.level = g->user_level ? g->user_level->get_user_level() : 2;
    s.zuba = g->zuba_mode;
    s.vrq_visible = g->vrq_visible;
    s.vrq_folder = vrq_available();
    return s;
}

// Applies the table's rules to all rows. The state is passed in, so one call of menues_visible()
// works with a single state throughout.
void TTestbed::apply_item_rules(const menutable::State& s)
{
    const auto items = menu_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Both parts of a decision are optional. An empty one leaves the action as it is, so a
        // state that other code has set, such as the error window item's, is not overwritten.
        const menutable::Decision d = menutable::evaluate(items[i], s);
        if (d.shown)
            m_item_actions[i]->setVisible(*d.shown);
        if (d.enabled)
            m_item_actions[i]->setEnabled(*d.enabled);
    }
}

void TTestbed::set_menu_items_visible(bool visible)
{
    // The items of the normal set follow `visible`; the parameter menu follows the user level.
    const menutable::State s = menu_state();
    // A copy with the zuba restriction taken out. In this method `visible` decides about those
    // items, and with the flag left in, the rules would hide them even when `visible` is true.
    menutable::State unrestricted = s;
    unrestricted.zuba = false;
    const auto items = menu_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const menutable::Item& it = items[i];
        // Tested before the flag, so a row with a lowest level follows the user level alone and
        // ignores `visible`.
        if (it.min_level > 0) {
            if (const auto shown = menutable::evaluate(it, s).shown)
                m_item_actions[i]->setVisible(*shown);
        } else if (it.flags & menutable::zuba_hides) {
            // Both conditions must hold. With `visible` true, the items for the memory card still
            // stay hidden on a drive without one, because their own rule is evaluated as well.
            if (const auto shown = menutable::evaluate(it, unrestricted).shown)
                m_item_actions[i]->setVisible(*shown && visible);
        }
    }
}

// Touches only the buttons flagged in_bar. The search button and the two that are never shown keep
// their state.
void TTestbed::set_speed_buttons_visible(bool visible)
{
    for (const menutable::Button& b : speed_button_table())
        if (b.flags & menutable::in_bar)
            speed_button(QLatin1String(b.name))->setVisible(visible);
}

// Counterpart of arrange_zuba_buttons(): it brings back the search button that the other one
// hides. The rest of the row has to be shown by set_speed_buttons_visible() before.
void TTestbed::arrange_speed_buttons()
{
    // The search button stands where the start-up put it, also after the operator's row.
    speed_button(QStringLiteral("sp_such"))->setVisible(true);
    place_speed_buttons(m_button_order);
}

void TTestbed::arrange_zuba_buttons()
{
    const menutable::State s = menu_state();
    // Outside the restricted state nothing is changed, so the call does no harm there.
    if (!s.restricted())
        return;
    // First everything in the row is hidden, then the kept buttons are shown again. The reverse
    // order would leave none of them.
    set_speed_buttons_visible(false);
    // The operator's row is exactly languages, online, offline, save and reset: the search
    // button, which the original's row covered, does not stand among them.
    speed_button(QStringLiteral("sp_such"))->setVisible(false);
    // Seven rows carry this flag. A new button joins the operator's row by its flag in the table,
    // without a change here.
    for (const menutable::Button& b : speed_button_table())
        if (b.flags & menutable::zuba_keeps)
            speed_button(QLatin1String(b.name))->setVisible(true);
    place_speed_buttons(m_button_order);
}

// Renews what depends on the edition or the connected drive: three kinds of visibility rule and
// the captions with an alternative. Other rows are left alone, so it can run without the full pass
// of apply_item_rules().
void TTestbed::set_edition_menus()
{
    if (!m_glob)
        return;
    const menutable::State s = menu_state();
    const auto items = menu_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const menutable::Item& it = items[i];
        switch (it.show) {
        // Only these three kinds are evaluated again; they cover the card items, the vrq items and
        // the course program. Add a kind here if it too must follow a change of drive without a
        // full pass.
        case menutable::Show::card:
        case menutable::Show::vrq:
        case menutable::Show::course:
            if (const auto shown = menutable::evaluate(it, s).shown)
                m_item_actions[i]->setVisible(*shown);
            break;
        default: break;
        }
        // Captions that name what the edition or the drive offers.
        if (it.alt != menutable::AltCaption::none) {
            // Chooses between the row's two texts by the state. "men_B_Inkrement", for example,
            // carries the texts 1187 and 2029, and its rule AltCaption::feature2 decides which one
            // is shown.
            const int text = menutable::item_caption_text(it, s);
            // The number is also changed in the register, or the next renewal of the captions
            // would bring the former text back. The comparison finds items only, because menus are
            // registered as QMenu and not by their action; an alternative caption therefore
            // belongs on rows of Kind::item.
            for (TCaption& c : m_captions)
                if (c.control == m_item_actions[i])
                    c.text = text;
            // Shows the new caption at once, written with or without dots just as build_menus()
            // registered it.
            if (QAction* a = m_item_actions[i])
                a->setText(caption_text(text, (it.flags & menutable::dots) ? cap_dots : cap_text));
        }
    }
    // The three positioning buttons are enabled whatever the drive offers; their visibility is
    // settled elsewhere.
    for (const char* n : {"sp_zielref", "sp_zielpar", "sp_zielgo"})
        speed_button(QLatin1String(n))->setEnabled(true);
}

// The full pass that brings menus and speed buttons into line with mode, drive and user level. The
// order matters: everything is shown first, then the general rules apply, then the edition's, and
// the operator's restriction comes last so that nothing after it shows a hidden button again.
void TTestbed::menues_visible()
{
    if (!m_glob)
        return;
    // Taken once, and both the rules and the branches below use it. set_edition_menus() and
    // arrange_zuba_buttons() take their own.
    const menutable::State s = menu_state();
    set_speed_buttons_visible(true);
    // Reports a mode beyond the last known value but does not stop; the rules are still applied
    // with it.
    if (s.mode > TGlob::param_inactive)
        error_msg(QStringLiteral("fatal error at TTestbed.menues_visible"));
    apply_item_rules(s);
    set_edition_menus();
    // In zuba mode the expert menu follows the expert setting only at level 2. Outside zuba mode
    // this method does not touch it.
    if (s.zuba && s.level == 2)
        set_expert_menu(m_glob->expert_mode);
    if (s.restricted()) {
        arrange_zuba_buttons();
        // Also ends extended messaging, as set_expert_menu() clears that setting whenever the menu
        // goes off.
        set_expert_menu(false);
    } else {
        arrange_speed_buttons();
    }
    // Comes last, so the ticks show the settings as the steps above have left them.
    show_ticks();
}

// Shows or hides the expert menu. Hiding has a lasting effect: extended messaging is switched off
// and does not come back when the menu is shown again.
void TTestbed::set_expert_menu(bool on)
{
    // Stays hidden in both cases, whatever `on` says.
    speed_button(QStringLiteral("sp_hvt_reset"))->setVisible(false);
    menu(QStringLiteral("men_expert"))->menuAction()->setVisible(on);
    if (!on) {
        // The mark is the setting: both go off together.
        action(QStringLiteral("men_exp_messaging"))->setChecked(false);
        if (m_glob)
            m_glob->set_exp_messaging(false);
    }
}

// Switches the whole frame around the MDI area: speed buttons, status bar and the entries of the
// menu bar. Items inside the menus are not touched, so they need no new pass when the bar comes
// back.
void TTestbed::set_menubar_visible(bool visible)
{
    m_speed_bar->setVisible(visible);
    statusBar()->setVisible(visible);
    const menutable::State s = menu_state();
    const auto items = menu_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const menutable::Item& it = items[i];
        if (it.kind != menutable::Kind::top)
            continue;
        // When hiding, the rules are not asked and each top entry goes. When showing, an entry
        // with a rule appears only if the rule allows it, and one for which the rule gives no
        // answer is shown.
        bool shown = visible;
        if (visible && it.show != menutable::Show::keep)
            shown = menutable::evaluate(it, s).shown.value_or(true);
        m_item_actions[i]->setVisible(shown);
    }
    // Must follow the loop. The expert menu's row says Show::keep, so the loop has just shown it
    // together with the others; here it is taken back unless expert mode is on and the user is not
    // restricted.
    QAction* expert = menu(QStringLiteral("men_expert"))->menuAction();
    expert->setVisible(visible && m_glob && m_glob->get_expert() && !s.restricted());
}

// Changes the language of the running program. The texts are loaded first, because unit names,
// task windows and report windows fetch theirs afterwards. Calling it with the current language is
// allowed and renews the captions, as men_exp_debug_what_ctrClick() does.
void TTestbed::set_language(std::uint8_t language)
{
    if (!m_glob)
        return;
    TGlob& g = *m_glob;
    if (g.sprachserver)
        g.sprachserver->load_language(language);
    // The unit texts are renewed before the task windows, so that windows which show units pick up
    // the new ones.
    if (g.phys_units_neu)
        g.phys_units_neu->update_unit_texts();
    // The windows set their texts before they are arranged, because the arrangement works with the
    // sizes that the new texts give them.
    if (g.tasklist) {
        g.tasklist->set_strings_all();
        // The operator's windows, resized by their texts, side by side again where one now
        // covers another.
        if (g.zuba_mode && g.user_level && g.user_level->get_user_level() != 2)
            testbed_parts::arrange_operator_set(*g.tasklist, g, true);
    }
    // Saved on each call, also when there was no text server to load the language.
    g.save_language();
    report_windows_set_strings();
    // Reads the language back from the text server, so the tick shows what is really loaded and
    // not merely what was asked for.
    show_language_checks();
}

}  // namespace tvx
