/*
 * Builds a three-page window for six drive thresholds and converts them between raw 32-bit drive
 * words and the units shown in the fields. The constructor creates the widgets and registers one
 * record per drive object; after that, show_values turns the records in work into field contents
 * and take_inputs turns the fields back into records. Both address the records by the v_ index,
 * which also selects the object name, so the enum, the name table and the registration loop have
 * to keep one order. set_units has to come before set_ranges, because the limits are rounded to
 * the decimals that set_units gives the fields.
 */
#include "setup/meldungdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

// Position in this table is the v_ index: entry 3, posc_x_target_time, belongs to v_x_target_time.
// Moving an entry without its enumerator would tie a field to the wrong drive object.
const char* const k_objects[] = {"spdc_n_target_speed", "spdc_n_target_win_speed", "posc_x_target_win_pos",
                                 "posc_x_target_time",  "posc_x_diff_lim_pos",     "posc_x_diff_time"};

// Looked up on each call and dereferenced directly, so the global unit object has to exist before
// the first conversion here.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

// The value indexes the table directly and must be a v_ index from 0 to 5.
QString object(int value) { return QString::fromLatin1(k_objects[value]); }

// Records keep signed values as unsigned words, and this gets the sign back: 0xFFFFFFFF becomes
// -1. Dividing the raw word instead would show a small negative speed as a huge positive one.
std::int32_t as_int(std::uint32_t raw) { return static_cast<std::int32_t>(raw); }

// A speed entry as drive value, held in the signed 32-bit range.
std::uint32_t drive_speed(double value)
{
    // Rounds to the nearest whole drive unit; in the default rounding mode ties go to the even
    // number, so 2.5 gives 2 and 3.5 gives 4.
    const double raw = std::nearbyint(value * units().get_factor(u_speed));
    // The clamp works on doubles, before the cast, because converting a double outside the int32
    // range is undefined. Both int32 limits are exact as doubles, so the clamp itself adds no
    // error.
    const double lo = std::numeric_limits<std::int32_t>::min();
    const double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(raw, lo, hi)));
}

// A speed range from the object's limits, inside the program's velocity input limit.
void set_speed_range(Tscrollnumber* field, int value)
{
    std::int32_t lo = 0, hi = 0;
    glob()->get_borderlimits_int(object(value), lo, hi);
    const double f = units().get_factor(u_speed);
    // The drive's limits arrive in raw units, and dividing by the speed factor brings them to the
    // unit of the input limit they are compared with below.
    double upper = hi / f;
    double lower = lo / f;
    // No input limit loaded (0) leaves the drive's limits alone.
    if (const double input_max = units().get_input_max_n(); input_max > 0) {
        // The input limit can narrow the range but not widen it. With drive limits of 0 to 6000
        // and an input limit of 4000 the result is 0 to 4000; with drive limits of -3000 to 3000
        // it stays as it is.
        upper = std::min(upper, input_max);
        lower = std::max(lower, -input_max);
    }
    field->set_silent(true);
    // Rounds inward, the lower limit up and the upper one down, so that a limit cut to the field's
    // decimals does not fall outside what the drive accepts.
    field->set_MinValue(round_decimals_up(lower, field->Fraktal()));
    field->set_MaxValue(round_decimals_down(upper, field->Fraktal()));
    field->set_silent(false);
    field->autoscale();
}

void set_time_range(Tscrollnumber* field, int value)
{
    std::uint32_t lo = 0, hi = 0;
    glob()->get_borderlimits_lw(object(value), lo, hi);
    const double f = units().get_factor(u_time);
    field->set_silent(true);
    field->set_MinValue(round_decimals_up(lo / f, field->Fraktal()));
    field->set_MaxValue(round_decimals_down(hi / f, field->Fraktal()));
    field->set_silent(false);
    field->autoscale();
}

// A delay as shown: toward zero, one decimal finer than the field shows, so that a drive
// value just above a shown value does not round up.
double shown_time(std::uint32_t raw, const Tscrollnumber* field)
{
    // With one decimal showing, 12.3456 ms becomes 12.34 ms.
    return round_decimals_down(raw / units().get_factor(u_time), field->Fraktal_act() + 1);
}

// The label is created without a parent; both callers pass it straight on to make_internal_panel
// together with the group box. The format's single decimal matches the delay fields.
TLabelLimit* make_time_label(const char* name)
{
    auto* l = new TLabelLimit;
    l->setObjectName(QLatin1String(name));
    l->set_FormatString(QStringLiteral("%6.1f ms"));
    return l;
}

}  // namespace

// Creates the pages first, then the buttons, the value records and the captions. The records are
// added in index order before bind_input and set_restore_order refer to them by index, so a new
// value needs its enumerator, table entry, loop bound and binding together.
TForm_Meldung::TForm_Meldung(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Meldung"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false);  // the tabs wrap rather than scroll

    // Speed message
    tab_drehzahl = new QWidget;
    tab_drehzahl->setObjectName(QStringLiteral("tab_drehzahl"));
    gb_dreh_ziel = new QGroupBox(tab_drehzahl);
    lab_dreh_ziel = new QLabel(gb_dreh_ziel);
    in_dreh_ziel = named<Tscrollnumber>(gb_dreh_ziel, "in_dreh_ziel");
    lab_dreh_ziel_tol = new QLabel(gb_dreh_ziel);
    in_dreh_ziel_tol = named<Tscrollnumber>(gb_dreh_ziel, "in_dreh_ziel_tol");
    auto* grid = new QGridLayout(gb_dreh_ziel);
    add_value_row(grid, 0, lab_dreh_ziel, in_dreh_ziel, nullptr);
    add_value_row(grid, 1, lab_dreh_ziel_tol, in_dreh_ziel_tol, nullptr);
    grid->setColumnMinimumWidth(1, 150);
    auto* page = new QVBoxLayout(tab_drehzahl);
    page->addWidget(gb_dreh_ziel);
    page->addStretch(1);

    // Target reached
    tab_zielpos = new QWidget;
    tab_zielpos->setObjectName(QStringLiteral("tab_zielpos"));
    gb_zielpos = new QGroupBox(tab_zielpos);
    gb_zielpos->setObjectName(QStringLiteral("gb_zielpos"));
    lab_ziel_poswinkel = new QLabel(gb_zielpos);
    in_ziel_poswinkel = named<Tscrollnumber>(gb_zielpos, "in_ziel_poswinkel");
    lab_ziel_time = new QLabel(gb_zielpos);
    in_ziel_time = named<Tscrollnumber>(gb_zielpos, "in_ziel_time");
    ist_ziel_time = make_time_label("ist_ziel_time");
    pan_green_zielpos = make_internal_panel(ist_ziel_time, gb_zielpos);
    pan_green_zielpos->setObjectName(QStringLiteral("pan_green_zielpos"));
    grid = new QGridLayout(gb_zielpos);
    add_value_row(grid, 0, lab_ziel_poswinkel, in_ziel_poswinkel, nullptr);
    add_value_row(grid, 1, lab_ziel_time, in_ziel_time, pan_green_zielpos);
    grid->setColumnMinimumWidth(1, 150);
    lab_ziel_meldung1 = new QLabel(tab_zielpos);
    lab_ziel_meldung1->setWordWrap(true);
    page = new QVBoxLayout(tab_zielpos);
    page->addWidget(gb_zielpos);
    page->addWidget(lab_ziel_meldung1);
    page->addStretch(1);

    // Following error
    tab_schlepp = new QWidget;
    tab_schlepp->setObjectName(QStringLiteral("tab_schlepp"));
    gb_schlepp = new QGroupBox(tab_schlepp);
    gb_schlepp->setObjectName(QStringLiteral("gb_schlepp"));
    lab_schlepp_pos = new QLabel(gb_schlepp);
    // Unlike the other five inputs this one is a TInbox, since it edits the whole-number drive
    // value and not a converted one.
    in_schlepp_pos = new TInbox(gb_schlepp);
    in_schlepp_pos->setObjectName(QStringLiteral("in_schlepp_pos"));
    lab_schlepp_time = new QLabel(gb_schlepp);
    in_schlepp_time = named<Tscrollnumber>(gb_schlepp, "in_schlepp_time");
    ist_schlepp_time = make_time_label("ist_schlepp_time");
    pan_green_schlepp = make_internal_panel(ist_schlepp_time, gb_schlepp);
    pan_green_schlepp->setObjectName(QStringLiteral("pan_green_schlepp"));
    grid = new QGridLayout(gb_schlepp);
    add_value_row(grid, 0, lab_schlepp_pos, in_schlepp_pos, nullptr);
    add_value_row(grid, 1, lab_schlepp_time, in_schlepp_time, pan_green_schlepp);
    grid->setColumnMinimumWidth(1, 150);
    page = new QVBoxLayout(tab_schlepp);
    page->addWidget(gb_schlepp);
    page->addStretch(1);

    // The tabs start without titles; their texts are registered further down as captions of the
    // page widgets.
    PageControl->addTab(tab_drehzahl, QString());
    PageControl->addTab(tab_zielpos, QString());
    PageControl->addTab(tab_schlepp, QString());

    okbtn = new QPushButton(this);
    Cancelbtn = new QPushButton(this);
    helpbtn = new QPushButton(this);
    helpbtn->setVisible(false);  // the window has no help topic
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(make_button_row(okbtn, Cancelbtn, helpbtn));
    connect(okbtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(Cancelbtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    for (int i = 0; i < 6; ++i) {
        TSetupValue v;
        v.object = object(i);
        // Index 3 gives an unsigned record with an internal read-back, index 0 a signed one
        // without. The two delays are also the values that have a panel for the internal value.
        const bool delay = i == v_x_target_time || i == v_x_diff_time;
        v.is_signed = !delay;
        v.read_intern = delay;  // a delay's read-back reads its internal value only
        add_value(v);
    }
    bind_input(v_n_target, in_dreh_ziel);
    bind_input(v_n_win, in_dreh_ziel_tol);
    bind_input(v_x_target_win, in_ziel_poswinkel);
    bind_input(v_x_target_time, in_ziel_time);
    bind_input(v_x_diff, in_schlepp_pos);
    bind_input(v_x_diff_time, in_schlepp_time);
    // Differs from the record order: the position thresholds and their delays come first, the two
    // speed values last. Each index appears exactly once.
    set_restore_order({v_x_target_win, v_x_target_time, v_x_diff, v_x_diff_time, v_n_target, v_n_win});
    add_internal_panel(pan_green_zielpos);
    add_internal_panel(pan_green_schlepp);

    add_caption(this, tx::messages_399, cap_no_amp);
    add_caption(tab_drehzahl, tx::motor_speed_message_1784);
    add_caption(tab_zielpos, tx::destination_1785);
    add_caption(tab_schlepp, tx::following_error_291);
    add_caption(gb_dreh_ziel, tx::motor_speed_message_1784);
    add_caption(lab_dreh_ziel, tx::declared_speed_1789, cap_colon);
    add_caption(lab_dreh_ziel_tol, tx::message_window_215, cap_colon);
    add_caption(gb_zielpos, tx::tolerance_window_for_target_416);
    add_caption(lab_ziel_poswinkel, tx::angle_distance_1818);
    add_caption(lab_ziel_time, tx::message_delay_120, cap_colon);
    add_caption(lab_ziel_meldung1, tx::remaining_distance_declared_with_1792);
    add_caption(gb_schlepp, tx::following_error_ranges_1797);
    add_caption(lab_schlepp_pos, tx::following_error_291, cap_colon);
    add_caption(lab_schlepp_time, tx::message_delay_120, cap_colon);
    add_caption(helpbtn, tx::help_149);
    add_caption(Cancelbtn, tx::cancel_1166);
    add_caption(okbtn, tx::ok_1169);
}

// Selects by widget and not by tab number, so reordering the tabs leaves the callers' page numbers
// valid.
void TForm_Meldung::select_page(int page)
{
    PageControl->setCurrentWidget(page == 1 ? tab_drehzahl : page == 2 ? tab_zielpos : tab_schlepp);
}

// The unit suffixes are texts as well, so they are set again here, but only in the prog_update
// state.
void TForm_Meldung::strings()
{
    if (get_state() == prog_update)
        set_units();
}

// Sets decimals, suffixes and the position factor. Limits and values depend on these, so after a
// change of unit both have to be set again for the fields to agree with the new scale.
void TForm_Meldung::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString speed = QLatin1Char(' ') + u.get_unit_string(quantity_n);
    const QString position = QLatin1Char(' ') + u.get_unit_string(quantity_x);
    for (Tscrollnumber* s : {in_dreh_ziel, in_dreh_ziel_tol}) {
        s->set_Fraktal(u.get_unit_decimals(quantity_n));
        s->set_PostString(speed);
    }
    in_ziel_poswinkel->set_Fraktal(u.get_unit_decimals(quantity_x));
    in_ziel_poswinkel->set_PostString(position);
    for (Tscrollnumber* s : {in_ziel_time, in_schlepp_time}) {
        // Delays keep one decimal whatever units are chosen, as the labels of the internal values
        // do.
        s->set_Fraktal(1);
        s->set_PostString(QStringLiteral(" ms"));
    }
    // The following-error limit edits the drive value itself, shown in the position unit.
    in_schlepp_pos->set_prop_factor(u.get_factor(u_pos32));
    in_schlepp_pos->set_Decimals(u.get_unit_decimals(quantity_x));
    in_schlepp_pos->set_PostString(position);
}

// Fetches the limits of each drive object and converts them to what the field holds: display units
// for the scroll fields, raw drive units for the following-error limit.
void TForm_Meldung::set_ranges()
{
    TPhys_Units_Neu& u = units();
    std::int32_t lo = 0, hi = 0;
    glob()->get_borderlimits_int(object(v_x_target_win), lo, hi);
    const int dx = in_ziel_poswinkel->Fraktal();
    in_ziel_poswinkel->set_silent(true);
    in_ziel_poswinkel->set_MinValue(round_decimals_up(u.calc_to_display(quantity_x, lo), dx));
    in_ziel_poswinkel->set_MaxValue(round_decimals_down(u.calc_to_display(quantity_x, hi), dx));
    in_ziel_poswinkel->set_silent(false);
    in_ziel_poswinkel->autoscale();

    set_time_range(in_ziel_time, v_x_target_time);
    set_time_range(in_schlepp_time, v_x_diff_time);
    // The labels copy the finished limits of their input fields, so this has to follow
    // set_time_range; earlier it would pick up the previous range.
    ist_ziel_time->set_MinValue(in_ziel_time->MinValue());
    ist_ziel_time->set_MaxValue(in_ziel_time->MaxValue());
    ist_schlepp_time->set_MinValue(in_schlepp_time->MinValue());
    ist_schlepp_time->set_MaxValue(in_schlepp_time->MaxValue());
    set_speed_range(in_dreh_ziel, v_n_target);
    set_speed_range(in_dreh_ziel_tol, v_n_win);

    glob()->get_borderlimits_int(object(v_x_diff), lo, hi);
    // The limits go in unconverted and unrounded because this field works in drive units.
    in_schlepp_pos->set_int_limits(lo, hi);
    in_schlepp_pos->set_changes_protected(0.01, 0.1);
}

// The reverse of take_inputs. The lambdas capture the local factor and unit reference, so they
// have to run before this method returns and must not be stored.
void TForm_Meldung::show_values()
{
    TPhys_Units_Neu& u = units();
    const double fn = u.get_factor(u_speed);
    // With a speed factor of 10, the word 0xFFFFFF9C is read as -100 and shown as -10.
    show_input(v_n_target, [&] { in_dreh_ziel->set_Value(as_int(work[v_n_target].set) / fn); });
    show_input(v_n_win, [&] { in_dreh_ziel_tol->set_Value(as_int(work[v_n_win].set) / fn); });
    show_input(v_x_target_win, [&] {
        in_ziel_poswinkel->set_Value(u.calc_to_display(quantity_x, as_int(work[v_x_target_win].set)));
    });
    show_input(v_x_target_time,
               [&] { in_ziel_time->set_Value(shown_time(work[v_x_target_time].set, in_ziel_time)); });
    show_input(v_x_diff, [&] { in_schlepp_pos->set_i64_value(as_int(work[v_x_diff].set)); });
    show_input(v_x_diff_time,
               [&] { in_schlepp_time->set_Value(shown_time(work[v_x_diff_time].set, in_schlepp_time)); });
    // Takes its precision from the input field and not from the label, so equal set and internal
    // words give equal numbers.
    show_intern(v_x_target_time, ist_ziel_time,
                [&] { ist_ziel_time->set_Value(shown_time(work[v_x_target_time].intern, in_ziel_time)); });
    show_intern(v_x_diff_time, ist_schlepp_time,
                [&] { ist_schlepp_time->set_Value(shown_time(work[v_x_diff_time].intern, in_schlepp_time)); });
}

// Overwrites the set word of all six records from the fields and leaves the internal values alone.
void TForm_Meldung::take_inputs()
{
    TPhys_Units_Neu& u = units();
    work[v_n_target].set = drive_speed(in_dreh_ziel->Value());
    work[v_n_win].set = drive_speed(in_dreh_ziel_tol->Value());
    work[v_x_target_win].set = static_cast<std::uint32_t>(u.calc_to_basicunit(quantity_x, in_ziel_poswinkel->Value()));
    work[v_x_diff].set = static_cast<std::uint32_t>(u.calc_to_basicunit(quantity_x, static_cast<double>(in_schlepp_pos->Value())));
    // The fields' ranges keep the delays inside an unsigned word.
    const double ft = u.get_factor(u_time);
    // The product is rounded and not cut off, because decimal fractions are inexact in binary:
    // 0.29 * 100 comes out just below 29 and would be cut to 28.
    work[v_x_target_time].set = round_to_uint(in_ziel_time->Value() * ft);
    work[v_x_diff_time].set = round_to_uint(in_schlepp_time->Value() * ft);
}

// The callback is the one place here where the page is selected. It captures page by reference, so
// it has to run within this call.
bool menu_meldung(int page)
{
    return open_task_window<TForm_Meldung>(QStringLiteral("meldung"), [&](TForm_Meldung& w) {
        w.select_page(page);
    });
}

}  // namespace tvx
