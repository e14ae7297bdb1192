#pragma once
// The oscilloscope's settings window (task "oszi_ctrl"): per scope channel the recorded
// signal (a standard signal or a free object chosen by number), its scale, offset and colour;
// the time base and trigger delay; the trigger source, edge, mode and level.
//
// Opening, it reads the recorder's set-up from the drive into the settings model and sends
// what the settings file keeps (time base, delay, trigger level). Afterwards each change is
// written at once, one group per tick, and read back; Cancel after changes writes the opening
// state back. The settings file is written when the window goes.
#include "comm/drivesequence.h"
#include "ui/captions.h"
#include "ui/driveinput.h"
#include "ui/updateform.h"

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QTabBar;
class QGroupBox;
class QWidget;

namespace tvx {

class TInbox;
class TOszFile;
class TUpdateCheckbox;
class TUpdateCombobox;
class TUpdateRadioGroup;
class TUpdateScrollbar;
class TUpdateSpeedButton;

class TOszi_ctrl_dlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TOszi_ctrl_dlg(QWidget* parent = nullptr);
    ~TOszi_ctrl_dlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    // With `show` the working values go to the controls, else the controls into them.
    void calc_values(bool show);
    void set_delay_limits();
    // The delay input in samples, kept in the model with its ms and percentage.
    std::int32_t calc_delay();
    // Registered in the task list: only then does the window save the settings file.
    void set_registered(bool on) { m_registered = on; }

    // ---- handlers
    void TabControlChange();
    void pan_colorClick();
    void but_chan_offsetClick();
    void but_chan_resetClick();
    void but_chan_KO_minusClick();
    void but_chan_KO_plusClick();
    void but_trig_KO_minusClick();
    void but_trig_KO_plusClick();
    void okbtnClick();
    void CancelBtnClick();

    // ---- controls (names of the window's form)
    QTabBar* TabControl = nullptr;
    QWidget* pan_channel = nullptr;
    QWidget* pan_timebase = nullptr;
    QWidget* pan_trigger = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    QGroupBox* gb_channel = nullptr;
    TUpdateCombobox* ucb_chan_stdsel = nullptr;
    QLabel* lab_chan_scale = nullptr;
    TUpdateScrollbar* usc_chan_scale = nullptr;
    QLabel* pan_chan_scale = nullptr;
    QLabel* lab_chan_offset = nullptr;
    TInbox* in_chan_offset = nullptr;
    QPushButton* but_chan_offset = nullptr;
    QPushButton* but_chan_reset = nullptr;
    QPushButton* pan_color = nullptr;
    QGroupBox* gb_free_KO = nullptr;
    QLabel* lab_chan_KO = nullptr;
    TInbox* in_chan_ko = nullptr;
    QPushButton* but_chan_KO_minus = nullptr;
    QPushButton* but_chan_KO_plus = nullptr;
    QLabel* lab_chan_KO_signed = nullptr;
    TUpdateCheckbox* ucb_chan_KO_signed = nullptr;
    QLabel* lab_chan_KO_punit = nullptr;
    TUpdateCombobox* ucb_chan_KO_punit = nullptr;
    QLabel* lab_chan_KO_mask = nullptr;
    TInbox* in_chan_KO_mask = nullptr;

    QGroupBox* gb_timebase = nullptr;
    QLabel* lab_time_base = nullptr;
    TUpdateScrollbar* usc_time_base = nullptr;
    QLabel* pan_time_base = nullptr;
    QLabel* lab_time_delay = nullptr;
    TInbox* in_time_delay = nullptr;

    QGroupBox* gb_trigger = nullptr;
    TUpdateCombobox* ucb_trig_channel = nullptr;
    TUpdateCombobox* ucb_trig_stdsel = nullptr;
    TUpdateSpeedButton* sp_trig_rising = nullptr;
    TUpdateSpeedButton* sp_trig_falling = nullptr;
    QLabel* lab_trig_level = nullptr;
    TInbox* in_trig_level = nullptr;
    QLabel* lab_trig_mask = nullptr;
    TInbox* in_trig_mask = nullptr;
    TUpdateRadioGroup* rg_trig_mode = nullptr;
    QGroupBox* gb_trig_free_KO = nullptr;
    QLabel* lab_trig_KO = nullptr;
    TInbox* in_trig_KO = nullptr;
    QPushButton* but_trig_KO_minus = nullptr;
    QPushButton* but_trig_KO_plus = nullptr;
    QLabel* lab_trig_KO_signed = nullptr;
    TUpdateCheckbox* ucb_trig_KO_signed = nullptr;
    QLabel* lab_trig_KO_punit = nullptr;
    TUpdateCombobox* ucb_trig_KO_punit = nullptr;
    QLabel* lab_trig_KO_mask = nullptr;
    TInbox* in_trig_KO_mask = nullptr;

    // The values exchanged with the drive and the model; Cancel brings back the copy taken
    // at the end of the first reading.
    struct Work {
        std::uint32_t osc_status = 0;
        std::uint32_t osc_control = 0;
        std::uint32_t samples = 0;
        bool normal = false;
        std::uint32_t channel = 0;  // the channel the channel page shows
        std::uint32_t stdsel = 0;
        bool rb_stdsel = false;
        std::uint32_t komask = 0;   // osc_KO_mask<i> in fixed-256 mode
        std::int32_t funcnr = 0;
        double scale = 1.0;
        bool rb_scale = false;
        double offset = 0.0;
        bool rb_offset = false;
        std::int32_t color = 0;
        bool rb_color = false;
        std::uint32_t free_ko = 0;
        bool rb_free_ko = false;
        bool free_signed = false;
        bool rb_signed = false;
        std::uint8_t free_unit = 23;
        bool rb_unit = false;
        std::uint32_t free_mask = 0;
        bool rb_mask = false;
        std::uint32_t timescale = 0;
        bool rb_timebase = false;
        std::uint32_t sample_time = 0;
        std::uint32_t timebase = 0;
        std::int32_t delay = 0;
        bool rb_delay = false;
        std::uint32_t screen_time = 0;
        std::uint32_t trig_config = 0;
        bool rb_trigger = false;
        std::uint32_t trig_channel = 0;
        bool rising = true;
        std::int32_t trig_mode = 0;
        std::int32_t trig_level = 0;
        bool rb_level = false;
        std::uint32_t trig_mask = 0;
        bool rb_trig_mask = false;
    };
    const Work& work() const { return w; }
    // A drive sequence (a first reading, a change, a read-back, the restore) is under way.
    bool busy() const { return !m_seq.empty(); }
    // A control differs from what was last written.
    bool changes_pending() const { return m_color_changed || any_changed(m_inputs); }
    // The unit codes of the unit lists, by entry.
    static std::uint8_t unit_of_entry(int entry);
    static int entry_of_unit(std::uint8_t code);

private:
    void FormCreate();
    TOszFile* model() const;
    TCommProc* proc() const;
    int trigger_page() const;
    int timebase_page() const;
    void show_page(int page);
    void load_channel();
    void build_lists();
    void build_tabs();
    void fill_trig_channel_list();
    void setup_ranges();
    void set_display_factors();
    void show_level_input();
    void enable_inputs(bool on);
    void clear_change_marks();
    // calc_values(true) for a read-back: controls changed meanwhile keep their entries.
    void show_keeping_entries();
    void set_panel_colour(std::int32_t colour);
    void clear_read_backs();
    void remember_ko_values();
    static bool list_closed(TUpdateCombobox* list);

    // ---- sequences
    void build_first_reading();
    void complete_first_reading();
    void build_restore();
    bool start_change();
    bool start_read_back();
    void begin_group();
    void add_signal_writes(int ch, bool trigger_of_channel);
    void add_free_object_follow(int ch);
    void add_timescale_change();
    void add_delay_write();
    void add_trigger_level_write();
    void add_ko_check(bool from_test);
    void add_ko_write();
    void add_exists_test(const std::shared_ptr<std::uint32_t>& result);
    void add_read(const QString& object, bool is_signed, TDriveSequence::ValueSink sink);
    void add_write(const QString& object, bool is_signed, TDriveSequence::ValueSource value);
    std::uint32_t trigger_word() const;
    std::int32_t trigger_channel_level() const;

    TCaptionTable m_captions;
    TDriveInputs m_inputs;
    Work w;
    Work m_copy;
    TDriveSequence m_seq;
    bool m_closing = false;  // the running sequence ends the window
    double m_prev_chan_ko = 0.0;
    double m_prev_trig_ko = 0.0;
    bool m_ok = false;
    bool m_page_flag = false;
    bool m_tab_change = false;
    bool m_color_changed = false;
    std::uint32_t m_ko_min = 0;
    std::uint32_t m_ko_max = 0;
    bool m_registered = false;
    bool m_lists_ready = false;  // the first reading is complete: lists, tabs and ranges exist
    bool m_building = false;     // the program fills controls; their signals are not the user's
};

// Opens the window (task "oszi_ctrl"), or brings the open one to the front; a serial
// connection only.
bool menu_oszi_ctrl();

}  // namespace tvx
