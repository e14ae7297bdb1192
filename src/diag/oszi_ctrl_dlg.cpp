#include "diag/oszi_ctrl_dlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "ui/inbox.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tvx {

namespace {

// The unit lists: entry -> unit code, and the text of each entry (0: the plain number).
constexpr std::uint8_t k_unit_codes[] = {u_none, u_curr, u_curr_eff, u_perc, u_pos32, u_speed,
                                         u_accel, u_temp, u_time, u_volt, u_rotor_win};
constexpr int k_unit_texts[] = {0, tx::current_283, tx::current_rms_300, tx::percent_16_bits_282, tx::position_32_bits_281, tx::speed_280,
                                 tx::acceleration_279, tx::temperature_278, tx::time_277, tx::voltage_276,
                                 tx::rotor_angle_constant_275};

QString indexed(const char* stem, std::uint32_t channel) { return QString::fromLatin1(stem) + QString::number(channel); }

// A Windows colour value (0x00BBGGRR) and back.
QColor to_qcolor(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}
std::int32_t from_qcolor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The picture on an edge button: a step up or down.
QIcon edge_icon(bool rising)
{
    QPixmap pm(24, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    const int low = 13, high = 3;
    const int from = rising ? low : high, to = rising ? high : low;
    p.drawLine(1, from, 11, from);
    p.drawLine(11, from, 11, to);
    p.drawLine(11, to, 22, to);
    p.drawLine(8, rising ? 9 : 7, 11, rising ? 6 : 10);
    p.drawLine(14, rising ? 9 : 7, 11, rising ? 6 : 10);
    return QIcon(pm);
}

QString no_colon(int text) { return remove_char(QLatin1Char(':'), get_text(text)); }

}  // namespace

std::uint8_t TOszi_ctrl_dlg::unit_of_entry(int entry)
{
    return entry >= 1 && entry <= 10 ? k_unit_codes[entry] : static_cast<std::uint8_t>(u_none);
}

int TOszi_ctrl_dlg::entry_of_unit(std::uint8_t code)
{
    for (int i = 0; i < 11; ++i)
        if (k_unit_codes[i] == code)
            return i;
    return 0;
}

TOszi_ctrl_dlg::TOszi_ctrl_dlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("Oszi_ctrl_dlg"));
    FormCreate();
}

TOszi_ctrl_dlg::~TOszi_ctrl_dlg()
{
    m_seq.clear(proc(), handle());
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

TCommProc* TOszi_ctrl_dlg::proc() const
{
    TGlob* g = glob();
    return g ? g->commproc : nullptr;
}

// ---------------------------------------------------------------- the form

void TOszi_ctrl_dlg::FormCreate()
{
    auto* top = new QVBoxLayout(this);
    TabControl = new QTabBar(this);
    TabControl->setExpanding(false);
    top->addWidget(TabControl);

    // ---- channel page
    pan_channel = new QWidget(this);
    auto* chan_box = new QVBoxLayout(pan_channel);
    chan_box->setContentsMargins(0, 0, 0, 0);
    gb_channel = new QGroupBox(pan_channel);
    auto* cg = new QGridLayout(gb_channel);
    ucb_chan_stdsel = new TUpdateCombobox(gb_channel);
    cg->addWidget(ucb_chan_stdsel, 0, 0, 1, 4);
    lab_chan_scale = new QLabel(gb_channel);
    usc_chan_scale = new TUpdateScrollbar(Qt::Horizontal, gb_channel);
    usc_chan_scale->setMinimumWidth(160);
    pan_chan_scale = new QLabel(gb_channel);
    pan_chan_scale->setFrameShape(QFrame::Panel);
    pan_chan_scale->setFrameShadow(QFrame::Sunken);
    pan_chan_scale->setMinimumWidth(130);
    cg->addWidget(lab_chan_scale, 1, 0);
    cg->addWidget(usc_chan_scale, 1, 1, 1, 2);
    cg->addWidget(pan_chan_scale, 1, 3);
    lab_chan_offset = new QLabel(gb_channel);
    in_chan_offset = new TInbox(gb_channel);
    but_chan_offset = new QPushButton(gb_channel);
    but_chan_reset = new QPushButton(gb_channel);
    cg->addWidget(lab_chan_offset, 2, 0);
    cg->addWidget(in_chan_offset, 2, 1);
    cg->addWidget(but_chan_offset, 2, 2);
    cg->addWidget(but_chan_reset, 2, 3);
    pan_color = new QPushButton(gb_channel);
    pan_color->setObjectName(QStringLiteral("pan_color"));
    pan_color->setFlat(true);
    pan_color->setAutoFillBackground(true);
    pan_color->setMinimumHeight(22);
    cg->addWidget(pan_color, 3, 0, 1, 4);
    cg->setColumnStretch(1, 1);
    chan_box->addWidget(gb_channel);

    gb_free_KO = new QGroupBox(pan_channel);
    auto* fg = new QGridLayout(gb_free_KO);
    lab_chan_KO = new QLabel(gb_free_KO);
    in_chan_ko = new TInbox(gb_free_KO);
    but_chan_KO_minus = new QPushButton(QStringLiteral("-"), gb_free_KO);
    but_chan_KO_plus = new QPushButton(QStringLiteral("+"), gb_free_KO);
    lab_chan_KO_signed = new QLabel(gb_free_KO);
    ucb_chan_KO_signed = new TUpdateCheckbox(gb_free_KO);
    lab_chan_KO_punit = new QLabel(gb_free_KO);
    ucb_chan_KO_punit = new TUpdateCombobox(gb_free_KO);
    lab_chan_KO_mask = new QLabel(gb_free_KO);
    in_chan_KO_mask = new TInbox(gb_free_KO);
    fg->addWidget(lab_chan_KO, 0, 0);
    fg->addWidget(in_chan_ko, 0, 1);
    fg->addWidget(but_chan_KO_minus, 0, 2);
    fg->addWidget(but_chan_KO_plus, 0, 3);
    fg->addWidget(lab_chan_KO_signed, 1, 0);
    fg->addWidget(ucb_chan_KO_signed, 1, 1);
    fg->addWidget(lab_chan_KO_punit, 2, 0);
    fg->addWidget(ucb_chan_KO_punit, 2, 1, 1, 3);
    fg->addWidget(lab_chan_KO_mask, 3, 0);
    fg->addWidget(in_chan_KO_mask, 3, 1, 1, 3);
    fg->setColumnStretch(1, 1);
    chan_box->addWidget(gb_free_KO);
    chan_box->addStretch(1);
    top->addWidget(pan_channel, 1);

    // ---- time-base page
    pan_timebase = new QWidget(this);
    auto* tb_box = new QVBoxLayout(pan_timebase);
    tb_box->setContentsMargins(0, 0, 0, 0);
    gb_timebase = new QGroupBox(pan_timebase);
    auto* tg = new QGridLayout(gb_timebase);
    lab_time_base = new QLabel(gb_timebase);
    usc_time_base = new TUpdateScrollbar(Qt::Horizontal, gb_timebase);
    usc_time_base->setMinimumWidth(160);
    pan_time_base = new QLabel(gb_timebase);
    pan_time_base->setFrameShape(QFrame::Panel);
    pan_time_base->setFrameShadow(QFrame::Sunken);
    pan_time_base->setMinimumWidth(110);
    lab_time_delay = new QLabel(gb_timebase);
    in_time_delay = new TInbox(gb_timebase);
    tg->addWidget(lab_time_base, 0, 0);
    tg->addWidget(usc_time_base, 0, 1);
    tg->addWidget(pan_time_base, 0, 2);
    tg->addWidget(lab_time_delay, 1, 0);
    tg->addWidget(in_time_delay, 1, 1, 1, 2);
    tg->setColumnStretch(1, 1);
    tb_box->addWidget(gb_timebase);
    tb_box->addStretch(1);
    top->addWidget(pan_timebase, 1);

    // ---- trigger page
    pan_trigger = new QWidget(this);
    auto* tr_box = new QVBoxLayout(pan_trigger);
    tr_box->setContentsMargins(0, 0, 0, 0);
    gb_trigger = new QGroupBox(pan_trigger);
    auto* rg = new QGridLayout(gb_trigger);
    ucb_trig_channel = new TUpdateCombobox(gb_trigger);
    ucb_trig_stdsel = new TUpdateCombobox(gb_trigger);
    auto* edges = new QHBoxLayout;
    sp_trig_rising = new TUpdateSpeedButton(gb_trigger);
    sp_trig_falling = new TUpdateSpeedButton(gb_trigger);
    for (auto [button, rising] : {std::pair{sp_trig_rising, true}, {sp_trig_falling, false}}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setIcon(edge_icon(rising));
        button->setIconSize(QSize(24, 16));
        edges->addWidget(button);
    }
    edges->addStretch(1);
    lab_trig_level = new QLabel(gb_trigger);
    in_trig_level = new TInbox(gb_trigger);
    lab_trig_mask = new QLabel(gb_trigger);
    in_trig_mask = new TInbox(gb_trigger);
    rg->addWidget(ucb_trig_channel, 0, 0, 1, 2);
    rg->addWidget(ucb_trig_stdsel, 1, 0, 1, 2);
    rg->addLayout(edges, 2, 0, 1, 2);
    rg->addWidget(lab_trig_level, 3, 0);
    rg->addWidget(in_trig_level, 3, 1);
    rg->addWidget(lab_trig_mask, 4, 0);
    rg->addWidget(in_trig_mask, 4, 1);
    rg->setColumnStretch(1, 1);
    tr_box->addWidget(gb_trigger);
    rg_trig_mode = new TUpdateRadioGroup(pan_trigger);
    rg_trig_mode->set_Columns(3);
    tr_box->addWidget(rg_trig_mode);
    gb_trig_free_KO = new QGroupBox(pan_trigger);
    auto* xg = new QGridLayout(gb_trig_free_KO);
    lab_trig_KO = new QLabel(gb_trig_free_KO);
    in_trig_KO = new TInbox(gb_trig_free_KO);
    but_trig_KO_minus = new QPushButton(QStringLiteral("-"), gb_trig_free_KO);
    but_trig_KO_plus = new QPushButton(QStringLiteral("+"), gb_trig_free_KO);
    lab_trig_KO_signed = new QLabel(gb_trig_free_KO);
    ucb_trig_KO_signed = new TUpdateCheckbox(gb_trig_free_KO);
    lab_trig_KO_punit = new QLabel(gb_trig_free_KO);
    ucb_trig_KO_punit = new TUpdateCombobox(gb_trig_free_KO);
    lab_trig_KO_mask = new QLabel(gb_trig_free_KO);
    in_trig_KO_mask = new TInbox(gb_trig_free_KO);
    xg->addWidget(lab_trig_KO, 0, 0);
    xg->addWidget(in_trig_KO, 0, 1);
    xg->addWidget(but_trig_KO_minus, 0, 2);
    xg->addWidget(but_trig_KO_plus, 0, 3);
    xg->addWidget(lab_trig_KO_signed, 1, 0);
    xg->addWidget(ucb_trig_KO_signed, 1, 1);
    xg->addWidget(lab_trig_KO_punit, 2, 0);
    xg->addWidget(ucb_trig_KO_punit, 2, 1, 1, 3);
    xg->addWidget(lab_trig_KO_mask, 3, 0);
    xg->addWidget(in_trig_KO_mask, 3, 1, 1, 3);
    xg->setColumnStretch(1, 1);
    tr_box->addWidget(gb_trig_free_KO);
    tr_box->addStretch(1);
    top->addWidget(pan_trigger, 1);

    // ---- buttons
    auto* buttons = new QHBoxLayout;
    okbtn = new QPushButton(this);
    cancelbtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    buttons->addStretch(1);
    buttons->addWidget(okbtn);
    buttons->addWidget(cancelbtn);
    buttons->addWidget(HelpBtn);
    top->addLayout(buttons);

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
    in_chan_ko->set_limits(0, 1048575);
    for (TInbox* in : {in_chan_KO_mask, in_trig_KO_mask, in_trig_mask}) {
        in->set_Decimals(0);
        in->set_Viewing(tInboxView::view_uhex_32);
    }
    in_time_delay->set_Decimals(1);
    in_time_delay->set_changes_protected(1, 10);
    in_time_delay->set_PostString(QStringLiteral(" ms"));
    in_trig_level->set_Decimals(2);
    usc_chan_scale->setRange(-12, 12);
    usc_chan_scale->setSingleStep(1);
    usc_chan_scale->setPageStep(2);
    usc_time_base->setRange(0, TOszFile::timescale_count - 1);
    usc_time_base->setSingleStep(1);
    usc_time_base->setPageStep(2);

    TGlob* g = glob();
    if (g) {
        std::uint32_t lo = 0, hi = 0;
        if (g->get_borderlimits_lw(QStringLiteral("osc_KO_nr0"), lo, hi)) {
            m_ko_min = lo;
            m_ko_max = hi;
        }
        in_trig_KO->set_limits(m_ko_min, m_ko_max);
        if (g->get_borderlimits_lw(QStringLiteral("osc_KO_mask0"), lo, hi)) {
            in_chan_KO_mask->set_limits(lo, hi);
            in_trig_KO_mask->set_limits(lo, hi);
        }
        if (g->get_borderlimits_lw(QStringLiteral("osc_triggermask"), lo, hi))
            in_trig_mask->set_limits(lo, hi);
    }
    for (TInbox* in : {in_trig_mask, in_trig_KO, in_trig_KO_mask, in_chan_ko, in_chan_KO_mask})
        in->set_Scrollbar_visible(false);
    lab_trig_mask->hide();
    in_trig_mask->hide();
    TOszFile* osz = model();
    HelpBtn->setVisible(osz && osz->get_option_hlf());

    // The controls carry the names of the window's form (tests and user steps find them so).
    const std::pair<QWidget*, const char*> names[] = {
        {TabControl, "TabControl"},
        {pan_channel, "pan_channel"},
        {pan_timebase, "pan_timebase"},
        {pan_trigger, "pan_trigger"},
        {okbtn, "okbtn"},
        {cancelbtn, "cancelbtn"},
        {HelpBtn, "HelpBtn"},
        {gb_channel, "gb_channel"},
        {ucb_chan_stdsel, "ucb_chan_stdsel"},
        {usc_chan_scale, "usc_chan_scale"},
        {pan_chan_scale, "pan_chan_scale"},
        {in_chan_offset, "in_chan_offset"},
        {but_chan_offset, "but_chan_offset"},
        {but_chan_reset, "but_chan_reset"},
        {gb_free_KO, "gb_free_KO"},
        {in_chan_ko, "in_chan_ko"},
        {but_chan_KO_minus, "but_chan_KO_minus"},
        {but_chan_KO_plus, "but_chan_KO_plus"},
        {ucb_chan_KO_signed, "ucb_chan_KO_signed"},
        {ucb_chan_KO_punit, "ucb_chan_KO_punit"},
        {in_chan_KO_mask, "in_chan_KO_mask"},
        {gb_timebase, "gb_timebase"},
        {usc_time_base, "usc_time_base"},
        {pan_time_base, "pan_time_base"},
        {in_time_delay, "in_time_delay"},
        {gb_trigger, "gb_trigger"},
        {ucb_trig_channel, "ucb_trig_channel"},
        {ucb_trig_stdsel, "ucb_trig_stdsel"},
        {sp_trig_rising, "sp_trig_rising"},
        {sp_trig_falling, "sp_trig_falling"},
        {in_trig_level, "in_trig_level"},
        {in_trig_mask, "in_trig_mask"},
        {rg_trig_mode, "rg_trig_mode"},
        {gb_trig_free_KO, "gb_trig_free_KO"},
        {in_trig_KO, "in_trig_KO"},
        {but_trig_KO_minus, "but_trig_KO_minus"},
        {but_trig_KO_plus, "but_trig_KO_plus"},
        {ucb_trig_KO_signed, "ucb_trig_KO_signed"},
        {ucb_trig_KO_punit, "ucb_trig_KO_punit"},
        {in_trig_KO_mask, "in_trig_KO_mask"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    m_captions = {
        {this, tx::oscilloscope_settings_860},
        {lab_chan_scale, tx::scaling_140},
        {lab_chan_offset, tx::offset_438},
        {but_chan_reset, tx::clear_45, cap_no_amp},
        {gb_free_KO, tx::freely_selectable_communication_319},
        {gb_trig_free_KO, tx::freely_selectable_communication_319},
        {lab_chan_KO, tx::object_number_288},
        {lab_trig_KO, tx::object_number_288},
        {lab_chan_KO_signed, tx::signed_286},
        {lab_trig_KO_signed, tx::signed_286},
        {lab_chan_KO_punit, tx::physical_unit_284},
        {lab_trig_KO_punit, tx::physical_unit_284},
        {lab_chan_KO_mask, tx::mask_790},
        {lab_trig_KO_mask, tx::mask_790},
        {lab_trig_mask, tx::mask_790},
        {gb_timebase, tx::time_base_1112},
        {lab_time_base, tx::time_779},
        {lab_time_delay, tx::delay_780},
        {gb_trigger, tx::trigger_source_781},
        {lab_trig_level, tx::level_782},
        {rg_trig_mode, tx::mode_1593},
        {okbtn, tx::ok_1169},
        {cancelbtn, tx::cancel_1166},
        {HelpBtn, tx::help_149},
    };
    // Every control whose change is written, in no particular order (the order of the
    // writes is the idle step's).
    m_inputs = {ucb_chan_stdsel, usc_chan_scale, in_chan_offset,   in_chan_ko,       ucb_chan_KO_signed,
                ucb_chan_KO_punit, in_chan_KO_mask, usc_time_base, in_time_delay,    ucb_trig_channel,
                ucb_trig_stdsel, in_trig_level,  in_trig_mask,     sp_trig_rising,   sp_trig_falling,
                rg_trig_mode,    in_trig_KO,     ucb_trig_KO_signed, ucb_trig_KO_punit, in_trig_KO_mask};

    // Page panels share one place; the channel page shows first.
    pan_timebase->hide();
    pan_trigger->hide();

    connect(TabControl, &QTabBar::currentChanged, this, [this] {
        if (!m_building)
            TabControlChange();
    });
    connect(pan_color, &QPushButton::clicked, this, [this] { pan_colorClick(); });
    connect(but_chan_offset, &QPushButton::clicked, this, [this] { but_chan_offsetClick(); });
    connect(but_chan_reset, &QPushButton::clicked, this, [this] { but_chan_resetClick(); });
    connect(but_chan_KO_minus, &QPushButton::clicked, this, [this] { but_chan_KO_minusClick(); });
    connect(but_chan_KO_plus, &QPushButton::clicked, this, [this] { but_chan_KO_plusClick(); });
    connect(but_trig_KO_minus, &QPushButton::clicked, this, [this] { but_trig_KO_minusClick(); });
    connect(but_trig_KO_plus, &QPushButton::clicked, this, [this] { but_trig_KO_plusClick(); });
    connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(0); });
    connect(cancelbtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // The edge buttons are a pair: a click on either counts as the edge changed.
    connect(sp_trig_rising, &QToolButton::clicked, this, [this] { sp_trig_falling->set_is_changed(true); });
    connect(sp_trig_falling, &QToolButton::clicked, this, [this] { sp_trig_rising->set_is_changed(true); });
}

void TOszi_ctrl_dlg::set_strings()
{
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
    apply_captions(m_captions);
    gb_channel->setTitle(QStringLiteral("CH%1").arg(w.channel + 1));
    but_chan_offset->setText(QStringLiteral(" 0 "));
    {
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

    if (!m_lists_ready) {
        m_building = true;
        while (TabControl->count() > 0)
            TabControl->removeTab(0);
        m_building = false;
        return;
    }
    build_tabs();
    build_lists();
    calc_values(true);
}

void TOszi_ctrl_dlg::win_reset()
{
    m_seq.clear(proc(), handle());
    m_closing = false;
    if (TOszFile* osz = model())
        osz->set_ctrl_ready(false);
    enable_inputs(false);
    raise();
}

// ---------------------------------------------------------------- pages, lists, display

int TOszi_ctrl_dlg::timebase_page() const
{
    TOszFile* osz = model();
    return osz ? static_cast<int>(osz->get_max_channel()) + 1 : 1;
}

int TOszi_ctrl_dlg::trigger_page() const { return timebase_page() + 1; }

void TOszi_ctrl_dlg::build_tabs()
{
    m_building = true;
    const int selected = std::max(0, TabControl->currentIndex());
    while (TabControl->count() > 0)
        TabControl->removeTab(0);
    for (int p = 0; p < timebase_page(); ++p)
        TabControl->addTab(QStringLiteral("CH%1").arg(p + 1));
    TabControl->addTab(get_text(tx::time_base_1112));
    TabControl->addTab(QStringLiteral("Trigger"));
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
    fill_trig_channel_list();
    m_building = false;
}

void TOszi_ctrl_dlg::fill_trig_channel_list()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    const bool building = m_building;
    m_building = true;
    const int at = ucb_trig_channel->currentIndex();
    const bool changed = ucb_trig_channel->is_changed();
    ucb_trig_channel->clear();
    for (int i = 0; i <= static_cast<int>(osz->get_max_channel()); ++i) {
        const int d = static_cast<int>(osz->get_chan_stdsel(i));
        ucb_trig_channel->addItem(QStringLiteral("CH%1 ").arg(i + 1) + ucb_chan_stdsel->itemText(d));
    }
    ucb_trig_channel->setCurrentIndex(at);
    if (!changed)
        ucb_trig_channel->set_is_changed(false);
    m_building = building;
}

void TOszi_ctrl_dlg::set_display_factors()
{
    TOszFile* osz = model();
    if (osz)
        in_trig_level->set_prop_factor(osz->get_trig_factor());
    in_chan_offset->set_prop_factor(100);
    in_time_delay->set_prop_factor(1000);
    for (TInbox* in : {in_chan_ko, in_trig_KO, in_chan_KO_mask, in_trig_KO_mask, in_trig_mask})
        in->set_prop_factor(1);
}

void TOszi_ctrl_dlg::setup_ranges()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    usc_chan_scale->setRange(osz->get_chan_minindex(static_cast<int>(w.channel)),
                             osz->get_chan_maxindex(static_cast<int>(w.channel)));
    usc_time_base->setRange(0, TOszFile::timescale_count - 1);
    set_delay_limits();
}

void TOszi_ctrl_dlg::show_level_input()
{
    TOszFile* osz = model();
    if (!osz)
        return;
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
        if (osz->get_trig_level_steps(small_step, large_step))
            in_trig_level->set_int_changes(small_step, large_step);
        else
            in_trig_level->set_changes_protected(1, 10);
        in_trig_level->set_Value(osz->get_trig_level());
    } else {
        in_trig_level->set_Value(1);
    }
    in_trig_level->set_is_Changed(false);
}

void TOszi_ctrl_dlg::calc_values(bool show)
{
    TOszFile* osz = model();
    if (!osz)
        return;
    const int ch = static_cast<int>(w.channel);
    if (show) {
        const bool building = m_building;
        m_building = true;
        set_display_factors();
        // 1, 2: the signal and whether it has a scale and an offset
        gb_channel->setTitle(QStringLiteral("CH%1").arg(ch + 1));
        ucb_chan_stdsel->setCurrentIndex(static_cast<int>(w.stdsel));
        set_panel_colour(w.color);
        const bool has_signal = w.stdsel != 0;
        for (QWidget* c : std::initializer_list<QWidget*>{lab_chan_scale, usc_chan_scale, pan_chan_scale,
                                                         lab_chan_offset, in_chan_offset, but_chan_offset})
            c->setVisible(has_signal);
        // 3: scale and offset
        usc_chan_scale->setRange(osz->get_chan_minindex(ch), osz->get_chan_maxindex(ch));
        pan_chan_scale->setText(osz->get_scale_text(ch));
        std::int32_t index = 0;
        if (!scale_to_index(w.scale, index)) {
            error_msg(QStringLiteral("Toszi_ctrl_dlg.calc_values: Skalierung ungültig."));
            index = 0;
        }
        usc_chan_scale->setValue(index);
        in_chan_offset->set_Value(w.offset);
        // 4: the free object
        const bool free_object = osz->chan_shows_free_object(ch);
        gb_free_KO->setVisible(free_object);
        in_chan_ko->set_Value(w.free_ko);
        ucb_chan_KO_signed->setChecked(w.free_signed);
        ucb_chan_KO_punit->setCurrentIndex(entry_of_unit(w.free_unit));
        in_chan_KO_mask->set_Value(w.free_mask);
        // 5: time base and delay
        pan_time_base->setText(osz->get_timebase_text());
        usc_time_base->setValue(static_cast<int>(w.timescale));
        in_time_delay->set_Value(osz->get_delay_ms());
        // 6: the trigger source
        ucb_trig_stdsel->setVisible(w.normal);
        ucb_trig_channel->setVisible(!w.normal);
        if (w.normal)
            ucb_trig_stdsel->setCurrentIndex(static_cast<int>(w.stdsel));
        else
            ucb_trig_channel->setCurrentIndex(static_cast<int>(w.trig_channel));
        // 8: the level
        show_level_input();
        // 9: edge, mask, mode
        sp_trig_rising->setChecked(w.rising);
        sp_trig_falling->setChecked(!w.rising);
        lab_trig_mask->hide();
        in_trig_mask->hide();
        in_trig_mask->set_Value(w.trig_mask);
        rg_trig_mode->set_ItemIndex(w.trig_mode >= 0 && w.trig_mode < 3 ? w.trig_mode : -1);
        // 10: the free object of the trigger page (CH3 in NORMAL mode)
        gb_trig_free_KO->setVisible(w.normal && free_object);
        in_trig_KO->set_Value(w.free_ko);
        ucb_trig_KO_signed->setChecked(w.free_signed);
        ucb_trig_KO_punit->setCurrentIndex(ucb_chan_KO_punit->currentIndex());
        in_trig_KO_mask->set_Value(w.free_mask);
        // 11
        clear_change_marks();
        m_building = building;
        return;
    }

    // Take the controls.
    w.stdsel = static_cast<std::uint32_t>(std::max(0, ucb_chan_stdsel->currentIndex()));
    w.color = pan_color->property("colour_value").toInt();
    w.scale = TOszFile::calc_index_to_scale(usc_chan_scale->value());
    w.offset = static_cast<double>(in_chan_offset->Value());
    w.free_ko = round_to_uint(static_cast<double>(in_chan_ko->Value()));
    w.free_signed = ucb_chan_KO_signed->isChecked();
    w.free_unit = unit_of_entry(ucb_chan_KO_punit->currentIndex());
    w.free_mask = round_to_uint(static_cast<double>(in_chan_KO_mask->Value()));
    w.timescale = static_cast<std::uint32_t>(usc_time_base->value());
    w.delay = calc_delay();
    if (!w.normal) {
        // A trigger channel the list does not show keeps its value.
        if (ucb_trig_channel->currentIndex() >= 0)
            w.trig_channel = static_cast<std::uint32_t>(ucb_trig_channel->currentIndex());
    } else if (ch == 2) {
        w.stdsel = static_cast<std::uint32_t>(std::max(0, ucb_trig_stdsel->currentIndex()));
    }
    if (!in_trig_level->isHidden())
        osz->set_trig_level(static_cast<double>(in_trig_level->Value()));
    w.rising = sp_trig_rising->isChecked();
    w.trig_mask = round_to_uint(static_cast<double>(in_trig_mask->Value()));
    // With no mode chosen the mode stays.
    if (rg_trig_mode->ItemIndex() >= 0)
        w.trig_mode = rg_trig_mode->ItemIndex();
    w.trig_config = trigger_word();
    w.osc_control = 0;
    if (w.normal && ch == 2) {
        w.free_ko = round_to_uint(static_cast<double>(in_trig_KO->Value()));
        w.free_signed = ucb_trig_KO_signed->isChecked();
        w.free_unit = unit_of_entry(ucb_trig_KO_punit->currentIndex());
        w.free_mask = round_to_uint(static_cast<double>(in_trig_KO_mask->Value()));
    }
}

std::uint32_t TOszi_ctrl_dlg::trigger_word() const
{
    std::uint32_t word = (w.trig_channel & 0xFFu) | (static_cast<std::uint32_t>(w.trig_mode) << 16);
    set_bit(word, 8, w.rising);
    return word;
}

std::int32_t TOszi_ctrl_dlg::trigger_channel_level() const
{
    TOszFile* osz = model();
    if (!osz)
        return 0;
    return osz->get_stdchan_triglevel(static_cast<int>(osz->get_chan_stdsel(static_cast<int>(osz->get_trig_channel()))));
}

void TOszi_ctrl_dlg::set_delay_limits()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    const double p = osz->get_sample_period();
    const double lower = p * osz->get_delay_min();
    const double upper =
        std::min(p * osz->get_delay_max(), osz->get_max_trig_delay() * osz->time_per_div() * TOszFile::screen_divisions);
    in_time_delay->set_limits(lower, upper);
    const long double v = std::max<long double>(std::min<long double>(in_time_delay->Value(), upper), lower);
    in_time_delay->set_Value(v);
}

std::int32_t TOszi_ctrl_dlg::calc_delay()
{
    TOszFile* osz = model();
    if (!osz)
        return 0;
    const double ms = static_cast<double>(in_time_delay->Value());
    osz->set_delay_ms_field(ms);
    const double p = osz->get_sample_period();
    // Without a sample period (the drive reported a sample time of 0) there is no delay.
    std::int32_t samples = p > 0 ? round_to_int(ms / p) : 0;
    samples = std::max(std::min(samples, osz->get_delay_max()), osz->get_delay_min());
    osz->set_delay_perc(osz->calc_delay_perc(ms));
    return samples;
}

void TOszi_ctrl_dlg::load_channel()
{
    TOszFile* osz = model();
    if (!osz)
        return;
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
    if (!osz)
        return;
    if (page <= static_cast<int>(osz->get_max_channel()))
        w.channel = static_cast<std::uint32_t>(std::max(0, page));
    else if (page == trigger_page() && w.normal)
        w.channel = 2;
    m_building = true;
    TabControl->setCurrentIndex(page);
    m_building = false;
    pan_channel->setVisible(page < timebase_page());
    pan_timebase->setVisible(page == timebase_page());
    pan_trigger->setVisible(page == trigger_page());
    load_channel();
    calc_values(true);
}

void TOszi_ctrl_dlg::enable_inputs(bool on)
{
    for (QWidget* pw : {pan_channel, pan_timebase, pan_trigger, static_cast<QWidget*>(TabControl)})
        pw->setEnabled(on);
}

void TOszi_ctrl_dlg::clear_change_marks() { clear_changes(m_inputs); }

void TOszi_ctrl_dlg::set_panel_colour(std::int32_t colour)
{
    pan_color->setProperty("colour_value", colour);
    pan_color->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid gray;").arg(to_qcolor(colour).name()));
}

void TOszi_ctrl_dlg::show_keeping_entries()
{
    // What the user entered while the drive was asked stays, marked for the next write.
    std::vector<std::pair<TDriveInput*, TInputValue>> pending;
    for (TDriveInput* in : m_inputs)
        if (in->changed())
            pending.emplace_back(in, in->drive_value());
    const std::int32_t colour = pan_color->property("colour_value").toInt();
    const bool colour_pending = m_color_changed;
    calc_values(true);
    const bool building = m_building;
    m_building = true;
    for (auto& [in, value] : pending) {
        in->show_drive_value(value);
        in->set_changed(true);
    }
    if (colour_pending)
        set_panel_colour(colour);
    m_building = building;
}

void TOszi_ctrl_dlg::clear_read_backs()
{
    for (bool* f : {&w.rb_stdsel, &w.rb_scale, &w.rb_offset, &w.rb_color, &w.rb_free_ko, &w.rb_signed, &w.rb_unit,
                    &w.rb_mask, &w.rb_timebase, &w.rb_delay, &w.rb_trigger, &w.rb_level, &w.rb_trig_mask})
        *f = false;
}

void TOszi_ctrl_dlg::remember_ko_values()
{
    m_prev_chan_ko = static_cast<double>(in_chan_ko->Value());
    m_prev_trig_ko = static_cast<double>(in_trig_KO->Value());
}

bool TOszi_ctrl_dlg::list_closed(TUpdateCombobox* list) { return !list->view() || !list->view()->isVisible(); }

// ---------------------------------------------------------------- handlers

void TOszi_ctrl_dlg::TabControlChange() { m_tab_change = true; }

void TOszi_ctrl_dlg::pan_colorClick()
{
    const std::int32_t now = pan_color->property("colour_value").toInt();
    const QColor c = message_service().choose_color(to_qcolor(now), gb_channel->title());
    if (!c.isValid())
        return;
    set_panel_colour(from_qcolor(c));
    m_color_changed = true;
}

void TOszi_ctrl_dlg::but_chan_offsetClick()
{
    in_chan_offset->set_Value(0);
    in_chan_offset->set_is_Changed(true);
}

void TOszi_ctrl_dlg::but_chan_resetClick()
{
    ucb_chan_stdsel->setCurrentIndex(0);
    ucb_chan_stdsel->set_is_changed(true);
    usc_chan_scale->setValue(0);
    usc_chan_scale->set_is_changed(true);
    in_chan_offset->set_Value(0);
    in_chan_offset->set_is_Changed(true);
}

namespace {
// One address up or down while that stays within the input's limits; marked changed in any case.
void step_object_number(TInbox* in, int direction)
{
    const long double v = in->Value() + direction;
    if (v >= in->get_min() && v <= in->get_max())
        in->set_Value(v);
    in->set_is_Changed(true);
}
}  // namespace

void TOszi_ctrl_dlg::but_chan_KO_minusClick() { step_object_number(in_chan_ko, -1); }
void TOszi_ctrl_dlg::but_chan_KO_plusClick() { step_object_number(in_chan_ko, 1); }
void TOszi_ctrl_dlg::but_trig_KO_minusClick() { step_object_number(in_trig_KO, -1); }
void TOszi_ctrl_dlg::but_trig_KO_plusClick() { step_object_number(in_trig_KO, 1); }

void TOszi_ctrl_dlg::okbtnClick() { m_ok = true; }

void TOszi_ctrl_dlg::CancelBtnClick()
{
    TCommProc* p = proc();
    TOszFile* osz = model();
    if (written && p && p->online_or_file() && osz) {
        msg_restore();
        w = m_copy;
        osz->restore_backup();
        calc_values(true);
        restoring = true;
    } else {
        close_request = true;
    }
}

// ---------------------------------------------------------------- the step machine

std::uint8_t TOszi_ctrl_dlg::ser_Update()
{
    TCommProc* p = proc();
    TOszFile* osz = model();
    if (!p || !osz)
        return 0;

    if (!m_seq.empty()) {
        const TDriveSequence::Status s = m_seq.step(*p, handle());
        if (s == TDriveSequence::Status::running || s == TDriveSequence::Status::cleared)
            return 0;
        m_seq.clear(p, handle());
        if (m_closing)
            return 1;
        return 0;
    }

    if (state == prog_read_basic) {
        if (p->get_com_mode() != cm_serial)
            return 1;
        build_first_reading();
        m_seq.step(*p, handle());
        return 0;
    }

    // The idle step: at most one thing per tick.
    if (osz->page_requested())
        m_page_flag = true;
    if (restoring) {
        restoring = false;
        build_restore();
        m_seq.step(*p, handle());
        return 0;
    }
    if (close_request || m_ok)
        return 1;
    // A change still pending on the page shown goes out before another page replaces the
    // controls' contents (a value typed and left by clicking another tab would be lost).
    if (start_change()) {
        m_seq.step(*p, handle());
        return 0;
    }
    if (m_page_flag) {
        m_page_flag = false;
        osz->clear_page_request();
        show_page(osz->get_requested_page());
        return 0;
    }
    if (m_tab_change) {
        m_tab_change = false;
        m_page_flag = false;
        show_page(TabControl->currentIndex());
        return 0;
    }
    if (start_read_back())
        m_seq.step(*p, handle());
    return 0;
}

void TOszi_ctrl_dlg::add_read(const QString& object, bool is_signed, TDriveSequence::ValueSink sink)
{
    m_seq.read(object, ReadKind::value, is_signed, std::move(sink));
}

void TOszi_ctrl_dlg::add_write(const QString& object, bool is_signed, TDriveSequence::ValueSource value)
{
    m_seq.write(object, is_signed, std::move(value));
}

void TOszi_ctrl_dlg::build_first_reading()
{
    TOszFile* osz = model();
    m_seq.clear(proc(), handle());
    m_lists_ready = false;
    m_seq.local([osz] { osz->set_ctrl_ready(false); });
    // 2: channels, NORMAL and fixed-256 mode
    add_read(QStringLiteral("osc_status"), false, [this, osz](std::uint32_t v) {
        w.osc_status = v;
        const std::uint32_t n = (v >> 16) & 0xF;
        osz->set_max_channel(n == 0 ? 0 : n - 1);
        const bool normal = test_bit(v, 31);
        osz->set_normal_mode(normal);
        w.normal = normal;
        if (normal && n != 2) {
            error_msg(QStringLiteral("ERROR: In NORMAL Mode always 2 CHANNELS!"));
            osz->set_max_channel(1);
        }
        osz->set_fixed256(test_bit(v, 30));
    });
    // 3: samples
    add_read(QStringLiteral("osc_samples"), false, [this, osz](std::uint32_t v) {
        w.samples = osz->get_fixed256() ? 256 : v;
        osz->set_anz_samples(w.samples);
    });
    // 4: what each channel records (in NORMAL mode CH3 as well, the trigger's channel)
    for (std::uint32_t i = 0; i < TOszFile::C_MAX_OSZI_CHAN; ++i) {
        const auto present = [osz, i] {
            return i <= osz->get_max_channel() + (osz->get_normal_mode() ? 1 : 0);
        };
        add_read(indexed("osc_KO_mask", i), false, [this, osz, i](std::uint32_t v) {
            w.komask = v == 0 ? 1 : v;
            osz->set_free_komask(static_cast<int>(i), w.komask);
        });
        m_seq.only_if(present);
        add_read(indexed("osc_data", i), false, [this, osz, i](std::uint32_t v) {
            osz->set_chan_by_function(static_cast<int>(i), static_cast<std::int32_t>(v), w.komask);
        });
        m_seq.only_if(present);
        add_read(indexed("osc_KO_nr", i), false,
                 [osz, i](std::uint32_t v) { osz->set_free_ko(static_cast<int>(i), static_cast<std::int32_t>(v)); });
        m_seq.only_if(present);
    }
    // 5
    m_seq.local([this] {
        w.channel = 0;
        load_channel();
    });
    // 6
    add_read(QStringLiteral("osc_sample_time"), false, [osz](std::uint32_t v) { osz->set_sample_time(v); });
    // 7: the trigger set-up; in NORMAL mode the trigger is CH3, and the drive is told so
    auto corrected = std::make_shared<bool>(false);
    auto word = std::make_shared<std::uint32_t>(0);
    add_read(QStringLiteral("osc_triggerconfig"), false, [osz, corrected, word](std::uint32_t v) {
        *word = v;
        osz->set_trig_channel(v & 0xFF);
        *corrected = false;
        if (osz->get_normal_mode() && (v & 0xFF) != 2) {
            error_msg(QStringLiteral("ERROR: Trigger CHANNEL in NORMAL Mode always CH3!"));
            osz->set_trig_channel(2);
            *corrected = true;
        }
        osz->set_trig_mode(static_cast<std::int32_t>((v >> 16) & 0xF));
        osz->set_trig_rising(test_bit(v, 8));
    });
    add_write(QStringLiteral("osc_triggerconfig"), false,
              [osz, word] { return (*word & ~0xFFu) | (osz->get_trig_channel() & 0xFFu); });
    m_seq.only_if([corrected] { return *corrected; });
    // 8: the level the settings file keeps goes to the drive
    add_write(QStringLiteral("osc_triggerlevel"), true,
              [this] { return static_cast<std::uint32_t>(trigger_channel_level()); });
    // 9
    add_read(QStringLiteral("osc_triggermask"), false, [this, osz](std::uint32_t v) {
        osz->set_trig_mask(v == 0 ? 1 : v);
        w.trig_channel = osz->get_trig_channel();
        w.trig_level = trigger_channel_level();
        w.trig_mask = osz->get_trig_mask();
        w.rising = osz->get_trig_rising();
        w.trig_mode = osz->get_trig_mode();
        w.trig_config = trigger_word();
    });
    // 10: the screen time onto the grid
    auto screen = std::make_shared<std::uint32_t>(0);
    auto snapped = std::make_shared<bool>(false);
    add_read(QStringLiteral("rs232_osc_screen_time"), false, [this, osz, screen, snapped](std::uint32_t v) {
        *screen = v;
        osz->snap_screen_time(*screen, *snapped);
        w.screen_time = *screen;
    });
    add_write(QStringLiteral("rs232_osc_screen_time"), false, [screen] { return *screen; });
    m_seq.only_if([snapped] { return *snapped; });
    // 11: the time base of the file's time scale
    m_seq.local([this, osz] {
        w.timebase = osz->get_timebase_value();
        osz->set_timebase_divider(w.timebase);
    });
    add_write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
    // 12: the delay's limits
    m_seq.read_limits(QStringLiteral("osc_delay"));
    m_seq.local([osz] {
        std::int32_t lo = 0, hi = 0;
        if (TGlob* g = glob(); g && g->get_borderlimits_int(QStringLiteral("osc_delay"), lo, hi))
            osz->set_delay_limits(lo, hi);
    });
    // 13: the file's delay, as a share of the screen, goes to the drive in samples
    m_seq.local([this, osz] {
        const double ms = osz->get_delay_perc() / 100.0 * osz->time_per_div() * TOszFile::screen_divisions;
        in_time_delay->set_Value(ms);
        set_delay_limits();
        w.delay = calc_delay();
        osz->set_delay(w.delay);
    });
    add_write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
    // 14, 15
    m_seq.local([this, osz] {
        w.timescale = osz->get_timescale();
        w.sample_time = osz->get_sample_time();
        w.timebase = osz->get_timebase_divider();
        complete_first_reading();
    });
}

void TOszi_ctrl_dlg::complete_first_reading()
{
    TOszFile* osz = model();
    m_copy = w;
    osz->save_backup();
    enable_inputs(true);
    clear_read_backs();
    m_lists_ready = true;
    build_lists();
    build_tabs();
    set_state(prog_update, what_ctr);
    m_building = true;
    TabControl->setCurrentIndex(0);
    m_building = false;
    show_page(0);
    setup_ranges();
    calc_values(true);
    remember_ko_values();
    clear_change_marks();
    osz->set_ctrl_ready(true);
}

void TOszi_ctrl_dlg::build_restore()
{
    TOszFile* osz = model();
    m_seq.clear(proc(), handle());
    const std::uint32_t last = osz->get_max_channel() + (osz->get_normal_mode() ? 1 : 0);
    for (std::uint32_t i = 0; i <= last && i < TOszFile::C_MAX_OSZI_CHAN; ++i) {
        const int ch = static_cast<int>(i);
        add_write(indexed("osc_data", i), false, [osz, ch] { return static_cast<std::uint32_t>(osz->get_chan_funcnr(ch)); });
        add_write(indexed("osc_KO_nr", i), false, [osz, ch] { return static_cast<std::uint32_t>(osz->get_free_ko(ch)); });
        add_write(indexed("osc_KO_mask", i), false, [osz, ch] {
            if (osz->get_fixed256() && !osz->chan_shows_free_object(ch))
                return osz->get_chan_komask(ch);
            return osz->get_free_komask(ch);
        });
    }
    add_write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
    add_write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
    // The run bit is cleared: the oscilloscope window arms the recorder again.
    add_write(QStringLiteral("osc_control"), false, [] { return 0u; });
    add_write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
    add_write(QStringLiteral("osc_triggerlevel"), true, [this] { return static_cast<std::uint32_t>(w.trig_level); });
    add_write(QStringLiteral("osc_triggermask"), false, [this] { return w.trig_mask; });
    m_closing = true;
}

// Every group sequence starts alike: Cancel must restore, the controls go into the working
// values.
void TOszi_ctrl_dlg::begin_group()
{
    written = true;
    calc_values(false);
}

bool TOszi_ctrl_dlg::start_change()
{
    TOszFile* osz = model();
    const std::uint32_t ch = w.channel;
    const int c = static_cast<int>(ch);
    m_seq.clear(proc(), handle());
    m_closing = false;

    if (ucb_chan_stdsel->is_changed() && list_closed(ucb_chan_stdsel)) {
        ucb_chan_stdsel->set_is_changed(false);
        w.rb_stdsel = true;
        begin_group();
        osz->set_chan_stdsel(c, w.stdsel);
        w.funcnr = osz->get_chan_funcnr(c);
        add_signal_writes(c, true);
        if (w.funcnr == TOszFile::func_free_object)
            add_free_object_follow(c);
        return true;
    }
    if (usc_chan_scale->is_changed()) {
        usc_chan_scale->set_is_changed(false);
        w.rb_scale = true;
        begin_group();
        osz->set_chan_scale(c, w.scale);
        return true;
    }
    if (in_chan_offset->is_Changed()) {
        in_chan_offset->set_is_Changed(false);
        w.rb_offset = true;
        begin_group();
        osz->set_chan_offset(c, w.offset);
        return true;
    }
    if (m_color_changed) {
        m_color_changed = false;
        w.rb_color = true;
        begin_group();
        osz->set_chan_color(c, w.color);
        return true;
    }
    if (in_chan_ko->is_Changed()) {
        add_ko_check(false);
        return true;
    }
    if (ucb_chan_KO_signed->is_changed()) {
        ucb_chan_KO_signed->set_is_changed(false);
        w.rb_signed = true;
        begin_group();
        osz->set_free_kosigned(c, w.free_signed);
        return true;
    }
    if (ucb_chan_KO_punit->is_changed() && list_closed(ucb_chan_KO_punit)) {
        ucb_chan_KO_punit->set_is_changed(false);
        w.rb_unit = true;
        begin_group();
        osz->set_free_kounit(c, w.free_unit);
        return true;
    }
    if (in_chan_KO_mask->is_Changed()) {
        in_chan_KO_mask->set_is_Changed(false);
        w.rb_mask = true;
        begin_group();
        osz->set_free_komask(c, w.free_mask);
        add_write(indexed("osc_KO_mask", ch), false, [this] { return w.free_mask; });
        return true;
    }
    if (usc_time_base->is_changed()) {
        usc_time_base->set_is_changed(false);
        w.rb_timebase = true;
        add_timescale_change();
        return true;
    }
    if (in_time_delay->is_Changed()) {
        add_delay_write();
        return true;
    }
    if (ucb_trig_channel->is_changed() && list_closed(ucb_trig_channel)) {
        ucb_trig_channel->set_is_changed(false);
        w.rb_trigger = true;
        begin_group();
        osz->set_trig_channel(w.trig_channel);
        add_write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
        add_trigger_level_write();
        return true;
    }
    if (ucb_trig_stdsel->is_changed() && list_closed(ucb_trig_stdsel)) {
        ucb_trig_stdsel->set_is_changed(false);
        w.rb_stdsel = true;
        begin_group();
        if (ch != 2)
            error_msg(QStringLiteral("ERROR: Trigger Channel Index MUST BE CH3 !"));
        osz->set_chan_stdsel(c, w.stdsel);
        w.funcnr = osz->get_chan_funcnr(c);
        add_signal_writes(c, false);
        add_trigger_level_write();
        return true;
    }
    if (in_trig_level->is_Changed()) {
        in_trig_level->set_is_Changed(false);
        w.rb_level = true;
        begin_group();  // stores the level in the model
        add_trigger_level_write();
        return true;
    }
    if (in_trig_mask->is_Changed()) {
        in_trig_mask->set_is_Changed(false);
        w.rb_trig_mask = true;
        begin_group();
        osz->set_trig_mask(w.trig_mask);
        osz->set_free_komask(static_cast<int>(osz->get_trig_channel()), w.trig_mask);
        add_write(QStringLiteral("osc_triggermask"), false, [this] { return w.trig_mask; });
        return true;
    }
    if (sp_trig_rising->is_changed() || sp_trig_falling->is_changed()) {
        sp_trig_rising->set_is_changed(false);
        sp_trig_falling->set_is_changed(false);
        w.rb_trigger = true;
        begin_group();
        osz->set_trig_rising(w.rising);
        add_write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
        return true;
    }
    if (rg_trig_mode->is_changed()) {
        rg_trig_mode->set_is_changed(false);
        w.rb_trigger = true;
        begin_group();
        osz->set_trig_mode(w.trig_mode);
        add_write(QStringLiteral("osc_triggerconfig"), false, [this] { return w.trig_config; });
        return true;
    }
    if (in_trig_KO->is_Changed()) {
        in_trig_KO->set_is_Changed(false);
        pan_trigger->setEnabled(false);
        written = true;
        calc_values(false);
        in_chan_ko->set_Value(in_trig_KO->Value());
        add_ko_check(true);
        return true;
    }
    if (ucb_trig_KO_signed->is_changed()) {
        ucb_trig_KO_signed->set_is_changed(false);
        w.rb_signed = true;
        begin_group();
        osz->set_free_kosigned(c, w.free_signed);
        return true;
    }
    if (ucb_trig_KO_punit->is_changed() && list_closed(ucb_trig_KO_punit)) {
        ucb_trig_KO_punit->set_is_changed(false);
        w.rb_unit = true;
        begin_group();
        osz->set_free_kounit(c, w.free_unit);
        return true;
    }
    if (in_trig_KO_mask->is_Changed()) {
        in_trig_KO_mask->set_is_Changed(false);
        w.rb_mask = true;
        begin_group();
        osz->set_free_komask(c, w.free_mask);
        add_write(indexed("osc_KO_mask", ch), false, [this] { return w.free_mask; });
        return true;
    }
    return false;
}

void TOszi_ctrl_dlg::add_signal_writes(int ch, bool trigger_of_channel)
{
    TOszFile* osz = model();
    const auto i = static_cast<std::uint32_t>(ch);
    add_write(indexed("osc_data", i), false, [this] { return static_cast<std::uint32_t>(w.funcnr); });
    if (osz->get_fixed256())
        add_write(indexed("osc_KO_mask", i), false, [osz, ch] { return osz->get_chan_komask(ch); });
    // A new signal on the trigger's channel brings the level kept for it.
    if (trigger_of_channel && static_cast<std::uint32_t>(ch) == osz->get_trig_channel())
        add_trigger_level_write();
}

void TOszi_ctrl_dlg::add_free_object_follow(int ch)
{
    TOszFile* osz = model();
    m_seq.local([this, osz, ch] {
        w.rb_signed = w.rb_unit = w.rb_mask = true;
        calc_values(false);
        osz->set_free_kosigned(ch, w.free_signed);
        osz->set_free_kounit(ch, w.free_unit);
        osz->set_free_komask(ch, w.free_mask);
    });
    add_write(indexed("osc_KO_mask", static_cast<std::uint32_t>(ch)), false, [this] { return w.free_mask; });
    m_seq.local([this] { add_ko_check(false); });
}

void TOszi_ctrl_dlg::add_trigger_level_write()
{
    add_write(QStringLiteral("osc_triggerlevel"), true,
              [this] { return static_cast<std::uint32_t>(trigger_channel_level()); });
}

void TOszi_ctrl_dlg::add_timescale_change()
{
    TOszFile* osz = model();
    begin_group();
    // The delay keeps its share of the screen.
    const double share = static_cast<double>(in_time_delay->Value()) / (osz->time_per_div() * TOszFile::screen_divisions);
    osz->set_timescale(w.timescale);
    w.timebase = osz->get_timebase_value();
    osz->set_timebase_divider(w.timebase);
    in_time_delay->set_Value(osz->time_per_div() * TOszFile::screen_divisions * share);
    set_delay_limits();
    w.screen_time = osz->calc_screen_time();
    add_write(QStringLiteral("osc_timebase"), false, [this] { return w.timebase; });
    add_write(QStringLiteral("rs232_osc_screen_time"), false, [this] { return w.screen_time; });
    m_seq.local([this] { add_delay_write(); });
}

void TOszi_ctrl_dlg::add_delay_write()
{
    TOszFile* osz = model();
    in_time_delay->set_is_Changed(false);
    w.rb_delay = true;
    begin_group();
    osz->set_delay(w.delay);
    add_write(QStringLiteral("osc_delay"), true, [this] { return static_cast<std::uint32_t>(w.delay); });
}

// The object number check: a number the drive does not have is moved one address at a time
// in the direction of the change until the drive has it; at the limits of osc_KO_nr0 the
// null object is taken.
void TOszi_ctrl_dlg::add_ko_check(bool from_test)
{
    if (!from_test) {
        m_seq.local([this] {
            pan_channel->setEnabled(false);
            written = true;
            long double v = in_chan_ko->Value();
            if (v > 0xFFFF)
                v = 65535;
            v = std::max<long double>(std::min<long double>(v, m_ko_max), m_ko_min);
            in_chan_ko->set_Value(v);
            in_chan_ko->set_is_Changed(false);
            calc_values(false);
        });
    }
    auto exists = std::make_shared<std::uint32_t>(0);
    add_exists_test(exists);
    m_seq.local([this, exists] {
        if (*exists != 0) {
            w.rb_free_ko = true;
            add_ko_write();
            return;
        }
        if (w.free_ko == m_ko_min || w.free_ko == m_ko_max) {
            if (TCommProc* p = proc())
                w.free_ko = static_cast<std::uint32_t>(p->get_KO_adr(QStringLiteral("commh_null")));
            add_ko_write();
            return;
        }
        const long double v = in_chan_ko->Value();
        const int direction = v > m_prev_chan_ko ? 1 : -1;
        const long double next = v + direction;
        const bool moved = direction > 0 ? v < in_chan_ko->get_max() : v > in_chan_ko->get_min();
        if (moved)
            in_chan_ko->set_Value(next);
        in_trig_KO->set_Value(in_chan_ko->Value());
        if (moved)
            add_ko_check(false);
        else
            add_ko_write();
    });
}

void TOszi_ctrl_dlg::add_ko_write()
{
    TOszFile* osz = model();
    const int ch = static_cast<int>(w.channel);
    m_seq.local([this, osz, ch] { osz->set_free_ko(ch, static_cast<std::int32_t>(w.free_ko)); });
    add_write(indexed("osc_KO_nr", w.channel), false, [this] { return w.free_ko; });
    m_seq.local([this] { w.rb_free_ko = true; });
}

// Whether the drive has an object at the working object number: one request, its answer
// taken on a later tick, and the step done on the tick after.
void TOszi_ctrl_dlg::add_exists_test(const std::shared_ptr<std::uint32_t>& result)
{
    auto phase = std::make_shared<int>(0);
    auto counter = std::make_shared<std::int32_t>(0);
    m_seq.wait_until([this, phase, counter, result] {
        TCommProc* p = proc();
        if (!p)
            return false;
        switch (*phase) {
        case 0:
            if (p->test_c_obj_adr(handle(), *counter, static_cast<std::uint16_t>(w.free_ko)))
                *phase = 1;
            return false;
        case 1: {
            std::uint32_t r = 0;
            if (!p->test_c_obj_adr_ok(*counter, r))
                return false;
            *result = r;
            *phase = 2;
            return false;
        }
        default:
            *phase = 0;
            return true;
        }
    });
}

bool TOszi_ctrl_dlg::start_read_back()
{
    TOszFile* osz = model();
    const std::uint32_t ch = w.channel;
    const int c = static_cast<int>(ch);
    m_seq.clear(proc(), handle());
    m_closing = false;
    const auto shown = [this] { show_keeping_entries(); };

    if (w.rb_stdsel) {
        w.rb_stdsel = false;
        if (osz->get_fixed256())
            add_read(indexed("osc_KO_mask", ch), false, [this, osz, c](std::uint32_t v) {
                w.komask = v == 0 ? 1 : v;
                osz->set_free_komask(c, w.komask);
            });
        add_read(indexed("osc_data", ch), false, [this, osz, c](std::uint32_t v) {
            osz->set_chan_by_function(c, static_cast<std::int32_t>(v), w.komask);
            w.stdsel = osz->get_chan_stdsel(c);
            osz->take_stdchan_scale(c);
            w.scale = osz->get_chan_scale(c);
            if (static_cast<std::uint32_t>(c) == osz->get_trig_channel())
                osz->set_trigger_changed();
            show_keeping_entries();
            // The signal names in the trigger list follow.
            fill_trig_channel_list();
        });
        return true;
    }
    if (w.rb_scale) {
        w.rb_scale = false;
        w.scale = osz->get_chan_scale(c);
        shown();
        return false;
    }
    if (w.rb_offset) {
        w.rb_offset = false;
        w.offset = osz->get_chan_offset(c);
        shown();
        return false;
    }
    if (w.rb_color) {
        w.rb_color = false;
        w.color = osz->get_chan_color(c);
        shown();
        return false;
    }
    if (w.rb_free_ko) {
        w.rb_free_ko = false;
        add_read(indexed("osc_KO_nr", ch), false, [this](std::uint32_t v) {
            w.free_ko = v;
            pan_channel->setEnabled(true);
            pan_trigger->setEnabled(true);
            show_keeping_entries();
            remember_ko_values();
        });
        return true;
    }
    if (w.rb_signed) {
        w.rb_signed = false;
        w.free_signed = osz->get_free_kosigned(c);
        shown();
        return false;
    }
    if (w.rb_unit) {
        w.rb_unit = false;
        w.free_unit = osz->get_free_kounit(c);
        shown();
        return false;
    }
    if (w.rb_mask) {
        w.rb_mask = false;
        add_read(indexed("osc_KO_mask", ch), false, [this](std::uint32_t v) {
            w.free_mask = v;
            show_keeping_entries();
        });
        return true;
    }
    if (w.rb_timebase) {
        w.rb_timebase = false;
        add_read(QStringLiteral("osc_timebase"), false, [this](std::uint32_t v) {
            w.timebase = v;
            show_keeping_entries();
        });
        return true;
    }
    if (w.rb_delay) {
        w.rb_delay = false;
        add_read(QStringLiteral("osc_delay"), true, [this](std::uint32_t v) {
            w.delay = static_cast<std::int32_t>(v);
            show_keeping_entries();
        });
        return true;
    }
    if (w.rb_trigger) {
        w.rb_trigger = false;
        add_read(QStringLiteral("osc_triggerconfig"), false, [this, osz](std::uint32_t v) {
            osz->set_trig_channel(v & 0xFF);
            w.trig_channel = osz->get_trig_channel();
            osz->set_trig_mode(static_cast<std::int32_t>((v >> 16) & 0xF));
            w.trig_mode = osz->get_trig_mode();
            osz->set_trig_rising(test_bit(v, 8));
            w.rising = osz->get_trig_rising();
            w.trig_level = trigger_channel_level();
            w.trig_mask = osz->get_free_komask(static_cast<int>(osz->get_trig_channel()));
            w.trig_config = trigger_word();
            show_keeping_entries();
        });
        return true;
    }
    if (w.rb_level) {
        w.rb_level = false;
        add_read(QStringLiteral("osc_triggerlevel"), true, [this, osz](std::uint32_t v) {
            const int d = static_cast<int>(osz->get_chan_stdsel(static_cast<int>(osz->get_trig_channel())));
            osz->set_stdchan_triglevel(d, static_cast<std::int32_t>(v));
            w.trig_level = osz->get_stdchan_triglevel(d);
            show_keeping_entries();
        });
        return true;
    }
    if (w.rb_trig_mask) {
        w.rb_trig_mask = false;
        add_read(QStringLiteral("osc_triggermask"), false, [this, osz](std::uint32_t v) {
            osz->set_trig_mask(v);
            osz->set_free_komask(static_cast<int>(osz->get_trig_channel()), v);
            w.trig_mask = osz->get_trig_mask();
            show_keeping_entries();
        });
        return true;
    }
    return false;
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
    dlg->show();
    if (!g->tasklist->melden(dlg, true, QStringLiteral("oszi_ctrl")))
        return false;
    dlg->set_registered(true);
    return true;
}

}  // namespace tvx
