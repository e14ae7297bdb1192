/*
 * Lets the user view and edit nine motor values of a drive on two tabs: they are read from the
 * drive, shown in display units, written one job at a time when changed, and read back. ser_Update
 * drives it all: while m_seq holds steps it moves that sequence on, otherwise dispatch picks the
 * next job from flags set by buttons, inputs and sequence callbacks. m_data holds the working
 * values in drive units, m_drive_value what the drive is taken to hold, m_restore what Cancel puts
 * back. OK and Cancel start no transfer themselves; dispatch honours their flags once the running
 * sequence has ended.
 */
#include "setup/motdatdlg.h"

#include "comm/commproc.h"
#include "comm/drivesequence.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/captions.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/rowcaption.h"
#include "ui/scrollnumber.h"
#include "ui/setupform.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <cmath>
#include <numbers>

namespace tvx {

namespace {

constexpr std::uint32_t k_modat_bits = 0x07;
// A floor in drive units, not in Nm/A: convert raises a smaller torque constant to it, so an entry
// of 0 is sent as 10.
constexpr std::uint32_t k_min_torque = 10;
// %1 is the caption of the input, %2 the number entered, %3 the even number that poles_even offers
// instead.
const OwnText k_odd_poles{"%1: %2 ist ungerade; der Antrieb kennt nur Polpaare. %3 schreiben?",
                          "%1: %2 is odd; the drive keeps pairs of poles. Write %3?",
                          "%1 : %2 est impair ; l'entraînement ne connaît que des paires de pôles. Écrire %3 ?"};

// Shown by undo_pair; %1 takes the captions of the maximum and the rated current.
const OwnText k_pair_in_doubt{
    "Die Änderung wurde nicht übernommen: nach Störungen auf der Leitung ist nicht sicher, dass der Antrieb sie "
    "ganz hält (%1). Beide Werte werden zurückgeschrieben und zurückgelesen.",
    "The change was not taken: after faults on the line it is not sure that the drive holds all of it (%1). Both "
    "values are put back and read back.",
    "La modification n'a pas été prise en charge : après des perturbations sur la ligne, il n'est pas sûr que "
    "l'entraînement la garde entière (%1). Les deux valeurs sont rétablies et relues."};
// The refusal text kept for the maximum current when the change was put back although the drive
// gave no reason of its own.
const OwnText k_pair_not_taken{"nach Störungen auf der Leitung zurückgenommen", "put back after faults on the line",
                               "rétablie après des perturbations sur la ligne"};

// Indexed by Obj, so the order must match that enum and the label table in caption_of. The names
// go to the drive sequences and are compared, ignoring case, with the objects in ledger entries
// and failure lists.
const char* const k_names[Tmotdatdlg::o_count] = {
    "currc_iit_mot_time", "currc_i_nom", "currc_i_max", "eeval_enc_polp_num", "srvc_torque_const",
    "srvc_u_nenn_mot",    "srvc_nenn_mot_speed", "ioh_r_mot", "ioh_l_mot",
};

TCommProc& proc() { return *glob()->commproc; }
// Drive units per display unit: shown value = raw / factor, raw = shown value * factor. It needs
// glob() and its phys_units_neu, which ser_Update checks before any job runs.
double factor(int kind) { return glob()->phys_units_neu->get_factor(kind); }
const double k_root2 = std::numbers::sqrt2;

// rms amperes of a peak-current drive value.
double rms_amps(std::int32_t raw) { return static_cast<std::uint32_t>(raw) / factor(u_curr) / k_root2; }

// The display unit of speeds, as its texts are kept: with the leading blank.
QString speed_unit()
{
    return glob()->phys_units_neu ? glob()->phys_units_neu->get_unit_string(quantity_n) : QString();
}

}  // namespace

// Builds both tabs without values or captions. Those come from first_read_done, after the first
// sequence has run; until then win_reset keeps the inputs and the task buttons disabled.
Tmotdatdlg::Tmotdatdlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("motdatdlg"));
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    // Tab 1: limit values, poles, torque constant.
    auto* page1 = new QWidget;
    auto* p1 = new QVBoxLayout(page1);
    gr_grenzwert = new QGroupBox(page1);
    auto* limits = new QFormLayout(gr_grenzwert);
    // The object name is set here, while the text stays empty until set_strings fills it.
    auto label = [](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lab_i_max = label(gr_grenzwert, "lab_i_max");
    lab_i_nenn = label(gr_grenzwert, "lab_i_nenn");
    lab_iit = label(gr_grenzwert, "lab_iit");
    in_i_max = new Tscrollnumber(gr_grenzwert);
    in_i_max->setObjectName(QStringLiteral("in_i_max"));
    in_i_nenn = new Tscrollnumber(gr_grenzwert);
    in_i_nenn->setObjectName(QStringLiteral("in_i_nenn"));
    in_iit = new TInbox(gr_grenzwert);
    in_iit->setObjectName(QStringLiteral("in_iit"));
    in_iit_ist = new TInbox(gr_grenzwert);
    in_iit_ist->setObjectName(QStringLiteral("in_iit_ist"));
    // This box stays hidden, though set_limits and show_values still supply it; the visible
    // internal time is lab_iit_ist.
    in_iit_ist->hide();
    in_iit_ist->set_Scrollbar_visible(false);
    limits->addRow(lab_i_max, in_i_max);
    limits->addRow(lab_i_nenn, in_i_nenn);
    limits->addRow(lab_iit, in_iit);
    p1->addWidget(gr_grenzwert);

    pan_green = new TActPanel(page1);
    pan_green->setObjectName(QStringLiteral("pan_green"));
    auto* green = new QHBoxLayout(pan_green);
    Lab_ist_i_max = new TLabelLimit(pan_green);
    Lab_ist_i_max->setObjectName(QStringLiteral("Lab_ist_i_max"));
    Lab_ist_i_nenn = new TLabelLimit(pan_green);
    Lab_ist_i_nenn->setObjectName(QStringLiteral("Lab_ist_i_nenn"));
    for (TLabelLimit* l : {Lab_ist_i_max, Lab_ist_i_nenn})
        l->set_FormatString(QStringLiteral(" %-.2f A "));
    lab_iit_ist = label(pan_green, "lab_iit_ist");
    green->addWidget(Lab_ist_i_max);
    green->addWidget(Lab_ist_i_nenn);
    green->addWidget(lab_iit_ist);
    p1->addWidget(pan_green);

    auto* row = new QFormLayout;
    lab_poles = label(page1, "lab_poles");
    usp_poles = new TUpdateSpinEdit(page1);
    usp_poles->setObjectName(QStringLiteral("usp_poles"));
    // The arrows move by one pole pair, so stepping from an even number stays even; an odd number
    // can still be typed and is handled by poles_even.
    usp_poles->setSingleStep(2);
    lab_polpairs = label(page1, "lab_polpairs");
    auto* poles = new QHBoxLayout;
    poles->addWidget(usp_poles);
    poles->addWidget(lab_polpairs);
    row->addRow(lab_poles, poles);
    lab_drehmom = label(page1, "lab_drehmom");
    in_drehmom = new Tscrollnumber(page1);
    in_drehmom->setObjectName(QStringLiteral("in_drehmom"));
    row->addRow(lab_drehmom, in_drehmom);
    p1->addLayout(row);
    auto* p1_buttons = new QHBoxLayout;
    but_motsel = new QPushButton(page1);
    but_motsel->setObjectName(QStringLiteral("but_motsel"));
    but_endstufe = new QPushButton(page1);
    but_endstufe->setObjectName(QStringLiteral("but_endstufe"));
    but_auto_best = new QPushButton(page1);
    but_auto_best->setObjectName(QStringLiteral("but_auto_best"));
    p1_buttons->addWidget(but_motsel);
    p1_buttons->addWidget(but_endstufe);
    p1_buttons->addWidget(but_auto_best);
    p1->addLayout(p1_buttons);
    tabs->addTab(page1, QString());

    // Tab 2: electrical data.
    auto* page2 = new QWidget;
    auto* p2 = new QVBoxLayout(page2);
    auto* form2 = new QFormLayout;
    lab_nenn_u = label(page2, "lab_nenn_u");
    lab_leerlauf = label(page2, "lab_leerlauf");
    lab_widerstand = label(page2, "lab_widerstand");
    lab_indukt = label(page2, "lab_indukt");
    in_nenn_u = new TInbox(page2);
    in_nenn_u->setObjectName(QStringLiteral("in_nenn_u"));
    in_leerlauf = new TInbox(page2);
    in_leerlauf->setObjectName(QStringLiteral("in_leerlauf"));
    in_widerstand = new TInbox(page2);
    in_widerstand->setObjectName(QStringLiteral("in_widerstand"));
    in_indukt = new TInbox(page2);
    in_indukt->setObjectName(QStringLiteral("in_indukt"));
    form2->addRow(lab_nenn_u, in_nenn_u);
    form2->addRow(lab_leerlauf, in_leerlauf);
    form2->addRow(lab_widerstand, in_widerstand);
    form2->addRow(lab_indukt, in_indukt);
    p2->addLayout(form2);
    pan_act_values = new TActPanel(page2);
    pan_act_values->setObjectName(QStringLiteral("pan_act_values"));
    auto* act = new QHBoxLayout(pan_act_values);
    lab_nenn_u_ist = label(pan_act_values, "lab_nenn_u_ist");
    lab_leerlauf_ist = label(pan_act_values, "lab_leerlauf_ist");
    lab_widerstand_ist = label(pan_act_values, "lab_widerstand_ist");
    lab_indukt_ist = label(pan_act_values, "lab_indukt_ist");
    for (QLabel* l : {lab_nenn_u_ist, lab_leerlauf_ist, lab_widerstand_ist, lab_indukt_ist})
        act->addWidget(l);
    p2->addWidget(pan_act_values);
    p2->addStretch();
    tabs->addTab(page2, QString());

    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->hide();
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    layout->addLayout(buttons);

    // Scaling between drive value and shown value.
    in_i_max->set_Fraktal(2);
    in_i_nenn->set_Fraktal(2);
    in_drehmom->set_Fraktal(2);
    in_i_max->set_PostString(QStringLiteral(" A"));
    in_i_nenn->set_PostString(QStringLiteral(" A"));
    in_drehmom->set_PostString(QStringLiteral(" Nm/A"));
    for (TInbox* b : {in_iit, in_iit_ist, in_nenn_u, in_leerlauf})
        b->set_Decimals(0);
    for (TInbox* b : {in_widerstand, in_indukt})
        b->set_Decimals(2);
    in_iit->set_PostString(QStringLiteral(" ms"));
    in_indukt->set_PostString(QStringLiteral(" mH"));

    connect(OKBtn, &QPushButton::clicked, this, &Tmotdatdlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &Tmotdatdlg::CancelBtnClick);
    connect(but_motsel, &QPushButton::clicked, this, &Tmotdatdlg::but_motselClick);
    connect(but_endstufe, &QPushButton::clicked, this, &Tmotdatdlg::but_endstufeClick);
    connect(but_auto_best, &QPushButton::clicked, this, &Tmotdatdlg::but_auto_bestClick);
    // The pair count follows the spin while the user edits. Before prog_update the spin holds no
    // value read from the drive, so the label is left alone.
    connect(usp_poles, &QSpinBox::valueChanged, this, [this](int v) {
        if (state == prog_update)
            lab_polpairs->setText(format_args(get_text(tx::pairs_1142), {v / 2}));
    });
    if (glob() && !glob()->motid_w_supported)
        but_auto_best->setToolTip(get_text(tx::sorry_functionality_unavailable_1902));
    win_reset();
}

// The one table that ties inputs to drive values. The loops over the inputs rely on it, so a new
// value needs an entry here as well as in k_names and caption_of.
std::vector<std::pair<TDriveInput*, Tmotdatdlg::Obj>> Tmotdatdlg::inputs() const
{
    return {{in_iit, o_iit},   {in_i_nenn, o_i_nom},     {in_i_max, o_i_max},        {usp_poles, o_poles},
            {in_drehmom, o_torque}, {in_nenn_u, o_u}, {in_leerlauf, o_speed}, {in_widerstand, o_r},
            {in_indukt, o_l}};
}

// A value that could not be read stays locked even when the rest is enabled, because its input
// shows nothing the user could sensibly start from.
void Tmotdatdlg::set_inputs_enabled(bool on)
{
    for (const auto& [input, obj] : inputs())
        input->input_widget()->setEnabled(on && !m_unread[obj]);
}

TDriveInput* Tmotdatdlg::input_of(Obj o) const
{
    for (const auto& [input, obj] : inputs())
        if (obj == o)
            return input;
    return nullptr;
}

// Takes the visible label without its ampersand and closing colon, so "&Number of poles:" becomes
// "Number of poles". While a label has no text, the general name of the drive object serves
// instead.
QString Tmotdatdlg::caption_of(Obj o) const
{
    const QLabel* labels[o_count] = {lab_iit,     lab_i_nenn, lab_i_max,      lab_poles, lab_drehmom,
                                     lab_nenn_u, lab_leerlauf, lab_widerstand, lab_indukt};
    QString text = labels[o] ? labels[o]->text().remove(QLatin1Char('&')).trimmed() : QString();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.isEmpty() ? value_name(QLatin1String(k_names[o])) : text;
}

// Unread and refused are separate states, and an input may carry both. Both are set on each call,
// so a trouble that has passed is taken off again as well.
void Tmotdatdlg::show_troubles()
{
    for (const auto& [input, obj] : inputs()) {
        if (m_unread[obj])
            input->show_unread(m_unread_reason[obj]);
        else
            input->show_read();
        if (m_refusal[obj].isEmpty())
            input->show_taken();
        else
            input->show_refused(own_text(own::value_refused).arg(m_refusal[obj]));
    }
}

// Collects the captions of values that were not read or were refused and hands them to
// say_step_not_confirmed. A true result keeps dispatch from going on to commissioning.
bool Tmotdatdlg::ok_blocked()
{
    QStringList unread, refused;
    for (int o = 0; o < o_count; ++o) {
        if (m_unread[static_cast<std::size_t>(o)])
            unread << caption_of(static_cast<Obj>(o));
        if (!m_refusal[static_cast<std::size_t>(o)].isEmpty())
            refused << caption_of(static_cast<Obj>(o));
    }
    return say_step_not_confirmed(unread, refused);
}

void Tmotdatdlg::OKBtnClick()
{
    // Takes in an entry still being typed, so that it counts as changed before dispatch looks at
    // the request.
    commit_edited_input(this);
    m_ok_request = true;
}

// Brings the window back to its state before the first read. It runs from the constructor and
// again when another motor was written; glob() may be null here, so the sequence is then cleared
// without a communication object.
void Tmotdatdlg::win_reset()
{
    TGlob* g = glob();
    m_seq.clear(g ? g->commproc : nullptr, handle());
    set_inputs_enabled(false);
    but_motsel->setEnabled(false);
    but_endstufe->setEnabled(false);
    but_auto_best->setEnabled(false);
    lab_polpairs->clear();
    pan_green->hide();
    pan_act_values->hide();
    m_ok_request = false;
    // A pair left from before the reset must not be judged against the line faults of the new
    // read.
    m_pair = PairInDoubt{};
}

void Tmotdatdlg::set_strings()
{
    setWindowTitle(caption_text(tx::motor_data_150, cap_no_amp));
    tabs->setTabText(0, get_text(tx::basic_parameters_1365));
    tabs->setTabText(1, get_text(tx::advanced_parameters_1366));
    apply_captions({
        {but_motsel, tx::select_new_motor_1298},
        {gr_grenzwert, tx::limit_values_404},
        {lab_i_max, tx::maximum_current_in_rms_405},
        {lab_i_nenn, tx::rated_current_in_rms_406},
        {lab_iit, tx::i2t_time_motor_443},
        {pan_green, tx::internal_servo_value_1420, cap_hint},
        {pan_act_values, tx::internal_servo_value_1420, cap_hint},
        {but_endstufe, tx::power_stage_1293, cap_no_amp},
        {lab_poles, tx::number_of_poles_409, cap_colon},
        {lab_drehmom, tx::torque_constant_410},
        {but_auto_best, tx::auto_detect_1275},
        {CancelBtn, tx::cancel_1166},
        {HelpBtn, tx::help_149},
        {OKBtn, tx::ok_1169},
        {lab_nenn_u, tx::real_voltage_514},
        {lab_leerlauf, tx::idling_speed_515},
        {lab_widerstand, tx::stator_resistance_516},
        {lab_indukt, tx::stator_inductance_517},
    });
    // The units are set here rather than in the constructor because the speed unit comes from the
    // current unit settings.
    in_nenn_u->set_PostString(QStringLiteral(" V"));
    in_leerlauf->set_PostString(speed_unit());
    in_widerstand->set_PostString(QStringLiteral(" Ohm"));
    // These two texts contain numbers, so they are renewed only once values are on show. During
    // the first read show_values writes them shortly afterwards.
    if (state == prog_update) {
        lab_polpairs->setText(format_args(get_text(tx::pairs_1142), {usp_poles->Value() / 2}));
        show_if_read(lab_leerlauf_ist, m_intern_unread[o_speed], [this] {
            lab_leerlauf_ist->setText(format_args(QStringLiteral(" %.0f"), {m_data.intern[o_speed] / factor(u_speed)})
                                      + speed_unit());
        });
    }
}

// ---------------------------------------------------------------- display and conversion

void Tmotdatdlg::show_values()
{
    const TData& d = m_data;
    // An entry the user is still typing is not overwritten by values read meanwhile.
    const auto at_rest = [](TDriveInput* in) { return !in->entry_pending(); };
    if (at_rest(in_i_max))
        in_i_max->set_Value(rms_amps(d.value[o_i_max]));
    // An internal value the drive did not give shows no number, the reason as its tip.
    const auto intern = [this](QLabel* label, Obj o, const std::function<void()>& show) {
        show_if_read(label, m_intern_unread[o], show);
    };
    intern(Lab_ist_i_max, o_i_max, [&] { Lab_ist_i_max->set_Value(rms_amps(d.intern[o_i_max])); });
    if (at_rest(in_i_nenn))
        in_i_nenn->set_Value(rms_amps(d.value[o_i_nom]));
    intern(Lab_ist_i_nenn, o_i_nom, [&] { Lab_ist_i_nenn->set_Value(rms_amps(d.intern[o_i_nom])); });
    // Values handled as unsigned are widened through uint32, so that raw 0x80000000 reads as
    // 2147483648 and not as a negative number. The rated voltage goes without the cast because it
    // is signed.
    if (at_rest(in_iit))
        in_iit->set_i64_value(static_cast<std::uint32_t>(d.value[o_iit]));
    in_iit_ist->set_i64_value(static_cast<std::uint32_t>(d.intern[o_iit]));
    intern(lab_iit_ist, o_iit, [&] {
        lab_iit_ist->setText(format_args(QStringLiteral(" %d ms"),
                                         {round_to_int(static_cast<std::uint32_t>(d.intern[o_iit]) / factor(u_time))}));
    });
    // The drive counts pole pairs and the window counts poles: 4 from the drive shows as 8.
    if (at_rest(usp_poles))
        usp_poles->set_Value(d.value[o_poles] * 2);
    lab_polpairs->setText(format_args(get_text(tx::pairs_1142), {usp_poles->Value() / 2}));
    if (at_rest(in_drehmom))
        in_drehmom->set_Value(static_cast<std::uint32_t>(d.value[o_torque]) / factor(u_torqc));
    if (at_rest(in_nenn_u))
        in_nenn_u->set_i64_value(d.value[o_u]);
    intern(lab_nenn_u_ist, o_u, [&] {
        lab_nenn_u_ist->setText(format_args(QStringLiteral(" %.0f"), {d.intern[o_u] / factor(u_volt)}) + QStringLiteral(" V"));
    });
    if (at_rest(in_leerlauf))
        in_leerlauf->set_i64_value(static_cast<std::uint32_t>(d.value[o_speed]));
    intern(lab_leerlauf_ist, o_speed, [&] {
        lab_leerlauf_ist->setText(format_args(QStringLiteral(" %.0f"),
                                              {static_cast<std::uint32_t>(d.intern[o_speed]) / factor(u_speed)})
                                  + speed_unit());
    });
    if (at_rest(in_widerstand))
        in_widerstand->set_i64_value(static_cast<std::uint32_t>(d.value[o_r]));
    intern(lab_widerstand_ist, o_r, [&] {
        lab_widerstand_ist->setText(
            format_args(QStringLiteral(" %.2f"), {static_cast<std::uint32_t>(d.intern[o_r]) / factor(u_resist)})
            + QStringLiteral(" Ohm"));
    });
    if (at_rest(in_indukt))
        in_indukt->set_i64_value(static_cast<std::uint32_t>(d.value[o_l]));
    intern(lab_indukt_ist, o_l, [&] {
        // The factor gives henries and the 1000 turns them into mH. With a factor of 2^24, raw
        // 16777 comes to about 0.001 H and shows as 1.00 mH.
        lab_indukt_ist->setText(
            format_args(QStringLiteral(" %.2f"), {static_cast<std::uint32_t>(d.intern[o_l]) / factor(u_induk) * 1000.0})
            + QStringLiteral(" mH"));
    });
    // Values put in by the program must not count as user changes, or dispatch would write them
    // straight back. Inputs with an entry in progress keep their mark.
    for (const auto& [input, obj] : inputs())
        if (at_rest(input))
            input->clear_changed();
    // A value the drive did not give shows no number of its own.
    show_troubles();
}

// Takes over the inputs for the whole window, not just the value about to be written; write then
// sends a single one. m_drive_value is left alone, so a refusal can still return to the drive's
// number.
void Tmotdatdlg::convert()
{
    TData& d = m_data;
    // The input shows amperes rms while the drive holds the peak value, hence the root of two:
    // with a factor of 100, 10.00 A becomes raw 1414.
    d.value[o_i_max] = static_cast<std::int32_t>(round_to_uint(in_i_max->Value() * factor(u_curr) * k_root2));
    d.value[o_i_nom] = static_cast<std::int32_t>(round_to_uint(in_i_nenn->Value() * factor(u_curr) * k_root2));
    d.value[o_iit] = static_cast<std::int32_t>(in_iit->i64_value());

    // An odd, negative or out-of-range pole number is corrected, and the spin shows it.
    int poles = std::abs(usp_poles->Value());
    int pairs = poles / 2;
    if (poles < usp_poles->MinValue())
        pairs = usp_poles->MinValue() / 2;
    else if (poles > usp_poles->MaxValue())
        pairs = usp_poles->MaxValue() / 2;
    d.value[o_poles] = pairs;
    if (usp_poles->Value() != pairs * 2) {
        // Correcting the spin is not a user action, so its changed mark is put back as it was.
        // write has cleared the mark beforehand, and a correction must not ask for a second write.
        const bool was_changed = usp_poles->is_changed();
        usp_poles->set_Value(pairs * 2);
        usp_poles->set_is_changed(was_changed);
    }

    d.value[o_torque] = static_cast<std::int32_t>(
        std::max(k_min_torque, round_to_uint(in_drehmom->Value() * factor(u_torqc))));
    d.value[o_u] = static_cast<std::int32_t>(in_nenn_u->i64_value());
    d.value[o_speed] = static_cast<std::int32_t>(in_leerlauf->i64_value());
    d.value[o_r] = static_cast<std::int32_t>(in_widerstand->i64_value());
    d.value[o_l] = static_cast<std::int32_t>(in_indukt->i64_value());
}

// Sets the bounds of both current inputs and of the limit labels beside them. It runs after the
// first read and again after each read-back of the maximum, since the drive's bounds for the rated
// current are read again then.
void Tmotdatdlg::set_current_limits()
{
    TGlob* g = glob();
    auto range = [&](const char* name, Tscrollnumber* in, TLabelLimit* ist, bool nominal) {
        std::uint32_t lo = 0, hi = 0;
        g->get_borderlimits_lw(QLatin1String(name), lo, hi);
        // The upper bound is rounded down and the lower one up, so that both two-decimal bounds
        // lie within the drive's range: 14.142 becomes 14.14 and 0.707 becomes 0.71.
        double upper = round_decimals_down(rms_amps(static_cast<std::int32_t>(hi)), 2);
        // Offline on a file the device type's currents of the device list hold.
        if (g->param_mode == TGlob::param_offline && g->servo_info) {
            // The entry is looked up by device name; if the list does not know it, the bound from
            // the drive data stays in force.
            rec_regler_neu e;
            e.name = g->servo_info->get_device_name();
            if (g->servo_info->find_by_name(e))
                upper = round_decimals_down(rms_amps(nominal ? e.i_nom_dev : e.i_max_dev), 2);
        }
        const double lower = round_decimals_up(rms_amps(static_cast<std::int32_t>(lo)), 2);
        in->set_silent(true);
        in->set_MinValue(lower);
        in->set_MaxValue(upper);
        in->set_silent(false);
        ist->set_MinValue(lower);
        ist->set_MaxValue(upper);
    };
    range("currc_i_nom", in_i_nenn, Lab_ist_i_nenn, true);
    range("currc_i_max", in_i_max, Lab_ist_i_max, false);
}

// Sets scaling factors and bounds together. first_read_done calls it before show_values because
// the raw values are shown through these factors.
void Tmotdatdlg::set_limits()
{
    TGlob* g = glob();
    set_current_limits();
    std::uint32_t lo = 0, hi = 0;
    // lo and hi are shared by the calls below, so they must be used directly after the call that
    // fills them. If no limits are given, the input keeps the bounds it has.
    auto lw = [&](Obj o) { return g->get_borderlimits_lw(QLatin1String(k_names[o]), lo, hi); };
    in_iit->set_prop_factor(factor(u_time));
    in_iit_ist->set_prop_factor(factor(u_time));
    if (lw(o_iit)) {
        in_iit->set_int_limits(lo, hi);
        in_iit_ist->set_int_limits(lo, hi);
    }
    if (lw(o_poles)) {
        usp_poles->set_MinValue(static_cast<int>(2 * lo));
        usp_poles->set_MaxValue(static_cast<int>(2 * hi));
        // The spin itself accepts more than the limits: negative numbers and one above the
        // maximum. Such entries get through to poles_even and convert, which correct them. With hi
        // = 30 the spin runs from -60 to 61.
        usp_poles->setRange(static_cast<int>(-2 * static_cast<std::int64_t>(hi)), static_cast<int>(2 * hi + 1));
    }
    if (lw(o_torque)) {
        in_drehmom->set_silent(true);
        in_drehmom->set_MinValue(round_decimals_up(lo / factor(u_torqc), 2));
        in_drehmom->set_MaxValue(round_decimals_down(hi / factor(u_torqc), 2));
        in_drehmom->set_silent(false);
    }
    in_nenn_u->set_prop_factor(factor(u_volt));
    std::int32_t slo = 0, shi = 0;
    if (g->get_borderlimits_int(QLatin1String(k_names[o_u]), slo, shi))
        in_nenn_u->set_int_limits(slo, shi);
    in_leerlauf->set_prop_factor(factor(u_speed));
    if (lw(o_speed)) {
        // Never more than the program's speed input limit.
        const std::int64_t limit = g->phys_units_neu->get_input_max_n_raw();
        in_leerlauf->set_int_limits(std::min<std::int64_t>(lo, limit), std::min<std::int64_t>(hi, limit));
    }
    in_widerstand->set_prop_factor(factor(u_resist));
    if (lw(o_r))
        in_widerstand->set_int_limits(lo, hi);
    // Shown in mH: the drive's henries x 2^24 over a thousand.
    in_indukt->set_prop_factor(factor(u_induk) / 1000.0);
    if (lw(o_l))
        in_indukt->set_int_limits(lo, hi);
}

// ---------------------------------------------------------------- the drive sequences

namespace {

QString name_of(Tmotdatdlg::Obj o) { return QLatin1String(k_names[o]); }
// The rated voltage is the window's only signed object.
bool is_signed(Tmotdatdlg::Obj o) { return o == Tmotdatdlg::o_u; }

}  // namespace

// Empties m_seq and returns it for the caller to fill. There is one sequence for the whole window,
// so it must be called only when no other job is running; ser_Update then works through the steps.
TDriveSequence& Tmotdatdlg::begin()
{
    m_seq.clear(&proc(), handle());
    what_ctr = 1;  // a job runs; 0 while the window waits for the user
    return m_seq;
}

// A successful read sets both the working value and the drive value, and lifts the unread mark.
// After a failed one both numbers stay as they were, and the mark keeps the input locked or at
// least unwritten.
void Tmotdatdlg::add_read(TDriveSequence& seq, Obj o)
{
    seq.read(name_of(o), ReadKind::value, is_signed(o), [this, o](std::uint32_t v) {
        m_data.value[o] = static_cast<std::int32_t>(v);
        m_drive_value[o] = m_data.value[o];
        m_unread[o] = false;
    });
    seq.if_unread([this, o](const QString& reason) {
        m_unread[o] = true;
        m_unread_reason[o] = own_text(own::value_not_read).arg(reason);
    });
}

// Reads the value the drive works with internally. A failure concerns the label alone; the input
// stays usable.
void Tmotdatdlg::add_intern(TDriveSequence& seq, Obj o)
{
    seq.read(name_of(o), ReadKind::intern, is_signed(o), [this, o](std::uint32_t v) {
        m_data.intern[o] = static_cast<std::int32_t>(v);
        m_intern_unread[o].clear();
    });
    seq.if_unread([this, o](const QString& reason) { m_intern_unread[o] = own_text(own::value_not_read).arg(reason); });
}

// Adds the steps for writing one value: clear the old refusal, send, and note the result. The
// value is fetched from m_data when the write step runs, not when it is added, so a step placed
// before it may still set it; undo_pair relies on this.
void Tmotdatdlg::add_write(TDriveSequence& seq, Obj o)
{
    seq.local([this, o] { m_refusal[o].clear(); });
    seq.write(name_of(o), is_signed(o), [this, o] { return static_cast<std::uint32_t>(m_data.value[o]); });
    // A rated current the drive restricts is taken as written.
    if (o == o_i_nom)
        seq.accept_limited();
    // Kept with the value: shown on its input, and OK names it; the input goes back to what
    // the drive holds.
    seq.if_refused([this, o](const QString& reason) {
        m_refusal[o] = reason;
        m_data.value[o] = m_drive_value[o];
        if (o == o_i_nom && m_max_change_open) {
            // The maximum that was to follow is not written: the drive keeps the old pair.
            m_max_change_open = false;
            in_i_max->clear_changed();
            m_reread[o_i_max] = true;
        } else if (o == o_i_max && m_max_change_open) {
            // The rated current was already lowered for this maximum. dispatch sees m_nom_undo on
            // a later pass and raises it again.
            m_max_change_open = false;
            m_nom_undo = true;
        }
    });
    // In restore and undo_pair the sequence goes on after a refusal. That does no harm here, as
    // the refusal has already set m_data back to the drive value, and the same number is stored
    // again.
    seq.local([this, o] {
        m_drive_value[o] = m_data.value[o];
        if (o == o_i_max)
            m_max_change_open = false;
    });
}

// One call does one small piece of work: a step of the running sequence, the start of the first
// read, or a choice by dispatch. It returns 1 once the window is finished and 0 as long as it
// stays open.
std::uint8_t Tmotdatdlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->phys_units_neu)
        return 0;
    if (m_finished)
        return 1;
    if (!m_seq.empty()) {
        const TDriveSequence::Status s = m_seq.step(*g->commproc, handle());
        if (s == TDriveSequence::Status::running || s == TDriveSequence::Status::cleared)
            return 0;
        // The names are gathered before clear, since they belong to the sequence that has just
        // ended.
        const QStringList failures = m_seq.refused_objects() + m_seq.unread_objects();
        m_seq.clear(g->commproc, handle());
        what_ctr = 0;
        // The sequence that ended was the one started by commissioning, so its result decides
        // whether the window closes.
        if (m_ok_running) {
            m_ok_running = false;
            // The word's fresh read or its write failed: the window stays and says so.
            if (s == TDriveSequence::Status::done && failures.isEmpty()) {
                m_finished = true;
            } else {
                QStringList names;
                for (const QString& f : failures) {
                    QString n = value_name(f);
                    // Objects of this window are named by their captions, others such as
                    // srvc_commiss_state by their general names; the list shows a name once.
                    for (int o = 0; o < o_count; ++o)
                        if (f.compare(QLatin1String(k_names[o]), Qt::CaseInsensitive) == 0)
                            n = caption_of(static_cast<Obj>(o));
                    if (!names.contains(n))
                        names << n;
                }
                error_msg(own_text(own::step_not_confirmed).arg(names.join(QStringLiteral(", "))));
            }
        }
        if (state == prog_update)
            show_troubles();
        return m_finished ? 1 : 0;
    }
    if (state == prog_read_basic) {
        start_first_read();
        return 0;
    }
    dispatch();
    return m_finished ? 1 : 0;
}

// Queues the whole first read. Poles and torque constant are read without an internal value. The
// limits of both currents are read here too, because first_read_done sets the bounds from them.
void Tmotdatdlg::start_first_read()
{
    // Every value is read afresh: what failed last time may come now.
    m_unread.fill(false);
    for (QString& r : m_refusal)
        r.clear();
    for (QString& r : m_intern_unread)
        r.clear();
    // Writes recorded before this read no longer matter to OK, which would otherwise check them
    // against a motor that has since been replaced.
    m_ledger.clear();
    m_ok_running = false;
    TDriveSequence& seq = begin();
    add_read(seq, o_i_max);
    add_intern(seq, o_i_max);
    add_read(seq, o_i_nom);
    add_intern(seq, o_i_nom);
    add_read(seq, o_poles);
    add_read(seq, o_torque);
    seq.read(QStringLiteral("srvc_commiss_state"), ReadKind::value, false, store_in(m_commiss));
    seq.read_limits(name_of(o_i_max));
    seq.read_limits(name_of(o_i_nom));
    for (Obj o : {o_iit, o_u, o_speed, o_r, o_l}) {
        add_read(seq, o);
        add_intern(seq, o);
    }
    seq.local([this] { first_read_done(); });
}

// The last step of the first read, which opens the window for use. It runs even when single values
// failed; those stay locked through their unread marks.
void Tmotdatdlg::first_read_done()
{
    TGlob* g = glob();
    g->commiss_state = m_commiss;
    // The restore point for Cancel. It is taken here, before the user can change anything.
    m_restore = m_data;
    set_inputs_enabled(true);
    but_motsel->setEnabled(true);
    but_endstufe->setEnabled(true);
    but_auto_best->setEnabled(g->motid_w_supported);
    pan_green->setVisible(g->show_expert_items());
    pan_act_values->setVisible(g->show_expert_items());
    set_strings();
    set_limits();
    show_values();
    m_reread.fill(false);
    g->reread_poles = false;
    g->motor_written = false;
    set_state(prog_update, what_ctr);
    lab_polpairs->setText(format_args(get_text(tx::pairs_1142), {usp_poles->Value() / 2}));
    // Filling the inputs and setting their bounds may have marked them as changed, and nothing of
    // that is to be written.
    for (const auto& [input, obj] : inputs())
        input->clear_changed();
}

// Picks at most one job per call and returns, so the order of the branches is their priority:
// restore, a doubtful current pair, OK, writes, read-backs, requests from other windows, and
// closing last. It runs only while m_seq is empty.
void Tmotdatdlg::dispatch()
{
    TGlob* g = glob();
    if (restoring) {
        restore();
        return;
    }
    // The pair is judged after both writes are through. A fault count that differs from the one
    // noted at the start means an answer may belong to something else, so both currents are put
    // back.
    if (m_pair.active && !m_max_change_open && !m_nom_undo) {
        if (proc().line_fault_count() != m_pair.faults) {
            undo_pair();
            return;
        }
        if (std::none_of(m_reread.begin(), m_reread.end(), [](bool b) { return b; }))
            m_pair.active = false;  // both read back over a clean line
    }
    // OK waits until the entries made before it are written and read back.
    bool pending = m_nom_undo || m_pair.active;
    // A change to an unread value is left out, because it is not written and OK would wait for it
    // forever.
    for (const auto& [input, obj] : inputs())
        pending = pending || (input->changed() && !m_unread[obj]) || m_reread[obj];
    if (m_ok_request && !pending) {
        // Answers in doubt since a write: what the window wrote is read back (and written
        // again where the drive differs) before anything is confirmed.
        if (m_ledger.in_doubt(proc())) {
            // m_ok_request stays set, so once the check and its read-backs are through, a later
            // pass takes up the same OK again.
            start_check();
            return;
        }
        // Cleared before the question is put, so that after a blocked OK the user has to press it
        // anew.
        m_ok_request = false;
        if (!ok_blocked())
            commissioning();
        return;
    }
    if (in_iit->is_Changed()) {
        write(o_iit);
        return;
    }
    // Without the drive's maximum current there is nothing to hold the rated current under.
    const bool max_known = !m_unread[o_i_max];
    if (in_i_nenn->is_Changed() && !m_unread[o_i_nom]) {
        // With a maximum of 10 A, an entry of 12 A is brought down to 10 A before it is sent.
        if (max_known && in_i_nenn->Value() > in_i_max->Value())
            in_i_nenn->set_Value(in_i_max->Value());
        write(o_i_nom);
        return;
    }
    if (m_nom_undo) {
        // The maximum of a change was refused: the rated current it pulled down goes back, and
        // no part of the change is pending any more.
        m_nom_undo = false;
        drop_pair_from_ledgers();
        m_data.value[o_i_nom] = m_nom_before;
        written = true;
        m_reread[o_i_nom] = true;
        // The old rated current is put into m_data directly and convert is not called, since the
        // input still holds the lowered number.
        TDriveSequence& seq = begin();
        seq.record_writes(&m_ledger);
        add_write(seq, o_i_nom);
        return;
    }
    if (in_i_max->is_Changed() && max_known) {
        // With a rated current of 8 A and a maximum of 10 A, a new maximum of 6 A first writes 6 A
        // as rated current. in_i_max keeps its changed mark, so the next pass comes here again,
        // finds 6 not above 6 and writes the maximum.
        if (!m_unread[o_i_nom] && in_i_nenn->Value() > in_i_max->Value()) {
            // The rated current follows the lower maximum first; the maximum on a later pass.
            m_max_change_open = true;
            m_nom_before = m_drive_value[o_i_nom];
            // The fault count and both old values are noted before the first of the two writes, so
            // that undo_pair can return to them.
            m_pair = {true, proc().line_fault_count(), m_drive_value[o_i_nom], m_drive_value[o_i_max]};
            in_i_nenn->set_Value(in_i_max->Value());
            in_i_nenn->set_is_Changed(true);
            write(o_i_nom);
        } else {
            write(o_i_max);
        }
        return;
    }
    // These values do not depend on one another, and one is written per pass. When poles_even
    // returns false, the spin has already been set back and there is nothing to send.
    for (auto [input, obj] : std::initializer_list<std::pair<TDriveInput*, Obj>>{
             {usp_poles, o_poles}, {in_drehmom, o_torque}, {in_nenn_u, o_u}, {in_leerlauf, o_speed},
             {in_widerstand, o_r}, {in_indukt, o_l}}) {
        if (input->changed() && !m_unread[obj]) {
            if (obj == o_poles && !poles_even())
                return;
            write(obj);
            return;
        }
    }
    // Read-backs come after the writes, so several changes made together are sent first and then
    // read back one by one.
    for (int o = 0; o < o_count; ++o) {
        if (m_reread[static_cast<std::size_t>(o)]) {
            reread(static_cast<Obj>(o));
            return;
        }
    }
    if (g->motor_written) {
        // The motor selection wrote a new motor: read everything anew, with a new restore point.
        win_reset();
        // The next ser_Update finds prog_read_basic and starts the first read.
        set_state(prog_read_basic, what_ctr);
        return;
    }
    if (g->reread_poles) {
        // Counts as a change of this window, so that Cancel restores the pole pairs.
        written = true;
        g->reread_poles = false;
        reread(o_poles);
        return;
    }
    // Reached only when no job is left over, so closing does not cut off a write or a read-back.
    if (close_request)
        m_finished = true;
}

void Tmotdatdlg::write(Obj o)
{
    written = true;
    // The mark is cleared before the sequence starts, so an entry made while it runs sets it again
    // and is written on a later pass.
    for (const auto& [input, obj] : inputs())
        if (obj == o)
            input->clear_changed();
    m_reread[o] = true;
    convert();
    TDriveSequence& seq = begin();
    // What follows from a refused write is not done.
    seq.stop_after_refusal();
    seq.record_writes(&m_ledger);
    if (o == o_i_max && m_max_change_open) {
        // The lower maximum follows only a rated current shown held under it: an "OK!" taken for
        // its write may have been a stray line ahead of a refusal.
        auto nom = std::make_shared<std::optional<std::int32_t>>();
        seq.read(name_of(o_i_nom), ReadKind::value, is_signed(o_i_nom),
                 [nom](std::uint32_t v) { *nom = static_cast<std::int32_t>(v); });
        // Example with a rated current lowered from 8 A to 6 A: if 6 is read back by an undoubted
        // answer, the maximum is written. If 8 is read, nothing needs undoing; if 6 comes in doubt
        // or no value comes at all, the 8 A is written again.
        seq.decide([this, nom] {
            if (nom->has_value() && **nom == m_data.value[o_i_nom] && !proc().answer_in_doubt(proc().answer_serial()))
                return true;
            // Not held: the maximum is not written, and a rated current the drive took goes back.
            m_max_change_open = false;
            m_refusal[o_i_max] = own_text(k_pair_not_taken);
            m_data.value[o_i_max] = m_drive_value[o_i_max];
            m_drive_value[o_i_nom] = nom->value_or(m_nom_before);
            m_nom_undo = !nom->has_value() || **nom != m_nom_before;
            m_reread[o_i_max] = true;
            m_reread[o_i_nom] = true;
            return false;
        });
    }
    add_write(seq, o);
    // Added behind the write, so the unit conversion takes the new constant only after the write
    // has gone through.
    if (o == o_torque)
        seq.local([this] { torque_written(); });
}

// Hands the constant in Nm/A to the unit conversion and resets the setpoint dialogs. restore calls
// it too, because the factor has to go back together with the value.
void Tmotdatdlg::torque_written()
{
    TGlob* g = glob();
    g->phys_units_neu->set_torque_factor(static_cast<std::uint32_t>(m_data.value[o_torque]) / factor(u_torqc));
    g->reset_setpoint_dialogs();
}

// Reads back what belongs to one value and then shows it. For the two currents only the internal
// value is read, so their set value stays as in m_data; poles and torque constant have no internal
// value here.
void Tmotdatdlg::reread(Obj o)
{
    TDriveSequence& seq = begin();
    switch (o) {
    case o_i_nom: add_intern(seq, o); break;
    case o_i_max:
        add_intern(seq, o);
        // The rated current may not exceed the new maximum.
        seq.read_limits(name_of(o_i_nom));
        break;
    case o_poles:
    case o_torque: add_read(seq, o); break;
    default:
        add_read(seq, o);
        add_intern(seq, o);
        break;
    }
    seq.local([this, o] {
        if (o == o_i_max) {
            set_current_limits();
            // The drive may have restricted the rated current to the new maximum.
            m_reread[o_i_nom] = true;
        }
        // If the user has changed this input again in the meantime, the display waits; the write
        // to come asks for another read-back.
        bool still = false;
        for (const auto& [input, obj] : inputs())
            if (obj == o)
                still = input->changed();
        if (!still)
            show_values();
        m_reread[o] = false;
    });
}

// The first press counts and further ones do nothing. If something was written and there is a
// drive or a file to write to, the old values go back by way of restore; otherwise the window
// closes once dispatch has nothing left to do.
void Tmotdatdlg::CancelBtnClick()
{
    if (m_cancel_pressed)
        return;
    m_cancel_pressed = true;
    // restore writes both old currents anyway, so the pair needs no separate undoing.
    m_pair = PairInDoubt{};
    TGlob* g = glob();
    if (written && g && g->commproc && g->commproc->online_or_file()) {
        // Said once the drive was found holding the old values again (restore).
        m_data = m_restore;
        show_values();
        restoring = true;
    } else {
        // An entry taken but not yet sent goes with the window.
        for (const auto& [input, obj] : inputs())
            input->clear_changed();
        close_request = true;
    }
}

// Writes back the values from the first read, checks them against the drive and then closes the
// window. The maximum current goes ahead of the rated one, and a refused value does not hold up
// the others.
void Tmotdatdlg::restore()
{
    restoring = false;
    // A read-back that ended after the Cancel may have brought the user's value back.
    m_data = m_restore;
    TDriveSequence& seq = begin();
    m_restore_check.record(seq);
    // A value never read has no restore point: the drive keeps it.
    for (Obj o : {o_i_max, o_i_nom, o_poles, o_torque, o_iit, o_u, o_speed, o_r, o_l})
        if (!m_unread[o])
            add_write(seq, o);
    // Turns a ledger entry into the name used in the message: the caption if the object is one of
    // this window's, otherwise its general name.
    m_restore_check.add_check_and_say(seq, proc(), [this](const TWriteLedger::Entry& e) {
        for (int o = 0; o < o_count; ++o)
            if (e.object.compare(QLatin1String(k_names[o]), Qt::CaseInsensitive) == 0)
                return QStringList{caption_of(static_cast<Obj>(o))};
        return QStringList{value_name(e.object)};
    });
    seq.local([this] {
        // m_data holds the restored constant here, or the drive's own if the write was refused.
        torque_written();
        m_finished = true;
    });
}

void Tmotdatdlg::undo_pair()
{
    // Copied before the reset, because the steps below need the old values long after m_pair has
    // been cleared.
    const PairInDoubt pair = m_pair;
    m_pair = PairInDoubt{};
    written = true;
    // Put back: neither OK's check nor the menu's save writes any of the change again.
    drop_pair_from_ledgers();
    in_i_max->clear_changed();
    in_i_nenn->clear_changed();
    TDriveSequence& seq = begin();
    m_undo_check.record(seq);
    // The maximum first: the old rated current fits under the old maximum.
    seq.local([this, pair] { m_data.value[o_i_max] = pair.max_before; });
    add_write(seq, o_i_max);
    seq.local([this, pair] { m_data.value[o_i_nom] = pair.nom_before; });
    add_write(seq, o_i_nom);
    m_undo_check.add_check_and_say(
        seq, proc(),
        [this](const TWriteLedger::Entry& e) {
            for (int o = 0; o < o_count; ++o)
                if (e.object.compare(QLatin1String(k_names[o]), Qt::CaseInsensitive) == 0)
                    return QStringList{caption_of(static_cast<Obj>(o))};
            return QStringList{value_name(e.object)};
        },
        false);
    // A reason given by the drive itself is kept. The read-backs that follow bring both inputs up
    // to date through show_values.
    seq.local([this] {
        // The maximum's input shows the change as not taken until the user changes it again.
        if (m_refusal[o_i_max].isEmpty())
            m_refusal[o_i_max] = own_text(k_pair_not_taken);
        m_reread[o_i_max] = true;
        m_reread[o_i_nom] = true;
    });
    error_msg(own_text(k_pair_in_doubt).arg(caption_of(o_i_max) + QStringLiteral(", ") + caption_of(o_i_nom)));
}

// Removes both currents from the window's own ledger and from the list of unsaved writes kept for
// the communication object. It must run before the old values are written, so that those writes
// are recorded afresh.
void Tmotdatdlg::drop_pair_from_ledgers()
{
    const auto of_pair = [](const TWriteLedger::Entry& e) {
        return e.object.compare(QLatin1String(k_names[o_i_nom]), Qt::CaseInsensitive) == 0 ||
               e.object.compare(QLatin1String(k_names[o_i_max]), Qt::CaseInsensitive) == 0;
    };
    m_ledger.drop(of_pair);
    TWriteLedger::unsaved(proc()).drop(of_pair);
}

void Tmotdatdlg::commissioning()
{
    // Pressed once: when the drive does not give its word, nothing is written and OK may be
    // pressed again.
    m_ok_request = false;
    TDriveSequence& seq = begin();
    // The callback keeps the window's copy and the global copy of the word equal, as
    // first_read_done does.
    add_commissioning_bits(seq, k_modat_bits, true, [this](std::uint32_t word) {
        m_commiss = word;
        glob()->commiss_state = word;
    });
    // ser_Update closes the window once the word is confirmed.
    m_ok_running = true;
}

// Returns true when the number may be written. For an odd one it offers the next even number
// towards zero, 6 for 7 and -6 for -7; convert later drops the sign.
bool Tmotdatdlg::poles_even()
{
    // The drive keeps pairs of poles: an odd number is not written without the user's word.
    const int poles = usp_poles->Value();
    if (poles % 2 == 0)
        return true;
    const int even = poles - (poles > 0 ? 1 : -1);
    if (msg_dlg(own_text(k_odd_poles).arg(caption_of(o_poles)).arg(poles).arg(even), mt_confirmation, mb_ok | mb_abort) ==
        mr_ok) {
        usp_poles->set_Value(even);
        return true;
    }
    // Abort: nothing is written, the drive's number shows again.
    usp_poles->set_Value(m_drive_value[o_poles] * 2);
    usp_poles->clear_changed();
    return false;
}

// Reads back what the ledger recorded for this window. The OK request is still standing and is
// taken up again after check_done.
void Tmotdatdlg::start_check()
{
    TDriveSequence& seq = begin();
    m_ledger.add_check(seq, proc(), false);
    seq.local([this] { check_done(); });
}

// A value found held loses its refusal and becomes the drive value. One not held gets the reason
// as its refusal, which then makes ok_blocked stop the OK.
void Tmotdatdlg::check_done()
{
    // What the drive holds now counts, whatever answers were taken for the writes.
    for (const TWriteLedger::Finding& f : m_ledger.findings())
        for (int o = 0; o < o_count; ++o)
            if (f.entry.object.compare(QLatin1String(k_names[o]), Qt::CaseInsensitive) == 0) {
                m_refusal[static_cast<std::size_t>(o)] = f.held ? QString() : f.reason;
                m_reread[static_cast<std::size_t>(o)] = true;
                if (f.held)
                    m_drive_value[static_cast<std::size_t>(o)] = static_cast<std::int32_t>(f.entry.value);
            }
}

void Tmotdatdlg::but_motselClick() { open_task(QStringLiteral("motsel")); }

// The window is opened by name through the table of openers; if that name is not registered, the
// user gets a message instead.
void Tmotdatdlg::but_endstufeClick()
{
    if (openers().contains(QStringLiteral("endstu")))
        open_task(QStringLiteral("endstu"));
    else
        glob()->not_available_msg();
}

void Tmotdatdlg::but_auto_bestClick()
{
    if (openers().contains(QStringLiteral("mot_id")))
        open_task(QStringLiteral("mot_id"), 2);
    else
        glob()->not_available_msg();
}

void Tmotdatdlg::keyPressEvent(QKeyEvent* event)
{
    // F1 anywhere in the window opens its help topic.
    if (event->key() == Qt::Key_F1) {
        show_help_context(static_cast<std::uint32_t>(help_topic()));
        return;
    }
    // Other keys go to the base class, so its own key handling still works.
    tUpdateForm::keyPressEvent(event);
}

bool menu_modat(int variant)
{
    // The variant is handed to the dialog in the callback that open_task_window receives.
    return open_task_window<Tmotdatdlg>(QStringLiteral("modat"), [&](Tmotdatdlg& dlg) {
        dlg.set_variant(variant);
    });
}

}  // namespace tvx
