/*
 * Shows the motors of "motor.ini" and, on Accept, puts the chosen one into the drive as a whole or
 * takes it back. The drive work is a chain of sequences kept in m_seq and moved on by ser_Update:
 * first read, read of the values to be replaced, write, verification, commissioning word. A
 * refused write or a difference found by the verification leads to the undo instead. Each stage
 * hands over to the next by a pending flag. The stages share m_values, the converted motor, and
 * m_before, the drive's earlier values, which run in parallel by index.
 */
#include "setup/motseldlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/captions.h"
#include "ui/rowcaption.h"
#include "platform/messageservice.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>

namespace tvx {

namespace {

// Bits 0 to 6 of the commissioning word. start_commissioning sets them, and it gets its turn after
// a verification without differences.
constexpr std::uint32_t k_motsel_bits = 0x7F;
constexpr std::uint16_t k_enc_config_left = 0;       // bit 0 clear: sense of rotation left
constexpr std::uint16_t k_enc_config_no_resolver = 12;
// The mask is 0x1001, bits 0 and 12. Writing and undoing both use it, so neither touches a bit of
// the word that belongs to another window.
constexpr std::uint32_t k_enc_config_bits = (1u << k_enc_config_left) | (1u << k_enc_config_no_resolver);

// The verification reads the objects back in this order.
const char* const k_verify_order[] = {
    "eeval_enc_polp_num", "enc_config",         "currc_i_max",       "currc_i_nom",     "srvc_torque_const",
    "eeval_enc_phi_offs", "spdc_n_ref_lim_pos", "srvc_u_nenn_mot",   "srvc_nenn_mot_speed", "ioh_r_mot",
    "ioh_l_mot",          "currc_ctrl_gain_q",  "currc_ctrl_time_q", "spdc_ctrl_gain",  "spdc_ctrl_time",
};

// Dereferences without a check. ser_Update returns early when there is no processor, and the
// start_ methods are called from there; win_reset can come without one and therefore passes the
// pointer itself.
TCommProc& proc() { return *glob()->commproc; }

const OwnText k_motor_not_taken{"Der Motor \"%1\" wurde nicht übernommen: der Antrieb hat %2 nicht angenommen.",
                                "The motor \"%1\" was not taken: the drive did not take %2.",
                                "Le moteur \"%1\" n'a pas été pris en charge : l'entraînement n'a pas accepté %2."};
const OwnText k_motor_back{"Der Antrieb hält die Motorwerte wie zuvor.", "The drive holds the motor values it held before.",
                           "L'entraînement garde les valeurs moteur d'avant."};
const OwnText k_motor_not_back{"Diese Motorwerte hält der Antrieb nicht wie zuvor:",
                               "The drive does not hold these motor values as before:",
                               "L'entraînement ne garde pas ces valeurs moteur comme avant :"};
const OwnText k_motor_before_unread{
    "Der Motor \"%1\" wurde nicht geschrieben: diese Werte, die er ersetzt, konnten nicht gelesen werden und könnten "
    "nicht zurückgeschrieben werden:\n%2",
    "The motor \"%1\" was not written: these values it replaces could not be read, and could not be put back:\n%2",
    "Le moteur \"%1\" n'a pas été écrit : ces valeurs qu'il remplace n'ont pas pu être lues et ne pourraient pas être "
    "rétablies :\n%2"};
const OwnText k_no_sure_answer{"keine sichere Antwort", "no sure answer", "pas de réponse sûre"};

// Raw drive units per physical unit: the display divides a raw value by it, convert_motor
// multiplies a physical value with it.
double factor(int kind) { return glob()->phys_units_neu->get_factor(kind); }

// Limits 0..0 are limits not read from the drive yet: clamping to them would write zeros.
std::uint32_t clamp_lw(const char* name, std::uint32_t v)
{
    std::uint32_t lo = 0, hi = 0;
    // std::clamp needs its lower bound not to be above the upper one. Should the limits come the
    // wrong way round, std::max makes both bounds equal to lo and the call stays defined.
    if (glob()->get_borderlimits_lw(QLatin1String(name), lo, hi) && (lo != 0 || hi != 0))
        v = std::clamp(v, lo, std::max(lo, hi));
    return v;
}

// The signed counterpart of clamp_lw; the same rule for limits 0..0 holds, so a value passes
// unchanged while no limits are known.
std::int32_t clamp_int(const char* name, std::int32_t v)
{
    std::int32_t lo = 0, hi = 0;
    if (glob()->get_borderlimits_int(QLatin1String(name), lo, hi) && (lo != 0 || hi != 0))
        v = std::clamp(v, lo, std::max(lo, hi));
    return v;
}

// Goes through the link when there is one and directly to the task list otherwise; with neither,
// nothing happens.
void reset_one_task(const char* name)
{
    TGlob* g = glob();
    if (g->link)
        g->link->reset_task(*g, QLatin1String(name));
    else if (g->tasklist)
        g->tasklist->reset_task(QLatin1String(name));
}

QLabel* plain_label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);  // names from the data file are shown as they stand
    return l;
}

}  // namespace

// Encoders whose offset is shown and written. The match is exact, upper and lower case included,
// so a name spelled differently in the data file counts as an encoder without offset.
bool is_offset_encoder(const QString& encoder)
{
    for (const char* n : {"Resolver", "Heidenhain", "Sincoder", "SinCos"})
        if (encoder == QLatin1String(n))
            return true;
    return false;
}

// Compares the text, not the pointers, as the names come from different literals. The result
// points into `writes` and holds until that list is changed; nullptr means this motor does not
// write the object, for example the offset of an encoder that has none.
const TMotorObject* TMotorDriveValues::find(const char* name) const
{
    for (const TMotorObject& o : writes)
        if (std::strcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

// Builds the window with empty values and both the list and Accept locked. The list is released by
// the last step of the first read, Accept by the choice of a usable motor.
TMotselDlg::TMotselDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("MotselDlg"));
    auto* layout = new QVBoxLayout(this);
    cb_motor = new TUpdateCombobox(this);
    cb_motor->setObjectName(QStringLiteral("cb_motor"));
    layout->addWidget(cb_motor);

    gb_motdata = new QGroupBox(this);
    gb_motdata->setObjectName(QStringLiteral("gb_motdata"));
    auto* grid = new QGridLayout(gb_motdata);
    // Shared by both grids: the lambda takes it by reference and moves it on by one with each
    // pair.
    int row = 0;
    auto pair = [&](QGridLayout* g, QWidget* parent, QLabel*& cap, QLabel*& val, const char* cn, const char* vn) {
        cap = plain_label(parent, cn);
        val = plain_label(parent, vn);
        val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(cap, row, 0);
        g->addWidget(val, row, 1);
        ++row;
    };
    pair(grid, gb_motdata, lab_encoder, lab1_encoder, "lab_encoder", "lab1_encoder");
    pair(grid, gb_motdata, lab_pole_number, lab1_pole_number, "lab_pole_number", "lab1_pole_number");
    pair(grid, gb_motdata, lab_w_offset_d10, lab1_w_offset_d10, "lab_w_offset_d10", "lab1_w_offset_d10");
    pair(grid, gb_motdata, lab_i_nenn, lab1_i_nenn, "lab_i_nenn", "lab1_i_nenn");
    pair(grid, gb_motdata, lab_i_max, lab1_i_max, "lab_i_max", "lab1_i_max");
    pair(grid, gb_motdata, lab_n_max, lab1_n_max, "lab_n_max", "lab1_n_max");
    pair(grid, gb_motdata, lab_nm_per_a, lab1_nm_per_a, "lab_nm_per_a", "lab1_nm_per_a");
    pair(grid, gb_motdata, lab_phase_index, lab1_phase_index, "lab_phase_index", "lab1_phase_index");

    pan_ext_info = new QFrame(gb_motdata);
    pan_ext_info->setObjectName(QStringLiteral("pan_ext_info"));
    pan_ext_info->setFrameShape(QFrame::StyledPanel);
    // Eight pairs fill rows 0 to 7, so the frame lands in row 8 and spans both columns.
    grid->addWidget(pan_ext_info, row++, 0, 1, 2);
    auto* ext = new QGridLayout(pan_ext_info);
    // The frame has a grid of its own, whose rows count from 0 again.
    row = 0;
    pair(ext, pan_ext_info, lab_u_mot, lab1_u_mot, "lab_u_mot", "lab1_u_mot");
    pair(ext, pan_ext_info, lab_leerlauf, lab1_leerlauf, "lab_leerlauf", "lab1_leerlauf");
    pair(ext, pan_ext_info, Lab_r_mot, Lab1_r_mot, "Lab_r_mot", "Lab1_r_mot");
    pair(ext, pan_ext_info, Lab_l_mot, Lab1_l_mot, "Lab_l_mot", "Lab1_l_mot");
    pair(ext, pan_ext_info, lab_currc_p, lab1_currc_p, "lab_currc_p", "lab1_currc_p");
    pair(ext, pan_ext_info, lab_currc_i, lab1_currc_i, "lab_currc_i", "lab1_currc_i");
    pair(ext, pan_ext_info, lab_spdc_p, lab1_spdc_p, "lab_spdc_p", "lab1_spdc_p");
    pair(ext, pan_ext_info, lab_spdc_i, lab1_spdc_i, "lab_spdc_i", "lab1_spdc_i");
    layout->addWidget(gb_motdata);

    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TMotselDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TMotselDlg::CancelBtnClick);

    clear_values();
    build_list();
    // Position 0 is preselected without showing it: the user's choice shows a motor.
    connect(cb_motor, &QComboBox::activated, this, [this](int) { cb_motorChange(); });
    OKBtn->setEnabled(false);
    cb_motor->setEnabled(false);
}

QString TMotselDlg::motor_file() const { return glob()->prog_folder + QStringLiteral("motor.ini"); }

// Fills the list with the motor names. The position in the list is the index that cb_motorChange
// gives to read_motor, so the names must stay in the order of the file and must not be sorted or
// filtered here.
void TMotselDlg::build_list()
{
    IniFile ini;
    ini.load(motor_file());
    QString error;
    QStringList warnings;
    m_names = motor_names(ini, &error, &warnings);
    for (const QString& w : warnings)
        error_msg(w);
    if (!error.isEmpty())
        error_msg(error);
    cb_motor->clear();
    cb_motor->addItems(m_names);
    // Setting the index from code does not raise QComboBox::activated, so no motor is loaded by
    // it. An empty file gives -1, which cb_motorChange ignores.
    cb_motor->setCurrentIndex(m_names.isEmpty() ? -1 : 0);
    // A choice is no entry for the drive: only Accept writes it.
    cb_motor->clear_changed();
}

// The labels that clear_values empties. A value label added to the window belongs here too, or it
// would go on showing the previous motor's value after a failed read.
std::vector<QLabel*> TMotselDlg::value_labels() const
{
    return {lab1_encoder, lab1_pole_number, lab1_w_offset_d10, lab1_i_nenn, lab1_i_max,   lab1_n_max,
            lab1_nm_per_a, lab1_phase_index, lab1_u_mot,       lab1_leerlauf, Lab1_r_mot, Lab1_l_mot,
            lab1_currc_p, lab1_currc_i,     lab1_spdc_p,      lab1_spdc_i};
}

void TMotselDlg::clear_values()
{
    for (QLabel* l : value_labels())
        l->clear();
}

// Reads the chosen motor afresh from the file, shows it and decides whether it may be accepted.
// Nothing is sent to the drive here.
void TMotselDlg::cb_motorChange()
{
    const int index = cb_motor->currentIndex();
    cb_motor->clear_changed();
    if (index < 0)
        return;
    IniFile ini;
    ini.load(motor_file());
    // Read into a local first: m_motor is replaced after a successful read and not by a
    // half-filled entry.
    TMotorData m;
    const MotorReadResult r = read_motor(ini, index, m);
    if (!r.warning.isEmpty())
        error_msg(r.warning);
    if (r.status != MotorReadResult::found) {
        // The file changed since the list was built: nothing half-read is offered for writing.
        clear_values();
        OKBtn->setEnabled(false);
        error_msg(r.status == MotorReadResult::range_error
                      ? r.error
                      : QStringLiteral("Motor %1 is no longer in \"motor.ini\".").arg(motor_section_name(index)));
        return;
    }
    m_motor = m;
    calc_motor_values_display();
    const QString fault = motor_entry_fault(m_motor, motor_section_name(index));
    // A motor with a fault is still displayed, so the user can see its data, but it cannot be
    // accepted.
    OKBtn->setEnabled(fault.isEmpty());
    if (!fault.isEmpty())
        error_msg(fault);
}

// Turns the file's integer units into readable ones. The space at the end of each text keeps the
// right-aligned value off the edge.
void TMotselDlg::calc_motor_values_display()
{
    const TMotorData& m = m_motor;
    const QString rpm = get_text(tx::r_min_457);
    lab1_encoder->setText(m.encoder + QLatin1Char(' '));
    // The file holds pole pairs, the window shows poles: 3 pairs appear as 6. Widening before the
    // doubling keeps a large 32-bit count from wrapping.
    lab1_pole_number->setText(format_args(QStringLiteral("%d "), {static_cast<std::int64_t>(m.pole_pairs) * 2}));
    // Tenths of a degree: 1234 is shown as 123.4°.
    lab1_w_offset_d10->setText(format_args(QStringLiteral("%4.1f° "), {m.w_offset_d10 / 10.0}));
    const bool offset = is_offset_encoder(m.encoder);
    lab1_w_offset_d10->setVisible(offset);
    lab_w_offset_d10->setVisible(offset);
    lab1_i_nenn->setText(format_args(QStringLiteral("%f A "), {m.i_nenn_mA / 1000.0}));
    lab1_i_max->setText(format_args(QStringLiteral("%f A "), {m.i_max_mA / 1000.0}));
    lab1_n_max->setText(format_args(QStringLiteral("%d %s "), {m.n_max, rpm}));
    lab1_nm_per_a->setText(format_args(QStringLiteral("%.3f Nm/A "), {m.k_nm_per_A_1000 / 1000.0}));
    lab1_u_mot->setText(format_args(QStringLiteral("%d V "), {m.u_nenn_mot}));
    lab1_leerlauf->setText(format_args(QStringLiteral("%d %s "), {m.nenn_mot_speed, rpm}));
    // Stored in tenths of a milliohm: 12500 is shown as 1.25 Ohm.
    Lab1_r_mot->setText(format_args(QStringLiteral("%.2f Ohm "), {m.r_mot_0p1mOhm / 10000.0}));
    // Stored in hundredths of a millihenry: 250 is shown as 2.500 mH.
    Lab1_l_mot->setText(format_args(QStringLiteral("%.3f mH "), {m.l_mot_0p01mH / 100.0}));
    // The four controller values are held in raw drive units, so they are divided by the factor
    // here, while convert_motor passes them on without a conversion.
    lab1_currc_p->setText(format_args(QStringLiteral("%.2f "), {m.currc_p / factor(u_ampl)}));
    lab1_currc_i->setText(format_args(QStringLiteral("%.2f "), {m.currc_i / factor(u_time)}) + QStringLiteral("ms "));
    lab1_spdc_p->setText(format_args(QStringLiteral("%.2f "), {m.spdc_p / factor(u_ampl)}));
    lab1_spdc_i->setText(format_args(QStringLiteral("%.2f "), {m.spdc_i / factor(u_time)}) + QStringLiteral("ms "));
    lab1_phase_index->setText(get_text(m.phase_left ? tx::left_1326 : tx::right_1327) + QLatin1Char(' '));
}

// Converts m_motor into the list of objects to write, in drive units and within the known limits.
// An entry with a fault gives an empty list and the reason in `fault`; start_read_before takes the
// empty list as the sign not to write. Pole pairs and currents are limited in m_motor itself and
// stay so until a motor is chosen again.
TMotorDriveValues TMotselDlg::convert_motor(QString* fault)
{
    TMotorDriveValues out;
    TMotorData& m = m_motor;
    // Used for the text of the fault alone; std::max keeps the section name valid when nothing is
    // selected.
    const QString entry = motor_section_name(std::max(0, cb_motor->currentIndex()));
    const QString why = motor_entry_fault(m, entry);
    if (!why.isEmpty()) {
        if (fault)
            *fault = why;
        return out;
    }
    TGlob* g = glob();
    const double root2 = std::numbers::sqrt2;

    m.pole_pairs = clamp_lw("eeval_enc_polp_num", m.pole_pairs);
    // Tenths of a degree become degrees before the factor is applied: 1234 gives 123.4 times the
    // factor.
    const std::int32_t offset = round_to_int(factor(u_rotor_win) * m.w_offset_d10 * 0.1);

    if (g->servo_info) {
        // The unit's currents are raw amplitudes. Divided by the factor they are amperes, divided
        // by root 2 they are RMS values, as the motor data are. An amplitude of 15 A gives 10.606
        // A, so a motor of 12000 mA is cut to 10606 mA; the cast drops the fraction, so the result
        // never ends above the unit's value.
        const double nom_rms = g->servo_info->get_i_nom_dev() / factor(u_curr) / root2;
        const double max_rms = g->servo_info->get_i_max_dev() / factor(u_curr) / root2;
        if (m.i_nenn_mA / 1000.0 > nom_rms)
            m.i_nenn_mA = static_cast<std::uint32_t>(nom_rms * 1000.0);
        if (m.i_max_mA / 1000.0 > max_rms)
            m.i_max_mA = static_cast<std::uint32_t>(max_rms * 1000.0);
    }
    // Comes after both cuts, as either may have changed the pair. An entry with 6000 mA nominal
    // and 4000 mA maximum goes on with 6000 mA for both.
    if (m.i_max_mA < m.i_nenn_mA)
        m.i_max_mA = m.i_nenn_mA;
    // The drive takes amplitudes, so the RMS value is multiplied by root 2: 5000 mA becomes 7.07 A
    // times the factor.
    const std::uint32_t i_nom = round_to_uint(root2 * m.i_nenn_mA / 1000.0 * factor(u_curr));
    const std::uint32_t i_max = round_to_uint(root2 * m.i_max_mA / 1000.0 * factor(u_curr));

    const std::int32_t n_lim = round_to_int(factor(u_upm) * m.n_max);
    // Noted here and applied by start_verify after the drive has confirmed the motor. An input
    // limit already at or below the motor's speed is left as it is.
    if (g->phys_units_neu && g->phys_units_neu->get_input_max_n_raw() > n_lim)
        out.lower_input_max_n = n_lim;

    // A constant of 0 is replaced by the smallest step of the file, 0.001 Nm/A.
    const std::uint32_t k = m.k_nm_per_A_1000 == 0 ? 1 : m.k_nm_per_A_1000;
    const std::uint32_t torque = round_to_uint(k * 0.001 * factor(u_torqc));

    // Starts from the word of the first read. With 0x10 read, a motor turning right on a
    // Heidenhain encoder sets bits 0 and 12 and gives 0x1011. start_write uses just these two bits
    // of it and puts the word really written in its place.
    std::uint32_t enc = m_enc_config;
    set_bit(enc, k_enc_config_left, !m.phase_left);
    set_bit(enc, k_enc_config_no_resolver, m.encoder != QLatin1String("Resolver"));

    const std::int32_t u = clamp_int("srvc_u_nenn_mot", round_to_int(factor(u_volt) * m.u_nenn_mot));
    const std::uint32_t idle = clamp_lw("srvc_nenn_mot_speed", round_to_uint(factor(u_upm) * m.nenn_mot_speed));
    const std::uint32_t r = clamp_lw("ioh_r_mot", round_to_uint(factor(u_resist) * m.r_mot_0p1mOhm / 10000.0));
    // The drive's factor is applied to henry, hence 100000 and not the 100 of the display: 250 is
    // 2.5 mH, or 0.0025 H.
    const std::uint32_t l = clamp_lw("ioh_l_mot", round_to_uint(factor(u_induk) * m.l_mot_0p01mH / 100000.0));

    // Keeps the 32 bits as they are, so signed and unsigned objects fit one list; start_write
    // casts back before sending.
    auto lw = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    // The order of this list is the order of writing, and start_undo goes through it backwards.
    out.writes = {
        {"eeval_enc_polp_num", false, lw(m.pole_pairs), "TMotsel: n_poles write error"},
        {"enc_config", false, lw(enc), "TMotsel: phase_index write error"},
        {"currc_i_max", false, lw(i_max), "TMotsel: max. current write error"},
        {"currc_i_nom", false, lw(i_nom), "TMotsel: nominal current write error"},
        {"srvc_torque_const", false, lw(torque), "TMotsel: torque constant write error"},
        {"eeval_enc_phi_offs", true, offset, "TMotsel: encoder offset write error"},
        {"spdc_n_ref_lim_pos", true, n_lim, "TMotsel: Overspeed write error (pos Limit)"},
        {"currc_ctrl_gain_q", false, lw(clamp_lw("currc_ctrl_gain_q", m.currc_p)), "TMotsel: Currc Gain write error"},
        {"currc_ctrl_time_q", false, lw(clamp_lw("currc_ctrl_time_q", m.currc_i)), "TMotsel: Currc Time write error"},
        {"srvc_u_nenn_mot", true, u, "TMotsel: Real voltage write error"},
        {"srvc_nenn_mot_speed", false, lw(idle), "TMotsel: Idling speed write error"},
        {"ioh_r_mot", false, lw(r), "TMotsel: Stator resistance write error"},
        {"ioh_l_mot", false, lw(l), "TMotsel: Stator inductance write error"},
        {"spdc_ctrl_gain", false, lw(clamp_lw("spdc_ctrl_gain", m.spdc_p)), "TMotsel: Spdc gain write error"},
        {"spdc_ctrl_time", false, lw(clamp_lw("spdc_ctrl_time", m.spdc_i)), "TMotsel: Spdc time write error"},
    };
    // Position 5, counted from 0, is "eeval_enc_phi_offs". The number depends on the order above:
    // an entry put in before it or moved must be followed here, or another object would be
    // dropped.
    if (!is_offset_encoder(m.encoder))
        out.writes.erase(out.writes.begin() + 5);
    return out;
}

// Drops the running sequence and locks the list until the first read has brought the encoder word
// again. The pending flags are cleared at the end of that read.
void TMotselDlg::win_reset()
{
    m_seq.clear(glob() ? glob()->commproc : nullptr, handle());
    cb_motor->setEnabled(false);
}

void TMotselDlg::set_strings()
{
    setWindowTitle(get_text(tx::motor_selection_649));
    gb_motdata->setTitle(remove_char(QLatin1Char('&'), get_text(tx::motor_data_150)) + QLatin1Char(':'));
    apply_captions({
        {lab_encoder, tx::angle_encoder_79},
        {lab_pole_number, tx::pole_number_651},
        {lab_w_offset_d10, tx::offset_of_angle_encoder_168},
        {lab_i_nenn, tx::rated_current_rms_value_652},
        {lab_i_max, tx::maximum_current_rms_value_653},
        {lab_n_max, tx::maximum_speed_689},
        {lab_nm_per_a, tx::torque_constant_411},
        {lab_phase_index, tx::sense_of_rotation_1446},
        {lab_u_mot, tx::real_voltage_514},
        {lab_leerlauf, tx::idling_speed_515},
        {Lab_r_mot, tx::stator_resistance_516},
        {Lab_l_mot, tx::stator_inductance_517},
        {lab_currc_i, tx::current_controller_time_const_269},
        {lab_spdc_i, tx::speed_controller_time_const_270},
        {CancelBtn, tx::quit_without_changes_655},
        {OKBtn, tx::accept_values_and_close_654},
    });
    lab_currc_p->setText(caption_text(tx::current_controller_266, cap_no_amp) + QLatin1Char(' ')
                         + get_text(tx::gain_171));
    lab_spdc_p->setText(get_text(tx::speed_controller_200) + QLatin1Char(' ') + get_text(tx::gain_171));
    // A shown motor has texts that depend on the language: the speed unit and the sense of
    // rotation. They are rebuilt from m_motor; the empty encoder label tells that no motor is
    // shown yet.
    if (state == prog_update && !lab1_encoder->text().isEmpty()) {
        const QString rpm = get_text(tx::r_min_457);
        lab1_n_max->setText(format_args(QStringLiteral("%d %s "), {m_motor.n_max, rpm}));
        lab1_leerlauf->setText(format_args(QStringLiteral("%d %s "), {m_motor.nenn_mot_speed, rpm}));
        lab1_phase_index->setText(get_text(m_motor.phase_left ? tx::left_1326 : tx::right_1327) + QLatin1Char(' '));
    }
}

// Called again and again, it does one step per call and never waits. A running sequence is
// stepped; when it has ended its result is judged, and the next call starts the stage whose flag
// is set. Returns 1 when the window may close and 0 otherwise.
std::uint8_t TMotselDlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_read_basic && m_seq.empty())
        start_first_read();
    if (!m_seq.empty()) {
        const TDriveSequence::Status s = m_seq.step(proc(), handle());
        if (s == TDriveSequence::Status::running || s == TDriveSequence::Status::cleared)
            return 0;
        // Fetched before clear(), since the judgement below needs them after the sequence has been
        // given up.
        const QStringList refused = m_seq.refused_objects();
        const QStringList unread = m_seq.unread_objects();
        const QStringList taken = m_seq.taken_objects();
        m_seq.clear(&proc(), handle());
        // The ended phase is taken and set back to none in one go, because start_first_read does
        // not set a phase of its own.
        const Phase ended = std::exchange(m_phase, Phase::none);
        if (ended == Phase::write && (s != TDriveSequence::Status::done || !refused.isEmpty())) {
            // The first refusal ended the motor: nothing after it was sent, and everything
            // that went out goes back (a write refused behind another's late answer may have
            // been taken all the same).
            m_verify_pending = false;
            // Refused and unanswered objects are included, as the drive may hold their new value
            // too. start_undo restores what is named here.
            m_sent = taken + refused + unread;
            m_not_taken.clear();
            for (const QString& o : refused + unread)
                if (const QString c = caption_of(o); !m_not_taken.contains(c))
                    m_not_taken << c;
            // The sequence can end without naming an object; the message then says that there was
            // no sure answer instead of showing an empty list.
            if (m_not_taken.isEmpty())
                m_not_taken << own_text(k_no_sure_answer);
            m_undo_pending = true;
            return 0;
        }
        if (s == TDriveSequence::Status::stopped && ended != Phase::undo) {
            // A shared word the drive did not give: nothing was made of it, and the motor may
            // be accepted again (the drive's error answer is reported by the processor).
            m_verify_pending = false;
            m_commiss_pending = false;
            m_write_pending = false;
            OKBtn->setEnabled(true);
        }
        // m_done is set by the last step of the commissioning, so the window closes by itself
        // after that sequence.
        return m_done ? 1 : 0;
    }
    // The order is a ranking: a close request comes last and has to wait until no stage is
    // pending, so a motor is not left half written or half undone by it.
    if (m_accept)
        start_read_before();
    else if (m_write_pending)
        start_write();
    else if (m_undo_pending)
        start_undo();
    else if (m_verify_pending)
        start_verify();
    else if (m_commiss_pending)
        start_commissioning();
    else if (close_request)
        return 1;
    return 0;
}

// Reads the encoder word and, as its last step, opens the list and clears what an earlier round
// left behind. Changing to prog_update ends the first read, for ser_Update starts it in the state
// prog_read_basic.
void TMotselDlg::start_first_read()
{
    m_seq.read(QStringLiteral("enc_config"), ReadKind::value, false, store_in(m_enc_config));
    m_seq.local([this] {
        clear_values();
        OKBtn->setEnabled(false);
        cb_motor->setEnabled(true);
        m_accept = false;
        m_write_pending = false;
        m_undo_pending = false;
        m_verify_pending = false;
        m_commiss_pending = false;
        set_state(prog_update, what_ctr);
    });
}

// Names an object in messages as the window does. The accelerator mark and closing colons are
// removed, so "&Speed:" would become "Speed". An object without a row, or with an empty caption,
// is named by value_name.
QString TMotselDlg::caption_of(const QString& object) const
{
    const std::pair<const char*, QLabel*> rows[] = {
        {"eeval_enc_polp_num", lab_pole_number}, {"enc_config", lab_phase_index},
        {"currc_i_max", lab_i_max},              {"currc_i_nom", lab_i_nenn},
        {"srvc_torque_const", lab_nm_per_a},     {"eeval_enc_phi_offs", lab_w_offset_d10},
        {"spdc_n_ref_lim_pos", lab_n_max},       {"currc_ctrl_gain_q", lab_currc_p},
        {"currc_ctrl_time_q", lab_currc_i},      {"srvc_u_nenn_mot", lab_u_mot},
        {"srvc_nenn_mot_speed", lab_leerlauf},   {"ioh_r_mot", Lab_r_mot},
        {"ioh_l_mot", Lab_l_mot},                {"spdc_ctrl_gain", lab_spdc_p},
        {"spdc_ctrl_time", lab_spdc_i},
    };
    for (const auto& [name, label] : rows)
        if (object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && label) {
            QString c = label->text().remove(QLatin1Char('&')).trimmed();
            while (c.endsWith(QLatin1Char(':')))
                c.chop(1);
            if (!c.isEmpty())
                return c;
        }
    return value_name(object);
}

// First stage after Accept: converts the motor and reads each object it will overwrite. The
// request is used up at once and the button locked, so one click gives one run; the paths on which
// the motor fails later release the button again.
void TMotselDlg::start_read_before()
{
    OKBtn->setEnabled(false);
    m_accept = false;
    QString fault;
    m_values = convert_motor(&fault);
    if (m_values.writes.empty()) {
        // Nothing of a motor that cannot be written goes to the drive.
        error_msg(fault);
        return;
    }
    // What the motor replaces, as the drive holds it right now: what goes back if the drive
    // refuses a part of the motor.
    m_seq.clear(&proc(), handle());
    m_phase = Phase::read_before;
    // Sized before the reads are queued, because their callbacks write by index. Entry i belongs
    // to writes[i], and an empty entry means the drive gave no value.
    m_before.assign(m_values.writes.size(), std::nullopt);
    // Shared ownership, since the steps run in later calls of ser_Update, when this function has
    // long returned.
    auto unread = std::make_shared<QStringList>();
    for (std::size_t i = 0; i < m_values.writes.size(); ++i) {
        const TMotorObject& o = m_values.writes[i];
        const QString name = QLatin1String(o.name);
        m_seq.read(name, ReadKind::value, o.is_signed, [this, i](std::uint32_t raw) { m_before[i] = raw; });
        m_seq.if_unread([this, unread, name](const QString& why) {
            *unread << caption_of(name) + QStringLiteral(": ") + why;
        });
    }
    // Runs after all the reads and decides by the collected failures whether the writing stage
    // gets its flag.
    m_seq.local([this, unread] {
        if (unread->isEmpty()) {
            m_write_pending = true;
            return;
        }
        // Without what it replaces a refused motor could not be put back: nothing is written.
        error_msg(own_text(k_motor_before_unread).arg(cb_motor->currentText(), unread->join(QLatin1Char('\n'))));
        OKBtn->setEnabled(true);
    });
}

// Queues the writes in the order of m_values.writes. The verification is announced beforehand;
// ser_Update withdraws it if the writing fails.
void TMotselDlg::start_write()
{
    m_write_pending = false;
    m_verify_pending = true;
    m_seq.clear(&proc(), handle());
    m_phase = Phase::write;
    // The first refused write ends the motor: nothing that follows from it is sent.
    m_seq.stop_after_refusal();
    for (TMotorObject& o : m_values.writes) {
        // The steps keep this pointer and read the value when their turn comes, so m_values.writes
        // must not grow, shrink or be replaced while the sequence runs.
        TMotorObject* obj = &o;
        const QString name = QLatin1String(o.name);
        const auto value = [obj] { return static_cast<std::uint32_t>(obj->value); };
        if (name == QLatin1String("enc_config")) {
            // Other windows keep their bits in this word: it is read fresh, only the sense of
            // rotation and the resolver bit are changed, and the word as written is verified.
            m_seq.shared_word(name, k_enc_config_bits, value,
                              [obj](std::uint32_t word) { obj->value = static_cast<std::int32_t>(word); });
            continue;
        }
        m_seq.write(name, o.is_signed, value);
        // Queued as a step and not called directly, so it follows the write of the torque constant
        // instead of happening while the sequence is still being built.
        if (name == QLatin1String("srvc_torque_const"))
            m_seq.local([] { glob()->reset_setpoint_dialogs(); });
    }
    m_seq.local([this] {
        glob()->motor_written = true;
        reset_one_task("stromreg");
        reset_one_task("drehdlg");
    });
}

// Puts back the values from m_before for the objects named in m_sent, and ends with the message of
// motor_not_taken. Both a failed write and a failed verification lead here.
void TMotselDlg::start_undo()
{
    m_undo_pending = false;
    m_seq.clear(&proc(), handle());
    m_phase = Phase::undo;
    // Every value the motor's writes may have changed goes back, the last first, and is read
    // back: only what the drive holds again counts as put back.
    m_undo_ledger.clear();
    m_undo_ledger.keep_refused(true);
    m_seq.record_writes(&m_undo_ledger);
    // Counts down without an unsigned wrap: the test comes before the decrement, so 15 entries
    // give k from 14 to 0.
    for (std::size_t k = m_values.writes.size(); k-- > 0;) {
        const TMotorObject& o = m_values.writes[k];
        const QString name = QLatin1String(o.name);
        // Left out are objects that never went to the drive and those without an earlier value to
        // restore.
        if (!m_sent.contains(name, Qt::CaseInsensitive) || !m_before[k])
            continue;
        // Copied into the steps by value, as they run after this loop has ended.
        const std::uint32_t old = *m_before[k];
        if (name == QLatin1String("enc_config")) {
            // Just the two bits of the motor return to their earlier state; the other bits stay as
            // the drive holds them now. The step after it lets the rest of the undo go on if the
            // word cannot be read.
            m_seq.shared_word(name, k_enc_config_bits, [old] { return old; });
            m_seq.skip_if_unread();
        } else {
            m_seq.write(name, o.is_signed, [old] { return old; });
        }
        m_seq.accept_limited();
    }
    m_undo_ledger.add_check_when_reached(m_seq, proc(), true);
    // Must stay behind the check, because motor_not_taken builds its message from the failures
    // that the check enters in the ledger.
    m_seq.local([this] { motor_not_taken(m_not_taken); });
}

// Tells in one message which part was refused and whether the earlier values are back. No failure
// in the ledger means that they are; otherwise each differing value is listed once with its
// reason.
void TMotselDlg::motor_not_taken(const QStringList& what)
{
    QStringList lines;
    for (const TWriteLedger::Finding& f : m_undo_ledger.failures())
        if (const QString line = caption_of(f.entry.object) + QStringLiteral(": ") + f.reason; !lines.contains(line))
            lines << line;
    m_undo_ledger.clear();
    m_sent.clear();
    const THeldFinding back = lines.isEmpty() ? THeldFinding::held() : THeldFinding::not_held(lines);
    // The two-argument form of arg() fills both places in one pass, so a motor name that contains
    // "%2" is not filled in by mistake.
    const QString not_taken = own_text(k_motor_not_taken).arg(cb_motor->currentText(), what.join(QStringLiteral(", ")));
    // The list shows it until a motor is taken, so the menu's save names it.
    cb_motor->show_refused(not_taken);
    error_msg(not_taken + QLatin1Char('\n') + held_text(back, own_text(k_motor_back), own_text(k_motor_not_back)));
    OKBtn->setEnabled(true);
}

// Reads each written object back and compares it with the value sent. Objects this motor does not
// write are skipped, since find gives nullptr for them.
void TMotselDlg::start_verify()
{
    m_differences.clear();
    m_seq.clear(&proc(), handle());
    m_phase = Phase::verify;
    std::vector<const TMotorObject*> order;
    for (const char* n : k_verify_order)
        if (const TMotorObject* o = m_values.find(n))
            order.push_back(o);
    for (const TMotorObject* o : order) {
        const QString name = QLatin1String(o->name);
        // The angle encoder shows the motor's offset and pole pairs: it reads them again
        // before the speed limit is checked.
        if (name == QLatin1String("spdc_n_ref_lim_pos"))
            m_seq.local([] { reset_one_task("winkldlg"); });
        // Three steps per object: the mark is cleared, the read sets it when a value arrives, and
        // the step after it counts a missing value as a difference. Without the clearing, an
        // unanswered read would pass on the mark of the object before it.
        m_seq.local([this] { m_verified = false; });
        m_seq.read(name, ReadKind::value, o->is_signed, [this, o, name](std::uint32_t raw) {
            m_verified = true;
            // Both sides are compared as the same 32 bits in signed form, which also holds for
            // unsigned values above 0x7FFFFFFF.
            if (static_cast<std::int32_t>(raw) != o->value)
                m_differences << name;
        });
        m_seq.local([this, name] {
            // A read the drive refused cannot confirm the value.
            if (!m_verified && !m_differences.contains(name))
                m_differences << name;
        });
        if (name == QLatin1String("spdc_n_ref_lim_pos"))
            m_seq.local([] { glob()->reset_securitydlg(); });
    }
    // The judgement: no difference leads on to the commissioning word, any difference to the undo.
    m_seq.local([this] {
        m_verify_pending = false;
        if (m_differences.isEmpty()) {
            // The speed input limit follows a slower motor, never a faster one; only a motor
            // the drive holds changes it.
            if (m_values.lower_input_max_n > 0) {
                error_msg(get_text(tx::input_limits_adapted_maximum_1666));
                glob()->phys_units_neu->set_input_max_n_raw(m_values.lower_input_max_n);
                reset_one_task("limits");
            }
            m_commiss_pending = true;
            return;
        }
        // The drive keeps other values than the motor's: the motor is not taken, what it wrote
        // goes back, and the step is not marked as set up; the user may accept again or quit.
        m_not_taken.clear();
        for (const QString& o : std::as_const(m_differences))
            m_not_taken << caption_of(o);
        // All the writes went through before this stage, so the whole motor is put back, the
        // values that matched included.
        m_sent.clear();
        for (const TMotorObject& w : m_values.writes)
            m_sent << QLatin1String(w.name);
        m_undo_pending = true;
    });
}

// Last stage: marks the motor step as set up in the commissioning word and passes the new word to
// the program's own copy.
void TMotselDlg::start_commissioning()
{
    m_seq.clear(&proc(), handle());
    // The word is read fresh and written under one hold; a failed read writes nothing.
    m_phase = Phase::commissioning;
    add_commissioning_bits(m_seq, k_motsel_bits, true, [](std::uint32_t word) { glob()->commiss_state = word; });
    // Comes after the word, so the window closes and the list drops its refusal mark when this
    // step is reached.
    m_seq.local([this] {
        m_commiss_pending = false;
        m_done = true;
        cb_motor->show_taken();
    });
}

// Other keys go on to the base class, which keeps its own handling of them.
void TMotselDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 anywhere in the window opens its help topic.
    if (event->key() == Qt::Key_F1) {
        show_help_context(static_cast<std::uint32_t>(help_topic()));
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

bool menu_motsel()
{
    // Shown by the task list inside the main window: shown here first, it would flash up as a
    // window of its own and keep a native window that takes the keyboard focus away.
    return open_task_window<TMotselDlg>(QStringLiteral("motsel"));
}

}  // namespace tvx
