/*
 * Edits the decelerations, the stop delay and the speed limit, shows the positioning range, and
 * confirms the set on OK. Values come from the drive into the working record, show_values converts
 * them for the inputs, and take_inputs converts entries back to raw units. Each write is
 * remembered by on_write and compared in reread_finished with what the drive then holds. OK goes
 * on to the confirming steps only if no difference is pending. The torque limits and the
 * positioning range are changed in windows of their own, opened by buttons.
 */
#include "io/securitydlg.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/sprachserver.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx {

namespace {

// Device feature that brings the digital stop input; without it the stop deceleration is neither
// editable, nor taken from its input, nor restored.
constexpr int k_feature_stop_input = 10;
constexpr std::uint32_t k_commiss_bit = 0x2000;

// Indexed by the v_ values, so the order here must be that of their enumeration; a swap would
// write an input's value to another drive object.
const char* const k_objects[] = {"ssel_enab_off_ramp_dec", "ssel_lim_sw_ramp_dec", "spdc_n_ref_lim_pos",
                                 "ipo_sw_lim_neg",         "ipo_sw_lim_pos",       "pos_din_halt_acc",
                                 "spdc_ramp_brake_max_time_par"};

QString object(int value) { return QString::fromLatin1(k_objects[value]); }

// Needs the program object and its units to exist; there is no test for null here.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

// A value the drive kept other than the one entered.
const OwnText k_value_not_taken{
    "Der Regler hat nicht alle eingegebenen Werte übernommen:\n%1\nEr zeigt jetzt die Werte, die er hält. "
    "Die Sicherheitsparameter sind noch nicht bestätigt.",
    "The drive did not take every value entered:\n%1\nThe window now shows the values the drive holds. "
    "The safety parameters are not confirmed yet.",
    "Le variateur n'a pas repris toutes les valeurs saisies :\n%1\nLa fenêtre montre maintenant les valeurs "
    "qu'il garde. Les paramètres de sécurité ne sont pas encore confirmés."};

}  // namespace

// Builds the widgets, then describes the window to the setup engine: the values, the input bound
// to each, the write order and the rules for OK and closing. The two ends of the positioning range
// are read like the others but have no bound input and no place in the write order, since this
// window only displays them.
TForm_Security::TForm_Security(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Security"));

    gb_decel = new QGroupBox(this);
    auto* grid = new QGridLayout(gb_decel);
    auto add_row = [&](int row, QLabel*& label, TInbox*& input, const char* name) {
        label = new QLabel(gb_decel);
        input = new TInbox(gb_decel);
        input->setObjectName(QLatin1String(name));
        input->setMinimumWidth(170);
        grid->addWidget(label, row, 0);
        grid->addWidget(input, row, 1);
    };
    add_row(0, lab_quickstop, in_quickstop, "in_quickstop");
    add_row(1, lab_endsch, in_endsch, "in_endsch");
    add_row(2, lab_stop, in_stop, "in_stop");
    add_row(3, lab_switchoff, in_switchoff, "in_switchoff");
    grid->setColumnStretch(1, 1);

    gb_momgrenz = new QGroupBox(this);
    but_momgrenz = new QPushButton(gb_momgrenz);
    but_momgrenz->setObjectName(QStringLiteral("but_momgrenz"));
    auto* mom = new QHBoxLayout(gb_momgrenz);
    mom->addWidget(but_momgrenz);
    mom->addStretch(1);

    gb_limspeed = new QGroupBox(this);
    lab_limspeed = new QLabel(gb_limspeed);
    in_limspeed_pos = new Tscrollnumber(gb_limspeed);
    in_limspeed_pos->setObjectName(QStringLiteral("in_limspeed_pos"));
    auto* speed = new QHBoxLayout(gb_limspeed);
    speed->addWidget(lab_limspeed);
    speed->addWidget(in_limspeed_pos, 1);

    gb_limpos = new QGroupBox(this);
    lab_limpos = new QLabel(gb_limpos);
    lab_limpos->setObjectName(QStringLiteral("lab_limpos"));
    but_limpos = new QPushButton(gb_limpos);
    but_limpos->setObjectName(QStringLiteral("but_limpos"));
    auto* range = new QHBoxLayout(gb_limpos);
    range->addWidget(lab_limpos, 1);
    range->addWidget(but_limpos);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_decel);
    layout->addWidget(gb_momgrenz);
    layout->addWidget(gb_limspeed);
    layout->addWidget(gb_limpos);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(but_momgrenz, &QPushButton::clicked, this, [] { open_task(QStringLiteral("modat"), 0); });
    connect(but_limpos, &QPushButton::clicked, this, [] { open_task(QStringLiteral("pos_control")); });

    for (int i = 0; i < v_count; ++i) {
        TSetupValue v;
        v.object = object(i);
        // The stop delay is the one unsigned value; set_ranges and show_values treat it as
        // unsigned too, and the three places must agree.
        v.is_signed = i != v_switchoff;
        add_value(v);
    }
    bind_input(v_quickstop, in_quickstop);
    bind_input(v_endsch, in_endsch);
    bind_input(v_limspeed, in_limspeed_pos);
    bind_input(v_stop, in_stop);
    bind_input(v_switchoff, in_switchoff);
    set_dispatch_order({v_quickstop, v_switchoff, v_endsch, v_stop, v_limspeed});
    // OK confirms only what the drive has: the values changed are written and read back first.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});
    set_commissioning_bits(k_commiss_bit);

    add_caption(this, tx::safety_parameters_648, cap_no_amp);
    add_caption(gb_decel, tx::decelerations_211);
    add_caption(lab_quickstop, tx::quick_stop_523);
    add_caption(lab_switchoff, tx::max_stop_delay_1400);
    add_caption(lab_endsch, tx::limit_switch_665);
    add_caption(lab_stop, tx::din1_stop_input_active_668);
    add_caption(gb_momgrenz, tx::torque_limitation_159, cap_no_amp);
    add_caption(but_momgrenz, tx::settings_18);
    add_caption(gb_limspeed, tx::speed_limitation_1740);
    add_caption(lab_limspeed, tx::speed_limit_1757);
    add_caption(gb_limpos, tx::absolute_positioning_range_1350, cap_no_amp);
    add_caption(but_limpos, tx::settings_18);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

bool TForm_Security::stop_input()
{
    TGlob* g = glob();
    return g && g->has_feature(k_feature_stop_input);
}

// Null for the speed limit, which sits in a Tscrollnumber, and for the ends of the range. The
// callers use the result unchecked, so they pass only the four values listed here.
TInbox* TForm_Security::inbox(int value) const
{
    switch (value) {
    case v_quickstop: return in_quickstop;
    case v_endsch: return in_endsch;
    case v_stop: return in_stop;
    case v_switchoff: return in_switchoff;
    default: return nullptr;
    }
}

void TForm_Security::strings()
{
    TGlob* g = glob();
    // Index 1 is the fallback while no language server exists.
    const int language = g && g->sprachserver ? g->sprachserver->language_index() : 1;
    const std::pair<TInbox*, int> names[] = {{in_quickstop, tx::quick_stop_523},
                                             {in_switchoff, tx::max_stop_delay_1400},
                                             {in_endsch, tx::limit_switch_665},
                                             {in_stop, tx::din1_stop_input_active_668}};
    // The inputs carry the text of their row label as description, without the colon.
    for (const auto& [input, text] : names) {
        input->set_Description(remove_char(QLatin1Char(':'), get_text(text)));
        input->set_language(language);
    }
    if (get_state() == prog_update) {
        // The units come first, so that show_values writes into inputs that already have the right
        // decimals and factor.
        set_units();
        show_values();
    }
}

void TForm_Security::reset_window()
{
    // The groups stay locked until first_read_done, so nothing can be entered before the drive's
    // values are there.
    gb_decel->setEnabled(false);
    gb_momgrenz->setEnabled(false);
    gb_limspeed->setEnabled(false);
    gb_limpos->setEnabled(false);
    lab_limpos->clear();
    // Differences noted before a reset must not hold up a later OK.
    std::fill(std::begin(m_differs), std::end(m_differs), false);
    // Without the digital stop input its deceleration is never written back either.
    if (stop_input())
        set_restore_order({v_quickstop, v_endsch, v_limspeed, v_stop, v_switchoff});
    else
        set_restore_order({v_quickstop, v_endsch, v_limspeed, v_switchoff});
}

// Sets decimals, unit text and scale of the inputs. The TInbox fields hold raw integers and get a
// factor for their display; the speed field gets none, because take_inputs and show_values convert
// its value themselves.
void TForm_Security::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString accel_unit = QStringLiteral(" ") + u.get_unit_string(quantity_a);
    const int accel_decimals = u.get_unit_decimals(quantity_a);
    for (TInbox* in : {in_quickstop, in_endsch, in_stop}) {
        in->set_Decimals(accel_decimals);
        in->set_PostString(accel_unit);
        in->set_prop_factor(u.get_factor(u_accel));
    }
    in_switchoff->set_Decimals(1);
    in_switchoff->set_PostString(QStringLiteral(" ms"));
    in_switchoff->set_prop_factor(u.get_factor(u_time));
    in_limspeed_pos->set_Fraktal(u.get_unit_decimals(quantity_n));
    in_limspeed_pos->set_PostString(QStringLiteral(" ") + u.get_unit_string(quantity_n));
}

// Takes the permitted range of each input from the limits of its drive object, narrowed by the
// program's own input limits where these are set. It ends with set_units, so the formats are
// renewed together with the ranges.
void TForm_Security::set_ranges()
{
    TGlob& g = *glob();
    TPhys_Units_Neu& u = units();
    // The decelerations up to the program's acceleration input limit (none loaded: 0).
    const std::int64_t input_max_a = u.get_input_max_a_raw();
    for (int value : {v_quickstop, v_endsch, v_stop}) {
        std::int32_t lo = 0, hi = 0;
        g.get_borderlimits_int(object(value), lo, hi);
        std::int64_t upper = hi;
        // A limit of 0 means none and leaves the drive's upper bound. With a bound of 5000000 and
        // an input limit of 2000000 the field accepts up to 2000000.
        if (input_max_a > 0 && input_max_a < upper)
            upper = input_max_a;
        TInbox* in = inbox(value);
        in->set_int_limits(lo, upper);
        in->set_int_changes(128000, 1280000);
    }
    std::uint32_t tlo = 0, thi = 0;
    // The stop delay is unsigned, so its limits are fetched as unsigned words rather than as int.
    g.get_borderlimits_lw(object(v_switchoff), tlo, thi);
    in_switchoff->set_int_limits(tlo, thi);
    in_switchoff->set_changes_protected(1.0, 10.0);

    std::int32_t slo = 0, shi = 0;
    g.get_borderlimits_int(object(v_limspeed), slo, shi);
    const double f = u.get_factor(u_speed);
    const int decimals = u.get_unit_decimals(quantity_n);
    // The field is silent while its ends and scale change, so that setting the range does not pass
    // for an entry by the user.
    in_limspeed_pos->set_silent(true);
    double upper = shi / f;
    // The program's speed limit lowers the upper end only; the lower end always follows the drive
    // object.
    if (const double input_max = u.get_input_max_n(); input_max > 0)
        upper = std::min(upper, input_max);
    // Both ends are rounded inwards, so that a value shown at the end of the scale still lies
    // within the drive's limits. Without decimals an upper end of 3000.7 becomes 3000 and a lower
    // end of 0.2 becomes 1.
    in_limspeed_pos->set_MaxValue(round_decimals_down(upper, decimals));
    in_limspeed_pos->set_MinValue(round_decimals_up(slo / f, decimals));
    in_limspeed_pos->autoscale();
    in_limspeed_pos->set_silent(false);
    set_units();
}

void TForm_Security::first_read_done()
{
    gb_decel->setEnabled(true);
    gb_momgrenz->setEnabled(true);
    gb_limspeed->setEnabled(true);
    gb_limpos->setEnabled(true);
    // Enabling the group is not enough for this field: it stays locked on a device without the
    // stop input.
    in_stop->setEnabled(stop_input());
    std::fill(std::begin(m_differs), std::end(m_differs), false);
}

// Copies the inputs into the working record in raw units. Without the stop input, work[v_stop]
// keeps what was read, so the locked field cannot alter it.
void TForm_Security::take_inputs()
{
    for (int value : {v_quickstop, v_endsch, v_switchoff})
        work[static_cast<std::size_t>(value)].set = static_cast<std::uint32_t>(inbox(value)->i64_value());
    if (stop_input())
        work[v_stop].set = static_cast<std::uint32_t>(in_stop->i64_value());
    // Rounded, not cut off: a product of 1499.9999 from the floating-point conversion has to give
    // 1500, or a value merely shown could come back one lower.
    work[v_limspeed].set =
        static_cast<std::uint32_t>(round_to_int(in_limspeed_pos->Value() * units().get_factor(u_speed)));
}

void TForm_Security::show_values()
{
    for (int value : {v_quickstop, v_endsch, v_switchoff}) {
        show_input(value, [this, value] {
            const std::uint32_t raw = work[static_cast<std::size_t>(value)].set;
            // The record keeps each value as an unsigned word, so the sign has to be restored:
            // 0xFFFFFFFF is -1 for a deceleration but 4294967295 for the stop delay.
            inbox(value)->set_i64_value(value == v_switchoff ? static_cast<std::int64_t>(raw)
                                                              : static_cast<std::int32_t>(raw));
        });
    }
    if (stop_input())
        show_input(v_stop, [this] { in_stop->set_i64_value(static_cast<std::int32_t>(work[v_stop].set)); });
    show_input(v_limspeed, [this] {
        // The inverse of the conversion in take_inputs; both must use the same factor. The cast to
        // a signed type comes before the division, as otherwise a negative limit would appear as a
        // huge speed.
        in_limspeed_pos->set_Value(static_cast<std::int32_t>(work[v_limspeed].set) / units().get_factor(u_speed));
    });
    const QString unit = units().get_unit_string(quantity_x);
    // Both ends are signed positions in the drive's units, converted to the display unit for this
    // text.
    lab_limpos->setText(Format(QStringLiteral("%6.3f %s ... %6.3f %s"),
                               units().calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_lim_neg].set)),
                               unit,
                               units().calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_lim_pos].set)),
                               unit));
}

// Keeps a copy of the value sent, because the reread replaces the entry in the working record and
// reread_finished needs both.
void TForm_Security::on_write(int value)
{
    m_sent[value] = work[static_cast<std::size_t>(value)].set;
}

void TForm_Security::reread_finished(int value)
{
    // The drive refused the value or limited it: the window shows what it holds, and OK must
    // not confirm the entry.
    m_differs[value] = work[static_cast<std::size_t>(value)].set != m_sent[value];
    // The speed limit has an effect outside this window: once it has been reread, the program's
    // reference position state is reset, whether or not the value was taken.
    if (value == v_limspeed)
        if (TGlob* g = glob())
            g->reset_position_refpos();
}

// Returns true when every written value came back as sent. Otherwise it lists the labels of the
// rows that differ in one message and returns false, which keeps OK from confirming. The range
// ends are not checked, as they are not written here.
bool TForm_Security::confirm_written_values()
{
    const std::pair<int, QLabel*> rows[] = {{v_quickstop, lab_quickstop},
                                            {v_endsch, lab_endsch},
                                            {v_stop, lab_stop},
                                            {v_switchoff, lab_switchoff},
                                            {v_limspeed, lab_limspeed}};
    QStringList names;
    for (const auto& [value, label] : rows)
        if (m_differs[value])
            names << remove_char(QLatin1Char(':'), label->text()).trimmed();
    if (names.isEmpty())
        return true;
    // Told once: the values now shown are the drive's, and the next OK confirms them.
    std::fill(std::begin(m_differs), std::end(m_differs), false);
    error_msg(own_text(k_value_not_taken).arg(names.join(QLatin1Char('\n'))));
    return false;
}

void TForm_Security::add_ok_steps(TDriveSequence& seq)
{
    // The check stands before the base class's steps, as these do the confirming. It is passed as
    // a function because the comparison is known only when the sequence gets there, after the
    // writes and rereads, not when the steps are put together.
    seq.decide([this] { return confirm_written_values(); });
    TSetupForm::add_ok_steps(seq);
}

// The reduced form leaves out the two groups that lead to other windows; the decelerations and the
// speed limit remain.
void TForm_Security::set_reduced(bool on)
{
    gb_momgrenz->setVisible(!on);
    gb_limpos->setVisible(!on);
}

// A flag other than 0 asks for the reduced form, 0 for the full one.
bool menu_securitydlg(int flag)
{
    return open_task_window<TForm_Security>(QStringLiteral("Securitydlg"),
                                            [flag](TForm_Security& w) { w.set_reduced(flag != 0); });
}

}  // namespace tvx
