// The main window's menu tree, speed buttons and status bar, and the rules that show, hide,
// enable and tick their items.
#include "app/testbed.h"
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
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "connection/connection.h"
#include "connection/f_message.h"
#include "ui/flowlayout.h"
#include "ui/idleloop.h"
#include "ui/openers.h"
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
    centre->setObjectName(QStringLiteral("centre"));
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_speed_bar = new QFrame(centre);
    m_speed_bar->setObjectName(QStringLiteral("SpeedPanel"));
    m_speed_bar->setFrameShape(QFrame::StyledPanel);
    m_mdi = new QMdiArea(centre);
    m_mdi->setObjectName(QStringLiteral("mdi_area"));
    // A window larger than the area can be scrolled into view.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_speed_bar);
    column->addWidget(m_mdi, 1);
    setCentralWidget(centre);
    build_menus();
    build_speed_buttons();
    build_status_bar();
}

QMenu* TTestbed::add_menu(QMenu* parent, const QString& name)
{
    QMenu* m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
    m->setObjectName(name);
    m_menus.insert(name, m);
    return m;
}

QAction* TTestbed::add_action(QMenu* menu, const QString& name, void (TTestbed::*handler)(), bool checkable)
{
    QAction* a = menu->addAction(QString());
    a->setObjectName(name);
    a->setCheckable(checkable);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    m_actions.insert(name, a);
    return a;
}

void TTestbed::build_menus()
{
    auto text = [this](QObject* o, int number, bool dots = false, bool strip = false) {
        m_captions.push_back({o, number, (dots ? cap_dots : cap_text) | (strip ? cap_no_amp : cap_text)});
    };
    auto not_available = [this] {
        if (m_glob)
            m_glob->not_available_msg();
    };
    auto sep = [this](QMenu* m, const QString& name) {
        QAction* s = m->addSeparator();
        s->setObjectName(name);
        m_actions.insert(name, s);
    };

    // File
    QMenu* file = add_menu(nullptr, QStringLiteral("Menu_File"));
    text(file, tx::file_121);
    QAction* a = add_action(file, QStringLiteral("men_D_first"));
    text(a, tx::first_set_up_153, true);
    connect(a, &QAction::triggered, this, [] { menu_first(); });
    file->addSeparator();
    QMenu* par = add_menu(file, QStringLiteral("men_D_parmain"));
    text(par, tx::parameter_set_1170);
    a = add_action(par, QStringLiteral("men_DP_write_servo"));
    text(a, tx::file_servo_1171, true);
    connect(a, &QAction::triggered, this, [] { file_to_servo(); });
    a = add_action(par, QStringLiteral("men_DP_read_servo"));
    text(a, tx::servo_file_1172, true);
    connect(a, &QAction::triggered, this, [] { servo_to_file(); });
    text(add_action(par, QStringLiteral("men_DP_print_servo"), &TTestbed::men_DP_print_servoClick), tx::print_1175,
         true);
    sep(par, QStringLiteral("N22"));
    a = add_action(par, QStringLiteral("men_MMC_write_servo"));
    text(a, tx::mmc_file_servo_2172);
    connect(a, &QAction::triggered, this, [] { menu_mmc(Tmmc_dlg::card_to_drive); });
    a = add_action(par, QStringLiteral("men_MMC_read_servo"));
    text(a, tx::servo_mmc_file_2173);
    connect(a, &QAction::triggered, this, [] { menu_mmc(Tmmc_dlg::drive_to_card); });
    par->addSeparator();
    text(add_action(par, QStringLiteral("men_DP_savepar"), &TTestbed::men_savepar_click),
         tx::save_parameters_flash_152);
    text(add_action(par, QStringLiteral("men_DP_default_servo"), &TTestbed::men_DP_default_servoClick),
         tx::load_default_parameter_set_1174);
    par->addSeparator();
    a = add_action(par, QStringLiteral("men_XX_off_open"));
    text(a, tx::open_file_56, true);
    connect(a, &QAction::triggered, this, [this] {
        if (offline_open() < 0)
            warn_old_offline();
    });
    a = add_action(par, QStringLiteral("men_XX_off_save"));
    text(a, tx::save_file_57, true);
    connect(a, &QAction::triggered, this, [this] { offline_save(); });
    a = add_action(par, QStringLiteral("men_XX_off_saveas"));
    text(a, tx::save_file_as_58, true);
    connect(a, &QAction::triggered, this, [this] { offline_save_as(); });
    text(add_action(file, QStringLiteral("men_D_reset"), &TTestbed::men_D_resetClick), tx::reset_servo_1178);
    file->addSeparator();
    text(add_action(file, QStringLiteral("men_D_firmware"), &TTestbed::men_D_firmwareClick), tx::firmware_download_1359,
         true);
    text(add_action(file, QStringLiteral("men_D_transfer"), &TTestbed::men_D_transferClick), tx::transfer_124, true);
    file->addSeparator();
    a = add_action(file, QStringLiteral("men_d_password"));
    a->setText(QStringLiteral("Passwort eingeben"));
    connect(a, &QAction::triggered, this, not_available);
    a = add_action(file, QStringLiteral("men_D_vrq"));
    text(a, tx::vrq_1481, true);
    connect(a, &QAction::triggered, this, not_available);
    sep(file, QStringLiteral("N15"));
    a = add_action(file, QStringLiteral("men_D_exit"), &TTestbed::men_D_exitClick);
    text(a, tx::exit_125);
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    // Display: the actual-value switches
    QMenu* display = add_menu(nullptr, QStringLiteral("Menu_Anzeige"));
    text(display, tx::display_408);
    QMenu* ist = add_menu(display, QStringLiteral("men_A_ist"));
    text(ist, tx::actual_values_551);
    // The actual-values window shows the panels the global state names; it lays itself out
    // again when reset.
    auto take_actual_value_checks = [this] {
        if (!m_glob)
            return;
        for (int i = 0; i < TGlob::ai_count; ++i)
            m_glob->actual_value_menu[static_cast<std::size_t>(i)] = action(QLatin1String(k_ai_items[i]))->isChecked();
        if (m_glob->tasklist)
            m_glob->tasklist->reset_task(QStringLiteral("istanzeige"));
    };
    for (int i = 0; i < TGlob::ai_count; ++i) {
        a = add_action(ist, QLatin1String(k_ai_items[i]), nullptr, true);
        text(a, k_ai_texts[i]);
        if (i == TGlob::ai_p_q_act)
            a->setVisible(false);
        connect(a, &QAction::triggered, this, take_actual_value_checks);
    }
    ist->addSeparator();
    a = add_action(ist, QStringLiteral("men_AI_all_enable"));
    text(a, tx::enable_all_1345);
    connect(a, &QAction::triggered, this, [this, take_actual_value_checks] {
        for (int i = 0; i < TGlob::ai_count; ++i)
            if (i != TGlob::ai_p_q_act)  // the effective power has nothing to show
                action(QLatin1String(k_ai_items[i]))->setChecked(true);
        take_actual_value_checks();
    });
    a = add_action(ist, QStringLiteral("men_AI_all_disable"));
    text(a, tx::disable_all_1346);
    connect(a, &QAction::triggered, this, [this, take_actual_value_checks] {
        for (const char* n : k_ai_items)
            action(QLatin1String(n))->setChecked(false);
        take_actual_value_checks();
    });
    display->addSeparator();
    text(add_action(display, QStringLiteral("men_A_oszilloskop"), &TTestbed::men_A_oszilloskopClick), tx::oscilloscope_591, true);

    // Parameters: the items the identification and the modes switch
    QMenu* params = add_menu(nullptr, QStringLiteral("Menu_Parameter"));
    text(params, tx::parameters_147);
    QMenu* device = add_menu(params, QStringLiteral("men_P_Geraeteparameter"));
    text(device, tx::device_parameters_151);
    a = add_action(device, QStringLiteral("men_PG_endstufe"));
    text(a, tx::power_stage_1293, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("endstu")); });
    QMenu* controllers = add_menu(params, QStringLiteral("men_p_reglerparameter"));
    text(controllers, tx::controller_parameters_1489);
    text(add_action(controllers, QStringLiteral("men_PR_stromreg"), &TTestbed::men_PR_stromregClick), tx::current_controller_266, true);
    text(add_action(controllers, QStringLiteral("men_PR_drehzahlreg"), &TTestbed::men_PR_drehzahlregClick), tx::speed_controller_162, true);
    a = add_action(controllers, QStringLiteral("men_PR_lagereg"));
    text(a, tx::position_controller_394, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("lagereg"), 0); });
    a = add_action(params, QStringLiteral("men_P_meldungen"));
    text(a, tx::messages_399, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("meldung"), 5); });
    a = add_action(controllers, QStringLiteral("men_PR_zykluszeiten"));
    text(a, tx::cycle_times_155, true);
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("zykluszeiten")); });
    params->addSeparator();
    a = add_action(params, QStringLiteral("men_PF_canopen"));
    text(a, tx::canopen_486);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("canopen")); });
    a = add_action(params, QStringLiteral("men_PF_can_dravik"));
    text(a, tx::dravik_can_prototol_1942, true);
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("can_dravik")); });
    a = add_action(params, QStringLiteral("men_PI_analogOUT"));
    text(a, tx::analog_outputs_1447, true);  // text 1450 on platform 1, set once the edition is known
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("analogOUT"), 0); });
    a = add_action(params, QStringLiteral("men_PP_wegprog"));
    text(a, tx::course_program_1461, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("wegprogramm")); });

    // Error
    QMenu* error = add_menu(nullptr, QStringLiteral("menu_FehlerFunc"));
    text(error, tx::error_402);
    a = add_action(error, QStringLiteral("men_F_fehlerprio"));
    text(a, tx::error_management_164, true);
    connect(a, &QAction::triggered, this, [this] {
        // The reactions live in the drive: only over the serial line.
        if (m_glob && m_glob->com_mode() == 0)
            open_task(QStringLiteral("fehlerprio"));
        else
            error_msg(get_text(tx::function_needs_serial_41));
    });
    // Shown by the error window while it shows errors or warnings.
    a = add_action(error, QStringLiteral("men_F_fehlerfenster"));
    text(a, tx::error_window_401, true);
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this] { reset_error_window(); });

    // Options
    QMenu* options = add_menu(nullptr, QStringLiteral("menu_Optionen"));
    text(options, tx::options_148);
    a = add_action(options, QStringLiteral("men_O_deutsch"), nullptr, true);
    a->setText(QStringLiteral("&Deutsch"));
    connect(a, &QAction::triggered, this, [this] { set_language(0); });
    a = add_action(options, QStringLiteral("men_O_englisch"), nullptr, true);
    a->setText(QStringLiteral("&English"));
    connect(a, &QAction::triggered, this, [this] { set_language(1); });
    a = add_action(options, QStringLiteral("men_O_franzoesisch"), nullptr, true);
    a->setText(QStringLiteral("&Français"));
    connect(a, &QAction::triggered, this, [this] { set_language(2); });
    options->addSeparator();
    QMenu* communication = add_menu(options, QStringLiteral("men_O_kommunikation"));
    text(communication, tx::communication_592);
    a = add_action(communication, QStringLiteral("men_OK_online"), &TTestbed::sp_onlineClick, true);
    text(a, tx::online_parameterisation_1028);
    a = add_action(communication, QStringLiteral("men_OK_offline"), &TTestbed::sp_offlineClick, true);
    text(a, tx::offline_parameterisation_1026);
    communication->addSeparator();
    text(add_action(communication, QStringLiteral("men_OK_schnittstelle"), &TTestbed::men_OK_schnittstelleClick), tx::interface_232, true);
    text(add_action(communication, QStringLiteral("men_ok_baudrate"), &TTestbed::men_ok_baudrateClick), tx::baud_rate_1635, true);
    options->addSeparator();
    a = add_action(options, QStringLiteral("men_O_anzeigeeinheiten"));
    text(a, tx::display_units_1047, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("p_units"), 0); });
    a = add_action(options, QStringLiteral("men_O_limits"));
    text(a, tx::input_limits_1167, true);
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("limits")); });
    options->addSeparator();
    QMenu* extras = add_menu(options, QStringLiteral("men_o_extras"));
    text(extras, tx::extra_214);
    a = add_action(extras, QStringLiteral("men_oe_save_end"), nullptr, true);
    text(a, tx::save_dialog_at_program_212);
    connect(a, &QAction::toggled, this, [this](bool on) {
        if (m_glob)
            m_glob->exit_dlg = on;
    });

    QMenu* help = add_menu(nullptr, QStringLiteral("Menu_Hilfe"));
    text(help, tx::about_251);
    a = add_action(help, QStringLiteral("men_H_themen"));
    text(a, tx::topics_250, true);
    a->setVisible(false);
    text(add_action(help, QStringLiteral("men_H_info"), &TTestbed::men_H_infoClick), tx::about_251, true);
    QMenu* expert = add_menu(nullptr, QStringLiteral("men_expert"));
    expert->setTitle(QStringLiteral("SPLINDO"));
    a = add_action(expert, QStringLiteral("men_exp_messaging"), nullptr, true);
    a->setText(QStringLiteral("Extended Messaging"));
    connect(a, &QAction::toggled, this, [this](bool on) {
        if (m_glob)
            m_glob->set_exp_messaging(on);
    });
    a = add_action(expert, QStringLiteral("men_exp_bitanzeige"));
    a->setText(QStringLiteral("Bitanzeige"));
    connect(a, &QAction::triggered, this, [] { open_task(QStringLiteral("bitanzeige")); });
    a = add_action(expert, QStringLiteral("men_exp_multi"));
    a->setText(QStringLiteral("Multimode"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob && m_glob->tasklist)
            m_glob->tasklist->set_restricted(false);
    });
    expert->addSeparator();
    a = add_action(expert, QStringLiteral("men_commisswarn"), nullptr, true);
    a->setText(QStringLiteral("Erstinbetriebnahmewarnung"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob) {
            m_glob->toggle_warn_commiss();
            action(QStringLiteral("men_commisswarn"))->setChecked(m_glob->get_warn_commiss());
        }
    });
    a = add_action(expert, QStringLiteral("men_test_fw_warn"), nullptr, true);
    a->setText(QStringLiteral("Warnung Test-FW"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob) {
            m_glob->toggle_warn_test_fw();
            action(QStringLiteral("men_test_fw_warn"))->setChecked(m_glob->get_warn_test_fw());
        }
    });
    expert->menuAction()->setVisible(false);
}

void TTestbed::build_speed_buttons()
{
    auto* flow = new TFlowLayout(m_speed_bar);
    flow->setContentsMargins(2, 2, 2, 2);
    struct Spec {
        const char* name;
        const char* caption;
        int width;  // the button's width in the row
        int hint;   // language text of the hint, 0: fixed or none
        const char* fixed_hint;
    };
    const Spec specs[] = {
        {"sp_deut", "D", 41, 0, "Deutsche Sprache"},
        {"sp_eng", "E", 41, 0, "English Language"},
        {"sp_fra", "F", 41, 0, "Langue française"},
        {"sp_such", "?", 33, tx::search_for_communication_52, nullptr},
        {"sp_online", "Online", 73, tx::activate_online_parameterisation_53, nullptr},
        {"sp_offline", "Offline", 73, tx::activate_offline_54, nullptr},
        {"sp_osz", "Osz", 30, tx::start_oscilloscope_59, nullptr},
        {"sp_modat", "Mot", 50, tx::motor_data_150, nullptr},
        {"sp_winkel", "W", 30, tx::angle_encoder_adjustments_80, nullptr},
        {"sp_ireg", "I", 30, tx::current_controller_442, nullptr},
        {"sp_nreg", "n", 30, tx::speed_controller_200, nullptr},
        {"sp_xreg", "x", 30, tx::position_controller_256, nullptr},
        {"sp_zielref", "Ref", 50, tx::homing_position_395, nullptr},
        {"sp_zielpar", "Par", 33, tx::destination_parameters_396, nullptr},
        {"sp_zielgo", "Go", 50, tx::go_destination_398, nullptr},
        {"sp_save", "Save", 62, tx::save_actual_parameter_set_1085, nullptr},
        {"sp_reset", "Reset", 62, tx::reset_servo_1178, nullptr},
        {"sp_hvt_reset", "HVT-Reset", 72, 0, nullptr},
    };
    for (const Spec& s : specs) {
        auto* b = new QToolButton(m_speed_bar);
        b->setObjectName(QLatin1String(s.name));
        b->setText(QLatin1String(s.caption));
        b->setAutoRaise(true);
        b->setMinimumSize(s.width, 33);
        if (s.fixed_hint)
            b->setToolTip(QString::fromUtf8(s.fixed_hint));
        if (s.hint)
            m_captions.push_back({b, s.hint, cap_no_amp | cap_hint});
        flow->addWidget(b);
        m_buttons.insert(QLatin1String(s.name), b);
        m_button_order << QLatin1String(s.name);
    }
    speed_button(QStringLiteral("sp_online"))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    speed_button(QStringLiteral("sp_offline"))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto on_click = [this](const char* name, auto handler) {
        connect(speed_button(QLatin1String(name)), &QToolButton::clicked, this, handler);
    };
    on_click("sp_deut", [this] { set_language(0); });
    on_click("sp_eng", [this] { set_language(1); });
    on_click("sp_fra", [this] { set_language(2); });
    on_click("sp_such", [this] { sp_suchClick(); });
    on_click("sp_online", [this] { sp_onlineClick(); });
    on_click("sp_offline", [this] { sp_offlineClick(); });
    on_click("sp_osz", [this] { men_A_oszilloskopClick(); });
    on_click("sp_save", [this] { men_savepar_click(); });
    on_click("sp_reset", [this] { men_D_resetClick(); });
    on_click("sp_ireg", [this] { men_PR_stromregClick(); });
    on_click("sp_nreg", [this] { men_PR_drehzahlregClick(); });
    on_click("sp_xreg", [] { open_task(QStringLiteral("lagereg"), 0); });
    on_click("sp_modat", [] { open_task(QStringLiteral("modat"), 0); });
    on_click("sp_winkel", [] { open_task(QStringLiteral("winkldlg"), 0); });
    for (const char* n : {"sp_zielref", "sp_zielpar", "sp_zielgo",
                          "sp_hvt_reset"})
        on_click(n, [this] {
            if (m_glob)
                m_glob->not_available_msg();
        });
    online_button_picture(false);
    offline_button_picture(false);
    speed_button(QStringLiteral("sp_hvt_reset"))->setVisible(false);
}

QToolButton* TTestbed::speed_button(const QString& name) const { return m_buttons.value(name); }

QWidget* TTestbed::speed_panel() const { return m_speed_bar; }

void TTestbed::place_speed_buttons(const QStringList& names)
{
    // The row lays the buttons out edge to edge in their order and wraps when the window is
    // too narrow; a hidden button takes no room. Only the layout has to learn of changes.
    Q_UNUSED(names);
    if (QLayout* l = m_speed_bar->layout())
        l->invalidate();
}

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
    m_pan_err->setAutoFillBackground(true);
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
    m_pan_busy->setVisible(false);
    bar->addWidget(m_pan_device);
    bar->addWidget(m_pan_err, 1);
    bar->addPermanentWidget(m_pan_busy);
    bar->addPermanentWidget(m_pan_port);
    bar->addPermanentWidget(m_pan_task);
    m_busy_timer = new QTimer(this);
    m_busy_timer->setInterval(200);
    connect(m_busy_timer, &QTimer::timeout, this, [this] {
        if (m_busy_total > 0)
            m_pan_busy->setValue(static_cast<int>(std::min<Tick>(get_tick_count() - m_busy_start, m_busy_total)));
    });
}

void TTestbed::begin_busy(int what, Tick expected_ms)
{
    if (m_busy_what == 0)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busy_what = what;
    m_busy_start = get_tick_count();
    m_busy_total = expected_ms;
    const QString caption = remove_char(QLatin1Char('&'), get_text(what));
    if (expected_ms > 0) {
        m_pan_busy->setRange(0, static_cast<int>(expected_ms));
        m_pan_busy->setValue(0);
        m_pan_busy->setFormat(caption + QStringLiteral(": %p %"));
        m_busy_timer->start();
    } else {
        m_pan_busy->setRange(0, 0);  // running, no end known
        m_pan_busy->setFormat(caption);
        m_busy_timer->stop();
    }
    m_pan_busy->setToolTip(caption + QLatin1Char(' ') + get_text(tx::wait_1246));
    m_pan_busy->setVisible(true);
    e2e_event(QStringLiteral("busy: ") + caption);
}

void TTestbed::end_busy()
{
    if (m_busy_what == 0)
        return;
    m_busy_what = 0;
    m_busy_timer->stop();
    m_pan_busy->setVisible(false);
    QApplication::restoreOverrideCursor();
    e2e_event(QStringLiteral("busy ended"));
}

void TTestbed::show_language_checks()
{
    const std::uint8_t lang = m_glob && m_glob->sprachserver ? m_glob->sprachserver->get_language() : 0;
    action(QStringLiteral("men_O_deutsch"))->setChecked(lang == 0);
    action(QStringLiteral("men_O_englisch"))->setChecked(lang == 1);
    action(QStringLiteral("men_O_franzoesisch"))->setChecked(lang == 2);
}

void TTestbed::set_language(std::uint8_t language)
{
    if (!m_glob)
        return;
    TGlob& g = *m_glob;
    if (g.sprachserver)
        g.sprachserver->load_language(language);
    if (g.phys_units_neu)
        g.phys_units_neu->update_unit_texts();
    if (g.tasklist)
        g.tasklist->set_strings_all();
    g.save_language();
    report_windows_set_strings();
    show_language_checks();
}

void TTestbed::set_edition_menus()
{
    if (!m_glob)
        return;
    const TGlob& g = *m_glob;
    action(QStringLiteral("men_D_vrq"))->setVisible(g.vrq_visible);
    action(QStringLiteral("N15"))->setVisible(g.vrq_visible);
    const bool card = g.device_support && g.device_support->support(0);
    action(QStringLiteral("N22"))->setVisible(card);
    action(QStringLiteral("men_MMC_write_servo"))->setVisible(card);
    action(QStringLiteral("men_MMC_read_servo"))->setVisible(card);
    action(QStringLiteral("men_PP_wegprog"))->setVisible(g.device_support && g.device_support->support(3));
    for (const char* n : {"sp_zielref", "sp_zielpar", "sp_zielgo"})
        speed_button(QLatin1String(n))->setEnabled(true);
}

void TTestbed::menues_visible()
{
    if (!m_glob)
        return;
    const TGlob& g = *m_glob;
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    const bool restricted_zuba = g.zuba_mode && level < 2;
    auto set = [this](const char* name, bool shown, bool enabled) {
        if (QAction* a = action(QLatin1String(name))) {
            a->setVisible(shown);
            a->setEnabled(enabled);
        }
    };
    // Items shown by default, speed buttons back in their places.
    for (const char* n : {"men_D_firmware", "men_D_transfer", "men_DP_print_servo", "men_DP_default_servo",
                          "men_O_anzeigeeinheiten", "men_O_limits"})
        action(QLatin1String(n))->setVisible(true);
    for (const char* m : {"Menu_Anzeige", "menu_FehlerFunc", "Menu_Parameter"})
        menu(QLatin1String(m))->menuAction()->setVisible(true);
    menu(QStringLiteral("men_p_reglerparameter"))->menuAction()->setVisible(true);
    action(QStringLiteral("men_PG_endstufe"))->setVisible(true);
    action(QStringLiteral("men_D_first"))->setVisible(g.device_support &&
                                                       g.device_support->get_platform() == TDevice_support::platform_quembar);
    for (const QString& n : m_button_order)
        if (n != QLatin1String("sp_such") && n != QLatin1String("sp_hvt_reset"))
            speed_button(n)->setVisible(true);

    bool actual_values = false;
    switch (g.param_mode) {
    case TGlob::param_online:
        action(QStringLiteral("men_D_first"))->setEnabled(true);
        set("men_DP_write_servo", true, true);
        set("men_DP_read_servo", true, true);
        for (const char* n : {"men_XX_off_open", "men_XX_off_save", "men_XX_off_saveas"})
            action(QLatin1String(n))->setVisible(false);
        for (const char* n : {"men_OK_schnittstelle", "men_ok_baudrate", "men_D_reset", "men_DP_default_servo", "men_DP_savepar"})
            action(QLatin1String(n))->setEnabled(true);
        actual_values = true;
        break;
    case TGlob::param_offline:
        action(QStringLiteral("men_D_first"))->setEnabled(false);
        action(QStringLiteral("men_DP_write_servo"))->setVisible(false);
        action(QStringLiteral("men_DP_read_servo"))->setVisible(false);
        for (const char* n : {"men_XX_off_open", "men_XX_off_save", "men_XX_off_saveas"})
            set(n, true, true);
        for (const char* n : {"men_OK_schnittstelle", "men_ok_baudrate", "men_D_reset", "men_DP_default_servo", "men_DP_savepar"})
            action(QLatin1String(n))->setEnabled(false);
        break;
    case TGlob::param_inactive:
        action(QStringLiteral("men_D_first"))->setEnabled(false);
        set("men_DP_write_servo", true, false);
        set("men_DP_read_servo", true, false);
        for (const char* n : {"men_XX_off_open", "men_XX_off_save", "men_XX_off_saveas"})
            action(QLatin1String(n))->setVisible(false);
        action(QStringLiteral("men_OK_schnittstelle"))->setEnabled(true);
        action(QStringLiteral("men_ok_baudrate"))->setEnabled(true);
        for (const char* n : {"men_D_reset", "men_DP_default_servo", "men_DP_savepar"})
            action(QLatin1String(n))->setEnabled(false);
        break;
    default:
        error_msg(QStringLiteral("fatal error at TTestbed.menues_visible"));
        break;
    }
    for (const char* n : k_ai_items)
        action(QLatin1String(n))->setEnabled(actual_values);
    action(QStringLiteral("men_AI_all_enable"))->setEnabled(actual_values);
    action(QStringLiteral("men_AI_all_disable"))->setEnabled(actual_values);
    set_edition_menus();
    action(QStringLiteral("men_d_password"))->setVisible(g.zuba_mode);
    if (g.zuba_mode && level == 2)
        set_expert_menu(g.expert_mode);
    if (restricted_zuba) {
        for (const char* n : {"men_D_firmware", "men_D_transfer", "men_DP_print_servo", "men_DP_default_servo", "men_D_vrq",
                              "men_MMC_read_servo", "men_MMC_write_servo", "men_O_anzeigeeinheiten", "men_O_limits"})
            action(QLatin1String(n))->setVisible(false);
        for (const char* m : {"Menu_Anzeige", "menu_FehlerFunc"})
            menu(QLatin1String(m))->menuAction()->setVisible(false);
        menu(QStringLiteral("Menu_Parameter"))->menuAction()->setVisible(level != 0);
        // Level 1 keeps only the controller-enable logic of the device parameters.
        menu(QStringLiteral("men_p_reglerparameter"))->menuAction()->setVisible(false);
        action(QStringLiteral("men_PG_endstufe"))->setVisible(false);
        const bool online = g.param_mode == TGlob::param_online;
        action(QStringLiteral("men_DP_write_servo"))->setVisible(level == 1 && online);
        action(QStringLiteral("men_DP_read_servo"))->setVisible(level == 1 && online);
        for (const char* n : {"men_XX_off_open", "men_XX_off_save", "men_XX_off_saveas"})
            action(QLatin1String(n))->setVisible(level == 1 && !online);
        for (const QString& n : m_button_order)
            if (n != QLatin1String("sp_such") && n != QLatin1String("sp_hvt_reset"))
                speed_button(n)->setVisible(false);
        for (const char* n : {"sp_deut", "sp_eng", "sp_fra", "sp_save", "sp_reset", "sp_online", "sp_offline"})
            speed_button(QLatin1String(n))->setVisible(true);
        set_expert_menu(false);
    }
    place_speed_buttons(m_button_order);
}

void TTestbed::set_expert_menu(bool on)
{
    speed_button(QStringLiteral("sp_hvt_reset"))->setVisible(false);
    place_speed_buttons({QStringLiteral("sp_hvt_reset")});
    menu(QStringLiteral("men_expert"))->menuAction()->setVisible(on);
    if (!on)
        action(QStringLiteral("men_exp_messaging"))->setChecked(false);
}

void TTestbed::set_menubar_visible(bool visible)
{
    m_speed_bar->setVisible(visible);
    statusBar()->setVisible(visible);
    const QStringList all = {QStringLiteral("Menu_File"),       QStringLiteral("Menu_Anzeige"),
                             QStringLiteral("Menu_Parameter"),  QStringLiteral("menu_FehlerFunc"),
                             QStringLiteral("menu_Optionen"),   QStringLiteral("Menu_Hilfe"),
                             QStringLiteral("men_expert")};
    if (!visible) {
        for (const QString& m : all)
            menu(m)->menuAction()->setVisible(false);
        return;
    }
    const TGlob* g = m_glob.get();
    const int level = g && g->user_level ? g->user_level->get_user_level() : 2;
    const bool restricted_zuba = g && g->zuba_mode && level < 2;
    for (const char* m : {"Menu_File", "menu_Optionen", "Menu_Hilfe"})
        menu(QLatin1String(m))->menuAction()->setVisible(true);
    for (const char* m : {"Menu_Anzeige", "menu_FehlerFunc"})
        menu(QLatin1String(m))->menuAction()->setVisible(!restricted_zuba);
    menu(QStringLiteral("Menu_Parameter"))->menuAction()->setVisible(!(restricted_zuba && level == 0));
    menu(QStringLiteral("men_expert"))->menuAction()->setVisible(g && g->get_expert() && !restricted_zuba);
}

}  // namespace tvx
