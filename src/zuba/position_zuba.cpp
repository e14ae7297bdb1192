/*
 * Runs the operator window for the drive's positioning sets: it reads one set, shows it and writes
 * back what the user changes. ser_Update is the engine: while m_seq holds steps it moves them on,
 * and when m_seq is empty it queues a full read or lets dispatch queue one job. Answers land in
 * m_rec, and closing local steps carry m_rec to the widgets. The posi_bus0 values belong to
 * whichever set the pointer selects, so they are read and written under a hold. Code that fills
 * widgets must leave the change marks clear, since dispatch takes a mark for a user's edit.
 */
#include "zuba/position_zuba.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/user_level.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/recalclimits.h"
#include "ui/sprachserver.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace tvx {

namespace {

// Holds the number of the set that the other posi_bus0 objects refer to. It is shared with other
// windows, so a value read without selecting the set first may belong to a different one.
const QString k_ptr = QStringLiteral("posi_bus0_pointer");
// Sets 0..61 are the rows of the list, 62 and 63 are A and B, 64 is CAN and 70 is jog. k_sets is
// the first number out of range: a pointer of 72 or more is put back to 0 by the full read.
constexpr std::uint32_t k_set_a = 62, k_set_b = 63, k_set_can = 64, k_set_jog = 70, k_sets = 72;
// The positioning mode sits in bits 7..6 of the control word: 0 is absolute and 2 (0x80) is
// relative. Bit 6 lies inside that field and is cleared on its own, so 0xC0 becomes 0x80,
// relative, and 0x40 becomes 0, absolute.
constexpr std::uint32_t k_mode_bits = 0xC0, k_mode_relative = 0x80, k_bit6 = 0x40;
// The group of sets that shares A's and B's profile in 64-set mode; bit 15 of stat_conf2_1
// gives every set a profile of its own.
constexpr std::uint32_t k_group_ab = 48;
constexpr std::uint32_t k_conf_16_sets = 1u << 15;
// Unit kinds of the inputs.
constexpr int k_kind_range = 6, k_kind_pos = 7, k_kind_speed = 9, k_kind_accel = 12, k_kind_time = 14;
// Entries of a profile in the program-wide copy (A: 0..5, B: 6..11).
enum : int { e_target, e_speed, e_acc, e_dec, e_delay, e_jerkfree };

// Dereferences glob() without a test, so a caller must know that the program-wide object exists.
// ser_Update, win_reset and menu_position_zuba can run without it and test glob() themselves.
TGlob& g() { return *glob(); }

}  // namespace

// Builds the widgets, fills the tables that later loops rely on, and ends in win_reset, so the
// inputs stay disabled until the first full read has delivered values.
TZielPosDlg_ZUBA::TZielPosDlg_ZUBA(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TZielPosDlg_ZUBA"));
    auto* top = new QHBoxLayout(this);

    gb_ziel = new QGroupBox(this);
    gb_ziel->setObjectName(QStringLiteral("gb_ziel"));
    {
        auto* l = new QVBoxLayout(gb_ziel);
        urb_pos_a = named<TUpdateRadioButton>(gb_ziel, "urb_pos_a");
        urb_pos_b = named<TUpdateRadioButton>(gb_ziel, "urb_pos_b");
        urb_selpos = named<TUpdateRadioButton>(gb_ziel, "urb_selpos");
        list_selpos = new QListWidget(gb_ziel);
        list_selpos->setObjectName(QStringLiteral("list_selpos"));
        list_selpos->setMaximumHeight(120);
        // As wide as its items ("POS 61") need, not a list's default width.
        list_selpos->setMaximumWidth(list_selpos->fontMetrics().horizontalAdvance(QStringLiteral("POS 6000")) + 40);
        urb_pos_CAN = named<TUpdateRadioButton>(gb_ziel, "urb_pos_CAN");
        urb_tipp = named<TUpdateRadioButton>(gb_ziel, "urb_tipp");
        for (QWidget* w : std::initializer_list<QWidget*>{urb_pos_a, urb_pos_b, urb_selpos, list_selpos, urb_pos_CAN,
                                                          urb_tipp})
            l->addWidget(w);
        l->addStretch(1);
    }
    top->addWidget(gb_ziel);

    auto* right = new QVBoxLayout;
    gb_fahrprofil = new QGroupBox(this);
    gb_fahrprofil->setObjectName(QStringLiteral("gb_fahrprofil"));
    auto* pl = new QGridLayout(gb_fahrprofil);
    int row = 0;
    gb_zielpos = new QGroupBox(gb_fahrprofil);
    gb_zielpos->setObjectName(QStringLiteral("gb_zielpos"));
    {
        auto* zl = new QGridLayout(gb_zielpos);
        lab_zielpos = named<QLabel>(gb_zielpos, "lab_zielpos");
        in_zielpos = named<TInbox>(gb_zielpos, "in_zielpos");
        lab_pos_type = named<QLabel>(gb_zielpos, "lab_pos_type");
        auto* modes = new QWidget(gb_zielpos);  // the two mode radios exclude each other only
        auto* ml = new QHBoxLayout(modes);
        ml->setContentsMargins(0, 0, 0, 0);
        urb_pos_absolut = named<TUpdateRadioButton>(modes, "urb_pos_absolut");
        urb_pos_relativ = named<TUpdateRadioButton>(modes, "urb_pos_relativ");
        ml->addWidget(urb_pos_absolut);
        ml->addWidget(urb_pos_relativ);
        lab_restweg = named<QLabel>(gb_zielpos, "lab_restweg");
        in_restweg = named<TInbox>(gb_zielpos, "in_restweg");
        lab_weg_pause = named<QLabel>(gb_zielpos, "lab_weg_pause");
        in_weg_pause = named<TInbox>(gb_zielpos, "in_weg_pause");
        zl->addWidget(lab_zielpos, 0, 0);
        zl->addWidget(in_zielpos, 0, 1);
        zl->addWidget(lab_pos_type, 1, 0);
        zl->addWidget(modes, 1, 1);
        zl->addWidget(lab_restweg, 2, 0);
        zl->addWidget(in_restweg, 2, 1);
        zl->addWidget(lab_weg_pause, 3, 0);
        zl->addWidget(in_weg_pause, 3, 1);
    }
    pl->addWidget(gb_zielpos, row++, 0, 1, 2);
    // Takes the label and input pointers by reference, because it fills the members themselves.
    // The row counter moves on only with the second widget, which keeps caption and input on one
    // line.
    auto add = [&](QLabel*& lab, const char* lname, TInbox*& in, const char* iname) {
        lab = named<QLabel>(gb_fahrprofil, lname);
        in = named<TInbox>(gb_fahrprofil, iname);
        pl->addWidget(lab, row, 0);
        pl->addWidget(in, row++, 1);
    };
    add(lab_v_prof, "lab_v_prof", in_v_prof, "in_v_prof");
    add(lab_accel, "lab_accel", in_accel, "in_accel");
    add(lab_decel, "lab_decel", in_decel, "in_decel");
    add(lab_pos_jerkfree, "lab_pos_jerkfree", in_pos_jerkfree, "in_pos_jerkfree");
    // The two times are labels and not inputs: show_times works them out from speed, acceleration
    // and jerk-free time, and nothing is written back from them.
    lab_t_accel = named<QLabel>(gb_fahrprofil, "lab_t_accel");
    lab1_t_accel = named<QLabel>(gb_fahrprofil, "lab1_t_accel");
    lab_t_decel = named<QLabel>(gb_fahrprofil, "lab_t_decel");
    lab1_t_decel = named<QLabel>(gb_fahrprofil, "lab1_t_decel");
    pl->addWidget(lab_t_accel, row, 0);
    pl->addWidget(lab1_t_accel, row++, 1);
    pl->addWidget(lab_t_decel, row, 0);
    pl->addWidget(lab1_t_decel, row++, 1);
    right->addWidget(gb_fahrprofil);

    gb_glob_parameter = new QGroupBox(this);
    gb_glob_parameter->setObjectName(QStringLiteral("gb_glob_parameter"));
    {
        auto* gl = new QGridLayout(gb_glob_parameter);
        lab_min_range = named<QLabel>(gb_glob_parameter, "lab_min_range");
        in_posmin = named<TInbox>(gb_glob_parameter, "in_posmin");
        lab_max_range = named<QLabel>(gb_glob_parameter, "lab_max_range");
        in_posmax = named<TInbox>(gb_glob_parameter, "in_posmax");
        gl->addWidget(lab_min_range, 0, 0);
        gl->addWidget(in_posmin, 0, 1);
        gl->addWidget(lab_max_range, 1, 0);
        gl->addWidget(in_posmax, 1, 1);
    }
    right->addWidget(gb_glob_parameter);
    right->addStretch(1);
    top->addLayout(right, 1);
    // Given less width than its texts ask for (beside the other operator windows on a small
    // area), a long caption breaks into two lines instead of pushing its input out of sight.
    for (QLabel* l : {lab_zielpos, lab_pos_type, lab_restweg, lab_weg_pause, lab_v_prof, lab_accel, lab_decel,
                      lab_pos_jerkfree, lab_t_accel, lab_t_decel, lab_min_range, lab_max_range})
        l->setWordWrap(true);
    // Width given beyond what the window asks for goes to the captions, so they break into
    // fewer lines and the window needs less height.
    for (QGridLayout* grid : {qobject_cast<QGridLayout*>(gb_zielpos->layout()), pl,
                              qobject_cast<QGridLayout*>(gb_glob_parameter->layout())})
        if (grid)
            grid->setColumnStretch(0, 1);

    // dispatch walks this list in order and handles one changed input per pass, so the order here
    // is the order of the writes. With both range limits changed, in_posmin is met first and the
    // lower limit is sent first. Entries must be TInbox objects, since dispatch casts them back
    // without a check.
    m_inputs = {in_pos_jerkfree, in_restweg, in_weg_pause, in_zielpos, in_v_prof, in_accel, in_decel, in_posmin, in_posmax};
    m_captions = {
        {this, tx::destination_parameters_396, cap_no_amp},
        {gb_ziel, tx::destination_513},
        {urb_pos_CAN, tx::can_bus_497},
        {urb_tipp, tx::inching_mode_1462},
        {lab_zielpos, tx::destination_420, cap_colon},
        {gb_zielpos, tx::destination_420},
        {lab_pos_jerkfree, tx::time_constant_jerk_free_2165, cap_colon},
        {lab_v_prof, tx::running_speed_538, cap_colon},
        {lab_accel, tx::acceleration_1080, cap_colon},
        {lab_decel, tx::negative_acceleration_1183, cap_colon},
        {lab_restweg, tx::remaining_distance_message_2008, cap_colon},
        {lab_pos_type, tx::positioning_287, cap_colon},
        {urb_pos_relativ, tx::relative_508},
        {urb_pos_absolut, tx::absolute_507},
        {lab_weg_pause, tx::start_delay_1882, cap_colon},
        {lab_t_accel, tx::acceleration_time_111, cap_colon},
        {lab_t_decel, tx::deceleration_time_210, cap_colon},
        {gb_glob_parameter, tx::global_parameters_299},
        {lab_min_range, tx::minimal_positioning_range_305, cap_colon},
        {lab_max_range, tx::maximal_positioning_range_306, cap_colon},
    };

    // A choice of the user (not one the window shows) selects another set.
    connect(list_selpos, &QListWidget::currentRowChanged, this, [this] {
        // Filling or clearing the list also fires this signal. m_showing is set during such
        // updates; without the test, showing a set would count as choosing one and start another
        // full read.
        if (!m_showing)
            m_choice_changed = true;
    });
    // These handlers only tie the list to its radio button. That the user picked another radio is
    // noticed through the button's own is_changed mark, which choice_changed polls.
    for (TUpdateRadioButton* r : {urb_selpos, urb_pos_a, urb_pos_b, urb_pos_CAN, urb_tipp})
        connect(r, &QAbstractButton::toggled, this, [this, r](bool on) {
            if (r == urb_selpos)
                list_selpos->setEnabled(on);
        });

    // FormCreate
    list_selpos->clear();
    urb_pos_relativ->setChecked(true);
    urb_pos_absolut->setChecked(false);
    // Lets the first full read save pos_sel_parameter. Later reads skip the saving, because by
    // then the object holds the 1 this window wrote.
    m_first_read = true;
    m_forced_absolute = false;
    win_reset();
}

// Gives the scale between raw drive values and shown units for one kind. Without a units object it
// is 1.0, so the multiplications and divisions that use it still work and raw numbers are shown.
double TZielPosDlg_ZUBA::factor(int kind) const
{
    return g().phys_units_neu ? g().phys_units_neu->get_factor(kind) : 1.0;
}

// Sorts a set number into the layouts of apply_layout: 0..63 give 2 (all fields, editable), 64
// gives 1 (fields shown but locked), 70 gives 0 (no target fields), and other numbers give 3
// (locked).
int TZielPosDlg_ZUBA::set_kind(std::uint32_t set)
{
    if (set < k_set_can)
        return 2;
    if (set == k_set_can)
        return 1;
    return set == k_set_jog ? 0 : 3;
}

// Group boxes are left out because a disabled parent disables its children in Qt, whatever their
// own setting. Labels are left out so captions stay readable while the window waits. Enabling is
// coarse: show_set_choice must run afterwards to lock again what the shown set does not allow.
void TZielPosDlg_ZUBA::enable_all(bool on)
{
    for (QWidget* w : findChildren<QWidget*>())
        if (!qobject_cast<QGroupBox*>(w) && !qobject_cast<QLabel*>(w))
            w->setEnabled(on);
}

// Drops the queued steps and locks the window. The tests on glob() and commproc allow the call
// before the communication exists, in which case there is nothing to clear.
void TZielPosDlg_ZUBA::win_reset()
{
    if (TGlob* gl = glob(); gl && gl->commproc)
        m_seq.clear(gl->commproc, handle());
    enable_all(false);
}

// Names the block of 16 sets that the chosen one lies in. Integer division finds its start: set 37
// gives 37 / 16 * 16 = 32 and the suffix (32..47), while A, set 62, gives (48..63). CAN and jog
// get no suffix. The number comes from the widgets and not from m_rec, so the choice must be shown
// before this runs.
void TZielPosDlg_ZUBA::set_group_caption()
{
    QString suffix;
    const std::uint32_t set = chosen_set();
    if (set < k_set_can) {
        const std::uint32_t first = set / 16 * 16;
        suffix = Format(QStringLiteral(" (%u..%u)"), first, first + 15);
    }
    gb_fahrprofil->setTitle(get_text(tx::driving_profile_1223) + suffix);
}

// Sets the texts in the current language and then the units. It also runs at the end of each full
// read, which refreshes the group caption for the set just shown.
void TZielPosDlg_ZUBA::set_strings()
{
    apply_captions(m_captions);
    urb_pos_a->setText(get_text(tx::position_1846) + QStringLiteral(" A"));
    urb_pos_b->setText(get_text(tx::position_1846) + QStringLiteral(" B"));
    urb_selpos->setText(get_text(tx::position_1846) + QLatin1Char(':'));
    const std::pair<TInbox*, int> descriptions[] = {
        {in_zielpos, tx::destination_420},          {in_pos_jerkfree, tx::time_constant_jerk_free_2165},
        {in_v_prof, tx::running_speed_538},         {in_accel, tx::acceleration_1080},
        {in_decel, tx::negative_acceleration_1183}, {in_posmin, tx::minimal_positioning_range_305},
        {in_restweg, tx::remaining_distance_message_2008}, {in_weg_pause, tx::start_delay_1882},
        {in_posmax, tx::maximal_positioning_range_306}};
    for (const auto& [in, text] : descriptions) {
        in->set_Description(get_text(text).remove(QLatin1Char(':')));
        if (g().sprachserver)
            in->set_language(g().sprachserver->language_index());
    }
    // The list again with the chosen item kept.
    const bool showing = m_showing;
    // Clearing and refilling the list moves the current row and fires its signal, which must not
    // count as a choice. The earlier flag is put back rather than false, so a caller that is
    // itself showing values keeps its protection.
    m_showing = true;
    const int row = list_selpos->currentRow();
    list_selpos->clear();
    for (int i = 0; i < static_cast<int>(k_set_a); ++i)
        list_selpos->addItem(QStringLiteral("POS ") + QString::number(i));
    // A row of -1, as with A, B, CAN or jog, stays -1, so no list item appears chosen for them.
    list_selpos->setCurrentRow(row);
    m_showing = showing;
    set_group_caption();
    set_units();
}

// Gives each input its scale, decimals, unit text and step sizes while leaving the raw value
// alone. The table pairs each input with the unit kind that factor understands.
void TZielPosDlg_ZUBA::set_units()
{
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    const QString pos = u ? QLatin1Char(' ') + u->get_unit_string(quantity_x) : QString();
    const int pos_dec = u ? u->get_unit_decimals(quantity_x) : 0;
    struct Unit {
        TInbox* in;
        int kind;
        double scale;
        QString post;
        int decimals;
        double small, large;
    };
    // The start delay shares the time kind with the jerk-free time but is shown in seconds. The
    // time factor counts raw steps per millisecond, so a thousand times that factor counts them
    // per second: with a factor of 1, raw 2500 reads as 2.500 s.
    const Unit units[] = {
        {in_zielpos, k_kind_pos, 1, pos, pos_dec, 0, 0},
        {in_restweg, k_kind_pos, 1, pos, pos_dec, 0, 0},
        {in_posmin, k_kind_range, 1, pos, pos_dec, 0, 0},
        {in_posmax, k_kind_range, 1, pos, pos_dec, 0, 0},
        {in_pos_jerkfree, k_kind_time, 1, QStringLiteral(" ms"), 0, 1, 10},
        {in_weg_pause, k_kind_time, 1000, QStringLiteral(" s"), 3, 1, 10},
        {in_v_prof, k_kind_speed, 1, u ? QLatin1Char(' ') + u->get_unit_string(quantity_n) : QString(),
         u ? u->get_unit_decimals(quantity_n) : 0, 100, 1000},
        {in_accel, k_kind_accel, 1, u ? QLatin1Char(' ') + u->get_unit_string(quantity_a) : QString(),
         u ? u->get_unit_decimals(quantity_a) : 0, 500, 5000},
        {in_decel, k_kind_accel, 1, u ? QLatin1Char(' ') + u->get_unit_string(quantity_a) : QString(),
         u ? u->get_unit_decimals(quantity_a) : 0, 500, 5000},
    };
    for (const Unit& x : units) {
        // Raw value and change mark are taken before the scale changes and put back after it. A
        // new unit then neither alters what would be sent to the drive nor passes for an edit, and
        // an edit still waiting to be written is not lost.
        const std::int64_t keep = x.in->i64_value();
        const bool changed = x.in->changed();
        x.in->set_prop_factor(factor(x.kind) * x.scale);
        x.in->set_Decimals(x.decimals);
        x.in->set_PostString(x.post);
        // The position inputs have 0 here, which leaves their step sizes as they are.
        if (x.small > 0)
            x.in->set_changes_protected(x.small, x.large);
        // An input without the drive's value (a field of the set, the range) keeps showing none.
        if (const auto it = m_field_unread.find(x.in); it != m_field_unread.end())
            x.in->show_unread(it->second);
        else if (x.in->unread())
            x.in->show_unread(m_limits_reason);
        else
            x.in->set_i64_value(keep);
        x.in->set_changed(changed);
    }
}

// Passes the known limits on to the inputs. The full form follows a full read; the short one
// follows the write of a single field, where only the limits that depend on speed and ramps can
// have moved. An input for which no limits are found keeps those it has.
void TZielPosDlg_ZUBA::set_limits(bool full)
{
    std::int32_t lo = 0, hi = 0;
    std::uint32_t ulo = 0, uhi = 0;
    // New limits change neither the range the drive holds nor whether the user changed it: a
    // value outside them shows as it is, and only the user's change is written.
    for (TInbox* in : {in_posmin, in_posmax}) {
        const std::int64_t keep = in->i64_value();
        const bool changed = in->changed();
        in->set_int_limits(g().pos_range_min, g().pos_range_max);
        if (!in->unread())
            in->set_i64_value(keep);
        in->set_changed(changed);
    }
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    if (g().get_borderlimits_int(QStringLiteral("posi_bus0_v_max"), lo, hi)) {
        std::int64_t l = lo, h = hi;
        // The drive's limits are narrowed further to the largest speed the units allow as input.
        // That maximum is already a raw value, unlike the acceleration below.
        if (u) {
            std::tie(l, h) = capped_range<std::int64_t>(lo, hi, u->get_input_max_n_raw());
        }
        in_v_prof->set_int_limits(l, h);
    }
    for (auto [in, name] : {std::pair{in_accel, "posi_bus0_a_acc"}, std::pair{in_decel, "posi_bus0_a_dec"}}) {
        if (!g().get_borderlimits_int(QString::fromLatin1(name), lo, hi))
            continue;
        std::int64_t l = lo, h = hi;
        // The acceleration maximum comes in shown units and must be scaled to raw before it can
        // cap raw limits: a maximum of 1000 with a factor of 2.5 caps at 2500.
        if (u) {
            std::tie(l, h) = capped_range<std::int64_t>(lo, hi, std::llround(u->get_input_max_a() * factor(k_kind_accel)));
        }
        in->set_int_limits(l, h);
    }
    if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_a_acc_jerkfree"), ulo, uhi))
        in_pos_jerkfree->set_int_limits(ulo, uhi);
    if (full) {
        if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_x_trig"), ulo, uhi))
            in_restweg->set_int_limits(ulo, uhi);
        if (g().get_borderlimits_lw(QStringLiteral("posi_bus0_start_delay"), ulo, uhi))
            in_weg_pause->set_int_limits(ulo, uhi);
        if (g().get_borderlimits_int(QStringLiteral("posi_bus0_x_end_h"), lo, hi))
            in_zielpos->set_int_limits(lo, hi);
    }
    set_units();
}

// ---------------------------------------------------------------- showing and taking

void TZielPosDlg_ZUBA::apply_layout(int kind)
{
    const bool not_jog = kind != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{gb_zielpos, lab_pos_type, urb_pos_relativ, urb_pos_absolut,
                                                      lab_restweg, in_restweg, lab_weg_pause, in_weg_pause})
        w->setVisible(not_jog);
    const bool editable = kind == 0 || kind == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{in_zielpos, in_pos_jerkfree, in_v_prof, in_accel, in_decel,
                                                      urb_pos_relativ, urb_pos_absolut, in_restweg, in_weg_pause,
                                                      lab1_t_accel, lab1_t_decel, lab_t_accel, lab_t_decel})
        w->setEnabled(editable);
    // The set radios stay usable for every kind, otherwise a user who opened a locked set could
    // not leave it.
    for (TUpdateRadioButton* r : {urb_selpos, urb_pos_a, urb_pos_b, urb_pos_CAN, urb_tipp})
        r->setEnabled(true);
    list_selpos->setEnabled(urb_selpos->isChecked());
    in_posmin->setEnabled(range_editable());
    in_posmax->setEnabled(range_editable());
}

// Also false while there is no user_level object, so an unknown user gets no access to the range.
bool TZielPosDlg_ZUBA::range_editable() const
{
    // Not for the operator, and not a range the drive did not give.
    return g().user_level && g().user_level->get_user_level() != 0 && !m_limits_unread;
}

// Called by either limit's read. One missing limit makes both inputs show none, since the range is
// compared and written as a pair. The first reason is kept, so a second failure does not replace
// the text already shown.
void TZielPosDlg_ZUBA::note_limits_unread(const QString& why)
{
    m_limits_unread = true;
    if (m_limits_reason.isEmpty())
        m_limits_reason = own_text(own::value_not_read).arg(why);
    // Shown at once: also a range whose answer turned out in doubt after it was shown.
    for (TInbox* in : {in_posmin, in_posmax})
        in->show_unread(m_limits_reason);
}

// Records the reason as well as showing it, because set_units and show_values put numbers into the
// inputs again and need to know which ones must stay without. The entry goes when a later
// read-back of the field succeeds or a new full read begins.
void TZielPosDlg_ZUBA::field_unread(TInbox* in, const QString& why)
{
    const QString reason = own_text(own::value_not_read).arg(why);
    m_field_unread[in] = reason;
    in->show_unread(reason);
}

// Moves the radios, list and enabled state to the given set without this counting as a user's
// choice. apply_layout comes first, as the lines after it only narrow what it enabled.
void TZielPosDlg_ZUBA::show_set_choice(std::uint32_t set)
{
    const bool known = set < k_set_a || set == k_set_a || set == k_set_b || set == k_set_can || set == k_set_jog;
    const std::uint32_t shown = known ? set : 0;
    apply_layout(set_kind(shown));
    m_showing = true;
    TUpdateRadioButton* r = shown < k_set_a ? urb_selpos
                            : shown == k_set_a ? urb_pos_a
                            : shown == k_set_b ? urb_pos_b
                            : shown == k_set_can ? urb_pos_CAN
                                                 : urb_tipp;
    r->setChecked(true);
    const bool list = shown < k_set_a;
    list_selpos->setEnabled(list);
    list_selpos->setCurrentRow(list ? static_cast<int>(shown) : -1);
    // The mode can be chosen for the list sets 0..61 only. The test on isEnabled keeps a lock that
    // apply_layout has set.
    urb_pos_relativ->setEnabled(urb_pos_relativ->isEnabled() && list);
    urb_pos_absolut->setEnabled(urb_pos_absolut->isEnabled() && list);
    // Checking a radio from code may leave it marked as changed. A mark left here would make
    // dispatch select the set and read everything again.
    for (TUpdateRadioButton* b : {urb_selpos, urb_pos_a, urb_pos_b, urb_pos_CAN, urb_tipp})
        b->set_is_changed(false);
    m_showing = false;
    // An unknown set is shown as set 0, which is then selected in the drive too.
    if (!known)
        m_choice_changed = true;
}

// Reads the choice from the widgets, which can be ahead of m_rec.set until the next full read. A
// list without a current row counts as set 0, as does a window with no radio checked.
std::uint32_t TZielPosDlg_ZUBA::chosen_set() const
{
    if (urb_selpos->isChecked()) {
        const int row = list_selpos->currentRow();
        return row < 0 ? 0u : std::min<std::uint32_t>(static_cast<std::uint32_t>(row), k_set_b);
    }
    if (urb_pos_a->isChecked())
        return k_set_a;
    if (urb_pos_b->isChecked())
        return k_set_b;
    if (urb_pos_CAN->isChecked())
        return k_set_can;
    if (urb_tipp->isChecked())
        return k_set_jog;
    return 0;
}

// A choice has two sources: m_choice_changed, set by the list or by an unknown set, and the marks
// of the five radios. dispatch clears both before it queues the read.
bool TZielPosDlg_ZUBA::choice_changed()
{
    if (m_choice_changed)
        return true;
    for (TUpdateRadioButton* r : {urb_selpos, urb_pos_a, urb_pos_b, urb_pos_CAN, urb_tipp})
        if (r->is_changed())
            return true;
    return false;
}

// Shows the mode held in a control word. It depends on m_rec.set, which must already be that of
// the word, because A and B are treated differently.
void TZielPosDlg_ZUBA::set_ctrl_radios(std::uint32_t ctrl)
{
    if (!urb_pos_relativ->isChecked() && !urb_pos_absolut->isChecked())
        urb_pos_absolut->setChecked(true);
    // Only 2 means relative: 0x83 gives 2, while 0x03 gives 0 and shows as absolute.
    const std::uint32_t mode = (ctrl & k_mode_bits) >> 6;
    if (mode == 2 && (m_rec.set == k_set_a || m_rec.set == k_set_b)) {
        // A and B always run absolute: the word goes back in absolute mode.
        urb_pos_absolut->setChecked(true);
        // Nothing is sent from here. The flag makes dispatch queue add_ctrl_write on a later pass,
        // and that takes the mode from the radio just set.
        m_forced_absolute = true;
    } else {
        (mode == 2 ? urb_pos_relativ : urb_pos_absolut)->setChecked(true);
    }
    urb_pos_relativ->set_is_changed(false);
    urb_pos_absolut->set_is_changed(false);
}

// Works out the ramp times from the internal speed and acceleration, which the read steps fetch
// besides the shown values. The absolute value of the two factors keeps a negative scale from
// turning the time negative.
void TZielPosDlg_ZUBA::show_times()
{
    const double f9 = std::fabs(factor(k_kind_speed)), f12 = std::fabs(factor(k_kind_accel));
    const double f14 = factor(k_kind_time);
    auto time = [&](std::int32_t accel_i) {
        // An acceleration of zero has no finite ramp time, and this also keeps the division below
        // from dividing by it.
        if (accel_i == 0)
            return QStringLiteral("?");
        // Speed over acceleration gives seconds, hence the 1000, and half the jerk-free time is
        // added. A speed of 1000 and an acceleration of 500 after scaling give 2000 ms; a
        // jerk-free time of 100 ms adds 50, so 2050.0 ms is shown.
        const double ms = (m_rec.v_max_i / f9) / (accel_i / f12) * 1000.0 + m_rec.jerkfree / (f14 * 2);
        return Format(QStringLiteral(" %6.1f ms"), ms);
    };
    lab1_t_accel->setText(time(m_rec.a_acc_i));
    lab1_t_decel->setText(time(m_rec.a_dec_i));
}

// Copies m_rec into all inputs and clears their change marks, which would discard edits not yet
// written. The steps that follow a single write therefore call it only when no other input is
// marked as changed.
void TZielPosDlg_ZUBA::show_values()
{
    in_zielpos->set_i64_value(m_rec.x_end);
    in_pos_jerkfree->set_i64_value(m_rec.jerkfree);
    in_v_prof->set_i64_value(m_rec.v_max);
    in_accel->set_i64_value(m_rec.a_acc);
    in_decel->set_i64_value(m_rec.a_dec);
    in_restweg->set_i64_value(m_rec.x_trig);
    in_weg_pause->set_i64_value(m_rec.start_delay);
    // Without the drive's range the two inputs show no number at all.
    for (TInbox* in : {in_posmin, in_posmax}) {
        if (m_limits_unread) {
            in->show_unread(m_limits_reason);
        } else if (in->unread()) {
            in->show_read();
            in->setEnabled(range_editable());
        }
        if (!m_limits_unread)
            in->set_i64_value(in == in_posmin ? m_rec.lim_neg : m_rec.lim_pos);
    }
    // The target outside the software range shows red (absolute targets only).
    const bool outside = !m_limits_unread && (m_rec.ctrl & k_mode_bits) == 0 &&
                         (m_rec.x_end < m_rec.lim_neg || m_rec.x_end > m_rec.lim_pos);
    // With a range of -1000 to 1000, an absolute target of 1200 turns red and one of exactly 1000
    // does not. In relative mode 1200 is a distance, which cannot be compared with the range.
    // Black is set explicitly, so an earlier red goes away.
    QPalette pal = in_zielpos->palette();
    pal.setColor(QPalette::Text, outside ? QColor(Qt::red) : QColor(Qt::black));
    in_zielpos->setPalette(pal);
    show_times();
    // Must follow the assignments above: they put a number into each input, and for a field whose
    // read failed that number is not the drive's.
    for (TInbox* in : {in_zielpos, in_pos_jerkfree, in_v_prof, in_accel, in_decel, in_restweg, in_weg_pause}) {
        if (const auto it = m_field_unread.find(in); it != m_field_unread.end())
            in->show_unread(it->second);
        else if (in->unread())
            in->show_read();
    }
    clear_changes();
}

void TZielPosDlg_ZUBA::clear_changes() { tvx::clear_changes(m_inputs); }

// Keeps the program-wide copy of A's and B's profiles in step with a write. The speed is entry 1:
// written for set 50 with a shared profile it goes to places 1 and 7, for set 62 with a profile of
// its own only to place 1, and for set 50 with its own profile nowhere. The set is taken from
// m_rec, which stays the same while a field write runs, because dispatch waits for an empty
// sequence.
void TZielPosDlg_ZUBA::copy_profile(int entry, std::int32_t value, bool shared)
{
    // Only a write that reaches set A or B changes their copies: the target of A or B itself;
    // a profile value of A or B, or, where sets 48..63 share one profile (64 positions with 4
    // profiles), of any set of that group, which then is A's and B's alike.
    auto& p = g().zuba_profiles;
    const bool own_profiles = (g().stat_conf2 & k_conf_16_sets) != 0;
    const std::uint32_t set = m_rec.set;
    const bool group = shared && !own_profiles && set >= k_group_ab && set <= k_set_b;
    bool changed = false;
    if (set == k_set_a || group) {
        p[static_cast<std::size_t>(entry)] = value;
        changed = true;
    }
    if (set == k_set_b || group) {
        p[static_cast<std::size_t>(entry + 6)] = value;
        changed = true;
    }
    if (changed)
        g().zuba_profiles_changed = true;
}

// ---------------------------------------------------------------- the drive dialogue

void TZielPosDlg_ZUBA::select(TDriveSequence& seq)
{
    // The pointer again: another window may have selected another set meanwhile.
    seq.hold().write(k_ptr, false, [this] { return m_rec.set; });
}

// Queues the reading of the selected set, its limits and the positioning range, then one closing
// step that shows it all. Nothing has been read when this returns: the lambdas run later, step by
// step, so conditions must test m_rec inside them.
void TZielPosDlg_ZUBA::build_full_read()
{
    // The lambda outlives this call, but the reference it keeps leads to a member of the window
    // and not to a local variable, so it stays valid.
    auto u32 = [](std::uint32_t& into) { return [&into](std::uint32_t raw) { into = raw; }; };
    Record& r = m_rec;
    // A value of the set that does not come is shown as unread, never another set's.
    auto unread = [this](TInbox* in) { return [this, in](const QString& why) { field_unread(in, why); }; };
    m_field_unread.clear();
    // The hold spans the reads from the pointer to the range, so the values all come from one set.
    // Each only_if governs the step just before it: pos_sel_parameter is saved on the first read
    // only, yet 1 is written on every full read. The control word is written back only if bit 6
    // was set.
    m_seq.hold()
        .read(k_ptr, ReadKind::value, false, u32(r.set))
        .write(k_ptr, false, [] { return 0u; })
        .only_if([this] { return m_rec.set >= k_sets; })
        .local([this] {
            // Must come after the conditional write, whose test looks at the same number. A
            // pointer of 80 first makes the write of 0 go out and is then replaced by 0 here; the
            // other way round the drive would keep 80.
            if (m_rec.set >= k_sets)
                m_rec.set = 0;
        })
        .read(QStringLiteral("pos_sel_parameter"), ReadKind::value, false, u32(m_saved_sel))
        .only_if([this] { return m_first_read; })
        .write(QStringLiteral("pos_sel_parameter"), false, [] { return 1u; })
        .read(QStringLiteral("posi_bus0_ctrl"), ReadKind::value, false, u32(r.ctrl))
        .write(QStringLiteral("posi_bus0_ctrl"), false, [this] { return m_rec.ctrl & ~k_bit6; })
        .only_if([this] { return (m_rec.ctrl & k_bit6) != 0; })
        .local([this] { m_rec.ctrl &= ~k_bit6; })
        .read(QStringLiteral("posi_bus0_x_trig"), ReadKind::value, false, u32(r.x_trig))
        .if_unread(unread(in_restweg))
        .read(QStringLiteral("posi_bus0_start_delay"), ReadKind::value, false, u32(r.start_delay))
        .if_unread(unread(in_weg_pause))
        .read(QStringLiteral("posi_bus0_x_end_h"), ReadKind::value, true, store_in(r.x_end))
        .if_unread(unread(in_zielpos))
        .read(QStringLiteral("posi_bus0_v_max"), ReadKind::value, true, store_in(r.v_max))
        .if_unread(unread(in_v_prof))
        .read(QStringLiteral("posi_bus0_v_max"), ReadKind::intern, true, store_in(r.v_max_i))
        .read(QStringLiteral("posi_bus0_a_acc"), ReadKind::value, true, store_in(r.a_acc))
        .if_unread(unread(in_accel))
        .read(QStringLiteral("posi_bus0_a_acc"), ReadKind::intern, true, store_in(r.a_acc_i))
        .read(QStringLiteral("posi_bus0_a_dec"), ReadKind::value, true, store_in(r.a_dec))
        .if_unread(unread(in_decel))
        .read(QStringLiteral("posi_bus0_a_dec"), ReadKind::intern, true, store_in(r.a_dec_i))
        .read(QStringLiteral("posi_bus0_a_acc_jerkfree"), ReadKind::value, false, u32(r.jerkfree))
        .if_unread(unread(in_pos_jerkfree))
        .local([this] {
            // Cleared just before the two range reads, so either of them can set the mark again
            // with its own reason.
            m_limits_unread = false;
            m_limits_reason.clear();
        })
        .read(QStringLiteral("ipo_sw_lim_neg"), ReadKind::value, true, store_in(r.lim_neg))
        .if_unread([this](const QString& why) { note_limits_unread(why); })
        .read(QStringLiteral("ipo_sw_lim_pos"), ReadKind::value, true, store_in(r.lim_pos))
        .if_unread([this](const QString& why) { note_limits_unread(why); })
        .release();
    for (const char* o : {"posi_bus0_a_acc", "posi_bus0_a_dec", "posi_bus0_v_max", "posi_bus0_v_end"})
        m_seq.read_limits(QLatin1String(o));
    // The main window recalculates the position limits from what was read.
    add_recalc_limits(m_seq);
    // Runs once the answers are in, and its order matters. m_choice_changed is cleared before
    // show_set_choice, which sets it again for an unknown set. Enabling everything comes before
    // the layout that locks parts of it, limits come before values, and set_strings comes last
    // because the group caption follows the set now shown.
    m_seq.local([this] {
        m_first_read = false;
        m_choice_changed = false;
        enable_all(true);
        in_posmin->setEnabled(!m_limits_unread);
        in_posmax->setEnabled(!m_limits_unread);
        // From here on ser_Update calls dispatch instead of queueing another full read.
        set_state(prog_update, what_ctr);
        set_limits(true);
        show_set_choice(m_rec.set);
        set_ctrl_radios(m_rec.ctrl);
        show_values();
        set_strings();
    });
}

// Queues the write of one changed field, its read-back and the refresh of what depends on it. The
// table holds what differs between the fields, so the sequence itself is written once.
void TZielPosDlg_ZUBA::add_field_write(TInbox* in)
{
    struct Field {
        TInbox* in;
        const char* object;
        bool is_signed;
        bool intern;       // the internal value is read back too
        const char* limits;  // limits read again after the read-back
        int entry;          // profile entry, -1 none
        bool at_start;      // copied when the write starts (else after its answer)
        bool both;          // shared by the sets of a profile group (else the set's own)
    };
    Record& r = m_rec;
    const Field fields[] = {
        {in_pos_jerkfree, "posi_bus0_a_acc_jerkfree", false, false, nullptr, e_jerkfree, true, true},
        {in_restweg, "posi_bus0_x_trig", false, false, nullptr, -1, false, false},
        {in_weg_pause, "posi_bus0_start_delay", false, false, nullptr, e_delay, true, true},
        {in_zielpos, "posi_bus0_x_end_h", true, false, nullptr, e_target, false, false},
        {in_v_prof, "posi_bus0_v_max", true, true, "posi_bus0_a_acc", e_speed, false, true},
        {in_accel, "posi_bus0_a_acc", true, true, "posi_bus0_v_max", e_acc, false, true},
        {in_decel, "posi_bus0_a_dec", true, true, "posi_bus0_v_end", e_dec, false, true},
    };
    // These three arrays run parallel to the table above and must keep its order. Each field has
    // its place in exactly one of the first two, by its sign; the third has one only where the
    // internal value is read too. Index 4, the speed, leads to v_max and v_max_i.
    std::uint32_t* u_field[] = {&r.jerkfree, &r.x_trig, &r.start_delay, nullptr, nullptr, nullptr, nullptr};
    std::int32_t* s_field[] = {nullptr, nullptr, nullptr, &r.x_end, &r.v_max, &r.a_acc, &r.a_dec};
    std::int32_t* i_field[] = {nullptr, nullptr, nullptr, nullptr, &r.v_max_i, &r.a_acc_i, &r.a_dec_i};
    for (std::size_t k = 0; k < std::size(fields); ++k) {
        // A copy and not a reference, because the steps queued below capture it and run after the
        // table is gone.
        const Field f = fields[k];
        if (f.in != in)
            continue;
        const QString object = QLatin1String(f.object);
        std::uint32_t* uf = u_field[k];
        std::int32_t* sf = s_field[k];
        std::int32_t* itf = i_field[k];
        // Cleared before the write is queued, so that an edit made while the sequence runs sets
        // the mark anew and is written on a later pass.
        in->set_changed(false);
        // The value is fixed here and not when the step runs. Negative numbers pass through the
        // unsigned type unharmed: -5 travels as 0xFFFFFFFB and is -5 again after the cast back.
        const auto value = static_cast<std::uint32_t>(in->i64_value());
        if (uf)
            *uf = value;
        else
            *sf = static_cast<std::int32_t>(value);
        if (f.at_start)
            copy_profile(f.entry, static_cast<std::int32_t>(value), f.both);
        select(m_seq);
        m_seq.write(object, f.is_signed, [value] { return value; }).release();
        if (f.entry >= 0 && !f.at_start)
            m_seq.local([this, f, value] { copy_profile(f.entry, static_cast<std::int32_t>(value), f.both); });
        // The read-back.
        select(m_seq);
        // What the drive reports replaces the value sent, so the window shows what it really
        // holds. An answer also ends an earlier unread mark, which would otherwise keep the number
        // hidden.
        if (uf)
            m_seq.read(object, ReadKind::value, false, [this, in, uf](std::uint32_t raw) {
                *uf = raw;
                m_field_unread.erase(in);
            });
        else
            m_seq.read(object, ReadKind::value, true, [this, in, sf](std::uint32_t raw) {
                *sf = static_cast<std::int32_t>(raw);
                m_field_unread.erase(in);
            });
        m_seq.if_unread([this, in](const QString& why) { field_unread(in, why); });
        // show_times calculates with the internal value, so without this read the ramp times would
        // still be those of the old setting.
        if (f.intern)
            m_seq.read(object, ReadKind::intern, true, [itf](std::uint32_t raw) { *itf = static_cast<std::int32_t>(raw); });
        m_seq.release();
        // Speed and ramps bound each other: a new speed has the limits of the acceleration read
        // again, and a new acceleration those of the speed.
        if (f.limits)
            m_seq.read_limits(QLatin1String(f.limits));
        // Runs after the new limits have arrived. With another edit still waiting, the values are
        // not shown yet, as that would overwrite it; the write of the last edit does it.
        m_seq.local([this, f] {
            if (f.limits)
                set_limits(false);
            if (!tvx::any_changed(m_inputs))
                show_values();
        });
        return;
    }
}

// Writes both limits even if only one was changed, starting with the one named by lower_first. No
// set is selected, because the range does not belong to a set.
void TZielPosDlg_ZUBA::add_range_write(bool lower_first)
{
    std::int64_t lo = in_posmin->i64_value(), hi = in_posmax->i64_value();
    // A lower limit of 500 with an upper one of 100 becomes 100 to 500, and the inputs show the
    // new order at once.
    if (lo > hi) {
        // The lower limit above the upper one: the two change places.
        std::swap(lo, hi);
        in_posmin->set_i64_value(lo);
        in_posmax->set_i64_value(hi);
    }
    // Both marks go, since this one job covers both limits; a mark left on the second input would
    // start the same writes again.
    in_posmin->set_changed(false);
    in_posmax->set_changed(false);
    m_rec.lim_neg = static_cast<std::int32_t>(lo);
    m_rec.lim_pos = static_cast<std::int32_t>(hi);
    const auto neg = [this] { return static_cast<std::uint32_t>(m_rec.lim_neg); };
    const auto pos = [this] { return static_cast<std::uint32_t>(m_rec.lim_pos); };
    if (lower_first)
        m_seq.write(QStringLiteral("ipo_sw_lim_neg"), true, neg).write(QStringLiteral("ipo_sw_lim_pos"), true, pos);
    else
        m_seq.write(QStringLiteral("ipo_sw_lim_pos"), true, pos).write(QStringLiteral("ipo_sw_lim_neg"), true, neg);
    // The task is reset only after both limits are written, and the limits are read back after
    // that. The other position dialogs are reset last, when this window already has the drive's
    // answer.
    m_seq.local([] {
            if (g().link)
                g().link->reset_task(g(), QStringLiteral("kommand_zuba.pas"));
        })
        .read(QStringLiteral("ipo_sw_lim_neg"), ReadKind::value, true,
              [this](std::uint32_t raw) { m_rec.lim_neg = static_cast<std::int32_t>(raw); })
        .read(QStringLiteral("ipo_sw_lim_pos"), ReadKind::value, true,
              [this](std::uint32_t raw) { m_rec.lim_pos = static_cast<std::int32_t>(raw); })
        .if_unread([this](const QString& why) { note_limits_unread(why); })
        .local([this] {
            if (!tvx::any_changed(m_inputs))
                show_values();
            g().reset_pos_dialogs();
        });
}

// Writes the mode chosen by the radios into the control word of the set, for a user's change as
// well as for A or B found in relative mode.
void TZielPosDlg_ZUBA::add_ctrl_write()
{
    urb_pos_relativ->set_is_changed(false);
    urb_pos_absolut->set_is_changed(false);
    m_forced_absolute = false;
    // The word is read fresh under the hold: only the mode bits and bit 6 change.
    select(m_seq);
    // The word is composed when the write step runs, so it builds on the one just read and not on
    // an older copy in m_rec.
    m_seq.read(QStringLiteral("posi_bus0_ctrl"), ReadKind::value, false, [this](std::uint32_t raw) { m_rec.ctrl = raw; })
        .write(QStringLiteral("posi_bus0_ctrl"), false, [this] {
            // From 0x43, clearing bit 6 leaves 0x03. Relative then gives 0x83 and absolute 0x03;
            // the low bits come back as they were read.
            std::uint32_t w = m_rec.ctrl & ~k_bit6;
            if (urb_pos_relativ->isChecked())
                w = (w & ~k_mode_bits) | k_mode_relative;
            else if (urb_pos_absolut->isChecked())
                w &= ~k_mode_bits;
            else
                error_msg(QStringLiteral("T_Ziel_Pos_Dlg.get_poscontrol Positioning type ERROR "));
            return w;
        })
        .read(QStringLiteral("posi_bus0_ctrl"), ReadKind::value, false, [this](std::uint32_t raw) { m_rec.ctrl = raw; })
        .release()
        .local([this] {
            set_ctrl_radios(m_rec.ctrl);
            if (!tvx::any_changed(m_inputs))
                show_values();
            // Tells the rest of the program that the profiles need a fresh look, here regardless
            // of which set the word belongs to.
            g().zuba_profiles_changed = true;
        });
}

// Queues the most urgent job and returns true, or returns false if there is none. One job per call
// keeps each sequence short, and whatever remains marked is found on the next call with an empty
// sequence.
bool TZielPosDlg_ZUBA::dispatch()
{
    // A new set comes before the edits. The full read ends in show_values, which clears their
    // marks, so values typed for the old set do not get written to the new one.
    if (choice_changed()) {
        m_choice_changed = false;
        for (TUpdateRadioButton* r : {urb_selpos, urb_pos_a, urb_pos_b, urb_pos_CAN, urb_tipp})
            r->set_is_changed(false);
        const std::uint32_t set = chosen_set();
        // The pointer is written first and then read back by the full read, so m_rec.set comes
        // from the drive and not from the widgets.
        m_seq.hold().write(k_ptr, false, [set] { return set; }).release();
        build_full_read();
        return true;
    }
    if (urb_pos_relativ->is_changed() || urb_pos_absolut->is_changed() || m_forced_absolute) {
        add_ctrl_write();
        return true;
    }
    for (TDriveInput* d : m_inputs) {
        if (!d->changed())
            continue;
        auto* in = static_cast<TInbox*>(d);
        if ((in == in_posmin || in == in_posmax) && m_limits_unread) {
            // A range the drive did not give is not written back, neither half of it.
            in->set_changed(false);
            continue;
        }
        if (in == in_posmin || in == in_posmax)
            add_range_write(in == in_posmin);
        else
            add_field_write(in);
        return true;
    }
    // Reached only when no choice, mode or input is waiting, so a set is started with the edits
    // already written to it.
    if (g().goto_request) {
        // The command panel starts the chosen set: it is selected, then the request ends.
        const std::uint32_t set = chosen_set();
        // The start command carries this number: never one read again from the drive.
        g().goto_set = set;
        // The request is ended by a step behind the pointer write, so whoever waits for it to
        // clear finds the set already selected.
        m_seq.hold().write(k_ptr, false, [set] { return set; }).release().local([] { g().goto_request = false; });
        return true;
    }
    return false;
}

// True when no sequence is running and no user change is waiting, after the first full read. It
// tests what dispatch would act on, apart from a pending goto_request.
bool TZielPosDlg_ZUBA::idle_now()
{
    return m_seq.empty() && state == prog_update && !choice_changed() && !tvx::any_changed(m_inputs) &&
           !urb_pos_relativ->is_changed() && !urb_pos_absolut->is_changed() && !m_forced_absolute;
}

// Does one small piece of work per call and must be called repeatedly. A full read that breaks off
// leaves the state unchanged, because only its closing step moves it to prog_update; if the state
// was prog_read_basic, the next call queues the read again.
std::uint8_t TZielPosDlg_ZUBA::ser_Update()
{
    TGlob* gl = glob();
    if (!gl || !gl->commproc)
        return 0;
    if (m_seq.empty()) {
        if (state == prog_read_basic) {
            build_full_read();
        } else if (!dispatch()) {
            // At rest: a value shown whose answer turns out to be in doubt is withdrawn.
            m_seq.watch_taken(*gl->commproc);
            return 0;
        }
    }
    const TDriveSequence::Status s = m_seq.step(*gl->commproc, handle());
    // A sequence that has ended, well or not, is cleared, which leaves m_seq empty for the next
    // job.
    if (s != TDriveSequence::Status::running)
        m_seq.clear(gl->commproc, handle());
    return 0;
}

// Opens the window only in positioning mode and does nothing otherwise. The scroll bars of the
// target and the two range inputs are hidden.
void menu_position_zuba()
{
    if (!glob() || glob()->get_opmode() != TGlob::opmode_position)
        return;
    open_task_window<TZielPosDlg_ZUBA>(QStringLiteral("position_zuba"), [](TZielPosDlg_ZUBA& w) {
        for (TInbox* in : {w.in_zielpos, w.in_posmin, w.in_posmax})
            in->set_Scrollbar_visible(false);
    });
}

}  // namespace tvx
