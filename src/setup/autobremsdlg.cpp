/*
 * Edits the two brake delays, switch-on and switch-off, and reads a third one, the automatic-brake
 * delay, without writing it. The form describes its values, inputs, panels and captions to
 * TSetupForm in the constructor and then supplies the hooks for ranges, captions and conversion.
 * The work entries are the shared store between drive and controls: calc_values moves numbers
 * between them and the inputs, with factor() converting between drive units and milliseconds. The
 * controls for the automatic brake and the holding torque are created hidden, yet those of the
 * automatic brake are still kept up to date.
 */
#include "setup/autobremsdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_unlock = QStringLiteral("seqc_brake_unlock_time");
const QString k_lock = QStringLiteral("seqc_brake_lock_time");
const QString k_auto = QStringLiteral("seqc_auto_brake_time");
constexpr int k_kind_time = 14;

// Drive units per displayed millisecond: divide to show, multiply to store. With a factor of 10, a
// raw 255 would show as 25.50 ms. It is fetched anew on each use, so no copy has to be refreshed.
double factor() { return glob()->phys_units_neu->get_factor(k_kind_time); }

// A delay group: caption, input and the green panel with the drive's internal value.
QGroupBox* delay_group(QWidget* parent, QLabel*& caption, Tscrollnumber*& input, TActPanel*& panel,
                       TLabelLimit*& internal)
{
    // The caption, input, panel and label are handed back through the reference parameters, so the
    // members passed in are valid only after this call. Input and label both show two decimals,
    // which keeps the set and the internal value comparable at a glance.
    auto* group = new QGroupBox(parent);
    caption = new QLabel(group);
    input = new Tscrollnumber(group);
    input->set_Fraktal(2);
    input->set_PostString(QStringLiteral(" ms"));
    internal = new TLabelLimit;
    internal->set_FormatString(QStringLiteral("%6.2f ms"));
    panel = make_internal_panel(internal, group);
    auto* grid = new QGridLayout(group);
    add_value_row(grid, 0, caption, input, panel);
    grid->setColumnMinimumWidth(1, 130);
    return group;
}

// Gives the input and the internal label the same limits, taken from the drive object and
// converted to milliseconds. factor() is a double, so the division keeps fractions: a raw limit of
// 5 with a factor of 10 becomes 0.5.
void set_delay_range(const QString& object, Tscrollnumber* input, TLabelLimit* internal)
{
    std::uint32_t lo = 0, hi = 0;
    glob()->get_borderlimits_lw(object, lo, hi);
    // Changes to the input's limits and scale belong between the two set_silent calls; the label
    // needs no such bracket.
    input->set_silent(true);
    input->set_MinValue(lo / factor());
    input->set_MaxValue(hi / factor());
    input->autoscale();
    input->set_silent(false);
    internal->set_MinValue(lo / factor());
    internal->set_MaxValue(hi / factor());
}

}  // namespace

TAutoBremsDlg::TAutoBremsDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TAutoBremsDlg"));

    // The groups must be built before bind_input and add_internal_panel below, which take the
    // pointers that delay_group fills in.
    gb_unlock = delay_group(this, lab_unlock, in_unlock, pan_unlock, lab_ist_unlock);
    in_unlock->setObjectName(QStringLiteral("in_unlock"));
    gb_lock = delay_group(this, lab_lock, in_lock, pan_lock, lab_ist_lock);
    in_lock->setObjectName(QStringLiteral("in_lock"));

    rg_AutoBremse = new TUpdateRadioGroup(this);
    // Two empty entries hold the places for index 0 and 1 until strings() puts in the translated
    // texts.
    rg_AutoBremse->set_Items({QString(), QString()});
    rg_AutoBremse->setVisible(false);
    gb_autobremse = delay_group(this, lab_autobremse, in_autobremse, pan_autobremse, lab_ist_autobremse);
    gb_autobremse->setVisible(false);
    gb_haltemoment = new QGroupBox(this);
    but_haltemoment = new QPushButton(gb_haltemoment);
    gb_haltemoment->setVisible(false);
    connect(but_haltemoment, &QPushButton::clicked, this,
            [] { error_msg(QStringLiteral("Hier fehlt die automatische Bestimmung des Haltemoments!!")); });

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_unlock);
    layout->addWidget(gb_lock);
    layout->addWidget(rg_AutoBremse);
    layout->addWidget(gb_autobremse);
    layout->addWidget(gb_haltemoment);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    // The window confirms no step: OK closes, unless a value was refused or never read.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // add_value gets no index, so the order of this list has to match v_unlock, v_lock and v_auto,
    // by which work is addressed later. read_intern is set for all three because each has a label
    // for the internal value.
    for (const QString& object : {k_unlock, k_lock, k_auto}) {
        TSetupValue v;
        v.object = object;
        v.read_intern = true;
        add_value(v);
    }
    // The automatic-brake delay has no input the user can reach: it is read and shown, never
    // written (neither normalised by a write of the other delays nor restored).
    bind_input(v_unlock, in_unlock);
    bind_input(v_lock, in_lock);
    set_rules({TSetupRule::close, TSetupRule::restoring, TSetupRule::ok, TSetupRule::inputs, TSetupRule::rereads});
    set_help_topic(3);
    // The panel of the automatic-brake delay is not registered, as its whole group is hidden.
    add_internal_panel(pan_unlock);
    add_internal_panel(pan_lock);

    add_caption(this, tx::brake_functions_323);
    add_caption(gb_unlock, tx::run_delay_1413);
    add_caption(lab_unlock, tx::switch_on_delay_1421, cap_colon);
    add_caption(gb_lock, tx::stop_delay_1422);
    add_caption(lab_lock, tx::switch_off_delay_322, cap_colon);
    add_caption(rg_AutoBremse, tx::automatic_brake_operation_188);
    add_caption(gb_autobremse, tx::delay_for_automatic_brake_191);
    add_caption(lab_autobremse, tx::after_position_reached_on_321);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TAutoBremsDlg::strings()
{
    // The items are replaced on a language change, so the selection is set again afterwards,
    // though only in prog_update, where it can be derived from the value in work.
    rg_AutoBremse->set_Items({get_text(tx::inactive_190), get_text(tx::active_189)});
    if (get_state() == prog_update)
        rg_AutoBremse->set_ItemIndex(work[v_auto].intern != 0 ? 1 : 0);
}

void TAutoBremsDlg::reset_window()
{
    // These two controls are bound to no value and serve for display, so they are disabled here
    // and no method of this class enables them again.
    rg_AutoBremse->setEnabled(false);
    in_autobremse->setEnabled(false);
}

// Nothing to do: the ms suffix is fixed in delay_group and factor() is asked at each conversion.
void TAutoBremsDlg::set_units() {}

void TAutoBremsDlg::set_ranges()
{
    set_delay_range(k_unlock, in_unlock, lab_ist_unlock);
    set_delay_range(k_lock, in_lock, lab_ist_lock);
    set_delay_range(k_auto, in_autobremse, lab_ist_autobremse);
}

void TAutoBremsDlg::calc_values(int direction)
{
    // Direction 0 takes the inputs into work, any other direction shows work in the controls. The
    // automatic-brake delay is left out on the way in, so its hidden input cannot alter
    // work[v_auto].
    if (direction == 0) {
        // The product is rounded to a whole drive unit: with a factor of 10, an entry of 25.57 ms
        // gives 255.7 and is stored as 256, which shows as 25.60 ms.
        work[v_unlock].set = round_to_uint(in_unlock->Value() * factor());
        work[v_lock].set = round_to_uint(in_lock->Value() * factor());
        return;
    }
    show_input(v_unlock, [this] { in_unlock->set_Value(work[v_unlock].set / factor()); });
    show_input(v_lock, [this] { in_lock->set_Value(work[v_lock].set / factor()); });
    // Set directly and not through show_input, since this input was not bound in the constructor.
    in_autobremse->set_Value(work[v_auto].set / factor());
    show_intern(v_unlock, lab_ist_unlock, [this] { lab_ist_unlock->set_Value(work[v_unlock].intern / factor()); });
    show_intern(v_lock, lab_ist_lock, [this] { lab_ist_lock->set_Value(work[v_lock].intern / factor()); });
    show_intern(v_auto, lab_ist_autobremse, [this] { lab_ist_autobremse->set_Value(work[v_auto].intern / factor()); });
    // Whether the automatic brake is active is derived from its delay, as no separate switch is
    // read: an internal value of 0 selects the first entry (inactive), any other value the second
    // (active).
    rg_AutoBremse->set_ItemIndex(work[v_auto].intern != 0 ? 1 : 0);
}

bool menu_autobremse()
{
    return open_task_window<TAutoBremsDlg>(QStringLiteral("autobremse"));
}

}  // namespace tvx
