#include "diag/oszi_ctrl_dlg.h"

#include "comm/commproc.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "ui/inbox.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <memory>

namespace tvx {

namespace {

QString indexed(const char* stem, int channel) { return QString::fromLatin1(stem) + QString::number(channel); }

}  // namespace

TOszi_ctrl_dlg::TOszi_ctrl_dlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("Oszi_ctrl_dlg"));
    FormCreate();

    // Every input is a setting of its own, in the order in which pending changes are written.
    // The engine reads none of them (the first reading is this window's) and writes none by
    // itself: a channel's objects are named at run time, and scale, offset, colour, signedness
    // and unit live in the model only. An input of the trigger page that shows a setting of
    // the current channel has that setting's read-back.
    const struct {
        int value;
        TDriveInput* input;
        int reread_as = -1;
    } table[] = {
        {v_stdsel, ucb_chan_stdsel},
        {v_scale, usc_chan_scale},
        {v_offset, in_chan_offset},
        {v_colour, dynamic_cast<TDriveInput*>(pan_color)},
        {v_chan_ko, in_chan_ko},
        {v_chan_signed, ucb_chan_KO_signed},
        {v_chan_unit, ucb_chan_KO_punit},
        {v_chan_mask, in_chan_KO_mask},
        {v_timebase, usc_time_base},
        {v_delay, in_time_delay},
        {v_trigger, ucb_trig_channel},
        {v_trig_stdsel, ucb_trig_stdsel, v_stdsel},
        {v_level, in_trig_level},
        {v_trig_mask, in_trig_mask},
        {v_edge, sp_trig_rising, v_trigger},  // sp_trig_falling is marked with it
        {v_mode, rg_trig_mode, v_trigger},
        {v_trig_ko, in_trig_KO, v_chan_ko},
        {v_trig_signed, ucb_trig_KO_signed, v_chan_signed},
        {v_trig_unit, ucb_trig_KO_punit, v_chan_unit},
        {v_trig_ko_mask, in_trig_KO_mask, v_chan_mask},
    };
    for (const auto& row : table) {
        TSetupValue v;
        v.reread_as = row.reread_as;
        bind_input(add_value(v), row.input);
        m_inputs.push_back(row.input);
    }
    m_inputs.push_back(sp_trig_falling);
    // A change still pending on the page shown goes out before another page replaces the
    // controls' contents (a value typed and left by clicking another tab would be lost).
    set_rules({TSetupRule::restoring, TSetupRule::ok, TSetupRule::close, TSetupRule::inputs, TSetupRule::own,
               TSetupRule::rereads});
}

TOszi_ctrl_dlg::~TOszi_ctrl_dlg()
{
    // A model that was never read holds no signal table: writing it would empty the file.
    if (m_registered)
        if (TOszFile* osz = model(); osz && !osz->not_read())
            osz->write_to_file();
}

TOszFile* TOszi_ctrl_dlg::model() const
{
    TGlob* g = glob();
    return g ? g->osz_file : nullptr;
}

std::uint8_t TOszi_ctrl_dlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !model())
        return 0;
    // Only a drive on the serial line has a recorder to set.
    if (get_state() == prog_read_basic && !busy() && g->commproc->get_com_mode() != cm_serial)
        return 1;
    return TSetupForm::ser_Update();
}

void TOszi_ctrl_dlg::cancel_now()
{
    // The model goes back with the working values; the engine then writes the recorder back.
    TCommProc* p = glob() ? glob()->commproc : nullptr;
    if (written && p && p->online_or_file()) {
        w = m_copy;
        model()->restore_backup();
    }
    TSetupForm::cancel_now();
}

// A page the oscilloscope window asks for, else the tab the user clicked.
bool TOszi_ctrl_dlg::add_own_action(TDriveSequence& seq)
{
    TOszFile* osz = model();
    if (m_signal_undo) {
        // The change stopped at its refused trigger level: its signal goes back.
        m_signal_undo = false;
        const SignalBefore b = m_signal_before;
        seq.local([osz, b] { osz->set_chan_stdsel(b.ch, b.stdsel); });
        seq.write(indexed("osc_data", b.ch), false, [b] { return static_cast<std::uint32_t>(b.funcnr); });
        seq.write(indexed("osc_KO_mask", b.ch), false, [b] { return b.mask; });
        seq.only_if([osz] { return osz->get_fixed256(); });
        seq.local([this] {
            reread_pending[static_cast<std::size_t>(v_stdsel)] = true;
            show_values();
        });
        return true;
    }
    if (osz->page_requested()) {
        osz->clear_page_request();
        show_page(osz->get_requested_page());
    } else if (m_tab_change) {
        m_tab_change = false;
        show_page(TabControl->currentIndex());
    }
    return false;
}

// ---------------------------------------------------------------- the first reading

// The trigger configuration word: bits 0..7 the channel, bit 8 the rising edge, bits 16..19
// the mode.
void TOszi_ctrl_dlg::take_trigger_word(std::uint32_t word)
{
    TOszFile* osz = model();
    osz->set_trig_channel(word & 0xFF);
    osz->set_trig_mode(static_cast<std::int32_t>((word >> 16) & 0xF));
    osz->set_trig_rising(test_bit(word, 8));
}

void TOszi_ctrl_dlg::trigger_from_model()
{
    TOszFile* osz = model();
    w.trig_channel = osz->get_trig_channel();
    w.trig_mode = osz->get_trig_mode();
    w.rising = osz->get_trig_rising();
    w.trig_level = trigger_channel_level();
    w.trig_config = trigger_word();
}

void TOszi_ctrl_dlg::add_first_reads(TDriveSequence& seq)
{
    TOszFile* osz = model();
    m_lists_ready = false;
    seq.local([osz] { osz->set_ctrl_ready(false); });
    // Channels, NORMAL and fixed-256 mode
    seq.read(QStringLiteral("osc_status"), ReadKind::value, false, [this, osz](std::uint32_t v) {
        w.osc_status = v;
        const std::uint32_t n = (v >> 16) & 0xF;
        osz->set_max_channel(n == 0 ? 0 : n - 1);
        w.normal = test_bit(v, 31);
        osz->set_normal_mode(w.normal);
        if (w.normal && n != 2) {
            error_msg(QStringLiteral("ERROR: In NORMAL Mode always 2 CHANNELS!"));
            osz->set_max_channel(1);
        }
        osz->set_fixed256(test_bit(v, 30));
    });
    seq.read(QStringLiteral("osc_samples"), ReadKind::value, false, [this, osz](std::uint32_t v) {
        w.samples = osz->get_fixed256() ? 256 : v;
        osz->set_anz_samples(w.samples);
    });
    // What each channel records (in NORMAL mode CH3 as well, the trigger's channel)
    for (int i = 0; i < TOszFile::C_MAX_OSZI_CHAN; ++i) {
        const auto present = [osz, i] {
            return static_cast<std::uint32_t>(i) <= osz->get_max_channel() + (osz->get_normal_mode() ? 1 : 0);
        };
        seq.read(indexed("osc_KO_mask", i), ReadKind::value, false, [this, osz, i](std::uint32_t v) {
            w.komask = v == 0 ? 1 : v;
            osz->set_free_komask(i, w.komask);
        });
        seq.only_if(present);
        seq.read(indexed("osc_data", i), ReadKind::value, false, [this, osz, i](std::uint32_t v) {
            osz->set_chan_by_function(i, static_cast<std::int32_t>(v), w.komask);
        });
        seq.only_if(present);
        seq.read(indexed("osc_KO_nr", i), ReadKind::value, false,
                 [osz, i](std::uint32_t v) { osz->set_free_ko(i, static_cast<std::int32_t>(v)); });
        seq.only_if(present);
    }
    seq.local([this] {
        w.channel = 0;
        load_channel();
    });
    seq.read(QStringLiteral("osc_sample_time"), ReadKind::value, false, [osz](std::uint32_t v) { osz->set_sample_time(v); });
    // The trigger set-up; in NORMAL mode the trigger is CH3, and the drive is told so
    auto corrected = std::make_shared<bool>(false);
    auto word = std::make_shared<std::uint32_t>(0);
    seq.read(QStringLiteral("osc_triggerconfig"), ReadKind::value, false, [this, osz, corrected, word](std::uint32_t v) {
        *word = v;
        take_trigger_word(v);
        *corrected = osz->get_normal_mode() && (v & 0xFF) != 2;
        if (*corrected) {
            error_msg(QStringLiteral("ERROR: Trigger CHANNEL in NORMAL Mode always CH3!"));
            osz->set_trig_channel(2);
        }
    });
    seq.write(QStringLiteral("osc_triggerconfig"), false,
              [osz, word] { return (*word & ~0xFFu) | (osz->get_trig_channel() & 0xFFu); });
    seq.only_if([corrected] { return *corrected; });
    // The level the settings file keeps goes to the drive
    add_trigger_level_write(seq);
    seq.read(QStringLiteral("osc_triggermask"), ReadKind::value, false, [this, osz](std::uint32_t v) {
        osz->set_trig_mask(v == 0 ? 1 : v);
        w.trig_mask = osz->get_trig_mask();
        trigger_from_model();
    });
    // The screen time onto the grid
    auto snapped = std::make_shared<bool>(false);
    seq.read(QStringLiteral("rs232_osc_screen_time"), ReadKind::value, false, [this, osz, snapped](std::uint32_t v) {
        osz->snap_screen_time(v, *snapped);
        w.screen_time = v;
    });
    seq.write(QStringLiteral("rs232_osc_screen_time"), false, [this] { return w.screen_time; });
    seq.only_if([snapped] { return *snapped; });
    // The time base of the file's time scale
    seq.local([this, osz] {
        w.timebase = osz->get_timebase_value();
        osz->set_timebase_divider(w.timebase);
    });
    seq.write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
    // The delay's limits
    seq.read_limits(QStringLiteral("osc_delay"));
    seq.local([osz] {
        std::int32_t lo = 0, hi = 0;
        if (TGlob* g = glob(); g && g->get_borderlimits_int(QStringLiteral("osc_delay"), lo, hi))
            osz->set_delay_limits(lo, hi);
    });
    // The file's delay, as a share of the screen, goes to the drive in samples
    seq.local([this, osz] {
        in_time_delay->set_Value(osz->get_delay_perc() / 100.0 * osz->time_per_div() * TOszFile::screen_divisions);
        set_delay_limits();
        w.delay = calc_delay();
        osz->set_delay(w.delay);
    });
    seq.write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
    seq.local([this, osz] {
        w.timescale = osz->get_timescale();
        w.sample_time = osz->get_sample_time();
        w.timebase = osz->get_timebase_divider();
    });
}

void TOszi_ctrl_dlg::first_read_done()
{
    TOszFile* osz = model();
    m_copy = w;
    osz->save_backup();
    enable_pages(true);
    m_lists_ready = true;
    build_lists();
    build_tabs();
    show_page(0);
    setup_ranges();
    remember_ko_values();
    osz->set_ctrl_ready(true);
}

// ---------------------------------------------------------------- the restore

// The engine writes none of the values back: the recorder's objects are this window's.
void TOszi_ctrl_dlg::add_before_restore(TDriveSequence& seq)
{
    TOszFile* osz = model();
    const int last = static_cast<int>(osz->get_max_channel() + (osz->get_normal_mode() ? 1 : 0));
    for (int i = 0; i <= last && i < TOszFile::C_MAX_OSZI_CHAN; ++i) {
        seq.write(indexed("osc_data", i), false, [osz, i] { return static_cast<std::uint32_t>(osz->get_chan_funcnr(i)); });
        seq.write(indexed("osc_KO_nr", i), false, [osz, i] { return static_cast<std::uint32_t>(osz->get_free_ko(i)); });
        seq.write(indexed("osc_KO_mask", i), false, [osz, i] {
            if (osz->get_fixed256() && !osz->chan_shows_free_object(i))
                return osz->get_chan_komask(i);
            return osz->get_free_komask(i);
        });
    }
    seq.write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
    seq.write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
    // The run bit is cleared: the oscilloscope window arms the recorder again.
    seq.write(QStringLiteral("osc_control"), false, [] { return 0u; });
    seq.write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
    seq.write(QStringLiteral("osc_triggerlevel"), true, [this] { return static_cast<std::uint32_t>(w.trig_level); });
    seq.write(QStringLiteral("osc_triggermask"), false, [this] { return w.trig_mask; });
}

// ---------------------------------------------------------------- the writes

// A write starts with the written flag set, the change mark cleared, the read-back asked for
// and the controls taken into the working values (the engine's part). Then the model takes
// the change and the drive gets the objects the change concerns.
void TOszi_ctrl_dlg::add_write_steps(int value, TDriveSequence& seq)
{
    TOszFile* osz = model();
    const int c = static_cast<int>(w.channel);
    const auto in_model = [&seq](auto change) { seq.local(std::move(change)); };
    switch (value) {
    case v_stdsel:
        add_signal_writes(seq, c, true);
        seq.local([this, &seq, c] {
            if (w.funcnr == TOszFile::func_free_object)
                add_free_object_follow(seq, c);
        });
        break;
    case v_trig_stdsel:
        in_model([c] {
            if (c != 2)
                error_msg(QStringLiteral("ERROR: Trigger Channel Index MUST BE CH3 !"));
        });
        add_signal_writes(seq, c, false);
        add_trigger_level_write(seq);
        break;
    case v_scale: in_model([this, osz, c] { osz->set_chan_scale(c, w.scale); }); break;
    case v_offset: in_model([this, osz, c] { osz->set_chan_offset(c, w.offset); }); break;
    case v_colour: in_model([this, osz, c] { osz->set_chan_color(c, w.color); }); break;
    case v_chan_signed:
    case v_trig_signed: in_model([this, osz, c] { osz->set_free_kosigned(c, w.free_signed); }); break;
    case v_chan_unit:
    case v_trig_unit: in_model([this, osz, c] { osz->set_free_kounit(c, w.free_unit); }); break;
    case v_chan_mask:
    case v_trig_ko_mask:
        in_model([this, osz, c] { osz->set_free_komask(c, w.free_mask); });
        add_mask_write(seq, c);
        break;
    case v_chan_ko: add_object_search(seq); break;
    case v_trig_ko:
        in_model([this] {
            pan_trigger->setEnabled(false);
            in_chan_ko->set_Value(in_trig_KO->Value());
        });
        add_object_search(seq);
        break;
    case v_timebase:
        in_model([this, osz] {
            // The delay keeps its share of the screen.
            const double share =
                static_cast<double>(in_time_delay->Value()) / (osz->time_per_div() * TOszFile::screen_divisions);
            osz->set_timescale(w.timescale);
            w.timebase = osz->get_timebase_value();
            osz->set_timebase_divider(w.timebase);
            in_time_delay->set_Value(osz->time_per_div() * TOszFile::screen_divisions * share);
            set_delay_limits();
            w.screen_time = osz->calc_screen_time();
        });
        seq.write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
        seq.write(QStringLiteral("rs232_osc_screen_time"), false, [this] { return w.screen_time; });
        add_delay_group(seq);
        break;
    case v_delay:
        in_model([this, osz] { osz->set_delay(w.delay); });
        seq.write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
        break;
    case v_trigger:
        in_model([this, osz] { osz->set_trig_channel(w.trig_channel); });
        add_trigger_word_write(seq);
        add_trigger_level_write(seq);
        break;
    case v_level: add_trigger_level_write(seq); break;  // the level went into the model with the controls
    case v_trig_mask:
        in_model([this, osz] {
            osz->set_trig_mask(w.trig_mask);
            osz->set_free_komask(static_cast<int>(osz->get_trig_channel()), w.trig_mask);
        });
        seq.write(QStringLiteral("osc_triggermask"), false, [this] { return w.trig_mask; });
        break;
    case v_edge:
        in_model([this, osz] {
            sp_trig_falling->set_is_changed(false);
            osz->set_trig_rising(w.rising);
        });
        add_trigger_word_write(seq);
        break;
    case v_mode:
        in_model([this, osz] { osz->set_trig_mode(w.trig_mode); });
        add_trigger_word_write(seq);
        break;
    default: break;
    }
}

// A new signal: its function number, in fixed-256 mode its mask, and on the trigger's channel
// the level kept for it.
void TOszi_ctrl_dlg::add_signal_writes(TDriveSequence& seq, int ch, bool level_of_trigger_channel)
{
    TOszFile* osz = model();
    seq.local([this, osz, ch] {
        m_signal_before = {ch, osz->get_chan_stdsel(ch), osz->get_chan_funcnr(ch), osz->get_chan_komask(ch)};
        osz->set_chan_stdsel(ch, w.stdsel);
        w.funcnr = osz->get_chan_funcnr(ch);
    });
    seq.write(indexed("osc_data", ch), false, [this] { return static_cast<std::uint32_t>(w.funcnr); });
    seq.write(indexed("osc_KO_mask", ch), false, [osz, ch] { return osz->get_chan_komask(ch); });
    seq.only_if([osz] { return osz->get_fixed256(); });
    if (level_of_trigger_channel) {
        add_trigger_level_write(seq);
        seq.only_if([osz, ch] { return static_cast<std::uint32_t>(ch) == osz->get_trig_channel(); });
        seq.if_refused([this](const QString&) { m_signal_undo = m_signal_before.ch >= 0; });
    }
}

// The free object chosen as a signal brings its signedness, unit and mask, then its number.
void TOszi_ctrl_dlg::add_free_object_follow(TDriveSequence& seq, int ch)
{
    TOszFile* osz = model();
    seq.local([this, osz, ch] {
        for (int v : {v_chan_signed, v_chan_unit, v_chan_mask})
            reread_pending[static_cast<std::size_t>(v)] = true;
        calc_values(false);
        osz->set_free_kosigned(ch, w.free_signed);
        osz->set_free_kounit(ch, w.free_unit);
        osz->set_free_komask(ch, w.free_mask);
    });
    add_mask_write(seq, ch);
    add_object_search(seq);
}

void TOszi_ctrl_dlg::add_mask_write(TDriveSequence& seq, int ch)
{
    seq.write(indexed("osc_KO_mask", ch), false, [this] { return w.free_mask; });
}

// The time scale's delay: written as if the user had changed it.
void TOszi_ctrl_dlg::add_delay_group(TDriveSequence& seq)
{
    seq.local([this] {
        in_time_delay->set_is_Changed(false);
        reread_pending[v_delay] = true;
        calc_values(false);
        model()->set_delay(w.delay);
    });
    seq.write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
}

void TOszi_ctrl_dlg::add_trigger_level_write(TDriveSequence& seq)
{
    seq.write(QStringLiteral("osc_triggerlevel"), true, [this] { return static_cast<std::uint32_t>(trigger_channel_level()); });
}

void TOszi_ctrl_dlg::add_trigger_word_write(TDriveSequence& seq)
{
    seq.write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
}

// The object number check: a number the drive does not have is moved one address at a time
// in the direction of the change, one question per round, until the drive has it; at the
// limits of osc_KO_nr0 the null object is taken. Then the number is written.
void TOszi_ctrl_dlg::add_object_search(TDriveSequence& seq)
{
    const int ch = static_cast<int>(w.channel);
    const int round = seq.here();
    seq.local([this] {
        pan_channel->setEnabled(false);
        written = true;
        long double v = std::min<long double>(in_chan_ko->Value(), 0xFFFF);
        v = std::max<long double>(std::min<long double>(v, m_ko_max), m_ko_min);
        in_chan_ko->set_Value(v);
        in_chan_ko->set_is_Changed(false);
        calc_values(false);
    });
    seq.exists([this] { return static_cast<std::uint16_t>(w.free_ko); }, [this](bool exists) { m_exists = exists; });
    seq.again_from(round, [this] { return next_object_number(); });
    seq.local([this, ch] {
        model()->set_free_ko(ch, static_cast<std::int32_t>(w.free_ko));
        reread_pending[v_chan_ko] = true;
    });
    seq.write(indexed("osc_KO_nr", ch), false, [this] { return w.free_ko; });
}

// After the drive's answer: true when the number moved on and is to be asked for again.
bool TOszi_ctrl_dlg::next_object_number()
{
    if (m_exists)
        return false;
    if (w.free_ko == m_ko_min || w.free_ko == m_ko_max) {
        w.free_ko = static_cast<std::uint32_t>(proc().get_KO_adr(QStringLiteral("commh_null")));
        return false;
    }
    const long double v = in_chan_ko->Value();
    const int direction = v > m_prev_chan_ko ? 1 : -1;
    const bool moved = direction > 0 ? v < in_chan_ko->get_max() : v > in_chan_ko->get_min();
    if (moved)
        in_chan_ko->set_Value(v + direction);
    in_trig_KO->set_Value(in_chan_ko->Value());
    return moved;
}

// ---------------------------------------------------------------- the read-backs

void TOszi_ctrl_dlg::add_reread_steps(int value, TDriveSequence& seq)
{
    TOszFile* osz = model();
    const int c = static_cast<int>(w.channel);
    const auto from_model = [&seq](auto take) { seq.local(std::move(take)); };
    const auto read = [&seq](const QString& object, bool is_signed, TDriveSequence::ValueSink sink) {
        seq.read(object, ReadKind::value, is_signed, std::move(sink));
    };
    switch (value) {
    case v_stdsel:
        read(indexed("osc_KO_mask", c), false, [this, osz, c](std::uint32_t v) {
            w.komask = v == 0 ? 1 : v;
            osz->set_free_komask(c, w.komask);
        });
        seq.only_if([osz] { return osz->get_fixed256(); });
        read(indexed("osc_data", c), false, [this, osz, c](std::uint32_t v) {
            osz->set_chan_by_function(c, static_cast<std::int32_t>(v), w.komask);
            w.stdsel = osz->get_chan_stdsel(c);
            osz->take_stdchan_scale(c);
            w.scale = osz->get_chan_scale(c);
            if (static_cast<std::uint32_t>(c) == osz->get_trig_channel())
                osz->set_trigger_changed();
        });
        break;
    case v_scale: from_model([this, osz, c] { w.scale = osz->get_chan_scale(c); }); break;
    case v_offset: from_model([this, osz, c] { w.offset = osz->get_chan_offset(c); }); break;
    case v_colour: from_model([this, osz, c] { w.color = osz->get_chan_color(c); }); break;
    case v_chan_signed: from_model([this, osz, c] { w.free_signed = osz->get_free_kosigned(c); }); break;
    case v_chan_unit: from_model([this, osz, c] { w.free_unit = osz->get_free_kounit(c); }); break;
    case v_chan_ko: read(indexed("osc_KO_nr", c), false, [this](std::uint32_t v) { w.free_ko = v; }); break;
    case v_chan_mask: read(indexed("osc_KO_mask", c), false, [this](std::uint32_t v) { w.free_mask = v; }); break;
    case v_timebase: read(QStringLiteral("osc_timebase"), false, [this](std::uint32_t v) { w.timebase = v; }); break;
    case v_delay:
        read(QStringLiteral("osc_delay"), true, [this](std::uint32_t v) { w.delay = static_cast<std::int32_t>(v); });
        break;
    case v_trigger:
        read(QStringLiteral("osc_triggerconfig"), false, [this, osz](std::uint32_t v) {
            take_trigger_word(v);
            w.trig_mask = osz->get_free_komask(static_cast<int>(osz->get_trig_channel()));
            trigger_from_model();
        });
        break;
    case v_level:
        read(QStringLiteral("osc_triggerlevel"), true, [this, osz](std::uint32_t v) {
            const int d = static_cast<int>(osz->get_chan_stdsel(static_cast<int>(osz->get_trig_channel())));
            osz->set_stdchan_triglevel(d, static_cast<std::int32_t>(v));
            w.trig_level = osz->get_stdchan_triglevel(d);
        });
        break;
    case v_trig_mask:
        read(QStringLiteral("osc_triggermask"), false, [this, osz](std::uint32_t v) {
            osz->set_trig_mask(v);
            osz->set_free_komask(static_cast<int>(osz->get_trig_channel()), v);
            w.trig_mask = osz->get_trig_mask();
        });
        break;
    default: break;
    }
}

void TOszi_ctrl_dlg::reread_finished(int value)
{
    if (value == v_stdsel) {
        // The signal names in the trigger list follow.
        fill_trig_channel_list();
    } else if (value == v_chan_ko) {
        pan_channel->setEnabled(true);
        pan_trigger->setEnabled(true);
        remember_ko_values();
    }
}

// ---------------------------------------------------------------- opener

bool menu_oszi_ctrl()
{
    TGlob* g = glob();
    if (!g || !g->tasklist || !serial_line_or_tell())
        return false;
    if (g->tasklist->task_exists(QStringLiteral("oszi_ctrl"))) {
        g->tasklist->show_task(QStringLiteral("oszi_ctrl"));
        return false;
    }
    // Opened before the oscilloscope command read the settings: the signal table comes from
    // the file.
    if (g->osz_file && g->osz_file->not_read())
        g->osz_file->read_from_file();
    auto* dlg = new TOszi_ctrl_dlg;
    if (!g->tasklist->melden(dlg, true, QStringLiteral("oszi_ctrl")))
        return false;
    dlg->set_registered(true);
    return true;
}

bool TOszi_ctrl_dlg::working_state(const QString& object) const
{
    for (const char* name : {"rs232_osc_screen_time", "osc_timebase", "osc_delay", "osc_triggerlevel"})
        if (object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace tvx
