#pragma once
// The oscilloscope settings model: what the drive's recorder is set up with (channels,
// samples, signals with their scale, offset, colour and free object, trigger, time base,
// delay) and the table of standard signals the user chooses from. It persists in
// "oszi20.ini" in the program folder; the global state creates the one instance at start-up,
// and the settings are read only when the oscilloscope is first opened.
//
// The settings dialog fills the model from the drive and writes the user's changes; the
// oscilloscope window configures its traces from it. The change flags are the only hand-over
// between the two windows.
#include "core/inifile.h"

#include <QString>

#include <array>
#include <cstdint>

namespace tvx {

class TPhys_Units_Neu;

// One standard signal of "oszi20.ini" (section "channel<k>").
struct TStd_channel_descriptor {
    QString KO_name;              // object the signal shows
    std::int32_t FuncNr = 0;      // value for osc_data<i>; 200 records the free object
    std::int32_t StrNr = 0;       // language text of the signal's name
    std::int32_t MaxIndex = 0;    // scale indexes: largest, smallest, current
    std::int32_t MinIndex = 0;
    std::int32_t CurIndex = 0;
    std::uint8_t unit = 0;        // unit code, taken from the object table
    bool is_signed = false;       // taken from the object table
    std::int32_t TrigDigital = 0; // nonzero: a bit signal without trigger level
    std::uint32_t TrigMask = 0;   // carried from the file to the file
    std::uint32_t TrigVal = 0;
    std::int32_t TrigLevel = 0;   // trigger level (drive value) when this signal triggers
    std::uint32_t border_u_min = 0;
    std::uint32_t border_u_max = 0;
    std::int32_t border_i_min = 0;
    std::int32_t border_i_max = 0;
    std::int32_t TrigLevelSmallChange = 0;  // 0: the level input's default steps
    std::int32_t TrigLevelLargeChange = 0;
    std::uint32_t KoMask = 0;     // mask for osc_KO_mask<i> in fixed-256 mode

    bool operator==(const TStd_channel_descriptor&) const = default;
};

class TOszFile {
public:
    static constexpr int C_MAX_OSZI_CHAN = 4;   // scope channels
    static constexpr int C_MAX_CHAN = 35;       // standard signals
    static constexpr std::uint32_t C_ANZ_SAMPLES = 32000;
    static constexpr int func_free_object = 200;  // FuncNr that records the free object
    static constexpr int screen_divisions = 10;
    static constexpr int scale_index_min = -27;
    static constexpr int scale_index_max = 27;
    static constexpr int timescale_count = 14;

    // The general group; the Cancel backup copies it whole.
    struct General {
        std::uint32_t max_channel = 3;   // highest scope-channel index 0..3
        std::uint32_t anz_samples = 256;
        bool normal_mode = false;        // two channels, trigger always CH3
        bool fixed256 = false;           // 256 samples, signals chosen by object and mask
        bool ctrl_ready = false;         // the settings dialog has read the drive
        std::uint32_t max_stdchan = 1;   // highest standard-descriptor index 0..34
        std::int32_t free_channel_nr = 0;
        bool option_hlf = true;
        bool config_changed = false;
        std::uint32_t trig_channel = 0;
        std::int32_t trig_edge = 1;      // 1 rising, anything else falling
        std::int32_t trig_mode = 1;      // 0 Auto, 1 Normal, 2 Single
        std::int32_t run_mode = 0;       // carried from the file to the file
        std::int32_t delay_samples = 0;
        double delay_ms = 0.0;
        std::int32_t delay_perc = 0;     // of the screen width
        std::int32_t delay_min = 0;      // limits of osc_delay
        std::int32_t delay_max = 0;
        std::uint32_t max_trig_delay = 5;  // screen widths
        std::uint32_t trig_mask = 0;
        bool trigger_changed = false;
        std::uint32_t timescale = 0;
        std::uint32_t sample_time = 100;   // osc_sample_time (drive time units)
        std::uint32_t timebase = 0;        // divider written to osc_timebase
        bool timebase_changed = false;
        std::int32_t requested_page = 0;
        bool page_request = false;

        bool operator==(const General&) const = default;
    };

    // One scope channel.
    struct Channel {
        std::uint32_t stdsel = 0;   // descriptor index; 0 no signal
        double offset = 1.0;        // divisions, -32..32
        std::int32_t scale_index = 0;
        std::int32_t color = 0;     // Windows colour value 0x00BBGGRR
        std::int32_t free_ko = 0;   // address of the free object
        std::uint32_t free_komask = 0;
        std::uint8_t free_kounit = 23;
        std::int32_t free_kosigned = 0;
        bool changed = false;

        bool operator==(const Channel&) const = default;
    };

    // `folder`: the program folder with a trailing "/". Names the settings file there without
    // reading it.
    explicit TOszFile(const QString& folder);

    const QString& file_name() const { return m_file_name; }
    IniFile& ini() { return m_ini; }
    // Set at creation; cleared by read_from_file.
    bool not_read() const { return m_not_read; }

    // ---- file and backup
    void read_from_file();
    // Stores the model's keys in "oszi20.ini". The file is read again first, so that keys
    // this model does not own (the oscilloscope window's, unknown ones) stay as they are;
    // false, after a message, when the file cannot be written.
    bool write_to_file();
    void save_backup();
    // Back to the state of save_backup; the settings-ready flag and the page request are
    // transient hand-overs between the windows and keep their current values.
    void restore_backup();

    // ---- change flags
    bool config_changed() const { return m_gen.config_changed; }
    void clear_config_changed() { m_gen.config_changed = false; }
    bool timebase_changed() const { return m_gen.timebase_changed; }
    void clear_timebase_changed() { m_gen.timebase_changed = false; }
    bool trigger_changed() const { return m_gen.trigger_changed; }
    void clear_trigger_changed() { m_gen.trigger_changed = false; }
    void set_trigger_changed() { m_gen.trigger_changed = true; }
    bool chan_changed(int ch) const;
    void clear_chan_changed(int ch);
    bool page_requested() const { return m_gen.page_request; }
    void clear_page_request() { m_gen.page_request = false; }
    void request_page(std::int32_t page);
    std::int32_t get_requested_page() const { return m_gen.requested_page; }

    // ---- general group
    std::uint32_t get_max_channel() const { return m_gen.max_channel; }
    void set_max_channel(std::uint32_t index);
    std::uint32_t get_anz_samples() const { return m_gen.anz_samples; }
    void set_anz_samples(std::uint32_t count);
    bool get_normal_mode() const { return m_gen.normal_mode; }
    void set_normal_mode(bool on);
    bool get_fixed256() const { return m_gen.fixed256; }
    void set_fixed256(bool on);
    bool get_ctrl_ready() const { return m_gen.ctrl_ready; }
    void set_ctrl_ready(bool on) { m_gen.ctrl_ready = on; }
    std::uint32_t get_max_stdchan() const { return m_gen.max_stdchan; }
    std::int32_t get_free_channel_nr() const { return m_gen.free_channel_nr; }
    bool get_option_hlf() const { return m_gen.option_hlf; }

    // ---- trigger
    std::uint32_t get_trig_channel() const;
    void set_trig_channel(std::uint32_t index);
    bool get_trig_rising() const { return m_gen.trig_edge == 1; }
    void set_trig_rising(bool rising);
    std::int32_t get_trig_mode() const { return m_gen.trig_mode; }
    void set_trig_mode(std::int32_t mode);
    std::uint32_t get_trig_mask() const { return m_gen.trig_mask; }
    void set_trig_mask(std::uint32_t mask);
    std::int32_t get_stdchan_triglevel(int d) const;
    void set_stdchan_triglevel(int d, std::int32_t level);
    void get_stdchan_border_u(int d, std::uint32_t& lower, std::uint32_t& upper) const;
    void get_stdchan_border_i(int d, std::int32_t& lower, std::int32_t& upper) const;
    // The trigger channel's level in display units.
    double get_trig_level() const;
    void set_trig_level(double value);
    // Lower and upper level in display units; false for a digital signal (range 0..1).
    bool get_trig_level_limits(double& lower, double& upper) const;
    // Small and large step (drive values); true when both are nonzero.
    bool get_trig_level_steps(std::int32_t& small_step, std::int32_t& large_step) const;
    QString get_trig_level_unit() const;
    double get_trig_factor() const;
    QString get_trig_text() const;

    // ---- time base and delay
    std::uint32_t get_timescale() const { return m_gen.timescale; }
    void set_timescale(std::uint32_t index);
    std::uint32_t get_sample_time() const { return m_gen.sample_time; }
    void set_sample_time(std::uint32_t value) { m_gen.sample_time = value; }
    std::int32_t get_delay() const { return m_gen.delay_samples; }
    void set_delay(std::int32_t samples);
    void set_delay_limits(std::int32_t lower, std::int32_t upper);
    std::int32_t get_delay_min() const { return m_gen.delay_min; }
    std::int32_t get_delay_max() const { return m_gen.delay_max; }
    std::uint32_t get_max_trig_delay() const { return m_gen.max_trig_delay; }
    // The fields the settings dialog keeps directly.
    std::uint32_t get_timebase_divider() const { return m_gen.timebase; }
    void set_timebase_divider(std::uint32_t value) { m_gen.timebase = value; }
    double get_delay_ms_field() const { return m_gen.delay_ms; }
    void set_delay_ms_field(double ms) { m_gen.delay_ms = ms; }
    std::int32_t get_delay_perc() const { return m_gen.delay_perc; }
    void set_delay_perc(std::int32_t perc) { m_gen.delay_perc = perc; }
    std::int32_t get_run_mode() const { return m_gen.run_mode; }
    // Milliseconds between two recorded samples.
    double get_sample_period() const;
    double get_delay_ms() const;
    // Seconds of a whole record.
    double get_record_time() const;

    // Time-base table of the model's time-scale index.
    double time_per_div() const;
    std::int32_t get_timebase_number() const;
    QString get_time_unit_text() const;
    QString get_timebase_text() const;
    // Value for osc_timebase at a time per division (ms).
    std::uint32_t calc_timebase(double ms_per_div) const;
    std::uint32_t get_timebase_value() const;
    // Value for rs232_osc_screen_time.
    std::uint32_t calc_screen_time() const;
    // Moves a screen time onto the grid of 10 ms .. 100 s per screen.
    void snap_screen_time(std::uint32_t& value, bool& changed) const;
    // The delay percentage of the delay in ms against the current time per division.
    std::int32_t calc_delay_perc(double delay_ms) const;

    // ---- scope channels
    std::uint32_t get_chan_stdsel(int ch) const;
    void set_chan_stdsel(int ch, std::uint32_t d);
    void set_chan_by_function(int ch, std::int32_t value, std::uint32_t mask);
    double get_chan_offset(int ch) const;
    void set_chan_offset(int ch, double offset);
    std::int32_t get_chan_color(int ch) const;
    void set_chan_color(int ch, std::int32_t color);
    std::int32_t get_chan_scaleindex(int ch) const;
    double get_chan_scale(int ch) const;
    void set_chan_scale(int ch, double value);
    void take_stdchan_scale(int ch);
    std::int32_t get_free_ko(int ch) const;
    void set_free_ko(int ch, std::int32_t number);
    std::uint32_t get_free_komask(int ch) const;
    void set_free_komask(int ch, std::uint32_t mask);
    std::uint8_t get_free_kounit(int ch) const;
    void set_free_kounit(int ch, std::uint8_t unit);
    bool get_free_kosigned(int ch) const;
    void set_free_kosigned(int ch, bool on);
    // Whether the channel records the free object instead of a standard signal.
    bool chan_shows_free_object(int ch) const;
    std::int32_t get_chan_funcnr(int ch) const;
    std::uint32_t get_chan_komask(int ch) const;
    std::uint8_t get_chan_unit(int ch) const;
    bool get_chan_signed(int ch) const;
    bool get_chan_digital(int ch) const;
    std::int32_t get_chan_maxindex(int ch) const;
    std::int32_t get_chan_minindex(int ch) const;
    QString get_chan_name(int ch) const;
    QString get_scale_text(int ch) const;

    // ---- descriptors
    std::int32_t get_stdchan_strnr(int d) const;
    void set_stdchan_aktindex(int d, std::int32_t index);
    double get_stdchan_aktscale(int d) const;
    void set_stdchan_aktscale(int d, double value);
    const TStd_channel_descriptor& descriptor(int d) const;

    // ---- tables
    static double calc_index_to_scale(std::int32_t index);
    static double time_per_div_of(std::uint32_t timescale);
    static std::uint8_t unit_from_name(const QString& name);
    static QString unit_name(std::uint8_t code);
    // The form of a unit code in "oszi20.ini": its name, the empty text for 24, and the
    // decimal number for any other code without a name, so every code reads back as itself.
    static QString unit_file_text(std::uint8_t code);
    static std::uint8_t unit_from_file_text(const QString& text);
    static QString get_unit_text(std::uint8_t code);
    static QString get_unit_description(std::uint8_t code);

    // Whole groups, for the tests of the file and the backup.
    const General& general() const { return m_gen; }
    const Channel& channel(int ch) const;

private:
    static bool valid_ch(int ch) { return ch >= 0 && ch < C_MAX_OSZI_CHAN; }
    static bool valid_d(int d) { return d >= 0 && d < C_MAX_CHAN; }
    Channel* chan(int ch);
    const TStd_channel_descriptor& chan_desc(int ch) const;
    void read_descriptor(int k);
    void read_scope_channel(int ch);
    int scope_channels_in_file() const;

    QString m_file_name;
    IniFile m_ini;
    General m_gen;
    std::array<Channel, C_MAX_OSZI_CHAN> m_chan{};
    std::array<TStd_channel_descriptor, C_MAX_CHAN> m_desc{};
    struct Backup {
        General gen;
        std::array<Channel, C_MAX_OSZI_CHAN> chan{};
        std::array<TStd_channel_descriptor, C_MAX_CHAN> desc{};
    } m_backup;
    bool m_not_read = true;
};

// True and the scale index when the value is a 1-2-5 step (a value near one is accepted).
bool scale_to_index(double value, std::int32_t& index);

// The units service the model converts with: the global state's, or a default one.
const TPhys_Units_Neu& osz_units();

}  // namespace tvx
