#pragma once
// The oscilloscope's settings window (task "oszi_ctrl"): per scope channel the recorded
// signal (a standard signal or a free object chosen by number), its scale, offset and colour;
// the time base and trigger delay; the trigger source, edge, mode and level.
//
// Opening, it reads the recorder's set-up from the drive into the settings model and sends
// what the settings file keeps (time base, delay, trigger level). Afterwards each change is
// written at once, one group per tick, and read back; Cancel after changes writes the opening
// state back. The settings file is written when the window goes. The drive dialogue is the
// setup-window engine's: each input is a value of its table, with the steps of its write and
// of its read-back.
#include "ui/setupform.h"

#include <cstdint>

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

class TOszi_ctrl_dlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TOszi_ctrl_dlg(QWidget* parent = nullptr);
    ~TOszi_ctrl_dlg() override;

    // The values: one per input, in the order in which pending changes are written. An input
    // of the trigger page that shows a setting of the current channel shares that setting's
    // read-back, so the read-backs run in the order signal, scale, offset, colour, object
    // number, signedness, unit, mask, time base, delay, trigger, level, trigger mask.
    enum : int {
        v_stdsel, v_scale, v_offset, v_colour, v_chan_ko, v_chan_signed, v_chan_unit, v_chan_mask,
        v_timebase, v_delay, v_trigger, v_trig_stdsel, v_level, v_trig_mask, v_edge, v_mode,
        v_trig_ko, v_trig_signed, v_trig_unit, v_trig_ko_mask, v_count
    };

    std::uint8_t ser_Update() override;
    // What every opening sets from the scope file (screen time onto the grid, time base, delay,
    // trigger level): the window's working state.
    bool working_state(const QString& object) const override;

    // With `show` the working values go to the controls, else the controls into them.
    void calc_values(bool show);
    void set_delay_limits();
    // The delay input in samples, kept in the model with its ms and percentage.
    std::int32_t calc_delay();
    // Registered in the task list: only then does the window save the settings file.
    void set_registered(bool on) { m_registered = on; }

    // ---- handlers
    void TabControlChange() { m_tab_change = true; }
    void pan_colorClick();
    void but_chan_offsetClick();
    void but_chan_resetClick();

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
        std::uint32_t komask = 0;   // osc_KO_mask<i> in fixed-256 mode
        std::int32_t funcnr = 0;
        double scale = 1.0;
        double offset = 0.0;
        std::int32_t color = 0;
        std::uint32_t free_ko = 0;
        bool free_signed = false;
        std::uint8_t free_unit = 23;
        std::uint32_t free_mask = 0;
        std::uint32_t timescale = 0;
        std::uint32_t sample_time = 0;
        std::uint32_t timebase = 0;
        std::int32_t delay = 0;
        std::uint32_t screen_time = 0;
        std::uint32_t trig_config = 0;
        std::uint32_t trig_channel = 0;
        bool rising = true;
        std::int32_t trig_mode = 0;
        std::int32_t trig_level = 0;
        std::uint32_t trig_mask = 0;
        // The pending read-backs (kept by the engine, filled in by work()).
        bool rb_stdsel = false, rb_scale = false, rb_offset = false, rb_color = false, rb_free_ko = false,
             rb_signed = false, rb_unit = false, rb_mask = false, rb_timebase = false, rb_delay = false,
             rb_trigger = false, rb_level = false, rb_trig_mask = false;
    };
    Work work() const;
    // A control differs from what was last written.
    bool changes_pending() const { return any_changed(m_inputs); }
    // The unit codes of the unit lists, by entry.
    static std::uint8_t unit_of_entry(int entry);
    static int entry_of_unit(std::uint8_t code);

protected:
    void take_inputs() override { calc_values(false); }
    void show_values() override;
    void set_units() override;
    void first_read_done() override;
    void add_first_reads(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void add_reread_steps(int value, TDriveSequence& seq) override;
    void reread_finished(int value) override;
    void cancel_now() override;
    void add_before_restore(TDriveSequence& seq) override;
    bool add_own_action(TDriveSequence& seq) override;

private:
    // A signal change whose trigger level the drive refused: the signal it replaced, to write
    // back (channel, selection, function number, mask).
    struct SignalBefore {
        int ch = -1;
        std::uint32_t stdsel = 0;
        std::int32_t funcnr = 0;
        std::uint32_t mask = 0;
    };
    SignalBefore m_signal_before;
    bool m_signal_undo = false;
    void FormCreate();
    TOszFile* model() const;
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
    void enable_pages(bool on);
    void remember_ko_values();

    // ---- steps of the writes
    void add_signal_writes(TDriveSequence& seq, int ch, bool level_of_trigger_channel);
    void add_free_object_follow(TDriveSequence& seq, int ch);
    void add_delay_group(TDriveSequence& seq);
    void add_trigger_level_write(TDriveSequence& seq);
    void add_trigger_word_write(TDriveSequence& seq);
    void add_mask_write(TDriveSequence& seq, int ch);
    void add_object_search(TDriveSequence& seq);
    bool next_object_number();
    void take_trigger_word(std::uint32_t word);
    void trigger_from_model();
    std::uint32_t trigger_word() const;
    std::int32_t trigger_channel_level() const;

    TDriveInputs m_inputs;
    Work w;
    Work m_copy;
    double m_prev_chan_ko = 0.0;
    double m_prev_trig_ko = 0.0;
    bool m_tab_change = false;
    bool m_exists = false;  // the drive's answer to the object check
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
