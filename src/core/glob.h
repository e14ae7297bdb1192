#pragma once
// The program-wide state object: owns the shared services, holds the user settings and the
// program-wide modes. One instance per run, reached through glob().
//
// Services of higher layers (communication processor, task list, text server, ...) are held
// through forward-declared pointers; the program hands TGlob a factory (TGlobFactory) that
// creates them at their place in the start-up order, so this library does not depend on
// theirs. What the global services ask of those services goes through TGlobLink, which the
// program implements above this library (src/ui/globenvironment.h).
#include "core/device_support.h"
#include "core/phys_units_neu.h"
#include "core/servo_information.h"
#include "core/software_information.h"
#include "core/statusregister.h"
#include "core/user_level.h"
#include "core/can_err.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tvx {

class IniFile;
class TCommProc;
class TTaskList;
class TSprachServer;
class TPosition_set;
class T_borders;
class Tcomm_error;
class Tservo_error;
class TOszFile;
class TPrint_user_parameters;
class Tscale_amon;
class TGlob;

// What the global services need of the services above this library. Each operation gets the
// global state object whose services it is to use.
class TGlobLink {
public:
    virtual ~TGlobLink() = default;
    // Connection mode of the communication processor (0 serial .. 4 terminal).
    virtual std::uint8_t com_mode(const TGlob& g) const = 0;
    // Limits of the named object in the object table (position set 0); false when unknown.
    virtual bool get_limits(TGlob& g, const QString& name, std::int32_t& min, std::int32_t& max) = 0;
    // Stores one limit of the named object; false when unknown.
    virtual bool set_limit(TGlob& g, const QString& name, std::uint32_t value, bool upper) = 0;
    // Resets the open window of that task name (skipped when it is not open).
    virtual void reset_task(TGlob& g, const QString& name) = 0;
    // Loads the texts of a language into the text server; the text server's language.
    virtual void load_language(TGlob& g, std::uint8_t language) = 0;
    virtual std::uint8_t get_language(const TGlob& g) const = 0;
    // Highest user position set of the position-set list ("pos_max_value").
    virtual std::int32_t get_pos_max(const TGlob& g) const = 0;
};

// What the global state asks of the main window.
class TGlobMainWindow {
public:
    virtual ~TGlobMainWindow() = default;
    // Shows or hides the expert menu.
    virtual void set_expert_menu(bool on) = 0;
    // The error panel of the status bar: kind 0 no error, 1 warning, 2 error.
    virtual void set_error_panel(std::uint8_t kind, const QString& text)
    {
        (void)kind;
        (void)text;
    }
    // The error menu's entry for the error window, shown only while the window has something to say.
    virtual void show_error_window_entry(bool visible) { (void)visible; }
};

// Creators of the services above this library. Each is called once, at its place in the
// start-up order, with the object being built (its paths and the services made before are
// set). A shared_ptr carries its own deleter, so the object is freed correctly although this
// library never sees the complete type. A missing creator leaves the service empty.
struct TGlobFactory {
    template <class T>
    using Maker = std::function<std::shared_ptr<T>(TGlob&)>;

    Maker<TPosition_set> position_set;    // path of "kxe.ini"
    Maker<TSprachServer> sprachserver;    // while the settings are read
    Maker<T_borders> borders;             // path of "borders.ini"
    Maker<TPrint_user_parameters> print_params;  // loads its section and stamps the date
    Maker<Tcomm_error> comm_error;
    // Creates the processor, attaches the environment, error record and position-set list
    // and loads "commobj.ini" and "paraset.ini" (init with version "00.00.01").
    Maker<TCommProc> commproc;
    Maker<TTaskList> tasklist;
    Maker<TOszFile> osz_file;             // program folder
    Maker<Tservo_error> servo_error;      // by create_servo_error

    std::shared_ptr<TGlobLink> link;
    TGlobMainWindow* main_window = nullptr;  // not owned
};

// Top and left of a window.
struct TTopLeft {
    std::int32_t top = 0;
    std::int32_t left = 0;
};

// Place and size of a window.
struct TWindowRect {
    std::int32_t top = 1;
    std::int32_t left = 1;
    std::int32_t width = 1;
    std::int32_t height = 1;
};

// Choices of the expert bit display, kept in section [Bitanzeige].
struct TBitDisplayOptions {
    static constexpr int k_rows = 22;
    // Keys of the rows, in the order of the display.
    static const std::array<const char*, k_rows> row_keys;

    std::array<bool, k_rows> rows{};
    bool b_bin = false;
    bool b_main_cpu_time_remaining = false;
    bool b_spy_comm_obj = false;
    std::int32_t i_spy_comm_obj = 108;
    bool b_plusminus = false;
};

class TGlob {
public:
    // Parametrisation modes
    enum : std::uint8_t { param_online = 0, param_offline = 1, param_inactive = 2 };
    // Operating modes of the drive's sequence control
    enum : std::uint8_t { opmode_none = 0, opmode_torque = 1, opmode_speed = 2, opmode_position = 4 };
    // Check marks of the main window's actual-values menu, in the order of its items.
    enum ActualValueItem : int {
        ai_speed = 0, ai_mom, ai_curr, ai_rpos, ai_p_q_act, ai_temp, ai_pos, ai_iit, ai_zwikreis, ai_count
    };
    static const std::array<const char*, ai_count> actual_value_keys;

    // A bare object: start values and the services that need no file (save/reset word,
    // course-program hand-over, status words, edition support, version record). No file is
    // read or written; tests fill in the services they need.
    TGlob();
    // The start-up of the program against the data folder `folder`. Afterwards the creator
    // tests fatal_start: when it is set the object must be destroyed again at once.
    explicit TGlob(TGlobFactory factory, const QString& folder = QString());
    // Writes the settings back (not after a fatal start, not for a bare object), clears the
    // program-wide reference when it points here, then frees the services.
    ~TGlob();
    TGlob(const TGlob&) = delete;
    TGlob& operator=(const TGlob&) = delete;

    // ---- services, in the order of creation
    std::unique_ptr<TSave_Reset_Control> save_reset_control;
    std::unique_ptr<TWayProg_couple> wayprog_couple;
    std::unique_ptr<TStatusregister> statusregister;
    std::unique_ptr<TDevice_support> device_support;
    std::unique_ptr<TSoftware_Information> prog_version;
    TPosition_set* position_set = nullptr;
    std::unique_ptr<TServoInformation> servo_info;
    std::unique_ptr<TTechModInformation> techmod_1;
    std::unique_ptr<TTechModInformation> techmod_2;
    std::unique_ptr<TPhys_Units> phys_units;
    std::unique_ptr<TUser_level> user_level;
    std::unique_ptr<TQTD_Help> qtd_help;
    TSprachServer* sprachserver = nullptr;
    std::unique_ptr<TPhys_Units_Neu> phys_units_neu;
    T_borders* borders = nullptr;
    TPrint_user_parameters* print_params = nullptr;
    std::unique_ptr<Tcan_err> can_err;
    Tcomm_error* comm_error = nullptr;
    TCommProc* commproc = nullptr;
    TTaskList* tasklist = nullptr;
    std::unique_ptr<Tscale_amon> scale_amon;
    TOszFile* osz_file = nullptr;
    Tservo_error* servo_error_obj = nullptr;

    // The bridges to the layers above (may be empty in tests).
    std::shared_ptr<TGlobLink> link;
    TGlobMainWindow* main_window = nullptr;

    // ---- program-wide modes and flags
    std::uint8_t param_mode = param_inactive;
    std::uint8_t conn_phase = 0;
    bool zuba_mode = false;
    bool expert_mode = false;
    bool exp_messaging = false;
    std::uint8_t opmode = opmode_none;
    bool logo_mode = false;
    bool fatal_start = false;
    // The error and warning bits (17, 16) of the last status summary word the drive gave. A
    // read of it without a value (refused, unanswered, in doubt) makes them unknown: both
    // false and servo_flags_known false, never the last word's bits kept as if fresh.
    bool servo_error = false;
    bool servo_warning = false;
    bool servo_flags_known = false;
    void set_servo_flags(bool known, std::uint32_t stat_sum)
    {
        servo_flags_known = known;
        servo_error = known && ((stat_sum >> 17) & 1u);
        servo_warning = known && ((stat_sum >> 16) & 1u);
    }
    // The flags as the status register holds the word (which every read of it keeps, and a
    // read without a value or an answer withdrawn makes unknown); without a register, unknown.
    void servo_flags_from_register()
    {
        const bool known = statusregister && statusregister->stat_sum_known();
        set_servo_flags(known, known ? statusregister->get_stat_sum() : 0);
    }
    bool scope_available = false;
    std::uint32_t commiss_state = 0;
    std::uint8_t commiss_step = 0;
    std::uint32_t stat_conf2 = 0;
    std::int32_t search_countdown = 0;
    bool error_dialog_ready = true;
    bool firmware_open = false;
    bool firmware_cancel = false;
    // One-shot re-read requests between the motor and encoder windows.
    bool motor_written = false;
    bool reread_poles = false;
    bool reread_encoder = false;
    bool install_done = false;
    QString command_answer;       // raw answer line of a command (terminal, firmware, main window)
    std::uint8_t course_mode = 1;  // course-program window: 1 edit, 0 debug
    bool sync_active = false;
    bool zuba_handover = false;
    // Written by the main window's connection sequence and limit recalculation.
    bool motid_i_available = false;
    bool motid_w_supported = false;
    std::int32_t pos_range_min = 0;   // positioning range after the home offset (drive units)
    std::int32_t pos_range_max = 0;
    std::int32_t home_offs = 0;
    std::int32_t home_offs_base = 0;
    // Operator mode: driving profiles A (set 62, entries 0..5) and B (set 63, entries 6..11):
    // target, speed, acceleration, deceleration, start delay, jerk-free time.
    std::array<std::int32_t, 12> zuba_profiles{};
    bool zuba_profiles_changed = false;
    bool goto_request = false;
    std::uint32_t goto_set = 0;  // the set the target-positions window chose for that request

    // ---- paths and texts
    QString prog_folder;      // data folder with a trailing "/"
    QString ini_name;         // full path of "kxe.ini"; empty for a bare object
    QString prog_title;       // edition title
    QString app_title;        // application title ("s_progname")
    QString firmware_folder;  // [Path] "Firmware"
    QString logo_picture;     // "logo40.bmp" in logo mode when it exists
    std::array<QString, 6> about_lines{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                                       QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")};
    QString email_address;
    QString web_address;
    bool vrq_visible = false;

    // ---- user settings ("kxe.ini")
    std::array<bool, 4> rs232_immediate{true, true, true, true};
    bool exit_dlg = true;
    // "COM-PORT": the device path of the port; a bare number n (older files) stands for the
    // n-th on-board port.
    QString com_port = QStringLiteral("1");
    // A port given for this run only (on the command line): it is used, but the settings
    // keep the port they had until the user chooses one in the port dialog.
    bool com_port_for_run = false;
    QString stored_com_port;
    void use_port_for_this_run(const QString& path);
    std::int32_t baudrate_pref = 9600;
    std::int32_t usb_delay = 325;
    std::int32_t main_top = 10;
    std::int32_t main_left = 10;
    std::int32_t main_height = 400;
    std::int32_t main_width = 600;
    std::int32_t main_winstate = 0;  // 0 normal, 1 minimised, 2 maximised
    // Ramp-coupling switches: n_t1_t3, n_t2_t4, n_t1_t2_t3_t4, i_t1_t3, i_t2_t4, i_t1_t2_t3_t4.
    std::array<bool, 6> ramp_switches{};
    std::array<bool, 2> anamon_hex{};
    // Check marks of the actual-values menu (indexed by ActualValueItem); the main window
    // takes them at its creation and puts its own back before it destroys this object.
    std::array<bool, ai_count> actual_value_menu{};
    bool warn_commiss = true;
    bool warn_test_fw = true;
    struct ExitQueryChecks {
        bool file = false;   // save the parameter set to a file
        bool drive = false;  // save it in the drive
    } exit_query_checks;
    TTopLeft print_position;
    TBitDisplayOptions bit_display_options;
    // Carried from start to exit unchanged.
    std::int32_t freead = 0;
    std::int32_t copy_src = 0;
    std::int32_t copy_dst = 0;
    bool status_expand = false;
    bool vrq_hex_display = false;
    bool vrq_hex_display2 = false;
    QString vrq_path_uedit = QStringLiteral("?");
    // [testconfig] l_dev_serial_num, l_dev_revision, l_dev_brd_num_lo, l_dev_brd_num_mid,
    // l_dev_brd_num_hi, l_dev_prod_date.
    std::array<std::int32_t, 6> testconfig{};

    // ---- start-up and life
    void create_servo_error();
    bool get_logo() const { return logo_mode; }
    // The edition texts of "logo.sys" for the splash window and the about box.
    void read_about_texts();
    // The connection ended or another drive was found: the stored drive words no longer hold.
    void drive_lost();

    // ---- settings written at once
    void save_com_settings();
    void save_com_port();
    void save_language();
    void save_print_position();
    // [windows] NAME_TOP and NAME_LEFT (default 0, negative values become 0); x is left,
    // y is top.
    QPoint read_window_pos(const QString& component_name) const;
    // Whether a place was stored for the window (a window never closed before has none).
    bool has_window_pos(const QString& component_name) const;
    void save_window_pos(const QString& component_name, int top, int left);
    TWindowRect load_rs232_window() const;
    void save_rs232_window(const TWindowRect& rect);
    void read_terminal_lines(QStringList& lines) const;
    void save_terminal_lines(const QStringList& lines);

    // ---- global services (globservices.cpp)
    bool get_borderlimits_lw(const QString& name, std::uint32_t& lower, std::uint32_t& upper);
    bool get_borderlimits_int(const QString& name, std::int32_t& lower, std::int32_t& upper);
    void set_borderlimits_lw(const QString& name, std::uint32_t value, bool which);
    void not_available_msg() const;
    void comm_reserved_msg(const QString& task_name) const;
    bool show_expert_items() const;
    // Whether the identified drive has feature n of its device-support list (false before
    // a drive or file is known).
    bool has_feature(int n) const;
    void set_expert(bool on);
    bool get_expert() const { return expert_mode; }
    void set_exp_messaging(bool on) { exp_messaging = on; }
    bool get_exp_messaging() const { return exp_messaging; }
    void set_opmode(std::uint8_t mode) { opmode = mode; }
    std::uint8_t get_opmode() const { return opmode; }
    int calc_mode_code(bool position_mode, bool course_program, bool jog_teach, bool flag_a, bool flag_b) const;
    void get_din_text(int n, std::uint32_t pins_used, bool input_positioning, bool can_option, bool position_mode,
                      bool course_program, bool encoder_input, bool can_active, int mode_code,
                      std::uint32_t dout_func, QString& text) const;
    bool calc_pos_time(long double& time, long double distance, long double speed, long double accel,
                       long double decel, long double t1, long double t2) const;
    std::int32_t get_usb_delay(int kind, bool& valid) const;
    std::int32_t get_baudrate_pref() const { return baudrate_pref; }
    void set_baudrate_pref(std::int32_t rate) { baudrate_pref = rate; }
    bool get_exit_dlg() const;
    bool get_warn_commiss() const { return warn_commiss; }
    void toggle_warn_commiss() { warn_commiss = !warn_commiss; }
    bool get_warn_test_fw() const { return warn_test_fw; }
    void toggle_warn_test_fw() { warn_test_fw = !warn_test_fw; }
    void set_ana_hexdisplay(int channel, bool on);
    bool get_ana_hexdisplay(int channel) const;
    // Connection mode of the communication processor; 3 (no connection) without one.
    std::uint8_t com_mode() const;

    // Refresh groups: reset the open windows of a fixed set of task names.
    void reset_setpoint_dialogs();
    void reset_unit_dialogs();
    void reset_control_dialogs();
    void reset_limit_dialogs();
    void reset_sollvor_analogin();
    void reset_position_refpos();
    void reset_securitydlg();
    void reset_pos_dialogs();
    void reset_pos_control();
    void reset_din_display();
    void reset_dout_din_dialogs();
    void reset_io_dialogs();

    // The task names of each group, in order (for the groups above and their tests).
    static const std::vector<const char*> setpoint_group, unit_group, control_group, limit_group,
        sollvor_analogin_group, position_refpos_group, securitydlg_group, pos_group, pos_control_group,
        din_display_group, dout_din_group, io_group;

private:
    void init_start_values();
    void create_early_services();
    void start_up(const QString& folder);
    bool check_required_files();
    void read_settings(const IniFile& ini);
    void write_exit_settings();
    void reset_group(const std::vector<const char*>& names);
    void free_services();

    // Opens "kxe.ini", lets `change` write its keys and saves; a failure is reported.
    void write_settings(const std::function<void(IniFile&)>& change);

    TGlobFactory m_factory;
    // Services made by the factory, in the order made; freed in reverse.
    std::vector<std::shared_ptr<void>> m_owned;
    bool m_started = false;      // the start-up ran to its end
    bool m_drehmoment_nm = true;  // read before the units service exists
};

// The program-wide reference; nullptr before start-up and after shut-down.
TGlob* glob();
void set_glob(TGlob* g);

}  // namespace tvx
