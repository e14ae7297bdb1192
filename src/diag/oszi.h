#pragma once
// The oscilloscope window (task "oszi"): drives the drive's signal recorder. It starts and
// stops recording, forces a trigger on request or after a time-out in Auto mode, polls the
// recorder's state, fetches a complete record block by block ("ROD"), fills the traces of its
// screen and re-arms the recorder by the trigger mode. Beside the screen a read-only tree
// shows the settings; what is recorded is chosen in the settings window (task "oszi_ctrl")
// and read here from the settings model, whose change flags tell what to take over.
//
// The record leaves the window as a print (a printer or a PDF file), a spreadsheet (.xlsx)
// or a picture (PNG) of the screen with the tree.
//
// The recorder's passes are drive sequences, one chosen per idle tick; the blocks go back to
// back within a turn of the processor. The stop as the window closes is read back and named
// where the drive keeps the recorder running.
#include "comm/drivesequence.h"
#include "comm/oszcluster.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QImage;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvx {

class TCommProc;
class TOszFile;
class TUpdateCheckbox;
class tLED_QZR;
class tosz_screen;

class Toszi_dlg : public tUpdateForm {
    Q_OBJECT
public:
    static constexpr int channels = 4;
    static constexpr int blocks_per_channel = 256;
    static constexpr int samples_per_block = 16;
    static constexpr std::int64_t start_wait_ms = 3000;
    static constexpr std::int64_t auto_force_ms = 5000;
    // How long an upload keeps the processor before the other windows get a turn.
    static constexpr std::int64_t upload_turn_ms = 250;

    // The recorder states the label shows.
    enum OsziState : std::uint8_t { st_inactive = 0, st_wait_trigger = 1, st_trigger_found = 2, st_pretrigger = 3,
                                    st_data_read = 4, st_start = 5, st_unknown = 6 };

    explicit Toszi_dlg(QWidget* parent = nullptr);
    ~Toszi_dlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void tci_display();
    void fill_traces();
    void copy_chan_settings();
    void apply_config();
    void update_oszi_stat();
    void display_oszi_stat(std::uint8_t state);
    std::uint8_t shown_state() const { return m_shown_state; }
    void show_run_led();
    // The control word of RUN / STOP and the force bit; with `only_led` it just sets the lamp
    // and clears the change mark of RUN / STOP.
    void calc_osc_control(int only_led = 0);
    std::uint32_t control_word() const { return m_control; }
    void show_cursor_source();
    void redisplay();

    // ---- settings tree and layout
    void build_tree();
    void set_tree_node_text(int root);
    void draw_tree_image(int root);
    void fill_tree_node(int root);
    void make_tree_images(int highest_root);
    int selected_root_node();

    // ---- print, export and picture
    // The screen with its text strip and the tree beside it, as one picture.
    QImage make_picture();
    // Prints on a printer that is set up already; false when the printer cannot start.
    bool print_on(QPrinter& printer, const QImage& picture);
    void print_screen();
    // Writes the settings and every sample to a new workbook at `path`; false after a message.
    bool export_to(const QString& path);
    void export_excel();
    void save_bitmap();

    // ---- handlers
    void but_cancelClick();
    void but_sim_triggeredClick();
    void but_settingsClick();
    // Opens the settings window (beside the scope when it opens now).
    void open_settings();
    void Cb_vis_changed();
    void cb_thickClick(bool thick);
    void but_cur_chgClick();
    void but_zoom_outClick();
    void but_zoominClick() {}
    void tb_horizontalChange(int position);
    void TreeViewDblClick();
    void sp_maximizeClick();
    void sp_minimizeClick();
    void sp_printClick() { print_screen(); }
    void sp_excelClick() { export_excel(); }
    void but_saveClick() { save_bitmap(); }

    // ---- state, for the window's users and tests
    tosz_screen* screen() const { return m_screen; }
    bool hold() const { return m_hold; }
    bool force_request() const { return m_force_request; }
    std::uint32_t status_copy() const { return m_status; }
    std::int64_t auto_deadline() const { return m_auto_deadline; }
    // An upload is under way: the channel being fetched (-1 none) and its blocks so far.
    bool uploading() const { return m_upload_channel >= 0; }
    int upload_channel() const { return m_upload_channel; }
    int blocks_received() const { return m_blocks_total; }
    int blocks_expected() const { return m_blocks_expected; }
    const TOszCluster& block(int channel, int number) const;
    std::int32_t copied_funcnr(int ch) const { return m_copy[static_cast<std::size_t>(ch)].funcnr; }

    // ---- controls (names of the window's form)
    tosz_screen* m_screen = nullptr;
    QTreeWidget* TreeView = nullptr;
    TUpdateCheckbox* ucb_start = nullptr;
    tLED_QZR* led_start_stop = nullptr;
    QPushButton* but_force = nullptr;
    QLabel* lab_trigstat = nullptr;
    QProgressBar* pb_upload = nullptr;
    QPushButton* but_settings = nullptr;
    QToolButton* sp_print = nullptr;
    QToolButton* sp_excel = nullptr;
    QToolButton* but_save = nullptr;
    QToolButton* sp_maximize = nullptr;
    QToolButton* sp_minimize = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* but_cancel = nullptr;
    std::array<QCheckBox*, channels> cb_chan{};
    QPushButton* but_cur_chg = nullptr;
    QLabel* lab_cursor_src = nullptr;
    QLabel* lab_c1_t = nullptr;
    QToolButton* but_zoomin = nullptr;
    QToolButton* but_zoomout = nullptr;
    QSlider* tb_horizontal = nullptr;
    QToolButton* but_thick = nullptr;
    QToolButton* but_thin = nullptr;

private:
    struct ChanCopy {
        std::int32_t funcnr = 0;
        bool digital = false;
        bool is_signed = false;
    };

    void FormCreate();
    void FormDestroy();
    TOszFile* model() const;
    TCommProc* proc() const;
    bool active(int ch) const { return m_copy[static_cast<std::size_t>(ch)].funcnr != 0; }
    int highest_channel() const;
    // Whether the screen can show what the recorder is set up for; says why not.
    bool within_limits();
    // What the window does with the drive, as the step display shows it.
    enum : std::int32_t { pass_idle = 0, pass_first_read = 1, pass_close = 10, pass_control = 20, pass_status = 22,
                          pass_upload = 30 };

    // Waits for the settings window, takes its recorder and, when it changed, reads the state.
    void build_first_read();
    // Chooses the next pass: close, first reading again, the control word, an upload or the
    // state; or nothing in this tick.
    void idle_step();
    void build_upload();
    // The control word written, then the state read.
    void add_control_write();
    void add_status_read();
    // Blocks per channel of the record the model describes.
    int record_blocks() const;
    bool holding() const;
    void check_chan_changes();
    void set_force_deadline();
    bool data_ready() const;
    // A read of the recorder's state word into m_status.
    TDriveSequence& read_status(TDriveSequence& seq);
    int first_active_channel();
    int next_active_channel();
    void after_upload();
    void set_buttons_enabled(bool on);
    void show_progress();
    QTreeWidgetItem* root_item(int root) const;
    void close_window_request();

    TCaptionTable m_captions;
    std::vector<TOszCluster> m_blocks;
    std::array<ChanCopy, channels> m_copy{};
    double m_delay_ms = 0.0;
    int m_upload_channel = -1;
    int m_block = 0;
    int m_blocks_total = 0;
    int m_blocks_expected = 0;
    std::uint32_t m_status = 0;
    // The recorder's state word: a read that brought no value (refused, unanswered, in doubt)
    // leaves the state label and the RUN lamp unknown, and no upload or forced trigger follows
    // from the last word, until a read in step.
    TLiveReads m_live;
    bool status_known() const;
    std::uint32_t m_control = 0;
    std::uint8_t m_shown_state = st_unknown;
    bool m_hold = true;
    bool m_force_request = false;
    bool m_force_bit = false;
    std::int64_t m_auto_deadline = 0;
    std::int64_t m_start_deadline = 0;
    std::int64_t m_turn_start = 0;
    QRect m_design;
    bool m_design_taken = false;
    TDriveSequence m_seq;
    // The recorder's control word as the window closes, checked.
    TRestoreCheck m_close_check;
    bool m_status_wanted = false;  // the first reading reads the state too
    bool m_close_now = false;      // the recorder has its last word: the window closes
};

// Opens the window (task "oszi"), or brings the open one to the front; a serial connection
// only.
bool menu_oszi();

}  // namespace tvx
