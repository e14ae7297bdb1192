/*
 * Runs a settings window for four ramp values that three check boxes can tie together. Each value
 * has one index, shared by the object names, the inputs and the work table; show_values turns raw
 * numbers into inputs and take_inputs turns them back. A ticked link makes its target inputs
 * read-only and copies the source into them, at the click and again when inputs are taken or a
 * write is prepared. Its state goes to the program-wide switches on OK, while a restore puts back
 * the ones noted after the first read.
 */
#include "positioning/sollrampe.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/scrollnumber.h"
#include "ui/taskwindow.h"
#include "ui/valueboxes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx {

namespace {

// The position in this list is the value's index everywhere: add_value runs in this order, and
// ramp(), work and the change groups use the same number. Reordering it alone would send a ramp to
// another ramp's object.
const char* const k_objects[4] = {"ssel_n_acc_pos", "ssel_n_dec_pos", "ssel_n_acc_neg", "ssel_n_dec_neg"};
enum : int { r1 = 0, r2 = 1, r3 = 2, r4 = 3 };
// Positions in ramp_switches, and also in the boxes array of add_after_first_read, so both must
// keep this order.
enum : std::size_t { link_r1_r3 = 0, link_r2_r4 = 1, link_all = 2 };
// The torque switches follow the speed switches in the program-wide list.
constexpr std::size_t k_torque_links = 3;

TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

const OwnText k_link_copies_nothing{
    "Die verknüpfte Rampe hat keinen Wert des Antriebs (%1); die Verknüpfung kopiert nichts.",
    "The linked ramp has no value of the drive's (%1); the link copies nothing.",
    "La rampe liée n'a pas de valeur de l'entraînement (%1) ; le lien ne copie rien."};

// The speed over time with the four ramps: up and down on the positive side, then on the
// negative side, each slope named.
class TRampPicture : public QWidget {
public:
    explicit TRampPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(230, 110); }

protected:
    // Everything scales with the widget through tenths of the inner width. At the minimum size of
    // 230 x 110 the inner width is 204, so w is 20.4, the time axis lies at y = 55 and the upper
    // plateau runs from x = 38.4 to 79.2 at y = 16.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(18, 8, -8, -8);
        const double y0 = r.center().y();
        const double top = r.top() + 8, bottom = r.bottom() - 8;
        const double w = r.width() / 10.0;
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.drawLine(QPointF(r.left(), y0), QPointF(r.right(), y0));   // t
        p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));  // v
        p.drawText(QPointF(r.left() - 14, r.top() + 10), QStringLiteral("v"));
        p.drawText(QPointF(r.right() - 8, y0 - 4), QStringLiteral("t"));
        const double x0 = r.left();
        // The curve rests on the axis between 4w and 5w, which separates the two directions, and
        // ends at 9w so that the last tenth leaves the axis visible.
        const QPointF pts[] = {{x0, y0},          {x0 + w, top},    {x0 + 3 * w, top},    {x0 + 4 * w, y0},
                               {x0 + 5 * w, y0},  {x0 + 6 * w, bottom}, {x0 + 8 * w, bottom}, {x0 + 9 * w, y0}};
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawPolyline(pts, 8);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        const QString names[] = {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("r4")};
        // Each name stands at half the height of its slope, r1 and r2 above the axis, r3 and r4
        // below it.
        const QPointF at[] = {{x0 + 0.1 * w, (y0 + top) / 2}, {x0 + 3.6 * w, (y0 + top) / 2},
                              {x0 + 5.6 * w + 4, (y0 + bottom) / 2 + 4}, {x0 + 8.6 * w + 4, (y0 + bottom) / 2 + 4}};
        for (int i = 0; i < 4; ++i)
            p.drawText(at[i], names[i]);
    }
};

}  // namespace

TSWI_DLG::TSWI_DLG(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TSWI_DLG"));
    PageControl = new QTabWidget(this);
    tab_n = new QWidget;
    tab_n->setObjectName(QStringLiteral("tab_n"));

    gb_n_pos = new QGroupBox(tab_n);
    gb_n_neg = new QGroupBox(tab_n);
    // The helper gets the addresses of the input pointers, which are null until then; ramp() and
    // the bind_input loop below rely on them being filled.
    make_value_boxes<Tscrollnumber>(gb_n_pos, gb_n_neg, lab_n_r, {&in_n_r1, &in_n_r2, &in_n_r3, &in_n_r4},
                                    {"in_n_r1", "in_n_r2", "in_n_r3", "in_n_r4"});

    gb_n_verknuepfung = new QGroupBox(tab_n);
    gb_n_verknuepfung->setObjectName(QStringLiteral("gb_n_verknuepfung"));
    ucb_n_r1_r3 = new QCheckBox(gb_n_verknuepfung);
    ucb_n_r1_r3->setObjectName(QStringLiteral("ucb_n_r1_r3"));
    ucb_n_r2_r4 = new QCheckBox(gb_n_verknuepfung);
    ucb_n_r2_r4->setObjectName(QStringLiteral("ucb_n_r2_r4"));
    ucb_n_r1_r2_r3_r4 = new QCheckBox(gb_n_verknuepfung);
    ucb_n_r1_r2_r3_r4->setObjectName(QStringLiteral("ucb_n_r1_r2_r3_r4"));
    img_ramps = new TRampPicture(gb_n_verknuepfung);
    auto* links = new QHBoxLayout(gb_n_verknuepfung);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(ucb_n_r1_r3);
    boxes->addWidget(ucb_n_r2_r4);
    boxes->addWidget(ucb_n_r1_r2_r3_r4);
    boxes->addStretch(1);
    links->addLayout(boxes);
    links->addWidget(img_ramps, 1);
    // A link ticked while its ramp has no value of the drive's copies nothing: said once.
    const auto tell_unread = [](QCheckBox* box, Tscrollnumber* from) {
        // Runs after the click handler, so the box already has its final state; unticking a link
        // reports nothing.
        if (box->isChecked() && from->unread())
            error_msg(own_text(k_link_copies_nothing).arg(from->trouble_reason()));
    };
    // clicked comes from the user's click and not from setChecked, so the message cannot appear
    // when code applies the links, and code that changes a box has to call its handler itself.
    connect(ucb_n_r1_r3, &QCheckBox::clicked, this, [this, tell_unread] {
        ucb_n_r1_r3Click();
        tell_unread(ucb_n_r1_r3, in_n_r1);
    });
    connect(ucb_n_r2_r4, &QCheckBox::clicked, this, [this, tell_unread] {
        ucb_n_r2_r4Click();
        tell_unread(ucb_n_r2_r4, in_n_r2);
    });
    connect(ucb_n_r1_r2_r3_r4, &QCheckBox::clicked, this, [this, tell_unread] {
        ucb_n_r1_r2_r3_r4Click();
        tell_unread(ucb_n_r1_r2_r3_r4, in_n_r1);
    });

    auto* page = new QVBoxLayout(tab_n);
    auto* ramps = new QHBoxLayout;
    ramps->addWidget(gb_n_pos);
    ramps->addWidget(gb_n_neg);
    page->addLayout(ramps);
    page->addWidget(gb_n_verknuepfung);
    page->addStretch(1);
    // The drive's torque ramps have no page here: only the speed page is shown.
    PageControl->addTab(tab_n, QString());

    lay_out_with_buttons(PageControl, OKBtn, CancelBtn, HelpBtn);

    // No index is handed to add_value, so the order of the calls has to give value k the same
    // number that bind_input and ramp(k) use.
    for (int k = 0; k < 4; ++k) {
        TSetupValue v;
        v.object = QString::fromLatin1(k_objects[k]);
        v.is_signed = true;
        add_value(v);
        bind_input(k, ramp(k));
    }
    set_first_read_exclusive(true);
    // OK and Cancel take effect once what was typed has been written and read back.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::cancel,
               TSetupRule::close});

    add_caption(this, tx::ramps_1484, cap_no_amp);
    add_caption(tab_n, tx::speed_60);
    add_caption(gb_n_pos, tx::positive_direction_of_movement_208);
    add_caption(gb_n_neg, tx::negative_direction_of_movement_209);
    add_caption(lab_n_r[0], tx::r1_0_n_ref_448);
    add_caption(lab_n_r[1], tx::r2_n_ref_0_449);
    add_caption(lab_n_r[2], tx::r3_0_n_ref_450);
    add_caption(lab_n_r[3], tx::r4_n_ref_0_451);
    add_caption(gb_n_verknuepfung, tx::connections_207);
    add_caption(ucb_n_r1_r3, tx::r3_r1_445);
    add_caption(ucb_n_r2_r4, tx::r4_r2_446);
    add_caption(ucb_n_r1_r2_r3_r4, tx::r2_r3_r4_r1_447);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

// Maps a value index to its input. Anything outside 0 to 2 yields r4, so callers keep to 0 to 3.
Tscrollnumber* TSWI_DLG::ramp(int k) const
{
    switch (k) {
    case r1: return in_n_r1;
    case r2: return in_n_r2;
    case r3: return in_n_r3;
    default: return in_n_r4;
    }
}

std::uint8_t TSWI_DLG::ser_Update()
{
    // Online and offline differ in what the inputs may do: the links are applied anew.
    if (TGlob* g = glob(); g && get_state() == prog_update && g->param_mode != m_param_mode) {
        // Noted before the links are applied, so the next call finds no difference and they are
        // applied once per change of mode.
        m_param_mode = g->param_mode;
        apply_links();
    }
    return TSetupForm::ser_Update();
}

void TSWI_DLG::reset_window()
{
    for (int k = 0; k < 4; ++k)
        ramp(k)->setEnabled(false);
}

void TSWI_DLG::strings()
{
    if (get_state() == prog_update)
        set_units();
}

// set_ranges rounds its limits to the same number of decimals as is set here; the two must stay in
// step, or a limit could not be shown exactly.
void TSWI_DLG::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString unit = u.get_unit_string(quantity_a);
    for (int k = 0; k < 4; ++k) {
        ramp(k)->set_Fraktal(u.get_unit_decimals(quantity_a));
        ramp(k)->set_PostString(QLatin1Char(' ') + unit);
    }
}

// Converts the drive's raw limits to shown units, rounding inwards so that a limit typed in stays
// within the drive's range. With a factor of 30, no decimals and raw limits of 100 and 1000, the
// input allows 4 to 33, which is 120 to 990 raw; a lower limit of 3 would give 90, below the
// drive's.
void TSWI_DLG::set_ranges()
{
    TPhys_Units_Neu& u = units();
    const double f = u.get_factor(u_accel);
    const double input_max = u.get_input_max_a();
    for (int k = 0; k < 4; ++k) {
        Tscrollnumber* field = ramp(k);
        std::int32_t lo = 0, hi = 0;
        glob()->get_borderlimits_int(QString::fromLatin1(k_objects[k]), lo, hi);
        const int dec = u.get_unit_decimals(quantity_a);
        // No input limit loaded (0) leaves the drive's range alone, and so does one at or below
        // the drive's lower limit.
        const auto [lower, upper] = capped_range(round_decimals_up(lo / f, dec), round_decimals_down(hi / f, dec), input_max);
        field->set_silent(true);
        field->set_MinValue(lower);
        field->set_MaxValue(upper);
        // The input starts at its lowest allowed value, since 0 may lie outside the range;
        // show_values later puts in the value from work.
        field->set_Value(field->MinValue());
        field->set_silent(false);
        field->autoscale_fine(10);
    }
}

// The reverse of take_inputs. The table holds unsigned words, so the cast comes before the
// division: 0xFFFFFFFF counts as -1 and not as 4294967295.
void TSWI_DLG::show_values()
{
    const double f = units().get_factor(u_accel);
    for (int k = 0; k < 4; ++k)
        show_input(k, [&] { ramp(k)->set_Value(static_cast<std::int32_t>(work[static_cast<std::size_t>(k)].set) / f); });
}

void TSWI_DLG::copy_into(Tscrollnumber* to, Tscrollnumber* from)
{
    // A ramp the drive did not give has no value to copy: the others keep theirs.
    if (from->unread())
        return;
    // A copied value differs from what the input last held, so it counts as changed and is
    // written like a typed one.
    const double v = from->Value();
    // take_inputs repeats the copies each time it runs; the comparison keeps a target that already
    // matches from being set again.
    if (to->Value() != v)
        to->set_Value(v);
}

// Copying first means that work receives the linked values in the same pass, not the targets'
// previous ones.
void TSWI_DLG::take_inputs()
{
    // The links first, then the table from the inputs.
    if (ucb_n_r1_r3->isChecked())
        copy_into(in_n_r3, in_n_r1);
    if (ucb_n_r2_r4->isChecked())
        copy_into(in_n_r4, in_n_r2);
    if (ucb_n_r1_r2_r3_r4->isChecked())
        for (Tscrollnumber* s : {in_n_r2, in_n_r3, in_n_r4})
            copy_into(s, in_n_r1);
    // Rounding rather than cutting off matters here: 0.29 times a factor of 100 is slightly below
    // 29 in floating point and would otherwise become 28.
    const double f = units().get_factor(u_accel);
    for (int k = 0; k < 4; ++k)
        work[static_cast<std::size_t>(k)].set = static_cast<std::uint32_t>(round_to_int(ramp(k)->Value() * f));
}

// Brings the targets of a link up to date when its source, r1 or r2, is the changed value to be
// written. For r3 and r4 there is nothing to do, as no link copies from them.
void TSWI_DLG::prepare_write(int value)
{
    if (value == r1 && is_changed(r1)) {
        if (ucb_n_r1_r2_r3_r4->isChecked())
            for (Tscrollnumber* s : {in_n_r2, in_n_r3, in_n_r4})
                copy_into(s, in_n_r1);
        if (ucb_n_r1_r3->isChecked())
            copy_into(in_n_r3, in_n_r1);
    } else if (value == r2 && is_changed(r2) && ucb_n_r2_r4->isChecked()) {
        copy_into(in_n_r4, in_n_r2);
    }
}

// Ties r3 to r1 or releases it, according to the box as it stands now. It can be on together with
// the r2/r4 link, but not with the link of all four.
void TSWI_DLG::ucb_n_r1_r3Click()
{
    // Set even if no value gets copied: the switch itself has changed, and Cancel has to restore
    // it.
    written = true;
    if (ucb_n_r1_r3->isChecked()) {
        if (ucb_n_r1_r2_r3_r4->isChecked()) {
            // setChecked does not run the other handler, hence the call after it. With its box
            // clear that handler only releases r2, r3 and r4 and does not call back here. The
            // release must come before r3 is made read-only below, or it would undo it.
            ucb_n_r1_r2_r3_r4->setChecked(false);
            ucb_n_r1_r2_r3_r4Click();
        }
        in_n_r3->set_ReadOnly(true);
        copy_into(in_n_r3, in_n_r1);
    } else {
        in_n_r3->set_ReadOnly(false);
    }
    group_links();
}

// The same procedure as for r1 and r3, with r2 as the source and r4 as the target.
void TSWI_DLG::ucb_n_r2_r4Click()
{
    written = true;
    if (ucb_n_r2_r4->isChecked()) {
        if (ucb_n_r1_r2_r3_r4->isChecked()) {
            ucb_n_r1_r2_r3_r4->setChecked(false);
            ucb_n_r1_r2_r3_r4Click();
        }
        in_n_r4->set_ReadOnly(true);
        copy_into(in_n_r4, in_n_r2);
    } else {
        in_n_r4->set_ReadOnly(false);
    }
    group_links();
}

// Ties r2, r3 and r4 to r1, which stays editable as the only source. Releasing makes all three
// targets editable again but leaves the copied values in them.
void TSWI_DLG::ucb_n_r1_r2_r3_r4Click()
{
    written = true;
    if (ucb_n_r1_r2_r3_r4->isChecked()) {
        for (QCheckBox* other : {ucb_n_r1_r3, ucb_n_r2_r4})
            if (other->isChecked()) {
                // The box is cleared before its handler runs, so the handler takes its releasing
                // branch and cannot turn back to this link. Locking follows after the loop,
                // because these handlers make r3 or r4 editable.
                other->setChecked(false);
                if (other == ucb_n_r1_r3)
                    ucb_n_r1_r3Click();
                else
                    ucb_n_r2_r4Click();
            }
        for (Tscrollnumber* s : {in_n_r2, in_n_r3, in_n_r4}) {
            s->set_ReadOnly(true);
            copy_into(s, in_n_r1);
        }
    } else {
        for (Tscrollnumber* s : {in_n_r2, in_n_r3, in_n_r4})
            s->set_ReadOnly(false);
    }
    group_links();
}

void TSWI_DLG::group_links()
{
    // Linked ramps are one setting: a refused write of one of them stops the copies and puts
    // back what went before.
    const bool all = ucb_n_r1_r2_r3_r4->isChecked();
    // A group bears the index of its source ramp, and -1 means no group. In the order r1 to r4,
    // only r3 = r1 gives 0, -1, 0, -1; both pair links give 0, 1, 0, 1; all equal gives 0 four
    // times.
    const int first = all || ucb_n_r1_r3->isChecked() ? 0 : -1;
    const int second = all ? 0 : ucb_n_r2_r4->isChecked() ? 1 : -1;
    set_change_group(r1, first);
    set_change_group(r3, first);
    set_change_group(r2, second);
    set_change_group(r4, second);
}

void TSWI_DLG::apply_links()
{
    // Read-only states and copies as the boxes say; the handlers leave the others alone when
    // their own box is clear.
    const bool all = ucb_n_r1_r2_r3_r4->isChecked();
    ucb_n_r1_r3Click();
    ucb_n_r2_r4Click();
    // The pair handlers above, finding their boxes clear, have just made r3 and r4 editable, and a
    // ticked one would have cleared this box. So the link of all four comes last, from the state
    // noted at the start.
    if (all) {
        ucb_n_r1_r2_r3_r4->setChecked(true);
        ucb_n_r1_r2_r3_r4Click();
    }
}

// Queued as a step behind the first read, so that the links copy values that have already been
// asked for from the drive.
void TSWI_DLG::add_after_first_read(TDriveSequence& seq)
{
    seq.local([this] {
        TGlob* g = glob();
        if (!g)
            return;
        // The click handlers below set written; the earlier state is kept here and put back at the
        // end.
        const bool was_written = written;
        // These are the switches add_after_restore returns to, so they are noted before a handler
        // can run.
        for (std::size_t i = 0; i < 3; ++i)
            m_links_at_open[i] = g->ramp_switches[i];
        m_param_mode = g->param_mode;
        // Each switch that is on: its box checked and its handler run, in the table's order.
        QCheckBox* boxes[3] = {ucb_n_r1_r3, ucb_n_r2_r4, ucb_n_r1_r2_r3_r4};
        // Clears boxes and read-only states directly, without the handlers, so that the stored
        // switches are applied to a known start.
        for (QCheckBox* b : boxes)
            b->setChecked(false);
        for (int k = 0; k < 4; ++k)
            ramp(k)->set_ReadOnly(false);
        for (std::size_t i = 0; i < 3; ++i) {
            if (!g->ramp_switches[i])
                continue;
            // The handler reads the box, so the box is ticked first. If stored switches contradict
            // each other, the later one wins: with the first and third on, the third handler
            // unticks the first box and only the link of all four remains.
            boxes[i]->setChecked(true);
            if (i == link_r1_r3)
                ucb_n_r1_r3Click();
            else if (i == link_r2_r4)
                ucb_n_r2_r4Click();
            else
                ucb_n_r1_r2_r3_r4Click();
        }
        // Applying the stored links is no change of the user's.
        written = was_written;
    });
}

// The three speed switches need no check against each other, because the click handlers already
// keep the link of all four apart from the pair links.
void TSWI_DLG::save_links()
{
    TGlob* g = glob();
    if (!g)
        return;
    g->ramp_switches[link_r1_r3] = ucb_n_r1_r3->isChecked();
    g->ramp_switches[link_r2_r4] = ucb_n_r2_r4->isChecked();
    g->ramp_switches[link_all] = ucb_n_r1_r2_r3_r4->isChecked();
    // The torque ramps' switches, stored back by the same rule: all equal clears the others.
    if (g->ramp_switches[k_torque_links + link_all]) {
        g->ramp_switches[k_torque_links + link_r1_r3] = false;
        g->ramp_switches[k_torque_links + link_r2_r4] = false;
    }
}

// The boxes are read when the step runs, not when it is queued.
void TSWI_DLG::add_ok_steps(TDriveSequence& seq)
{
    seq.local([this] { save_links(); });
}

// The base class goes first because its outcome decides: only if it leaves close_request set are
// the switches stored here. Otherwise add_after_restore puts back the opening ones.
void TSWI_DLG::cancel_now()
{
    TSetupForm::cancel_now();
    if (close_request)
        save_links();
}

// Touches only the three speed switches in the program-wide list; the boxes in the window stay as
// they are.
void TSWI_DLG::add_after_restore(TDriveSequence& seq)
{
    seq.local([this] {
        if (TGlob* g = glob())
            for (std::size_t i = 0; i < 3; ++i)
                g->ramp_switches[i] = m_links_at_open[i];
    });
}

bool menu_sollrampeDlg(int page)
{
    (void)page;
    // Index 0 is the only page the constructor adds.
    return open_task_window<TSWI_DLG>(QStringLiteral("sollrampe"), [](TSWI_DLG& w) { w.PageControl->setCurrentIndex(0); });
}

}  // namespace tvx
