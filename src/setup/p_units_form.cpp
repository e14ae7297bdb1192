/*
 * Builds the controls of the display-units window on three tab pages and translates between a unit
 * set number and what those pages show. create_form has to run first, because the other methods
 * use its widgets. set_surface turns a set number into visible groups, a mode marker and selected
 * items; get_surface_set goes the other way and reads the set back from them. The mode has no
 * variable of its own there: it is whichever of the three marker labels is not hidden.
 * form_strings refills the texts for the set in shown_set, and the enable methods lock or release
 * the inputs.
 */
#include "setup/p_units_form.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "setup/unitsets.h"
#include "ui/areafit.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/scrollnumber.h"
#include "ui/updatecontrols.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace tvx {

namespace {

// Unit types of the direct page's three boxes, in the order of their items.
const std::array<std::array<int, 9>, 3> k_direct_types = {{
    {ut_increments, ut_degree, ut_radian, ut_revolution, ut_metre, ut_millimetre, ut_micrometre, ut_user, ut_no_unit},
    {ut_degree_per_s, ut_radian_per_s, ut_rps, ut_rpm, ut_metre_per_s, ut_millimetre_per_s, ut_micrometre_per_s,
     ut_user, ut_no_unit},
    {ut_degree_per_s2, ut_radian_per_s2, ut_rps2, ut_rpm_per_s, ut_metre_per_s2, ut_millimetre_per_s2,
     ut_micrometre_per_s2, ut_user, ut_no_unit},
}};

// Cuts a catalogue text down to its unit abbreviation, so the radio items stay short in whatever
// language get_text delivers.
QString abbrev(int text_no) { return TPhys_Units::extract_abbrev(get_text(text_no)); }

// Draws a green triangle pointing right. The pixmap must be filled first, since a new QPixmap has
// undefined content; transparent lets the window background show around the triangle.
QPixmap marker_picture()
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 160, 0));
    painter.setPen(Qt::NoPen);
    const QPointF tip[] = {{2, 1}, {13, 7}, {2, 13}};
    painter.drawPolygon(tip, 3);
    return pm;
}

// The stretch at the end takes the spare height, so the widgets stay together at the top. Nothing
// added to the box afterwards would sit directly below them.
void stack(QBoxLayout* box, std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        box->addWidget(w);
    box->addStretch(1);
}

// The number format and both limits are set inside one loading bracket. A further property set
// here belongs between the two set_loading calls as well.
void set_range(TInput32* f, int fraktal, double min, double max)
{
    f->set_loading(true);
    f->set_Fraktal(fraktal);
    f->set_MinValue(min);
    f->set_MaxValue(max);
    f->set_loading(false);
}

}  // namespace

// Defined here, where Tstate_display is a complete type: the unique_ptr in m_state_display needs
// that to delete its object.
Tp_units_Form::~Tp_units_Form() = default;

// Asks isHidden for w and its parents up to, but not including, page. isVisible would not do: it
// is also false while the window is not on screen or another tab is in front, and the mode read
// from the markers would then be lost. With page as the direct parent, only w itself counts.
bool Tp_units_Form::shown(const QWidget* w, const QWidget* page)
{
    for (; w && w != page; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

TInbox* Tp_units_Form::factor_field(int quantity, bool numerator) const
{
    // The denominator comes first in each pair, so numerator = true gives index 1. The quantity is
    // used as an index without a check and must lie in quantity_x to quantity_a; for example
    // quantity_n with true gives il_zaehl_n.
    const std::array<std::array<TInbox*, 2>, 3> fields = {
        {{il_nenn_x, il_zaehl_x}, {il_nenn_n, il_zaehl_n}, {il_nenn_a, il_zaehl_a}}};
    return fields[static_cast<std::size_t>(quantity)][numerator ? 1 : 0];
}

// ---------------------------------------------------------------- layout and captions

void Tp_units_Form::create_form(QWidget* window)
{
    pages = new QTabWidget;
    tab_units = new QWidget;
    tab_decimals = new QWidget;
    tab_direct = new QWidget;
    // The tabs start without titles; form_captions supplies them, so a language change needs no
    // rebuild of the pages.
    for (QWidget* page : {tab_units, tab_decimals, tab_direct})
        pages->addTab(page, QString());

    // ---- page of the units: the groups that are never shown together share a column (gear
    // or feed below the modes, the time base or the torque group beside them, the radio
    // groups below the units)
    gb_modus = named<QGroupBox>(tab_units, "gb_modus");
    but_std = named<QPushButton>(nullptr, "but_std");
    but_usr = named<QPushButton>(nullptr, "but_usr");
    but_direct = named<QPushButton>(nullptr, "but_direct");
    im_std = new QLabel;
    im_usr = new QLabel;
    im_direct = new QLabel;
    make_grid(gb_modus, {{{but_std}, {im_std}}, {{but_usr}, {im_usr}}, {{but_direct}, {im_direct}}}, 0);
    const QPixmap marker = marker_picture();
    // Only the active mode's marker shows, in a place kept for it; none until the first reading.
    for (QLabel* im : {im_std, im_usr, im_direct}) {
        im->setPixmap(marker);
        im->setFixedSize(marker.size());
        QSizePolicy policy = im->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        im->setSizePolicy(policy);
        // The explicit hiding matters beyond the looks: get_surface_set reads these flags, and
        // with all three markers hidden it answers k_set_direct.
        im->setVisible(false);
    }

    gb_units = named<QGroupBox>(tab_units, "gb_units");
    ucb_units = named<TUpdateCombobox>(nullptr, "ucb_units");
    but_anwend = named<QPushButton>(nullptr, "but_anwend");
    make_grid(gb_units, {{{ucb_units}}, {{but_anwend}}}, 0);

    gb_torque_const = named<QGroupBox>(tab_units, "gb_torque_const");
    ucb_dreh_nm = named<TUpdateCheckbox>(nullptr, "ucb_dreh_nm");
    but_dreh_nm = named<QPushButton>(nullptr, "but_dreh_nm");
    make_grid(gb_torque_const, {{{ucb_dreh_nm}}, {{but_dreh_nm}}}, 0);

    gb_vor = named<QGroupBox>(tab_units, "gb_vor");
    lab2_vorschub = new QLabel;
    in_vorschub = named<TInput32>(nullptr, "in_vorschub");
    lab_vorschub = new QLabel;
    make_grid(gb_vor, {{{lab2_vorschub, 2}}, {{in_vorschub}, {lab_vorschub}}}, 0);

    gb_timebase = named<QGroupBox>(tab_units, "gb_timebase");
    lab_speed = new QLabel;
    in_speed = named<TInput32>(nullptr, "in_speed");
    lab_accel = new QLabel;
    in_accel = named<TInput32>(nullptr, "in_accel");
    make_grid(gb_timebase, {{{lab_speed}, {in_speed}}, {{lab_accel}, {in_accel}}});

    rg_time1 = named<TUpdateRadioGroup>(tab_units, "rg_time1");
    rg_time2 = named<TUpdateRadioGroup>(tab_units, "rg_time2");

    gb_getriebe = named<QGroupBox>(tab_units, "gb_getriebe");
    ucb_getriebe = named<TUpdateCheckbox>(nullptr, "ucb_getriebe");
    lab_zaehl = new QLabel;
    in_zaehl = named<TInput32>(nullptr, "in_zaehl");
    lab_nenn = new QLabel;
    in_nenn = named<TInput32>(nullptr, "in_nenn");
    make_grid(gb_getriebe, {{{ucb_getriebe, 2}}, {{lab_zaehl}, {in_zaehl}}, {{lab_nenn}, {in_nenn}}});

    Panel1 = new QFrame(tab_units);
    Panel1->setFrameShape(QFrame::StyledPanel);
    lab_state = named<QLabel>(nullptr, "lab_state");
    lab_state->setAlignment(Qt::AlignCenter);
    lab_units = named<QLabel>(nullptr, "lab_units");
    make_grid(Panel1, {{{lab_state}}, {{lab_units}}}, 0);

    auto* units_grid = new QGridLayout(tab_units);
    auto* left = new QVBoxLayout;
    stack(left, {gb_modus, gb_getriebe, gb_vor});
    auto* right = new QVBoxLayout;
    stack(right, {gb_units, rg_time1, rg_time2, gb_timebase, gb_torque_const});
    units_grid->addLayout(left, 0, 0);
    units_grid->addLayout(right, 0, 1);
    // The status panel spans both columns below the groups, so it stays in place while the groups
    // above it change with the set.
    units_grid->addWidget(Panel1, 1, 0, 1, 2);

    // ---- page of the decimals
    auto* dec_box = new QVBoxLayout(tab_decimals);
    // Group, label and field are passed as references to the member pointers, so the lambda fills
    // the members themselves. Each field accepts 0 to 5 decimal places.
    const auto decimal_group = [&](QGroupBox*& group, QLabel*& label, Tscrollnumber*& field, const char* name) {
        group = new QGroupBox;
        label = new QLabel;
        field = named<Tscrollnumber>(nullptr, name);
        field->set_loading(true);
        field->set_Fraktal(0);
        field->set_MinValue(0);
        field->set_MaxValue(5);
        field->set_loading(false);
        make_grid(group, {{{label}, {field}}});
        dec_box->addWidget(group);
    };
    decimal_group(gr_x, lab_dec_x, in_dec_x, "in_dec_x");
    decimal_group(gr_n, lab_dec_n, in_dec_n, "in_dec_n");
    decimal_group(gr_a, lab_dec_a, in_dec_a, "in_dec_a");
    dec_box->addStretch(1);

    // ---- page of the direct input
    auto* direct_box_layout = new QVBoxLayout(tab_direct);
    lab_warn = named<QLabel>(nullptr, "lab_warn");
    lab_warn->setWordWrap(true);
    direct_box_layout->addWidget(lab_warn);
    // Makes one factor group: a unit box over numerator and denominator. The references fill the
    // member pointers, in the order numerator, then denominator, which is the reverse of the pairs
    // in factor_field.
    const auto factor_group = [&](QGroupBox*& group, TUpdateCombobox*& box, TInbox*& num, TInbox*& den,
                                  QLabel*& lab_num, QLabel*& lab_den) {
        group = new QGroupBox;
        box = new TUpdateCombobox;
        box->setMaxVisibleItems(9);
        // Nine empty items are placeholders: form_strings only renames items by index, and
        // setItemText does nothing for an index that does not exist. The count must match the
        // columns of k_direct_types, where the item index selects the unit type.
        for (int i = 0; i < 9; ++i)
            box->addItem(QString());
        lab_num = new QLabel;
        lab_den = new QLabel;
        num = new TInbox;
        den = new TInbox;
        for (TInbox* f : {num, den}) {
            f->set_loading(true);
            f->set_Decimals(0);
            f->set_prop_factor(1);
            // Both pairs of limits span the full signed 32-bit range, -2147483648 to 2147483647,
            // so the form itself narrows no raw factor.
            f->set_limits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            f->set_int_limits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            f->set_loading(false);
        }
        make_grid(group, {{{box, 2}}, {{lab_num}, {num}}, {{lab_den}, {den}}});
        direct_box_layout->addWidget(group);
    };
    factor_group(gb_fac_x, ucb_x, il_zaehl_x, il_nenn_x, lab_zaehl_x, lab_nenn_x);
    factor_group(gb_fac_n, ucb_n, il_zaehl_n, il_nenn_n, lab_zaehl_n, lab_nenn_n);
    factor_group(gb_fac_a, ucb_a, il_zaehl_a, il_nenn_a, lab_zaehl_a, lab_nenn_a);
    cb_hex_x = named<QCheckBox>(nullptr, "cb_hex_x");
    // The call also adds the stretch that closes this page, so it has to come after the three
    // factor groups.
    stack(direct_box_layout, {cb_hex_x});

    OKBtn = named<QPushButton>(window, "OKBtn");
    CancelBtn = named<QPushButton>(window, "CancelBtn");
    // A small screen scrolls the pages; OK and Cancel stay in sight below them.
    auto* top = new QVBoxLayout(window);
    top->addWidget(new TScrollBody(pages));
    top->addLayout(make_button_row(OKBtn, CancelBtn, nullptr));

    // Feed and time bases share the range of plus or minus one million; only the feed constant
    // gets 10 for set_Fraktal, the two time bases get 6.
    for (TInput32* f : {in_vorschub, in_speed, in_accel})
        set_range(f, f == in_vorschub ? 10 : 6, -1000000, 1000000);
    // Both gear sides have a lower limit of 1, so a ratio with zero is outside the range. They
    // start at 1 : 1, which leaves the units unscaled until other values are entered.
    for (TInput32* f : {in_zaehl, in_nenn}) {
        set_range(f, 0, 1, 2147483647);
        f->set_Value(1);
    }

    m_form_inputs = {ucb_units,  ucb_dreh_nm, in_vorschub, in_speed,   in_accel,   rg_time1,   rg_time2, ucb_getriebe,
                in_zaehl,   in_nenn,     in_dec_x,    in_dec_n,   in_dec_a,   ucb_x,      ucb_n,    ucb_a,
                il_zaehl_x, il_nenn_x,   il_zaehl_n,  il_nenn_n,  il_zaehl_a, il_nenn_a};
    // Both lists run position, speed, acceleration, the same order as the rows of k_direct_types
    // and factor_field. Keep it when adding to them.
    m_direct_boxes = {ucb_x, ucb_n, ucb_a};
    m_decimals = {in_dec_x, in_dec_n, in_dec_a};
    // The display object works on lab_state, so the label must exist before it. form_strings calls
    // it without a null check, which is one more reason to run create_form first.
    m_state_display = std::make_unique<Tstate_display>(lab_state);
}

TCaptionTable Tp_units_Form::form_captions(QWidget* window) const
{
    // Holds just the captions that depend on the language alone. Texts that also depend on the set
    // or the mode, such as those of but_anwend, lab_vorschub and lab_warn, are set by the fill and
    // show methods.
    return {
         {window, tx::display_units_1047, cap_no_amp},
         {tab_units, tx::display_units_1047, cap_no_amp},
         {tab_decimals, tx::decimal_places_1138},
         {tab_direct, tx::direct_input_1148},
         {gb_modus, tx::display_mode_1749},
         {but_std, tx::standard_values_467},
         {but_usr, tx::user_defined_1253},
         {but_direct, tx::direct_input_1148},
         {gb_units, tx::display_units_1750},
         {ucb_dreh_nm, tx::torque_in_nm_1753},
         {but_dreh_nm, tx::factor_528},
         {gb_vor, tx::translatory_application_235},
         {lab2_vorschub, tx::feed_constant_1600},
         {gb_timebase, tx::time_base_1112},
         {lab_speed, tx::time_base_speed_in_1153},
         {lab_accel, tx::time_base_acceleration_in_1154},
         {rg_time1, tx::speed_568},
         {rg_time2, tx::acceleration_1080},
         {gb_getriebe, tx::gearbox_1640},
         {ucb_getriebe, tx::with_gear_1097},
         {lab_zaehl, tx::drive_1149},
         {lab_nenn, tx::output_1127},
         {gr_x, tx::position_1150},
         {gr_n, tx::speed_494},
         {gr_a, tx::acceleration_1080},
         {gb_fac_x, tx::factor_group_position_1159},
         {gb_fac_n, tx::factor_group_speed_1160},
         {gb_fac_a, tx::factor_group_acceleration_1161},
         {lab_zaehl_x, tx::numerator_455, cap_colon},
         {lab_zaehl_n, tx::numerator_455, cap_colon},
         {lab_zaehl_a, tx::numerator_455, cap_colon},
         {lab_nenn_x, tx::denominator_456, cap_colon},
         {lab_nenn_n, tx::denominator_456, cap_colon},
         {lab_nenn_a, tx::denominator_456, cap_colon},
         {cb_hex_x, tx::hexadecimal_format_692},
         {OKBtn, tx::ok_1169},
         {CancelBtn, tx::cancel_1166},
    };
}

// Renews the texts that do not come from the caption table, after a language change too. It works
// from shown_set and does not call set_surface, so the mode and the visible groups stay as they
// are.
void Tp_units_Form::form_strings()
{
    rg_time1->set_Items({abbrev(tx::revolutions_per_minute_r_1056), abbrev(tx::revolutions_per_second_r_1057)});
    rg_time2->set_Items(
        {abbrev(tx::revolutions_per_minute_second_1060), abbrev(tx::revolutions_per_square_second_1061)});
    const QString dec_label = get_text(tx::decimal_places_1138) + get_text(tx::text_1224);
    for (QLabel* l : {lab_dec_x, lab_dec_n, lab_dec_a})
        l->setText(dec_label);
    // The unit names come from the units service; without it the nine items of each box keep the
    // texts they have.
    if (TGlob* g = glob(); g && g->phys_units_neu) {
        for (int q = quantity_x; q <= quantity_a; ++q) {
            TUpdateCombobox* box = direct_box(q);
            // Renaming the chosen item is no choice of the user.
            const bool was_changed = box->changed();
            for (int i = 0; i < 9; ++i)
                box->setItemText(i, g->phys_units_neu->units().get_urec_by_type(k_direct_types[q][i]).name);
            // The flag is cleared only if it was clear before the renaming. A choice the user has
            // made but not yet applied therefore stays marked as changed.
            if (!was_changed)
                box->clear_changed();
        }
    }
    lab_units->clear();
    lab_state->clear();
    lab_warn->clear();
    show_unit_summary(shown_set);
    fill_unit_choice();
    update_direct_access();
    m_state_display->update_strings();
}

// ---------------------------------------------------------------- the set shown

std::uint8_t Tp_units_Form::get_surface_set()
{
    // The markers decide first: user-defined, then anything other than standard as direct. Only a
    // visible standard marker leads on to the unit box and the radio groups.
    if (shown(im_usr, gb_modus))
        return k_set_user;
    if (!shown(im_std, gb_modus))
        return k_set_direct;
    // Item 2 of the rotational list is the one that needs the radio groups. An index of -1 means
    // nothing is selected and is replaced by 0, in the form as well; with speed at 1 and
    // acceleration at -1 the result is 1 and 0.
    if (!translational && ucb_units->currentIndex() == 2) {
        // The revolutions need a speed and an acceleration unit.
        for (TUpdateRadioGroup* rg : {rg_time1, rg_time2})
            if (rg->ItemIndex() < 0)
                rg->set_ItemIndex(0);
    }
    const std::uint8_t set =
        set_of_choice(translational, {ucb_units->currentIndex(), rg_time1->ItemIndex(), rg_time2->ItemIndex()});
    // 0 means that the selections match no set. It is reported and answered with k_set_direct, so
    // a caller never receives 0.
    if (set != 0)
        return set;
    error_msg(translational ? QStringLiteral("fatal error 2 Tphys_units_Dlg.get_surface_set")
                            : QStringLiteral("fatal error 3 Tphys_units_Dlg.get_surface_set"));
    return k_set_direct;
}

// Sets the whole units page for one set number. The flag translational is read here but not
// changed, so it must already fit the set when this is called.
void Tp_units_Form::set_surface(std::uint8_t set)
{
    // Stored before anything else, because fill_unit_choice below takes its item list from
    // shown_set and not from a parameter.
    shown_set = set;
    const bool standard = is_rotational_set(set) || is_linear_set(set);
    // Two numbers stand for direct input, 12 and k_set_direct, and both get the same marker and
    // page.
    const bool direct = set == 12 || set == k_set_direct;
    if (set != k_set_direct) {
        lab_state->setVisible(true);
        lab_units->setVisible(true);
        enable_direct_controls(false);
    }
    if (set == 0 || standard || set == k_set_user || direct) {
        // Set 0 shows neither a marker nor the unit groups, the state before a set is known. The
        // feed group serves two modes: the linear sets and the user-defined one.
        gb_units->setVisible(standard);
        if (set == 0 || standard)
            ucb_units->setVisible(standard);
        gb_timebase->setVisible(set == k_set_user);
        gb_vor->setVisible(is_linear_set(set) || set == k_set_user);
        gb_getriebe->setVisible(is_rotational_set(set));
        QLabel* marker = set == 0 ? nullptr : standard ? im_std : set == k_set_user ? im_usr : im_direct;
        for (QLabel* im : {im_std, im_usr, im_direct})
            im->setVisible(im == marker);
    } else {
        error_msg(QStringLiteral("fatal error 1 Tp_units_Dlg.set_surface: invalid parameter set!"));
    }
    if (direct) {
        // The status labels stay hidden until a call with a set other than k_set_direct shows them
        // again at the top of this method.
        for (QWidget* w : std::initializer_list<QWidget*>{rg_time1, rg_time2, lab_state, lab_units})
            w->setVisible(false);
        pages->setCurrentWidget(tab_units);
        enable_direct_controls(true);
    }
    // The order counts from here on: the list must hold the new items before an index is selected
    // in it, and update_direct_access needs the markers set above.
    fill_unit_choice();
    update_direct_access();
    // A negative item or speed means the set says nothing about that control, so its selection
    // stays. The speed index stands for both radio groups: acceleration is not tested separately.
    const TUnitChoice choice = choice_of_set(set);
    if (choice.item >= 0)
        ucb_units->setCurrentIndex(choice.item);
    if (choice.speed >= 0) {
        rg_time1->set_ItemIndex(choice.speed);
        rg_time2->set_ItemIndex(choice.accel);
    }
    show_gear_fields();
    // Comes last because the feed label depends on the item selected in ucb_units as well as on
    // the set.
    show_unit_summary(set);
}

void Tp_units_Form::fill_unit_choice()
{
    // The caption follows translational, not the set shown.
    but_anwend->setText(get_text(translational ? tx::translatory_rotatory_1752 : tx::rotatory_translatory_1751));
    const QStringList items = unit_choice_items(shown_set);
    const int selected = ucb_units->currentIndex();
    // Items are renamed in place rather than cleared and added again, because clearing the box
    // would drop the selection. Surplus items go from the end: with three items and two new names,
    // the third is removed and the other two are renamed.
    if (!items.isEmpty()) {
        while (ucb_units->count() > items.size())
            ucb_units->removeItem(ucb_units->count() - 1);
        for (int i = 0; i < items.size(); ++i) {
            if (i < ucb_units->count())
                ucb_units->setItemText(i, items[i]);
            else
                ucb_units->addItem(items[i]);
        }
    } else if (shown_set == 12 || shown_set == k_set_direct) {
        // Direct input has no list of its own, so only the first item is relabelled. For any other
        // set without items the box stays untouched.
        if (ucb_units->count() == 0)
            ucb_units->addItem(get_text(tx::no_unit_1055));
        else
            ucb_units->setItemText(0, get_text(tx::no_unit_1055));
    }
    // Restores the earlier position if it still exists. If 2 was selected and two items remain,
    // the selection is left to the box, and set_surface picks one afterwards where the set defines
    // it.
    if (selected >= 0 && selected < ucb_units->count())
        ucb_units->setCurrentIndex(selected);
}

// Besides the text, this decides whether the radio groups show: they appear for the revolution
// sets alone. set_surface relies on that and does not show them itself.
void Tp_units_Form::show_unit_summary(std::uint8_t set)
{
    lab_units->setText(unit_set_summary(set));
    rg_time1->setVisible(is_revolution_set(set));
    rg_time2->setVisible(is_revolution_set(set));
    show_feed_label(set);
}

// The label depends on the set and on the selected item, so it has to be renewed when either of
// them changes.
void Tp_units_Form::show_feed_label(std::uint8_t set) { lab_vorschub->setText(feed_unit_label(set, ucb_units->currentIndex())); }

// Follows the check box alone. Whether the gear group as a whole is visible is decided by
// set_surface, for rotational sets.
void Tp_units_Form::show_gear_fields()
{
    const bool on = ucb_getriebe->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{in_zaehl, in_nenn, lab_zaehl, lab_nenn})
        w->setVisible(on);
}

void Tp_units_Form::update_direct_access()
{
    // Takes the mode from the marker and not from shown_set, so after a change of mode the markers
    // must be set before this runs.
    const bool direct = shown(im_direct, gb_modus);
    lab_warn->setText(get_text(direct ? tx::warning_menu_reserved_for_1158 : tx::write_access_only_for_1238));
    enable_direct_controls(direct);
}

// Locking includes the direct fields, but releasing leaves them as they are: they may be open only
// in direct mode, which update_direct_access decides. ucb_getriebe is not in the list and keeps
// its state.
void Tp_units_Form::enable_mode_controls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{but_std, but_usr, but_direct, ucb_units, but_anwend, ucb_dreh_nm,
                                                      gb_vor, in_vorschub, in_zaehl, in_nenn, gb_timebase, in_speed,
                                                      in_accel, rg_time1, rg_time2, in_dec_x, in_dec_n, in_dec_a})
        w->setEnabled(on);
    if (!on)
        enable_direct_controls(false);
}

// The labels are switched together with their fields, so a locked factor group looks locked as a
// whole.
void Tp_units_Form::enable_direct_controls(bool on)
{
    for (int q = quantity_x; q <= quantity_a; ++q) {
        factor_field(q, true)->set_Is_Enabled(on);
        factor_field(q, false)->set_Is_Enabled(on);
        direct_box(q)->setEnabled(on);
    }
    for (QLabel* l : {lab_zaehl_x, lab_nenn_x, lab_zaehl_n, lab_nenn_n, lab_zaehl_a, lab_nenn_a})
        l->setEnabled(on);
}

// For values set by the program. The changed flag is put back to what it was instead of being
// cleared, so a feed the user has typed and not yet applied still counts as changed.
void Tp_units_Form::set_feed_value(double value)
{
    const bool changed = in_vorschub->changed();
    in_vorschub->set_Value(value);
    in_vorschub->set_changed(changed);
}

}  // namespace tvx
