/*
 * Sets up the scaling of the two analog inputs, one tab page for each. Four quantities per input
 * are held as drive integers in work, each with a set value and an internal value read back from
 * the drive. show_values divides them by a factor for display and take_inputs multiplies by the
 * same factor on the way back, so the two must change together. The ranges of the input fields
 * come from the drive's limits through the same factors. Four selector words are read as well;
 * set_arrows uses them to mark which functions an input currently serves.
 */
#include "io/analogin.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/sourceimages.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace tvx {

namespace {

// Indexed by input and then by kind, so the columns must stay in the order torque, speed, offset,
// safe zero that the constructor uses for its fields.
const char* const k_objects[2][TForm_ANIN::k_kinds] = {
    {"ssel_ain0_i_per_volt", "ssel_ain0_n_per_volt", "ioh_ain0_offs", "ioh_ain0_safezero"},
    {"ssel_ain1_i_per_volt", "ssel_ain1_n_per_volt", "ioh_ain1_offs", "ioh_ain1_safezero"}};
// The selector words in the order they are read, and the label each marks (the arrow index):
// torque limit, torque setpoint, speed setpoint, correcting speed setpoint.
const char* const k_selectors[4] = {"currc_sel_i_lim_switch", "currc_sel_i_switch", "spdc_sel_n_switch",
                                    "spdc_sel_h_n_switch"};
// Arrow numbers are kind * 2 + line. The torque limit is read first but stands on the second
// torque line, so selector 0 maps to arrow 1.
constexpr int k_arrow_of_selector[4] = {1, 0, 2, 3};
constexpr double k_volt = 65536;  // drive units per volt

TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }
// The fields show the speed reached at 10 V while the drive object holds it per volt, hence the
// division by ten. With a unit factor of 4096, a shown 1000 becomes 1000 * 409.6 = 409600.
double speed_factor() { return units().get_factor(u_speed) / 10; }

}  // namespace

// Drive units per displayed unit of torque or current, again per volt against a display for 10 V.
// With a current factor of 65536 this is about 9268.19 per ampere. If the torque factor is 2 and
// the display is in Nm, it halves to 4634.1, so 4 Nm and 2 A give the same drive value.
double TForm_ANIN::torque_factor()
{
    double k = units().get_factor(u_curr) * std::numbers::sqrt2 / 10;
    // The test for zero keeps the division from giving an infinite factor, which would spoil the
    // ranges and values computed with it.
    if (units().get_drehmoment_nm() && units().get_torque_factor() != 0)
        k /= units().get_torque_factor();
    return k;
}

TForm_ANIN::TForm_ANIN(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_ANIN"));
    tabs = new QTabWidget(this);
    for (int ch = 0; ch < 2; ++ch) {
        Page& p = page[ch];
        auto* tab = new QWidget(tabs);
        tabs->addTab(tab, QStringLiteral("AIN %1").arg(ch));
        p.group = new QGroupBox(tab);
        auto* tab_layout = new QVBoxLayout(tab);
        tab_layout->addWidget(p.group);
        tab_layout->addStretch(1);
        auto* box = new QVBoxLayout(p.group);
        p.lab_info = new QLabel(p.group);
        box->addWidget(p.lab_info);
        auto* grid = new QGridLayout;
        box->addLayout(grid);
        const QString n = QString::number(ch);
        p.in_mom = new Tscrollnumber(p.group);
        p.in_mom->setObjectName(QStringLiteral("in_ain%1_mom").arg(n));
        p.in_dreh = new Tscrollnumber(p.group);
        p.in_dreh->setObjectName(QStringLiteral("in_ain%1_dreh").arg(n));
        p.in_offset = new TInbox(p.group);
        p.in_offset->setObjectName(QStringLiteral("in_ain%1_offset").arg(n));
        p.in_safezero = new Tscrollnumber(p.group);
        p.in_safezero->setObjectName(QStringLiteral("in_ain%1_safezero").arg(n));
        // Ordered by kind, so the loop below can place each field in its own grid row.
        QWidget* inputs[k_kinds] = {p.in_mom, p.in_dreh, p.in_offset, p.in_safezero};
        // Each of the four marked lines gets a pair of images, one for active and one for
        // inactive. Both share a grid cell, and set_arrows settles which one shows.
        for (int a = 0; a < 4; ++a) {
            p.arrow[a] = make_source_image(source_arrow, p.group);
            p.rest[a] = make_source_image(source_rest, p.group);
            add_caption(p.arrow[a], tx::function_active_1772, cap_hint);
            add_caption(p.rest[a], tx::function_inactive_1773, cap_hint);
        }
        int row = 0;
        for (int kind = 0; kind < k_kinds; ++kind) {
            p.ist[kind] = new TLabelLimit;
            p.panel[kind] = make_internal_panel(p.ist[kind], p.group);
            add_internal_panel(p.panel[kind]);
            // Torque and speed each serve two functions and take two caption lines; offset and
            // safe zero take one. The grid rows are therefore 0 and 1, 2 and 3, 4, and 5.
            const int lines = kind <= k_speed ? 2 : 1;
            for (int line = 0; line < lines; ++line) {
                p.lab_caption[kind][line] = new QLabel(p.group);
                if (lines == 2) {
                    // Each line is marked by the arrow of its selector word.
                    auto* marks = new QHBoxLayout;
                    marks->setSpacing(0);
                    marks->addWidget(p.arrow[kind * 2 + line]);
                    marks->addWidget(p.rest[kind * 2 + line]);
                    grid->addLayout(marks, row + line, 0);
                }
                grid->addWidget(p.lab_caption[kind][line], row + line, 1);
            }
            // Field and internal value span all lines of their kind, because both functions share
            // the one scaling.
            grid->addWidget(inputs[kind], row, 2, lines, 1, Qt::AlignVCenter);
            grid->addWidget(p.panel[kind], row, 3, lines, 1, Qt::AlignVCenter);
            row += lines;
        }
        grid->setColumnMinimumWidth(0, 14);
        grid->setColumnMinimumWidth(2, 170);
        // The order of registration has to agree with value_of and v_selectors: the four kinds of
        // input 0, those of input 1, then the selector words. All accesses to work go through
        // these indexes.
        for (int kind = 0; kind < k_kinds; ++kind) {
            TSetupValue v;
            v.object = QLatin1String(k_objects[ch][kind]);
            v.is_signed = true;
            v.read_intern = true;
            add_value(v);
        }
    }
    // The selector words have no input field and no internal value; they are read only to set the
    // arrows.
    for (const char* s : k_selectors) {
        TSetupValue v;
        v.object = QLatin1String(s);
        add_value(v);
    }
    for (int ch = 0; ch < 2; ++ch) {
        bind_input(value_of(ch, k_torque), page[ch].in_mom);
        bind_input(value_of(ch, k_speed), page[ch].in_dreh);
        bind_input(value_of(ch, k_offset), page[ch].in_offset);
        bind_input(value_of(ch, k_safezero), page[ch].in_safezero);
    }
    set_first_read_exclusive(true);
    // What the user typed is written and read back before OK closes the window.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});

    lay_out_with_buttons(tabs, OKBtn, CancelBtn, HelpBtn);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    add_caption(this, tx::analog_inputs_1455, cap_no_amp);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

// Queues 20 reads: four kinds, each as value and internal value for two inputs, make 16, and the
// four selector words follow.
void TForm_ANIN::add_first_reads(TDriveSequence& seq)
{
    // Each quantity for both inputs: the values, then the internal values; then the selector
    // words.
    for (int kind = 0; kind < k_kinds; ++kind)
        for (ReadKind rk : {ReadKind::value, ReadKind::intern})
            for (int ch = 0; ch < 2; ++ch)
                add_value_read(value_of(ch, kind), rk, seq);
    for (int s = 0; s < 4; ++s)
        add_value_read(v_selectors + s, ReadKind::value, seq);
}

void TForm_ANIN::select_page(int channel) { tabs->setCurrentIndex(channel); }

void TForm_ANIN::strings()
{
    const QString colon = get_text(tx::text_1224);
    for (int ch = 0; ch < 2; ++ch) {
        Page& p = page[ch];
        p.group->setTitle(QStringLiteral("AIN %1 - ").arg(ch) + get_text(tx::scaling_140));
        p.lab_info->setText(get_text(tx::input_voltage_of_10_1456));
        p.lab_caption[k_torque][0]->setText(get_text(tx::torque_setpoint_1445) + QStringLiteral(" /"));
        // This text carries a keyboard mark meant for another control. A plain QLabel without a
        // buddy would show the & as a character, so it is taken out.
        p.lab_caption[k_torque][1]->setText(remove_char(QLatin1Char('&'), get_text(tx::torque_limitation_159)) + colon);
        p.lab_caption[k_speed][0]->setText(get_text(tx::speed_setpoint_1439) + QStringLiteral(" /"));
        p.lab_caption[k_speed][1]->setText(get_text(tx::correcting_setpoint_772) + colon);
        p.lab_caption[k_offset][0]->setText(get_text(tx::offset_438));
        p.lab_caption[k_safezero][0]->setText(get_text(tx::safe_zero_1457) + colon);
    }
    // Units and values are renewed only in the prog_update state; in any other state just the
    // captions change.
    if (get_state() == prog_update) {
        set_units();
        show_values();
    }
}

// Puts the window into its state before the first read: internal values greyed and both images of
// each pair hidden. first_read_done undoes this once the values are there.
void TForm_ANIN::reset_window()
{
    for (Page& p : page) {
        for (TLabelLimit* l : p.ist)
            l->setEnabled(false);
        for (int a = 0; a < 4; ++a) {
            p.arrow[a]->setVisible(false);
            p.rest[a]->setVisible(false);
        }
    }
}

void TForm_ANIN::set_units()
{
    const bool nm = units().get_drehmoment_nm();
    const QString torque_unit = nm ? QStringLiteral(" Nm") : QStringLiteral(" A");
    const QString speed_unit = QStringLiteral(" ") + units().get_unit_string(quantity_n);
    const int speed_decimals = units().get_unit_decimals(quantity_n);
    for (Page& p : page) {
        p.in_mom->set_Fraktal(2);
        p.in_mom->set_PostString(torque_unit);
        p.ist[k_torque]->set_FormatString(QStringLiteral("%6.2f") + torque_unit);
        p.in_dreh->set_Fraktal(speed_decimals);
        // The decimals go into the format string: one decimal and the unit rpm give "%6.1f rpm".
        // Field and label use the same number, so both show a value alike.
        p.in_dreh->set_PostString(speed_unit);
        p.ist[k_speed]->set_FormatString(QStringLiteral("%6.") + QString::number(speed_decimals) + QStringLiteral("f") +
                                         speed_unit);
        p.in_offset->set_Decimals(2);
        p.in_offset->set_PostString(QStringLiteral(" V"));
        // The offset field differs from the others: it holds the drive integer itself and scales
        // it for display with this factor, so show_values and take_inputs pass it unscaled.
        p.in_offset->set_prop_factor(units().get_factor(u_volt));
        p.ist[k_offset]->set_FormatString(QStringLiteral("%6.2f V"));
        p.in_safezero->set_Fraktal(2);
        p.in_safezero->set_PostString(QStringLiteral(" V"));
        p.ist[k_safezero]->set_FormatString(QStringLiteral("%6.2f V"));
    }
}

void TForm_ANIN::set_ranges()
{
    TGlob& g = *glob();
    const double k = torque_factor();
    const int speed_decimals = units().get_unit_decimals(quantity_n);
    auto limits = [&g](int ch, int kind, std::int32_t& lo, std::int32_t& hi) {
        // Cleared before each query, so limits left unwritten by the call give an empty range and
        // not that of the previous quantity.
        lo = hi = 0;
        g.get_borderlimits_int(QLatin1String(k_objects[ch][kind]), lo, hi);
    };
    auto label_range = [](TLabelLimit* l, double lo, double hi) {
        l->set_MinValue(lo);
        l->set_MaxValue(hi);
        // The lower end is only a starting value within the new range; show_values puts the
        // internal value in its place.
        l->set_Value(lo);
    };
    for (int ch = 0; ch < 2; ++ch) {
        Page& p = page[ch];
        std::int32_t lo = 0, hi = 0;
        limits(ch, k_torque, lo, hi);
        p.in_mom->set_silent(true);
        // The upper limit is rounded down and the lower one up, so that no value in the field
        // converts to one beyond the drive's limits. With hi = 100000 and k = 9268.19 the limit is
        // 10.78, which converts to 99911; 10.79 would give 100004.
        p.in_mom->set_MaxValue(round_decimals_down(hi / k, 2));
        p.in_mom->set_MinValue(round_decimals_up(lo / k, 2));
        p.in_mom->autoscale();
        p.in_mom->set_silent(false);
        label_range(p.ist[k_torque], p.in_mom->MinValue(), p.in_mom->MaxValue());

        limits(ch, k_speed, lo, hi);
        p.in_dreh->set_silent(true);
        p.in_dreh->set_MaxValue(round_decimals_down(hi / speed_factor(), speed_decimals));
        p.in_dreh->set_MinValue(round_decimals_up(lo / speed_factor(), speed_decimals));
        p.in_dreh->autoscale_fine(2);
        p.in_dreh->set_silent(false);
        label_range(p.ist[k_speed], p.in_dreh->MinValue(), p.in_dreh->MaxValue());

        limits(ch, k_offset, lo, hi);
        // The field takes the limits as drive integers, and only the label needs them in volts:
        // 655360 / 65536 is 10 V.
        p.in_offset->set_int_limits(lo, hi);
        p.in_offset->autoscale_fine(1000, 10);
        label_range(p.ist[k_offset], lo / k_volt, hi / k_volt);

        limits(ch, k_safezero, lo, hi);
        p.in_safezero->set_silent(true);
        p.in_safezero->set_Fraktal(2);
        p.in_safezero->spez_scroll(round_decimals_up(lo / k_volt, 2), round_decimals_down(hi / k_volt, 2), 0.001, 1.0);
        p.in_safezero->set_silent(false);
        label_range(p.ist[k_safezero], p.in_safezero->MinValue(), p.in_safezero->MaxValue());
    }
}

void TForm_ANIN::first_read_done()
{
    // The operating mode has to be fetched before set_arrows, which hands it to match_nibble. It
    // is kept in a member and not asked for again there.
    m_opmode = glob()->get_opmode();
    for (Page& p : page)
        for (TLabelLimit* l : p.ist)
            l->setEnabled(true);
    set_arrows();
}

void TForm_ANIN::set_arrows()
{
    for (int ch = 0; ch < 2; ++ch) {
        for (int s = 0; s < 4; ++s) {
            bool in_field = false, anywhere = false;
            // The selector words number the inputs from 1, so AIN 0 is looked up as 1 and AIN 1 as
            // 2.
            match_nibble(work[static_cast<std::size_t>(v_selectors + s)].set, static_cast<std::uint32_t>(ch + 1),
                         in_field, anywhere, m_opmode);
            const int a = k_arrow_of_selector[s];
            show_arrow_image(page[ch].arrow[a], page[ch].rest[a], in_field ? 1 : 0, anywhere ? 1 : 0);
        }
    }
}

// The way back from show_values: each field is multiplied by its factor, rounded to a whole drive
// unit and stored as the set value. The offset is already an integer but 64 bits wide, so it is
// clamped to the 32-bit range; a bare cast would drop the upper bits and could turn the sign.
void TForm_ANIN::take_inputs()
{
    const double k = torque_factor();
    for (int ch = 0; ch < 2; ++ch) {
        const Page& p = page[ch];
        // work holds unsigned words, so a negative value is stored as its bit pattern: -1 V
        // becomes -65536 and is kept as 0xFFFF0000. show_values casts it back to signed before
        // dividing.
        auto set = [&](int kind, std::int32_t v) { work[static_cast<std::size_t>(value_of(ch, kind))].set = static_cast<std::uint32_t>(v); };
        set(k_torque, round_to_int(p.in_mom->Value() * k));
        set(k_speed, round_to_int(p.in_dreh->Value() * speed_factor()));
        set(k_offset, static_cast<std::int32_t>(std::clamp<std::int64_t>(p.in_offset->i64_value(), INT32_MIN, INT32_MAX)));
        set(k_safezero, round_to_int(p.in_safezero->Value() * k_volt));
    }
}

void TForm_ANIN::show_values()
{
    const double k = torque_factor();
    for (int ch = 0; ch < 2; ++ch) {
        Page& p = page[ch];
        // Without the cast to signed, a negative value would be shown as a huge positive one.
        auto set = [&](int kind) { return static_cast<std::int32_t>(work[static_cast<std::size_t>(value_of(ch, kind))].set); };
        auto intern = [&](int kind) { return static_cast<std::int32_t>(work[static_cast<std::size_t>(value_of(ch, kind))].intern); };
        show_input(value_of(ch, k_torque), [&] { p.in_mom->set_Value(set(k_torque) / k); });
        show_input(value_of(ch, k_speed), [&] { p.in_dreh->set_Value(set(k_speed) / speed_factor()); });
        show_input(value_of(ch, k_offset), [&] { p.in_offset->set_i64_value(set(k_offset)); });
        show_input(value_of(ch, k_safezero), [&] { p.in_safezero->set_Value(set(k_safezero) / k_volt); });
        // Pairs each kind with the divisor for its label. The offset is divided here as well,
        // since the label takes volts while its field takes the integer: -32768 is shown as -0.50
        // V.
        const std::pair<int, double> shown[] = {
            {k_torque, k}, {k_speed, speed_factor()}, {k_offset, k_volt}, {k_safezero, k_volt}};
        for (const auto& [kind, f] : shown)
            show_intern(value_of(ch, kind), p.ist[kind], [&] { p.ist[kind]->set_Value(intern(kind) / f); });
    }
}

// Opens the window on the page of the given input and returns what open_task_window reports. A
// channel other than 0 or 1 selects no page and ends in an error message, but does not keep the
// window from opening.
bool menu_analogIN(int channel)
{
    const bool valid = channel == 0 || channel == 1;
    bool opened = open_task_window<TForm_ANIN>(QStringLiteral("analogIN"), [&](TForm_ANIN& w) {
        if (valid)
            w.select_page(channel);
    });
    // When no window was opened, one may already be there under this name; it is then only
    // switched to the wanted page. If none is found the cast gives null and nothing happens.
    if (!opened && valid)
        if (TGlob* g = glob(); g && g->tasklist)
            if (auto* w = qobject_cast<TForm_ANIN*>(g->tasklist->find(QStringLiteral("analogIN"))))
                w->select_page(channel);
    if (!valid)
        error_msg(QStringLiteral("Form_AnIN.menu_analogIN CASE ERROR i_kanal"));
    return opened;
}

}  // namespace tvx
