/*
 * Edits the drive's homing run (method, option bits, start offset, and the speed and acceleration
 * of three profiles) and starts it on request. The first read fills work, show_values puts it on
 * the controls, take_inputs turns the controls back into drive units and add_write_steps queues
 * the writes. Steps go into a TDriveSequence as lambdas that run later, so they capture locals by
 * value and read members at run time. The profiles lie in position sets behind one shared pointer,
 * so selecting a set and using its fields happen under one hold. The pointer and selection mode
 * found at the first read are remembered for closing.
 */
#include "positioning/refpos.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/indicators.h"
#include "ui/input32.h"
#include "ui/namedwidget.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/recalclimits.h"
#include "ui/updatecontrols.h"
#include "ui/windowkeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx {

namespace {

const QString k_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_speed = QStringLiteral("posi_bus0_v_max");
const QString k_accel = QStringLiteral("posi_bus0_a_acc");
const QString k_method = QStringLiteral("seqc_homing_method");
const QString k_sel = QStringLiteral("pos_sel_parameter");
// The highest set number accepted in the pointer. A larger value found at the first read, such as
// 255, is replaced by 0 on the drive, and 0 is then also the value remembered for closing; 71
// itself is left alone.
constexpr std::uint32_t k_highest_set = 71;
// A command code for rs232_kommando. The 34 in k_methods is a homing method and has nothing to do
// with it.
constexpr std::uint32_t k_command_homing = 34;
// Bits 8..11 of stat_conf2_1: homing at controller enable, go to zero afterwards, a bit that
// every write of the options clears, and "ignore".
constexpr std::uint32_t k_opt_mask = 0xF00;
constexpr int k_bit_start = 8, k_bit_zero = 9, k_bit_x2b = 11;

// The lists of the method. The positive methods are those of the CANopen drive profile, the
// negative ones home against a mechanical stop.
enum Item : int { it_stop, it_limit, it_switch, it_pulse, it_no_run, it_actual };
// Gives the number of the text, not the text itself, so the lists get the current language each
// time they are refilled through get_text.
int item_text(Item item)
{
    switch (item) {
    case it_stop: return tx::stop_23;
    case it_limit: return tx::limit_switch_24;
    case it_switch: return tx::homing_switch_25;
    case it_pulse: return tx::zero_pulse_26;
    case it_no_run: return tx::no_run_27;
    case it_actual: return tx::actual_position_31;
    }
    return 0;
}
// The destination list, homing switch included, so that its four methods show a choice.
const Item k_destinations[] = {it_stop, it_limit, it_switch, it_pulse, it_no_run};

// One row for each method the lists can express. The reference counts into what references()
// returns for the method, and the direction counts into the list made by fill_directions, so
// reordering either list changes what the rows mean.
struct Method {
    std::int32_t number;
    Item destination;
    int reference;  // index in the reference list of the method
    int direction;  // 0 positive, 1 negative, -1 none
};
// get_method has to stay the inverse of this table. Example: 27 is homing switch, reference 1,
// direction 1. references(27) is {it_pulse, it_switch}, so the lists show homing switch, homing
// switch, negative; get_method then sees no zero pulse and a negative direction and returns 27. A
// destination used here must also stand in k_destinations, otherwise set_method finds no index for
// it and get_method falls back to 17.
const Method k_methods[] = {
    {1, it_limit, 0, 1},    {2, it_limit, 0, 0},    {7, it_switch, 0, 0},   {11, it_switch, 0, 1},
    {17, it_limit, 1, 1},   {18, it_limit, 1, 0},   {23, it_switch, 1, 0},  {27, it_switch, 1, 1},
    {33, it_pulse, 0, 1},   {34, it_pulse, 0, 0},   {35, it_no_run, 0, -1}, {-1, it_stop, 1, 1},
    {-2, it_stop, 1, 0},    {-17, it_stop, 0, 1},   {-18, it_stop, 0, 0},
};

// A null result is the only sign of an unknown number, so a caller has to test for it before using
// the row.
const Method* find_method(std::int32_t number)
{
    for (const Method& m : k_methods)
        if (m.number == number)
            return &m;
    return nullptr;
}

// The reference list of a method; empty for an unknown one.
std::vector<Item> references(std::int32_t method)
{
    const Method* m = find_method(method);
    if (!m)
        return {};
    // The order inside each list is fixed by the reference column of k_methods. For a stop the
    // stop comes first, so -17 has reference 0 and -1 has reference 1; for the limit switch the
    // zero pulse comes first, so 1 has reference 0 and 17 has reference 1.
    switch (m->destination) {
    case it_limit: return {it_pulse, it_limit};
    case it_switch: return {it_pulse, it_switch};
    case it_pulse: return {it_pulse};
    case it_no_run: return {it_actual};
    default: return {it_stop, it_pulse};
    }
}

// Precondition: glob() and its phys_units_neu exist whenever this is called, because both are
// dereferenced directly.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }



// Refills a list, keeping its chosen index and its change mark.
void refill(TUpdateCombobox* list, const QStringList& items)
{
    // Signals are blocked so that clearing and refilling do not pass for a choice by the user, and
    // the mark is put back because a pending choice still has to be written. An index beyond the
    // new end becomes -1: with index 1 chosen, going from method 17 (two references) to 35 (one)
    // leaves nothing chosen until set_method sets the index.
    const bool changed = list->changed();
    const int index = list->currentIndex();
    list->blockSignals(true);
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(index < list->count() ? index : -1);
    list->blockSignals(false);
    list->set_changed(changed);
}

}  // namespace

// Builds the window in dependent steps: controls first, then the connections, then the values and
// their bindings to the controls, then rules and captions. A new control needs its value added,
// its binding, its place in show_values and take_inputs, and its caption.
TRefPositionDlg::TRefPositionDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TRefPositionDlg"));
    pages = named<QTabWidget>(this, "pages");

    // ---- settings page
    tab_settings = named<QWidget>(pages, "tab_settings");
    gb_methode = named<QGroupBox>(tab_settings, "gb_methode");
    lab_methode = named<QLabel>(gb_methode, "lab_methode");
    lab_mziel = named<QLabel>(gb_methode, "lab_mziel");
    ucb_mziel = named<TUpdateCombobox>(gb_methode, "ucb_mziel");
    lab_mbezug = named<QLabel>(gb_methode, "lab_mbezug");
    ucb_mbezug = named<TUpdateCombobox>(gb_methode, "ucb_mbezug");
    lab_mricht = named<QLabel>(gb_methode, "lab_mricht");
    ucb_mricht = named<TUpdateCombobox>(gb_methode, "ucb_mricht");
    auto* ml = new QGridLayout(gb_methode);
    ml->addWidget(lab_methode, 0, 0, 1, 2);
    ml->addWidget(lab_mziel, 1, 0);
    ml->addWidget(ucb_mziel, 1, 1);
    ml->addWidget(lab_mbezug, 2, 0);
    ml->addWidget(ucb_mbezug, 2, 1);
    ml->addWidget(lab_mricht, 3, 0);
    ml->addWidget(ucb_mricht, 3, 1);
    ml->setColumnMinimumWidth(1, 160);

    gb_options = named<QGroupBox>(tab_settings, "gb_options");
    ucb_Start = named<TUpdateCheckbox>(gb_options, "ucb_Start");
    lab_start = named<QLabel>(gb_options, "lab_start");
    ucb_nullgo = named<TUpdateCheckbox>(gb_options, "ucb_nullgo");
    lab_nullgo = named<QLabel>(gb_options, "lab_nullgo");
    ucb_home_x2b = named<TUpdateCheckbox>(gb_options, "ucb_home_x2b");
    lab_home_x2b = named<QLabel>(gb_options, "lab_home_x2b");
    auto* ol = new QGridLayout(gb_options);
    int row = 0;
    // Each checkbox shares a row with a separate label, so the row counter moves on only in the
    // second addWidget. The label is made the buddy of its box because the box itself shows no
    // text.
    for (auto [box, text] : std::initializer_list<std::pair<TUpdateCheckbox*, QLabel*>>{
             {ucb_Start, lab_start}, {ucb_nullgo, lab_nullgo}, {ucb_home_x2b, lab_home_x2b}}) {
        text->setBuddy(box);
        ol->addWidget(box, row, 0);
        ol->addWidget(text, row++, 1);
    }
    ol->setColumnStretch(1, 1);

    gb_such_x = named<QGroupBox>(tab_settings, "gb_such_x");
    in_such_x = named<TInput32i>(gb_such_x, "in_such_x");
    but_such_max = named<QPushButton>(gb_such_x, "but_such_max");
    auto* sl = new QHBoxLayout(gb_such_x);
    sl->addWidget(in_such_x, 1);
    sl->addWidget(but_such_max);
    gb_startpos = named<QGroupBox>(tab_settings, "gb_startpos");
    in_StartPos = named<TInput32i>(gb_startpos, "in_StartPos");
    auto* spl = new QHBoxLayout(gb_startpos);
    spl->addWidget(in_StartPos);

    auto* settings = new QGridLayout(tab_settings);
    settings->addWidget(gb_methode, 0, 0);
    settings->addWidget(gb_options, 0, 1);
    settings->addWidget(gb_such_x, 1, 0);
    settings->addWidget(gb_startpos, 1, 1);
    settings->setRowStretch(2, 1);
    pages->addTab(tab_settings, QString());

    // ---- profile page: one row each for search, crawl and run
    tab_speeds_accel = named<QWidget>(pages, "tab_speeds_accel");
    gb_speed = named<QGroupBox>(tab_speeds_accel, "gb_speed");
    gb_accel = named<QGroupBox>(tab_speeds_accel, "gb_accel");
    gb_times = named<QGroupBox>(tab_speeds_accel, "gb_times");
    auto* vl = new QGridLayout(gb_speed);
    auto* al = new QGridLayout(gb_accel);
    auto* tl = new QGridLayout(gb_times);
    pan_green = named<QWidget>(gb_accel, "pan_green");
    pan_green->setAutoFillBackground(true);
    QPalette green = pan_green->palette();
    green.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    pan_green->setPalette(green);
    auto* gl = new QVBoxLayout(pan_green);
    gl->setContentsMargins(4, 2, 4, 2);
    // The order search, crawl, run is also the order of the position sets from k_first_set on and
    // of the captions given to the label rows below. k_profiles has to match the three names here;
    // a larger number would read past the end of the array.
    const char* suffix[] = {"such", "kriech", "fahrt"};
    for (int k = 0; k < k_profiles; ++k) {
        const QString s = QLatin1String(suffix[k]);
        lab_speed_rows[k] = new QLabel(gb_speed);
        lab_accel_rows[k] = new QLabel(gb_accel);
        lab_time_rows[k] = new QLabel(gb_times);
        in_n[k] = named<Tscrollnumber>(gb_speed, QStringLiteral("in_n_") + s);
        in_a[k] = named<Tscrollnumber>(gb_accel, QStringLiteral("in_a_") + s);
        lab_ist_a[k] = named<TLabelLimit>(pan_green, QStringLiteral("lab_ist_a_") + s);
        lab_t[k] = named<QLabel>(gb_times, QStringLiteral("lab_t_") + s);
        lab_t[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        vl->addWidget(lab_speed_rows[k], k, 0);
        vl->addWidget(in_n[k], k, 1);
        al->addWidget(lab_accel_rows[k], k, 0);
        al->addWidget(in_a[k], k, 1);
        gl->addWidget(lab_ist_a[k]);
        tl->addWidget(lab_time_rows[k], k, 0);
        tl->addWidget(lab_t[k], k, 1);
    }
    al->addWidget(pan_green, 0, 2, k_profiles, 1);
    vl->setColumnMinimumWidth(1, 170);
    al->setColumnMinimumWidth(1, 170);
    tl->setColumnMinimumWidth(1, 90);
    auto* pl = new QGridLayout(tab_speeds_accel);
    pl->addWidget(gb_speed, 0, 0);
    pl->addWidget(gb_times, 0, 1);
    pl->addWidget(gb_accel, 1, 0, 1, 2);
    pl->setRowStretch(2, 1);
    pages->addTab(tab_speeds_accel, QString());
    // The zero-pulse page of the form is not part of this window.
    tab_null = named<QWidget>(this, "tab_null");
    tab_null->setVisible(false);

    but_go = named<QPushButton>(this, "but_go");
    but_go->setText(QStringLiteral("GO!"));
    but_settings = named<QPushButton>(this, "but_settings");
    OKBtn = named<QPushButton>(this, "OKBtn");
    CancelBtn = named<QPushButton>(this, "CancelBtn");
    HelpBtn = named<QPushButton>(this, "HelpBtn");
    auto* bl = new QHBoxLayout;
    bl->addWidget(but_go);
    bl->addWidget(but_settings);
    bl->addStretch(1);
    bl->addWidget(OKBtn);
    bl->addWidget(CancelBtn);
    bl->addWidget(HelpBtn);
    auto* top = new QVBoxLayout(this);
    top->addWidget(pages, 1);
    top->addLayout(bl);

    connect(but_go, &QPushButton::clicked, this, [this] { but_goClick(); });
    acts_on_drive(but_go);
    connect(but_settings, &QPushButton::clicked, this, [] { open_task(QStringLiteral("pos_control")); });
    // The search path is the distance between the two software limits, worked out in show_values,
    // so it is changed through the limits in the settings window and not in the field beside this
    // button.
    connect(but_such_max, &QPushButton::clicked, this, [] { open_task(QStringLiteral("pos_control")); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // ---- the values
    TSetupValue method;
    // Three lists edit this one number, so it gets three entries, one for each list. Only the
    // first entry reads the object; the other two have read_set off. The order of all add_value
    // calls has to match the v_ constants, since the rest of the code reaches a value by its
    // index.
    method.object = k_method;
    method.is_signed = true;
    add_value(method);
    method.read_set = false;
    add_value(method);
    add_value(method);
    TSetupValue opt;
    opt.object = QStringLiteral("stat_conf2_1");
    // The window owns only these four bits of the word. The other bits belong to other settings,
    // and take_inputs carries them over from the value read.
    opt.shared_mask = k_opt_mask;
    // Keeps the program's own copy of the word in step with what was written, so code that reads
    // stat_conf2 from TGlob does not work with old options.
    opt.written = [](std::uint32_t word) {
        if (TGlob* g = glob())
            g->stat_conf2 = word;
    };
    add_value(opt);
    opt.read_set = false;
    add_value(opt);
    add_value(opt);
    TSetupValue offset;
    offset.object = QStringLiteral("psel_home_offs");
    offset.is_signed = true;
    add_value(offset);
    // All speeds are added before all accelerations, which gives the indexes v_speed + k and
    // v_accel + k used throughout. Profile k lies in set k_first_set + k, and read_intern also
    // fetches the internal value that show_profile needs for the ramp time.
    for (const QString& object : {k_speed, k_accel})
        for (int k = 0; k < k_profiles; ++k) {
            TSetupValue field;
            field.object = object;
            field.is_signed = true;
            field.read_intern = true;
            field.pos_set = static_cast<std::int32_t>(k_first_set) + k;
            add_value(field);
        }
    // The limits have no control bound to them. They are read for the search path and for the
    // colour of the start offset.
    for (const char* name : {"ipo_sw_lim_neg", "ipo_sw_lim_pos"}) {
        TSetupValue lim;
        lim.object = QLatin1String(name);
        lim.is_signed = true;
        add_value(lim);
    }
    bind_input(v_method, ucb_mziel);
    bind_input(v_method_ref, ucb_mbezug);
    bind_input(v_method_dir, ucb_mricht);
    bind_input(v_opt, ucb_Start);
    bind_input(v_opt_zero, ucb_nullgo);
    bind_input(v_opt_x2b, ucb_home_x2b);
    bind_input(v_offset, in_StartPos);
    for (int k = 0; k < k_profiles; ++k) {
        bind_input(v_speed + k, in_n[k]);
        bind_input(v_accel + k, in_a[k]);
        // After a write both the value and the internal value are read again, because the ramp
        // time and the green panel are drawn from the internal one.
        set_reread(v_speed + k, {{v_speed + k, ReadKind::value}, {v_speed + k, ReadKind::intern}});
        set_reread(v_accel + k, {{v_accel + k, ReadKind::value}, {v_accel + k, ReadKind::intern}});
    }
    // The second and third list have no reading of their own, so their read-back goes to the first
    // entry, the one show_values takes the method from. The same holds for the options below.
    set_reread(v_method_ref, {{v_method, ReadKind::value}});
    set_reread(v_method_dir, {{v_method, ReadKind::value}});
    set_reread(v_opt_zero, {{v_opt, ReadKind::value}});
    set_reread(v_opt_x2b, {{v_opt, ReadKind::value}});
    // The profiles go back set by set after the method, the offset and the options.
    set_restore_order({v_method, v_offset, v_opt});
    // GO comes after the writes of what is on the screen, so a run uses those values; OK waits
    // for them as well.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::own, TSetupRule::rereads, TSetupRule::ok,
               TSetupRule::close});

    add_caption(this, tx::homing_position_419, cap_no_amp);
    add_caption(gb_methode, tx::mode_428);
    add_caption(lab_mziel, tx::destination_475, cap_colon);
    add_caption(lab_mbezug, tx::home_position_22);
    add_caption(lab_mricht, tx::direction_1177);
    add_caption(lab_start, tx::homing_run_at_controller_430);
    add_caption(lab_nullgo, tx::go_zero_position_after_429);
    add_caption(lab_home_x2b, tx::ignore_755);
    add_caption(gb_such_x, tx::max_search_path_527);
    add_caption(but_such_max, tx::max_position_limits_1185);
    add_caption(gb_startpos, tx::offset_start_position_1084);
    add_caption(gb_speed, tx::speed_568);
    add_caption(gb_accel, tx::acceleration_1080);
    add_caption(gb_times, tx::times_1222);
    for (const auto* rows : {&lab_speed_rows, &lab_accel_rows, &lab_time_rows}) {
        add_caption((*rows)[0], tx::search_1216);
        add_caption((*rows)[1], tx::crawl_1217);
        add_caption((*rows)[2], tx::running_1218);
    }
    add_caption(pan_green, tx::internal_servo_value_1420, cap_hint);
    add_caption(but_settings, tx::positioning_settings_1745);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
    win_reset();
}

double TRefPositionDlg::factor(int kind) const { return units().get_factor(kind); }

// ---------------------------------------------------------------- the method lists

bool TRefPositionDlg::known_method(std::int32_t method) { return find_method(method) != nullptr; }

// Works out the method number from what the lists show. Texts are compared, not indexes, because
// the place of the zero pulse in the reference list differs by destination. This holds only while
// the lists were filled in the language get_text uses now, which is why strings() refills them.
std::int32_t TRefPositionDlg::get_method() const
{
    const QString dest = ucb_mziel->currentText();
    const bool pulse = ucb_mbezug->currentText() == get_text(tx::zero_pulse_26);
    // Any index but 1 counts as positive, including -1 when nothing is chosen. For "no run"
    // neither direction nor reference matters, and the result is 35.
    const bool negative = ucb_mricht->currentIndex() == 1;
    if (dest.isEmpty() || ucb_mziel->currentIndex() < 0)
        return 17;
    if (dest == get_text(tx::stop_23))
        return pulse ? (negative ? -1 : -2) : (negative ? -17 : -18);
    if (dest == get_text(tx::limit_switch_24))
        return pulse ? (negative ? 1 : 2) : (negative ? 17 : 18);
    if (dest == get_text(tx::homing_switch_25))
        return pulse ? (negative ? 11 : 7) : (negative ? 27 : 23);
    if (dest == get_text(tx::zero_pulse_26))
        return negative ? 33 : 34;
    if (dest == get_text(tx::no_run_27))
        return 35;
    return 17;
}

void TRefPositionDlg::setstr_combobox_mbezug(std::int32_t method)
{
    const std::vector<Item> items = references(method);
    // An unknown method leaves the old entries in the list and only reports the error. set_method
    // returns before this call for such a number.
    if (items.empty()) {
        error_msg(Format("TRefPositionDlg.setstr_combobox_mbezug: unknown method %d", method));
        return;
    }
    QStringList texts;
    for (Item i : items)
        texts << get_text(item_text(i));
    refill(ucb_mbezug, texts);
}

void TRefPositionDlg::fill_destinations()
{
    QStringList texts;
    for (Item i : k_destinations)
        texts << get_text(item_text(i));
    refill(ucb_mziel, texts);
}

// Index 0 has to stay positive and 1 negative: k_methods stores these numbers and get_method tests
// for index 1.
void TRefPositionDlg::fill_directions()
{
    refill(ucb_mricht, {get_text(tx::positive_380), get_text(tx::negative_381)});
}

// Shows a method number on the label and the three lists. It also sets m_known, which decides
// whether take_inputs may build a number from the lists, so an unknown method shown here is not
// overwritten by whatever the lists last held.
void TRefPositionDlg::set_method(std::int32_t method)
{
    const Method* m = find_method(method);
    m_known = m != nullptr;
    lab_methode->setText(m_known ? Format("%s %d", get_text(tx::mode_428), method)
                                 : get_text(tx::unknown_homing_method_29));
    if (!m) {
        for (QWidget* w : {static_cast<QWidget*>(ucb_mziel), static_cast<QWidget*>(ucb_mbezug),
                           static_cast<QWidget*>(ucb_mricht)})
            w->setVisible(false);
        return;
    }
    ucb_mziel->setVisible(true);
    ucb_mbezug->setVisible(true);
    // Method 35 has direction -1: there is no run and so nothing to choose, and both list and
    // label go.
    ucb_mricht->setVisible(m->direction >= 0);
    lab_mricht->setVisible(m->direction >= 0);
    // The reference list is filled before its index is set, because the index counts into the new
    // entries.
    setstr_combobox_mbezug(method);
    ucb_mziel->setCurrentIndex(ucb_mziel->findText(get_text(item_text(m->destination))));
    ucb_mbezug->setCurrentIndex(m->reference);
    if (m->direction >= 0)
        ucb_mricht->setCurrentIndex(m->direction);
}

// Asks whether an unknown method may be replaced by the standard one. On yes, work takes the
// standard number and m_write_standard lets the last step of the first read write it. On no,
// m_known stays false, the lists are hidden and the drive's number remains in work untouched.
void TRefPositionDlg::check_method()
{
    // The number travels as unsigned and is turned back here: -17 is kept as 0xFFFFFFEF and
    // becomes -17 again, so the negative methods are found in the table.
    const auto method = static_cast<std::int32_t>(work[v_method].set);
    // Cleared first, so that an earlier yes does not cause a second write when the reading runs
    // again.
    m_write_standard = false;
    m_known = known_method(method);
    // A method the drive did not give is no unknown method: it shows as unread and is never
    // written, so there is nothing to replace by the standard one.
    if (m_known || value_unread(v_method))
        return;
    if (msg_dlg(get_text(tx::program_detected_unknown_or_28), mt_warning, mb_yes | mb_no) != mr_yes)
        return;
    m_known = true;
    m_write_standard = true;
    // All three entries stand for the same number and have to agree, whichever of them is written
    // later.
    for (int v : {int(v_method), int(v_method_ref), int(v_method_dir)})
        work[static_cast<std::size_t>(v)].set = static_cast<std::uint32_t>(k_standard_method);
}

// ---------------------------------------------------------------- the first read

void TRefPositionDlg::add_first_reads(TDriveSequence& seq)
{
    // The first read runs alone: every other window waits until it is done.
    seq.wait_until([this] { return proc().state() == com_idle && !proc().holder(); });
    // The position window moves the same set pointer, so both should not be open together. If the
    // user keeps it open, exclusive mode is given back at once and m_close_now ends this window
    // instead: the decide step below tests it before anything is read, and ser_Update answers 1
    // from then on.
    seq.local([this] {
        exclusive(true, false);
        TTaskList* tasks = glob()->tasklist;
        if (!tasks || !tasks->task_exists(QStringLiteral("position")))
            return;
        if (msg_dlg(get_text(tx::position_window_open_close_1782), mt_warning, mb_yes | mb_no) == mr_yes) {
            tasks->close_task(QStringLiteral("position"));
        } else {
            exclusive(false, false);
            m_close_now = true;
        }
    });
    seq.decide([this] { return !m_close_now; });
    seq.hold();
    // The pointer is remembered only at the first reading. A later one would find the set this
    // window selected itself and lose the one to go back to.
    seq.read(k_pointer, ReadKind::value, false, [this](std::uint32_t raw) {
        m_fix_pointer = raw > k_highest_set;
        if (m_first_reading) {
            m_found_pointer = m_fix_pointer ? 0 : raw;
            m_found_pointer_known = true;
        }
    });
    // only_if applies to the step queued just before it. Its condition is a lambda because
    // m_fix_pointer gets its value only when the read above has run, long after these steps were
    // queued.
    seq.write(k_pointer, false, [] { return 0u; });
    seq.only_if([this] { return m_fix_pointer; });
    seq.release();
    seq.read(k_sel, ReadKind::value, false, [this](std::uint32_t raw) {
        m_saved_sel = raw;
        m_saved_sel_known = true;
    });
    seq.only_if([this] { return m_first_reading; });
    // Comes after the read of the same object; the other way round, the window would remember its
    // own 1 as the value it found.
    seq.write(k_sel, false, [] { return 1u; });
    add_value_reads(v_method, seq);
    add_value_reads(v_offset, seq);
    add_value_reads(v_opt, seq);
    // Each round selects one set, reads its speed and acceleration with their limits, and lets go
    // of the processor, so other windows' requests can run between two sets. add_select takes the
    // hold that the release at the end gives back.
    for (int k = 0; k < k_profiles; ++k) {
        add_select(seq, k_first_set + static_cast<std::uint32_t>(k));
        add_value_reads(v_speed + k, seq);
        add_value_reads(v_accel + k, seq);
        seq.read_limits(k_accel);
        seq.read_limits(k_speed);
        // The object table keeps the limits of the set selected now.
        seq.local([this, k] { take_limits(k, true, true); });
        seq.release();
    }
    add_value_reads(v_lim_neg, seq);
    add_value_reads(v_lim_pos, seq);
    seq.local([this] { check_method(); });
    // Runs after check_method, which sets both the condition and the new value in work.
    seq.write(k_method, true, [] { return static_cast<std::uint32_t>(k_standard_method); });
    seq.only_if([this] { return m_write_standard; });
}

// Copies the limits out of the object table into the profile's own record. The table has one place
// per object, not per set, so this has to run before the next set's limits are read; otherwise a
// profile would get its neighbour's range.
void TRefPositionDlg::take_limits(int profile, bool speed, bool accel)
{
    TGlob& g = *glob();
    ProfileLimits& l = m_limits[static_cast<std::size_t>(profile)];
    // Both objects are signed: their limits are taken as signed numbers.
    if (speed)
        g.get_borderlimits_int(k_speed, l.v_lo, l.v_hi);
    if (accel)
        g.get_borderlimits_int(k_accel, l.a_lo, l.a_hi);
}

// Ends what the first read began: later readings no longer touch the remembered pointer and
// selection mode, and other windows may use the drive again. The panel of internal values appears
// only for users who are shown expert items.
void TRefPositionDlg::first_read_done()
{
    m_first_reading = false;
    TGlob* g = glob();
    pan_green->setVisible(g && g->show_expert_items());
    exclusive(false, false);
}

std::uint8_t TRefPositionDlg::ser_Update()
{
    if (m_close_now)
        return 1;
    return TSetupForm::ser_Update();
}

void TRefPositionDlg::reset_window()
{
    // The panel stays hidden until first_read_done decides on it. The search path only displays a
    // derived number, and take_inputs does not read it, so it takes no typing.
    pan_green->setVisible(false);
    tab_null->setVisible(false);
    in_such_x->setEnabled(false);
}

// ---------------------------------------------------------------- units, ranges, values

void TRefPositionDlg::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString position = QLatin1Char(' ') + u.get_unit_string(quantity_x);
    const int pos_dec = u.get_unit_decimals(quantity_x);
    for (TInput32i* in : {in_such_x, in_StartPos}) {
        in->set_Fraktal(pos_dec);
        in->set_PostString(position);
    }
    const QString speed = QLatin1Char(' ') + u.get_unit_string(quantity_n);
    const QString accel = QLatin1Char(' ') + u.get_unit_string(quantity_a);
    const int acc_dec = u.get_unit_decimals(quantity_a);
    for (int k = 0; k < k_profiles; ++k) {
        in_n[k]->set_Fraktal(u.get_unit_decimals(quantity_n));
        in_n[k]->set_PostString(speed);
        in_a[k]->set_Fraktal(acc_dec);
        in_a[k]->set_PostString(accel);
        // Builds a printf format with the unit at its end; with one decimal it reads %6.1f
        // followed by a blank and the unit.
        lab_ist_a[k]->set_FormatString(QStringLiteral("%6.") + QString::number(acc_dec) + QStringLiteral("f") + accel);
    }
}

void TRefPositionDlg::set_ranges()
{
    TPhys_Units_Neu& u = units();
    in_such_x->set_MinValue(0);
    // The widest possible search path is the distance from one end of the signed range to the
    // other. It is taken in display units, since as a 32-bit integer the difference, 4294967294,
    // would overflow.
    in_such_x->set_MaxValue(u.calc_to_display(quantity_x, 2147483647) - u.calc_to_display(quantity_x, -2147483647));
    std::int32_t lo = 0, hi = 0;
    glob()->get_borderlimits_int(QStringLiteral("psel_home_offs"), lo, hi);
    in_StartPos->set_MinValue(u.calc_to_display(quantity_x, lo));
    in_StartPos->set_MaxValue(u.calc_to_display(quantity_x, hi));
    set_profile_ranges();
}

// Runs after the first read and again after every profile write, because a new speed can move the
// limits of the acceleration and the other way round.
void TRefPositionDlg::set_profile_ranges()
{
    TPhys_Units_Neu& u = units();
    const double f9 = factor(u_speed), f12 = factor(u_accel);
    const int acc_dec = u.get_unit_decimals(quantity_a);
    // Each limit above the program's input limit is lowered to it; an input limit at or below
    // the drive's lower limit leaves the drive's range.
    auto capped = [](double lo, double hi, double cap) { return capped_range(lo, hi, cap); };
    auto apply = [](Tscrollnumber* in, double lo, double hi) {
        // An entry not yet written stays as typed; its range follows with the next renewal.
        if (in->changed())
            return;
        in->set_silent(true);
        in->set_MinValue(lo);
        in->set_MaxValue(hi);
        in->set_silent(false);
        in->autoscale();
    };
    // A homing speed at or below 0 has no meaning: the lowest speed offered is the smallest
    // positive one the speed input shows.
    const double n_smallest = round_decimals_up(1.0 / f9, u.get_unit_decimals(quantity_n));
    for (int k = 0; k < k_profiles; ++k) {
        const ProfileLimits& l = m_limits[static_cast<std::size_t>(k)];
        // The drive's limits are divided by the factor to get display units. The lower one is then
        // raised to the smallest positive speed: a limit of -3000 gives that smallest value, while
        // one already above it stays.
        const auto [n_lo, n_hi] = capped(std::max(l.v_lo / f9, n_smallest), l.v_hi / f9, u.get_input_max_n());
        apply(in_n[k], n_lo, n_hi);
        // The input's range is rounded inwards, the lower end up and the upper end down, so that a
        // rounded end cannot lie outside what the drive takes. With one decimal, 0.04 to 99.97
        // becomes 0.1 to 99.9. The label for the internal value keeps the exact limits.
        const auto [a_lo, a_hi] = capped(l.a_lo / f12, l.a_hi / f12, u.get_input_max_a());
        apply(in_a[k], round_decimals_up(a_lo, acc_dec), round_decimals_down(a_hi, acc_dec));
        // The drive's internal acceleration shows red outside what the input allows.
        lab_ist_a[k]->set_MinValue(a_lo);
        lab_ist_a[k]->set_MaxValue(a_hi);
    }
}

// Shows one profile: the two set values in their inputs, the internal acceleration on the green
// panel and the ramp time. Dividing by the factors here undoes the multiplication in take_inputs.
void TRefPositionDlg::show_profile(int k)
{
    const double f9 = factor(u_speed), f12 = factor(u_accel);
    const auto speed = [this](int v) { return static_cast<std::int32_t>(work[static_cast<std::size_t>(v)].set); };
    const auto intern = [this](int v) { return static_cast<std::int32_t>(work[static_cast<std::size_t>(v)].intern); };
    show_input(v_speed + k, [&] { in_n[k]->set_Value(speed(v_speed + k) / f9); });
    show_input(v_accel + k, [&] { in_a[k]->set_Value(speed(v_accel + k) / f12); });
    const double a = intern(v_accel + k) / f12;
    show_intern(v_accel + k, lab_ist_a[k], [&] { lab_ist_a[k]->set_Value(a); });
    // The time of the ramp comes from both internal values: it needs both from the drive.
    const QString unread = !intern_unread(v_accel + k).isEmpty() ? intern_unread(v_accel + k) : intern_unread(v_speed + k);
    show_if_read(lab_t[k], unread, [&] {
        // An internal acceleration of 0 would divide by zero, so the time shows a question mark.
        // Otherwise it is speed over acceleration in milliseconds: 300 over 600 gives 0.5 s, shown
        // as 500.0 ms.
        if (intern(v_accel + k) == 0)
            lab_t[k]->setText(QStringLiteral("?"));
        else
            lab_t[k]->setText(Format(" %6.1f ms", (intern(v_speed + k) / f9) / a * 1000.0));
    });
}

void TRefPositionDlg::show_values()
{
    TPhys_Units_Neu& u = units();
    // The three lists are set together or not at all. A choice in one of them must not be lost by
    // redrawing the others from the old number. The marks are cleared afterwards so that filling
    // the lists does not count as an entry.
    if (!is_changed(v_method) && !is_changed(v_method_ref) && !is_changed(v_method_dir)) {
        set_method(static_cast<std::int32_t>(work[v_method].set));
        for (int v : {int(v_method), int(v_method_ref), int(v_method_dir)})
            clear_mark(v);
    }
    const std::uint32_t opt = work[v_opt].set;
    show_input(v_opt, [&] { ucb_Start->setChecked(test_bit(opt, k_bit_start)); });
    show_input(v_opt_zero, [&] { ucb_nullgo->setChecked(test_bit(opt, k_bit_zero)); });
    show_input(v_opt_x2b, [&] { ucb_home_x2b->setChecked(test_bit(opt, k_bit_x2b)); });
    const double lim_neg = u.calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_lim_neg].set));
    const double lim_pos = u.calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_lim_pos].set));
    // Subtracting in display units as doubles avoids an overflow when the limits lie near the two
    // ends of the 32-bit range.
    in_such_x->set_Value(lim_pos - lim_neg);
    const double offset = u.calc_to_display(quantity_x, static_cast<std::int32_t>(work[v_offset].set));
    show_input(v_offset, [&] { in_StartPos->set_Value(offset); });
    // The start offset outside the software limits is shown red.
    in_StartPos->setStyleSheet(offset < lim_neg || offset > lim_pos ? QStringLiteral("color: red")
                                                                    : QStringLiteral("color: black"));
    for (int k = 0; k < k_profiles; ++k)
        show_profile(k);
}

// The counterpart of show_values: turns what the controls show into drive units in work, from
// where the write steps fetch it. It takes every control, changed or not; which values are then
// written depends on the marks.
void TRefPositionDlg::take_inputs()
{
    if (m_known) {
        const auto m = static_cast<std::uint32_t>(get_method());
        for (int v : {int(v_method), int(v_method_ref), int(v_method_dir)})
            work[static_cast<std::size_t>(v)].set = m;
    }
    // The window's four bits are cleared and three are set again from the boxes; the rest of the
    // word stays. Example: 0x0605 with only the first and third box checked becomes 0x0005, then
    // 0x0905. Bit 10 has no box and so stays 0.
    std::uint32_t opt = work[v_opt].set & ~k_opt_mask;
    set_bit(opt, k_bit_start, ucb_Start->isChecked());
    set_bit(opt, k_bit_zero, ucb_nullgo->isChecked());
    set_bit(opt, k_bit_x2b, ucb_home_x2b->isChecked());
    for (int v : {int(v_opt), int(v_opt_zero), int(v_opt_x2b)})
        work[static_cast<std::size_t>(v)].set = opt;
    work[v_offset].set = static_cast<std::uint32_t>(units().calc_to_basicunit(quantity_x, in_StartPos->Value()));
    const double f9 = factor(u_speed), f12 = factor(u_accel);
    for (int k = 0; k < k_profiles; ++k) {
        // Rounds to the nearest drive unit instead of cutting off: with a factor of 16, an entry
        // of 12.5 becomes 200 and is shown as 12.5 again.
        work[static_cast<std::size_t>(v_speed + k)].set = static_cast<std::uint32_t>(round_to_int(in_n[k]->Value() * f9));
        work[static_cast<std::size_t>(v_accel + k)].set = static_cast<std::uint32_t>(round_to_int(in_a[k]->Value() * f12));
    }
}

bool TRefPositionDlg::any_input_changed()
{
    for (int v = 0; v < v_count; ++v)
        if (is_changed(v))
            return true;
    return false;
}

// ---------------------------------------------------------------- writes and read-backs

void TRefPositionDlg::on_write(int value)
{
    // Three controls edit one word: one write takes them all.
    if (value >= v_method && value <= v_method_dir)
        for (int v : {int(v_method), int(v_method_ref), int(v_method_dir)})
            clear_mark(v);
    // Say the first two boxes were changed: the write of one carries both bits. A mark left on the
    // other would still count in any_input_changed and hold back the redraw in reread_done.
    if (value >= v_opt && value <= v_opt_x2b)
        for (int v : {int(v_opt), int(v_opt_zero), int(v_opt_x2b)})
            clear_mark(v);
}

void TRefPositionDlg::add_write_steps(int value, TDriveSequence& seq)
{
    // One test covers both profile ranges, which works because the accelerations follow the speeds
    // directly in the index order. Any other value goes through the general write below.
    if (value >= v_speed && value < v_accel + k_profiles) {
        const bool speed = value < v_accel;
        const int k = speed ? value - v_speed : value - v_accel;
        // The field and the limits it moves, with the set selected and the processor held.
        add_select(seq, k_first_set + static_cast<std::uint32_t>(k));
        seq.write(speed ? k_speed : k_accel, true, [this, value] { return work[static_cast<std::size_t>(value)].set; });
        seq.read_limits(speed ? k_accel : k_speed);
        // Only the limits of the other field were read again, so only those are taken. For v_speed
        // + 1 this means k is 1, the speed is written, and the acceleration limits of profile 1
        // are renewed. It has to happen before the release, while the table still holds this set's
        // limits.
        seq.local([this, k, speed] {
            take_limits(k, !speed, speed);
            set_profile_ranges();
        });
        seq.release();
        return;
    }
    add_value_write(value, seq);
    // The mode is looked at when the steps are queued, not when they run. The recalculation stands
    // after the offset write because it has to start from the new offset.
    if (value == v_offset && glob()->zuba_mode) {
        // The operator's limits follow the new offset.
        add_recalc_limits(seq);
        seq.local([] {
            glob()->reset_pos_control();
            glob()->reset_pos_dialogs();
        });
    }
}

void TRefPositionDlg::reread_done(int value)
{
    // Other values wait until no entry is pending, so the screen is redrawn once after the last of
    // several writes. The offset redraws at once, since its red or black colour is set only in
    // show_values.
    if (value == v_offset || !any_input_changed())
        show_values();
}

void TRefPositionDlg::add_after_restore(TDriveSequence& seq)
{
    // A profile value never read has no restore point: the drive keeps it.
    for (int k = 0; k < k_profiles; ++k) {
        const bool speed = !value_unread(v_speed + k);
        const bool accel = !value_unread(v_accel + k);
        // A set with nothing to give back is not selected at all, which saves moving the shared
        // pointer for no write.
        if (!speed && !accel)
            continue;
        add_select(seq, k_first_set + static_cast<std::uint32_t>(k));
        if (speed) {
            // The value comes from saved, the restore point, and not from work, which holds what
            // was entered since. Both fields of a set are written under one selection.
            seq.write(k_speed, true, [this, k] { return saved[static_cast<std::size_t>(v_speed + k)].set; });
            seq.accept_limited();
        }
        if (accel) {
            seq.write(k_accel, true, [this, k] { return saved[static_cast<std::size_t>(v_accel + k)].set; });
            seq.accept_limited();
        }
        seq.release();
    }
}

void TRefPositionDlg::add_close_steps(TDriveSequence& seq)
{
    // The pointer and the selection mode go back to what the window found. On the line the
    // engine puts back what the window moved (its record), reads it back, sends it again where
    // refused and names what the drive will not take back; here only a parameter file's.
    auto there = [this] { return proc().online_or_file() && proc().get_com_mode() != cm_serial; };
    // A pointer the window could not read has no value of the drive's to go back to.
    seq.hold();
    // These steps run after this function has returned, so the lambda "there" is copied into each
    // condition; a reference to it would point to a dead local. The pointer is written under a
    // hold, the selection mode needs none because it does not depend on the set.
    seq.write(k_pointer, false, [this] { return m_found_pointer; });
    seq.only_if([this, there] { return m_found_pointer_known && there(); });
    seq.release();
    seq.write(k_sel, false, [this] { return m_saved_sel; });
    seq.only_if([this, there] { return m_saved_sel_known && there(); });
}

// Answers true for the selection mode alone. The name is compared without regard to case, so the
// spelling of the object's name does not decide it.
bool TRefPositionDlg::put_back_on_close(const QString& object) const
{
    return object.compare(k_sel, Qt::CaseInsensitive) == 0;
}

// Only notes the request; add_own_action sends the command later, after the inputs as set_rules
// orders it. Several clicks before that make one run. Without a serial connection the user gets a
// message and no request is noted.
void TRefPositionDlg::but_goClick()
{
    if (proc().get_com_mode() != cm_serial) {
        error_msg(get_text(tx::function_needs_serial_41));
        return;
    }
    m_go_request = true;
}

bool TRefPositionDlg::add_own_action(TDriveSequence& seq)
{
    if (!m_go_request)
        return false;
    // The request is cleared before the command is queued, so one click cannot start a second run.
    // The return value tells the caller whether a step was added.
    m_go_request = false;
    seq.write(QStringLiteral("rs232_kommando"), false, [] { return k_command_homing; });
    return true;
}

// Sets the texts that add_caption does not cover and refills the translated lists. The destination
// and direction lists come first, because set_method looks up the destination by its text in the
// new language.
void TRefPositionDlg::strings()
{
    pages->setTabText(0, get_text(tx::settings_18).remove(QLatin1Char('.')));
    pages->setTabText(1, get_text(tx::driving_profile_1223));
    // The title and the checkbox text are emptied because the labels beside the boxes carry the
    // wording.
    gb_options->setTitle(QString());
    ucb_Start->setText(QString());
    fill_destinations();
    fill_directions();
    // The method label, the reference list and the units also contain text, so they are drawn
    // again from work; nothing is read from the drive for this.
    if (get_state() == prog_update) {
        set_units();
        show_values();
    }
}

// The task name has to match the key "refpos" under which this function is registered, so that the
// window is found by the same name everywhere.
void menu_refpos()
{
    open_task_window<TRefPositionDlg>(QStringLiteral("refpos"));
}

}  // namespace tvx
