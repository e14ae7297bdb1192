// The settings window's form: its controls, pages and lists, and calc_values, which shows
// the working values in the controls or takes the controls into them. The drive dialogue is
// in oszi_ctrl_dlg.cpp.
#include "diag/oszi_ctrl_dlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "diag/osz_screen.h"
#include "platform/messageservice.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/listcombobox.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tvx {

namespace {

// The unit lists: entry -> unit code, and the text of each entry (0: the plain number).
constexpr std::uint8_t k_unit_codes[] = {u_none, u_curr, u_curr_eff, u_perc, u_pos32, u_speed,
                                         u_accel, u_temp, u_time, u_volt, u_rotor_win};
// Entry i here belongs to entry i of k_unit_codes, so both arrays must keep the same order and
// length. unit_of_entry and entry_of_unit also carry the count as the literals 10 and 11, which
// have to follow any new unit.
constexpr int k_unit_texts[] = {0, tx::current_283, tx::current_rms_300, tx::percent_16_bits_282, tx::position_32_bits_281, tx::speed_280,
                                 tx::acceleration_279, tx::temperature_278, tx::time_277, tx::voltage_276,
                                 tx::rotor_angle_constant_275};


// A colour as a Windows colour value (0x00BBGGRR).
std::int32_t from_qcolor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The colour panel of a trace as a change-tracking control: its value is the colour.
class TColourPanel : public QPushButton, public TUpdateInput {
public:
    explicit TColourPanel(QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setAutoFillBackground(true);
        setMinimumHeight(22);
    }
    std::int32_t colour() const { return m_colour; }
    bool changed() override { return m_changed; }
    void set_changed(bool changed) override { m_changed = changed; }
    TInputValue drive_value() override { return m_colour; }
    // Takes the colour and repaints the button without touching m_changed. Callers that mean a
    // user's choice must call set_changed(true) afterwards, as pan_colorClick and show_values do.
    void show_drive_value(const TInputValue& value) override
    {
        m_colour = static_cast<std::int32_t>(value.to_int64());
        setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(osz_colour(m_colour).name()));
    }

private:
    std::int32_t m_colour = 0;
    bool m_changed = false;
};

// The cast is unchecked. It holds because FormCreate makes pan_color as a TColourPanel, so it must
// not be used on another button.
TColourPanel* colour_panel(QPushButton* b) { return static_cast<TColourPanel*>(b); }

// The picture on an edge button: a step up or down.
QIcon edge_icon(bool rising)
{
    QPixmap pm(24, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    // Pixmap rows count downwards, so the low level has the larger number. A rising edge runs from
    // row 13 up to row 3, a falling one from row 3 down to row 13.
    const int low = 13, high = 3;
    const int from = rising ? low : high, to = rising ? high : low;
    p.drawLine(1, from, 11, from);
    p.drawLine(11, from, 11, to);
    p.drawLine(11, to, 22, to);
    // These two strokes are the arrow head. Both end on the vertical line at column 11: for a
    // rising edge they go from row 9 to the tip at row 6, for a falling edge from row 7 to the tip
    // at row 10.
    p.drawLine(8, rising ? 9 : 7, 11, rising ? 6 : 10);
    p.drawLine(14, rising ? 9 : 7, 11, rising ? 6 : 10);
    return QIcon(pm);
}

QString no_colon(int text) { return remove_char(QLatin1Char(':'), get_text(text)); }

QLabel* sunken_panel(QWidget* parent, const char* name, int width)
{
    auto* l = named<QLabel>(parent, name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(width);
    return l;
}

// One address up or down while that stays within the input's limits; marked changed in any case.
void step_object_number(TInbox* in, int direction)
{
    // The sum is tested before it is stored, so at a limit the old number stays. With limits 0 to
    // 1048575, a plus at 1048575 gives 1048576 and is not taken.
    const long double v = in->Value() + direction;
    if (v >= in->get_min() && v <= in->get_max())
        in->set_Value(v);
    in->set_is_Changed(true);
}

}  // namespace

std::uint8_t TOszi_ctrl_dlg::unit_of_entry(int entry)
{
    // A list without a selection reports -1, which ends up as u_none here, like entry 0 and any
    // number above 10.
    return entry >= 1 && entry <= 10 ? k_unit_codes[entry] : static_cast<std::uint8_t>(u_none);
}

int TOszi_ctrl_dlg::entry_of_unit(std::uint8_t code)
{
    // The reverse of unit_of_entry, by linear search. A code that is not in the table falls back
    // to entry 0, the plain number.
    for (int i = 0; i < 11; ++i)
        if (k_unit_codes[i] == code)
            return i;
    return 0;
}

// ---------------------------------------------------------------- the form

void TOszi_ctrl_dlg::FormCreate()
{
    auto* content = new QWidget(this);
    auto* top = new QVBoxLayout(content);
    top->setContentsMargins(0, 0, 0, 0);
    TabControl = named<QTabBar>(content, "TabControl");
    TabControl->setExpanding(false);
    top->addWidget(TabControl);
    // All pages go into the same column under the tab bar. A hidden widget takes no room in a Qt
    // layout, so the one page left visible gets the whole area.
    const auto page = [&](const char* name) {
        auto* p = named<QWidget>(content, name);
        top->addWidget(p, 1);
        return p;
    };
    const auto label = [this](QWidget* parent, int text) {
        auto* l = new QLabel(parent);
        add_caption(l, text);
        return l;
    };
    const auto box = [this](QWidget* parent, const char* name, int text) {
        auto* b = named<QGroupBox>(parent, name);
        add_caption(b, text);
        return b;
    };
    // The stretch after the last widget takes up the spare height, so the groups stay at the top
    // of the page instead of being spread over it.
    const auto stack = [](QWidget* parent, std::initializer_list<QWidget*> widgets) {
        auto* column = new QVBoxLayout(parent);
        column->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : widgets)
            column->addWidget(w);
        column->addStretch(1);
    };
    // The group of a free object, alike on the channel and the trigger page.
    const auto free_object_box = [&](QWidget* parent, const char* side, const char* box_name, const char* ko_name) {
        // Builds an object name from the pattern and the side: "but_%1_KO_minus" with "chan"
        // becomes "but_chan_KO_minus". The result is a temporary byte array, so constData() may be
        // used only within the same call expression.
        const auto name = [side](const char* pattern) {
            return QString::fromLatin1(pattern).arg(QLatin1String(side)).toLatin1();
        };
        auto* b = box(parent, box_name, tx::freely_selectable_communication_319);
        auto* ko = named<TInbox>(b, ko_name);
        auto* minus = named<QPushButton>(b, name("but_%1_KO_minus").constData());
        auto* plus = named<QPushButton>(b, name("but_%1_KO_plus").constData());
        minus->setText(QStringLiteral("-"));
        plus->setText(QStringLiteral("+"));
        auto* is_signed = named<TUpdateCheckbox>(b, name("ucb_%1_KO_signed").constData());
        auto* unit = named<TClosedListCombobox>(b, name("ucb_%1_KO_punit").constData());
        auto* mask = named<TInbox>(b, name("in_%1_KO_mask").constData());
        QLabel* labels[4] = {label(b, tx::object_number_288), label(b, tx::signed_286), label(b, tx::physical_unit_284),
                             label(b, tx::mask_790)};
        make_grid(b, {{{labels[0]}, {ko}, {minus}, {plus}},
                      {{labels[1]}, {is_signed}},
                      {{labels[2]}, {unit, 3}},
                      {{labels[3]}, {mask, 3}}});
        // The order of this tuple is the contract with the two std::tie calls below. Several
        // neighbours have the same type, such as minus and plus or the labels, so a swapped pair
        // would still compile and only show up as wrong controls.
        return std::tuple{b, labels[0], ko, minus, plus, labels[1], is_signed, labels[2], static_cast<TUpdateCombobox*>(unit),
                          labels[3], mask};
    };

    // ---- channel page
    pan_channel = page("pan_channel");
    // This group gets no fixed caption because its title is the channel number. strings and
    // calc_values set it, and channel 0 reads "CH1".
    gb_channel = named<QGroupBox>(pan_channel, "gb_channel");
    ucb_chan_stdsel = named<TClosedListCombobox>(gb_channel, "ucb_chan_stdsel");
    lab_chan_scale = label(gb_channel, tx::scaling_140);
    usc_chan_scale = named<TUpdateScrollbar>(gb_channel, "usc_chan_scale");
    pan_chan_scale = sunken_panel(gb_channel, "pan_chan_scale", 130);
    lab_chan_offset = label(gb_channel, tx::offset_438);
    in_chan_offset = named<TInbox>(gb_channel, "in_chan_offset");
    but_chan_offset = named<QPushButton>(gb_channel, "but_chan_offset");
    but_chan_reset = named<QPushButton>(gb_channel, "but_chan_reset");
    add_caption(but_chan_reset, tx::clear_45, cap_no_amp);
    // It must be a TColourPanel, since colour_panel casts back to that type without a check.
    pan_color = named<TColourPanel>(gb_channel, "pan_color");
    make_grid(gb_channel, {{{ucb_chan_stdsel, 4}},
                           {{lab_chan_scale}, {usc_chan_scale, 2}, {pan_chan_scale}},
                           {{lab_chan_offset}, {in_chan_offset}, {but_chan_offset}, {but_chan_reset}},
                           {{pan_color, 4}}});
    // The members must stand in the order in which free_object_box returns its controls; the same
    // goes for the trigger page below.
    std::tie(gb_free_KO, lab_chan_KO, in_chan_ko, but_chan_KO_minus, but_chan_KO_plus, lab_chan_KO_signed,
             ucb_chan_KO_signed, lab_chan_KO_punit, ucb_chan_KO_punit, lab_chan_KO_mask, in_chan_KO_mask) =
        free_object_box(pan_channel, "chan", "gb_free_KO", "in_chan_ko");
    stack(pan_channel, {gb_channel, gb_free_KO});

    // ---- time-base page
    pan_timebase = page("pan_timebase");
    gb_timebase = box(pan_timebase, "gb_timebase", tx::time_base_1112);
    lab_time_base = label(gb_timebase, tx::time_779);
    usc_time_base = named<TUpdateScrollbar>(gb_timebase, "usc_time_base");
    pan_time_base = sunken_panel(gb_timebase, "pan_time_base", 110);
    lab_time_delay = label(gb_timebase, tx::delay_780);
    in_time_delay = named<TInbox>(gb_timebase, "in_time_delay");
    make_grid(gb_timebase, {{{lab_time_base}, {usc_time_base}, {pan_time_base}}, {{lab_time_delay}, {in_time_delay, 2}}});
    stack(pan_timebase, {gb_timebase});

    // ---- trigger page
    pan_trigger = page("pan_trigger");
    gb_trigger = box(pan_trigger, "gb_trigger", tx::trigger_source_781);
    ucb_trig_channel = named<TClosedListCombobox>(gb_trigger, "ucb_trig_channel");
    ucb_trig_stdsel = named<TClosedListCombobox>(gb_trigger, "ucb_trig_stdsel");
    // Auto-exclusive buttons exclude each other only among children of the same parent. With a
    // widget of their own the two edge buttons form a closed pair, and checking one unchecks the
    // other.
    auto* edges = new QWidget(gb_trigger);
    auto* edge_row = new QHBoxLayout(edges);
    edge_row->setContentsMargins(0, 0, 0, 0);
    sp_trig_rising = named<TUpdateSpeedButton>(edges, "sp_trig_rising");
    sp_trig_falling = named<TUpdateSpeedButton>(edges, "sp_trig_falling");
    for (auto [button, rising] : {std::pair{sp_trig_rising, true}, {sp_trig_falling, false}}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setIcon(edge_icon(rising));
        button->setIconSize(QSize(24, 16));
        edge_row->addWidget(button);
    }
    edge_row->addStretch(1);
    lab_trig_level = label(gb_trigger, tx::level_782);
    in_trig_level = named<TInbox>(gb_trigger, "in_trig_level");
    lab_trig_mask = label(gb_trigger, tx::mask_790);
    in_trig_mask = named<TInbox>(gb_trigger, "in_trig_mask");
    make_grid(gb_trigger, {{{ucb_trig_channel, 2}},
                           {{ucb_trig_stdsel, 2}},
                           {{edges, 2}},
                           {{lab_trig_level}, {in_trig_level}},
                           {{lab_trig_mask}, {in_trig_mask}}});
    rg_trig_mode = named<TUpdateRadioGroup>(pan_trigger, "rg_trig_mode");
    add_caption(rg_trig_mode, tx::mode_1593);
    // One column for each of the three modes that strings puts in.
    rg_trig_mode->set_Columns(3);
    std::tie(gb_trig_free_KO, lab_trig_KO, in_trig_KO, but_trig_KO_minus, but_trig_KO_plus, lab_trig_KO_signed,
             ucb_trig_KO_signed, lab_trig_KO_punit, ucb_trig_KO_punit, lab_trig_KO_mask, in_trig_KO_mask) =
        free_object_box(pan_trigger, "trig", "gb_trig_free_KO", "in_trig_KO");
    stack(pan_trigger, {gb_trigger, rg_trig_mode, gb_trig_free_KO});

    lay_out_with_buttons(content, okbtn, cancelbtn, HelpBtn);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    add_caption(this, tx::oscilloscope_settings_860);
    add_caption(okbtn, tx::ok_1169);
    add_caption(cancelbtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    // ---- inputs (an input holds value x display factor as integer: the factor first, then
    // the limits in display units)
    in_chan_offset->set_prop_factor(100);
    in_time_delay->set_prop_factor(1000);
    in_chan_offset->set_Decimals(2);
    in_chan_offset->set_limits(-32, 32);
    in_chan_offset->set_changes_protected(0.1L, 1.0L);
    in_chan_offset->set_PostString(QStringLiteral(" div"));
    for (TInbox* in : {in_chan_ko, in_trig_KO}) {
        in->set_Decimals(0);
        in->set_Viewing(tInboxView::view_uhex_32);
        in->set_PostString(QStringLiteral(" (hex)"));
    }
    // The upper limit is FFFFF in the hexadecimal view. Unlike the trigger page's object number,
    // this limit is not replaced by the one from the object table further down.
    in_chan_ko->set_limits(0, 1048575);
    for (TInbox* in : {in_chan_KO_mask, in_trig_KO_mask, in_trig_mask}) {
        in->set_Decimals(0);
        in->set_Viewing(tInboxView::view_uhex_32);
    }
    in_time_delay->set_Decimals(1);
    in_time_delay->set_changes_protected(1, 10);
    in_time_delay->set_PostString(QStringLiteral(" ms"));
    // Only the decimals are fixed here. Unit, limits and steps of the level depend on the trigger
    // channel, so show_level_input sets them, and set_display_factors takes the factor from the
    // model.
    in_trig_level->set_Decimals(2);
    for (TUpdateScrollbar* bar : {usc_chan_scale, usc_time_base}) {
        bar->setOrientation(Qt::Horizontal);
        bar->setMinimumWidth(160);
        bar->setSingleStep(1);
        bar->setPageStep(2);
    }
    // A starting range only. calc_values and setup_ranges replace it with the index limits of the
    // selected channel.
    usc_chan_scale->setRange(-12, 12);
    // The bar's position is the time-scale index itself, stored unchanged in w.timescale, so the
    // last position is one less than the number of scales.
    usc_time_base->setRange(0, TOszFile::timescale_count - 1);
    for (TInbox* in : {in_trig_mask, in_trig_KO, in_trig_KO_mask, in_chan_ko, in_chan_KO_mask})
        in->set_Scrollbar_visible(false);
    // The trigger mask is never offered for editing on this form, but the input stays in use:
    // calc_values fills it from w.trig_mask and reads it back from there.
    lab_trig_mask->hide();
    in_trig_mask->hide();
    // Page panels share one place; the channel page shows first.
    pan_timebase->hide();
    pan_trigger->hide();

    // Object numbers and masks within the limits of the object table.
    TGlob* g = glob();
    // Without the global data the limits set so far stay. Each lookup below may fail on its own,
    // and lo and hi are used only after a lookup that succeeded.
    if (g) {
        std::uint32_t lo = 0, hi = 0;
        if (g->get_borderlimits_lw(QStringLiteral("osc_KO_nr0"), lo, hi)) {
            m_ko_min = lo;
            m_ko_max = hi;
        }
        // This stands outside the lookup on purpose of the fallback: if the object table gives no
        // limits, the input gets the values m_ko_min and m_ko_max already hold.
        in_trig_KO->set_limits(m_ko_min, m_ko_max);
        if (g->get_borderlimits_lw(QStringLiteral("osc_KO_mask0"), lo, hi)) {
            in_chan_KO_mask->set_limits(lo, hi);
            in_trig_KO_mask->set_limits(lo, hi);
        }
        if (g->get_borderlimits_lw(QStringLiteral("osc_triggermask"), lo, hi))
            in_trig_mask->set_limits(lo, hi);
    }
    TOszFile* osz = model();
    // A first setting by the option alone. strings later also asks whether the help was found, and
    // hides the button if not.
    HelpBtn->setVisible(osz && osz->get_option_hlf());

    // The tab bar also emits currentChanged when code adds, removes or selects tabs. m_building
    // keeps those signals from being taken for a click by the user.
    connect(TabControl, &QTabBar::currentChanged, this, [this] {
        if (!m_building)
            TabControlChange();
    });
    connect(pan_color, &QPushButton::clicked, this, [this] { pan_colorClick(); });
    connect(but_chan_offset, &QPushButton::clicked, this, [this] { but_chan_offsetClick(); });
    connect(but_chan_reset, &QPushButton::clicked, this, [this] { but_chan_resetClick(); });
    // The lambda takes the input and the direction by value, because the loop's variables are gone
    // by the time a button is clicked.
    for (auto [button, in, direction] : {std::tuple{but_chan_KO_minus, in_chan_ko, -1}, {but_chan_KO_plus, in_chan_ko, 1},
                                         {but_trig_KO_minus, in_trig_KO, -1}, {but_trig_KO_plus, in_trig_KO, 1}})
        connect(button, &QPushButton::clicked, this, [in, direction] { step_object_number(in, direction); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });
    // The edge buttons are a pair: a click on either counts as the edge changed.
    connect(sp_trig_rising, &QToolButton::clicked, this, [this] { sp_trig_falling->set_is_changed(true); });
    connect(sp_trig_falling, &QToolButton::clicked, this, [this] { sp_trig_rising->set_is_changed(true); });
}

void TOszi_ctrl_dlg::strings()
{
    // Handlers that look at m_building stay quiet while texts and lists are replaced. It is
    // cleared again before the tabs are dealt with, since build_tabs and build_lists set and clear
    // it themselves.
    m_building = true;
    in_time_delay->set_Description(no_colon(tx::delay_780));
    in_chan_offset->set_Description(no_colon(tx::offset_438));
    in_trig_level->set_Description(no_colon(tx::level_782));
    for (TInbox* in : {in_trig_mask, in_trig_KO_mask, in_chan_KO_mask})
        in->set_Description(no_colon(tx::mask_790));
    for (TInbox* in : {in_trig_KO, in_chan_ko})
        in->set_Description(no_colon(tx::object_number_288));
    if (TGlob* g = glob(); g && g->link) {
        const int lang = g->link->get_language(*g);
        for (TInbox* in : {in_time_delay, in_chan_offset, in_trig_level, in_trig_mask, in_trig_KO_mask, in_chan_KO_mask,
                           in_trig_KO, in_chan_ko})
            in->set_language(lang);
    }
    gb_channel->setTitle(QStringLiteral("CH%1").arg(w.channel + 1));
    but_chan_offset->setText(QStringLiteral(" 0 "));
    {
        // New items replace the whole group, so the selection is saved and put back by index. The
        // change mark is cleared only if it was clear before; a choice the user has made but not
        // yet written stays marked.
        const int mode = rg_trig_mode->ItemIndex();
        const bool changed = rg_trig_mode->is_changed();
        rg_trig_mode->set_Items({get_text(tx::auto_783), get_text(tx::normal_784), get_text(tx::single_785)});
        rg_trig_mode->set_ItemIndex(mode);
        if (!changed)
            rg_trig_mode->set_is_changed(false);
    }
    TGlob* g = glob();
    TOszFile* osz = model();
    HelpBtn->setVisible(osz && osz->get_option_hlf() && g && g->qtd_help && g->qtd_help->help_found());
    m_building = false;

    // Until the lists are ready only the captions are set. The tabs are emptied and the function
    // returns before it would fill lists or show values.
    if (!m_lists_ready) {
        // During the first reading there are no pages yet.
        m_building = true;
        // Removing a tab moves the others down, so index 0 is always the next one to go.
        while (TabControl->count() > 0)
            TabControl->removeTab(0);
        m_building = false;
        return;
    }
    // The order matters: show_values selects entries by index, and an index has no effect on a
    // list that is still empty.
    build_tabs();
    build_lists();
    show_values();
}

void TOszi_ctrl_dlg::reset_window()
{
    // The model's ready flag is withdrawn and the pages are locked, but the contents of the
    // controls and of w stay as they are.
    if (TOszFile* osz = model())
        osz->set_ctrl_ready(false);
    enable_pages(false);
    raise();
}

// ---------------------------------------------------------------- pages, lists, display

int TOszi_ctrl_dlg::timebase_page() const
{
    // get_max_channel is the highest channel index, not a count. With 3 as the highest, the
    // channels are pages 0 to 3, the time base is page 4 and the trigger page 5. Without a model
    // one channel page is assumed.
    TOszFile* osz = model();
    return osz ? static_cast<int>(osz->get_max_channel()) + 1 : 1;
}

int TOszi_ctrl_dlg::trigger_page() const { return timebase_page() + 1; }

void TOszi_ctrl_dlg::build_tabs()
{
    m_building = true;
    // An empty tab bar reports -1, which becomes the first page.
    const int selected = std::max(0, TabControl->currentIndex());
    while (TabControl->count() > 0)
        TabControl->removeTab(0);
    for (int p = 0; p < timebase_page(); ++p)
        TabControl->addTab(QStringLiteral("CH%1").arg(p + 1));
    // Time base and trigger must be added in this order directly after the channels, because
    // timebase_page and trigger_page compute their positions from the channel count.
    TabControl->addTab(get_text(tx::time_base_1112));
    TabControl->addTab(QStringLiteral("Trigger"));
    // If there are now fewer tabs than before, the selection moves to the last one: page 5 with
    // only 4 tabs becomes page 3.
    TabControl->setCurrentIndex(std::min(selected, TabControl->count() - 1));
    m_building = false;
}

void TOszi_ctrl_dlg::build_lists()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    m_building = true;
    for (TUpdateCombobox* list : {ucb_chan_stdsel, ucb_trig_stdsel}) {
        // clear() drops the selection, so it is kept by index over the refill. This suits a change
        // of language, where the order of the entries stays and only their texts change. A list
        // that had no selection gets -1 back.
        const int at = list->currentIndex();
        list->clear();
        for (int d = 0; d <= static_cast<int>(osz->get_max_stdchan()); ++d)
            list->addItem(get_text(osz->get_stdchan_strnr(d)));
        list->setCurrentIndex(at);
    }
    for (TUpdateCombobox* list : {ucb_chan_KO_punit, ucb_trig_KO_punit}) {
        const int at = list->currentIndex();
        list->clear();
        for (int t : k_unit_texts)
            list->addItem(t == 0 ? QStringLiteral("1") : get_text(t));
        list->setCurrentIndex(at);
    }
    // This must come after the loop over the signal lists, as the trigger channel texts are put
    // together from the entries of ucb_chan_stdsel.
    fill_trig_channel_list();
    m_building = false;
}

void TOszi_ctrl_dlg::fill_trig_channel_list()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    // The guard is saved rather than simply cleared at the end, because build_lists calls this
    // with m_building already set and still needs it afterwards.
    const bool building = m_building;
    m_building = true;
    const int at = ucb_trig_channel->currentIndex();
    const bool changed = ucb_trig_channel->is_changed();
    ucb_trig_channel->clear();
    for (int i = 0; i <= static_cast<int>(osz->get_max_channel()); ++i) {
        // The model's signal number is used directly as the entry in ucb_chan_stdsel. Channel
        // index 1 gives "CH2 " followed by the text of its signal.
        const int d = static_cast<int>(osz->get_chan_stdsel(i));
        ucb_trig_channel->addItem(QStringLiteral("CH%1 ").arg(i + 1) + ucb_chan_stdsel->itemText(d));
    }
    ucb_trig_channel->setCurrentIndex(at);
    // Refilling is not a choice by the user, so a mark that was clear before is clear again; one
    // that was set is left alone.
    if (!changed)
        ucb_trig_channel->set_is_changed(false);
    m_building = building;
}

void TOszi_ctrl_dlg::set_units() { set_display_factors(); }

void TOszi_ctrl_dlg::set_display_factors()
{
    // The level's factor comes from the model and can differ between calls, while the others are
    // constant. Since inputs hold scaled integers, this has to run before any limits or values are
    // set.
    if (TOszFile* osz = model())
        in_trig_level->set_prop_factor(osz->get_trig_factor());
    in_chan_offset->set_prop_factor(100);
    in_time_delay->set_prop_factor(1000);
    for (TInbox* in : {in_chan_ko, in_trig_KO, in_chan_KO_mask, in_trig_KO_mask, in_trig_mask})
        in->set_prop_factor(1);
}

void TOszi_ctrl_dlg::setup_ranges()
{
    // The model must exist when this is called; there is no test as in build_lists.
    TOszFile* osz = model();
    usc_chan_scale->setRange(osz->get_chan_minindex(static_cast<int>(w.channel)),
                             osz->get_chan_maxindex(static_cast<int>(w.channel)));
    usc_time_base->setRange(0, TOszFile::timescale_count - 1);
    set_delay_limits();
}

void TOszi_ctrl_dlg::show_level_input()
{
    TOszFile* osz = model();
    // The level belongs to the trigger channel held by the model, which need not be the channel
    // selected in w.
    const int trig = static_cast<int>(osz->get_trig_channel());
    const bool digital = osz->get_chan_digital(trig);
    lab_trig_level->setVisible(!digital);
    in_trig_level->setVisible(!digital);
    if (!digital) {
        in_trig_level->set_PostString(osz->get_trig_level_unit());
        double lo = 0, hi = 0;
        osz->get_trig_level_limits(lo, hi);
        in_trig_level->set_limits(lo, hi);
        std::int32_t small_step = 0, large_step = 0;
        // The model's own step sizes are used where it has them; otherwise the steps are 1 and 10.
        if (osz->get_trig_level_steps(small_step, large_step))
            in_trig_level->set_int_changes(small_step, large_step);
        else
            in_trig_level->set_changes_protected(1, 10);
        in_trig_level->set_Value(osz->get_trig_level());
    } else {
        // A digital channel has no level to set. The input is hidden and gets a fixed 1, and
        // calc_values does not pass it on while it is hidden.
        in_trig_level->set_Value(1);
    }
    // The value was set by code, so it must not count as an entry to be written.
    in_trig_level->set_is_Changed(false);
}

void TOszi_ctrl_dlg::calc_values(bool show)
{
    TOszFile* osz = model();
    if (!osz)
        return;
    const int ch = static_cast<int>(w.channel);
    if (show) {
        // Saved and restored, so that a caller which has already set the guard keeps it.
        const bool building = m_building;
        m_building = true;
        set_display_factors();
        // The signal, and whether it has a scale and an offset
        gb_channel->setTitle(QStringLiteral("CH%1").arg(ch + 1));
        ucb_chan_stdsel->setCurrentIndex(static_cast<int>(w.stdsel));
        colour_panel(pan_color)->show_drive_value(w.color);
        // Signal 0 has neither scale nor offset, so those controls disappear and only the signal
        // list, the clear button and the colour remain.
        const bool has_signal = w.stdsel != 0;
        for (QWidget* c : std::initializer_list<QWidget*>{lab_chan_scale, usc_chan_scale, pan_chan_scale,
                                                         lab_chan_offset, in_chan_offset, but_chan_offset})
            c->setVisible(has_signal);
        // Scale and offset
        usc_chan_scale->setRange(osz->get_chan_minindex(ch), osz->get_chan_maxindex(ch));
        pan_chan_scale->setText(osz->get_scale_text(ch));
        std::int32_t index = 0;
        // A scale with no matching index is reported and shown at position 0.
        if (!scale_to_index(w.scale, index)) {
            error_msg(QStringLiteral("Toszi_ctrl_dlg.calc_values: Skalierung ungültig."));
            index = 0;
        }
        usc_chan_scale->setValue(index);
        in_chan_offset->set_Value(w.offset);
        // The free object
        const bool free_object = osz->chan_shows_free_object(ch);
        // The group may be hidden, but its inputs are filled all the same. Taking the controls
        // reads them without asking whether they are visible, so stale contents would end up in w.
        gb_free_KO->setVisible(free_object);
        in_chan_ko->set_Value(w.free_ko);
        ucb_chan_KO_signed->setChecked(w.free_signed);
        ucb_chan_KO_punit->setCurrentIndex(entry_of_unit(w.free_unit));
        in_chan_KO_mask->set_Value(w.free_mask);
        // Time base and delay
        pan_time_base->setText(osz->get_timebase_text());
        usc_time_base->setValue(static_cast<int>(w.timescale));
        // The delay comes from the model in milliseconds, because w.delay counts samples.
        in_time_delay->set_Value(osz->get_delay_ms());
        // The trigger source
        ucb_trig_stdsel->setVisible(w.normal);
        ucb_trig_channel->setVisible(!w.normal);
        if (w.normal)
            ucb_trig_stdsel->setCurrentIndex(static_cast<int>(w.stdsel));
        else
            ucb_trig_channel->setCurrentIndex(static_cast<int>(w.trig_channel));
        show_level_input();
        // Edge, mask, mode
        sp_trig_rising->setChecked(w.rising);
        sp_trig_falling->setChecked(!w.rising);
        lab_trig_mask->hide();
        in_trig_mask->hide();
        in_trig_mask->set_Value(w.trig_mask);
        // A mode outside 0 to 2 selects nothing. With mode 3 the group shows -1, and taking the
        // controls later leaves w.trig_mode at 3.
        rg_trig_mode->set_ItemIndex(w.trig_mode >= 0 && w.trig_mode < 3 ? w.trig_mode : -1);
        // The free object of the trigger page (CH3 in NORMAL mode)
        gb_trig_free_KO->setVisible(w.normal && free_object);
        in_trig_KO->set_Value(w.free_ko);
        ucb_trig_KO_signed->setChecked(w.free_signed);
        ucb_trig_KO_punit->setCurrentIndex(ucb_chan_KO_punit->currentIndex());
        in_trig_KO_mask->set_Value(w.free_mask);
        // This has to come last: everything above was filled in by code, and a mark left behind
        // would pass for an entry by the user. show_values sets the marks again for the entries it
        // has saved.
        clear_changes(m_inputs);
        m_building = building;
        return;
    }

    // Take the controls.
    w.stdsel = static_cast<std::uint32_t>(std::max(0, ucb_chan_stdsel->currentIndex()));
    w.color = colour_panel(pan_color)->colour();
    // The bar holds an index, w the scale itself; scale_to_index goes the other way when values
    // are shown.
    w.scale = TOszFile::calc_index_to_scale(usc_chan_scale->value());
    w.offset = static_cast<double>(in_chan_offset->Value());
    w.free_ko = round_to_uint(static_cast<double>(in_chan_ko->Value()));
    w.free_signed = ucb_chan_KO_signed->isChecked();
    w.free_unit = unit_of_entry(ucb_chan_KO_punit->currentIndex());
    w.free_mask = round_to_uint(static_cast<double>(in_chan_KO_mask->Value()));
    w.timescale = static_cast<std::uint32_t>(usc_time_base->value());
    // This also writes to the model: calc_delay stores the milliseconds and the percentage there
    // and returns the samples.
    w.delay = calc_delay();
    if (!w.normal) {
        // A trigger channel the list does not show keeps its value.
        if (ucb_trig_channel->currentIndex() >= 0)
            w.trig_channel = static_cast<std::uint32_t>(ucb_trig_channel->currentIndex());
    } else if (ch == 2) {
        w.stdsel = static_cast<std::uint32_t>(std::max(0, ucb_trig_stdsel->currentIndex()));
    }
    // isHidden() is true only for a widget that was itself hidden, as show_level_input does for
    // digital channels. isVisible() would also be false while another page is in front, and the
    // level would then be skipped. The level goes straight to the model, not into w.
    if (!in_trig_level->isHidden())
        osz->set_trig_level(static_cast<double>(in_trig_level->Value()));
    w.rising = sp_trig_rising->isChecked();
    w.trig_mask = round_to_uint(static_cast<double>(in_trig_mask->Value()));
    // With no mode chosen the mode stays.
    if (rg_trig_mode->ItemIndex() >= 0)
        w.trig_mode = rg_trig_mode->ItemIndex();
    // The word is packed from w, so channel, edge and mode must have been taken before.
    w.trig_config = trigger_word();
    w.osc_control = 0;
    // In NORMAL mode the trigger page shows the free object of channel index 2, CH3. Its controls
    // are read after those of the channel page, so their values are the ones that stay in w.
    if (w.normal && ch == 2) {
        w.free_ko = round_to_uint(static_cast<double>(in_trig_KO->Value()));
        w.free_signed = ucb_trig_KO_signed->isChecked();
        w.free_unit = unit_of_entry(ucb_trig_KO_punit->currentIndex());
        w.free_mask = round_to_uint(static_cast<double>(in_trig_KO_mask->Value()));
    }
}

void TOszi_ctrl_dlg::show_values()
{
    // What the user entered while the drive was asked stays, marked for the next write.
    std::vector<std::pair<TDriveInput*, TInputValue>> pending;
    // The marked entries must be collected before calc_values(true), which overwrites every input
    // and then clears the marks.
    for (TDriveInput* in : m_inputs)
        if (in->changed())
            pending.emplace_back(in, in->drive_value());
    calc_values(true);
    const bool building = m_building;
    m_building = true;
    for (auto& [in, value] : pending) {
        // The value goes in first and the mark after it, since showing a value does not mark the
        // control by itself, as in TColourPanel.
        in->show_drive_value(value);
        in->set_changed(true);
    }
    m_building = building;
}

std::uint32_t TOszi_ctrl_dlg::trigger_word() const
{
    // The channel is in the low byte, the edge in bit 8 and the mode from bit 16 upwards. Channel
    // 1, rising edge and mode 2 give 0x00020101.
    std::uint32_t word = (w.trig_channel & 0xFFu) | (static_cast<std::uint32_t>(w.trig_mode) << 16);
    set_bit(word, 8, w.rising);
    return word;
}

std::int32_t TOszi_ctrl_dlg::trigger_channel_level() const
{
    // Goes in three steps: the model's trigger channel, the signal on that channel, then the
    // trigger level of that signal. The model must exist.
    TOszFile* osz = model();
    return osz->get_stdchan_triglevel(static_cast<int>(osz->get_chan_stdsel(static_cast<int>(osz->get_trig_channel()))));
}

void TOszi_ctrl_dlg::set_delay_limits()
{
    TOszFile* osz = model();
    // The model gives the delay limits in samples; multiplied by the sample period they become
    // milliseconds, the unit of the input.
    const double p = osz->get_sample_period();
    const double lower = p * osz->get_delay_min();
    // Two limits apply and the smaller one counts: the largest number of samples, and a number of
    // whole screens, each time_per_div times the divisions. If they come to 500 ms and 200 ms, the
    // input ends at 200 ms.
    const double upper =
        std::min(p * osz->get_delay_max(), osz->get_max_trig_delay() * osz->time_per_div() * TOszFile::screen_divisions);
    in_time_delay->set_limits(lower, upper);
    // The present value is brought into the new limits, first down to the upper and then up to the
    // lower one.
    const long double v = std::max<long double>(std::min<long double>(in_time_delay->Value(), upper), lower);
    in_time_delay->set_Value(v);
}

std::int32_t TOszi_ctrl_dlg::calc_delay()
{
    TOszFile* osz = model();
    // Turns the entered milliseconds into samples: 10 ms at a sample period of 0.25 ms are 40
    // samples.
    const double ms = static_cast<double>(in_time_delay->Value());
    osz->set_delay_ms_field(ms);
    const double p = osz->get_sample_period();
    // Without a sample period (the drive reported a sample time of 0) there is no delay.
    std::int32_t samples = p > 0 ? round_to_int(ms / p) : 0;
    // The limits hold for the 0 of a missing sample period too, so the result is within the
    // model's range in either case.
    samples = std::max(std::min(samples, osz->get_delay_max()), osz->get_delay_min());
    // The percentage is worked out from the milliseconds as entered, not from the rounded and
    // limited sample count.
    osz->set_delay_perc(osz->calc_delay_perc(ms));
    return samples;
}

void TOszi_ctrl_dlg::load_channel()
{
    TOszFile* osz = model();
    // Only the fields that belong to one channel are loaded. Time base, delay and trigger fields
    // of w stay as they are, and w.channel must have been set before.
    const int ch = static_cast<int>(w.channel);
    w.stdsel = osz->get_chan_stdsel(ch);
    w.scale = osz->get_chan_scale(ch);
    w.offset = osz->get_chan_offset(ch);
    w.color = osz->get_chan_color(ch);
    w.free_ko = static_cast<std::uint32_t>(osz->get_free_ko(ch));
    w.free_signed = osz->get_free_kosigned(ch);
    w.free_unit = osz->get_free_kounit(ch);
    w.free_mask = osz->get_free_komask(ch);
}

void TOszi_ctrl_dlg::show_page(int page)
{
    TOszFile* osz = model();
    // A channel tab selects its channel, and the trigger page in NORMAL mode selects index 2,
    // whose signal and free object it shows. In the other cases w.channel keeps the channel last
    // selected.
    if (page <= static_cast<int>(osz->get_max_channel()))
        w.channel = static_cast<std::uint32_t>(std::max(0, page));
    else if (page == trigger_page() && w.normal)
        w.channel = 2;
    // The guard keeps this selection from reaching TabControlChange through the tab bar's signal.
    m_building = true;
    TabControl->setCurrentIndex(page);
    m_building = false;
    pan_channel->setVisible(page < timebase_page());
    pan_timebase->setVisible(page == timebase_page());
    pan_trigger->setVisible(page == trigger_page());
    // calc_values shows w, so the channel must be loaded first. It is called directly rather than
    // through show_values, so marked entries are replaced here and not carried over to the new
    // page.
    load_channel();
    calc_values(true);
}

void TOszi_ctrl_dlg::enable_pages(bool on)
{
    // Disabling a panel disables all controls in it. OK, Cancel and Help are not in the list and
    // keep their state.
    for (QWidget* pw : {pan_channel, pan_timebase, pan_trigger, static_cast<QWidget*>(TabControl)})
        pw->setEnabled(on);
}

void TOszi_ctrl_dlg::remember_ko_values()
{
    m_prev_chan_ko = static_cast<double>(in_chan_ko->Value());
    m_prev_trig_ko = static_cast<double>(in_trig_KO->Value());
}

TOszi_ctrl_dlg::Work TOszi_ctrl_dlg::work() const
{
    // Works on a copy: the flags are filled from reread_pending for the caller, while w itself
    // stays unchanged.
    Work view = w;
    // Each pair ties a flag of Work to its place in reread_pending. A value without a pair here
    // would only show whatever the flag holds in w.
    for (auto [flag, value] : {std::pair{&Work::rb_stdsel, v_stdsel}, {&Work::rb_scale, v_scale}, {&Work::rb_offset, v_offset},
                               {&Work::rb_color, v_colour}, {&Work::rb_free_ko, v_chan_ko}, {&Work::rb_signed, v_chan_signed},
                               {&Work::rb_unit, v_chan_unit}, {&Work::rb_mask, v_chan_mask}, {&Work::rb_timebase, v_timebase},
                               {&Work::rb_delay, v_delay}, {&Work::rb_trigger, v_trigger}, {&Work::rb_level, v_level},
                               {&Work::rb_trig_mask, v_trig_mask}})
        view.*flag = reread_pending[static_cast<std::size_t>(value)];
    return view;
}

// ---------------------------------------------------------------- handlers

void TOszi_ctrl_dlg::pan_colorClick()
{
    TColourPanel* panel = colour_panel(pan_color);
    // An invalid colour means that none was chosen; the panel and its mark then stay as they were.
    const QColor c = message_service().choose_color(osz_colour(panel->colour()), gb_channel->title());
    if (!c.isValid())
        return;
    panel->show_drive_value(from_qcolor(c));
    panel->set_changed(true);
}

void TOszi_ctrl_dlg::but_chan_offsetClick()
{
    in_chan_offset->set_Value(0);
    // Marked explicitly, so the click counts even if the offset was 0 already.
    in_chan_offset->set_is_Changed(true);
}

void TOszi_ctrl_dlg::but_chan_resetClick()
{
    // Puts signal, scale index and offset to 0 and marks each of them. Only the controls change
    // here; w follows when calc_values next takes them.
    ucb_chan_stdsel->setCurrentIndex(0);
    ucb_chan_stdsel->set_is_changed(true);
    usc_chan_scale->setValue(0);
    usc_chan_scale->set_is_changed(true);
    in_chan_offset->set_Value(0);
    in_chan_offset->set_is_Changed(true);
}

}  // namespace tvx
