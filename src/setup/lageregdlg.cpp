/*
 * Edits three drive values of the position controller and converts them between raw drive numbers
 * and the user's units. The constructor lays out the fields and registers the values; set_units
 * and set_ranges give the fields their unit, decimals and limits. show_values carries the working
 * record to the fields and take_inputs carries it back, so the two must stay exact inverses. The
 * gain field holds the raw number and scales it for display, while speed and dead range are
 * converted in this code.
 */
#include "setup/lageregdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// The same names register the values and look up their limits in set_ranges, so both refer to one
// drive object.
const QString k_gain = QStringLiteral("posc_ctrl_gain");
const QString k_speed = QStringLiteral("posc_n_lim_pos");
const QString k_dead = QStringLiteral("posc_x_dead_rng_pos");

// Dereferences both pointers without a test: the global object and its unit converter must exist
// before any method that calls this.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

}  // namespace

TLageregDlg::TLageregDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TLageregDlg"));

    gb_lage = new QGroupBox(this);
    gb_lage->setObjectName(QStringLiteral("gb_lage"));
    lab_verstaerkung = new QLabel(gb_lage);
    in_verstaerkung = new TInbox(gb_lage);
    in_verstaerkung->setObjectName(QStringLiteral("in_verstaerkung"));
    lab_ist_verstaerkung = new TLabelLimit;
    lab_ist_verstaerkung->setObjectName(QStringLiteral("lab_ist_verstaerkung"));
    // Red marks a gain outside the limits, black one inside; set_ranges supplies the limits.
    lab_ist_verstaerkung->set_isOutsideColor(QColor(255, 0, 0));
    lab_ist_verstaerkung->set_isInsideColor(QColor(0, 0, 0));
    pan_green_verstaerkung = make_internal_panel(lab_ist_verstaerkung, gb_lage);
    pan_green_verstaerkung->setObjectName(QStringLiteral("pan_green_verstaerkung"));
    auto* grid = new QGridLayout(gb_lage);
    add_value_row(grid, 0, lab_verstaerkung, in_verstaerkung, pan_green_verstaerkung);
    grid->setColumnMinimumWidth(1, 130);

    gb_korrspeed = new QGroupBox(this);
    gb_korrspeed->setObjectName(QStringLiteral("gb_korrspeed"));
    lab_korrspeed = new QLabel(gb_korrspeed);
    in_korrspeed = new Tscrollnumber(gb_korrspeed);
    in_korrspeed->setObjectName(QStringLiteral("in_korrspeed"));
    grid = new QGridLayout(gb_korrspeed);
    add_value_row(grid, 0, lab_korrspeed, in_korrspeed, nullptr);
    grid->setColumnMinimumWidth(1, 130);

    gb_totbereich = new QGroupBox(this);
    gb_totbereich->setObjectName(QStringLiteral("gb_totbereich"));
    lab_totbereich_pos = new QLabel(gb_totbereich);
    in_totbereich_pos = new Tscrollnumber(gb_totbereich);
    in_totbereich_pos->setObjectName(QStringLiteral("in_totbereich_pos"));
    grid = new QGridLayout(gb_totbereich);
    add_value_row(grid, 0, lab_totbereich_pos, in_totbereich_pos, nullptr);
    grid->setColumnMinimumWidth(1, 130);

    gb_schlepp = new QGroupBox(this);
    gb_schlepp->setObjectName(QStringLiteral("gb_schlepp"));
    but_meldung = new QPushButton(gb_schlepp);
    but_meldung->setObjectName(QStringLiteral("but_meldung"));
    auto* row = new QHBoxLayout(gb_schlepp);
    row->addWidget(but_meldung);
    row->addStretch(1);
    connect(but_meldung, &QPushButton::clicked, this, [this] { but_meldungClick(); });

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_lage);
    layout->addWidget(gb_korrspeed);
    layout->addWidget(gb_totbereich);
    layout->addWidget(gb_schlepp);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // Only the gain also asks for the internal value, which show_values displays in the label
    // beside the input.
    TSetupValue gain;
    gain.object = k_gain;
    gain.read_intern = true;
    add_value(gain);
    // The order gives the speed index 1 and the dead range index 2, matching v_speed and v_dead.
    // Both are signed, unlike the gain.
    for (const QString& object : {k_speed, k_dead}) {
        TSetupValue v;
        v.object = object;
        v.is_signed = true;
        add_value(v);
    }
    bind_input(v_gain, in_verstaerkung);
    bind_input(v_speed, in_korrspeed);
    bind_input(v_dead, in_totbereich_pos);
    set_restore_order({v_gain, v_dead, v_speed});
    set_commissioning_bits(0x1000);
    set_help_topic(35);
    add_internal_panel(pan_green_verstaerkung);

    add_caption(this, tx::position_controller_256);
    add_caption(gb_lage, tx::position_controller_378);
    add_caption(lab_verstaerkung, tx::gain_201);
    add_caption(lab_korrspeed, tx::max_correction_speed_382);
    add_caption(gb_totbereich, tx::dead_range_1083);
    add_caption(lab_totbereich_pos, tx::dead_range_1083, cap_colon);
    add_caption(gb_schlepp, tx::following_error_291);
    add_caption(but_meldung, tx::message_545);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TLageregDlg::but_meldungClick() { open_task(QStringLiteral("meldung"), 5); }

void TLageregDlg::strings()
{
    // The units follow the user's settings; before the first read the fields show nothing.
    if (get_state() == prog_update)
        set_units();
}

// Depends on the user's unit settings, so strings() calls it again once the window is running.
void TLageregDlg::set_units()
{
    TPhys_Units_Neu& u = units();
    // The field keeps the drive's integer and uses this factor for display only. That is why
    // show_values and take_inputs pass the gain through without converting it.
    in_verstaerkung->set_prop_factor(u.get_factor(u_ampl));
    in_verstaerkung->set_Decimals(2);
    lab_ist_verstaerkung->set_FormatString(QStringLiteral("%6.2f"));
    in_korrspeed->set_Fraktal(u.get_unit_decimals(quantity_n));
    in_korrspeed->set_PostString(QLatin1Char(' ') + u.get_unit_string(quantity_n));
    // Two places more than the position unit normally has: a unit with no decimals shows the dead
    // range with two.
    in_totbereich_pos->set_Fraktal(u.get_unit_decimals(quantity_x) + 2);
    in_totbereich_pos->set_PostString(QLatin1Char(' ') + u.get_unit_string(quantity_x));
}

// Takes the limits from the global object in drive numbers. The gain field gets them raw, because
// it scales by itself; for the other two they are converted to the user's unit first.
void TLageregDlg::set_ranges()
{
    TGlob* g = glob();
    TPhys_Units_Neu& u = units();
    std::uint32_t lo = 0, hi = 0;
    g->get_borderlimits_lw(k_gain, lo, hi);
    in_verstaerkung->set_int_limits(lo, hi);
    in_verstaerkung->autoscale_fine(640, 10);
    // Read back from the field after its limits are set, so the label judges the internal gain by
    // the same range as the input.
    lab_ist_verstaerkung->set_MinValue(static_cast<double>(in_verstaerkung->get_min()));
    lab_ist_verstaerkung->set_MaxValue(static_cast<double>(in_verstaerkung->get_max()));

    // The correction speed is signed: its limits are signed drive values (as unsigned words a
    // negative lower limit would lie above the upper one).
    std::int32_t slo = 0, shi = 0;
    g->get_borderlimits_int(k_speed, slo, shi);
    const double fn = u.get_factor(u_speed);
    const int dn = u.get_unit_decimals(quantity_n);
    // Between the two calls below the range is half new and half old, so the field is kept silent
    // until both limits are in place; autoscale follows after that.
    in_korrspeed->set_silent(true);
    // The lower limit is rounded up and the upper one down, so the rounded range stays inside the
    // drive's. With one decimal, 12.34 as lower limit becomes 12.4 and 56.78 as upper limit 56.7;
    // rounding to nearest would offer 12.3, which lies below the drive's limit.
    in_korrspeed->set_MinValue(round_decimals_up(slo / fn, dn));
    in_korrspeed->set_MaxValue(round_decimals_down(shi / fn, dn));
    in_korrspeed->set_silent(false);
    in_korrspeed->autoscale();

    std::int32_t plo = 0, phi = 0;
    g->get_borderlimits_int(k_dead, plo, phi);
    in_totbereich_pos->set_silent(true);
    in_totbereich_pos->set_MinValue(round_decimals_up(u.calc_to_display(quantity_x, plo), 2));
    in_totbereich_pos->set_MaxValue(round_decimals_down(u.calc_to_display(quantity_x, phi), 2));
    in_totbereich_pos->set_silent(false);
    in_totbereich_pos->autoscale();
}

// Each value goes through show_input or show_intern together with the code that displays it, so
// the base class decides when that code runs.
void TLageregDlg::show_values()
{
    TPhys_Units_Neu& u = units();
    show_input(v_gain, [this] { in_verstaerkung->set_i64_value(work[v_gain].set); });
    show_input(v_speed, [this, &u] {
        // The record holds unsigned words. Without the cast to signed first, a speed of -100,
        // stored as 4294967196, would be shown as a huge positive number.
        in_korrspeed->set_Value(static_cast<std::int32_t>(work[v_speed].set) / u.get_factor(u_speed));
    });
    show_input(v_dead, [this, &u] {
        in_totbereich_pos->set_Value(u.calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_dead].set)));
    });
    // The label gets no scaling factor, unlike the input field, so the internal gain is divided
    // here.
    show_intern(v_gain, lab_ist_verstaerkung,
                [this, &u] { lab_ist_verstaerkung->set_Value(work[v_gain].intern / u.get_factor(u_ampl)); });
}

// Reverses show_values. Speed and dead range are turned back into drive units, and the gain is
// taken as the integer the field already holds.
void TLageregDlg::take_inputs()
{
    TPhys_Units_Neu& u = units();
    work[v_gain].set = static_cast<std::uint32_t>(in_verstaerkung->i64_value());
    // Rounded before the conversion to an integer: a product of 299.9999 would otherwise be cut to
    // 299 instead of giving 300. A negative result is stored as its 32-bit pattern, which
    // show_values casts back.
    work[v_speed].set = static_cast<std::uint32_t>(round_to_int(in_korrspeed->Value() * u.get_factor(u_speed)));
    work[v_dead].set = static_cast<std::uint32_t>(u.calc_to_basicunit(quantity_x, in_totbereich_pos->Value()));
}

bool menu_lagereg(int mode)
{
    (void)mode;
    return open_task_window<TLageregDlg>(QStringLiteral("lagereg"));
}

}  // namespace tvx
