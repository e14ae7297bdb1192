/*
 * Starts the program's central object, holds its services and settings while it runs, and writes
 * the settings back at its end. The start-up reads the edition from logo.sys, checks the required
 * files, then reads kxe.ini and builds the services in a fixed order, since later steps use what
 * earlier ones set. Services made by the factory are owned by m_owned, with a raw pointer beside
 * each for access. The destructor saves first, then frees them, the task list ahead of the others.
 * Every save goes through write_settings, which reloads the file before changing it.
 */
#include "core/glob.h"
#include "core/textfile.h"

#include "core/globservices.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "platform/programtitle.h"
#include "platform/datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <limits>

namespace tvx {

namespace {
// Not owned: set_glob only notes the pointer, and the destructor clears it if it still points to
// the object being destroyed.
TGlob* g_glob = nullptr;

const QString k_optionen = QStringLiteral("Optionen");
const QString k_windows = QStringLiteral("windows");

// Section and key names of the settings file
const char* const k_immediate_keys[4] = {"RS232_IMMEDIATE1", "RS232_IMMEDIATE2", "RS232_IMMEDIATE3",
                                         "RS232_IMMEDIATE4"};
// The position of a name ties it to the same index of ramp_switches, both in read_settings and in
// write_exit_settings; a reordered list would give stored values to other switches.
const char* const k_ramp_keys[6] = {"n_t1_t3", "n_t2_t4", "n_t1_t2_t3_t4", "i_t1_t3", "i_t2_t4", "i_t1_t2_t3_t4"};
const char* const k_testconfig_keys[6] = {"l_dev_serial_num",  "l_dev_revision",  "l_dev_brd_num_lo",
                                          "l_dev_brd_num_mid", "l_dev_brd_num_hi", "l_dev_prod_date"};

// The factory passwords are settings holding their digests; these are the defaults.
const QString k_password_section = QStringLiteral("UserLevel");
const QString k_password_key_1 = QStringLiteral("factory_digest_1");
const QString k_password_key_2 = QStringLiteral("factory_digest_2");

QString s(const char* text) { return QString::fromLatin1(text); }

// An integer setting of 32 bits; anything else (not a number, out of range) is the default.
std::int32_t read_int32(const IniFile& ini, const QString& section, const QString& key, std::int32_t def)
{
    // The value is fetched with 64 bits so that the range can be tested before the cast:
    // 3000000000 is above 2147483647 and gives the default instead of wrapping to a negative
    // number.
    const qint64 v = ini.read_int(section, key, def);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return def;
    return static_cast<std::int32_t>(v);
}

std::int32_t not_negative(std::int32_t v) { return v < 0 ? 0 : v; }

// Language names of "sprache"
std::uint8_t language_from_name(const QString& name)
{
    // Blanks around the name and its case do not matter: " Englisch " gives 1. A missing or
    // unknown name gives 0, German.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("englisch"))
        return 1;
    if (n == QLatin1String("franzoesisch"))
        return 2;
    if (n == QLatin1String("italienisch"))
        return 3;
    return 0;
}

QString language_name(std::uint8_t language)
{
    if (language == 1)
        return QStringLiteral("englisch");
    if (language == 2)
        return QStringLiteral("franzoesisch");
    return QStringLiteral("deutsch");
}
}  // namespace

// Indexed by the ai_ constants, so the order here must follow theirs. If ai_count grows without a
// new name, the last entries are null pointers. write_exit_settings lists the constants by hand
// and needs the new one too.
const std::array<const char*, TGlob::ai_count> TGlob::actual_value_keys = {
    "men_speed", "men_mom", "men_curr", "men_rpos", "men_p_q_act", "men_temp", "men_pos", "men_iit", "men_zwikreis"};

// Name i belongs to bit_display_options.rows[i] when reading and when writing. Moving a name would
// show a user's stored choice on another row.
const std::array<const char*, TBitDisplayOptions::k_rows> TBitDisplayOptions::row_keys = {
    "b_stat_posc",       "b_stat_psel",       "b_stat_spdc",       "b_stat_ipo",        "b_stat_eeval1",
    "b_stat_eeval2",     "b_stat_currc",      "b_stat_pfc",        "b_stat_srvc",       "b_stat_conf1",
    "b_stat_conf2",      "b_stat_sequences1", "b_stat_sequences2", "b_stat_sequences3", "b_stat_sequences4",
    "b_stat_seqc1",      "b_stat_seqc2",      "b_stat_seqc3",      "b_stat_ioh",        "b_stat_errh",
    "b_osc_status_hw",   "b_osc_status_lw"};

TGlob* glob() { return g_glob; }

void set_glob(TGlob* g) { g_glob = g; }

// ---------------------------------------------------------------- construction

TGlob::TGlob()
{
    // No start_up here: no file is read and m_started is not set, so the destructor of such an
    // object writes no settings.
    init_start_values();
    create_early_services();
}

// The link and the main window are taken over before the start values are set, because set_expert
// already reaches for the main window's menu. An empty folder means the program's usual data
// folder. A failed start does not throw; the caller has to look at fatal_start.
TGlob::TGlob(TGlobFactory factory, const QString& folder) : m_factory(std::move(factory))
{
    link = m_factory.link;
    main_window = m_factory.main_window;
    init_start_values();
    create_early_services();
    start_up(folder.isEmpty() ? data_folder() : folder);
}

void TGlob::init_start_values()
{
    // Step 1 of the start-up: start values, expert mode off (which also sets the main
    // window's expert menu).
    save_reset_control = std::make_unique<TSave_Reset_Control>();
    // The baud rate and the expert mode are replaced from kxe.ini in read_settings; until then, or
    // when the start-up stops early, these values hold.
    baudrate_pref = 9600;
    course_mode = 1;
    set_expert(false);
    motor_written = reread_poles = reread_encoder = false;
    anamon_hex = {};
    exit_query_checks = {};
    commiss_step = 0;
    commiss_state = 0;
}

void TGlob::create_early_services()
{
    // The callback captures this and tests link only when a task is reset; without a link the
    // reset does nothing.
    wayprog_couple = std::make_unique<TWayProg_couple>();
    wayprog_couple->set_task_reset([this](const QString& task) {
        if (link)
            link->reset_task(*this, task);
    });
    // The status register is handed a plain pointer to device_support, so start_up later changes
    // the platform on this same object and does not build a new one.
    statusregister = std::make_unique<TStatusregister>();
    device_support = std::make_unique<TDevice_support>();
    device_support->set_platform(TDevice_support::platform_quembar);
    statusregister->attach_device_support(device_support.get());
    prog_version = std::make_unique<TSoftware_Information>(app_title);
    prog_version->set_step(k_program_step_hi, k_program_step_lo);
    prog_version->set_custom(0);
    prog_version->set_main(1, 2);
}

void TGlob::start_up(const QString& folder)
{
    // Without a data folder nothing is looked for (never in the working directory): the
    // start fails on the first required file.
    if (!folder.isEmpty())
        prog_folder = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    // Joins by plain concatenation, which works because prog_folder ends with a slash:
    // "/opt/x/../y" becomes "/opt/y/", and path("kxe.ini") gives "/opt/y/kxe.ini".
    auto path = [this](const char* name) { return prog_folder + s(name); };

    // Edition
    const QString logo_path = path("logo.sys");
    // A missing logo.sys is passed over here without a message; check_required_files reports it
    // just below.
    if (!prog_folder.isEmpty() && QFileInfo(logo_path).isFile()) {
        const IniFile logo(logo_path);
        logo_mode = logo.read_int(k_optionen, QStringLiteral("logo"), 0) > 0;
        const qint64 kvl = logo.read_int(k_optionen, QStringLiteral("KVL_QZR"), 0);
        const qint64 wzn = logo.read_int(k_optionen, QStringLiteral("WZN_325"), 0);
        // The edition starts as Quembar and changes only if a switch is exactly 1. KVL_QZR is
        // tested first, so it wins when both switches are set.
        std::uint8_t platform = TDevice_support::platform_quembar;
        if (kvl == 1) {
            platform = TDevice_support::platform_kvl2;
            prog_title = QStringLiteral("KVL-2 Torvanex");
        } else if (wzn == 1) {
            platform = TDevice_support::platform_wzn325;
            prog_title = QStringLiteral("WZN 325 Torvanex");
        } else {
            prog_title = QStringLiteral("Quembar Control");
        }
        device_support->set_platform(platform);
        const QString def_name = platform == TDevice_support::platform_kvl2 ? QStringLiteral("KVL-2 Torvanex")
                                                                           : QStringLiteral("Quembar Control");
        app_title = logo.read_string(k_optionen, QStringLiteral("s_progname"), def_name);
        set_program_title(app_title);
    }
    // Built a second time because app_title may have changed since create_early_services; the
    // first object still carries the earlier title.
    prog_version = std::make_unique<TSoftware_Information>(app_title);
    prog_version->set_step(k_program_step_hi, k_program_step_lo);
    prog_version->set_custom(0);
    prog_version->set_main(1, 2);

    // Has to come after the edition is read, since its messages contain prog_title, and before
    // anything opens the files it checks.
    if (!check_required_files())
        return;

    if (logo_mode) {
        // "motor.ini" keeps its permissions: the program writes nothing into it here.
        const IniFile motor(path("motor.ini"));
        vrq_visible = motor.read_bool(QStringLiteral("vrq"), QStringLiteral("vrq_visible"), false);
        const QString picture = path("logo40.bmp");
        logo_picture = QFileInfo(picture).isFile() ? picture : QString();
    }

    ini_name = path("kxe.ini");
    if (!QFileInfo(ini_name).isFile()) {
        error_box(QStringLiteral("FATAL ERROR: ") + prog_title + QStringLiteral(" Initialisierung (kxe.ini) not found! Exiting ") +
                  prog_title + QStringLiteral("!"));
        // With the name cleared, write_settings and the window position functions return at once,
        // so a failed start cannot create a new kxe.ini.
        ini_name.clear();
        fatal_start = true;
        return;
    }
    // A write killed half-way leaves its hidden temporary file beside the file it was for.
    for (const QString& folder : {prog_folder, prog_folder + QStringLiteral("dco"), prog_folder + QStringLiteral("WAY")})
        remove_leftover_temporaries(folder);

    // The pattern for all services from the factory: keep the raw pointer, then move the ownership
    // into m_owned. Every factory function is optional, and without it the service's pointer is
    // left as it was, so users must test it for null.
    if (m_factory.position_set) {
        auto p = m_factory.position_set(*this);
        position_set = p.get();
        m_owned.push_back(std::move(p));
    }
    // device_support gets an unowned pointer to servo_info, so servo_info has to exist first and
    // must not be replaced without attaching it again.
    servo_info = std::make_unique<TServoInformation>(path("motor.ini"));
    device_support->attach_servo_info(servo_info.get());
    techmod_1 = std::make_unique<TTechModInformation>();
    techmod_2 = std::make_unique<TTechModInformation>();
    phys_units = std::make_unique<TPhys_Units>(path("motor.ini"));
    param_mode = param_inactive;

    {
        // Besides reading values, read_settings creates user_level, qtd_help and the text server,
        // so the services built below can already use them.
        const IniFile ini(ini_name);
        read_settings(ini);
    }

    // Can only be built after read_settings, which has put the unit choice into m_drehmoment_nm;
    // from here on this object holds the current choice.
    phys_units_neu = std::make_unique<TPhys_Units_Neu>(ini_name);
    phys_units_neu->set_drehmoment_nm(m_drehmoment_nm);

    if (m_factory.borders) {
        auto p = m_factory.borders(*this);
        borders = p.get();
        m_owned.push_back(std::move(p));
    }
    if (m_factory.print_params) {
        auto p = m_factory.print_params(*this);
        print_params = p.get();
        m_owned.push_back(std::move(p));
    }
    can_err = std::make_unique<Tcan_err>();
    if (m_factory.comm_error) {
        auto p = m_factory.comm_error(*this);
        comm_error = p.get();
        m_owned.push_back(std::move(p));
    }
    firmware_open = false;
    // Set before commproc and tasklist are built, so that their factories already find it true.
    error_dialog_ready = true;
    if (m_factory.commproc) {
        auto p = m_factory.commproc(*this);
        commproc = p.get();
        m_owned.push_back(std::move(p));
    }
    if (m_factory.tasklist) {
        auto p = m_factory.tasklist(*this);
        tasklist = p.get();
        m_owned.push_back(std::move(p));
    }
    scale_amon = std::make_unique<Tscale_amon>(ini_name);
    conn_phase = 0;
    search_countdown = 0;
    opmode = opmode_none;
    if (m_factory.osz_file) {
        auto p = m_factory.osz_file(*this);
        osz_file = p.get();
        m_owned.push_back(std::move(p));
    }
    // Set last: each early return above leaves it unset, and the destructor then does not write
    // half-read values over the user's settings.
    m_started = true;
}

// Stops at the first file missing, so the user sees one message and not five. On failure it sets
// fatal_start itself; start_up only has to return.
bool TGlob::check_required_files()
{
    struct Required {
        const char* name;
        QString message;
    };
    const std::array<Required, 5> files = {{
        {"logo.sys", QStringLiteral("FATAL ERROR: LOGO.SYS file not found! Exiting ")},
        {"motor.ini", QStringLiteral("FATAL ERROR: motor.ini file not found! Exiting ")},
        {"paraset.ini", QStringLiteral("FATAL ERROR: paraset.ini file not found! Exiting ")},
        {"borders.ini", QStringLiteral("FATAL ERROR: borders initialisation file (borders.ini) not found! Exiting")},
        {"commobj.ini", QStringLiteral("FATAL ERROR: Communication Objects file (commobj.ini) not found! Exiting ")},
    }};
    for (const Required& f : files) {
        // An empty prog_folder counts as a missing file. Without this test the bare name would be
        // looked up in the working directory.
        if (prog_folder.isEmpty() || !QFileInfo(prog_folder + s(f.name)).isFile()) {
            error_box(f.message + prog_title + QStringLiteral("!"));
            fatal_start = true;
            return false;
        }
    }
    return true;
}

// Reads kxe.ini once at the start. The order matters in places: the platform must be set before
// zuba_mode, user_level before the passwords, and the text server before the first text. Missing
// keys take the defaults given here.
void TGlob::read_settings(const IniFile& ini)
{
    for (int i = 0; i < 4; ++i)
        rs232_immediate[static_cast<std::size_t>(i)] = ini.read_bool(k_optionen, s(k_immediate_keys[i]), true);
    exit_dlg = ini.read_bool(k_optionen, QStringLiteral("exit_dlg"), true);
    // The key counts only on the KVL-2 platform; elsewhere the mode is false whatever the file
    // says. user_level and qtd_help both take it in their constructors, so it is worked out before
    // them.
    zuba_mode = device_support->get_platform() == TDevice_support::platform_kvl2 &&
                ini.read_bool(k_optionen, QStringLiteral("ZUBA_MODE"), false);
    user_level = std::make_unique<TUser_level>(zuba_mode);
    {
        const QString port = ini.read_string(k_optionen, QStringLiteral("COM-PORT"), QStringLiteral("1")).trimmed();
        bool number = false;
        const int n = port.toInt(&number);
        // Accepts a port number from 1 up or a device path starting with a slash, and keeps it as
        // text. "3" and "/dev/ttyUSB0" stay as they are; "0", "COM3" and an empty entry become
        // "1".
        com_port = (number && n >= 1) || port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("1");
    }
    baudrate_pref = read_int32(ini, k_optionen, QStringLiteral("BAUDRATE_PREF"), 9600);
    usb_delay = read_int32(ini, k_optionen, QStringLiteral("USB-DELAY"), 325);
    set_expert(ini.read_bool(k_optionen, QStringLiteral("KXE_SPLINDO"), false));
    main_top = read_int32(ini, k_optionen, QStringLiteral("TOP_MAIN"), 10);
    main_left = read_int32(ini, k_optionen, QStringLiteral("LEFT_MAIN"), 10);
    main_height = read_int32(ini, k_optionen, QStringLiteral("HEIGHT_MAIN"), 400);
    main_width = read_int32(ini, k_optionen, QStringLiteral("WIDTH_MAIN"), 600);
    main_winstate = read_int32(ini, k_optionen, QStringLiteral("WINSTATE"), 0);

    qtd_help = std::make_unique<TQTD_Help>(zuba_mode, ini);
    // The text server must exist before the language is loaded through the link, and the language
    // must be loaded before get_text is asked for e_391 below; before that the text would be
    // empty.
    if (m_factory.sprachserver) {
        auto p = m_factory.sprachserver(*this);
        sprachserver = p.get();
        m_owned.push_back(std::move(p));
    }
    const std::uint8_t language = language_from_name(ini.read_string(QStringLiteral("allg"), QStringLiteral("sprache"),
                                                                     QStringLiteral("deutsch")));
    if (link)
        link->load_language(*this, language);
    qtd_help->set_language(get_text(tx::e_391), false);

    // Only parked here, since phys_units_neu does not exist yet; start_up passes it on.
    m_drehmoment_nm = ini.read_bool(k_optionen, QStringLiteral("drehmoment_nm"), true);
    for (int i = 0; i < 6; ++i)
        ramp_switches[static_cast<std::size_t>(i)] = ini.read_bool(k_optionen, s(k_ramp_keys[i]), false);
    anamon_hex[0] = ini.read_bool(k_optionen, QStringLiteral("anamon_hex_0"), false);
    anamon_hex[1] = ini.read_bool(k_optionen, QStringLiteral("anamon_hex_1"), false);
    freead = read_int32(ini, k_optionen, QStringLiteral("FREEAD"), 0);
    copy_src = read_int32(ini, k_optionen, QStringLiteral("copy_src"), 0);
    copy_dst = read_int32(ini, k_optionen, QStringLiteral("copy_dst"), 0);
    status_expand = ini.read_bool(k_optionen, QStringLiteral("status_expand"), false);

    for (int i = 0; i < ai_count; ++i)
        actual_value_menu[static_cast<std::size_t>(i)] =
            ini.read_bool(QStringLiteral("Istwerte"), s(actual_value_keys[static_cast<std::size_t>(i)]), false);
    // Both warnings default to true, so a settings file without these keys leaves them switched
    // on.
    warn_commiss = ini.read_bool(QStringLiteral("Diverses"), QStringLiteral("warn_commiss"), true);
    warn_test_fw = ini.read_bool(QStringLiteral("Diverses"), QStringLiteral("warn_test_fw"), true);
    exit_query_checks.file = ini.read_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_file.Checked"), false);
    exit_query_checks.drive = ini.read_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_servo.Checked"), false);
    print_position.top = read_int32(ini, QStringLiteral("print"), QStringLiteral("main_top"), 0);
    print_position.left = read_int32(ini, QStringLiteral("print"), QStringLiteral("main_left"), 0);
    firmware_folder = ini.read_string(QStringLiteral("Path"), QStringLiteral("Firmware"));

    const QString bit = QStringLiteral("Bitanzeige");
    TBitDisplayOptions& b = bit_display_options;
    for (int i = 0; i < TBitDisplayOptions::k_rows; ++i)
        b.rows[static_cast<std::size_t>(i)] = ini.read_bool(bit, s(TBitDisplayOptions::row_keys[static_cast<std::size_t>(i)]), false);
    b.b_bin = ini.read_bool(bit, QStringLiteral("b_bin"), false);
    b.b_main_cpu_time_remaining = ini.read_bool(bit, QStringLiteral("b_main_cpu_time_remaining"), false);
    b.b_spy_comm_obj = ini.read_bool(bit, QStringLiteral("b_spy_comm_obj"), false);
    b.i_spy_comm_obj = read_int32(ini, bit, QStringLiteral("i_spy_comm_obj"), 108);
    b.b_plusminus = ini.read_bool(bit, QStringLiteral("b_plusminus"), false);

    const QString vrq = QStringLiteral("VRQ");
    vrq_hex_display = ini.read_bool(vrq, QStringLiteral("hex_display"), false);
    vrq_hex_display2 = ini.read_bool(vrq, QStringLiteral("hex_display2"), false);
    vrq_path_uedit = ini.read_string(vrq, QStringLiteral("path_uedit"), QStringLiteral("?"));
    for (int i = 0; i < 6; ++i)
        testconfig[static_cast<std::size_t>(i)] = read_int32(ini, QStringLiteral("testconfig"), s(k_testconfig_keys[i]), 0);

    // Passwords: slot 0 of levels 1 and 2 from the factory-password settings (digests), then
    // the stored digests of [windows], each only when present and not empty.
    auto digest_setting = [&ini](const QString& key, const char* def) {
        // A key that is missing, empty or only blanks gives the built-in default digest, so slot 0
        // is filled in either case.
        const QString v = ini.read_string(k_password_section, key).trimmed();
        return v.isEmpty() ? QString::fromLatin1(def) : v;
    };
    user_level->set_pass_level(1, 0, digest_setting(k_password_key_1, TUser_level::k_default_digest_maintenance));
    user_level->set_pass_level(2, 0, digest_setting(k_password_key_2, TUser_level::k_default_digest_integrator));
    struct Stored {
        const char* key;
        int level;
        int slot;
    };
    const Stored stored[] = {{"upwDlg_TOP", 1, 1}, {"upwDlg_LEFT", 2, 1}, {"upwrDlg_TOP", 1, 0}, {"upwrDlg_LEFT", 2, 0}};
    // Runs after the two calls above because the last two entries also go to slot 0: a digest
    // stored there replaces the one from the UserLevel section, while an empty one leaves it in
    // place.
    for (const Stored& st : stored) {
        const QString v = ini.read_string(k_windows, s(st.key)).trimmed();
        if (!v.isEmpty())
            user_level->set_pass_level(st.level, st.slot, v);
    }
}

// ---------------------------------------------------------------- destruction

TGlob::~TGlob()
{
    // Saving comes first, while link, position_set and phys_units_neu still exist, because
    // write_exit_settings asks them for current values. A start that failed or was never run
    // writes nothing.
    if (m_started && !fatal_start)
        write_exit_settings();
    // Nothing may reach this object once it goes away, also not the windows that the task
    // list frees below.
    if (g_glob == this)
        g_glob = nullptr;
    // Frees only scale_amon and what m_owned holds. The other services are members destroyed after
    // this body ends, so those freed here can still reach them.
    free_services();
}

void TGlob::free_services()
{
    // The task list first, so that no window outlives the services it uses; then everything
    // in the reverse order of creation.
    if (tasklist) {
        // m_owned holds services of different types, so the task list is found by comparing
        // addresses as void pointers. The erase destroys it on the spot, while the other services
        // are still alive.
        for (auto it = m_owned.begin(); it != m_owned.end(); ++it)
            if (it->get() == static_cast<void*>(tasklist)) {
                m_owned.erase(it);
                break;
            }
        tasklist = nullptr;
    }
    // The raw pointers are cleared before the objects go, so a destructor in the loop below that
    // looks for another service finds null and not a freed object.
    servo_error_obj = nullptr;
    osz_file = nullptr;
    scale_amon.reset();
    commproc = nullptr;
    comm_error = nullptr;
    print_params = nullptr;
    borders = nullptr;
    sprachserver = nullptr;
    position_set = nullptr;
    // Removed one at a time from the back, because the order in which a vector destroys its
    // elements on its own is not specified.
    while (!m_owned.empty())
        m_owned.pop_back();
}

// Port, baud rate and language are not among these keys; save_com_settings, save_com_port and
// save_language store them. A key added here needs the same section, name and index in
// read_settings.
void TGlob::write_exit_settings()
{
    write_settings([this](IniFile& ini) {
        // The unit may have been changed in phys_units_neu since the start, so its value goes
        // before the one once read from the file.
        const bool nm = phys_units_neu ? phys_units_neu->get_drehmoment_nm() : m_drehmoment_nm;
        ini.write_bool(k_optionen, QStringLiteral("drehmoment_nm"), nm);
        for (int i = 0; i < 4; ++i)
            ini.write_bool(k_optionen, s(k_immediate_keys[i]), rs232_immediate[static_cast<std::size_t>(i)]);
        ini.write_bool(k_optionen, QStringLiteral("exit_dlg"), exit_dlg);

        const QString ist = QStringLiteral("Istwerte");
        for (int item : {ai_speed, ai_mom, ai_curr, ai_p_q_act, ai_rpos, ai_temp, ai_pos, ai_iit, ai_zwikreis})
            ini.write_bool(ist, s(actual_value_keys[static_cast<std::size_t>(item)]),
                           actual_value_menu[static_cast<std::size_t>(item)]);

        ini.write_bool(QStringLiteral("Diverses"), QStringLiteral("warn_commiss"), warn_commiss);
        ini.write_bool(QStringLiteral("Diverses"), QStringLiteral("warn_test_fw"), warn_test_fw);

        for (int i = 0; i < 6; ++i)
            ini.write_bool(k_optionen, s(k_ramp_keys[i]), ramp_switches[static_cast<std::size_t>(i)]);
        ini.write_bool(k_optionen, QStringLiteral("anamon_hex_0"), anamon_hex[0]);
        ini.write_bool(k_optionen, QStringLiteral("anamon_hex_1"), anamon_hex[1]);
        // Without a link or a position set there is no current value to ask for; the one already
        // in the loaded file is then written back, so it is not lost.
        const std::int32_t pos_max =
            link && position_set ? link->get_pos_max(*this)
                                 : read_int32(ini, k_optionen, QStringLiteral("pos_max_value"), 0);
        ini.write_int(k_optionen, QStringLiteral("pos_max_value"), pos_max);
        ini.write_int(k_optionen, QStringLiteral("copy_src"), copy_src);
        ini.write_int(k_optionen, QStringLiteral("copy_dst"), copy_dst);
        ini.write_int(k_optionen, QStringLiteral("FREEAD"), freead);
        ini.write_int(k_optionen, QStringLiteral("TOP_MAIN"), main_top);
        ini.write_int(k_optionen, QStringLiteral("LEFT_MAIN"), main_left);
        ini.write_int(k_optionen, QStringLiteral("HEIGHT_MAIN"), main_height);
        ini.write_int(k_optionen, QStringLiteral("WIDTH_MAIN"), main_width);
        ini.write_int(k_optionen, QStringLiteral("WINSTATE"), main_winstate);
        ini.write_bool(k_optionen, QStringLiteral("status_expand"), status_expand);

        ini.write_int(QStringLiteral("print"), QStringLiteral("main_top"), print_position.top);
        ini.write_int(QStringLiteral("print"), QStringLiteral("main_left"), print_position.left);

        const QString vrq = QStringLiteral("VRQ");
        ini.write_bool(vrq, QStringLiteral("hex_display"), vrq_hex_display);
        ini.write_bool(vrq, QStringLiteral("hex_display2"), vrq_hex_display2);
        ini.write_string(vrq, QStringLiteral("path_uedit"), vrq_path_uedit);

        const QString bit = QStringLiteral("Bitanzeige");
        const TBitDisplayOptions& b = bit_display_options;
        for (int i = 0; i < TBitDisplayOptions::k_rows; ++i)
            ini.write_bool(bit, s(TBitDisplayOptions::row_keys[static_cast<std::size_t>(i)]), b.rows[static_cast<std::size_t>(i)]);
        ini.write_bool(bit, QStringLiteral("b_bin"), b.b_bin);
        ini.write_bool(bit, QStringLiteral("b_main_cpu_time_remaining"), b.b_main_cpu_time_remaining);
        ini.write_bool(bit, QStringLiteral("b_spy_comm_obj"), b.b_spy_comm_obj);
        ini.write_int(bit, QStringLiteral("i_spy_comm_obj"), b.i_spy_comm_obj);
        ini.write_bool(bit, QStringLiteral("b_plusminus"), b.b_plusminus);

        for (int i = 0; i < 6; ++i)
            ini.write_int(QStringLiteral("testconfig"), s(k_testconfig_keys[i]), testconfig[static_cast<std::size_t>(i)]);

        ini.write_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_file.Checked"), exit_query_checks.file);
        ini.write_bool(QStringLiteral("ExitQueryDlg"), QStringLiteral("cb_para_servo.Checked"), exit_query_checks.drive);
    });
}

// Called apart from start_up. Each call builds a new object and points servo_error_obj to it; an
// earlier one stays in m_owned until free_services.
void TGlob::create_servo_error()
{
    if (!m_factory.servo_error)
        return;
    auto p = m_factory.servo_error(*this);
    servo_error_obj = p.get();
    m_owned.push_back(std::move(p));
}

void TGlob::read_about_texts()
{
    if (prog_folder.isEmpty())
        return;
    const IniFile logo(prog_folder + QStringLiteral("logo.sys"));
    for (int i = 0; i < 6; ++i)
        about_lines[static_cast<std::size_t>(i)] =
            logo.read_string(k_optionen, QStringLiteral("Copyright_%1").arg(i + 1, 2, 10, QLatin1Char('0')), QStringLiteral(" "));
    web_address = logo.read_string(k_optionen, QStringLiteral("Internet"));
    email_address = logo.read_string(k_optionen, QStringLiteral("email"));
}

void TGlob::drive_lost()
{
    if (statusregister)
        statusregister->invalidate();
}

// ---------------------------------------------------------------- single-key settings

void TGlob::write_settings(const std::function<void(IniFile&)>& change)
{
    // No file name means the start-up failed or was not run; the change is then dropped silently.
    if (ini_name.isEmpty())
        return;
    // Loaded afresh for every save, so that keys the change does not touch keep what the file
    // holds now, not what it held at the start.
    IniFile ini;
    ini.load(ini_name);
    change(ini);
    ini.save_reported([this](const QString& error) {
        error_box(QStringLiteral("Cannot write the settings file %1: %2").arg(ini_name, error));
    });
}

void TGlob::use_port_for_this_run(const QString& path)
{
    // Only the first call notes the stored port. With "3" stored, switching to "/dev/ttyS0" and
    // then "/dev/ttyS1" keeps "3" in stored_com_port; without the test the second call would
    // overwrite it with "/dev/ttyS0".
    if (!com_port_for_run)
        stored_com_port = com_port;
    com_port_for_run = true;
    com_port = path;
}

void TGlob::save_com_settings()
{
    write_settings([this](IniFile& ini) {
        // A port chosen for this run only must not reach the file, so the noted one is written in
        // its place. The baud rate is saved as it stands.
        ini.write_string(k_optionen, QStringLiteral("COM-PORT"), com_port_for_run ? stored_com_port : com_port);
        ini.write_int(k_optionen, QStringLiteral("BAUDRATE_PREF"), baudrate_pref);
    });
}

void TGlob::save_com_port()
{
    write_settings([this](IniFile& ini) {
        ini.write_string(k_optionen, QStringLiteral("COM-PORT"), com_port_for_run ? stored_com_port : com_port);
    });
}

void TGlob::save_language()
{
    // Without a link the language counts as 0 and "deutsch" is written.
    const std::uint8_t language = link ? link->get_language(*this) : 0;
    write_settings([language](IniFile& ini) {
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), language_name(language));
    });
}

void TGlob::save_print_position()
{
    write_settings([this](IniFile& ini) {
        ini.write_int(QStringLiteral("print"), QStringLiteral("main_top"), print_position.top);
        ini.write_int(QStringLiteral("print"), QStringLiteral("main_left"), print_position.left);
    });
}

QPoint TGlob::read_window_pos(const QString& component_name) const
{
    if (ini_name.isEmpty())
        return {0, 0};
    const IniFile ini(ini_name);
    const std::int32_t top = read_int32(ini, k_windows, component_name + QStringLiteral("_TOP"), 0);
    const std::int32_t left = read_int32(ini, k_windows, component_name + QStringLiteral("_LEFT"), 0);
    // QPoint takes x first, so left comes before top, the reverse of save_window_pos. Negative
    // values become 0: top -5 and left 40 give the point (40, 0).
    return {not_negative(left), not_negative(top)};
}

bool TGlob::has_window_pos(const QString& component_name) const
{
    if (ini_name.isEmpty())
        return false;
    const IniFile ini(ini_name);
    // One of the two keys is enough. Callers need this to tell a window stored at (0, 0) from one
    // never stored, since read_window_pos returns the same point for both.
    return ini.value_exists(k_windows, component_name + QStringLiteral("_TOP")) ||
           ini.value_exists(k_windows, component_name + QStringLiteral("_LEFT"));
}

void TGlob::save_window_pos(const QString& component_name, int top, int left)
{
    // Capturing by reference is fine because write_settings runs the change before it returns.
    // Negative positions are stored as 0.
    write_settings([&](IniFile& ini) {
        ini.write_int(k_windows, component_name + QStringLiteral("_TOP"), not_negative(top));
        ini.write_int(k_windows, component_name + QStringLiteral("_LEFT"), not_negative(left));
    });
}

TWindowRect TGlob::load_rs232_window() const
{
    TWindowRect r;
    // Without a settings file the rectangle keeps its initial values; with one, each missing key
    // reads as 1.
    if (ini_name.isEmpty())
        return r;
    const IniFile ini(ini_name);
    const QString sec = QStringLiteral("RS232");
    r.top = read_int32(ini, sec, QStringLiteral("TOP"), 1);
    r.left = read_int32(ini, sec, QStringLiteral("LEFT"), 1);
    r.width = read_int32(ini, sec, QStringLiteral("WIDTH"), 1);
    r.height = read_int32(ini, sec, QStringLiteral("HEIGHT"), 1);
    return r;
}

void TGlob::save_rs232_window(const TWindowRect& rect)
{
    write_settings([&rect](IniFile& ini) {
        const QString sec = QStringLiteral("RS232");
        ini.write_int(sec, QStringLiteral("TOP"), rect.top);
        ini.write_int(sec, QStringLiteral("LEFT"), rect.left);
        ini.write_int(sec, QStringLiteral("WIDTH"), rect.width);
        ini.write_int(sec, QStringLiteral("HEIGHT"), rect.height);
    });
}

void TGlob::read_terminal_lines(QStringList& lines) const
{
    lines.clear();
    // Without a settings file this object stays empty, so every line takes the default and the
    // list becomes 32 times "none".
    IniFile ini;
    if (!ini_name.isEmpty())
        ini.load(ini_name);
    for (int n = 0; n < 32; ++n) {
        const QString v = ini.read_string(QStringLiteral("TX_WIN"), QStringLiteral("command%1").arg(n), QStringLiteral("none"));
        // Empty entries are left out, so later lines move up and an index in the list need not
        // match the number in the key.
        if (!v.isEmpty())
            lines.append(v);
    }
}

void TGlob::save_terminal_lines(const QStringList& lines)
{
    // Writes at most 32 lines: of 40, the first 32 go to command0 to command31. A shorter list
    // leaves the remaining keys as they are in the file.
    write_settings([&lines](IniFile& ini) {
        for (int n = 0; n < 32 && n < lines.size(); ++n)
            ini.write_string(QStringLiteral("TX_WIN"), QStringLiteral("command%1").arg(n), lines[n]);
    });
}

}  // namespace tvx
