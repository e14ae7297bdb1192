#pragma once
// The main window: MDI frame of every drive window, menus, speed buttons and status bar, the
// idle pass that drives the whole program, the parametrisation modes and the drive-wide
// request flags. Its drive dialogue (connection, identification, drive actions and poll) is
// TDriveMachine; it takes part in the task list through a small companion form, task "testb"
// (a QMainWindow cannot be a tUpdateForm as well).
#include "app/mainhost.h"
#include "app/testbed_menutable.h"
#include "core/glob.h"
#include "core/software_information.h"
#include "platform/tickclock.h"
#include "ui/captions.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QMdiArea;
class QMenu;
class QFrame;
class QTimer;
class QToolButton;

namespace tvx {
class TCommLogWindow;
}

namespace tvx {

class TDriveMachine;
class TIdleLoop;
class TTestbed;

// The main window as a task of the task list; everything is forwarded to the window.
class TTestbedForm : public tUpdateForm {
    Q_OBJECT
public:
    explicit TTestbedForm(TTestbed& main);
    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

private:
    TTestbed& m_main;
};

class TTestbed : public QMainWindow, public TTestbedLink, public TGlobMainWindow, public TMainHost {
    Q_OBJECT
public:
    // Creates the global state from `factory` on the data folder `folder` (empty: the chosen
    // data folder) and, when the edition is configured, goes online, registers as task
    // "testb" and starts the idle pass. started() tells whether the global state exists.
    explicit TTestbed(TGlobFactory factory, const QString& folder = QString());
    ~TTestbed() override;

    bool started() const { return m_glob != nullptr; }
    TGlob& g() { return *m_glob; }
    TTestbedForm& form() { return *m_form; }
    QWidget* host_window() override { return this; }
    tUpdateForm& host_form() override;
    TDriveMachine& machine() { return *m_machine; }
    TIdleLoop& idle_loop() { return *m_idle; }
    QMdiArea* mdi_area() const override { return m_mdi; }

    // ---- idle pass
    // One pass: processor step, search countdown, pending firmware start, then either the
    // communication-error handling or one task-list tick.
    void idle_cycle() override;
    // The guarded pass as the event loop runs it; false when it did not run.
    bool app_idle();
    void start_idle();
    void stop_idle();

    // ---- drive dialogue (the companion's ser_Update and win_reset)
    std::uint8_t ser_Update();
    void win_reset() override;
    void set_strings() override;
    // Gives every visible item of each menu a letter of its own; hidden items take none.
    void resolve_accelerators();

    // ---- modes
    void set_kxe_mode(std::uint8_t mode) override;
    void force_online() override;
    void show_online_state() override;
    void online_button_picture(bool on) override;
    void offline_button_picture(bool on) override;
    bool online_picture_on() const { return m_online_picture; }
    bool offline_picture_on() const { return m_offline_picture; }
    bool reopen_comport(std::int32_t baud) override;
    void sp_suchClick();
    // Opens a parameter-set file offline (the file dialog asks when `path` is empty):
    // 1 opened, 0 cancelled, -1 not usable.
    int offline_open(const QString& path = QString());
    // Offline work on that parameter-set file (as the offline button, without the file dialog).
    void open_offline(const QString& path);
    // Saves the offline parameter set into its file (under a name the user gives when it has
    // none yet); false when not saved.
    bool offline_save();
    // Saves the offline parameter set under a name the user gives; false when not saved.
    bool offline_save_as();
    // The file of the current offline work; empty when none.
    const QString& offline_file() const { return m_offline_file; }
    // A transfer with the drive begins: the table no longer stands for that file.
    void forget_offline_file() override { m_offline_file.clear(); }
    // An offline file that lacked position sets is saved only when the user agrees.
    bool confirm_incomplete_save(const QString& file);

    // ---- menus, captions, panels
    void set_caption(bool with_mode);
    QString caption_base() const;
    void menues_visible() override;
    void set_menu_items_visible(bool visible);
    void set_speed_buttons_visible(bool visible);
    void arrange_speed_buttons();
    void arrange_zuba_buttons();
    void set_edition_menus() override;
    void set_expert_menu(bool on) override;
    void set_menubar_visible(bool visible) override;
    void set_error_panel(std::uint8_t kind, const QString& text) override;
    void show_error_window_entry(bool visible) override;
    // A long drive action runs: the status bar shows what (the caption of text `what`) and
    // how far it is (over `expected_ms`; 0: no end known) and the pointer shows it is busy,
    // until end_busy.
    void begin_busy(int what, Tick expected_ms) override;
    void end_busy() override;
    bool busy() const { return m_busy_what != 0; }
    QProgressBar* busy_bar() const { return m_pan_busy; }
    void show_language_checks();
    // Sets the check marks that follow the program's settings (language, mode, log window,
    // exit query, warnings).
    void show_ticks();
    void set_language(std::uint8_t language);
    void set_device_text(const QString& text) override;
    QString device_text() const;
    // The status bar's port and baud rate while a port is open, and the drive's name only
    // while the link to it works (or a file is open offline). Runs with the status line.
    void refresh_link_panels();
    QString port_panel_text() const;
    QString device_panel_text() const;
    QString error_panel_text() const;
    bool vrq_available() const;
    // The window set of the current layout (normal or operator), after each identification.
    void set_window_layout() override;
    void set_normal_layout();

    // ---- exit (exitquery.cpp)
    // Whether the window may close now: asks the exit question and starts the chosen save,
    // after which the program closes itself.
    bool FormCloseQuery();
    // The drive's "SAVE!" has ended: an exit that waits for it closes the program when the
    // drive confirmed it and is asked again otherwise.
    void drive_save_ended(bool confirmed) override;
    // No save waits to close the program; the next close asks again.
    void rearm_exit_query();
    bool closed() const { return m_closing; }
    // Closing: sends the stops the processor still owes the drive and waits for the drive's
    // answers (bounded); `final`: the program ends now, and stops left unconfirmed are said.
    bool send_owed_stops(bool final);
    // Reads back what the restores owed at the end wrote, writes the differences again and
    // names what the drive still does not hold (on standard error after a signal). True when
    // the drive holds all of it. Without `drive_answers` (the stops ran out of time) they are
    // named without a check.
    bool check_restores(bool drive_answers);
    // Called between the polls of that wait instead of waiting for the port (tests move their
    // clock); false gives up.
    std::function<bool()> stop_wait;
    // Ended from outside (SIGTERM, SIGHUP, SIGINT): no question is asked; the windows close,
    // what they set moving is stopped and what they owe is restored, then the program ends.
    void end_on_signal(int signal);
    // Closes the boxes, dialogs and menus open while the program ends on a signal.
    void sweep_for_end();
    bool ending_on_signal() const { return m_ending_on_signal; }
    // The process's exit code once the window has closed: 1 after a signal with a stop or a
    // restore the drive did not confirm.
    int exit_code() const { return m_exit_code; }

    // ---- the menu tree and speed buttons as data (testbed_menus.cpp)
    static std::span<const menutable::Item> menu_items();
    static std::span<const menutable::Button> speed_button_table();
    // What the rules of the items read, from the global state.
    menutable::State menu_state() const;
    // Runs the command of a menu item as its click does (the serial-only refusal included);
    // false when there is no item of that name.
    bool run_command(const QString& item_name);
    // Opens the stand-in of a window the menus know that no dialog folder provides; false for
    // a task the menus do not know.
    static bool open_stand_in(const QString& task);
    static QStringList stand_in_tasks();

    // ---- handlers that other parts call
    void men_D_firstClick();
    void men_d_passwordClick();
    void men_B_sollwerteClick();
    void men_B_rampenClick();
    void men_PG_reglerfreigabeClick();
    // The communication log window: shown or hidden with its place kept.
    void men_OK_show_RS232Click();
    bool log_window_shown() const { return m_log_shown; }
    TCommLogWindow* log_window() const;
    void men_exp_debug_what_ctrClick();
    // The object table as a workbook, into a file the user chooses.
    void export_object_table();
    // Whether a transfer is filling the object table from the drive (the user is told so).
    bool object_table_being_filled() const;
    void sp_hvt_resetClick();
    // The actual-value items' marks go to the global state and the actual-values window.
    void take_actual_value_checks();
    void set_actual_value_checks(bool on);
    void men_savepar_click() override;
    void men_DP_default_servoClick() override;
    void men_D_resetClick() override;
    void men_D_firmwareClick() override;
    void start_firmware_download() override;
    void men_D_exitClick() override;
    void men_OK_schnittstelleClick();
    void men_ok_baudrateClick();
    void men_D_transferClick();
    void men_DP_print_servoClick();
    void men_H_infoClick();
    void men_PR_stromregClick();
    void men_PR_drehzahlregClick();
    // The oscilloscope: its settings read on first use, then the settings window and the
    // oscilloscope window.
    void men_A_oszilloskopClick();
    void sp_onlineClick() { set_kxe_mode(TGlob::param_online); }
    void sp_offlineClick() override { set_kxe_mode(TGlob::param_offline); }
    void request_firmware_start() override { req_firmware_start = 1; }
    void request_restart_tasks() override { req_restart_tasks = 1; }
    void request_recalc_limits() override { req_recalc_limits = 1; }
    bool recalc_limits_pending() const override { return req_recalc_limits != 0; }
    void reopen_com() override;

    // Menu items and speed buttons by their component names (nullptr when not built).
    QAction* action(const QString& name) const override { return m_actions.value(name); }
    QMenu* menu(const QString& name) const { return m_menus.value(name); }
    QToolButton* speed_button(const QString& name) const;
    QWidget* speed_panel() const;
    QLabel* task_panel() const { return m_pan_task; }

    // The request flags and the stand-in firmware version are the host's (mainhost.h).

    // The drive's commissioning-state word as the identification read it.
    std::uint32_t commiss_word() const;

    // The error menu's entry and a click on the error panel: the error window reads afresh.
    void reset_error_window();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_window();
    void build_menus();
    void build_speed_buttons();
    void build_status_bar();
    // The letters of one menu (or the menu bar), and choosing them again whenever an item of
    // a menu is shown, hidden or captioned anew.
    void resolve_letters(QWidget* menu);
    void follow_menu_letters();
    void lay_out_window_set();
    void run_item(std::size_t index);
    void apply_item_rules(const menutable::State& s);
    void place_speed_buttons(const QStringList& names);
    void apply_geometry();
    void store_geometry();
    void install_device_files();
    // Leaving offline work: asks whether to save the offline parameter set first.
    void ask_save_offline();
    void switch_mode(std::uint8_t m, const QString& offline_file);
    void select_all_position_sets();

    // The menus' and speed buttons' language texts; items with a fixed caption are not in it.
    TCaptionTable m_captions;

    std::unique_ptr<TGlob> m_glob;
    std::unique_ptr<TTestbedForm> m_form;
    std::unique_ptr<TDriveMachine> m_machine;
    TIdleLoop* m_idle = nullptr;
    QMdiArea* m_mdi = nullptr;
    QFrame* m_speed_bar = nullptr;
    QLabel* m_pan_device = nullptr;
    QLabel* m_pan_err = nullptr;
    QLabel* m_pan_task = nullptr;
    QLabel* m_pan_port = nullptr;
    QString m_device_text;
    QProgressBar* m_pan_busy = nullptr;
    QTimer* m_busy_timer = nullptr;
    int m_busy_what = 0;
    Tick m_busy_start = 0;
    Tick m_busy_total = 0;
    // The action of each row of the menu table (a menu's own action for menus).
    std::vector<QAction*> m_item_actions;
    bool m_log_shown = false;
    QPointer<TCommLogWindow> m_log_window;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, QToolButton*> m_buttons;
    QStringList m_button_order;
    bool m_online_picture = false;
    bool m_offline_picture = false;
    bool m_closing = false;
    bool m_ending_on_signal = false;
    // A stop the drive did not confirm during the end.
    bool m_stop_unconfirmed = false;
    QStringList m_end_refused;  // stops said to be refused at the end
    int m_exit_code = 0;
    bool m_resolving_letters = false;
    // The idle pass runs in the event loop (not driven by hand, as in tests).
    bool m_idle_wanted = false;
    QString m_offline_file;
    // Position sets the offline file held when it was opened (all of them unless it was cut
    // short); saving a file that lacked some asks first.
    int m_offline_sets = 72;
};

// The one main window; nullptr when none exists.
TTestbed* testbed();

}  // namespace tvx
