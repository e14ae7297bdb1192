/*
 * Runs the oscilloscope window: it fetches the drive's record block by block, draws it as traces
 * and shows the recorder settings in a tree. Control comes from ser_Update: when m_seq is empty it
 * chooses the next pass (first read, control write, upload, status read or close), otherwise it
 * advances the queued steps. Button handlers therefore mostly set flags, which idle_step picks up
 * once the running sequence has ended. Samples go from the drive into m_blocks, from there through
 * fill_traces into the screen's traces, and tci_display adds scale, offset and colour from the
 * TOszFile model. m_copy keeps the channel settings the shown record belongs to, so that a later
 * change of signal can be told from a mere change of looks.
 */
#include "diag/oszi.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "diag/osz_screen.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"
#include "ui/windowplace.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace tvx {

namespace {

// k_task is the name the window is opened under, k_main the settings-file section of the trace
// check boxes; the other two name the drive objects that are written and polled.
const QString k_task = QStringLiteral("oszi");
const QString k_main = QStringLiteral("Main");
const QString k_control = QStringLiteral("osc_control");
const QString k_status = QStringLiteral("osc_status");

// Bits of the word read from osc_status into m_status. Several can be set at once;
// update_oszi_stat decides which one is shown.
constexpr std::uint32_t bit_running = 1u << 0, bit_triggered = 1u << 1, bit_pretrigger = 1u << 2,
                        bit_complete = 1u << 3;
constexpr int tree_width = 250;

// An unknown mode is shown as its number, so the tree still tells what the model holds.
QString mode_text(std::int32_t mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Auto");
    case 1: return QStringLiteral("Normal");
    case 2: return QStringLiteral("Single");
    default: return QString::number(mode);
    }
}

QIcon pen_icon(int width)
{
    QPixmap pm(20, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, width));
    p.drawLine(2, 12, 7, 4);
    p.drawLine(7, 4, 12, 12);
    p.drawLine(12, 12, 18, 4);
    return QIcon(pm);
}

QIcon plain_square(const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 14, 14), colour);
    p.setPen(Qt::black);
    // With a one-pixel pen Qt draws an outline one pixel wider and higher than the rectangle it is
    // given, so 13 by 13 frames exactly the 14 by 14 area filled above.
    p.drawRect(QRect(1, 1, 13, 13));
    return QIcon(pm);
}

// The time-base node's picture: a small saw-tooth over a time axis.
QIcon timebase_icon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawLine(1, 14, 15, 14);
    p.setPen(QPen(QColor(0, 0, 160), 1));
    p.drawLine(1, 12, 7, 3);
    p.drawLine(7, 3, 7, 12);
    p.drawLine(7, 12, 13, 3);
    p.drawLine(13, 3, 13, 12);
    return QIcon(pm);
}

}  // namespace

Toszi_dlg::Toszi_dlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("oszi_dlg"));
    FormCreate();
}

// The outstanding answer is cancelled first, because the queued steps store into members of this
// object. FormDestroy can still read the check boxes here: as child widgets they are deleted
// later, by the QWidget base destructor.
Toszi_dlg::~Toszi_dlg()
{
    if (TCommProc* p = proc())
        p->cancel_answer(handle());
    FormDestroy();
}

// Null when there is no global state or no model in it. ser_Update tests this and proc() before it
// chooses or runs a step, so the pass functions below dereference both without a test of their
// own.
TOszFile* Toszi_dlg::model() const
{
    TGlob* g = glob();
    return g ? g->osz_file : nullptr;
}

TCommProc* Toszi_dlg::proc() const
{
    TGlob* g = glob();
    return g ? g->commproc : nullptr;
}

// Index of the last scope channel, not a count: 3 means four channels. It is capped to the check
// boxes and traces this window has, and is 0 without a model, so loops up to it still visit
// channel 0.
int Toszi_dlg::highest_channel() const
{
    const TOszFile* osz = model();
    return osz ? static_cast<int>(std::min<std::uint32_t>(osz->get_max_channel(), channels - 1)) : 0;
}

// Both indexes are clamped, so a bad one yields a neighbouring block instead of reading outside
// the store. The blocks of a channel lie together: with 256 per channel, channel 2 and block 5
// give element 2 * 256 + 5 = 517.
const TOszCluster& Toszi_dlg::block(int channel, int number) const
{
    const int c = std::clamp(channel, 0, channels - 1), b = std::clamp(number, 0, blocks_per_channel - 1);
    return m_blocks[static_cast<std::size_t>(c * blocks_per_channel + b)];
}

// ---------------------------------------------------------------- the form

void Toszi_dlg::FormCreate()
{
    // The screen with the tree beside it; below the screen the horizontal shift, below the
    // tree zoom and pens; then the traces with the cursor, and the recorder's and window's
    // buttons.
    auto* top = new QGridLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    m_screen = new tosz_screen(this);
    m_screen->setMinimumSize(420, 300);
    top->addWidget(m_screen, 0, 0);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setFixedWidth(tree_width);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setExpandsOnDoubleClick(false);
    top->addWidget(TreeView, 0, 1);
    top->setRowStretch(0, 1);
    top->setColumnStretch(0, 1);

    const auto tool = [this](const QString& name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        return b;
    };
    tb_horizontal = new QSlider(Qt::Horizontal, this);
    tb_horizontal->setObjectName(QStringLiteral("tb_horizontal"));
    // The position is a percentage of the whole record's time, to either side; tb_horizontalChange
    // turns it into seconds.
    tb_horizontal->setRange(-100, 100);
    tb_horizontal->setValue(0);
    tb_horizontal->setTickInterval(10);
    tb_horizontal->setTickPosition(QSlider::TicksBelow);
    top->addWidget(tb_horizontal, 1, 0);
    auto* view_tools = new QHBoxLayout;
    but_zoomin = tool(QStringLiteral("but_zoomin"), QStringLiteral("+"));
    but_zoomout = tool(QStringLiteral("but_zoomout"), QStringLiteral("\u2212"));
    but_thick = tool(QStringLiteral("but_thick"), QString());
    but_thick->setIcon(pen_icon(3));
    but_thin = tool(QStringLiteral("but_thin"), QString());
    but_thin->setIcon(pen_icon(1));
    for (QWidget* b : std::initializer_list<QWidget*>{but_zoomin, but_zoomout, but_thick, but_thin})
        view_tools->addWidget(b);
    view_tools->addStretch(1);
    top->addLayout(view_tools, 1, 1);

    // ---- pan_bot2: traces and cursor
    auto* bot2 = new QHBoxLayout;
    for (int i = 0; i < channels; ++i) {
        cb_chan[static_cast<std::size_t>(i)] = new QCheckBox(QStringLiteral("CH%1").arg(i + 1), this);
        cb_chan[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("cb_chan_%1").arg(i + 1));
        bot2->addWidget(cb_chan[static_cast<std::size_t>(i)]);
        // Toggling only redraws, and only once the first read is through; which channels are
        // recorded does not depend on these boxes.
        connect(cb_chan[static_cast<std::size_t>(i)], &QCheckBox::toggled, this, [this] { Cb_vis_changed(); });
    }
    but_cur_chg = new QPushButton(QStringLiteral("Cursor"), this);
    but_cur_chg->setObjectName(QStringLiteral("but_cur_chg"));
    lab_cursor_src = new QLabel(QStringLiteral("-"), this);
    lab_cursor_src->setObjectName(QStringLiteral("lab_cursor_src"));
    lab_cursor_src->setMinimumWidth(32);
    lab_c1_t = new QLabel(this);
    lab_c1_t->setObjectName(QStringLiteral("lab_c1_t"));
    lab_c1_t->setFrameShape(QFrame::Panel);
    lab_c1_t->setFrameShadow(QFrame::Sunken);
    lab_c1_t->setMinimumWidth(200);
    bot2->addWidget(but_cur_chg);
    bot2->addWidget(lab_cursor_src);
    bot2->addWidget(lab_c1_t, 1);
    top->addLayout(bot2, 2, 0, 1, 2);

    // ---- pan_bot: recorder and window buttons
    auto* bot = new QHBoxLayout;
    ucb_start = new TUpdateCheckbox(QStringLiteral("RUN / STOP"), this);
    ucb_start->setObjectName(QStringLiteral("ucb_start"));
    led_start_stop = new tLED_QZR(this);
    led_start_stop->setObjectName(QStringLiteral("led_start_stop"));
    // The lamp stays switched on; its colour carries the state, red for stopped and green for
    // running.
    led_start_stop->set_Value(true);
    led_start_stop->set_ColorActive(QColor(255, 0, 0));
    but_force = new QPushButton(QStringLiteral("Force"), this);
    but_force->setObjectName(QStringLiteral("but_force"));
    lab_trigstat = new QLabel(this);
    lab_trigstat->setObjectName(QStringLiteral("lab_trigstat"));
    lab_trigstat->setAutoFillBackground(true);
    lab_trigstat->setAlignment(Qt::AlignCenter);
    lab_trigstat->setMinimumWidth(120);
    lab_trigstat->setFrameShape(QFrame::Panel);
    lab_trigstat->setFrameShadow(QFrame::Sunken);
    pb_upload = new QProgressBar(this);
    pb_upload->setObjectName(QStringLiteral("pb_upload"));
    pb_upload->setMaximumWidth(160);
    pb_upload->setVisible(false);
    bot->addWidget(ucb_start);
    bot->addWidget(led_start_stop);
    bot->addWidget(but_force);
    bot->addWidget(lab_trigstat);
    bot->addWidget(pb_upload);
    bot->addStretch(1);
    but_settings = new QPushButton(this);
    but_settings->setObjectName(QStringLiteral("but_settings"));
    sp_print = tool(QStringLiteral("sp_print"), QString());
    sp_excel = tool(QStringLiteral("sp_excel"), QStringLiteral("XLSX"));
    but_save = tool(QStringLiteral("but_save"), QStringLiteral("PNG"));
    sp_maximize = tool(QStringLiteral("sp_maximize"), QString());
    sp_maximize->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    sp_minimize = tool(QStringLiteral("sp_minimize"), QString());
    sp_minimize->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    for (QWidget* w : std::initializer_list<QWidget*>{but_settings, sp_print, sp_excel, but_save, sp_maximize,
                                                      sp_minimize, HelpBtn, but_cancel})
        bot->addWidget(w);
    top->addLayout(bot, 3, 0, 1, 2);

    connect(but_cancel, &QPushButton::clicked, this, &Toszi_dlg::but_cancelClick);
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(0); });
    connect(but_force, &QPushButton::clicked, this, &Toszi_dlg::but_sim_triggeredClick);
    connect(but_settings, &QPushButton::clicked, this, &Toszi_dlg::but_settingsClick);
    connect(but_thick, &QToolButton::clicked, this, [this] { cb_thickClick(true); });
    connect(but_thin, &QToolButton::clicked, this, [this] { cb_thickClick(false); });
    connect(but_cur_chg, &QPushButton::clicked, this, &Toszi_dlg::but_cur_chgClick);
    connect(but_zoomout, &QToolButton::clicked, this, &Toszi_dlg::but_zoom_outClick);
    connect(but_zoomin, &QToolButton::clicked, this, &Toszi_dlg::but_zoominClick);
    connect(tb_horizontal, &QSlider::valueChanged, this, &Toszi_dlg::tb_horizontalChange);
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
    connect(sp_maximize, &QToolButton::clicked, this, &Toszi_dlg::sp_maximizeClick);
    connect(sp_minimize, &QToolButton::clicked, this, &Toszi_dlg::sp_minimizeClick);
    connect(sp_print, &QToolButton::clicked, this, &Toszi_dlg::sp_printClick);
    connect(sp_excel, &QToolButton::clicked, this, &Toszi_dlg::sp_excelClick);
    connect(but_save, &QToolButton::clicked, this, &Toszi_dlg::but_saveClick);

    // The texts that follow the language; set_strings applies the list again on each call.
    // sp_print stands in it twice, once for its tool tip and once for the text on the button.
    // Entries point at the widgets, so the list must be built after all of them exist.
    m_captions = {
        {this, tx::oscilloscope_591, cap_no_amp},
        {tb_horizontal, tx::horizontal_scroll_792, cap_hint},
        {but_zoomout, tx::zoom_out_793, cap_hint},
        {sp_excel, tx::export_excel_795, cap_hint},
        {sp_print, tx::print_72, cap_hint | cap_no_amp},
        {sp_print, tx::print_72, cap_no_amp},
        {but_save, tx::empty_787, cap_hint},
        {sp_maximize, tx::maximize_menu_796, cap_hint},
        {sp_minimize, tx::minimize_menu_797, cap_hint},
        {but_thick, tx::curves_bold_798, cap_hint},
        {but_thin, tx::curves_slim_799, cap_hint},
        {but_settings, tx::settings_837},
        {HelpBtn, tx::help_149},
        {but_cancel, tx::exit_125},
    };

    // The sample store: 256 blocks of 16 samples per channel.
    m_blocks.assign(static_cast<std::size_t>(channels * blocks_per_channel), TOszCluster());
    m_delay_ms = 0.0;
    TOszFile* osz = model();
    // The model gives milliseconds per division and the screen takes seconds: 20 ms become 0.02.
    if (osz)
        m_screen->set_seconds_per_div(osz->time_per_div() / 1000.0);
    m_screen->set_cursor_label(lab_c1_t);
    const TGlob* g = glob();
    HelpBtn->setVisible(osz && osz->get_option_hlf() && g && g->qtd_help && g->qtd_help->help_found());
    close_request = false;
    if (osz) {
        // These keys share the model's file but are not the model's own. They survive its
        // write_to_file because that reads the file again before storing. A missing key leaves the
        // trace unchecked.
        const IniFile ini(osz->file_name());
        for (int i = 0; i < channels; ++i) {
            QSignalBlocker block(cb_chan[static_cast<std::size_t>(i)]);
            cb_chan[static_cast<std::size_t>(i)]->setChecked(ini.read_bool(k_main, QStringLiteral("cb_chan_%1").arg(i + 1), false));
        }
    }
}

void Toszi_dlg::FormDestroy()
{
    // The check boxes of the traces are kept beside the settings; a file that cannot be
    // written keeps its old keys, and that is said (once the window has gone).
    TOszFile* osz = model();
    if (!osz)
        return;
    IniFile ini(osz->file_name());
    for (int i = 0; i < channels; ++i)
        ini.write_bool(k_main, QStringLiteral("cb_chan_%1").arg(i + 1), cb_chan[static_cast<std::size_t>(i)]->isChecked());
    ini.save_reported([&ini](const QString& error) {
        error_msg(own_text(own::settings_file_not_written).arg(ini.path(), error));
    });
}

// ---------------------------------------------------------------- captions and reset

void Toszi_dlg::set_strings()
{
    apply_captions(m_captions);
    // The hint joins two texts, which an entry of m_captions cannot express, so it is set by hand
    // after the list.
    but_zoomin->setToolTip(get_text(tx::zoom_in_794) + QStringLiteral(" (") + get_text(tx::move_cursor_scope_screen_268) +
                           QStringLiteral(")"));
    const TGlob* g = glob();
    HelpBtn->setVisible(g && g->qtd_help && g->qtd_help->help_found());
    show_cursor_source();
    if (get_state() == prog_update) {
        tci_display();
        build_tree();
    }
}

// Puts the window back to the state before its first read. The queue is dropped first so that no
// old step runs against the reset fields, and m_hold keeps a complete record in the drive from
// starting an upload until RUN or Force is used. The buttons stay disabled until the last step of
// build_first_read enables them.
void Toszi_dlg::win_reset()
{
    if (TCommProc* p = proc())
        m_seq.clear(p, handle());
    m_close_now = false;
    m_hold = true;
    m_force_request = false;
    m_force_bit = false;
    // Must come before show_progress, which hides the bar when no channel is being uploaded.
    m_upload_channel = -1;
    show_progress();
    m_screen->check_cursor_channel();
    display_oszi_stat(st_inactive);
    set_buttons_enabled(false);
}

void Toszi_dlg::set_buttons_enabled(bool on)
{
    sp_excel->setEnabled(on);
    sp_print->setEnabled(on);
    but_settings->setEnabled(on);
}

// ---------------------------------------------------------------- recorder state

void Toszi_dlg::display_oszi_stat(std::uint8_t s)
{
    if (s == m_shown_state && !shows_value_unknown(lab_trigstat))
        return;
    struct Look {
        const char* text;
        QColor colour;
    };
    // The row number is the state value, so the rows must stay in the order of the st_ constants;
    // the test below keeps the index inside the table.
    static const Look looks[] = {
        {"inactive", QColor(192, 192, 192)},      {"wait for trigger", QColor(255, 255, 0)},
        {"trigger found", QColor(0, 128, 0)},     {"pretrigger", QColor(192, 192, 192)},
        {"data read", QColor(0, 255, 0)},         {"start", Qt::white},
        {"??", Qt::white},
    };
    if (s > st_unknown) {
        error_msg(QStringLiteral("fatal error TOszi_dlg.display_oszi_stat: invalid state!"));
        return;
    }
    m_shown_state = s;
    lab_trigstat->setText(QString::fromLatin1(looks[s].text));
    show_value_known(lab_trigstat);
    QPalette pal = lab_trigstat->palette();
    pal.setColor(QPalette::Window, looks[s].colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    lab_trigstat->setPalette(pal);
}

// An empty reason from unread() means the last status read succeeded; otherwise the text says why
// it failed.
bool Toszi_dlg::status_known() const { return m_live.unread(k_status).isEmpty(); }

void Toszi_dlg::update_oszi_stat()
{
    if (const QString why = m_live.unread(k_status); !why.isEmpty()) {
        // The label shows that the state could not be read, nor in the last one's colour.
        show_value_unknown(lab_trigstat, why);
        // The remembered state must not stay the old one, or it would claim that the label still
        // shows it.
        m_shown_state = st_unknown;
        QPalette pal = lab_trigstat->palette();
        pal.setColor(QPalette::Window, Qt::white);
        lab_trigstat->setPalette(pal);
        return;
    }
    // The order of the tests decides when several bits are set. Without the running bit the result
    // is inactive whatever else is set; then pretrigger goes before trigger, and trigger before
    // complete. So 8 (complete alone) shows inactive, 9 (running and complete) data read, 11
    // (triggered too) trigger found, and 1 keeps the preset wait for trigger.
    std::uint8_t s = st_wait_trigger;
    if (!(m_status & bit_running))
        s = st_inactive;
    else if (m_status & bit_pretrigger)
        s = st_pretrigger;
    else if (m_status & bit_triggered)
        s = st_trigger_found;
    else if (m_status & bit_complete)
        s = st_data_read;
    display_oszi_stat(s);
}

void Toszi_dlg::show_run_led()
{
    if (!status_known())
        return;  // the lamp shows that the state could not be read
    led_start_stop->set_Value(true);
    led_start_stop->set_ColorActive((m_status & bit_running) ? QColor(0, 255, 0) : QColor(255, 0, 0));
}

// With 1 it only refreshes the lamp and clears the check box's change mark. Otherwise it builds
// the control word in m_control: bit 0 from RUN / STOP, bit 1 from the force flag, so a checked
// box with a pending force gives 3 and a clear box without one gives 0. Nothing is sent here; the
// queued write picks m_control up.
void Toszi_dlg::calc_osc_control(int only_led)
{
    if (only_led == 1) {
        show_run_led();
        ucb_start->set_changed(false);
        return;
    }
    m_control = (ucb_start->isChecked() ? 1u : 0u) + (m_force_bit ? 2u : 0u);
}

// The screen counts channels from 1 and uses 0 for no cursor channel, while the model counts from
// 0.
void Toszi_dlg::show_cursor_source()
{
    const std::int32_t c = m_screen->get_cursor_channel();
    lab_cursor_src->setText(c ? QStringLiteral("CH%1").arg(c) : QStringLiteral("-"));
}

// Starts the waiting time of Auto mode anew. A deadline of 0 means that none is running, which
// idle_step uses to force a trigger once per wait.
void Toszi_dlg::set_force_deadline() { m_auto_deadline = get_tick_count() + auto_force_ms; }

// A record may be fetched only if the window is not on hold and the status was really read; a
// complete bit left in m_status from before a failed read must not start an upload.
bool Toszi_dlg::data_ready() const { return !m_hold && status_known() && (m_status & bit_complete); }

void Toszi_dlg::show_progress()
{
    const bool on = m_upload_channel >= 0 && m_blocks_expected > 0;
    if (on) {
        pb_upload->setRange(0, m_blocks_expected);
        pb_upload->setValue(m_blocks_total);
    }
    // isVisibleTo asks whether the bar would show within its window. isVisible would also be false
    // while the window itself is hidden, and the comparison would then go wrong.
    if (pb_upload->isVisibleTo(this) != on)
        pb_upload->setVisible(on);
}

// ---------------------------------------------------------------- model to screen

void Toszi_dlg::copy_chan_settings()
{
    const TOszFile* osz = model();
    if (!osz)
        return;
    const int highest = highest_channel();
    for (int ch = 0; ch < channels; ++ch) {
        ChanCopy& c = m_copy[static_cast<std::size_t>(ch)];
        // Channels the recorder does not have record nothing.
        c.funcnr = ch <= highest ? osz->get_chan_funcnr(ch) : 0;
        c.digital = osz->get_chan_digital(ch);
        c.is_signed = osz->get_chan_signed(ch);
    }
    m_delay_ms = osz->get_delay_ms();
}

// Fits the screen and the check boxes to the recorder's size. Clearing the flag matters: while it
// is set, idle_step sends the window back to the first read instead of running the recorder.
void Toszi_dlg::apply_config()
{
    TOszFile* osz = model();
    if (!osz)
        return;
    const int highest = highest_channel();
    m_screen->set_channels(highest + 1);
    m_screen->set_samples(osz->get_anz_samples());
    for (int i = 0; i < channels; ++i)
        cb_chan[static_cast<std::size_t>(i)]->setVisible(i <= highest);
    osz->clear_config_changed();
}

// Carries the model's settings over to the traces without touching their samples, so it can run at
// any time after the first read, for example when a check box is toggled or the language changes.
void Toszi_dlg::tci_display()
{
    const TOszFile* osz = model();
    if (!osz)
        return;
    const int highest = highest_channel();
    for (int i = 0; i <= highest; ++i) {
        if (i < 0 || i >= channels) {
            error_msg(QStringLiteral("fatal_error Toszi_dlg.tci_display"));
            continue;
        }
        const ChanCopy& c = m_copy[static_cast<std::size_t>(i)];
        QCheckBox* cb = cb_chan[static_cast<std::size_t>(i)];
        tosz_data& d = m_screen->trace(i + 1);
        cb->setEnabled(active(i));
        if (c.digital)
            d.make_digital();
        d.set_signed(c.is_signed);
        d.set_visible(active(i) && cb->isChecked());
        d.set_colour(osz->get_chan_color(i));
        m_screen->set_offset_y_channel(i + 1, osz->get_chan_offset(i));
        const double factor = osz_units().get_factor(osz->get_chan_unit(i));
        const double scale = osz->get_chan_scale(i);
        // Divisions per drive step: dividing by the unit's factor gives display units, dividing by
        // the scale gives divisions. With a factor of 100 and 5 units per division this is 0.002,
        // so a sample of 1000 stands 2 divisions high. A factor or scale of zero gives 0 instead
        // of a division by zero.
        d.set_scale(factor != 0 && scale != 0 ? (1.0 / factor) / scale : 0.0);
        d.set_unit(osz->get_chan_unit(i));
    }
    m_screen->set_trigger_time(m_delay_ms / 1000.0);
    m_screen->check_cursor_channel();
    show_cursor_source();
    m_screen->redraw();
}

// Moves a finished upload from m_blocks into the traces. Every trace is emptied first, so a
// channel that no longer records leaves nothing behind, and the second loop marks the inactive
// ones invalid. Colour, scale and offset of the new record follow from tci_display, which
// after_upload calls through redisplay.
void Toszi_dlg::fill_traces()
{
    const TOszFile* osz = model();
    if (!osz)
        return;
    // Whole blocks, as in record_blocks; the two must agree, or samples would be shown that this
    // upload did not fetch. With 16 samples per block, a record of 256 samples has 16 blocks.
    const int blocks = static_cast<int>(std::min<std::uint32_t>(osz->get_anz_samples() / samples_per_block, blocks_per_channel));
    for (int ch = 0; ch < channels; ++ch) {
        tosz_data& d = m_screen->trace(ch + 1);
        d.clear();
        if (!active(ch))
            continue;
        for (int b = 0; b < blocks; ++b)
            for (int k = 0; k < samples_per_block; ++k)
                d.add_data(block(ch, b).getlong(k));
        d.set_valid(true);
    }
    // Time between two samples in seconds: the divider times the sample time, converted to display
    // units by the factor of unit code 14, then divided by 1000. If that factor is 1000, a divider
    // of 2 and a sample time of 100 give 2 * 0.1 / 1000 = 0.0002 s.
    const double step = osz->get_timebase_value() * (osz->get_sample_time() / osz_units().get_factor(14)) / 1000.0;
    for (int ch = 0; ch <= highest_channel(); ++ch) {
        tosz_data& d = m_screen->trace(ch + 1);
        d.set_time_step(step);
        d.set_colour(osz->get_chan_color(ch));
        d.set_valid(active(ch));
    }
}

void Toszi_dlg::redisplay()
{
    tci_display();
    m_screen->check_cursor_channel();
    show_cursor_source();
    m_screen->redraw();
}

// Takes over channel changes made in the settings window; any change renews tree node and traces.
// The model must exist, which ser_Update has tested.
void Toszi_dlg::check_chan_changes()
{
    TOszFile* osz = model();
    bool any = false;
    for (int ch = 0; ch <= highest_channel(); ++ch) {
        if (!osz->chan_changed(ch))
            continue;
        any = true;
        set_tree_node_text(ch);
        draw_tree_image(ch);
        fill_tree_node(ch);
        tosz_data& d = m_screen->trace(ch + 1);
        // If the channel now records another signal, the samples on the screen no longer belong to
        // it and are hidden until the next record. A new colour, scale or offset keeps them. The
        // test needs the old m_copy, which is why copy_chan_settings comes after the loop.
        if (d.get_valid() && osz->get_chan_funcnr(ch) != m_copy[static_cast<std::size_t>(ch)].funcnr) {
            d.set_valid(false);
            m_copy[static_cast<std::size_t>(ch)].funcnr = 0;
        }
        osz->clear_chan_changed(ch);
    }
    if (any) {
        copy_chan_settings();
        tci_display();
    }
}

// ---------------------------------------------------------------- the drive dialogue

std::uint8_t Toszi_dlg::ser_Update()
{
    // The frame's geometry is taken at the first tick, not in the constructor, where the window
    // need not yet sit in its sub-window. sp_minimizeClick returns to it.
    if (!m_design_taken) {
        QWidget* f = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
        m_design = f->geometry();
        m_design_taken = true;
    }
    TCommProc* p = proc();
    if (!p || !model())
        return 0;
    if (m_seq.empty()) {
        // A pass is chosen in a tick of its own; its first request goes out in the next one.
        if (state == prog_read_basic) {
            // Without a serial connection, or with a record too large for the screen, the window
            // closes before anything is queued; within_limits has then already given its message.
            if (p->get_com_mode() != cm_serial || !within_limits())
                return 1;
            build_first_read();
        } else {
            idle_step();
        }
        return 0;
    }
    const TDriveSequence::Status s = m_seq.step(*p, handle());
    // A stopped sequence is cleared just like a finished one. Nothing is resumed half-way: the
    // next tick finds the queue empty and chooses a pass from the current flags and state.
    if (s == TDriveSequence::Status::done || s == TDriveSequence::Status::stopped) {
        m_seq.clear(p, handle());
        what_ctr = pass_idle;
    }
    return m_close_now ? 1 : 0;
}

// Queues the pass that starts the window, also used again after a change of the recorder's
// configuration. It waits for the settings window, fits the screen to the recorder and ends by
// entering prog_update, from where idle_step takes over. The steps run in later ticks, so the
// model they refer to must stay alive as long as the queue.
void Toszi_dlg::build_first_read()
{
    TOszFile& osz = *model();
    what_ctr = pass_first_read;
    m_start_deadline = get_tick_count() + start_wait_ms;
    display_oszi_stat(st_start);
    // The settings window reads the recorder first; after a while the window starts anyway.
    m_seq.wait_until([this, &osz] { return osz.get_ctrl_ready() || get_tick_count() > m_start_deadline; });
    // Checks the limits a second time after the wait. If they no longer fit, m_close_now makes
    // ser_Update return 1, and apply_config is skipped so the screen is not set to a size it
    // cannot show.
    m_seq.local([this, &osz] {
        // The settings window may just have read another recorder from the drive.
        m_close_now = !within_limits();
        if (m_close_now)
            return;
        apply_config();
        m_status_wanted = osz.config_changed();
    });
    m_seq.decide([this] { return !m_close_now; }).next_tick();
    TDriveSequence status;
    read_status(status).next_tick();
    m_seq.append(status).only_if([this] { return m_status_wanted; });
    // The settings are copied before the state changes, since from prog_update on a toggled check
    // box draws with m_copy. Clearing the change mark of RUN / STOP keeps the start itself from
    // being taken for a user's click.
    m_seq.local([this] {
        copy_chan_settings();
        set_state(prog_update, what_ctr);
        ucb_start->set_changed(false);
        tci_display();
        build_tree();
        set_buttons_enabled(true);
    });
}

// The model holds the highest channel index, so one is added to get a count: index 3 needs four
// channels. Each failed limit gives its own message, so callers need only act on the result.
bool Toszi_dlg::within_limits()
{
    const TOszFile& osz = *model();
    const std::uint32_t wanted = osz.get_max_channel() + 1;
    if (static_cast<std::uint32_t>(m_screen->get_max_channels()) < wanted) {
        error_msg(Format("The oscilloscope records %u channels; this window shows at most %d.", wanted,
                         m_screen->get_max_channels()));
        return false;
    }
    if (m_screen->get_max_samples() < osz.get_anz_samples()) {
        error_msg(Format("The oscilloscope records %u samples per channel; this window shows at most %u.",
                         osz.get_anz_samples(), m_screen->get_max_samples()));
        return false;
    }
    return true;
}

// Replaces whatever is queued by the closing pass. The check box is cleared with its signals
// blocked, and the control word is built after that, so its run bit is 0. m_close_now is set by
// the last step alone; should the sequence end before it, close_request is still set and idle_step
// queues the closing again.
void Toszi_dlg::close_window_request()
{
    {
        QSignalBlocker block(ucb_start);
        ucb_start->setChecked(false);
    }
    calc_osc_control();
    // Whatever ran: the recorder is stopped (or given the pending force bit) and the window
    // closes once the drive took the word.
    m_seq.clear(proc(), handle());
    what_ctr = pass_close;
    // The word is read back: a recorder the drive keeps running is named as the window closes.
    m_close_check.record(m_seq);
    m_seq.write(k_control, false, [this] { return m_control; });
    m_close_check.add_check_and_say(m_seq, *proc(), {}, false);
    m_seq.local([this] { m_close_now = true; });
}

// The word is read from m_control when the step runs, not when it is queued. build_upload relies
// on this: it queues the write long before after_upload has worked out the value. The status read
// behind it lets label and lamp follow the new word.
void Toszi_dlg::add_control_write()
{
    m_seq.write(k_control, false, [this] { return m_control; });
    add_status_read();
}

// Appends a status read to the given sequence, which may be m_seq or a separate one that is
// appended later, and returns it for further steps. On failure the reason is recorded first,
// because update_oszi_stat looks there to decide whether to show the state as unknown.
TDriveSequence& Toszi_dlg::read_status(TDriveSequence& seq)
{
    return m_live.read(seq, k_status, false, store_in(m_status), {lab_trigstat, led_start_stop})
        .if_unread([this](const QString& why) {
            m_live.unread_now(k_status, why);
            update_oszi_stat();
        });
}

void Toszi_dlg::add_status_read()
{
    read_status(m_seq).local([this] { show_run_led(); });
}

// Chooses what to do while nothing is queued, in order of priority: close, new configuration,
// control word, automatic force, upload, and last a plain status read. Changes of time base,
// trigger and channels need no request to the drive, so they are handled on the way and do not end
// the step.
void Toszi_dlg::idle_step()
{
    TOszFile& osz = *model();
    update_oszi_stat();
    if (close_request) {
        close_window_request();
        return;
    }
    // The number of channels or samples may have changed, which affects screen, check boxes and
    // tree, so the window goes through its first read again.
    if (osz.config_changed()) {
        set_state(prog_read_basic, what_ctr);
        return;
    }
    if (osz.timebase_changed()) {
        m_screen->set_seconds_per_div(osz.time_per_div() / 1000.0);
        osz.clear_timebase_changed();
        m_screen->redraw();
        fill_tree_node(highest_channel() + 1);
    }
    if (osz.trigger_changed()) {
        osz.clear_trigger_changed();
        const int root = highest_channel() + 2;
        set_tree_node_text(root);
        draw_tree_image(root);
        fill_tree_node(root);
        // A changed trigger gets the full waiting time before Auto mode forces it.
        set_force_deadline();
    }
    check_chan_changes();
    if (ucb_start->changed() || m_force_request) {
        // Force implies RUN: with the box clear it is checked first, so the word becomes 3 instead
        // of 2. Signals are blocked because the change is dealt with right here.
        if (m_force_request) {
            QSignalBlocker block(ucb_start);
            ucb_start->setChecked(true);
        }
        if (ucb_start->isChecked())
            m_hold = false;
        // The order matters: m_control takes the force bit before it is cleared below. The bit
        // thus goes out in this one write and is not repeated in the next.
        calc_osc_control();
        ucb_start->set_changed(false);
        m_force_request = false;
        m_force_bit = false;
        what_ctr = pass_control;
        add_control_write();
        return;
    }
    // Auto mode: if the recorder runs and the deadline passes, a trigger is forced as if the
    // button had been pressed. Only the flags are set here; the next tick writes the word through
    // the branch above. The deadline is zeroed so that this happens once, until after_upload or a
    // trigger change sets a new one.
    if (osz.get_trig_mode() == 0 && status_known() && (m_status & bit_running) && m_auto_deadline != 0 &&
        get_tick_count() > m_auto_deadline) {
        QSignalBlocker block(ucb_start);
        ucb_start->setChecked(true);
        m_force_request = true;
        m_force_bit = true;
        m_auto_deadline = 0;
        return;
    }
    if (data_ready()) {
        display_oszi_stat(st_data_read);
        // The copy is renewed as the record is fetched, so a signal changed in the settings during
        // the upload is still found by check_chan_changes afterwards.
        copy_chan_settings();
        what_ctr = pass_upload;
        build_upload();
        return;
    }
    // With nothing else to do the status is polled; its result is judged in the idle step that
    // follows.
    what_ctr = pass_status;
    add_status_read();
}

// m_upload_channel is the position of the walk and doubles as the sign that an upload runs; -1
// means none. With channels 0 and 2 active, the calls give 0, then 2, then -1.
int Toszi_dlg::first_active_channel()
{
    m_upload_channel = -1;
    return next_active_channel();
}

int Toszi_dlg::next_active_channel()
{
    for (int ch = m_upload_channel + 1; ch <= highest_channel(); ++ch)
        if (active(ch)) {
            m_upload_channel = ch;
            return ch;
        }
    m_upload_channel = -1;
    return -1;
}

// Blocks per channel of one record, whole blocks only and never more than the store holds per
// channel. The model must exist.
int Toszi_dlg::record_blocks() const
{
    return static_cast<int>(std::min<std::uint32_t>(model()->get_anz_samples() / samples_per_block, blocks_per_channel));
}

// True while this window has the drive's communication reserved for itself; compares the holder
// with this window's handle.
bool Toszi_dlg::holding() const { return proc()->holder() == handle(); }

// The record block by block, channel by channel; then the recorder stopped, re-armed by the
// trigger mode and its state read.
void Toszi_dlg::build_upload()
{
    // With no blocks or no active channel m_upload_channel stays -1, which skips the whole block
    // loop, while the control writes behind it still run. Otherwise the expected total is blocks
    // times active channels, for example 3 * 16 = 48, as the range of the progress bar.
    m_seq.local([this] {
        m_blocks_total = 0;
        m_blocks_expected = 0;
        if (record_blocks() == 0 || first_active_channel() < 0) {
            m_upload_channel = -1;
            error_msg(QStringLiteral("warning: scope contains no data!"));
            return;
        }
        for (int ch = 0; ch <= highest_channel(); ++ch)
            if (active(ch))
                m_blocks_expected += record_blocks();
        m_block = 0;
        show_progress();
    });
    m_seq.next_tick();

    // The blocks go out back to back: the window keeps the processor for a turn of up to
    // upload_turn_ms, then lets the other windows have their requests answered.
    TDriveSequence blocks;
    // Exit during a long upload ends it at the next block: the record is dropped, the recorder
    // is stopped and the window closes.
    blocks.local([this] {
        if (!close_request)
            return;
        m_upload_channel = -1;
        proc()->release(handle());
        show_progress();
        close_window_request();
    });
    // Passes at once while the turn lasts. After a release it waits until the reservation is
    // granted again, and the time of the new turn counts from that moment.
    blocks.wait_until([this] {
        if (holding())
            return true;
        if (!proc()->hold(handle()))
            return false;
        m_turn_start = get_tick_count();
        return true;
    });
    // Request and destination are both worked out from m_upload_channel and m_block when the step
    // runs. These change only in the step after it, so an answer lands in the place of the block
    // that was asked for. With 256 blocks per channel the highest block number, 255, still fits
    // the eight bits.
    blocks.scope_block([this] { return std::pair{ScopeChannel(static_cast<std::uint8_t>(m_upload_channel)),
                                                 ScopeBlock(static_cast<std::uint8_t>(m_block))}; },
                       [this]() -> TOszCluster& {
                           return m_blocks[static_cast<std::size_t>(m_upload_channel * blocks_per_channel + m_block)];
                       })
        .at_once([this] { return holding(); });
    blocks.local([this] {
        ++m_block;
        ++m_blocks_total;
        // Ends the turn but not the upload: the loop goes on, and the waiting step above reserves
        // the communication again.
        if (get_tick_count() - m_turn_start >= upload_turn_ms)
            proc()->release(handle());
        if (m_block >= record_blocks()) {
            m_block = 0;
            // The walk has passed the last active channel. m_upload_channel is now -1, which ends
            // the loop, so the reservation must be given back here; the samples then go into the
            // traces.
            if (next_active_channel() < 0) {
                proc()->release(handle());
                fill_traces();
            }
        }
        show_progress();
    });
    // Within a turn the next block is asked for at once; after it, or on Exit, in the next tick.
    blocks.next_tick().only_if([this] { return m_upload_channel >= 0 && (!holding() || close_request); });
    // Back to the first step of the block part, so the Exit request is looked at before each
    // block.
    blocks.again_from(0, [this] { return m_upload_channel >= 0; });
    m_seq.append(blocks).only_if([this] { return m_upload_channel >= 0; });

    // The recorder is first stopped with 0; after_upload then decides by the trigger mode whether
    // it is started again, and the second write sends that word. In Normal mode with RUN checked
    // the drive thus gets 0 and then 1.
    m_seq.write(k_control, false, [] { return 0u; }).local([this] { after_upload(); });
    add_control_write();
}

// Draws the new record and decides what follows. Auto and Normal go on as long as RUN is checked,
// Auto with a new deadline for the forced trigger; Single clears RUN and holds, so a complete bit
// still set does not start another upload. An undefined mode gives a message and leaves m_hold as
// it was.
void Toszi_dlg::after_upload()
{
    redisplay();
    switch (model()->get_trig_mode()) {
    case 0:
        m_hold = !ucb_start->isChecked();
        set_force_deadline();
        break;
    case 1:
        m_hold = !ucb_start->isChecked();
        break;
    case 2: {
        QSignalBlocker block(ucb_start);
        ucb_start->setChecked(false);
        m_hold = true;
        break;
    }
    default:
        error_msg(QStringLiteral("warning: undefined trigger mode!"));
        break;
    }
    // The state of the box goes into the word built next, so a click made during the upload is
    // already covered, and the change made for Single mode is not taken for a click.
    ucb_start->set_changed(false);
    calc_osc_control();
}

// ---------------------------------------------------------------- handlers

void Toszi_dlg::but_cancelClick()
{
    close_request = true;
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(QStringLiteral("oszi_ctrl"));
}

// The two flags have different tasks: the request makes idle_step start a control pass, the bit
// goes into the word.
void Toszi_dlg::but_sim_triggeredClick()
{
    m_force_request = true;
    m_force_bit = true;
}

void Toszi_dlg::but_settingsClick() { open_settings(); }

void Toszi_dlg::open_settings()
{
    TGlob* g = glob();
    // Must be asked before open_task, after which the window exists in either case. One that was
    // already open stays where the user put it.
    const bool was_open = g && g->tasklist && g->tasklist->task_exists(QStringLiteral("oszi_ctrl"));
    open_task(QStringLiteral("oszi_ctrl"));
    // A settings window that opens now keeps clear of the scope's own controls.
    if (!was_open && g && g->tasklist)
        move_beside(g->tasklist->find(QStringLiteral("oszi_ctrl")), this);
}

void Toszi_dlg::Cb_vis_changed()
{
    // Before the first read is through, m_copy does not yet hold the settings tci_display needs.
    if (get_state() == prog_update)
        tci_display();
}

void Toszi_dlg::cb_thickClick(bool thick)
{
    m_screen->set_thick(thick);
    m_screen->redraw();
}

void Toszi_dlg::but_cur_chgClick()
{
    m_screen->next_cursor_channel();
    show_cursor_source();
}

void Toszi_dlg::but_zoom_outClick() { m_screen->zoom_out(); }

void Toszi_dlg::tb_horizontalChange(int position)
{
    const TOszFile* osz = model();
    // Percent of the record's length in seconds: 25 on a record of 2 s shifts the view by 0.5 s.
    if (osz)
        m_screen->set_x_shift(true, osz->get_record_time() * position / 100.0);
}

// ---------------------------------------------------------------- settings tree

QTreeWidgetItem* Toszi_dlg::root_item(int root) const
{
    return root >= 0 && root < TreeView->topLevelItemCount() ? TreeView->topLevelItem(root) : nullptr;
}

// Builds the tree from nothing, since its length depends on the number of channels. All nodes are
// added empty first, because the functions that fill them find them by position.
void Toszi_dlg::build_tree()
{
    TreeView->clear();
    const int highest = highest_channel();
    for (int root = 0; root <= highest + 2; ++root)
        TreeView->addTopLevelItem(new QTreeWidgetItem);
    make_tree_images(highest + 2);
    for (int root = 0; root <= highest + 2; ++root) {
        set_tree_node_text(root);
        fill_tree_node(root);
    }
    TreeView->expandAll();
}

void Toszi_dlg::make_tree_images(int highest_root)
{
    for (int root = 0; root <= highest_root; ++root)
        if (QTreeWidgetItem* item = root_item(root)) {
            item->setIcon(0, plain_square(Qt::white));
            draw_tree_image(root);
        }
}

void Toszi_dlg::set_tree_node_text(int root)
{
    const TOszFile* osz = model();
    QTreeWidgetItem* item = root_item(root);
    if (!osz || !item)
        return;
    const int highest = highest_channel();
    if (root <= highest)
        item->setText(0, QStringLiteral("CH%1 ").arg(root + 1) + osz->get_chan_name(root));
    else if (root == highest + 1)
        item->setText(0, get_text(tx::time_base_1112));
    else
        item->setText(0, get_text(tx::trigger_788) + QLatin1Char(' ') + osz->get_trig_text());
}

void Toszi_dlg::draw_tree_image(int root)
{
    const TOszFile* osz = model();
    QTreeWidgetItem* item = root_item(root);
    if (!osz || !item)
        return;
    const int highest = highest_channel();
    if (root <= highest) {
        item->setIcon(0, plain_square(osz_colour(osz->get_chan_color(root))));
    } else if (root == highest + 1) {
        item->setIcon(0, timebase_icon());
    } else {
        // In normal mode the trigger is fixed and not one of the selectable channels, so the
        // picture is grey; otherwise it has the colour of the trigger channel's trace.
        const QColor colour = osz->get_normal_mode() ? QColor(192, 192, 192)
                                                     : osz_colour(osz->get_chan_color(static_cast<int>(osz->get_trig_channel())));
        QPixmap pm(16, 16);
        pm.fill(colour);
        QPainter p(&pm);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(4, 2, 12, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("T"));
        item->setIcon(0, QIcon(pm));
    }
}

void Toszi_dlg::fill_tree_node(int root)
{
    const TOszFile* osz = model();
    QTreeWidgetItem* item = root_item(root);
    if (!osz || !item)
        return;
    // takeChildren only detaches the old lines and leaves them to the caller, so they are deleted
    // here before new ones are made.
    qDeleteAll(item->takeChildren());
    QStringList lines;
    const int highest = highest_channel();
    if (root <= highest) {
        const int ch = root;
        if (osz->get_chan_funcnr(ch) != 0) {
            lines << get_text(tx::scaling_140) + QLatin1Char(' ') + osz->get_scale_text(ch);
            lines << Format("%s %0.2f %s", get_text(tx::offset_438), osz->get_chan_offset(ch), QStringLiteral(" div"));
            // In fixed-256 mode signals are chosen by object and mask, so the free object is
            // recognised by its descriptor number as well as by the function number.
            const bool free_entry = osz->get_fixed256() &&
                                    static_cast<std::int32_t>(osz->get_chan_stdsel(ch)) == osz->get_free_channel_nr();
            if (osz->get_chan_funcnr(ch) == TOszFile::func_free_object || free_entry) {
                // The cast to unsigned shows the address as a plain bit pattern, without a minus
                // sign: 24676 becomes 0x6064.
                lines << get_text(tx::free_ko_791) + QStringLiteral(" 0x") +
                             QString::number(static_cast<std::uint32_t>(osz->get_free_ko(ch)), 16).toUpper();
                lines << get_text(tx::type_1378) + QStringLiteral(": ") +
                             TOszFile::get_unit_description(osz->get_free_kounit(ch)) +
                             (osz->get_chan_signed(ch) ? QStringLiteral(" (s)") : QStringLiteral(" (u)"));
                lines << get_text(tx::mask_790) + QStringLiteral(" 0x") + QString::number(osz->get_free_komask(ch), 16).toUpper();
            }
        }
    } else if (root == highest + 1) {
        lines << get_text(tx::time_779) + QLatin1Char(' ') + osz->get_timebase_text();
        // The delay follows the unit of the time base. The comparison includes the leading blank
        // of the text; on a match a delay of 1500 ms is shown as 1.50, otherwise as 1500.00.
        const bool seconds = osz->get_time_unit_text() == QLatin1String(" sec");
        lines << Format("%s %0.2f %s", get_text(tx::delay_780), seconds ? osz->get_delay_ms() / 1000.0 : osz->get_delay_ms(),
                        osz->get_time_unit_text());
    } else {
        lines << Format("%s %0.2f %s", get_text(tx::level_782), osz->get_trig_level(), osz->get_trig_level_unit());
        lines << (osz->get_trig_rising() ? QStringLiteral("Rising") : QStringLiteral("Falling"));
        lines << get_text(tx::mode_1593) + QStringLiteral(": ") + mode_text(osz->get_trig_mode());
    }
    for (const QString& l : lines)
        new QTreeWidgetItem(item, QStringList{l});
    item->setExpanded(true);
}

// Index of the node the user means; a line below a node counts as the node itself, and the
// selection moves up to it. Without a current item the result is 0, the first channel.
int Toszi_dlg::selected_root_node()
{
    QTreeWidgetItem* item = TreeView->currentItem();
    if (!item)
        return 0;
    if (QTreeWidgetItem* parent = item->parent()) {
        item->setSelected(false);
        TreeView->setCurrentItem(parent);
        parent->setSelected(true);
        parent->setExpanded(true);
        item = parent;
    }
    const int index = TreeView->indexOfTopLevelItem(item);
    return index < 0 ? 0 : index;
}

// The page is requested before the settings window opens, so that the request is already in the
// model when the window comes up. The node's index serves as the page number.
void Toszi_dlg::TreeViewDblClick()
{
    if (TOszFile* osz = model())
        osz->request_page(selected_root_node());
    open_settings();
}

// ---------------------------------------------------------------- layout

namespace {
// Room below a maximized oscilloscope: two and a half times the spacer panel's 33 pixels.
constexpr int k_maximize_bottom_room = 82;
}  // namespace

void Toszi_dlg::sp_maximizeClick()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea())
        return;
    const QSize client = sub->mdiArea()->viewport()->size();
    // Leaves a maximized or minimized state first, so that the geometry set below applies to a
    // normal window. An area of 1200 by 800 gives 1190 by 718.
    sub->showNormal();
    // Not the whole area: the row of minimized windows along its bottom stays in sight.
    sub->setGeometry(1, 1, client.width() - 10, client.height() - k_maximize_bottom_room);
}

void Toszi_dlg::sp_minimizeClick()
{
    QWidget* f = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    // Acts only when the window is larger than its first geometry in both directions, so it never
    // enlarges one that the user made smaller.
    if (!(f->width() > m_design.width() && f->height() > m_design.height()))
        return;
    f->showNormal();
    f->setGeometry(m_design);
}

// ---------------------------------------------------------------- opener

bool menu_oszi()
{
    if (!serial_line_or_tell())
        return false;
    return open_task_window<Toszi_dlg>(k_task);
}

}  // namespace tvx
