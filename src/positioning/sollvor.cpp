#include "positioning/sollvor.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/sourceimages.h"
#include "ui/stopcontrols.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"
#include "ui/valueboxes.h"
#include "ui/windowkeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tvx {

namespace {

constexpr int k_serial_channel = 3;
constexpr int k_feature_jog = 1;
constexpr std::uint32_t k_unread_again_ms = 1000;

// Setpoint objects of the serial line, their selector words, then the jog objects.
const char* const k_objects[12] = {"spdc_n_ref_rs232",       "spdc_n_ref_hilf_rs232", "currc_i_ref_rs232",
                                   "currc_i_lim_rs232",      "currc_sel_i_lim_switch", "currc_sel_i_switch",
                                   "spdc_sel_n_switch",      "spdc_sel_h_n_switch",   "spdc_n_ref_jog1",
                                   "spdc_n_ref_jog2",        "currc_i_ref_jog1",      "currc_i_ref_jog2"};
// The selector word of each setpoint.
const int k_selector_of[4] = {TSollVorgDlg::v_sel_n, TSollVorgDlg::v_sel_h_n, TSollVorgDlg::v_sel_i,
                              TSollVorgDlg::v_sel_i_lim};

const OwnText k_send_old_values{
    "Die Werte vom Öffnen des Fensters (Sollwerte und Tippsollwerte) wieder senden? Bei Nein behält der Antrieb "
    "seine jetzigen Werte.\nEin Sollwert, der jetzt 0 ist, bleibt 0, solange der Regler freigegeben sein kann.",
    "Send the values of the window's opening (setpoints and jog setpoints) again? With No the drive keeps its "
    "present values.\nA setpoint that is 0 now stays at 0 while the controller may be enabled.",
    "Renvoyer les valeurs de l'ouverture de la fenêtre (consignes et consignes de marche par à-coups) ? Avec Non, "
    "le variateur garde ses valeurs actuelles.\nUne consigne qui est à 0 maintenant reste à 0 tant que le "
    "régulateur peut être validé."};

// Until the read-back shows what the drive holds after Stop, a setpoint shows no number: the
// drive may have refused the zero and still turn the motor.
const OwnText k_stop_not_read_back{"Stop gesendet, der Wert des Antriebs ist noch nicht zurückgelesen",
                                   "Stop sent, the drive's value is not read back yet",
                                   "Arrêt envoyé, la valeur de l'entraînement n'est pas encore relue"};

const OwnText k_zero_not_taken{
    "Der Antrieb hat die Null nicht übernommen und hält weiter:\n%s",
    "The drive did not take the zero and still holds:\n%s",
    "Le variateur n'a pas pris le zéro et garde toujours :\n%s"};

TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

bool is_setpoint(int value) { return value >= TSollVorgDlg::v_spdc_n && value <= TSollVorgDlg::v_currc_i_lim; }
bool is_torque(int k) { return k == TSollVorgDlg::v_currc_i || k == TSollVorgDlg::v_currc_i_lim; }

}  // namespace

TSollVorgDlg::TSollVorgDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TSollVorgDlg"));
    PageControl = new QTabWidget(this);
    tab_main = new QWidget;
    tab_main->setObjectName(QStringLiteral("tab_main"));
    tab_jog = new QWidget;
    tab_jog->setObjectName(QStringLiteral("tab_jog"));

    const char* inputs[4] = {"in_spdc_n", "in_spdc_n_h", "in_currc_i", "in_currc_i_lim"};
    Tscrollnumber** fields[4] = {&in_spdc_n, &in_spdc_n_h, &in_currc_i, &in_currc_i_lim};
    auto* main_grid = new QGridLayout(tab_main);
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        auto* box = gb_setpoint[i] = new QGroupBox(tab_main);
        *fields[k] = new Tscrollnumber(box);
        (*fields[k])->setObjectName(QLatin1String(inputs[k]));
        ucb_transfer[i] = new TUpdateCheckbox(box);
        ucb_transfer[i]->setObjectName(QStringLiteral("ucb_transfer%1").arg(k + 1));
        but_transfer[i] = new QPushButton(box);
        but_transfer[i]->setObjectName(QStringLiteral("but_transfer%1").arg(k + 1));
        img_pfeil[i] = make_source_image(source_arrow, box);
        img_ruhe[i] = make_source_image(source_rest, box);
        auto* grid = new QGridLayout(box);
        grid->addWidget(*fields[k], 0, 0, 1, 2);
        grid->addWidget(img_pfeil[i], 0, 2);
        grid->addWidget(img_ruhe[i], 0, 2);
        grid->addWidget(ucb_transfer[i], 1, 0);
        grid->addWidget(but_transfer[i], 1, 1);
        grid->setColumnMinimumWidth(0, 150);
        grid->setColumnMinimumWidth(2, 28);
        main_grid->addWidget(box, k / 2, k % 2);
        connect(ucb_transfer[i], &QCheckBox::clicked, this, [this, k] { ucb_transferClick(k); });
        connect(but_transfer[i], &QPushButton::clicked, this, [this, k] { but_transferClick(k); });
    }
    but_stop = new QPushButton(QStringLiteral("Stop"), tab_main);
    but_stop->setObjectName(QStringLiteral("but_stop"));
    but_stop->setStyleSheet(QStringLiteral("QPushButton { color: #b00000; font-weight: bold; }"));
    main_grid->addWidget(but_stop, 2, 0, 1, 2);
    // The stop acts as it is pressed, before any question of an input (ui/stopcontrols.h).
    make_stop_control(but_stop, [this] { but_stopClick(); });
    acts_on_drive({but_transfer[0], but_transfer[1], but_transfer[2], but_transfer[3]});

    gb_jog_n = new QGroupBox(tab_jog);
    gb_jog_m = new QGroupBox(tab_jog);
    make_value_boxes<TInbox>(gb_jog_n, gb_jog_m, lab_jog, {&in_jog_n_1, &in_jog_n_2, &in_jog_m_1, &in_jog_m_2},
                             {"in_jog_n_1", "in_jog_n_2", "in_jog_m_1", "in_jog_m_2"});
    auto* jog_page = new QVBoxLayout(tab_jog);
    jog_page->addWidget(gb_jog_n);
    jog_page->addWidget(gb_jog_m);
    jog_page->addStretch(1);
    PageControl->addTab(tab_main, QString());
    PageControl->addTab(tab_jog, QString());

    lay_out_with_buttons(PageControl, OKBtn, CancelBtn, HelpBtn);
    // After OK has taken the entry being edited: a setpoint that waits for its Transfer button
    // is not written by OK, so it does not keep OK from closing.
    connect(OKBtn, &QPushButton::clicked, this, [this] { drop_untransferred(); });

    for (int v = 0; v < 12; ++v) {
        TSetupValue value;
        value.object = QString::fromLatin1(k_objects[v]);
        value.is_signed = v < v_sel_i_lim || v > v_sel_h_n;
        // Setpoints and jog values: Cancel does not set a stopped motor turning again.
        value.moves_motor = value.is_signed;
        add_value(value);
        if (is_setpoint(v))
            bind_input(v, setpoint(v));
        else if (v >= v_jog_n_1)
            bind_input(v, jog(v - v_jog_n_1));
    }
    // Pending writes go out before OK or Cancel take effect (Stop's zeros are the processor's).
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::cancel,
               TSetupRule::close, TSetupRule::cyclic});

    const int groups[4] = {tx::speed_setpoint_1439, tx::correcting_setpoint_772, tx::torque_setpoint_1445,
                           tx::torque_limitation_1913};
    for (std::size_t i = 0; i < 4; ++i) {
        add_caption(gb_setpoint[i], groups[i]);
        add_caption(ucb_transfer[i], tx::transmit_immediately_19);
        add_caption(but_transfer[i], tx::transfer_124, cap_no_amp);
        add_caption(but_transfer[i], tx::transfer_data_320, cap_hint);
        add_caption(img_pfeil[i], tx::function_active_1772, cap_hint);
        add_caption(img_ruhe[i], tx::function_inactive_1773, cap_hint);
    }
    add_caption(tab_main, tx::main_295);
    add_caption(tab_jog, tx::jog_setpoints_296);
    add_caption(gb_jog_n, tx::jog_setpoints_speed_297);
    add_caption(gb_jog_m, tx::jog_setpoints_torque_298);
    add_caption(HelpBtn, tx::help_149);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(OKBtn, tx::ok_1169);

    if (TGlob* g = glob())
        for (std::size_t i = 0; i < 4; ++i)
            ucb_transfer[i]->setChecked(g->rs232_immediate[i]);
}

Tscrollnumber* TSollVorgDlg::setpoint(int k) const
{
    switch (k) {
    case v_spdc_n: return in_spdc_n;
    case v_spdc_n_h: return in_spdc_n_h;
    case v_currc_i: return in_currc_i;
    default: return in_currc_i_lim;
    }
}

TInbox* TSollVorgDlg::jog(int k) const
{
    switch (k) {
    case 0: return in_jog_n_1;
    case 1: return in_jog_n_2;
    case 2: return in_jog_m_1;
    default: return in_jog_m_2;
    }
}

void TSollVorgDlg::select_page(int page)
{
    const bool jog_page = drive_has_feature(k_feature_jog);
    PageControl->setTabVisible(1, jog_page);
    PageControl->setCurrentWidget(jog_page && page != 1 ? tab_jog : tab_main);
}

void TSollVorgDlg::strings()
{
    setWindowTitle(get_text(tx::setpoint_selection_433) + QStringLiteral(" RS232"));
    for (int k = 0; k < 4; ++k)
        lab_jog[static_cast<std::size_t>(k)]->setText(get_text(tx::jog_setpoint_294) +
                                                     (k % 2 ? QStringLiteral(" 2") : QStringLiteral(" 1")));
    if (get_state() == prog_update)
        set_units();
}

void TSollVorgDlg::reset_window() { enable_inputs(false); }

void TSollVorgDlg::enable_inputs(bool on)
{
    TGlob* g = glob();
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // A setpoint without the drive's value stays unusable until it is read.
        setpoint(k)->setEnabled(on && !value_unread(k));
        ucb_transfer[i]->setEnabled(on);
        if (on && g)
            ucb_transfer[i]->setChecked(g->rs232_immediate[i]);
        but_transfer[i]->setEnabled(on && !ucb_transfer[i]->isChecked());
    }
    // Stop stays usable whatever is on its way: its zeros are the processor's.
}

void TSollVorgDlg::set_units()
{
    TPhys_Units_Neu& u = units();
    const QString speed = QLatin1Char(' ') + u.get_unit_string(quantity_n);
    const QString torque = u.get_drehmoment_nm() ? QStringLiteral(" Nm") : QStringLiteral(" A");
    for (int k = 0; k < 4; ++k) {
        setpoint(k)->set_Fraktal(is_torque(k) ? 3 : u.get_unit_decimals(quantity_n));
        setpoint(k)->set_PostString(is_torque(k) ? torque : speed);
    }
    const double torque_factor = u.get_factor(u_curr_eff) * (u.get_drehmoment_nm() ? u.torque_to_current(1.0) : 1.0);
    for (int k = 0; k < 4; ++k) {
        TInbox* in = jog(k);
        in->set_prop_factor(k < 2 ? u.get_factor(u_speed) : torque_factor);
        in->set_PostString(k < 2 ? speed : torque);
        in->set_Decimals(k < 2 ? u.get_unit_decimals(quantity_n) : 3);
    }
}

double TSollVorgDlg::torque_shown(std::int32_t raw) const
{
    TPhys_Units_Neu& u = units();
    const double amps = raw / (u.get_factor(u_curr) * std::numbers::sqrt2);
    return u.get_drehmoment_nm() ? u.current_to_torque(amps) : amps;
}

std::int32_t TSollVorgDlg::torque_raw(double shown) const
{
    TPhys_Units_Neu& u = units();
    const double amps = u.get_drehmoment_nm() ? u.torque_to_current(shown) : shown;
    return round_to_int(amps * std::numbers::sqrt2 * u.get_factor(u_curr));
}

void TSollVorgDlg::set_ranges()
{
    TPhys_Units_Neu& u = units();
    TGlob* g = glob();
    const double fn = u.get_factor(u_speed);
    const double input_n = u.get_input_max_n();
    for (int k : {v_spdc_n, v_spdc_n_h}) {
        std::uint32_t lo = 0, hi = 0;
        g->get_borderlimits_lw(QString::fromLatin1(k_objects[k]), lo, hi);
        double m = static_cast<std::int32_t>(hi) / fn;
        if (input_n > 0)
            m = std::min(m, input_n);
        Tscrollnumber* s = setpoint(k);
        s->set_silent(true);
        s->set_MinValue(-m);
        s->set_MaxValue(m);
        s->set_Value(0);
        s->set_silent(false);
        s->autoscale();
    }
    for (int k : {v_currc_i, v_currc_i_lim}) {
        std::uint32_t lo = 0, hi = 0;
        g->get_borderlimits_lw(QString::fromLatin1(k_objects[k]), lo, hi);
        double m = static_cast<std::int32_t>(hi) / (u.get_factor(u_curr) * std::numbers::sqrt2);
        if (const double input_i = u.get_input_max_i(); input_i > 0)
            m = std::min(m, input_i);
        if (u.get_drehmoment_nm())
            m = u.current_to_torque(m);
        Tscrollnumber* s = setpoint(k);
        s->set_silent(true);
        // A torque limit is never negative.
        s->set_MinValue(k == v_currc_i_lim ? 0.0 : -m);
        s->set_MaxValue(m);
        s->set_Value(0);
        s->set_silent(false);
        s->autoscale();
    }
    for (int k = 0; k < 4; ++k) {
        TInbox* in = jog(k);
        std::int32_t lo = 0, hi = 0;
        g->get_borderlimits_int(QString::fromLatin1(k_objects[v_jog_n_1 + k]), lo, hi);
        in->set_int_limits(lo, hi);
        if (k < 2) {
            if (input_n > 0 && (lo / fn < -input_n || hi / fn > input_n))
                in->set_limits(-input_n, input_n);
            in->autoscale_fine(10, 1000);
        } else {
            in->autoscale_fine(10, 20000);
        }
    }
}

void TSollVorgDlg::first_read_done()
{
    TGlob* g = glob();
    m_opmode = g ? g->get_opmode() : 0;
    if (g)
        m_immediate_at_open = g->rs232_immediate;
    m_transfer = {};
    m_setpoint_written = false;
    if (std::exchange(m_stopped_while_reading, false)) {
        // Stop came during the reading: its zeros count as written (Cancel asks before sending
        // the opening values again), and once the reading has ended the window reads back what
        // the drive holds; the inputs show no number until then.
        for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2})
            work[static_cast<std::size_t>(v)].set = 0;
        written = true;
        m_setpoint_written = true;
        QTimer::singleShot(0, this, [this] {
            for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2}) {
                reread_pending[static_cast<std::size_t>(v)] = true;
                mark_unread(v, own_text(k_stop_not_read_back));
            }
        });
    }
    enable_inputs(true);
}

void TSollVorgDlg::show_values()
{
    const double fn = units().get_factor(u_speed);
    for (int k : {v_spdc_n, v_spdc_n_h})
        show_input(k, [&] { setpoint(k)->set_Value(static_cast<std::int32_t>(work[static_cast<std::size_t>(k)].set) / fn); });
    for (int k : {v_currc_i, v_currc_i_lim})
        show_input(k, [&] { setpoint(k)->set_Value(torque_shown(static_cast<std::int32_t>(work[static_cast<std::size_t>(k)].set))); });
    for (int k = 0; k < 4; ++k)
        show_input(v_jog_n_1 + k, [&] {
            jog(k)->set_i64_value(static_cast<std::int32_t>(work[static_cast<std::size_t>(v_jog_n_1 + k)].set));
        });
    show_images();
}

void TSollVorgDlg::show_images()
{
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        bool in_field = false, anywhere = false;
        if (m_opmode != 0)
            match_nibble(work[static_cast<std::size_t>(k_selector_of[k])].set, k_serial_channel, in_field, anywhere,
                         m_opmode);
        show_arrow_image(img_pfeil[i], img_ruhe[i], in_field ? 1 : 0, anywhere ? 1 : 0);
    }
}

bool TSollVorgDlg::arrow_shown(int k) const { return !img_pfeil[static_cast<std::size_t>(k)]->isHidden(); }
bool TSollVorgDlg::rest_shown(int k) const { return !img_ruhe[static_cast<std::size_t>(k)]->isHidden(); }

void TSollVorgDlg::take_inputs()
{
    const double fn = units().get_factor(u_speed);
    for (int k : {v_spdc_n, v_spdc_n_h})
        work[static_cast<std::size_t>(k)].set = static_cast<std::uint32_t>(round_to_int(setpoint(k)->Value() * fn));
    for (int k : {v_currc_i, v_currc_i_lim})
        work[static_cast<std::size_t>(k)].set = static_cast<std::uint32_t>(torque_raw(setpoint(k)->Value()));
    for (int k = 0; k < 4; ++k)
        work[static_cast<std::size_t>(v_jog_n_1 + k)].set = static_cast<std::uint32_t>(jog(k)->i64_value());
}

bool TSollVorgDlg::write_wanted(int value)
{
    if (!is_setpoint(value))
        return is_changed(value);
    // Without "Transmit immediately" a changed setpoint waits for its Transfer button.
    const auto i = static_cast<std::size_t>(value);
    return m_transfer[i] || (ucb_transfer[i]->isChecked() && is_changed(value));
}

void TSollVorgDlg::on_write(int value)
{
    if (!is_setpoint(value))
        return;
    m_transfer[static_cast<std::size_t>(value)] = false;
    m_zero_sent[static_cast<std::size_t>(value)] = false;
    m_setpoint_written = true;
    enable_inputs(false);
}

void TSollVorgDlg::reread_finished(int value)
{
    if (is_setpoint(value))
        enable_inputs(true);
}

void TSollVorgDlg::ucb_transferClick(int k)
{
    const auto i = static_cast<std::size_t>(k);
    but_transfer[i]->setEnabled(!ucb_transfer[i]->isChecked());
    if (TGlob* g = glob())
        g->rs232_immediate[i] = ucb_transfer[i]->isChecked();
    written = true;  // so that Cancel restores the switch
}

void TSollVorgDlg::drop_untransferred()
{
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!ucb_transfer[i]->isChecked() && !m_transfer[i])
            clear_mark(k);
    }
}

void TSollVorgDlg::but_stopClick()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    // A setpoint on its way is dropped: it must not follow the zeros.
    abandon_write();
    // Every setpoint and jog value 0, handed to the processor as one stop: it goes out as the
    // next request, again until the drive confirms it, whatever else is pending or closes.
    std::vector<std::pair<QString, std::uint32_t>> zeros;
    for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2})
        zeros.emplace_back(QString::fromLatin1(k_objects[v]), 0u);
    queue_own_stop(stop_writes_job(
        get_text(tx::setpoint_selection_433) + QStringLiteral(" RS232: ") + get_text(tx::stop_1468), std::move(zeros)));
    m_transfer = {};
    m_zero_sent.fill(true);
    if (get_state() != prog_update) {
        // Still reading the opening values: those read before the stop are the restore point,
        // those read after it are none (the engine names them on Cancel), and once the reading
        // is over the window reads back what the drive holds now.
        m_stopped_while_reading = true;
        return;
    }
    // The window shows what the drive holds afterwards, read back: until then no number (the
    // drive may refuse the zeros, and a 0 shown would be taken for a stopped motor). Cancel
    // restores from the opening.
    for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2}) {
        const auto i = static_cast<std::size_t>(v);
        clear_mark(v);
        work[i].set = 0;
        mark_unread(v, own_text(k_stop_not_read_back));
        reread_pending[i] = true;
    }
    written = true;
    m_setpoint_written = true;
    if (get_state() == prog_update)
        enable_inputs(true);
}

bool TSollVorgDlg::add_cyclic_steps(TDriveSequence& seq)
{
    // A setpoint or jog value the window has no value of (a read refused or in doubt, a Stop
    // not read back yet) is read again now and then: it shows no number until a read brings it.
    bool any = false;
    for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2})
        any = any || value_unread(v);
    if (!any || get_state() != prog_update)
        return false;
    seq.delay(k_unread_again_ms).local([this] {
        for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2})
            if (value_unread(v))
                reread_pending[static_cast<std::size_t>(v)] = true;
    });
    return true;
}

void TSollVorgDlg::add_ok_steps(TDriveSequence& seq)
{
    TSetupForm::add_ok_steps(seq);
    // A zero of Stop's the drive kept refusing leaves the axis turning: OK reads those
    // setpoints back and does not close while the drive still holds another value.
    seq.local([this] { m_not_zero.clear(); });
    const int groups[4] = {tx::speed_setpoint_1439, tx::correcting_setpoint_772, tx::torque_setpoint_1445,
                           tx::torque_limitation_1913};
    for (int k = v_spdc_n; k <= v_currc_i_lim; ++k) {
        if (!m_zero_sent[static_cast<std::size_t>(k)])
            continue;
        seq.read(QString::fromLatin1(k_objects[k]), ReadKind::value, true, [this, k, groups](std::uint32_t raw) {
            if (raw == 0)
                return;
            const auto v = static_cast<std::int32_t>(raw);
            const double shown = is_torque(k) ? torque_shown(v) : v / units().get_factor(u_speed);
            // With its unit, as the window shows it.
            m_not_zero << get_text(groups[k]).remove(QLatin1Char('&')) + QStringLiteral(" = ") +
                              QString::number(shown, 'f', setpoint(k)->Fraktal()) + setpoint(k)->PostString();
        });
    }
    seq.decide([this] {
        if (m_not_zero.isEmpty())
            return true;
        error_msg(Format(own_text(k_zero_not_taken), m_not_zero.join(QLatin1Char('\n'))));
        ok_not_confirmed();
        return false;
    });
}

void TSollVorgDlg::cancel_now()
{
    TGlob* g = glob();
    if (!written || !g || !g->commproc || !g->commproc->online_or_file()) {
        close_request = true;
        return;
    }
    // The setpoints of the opening moment may set a stopped motor turning again: once a
    // setpoint was sent, the values go back only when the user says so; with No the drive
    // keeps what it has, and only the switches (this program's own) come back.
    if (m_setpoint_written &&
        msg_dlg(own_text(k_send_old_values), mt_confirmation, mb_yes | mb_no) != mr_yes) {
        g->rs232_immediate = m_immediate_at_open;
        close_request = true;
        return;
    }
    take_setpoints_now();
    for (int v : {v_spdc_n, v_spdc_n_h, v_currc_i, v_currc_i_lim, v_jog_n_1, v_jog_n_2, v_jog_m_1, v_jog_m_2})
        work[static_cast<std::size_t>(v)] = saved[static_cast<std::size_t>(v)];
    for (int v = 0; v < 12; ++v)
        clear_mark(v);
    m_transfer = {};
    show_values();
    restoring = true;
}

void TSollVorgDlg::add_after_restore(TDriveSequence& seq)
{
    seq.local([this] {
        if (TGlob* g = glob())
            g->rs232_immediate = m_immediate_at_open;
    });
}

bool menu_sollvor(int channel, int page)
{
    if (channel != k_serial_channel) {
        // Only the serial line has setpoint objects here.
        error_msg(QStringLiteral("fatal error at TSollVorgDlg.menu_sollvor"));
        return false;
    }
    return open_task_window<TSollVorgDlg>(QStringLiteral("sollvor"), [&](TSollVorgDlg& w) { w.select_page(page); });
}

}  // namespace tvx
