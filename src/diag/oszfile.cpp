/*
 * Holds the oscilloscope setup in memory and moves it to and from oszi20.ini. Three groups of
 * state work together: general settings in m_gen, one record per scope channel in m_chan, and a
 * table of signal descriptors in m_desc, which a scope channel points into through its stdsel
 * index. Most getters follow that link from channel to descriptor, except that a channel showing
 * the free object takes unit and sign from its own free_ fields. Setters bring some values into
 * range and raise change flags for a consumer to pick up. Nothing is loaded until read_from_file
 * runs, and edits reach the disk only through write_to_file.
 */
#include "diag/oszfile.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

const QString k_main = QStringLiteral("Main");
const QString k_channel = QStringLiteral("Channel");

// Descriptor sections count from 0 ("channel0"), while the per-channel keys in "Main" built by
// chan_key count from 1 ("stdsel_channel1"). Mixing up the two bases would shift every setting by
// one.
QString desc_section(int k) { return QStringLiteral("channel%1").arg(k); }
QString chan_key(const char* stem, int n) { return QString::fromLatin1(stem) + QString::number(n); }

// Saturates instead of wrapping, so an oversized number in the file keeps its sign: 3000000000
// becomes 2147483647, not a negative value.
std::int32_t clamp_i32(qint64 v)
{
    return static_cast<std::int32_t>(std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

// Unsigned fields take the low 32 bits of what the file holds, as the drive's words do.
std::uint32_t low_u32(qint64 v) { return static_cast<std::uint32_t>(static_cast<quint64>(v)); }

// "%x" values: hexadecimal digits without prefix, either letter case.
bool parse_hex_text(const QString& text, std::uint32_t& value)
{
    // The text is parsed into 64 bits so that FFFFFFFF still fits and anything larger can be told
    // apart and refused. A refused text leaves 0 in value, not the caller's default, so callers
    // that ignore the result go on with 0.
    qint64 v = 0;
    if (!parse_data_number(QStringLiteral("$") + text.trimmed(), &v) || v < 0 || v > 0xFFFFFFFFLL) {
        value = 0;
        return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Counterpart of parse_hex_text: the digits carry no prefix, because the reader puts its own "$"
// in front.
QString hex_text(std::uint32_t v) { return Format(QStringLiteral("%x"), v); }

// One time base step: ms is what calculations use, number and unit are what the user sees. The two
// differ from one second upwards, where 2000 ms is shown as 2 and " sec".
struct TimeRow {
    double ms;
    std::int32_t number;
    const char* unit;
};
// Indexed directly by m_gen.timescale, which is also the number stored in the file. Reordering or
// inserting rows would change the meaning of existing files.
constexpr TimeRow k_time_rows[TOszFile::timescale_count] = {
    {1, 1, " ms"},       {2, 2, " ms"},       {5, 5, " ms"},       {10, 10, " ms"},    {20, 20, " ms"},
    {50, 50, " ms"},     {100, 100, " ms"},   {200, 200, " ms"},   {500, 500, " ms"},  {1000, 1, " sec"},
    {2000, 2, " sec"},   {5000, 5, " sec"},   {10000, 10, " sec"}, {20000, 20, " sec"},
};

// Screen times (ms) of the grid that a screen time read from the drive is moved onto.
constexpr double k_screen_grid_ms[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

// The position is the unit code, so the gaps have to stay as nullptr to keep later names at their
// codes; "u_time", for instance, must remain at 14. Code that walks the table checks for nullptr
// before using an entry.
constexpr const char* k_unit_names[25] = {
    "u_ampl",  "u_curr",      "u_curr_eff", "u_curr_eff_fac", "u_power",  "u_perc",      "u_pos",
    "u_pos32", "u_pos_fac",   "u_speed",    nullptr,          "u_upm",    "u_accel",     "u_temp",
    "u_time",  "u_torqc",     "u_volt",     "u_winkelgeb",    "u_rotor_win", "u_32b",    nullptr,
    nullptr,   "u_torq_change", "u_none",   nullptr,
};

// The object table's unit kind and signedness of an object; false when it is not known.
bool table_lookup(const QString& name, std::uint8_t& unit, bool& is_signed)
{
    // Each link of the chain may be absent, in which case the lookup reports failure and leaves
    // the outputs untouched. The caller must therefore use unit and is_signed only after a true
    // result.
    TGlob* g = glob();
    TCommblock* block = g && g->commproc ? g->commproc->commblock() : nullptr;
    if (!block)
        return false;
    tCommObject obj;
    obj.name = name;
    if (!block->get_by_name_pos0(obj))
        return false;
    unit = obj.st_u;
    is_signed = obj.is_signed;
    return true;
}

}  // namespace

// Gives the application's conversion object when there is one, otherwise a default-constructed
// fallback that is created once and lives until the program ends. Callers can thus convert without
// a null check.
const TPhys_Units_Neu& osz_units()
{
    if (TGlob* g = glob(); g && g->phys_units_neu)
        return *g->phys_units_neu;
    static const TPhys_Units_Neu fallback;
    return fallback;
}

namespace {
// Number of raw drive steps per displayed unit: raw values are divided by it for display and
// entered values multiplied by it. With a factor of 10, a raw 125 reads as 12.5.
double factor(int kind) { return osz_units().get_factor(kind); }
}  // namespace

// The folder is joined to the file name without a separator, so it has to end with one. Only the
// path is set here; the members keep their initial values until read_from_file is called.
TOszFile::TOszFile(const QString& folder) : m_file_name(folder + QStringLiteral("oszi20.ini"))
{
    m_ini.set_path(m_file_name);
}

// ---------------------------------------------------------------- file

int TOszFile::scope_channels_in_file() const
{
    // With two channels (NORMAL mode) the trigger channel CH3 is kept as well.
    return m_gen.max_channel == 1 ? 3 : static_cast<int>(m_gen.max_channel) + 1;
}

// Fills descriptor k from its own section and then derives what the file does not hold: the level
// borders from TrigBorder, and unit and sign from the object table. The index k must lie within
// m_desc, which read_from_file ensures by limiting the count first.
void TOszFile::read_descriptor(int k)
{
    const QString sec = desc_section(k);
    TStd_channel_descriptor& d = m_desc[static_cast<std::size_t>(k)];
    d.KO_name = m_ini.read_string(sec, QStringLiteral("KO_name"));
    d.FuncNr = clamp_i32(m_ini.read_int(sec, QStringLiteral("FuncNr"), 0));
    d.StrNr = clamp_i32(m_ini.read_int(sec, QStringLiteral("StrNr"), 0));
    d.MaxIndex = clamp_i32(m_ini.read_int(sec, QStringLiteral("MaxIndex"), 0));
    d.MinIndex = clamp_i32(m_ini.read_int(sec, QStringLiteral("MinIndex"), 0));
    d.CurIndex = clamp_i32(m_ini.read_int(sec, QStringLiteral("CurIndex"), 0));
    d.TrigDigital = clamp_i32(m_ini.read_int(sec, QStringLiteral("TrigDigital"), 0));

    // Bad hexadecimal text is reported but does not stop the read; the field is then 0. A null
    // "what" suppresses the message, as is done for KoMask.
    const auto hex = [&](const char* key, const char* def, const char* what, std::uint32_t& out) {
        const QString text = m_ini.read_string(sec, QString::fromLatin1(key), QString::fromLatin1(def));
        if (!parse_hex_text(text, out) && what)
            error_msg(QStringLiteral("fatal error in tOszFile.read_from_file: Channel %1: %2").arg(k).arg(what));
    };
    hex("TrigMask", "FFFF", "TrigMask", d.TrigMask);
    hex("TrigVal", "FFFF", "TrigValue", d.TrigVal);
    d.TrigLevel = clamp_i32(m_ini.read_int(sec, QStringLiteral("TrigLevel"), 0));
    std::uint32_t border = 0;
    hex("TrigBorder", "FFFF", "TrigBorder", border);
    d.TrigLevelSmallChange = clamp_i32(m_ini.read_int(sec, QStringLiteral("TrigLevelSmallChange"), 0));
    d.TrigLevelLargeChange = clamp_i32(m_ini.read_int(sec, QStringLiteral("TrigLevelLargeChange"), 0));
    hex("KoMask", "FFFFFFFF", nullptr, d.KoMask);

    // One border value yields both ranges, and the channel's sign decides later which applies.
    // TrigBorder FFFF gives 0 to 65535 unsigned and -65535 to 65535 signed. Masking the top bit
    // keeps the magnitude within a signed 32-bit number, so it can be negated without overflow.
    d.border_u_min = 0;
    d.border_u_max = border;
    const auto magnitude = static_cast<std::int32_t>(border & 0x7FFFFFFFu);
    d.border_i_min = -magnitude;
    d.border_i_max = magnitude;

    // Digital signals have neither unit nor sign, so the object table is not asked for them. For
    // the others the name is the key, which makes the result depend on the table being available
    // when the file is read.
    if (d.TrigDigital == 1) {
        d.unit = u_none;
        d.is_signed = false;
    } else if (!d.KO_name.isEmpty()) {
        std::uint8_t unit = 0;
        bool is_signed = false;
        if (table_lookup(d.KO_name, unit, is_signed)) {
            d.unit = unit;
            d.is_signed = is_signed;
        } else {
            error_msg(QStringLiteral("finde nicht das KO: ") + d.KO_name);
        }
    }
}

// Reads the record of one scope channel; ch counts from 0. max_stdchan must already be set, since
// the selected descriptor is checked against it.
void TOszFile::read_scope_channel(int ch)
{
    const int n = ch + 1;
    Channel& c = m_chan[static_cast<std::size_t>(ch)];
    const std::uint32_t stdsel = low_u32(m_ini.read_int(k_main, chan_key("stdsel_channel", n), 0));
    // A descriptor the table does not hold would show a signal that is not there.
    c.stdsel = stdsel > m_gen.max_stdchan ? 0 : stdsel;
    c.color = std::max(0, clamp_i32(m_ini.read_int(k_main, chan_key("col_channel", n), 0)));
    c.scale_index = clamp_i32(m_ini.read_int(k_main, chan_key("scale_channel", n), 0));
    const QString offs_key = chan_key("offs_channel", n);
    double offset = 0.0;
    if (!str_to_float_def(m_ini.read_string(k_main, offs_key, QStringLiteral("1.00")), offset, 0.0))
        error_msg(QStringLiteral("fatal error in tOszFile.read_from_file: ") + offs_key);
    // The same limits apply in set_chan_offset, so a value from the file cannot exceed what the
    // setter would accept. Text that is no number gives 0.0, while the default for the key is
    // 1.00.
    c.offset = std::clamp(offset, -32.0, 32.0);
    c.free_ko = clamp_i32(m_ini.read_int(k_main, chan_key("free_KO", n), 0));
    parse_hex_text(m_ini.read_string(k_main, chan_key("free_KOmask", n), QStringLiteral("0")), c.free_komask);
    c.free_kounit = unit_from_file_text(m_ini.read_string(k_main, chan_key("free_KOunit", n), QStringLiteral("u_none")));
    // Only an exact 1 counts as signed; every other number in the file becomes 0.
    c.free_kosigned = m_ini.read_int(k_main, chan_key("free_KOsigned", n), 0) == 1 ? 1 : 0;
    c.changed = true;
}

// Replaces the whole model with the file's content. The order matters: the counts come first
// because they bound the loops at the end, and the time scale and percentage come before the delay
// in ms that is computed from them. All change flags are raised, so that consumers take everything
// over anew.
void TOszFile::read_from_file()
{
    m_ini.load(m_file_name);
    m_not_read = false;
    m_gen.ctrl_ready = false;

    // A negative or too large count is reported and replaced by the maximum. The same pattern
    // follows for the descriptors and the samples.
    qint64 channels = m_ini.read_int(k_main, QStringLiteral("Channels"), 4);
    if (channels < 0 || channels > C_MAX_OSZI_CHAN) {
        error_msg(QStringLiteral("tOszFile.read_from_file: No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!"));
        channels = C_MAX_OSZI_CHAN;
    }
    // A count is turned into the highest index. Zero is treated separately because 0 - 1 would
    // wrap to a huge unsigned index; it ends up as index 0, meaning one channel.
    m_gen.max_channel = channels == 0 ? 0 : static_cast<std::uint32_t>(channels - 1);

    qint64 count = m_ini.read_int(k_channel, QStringLiteral("Count"), 2);
    if (count < 0 || count > C_MAX_CHAN) {
        error_msg(QStringLiteral("tOszFile.read_from_file: No. (Standard)Channels delimited to C_MAX_CHAN!"));
        count = C_MAX_CHAN;
    }
    m_gen.max_stdchan = count == 0 ? 0 : static_cast<std::uint32_t>(count - 1);

    qint64 samples = m_ini.read_int(k_main, QStringLiteral("Samples"), 256);
    if (samples < 0 || samples > C_ANZ_SAMPLES) {
        error_msg(QStringLiteral("tOszFile.read_from_file: No. Oszi-Samples delimited to C_ANZ_SAMPLES!"));
        samples = C_ANZ_SAMPLES;
    }
    m_gen.anz_samples = static_cast<std::uint32_t>(samples);

    // The time scale and the trigger channel are kept as the file has them, without a range check.
    // Their readers handle an index beyond the table: time_per_div_of falls back to 1.0 and
    // get_trig_channel to 0.
    m_gen.timescale = low_u32(m_ini.read_int(k_main, QStringLiteral("Timescale"), 0));
    m_gen.trig_channel = low_u32(m_ini.read_int(k_main, QStringLiteral("Current_trigger"), 0));
    m_gen.trig_edge = clamp_i32(m_ini.read_int(k_main, QStringLiteral("Rising"), 1));
    m_gen.delay_samples = clamp_i32(m_ini.read_int(k_main, QStringLiteral("Trig_Delay"), 0));
    m_gen.delay_perc = clamp_i32(m_ini.read_int(k_main, QStringLiteral("Trig_Delay_perc"), 0));
    m_gen.max_trig_delay = low_u32(m_ini.read_int(k_main, QStringLiteral("max_trig_delay"), 5));
    m_gen.trig_mode = std::max(0, clamp_i32(m_ini.read_int(k_main, QStringLiteral("Trig_Mode"), 1)));
    m_gen.run_mode = clamp_i32(m_ini.read_int(k_main, QStringLiteral("Runmode"), 0));
    // The delay in ms follows from the percentage, so that a file written again without the
    // settings dialog keeps its percentage.
    m_gen.delay_ms = m_gen.delay_perc / 100.0 * time_per_div() * screen_divisions;

    // Not taken from the file: each read starts again from 100, and the time base calculation
    // works with it until it is set otherwise.
    m_gen.sample_time = 100;
    m_gen.config_changed = true;
    m_gen.timebase_changed = true;
    m_gen.trigger_changed = true;

    m_gen.free_channel_nr = clamp_i32(m_ini.read_int(k_main, QStringLiteral("free_channel_nr"), 0));
    m_gen.option_hlf = m_ini.read_bool(k_main, QStringLiteral("osc_option_hlf"), true);

    for (int k = 0; k <= static_cast<int>(m_gen.max_stdchan); ++k)
        read_descriptor(k);
    for (int ch = 0; ch < scope_channels_in_file(); ++ch)
        read_scope_channel(ch);
}

// Writes the model over a fresh copy of the file. Keys that are read but not written here, such as
// MaxIndex, MinIndex, TrigBorder, KoMask and free_channel_nr, keep the values they have in the
// file. Returns the result of the save.
bool TOszFile::write_to_file()
{
    // Keys of others (the oscilloscope window's, unknown ones) may have changed since the
    // model read the file; they are taken from the file as it is now.
    m_ini.load(m_file_name);

    // Back from highest index to count. The limit is applied to the local copy only, so
    // max_channel itself stays as it was; the sample count below is corrected in the model too.
    std::uint32_t channels = m_gen.max_channel + 1;
    if (channels > C_MAX_OSZI_CHAN) {
        error_msg(QStringLiteral("tOszFile.write_to_file: No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!"));
        channels = C_MAX_OSZI_CHAN;
    }
    m_ini.write_int(k_main, QStringLiteral("Channels"), channels);
    std::uint32_t count = m_gen.max_stdchan + 1;
    if (count > C_MAX_CHAN) {
        error_msg(QStringLiteral("tOszFile.write_to_file: No. (Standard)Channels delimited to C_MAX_CHAN!"));
        count = C_MAX_CHAN;
    }
    m_ini.write_int(k_channel, QStringLiteral("Count"), count);
    if (m_gen.anz_samples > C_ANZ_SAMPLES) {
        error_msg(QStringLiteral("tOszFile.write_to_file: Anz. Samples delimited to C_ANZ_SAMPLES!"));
        m_gen.anz_samples = C_ANZ_SAMPLES;
    }
    m_ini.write_int(k_main, QStringLiteral("Samples"), m_gen.anz_samples);
    m_ini.write_int(k_main, QStringLiteral("Timescale"), m_gen.timescale);
    m_ini.write_int(k_main, QStringLiteral("Current_trigger"), m_gen.trig_channel);
    m_ini.write_int(k_main, QStringLiteral("Rising"), m_gen.trig_edge);
    m_ini.write_int(k_main, QStringLiteral("Trig_Mode"), m_gen.trig_mode);
    m_ini.write_int(k_main, QStringLiteral("Runmode"), m_gen.run_mode);
    m_ini.write_int(k_main, QStringLiteral("Trig_Delay"), m_gen.delay_samples);
    // The percentage is derived from the delay in ms just before writing, so it fits the time
    // scale stored with it. With 100 ms across the screen, a delay of 40 ms is written as 40.
    m_gen.delay_perc = calc_delay_perc(m_gen.delay_ms);
    m_ini.write_int(k_main, QStringLiteral("Trig_Delay_perc"), m_gen.delay_perc);

    for (int k = 0; k < static_cast<int>(count); ++k) {
        const QString sec = desc_section(k);
        // Unit, sign and borders are left out because read_descriptor derives them again.
        const TStd_channel_descriptor& d = m_desc[static_cast<std::size_t>(k)];
        m_ini.write_string(sec, QStringLiteral("KO_name"), d.KO_name);
        m_ini.write_int(sec, QStringLiteral("FuncNr"), d.FuncNr);
        m_ini.write_int(sec, QStringLiteral("StrNr"), d.StrNr);
        m_ini.write_int(sec, QStringLiteral("CurIndex"), d.CurIndex);
        m_ini.write_int(sec, QStringLiteral("TrigDigital"), d.TrigDigital);
        m_ini.write_string(sec, QStringLiteral("TrigMask"), hex_text(d.TrigMask));
        m_ini.write_string(sec, QStringLiteral("TrigVal"), hex_text(d.TrigVal));
        m_ini.write_int(sec, QStringLiteral("TrigLevel"), d.TrigLevel);
    }

    // Uses the same channel count as reading, so the additional CH3 record is written back as
    // well. The limit keeps the loop inside m_chan.
    const int scope_channels = std::min(scope_channels_in_file(), static_cast<int>(C_MAX_OSZI_CHAN));
    for (int ch = 0; ch < scope_channels; ++ch) {
        const int n = ch + 1;
        const Channel& c = m_chan[static_cast<std::size_t>(ch)];
        m_ini.write_int(k_main, chan_key("stdsel_channel", n), c.stdsel);
        m_ini.write_int(k_main, chan_key("scale_channel", n), c.scale_index);
        m_ini.write_string(k_main, chan_key("offs_channel", n), Format(QStringLiteral("%f"), c.offset));
        m_ini.write_int(k_main, chan_key("col_channel", n), c.color);
        m_ini.write_int(k_main, chan_key("free_KO", n), c.free_ko);
        m_ini.write_string(k_main, chan_key("free_KOmask", n), hex_text(c.free_komask));
        m_ini.write_string(k_main, chan_key("free_KOunit", n), unit_file_text(c.free_kounit));
        m_ini.write_int(k_main, chan_key("free_KOsigned", n), c.free_kosigned);
    }

    // The callback turns the error text of a failed save into a message that names the path, so
    // callers need not report it again.
    return m_ini.save_reported([this](const QString& error) {
        error_msg(own_text(own::settings_file_not_written).arg(m_ini.path(), error));
    });
}

// Copies the three groups in memory, replacing an earlier backup. The ini object is not part of
// it, so restoring undoes edits to the model but not a write to the file.
void TOszFile::save_backup()
{
    m_backup.gen = m_gen;
    m_backup.chan = m_chan;
    m_backup.desc = m_desc;
}

void TOszFile::restore_backup()
{
    // These three fields describe the running state, not settings. They are carried across the
    // restore; otherwise an old ready state or page request would come back, or a pending request
    // would be lost.
    const bool ready = m_gen.ctrl_ready;
    const bool page_request = m_gen.page_request;
    const std::int32_t page = m_gen.requested_page;
    m_gen = m_backup.gen;
    m_chan = m_backup.chan;
    m_desc = m_backup.desc;
    m_gen.ctrl_ready = ready;
    m_gen.page_request = page_request;
    m_gen.requested_page = page;
    // The restored values may differ from what consumers last took over, and the flags in the
    // backup date from the time of saving. All of them are raised so that everything is applied
    // again.
    m_gen.config_changed = true;
    m_gen.timebase_changed = true;
    m_gen.trigger_changed = true;
    for (Channel& c : m_chan)
        c.changed = true;
}

// ---------------------------------------------------------------- flags and general group

bool TOszFile::chan_changed(int ch) const { return valid_ch(ch) && m_chan[static_cast<std::size_t>(ch)].changed; }

// The consumer's half of the handshake: setters raise the flag, and whoever has taken the channel
// over clears it here. An invalid channel is ignored, and chan_changed reports it as unchanged.
void TOszFile::clear_chan_changed(int ch)
{
    if (valid_ch(ch))
        m_chan[static_cast<std::size_t>(ch)].changed = false;
}

// Leaves a request for someone else to collect. A second call before that replaces the page
// number, so only the latest request counts.
void TOszFile::request_page(std::int32_t page)
{
    m_gen.requested_page = page;
    m_gen.page_request = true;
}

// Expects the highest channel index, not the number of channels: four channels are set with 3.
void TOszFile::set_max_channel(std::uint32_t index)
{
    if (index > C_MAX_OSZI_CHAN - 1) {
        error_msg(QStringLiteral("tOszFile.set_max_channel: No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!"));
        index = C_MAX_OSZI_CHAN - 1;
    }
    m_gen.max_channel = index;
    m_gen.config_changed = true;
}

void TOszFile::set_anz_samples(std::uint32_t count)
{
    // Here the argument is a count, so C_ANZ_SAMPLES itself is still allowed, unlike the index in
    // set_max_channel.
    if (count > C_ANZ_SAMPLES) {
        error_msg(QStringLiteral("tOszFile.set_anz_samples: Anz. Oszi-Samples delimited to C_ANZ_SAMPLES!"));
        count = C_ANZ_SAMPLES;
    }
    m_gen.anz_samples = count;
    m_gen.config_changed = true;
}

void TOszFile::set_normal_mode(bool on)
{
    m_gen.normal_mode = on;
    m_gen.config_changed = true;
}

void TOszFile::set_fixed256(bool on)
{
    m_gen.fixed256 = on;
    m_gen.config_changed = true;
}

// ---------------------------------------------------------------- trigger

// The trigger channel indexes the channel records; an index beyond them counts as CH1.
std::uint32_t TOszFile::get_trig_channel() const
{
    return m_gen.trig_channel >= C_MAX_OSZI_CHAN ? 0 : m_gen.trig_channel;
}

void TOszFile::set_trig_channel(std::uint32_t index)
{
    m_gen.trig_channel = index >= C_MAX_OSZI_CHAN ? 0 : index;
    m_gen.trigger_changed = true;
}

void TOszFile::set_trig_rising(bool rising)
{
    m_gen.trig_edge = rising ? 1 : 0;
    m_gen.trigger_changed = true;
}

void TOszFile::set_trig_mode(std::int32_t mode)
{
    m_gen.trig_mode = std::max(0, mode);
    m_gen.trigger_changed = true;
}

void TOszFile::set_trig_mask(std::uint32_t mask)
{
    m_gen.trig_mask = mask;
    m_gen.trigger_changed = true;
}

std::int32_t TOszFile::get_stdchan_triglevel(int d) const { return descriptor(d).TrigLevel; }

// The level belongs to the descriptor, so it changes for every scope channel that has this
// descriptor selected. The value is the raw drive number, without unit conversion.
void TOszFile::set_stdchan_triglevel(int d, std::int32_t level)
{
    if (!valid_d(d))
        return;
    m_desc[static_cast<std::size_t>(d)].TrigLevel = level;
    m_gen.trigger_changed = true;
}

void TOszFile::get_stdchan_border_u(int d, std::uint32_t& lower, std::uint32_t& upper) const
{
    lower = descriptor(d).border_u_min;
    upper = descriptor(d).border_u_max;
}

void TOszFile::get_stdchan_border_i(int d, std::int32_t& lower, std::int32_t& upper) const
{
    lower = descriptor(d).border_i_min;
    upper = descriptor(d).border_i_max;
}

// Converts the raw level of the trigger channel's descriptor into its unit. The same 32 bits are
// read as signed or unsigned depending on the channel: raw -1 is -1 / f when signed, but
// 4294967295 / f when unsigned.
double TOszFile::get_trig_level() const
{
    const int ch = static_cast<int>(get_trig_channel());
    const TStd_channel_descriptor& d = chan_desc(ch);
    const double f = factor(get_chan_unit(ch));
    if (get_chan_signed(ch))
        return d.TrigLevel / f;
    return static_cast<std::uint32_t>(d.TrigLevel) / f;
}

void TOszFile::set_trig_level(double value)
{
    const int ch = static_cast<int>(get_trig_channel());
    const int d = static_cast<int>(get_chan_stdsel(ch));
    const double x = value * factor(get_chan_unit(ch));
    // Unsigned signals take the magnitude of the input, and the upper half of the unsigned range
    // is stored as a negative int32 with the same bits. get_trig_level undoes this cast. With a
    // factor of 10, an input of 6553.5 is stored as 65535.
    const std::int32_t level =
        get_chan_signed(ch) ? round_to_int(x) : static_cast<std::int32_t>(round_to_uint(std::fabs(x)));
    set_stdchan_triglevel(d, level);
    m_gen.trigger_changed = true;
}

// Gives the limits in the channel's unit, matching get_trig_level. A digital channel gets 0 to 1
// and the result false, which tells the caller that no scaled range applies.
bool TOszFile::get_trig_level_limits(double& lower, double& upper) const
{
    const int ch = static_cast<int>(get_trig_channel());
    if (get_chan_digital(ch)) {
        lower = 0.0;
        upper = 1.0;
        return false;
    }
    const TStd_channel_descriptor& d = chan_desc(ch);
    const double f = factor(get_chan_unit(ch));
    if (get_chan_signed(ch)) {
        lower = d.border_i_min / f;
        upper = d.border_i_max / f;
    } else {
        lower = d.border_u_min / f;
        upper = d.border_u_max / f;
    }
    return true;
}

// The steps are raw values, not divided by the unit factor. Both outputs are filled in any case,
// but the result is true only when neither is 0, since a step of 0 would not move the level.
bool TOszFile::get_trig_level_steps(std::int32_t& small_step, std::int32_t& large_step) const
{
    const TStd_channel_descriptor& d = chan_desc(static_cast<int>(get_trig_channel()));
    small_step = d.TrigLevelSmallChange;
    large_step = d.TrigLevelLargeChange;
    return small_step != 0 && large_step != 0;
}

QString TOszFile::get_trig_level_unit() const
{
    const int ch = static_cast<int>(get_trig_channel());
    if (get_chan_digital(ch))
        return QString();
    // The leading space lets the text be appended directly to a number. Digital channels return an
    // empty text above, without the space.
    return QStringLiteral(" ") + get_unit_text(get_chan_unit(ch));
}

double TOszFile::get_trig_factor() const { return factor(get_chan_unit(static_cast<int>(get_trig_channel()))); }

// In normal mode the signal name stands alone; otherwise the channel number, counted from 1, goes
// in front, so index 1 gives "CH2 " and the name.
QString TOszFile::get_trig_text() const
{
    const int ch = static_cast<int>(get_trig_channel());
    const QString name = get_chan_name(ch);
    if (m_gen.normal_mode)
        return name;
    return QStringLiteral("CH%1 ").arg(ch + 1) + name;
}

// ---------------------------------------------------------------- time base and delay

void TOszFile::set_timescale(std::uint32_t index)
{
    m_gen.timescale = index;
    m_gen.timebase_changed = true;
}

void TOszFile::set_delay(std::int32_t samples)
{
    m_gen.delay_samples = samples;
    m_gen.timebase_changed = true;
}

// Stores the allowed range only; the current delay is not altered and no change flag is raised.
void TOszFile::set_delay_limits(std::int32_t lower, std::int32_t upper)
{
    m_gen.delay_min = lower;
    m_gen.delay_max = upper;
}

// Time between two recorded samples in ms: the drive's sample time converted by the u_time factor,
// times the divider m_gen.timebase. With sample_time 100, a factor of 1000 and a divider of 4 this
// is 0.4 ms.
double TOszFile::get_sample_period() const { return m_gen.sample_time / factor(u_time) * m_gen.timebase; }

double TOszFile::get_delay_ms() const { return get_sample_period() * m_gen.delay_samples; }

// The period is in ms, so the division by 1000 makes this result seconds, while get_delay_ms stays
// in ms.
double TOszFile::get_record_time() const { return get_sample_period() * m_gen.anz_samples / 1000.0; }

// An index outside the table gives 1.0 and not 0, because the result is used as a divisor in
// calc_delay_perc.
double TOszFile::time_per_div_of(std::uint32_t timescale)
{
    return timescale < timescale_count ? k_time_rows[timescale].ms : 1.0;
}

double TOszFile::time_per_div() const { return time_per_div_of(m_gen.timescale); }

std::int32_t TOszFile::get_timebase_number() const
{
    return m_gen.timescale < timescale_count ? k_time_rows[m_gen.timescale].number : 1;
}

QString TOszFile::get_time_unit_text() const
{
    return m_gen.timescale < timescale_count ? QString::fromLatin1(k_time_rows[m_gen.timescale].unit)
                                             : QStringLiteral("#undefined!");
}

QString TOszFile::get_timebase_text() const
{
    return Format(QStringLiteral("%d %s/div"), get_timebase_number(), get_time_unit_text());
}

// Finds the smallest whole divider with which the samples cover the full screen width. Example
// with 100 ms across the screen, 256 samples, sample_time 100 and a factor of 1000: 100000 / 25600
// = 3.90625, rounded up to 4. Rounding down to 3 would record only 76.8 ms.
std::uint32_t TOszFile::calc_timebase(double ms_per_div) const
{
    // The time per sample needed divided by the drive's sample time, as one quotient so that
    // an exact ratio is not pushed over the next integer by rounding.
    double num = ms_per_div * screen_divisions;
    // Zero samples or a zero sample time would make the divisor 0; each is left out of the
    // quotient in that case.
    double den = 1.0;
    if (m_gen.anz_samples > 0)
        den *= m_gen.anz_samples;
    const double f = factor(u_time);
    if (m_gen.sample_time / f > 0) {
        num *= f;
        den *= m_gen.sample_time;
    }
    const double s = std::ceil(num / den);
    // The negated comparison also catches NaN, which would pass a plain "s < 1.0" test. The
    // divider is therefore at least 1, and the next line limits it before the cast, which would be
    // undefined for larger values.
    if (!(s >= 1.0))
        return 1;
    return s >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

std::uint32_t TOszFile::get_timebase_value() const { return calc_timebase(time_per_div()); }

// Full screen width in the drive's time units; the grid in snap_screen_time is converted with the
// same factor, so the two are comparable.
std::uint32_t TOszFile::calc_screen_time() const
{
    return round_to_uint(time_per_div() * screen_divisions * factor(u_time));
}

// Moves a screen time, given in drive units, to the nearest grid value. With a factor of 1000,
// 130000 (130 ms) lies 30000 from 100 ms and 70000 from 200 ms, so it becomes 100000. On a tie the
// smaller value stays, because only a strictly shorter distance replaces it.
void TOszFile::snap_screen_time(std::uint32_t& value, bool& changed) const
{
    const double f = factor(u_time);
    const std::uint32_t in = value;
    std::uint32_t best = round_to_uint(k_screen_grid_ms[0] * f);
    const std::uint32_t last = round_to_uint(k_screen_grid_ms[std::size(k_screen_grid_ms) - 1] * f);
    // Limited first, so values outside the grid land on its ends. This relies on the grid being
    // sorted in ascending order.
    const std::uint32_t v = std::clamp(in, best, last);
    // The larger operand comes first in each branch because the values are unsigned and the
    // difference would otherwise wrap.
    std::uint64_t best_dist = v > best ? v - best : best - v;
    for (std::size_t i = 1; i < std::size(k_screen_grid_ms); ++i) {
        const std::uint32_t g = round_to_uint(k_screen_grid_ms[i] * f);
        const std::uint64_t dist = v > g ? v - g : g - v;
        if (dist < best_dist) {
            best_dist = dist;
            best = g;
        }
    }
    value = best;
    // Compared with the original input, not the limited one, so a value beyond the grid's ends is
    // also reported as changed.
    changed = best != in;
}

// Inverse of the calculation in read_from_file, rounded to whole percent. A delay that is written
// and read again can therefore shift slightly: 33.4 ms of 100 ms comes back as 33 ms.
std::int32_t TOszFile::calc_delay_perc(double delay_ms) const
{
    return round_to_int(delay_ms / (time_per_div() * screen_divisions) * 100.0);
}

// ---------------------------------------------------------------- scope channels

TOszFile::Channel* TOszFile::chan(int ch)
{
    return valid_ch(ch) ? &m_chan[static_cast<std::size_t>(ch)] : nullptr;
}

const TOszFile::Channel& TOszFile::channel(int ch) const
{
    // A default record stands in for an invalid index, so getters can be chained without checks.
    // It is shared and const, and descriptor() works in the same way.
    static const Channel none;
    return valid_ch(ch) ? m_chan[static_cast<std::size_t>(ch)] : none;
}

const TStd_channel_descriptor& TOszFile::descriptor(int d) const
{
    static const TStd_channel_descriptor none;
    return valid_d(d) ? m_desc[static_cast<std::size_t>(d)] : none;
}

// The link from scope channel to signal. An invalid channel leads to the default record's stdsel,
// and a stdsel outside the table to the default descriptor.
const TStd_channel_descriptor& TOszFile::chan_desc(int ch) const
{
    return descriptor(static_cast<int>(channel(ch).stdsel));
}

std::uint32_t TOszFile::get_chan_stdsel(int ch) const { return channel(ch).stdsel; }

// An index beyond the loaded descriptors selects descriptor 0. The channel's scale is not
// adjusted; take_stdchan_scale copies the one of the new descriptor.
void TOszFile::set_chan_stdsel(int ch, std::uint32_t d)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->stdsel = d > m_gen.max_stdchan ? 0 : d;
    c->changed = true;
}

// Selects the descriptor that matches a function number. Neither search stops at a hit, so with
// matches at 1 and 3 the channel gets 3. The mask is compared only in the fixed256 case.
void TOszFile::set_chan_by_function(int ch, std::int32_t value, std::uint32_t mask)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    std::int64_t result = 0;
    // In this mode a value of 0 or one without a match selects descriptor 0.
    if (!m_gen.fixed256) {
        if (value != 0)
            for (int d = 0; d <= static_cast<int>(m_gen.max_stdchan); ++d)
                if (m_desc[static_cast<std::size_t>(d)].FuncNr == value)
                    result = d;
    } else if (static_cast<std::int64_t>(c->stdsel) == m_gen.free_channel_nr) {
        result = m_gen.free_channel_nr;
    } else {
        // Without a match the channel falls back to the free object's descriptor. With max_stdchan
        // at 3, the search covers 0 to 2.
        result = m_gen.free_channel_nr;
        // The last descriptor is left out of the search.
        for (int d = 0; d < static_cast<int>(m_gen.max_stdchan); ++d) {
            const TStd_channel_descriptor& desc = m_desc[static_cast<std::size_t>(d)];
            if (desc.FuncNr == value && desc.KoMask == mask)
                result = d;
        }
    }
    // free_channel_nr comes from the file without a range check, so it can be negative or beyond
    // the loaded descriptors; this keeps stdsel a valid index.
    if (result < 0 || result > static_cast<std::int64_t>(m_gen.max_stdchan))
        result = 0;
    c->stdsel = static_cast<std::uint32_t>(result);
    c->changed = true;
}

double TOszFile::get_chan_offset(int ch) const { return channel(ch).offset; }

void TOszFile::set_chan_offset(int ch, double offset)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    // NaN is handled separately because std::clamp compares with "<", which is false for NaN, and
    // would pass it through.
    c->offset = std::isnan(offset) ? 0.0 : std::clamp(offset, -32.0, 32.0);
    c->changed = true;
}

std::int32_t TOszFile::get_chan_color(int ch) const { return channel(ch).color; }

void TOszFile::set_chan_color(int ch, std::int32_t color)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->color = std::max(0, color);
    c->changed = true;
}

std::int32_t TOszFile::get_chan_scaleindex(int ch) const { return channel(ch).scale_index; }

double TOszFile::get_chan_scale(int ch) const { return calc_index_to_scale(channel(ch).scale_index); }

// The scale goes through the descriptor first, which converts it to an index and applies its
// MinIndex and MaxIndex; the channel then copies the outcome. If the value is refused, the channel
// receives the descriptor's existing index. Other channels on the same descriptor keep their own
// scale_index.
void TOszFile::set_chan_scale(int ch, double value)
{
    if (!valid_ch(ch))
        return;
    const int d = static_cast<int>(channel(ch).stdsel);
    set_stdchan_aktscale(d, value);
    Channel* c = chan(ch);
    if (!c)
        return;
    c->scale_index = descriptor(d).CurIndex;
    c->changed = true;
}

void TOszFile::take_stdchan_scale(int ch)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->scale_index = chan_desc(ch).CurIndex;
    c->changed = true;
}

std::int32_t TOszFile::get_free_ko(int ch) const { return channel(ch).free_ko; }

void TOszFile::set_free_ko(int ch, std::int32_t number)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->free_ko = number;
    c->changed = true;
}

std::uint32_t TOszFile::get_free_komask(int ch) const { return channel(ch).free_komask; }

void TOszFile::set_free_komask(int ch, std::uint32_t mask)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->free_komask = mask;
    c->changed = true;
}

std::uint8_t TOszFile::get_free_kounit(int ch) const { return channel(ch).free_kounit; }

void TOszFile::set_free_kounit(int ch, std::uint8_t unit)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->free_kounit = unit;
    c->changed = true;
}

bool TOszFile::get_free_kosigned(int ch) const { return channel(ch).free_kosigned == 1; }

void TOszFile::set_free_kosigned(int ch, bool on)
{
    Channel* c = chan(ch);
    if (!c)
        return;
    c->free_kosigned = on ? 1 : 0;
    c->changed = true;
}

// Two ways to recognise the free object: by descriptor position in fixed256 mode, otherwise by the
// descriptor's function number. The comparison is done in 64 bits so that a negative
// free_channel_nr cannot match a large unsigned stdsel.
bool TOszFile::chan_shows_free_object(int ch) const
{
    if (m_gen.fixed256)
        return static_cast<std::int64_t>(channel(ch).stdsel) == m_gen.free_channel_nr;
    return chan_desc(ch).FuncNr == func_free_object;
}

// In fixed256 mode a free channel reports the object number the user chose for it. Otherwise the
// descriptor's number is returned, which is func_free_object for a free channel.
std::int32_t TOszFile::get_chan_funcnr(int ch) const
{
    if (m_gen.fixed256 && chan_shows_free_object(ch))
        return channel(ch).free_ko;
    return chan_desc(ch).FuncNr;
}

std::uint32_t TOszFile::get_chan_komask(int ch) const { return chan_desc(ch).KoMask; }

// The free object has no fixed signal behind it, so its unit comes from the channel record;
// get_chan_signed makes the same choice, and the two must agree for level conversions to be right.
std::uint8_t TOszFile::get_chan_unit(int ch) const
{
    return chan_shows_free_object(ch) ? channel(ch).free_kounit : chan_desc(ch).unit;
}

bool TOszFile::get_chan_signed(int ch) const
{
    return chan_shows_free_object(ch) ? channel(ch).free_kosigned == 1 : chan_desc(ch).is_signed;
}

bool TOszFile::get_chan_digital(int ch) const { return chan_desc(ch).TrigDigital != 0; }

std::int32_t TOszFile::get_chan_maxindex(int ch) const { return chan_desc(ch).MaxIndex; }

std::int32_t TOszFile::get_chan_minindex(int ch) const { return chan_desc(ch).MinIndex; }

QString TOszFile::get_chan_name(int ch) const { return get_text(chan_desc(ch).StrNr); }

// Scales from 1 upwards are whole numbers in the 1-2-5 series and are shown without decimals.
// Smaller ones get two decimals for digital channels and four otherwise, so 0.5 appears as 0.50 or
// 0.5000.
QString TOszFile::get_scale_text(int ch) const
{
    const double s = get_chan_scale(ch);
    const QString u = get_unit_text(get_chan_unit(ch));
    if (s >= 1.0)
        return Format(QStringLiteral("%d %s/div"), round_to_int(s), u);
    if (get_chan_digital(ch))
        return Format(QStringLiteral("%4.2f %s/div"), s, u);
    return Format(QStringLiteral("%3.4f %s/div"), s, u);
}

// ---------------------------------------------------------------- descriptors

std::int32_t TOszFile::get_stdchan_strnr(int d) const { return descriptor(d).StrNr; }

// Brings the index into the descriptor's range and reports when it had to. No change flag is
// raised; a channel notices only when its scale_index is updated through set_chan_scale or
// take_stdchan_scale.
void TOszFile::set_stdchan_aktindex(int d, std::int32_t index)
{
    if (!valid_d(d))
        return;
    TStd_channel_descriptor& desc = m_desc[static_cast<std::size_t>(d)];
    if (index < desc.MinIndex) {
        error_msg(QStringLiteral("tOszFile.set_stdchan_aktindex: Index delimited to MinIndex!"));
        index = desc.MinIndex;
    }
    if (index > desc.MaxIndex) {
        error_msg(QStringLiteral("tOszFile.set_stdchan_aktindex: Index delimited to MaxIndex!"));
        index = desc.MaxIndex;
    }
    desc.CurIndex = index;
}

double TOszFile::get_stdchan_aktscale(int d) const { return calc_index_to_scale(descriptor(d).CurIndex); }

// A value outside the 1-2-5 series leaves CurIndex as it was.
void TOszFile::set_stdchan_aktscale(int d, double value)
{
    std::int32_t index = 0;
    if (!scale_to_index(value, index)) {
        error_msg(QStringLiteral("TOszFile.set_stdchan_aktscale: Ungültiger Skalierungwert."));
        return;
    }
    set_stdchan_aktindex(d, index);
}

// ---------------------------------------------------------------- tables

double TOszFile::calc_index_to_scale(std::int32_t index)
{
    if (index < scale_index_min || index > scale_index_max) {
        error_msg(QStringLiteral("tOszFile.calc_index_to_scale: invalid index! Scale Factor set to 99999."));
        return 99999.0;
    }
    // Floor division with a non-negative remainder, also for negative indexes.
    const int e = index >= 0 ? index / 3 : -((-index + 2) / 3);
    const int r = index - 3 * e;
    static constexpr double mantissa[3] = {1.0, 2.0, 5.0};
    // 10^e as a quotient keeps 0.1, 0.01 ... as near as a literal would be.
    const double p = e >= 0 ? std::pow(10.0, e) : 1.0 / std::pow(10.0, -e);
    return mantissa[r] * p;
}

// Inverse of calc_index_to_scale. The value is split into decade and leading digit: 20 gives e = 1
// and m = 2, so index 3 + 1 = 4. A false result means the digit is not in the series, and index
// then already holds the decade's start, so it must not be used.
bool scale_to_index(double value, std::int32_t& index)
{
    index = 0;
    // Written as negated comparisons so that NaN is refused too; zero and negative values are
    // stopped here before the logarithm.
    if (!(value <= 1e10) || !(value >= 1e-10)) {
        error_msg(QStringLiteral("Fatal error scale_to_index: invalid argument!"));
        return false;
    }
    const double l = std::log10(value);
    const int e = static_cast<int>(std::floor(l));
    index = 3 * e;
    // Rounding absorbs the error of the logarithm, but it also accepts near values: 1.4 counts as
    // 1.
    const double m = std::nearbyint(std::pow(10.0, l - e));
    if (m == 1.0)
        return true;
    if (m == 2.0) {
        index += 1;
        return true;
    }
    if (m == 5.0) {
        index += 2;
        return true;
    }
    // A value just below a decade rounds up to 10, which is the first step of the next one: 9.7
    // gives index 3, the same as 10.
    if (m == 10.0) {
        index += 3;
        return true;
    }
    return false;
}

// Upper and lower case are treated alike. An empty or unknown name gives u_undefined.
std::uint8_t TOszFile::unit_from_name(const QString& name)
{
    for (int code = 0; code < 25; ++code)
        if (k_unit_names[code] && name.compare(QLatin1String(k_unit_names[code]), Qt::CaseInsensitive) == 0)
            return static_cast<std::uint8_t>(code);
    return u_undefined;
}

QString TOszFile::unit_name(std::uint8_t code)
{
    return code < 25 && k_unit_names[code] ? QString::fromLatin1(k_unit_names[code]) : QString();
}

// Codes without a name are written as decimal numbers, so they survive a round trip;
// unit_from_file_text accepts both forms. Code 10, a gap in the table, is written as "10".
QString TOszFile::unit_file_text(std::uint8_t code)
{
    if (code == u_undefined)
        return QString();
    const QString name = unit_name(code);
    return name.isEmpty() ? QString::number(code) : name;
}

std::uint8_t TOszFile::unit_from_file_text(const QString& text)
{
    bool ok = false;
    // Numbers are tried first, because no unit name consists of digits alone.
    const uint number = text.trimmed().toUInt(&ok, 10);
    if (ok) {
        // A code outside the unit table is taken as an unknown name is: without unit, never
        // a unit the conversions do not know.
        return number <= u_undefined ? static_cast<std::uint8_t>(number) : std::uint8_t(u_undefined);
    }
    return unit_from_name(text.trimmed());
}

// Symbol for display behind a value. Position, speed and acceleration ask the conversion object,
// since their unit is configurable there; the others are fixed. Codes without a symbol give an
// empty text.
QString TOszFile::get_unit_text(std::uint8_t code)
{
    const TPhys_Units_Neu& units = osz_units();
    switch (code) {
    case u_curr:
    case u_curr_eff: return QStringLiteral("A");
    case u_curr_eff_10: return QStringLiteral("A/1V");
    case u_power: return QStringLiteral("VA");
    case u_perc: return QStringLiteral("%");
    case u_pos:
    case u_pos32: return units.get_unit_string(quantity_x);
    case 8: return units.get_unit_string(quantity_x) + QStringLiteral("/1V");
    case u_speed: return units.get_unit_string(quantity_n);
    case u_upm: return QStringLiteral("UPM");
    case u_accel: return units.get_unit_string(quantity_a);
    case u_temp: return QStringLiteral("°C");
    case u_time: return QStringLiteral("s");
    case u_torqc: return QStringLiteral("Nm/A");
    case u_volt: return QStringLiteral("V");
    case u_rotor_win: return QStringLiteral("°");
    case u_torq_change: return QStringLiteral("(Nm/A)/s");
    default: return QString();
    }
}

// Name of the quantity for selection lists and the like, as opposed to the symbol from
// get_unit_text. Texts that were made for labels are stripped of their colon or ampersand first.
// Entries starting with "*" are fixed strings that do not go through the translated texts.
QString TOszFile::get_unit_description(std::uint8_t code)
{
    switch (code) {
    case u_ampl: return remove_char(QLatin1Char(':'), get_text(tx::gain_171));
    case u_curr: return get_text(tx::current_283);
    case u_curr_eff: return get_text(tx::current_rms_value_624);
    case u_curr_eff_10: return QStringLiteral("*u_curr_eff_fac");
    case u_power: return remove_char(QLatin1Char('&'), get_text(tx::effective_power_1636));
    case u_perc: return get_text(tx::percent_16_bits_282);
    case u_pos: return QStringLiteral("*u_pos");
    case u_pos32: return get_text(tx::position_32_bits_281);
    case 8: return QStringLiteral("*u_pos_fac");
    case u_speed: return get_text(tx::speed_280);
    case u_upm: return QStringLiteral("*u_upm");
    case u_accel: return get_text(tx::acceleration_279);
    case u_temp: return get_text(tx::temperature_278);
    case u_time: return get_text(tx::time_277);
    case u_torqc: return QStringLiteral("*u_torqc");
    case u_volt: return get_text(tx::voltage_276);
    case u_winkelgeb: return QStringLiteral("*u_winkelgeb");
    case u_rotor_win: return get_text(tx::rotor_angle_constant_275);
    case u_32b: return QStringLiteral("*u_32b");
    case u_torq_change: return QStringLiteral("*u_torq_change");
    case u_none: return QStringLiteral("1");
    default: return QStringLiteral("*");
    }
}

}  // namespace tvx
