#include "app/testbed.h"

#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/e2elog.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "diag/diagplaceholders.h"
#include "diag/oszfile.h"
#include "io/ioplaceholders.h"
#include "platform/messageservice.h"
#include "positioning/positioningplaceholders.h"
#include "connection/connection.h"
#include "ui/idleloop.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "zuba/zubaplaceholders.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

namespace tvx {

namespace {

TTestbed* g_testbed = nullptr;

QString caption_of(int text, bool dots, bool strip_amp)
{
    QString t = get_text(text);
    if (strip_amp)
        t = remove_char(QLatin1Char('&'), t);
    if (dots)
        t += QStringLiteral("...");
    return t;
}

// A small lamp picture for the online and offline buttons (lit when the mode is active).
QIcon lamp_icon(bool on, const QColor& lit)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(on ? lit : QColor(0x90, 0x90, 0x90));
    painter.setPen(Qt::black);
    painter.drawEllipse(1, 1, 12, 12);
    return QIcon(pm);
}

// The actual-value items, in the order of TGlob::ActualValueItem.
const char* const k_ai_items[TGlob::ai_count] = {"men_AI_speed", "men_AI_mom",  "men_AI_curr",
                                                 "men_AI_rpos",  "men_AI_p_q_act", "men_AI_temp",
                                                 "men_AI_pos",   "men_AI_iit",  "men_AI_zwikreis"};
const int k_ai_texts[TGlob::ai_count] = {422, 70, 370, 138, 1636, 372, 374, 386, 1411};

}  // namespace

TTestbed* testbed() { return g_testbed; }

// ---------------------------------------------------------------- companion form

TTestbedForm::TTestbedForm(TTestbed& main) : m_main(main)
{
    setObjectName(QStringLiteral("Testbed"));
    main_form = true;
}

std::uint8_t TTestbedForm::ser_Update() { return m_main.ser_Update(); }

void TTestbedForm::win_reset() { m_main.win_reset(); }

void TTestbedForm::set_strings() { m_main.set_strings(); }

// ---------------------------------------------------------------- creation

TTestbed::TTestbed(TGlobFactory factory, const QString& folder) : default_fw(QStringLiteral("default_FW"))
{
    g_testbed = this;
    setObjectName(QStringLiteral("Testbed"));
    // The version whose limit section stands in when the drive's own is missing: every part
    // at its largest value.
    default_fw.set_step(0xFFFF, 0xFFFF);
    default_fw.set_main(0xFFFF, 0xFFFF);
    default_fw.set_custom(0xFFFFFFFFu);
    install_basic_connection_services();
    build_window();

    factory.main_window = this;
    if (!factory.osz_file)
        factory.osz_file = [](TGlob& g) { return std::make_shared<TOszFile>(g.prog_folder); };
    m_glob = std::make_unique<TGlob>(std::move(factory), folder);
    if (m_glob->fatal_start) {
        // The global state has told the user what is missing.
        m_glob.reset();
        set_glob(nullptr);
        return;
    }
    set_glob(m_glob.get());
    set_testbed_link(this);
    TGlob& g = *m_glob;
    if (!port_override().isEmpty())
        set_com_port_path(g, port_override());
    if (g.commproc)
        g.commproc->set_main_window(this);
    g.create_servo_error();
    set_error_panel(0, QString());
    for (int i = 0; i < TGlob::ai_count; ++i)
        if (QAction* a = action(QLatin1String(k_ai_items[i])))
            a->setChecked(g.actual_value_menu[static_cast<std::size_t>(i)]);
    if (QAction* a = action(QStringLiteral("men_commisswarn")))
        a->setChecked(g.get_warn_commiss());
    if (QAction* a = action(QStringLiteral("men_test_fw_warn")))
        a->setChecked(g.get_warn_test_fw());

    // The stored geometry is applied here only, so activating the window never moves it back.
    apply_geometry();
    set_edition_menus();
    exit_query_pending = 1;
    if (QAction* a = action(QStringLiteral("men_D_vrq")))
        a->setEnabled(vrq_available());

    m_form = std::make_unique<TTestbedForm>(*this);
    m_machine = std::make_unique<TDriveMachine>(*this, *m_form);
    m_idle = new TIdleLoop(this);
    m_idle->set_pass([this] { idle_cycle(); });
    m_idle->set_skip([this] { return m_glob && m_glob->conn_phase == 1; });
    m_idle->set_commproc(g.commproc);

    if (g.get_logo()) {
        set_kxe_mode(TGlob::param_online);
        if (QAction* a = action(QStringLiteral("men_oe_save_end")))
            a->setChecked(g.exit_dlg);
        if (g.tasklist) {
            g.tasklist->set_mdi_area(m_mdi);
            g.tasklist->melden(m_form.get(), true, QStringLiteral("testb"));
            // The task list's status line changes on every tick; shown at a pace a reader can
            // follow, so it does not repaint the status bar a hundred times a second.
            auto* status_timer = new QTimer(this);
            connect(status_timer, &QTimer::timeout, this, [this] {
                if (m_glob && m_glob->tasklist && m_pan_task->text() != m_glob->tasklist->status_text())
                    m_pan_task->setText(m_glob->tasklist->status_text());
            });
            status_timer->start(500);
        }
        show_language_checks();
        menues_visible();
    } else {
        install_device_files();
    }
}

TTestbed::~TTestbed()
{
    if (m_idle)
        m_idle->stop();
    if (m_glob) {
        store_geometry();
        for (int i = 0; i < TGlob::ai_count; ++i)
            if (QAction* a = action(QLatin1String(k_ai_items[i])))
                m_glob->actual_value_menu[static_cast<std::size_t>(i)] = a->isChecked();
        // The windows go before the services they use.
        if (m_mdi)
            for (QMdiSubWindow* w : m_mdi->subWindowList())
                delete w;
        if (m_glob->commproc)
            m_glob->commproc->set_main_window(nullptr);
        m_glob.reset();  // writes the settings file
    }
    set_glob(nullptr);
    if (testbed_link() == this)
        set_testbed_link(nullptr);
    m_machine.reset();
    m_form.reset();
    g_testbed = nullptr;
}

std::uint32_t TTestbed::commiss_word() const { return m_machine ? m_machine->commiss_word : 0; }

void TTestbed::apply_geometry()
{
    const TGlob& g = *m_glob;
    move(g.main_left, g.main_top);
    resize(std::max(g.main_width, 200), std::max(g.main_height, 150));
    if (g.main_winstate == 2)
        setWindowState(Qt::WindowMaximized);
    else if (g.main_winstate == 1)
        setWindowState(Qt::WindowMinimized);
}

void TTestbed::store_geometry()
{
    TGlob& g = *m_glob;
    const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : QRect(pos(), size());
    if (r.isValid()) {
        g.main_top = r.top();
        g.main_left = r.left();
        g.main_height = r.height();
        g.main_width = r.width();
    }
    g.main_winstate = isMaximized() ? 2 : isMinimized() ? 1 : 0;
}

void TTestbed::install_device_files()
{
    // The device-file installation is not part of this program yet; nothing was copied.
    const TGlob& g = *m_glob;
    if (g.install_done)
        error_msg(Format(get_text(481), g.prog_title));
    else if (g.get_logo())
        error_msg(get_text(482));
    else
        error_msg(Format(get_text(483), g.prog_title));
}

bool TTestbed::vrq_available() const
{
    return m_glob && QDir(m_glob->prog_folder + QStringLiteral("posi/bin")).exists();
}

// ---------------------------------------------------------------- window parts

void TTestbed::build_window()
{
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdi_area"));
    setCentralWidget(m_mdi);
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
        m_captions.insert(o, CaptionSpec{number, dots, strip});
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
    text(file, 121);
    QAction* a = add_action(file, QStringLiteral("men_D_first"));
    text(a, 153, true);
    connect(a, &QAction::triggered, this, not_available);
    file->addSeparator();
    QMenu* par = add_menu(file, QStringLiteral("men_D_parmain"));
    text(par, 1170);
    a = add_action(par, QStringLiteral("men_DP_write_servo"));
    text(a, 1171, true);
    connect(a, &QAction::triggered, this, not_available);
    a = add_action(par, QStringLiteral("men_DP_read_servo"));
    text(a, 1172, true);
    connect(a, &QAction::triggered, this, not_available);
    sep(par, QStringLiteral("N22"));
    a = add_action(par, QStringLiteral("men_MMC_write_servo"));
    text(a, 2172);
    connect(a, &QAction::triggered, this, not_available);
    a = add_action(par, QStringLiteral("men_MMC_read_servo"));
    text(a, 2173);
    connect(a, &QAction::triggered, this, not_available);
    par->addSeparator();
    text(add_action(par, QStringLiteral("men_DP_savepar"), &TTestbed::men_savepar_click), 152);
    text(add_action(par, QStringLiteral("men_DP_default_servo"), &TTestbed::men_DP_default_servoClick), 1174);
    par->addSeparator();
    a = add_action(par, QStringLiteral("men_XX_off_open"));
    text(a, 56, true);
    connect(a, &QAction::triggered, this, [this] { offline_open(); });
    a = add_action(par, QStringLiteral("men_XX_off_save"));
    text(a, 57, true);
    connect(a, &QAction::triggered, this, [this] {
        TCommProc* p = m_glob ? m_glob->commproc : nullptr;
        if (p && p->commblock())
            p->commblock()->write_to_file(p->get_file_name());
    });
    a = add_action(par, QStringLiteral("men_XX_off_saveas"));
    text(a, 58, true);
    connect(a, &QAction::triggered, this, [this] { offline_save_as(); });
    text(add_action(file, QStringLiteral("men_D_reset"), &TTestbed::men_D_resetClick), 1178);
    file->addSeparator();
    text(add_action(file, QStringLiteral("men_D_firmware"), &TTestbed::men_D_firmwareClick), 1359, true);
    text(add_action(file, QStringLiteral("men_D_transfer"), &TTestbed::men_D_transferClick), 124, true);
    file->addSeparator();
    a = add_action(file, QStringLiteral("men_d_password"));
    a->setText(QStringLiteral("Passwort eingeben"));
    connect(a, &QAction::triggered, this, not_available);
    a = add_action(file, QStringLiteral("men_D_vrq"));
    text(a, 1481, true);
    connect(a, &QAction::triggered, this, not_available);
    sep(file, QStringLiteral("N15"));
    a = add_action(file, QStringLiteral("men_D_exit"), &TTestbed::men_D_exitClick);
    text(a, 125);
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    // Display: the actual-value switches
    QMenu* display = add_menu(nullptr, QStringLiteral("Menu_Anzeige"));
    text(display, 408);
    QMenu* ist = add_menu(display, QStringLiteral("men_A_ist"));
    text(ist, 551);
    for (int i = 0; i < TGlob::ai_count; ++i) {
        a = add_action(ist, QLatin1String(k_ai_items[i]), nullptr, true);
        text(a, k_ai_texts[i]);
        if (i == TGlob::ai_p_q_act)
            a->setVisible(false);
    }
    ist->addSeparator();
    a = add_action(ist, QStringLiteral("men_AI_all_enable"));
    text(a, 1345);
    connect(a, &QAction::triggered, this, [this] {
        for (const char* n : k_ai_items)
            action(QLatin1String(n))->setChecked(true);
    });
    a = add_action(ist, QStringLiteral("men_AI_all_disable"));
    text(a, 1346);
    connect(a, &QAction::triggered, this, [this] {
        for (const char* n : k_ai_items)
            action(QLatin1String(n))->setChecked(false);
    });

    // Parameters: the items the identification and the modes switch
    QMenu* params = add_menu(nullptr, QStringLiteral("Menu_Parameter"));
    text(params, 147);
    a = add_action(params, QStringLiteral("men_PF_canopen"));
    text(a, 1464, true);
    connect(a, &QAction::triggered, this, [] { menu_canopen(); });
    a = add_action(params, QStringLiteral("men_PF_can_dravik"));
    a->setText(QStringLiteral("Dravik..."));
    connect(a, &QAction::triggered, this, [] { menu_can_dravik(); });
    a = add_action(params, QStringLiteral("men_PI_analogOUT"));
    text(a, 1461, true);
    connect(a, &QAction::triggered, this, [] { menu_analogOUT(0); });
    a = add_action(params, QStringLiteral("men_PP_wegprog"));
    text(a, 1449, true);
    connect(a, &QAction::triggered, this, [] { menu_wegprogramm(); });

    // Error
    QMenu* error = add_menu(nullptr, QStringLiteral("menu_FehlerFunc"));
    text(error, 402);
    a = add_action(error, QStringLiteral("men_F_fehlerfenster"));
    text(a, 403);
    connect(a, &QAction::triggered, this, [] { menu_fehler(true); });

    // Options
    QMenu* options = add_menu(nullptr, QStringLiteral("menu_Optionen"));
    text(options, 148);
    a = add_action(options, QStringLiteral("men_O_deutsch"), nullptr, true);
    a->setText(QStringLiteral("Deutsch"));
    connect(a, &QAction::triggered, this, [this] { set_language(0); });
    a = add_action(options, QStringLiteral("men_O_englisch"), nullptr, true);
    a->setText(QStringLiteral("English"));
    connect(a, &QAction::triggered, this, [this] { set_language(1); });
    a = add_action(options, QStringLiteral("men_O_franzoesisch"), nullptr, true);
    a->setText(QStringLiteral("Français"));
    connect(a, &QAction::triggered, this, [this] { set_language(2); });
    options->addSeparator();
    a = add_action(options, QStringLiteral("men_OK_online"), &TTestbed::sp_onlineClick, true);
    text(a, 53);
    a = add_action(options, QStringLiteral("men_OK_offline"), &TTestbed::sp_offlineClick, true);
    text(a, 54);
    text(add_action(options, QStringLiteral("men_OK_schnittstelle"), &TTestbed::men_OK_schnittstelleClick), 241, true);
    text(add_action(options, QStringLiteral("men_ok_baudrate"), &TTestbed::men_ok_baudrateClick), 558, true);
    options->addSeparator();
    a = add_action(options, QStringLiteral("men_oe_save_end"), nullptr, true);
    a->setText(QStringLiteral("Exit query"));
    connect(a, &QAction::toggled, this, [this](bool on) {
        if (m_glob)
            m_glob->exit_dlg = on;
    });
    a = add_action(options, QStringLiteral("men_commisswarn"), nullptr, true);
    a->setText(QStringLiteral("First-commissioning warning"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob)
            m_glob->toggle_warn_commiss();
    });
    a = add_action(options, QStringLiteral("men_test_fw_warn"), nullptr, true);
    a->setText(QStringLiteral("Test-firmware warning"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob)
            m_glob->toggle_warn_test_fw();
    });

    QMenu* help = add_menu(nullptr, QStringLiteral("Menu_Hilfe"));
    text(help, 251);
    QMenu* expert = add_menu(nullptr, QStringLiteral("men_expert"));
    expert->setTitle(QStringLiteral("SPLINDO"));
    a = add_action(expert, QStringLiteral("men_exp_messaging"), nullptr, true);
    a->setText(QStringLiteral("Extended Messaging"));
    connect(a, &QAction::toggled, this, [this](bool on) {
        if (m_glob)
            m_glob->set_exp_messaging(on);
    });
    a = add_action(expert, QStringLiteral("men_exp_multi"));
    a->setText(QStringLiteral("Multimode"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_glob && m_glob->tasklist)
            m_glob->tasklist->set_restricted(false);
    });
    expert->menuAction()->setVisible(false);
}

void TTestbed::build_speed_buttons()
{
    m_speed_bar = addToolBar(QString());
    m_speed_bar->setObjectName(QStringLiteral("SpeedPanel"));
    m_speed_bar->setMovable(false);
    m_speed_bar->setFloatable(false);
    struct Spec {
        const char* name;
        const char* caption;
        int hint;  // language text of the hint, 0: fixed or none
        const char* fixed_hint;
    };
    const Spec specs[] = {
        {"sp_deut", "D", 0, "Deutsche Sprache"},
        {"sp_eng", "E", 0, "English Language"},
        {"sp_fra", "F", 0, "Langue française"},
        {"sp_such", "?", 52, nullptr},
        {"sp_online", "Online", 53, nullptr},
        {"sp_offline", "Offline", 54, nullptr},
        {"sp_osz", "Osz", 59, nullptr},
        {"sp_modat", "Mot", 150, nullptr},
        {"sp_winkel", "W", 80, nullptr},
        {"sp_ireg", "I", 442, nullptr},
        {"sp_nreg", "n", 200, nullptr},
        {"sp_xreg", "x", 256, nullptr},
        {"sp_zielref", "Ref", 395, nullptr},
        {"sp_zielpar", "Par", 396, nullptr},
        {"sp_zielgo", "Go", 398, nullptr},
        {"sp_save", "Save", 1085, nullptr},
        {"sp_reset", "Reset", 1178, nullptr},
        {"sp_hvt_reset", "HVT-Reset", 0, nullptr},
    };
    for (const Spec& s : specs) {
        auto* b = new QToolButton(m_speed_bar);
        b->setObjectName(QLatin1String(s.name));
        b->setText(QLatin1String(s.caption));
        if (s.fixed_hint)
            b->setToolTip(QString::fromUtf8(s.fixed_hint));
        if (s.hint)
            m_captions.insert(b, CaptionSpec{s.hint, false, true});
        QAction* holder = m_speed_bar->addWidget(b);
        holder->setObjectName(QLatin1String(s.name) + QStringLiteral("_holder"));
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
    on_click("sp_osz", [] { menu_oszi(); });
    on_click("sp_save", [this] { men_savepar_click(); });
    on_click("sp_reset", [this] { men_D_resetClick(); });
    for (const char* n : {"sp_modat", "sp_winkel", "sp_ireg", "sp_nreg", "sp_xreg", "sp_zielref", "sp_zielpar", "sp_zielgo",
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

void TTestbed::place_speed_buttons(const QStringList& names)
{
    // The tool bar lays the buttons out edge to edge in their order; a hidden button takes no
    // room. Only the holders' visibility has to follow the buttons'.
    for (const QString& n : names)
        if (QToolButton* b = speed_button(n))
            if (QAction* holder = m_speed_bar->findChild<QAction*>(n + QStringLiteral("_holder")))
                holder->setVisible(!b->isHidden());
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
    m_pan_err = new QLabel(bar);
    m_pan_err->setObjectName(QStringLiteral("pan_err"));
    m_pan_err->setMinimumWidth(300);
    m_pan_err->setFrameShape(QFrame::Panel);
    m_pan_err->setFrameShadow(QFrame::Sunken);
    m_pan_err->setAutoFillBackground(true);
    m_pan_task = new QLabel(bar);
    m_pan_task->setObjectName(QStringLiteral("pan_task"));
    // The task list rewrites this text on every tick: a fixed size keeps that from laying out
    // the status bar again each time.
    m_pan_task->setFixedWidth(m_pan_task->fontMetrics().horizontalAdvance(QStringLiteral("00 tasks: updating [00]    ")));
    m_pan_task->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addWidget(m_pan_device);
    bar->addWidget(m_pan_err, 1);
    bar->addPermanentWidget(m_pan_task);
}

// ---------------------------------------------------------------- idle pass

void TTestbed::idle_cycle()
{
    if (!m_glob || !m_glob->commproc)
        return;
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    p.Update();
    if (g.search_countdown > 0) {
        --g.search_countdown;
        if (g.search_countdown == 0)
            sp_suchClick();
    }
    if (req_firmware_start) {
        req_firmware_start = 0;
        if (connection_services().start_firmware_download)
            connection_services().start_firmware_download(QString());
    }
    bool port_open_failed = false;
    if (p.com_error_pending(port_open_failed)) {
        if (connection_services().process_error)
            connection_services().process_error(port_open_failed);
    } else if (g.tasklist) {
        g.tasklist->update_tasks();
    }
}

bool TTestbed::app_idle() { return m_idle && m_idle->run_once(); }

void TTestbed::start_idle()
{
    if (m_idle && m_glob && m_glob->get_logo())
        m_idle->start();
}

void TTestbed::stop_idle()
{
    if (m_idle)
        m_idle->stop();
}

void TTestbed::closeEvent(QCloseEvent* event)
{
    stop_idle();
    m_closing = true;
    event->accept();
}

// ---------------------------------------------------------------- drive dialogue

std::uint8_t TTestbed::ser_Update() { return m_machine ? m_machine->ser_Update() : 0; }

void TTestbed::win_reset()
{
    if (m_machine)
        m_machine->abandon_action();
    set_caption(false);
}

void TTestbed::set_strings()
{
    for (auto it = m_captions.cbegin(); it != m_captions.cend(); ++it) {
        QObject* o = it.key();
        const CaptionSpec& c = it.value();
        if (c.text == 0)
            continue;
        const QString t = caption_of(c.text, c.dots, c.strip_amp);
        if (auto* a = qobject_cast<QAction*>(o)) {
            a->setText(t);
        } else if (auto* m = qobject_cast<QMenu*>(o)) {
            m->setTitle(t);
        } else if (auto* b = qobject_cast<QToolButton*>(o)) {
            b->setToolTip(t);
        }
    }
    set_caption(true);
}

void TTestbed::set_caption(bool with_mode)
{
    if (!m_glob)
        return;
    const QString base = caption_base();
    QString suffix;
    if (with_mode) {
        switch (m_glob->param_mode) {
        case TGlob::param_online: break;
        case TGlob::param_offline: suffix = QStringLiteral("(OFFLINE) "); break;
        case TGlob::param_inactive: suffix = get_text(597); break;
        default: error_msg(QStringLiteral("fatal error TTestbed.set_caption")); break;
        }
    } else {
        suffix = m_glob->param_mode == TGlob::param_inactive ? get_text(597) : get_text(598);
    }
    setWindowTitle(base + suffix);
}

QString TTestbed::caption_base() const
{
    if (!m_glob || !m_glob->prog_version)
        return QString();
    return m_glob->prog_version->get_name() + QStringLiteral(" Vers. ") + m_glob->prog_version->get_step_string() +
           QLatin1Char(' ');
}

void TTestbed::set_device_text(const QString& text) { m_pan_device->setText(text); }

QString TTestbed::device_text() const { return m_pan_device->text(); }

QString TTestbed::error_panel_text() const { return m_pan_err->text(); }

void TTestbed::set_error_panel(std::uint8_t kind, const QString& text)
{
    QPalette pal = m_pan_err->palette();
    switch (kind) {
    case 0:
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        pal.setColor(QPalette::WindowText, Qt::black);
        break;
    case 2:
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, Qt::red);
        break;
    default:
        pal.setColor(QPalette::Window, Qt::yellow);
        pal.setColor(QPalette::WindowText, Qt::black);
        break;
    }
    m_pan_err->setPalette(pal);
    m_pan_err->setText(text);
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
    for (const char* n : {"men_D_firmware", "men_D_transfer", "men_DP_default_servo"})
        action(QLatin1String(n))->setVisible(true);
    for (const char* m : {"Menu_Anzeige", "menu_FehlerFunc", "Menu_Parameter"})
        menu(QLatin1String(m))->menuAction()->setVisible(true);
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
        for (const char* n : {"men_D_firmware", "men_D_transfer", "men_DP_default_servo", "men_D_vrq",
                              "men_MMC_read_servo", "men_MMC_write_servo"})
            action(QLatin1String(n))->setVisible(false);
        for (const char* m : {"Menu_Anzeige", "menu_FehlerFunc"})
            menu(QLatin1String(m))->menuAction()->setVisible(false);
        menu(QStringLiteral("Menu_Parameter"))->menuAction()->setVisible(level != 0);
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

// ---------------------------------------------------------------- window layout

void TTestbed::set_window_layout()
{
    TGlob& g = *m_glob;
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    if (!g.zuba_mode || level == 2) {
        set_normal_layout();
        return;
    }
    TTaskList& tl = *g.tasklist;
    tl.close_all_but_main();
    const bool online = g.param_mode == TGlob::param_online;
    menu_fehler(online);
    menu_kommand_zuba(g.param_mode != TGlob::param_inactive);
    if (g.get_opmode() == TGlob::opmode_position)
        menu_position_zuba();
    else
        tl.close_task(QStringLiteral("position_zuba"));
    menu_status_zuba(online);
    menu_istanzeige_zuba(online);
    menu_fehler(online);
    g.commproc->reset();
    for (const char* t : {"position_zuba", "kommand_zuba", "status_zuba", "fehler", "istanzeige_zuba"})
        tl.reset_task(QLatin1String(t));
}

void TTestbed::set_normal_layout()
{
    TGlob& g = *m_glob;
    TTaskList& tl = *g.tasklist;
    const bool online = g.param_mode == TGlob::param_online;
    if (g.zuba_mode)
        for (const char* t : {"kommand_zuba", "position_zuba", "status_zuba", "istanzeige_zuba", "fehler"})
            tl.close_task(QLatin1String(t));
    if (!tl.task_exists(QStringLiteral("fehler")))
        menu_fehler(online);
    menu_status(online);
    menu_kommand(true);
    menu_istanzeige(online);
    g.commproc->reset();
    for (const char* t : {"kommand", "status", "fehler", "istanzeige"})
        tl.reset_task(QLatin1String(t));
    if (g.param_mode != TGlob::param_online)
        tl.close_task(QStringLiteral("zielfahr"));
}

// ---------------------------------------------------------------- modes

void TTestbed::ask_save_offline()
{
    TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    if (!p || p->get_com_mode() != cm_offline)
        return;
    if (msg_dlg(get_text(1014), mt_confirmation, mb_yes | mb_no) == mr_yes)
        offline_save_as();
}

void TTestbed::set_kxe_mode(std::uint8_t mode) { switch_mode(mode, QString()); }

void TTestbed::open_offline(const QString& path) { switch_mode(TGlob::param_offline, path); }

void TTestbed::switch_mode(std::uint8_t m, const QString& offline_file)
{
    if (!m_glob)
        return;
    TGlob& g = *m_glob;
    if (m == g.param_mode)
        return;
    const bool leaving_offline = g.param_mode == TGlob::param_offline;
    g.param_mode = m;
    // Every way out of offline work offers to keep the offline parameter set.
    if (leaving_offline)
        ask_save_offline();
    action(QStringLiteral("men_OK_online"))->setChecked(m == TGlob::param_online);
    action(QStringLiteral("men_OK_offline"))->setChecked(m == TGlob::param_offline);
    action(QStringLiteral("men_D_firmware"))->setEnabled(m != TGlob::param_offline);
    action(QStringLiteral("men_PI_analogOUT"))->setEnabled(m != TGlob::param_offline);
    if (m == TGlob::param_offline)
        set_error_panel(0, QString());
    online_button_picture(m == TGlob::param_online);
    offline_button_picture(m == TGlob::param_offline);
    menues_visible();
    speed_button(QStringLiteral("sp_such"))->setEnabled(m == TGlob::param_online);
    reidentify = 1;
    TConnectionServices& cs = connection_services();
    switch (m) {
    case TGlob::param_online:
        cs.reopen_com();
        break;
    case TGlob::param_offline: {
        cs.disconnect_servo(false, false);
        g.param_mode = TGlob::param_offline;
        const int r = offline_open(offline_file);
        if (r <= 0) {
            if (r < 0) {
                error_msg(get_text(1205));
                cs.disconnect_servo(false, true);
            }
            switch_mode(TGlob::param_online, QString());
        }
        break;
    }
    case TGlob::param_inactive:
        set_caption(false);
        break;
    default:
        error_msg(QStringLiteral("fatal error TTestbed.set_kxe_mode"));
        break;
    }
}

void TTestbed::force_online()
{
    if (!m_glob || m_glob->param_mode == TGlob::param_online)
        return;
    m_glob->param_mode = TGlob::param_online;
    show_online_state();
}

void TTestbed::show_online_state()
{
    action(QStringLiteral("men_OK_online"))->setChecked(true);
    action(QStringLiteral("men_OK_offline"))->setChecked(false);
    action(QStringLiteral("men_D_firmware"))->setEnabled(true);
    action(QStringLiteral("men_PI_analogOUT"))->setEnabled(true);
    online_button_picture(true);
    offline_button_picture(false);
    menues_visible();
    speed_button(QStringLiteral("sp_such"))->setEnabled(true);
}

void TTestbed::online_button_picture(bool on)
{
    m_online_picture = on;
    speed_button(QStringLiteral("sp_online"))->setIcon(lamp_icon(on, Qt::green));
}

void TTestbed::offline_button_picture(bool on)
{
    m_offline_picture = on;
    speed_button(QStringLiteral("sp_offline"))->setIcon(lamp_icon(on, QColor(0xff, 0xa0, 0x00)));
}

bool TTestbed::reopen_comport(std::int32_t baud)
{
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    p.Close_port();
    set_conn_phase(2);
    const bool ok = p.Open(cm_serial, current_port_path(), QString(), baud);
    if (g.tasklist)
        g.tasklist->reset_others({QStringLiteral("testb")});
    p.reset();
    if (!ok)
        error_msg(QStringLiteral("FATAL error reopen_comport!"));
    return ok;
}

void TTestbed::sp_suchClick()
{
    ask_save_offline();
    TConnectionServices& cs = connection_services();
    cs.disconnect_servo(false, true);
    cs.search_baudrate();
}

int TTestbed::offline_open(const QString& path)
{
    if (!m_glob || !m_glob->commproc || !m_glob->commproc->commblock())
        return 0;
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    QString file = path;
    if (file.isEmpty()) {
        FileDialogRequest r;
        r.title = remove_char(QLatin1Char('&'), get_text(56));
        r.folder = g.prog_folder + QStringLiteral("dco");
        r.filters = {QStringLiteral("Parameter files (*.dco *.DCO)"), QStringLiteral("All files (*)")};
        r.default_suffix = QStringLiteral("dco");
        file = message_service().open_file_name(r);
        if (file.isEmpty())
            return 0;
    }
    tVersionInfo info;
    if (!p.commblock()->peek_version_info(file, info))
        return -1;
    if (!p.Open(cm_offline, QString(), file, 0))
        return -1;
    e2e_event(QStringLiteral("offline file ") + QFileInfo(file).fileName());
    if (g.tasklist)
        g.tasklist->reset_all();
    return 1;
}

bool TTestbed::offline_save_as()
{
    TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    if (!p || !p->commblock())
        return false;
    FileDialogRequest r;
    r.title = remove_char(QLatin1Char('&'), get_text(58));
    r.folder = QFileInfo(p->get_file_name()).absolutePath();
    r.file_name = p->get_file_name();
    r.filters = {QStringLiteral("Parameter files (*.dco *.DCO)"), QStringLiteral("All files (*)")};
    r.default_suffix = QStringLiteral("dco");
    const QString file = message_service().save_file_name(r);
    if (file.isEmpty())
        return false;
    return p->commblock()->write_to_file(file);
}

// ---------------------------------------------------------------- handlers

void TTestbed::men_savepar_click()
{
    if (confirm_param_save())
        req_save = 1;
}

namespace {
bool serial_only(const TGlob* g)
{
    if (g && g->com_mode() == cm_serial)
        return true;
    error_msg(get_text(41));
    return false;
}

// The memory card takes over at a reset when it is configured and initialised.
bool card_active(const TGlob& g)
{
    return g.device_support && g.device_support->support(0) && g.statusregister &&
           g.statusregister->mmc_configured() && g.statusregister->mmc_initialised();
}
}  // namespace

void TTestbed::men_DP_default_servoClick()
{
    if (!serial_only(m_glob.get()))
        return;
    const int text = card_active(*m_glob) ? 1027 : 1029;
    if (msg_dlg(get_text(text), mt_warning, mb_yes | mb_no) != mr_yes)
        return;
    error_msg(get_text(1689));
    req_default_params = 1;
}

void TTestbed::men_D_resetClick()
{
    if (!serial_only(m_glob.get()))
        return;
    const int text = card_active(*m_glob) ? 1027 : 1036;
    if (msg_dlg(get_text(text), mt_warning, mb_yes | mb_no) == mr_yes)
        req_reset = 1;
}

void TTestbed::men_D_firmwareClick()
{
    if (m_glob && m_glob->com_mode() == cm_serial &&
        msg_dlg(get_text(78), mt_warning, mb_yes | mb_no) == mr_yes) {
        // Saving the drive's parameters to a file comes with the parameter-file actions.
        m_glob->not_available_msg();
        return;
    }
    start_firmware_download();
}

void TTestbed::start_firmware_download()
{
    req_firmware = 0;
    if (connection_services().start_firmware_download)
        connection_services().start_firmware_download(QString());
    test_fw_warn_pending = 1;
}

void TTestbed::men_D_exitClick()
{
    stop_idle();
    close();
}

void TTestbed::men_OK_schnittstelleClick()
{
    ask_save_offline();
    if (connection_services().select_com_port(false))
        sp_suchClick();
}

void TTestbed::men_ok_baudrateClick()
{
    if (connection_services().select_baudrate() && m_glob && m_glob->com_mode() == cm_serial)
        req_baudrate = 1;
}

void TTestbed::men_D_transferClick() { connection_services().menu_transfer(); }

}  // namespace tvx
