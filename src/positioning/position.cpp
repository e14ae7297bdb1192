/*
 * Shows and edits one position set of the drive at a time. The drive reaches its sets through a
 * pointer, so a set is selected first and then read or written through the same posi_bus0_
 * objects. ser_Update steps the queue m_seq; when the queue is empty, dispatch turns one waiting
 * request into new steps, while GO, OK and a restoring Cancel only raise flags for it. Values read
 * go into m_rec, and show_values brings them into the controls and clears the change marks. The
 * first reading of each set is kept in m_snapshots, from which Cancel writes back the sets that
 * were changed.
 */
#include "positioning/position.h"

#include "comm/commproc.h"
#include "comm/drivesequence.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/captions.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/rowcaption.h"
#include "ui/scrollnumber.h"
#include "ui/setupform.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tvx {

namespace {

// %1: the values, one a line.
const OwnText k_typed_not_written{"Nicht in den Antrieb geschrieben:\n%1", "Not written into the drive:\n%1",
                                  "Non écrit dans l'entraînement :\n%1"};

// Set numbers beyond the list, whose rows end at 63 at the most. check_pos_index and
// show_set_choice both accept exactly these three besides the listed sets.
constexpr std::uint32_t k_set_can = 64;
constexpr std::uint32_t k_set_profibus = 68;
constexpr std::uint32_t k_set_tipp = 70;
constexpr std::uint32_t k_conf_16_sets = 1u << 15;
constexpr int k_feature_jog_teach = 10;
// Unit kinds of the factors.
constexpr int k_kind_pos = 7, k_kind_speed = 9, k_kind_accel = 12, k_kind_time = 14;
// Quantities of the display units.
constexpr int k_q_pos = 0, k_q_speed = 1, k_q_accel = 2;
const QString k_task = QStringLiteral("position.pas");

// Brings a double into the range of an unsigned 32-bit word before it is rounded: -3 gives 0 and
// 5000000000 gives 0xFFFFFFFF. The negated comparison also turns a NaN into 0, which v <= 0 would
// let through.
std::uint32_t limit_u32(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return round_to_uint(v);
}

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QGroupBox* group(QWidget* parent, const char* name)
{
    auto* b = new QGroupBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

template <class W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

TZielPosDlg::TZielPosDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TZielPosDlg"));
    // Names the pointer as the selector, so that an entry of the ledger carries the set it belongs
    // to; take_check compares that index with the set shown.
    m_ledger.add_selector(QStringLiteral("posi_bus0_pointer"));
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);

    // ---- set choice
    gb_ziel = group(this, "gb_ziel");
    auto* zl = new QVBoxLayout(gb_ziel);
    urb_selpos = named<TUpdateRadioButton>(gb_ziel, "urb_selpos");
    list_selpos = named<QListWidget>(gb_ziel, "list_selpos");
    list_selpos->setMinimumWidth(90);
    urb_selpos_CAN = named<TUpdateRadioButton>(gb_ziel, "urb_selpos_CAN");
    urb_selpos_profibus = named<TUpdateRadioButton>(gb_ziel, "urb_selpos_profibus");
    urb_selpos_tipp = named<TUpdateRadioButton>(gb_ziel, "urb_selpos_tipp");
    zl->addWidget(urb_selpos);
    zl->addWidget(list_selpos, 1);
    zl->addWidget(urb_selpos_CAN);
    zl->addWidget(urb_selpos_profibus);
    zl->addWidget(urb_selpos_tipp);
    body->addWidget(gb_ziel);

    pages = named<QTabWidget>(this, "pages");
    body->addWidget(pages, 1);

    // ---- settings page
    tab_settings = named<QWidget>(pages, "tab_settings");
    auto* sl = new QGridLayout(tab_settings);
    rg_pos = named<TUpdateRadioGroup>(tab_settings, "rg_pos");
    rg_pos->set_Items({QStringLiteral("relative"), QStringLiteral("relative to last destination"), QStringLiteral("absolute")});
    rg_start = named<TUpdateRadioGroup>(tab_settings, "rg_start");
    rg_start->set_Items({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    gb_options = group(tab_settings, "gb_options");
    auto* ol = new QVBoxLayout(gb_options);
    ucb_sync = named<TUpdateCheckbox>(gb_options, "ucb_sync");
    ucb_vend_stop = named<TUpdateCheckbox>(gb_options, "ucb_vend_stop");
    ucb_vend_stop->set_WordWrap(true);
    ucb_bit5 = named<TUpdateCheckbox>(gb_options, "ucb_bit5");
    // Never shown: the box only carries bit 5 of the control word from set_poscontrol to
    // get_poscontrol, so that writing the options does not lose it.
    ucb_bit5->setVisible(false);
    ol->addWidget(ucb_sync);
    ol->addWidget(ucb_vend_stop);
    gb_rund = group(tab_settings, "gb_rund");
    auto* rl = new QVBoxLayout(gb_rund);
    ucb_rund_pos = named<TUpdateCheckbox>(gb_rund, "ucb_rund_pos");
    ucb_rund_neg = named<TUpdateCheckbox>(gb_rund, "ucb_rund_neg");
    rl->addWidget(ucb_rund_pos);
    rl->addWidget(ucb_rund_neg);
    gb_momvor = group(tab_settings, "gb_momvor");
    auto* mvl = new QHBoxLayout(gb_momvor);
    lab_momvor = label(gb_momvor, "lab_momvor");
    in_momvor = named<TInput32>(gb_momvor, "in_momvor");
    mvl->addWidget(lab_momvor);
    mvl->addWidget(in_momvor, 1);
    gb_meldungen = group(tab_settings, "gb_meldungen");
    auto* mel = new QHBoxLayout(gb_meldungen);
    lab_restweg = label(gb_meldungen, "lab_restweg");
    in_restweg = named<TInput32i>(gb_meldungen, "in_restweg");
    mel->addWidget(lab_restweg);
    mel->addWidget(in_restweg, 1);
    gr_weg_pause = group(tab_settings, "gr_weg_pause");
    auto* wl = new QHBoxLayout(gr_weg_pause);
    Lab_group = label(gr_weg_pause, "Lab_group");
    in_weg_pause = named<Tscrollnumber>(gr_weg_pause, "in_weg_pause");
    wl->addWidget(Lab_group);
    wl->addWidget(in_weg_pause, 1);
    sl->addWidget(rg_pos, 0, 0);
    sl->addWidget(rg_start, 0, 1);
    sl->addWidget(gb_options, 1, 0);
    sl->addWidget(gb_rund, 1, 1);
    sl->addWidget(gb_momvor, 2, 0);
    sl->addWidget(gb_meldungen, 2, 1);
    sl->addWidget(gr_weg_pause, 3, 0, 1, 2);
    sl->setRowStretch(4, 1);
    pages->addTab(tab_settings, QString());

    // ---- profile page
    tab_speed = named<QWidget>(pages, "tab_speed");
    auto* pl = new QGridLayout(tab_speed);
    gb_zielpos = group(tab_speed, "gb_zielpos");
    auto* tl = new QHBoxLayout(gb_zielpos);
    in_zielpos = named<TInbox>(gb_zielpos, "in_zielpos");
    tl->addWidget(in_zielpos);
    gb_posi_lim = group(tab_speed, "gb_posi_lim");
    auto* ll = new QVBoxLayout(gb_posi_lim);
    lab_posi_lim = label(gb_posi_lim, "lab_posi_lim");
    lab_warn = label(gb_posi_lim, "lab_warn");
    lab_warn->setWordWrap(true);
    lab_warn->setStyleSheet(QStringLiteral("color: red"));
    ll->addWidget(lab_posi_lim);
    ll->addWidget(lab_warn);
    gb_speed = group(tab_speed, "gb_speed");
    auto* vl = new QGridLayout(gb_speed);
    lab_v_prof = label(gb_speed, "lab_v_prof");
    in_v_prof = named<TInbox>(gb_speed, "in_v_prof");
    lab_v_end = label(gb_speed, "lab_v_end");
    in_v_end = named<Tscrollnumber>(gb_speed, "in_v_end");
    vl->addWidget(lab_v_prof, 0, 0);
    vl->addWidget(in_v_prof, 0, 1);
    vl->addWidget(lab_v_end, 1, 0);
    vl->addWidget(in_v_end, 1, 1);
    gb_accel = group(tab_speed, "gb_accel");
    auto* al = new QGridLayout(gb_accel);
    lab_accel = label(gb_accel, "lab_accel");
    in_accel = named<TInbox>(gb_accel, "in_accel");
    lab_decel = label(gb_accel, "lab_decel");
    in_decel = named<TInbox>(gb_accel, "in_decel");
    al->addWidget(lab_accel, 0, 0);
    al->addWidget(in_accel, 0, 1);
    al->addWidget(lab_decel, 1, 0);
    al->addWidget(in_decel, 1, 1);
    gb_times = group(tab_speed, "gb_times");
    auto* til = new QGridLayout(gb_times);
    lab_t_accel = label(gb_times, "lab_t_accel");
    lab1_t_accel = label(gb_times, "lab1_t_accel");
    lab_t_decel = label(gb_times, "lab_t_decel");
    lab1_t_decel = label(gb_times, "lab1_t_decel");
    til->addWidget(lab_t_accel, 0, 0);
    til->addWidget(lab1_t_accel, 0, 1);
    til->addWidget(lab_t_decel, 1, 0);
    til->addWidget(lab1_t_decel, 1, 1);
    gb_jerkfree = group(tab_speed, "gb_jerkfree");
    auto* jl = new QHBoxLayout(gb_jerkfree);
    lab_acc_jerkfree = label(gb_jerkfree, "lab_acc_jerkfree");
    in_acc_jerkfree = named<Tscrollnumber>(gb_jerkfree, "in_acc_jerkfree");
    jl->addWidget(lab_acc_jerkfree);
    jl->addWidget(in_acc_jerkfree, 1);
    gb_ignore_time = group(tab_speed, "gb_ignore_time");
    auto* il = new QHBoxLayout(gb_ignore_time);
    lab_ignore_time = label(gb_ignore_time, "lab_ignore_time");
    in_ignore_time = named<TInbox>(gb_ignore_time, "in_ignore_time");
    in_ignore_time->set_Scrollbar_visible(false);
    il->addWidget(lab_ignore_time);
    il->addWidget(in_ignore_time, 1);
    pl->addWidget(gb_zielpos, 0, 0);
    pl->addWidget(gb_posi_lim, 0, 1);
    pl->addWidget(gb_speed, 1, 0);
    pl->addWidget(gb_times, 1, 1);
    pl->addWidget(gb_accel, 2, 0);
    pl->addWidget(gb_jerkfree, 2, 1);
    pl->addWidget(gb_ignore_time, 3, 0);
    pl->setRowStretch(4, 1);
    pages->addTab(tab_speed, QString());

    // ---- buttons
    auto* bl = new QHBoxLayout;
    but_go = named<QPushButton>(this, "but_go");
    but_go->setText(QStringLiteral("GO!"));
    but_copy = named<QPushButton>(this, "but_copy");
    but_settings = named<QPushButton>(this, "but_settings");
    but_ok = named<QPushButton>(this, "OKBtn");
    but_cancel = named<QPushButton>(this, "CancelBtn");
    but_help = named<QPushButton>(this, "HelpBtn");
    bl->addWidget(but_go);
    bl->addWidget(but_copy);
    bl->addWidget(but_settings);
    bl->addStretch(1);
    bl->addWidget(but_ok);
    bl->addWidget(but_cancel);
    bl->addWidget(but_help);
    top->addLayout(bl);

    // Three groups, because each is handled differently in dispatch: a set choice starts a new
    // full read, the options are written together as one word, and each of the other inputs has an
    // object of its own. The final speed is left out since it is only displayed.
    m_choice_inputs = {urb_selpos, urb_selpos_CAN, urb_selpos_profibus, urb_selpos_tipp};
    m_ctrl_inputs = {rg_pos, ucb_sync, ucb_vend_stop, rg_start, ucb_rund_pos, ucb_rund_neg};
    m_inputs = {in_momvor, in_restweg, in_weg_pause, in_ignore_time, in_zielpos,
                in_v_prof, in_accel, in_decel, in_acc_jerkfree};

    // The list is a plain Qt widget without a change mark, so a click is remembered in a flag that
    // set_choice_changed joins with the marks of the radio buttons.
    connect(list_selpos, &QListWidget::itemClicked, this, [this] { m_choice_changed = true; });
    // Only notes the request. dispatch sends the start after changed options, inputs and a new set
    // choice, so the drive starts with the values entered before the click.
    connect(but_go, &QPushButton::clicked, this, [this] {
        if (g().param_mode != TGlob::param_online)
            error_msg(get_text(tx::function_needs_serial_41));
        else
            m_go_request = true;
    });
    connect(but_copy, &QPushButton::clicked, this, [this] { g().not_available_msg(); });
    connect(but_settings, &QPushButton::clicked, this, [] { open_task(QStringLiteral("pos_control")); });
    // The value still being typed is committed first; dispatch then sees it as a change and writes
    // it before it comes to the OK request.
    connect(but_ok, &QPushButton::clicked, this, [this] {
        commit_edited_input(this);
        m_ok_request = true;
    });
    // After a write on a connection or file, Cancel shows the first reading of the current set
    // again and lets dispatch restore the drive; the window closes when that is done. show_values
    // also clears the change marks, so an entry not yet sent is not written on the way. If nothing
    // was written, the window just closes.
    connect(but_cancel, &QPushButton::clicked, this, [this] {
        if (written && proc().online_or_file()) {
            // Said once the drive was found holding the old values again (dispatch).
            if (auto it = m_snapshots.find(m_rec.set); it != m_snapshots.end())
                m_rec = it->second;
            show_values();
            restoring = true;
        } else {
            // An entry taken but not yet sent goes with the window.
            tvx::clear_changes(m_inputs);
            close_request = true;
        }
    });

    rg_pos->set_ItemIndex(0);
    rg_start->set_ItemIndex(0);
    win_reset();
}

// A window destroyed while it is still opening may hold the exclusive mode, which would keep the
// other tasks held back.
TZielPosDlg::~TZielPosDlg()
{
    end_exclusive();
}

TGlob& TZielPosDlg::g() const { return *glob(); }
TCommProc& TZielPosDlg::proc() const { return *glob()->commproc; }

bool TZielPosDlg::jog_teach_supported() const
{
    return g().has_feature(k_feature_jog_teach);
}

// Drive units per display unit. Without the unit object fixed factors serve, so the conversions
// never divide by zero: at 65536 a position of 1.5 is 98304 in the drive.
double TZielPosDlg::factor(int kind) const
{
    if (g().phys_units_neu)
        return g().phys_units_neu->get_factor(kind);
    switch (kind) {
    case k_kind_pos:
        return 65536.0;
    case k_kind_speed:
        return 4096.0;
    case k_kind_accel:
        return 256.0;
    default:
        return 10000.0;
    }
}

// May be called at any time and repeatedly: only the window that took the exclusive mode gives it
// back, and only once.
void TZielPosDlg::end_exclusive()
{
    if (!m_exclusive)
        return;
    m_exclusive = false;
    if (TGlob* gl = glob(); gl && gl->tasklist)
        gl->tasklist->preserve_set(QString(), false, false);
}

// Idle means the update state with an empty queue, no restore, no start request and no change
// still to be sent. A waiting OK or close request does not count.
bool TZielPosDlg::idle_now()
{
    return state == prog_update && m_seq.empty() && !restoring && !m_go_request &&
           !set_choice_changed() && !ctrl_changed() && !any_input_changed();
}

// ---------------------------------------------------------------- the control word

bool TZielPosDlg::check_pos_index(std::uint32_t& set) const
{
    // The three special numbers pass in either mode, the others only up to m_max_set. With 16
    // sets, 12 and 70 are accepted, while 20 is changed to 0 in the caller's variable and reported
    // as refused.
    if (set == k_set_can || set == k_set_profibus || set == k_set_tipp || set <= m_max_set)
        return true;
    set = 0;
    return false;
}

void TZielPosDlg::set_poscontrol(std::uint32_t word)
{
    // An invalid code 3 below leaves the choice as it stands, so an empty choice is first set to
    // item 0; get_poscontrol needs a valid item.
    if (rg_start->ItemIndex() < 0)
        rg_start->set_ItemIndex(0);
    if (rg_pos->ItemIndex() < 0)
        rg_pos->set_ItemIndex(0);
    switch (word & 3u) {
    case 0:
        rg_start->set_ItemIndex(0);
        break;
    case 1:
        rg_start->set_ItemIndex(2);
        break;
    case 2:
        rg_start->set_ItemIndex(1);
        break;
    default:
        error_msg(QStringLiteral("T_Ziel_Pos_Dlg.set_poscontrol CASE_3 ERROR "));
    }
    switch ((word >> 6) & 3u) {
    case 0:
        rg_pos->set_ItemIndex(2);
        break;
    case 1:
        rg_pos->set_ItemIndex(1);
        break;
    case 2:
        rg_pos->set_ItemIndex(0);
        break;
    default:
        error_msg(QStringLiteral("T_Ziel_Pos_Dlg.set_poscontrol CASE_1 ERROR "));
    }
    ucb_sync->setChecked(word & (1u << 10));
    ucb_vend_stop->setChecked(word & (1u << 11));
    ucb_bit5->setChecked(word & (1u << 5));
}

// The reverse of set_poscontrol, and the two must be changed together. Start item 2, positioning
// item 1 and synchronisation give 0x001 | 0x040 | 0x400 = 0x441. The result holds only the bits
// that have a control; dispatch adds the others from the drive's word.
std::uint32_t TZielPosDlg::get_poscontrol()
{
    std::uint32_t w = 0;
    switch (rg_start->ItemIndex()) {
    case 0:
        break;
    case 1:
        w |= 2;
        break;
    case 2:
        w |= 1;
        break;
    default:
        error_msg(QStringLiteral("T_Ziel_Pos_Dlg.get_poscontrol CASE_1 ERROR "));
    }
    switch (rg_pos->ItemIndex()) {
    case 0:
        w |= 2u << 6;
        break;
    case 1:
        w |= 1u << 6;
        break;
    case 2:
        break;
    default:
        error_msg(QStringLiteral("T_Ziel_Pos_Dlg.get_poscontrol CASE_2 ERROR "));
    }
    if (ucb_sync->isChecked())
        w |= 1u << 10;
    if (ucb_vend_stop->isChecked())
        w |= 1u << 11;
    if (ucb_bit5->isChecked())
        w |= 1u << 5;
    return w;
}

// ---------------------------------------------------------------- the drive sequences

namespace {

constexpr const char* k_pointer = "posi_bus0_pointer";
constexpr const char* k_selection_mode = "pos_sel_parameter";
constexpr const char* k_ctrl = "posi_bus0_ctrl";

// The address is written when the answer arrives, long after this call, so it must outlive the
// queue. The callers pass fields of m_rec for that reason.
void read_u(TDriveSequence& seq, const char* name, std::uint32_t* to)
{
    seq.read(QLatin1String(name), ReadKind::value, false, [to](std::uint32_t v) { *to = v; });
}

void read_s(TDriveSequence& seq, const char* name, std::int32_t* to, ReadKind kind = ReadKind::value)
{
    seq.read(QLatin1String(name), kind, true, [to](std::uint32_t v) { *to = static_cast<std::int32_t>(v); });
}

// The value is fixed when the step is queued. A value that is known only while the queue runs
// needs seq.write with a function of its own, as the control word in dispatch has.
void write_u(TDriveSequence& seq, const char* name, std::uint32_t v)
{
    seq.write(QLatin1String(name), false, [v] { return v; });
}

void write_s(TDriveSequence& seq, const char* name, std::int32_t v)
{
    seq.write(QLatin1String(name), true, [v] { return static_cast<std::uint32_t>(v); });
}

}  // namespace

// Queues the reading of one whole set into r. The set must be selected already and the processor
// held, or the fields could come from different sets.
void TZielPosDlg::add_fields(TDriveSequence& seq, Record& r, bool with_borders)
{
    read_u(seq, "posi_bus0_ctrl", &r.ctrl);
    read_u(seq, "posi_bus0_x_trig", &r.x_trig);
    read_u(seq, "posi_bus0_start_delay", &r.start_delay);
    read_s(seq, "posi_bus0_x_end_h", &r.x_end);
    read_s(seq, "posi_bus0_v_max", &r.v_max);
    // Speeds and accelerations are read a second time in internal form; show_values works out the
    // ramp times from those, not from the values the user edits.
    read_s(seq, "posi_bus0_v_max", &r.v_max_i, ReadKind::intern);
    read_s(seq, "posi_bus0_v_end", &r.v_end);
    read_s(seq, "posi_bus0_v_end", &r.v_end_i, ReadKind::intern);
    read_s(seq, "posi_bus0_a_acc", &r.a_acc);
    read_s(seq, "posi_bus0_a_acc", &r.a_acc_i, ReadKind::intern);
    read_s(seq, "posi_bus0_a_dec", &r.a_dec);
    read_s(seq, "posi_bus0_a_dec", &r.a_dec_i, ReadKind::intern);
    read_s(seq, "ipo_sw_lim_neg", &r.lim_neg);
    read_s(seq, "ipo_sw_lim_pos", &r.lim_pos);
    read_u(seq, "posi_bus0_a_acc_jerkfree", &r.acc_jerkfree);
    read_u(seq, "posi_bus0_a_dec_jerkfree", &r.dec_jerkfree);
    if (jog_teach_supported())
        read_u(seq, "ioh_ignore_time", &r.ignore_time);
    // The factor is read with the rest, so the window shows it and Cancel can put it back.
    read_u(seq, "posi_bus0_i_cfact", &r.cfact);
    // The drive changes these limits at run time (the speed's with the acceleration and back);
    // the other inputs' limits are those the connection put into the object table.
    if (with_borders)
        for (const char* n : {"posi_bus0_a_acc", "posi_bus0_a_dec", "posi_bus0_v_max", "posi_bus0_v_end",
                              "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree"})
            seq.read_limits(QLatin1String(n));
}

// Selects the set of the record and writes its fields back. The position limits and the internal
// values are left out, because this window never writes the limits and the internal values are
// only another reading of the same objects.
void TZielPosDlg::add_restore_set(TDriveSequence& seq, const Record& r)
{
    add_select_position_set(seq, r.set);
    write_u(seq, k_ctrl, r.ctrl);
    write_u(seq, "posi_bus0_x_trig", r.x_trig);
    write_u(seq, "posi_bus0_start_delay", r.start_delay);
    write_s(seq, "posi_bus0_x_end_h", r.x_end);
    write_s(seq, "posi_bus0_v_max", r.v_max);
    write_s(seq, "posi_bus0_v_end", r.v_end);
    write_s(seq, "posi_bus0_a_acc", r.a_acc);
    write_s(seq, "posi_bus0_a_dec", r.a_dec);
    write_u(seq, "posi_bus0_a_acc_jerkfree", r.acc_jerkfree);
    write_u(seq, "posi_bus0_a_dec_jerkfree", r.dec_jerkfree);
    if (jog_teach_supported())
        write_u(seq, "ioh_ignore_time", r.ignore_time);
    write_u(seq, "posi_bus0_i_cfact", r.cfact);
    seq.release();
}

// ---------------------------------------------------------------- the step machine

void TZielPosDlg::start_opening()
{
    m_unread.clear();
    // Another window's set sequence finishes first: exclusive mode would stop it halfway with
    // the processor still held.
    m_seq.wait_until([this] { return proc().state() == com_idle && !proc().holder(); });
    // These are steps and not direct calls, so the busy cursor and the exclusive mode begin only
    // after the wait above has ended.
    m_seq.local([this] {
        set_application_busy_cursor(true);
        g().tasklist->preserve_set(objectName(), true, false);
        m_exclusive = true;
    });
    m_seq.next_tick();
    // The homing window must not stay open beside this one. After a Yes it is closed and the
    // reading goes on; after a No the exclusive mode and the busy cursor end, this window closes,
    // and the full read queued behind is not run.
    m_seq.decide([this] {
        if (!g().tasklist->task_exists(QStringLiteral("refpos")))
            return true;
        if (msg_dlg(get_text(tx::homing_window_open_close_1781), mt_warning, mb_yes | mb_no) == mr_yes) {
            g().tasklist->close_task(QStringLiteral("refpos"));
            return true;
        }
        end_exclusive();
        set_application_busy_cursor(false);
        m_close_now = true;
        return false;
    });
    add_full_read(m_seq);
}

// Queues the selection and reading of a set, used both for the opening and for a newly chosen set.
// Whether the pointer could be read is known only while the queue runs, so the decisions depending
// on it are steps as well.
void TZielPosDlg::add_full_read(TDriveSequence& seq)
{
    // The hold spans everything from the pointer to the last field. If another window moved the
    // pointer in between, the record would mix two sets.
    seq.hold();
    // What was not read belongs to the set shown until now.
    seq.local([this] {
        m_pointer_unread = false;
        m_unread.clear();
    });
    // A set the user chose and the drive took is known without its read-back.
    std::int32_t chosen = -1;
    // A negative number means that no set was chosen and the drive's own pointer counts. The
    // choice is copied into the local variable because m_wanted_set is cleared while queuing,
    // before the steps run.
    if (m_wanted_set >= 0) {
        chosen = m_wanted_set;
        seq.local([this] { m_choice_refused = false; });
        write_u(seq, k_pointer, static_cast<std::uint32_t>(m_wanted_set));
        seq.if_refused([this](const QString&) { m_choice_refused = true; });
        m_wanted_set = -1;
    }
    // If the read-back fails after set 5 was written and not refused, 5 is taken as the set.
    // Without a choice, or after a refusal, the pointer counts as unread.
    seq.read(QLatin1String(k_pointer), ReadKind::value, false, store_in(m_rec.set))
        .if_unread([this, chosen](const QString&) {
            if (chosen >= 0 && !m_choice_refused)
                m_rec.set = static_cast<std::uint32_t>(chosen);
            else
                m_pointer_unread = true;
        });
    // A set number the window does not accept becomes set 0, in the drive too.
    seq.local([this] { m_set_refused = !m_pointer_unread && !check_pos_index(m_rec.set); });
    // Written only when check_pos_index refused the number: with 16 sets a pointer of 20 has
    // become 0 in m_rec, and the drive must follow. An unread pointer is never overwritten by this
    // step.
    write_u(seq, k_pointer, 0);
    seq.only_if([this] { return m_set_refused; });
    // What Cancel has to put back at the end is noted on the first read only. Later reads would
    // find the set chosen in this window and the selection mode written just below, so the mode
    // must also be read before that write.
    if (m_first_read) {
        seq.local([this] {
            m_set_at_open = m_rec.set;
            m_set_at_open_known = !m_pointer_unread;
        });
        seq.read(QLatin1String(k_selection_mode), ReadKind::value, false, [this](std::uint32_t v) {
            m_saved_sel = v;
            m_saved_sel_known = true;
        });
    }
    write_u(seq, k_selection_mode, 1);
    // Without the pointer the fields behind it belong to a set nobody knows: they are not read
    // (shown as not read), no set is shown chosen, and the user's choice of a set reads again.
    seq.when_reached([this](TDriveSequence& steps) {
        if (!m_pointer_unread) {
            add_fields(steps, m_rec, true);
            return;
        }
        // The position limits do not depend on the set, so they are read even without a pointer
        // and can still be shown.
        read_s(steps, "ipo_sw_lim_neg", &m_rec.lim_neg);
        read_s(steps, "ipo_sw_lim_pos", &m_rec.lim_pos);
        // All fields behind the pointer are entered as unread, each name once; show_unread_fields
        // then shows no number for them, and OK names them.
        for (const auto& [name, in] : field_inputs())
            if (!m_unread.contains(QLatin1String(name), Qt::CaseInsensitive))
                m_unread << QLatin1String(name);
        if (!m_unread.contains(QLatin1String(k_ctrl), Qt::CaseInsensitive))
            m_unread << QLatin1String(k_ctrl);
    });
    seq.release();
    seq.local([this] { after_full_read(); });
}

// Brings the window from the reading state into the update state. Units come before limits, and
// the state is set before show_values, which tests it.
void TZielPosDlg::after_full_read()
{
    // Only the first reading of a set is kept, since a later one may contain values written by
    // this window. The order of first readings is kept too, because Cancel goes through it
    // backwards.
    if (!m_pointer_unread && !m_snapshots.count(m_rec.set)) {
        m_snapshots[m_rec.set] = m_rec;
        m_read_order.push_back(m_rec.set);
    }
    set_units();
    set_limits(true);
    // The sets of the list get everything, the jog and teach set only its driving profile, and the
    // CAN set (64) neither.
    layout_switches(true, m_rec.set < 64 || m_rec.set == k_set_tipp, m_rec.set < 64);
    set_state(prog_update, what_ctr);
    end_exclusive();
    rebuild_list();
    // The set just read is the choice.
    m_choice_changed = false;
    // Marks left from the choice would make show_values treat it as still pending and not show the
    // set just read, so they go first. They are cleared again afterwards, because showing the set
    // moves the radio buttons.
    tvx::clear_changes(m_choice_inputs);
    show_values();
    tvx::clear_changes(m_choice_inputs);
    // If an unknown set number was replaced by 0, this counts as a choice, so dispatch selects and
    // reads set 0 next.
    m_choice_changed = m_unknown_set;
    m_first_read = false;
    set_application_busy_cursor(false);
}

// Called cyclically; 1 tells the caller that the window can close. A call with an empty queue
// either fills it through dispatch and returns, or starts the full read and goes straight on to
// its first step.
std::uint8_t TZielPosDlg::ser_Update()
{
    // Closed during a full reading: the reading stops once its request in flight is answered.
    if (state == prog_read_basic && close_request && !m_closing && !m_seq.awaiting_answer()) {
        // The flag keeps this branch from running again while the last write is under way.
        // Clearing the queue drops the steps of the reading, so the hold, the exclusive mode and
        // the cursor they would have given back are released here.
        m_closing = true;
        m_seq.clear(&proc(), handle());
        proc().release(handle());
        end_exclusive();
        set_application_busy_cursor(false);
        // The saved selection mode goes back only when it was read.
        if (m_saved_sel_known)
            write_u(m_seq, k_selection_mode, m_saved_sel);
        m_seq.local([this] { m_close_now = true; });
    }
    if (m_seq.empty()) {
        if (m_close_now)
            return 1;
        if (state != prog_read_basic) {
            dispatch();
            return m_close_now ? 1 : 0;
        }
        start_opening();
    }
    const TDriveSequence::Status s = m_seq.step(proc(), handle());
    // The queue has come to an end, with or without errors, and its outcome is collected once.
    if (s != TDriveSequence::Status::running && s != TDriveSequence::Status::cleared) {
        // A refused value stays named until a later write of it is taken. One whose write never
        // went out (nothing of it reached the drive) is named as not sent.
        const bool refused = !m_seq.refused_objects().isEmpty();
        // The change counts as not sent only when every refused object is also listed as unsent.
        // With two refused and one unsent, something reached the drive, and it counts as refused.
        const bool unsent = refused && m_seq.unsent_objects().size() == m_seq.refused_objects().size();
        for (const QString& c : m_writing) {
            // Earlier entries for the same value are removed from both lists first, with and
            // without the set number, so a later successful write clears the old complaint.
            for (QStringList* list : {&m_refused, &m_not_sent}) {
                list->removeAll(c);
                list->removeAll(in_set(c, m_rec.set));
            }
            if (refused)
                (unsent ? m_not_sent : m_refused) << in_set(c, m_rec.set);
        }
        m_writing.clear();
        // A value of the set the drive did not give keeps OK from closing the window.
        for (const QString& o : m_seq.unread_objects())
            if (!m_unread.contains(o, Qt::CaseInsensitive))
                m_unread << o;
        // The refused, unsent and unread objects are asked of the queue above, so it is cleared
        // only after that.
        m_seq.clear(&proc(), handle());
        show_unread_fields();
    }
    return m_close_now ? 1 : 0;
}

// How the window names a value of the set: the caption of its input, else its own name.
std::vector<std::pair<const char*, TDriveInput*>> TZielPosDlg::field_inputs() const
{
    // One table ties object names to inputs for both the unread marks and the captions. The final
    // speed is in it although it is never written. posi_bus0_a_dec_jerkfree has no input here, so
    // unread_caption falls back to value_name for it.
    return {
        {"posi_bus0_i_cfact", in_momvor},       {"posi_bus0_x_trig", in_restweg},
        {"posi_bus0_start_delay", in_weg_pause}, {"ioh_ignore_time", in_ignore_time},
        {"posi_bus0_x_end_h", in_zielpos},       {"posi_bus0_v_max", in_v_prof},
        {"posi_bus0_v_end", in_v_end},           {"posi_bus0_a_acc", in_accel},
        {"posi_bus0_a_dec", in_decel},           {"posi_bus0_a_acc_jerkfree", in_acc_jerkfree},
    };
}

// Marks are taken back only from inputs that carry one, so the others are left alone. show_values
// calls this last, after it has put numbers into all inputs.
void TZielPosDlg::show_unread_fields()
{
    // A value of the set the drive did not give shows no number, never another set's.
    for (const auto& [name, in] : field_inputs()) {
        if (!in)
            continue;
        if (m_unread.contains(QLatin1String(name), Qt::CaseInsensitive))
            in->show_unread(own_text(own::value_not_read).arg(caption_of(in)));
        else if (in->unread())
            in->show_read();
    }
    // The options of the set's control word show nothing the drive did not give.
    const bool ctrl_unread = m_unread.contains(QLatin1String(k_ctrl), Qt::CaseInsensitive);
    // The options come from one word, so one failed read marks all of them.
    for (TDriveInput* in : m_ctrl_inputs) {
        if (ctrl_unread)
            in->show_unread(own_text(own::value_not_read).arg(caption_of(in)));
        else if (in->unread())
            in->show_read();
    }
}

QString TZielPosDlg::unread_caption(const QString& object) const
{
    for (const auto& [name, in] : field_inputs())
        if (in && object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return caption_of(in);
    // The control word has no single input, so the captions of all its options stand for it,
    // separated by commas.
    if (object.compare(QLatin1String(k_ctrl), Qt::CaseInsensitive) == 0) {
        QStringList parts;
        for (TDriveInput* in : m_ctrl_inputs)
            parts << caption_of(in);
        return parts.join(QStringLiteral(", "));
    }
    return value_name(object);
}

// Tries the text of a button, then the caption of the row, then the title of a group, and last the
// object name, so the result is not empty as long as the widget has a name.
QString TZielPosDlg::caption_of(TDriveInput* in)
{
    QWidget* w = in->input_widget();
    QString c = qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text() : row_caption(w);
    // A group of options is named by its title (without the range of sets it shows).
    if (auto* group = qobject_cast<QGroupBox*>(w); group && c.isEmpty()) {
        // Strips the range that group_suffix appends: a title "Speed (0..15)" gives "Speed".
        // Without this the same value would get different names in different sets.
        static const QRegularExpression range(QStringLiteral("\\s*\\(\\d+\\.\\.\\d+\\)$"));
        c = group->title();
        c.remove(range);
    }
    c.remove(QLatin1Char('&'));
    return c.isEmpty() ? w->objectName() : c.trimmed();
}

bool TZielPosDlg::set_choice_changed()
{
    return m_choice_changed || tvx::any_changed(m_choice_inputs);
}

bool TZielPosDlg::ctrl_changed() { return tvx::any_changed(m_ctrl_inputs); }

// Disabled inputs are ignored, just as in the loop of dispatch. If the two tests differed, a
// marked input that dispatch skips would count as changed forever and hold back the display.
bool TZielPosDlg::any_input_changed()
{
    for (TDriveInput* in : m_inputs)
        if (in->input_widget()->isEnabled() && in->changed())
            return true;
    return false;
}

// Takes one waiting request per call and queues its steps; the next one is looked at when the
// queue is empty again. The order matters: a restore comes before everything, then the options,
// the inputs, a new set, the start, OK and at last closing.
void TZielPosDlg::dispatch()
{
    if (restoring) {
        restoring = false;
        // The record is started before the first write, so that the check queued below can compare
        // all that was put back. For sets read in the order 5, 9, 2, the changed ones are restored
        // in the order 2, 9, 5.
        m_restore_check.record(m_seq);
        // Each set goes back into itself; the set read first goes last, so values that sets
        // of one group share end as they were before this window wrote any of them.
        for (auto it = m_read_order.rbegin(); it != m_read_order.rend(); ++it)
            if (m_written_sets.count(*it))
                add_restore_set(m_seq, m_snapshots[*it]);
        // Restoring moved the pointer from set to set, so the set found at opening is selected
        // last, and then the saved selection mode is written. Neither is written if it could not
        // be read.
        if (m_set_at_open_known)
            add_select_position_set(m_seq, m_set_at_open);
        if (m_saved_sel_known)
            write_u(m_seq, k_selection_mode, m_saved_sel);
        m_seq.release();
        // The set the drive had chosen as the window opened could not be read: the user learns
        // that it is not chosen again.
        m_restore_check.add_check_and_say(m_seq, proc(), {}, true, [this] {
            return m_set_at_open_known ? QStringList{}
                                       : QStringList{value_name(QString::fromLatin1(k_pointer)) + QStringLiteral(": ") +
                                                     own_text(own::no_opening_value)};
        });
        m_seq.local([this] { m_close_now = true; });
        return;
    }
    // Values entered for the shown set go into that set before another set is chosen.
    if (ctrl_changed()) {
        // The captions are gathered before the marks are cleared, as the marks tell which options
        // were changed. They name the write if it is refused or lost.
        for (TDriveInput* in : m_ctrl_inputs)
            if (in->changed())
                m_writing << caption_of(in);
        m_object_caption[QString::fromLatin1(k_ctrl)] = m_writing.join(QStringLiteral(", "));
        tvx::clear_changes(m_ctrl_inputs);
        m_seq.record_writes(&m_ledger);
        written = true;
        // Only sets entered here are restored by Cancel; sets that were merely looked at are not
        // written.
        m_written_sets.insert(m_rec.set);
        add_select_position_set(m_seq, m_rec.set);
        // The bits this window does not show stay as the drive has them: without the drive's
        // word nothing is written.
        m_seq.local([this] { m_ctrl_read = false; });
        m_seq.read(QLatin1String(k_ctrl), ReadKind::value, false, [this](std::uint32_t v) {
            m_fresh = v;
            m_ctrl_read = true;
        });
        // If the word could not be read, the options go back to the last known state and the write
        // behind this step is dropped.
        m_seq.decide([this] {
            if (!m_ctrl_read)
                show_values();
            return m_ctrl_read;
        });
        m_seq.write(QLatin1String(k_ctrl), false, [this] {
            // The options are combined when the write is due, not when it is queued. Bits outside
            // k_ctrl_modelled come from the word just read, so a bit without a control survives.
            m_rec.ctrl = (m_fresh & ~k_ctrl_modelled) | get_poscontrol();
            return m_rec.ctrl;
        });
        read_u(m_seq, k_ctrl, &m_rec.ctrl);
        m_seq.release();
        m_seq.local([this] { show_values(); });
        return;
    }
    // Describes how one input is written. Depending on is_signed either s or u receives the
    // read-back and the other is null; intern is set only where the internal value is needed as
    // well.
    struct Field {
        TDriveInput* in;
        const char* object;
        bool is_signed;
        std::uint32_t* u;
        std::int32_t* s;
        std::int32_t* intern;
        std::function<std::int64_t()> value;
        const char* border = nullptr;  // limits that depend on this value, read again after it
    };
    const double f7 = factor(k_kind_pos), f14 = factor(k_kind_time);
    // The table is built anew on each call, and its functions refer to locals, so they must be
    // evaluated before dispatch returns. With the fallback factors a remaining distance of 2.5
    // becomes 2.5 * 65536 = 163840, and a delay of 1.5 s becomes 1.5 * 1000 * 10000 = 15000000.
    const Field fields[] = {
        {in_momvor, "posi_bus0_i_cfact", false, &m_rec.cfact, nullptr, nullptr,
         [&] { return std::int64_t{limit_u32(in_momvor->Value())}; }},
        {in_restweg, "posi_bus0_x_trig", false, &m_rec.x_trig, nullptr, nullptr,
         [&] { return std::int64_t{limit_u32(in_restweg->Value() * f7)}; }},
        {in_weg_pause, "posi_bus0_start_delay", false, &m_rec.start_delay, nullptr, nullptr,
         [&] { return std::int64_t{limit_u32(in_weg_pause->Value() * 1000.0 * f14)}; }},
        {in_ignore_time, "ioh_ignore_time", false, &m_rec.ignore_time, nullptr, nullptr,
         [&] { return in_ignore_time->i64_value(); }},
        {in_zielpos, "posi_bus0_x_end_h", true, nullptr, &m_rec.x_end, nullptr, [&] { return in_zielpos->i64_value(); }},
        {in_v_prof, "posi_bus0_v_max", true, nullptr, &m_rec.v_max, &m_rec.v_max_i, [&] { return in_v_prof->i64_value(); },
         "posi_bus0_a_acc"},
        {in_accel, "posi_bus0_a_acc", true, nullptr, &m_rec.a_acc, &m_rec.a_acc_i, [&] { return in_accel->i64_value(); },
         "posi_bus0_v_max"},
        {in_decel, "posi_bus0_a_dec", true, nullptr, &m_rec.a_dec, &m_rec.a_dec_i, [&] { return in_decel->i64_value(); },
         "posi_bus0_v_end"},
        {in_acc_jerkfree, "posi_bus0_a_acc_jerkfree", false, &m_rec.acc_jerkfree, nullptr, nullptr,
         [&] { return std::int64_t{limit_u32(in_acc_jerkfree->Value() * f14)}; }},
    };
    // The first changed input in the order of the table is written and the method returns; the
    // others keep their marks and follow in later calls.
    for (const Field& f : fields) {
        if (!f.in->input_widget()->isEnabled() || !f.in->changed())
            continue;
        const std::int64_t v = f.value();
        m_writing = {caption_of(f.in)};
        m_object_caption[QString::fromLatin1(f.object)] = m_writing.front();
        // The mark is cleared before the write, so an entry made while the write is under way sets
        // it again and is sent next.
        f.in->clear_changed();
        m_seq.record_writes(&m_ledger);
        written = true;
        m_written_sets.insert(m_rec.set);
        add_select_position_set(m_seq, m_rec.set);
        if (f.is_signed) {
            write_s(m_seq, f.object, static_cast<std::int32_t>(v));
            read_s(m_seq, f.object, f.s);
        } else {
            write_u(m_seq, f.object, static_cast<std::uint32_t>(v));
            read_u(m_seq, f.object, f.u);
        }
        // The ramp times depend on the internal value, which has to be read after the write to
        // match it.
        if (f.intern)
            read_s(m_seq, f.object, f.intern, ReadKind::intern);
        if (f.border)
            m_seq.read_limits(QLatin1String(f.border));
        m_seq.release();
        const bool limits = f.border != nullptr;
        m_seq.local([this, limits] {
            // If another input was changed in the meantime, showing the record would overwrite
            // that entry and clear its mark, and it would be lost. The display is then left to the
            // write that follows.
            if (any_input_changed())
                return;
            if (limits)
                set_limits(false);
            show_values();
        });
        return;
    }
    if (set_choice_changed()) {
        // The choice is read before its marks are cleared and before win_reset locks the controls.
        // The new state makes the next ser_Update start a full read, which writes m_wanted_set
        // into the pointer.
        const std::uint32_t wanted = chosen_set();
        m_choice_changed = false;
        tvx::clear_changes(m_choice_inputs);
        // The full read selects the new set and reads it within one hold.
        set_state(prog_read_basic, what_ctr);
        win_reset();
        m_wanted_set = static_cast<std::int32_t>(wanted);
        return;
    }
    if (m_go_request) {
        m_go_request = false;
        // The set number goes into the upper half of the command word: set 5 gives 5 * 65536 + 33
        // = 327713.
        write_u(m_seq, "rs232_kommando", m_rec.set * 65536u + 33u);
        return;
    }
    if (m_ok_request) {
        if (m_ledger.in_doubt(proc())) {
            // An answer did not fit its request since a write: what was written is read back
            // and the differences written again before the window closes (OK comes again).
            m_ledger.add_check(m_seq, proc(), false);
            m_seq.local([this] { take_check(); });
            return;
        }
        // From here the request is used up. If values are unread, refused or not sent, the user is
        // told and the window stays open until OK is pressed again.
        m_ok_request = false;
        QStringList unread;
        // Several objects can share a caption, so each caption is listed once.
        for (const QString& o : std::as_const(m_unread))
            if (const QString c = unread_caption(o); !unread.contains(c))
                unread << c;
        if (!say_step_not_confirmed(unread, m_refused, m_not_sent))
            m_close_now = true;
        return;
    }
    // Reached only when none of the requests above is waiting.
    if (close_request)
        m_close_now = true;
}

// The entry is made up only to get the same wording as take_check uses. The lists of refused and
// unsent values are searched by text, so both must build the name the same way.
QString TZielPosDlg::in_set(const QString& caption, std::uint32_t set)
{
    TWriteLedger::Entry e;
    e.selector = QString::fromLatin1(k_pointer);
    e.index = static_cast<std::int32_t>(set);
    return TWriteLedger::with_index(caption, e);
}

// Brings the lists up to date with what the ledger found in the drive: a value loses its old
// entries, and only one that the drive does not hold is entered as refused again. Entries without
// a set number can only be matched for the set now shown.
void TZielPosDlg::take_check()
{
    for (const TWriteLedger::Finding& f : m_ledger.findings()) {
        const auto it = m_object_caption.find(f.entry.object);
        const QString caption = it != m_object_caption.end() ? it->second : value_name(f.entry.object);
        const QString named = TWriteLedger::with_index(caption, f.entry);
        m_refused.removeAll(named);
        m_not_sent.removeAll(named);
        if (f.entry.index == static_cast<std::int32_t>(m_rec.set)) {
            m_refused.removeAll(caption);
            m_not_sent.removeAll(caption);
        }
        if (!f.held)
            m_refused << named;
    }
    show_values();
}

// ---------------------------------------------------------------- showing

void TZielPosDlg::show_set_choice(std::uint32_t set)
{
    m_showing = true;
    if (m_pointer_unread) {
        // No set is known to be chosen: none is shown, and none can be started.
        urb_selpos->setChecked(true);
        list_selpos->setEnabled(true);
        list_selpos->setCurrentRow(-1);
        m_showing = false;
        but_go->setEnabled(false);
        return;
    }
    // The list row equals the set number. For the special sets the list is disabled and has no
    // row, which group_suffix and the target title rely on.
    if (set < 64) {
        urb_selpos->setChecked(true);
        list_selpos->setEnabled(true);
        list_selpos->setCurrentRow(static_cast<int>(set));
    } else if (set == k_set_can || set == k_set_profibus || set == k_set_tipp) {
        (set == k_set_can ? urb_selpos_CAN : set == k_set_profibus ? urb_selpos_profibus : urb_selpos_tipp)->setChecked(true);
        list_selpos->setEnabled(false);
        list_selpos->setCurrentRow(-1);
    } else {
        // Any other number, such as 66, is shown as set 0 and noted, so that show_values reports
        // it as a choice still to be sent.
        m_rec.set = 0;
        m_unknown_set = true;
        urb_selpos->setChecked(true);
        list_selpos->setEnabled(true);
        list_selpos->setCurrentRow(0);
    }
    m_showing = false;
    // A start is offered for the listed sets and for jog and teach, not for the CAN set.
    but_go->setEnabled(urb_selpos->isChecked() || urb_selpos_tipp->isChecked());
}

// Coming back from a special set the list has no row, so row 0 is chosen and also shown. The
// result is 0..63 or one of the three special numbers.
std::uint32_t TZielPosDlg::chosen_set()
{
    if (urb_selpos->isChecked()) {
        int row = list_selpos->currentRow();
        if (row < 0) {
            row = 0;
            list_selpos->setCurrentRow(0);
        }
        return static_cast<std::uint32_t>(std::min(row, 63));
    }
    if (urb_selpos_profibus->isChecked())
        return k_set_profibus;
    if (urb_selpos_tipp->isChecked())
        return k_set_tipp;
    if (urb_selpos_CAN->isChecked())
        return k_set_can;
    return 0;
}

// Brings m_rec into all controls and then clears the change marks, as setting a control here is no
// entry by the user. Callers must make sure that no entry still waits, because it would be
// overwritten.
void TZielPosDlg::show_values()
{
    m_unknown_set = false;
    // A set the user has just chosen stays chosen until the dispatcher takes it.
    const bool choice_pending = state == prog_update && set_choice_changed();
    if (!choice_pending)
        show_set_choice(m_rec.set);
    set_poscontrol(m_rec.ctrl);
    const double f7 = factor(k_kind_pos), f9 = factor(k_kind_speed), f12 = factor(k_kind_accel),
                 f14 = factor(k_kind_time);
    in_momvor->set_Value(m_rec.cfact);
    in_restweg->set_Value(m_rec.x_trig / f7);
    // Cuts to whole milliseconds without rounding up: at a factor of 10000 a stored 12345678 is
    // 1234.5678 ms and is shown as 1.234 s.
    in_weg_pause->set_Value(std::trunc(m_rec.start_delay / (f14 * 1000.0) * 1000.0) / 1000.0);
    in_ignore_time->set_i64_value(m_rec.ignore_time);
    in_zielpos->set_i64_value(m_rec.x_end);
    in_v_prof->set_i64_value(m_rec.v_max);
    in_v_end->set_Value(m_rec.v_end / f9);
    in_accel->set_i64_value(m_rec.a_acc);
    in_decel->set_i64_value(m_rec.a_dec);
    in_acc_jerkfree->set_Value(m_rec.acc_jerkfree / f14);

    // Target check, absolute positioning only.
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    auto to_display = [&](std::int32_t v) { return u ? u->calc_to_display(k_q_pos, v) : v / f7; };
    const int dec = u ? u->get_unit_decimals(k_q_pos) : 3;
    const QString unit = u ? u->get_unit_string(k_q_pos) : QString();
    bool outside = false;
    // Code 0 in bits 6..7 is absolute positioning. A relative target is a distance and cannot be
    // compared with the position limits.
    if (((m_rec.ctrl >> 6) & 3u) == 0) {
        // The limits are widened to the decimals shown, so a target typed exactly as the displayed
        // limit is not flagged: with two decimals an upper limit of 10.004 counts as 10.01.
        const double lower = round_decimals_down(to_display(m_rec.lim_neg), dec);
        const double upper = round_decimals_up(to_display(m_rec.lim_pos), dec);
        const double target = m_rec.x_end / f7;
        outside = target < lower || target > upper;
    }
    in_zielpos->setStyleSheet(outside ? QStringLiteral("color: red") : QString());
    lab_warn->setVisible(outside);
    const double lo = to_display(m_rec.lim_neg), hi = to_display(m_rec.lim_pos);
    lab_posi_lim->setText(Format(QStringLiteral("%6.3f %s ... %6.3f %s"), lo, unit, hi, unit));
    // Equal limits leave no range to move in, so the text stands out.
    lab_posi_lim->setStyleSheet(lo == hi ? QStringLiteral("color: red; font-weight: bold") : QString());

    // Speed divided by acceleration, in milliseconds. With the factors 4096 and 256, a speed of
    // 8192 is 2 and an acceleration of 2560 is 10, which gives 200.0 ms. An acceleration of 0
    // shows a question mark instead of dividing by it.
    auto ramp_time = [&](std::int32_t accel_i) {
        const double a = accel_i / f12;
        if (a == 0)
            return QStringLiteral("?");
        return Format(QStringLiteral(" %6.1f ms"), (m_rec.v_max_i / f9) / a * 1000.0);
    };
    lab1_t_accel->setText(ramp_time(m_rec.a_acc_i));
    lab1_t_decel->setText(ramp_time(m_rec.a_dec_i));

    if (!choice_pending)
        tvx::clear_changes(m_choice_inputs);
    tvx::clear_changes(m_ctrl_inputs);
    tvx::clear_changes(m_inputs);
    // A choice the user made while values were being written stays marked, and so does set 0
    // standing in for an unknown number; dispatch then acts on it.
    m_choice_changed = m_unknown_set || choice_pending;
    set_group_captions();
    show_unread_fields();
}

// Inputs that take raw drive values get the factor and scale by themselves. The others (remaining
// distance, delay, jerk-free time, final speed) get numbers already divided in show_values, so
// only decimals and unit are set for them.
void TZielPosDlg::set_units()
{
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    auto unit = [&](int q) { return u ? QStringLiteral(" ") + u->get_unit_string(q) : QString(); };
    auto decimals = [&](int q) { return u ? u->get_unit_decimals(q) : 3; };
    in_zielpos->set_prop_factor(factor(k_kind_pos));
    in_zielpos->set_Decimals(decimals(k_q_pos));
    in_zielpos->set_PostString(unit(k_q_pos));
    in_v_prof->set_prop_factor(factor(k_kind_speed));
    in_v_prof->set_Decimals(decimals(k_q_speed));
    in_v_prof->set_PostString(unit(k_q_speed));
    for (TInbox* in : {in_accel, in_decel}) {
        in->set_prop_factor(factor(k_kind_accel));
        in->set_Decimals(decimals(k_q_accel));
        in->set_PostString(unit(k_q_accel));
    }
    in_ignore_time->set_prop_factor(factor(k_kind_time));
    in_ignore_time->set_PostString(QStringLiteral(" ms"));
    in_restweg->set_Fraktal(decimals(k_q_pos));
    in_restweg->set_PostString(unit(k_q_pos));
    in_weg_pause->set_Fraktal(3);
    in_weg_pause->set_PostString(QStringLiteral(" s"));
    in_acc_jerkfree->set_Fraktal(decimals(k_q_accel));
    in_acc_jerkfree->set_PostString(QStringLiteral(" ms"));
    in_v_end->set_Fraktal(decimals(k_q_speed));
    in_v_end->set_PostString(unit(k_q_speed));
    // The factor is a whole number.
    in_momvor->set_Fraktal(0);
    in_momvor->set_PostString(QStringLiteral(" ") + get_text(tx::r_min_768));
}

// With full set to false only the limits the drive may have moved after a write are renewed:
// speed, accelerations and jerk-free time, together with the ignore time. Where the object table
// gives no limits, an input keeps the ones it has.
void TZielPosDlg::set_limits(bool full)
{
    std::uint32_t ulo = 0, uhi = 0;
    std::int32_t lo = 0, hi = 0;
    if (g().get_borderlimits_lw(QStringLiteral("ioh_ignore_time"), ulo, uhi))
        in_ignore_time->set_int_limits(ulo, uhi);
    if (full) {
        const double f7 = factor(k_kind_pos), f14 = factor(k_kind_time);
        if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_x_trig"), ulo, uhi)) {
            in_restweg->set_MinValue(ulo / f7);
            in_restweg->set_MaxValue(uhi / f7);
        }
        if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_start_delay"), ulo, uhi)) {
            in_weg_pause->set_silent(true);
            // The limits are rounded inward, so a displayed limit never exceeds the drive's: at a
            // factor of 10000 a minimum of 12345 (0.0012345 s) becomes 0.002, and a maximum of
            // 12345678 becomes 1.234.
            in_weg_pause->set_MinValue(round_decimals_up(ulo / (f14 * 1000.0), 3));
            in_weg_pause->set_MaxValue(round_decimals_down(uhi / (f14 * 1000.0), 3));
            in_weg_pause->set_silent(false);
        }
        if (g().get_borderlimits_int(QStringLiteral("posi_bus0_x_end_h"), lo, hi))
            in_zielpos->set_int_limits(lo, hi);
        // The drive's range of the factor; a full 32-bit range where the drive gives none.
        in_momvor->set_MinValue(0);
        in_momvor->set_MaxValue(4294967295.0);
        if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_i_cfact"), ulo, uhi) && ulo < uhi) {
            in_momvor->set_MinValue(ulo);
            in_momvor->set_MaxValue(uhi);
        }
        // The final speed is only shown; its limits keep the drive's value from showing out of range.
        if (g().get_borderlimits_int(QStringLiteral("posi_bus0_v_end"), lo, hi)) {
            const double f9 = factor(k_kind_speed);
            in_v_end->set_silent(true);
            in_v_end->set_MinValue(lo / f9);
            in_v_end->set_MaxValue(hi / f9);
            in_v_end->set_silent(false);
        }
    }
    if (g().get_borderlimits_int(QStringLiteral("posi_bus0_v_max"), lo, hi)) {
        std::int64_t upper = hi;
        if (const TPhys_Units_Neu* u = g().phys_units_neu.get()) {
            // The user's own speed maximum narrows the range only if it lies inside it. With
            // limits 0 and 1000000 and a factor of 4096, a maximum of 50 gives 204800 as the upper
            // end; a maximum of 500 (2048000) changes nothing.
            const std::int64_t cap = std::llround(u->get_input_max_n() * factor(k_kind_speed));
            if (cap > lo && cap < hi)
                upper = cap;
        }
        in_v_prof->set_int_limits(lo, upper);
        in_v_prof->autoscale_fine(100, 10);
    }
    // Both ramps are treated alike: the drive's range is narrowed by the user's maximum
    // acceleration, and a ramp without limits in the table is skipped.
    for (auto [in, name] : {std::pair{in_accel, "posi_bus0_a_acc"}, std::pair{in_decel, "posi_bus0_a_dec"}}) {
        if (!g().get_borderlimits_int(QString::fromLatin1(name), lo, hi))
            continue;
        std::int64_t lower = lo, upper = hi;
        if (const TPhys_Units_Neu* u = g().phys_units_neu.get())
            std::tie(lower, upper) = capped_range<std::int64_t>(
                lo, hi, std::llround(u->get_input_max_a() * factor(k_kind_accel)));
        in->set_int_limits(lower, upper);
        in->autoscale_fine(1000, 10);
    }
    if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_a_acc_jerkfree"), ulo, uhi)) {
        const double f14 = factor(k_kind_time);
        const int dec = g().phys_units_neu ? g().phys_units_neu->get_unit_decimals(k_q_accel) : 3;
        in_acc_jerkfree->set_silent(true);
        in_acc_jerkfree->set_MinValue(round_decimals_up(ulo / f14, dec));
        in_acc_jerkfree->set_MaxValue(round_decimals_down(uhi / f14, dec));
        in_acc_jerkfree->set_silent(false);
    }
}

// Enables the controls in three groups: a for the set choice, copy and start, p for the driving
// profile, s for the settings and the target. Set 12 has all three on, set 70 has a and p, set 64
// only a, and during a reading all are off.
void TZielPosDlg::layout_switches(bool a, bool p, bool s)
{
    // Jog and teach has no target and no settings page, so these are hidden and the ignore time
    // appears instead. The view changes only with a, so a window still reading keeps the normal
    // layout.
    const bool teach = m_rec.set == k_set_tipp && a;
    pages->setTabVisible(pages->indexOf(tab_settings), !teach);
    gb_zielpos->setVisible(!teach);
    gb_posi_lim->setVisible(!teach);
    gb_ignore_time->setVisible(teach);
    for (QWidget* w : std::initializer_list<QWidget*>{gb_ziel, urb_selpos, urb_selpos_CAN, list_selpos, in_ignore_time,
                                                      but_copy, but_go})
        w->setEnabled(a);
    urb_selpos_tipp->setEnabled(a && jog_teach_supported());
    urb_selpos_profibus->setEnabled(false);
    urb_selpos_profibus->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{rg_pos, gb_options, ucb_sync, ucb_vend_stop, gb_rund, ucb_rund_pos,
                                                      ucb_rund_neg, rg_start, gb_momvor, in_momvor, gb_meldungen,
                                                      in_restweg, gr_weg_pause, in_weg_pause, gb_zielpos, in_zielpos})
        w->setEnabled(s);
    for (QWidget* w : std::initializer_list<QWidget*>{gb_speed, in_v_prof, gb_accel, in_accel, in_decel, gb_posi_lim,
                                                      gb_times, lab1_t_accel, lab1_t_decel, gb_jerkfree, in_acc_jerkfree})
        w->setEnabled(p);
    // The final speed is display only, whatever the three switches say.
    in_v_end->setEnabled(false);
}

// Stops whatever is under way and locks the controls until the next full read. The unwritten
// values are named first, because that needs the queue's list of taken objects, which clearing
// drops.
void TZielPosDlg::win_reset()
{
    name_unwritten();
    if (TGlob* gl = glob(); gl && gl->commproc) {
        m_seq.clear(gl->commproc, handle());
        gl->commproc->release(handle());
    } else {
        m_seq.clear();
    }
    end_exclusive();
    // Bit 15 of the configuration decides between 16 and 64 sets; the number found here bounds the
    // list and the check of the pointer.
    if (TGlob* gl = glob())
        m_max_set = (gl->stat_conf2 & k_conf_16_sets) ? 15 : 63;
    layout_switches(false, false, false);
    gb_ignore_time->setVisible(false);
    // An empty text makes set_strings put its general caption here until show_values writes the
    // range.
    lab_posi_lim->clear();
}

void TZielPosDlg::leaving()
{
    // Closed by the program (the connection given up) in the middle of a change; at the
    // program's end no box waits for anybody.
    if (TGlob* gl = glob(); gl && gl->commproc && !gl->commproc->ending())
        name_unwritten();
}

void TZielPosDlg::name_unwritten()
{
    // The line gave out in the middle of a change: a typed value whose write the drive never
    // took is not in the drive, and the user is told which, before the window goes.
    if (m_writing.isEmpty())
        return;
    // The names are copied and the member is emptied before the message appears, so a second call,
    // from win_reset or leaving, does not name them again.
    const QStringList writing = m_writing;
    m_writing.clear();
    // If the drive took the object whose caption is the one being written, the value has arrived
    // and only its read-back is missing, so nothing is reported.
    for (const QString& o : m_seq.taken_objects()) {
        const auto it = m_object_caption.find(o);
        if (it != m_object_caption.end() && writing.join(QStringLiteral(", ")) == it->second)
            return;
    }
    QStringList named;
    for (const QString& c : writing)
        named << in_set(c, m_rec.set);
    error_box(own_text(k_typed_not_written).arg(named.join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- captions

QString TZielPosDlg::group_suffix() const
{
    // With 16 sets there is no sharing between sets to point out, so no range is added.
    if (g().stat_conf2 & k_conf_16_sets)
        return {};
    const int row = list_selpos->currentRow();
    if (row < 0 || !list_selpos->isEnabled())
        return {};
    // With 64 sets the profiles are shared by groups of 16, and the suffix names the group of the
    // chosen row: row 37 gives 37 - 5 = 32 and thus " (32..47)".
    const int first = row - row % 16;
    return QStringLiteral(" (%1..%2)").arg(first).arg(first + 15);
}

// Refills the list for the current number of sets. Clearing loses the row, so it is remembered and
// chosen again; a row that no longer exists, such as 40 with 16 sets, becomes 0.
void TZielPosDlg::rebuild_list()
{
    m_showing = true;
    const int previous = list_selpos->currentRow();
    list_selpos->clear();
    for (std::uint32_t n = 0; n <= m_max_set; ++n)
        list_selpos->addItem(QStringLiteral("POS %1").arg(n));
    list_selpos->setCurrentRow(previous >= 0 && previous <= static_cast<int>(m_max_set) ? previous : 0);
    m_showing = false;
    set_group_captions();
}

// The titles depend on the chosen row, so this must run after each change of it; show_values and
// rebuild_list both end with it or nearly so. The messages group always names the full range of
// sets, since its value is not tied to a group of 16.
void TZielPosDlg::set_group_captions()
{
    const QString suffix = group_suffix();
    rg_pos->setTitle(get_text(tx::positioning_287) + suffix);
    gb_options->setTitle(get_text(tx::options_589) + suffix);
    gb_momvor->setTitle(get_text(tx::torque_precontrol_529) + suffix);
    gb_speed->setTitle(get_text(tx::speed_494) + suffix);
    gb_accel->setTitle(get_text(tx::acceleration_1080) + suffix);
    gb_times->setTitle(get_text(tx::times_1222) + suffix);
    gb_jerkfree->setTitle(get_text(tx::time_constant_jerk_free_2165) + suffix);
    gr_weg_pause->setTitle(get_text(tx::start_delay_1882) + suffix);
    Lab_group->setText(suffix);
    Lab_group->setMinimumWidth(Lab_group->sizeHint().width());
    gb_meldungen->setTitle(get_text(tx::messages_415) + QStringLiteral(" (0..%1)").arg(m_max_set));
    const int row = list_selpos->currentRow();
    gb_zielpos->setTitle(get_text(tx::destination_420) +
                         (row >= 0 && list_selpos->isEnabled() ? Format(QStringLiteral(": %-3d"), row) : QString()));
}

void TZielPosDlg::set_strings()
{
    apply_captions({
        {this, tx::destination_parameters_396, cap_no_amp},
        {tab_speed, tx::driving_profile_1223},
        {gb_ziel, tx::destination_513},
        {urb_selpos, tx::position_1846},
        {urb_selpos_CAN, tx::can_bus_497},
        {rg_start, tx::start_during_positioning_540},
        {ucb_sync, tx::synchronised_542},
        {ucb_vend_stop, tx::stop_also_at_final_1654},
        {gb_rund, tx::rotary_axis_1496, cap_no_amp},
        {ucb_rund_pos, tx::positive_direction_of_movement_208},
        {ucb_rund_neg, tx::negative_direction_of_movement_209},
        {lab_momvor, tx::factor_528},
        {lab_v_prof, tx::running_speed_538, cap_colon},
        {lab_v_end, tx::final_speed_539, cap_colon},
        {lab_accel, tx::acceleration_1080, cap_colon},
        {lab_decel, tx::negative_acceleration_1183, cap_colon},
        {lab_t_accel, tx::acceleration_time_111, cap_colon},
        {lab_t_decel, tx::deceleration_426, cap_colon},
        {lab_acc_jerkfree, tx::acceleration_1080, cap_colon},
        {lab_ignore_time, tx::switching_time_din6_after_8},
        {but_copy, tx::copy_115},
        {but_settings, tx::positioning_settings_1745},
        {but_ok, tx::ok_1169},
        {but_cancel, tx::cancel_1166},
        {but_help, tx::help_149},
    });
    pages->setTabText(pages->indexOf(tab_settings), get_text(tx::settings_18).remove(QLatin1Char('.')));
    pages->setTabText(pages->indexOf(tab_speed), get_text(tx::driving_profile_1223));
    urb_selpos_tipp->setText(get_text(tx::tipp_teach_3));
    // The order of the entries is fixed by the index mapping in set_poscontrol and get_poscontrol;
    // a different order would write the wrong codes.
    rg_pos->set_Items({get_text(tx::relative_508), get_text(tx::relative_last_destination_544), get_text(tx::absolute_507)});
    rg_start->set_Items({get_text(tx::ignore_start_command_588), get_text(tx::wait_for_end_of_541),
                         get_text(tx::interrupt_actual_positioning_587)});
    lab_restweg->setText(get_text(tx::remaining_distance_547) + get_text(tx::text_1224));
    gb_posi_lim->setTitle(get_text(tx::positioning_range_1395) + QStringLiteral(" (") +
                          caption_text(tx::input_limits_1167, cap_no_amp) + QStringLiteral(")"));
    // Only an empty label gets the general caption, so a range already shown survives a change of
    // language.
    if (lab_posi_lim->text().isEmpty())
        lab_posi_lim->setText(caption_text(tx::absolute_positioning_range_1350, cap_no_amp));
    lab_warn->setText(get_text(tx::attention_1415) + QStringLiteral(" ") + get_text(tx::destination_lies_outside_of_1416));
    if (state == prog_update)
        set_units();
    // Also renews the group titles, which are composed from texts and the set range and so are not
    // in the table above.
    rebuild_list();
}

// ---------------------------------------------------------------- opening

void menu_position_page(int page)
{
    // The pointer is filled by the callback and used only after the window has opened. Page 1 is
    // the driving profile; any other number shows the settings.
    TZielPosDlg* dlg = nullptr;
    if (!open_task_window<TZielPosDlg>(k_task, [&](TZielPosDlg& w) { dlg = &w; }))
        return;
    dlg->pages->setCurrentWidget(page == 1 ? dlg->tab_speed : dlg->tab_settings);
    dlg->in_zielpos->set_Scrollbar_visible(false);
}

void menu_position() { menu_position_page(0); }

}  // namespace tvx
