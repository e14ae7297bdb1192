#include "setup/p_units_dlg.h"

#include "comm/commproc.h"
#include "comm/drivesequence.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "setup/unitobjects.h"
#include "ui/captions.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

const QString k_grundkonfig = QStringLiteral("grundkonfig");

// Unit types of the direct page's three boxes, in the order of their items.
const std::array<std::array<int, 9>, 3> k_direct_types = {{
    {ut_increments, ut_degree, ut_radian, ut_revolution, ut_metre, ut_millimetre, ut_micrometre, ut_user, ut_no_unit},
    {ut_degree_per_s, ut_radian_per_s, ut_rps, ut_rpm, ut_metre_per_s, ut_millimetre_per_s, ut_micrometre_per_s,
     ut_user, ut_no_unit},
    {ut_degree_per_s2, ut_radian_per_s2, ut_rps2, ut_rpm_per_s, ut_metre_per_s2, ut_millimetre_per_s2,
     ut_micrometre_per_s2, ut_user, ut_no_unit},
}};

constexpr std::uint16_t k_conf_translational = 0;
constexpr std::uint16_t k_conf_gear = 3;
constexpr std::uint16_t k_commiss_units = 10;

QString abbrev(int text_no) { return TPhys_Units::extract_abbrev(get_text(text_no)); }

// The own visibility flag of a control and of its groups up to its page, whichever page is
// in front (a control on a page behind another still counts as shown).
bool shown(const QWidget* w, const QWidget* page)
{
    for (; w && w != page; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

void set_colour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
    label->setAutoFillBackground(true);
}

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

TPhys_Units_Neu& units_service() { return *glob()->phys_units_neu; }
TCommProc& proc() { return *glob()->commproc; }

}  // namespace

// ---------------------------------------------------------------- Tstate_display

Tstate_display::Tstate_display(QLabel* label) : m_label(label)
{
    set_colour(m_label, QColor(0xC0, 0xC0, 0xC0));
    update_strings();
}

void Tstate_display::show(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    switch (state) {
    case 0: set_colour(m_label, QColor(0x80, 0x80, 0x80)); break;
    case 1: set_colour(m_label, QColor(0xFF, 0xFF, 0x00)); break;
    case 2: set_colour(m_label, QColor(0x00, 0xFF, 0xFF)); break;
    case 3: set_colour(m_label, QColor(0x00, 0xFF, 0x00)); break;
    case 4: set_colour(m_label, QColor(0xC0, 0xC0, 0xC0)); break;
    default: error_msg(QStringLiteral("fatal error Tstate_display.show")); break;
    }
    update_strings();
}

void Tstate_display::update_strings()
{
    switch (m_state) {
    case 0: m_label->setText(get_text(tx::initialisation_1155)); break;
    case 1: m_label->setText(get_text(tx::writing_1156)); break;
    case 2: m_label->setText(get_text(tx::update_1157)); break;
    case 3: m_label->setText(caption_text(tx::ok_1169, cap_no_amp)); break;
    case 4: m_label->clear(); break;
    default: error_msg(QStringLiteral("fatal error Tstate_display.update_strings")); break;
    }
}

// ---------------------------------------------------------------- creation

Tp_units_Dlg::Tp_units_Dlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("p_units_Dlg"));
    FormCreate();
}

Tp_units_Dlg::~Tp_units_Dlg()
{
    delete m_state_display;
    // Changed units make the input limits worth a look.
    TGlob* g = glob();
    if (!m_registered || !g || !g->tasklist)
        return;
    if (g->commiss_step == 6) {
        error_msg(get_text(tx::adapt_input_limits_1383));
        open_task(QStringLiteral("limits"));
    } else if (written) {
        if (msg_dlg(get_text(tx::adapt_input_limits_1348), mt_confirmation, mb_yes | mb_no, 0) == mr_yes)
            open_task(QStringLiteral("limits"));
    }
}

void Tp_units_Dlg::FormCreate()
{
    auto* top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    top->addWidget(pages);

    // ---- page of the units
    tab_units = new QWidget;
    pages->addTab(tab_units, QString());
    auto* units_grid = new QGridLayout(tab_units);

    gb_modus = new QGroupBox(tab_units);
    auto* modus_grid = new QGridLayout(gb_modus);
    but_std = new QPushButton(gb_modus);
    but_usr = new QPushButton(gb_modus);
    but_direct = new QPushButton(gb_modus);
    im_std = new QLabel(gb_modus);
    im_usr = new QLabel(gb_modus);
    im_direct = new QLabel(gb_modus);
    const QPixmap marker = marker_picture();
    int row = 0;
    for (auto [button, image] : {std::pair{but_std, im_std}, {but_usr, im_usr}, {but_direct, im_direct}}) {
        image->setPixmap(marker);
        image->setFixedSize(marker.size());
        modus_grid->addWidget(button, row, 0);
        modus_grid->addWidget(image, row, 1);
        ++row;
    }
    modus_grid->setColumnMinimumWidth(1, marker.width());
    // Only the active mode's marker shows; none until the first reading.
    for (QLabel* im : {im_std, im_usr, im_direct})
        im->setVisible(false);

    gb_units = new QGroupBox(tab_units);
    auto* units_box = new QVBoxLayout(gb_units);
    ucb_units = new TUpdateCombobox(gb_units);
    but_anwend = new QPushButton(gb_units);
    but_anwend->setObjectName(QStringLiteral("but_anwend"));
    units_box->addWidget(ucb_units);
    units_box->addWidget(but_anwend);

    gb_torque_const = new QGroupBox(tab_units);
    auto* torque_box = new QVBoxLayout(gb_torque_const);
    ucb_dreh_nm = new TUpdateCheckbox(gb_torque_const);
    but_dreh_nm = new QPushButton(gb_torque_const);
    torque_box->addWidget(ucb_dreh_nm);
    torque_box->addWidget(but_dreh_nm);

    gb_vor = new QGroupBox(tab_units);
    auto* vor_grid = new QGridLayout(gb_vor);
    lab2_vorschub = new QLabel(gb_vor);
    in_vorschub = new TInput32(gb_vor);
    lab_vorschub = new QLabel(gb_vor);
    vor_grid->addWidget(lab2_vorschub, 0, 0, 1, 2);
    vor_grid->addWidget(in_vorschub, 1, 0);
    vor_grid->addWidget(lab_vorschub, 1, 1);

    gb_timebase = new QGroupBox(tab_units);
    auto* time_grid = new QGridLayout(gb_timebase);
    lab_speed = new QLabel(gb_timebase);
    in_speed = new TInput32(gb_timebase);
    lab_accel = new QLabel(gb_timebase);
    in_accel = new TInput32(gb_timebase);
    time_grid->addWidget(lab_speed, 0, 0);
    time_grid->addWidget(in_speed, 0, 1);
    time_grid->addWidget(lab_accel, 1, 0);
    time_grid->addWidget(in_accel, 1, 1);

    rg_time1 = new TUpdateRadioGroup(tab_units);
    rg_time2 = new TUpdateRadioGroup(tab_units);

    gb_getriebe = new QGroupBox(tab_units);
    auto* gear_grid = new QGridLayout(gb_getriebe);
    ucb_getriebe = new TUpdateCheckbox(gb_getriebe);
    lab_zaehl = new QLabel(gb_getriebe);
    in_zaehl = new TInput32(gb_getriebe);
    lab_nenn = new QLabel(gb_getriebe);
    in_nenn = new TInput32(gb_getriebe);
    gear_grid->addWidget(ucb_getriebe, 0, 0, 1, 2);
    gear_grid->addWidget(lab_zaehl, 1, 0);
    gear_grid->addWidget(in_zaehl, 1, 1);
    gear_grid->addWidget(lab_nenn, 2, 0);
    gear_grid->addWidget(in_nenn, 2, 1);

    Panel1 = new QFrame(tab_units);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* panel_box = new QVBoxLayout(Panel1);
    lab_state = new QLabel(Panel1);
    lab_state->setAlignment(Qt::AlignCenter);
    lab_units = new QLabel(Panel1);
    panel_box->addWidget(lab_state);
    panel_box->addWidget(lab_units);

    // Groups that are never shown together share a column: gear or feed below the modes,
    // the time base or the torque group beside them, the radio groups below the units.
    auto* left = new QVBoxLayout;
    left->addWidget(gb_modus);
    left->addWidget(gb_getriebe);
    left->addWidget(gb_vor);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(gb_units);
    right->addWidget(rg_time1);
    right->addWidget(rg_time2);
    right->addWidget(gb_timebase);
    right->addWidget(gb_torque_const);
    right->addStretch(1);
    units_grid->addLayout(left, 0, 0);
    units_grid->addLayout(right, 0, 1);
    units_grid->addWidget(Panel1, 1, 0, 1, 2);

    // ---- page of the decimals
    tab_decimals = new QWidget;
    pages->addTab(tab_decimals, QString());
    auto* dec_box = new QVBoxLayout(tab_decimals);
    const auto decimal_group = [&](QGroupBox*& group, QLabel*& label, Tscrollnumber*& field) {
        group = new QGroupBox(tab_decimals);
        auto* h = new QHBoxLayout(group);
        label = new QLabel(group);
        field = new Tscrollnumber(group);
        field->set_loading(true);
        field->set_Fraktal(0);
        field->set_MinValue(0);
        field->set_MaxValue(5);
        field->set_loading(false);
        h->addWidget(label);
        h->addWidget(field, 1);
        dec_box->addWidget(group);
    };
    decimal_group(gr_x, lab_dec_x, in_dec_x);
    decimal_group(gr_n, lab_dec_n, in_dec_n);
    decimal_group(gr_a, lab_dec_a, in_dec_a);
    dec_box->addStretch(1);

    // ---- page of the direct input
    tab_direct = new QWidget;
    pages->addTab(tab_direct, QString());
    auto* direct_layout = new QVBoxLayout(tab_direct);
    lab_warn = new QLabel(tab_direct);
    lab_warn->setWordWrap(true);
    direct_layout->addWidget(lab_warn);
    const auto factor_group = [&](QGroupBox*& group, TUpdateCombobox*& box, TInbox*& num, TInbox*& den,
                                  QLabel*& lab_num, QLabel*& lab_den) {
        group = new QGroupBox(tab_direct);
        auto* g = new QGridLayout(group);
        box = new TUpdateCombobox(group);
        box->setMaxVisibleItems(9);
        lab_num = new QLabel(group);
        lab_den = new QLabel(group);
        num = new TInbox(group);
        den = new TInbox(group);
        for (TInbox* f : {num, den}) {
            f->set_loading(true);
            f->set_Decimals(0);
            f->set_prop_factor(1);
            f->set_limits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            f->set_int_limits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            f->set_loading(false);
        }
        g->addWidget(box, 0, 0, 1, 2);
        g->addWidget(lab_num, 1, 0);
        g->addWidget(num, 1, 1);
        g->addWidget(lab_den, 2, 0);
        g->addWidget(den, 2, 1);
        direct_layout->addWidget(group);
    };
    factor_group(gb_fac_x, ucb_x, il_zaehl_x, il_nenn_x, lab_zaehl_x, lab_nenn_x);
    factor_group(gb_fac_n, ucb_n, il_zaehl_n, il_nenn_n, lab_zaehl_n, lab_nenn_n);
    factor_group(gb_fac_a, ucb_a, il_zaehl_a, il_nenn_a, lab_zaehl_a, lab_nenn_a);
    cb_hex_x = new QCheckBox(tab_direct);
    direct_layout->addWidget(cb_hex_x);
    direct_layout->addStretch(1);
    for (int q = quantity_x; q <= quantity_a; ++q)
        for (int i = 0; i < 9; ++i)
            direct_box(q)->addItem(QString());

    // ---- buttons
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    m_captions = {
        {this, tx::display_units_1047, cap_no_amp},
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
    m_inputs = {ucb_units,  ucb_dreh_nm, in_vorschub, in_speed,   in_accel,   rg_time1,   rg_time2, ucb_getriebe,
                in_zaehl,   in_nenn,     in_dec_x,    in_dec_n,   in_dec_a,   ucb_x,      ucb_n,    ucb_a,
                il_zaehl_x, il_nenn_x,   il_zaehl_n,  il_nenn_n,  il_zaehl_a, il_nenn_a};

    // ---- settings of the inputs
    for (TInput32* f : {in_vorschub, in_speed, in_accel, in_zaehl, in_nenn}) {
        f->set_loading(true);
        f->set_MinValue(-1000000);
        f->set_MaxValue(1000000);
    }
    in_vorschub->set_Fraktal(10);
    in_speed->set_Fraktal(6);
    in_accel->set_Fraktal(6);
    for (TInput32* f : {in_zaehl, in_nenn}) {
        f->set_Fraktal(0);
        f->set_MinValue(1);
        f->set_MaxValue(2147483647);
        f->set_Value(1);
    }
    for (TInput32* f : {in_vorschub, in_speed, in_accel, in_zaehl, in_nenn})
        f->set_loading(false);

    translational = false;

    // The feed and the gear react to Enter (key release) and to leaving the field; the time
    // bases have no events of their own, the idle step watches them.
    for (TInput32* f : {in_vorschub, in_zaehl, in_nenn})
        f->installEventFilter(this);
    connect(in_vorschub, &TInput32Base::exited, this, &Tp_units_Dlg::in_vorChange, Qt::QueuedConnection);
    connect(in_zaehl, &TInput32Base::exited, this, &Tp_units_Dlg::in_gear_Change, Qt::QueuedConnection);
    connect(in_nenn, &TInput32Base::exited, this, &Tp_units_Dlg::in_gear_Change, Qt::QueuedConnection);

    TGlob* g = glob();
    const bool nm = g && g->phys_units_neu && g->phys_units_neu->get_drehmoment_nm();
    ucb_dreh_nm->setChecked(nm);
    saved_drehmoment_nm = nm;
    if (g && g->phys_units_neu) {
        saved_x = g->phys_units_neu->get_unit_rec(quantity_x);
        saved_n = g->phys_units_neu->get_unit_rec(quantity_n);
        saved_a = g->phys_units_neu->get_unit_rec(quantity_a);
    }
    pages->setCurrentWidget(tab_units);

    const bool hex = g && g->phys_units && g->phys_units->hexformat;
    cb_hex_x->setChecked(hex);
    saved_hexformat = hex;
    cb_hex_Click(false);

    lab_units->clear();
    m_state_display = new Tstate_display(lab_state);

    connect(OKBtn, &QPushButton::clicked, this, &Tp_units_Dlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &Tp_units_Dlg::CancelBtnClick);
    connect(but_std, &QPushButton::clicked, this, &Tp_units_Dlg::but_stdClick);
    connect(but_usr, &QPushButton::clicked, this, &Tp_units_Dlg::but_usrClick);
    connect(but_direct, &QPushButton::clicked, this, &Tp_units_Dlg::but_directClick);
    connect(but_anwend, &QPushButton::clicked, this, &Tp_units_Dlg::but_anwendClick);
    connect(but_dreh_nm, &QPushButton::clicked, this, &Tp_units_Dlg::but_dreh_nmClick);
    connect(ucb_dreh_nm, &QCheckBox::clicked, this, &Tp_units_Dlg::ucb_dreh_nmClick);
    connect(ucb_getriebe, &QCheckBox::toggled, this, [this] { ucb_getriebeClick(true); });
    connect(cb_hex_x, &QCheckBox::clicked, this, [this] { cb_hex_Click(true); });
    connect(rg_time1, &TUpdateRadioGroup::itemClicked, this, &Tp_units_Dlg::rg_time1Click);
    connect(rg_time2, &TUpdateRadioGroup::itemClicked, this, &Tp_units_Dlg::rg_time1Click);
    connect(ucb_units, &QComboBox::activated, this, &Tp_units_Dlg::ucb_unitsChange);
}

bool Tp_units_Dlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (watched == in_vorschub)
            in_vorChange();
        else if (watched == in_zaehl || watched == in_nenn)
            in_gear_Change();
    }
    return tUpdateForm::eventFilter(watched, event);
}

void Tp_units_Dlg::set_variant(int v)
{
    variant = v > 0;
    gb_torque_const->setVisible(!variant);
    but_anwend->setVisible(!variant);
}

// ---------------------------------------------------------------- captions

void Tp_units_Dlg::set_strings()
{
    apply_captions(m_captions);
    rg_time1->set_Items({abbrev(tx::revolutions_per_minute_r_1056), abbrev(tx::revolutions_per_second_r_1057)});
    rg_time2->set_Items(
        {abbrev(tx::revolutions_per_minute_second_1060), abbrev(tx::revolutions_per_square_second_1061)});
    const QString dec_label = get_text(tx::decimal_places_1138) + get_text(tx::text_1224);
    for (QLabel* l : {lab_dec_x, lab_dec_n, lab_dec_a})
        l->setText(dec_label);
    if (TGlob* g = glob(); g && g->phys_units_neu) {
        const ts_units& table = g->phys_units_neu->units();
        for (int q = quantity_x; q <= quantity_a; ++q) {
            TUpdateCombobox* box = direct_box(q);
            // Renaming the chosen item is no choice of the user.
            const bool was_changed = box->changed();
            for (int i = 0; i < 9; ++i)
                box->setItemText(i, table.get_urec_by_type(k_direct_types[q][i]).name);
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

// ---------------------------------------------------------------- reset

void Tp_units_Dlg::win_reset()
{
    apply_pending = false;
    enable_mode_controls(false);
    rg_time1->setVisible(false);
    rg_time2->setVisible(false);
    ok_pressed = false;
    m_ok_gear_checked = false;
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    // A reset in the middle of the OK or cancel sequence drops it; the user must be able to
    // end the window again.
    OKBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    for (int q = quantity_x; q <= quantity_a; ++q)
        direct_box(q)->setCurrentIndex(direct_box(q)->count() - 1);
    m_state_display->show(4);
}

// ---------------------------------------------------------------- steps

std::uint8_t Tp_units_Dlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->phys_units_neu)
        return 0;
    if (close_request) {
        g->phys_units_neu->update_unit_texts();
        g->reset_unit_dialogs();
        if (g->tasklist)
            g->tasklist->reset_task(k_grundkonfig);
        return 1;
    }
    if (state == prog_read_basic)
        read_basic_step();
    else
        update_step();
    return 0;
}

bool Tp_units_Dlg::write_factor_group(std::int32_t base, int quantity, const rec_phys_units& setting)
{
    const std::int32_t offset = what_ctr - base;
    if (offset < 1 || offset > 9)
        return false;
    if (offset % 2 == 1) {
        const int item = (offset - 1) / 2;
        proc().write_c_obj_li(handle(), what_ctr, QLatin1String(k_factor_objects[quantity][item]),
                              factor_value(setting, item));
    } else {
        proc().answer_ok(what_ctr);
    }
    return true;
}

void Tp_units_Dlg::read_basic_step()
{
    TPhys_Units_Neu& svc = units_service();
    TCommProc& p = proc();
    switch (what_ctr) {
    case 0:
        what_ctr = 20;
        return;
    case 20:
        p.read_c_obj(handle(), what_ctr, QStringLiteral("rs232_para_conf"));
        return;
    case 21: {
        std::uint32_t v = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return;
        para_conf = v;
        m_conf_in_drive = v;
        translational = test_bit(para_conf, k_conf_translational);
        std::uint8_t set = svc.get_pset();
        if (!svc.pset_consistent(set))
            set = 13;
        if (set != 13 && TPhys_Units_Neu::is_translational_set(set) != translational) {
            if (translational)
                svc.set_translational_std(true);
            else
                svc.set_rotational_std(true);
            what_ctr = 100;
            error_msg(get_text(tx::inconsistent_display_units_trans_1408));
        } else {
            what_ctr = 200;
        }
        return;
    }
    case 100:
        work_x = svc.get_unit_rec(quantity_x);
        what_ctr = 101;
        return;
    case 110:
        if (p.answer_ok(what_ctr))
            work_n = svc.get_unit_rec(quantity_n);
        return;
    case 120:
        if (p.answer_ok(what_ctr))
            work_a = svc.get_unit_rec(quantity_a);
        return;
    case 130:
        if (p.answer_ok(what_ctr))
            what_ctr = 200;
        return;
    case 200: {
        const bool gear = svc.has_gear(svc.get_pset());
        if (test_bit(para_conf, k_conf_gear) == gear) {
            what_ctr = 900;
            return;
        }
        set_bit(para_conf, k_conf_gear, gear);
        start_conf_write(1u << k_conf_gear, 202);
        return;
    }
    case 202:
        if (TGlob* g = glob(); g->tasklist)
            g->tasklist->reset_task(k_grundkonfig);
        what_ctr = 900;
        return;
    case 900: {
        if (variant)
            error_msg(get_text(tx::if_no_experienced_user_1090));
        std::uint8_t set = svc.get_pset();
        if (!svc.pset_consistent(set))
            set = 13;
        set_surface(set);
        calc_surface(1, set);
        transfer_factors(1);
        reread_x_num = reread_x_den = reread_n_num = reread_n_den = reread_a_num = reread_a_den = false;
        // Everything shown is what the drive holds now.
        clear_changes(m_inputs);
        for (int q = quantity_x; q <= quantity_a; ++q) {
            decimal_field(q)->set_SmallChange(1);
            decimal_field(q)->set_LargeChange(2);
        }
        set_state(prog_update, what_ctr);
        lab_units->setVisible(true);
        return;
    }
    default:
        if (write_factor_group(100, quantity_x, work_x) || write_factor_group(110, quantity_n, work_n) ||
            write_factor_group(120, quantity_a, work_a) || conf_write_step())
            return;
        badstate();
        return;
    }
}

bool Tp_units_Dlg::pending_change()
{
    TPhys_Units_Neu& svc = units_service();
    if (ucb_getriebe->changed()) {
        what_ctr = 10;
        return true;
    }
    const struct {
        TDriveInput* field;
        std::int32_t step;
    } factor_steps[] = {{il_zaehl_x, 20}, {il_nenn_x, 25}, {il_zaehl_n, 40},
                        {il_nenn_n, 45},  {il_zaehl_a, 70}, {il_nenn_a, 75}};
    for (const auto& f : factor_steps)
        if (f.field->changed()) {
            what_ctr = f.step;
            return true;
        }
    for (TInput32* f : {in_speed, in_accel})
        if (f->changed()) {
            in_timeChange();
            f->clear_changed();
            return true;
        }
    const struct {
        bool flag;
        std::int32_t step;
    } rereads[] = {{reread_x_num, 120}, {reread_x_den, 125}, {reread_n_num, 140},
                   {reread_n_den, 145}, {reread_a_num, 170}, {reread_a_den, 175}};
    for (const auto& r : rereads)
        if (r.flag) {
            what_ctr = r.step;
            return true;
        }
    if (apply_pending) {
        what_ctr = 330;
        return true;
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        TUpdateCombobox* box = direct_box(q);
        if (box->changed() && !box->view()->isVisible()) {
            written = true;
            const t_unit_record rec = svc.units().get_urec_by_name(box->currentText());
            rec_phys_units& w = work(q);
            w.unit.dim_index = rec.dim_index;
            w.unit.notation_index = rec.notation_index;
            svc.set_unit_rec(q, w);
            box->clear_changed();
            what_ctr = 500 + 10 * q;
            return true;
        }
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        Tscrollnumber* field = decimal_field(q);
        if (field->changed()) {
            rec_phys_units& w = work(q);
            w.decimals = field->drive_value().to_int();
            svc.set_unit_rec(q, w);
            field->clear_changed();
            what_ctr = 600 + 10 * q;
            return true;
        }
    }
    return false;
}

bool Tp_units_Dlg::write_number(std::int32_t base, int quantity, bool numerator, bool& reread)
{
    const std::int32_t offset = what_ctr - base;
    rec_phys_units& w = work(quantity);
    switch (offset) {
    case 0:
        written = true;
        factor_field(quantity, numerator)->clear_changed();
        reread = true;
        what_ctr = base + 1;
        transfer_factors(0);
        return true;
    case 1:
        proc().write_c_obj_li(handle(), what_ctr,
                              QLatin1String(k_factor_objects[quantity][numerator ? fi_numerator : fi_divisor]),
                              numerator ? w.numerator : w.divisor);
        return true;
    case 2:
        if (proc().answer_ok(what_ctr))
            what_ctr = 0;
        return true;
    default:
        return false;
    }
}

bool Tp_units_Dlg::reread_number(std::int32_t base, int quantity, bool numerator, bool& flag)
{
    const std::int32_t offset = what_ctr - base;
    if (offset == 0) {
        lab_units->setVisible(false);
        m_state_display->show(2);
        proc().read_c_obj(handle(), what_ctr,
                          QLatin1String(k_factor_objects[quantity][numerator ? fi_numerator : fi_divisor]));
        return true;
    }
    if (offset == 1) {
        std::int32_t v = 0;
        if (proc().read_c_obj_li_ok(what_ctr, v)) {
            rec_phys_units& w = work(quantity);
            (numerator ? w.numerator : w.divisor) = v;
            units_service().set_unit_rec(quantity, w);
            transfer_factors(1);
            flag = false;
            what_ctr = 0;
        }
        return true;
    }
    return false;
}

void Tp_units_Dlg::update_step()
{
    TPhys_Units_Neu& svc = units_service();
    TCommProc& p = proc();
    TGlob& g = *glob();
    const std::int32_t step = what_ctr;

    if (step == 0) {
        if (ok_pressed) {
            // Everything the user changed goes to the drive before the confirmation, so no
            // window scales with a factor the drive never got.
            if (!m_ok_gear_checked) {
                m_ok_gear_checked = true;
                drop_unit_gear();
            }
            if (pending_change())
                return;
            what_ctr = test_bit(para_conf, k_conf_gear) != test_bit(m_conf_in_drive, k_conf_gear) ? 248 : 250;
            return;
        }
        if (restoring) {
            what_ctr = 200;
            return;
        }
        if (pending_change())
            return;
        m_state_display->show(3);
        lab_units->setVisible(true);
        enable_mode_controls(true);
        return;
    }

    switch (step) {
    case 10:
        ucb_getriebe->clear_changed();
        start_conf_write(1u << k_conf_gear, 11);
        return;
    case 11:
        if (g.tasklist)
            g.tasklist->reset_task(k_grundkonfig);
        what_ctr = 0;
        return;
    case 330:
        written = true;
        lab_units->setVisible(false);
        m_state_display->show(1);
        apply_pending = false;
        work_x = svc.get_unit_rec(quantity_x);
        what_ctr = 331;
        return;
    case 340:
        if (p.answer_ok(what_ctr))
            work_n = svc.get_unit_rec(quantity_n);
        return;
    case 350:
        if (p.answer_ok(what_ctr))
            work_a = svc.get_unit_rec(quantity_a);
        return;
    case 360:
        if (p.answer_ok(what_ctr))
            reread_x_num = reread_x_den = reread_n_num = reread_n_den = reread_a_num = reread_a_den = true;
        return;
    case 361:
        g.reset_unit_dialogs();
        if (g.tasklist)
            g.tasklist->reset_task(k_grundkonfig);
        units_changed();
        return;
    case 248:
        start_conf_write(1u << k_conf_gear, 250);
        return;
    case 250:
        m_seq.clear(&p, handle());
        add_commissioning_bits(m_seq, 1u << k_commiss_units, true, [](std::uint32_t word) {
            if (TGlob* gl = glob())
                gl->commiss_state = word;
        });
        what_ctr = 251;
        return;
    case 251:
        if (m_seq.step(p, handle()) == TDriveSequence::Status::running)
            return;
        m_seq.clear(&p, handle());
        what_ctr = 254;
        return;
    case 254:
        if (g.commiss_step == 5)
            g.commiss_step = 6;
        close_request = true;
        return;
    default:
        break;
    }

    if (step >= 200 && step <= 234) {
        restore_step();
        return;
    }
    // Unit of the direct page: dimension index, then notation index.
    if (step >= 500 && step <= 524 && step % 10 <= 4) {
        const int q = (step - 500) / 10;
        const rec_phys_units& w = work(q);
        switch (step % 10) {
        case 0: p.write_c_obj_li(handle(), what_ctr, QLatin1String(k_factor_objects[q][fi_var_i]), w.unit.dim_index); return;
        case 2:
            p.write_c_obj_li(handle(), what_ctr, QLatin1String(k_factor_objects[q][fi_conv_i]), w.unit.notation_index);
            return;
        case 4: units_changed(); return;
        default: p.answer_ok(what_ctr); return;
        }
    }
    if (step >= 600 && step <= 622 && step % 10 <= 2) {
        const int q = (step - 600) / 10;
        switch (step % 10) {
        case 0:
            written = true;
            p.write_c_obj_li(handle(), what_ctr, QLatin1String(k_factor_objects[q][fi_decimals]), work(q).decimals);
            return;
        case 1: p.answer_ok(what_ctr); return;
        default: units_changed(); return;
        }
    }
    if (write_factor_group(330, quantity_x, work_x) || write_factor_group(340, quantity_n, work_n) ||
        write_factor_group(350, quantity_a, work_a))
        return;
    if (write_number(20, quantity_x, true, reread_x_num) || write_number(25, quantity_x, false, reread_x_den) ||
        write_number(40, quantity_n, true, reread_n_num) || write_number(45, quantity_n, false, reread_n_den) ||
        write_number(70, quantity_a, true, reread_a_num) || write_number(75, quantity_a, false, reread_a_den))
        return;
    if (reread_number(120, quantity_x, true, reread_x_num) || reread_number(125, quantity_x, false, reread_x_den) ||
        reread_number(140, quantity_n, true, reread_n_num) || reread_number(145, quantity_n, false, reread_n_den) ||
        reread_number(170, quantity_a, true, reread_a_num) || reread_number(175, quantity_a, false, reread_a_den) ||
        conf_write_step())
        return;
    badstate();
}

void Tp_units_Dlg::start_conf_write(std::uint32_t mask, std::int32_t next)
{
    // Other windows own the other bits of the word: it is read fresh and written back with
    // only these bits changed, the processor held throughout.
    m_seq.clear(&proc(), handle());
    m_seq.shared_word(QStringLiteral("rs232_para_conf"), mask, [this] { return para_conf; },
                      [this](std::uint32_t word) {
                          para_conf = word;
                          m_conf_in_drive = word;
                      });
    m_conf_next = next;
    what_ctr = 700;
}

bool Tp_units_Dlg::conf_write_step()
{
    if (what_ctr != 700)
        return false;
    TCommProc& p = proc();
    // A failed fresh read writes nothing; the dialog goes on with the word the drive keeps.
    if (m_seq.step(p, handle()) != TDriveSequence::Status::running) {
        m_seq.clear(&p, handle());
        what_ctr = m_conf_next;
    }
    return true;
}

void Tp_units_Dlg::restore_step()
{
    TPhys_Units_Neu& svc = units_service();
    TCommProc& p = proc();
    TGlob& g = *glob();
    const std::int32_t step = what_ctr;
    if (step <= 229) {
        if (step == 200) {
            work_x = saved_x;
            work_n = saved_n;
            work_a = saved_a;
            svc.set_unit_rec(quantity_x, saved_x);
            svc.set_unit_rec(quantity_n, saved_n);
            svc.set_unit_rec(quantity_a, saved_a);
        }
        const int index = (step - 200) / 2;
        const int q = index / 5;
        const int item = index % 5;
        if (step % 2 == 0)
            p.write_c_obj_li(handle(), what_ctr, QLatin1String(k_factor_objects[q][item]), factor_value(work(q), item));
        else
            p.answer_ok(what_ctr);
        return;
    }
    switch (step) {
    case 230: {
        const std::uint8_t set = svc.get_pset();
        set_bit(para_conf, k_conf_translational, TPhys_Units_Neu::is_translational_set(set));
        // The gear bit goes back with the factors, by the same rule as at opening.
        set_bit(para_conf, k_conf_gear, svc.has_gear(set));
        start_conf_write((1u << k_conf_translational) | (1u << k_conf_gear), 234);
        return;
    }
    case 234:
        if (g.commiss_step == 5)
            g.commiss_step = 7;
        svc.set_drehmoment_nm(saved_drehmoment_nm);
        if (g.phys_units)
            g.phys_units->hexformat = saved_hexformat;
        cb_hex_x->setChecked(saved_hexformat);
        cb_hex_Click(false);
        g.reset_setpoint_dialogs();
        close_request = true;
        return;
    default:
        badstate();
        return;
    }
}

// ---------------------------------------------------------------- local operations

void Tp_units_Dlg::units_changed()
{
    TGlob& g = *glob();
    units_service().update_unit_texts();
    g.reset_unit_dialogs();
    if (g.tasklist)
        g.tasklist->reset_task(k_grundkonfig);
    what_ctr = 0;
}

void Tp_units_Dlg::transfer_factors(int direction)
{
    TPhys_Units_Neu& svc = units_service();
    if (direction == 1) {
        work_x = svc.get_unit_rec(quantity_x);
        work_n = svc.get_unit_rec(quantity_n);
        work_a = svc.get_unit_rec(quantity_a);
        for (int q = quantity_x; q <= quantity_a; ++q) {
            const rec_phys_units& w = work(q);
            factor_field(q, true)->show_in_step(w.numerator);
            factor_field(q, false)->show_in_step(w.divisor);
            direct_box(q)->show_in_step(
                svc.units().get_urec_by_dim(w.unit.dim_index, w.unit.notation_index, q).name);
            decimal_field(q)->show_drive_value(w.decimals);
        }
        clear_changes({in_zaehl, in_nenn});
        return;
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        rec_phys_units& w = work(q);
        w.numerator = factor_field(q, true)->drive_value().to_int();
        w.divisor = factor_field(q, false)->drive_value().to_int();
        if (w.numerator == 0)
            zero_value_msg(factor_field(q, true), w.numerator);
        if (w.divisor == 0)
            zero_value_msg(factor_field(q, false), w.divisor);
    }
}

void Tp_units_Dlg::zero_value_msg(TInbox* field, std::int32_t& working_value)
{
    numedit::set_text_colour(field, QColor(0x00, 0x80, 0x00));
    msg_dlg_pos(get_text(tx::value_has_be_unequal_1399), mt_information, mb_ok, 0, 300, 100);
    working_value = 1;
    field->set_Value(1);
    // Still to be sent: the drive gets the 1 on a later step.
    field->set_changed(true);
    numedit::set_text_colour(field, QColor(0x80, 0x00, 0x00));
}

bool Tp_units_Dlg::drop_unit_gear()
{
    if (!ucb_getriebe->isChecked() || in_zaehl->Value() != in_nenn->Value())
        return false;
    ucb_getriebe->setChecked(false);
    transfer_factors(0);
    return true;
}

void Tp_units_Dlg::set_unit_types(int tx, int tn, int ta)
{
    const ts_units& table = units_service().units();
    work_x.unit = table.get_urec_by_type(tx);
    work_n.unit = table.get_urec_by_type(tn);
    work_a.unit = table.get_urec_by_type(ta);
}

void Tp_units_Dlg::update_direct_access()
{
    if (shown(im_direct, gb_modus)) {
        lab_warn->setText(get_text(tx::warning_menu_reserved_for_1158));
        enable_direct_controls(true);
    } else {
        lab_warn->setText(get_text(tx::write_access_only_for_1238));
        enable_direct_controls(false);
    }
}

void Tp_units_Dlg::enable_mode_controls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{but_std, but_usr, but_direct, ucb_units, but_anwend, ucb_dreh_nm,
                                                      gb_vor, in_vorschub, in_zaehl, in_nenn, gb_timebase, in_speed,
                                                      in_accel, rg_time1, rg_time2, in_dec_x, in_dec_n, in_dec_a})
        w->setEnabled(on);
    if (!on)
        enable_direct_controls(false);
}

void Tp_units_Dlg::enable_direct_controls(bool on)
{
    for (int q = quantity_x; q <= quantity_a; ++q) {
        factor_field(q, true)->set_Is_Enabled(on);
        factor_field(q, false)->set_Is_Enabled(on);
        direct_box(q)->setEnabled(on);
    }
    for (QLabel* l : {lab_zaehl_x, lab_nenn_x, lab_zaehl_n, lab_nenn_n, lab_zaehl_a, lab_nenn_a})
        l->setEnabled(on);
}

void Tp_units_Dlg::set_feed_value(double value)
{
    const bool changed = in_vorschub->changed();
    in_vorschub->set_Value(value);
    in_vorschub->set_changed(changed);
}

// ---------------------------------------------------------------- modes and unit sets

std::uint8_t Tp_units_Dlg::get_surface_set()
{
    const bool std_mode = shown(im_std, gb_modus);
    const bool usr_mode = shown(im_usr, gb_modus);
    if (!std_mode && !usr_mode)
        return 13;
    std::uint8_t set = 13;
    if (std_mode && translational) {
        switch (ucb_units->currentIndex()) {
        case 0: set = 6; break;
        case 1: set = 7; break;
        case 2: set = 8; break;
        default:
            error_msg(QStringLiteral("fatal error 2 Tphys_units_Dlg.get_surface_set"));
            set = 13;
            break;
        }
    } else if (std_mode) {
        switch (ucb_units->currentIndex()) {
        case 0: set = 1; break;
        case 1: set = 2; break;
        case 2:
            if (rg_time1->ItemIndex() < 0)
                rg_time1->set_ItemIndex(0);
            if (rg_time2->ItemIndex() < 0)
                rg_time2->set_ItemIndex(0);
            if (rg_time1->ItemIndex() == 1)
                set = 5;
            else if (rg_time2->ItemIndex() == 0)
                set = 3;
            else if (rg_time2->ItemIndex() == 1)
                set = 4;
            break;
        default:
            error_msg(QStringLiteral("fatal error 3 Tphys_units_Dlg.get_surface_set"));
            set = 13;
            break;
        }
    }
    if (usr_mode)
        set = 11;
    return set;
}

void Tp_units_Dlg::set_surface(std::uint8_t set)
{
    shown_set = set;
    if (set != 13) {
        lab_state->setVisible(true);
        lab_units->setVisible(true);
        enable_direct_controls(false);
    }
    const auto markers = [&](QLabel* on) {
        for (QLabel* im : {im_std, im_usr, im_direct})
            im->setVisible(im == on);
    };
    switch (set) {
    case 0:
        gb_units->setVisible(false);
        ucb_units->setVisible(false);
        gb_timebase->setVisible(false);
        gb_vor->setVisible(false);
        gb_getriebe->setVisible(false);
        markers(nullptr);
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
        const bool linear = set >= 6;
        gb_units->setVisible(true);
        ucb_units->setVisible(true);
        gb_timebase->setVisible(false);
        gb_vor->setVisible(linear);
        gb_getriebe->setVisible(!linear);
        markers(im_std);
        break;
    }
    case 11:
        gb_units->setVisible(false);
        gb_timebase->setVisible(true);
        gb_vor->setVisible(true);
        gb_getriebe->setVisible(false);
        markers(im_usr);
        break;
    case 12:
    case 13:
        gb_units->setVisible(false);
        gb_timebase->setVisible(false);
        gb_vor->setVisible(false);
        gb_getriebe->setVisible(false);
        markers(im_direct);
        rg_time1->setVisible(false);
        rg_time2->setVisible(false);
        lab_state->setVisible(false);
        lab_units->setVisible(false);
        pages->setCurrentWidget(tab_units);
        enable_direct_controls(true);
        break;
    default:
        error_msg(QStringLiteral("fatal error 1 Tp_units_Dlg.set_surface: invalid parameter set!"));
        break;
    }
    fill_unit_choice();
    update_direct_access();
    switch (set) {
    case 1:
    case 6: ucb_units->setCurrentIndex(0); break;
    case 2:
    case 7: ucb_units->setCurrentIndex(1); break;
    case 8: ucb_units->setCurrentIndex(2); break;
    case 3:
    case 4:
    case 5:
        ucb_units->setCurrentIndex(2);
        rg_time1->set_ItemIndex(set == 5 ? 1 : 0);
        rg_time2->set_ItemIndex(set == 3 ? 0 : 1);
        break;
    default: break;
    }
    ucb_getriebeClick(false);
    show_unit_summary(set);
}

void Tp_units_Dlg::fill_unit_choice()
{
    but_anwend->setText(get_text(translational ? tx::translatory_rotatory_1752 : tx::rotatory_translatory_1751));
    QStringList items;
    if (shown_set >= 1 && shown_set <= 5)
        items = {get_text(tx::degree_1052), get_text(tx::radiant_rad_1109), get_text(tx::revolutions_r_1051)};
    else if (shown_set >= 6 && shown_set <= 8)
        items = {get_text(tx::meter_m_1053), get_text(tx::millimeter_mm_1054), get_text(tx::micrometer_um_1072)};
    else if (shown_set == 11)
        items = {get_text(tx::user_defined_1073)};
    const int selected = ucb_units->currentIndex();
    if (!items.isEmpty()) {
        while (ucb_units->count() > items.size())
            ucb_units->removeItem(ucb_units->count() - 1);
        for (int i = 0; i < items.size(); ++i) {
            if (i < ucb_units->count())
                ucb_units->setItemText(i, items[i]);
            else
                ucb_units->addItem(items[i]);
        }
    } else if (shown_set == 12 || shown_set == 13) {
        if (ucb_units->count() == 0)
            ucb_units->addItem(get_text(tx::no_unit_1055));
        else
            ucb_units->setItemText(0, get_text(tx::no_unit_1055));
    }
    if (selected >= 0 && selected < ucb_units->count())
        ucb_units->setCurrentIndex(selected);
}

void Tp_units_Dlg::show_unit_summary(std::uint8_t set)
{
    // The position, speed and acceleration unit of each set.
    static constexpr int texts[9][3] = {
        {tx::increments_inc_1049, tx::revolutions_per_minute_r_1056, tx::revolutions_per_minute_second_1060},
        {tx::degree_1052, tx::degree_per_second_s_1074, tx::degree_per_square_second_1076},
        {tx::radiant_rad_1109, tx::radiant_second_rad_s_1110, tx::radiant_second2_rad_s2_1111},
        {tx::revolutions_r_1051, tx::revolutions_per_minute_r_1056, tx::revolutions_per_minute_second_1060},
        {tx::revolutions_r_1051, tx::revolutions_per_minute_r_1056, tx::revolutions_per_square_second_1061},
        {tx::revolutions_r_1051, tx::revolutions_per_second_r_1057, tx::revolutions_per_square_second_1061},
        {tx::meter_m_1053, tx::meters_per_second_m_1058, tx::meters_per_square_second_1062},
        {tx::millimeter_mm_1054, tx::millimeters_per_second_mm_1059, tx::millimeters_per_square_second_1063},
        {tx::micrometer_um_1072, tx::micrometers_per_second_um_1075, tx::micrometers_per_square_second_1077},
    };
    QString text = caption_text(tx::display_units_1047, cap_no_amp) + QLatin1Char(':');
    if (set <= 8) {
        for (int t : texts[set])
            text += QLatin1Char('\n') + abbrev(t);
    } else if (set == 11) {
        text += QLatin1Char('\n') + get_text(tx::user_defined_1073);
    } else if (set == 12) {
        text += QLatin1Char('\n') + get_text(tx::no_unit_1055);
    }
    lab_units->setText(text);
    const bool revolutions = set >= 3 && set <= 5;
    rg_time1->setVisible(revolutions);
    rg_time2->setVisible(revolutions);
    show_feed_label(set);
}

void Tp_units_Dlg::show_feed_label(std::uint8_t set)
{
    if (set >= 6 && set <= 8) {
        static constexpr int names[3] = {tx::meter_m_1053, tx::millimeter_mm_1054, tx::micrometer_um_1072};
        const int i = std::clamp(ucb_units->currentIndex(), 0, 2);
        lab_vorschub->setText(abbrev(names[i]) + QLatin1Char(' ') + get_text(tx::per_revolution_1105));
    } else if (set == 11) {
        lab_vorschub->setText(get_text(tx::user_defined_1073) + QLatin1Char(' ') + get_text(tx::per_revolution_1105));
    } else {
        lab_vorschub->clear();
    }
}

void Tp_units_Dlg::calc_surface(int direction, std::uint8_t set)
{
    TPhys_Units_Neu& svc = units_service();
    work_x = svc.get_unit_rec(quantity_x);
    work_n = svc.get_unit_rec(quantity_n);
    work_a = svc.get_unit_rec(quantity_a);
    for (rec_phys_units* w : {&work_x, &work_n, &work_a}) {
        if (w->numerator == 0)
            w->numerator = 1;
        if (w->divisor == 0)
            w->divisor = 1;
    }
    const double p = static_cast<double>(work_x.numerator) / work_x.divisor;
    const double v = static_cast<double>(work_n.numerator) / work_n.divisor;
    const double a = static_cast<double>(work_a.numerator) / work_a.divisor;

    if (direction == 1) {
        if (set >= 1 && set <= 5) {
            ucb_getriebe->setChecked(svc.has_gear(set));
            if (ucb_getriebe->isChecked()) {
                double z = 1;
                double o = 1;
                svc.get_gearfactors(set, z, o);
                in_zaehl->set_Value(z);
                in_nenn->set_Value(o);
            } else {
                in_zaehl->set_Value(1);
                in_nenn->set_Value(1);
            }
            in_zaehl->clear_changed();
            in_nenn->clear_changed();
        } else if ((set >= 6 && set <= 8) || set == 11) {
            const double per_rev = svc.remove_gear_ratio(p);
            set_feed_value(1.0 / per_rev);
            if (set == 11) {
                in_speed->set_Value(60.0 * per_rev / v);
                in_accel->set_Value(60.0 * per_rev / a);
                for (TInput32* f : {in_vorschub, in_speed, in_accel})
                    f->clear_changed();
            }
        }
        return;
    }

    const double z = in_zaehl->Value();
    const double o = in_nenn->Value();
    const double f = in_vorschub->Value();
    const double feed_factor = f == 0 ? 1.0 : 1.0 / f;
    // x = 1/feed; speed and acceleration: 60 display units per minute, divided by a time
    // base where there is one.
    const auto linear = [&](double speed_base, double accel_base) {
        real_to_fraction(work_x.numerator, work_x.divisor, feed_factor);
        work_n.numerator = work_a.numerator = work_x.numerator;
        work_n.divisor = work_a.divisor = work_x.divisor;
        kuerzen_optional(work_n.numerator, work_n.divisor, 60, 1);
        kuerzen_optional(work_a.numerator, work_a.divisor, 60, 1);
        if (speed_base > 0) {
            std::int32_t num = 1;
            std::int32_t den = 1;
            real_to_fraction(num, den, speed_base);
            if (num != 0)
                kuerzen_optional(work_n.numerator, work_n.divisor, den, num);
        }
        if (accel_base > 0) {
            std::int32_t num = 1;
            std::int32_t den = 1;
            real_to_fraction(num, den, accel_base);
            if (num != 0)
                kuerzen_optional(work_a.numerator, work_a.divisor, den, num);
        }
        svc.apply_gear_ratio(work_x);
        svc.apply_gear_ratio(work_n);
        svc.apply_gear_ratio(work_a);
    };
    switch (set) {
    case 0:
        error_msg(QStringLiteral("Tp_units_Dlg.calc_surface: this case not supported!"));
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        static constexpr int types[5][3] = {{ut_degree, ut_degree_per_s, ut_degree_per_s2},
                                            {ut_radian, ut_radian_per_s, ut_radian_per_s2},
                                            {ut_revolution, ut_rpm, ut_rpm_per_s},
                                            {ut_revolution, ut_rpm, ut_rps2},
                                            {ut_revolution, ut_rps, ut_rps2}};
        const int* t = types[set - 1];
        set_unit_types(t[0], t[1], t[2]);
        svc.calc_gear_factor(set, u_pos, z, o, work_x);
        svc.calc_gear_factor(set, u_speed, z, o, work_n);
        svc.calc_gear_factor(set, u_accel, z, o, work_a);
        break;
    }
    case 6:
    case 7:
    case 8: {
        static constexpr int types[3][3] = {{ut_metre, ut_metre_per_s, ut_metre_per_s2},
                                            {ut_millimetre, ut_millimetre_per_s, ut_millimetre_per_s2},
                                            {ut_micrometre, ut_micrometre_per_s, ut_micrometre_per_s2}};
        const int* t = types[set - 6];
        set_unit_types(t[0], t[1], t[2]);
        linear(0, 0);
        break;
    }
    case 11:
        set_unit_types(ut_user, ut_user, ut_user);
        linear(in_speed->Value(), in_accel->Value());
        break;
    default:
        break;
    }
    for (int q = quantity_x; q <= quantity_a; ++q)
        work(q).decimals = decimal_field(q)->drive_value().to_int();
    svc.set_unit_rec(quantity_x, work_x);
    svc.set_unit_rec(quantity_n, work_n);
    svc.set_unit_rec(quantity_a, work_a);
    if (shown(gb_getriebe, tab_units))
        set_bit(para_conf, k_conf_gear, ucb_getriebe->isChecked());
}

void Tp_units_Dlg::apply_surface()
{
    if (shown_set == 13)
        return;
    enable_mode_controls(false);
    if (state == prog_read_basic)
        return;
    calc_surface(0, shown_set);
    apply_pending = true;
    show_unit_summary(shown_set);
}

void Tp_units_Dlg::restore_service()
{
    TGlob& g = *glob();
    TPhys_Units_Neu& svc = units_service();
    svc.set_unit_rec(quantity_x, saved_x);
    svc.set_unit_rec(quantity_n, saved_n);
    svc.set_unit_rec(quantity_a, saved_a);
    const bool torque_changed = svc.get_drehmoment_nm() != saved_drehmoment_nm;
    svc.set_drehmoment_nm(saved_drehmoment_nm);
    if (g.phys_units)
        g.phys_units->hexformat = saved_hexformat;
    cb_hex_x->setChecked(saved_hexformat);
    cb_hex_Click(false);
    if (torque_changed)
        g.reset_setpoint_dialogs();
}

// ---------------------------------------------------------------- event handlers

void Tp_units_Dlg::but_stdClick()
{
    in_speed->set_Value(1);
    in_accel->set_Value(1);
    set_feed_value(1);
    in_zaehl->set_Value(1);
    in_nenn->set_Value(1);
    set_surface(translational ? 6 : 3);
    apply_surface();
}

void Tp_units_Dlg::but_usrClick()
{
    in_speed->set_Value(1);
    in_accel->set_Value(1);
    set_feed_value(1);
    in_zaehl->set_Value(1);
    in_nenn->set_Value(1);
    set_surface(11);
    apply_surface();
}

void Tp_units_Dlg::but_directClick()
{
    error_msg(get_text(tx::warning_direct_input_of_1237));
    set_surface(13);
    apply_surface();
    pages->setCurrentWidget(tab_direct);
}

void Tp_units_Dlg::ucb_unitsChange()
{
    shown_set = get_surface_set();
    apply_surface();
}

void Tp_units_Dlg::rg_time1Click()
{
    // Revolutions per second with (r/min)/s is no unit set: r/s goes with r/s².
    if (rg_time1->ItemIndex() == 1 && rg_time2->ItemIndex() == 0)
        rg_time2->set_ItemIndex(1);
    ucb_unitsChange();
}

void Tp_units_Dlg::in_vorChange()
{
    if (state != prog_update || !shown(in_vorschub, tab_units) || !in_vorschub->changed())
        return;
    const double f = in_vorschub->Value();
    if (f <= 0)
        set_feed_value(1);
    else if (f < 0.000001)
        set_feed_value(0.000001);
    else if (f > 1000000)
        set_feed_value(1000000);
    shown_set = get_surface_set();
    in_vorschub->clear_changed();
    apply_surface();
}

void Tp_units_Dlg::in_timeChange()
{
    if (state != prog_update || !shown(gb_timebase, tab_units))
        return;
    for (TInput32* f : {in_speed, in_accel}) {
        if (!f->changed())
            continue;
        double t = f->Value();
        if (t < 0)
            t = -t;
        if (t < 0.000001)
            t = 0.000001;
        else if (t > 10000000)
            t = 10000000;
        f->set_Value(t);
        shown_set = get_surface_set();
        f->clear_changed();
        apply_surface();
    }
}

void Tp_units_Dlg::in_gear_Change()
{
    if (state != prog_update || !shown(in_zaehl, tab_units) || !shown(in_nenn, tab_units))
        return;
    if (!any_changed({in_zaehl, in_nenn}))
        return;
    if (std::fabs(in_zaehl->Value()) < 0.9)
        in_zaehl->set_Value(1);
    if (in_nenn->Value() < 0)
        in_nenn->set_Value(-in_nenn->Value());
    in_zaehl->clear_changed();
    in_nenn->clear_changed();
    apply_surface();
}

void Tp_units_Dlg::ucb_getriebeClick(bool from_box)
{
    const bool on = ucb_getriebe->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{in_zaehl, in_nenn, lab_zaehl, lab_nenn})
        w->setVisible(on);
    if (from_box && !on) {
        in_zaehl->set_Value(1);
        in_nenn->set_Value(1);
        apply_surface();
    }
}

void Tp_units_Dlg::but_anwendClick() { open_task(k_grundkonfig); }

void Tp_units_Dlg::ucb_dreh_nmClick()
{
    written = true;
    units_service().set_drehmoment_nm(ucb_dreh_nm->isChecked());
    glob()->reset_setpoint_dialogs();
}

void Tp_units_Dlg::but_dreh_nmClick() { open_task(QStringLiteral("modat"), 0); }

void Tp_units_Dlg::cb_hex_Click(bool from_box)
{
    TGlob* g = glob();
    TPhys_Units* settings = g ? g->phys_units.get() : nullptr;
    if (from_box) {
        if (settings)
            settings->hexformat = cb_hex_x->isChecked();
        written = true;
    }
    const bool hex = settings ? settings->hexformat : cb_hex_x->isChecked();
    for (int q = quantity_x; q <= quantity_a; ++q)
        for (bool numerator : {true, false})
            factor_field(q, numerator)->set_Viewing(hex ? tInboxView::view_shex_32 : tInboxView::view_dec);
    if (from_box && settings)
        settings->save();
}

void Tp_units_Dlg::OKBtnClick()
{
    if (any_changed({in_zaehl, in_nenn, in_vorschub}))
        apply_surface();
    OKBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    ok_pressed = true;
}

void Tp_units_Dlg::CancelBtnClick()
{
    TGlob& g = *glob();
    OKBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    if (g.commiss_step == 5)
        g.commiss_step = 7;
    if (written && g.commproc && g.commproc->online_or_file()) {
        msg_restore();
        translational = false;
        para_conf = 0;
        reread_x_num = reread_x_den = reread_n_num = reread_n_den = reread_a_num = reread_a_den = false;
        transfer_factors(1);
        restoring = true;
    } else {
        // Without a drive nothing can be written back; the program at least must not go on
        // scaling with units chosen in a cancelled dialog.
        if (g.commproc && !g.commproc->online_or_file())
            restore_service();
        close_request = true;
    }
}

// ---------------------------------------------------------------- helpers

TInbox* Tp_units_Dlg::factor_field(int quantity, bool numerator) const
{
    switch (quantity) {
    case quantity_x: return numerator ? il_zaehl_x : il_nenn_x;
    case quantity_n: return numerator ? il_zaehl_n : il_nenn_n;
    default: return numerator ? il_zaehl_a : il_nenn_a;
    }
}

rec_phys_units& Tp_units_Dlg::work(int quantity)
{
    switch (quantity) {
    case quantity_x: return work_x;
    case quantity_n: return work_n;
    default: return work_a;
    }
}

TUpdateCombobox* Tp_units_Dlg::direct_box(int quantity) const
{
    switch (quantity) {
    case quantity_x: return ucb_x;
    case quantity_n: return ucb_n;
    default: return ucb_a;
    }
}

Tscrollnumber* Tp_units_Dlg::decimal_field(int quantity) const
{
    switch (quantity) {
    case quantity_x: return in_dec_x;
    case quantity_n: return in_dec_n;
    default: return in_dec_a;
    }
}

// ---------------------------------------------------------------- opener

bool menu_p_units(int variant)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    auto* dlg = new Tp_units_Dlg;
    dlg->set_variant(variant);
    dlg->show();
    if (!g->tasklist->melden(dlg, true, QStringLiteral("p_units")))
        return false;
    dlg->set_registered(true);
    for (TInbox* f : {dlg->il_zaehl_x, dlg->il_nenn_x, dlg->il_zaehl_n, dlg->il_nenn_n, dlg->il_zaehl_a, dlg->il_nenn_a})
        f->set_Scrollbar_visible(false);
    return true;
}

}  // namespace tvx
