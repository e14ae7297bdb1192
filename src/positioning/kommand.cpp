/*
 * Builds a side panel for enabling the drive's controller and choosing its operating mode,
 * position source, synchronisation, reversal and I/O assignment, and keeps it in step with the
 * drive. ser_Update is a step machine: it first reads three basic words, then alternates between
 * serving clicks and, on a serial link, a cyclic read. sync_values(1) turns the words read into
 * the look of the controls, and sync_values(0) merges the controls back into the words before a
 * write. The change marks on the inputs link the two, as s_dispatch picks a sequence from them and
 * the cyclic refresh waits while one is set. A word that is modified is read, merged and written
 * back under one hold of the processor, which has to be released on each way out.
 */
#include "positioning/kommand.h"

#include "comm/commproc.h"
#include "comm/stopjob.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "platform/tickclock.h"
#include "ui/captions.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/stopcontrols.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"
#include "ui/windowplace.h"
#include "ui/windowkeys.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// Operating-mode word seqc_opmode.
constexpr std::uint32_t k_mode_mask = 0x1E;
// One bit each, all inside k_mode_mask (0x1E = 16 + 8 + 4 + 2). The mask also covers the value 2,
// for which the panel has no button; sync_values leaves the radio buttons alone then.
constexpr std::uint32_t k_mode_torque = 4, k_mode_speed = 8, k_mode_position = 16;
// This bit and the reversal bit lie outside k_mode_mask, so replacing the mode does not disturb
// them.
constexpr std::uint32_t k_sync_bit = 1u << 6;
constexpr std::uint32_t k_reverse_bit = 1u << 10;
// Configuration word stat_conf2_1.
constexpr std::uint32_t k_conf_jog = 1u << 5;
// Together with k_conf_jog this selects the source: both clear is selection of positions, course
// alone the course program, jog alone Tipp & Teach. sync_values(0) does not set both when it
// writes a choice.
constexpr std::uint32_t k_conf_course = 1u << 6;
// Only read here, for the captions: set means 16 positions, clear means 64.
constexpr std::uint32_t k_conf_16_sets = 1u << 15;
// Pins word ioh_pins_used.
constexpr std::uint32_t k_pins_new_io = 1u << 12;
// Encoder emulation on (emu_ctrl).
constexpr std::uint32_t k_emu_on = 1u << 7;
// Function code 8 (course program) for both digital outputs.
constexpr std::uint32_t k_dout_course = 0x0808;
// Features of the drive.
constexpr int k_feature_sync = 2;
constexpr int k_feature_course = 3;
constexpr int k_feature_jog_teach = 10;
// Pauses of the cyclic read and after a mode write (milliseconds).
constexpr std::uint32_t k_cycle_pause_ms = 40;
// Waited between the answer to a write of the mode or pins word and the reread that refreshes the
// panel.
constexpr std::uint32_t k_settle_ms = 50;

// Steps of the panel's machine.
enum Step : std::int32_t {
    // state read_basic
    s_read_opmode = 0, s_get_opmode, s_read_conf, s_get_conf, s_read_pins, s_get_pins,
    // state update
    s_dispatch = 10, s_pause,
    // In these groups each success branch names its next step, so the numbers need not be
    // contiguous. A request step is followed by a step that collects the answer; while either
    // reports no success, what_ctr stays and the step runs again on the next call.
    s_cyc_opmode = 20, s_cyc_opmode_get, s_cyc_pause, s_cyc_din, s_cyc_din_get, s_cyc_log, s_cyc_log_get, s_cyc_stat,
    s_cyc_stat_get,
    s_cmd_read = 30, s_cmd_get, s_cmd_write, s_cmd_written,
    s_mode_begin = 40, s_mode_read, s_mode_get, s_mode_write, s_mode_written, s_mode_settle, s_mode_reread,
    s_mode_reread_get,
    s_src_begin = 50, s_src_read, s_src_get, s_src_write, s_src_written, s_src_dout_read, s_src_dout_get,
    s_src_dout_write, s_src_dout_written,
    s_sync_begin = 60, s_sync_emu_read, s_sync_emu_get, s_sync_emu_fresh, s_sync_emu_fresh_get, s_sync_emu_write,
    s_sync_emu_written, s_sync_mode, s_sync_mode_get, s_sync_mode_write, s_sync_mode_written, s_sync_settle,
    s_sync_reread, s_sync_reread_get,
    s_pins_begin = 80, s_pins_read, s_pins_get, s_pins_write, s_pins_written, s_pins_settle, s_pins_reread,
    s_pins_reread_get,
};

// Changes `bit` alone and keeps the rest of the word: 0x0008 with bit 0x40 switched on gives
// 0x0048, and switched off again 0x0008.
void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// took() and unread() compare by these names, while the read calls in ser_Update spell the same
// names out. Both spellings have to agree, or an answer is booked under a word whose controls do
// not follow it.
const char* const k_opmode = "seqc_opmode";
const char* const k_conf = "stat_conf2_1";
const char* const k_pins = "ioh_pins_used";
const char* const k_enable_log = "commh_ctrlenab_log";

QLabel* lamp_label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The lamp starts with its two colours only; show_lamps and update_source_group decide whether it
// is lit, dark or unknown. The parent owns it, as Qt does for child widgets.
tLED_QZR* lamp(QWidget* parent, const char* name)
{
    auto* led = new tLED_QZR(parent);
    led->setObjectName(QString::fromLatin1(name));
    led->set_ColorActive(QColor(Qt::green));  // lime
    led->set_ColorInActive(QColor(0xC0, 0xC0, 0xC0));  // silver
    led->setFixedSize(14, 14);
    return led;
}

}  // namespace

// Creates the widgets without captions, which set_strings supplies, and ends in win_reset, so the
// controls stay disabled until the basic words have been read. Each widget has a Qt parent that
// deletes it, hence the empty destructor.
TKommando::TKommando(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TKommando"));
    // A side panel of the normal layout: no caption bar, no close box.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Its stop buttons stay in sight: a window placing itself (the error window) leaves it free.
    keep_in_sight(this);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    gb_release = new QGroupBox(this);
    gb_release->setObjectName(QStringLiteral("gb_release"));
    auto* rl = new QHBoxLayout(gb_release);
    ucb_frei = new TUpdateCheckbox(gb_release);
    ucb_frei->setObjectName(QStringLiteral("ucb_frei"));
    Lab_frei = new QLabel(gb_release);
    Lab_frei->setObjectName(QStringLiteral("Lab_frei"));
    // The checkbox carries no text of its own; as its buddy, the label passes a keyboard mnemonic
    // on to it.
    Lab_frei->setBuddy(ucb_frei);
    but_frei = new QPushButton(QStringLiteral("..."), gb_release);
    but_frei->setObjectName(QStringLiteral("but_frei"));
    but_frei->setFixedWidth(28);
    rl->addWidget(ucb_frei);
    rl->addWidget(Lab_frei, 1);
    rl->addWidget(but_frei);
    top->addWidget(gb_release);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* ml = new QVBoxLayout(GroupBox1);
    urb_mom = new TUpdateRadioButton(GroupBox1);
    urb_mom->setObjectName(QStringLiteral("urb_mom"));
    urb_nreg = new TUpdateRadioButton(GroupBox1);
    urb_nreg->setObjectName(QStringLiteral("urb_nreg"));
    urb_posi = new TUpdateRadioButton(GroupBox1);
    urb_posi->setObjectName(QStringLiteral("urb_posi"));
    ml->addWidget(urb_mom);
    ml->addWidget(urb_nreg);
    ml->addWidget(urb_posi);
    // The operating modes are one set of their own: the position sources below sit in the same
    // box, and a click on a mode must never uncheck a source instead of the mode before.
    auto* modes = new QButtonGroup(GroupBox1);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(urb_mom), static_cast<QAbstractButton*>(urb_nreg),
                               static_cast<QAbstractButton*>(urb_posi)})
        modes->addButton(b);

    // The three sources get no button group. They share this box as parent and exclude each other
    // through Qt's auto-exclusive rule for siblings, which sync_values has to lift when none of
    // them applies.
    gb_pos_options = new QGroupBox(GroupBox1);
    gb_pos_options->setObjectName(QStringLiteral("gb_pos_options"));
    auto* sl = new QGridLayout(gb_pos_options);
    // Column 0 is as wide as a lamp (14 pixels), so the lamp captions and the pins checkbox,
    // placed from column 1 on, line up indented under their radio button.
    sl->setColumnMinimumWidth(0, 14);
    urb_pos64 = new TUpdateRadioButton(gb_pos_options);
    urb_pos64->setObjectName(QStringLiteral("urb_pos64"));
    urb_wp = new TUpdateRadioButton(gb_pos_options);
    urb_wp->setObjectName(QStringLiteral("urb_wp"));
    but_wegprog = new QPushButton(QStringLiteral("..."), gb_pos_options);
    but_wegprog->setObjectName(QStringLiteral("but_wegprog"));
    but_wegprog->setFixedWidth(28);
    ucb_pins_used = new TUpdateCheckbox(gb_pos_options);
    ucb_pins_used->setObjectName(QStringLiteral("ucb_pins_used"));
    led_wp_wp = lamp(gb_pos_options, "led_wp_wp");
    lab_wp_wp = lamp_label(gb_pos_options, "lab_wp_wp");
    led_wp_pos = lamp(gb_pos_options, "led_wp_pos");
    lab_wp_pos = lamp_label(gb_pos_options, "lab_wp_pos");
    urb_tipp = new TUpdateRadioButton(gb_pos_options);
    urb_tipp->setObjectName(QStringLiteral("urb_tipp"));
    led_tipp_tipp = lamp(gb_pos_options, "led_tipp_tipp");
    lab_tipp_tipp = lamp_label(gb_pos_options, "lab_tipp_tipp");
    led_tipp_pos = lamp(gb_pos_options, "led_tipp_pos");
    lab_tipp_pos = lamp_label(gb_pos_options, "lab_tipp_pos");
    // Widgets sharing a row use `row`, and the last one in it uses `row++`. So urb_pos64 is in row
    // 0, urb_wp and but_wegprog are both in row 1, and ucb_pins_used is in row 2. A new line has
    // to keep this pattern or it lands on top of its neighbour.
    int row = 0;
    sl->addWidget(urb_pos64, row++, 0, 1, 3);
    sl->addWidget(urb_wp, row, 0, 1, 2);
    sl->addWidget(but_wegprog, row++, 2);
    sl->addWidget(ucb_pins_used, row++, 1, 1, 2);
    sl->addWidget(led_wp_wp, row, 0);
    sl->addWidget(lab_wp_wp, row++, 1, 1, 2);
    sl->addWidget(led_wp_pos, row, 0);
    sl->addWidget(lab_wp_pos, row++, 1, 1, 2);
    sl->addWidget(urb_tipp, row++, 0, 1, 3);
    sl->addWidget(led_tipp_tipp, row, 0);
    sl->addWidget(lab_tipp_tipp, row++, 1, 1, 2);
    sl->addWidget(led_tipp_pos, row, 0);
    sl->addWidget(lab_tipp_pos, row++, 1, 1, 2);
    ml->addWidget(gb_pos_options);
    top->addWidget(GroupBox1);

    gb_sync = new QGroupBox(this);
    gb_sync->setObjectName(QStringLiteral("gb_sync"));
    auto* yl = new QHBoxLayout(gb_sync);
    ucb_sync = new TUpdateCheckbox(gb_sync);
    ucb_sync->setObjectName(QStringLiteral("ucb_sync"));
    but_sync = new QPushButton(QStringLiteral("..."), gb_sync);
    but_sync->setObjectName(QStringLiteral("but_sync"));
    but_sync->setFixedWidth(28);
    yl->addWidget(ucb_sync, 1);
    yl->addWidget(but_sync);
    top->addWidget(gb_sync);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* vl = new QHBoxLayout(GroupBox2);
    ucb_reverse = new TUpdateCheckbox(GroupBox2);
    ucb_reverse->setObjectName(QStringLiteral("ucb_reverse"));
    ucb_reverse->set_WordWrap(true);
    vl->addWidget(ucb_reverse);
    top->addWidget(GroupBox2);
    top->addStretch(1);

    // clear_changes and any_changed work on this list. An input left out would not hold back the
    // cyclic refresh, which could then overwrite a fresh click before s_dispatch sees it.
    m_inputs = {ucb_frei, urb_mom, urb_nreg, urb_posi, ucb_sync, ucb_reverse, ucb_pins_used, urb_pos64, urb_wp, urb_tipp};

    // Switching the controller enable off is Motor Off: it goes to the processor as the box is
    // pressed, before any question of an input (ui/stopcontrols.h); the panel's own write of
    // the command follows as ever.
    make_stop_control(
        ucb_frei, [this] { if (TGlob* gl = glob(); gl && gl->commproc) gl->commproc->queue_stop(motor_off_job()); },
        [this] { return ucb_frei->isChecked(); });
    connect(but_frei, &QPushButton::clicked, this, [this] { open_window("rglogdlg"); });
    connect(but_wegprog, &QPushButton::clicked, this, [this] { open_window("wegprogramm"); });
    connect(but_sync, &QPushButton::clicked, this, [this] { open_window("sync_incremental"); });

    const TGlob* gl = glob();
    const bool has_sync = gl && gl->has_feature(k_feature_sync);
    but_sync->setVisible(gl && gl->device_support && gl->device_support->get_platform() != 1);
    // The hidden state of gb_sync is used later as well: sync_values and s_sync_begin lock the
    // torque button against synchronisation only if this box is not hidden.
    if (!has_sync) {
        gb_sync->setVisible(false);
        but_sync->setVisible(false);
    }
    win_reset();
}

TKommando::~TKommando() = default;

// The panel's pauses are its own: the processor's one delay belongs to whoever set it last,
// and a pause every cycle would keep restarting another window's longer wait.
void TKommando::wait_ms(std::uint32_t ms) { m_wait_until = get_tick_count() + static_cast<Tick>(ms); }

// True from the deadline itself on: wait_ms(40) at tick 1000 sets 1040, so this is false at 1039
// and true at 1040. It does not block; the pause steps of ser_Update ask again on each call.
bool TKommando::waited() const { return get_tick_count() >= m_wait_until; }

// g() and proc() dereference without a test, so they need the global object, and proc() its
// processor too. Code that may run without them tests glob() first, as the stop control's callback
// does.
TGlob& TKommando::g() const { return *glob(); }
TCommProc& TKommando::proc() const { return *glob()->commproc; }

// `task` must be the exact name under which the window's opener is registered. A misspelt name
// ends in the same message as a window that is not there.
void TKommando::open_window(const char* task)
{
    const QString name = QString::fromLatin1(task);
    // A window that is not part of this program yet: say so instead of failing.
    if (!openers().contains(name)) {
        g().not_available_msg();
        return;
    }
    open_task(name);
}

// Asks the link to reset another window's task so that it picks up what this panel has changed;
// without a link nothing happens. The names passed here end in ".pas", unlike those for
// open_window.
void TKommando::reset_task(const char* name)
{
    if (g().link)
        g().link->reset_task(g(), QString::fromLatin1(name));
}

// Decides more than visibility: with this feature sync_values reads and writes both source bits
// and drives the lamps, without it only the course bit counts.
bool TKommando::jog_teach_supported() const
{
    return g().has_feature(k_feature_jog_teach);
}

// An unknown status word counts as an enabled controller: the question is asked.
bool TKommando::output_stage_enabled() const
{
    return !g().statusregister || g().statusregister->controller_may_be_active();
}

// Only from words the drive gave: an unknown word leaves the box disabled.
bool TKommando::enable_possible() const
{
    const TStatusregister* r = g().statusregister.get();
    if (!r || !r->stat_sum_known() || !r->ioh_din_known())
        return false;
    // All three must hold: the enable logic is exactly 1, status bit 15 (0x8000) is set and input
    // bit 9 (0x0200) is set. An input word of 0x0200 passes, 0x0100 does not. ser_Update sets
    // m_enable_log to 0 when its read brought no value, which fails here as well.
    return m_enable_log == 1 && (r->get_stat_sum() & (1u << 15)) && (r->get_ioh_din() & (1u << 9));
}

// Reports the word just answered to m_live, along with the controls that show it, so these can be
// marked unknown if no value came. Callers treat a false result as "no value". A new control that
// shows one of these words has to be added to its list here.
bool TKommando::took(const char* object)
{
    const QString name = QString::fromLatin1(object);
    if (name == QLatin1String(k_opmode))
        return m_live.took(proc(), name, {urb_mom, urb_nreg, urb_posi, ucb_sync, ucb_reverse});
    if (name == QLatin1String(k_conf))
        return m_live.took(proc(), name, {urb_pos64, urb_wp, urb_tipp});
    if (name == QLatin1String(k_pins))
        return m_live.took(proc(), name, {ucb_pins_used});
    // Other words, such as the enable logic, have no controls tied to them; they take effect
    // through enable_possible.
    return m_live.took(proc(), name);
}

// The lamp of the source the inputs choose (`code` as TGlob::calc_mode_code gives it; -1: the
// source word was not read). Inputs or a source the drive did not give light no lamp: all four
// show that they are unknown.
void TKommando::show_lamps(int code)
{
    const std::initializer_list<tLED_QZR*> lamps = {led_wp_wp, led_wp_pos, led_tipp_tipp, led_tipp_pos};
    // The lamps stay dark while the group is disabled (outside position control).
    if (!jog_teach_supported() || m_mode_code != TGlob::opmode_position)
        return;
    // A missing source word is reported before missing inputs, since without the source the inputs
    // select nothing. An empty text at the end means both are there and a lamp can be chosen.
    const TStatusregister* r = g().statusregister.get();
    QString unknown = code < 0 ? m_live.unread(QString::fromLatin1(k_conf)) : QString();
    if (unknown.isEmpty() && !(r && r->ioh_din_known()))
        unknown = own_text(own::value_not_read).arg(answer_withdrawn_text());
    if (!unknown.isEmpty()) {
        for (tLED_QZR* led : lamps)
            set_led_unknown(led, unknown);
        return;
    }
    // Codes 2 and 3 light the position lamp of the course program, 5 and 6 its course lamp, 4 and
    // 7 the two lamps of Tipp & Teach. Code 4, for example, lights led_tipp_pos alone, while 0 and
    // 1 leave all four dark. The grouping has to match the radio button chosen in sync_values.
    tLED_QZR* lit = code == 2 || code == 3 ? led_wp_pos
                    : code == 5 || code == 6 ? led_wp_wp
                    : code == 4             ? led_tipp_pos
                    : code == 7             ? led_tipp_tipp
                                            : nullptr;
    for (tLED_QZR* led : lamps)
        set_led_value(led, led == lit);
}

void TKommando::set_strings()
{
    apply_captions({
        {this, tx::commands_252},
        {Lab_frei, tx::controller_enable_253},
        {urb_mom, tx::torque_control_285},
        {urb_nreg, tx::speed_control_254},
        {urb_posi, tx::positioning_287},
        {ucb_pins_used, tx::new_i_o_assignment_1471},
        {lab_wp_wp, tx::high_course_program_6},
        {ucb_sync, tx::synchronization_2038},
        {ucb_reverse, tx::reversal_of_rotation_direction_1469},
    });
    // "Tipp && Teach": the doubled ampersand shows as one.
    const QString tipp = get_text(tx::tipp_teach_3).replace(QStringLiteral("&&"), QStringLiteral("&"));
    // "High: " in the user's language, as the course program's lamp says it (text 6).
    const QString course = get_text(tx::high_course_program_6);
    // Keeps the text up to and including the colon: for "High: abc" the colon is at 4, left(5)
    // gives "High:", and a space is added. A translation with no colon, or with one at the very
    // start, falls back to the English word.
    const qsizetype colon = course.indexOf(QLatin1Char(':'));
    const QString high = colon > 0 ? course.left(colon + 1) + QLatin1Char(' ') : QStringLiteral("High: ");
    lab_tipp_tipp->setText(high + tipp);
    set_source_captions();
    set_wp_caption();
    // A radio button takes a single ampersand as a mnemonic, so it is doubled again here; the
    // label above has no buddy and shows a single one as it is.
    urb_tipp->setText(QString(tipp).replace(QStringLiteral("&"), QStringLiteral("&&")) +
                      (jog_teach_supported() ? QStringLiteral(" (DIN0)") : QString()));
    // Every control here acts on the drive at once (one Space on the controller enable switches
    // it on): the panel takes keys only after the user clicked into it, and the controller
    // enable only where the user's keys put them.
    take_keys_only_when_clicked(this);
    acts_on_drive(ucb_frei);
}

void TKommando::set_source_captions()
{
    // Taken from the shared g().stat_conf2, so that has to be stored before this runs, as
    // s_get_pins does. With bit 15 set the captions say 16 and 8, otherwise 64 and 32.
    const int n = (g().stat_conf2 & k_conf_16_sets) ? 16 : 64;
    urb_pos64->setText(Format(get_text(tx::selection_positions_5), n));
    lab_wp_pos->setText(Format(get_text(tx::low_selection_positions_7), n / 2));
    lab_tipp_pos->setText(Format(get_text(tx::low_selection_positions_7), n / 2));
}

void TKommando::set_wp_caption()
{
    // The input named in the caption moves with the I/O assignment: DIN0 for the new one, DIN3 for
    // the old one, which is also assumed while there is no servo_info.
    const bool pins = g().servo_info && g().servo_info->get_pins_used();
    urb_wp->setText(get_text(tx::course_program_1736) + (pins ? QStringLiteral(" (DIN0)") : QStringLiteral(" (DIN3)")));
}

void TKommando::win_reset()
{
    // A reset ends whatever sequence ran, and with it the hold of the processor.
    if (TGlob* gl = glob(); gl && gl->commproc)
        gl->commproc->release(handle());
    // Locked until s_get_pins has all three basic words and enables the controls again.
    enable_controls(false);
    // The enable box is offered on a serial link only.
    ucb_frei->setVisible(proc().get_com_mode() == cm_serial);
}

// The tvx:: prefix is needed here and in any_changed: inside the class the plain name finds the
// member, which takes no argument, and hides the free function.
void TKommando::clear_changes() { tvx::clear_changes(m_inputs); }

bool TKommando::any_changed() { return tvx::any_changed(m_inputs); }

void TKommando::enable_controls(bool on)
{
    // A control whose word the drive did not give stays as it shows that (disabled).
    for (QWidget* w : std::initializer_list<QWidget*>{ucb_frei, urb_mom, urb_nreg, urb_posi, but_wegprog,
                                                      but_frei, ucb_sync, but_sync, ucb_reverse})
        w->setEnabled(on && !shows_value_unknown(w));
    // Remembered for sync_values, which uses it to give a control its enabled state back once its
    // word is known again.
    m_controls_on = on;
    ucb_pins_used->setEnabled(on && urb_wp->isChecked() && !shows_value_unknown(ucb_pins_used));
    // Comes after the loop because it sets but_wegprog once more, by a stricter rule that also
    // asks for position control.
    update_source_group(on && m_mode_code == TGlob::opmode_position);
    GroupBox2->setVisible(jog_teach_supported());
}

// Visibility follows the features of the drive, the enabled state follows the operating mode.
// Called on each refresh, so a change of mode made elsewhere shows here too.
void TKommando::update_source_group(bool on)
{
    const bool jog = jog_teach_supported();
    for (QWidget* w : std::initializer_list<QWidget*>{ucb_pins_used, led_wp_wp, led_wp_pos, led_tipp_tipp,
                                                      led_tipp_pos, lab_wp_wp, lab_wp_pos, lab_tipp_tipp,
                                                      lab_tipp_pos, urb_tipp})
        w->setVisible(jog);
    const bool course = g().has_feature(k_feature_course);
    urb_wp->setVisible(course);
    but_wegprog->setVisible(course);
    // `on` alone is not enough: sync_values passes true whatever the mode, and it is this test
    // that greys the group outside position control.
    const bool enabled = on && m_mode_code == TGlob::opmode_position;
    for (QWidget* w : std::initializer_list<QWidget*>{urb_pos64, urb_wp, urb_tipp, but_wegprog})
        w->setEnabled(enabled && !shows_value_unknown(w));
    const QString colour = enabled ? QStringLiteral("color: black") : QStringLiteral("color: #808080");
    // Set on every cycle: only a change restyles or redraws.
    for (QLabel* l : {lab_wp_wp, lab_wp_pos, lab_tipp_tipp, lab_tipp_pos})
        if (l->styleSheet() != colour)
            l->setStyleSheet(colour);
    // show_lamps returns early outside position control, so a lamp lit before the change of mode
    // has to be put out here.
    if (!enabled)
        for (tLED_QZR* led : {led_wp_wp, led_wp_pos, led_tipp_tipp, led_tipp_pos})
            set_led_value(led, false);
}

// Direction 1 shows the words in the controls; otherwise the controls are merged into the words.
// The merge changes the members in place, so it has to follow a fresh read of the word about to be
// written, or bits set elsewhere in the meantime would be lost.
void TKommando::sync_values(int direction)
{
    if (direction == 1) {
        // Kept to detect a change of mode further down. A caller that sets m_mode_code to 0 first
        // gets set_opmode and the dialog reset even if g() already has this mode, because any code
        // other than 0 then differs from `before`.
        const std::uint8_t before = m_mode_code;
        const QString opmode = QString::fromLatin1(k_opmode);
        // A word the drive did not give is shown as unknown (TLiveReads), never as the last one:
        // its controls are left to that look, and the program's operating mode stays as it was.
        const bool mode_read = m_live.unread(opmode).isEmpty();
        if (mode_read) {
            // For example, 0x0450 gives 0x10 under the mask, hence positioning; its bit 0x40 then
            // ticks synchronisation and its bit 0x400 reversal.
            switch (m_opmode & k_mode_mask) {
            case k_mode_torque:
                urb_mom->setChecked(true);
                m_mode_code = TGlob::opmode_torque;
                break;
            case k_mode_speed:
                urb_nreg->setChecked(true);
                m_mode_code = TGlob::opmode_speed;
                break;
            case k_mode_position:
                urb_posi->setChecked(true);
                m_mode_code = TGlob::opmode_position;
                break;
            // No mode bit, or more than one (0x0C, say): buttons and m_mode_code keep their last
            // state.
            default:
                break;
            }
            for (QWidget* w : std::initializer_list<QWidget*>{urb_mom, urb_nreg, urb_posi, ucb_sync, ucb_reverse}) {
                // Asked before show_value_known ends the unknown look. Only controls coming back
                // from unknown get their enabled state set; the others may be disabled for reasons
                // of their own.
                const bool was_unknown = shows_value_unknown(w);
                show_value_known(w);
                if (was_unknown)
                    w->setEnabled(m_controls_on);
            }
            g().sync_active = (m_opmode & k_sync_bit) != 0;
            ucb_sync->setChecked(g().sync_active);
            // Torque control and synchronisation exclude each other. Including isEnabled() means
            // that a button disabled for another reason is not switched on here.
            if (!gb_sync->isHidden())
                urb_mom->setEnabled(urb_mom->isEnabled() && !g().sync_active);
            ucb_reverse->setChecked((m_opmode & k_reverse_bit) != 0);
        }
        if (m_live.unread(QString::fromLatin1(k_pins)).isEmpty()) {
            show_value_known(ucb_pins_used);
            const bool pins = (m_pins & k_pins_new_io) != 0;
            ucb_pins_used->setChecked(pins);
            if (g().servo_info)
                g().servo_info->set_pins_used(pins);
        }
        // After the pins block, because the caption reads back the flag that block has just stored
        // in servo_info.
        set_wp_caption();
        const bool can_enable = enable_possible();
        ucb_frei->setEnabled(can_enable);
        // Checked for a controller that may be enabled: one the drive said is, or whose status
        // word the drive did not give. Unticking it is Motor Off, which stays at hand then
        // (ui/stopcontrols.h); ticking it needs the words the drive gave.
        ucb_frei->setChecked(!g().statusregister || g().statusregister->controller_may_be_active());
        const bool conf_read = m_live.unread(QString::fromLatin1(k_conf)).isEmpty();
        if (conf_read)
            for (QWidget* w : std::initializer_list<QWidget*>{urb_pos64, urb_wp, urb_tipp})
                show_value_known(w);
        if (conf_read && jog_teach_supported()) {
            // The lamps show inputs the drive reported; the source does not depend on them.
            const TStatusregister* r = g().statusregister.get();
            // Unknown inputs are passed on as 0. That is harmless for the lamps, as show_lamps
            // checks for itself whether the inputs are known.
            const std::uint32_t din = r && r->ioh_din_known() ? r->get_ioh_din() : 0;
            // The last two arguments are input bits 0 and 3: 0x9 gives true for both, 0x8 only for
            // the second.
            const int code = g().calc_mode_code(true, (m_conf & k_conf_course) != 0, (g().stat_conf2 & k_conf_jog) != 0,
                                                (din & 1u) != 0, (din & 8u) != 0);
            if (code != 0) {
                // 1 is selection of positions, 4 and 7 are Tipp & Teach, and the other codes apart
                // from 0 belong to the course program. The two codes of Tipp & Teach differ in the
                // lamp, not in the button.
                TUpdateRadioButton* radio = code == 1 ? urb_pos64 : (code == 4 || code == 7) ? urb_tipp : urb_wp;
                radio->setChecked(true);
            } else {
                // None of the three: radio buttons of one parent cannot all be unchecked
                // unless exclusivity is lifted for a moment.
                for (TUpdateRadioButton* r : {urb_pos64, urb_wp, urb_tipp}) {
                    r->setAutoExclusive(false);
                    r->setChecked(false);
                    r->setAutoExclusive(true);
                }
            }
            show_lamps(code);
        } else if (conf_read) {
            // Positions by digital inputs is the one other choice here.
            (m_conf & k_conf_course ? urb_wp : urb_pos64)->setChecked(true);
        } else {
            show_lamps(-1);
        }
        // Only a mode the drive really gave is passed on, and only when it is new to g() or to
        // this panel; otherwise the control dialogs would be reset in every cycle.
        if (mode_read && (g().get_opmode() != m_mode_code || m_mode_code != before)) {
            g().set_opmode(m_mode_code);
            g().reset_control_dialogs();
        }
        update_source_group(true);
        // The new I/O assignment belongs to the course program: it follows the source shown.
        ucb_pins_used->setEnabled(m_controls_on && urb_wp->isChecked() && !shows_value_unknown(ucb_pins_used));
        // Last, so that no setChecked above can leave a mark that s_dispatch would take for a
        // click. It drops a real click as well, which is why the cyclic refresh tests
        // any_changed() before calling.
        clear_changes();
        return;
    }
    // Starts from the mode in the word, so it stays as read if no mode button is checked.
    std::uint32_t mode = m_opmode & k_mode_mask;
    if (urb_mom->isChecked())
        mode = k_mode_torque;
    else if (urb_nreg->isChecked())
        mode = k_mode_speed;
    else if (urb_posi->isChecked())
        mode = k_mode_position;
    // Going from speed to torque, 0x0408 loses its mode bits (0x0400) and becomes 0x0404. The bits
    // that the panel does not know pass through unchanged.
    m_opmode = (m_opmode & ~k_mode_mask) | mode;
    g().sync_active = ucb_sync->isChecked();
    set_bit(m_opmode, k_sync_bit, ucb_sync->isChecked());
    set_bit(m_opmode, k_reverse_bit, ucb_reverse->isChecked());
    // All words are merged, whichever sequence called. That does no harm, as a sequence writes
    // only the word it has just read, and the others read theirs again before they write.
    set_bit(m_pins, k_pins_new_io, ucb_pins_used->isChecked());
    if (g().servo_info)
        g().servo_info->set_pins_used(ucb_pins_used->isChecked());
    // A disabled box yields cmd_none, on which s_cmd_get returns to s_dispatch without writing
    // anything.
    m_command = !ucb_frei->isEnabled() ? cmd_none : ucb_frei->isChecked() ? cmd_enable : cmd_disable;
    // Choosing one source also clears the bit of the other: with the jog bit 0x20 set, picking the
    // course program leaves 0x40. If no button is checked, both bits stay as read.
    if (jog_teach_supported()) {
        if (urb_pos64->isChecked()) {
            set_bit(m_conf, k_conf_course, false);
            set_bit(m_conf, k_conf_jog, false);
        } else if (urb_wp->isChecked()) {
            set_bit(m_conf, k_conf_course, true);
            set_bit(m_conf, k_conf_jog, false);
        } else if (urb_tipp->isChecked()) {
            set_bit(m_conf, k_conf_course, false);
            set_bit(m_conf, k_conf_jog, true);
        }
    } else {
        set_bit(m_conf, k_conf_course, urb_wp->isChecked());
    }
}

// Does one step per call; a begin step may run on into its read. It is called again and again, so
// steps must not wait: pauses are polled with waited(), and only the message boxes stop for the
// user.
std::uint8_t TKommando::ser_Update()
{
    TCommProc& p = proc();
    const void* h = handle();
    const bool serial = p.get_com_mode() == cm_serial;
    // A word shown whose answer turned out to be in doubt: its controls show that at once.
    if (!m_live.watch(p).isEmpty() && state == prog_update && !any_changed())
        sync_values(1);
    if (state == prog_read_basic) {
        // No step is assigned here except at the end: the processor calls move what_ctr on to the
        // next number. These steps therefore have to stay consecutive and in this order in the
        // Step enum.
        switch (what_ctr) {
        case s_read_opmode:
            p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode"));  // on to the next step
            break;
        case s_get_opmode:
            if (p.read_c_obj_lw_ok(what_ctr, m_opmode))
                took(k_opmode);
            break;
        case s_read_conf:
            p.read_c_obj(h, what_ctr, QStringLiteral("stat_conf2_1"));
            break;
        case s_get_conf:
            if (p.read_c_obj_lw_ok(what_ctr, m_conf))
                took(k_conf);
            break;
        case s_read_pins:
            p.read_c_obj(h, what_ctr, QStringLiteral("ioh_pins_used"));
            break;
        case s_get_pins:
            if (p.read_c_obj_lw_ok(what_ctr, m_pins)) {
                took(k_pins);
                // Makes the coming sync_values(1) pass the mode on to g() as if it were new.
                m_mode_code = 0;
                if (m_live.unread(QString::fromLatin1(k_conf)).isEmpty())
                    g().stat_conf2 = m_conf;
                // Order matters: the captions need the stat_conf2 just stored, and sync_values
                // needs the m_controls_on that enable_controls sets.
                set_source_captions();
                enable_controls(true);
                sync_values(1);
                set_state(prog_update, what_ctr);
                clear_changes();
                // Set after set_state, which is handed the counter too, so the update state begins
                // at s_dispatch whatever was left in it.
                what_ctr = s_dispatch;
            }
            break;
        default:
            badstate();
        }
        return 0;
    }

    switch (what_ctr) {
    case s_dispatch:
        // One sequence per pass, tried in this order, so the controller enable goes ahead of
        // everything else. Reversal shares the mode sequence because both are in seqc_opmode;
        // synchronisation has its own, since it may first have to switch off the encoder
        // emulation.
        if (ucb_frei->is_changed())
            what_ctr = s_cmd_read;
        else if (urb_mom->is_changed() || urb_nreg->is_changed() || urb_posi->is_changed() || ucb_reverse->is_changed())
            what_ctr = s_mode_begin;
        else if (urb_pos64->is_changed() || urb_wp->is_changed() || urb_tipp->is_changed())
            what_ctr = s_src_begin;
        else if (ucb_sync->is_changed())
            what_ctr = s_sync_begin;
        else if (ucb_pins_used->is_changed())
            what_ctr = s_pins_begin;
        else if (!serial) {
            // Without a serial link there is no cyclic read: the panel only looks for clicks,
            // every 40 ms.
            wait_ms(k_cycle_pause_ms);
            what_ctr = s_pause;
        } else {
            what_ctr = s_cyc_opmode;
        }
        break;
    case s_pause:
        if (waited())
            what_ctr = s_dispatch;
        break;

    // ---- cyclic read
    case s_cyc_opmode:
        // A round reads mode, inputs, enable logic and status in turn and refreshes the controls
        // in its last step. Clicks made meanwhile keep their mark until the round is back at
        // s_dispatch.
        if (p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode")))
            what_ctr = s_cyc_opmode_get;
        break;
    case s_cyc_opmode_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_opmode)) {
            took(k_opmode);
            // Spreads the requests of a round, leaving the processor free for other windows in
            // between.
            wait_ms(k_cycle_pause_ms);
            what_ctr = s_cyc_pause;
        }
        break;
    case s_cyc_pause:
        if (waited())
            what_ctr = s_cyc_din;
        break;
    case s_cyc_din:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("ioh_din")))
            what_ctr = s_cyc_din_get;
        break;
    case s_cyc_din_get:
        // The processor keeps the word in the status register, or makes it unknown when the
        // read brought no value.
        if (p.read_c_obj_lw_ok(what_ctr, m_din)) {
            what_ctr = s_cyc_log;
        }
        break;
    case s_cyc_log:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("commh_ctrlenab_log")))
            what_ctr = s_cyc_log_get;
        break;
    case s_cyc_log_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_enable_log)) {
            // An enable logic the drive did not give is none: the box cannot switch.
            if (!took(k_enable_log))
                m_enable_log = 0;
            what_ctr = s_cyc_stat;
        }
        break;
    // The enable box and its lamp follow the status word; the processor stores it for every
    // window (a read without a value as unknown), so the panel does not depend on another
    // window being open.
    case s_cyc_stat:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("rs232_stat_sum")))
            what_ctr = s_cyc_stat_get;
        break;
    case s_cyc_stat_get:
        // The local variable only takes the answer; sync_values gets the status from the status
        // register. With a click pending the refresh is skipped, so the click is not undone before
        // s_dispatch serves it.
        if (std::uint32_t stat = 0; p.read_c_obj_lw_ok(what_ctr, stat)) {
            if (!any_changed())
                sync_values(1);
            what_ctr = s_dispatch;
        }
        break;

    // ---- controller command
    case s_cmd_read:
        // The enable logic is read afresh before the command, as it may have changed since the
        // last round.
        if (p.read_c_obj(h, what_ctr, QStringLiteral("commh_ctrlenab_log")))
            what_ctr = s_cmd_get;
        break;
    case s_cmd_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_enable_log)) {
            if (!took(k_enable_log))
                m_enable_log = 0;
            // Works out m_command from the box as it stands now; only then is the mark cleared.
            sync_values(0);
            ucb_frei->set_is_changed(false);
            what_ctr = m_command == cmd_none ? s_dispatch : s_cmd_write;
        }
        break;
    case s_cmd_write:
        // Needs no hold: the command is written whole, not merged into a word read before. The
        // next cyclic round shows its effect.
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("rs232_kommando"), m_command))
            what_ctr = s_cmd_written;
        break;
    case s_cmd_written:
        if (p.answer_ok(what_ctr))
            what_ctr = s_dispatch;
        break;

    // ---- operating mode (and reversal)
    case s_mode_begin:
        // Cleared before the question, so one click does not start the sequence twice. After a
        // "no" the buttons still show the click until the next sync_values(1) sets them back to
        // the drive's mode.
        for (TUpdateInput* c : std::initializer_list<TUpdateInput*>{urb_mom, urb_nreg, urb_posi, ucb_reverse})
            c->set_is_changed(false);
        // The question comes last in the condition, so the box opens only on a serial link with a
        // controller that may be enabled.
        if (output_stage_enabled() && serial &&
            msg_dlg(get_text(tx::caution_servo_controller_enabled_1203), mt_warning, mb_yes | mb_no) != mr_yes) {
            what_ctr = s_dispatch;
            break;
        }
        // Set before falling through: if the hold or the read is not granted at once, the next
        // call repeats the read and not the question.
        what_ctr = s_mode_read;
        [[fallthrough]];
    case s_mode_read:
        // The word is read fresh and written back within one hold, so no other window's
        // write to it falls in between.
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode")))
            what_ctr = s_mode_get;
        break;
    case s_mode_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_opmode)) {
            took(k_opmode);
            sync_values(0);
            what_ctr = s_mode_write;
        }
        break;
    case s_mode_write:
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("seqc_opmode"), m_opmode))
            what_ctr = s_mode_written;
        break;
    case s_mode_written:
        if (p.answer_ok(what_ctr)) {
            // Released only when the answer to the write is in; sooner, another window could read
            // the old word and write it back.
            p.release(h);
            wait_ms(k_settle_ms);
            what_ctr = s_mode_settle;
        }
        break;
    case s_mode_settle:
        if (waited())
            what_ctr = s_mode_reread;
        break;
    case s_mode_reread:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode")))
            what_ctr = s_mode_reread_get;
        break;
    case s_mode_reread_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_opmode)) {
            took(k_opmode);
            // With the code at 0 the control dialogs are reset even if the drive is still in its
            // former mode.
            m_mode_code = 0;
            sync_values(1);
            g().reset_din_display();
            reset_task("digitalIN.pas");
            what_ctr = s_dispatch;
        }
        break;

    // ---- positioning source
    case s_src_begin:
        enable_controls(true);
        for (TUpdateInput* c : std::initializer_list<TUpdateInput*>{urb_pos64, urb_wp, urb_tipp})
            c->set_is_changed(false);
        what_ctr = s_src_read;
        [[fallthrough]];
    case s_src_read:
        // Read fresh in every mode: the word holds bits this panel does not show.
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("stat_conf2_1")))
            what_ctr = s_src_get;
        break;
    case s_src_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_conf)) {
            // Merged before it is stored, so g().stat_conf2 already holds the new source;
            // sync_values(1) takes the jog bit from there.
            sync_values(0);
            if (took(k_conf))
                g().stat_conf2 = m_conf;
            reset_task("digitalIN.pas");
            reset_task("digitalIN_anzeige.pas");
            what_ctr = s_src_write;
        }
        break;
    case s_src_write:
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("stat_conf2_1"), m_conf))
            what_ctr = s_src_written;
        break;
    case s_src_written:
        if (p.answer_ok(what_ctr)) {
            p.release(h);
            reset_task("pos_control.pas");
            // Only the course program goes on to the digital outputs; for the other sources the
            // sequence ends here.
            what_ctr = urb_wp->isChecked() ? s_src_dout_read : s_dispatch;
        }
        break;
    case s_src_dout_read:
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("ioh_dout2_1_func")))
            what_ctr = s_src_dout_get;
        break;
    case s_src_dout_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_scratch)) {
            // No question if both output bytes already have the course program. With 0x00010008
            // read, the low half 0x0008 differs from 0x0808, so the user is asked, and a "yes"
            // writes 0x00010808. The hold stays on during the question, so the word written is
            // still the one read.
            if ((m_scratch & 0xFFFFu) == k_dout_course ||
                msg_dlg(get_text(tx::at_least_one_digital_1458), mt_confirmation, mb_yes | mb_no) != mr_yes) {
                // This way skips the write, so the hold has to be given back here.
                p.release(h);
                what_ctr = s_dispatch;
            } else {
                what_ctr = s_src_dout_write;
            }
        }
        break;
    case s_src_dout_write:
        // Both output bytes get the course program; the rest of the word stays as read.
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("ioh_dout2_1_func"), (m_scratch & ~0xFFFFu) | k_dout_course))
            what_ctr = s_src_dout_written;
        break;
    case s_src_dout_written:
        if (p.answer_ok(what_ctr)) {
            p.release(h);
            reset_task("digitalOUT.pas");
            reset_task("DigitalOUT_anzeige.pas");
            what_ctr = s_dispatch;
        }
        break;

    // ---- synchronisation
    case s_sync_begin:
        ucb_sync->set_is_changed(false);
        // Synchronisation is refused in torque control: the box is unticked, and the mark is
        // cleared again because unticking may have set it.
        if (m_mode_code == TGlob::opmode_torque) {
            ucb_sync->setChecked(false);
            ucb_sync->set_is_changed(false);
            what_ctr = s_dispatch;
            break;
        }
        // Locks or frees the torque button at once, without waiting for the reread.
        if (!gb_sync->isHidden())
            urb_mom->setEnabled(!ucb_sync->isChecked());
        // Switching off needs no look at the encoder emulation and goes straight to the mode word.
        what_ctr = ucb_sync->isChecked() ? s_sync_emu_read : s_sync_mode;
        break;
    case s_sync_emu_read:
        // Read without a hold, as the value only decides whether to ask. The processor is not kept
        // from other windows while the question is open; after a "yes" the word is read once more
        // under a hold.
        if (p.read_c_obj(h, what_ctr, QStringLiteral("emu_ctrl")))
            what_ctr = s_sync_emu_get;
        break;
    case s_sync_emu_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_scratch)) {
            if (!(m_scratch & k_emu_on)) {
                what_ctr = s_sync_mode;
            } else if (msg_dlg(get_text(tx::simultaneous_operation_of_2033), mt_confirmation, mb_yes | mb_no) ==
                       mr_yes) {
                what_ctr = s_sync_emu_fresh;  // the emulation goes off, as the question says
            } else {
                what_ctr = s_dispatch;
            }
        }
        break;
    case s_sync_emu_fresh:
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("emu_ctrl")))
            what_ctr = s_sync_emu_fresh_get;
        break;
    case s_sync_emu_fresh_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_scratch))
            what_ctr = s_sync_emu_write;
        break;
    case s_sync_emu_write:
        // Clears bit 7 only: 0x0083 is written as 0x0003.
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("emu_ctrl"), m_scratch & ~k_emu_on))
            what_ctr = s_sync_emu_written;
        break;
    case s_sync_emu_written:
        if (p.answer_ok(what_ctr)) {
            p.release(h);
            reset_task("sync_incremental.pas");
            // The synchronisation bit is written only after the drive has answered the write that
            // switched the emulation off, so the two are not requested together.
            what_ctr = s_sync_mode;
        }
        break;
    case s_sync_mode:
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode")))
            what_ctr = s_sync_mode_get;
        break;
    case s_sync_mode_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_opmode)) {
            took(k_opmode);
            // Brings the state of ucb_sync into the fresh word as bit 6, with mode and reversal as
            // the panel shows them.
            sync_values(0);
            what_ctr = s_sync_mode_write;
        }
        break;
    case s_sync_mode_write:
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("seqc_opmode"), m_opmode))
            what_ctr = s_sync_mode_written;
        break;
    case s_sync_mode_written:
        if (p.answer_ok(what_ctr)) {
            p.release(h);
            wait_ms(k_settle_ms);
            what_ctr = s_sync_settle;
        }
        break;
    case s_sync_settle:
        if (waited())
            what_ctr = s_sync_reread;
        break;
    case s_sync_reread:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("seqc_opmode")))
            what_ctr = s_sync_reread_get;
        break;
    case s_sync_reread_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_opmode)) {
            took(k_opmode);
            m_mode_code = 0;
            sync_values(1);
            g().reset_din_display();
            reset_task("digitalIN.pas");
            reset_task("sync_incremental.pas");
            what_ctr = s_dispatch;
        }
        break;

    // ---- new I/O assignment
    case s_pins_begin:
        // As in the mode sequence, the mark goes before the message boxes so that the click is
        // served once.
        ucb_pins_used->set_is_changed(false);
        msg_dlg(get_text(tx::attention_about_change_636), mt_warning, mb_ok);
        if (output_stage_enabled() && serial &&
            msg_dlg(get_text(tx::operation_requires_disable_635) + QStringLiteral("\r\n") +
                        get_text(tx::disable_output_stage_now_1651),
                    mt_warning, mb_yes | mb_no) != mr_yes) {
            // A "no" puts the box back by inverting it, as it still shows the click; the mark this
            // may set is cleared so that it does not start the sequence again.
            ucb_pins_used->setChecked(!ucb_pins_used->isChecked());
            ucb_pins_used->set_is_changed(false);
            what_ctr = s_dispatch;
            break;
        }
        // Set first, so a hold or read that is refused is tried again without showing the messages
        // a second time.
        what_ctr = s_pins_read;
        [[fallthrough]];
    case s_pins_read:
        if (p.hold(h) && p.read_c_obj(h, what_ctr, QStringLiteral("ioh_pins_used")))
            what_ctr = s_pins_get;
        break;
    case s_pins_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_pins)) {
            took(k_pins);
            // Sets or clears bit 12 from the box: 0x0003 with the box ticked becomes 0x1003.
            // servo_info gets the new flag here too, ahead of the write; the reread below replaces
            // it with what the drive reports.
            sync_values(0);
            what_ctr = s_pins_write;
        }
        break;
    case s_pins_write:
        if (p.write_c_obj_lw(h, what_ctr, QStringLiteral("ioh_pins_used"), m_pins))
            what_ctr = s_pins_written;
        break;
    case s_pins_written:
        if (p.answer_ok(what_ctr)) {
            p.release(h);
            wait_ms(k_settle_ms);
            what_ctr = s_pins_settle;
        }
        break;
    case s_pins_settle:
        if (waited())
            what_ctr = s_pins_reread;
        break;
    case s_pins_reread:
        if (p.read_c_obj(h, what_ctr, QStringLiteral("ioh_pins_used")))
            what_ctr = s_pins_reread_get;
        break;
    case s_pins_reread_get:
        if (p.read_c_obj_lw_ok(what_ctr, m_pins)) {
            took(k_pins);
            // m_mode_code is not set to 0 here, so the control dialogs are left alone unless the
            // mode itself has changed.
            sync_values(1);
            g().reset_din_display();
            reset_task("digitalIN.pas");
            what_ctr = s_dispatch;
        }
        break;
    default:
        badstate();
    }
    // A close request is reported from the update state only; while the basic words are being read
    // the result is 0.
    return close_request ? 1 : 0;
}

// Pairs the panel's class with its task name and passes `open` on unchanged.
void menu_kommand(bool open) { switch_task_window<TKommando>(QStringLiteral("kommand.pas"), open); }

}  // namespace tvx
