/*
 * Builds the window for the settings common to all position sets and plugs it into the setup-form
 * engine of the base class. The constructor registers six values and binds each to an input; the
 * other methods are hooks that move data between the inputs, the array work and the drive. Two
 * pairs of values share one drive word each, the start lines and the two configuration bits, so
 * both entries of a pair hold the same whole word. The configuration word also has a copy in
 * glob()->stat_conf2, which is shared with other windows, changed as the inputs are taken and
 * corrected after a read-back.
 */
#include "positioning/pos_control.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/inbox.h"
#include "ui/namedwidget.h"
#include "ui/openers.h"
#include "ui/taskwindow.h"
#include "ui/recalclimits.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_conf = QStringLiteral("stat_conf2_1");
const QString k_start = QStringLiteral("ftd_line_course_prog_start");
const QString k_dout_func = QStringLiteral("ioh_dout2_1_func");
// take_inputs sets these two bits by their numbers, 6 and 15, while show_values tests these masks;
// a change of one must be made in both places.
constexpr std::uint32_t k_conf_course = 1u << 6;
constexpr std::uint32_t k_conf_16_sets = 1u << 15;
// Function code 8 of a digital output: the course program's output. DOUT1 in bits 8..15,
// DOUT2 in bits 0..7 of the function word; the bits above belong to other outputs.
constexpr std::uint32_t k_dout_course = 8;
// Code 8 in both bytes: 8 << 8 gives 0x0800 for DOUT1, and 0x08 is added for DOUT2.
constexpr std::uint32_t k_dout_both_course = 0x0808;
constexpr std::uint32_t k_dout_mask = 0xFFFF;
// Numbers asked of TGlob::has_feature: the first decides whether the course-program group is
// shown, the second whether the profile choice can be operated.
constexpr int k_feature_course = 3;
constexpr int k_feature_profiles = 13;

// Dereferences both pointers without a test, so it may be called only when the program object and
// its units exist.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

const OwnText k_profiles_kept{
    "bleibt \"%s\": der Wechsel hat alle Positionssätze auf ihre Standardwerte gesetzt",
    "stays \"%s\": the change has set every position set to its default values",
    "reste « %s » : le changement a remis tous les jeux de positions à leurs valeurs par défaut"};


}  // namespace

TForm_Pos_Control::TForm_Pos_Control(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Pos_Control"));

    gb_posi_lim = named<QGroupBox>(this, "gb_posi_lim");
    lab_posimax = named<QLabel>(gb_posi_lim, "lab_posimax");
    in_posmax = named<TInbox>(gb_posi_lim, "in_posmax");
    lab_posimin = named<QLabel>(gb_posi_lim, "lab_posimin");
    in_posmin = named<TInbox>(gb_posi_lim, "in_posmin");
    auto* lim = new QGridLayout(gb_posi_lim);
    lim->addWidget(lab_posimax, 0, 0);
    lim->addWidget(in_posmax, 0, 1);
    lim->addWidget(lab_posimin, 1, 0);
    lim->addWidget(in_posmin, 1, 1);
    lim->setColumnMinimumWidth(1, 170);

    urg_profiles = named<TUpdateRadioGroup>(this, "urg_profiles");
    // Two empty entries give the group its indexes 0 and 1 (64 and 16 sets) until strings()
    // supplies the texts.
    urg_profiles->set_Items({QString(), QString()});

    gb_wegprog = named<QGroupBox>(this, "gb_wegprog");
    ucb_wegprog = named<TUpdateCheckbox>(gb_wegprog, "ucb_wegprog");
    but_weg = named<QPushButton>(gb_wegprog, "but_weg");
    but_weg->setText(QStringLiteral("..."));
    but_weg->setMaximumWidth(40);
    lab_start1 = named<QLabel>(gb_wegprog, "lab_start1");
    in_start1 = named<TInbox>(gb_wegprog, "in_start1");
    lab_start2 = named<QLabel>(gb_wegprog, "lab_start2");
    in_start2 = named<TInbox>(gb_wegprog, "in_start2");
    auto* course = new QGridLayout(gb_wegprog);
    course->addWidget(ucb_wegprog, 0, 0);
    course->addWidget(but_weg, 0, 1, Qt::AlignRight);
    course->addWidget(lab_start1, 1, 0);
    course->addWidget(in_start1, 1, 1);
    course->addWidget(lab_start2, 2, 0);
    course->addWidget(in_start2, 2, 1);

    for (TInbox* in : {in_posmin, in_posmax, in_start1, in_start2})
        in->set_Scrollbar_visible(false);
    // A start line is a whole number that fits one byte, so these inputs need no decimals and
    // little width.
    for (TInbox* in : {in_start1, in_start2}) {
        in->set_Decimals(0);
        in->setMaximumWidth(90);
    }

    but_reffahrt = named<QPushButton>(this, "but_reffahrt");
    but_positions = named<QPushButton>(this, "but_positions");
    OKBtn = named<QPushButton>(this, "OKBtn");
    CancelBtn = named<QPushButton>(this, "CancelBtn");
    HelpBtn = named<QPushButton>(this, "HelpBtn");
    HelpBtn->setVisible(false);
    auto* windows = new QHBoxLayout;
    windows->addWidget(but_reffahrt);
    windows->addWidget(but_positions);
    windows->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_posi_lim);
    layout->addWidget(urg_profiles);
    layout->addWidget(gb_wegprog);
    layout->addLayout(windows);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(but_reffahrt, &QPushButton::clicked, this, [] { open_task(QStringLiteral("refpos")); });
    connect(but_positions, &QPushButton::clicked, this, [] { open_task(QStringLiteral("position")); });
    connect(but_weg, &QPushButton::clicked, this, [] { open_task(QStringLiteral("wegprogramm")); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // The add_value calls follow the order of the v_ enum, and bind_input and the hooks address
    // the values by those numbers. A new value must therefore take the same place in the enum and
    // here.
    TSetupValue neg;
    neg.object = QStringLiteral("ipo_sw_lim_neg");
    neg.is_signed = true;
    add_value(neg);
    // Copying the negative limit carries the sign flag over; the start lines begin from a fresh
    // TSetupValue and stay unsigned.
    TSetupValue pos = neg;
    pos.object = QStringLiteral("ipo_sw_lim_pos");
    add_value(pos);
    TSetupValue start;
    start.object = k_start;
    add_value(start);
    // The second start line lives in the same word: read once, written together.
    start.read_set = false;
    add_value(start);
    // The configuration word is not read at opening: the window starts from the program's
    // copy, and every write takes the word fresh from the drive and changes only its bit.
    TSetupValue conf;
    conf.object = k_conf;
    conf.read_set = false;
    conf.written = [](std::uint32_t word) {
        if (TGlob* g = glob())
            g->stat_conf2 = word;
    };
    conf.shared_mask = k_conf_course;
    // The course program's switch is one change with the outputs it assigns to it.
    conf.change_group = 0;
    add_value(conf);
    // The same description is used again for the profile bit: read_set and the written hook carry
    // over, while the change group and the mask must be set anew, or the profile mode would be
    // written under the mask of the course program.
    conf.change_group = -1;
    conf.shared_mask = k_conf_16_sets;
    // The drive has put every position set back to its defaults as the mode changed: Cancel
    // leaves the mode as it is and says so.
    conf.kept_on_cancel = [this] {
        return Format(own_text(k_profiles_kept), urg_profiles->Items().value(urg_profiles->ItemIndex()));
    };
    add_value(conf);

    bind_input(v_neg, in_posmin);
    bind_input(v_pos, in_posmax);
    bind_input(v_start1, in_start1);
    bind_input(v_start2, in_start2);
    bind_input(v_course, ucb_wegprog);
    bind_input(v_profiles, urg_profiles);
    // The second start line is read back through the entry of the first, which is why show_values
    // takes both bytes from work[v_start1].
    set_reread(v_start2, {{v_start1, ReadKind::value}});
    // Cancel puts back the limits, the start lines and the course-program bit; the profile
    // mode stays as it is (the drive has reset the position sets already).
    set_restore_order({v_neg, v_pos, v_start1, v_course});
    // OK waits for the values typed last and their read-backs, so none is lost.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});

    add_caption(urg_profiles, tx::driving_profiles_1221);
    add_caption(gb_posi_lim, tx::positioning_range_1395);
    add_caption(lab_posimin, tx::minimum_value_1731, cap_colon);
    add_caption(lab_posimax, tx::maximum_value_1732, cap_colon);
    add_caption(gb_wegprog, tx::course_program_1461, cap_no_amp);
    add_caption(but_reffahrt, tx::homing_run_580, cap_no_amp);
    add_caption(but_positions, tx::destination_parameters_396, cap_no_amp);
    add_caption(lab_start1, tx::start1_course_program_line_742);
    add_caption(lab_start2, tx::start2_course_program_line_743);
    add_caption(HelpBtn, tx::help_149);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(OKBtn, tx::ok_1169);

    gb_wegprog->setVisible(course_supported());
    win_reset();
}

// Also answers false while there is no program object.
bool TForm_Pos_Control::course_supported() const
{
    TGlob* g = glob();
    return g && g->has_feature(k_feature_course);
}

// Does nothing while the program object or its link does not exist, so callers need no test of
// their own.
void TForm_Pos_Control::reset_task(const char* name) const
{
    if (TGlob* g = glob(); g && g->link)
        g->link->reset_task(*g, QString::fromLatin1(name));
}

// The two buttons stay disabled until first_read_done enables them. Whether the course group is
// visible is worked out again, because the feature is a property of the connected drive.
void TForm_Pos_Control::reset_window()
{
    but_reffahrt->setEnabled(false);
    but_positions->setEnabled(false);
    gb_wegprog->setVisible(course_supported());
}

void TForm_Pos_Control::strings()
{
    // The title mentions the course program only when the drive supports it, in step with the
    // visibility of the group.
    const int title = course_supported() ? tx::settings_position_sets_course_1733 : tx::global_positioning_settings_1730;
    setWindowTitle(get_text(title).remove(QLatin1Char('&')));
    urg_profiles->set_Items({get_text(tx::text_64_positions_4_driving_762), get_text(tx::text_16_positions_16_driving_763)});
    ucb_wegprog->setText(get_text(tx::course_program_active_722).remove(QLatin1Char('?')));
    if (get_state() == prog_update)
        set_units();
}

// The limits are 32-bit positions and are scaled by the position factor into the user's unit. The
// start lines are plain numbers, so they take the factor for values without a unit.
void TForm_Pos_Control::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString unit = QLatin1Char(' ') + u.get_unit_string(quantity_x);
    for (TInbox* in : {in_posmin, in_posmax}) {
        in->set_prop_factor(u.get_factor(u_pos32));
        in->set_Decimals(u.get_unit_decimals(quantity_x));
        in->set_PostString(unit);
    }
    for (TInbox* in : {in_start1, in_start2}) {
        in->set_prop_factor(u.get_factor(u_none));
        in->set_Decimals(0);
    }
}

void TForm_Pos_Control::set_ranges()
{
    TGlob& g = *glob();
    if (g.zuba_mode) {
        // The operator may move only within the user positioning range.
        for (TInbox* in : {in_posmin, in_posmax})
            in->set_int_limits(g.pos_range_min, g.pos_range_max);
    } else {
        std::int32_t lo = 0, hi = 0;
        g.get_borderlimits_int(QStringLiteral("ipo_sw_lim_neg"), lo, hi);
        in_posmin->set_int_limits(lo, hi);
        g.get_borderlimits_int(QStringLiteral("ipo_sw_lim_pos"), lo, hi);
        in_posmax->set_int_limits(lo, hi);
    }
    // The upper limit of the start word is two limits in one: the low byte bounds the first line,
    // the next byte the second. With hi = 0x3F1F the first line may go up to 31 and the second up
    // to 63.
    std::uint32_t lo = 0, hi = 0;
    g.get_borderlimits_lw(k_start, lo, hi);
    in_start1->set_int_limits(lo, hi & 0xFFu);
    in_start2->set_int_limits(lo, (hi >> 8) & 0xFFu);
}

// The configuration word has no read at opening, so both of its entries and their opening values
// are filled from the program's copy here. Without this the check box and the profile choice would
// show whatever work held before.
void TForm_Pos_Control::first_read_done()
{
    TGlob& g = *glob();
    for (int v : {int(v_course), int(v_profiles)}) {
        work[static_cast<std::size_t>(v)].set = g.stat_conf2;
        set_opening(v, g.stat_conf2);
    }
    urg_profiles->setEnabled(g.has_feature(k_feature_profiles));
    but_reffahrt->setEnabled(true);
    but_positions->setEnabled(true);
}

// Outside zuba_mode the ranges come straight from the object table and need no extra step. In it,
// set_ranges is queued behind the recalculation, so it sees the new pos_range_min and
// pos_range_max and not the old ones.
void TForm_Pos_Control::add_after_first_read(TDriveSequence& seq)
{
    if (!glob()->zuba_mode)
        return;
    // The operator's range follows the limits the main window works out from the drive.
    add_recalc_limits(seq);
    seq.local([this] { set_ranges(); });
}

void TForm_Pos_Control::take_inputs()
{
    // A signed position is kept as its 32-bit pattern, for example -1 as 0xFFFFFFFF; show_values
    // casts it back to signed before showing it.
    work[v_neg].set = static_cast<std::uint32_t>(in_posmin->i64_value());
    work[v_pos].set = static_cast<std::uint32_t>(in_posmax->i64_value());
    const auto lines = static_cast<std::uint32_t>((in_start1->i64_value() & 0xFF) + 256 * (in_start2->i64_value() & 0xFF));
    work[v_start1].set = lines;
    work[v_start2].set = lines;
    TGlob& g = *glob();
    // The program's copy changes here already, before the drive has taken the write; reread_done
    // replaces it with the word the drive returns.
    set_bit(g.stat_conf2, 6, ucb_wegprog->isChecked());
    set_bit(g.stat_conf2, 15, urg_profiles->ItemIndex() == 1);
    work[v_course].set = g.stat_conf2;
    work[v_profiles].set = g.stat_conf2;
}

void TForm_Pos_Control::show_values()
{
    show_input(v_neg, [this] { in_posmin->set_i64_value(static_cast<std::int32_t>(work[v_neg].set)); });
    show_input(v_pos, [this] { in_posmax->set_i64_value(static_cast<std::int32_t>(work[v_pos].set)); });
    show_input(v_start1, [this] { in_start1->set_i64_value(work[v_start1].set & 0xFFu); });
    // The shift undoes the packing of take_inputs: 0x0C05 shows 5 in the first input and 12 in
    // this one.
    show_input(v_start2, [this] { in_start2->set_i64_value((work[v_start1].set >> 8) & 0xFFu); });
    show_input(v_course, [this] { ucb_wegprog->setChecked(work[v_course].set & k_conf_course); });
    show_input(v_profiles, [this] { urg_profiles->set_ItemIndex((work[v_profiles].set & k_conf_16_sets) ? 1 : 0); });
}

// Adjusts what is about to be written. With limits 10 and 20, typing 30 as the minimum gives 20,
// and typing 5 as the maximum gives 10.
void TForm_Pos_Control::on_write(int value)
{
    switch (value) {
    case v_neg:
    case v_pos: {
        // The limits never cross: the one changed is pulled to the other.
        if (in_posmin->i64_value() > in_posmax->i64_value()) {
            if (value == v_neg)
                in_posmin->set_i64_value(in_posmax->i64_value());
            else
                in_posmax->set_i64_value(in_posmin->i64_value());
            // The inputs were changed after they had been taken, so they are taken again;
            // otherwise work would still hold the crossed value.
            take_inputs();
        }
        // Both limits are marked for reading back, whichever of them was written.
        reread_pending[v_neg] = true;
        reread_pending[v_pos] = true;
        break;
    }
    case v_start1:
    case v_start2:
        // One write carries both start lines, so the marks of both are cleared together.
        clear_mark(v_start1);
        clear_mark(v_start2);
        break;
    default:
        break;
    }
}

// Queues the drive steps for one changed value. Every case writes the value itself; the cases
// differ in what is asked before and which other windows are reset after it.
void TForm_Pos_Control::add_write_steps(int value, TDriveSequence& seq)
{
    switch (value) {
    case v_profiles:
        // The drive puts every position set back to its defaults: ask first, on a drive.
        seq.decide([this] {
            // Only a serial connection asks; in the other modes the change goes on without a
            // question. A No returns false, and the steps queued behind this one do not run.
            if (proc().get_com_mode() != cm_serial)
                return true;
            return msg_dlg(get_text(tx::step_will_set_all_697), mt_warning, mb_yes | mb_no) == mr_yes;
        });
        add_value_write(value, seq);
        // This runs after the write: the program's own position sets follow the new mode, and the
        // tasks that depend on the sets or on their number are reset.
        seq.local([this] {
            proc().commblock()->set_all_positions(urg_profiles->ItemIndex() == 1);
            reset_task("zielfahr.pas");
            reset_task("position.pas");
            reset_task("kommand.pas");
        });
        return;
    case v_course:
        add_value_write(value, seq);
        seq.local([this] { reset_task("kommand.pas"); });
        add_course_outputs_check(seq);
        return;
    case v_neg:
    case v_pos:
        add_value_write(value, seq);
        // Other position dialogs depend on these limits, so they are reset once the new limit is
        // written.
        seq.local([] { glob()->reset_pos_dialogs(); });
        return;
    default:
        add_value_write(value, seq);
        return;
    }
}

// Queued behind the write of the course-program switch. It reads the function word of the digital
// outputs, asks the user if one of the two outputs has another function, and after a Yes gives
// both of them code 8.
void TForm_Pos_Control::add_course_outputs_check(TDriveSequence& seq)
{
    seq.local([this] {
        // Cleared by a step and not directly, because the queue runs later than this method. If
        // the read below is skipped, the answer thus stays false and nothing is assigned.
        m_dout_func = 0;
        m_assign_outputs = false;
    });
    seq.read(k_dout_func, ReadKind::value, false, [this](std::uint32_t raw) {
        m_dout_func = raw;
        // Each byte is compared on its own: 0x0808 needs no question, while 0x0803 has the code on
        // DOUT1 only and leads to one.
        const bool both = (raw & 0xFFu) == k_dout_course && ((raw >> 8) & 0xFFu) == k_dout_course;
        m_assign_outputs =
            !both && msg_dlg(get_text(tx::at_least_one_digital_1458), mt_confirmation, mb_yes | mb_no) == mr_yes;
    });
    // The condition belongs to the read queued just before it, so switching the course program off
    // neither reads the outputs nor asks.
    seq.only_if([this] { return ucb_wegprog->isChecked(); });
    // Only the two outputs' bytes change; what the word holds above them stays.
    seq.shared_word(k_dout_func, k_dout_mask, [] { return k_dout_both_course; });
    // The shared write is queued in any case and goes out only after a Yes.
    seq.only_if([this] { return m_assign_outputs; });
    seq.local([this] {
        if (!m_assign_outputs)
            return;
        reset_task("digitalOUT.pas");
        reset_task("DigitalOUT_anzeige.pas");
    });
}

void TForm_Pos_Control::reread_done(int value)
{
    if (value == v_course || value == v_profiles) {
        // One word for both bits, and the program's copy follows the drive.
        const std::uint32_t word = work[static_cast<std::size_t>(value)].set;
        glob()->stat_conf2 = word;
        work[v_course].set = word;
        work[v_profiles].set = word;
    }
    show_values();
}

// After Cancel has put the old values back, the windows that may have taken over the new ones are
// reset, as after a write.
void TForm_Pos_Control::add_after_restore(TDriveSequence& seq)
{
    seq.local([this] {
        reset_task("kommand.pas");
        glob()->reset_pos_dialogs();
    });
}

void menu_pos_control()
{
    open_task_window<TForm_Pos_Control>(QStringLiteral("pos_control"));
}

}  // namespace tvx
