#include "positioning/dauertest.h"

#include "comm/commproc.h"
#include "comm/stopjob.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "platform/tickclock.h"
#include "ui/inbox.h"
#include "ui/rowcaption.h"
#include "ui/stopcontrols.h"
#include "ui/taskwindow.h"
#include "ui/windowkeys.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("dauertest");
const QString k_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_target = QStringLiteral("posi_bus0_x_end_h");
const QString k_speed = QStringLiteral("posi_bus0_v_max");
const QString k_accel = QStringLiteral("posi_bus0_a_acc");
const QString k_decel = QStringLiteral("posi_bus0_a_dec");
const QString k_delay = QStringLiteral("posi_bus0_start_delay");
const QString k_command = QStringLiteral("rs232_kommando");
const QString k_status = QStringLiteral("rs232_stat_sum");
const QString k_pos_command = QStringLiteral("pos_kom_stat");
const QString k_position = QStringLiteral("psel_x_act");

// The fields of set 0 the test writes, in the order of the record (the start delay last, read
// only for the time limit).
const QString* const k_fields[5] = {&k_target, &k_speed, &k_accel, &k_decel, &k_delay};
constexpr std::size_t k_written_fields = 4;

constexpr std::uint32_t k_start_set0 = 33;  // command: start position set 0
constexpr std::uint32_t k_bit_target_reached = 1u << 5;
constexpr std::uint32_t k_bit_collective_error = 1u << 17;
constexpr std::uint32_t k_stop_motion = 1u << 0;  // pos_kom_stat
constexpr std::int32_t k_speed_step = 4096;        // 1 r/min in drive units

// Inputs of the window: range and default in display units.
constexpr double k_max_target_lower = 1, k_max_target_upper = 100000, k_max_target_default = 500;
constexpr double k_time_min_lower = 0.1, k_time_min_upper = 30, k_time_min_default = 5;
constexpr double k_time_max_lower = 30, k_time_max_upper = 600, k_time_max_default = 300;

constexpr std::uint32_t k_bit_output_stage = 1u << 14;

const OwnText k_output_stage_off{
    "Die Endstufe ist nicht freigegeben: der Dauertest startet nur mit freigegebener Endstufe.",
    "The output stage is not enabled: the endurance test starts only with the output stage enabled.",
    "L'étage de puissance n'est pas validé : le test d'endurance ne démarre qu'avec l'étage validé."};
const OwnText k_status_unread{
    "Das Statuswort des Antriebs konnte nicht gelesen werden: kein Dauertest.",
    "The drive's status word could not be read: no endurance test.",
    "Le mot d'état du variateur n'a pas pu être lu : pas de test d'endurance."};
const OwnText k_move_not_started{
    "Der Antrieb hat die Fahrt nicht gestartet (\"Ziel erreicht\" blieb gesetzt): Dauertest beendet.",
    "The drive did not start the move (\"target reached\" stayed set): endurance test ended.",
    "Le variateur n'a pas lancé le déplacement (« cible atteinte » est resté actif) : test d'endurance terminé."};
const OwnText k_put_set0_back{"Positionssatz 0 zurückschreiben", "Put position set 0 back",
                              "Rétablir le jeu de positions 0"};
const OwnText k_start_question{
    "Der Dauertest schreibt jede Fahrt in Positionssatz 0 und startet ihn.\r"
    "Positionssatz 0 wird vorher gelesen und am Ende wiederhergestellt.\rDauertest starten?",
    "The endurance test writes every move into position set 0 and starts it.\r"
    "Position set 0 is read first and restored at the end.\rStart the endurance test?",
    "Le test d'endurance écrit chaque déplacement dans le jeu de positions 0 et le lance.\r"
    "Le jeu de positions 0 est lu avant et rétabli à la fin.\rLancer le test d'endurance ?"};
const OwnText k_timeout{"Zeitüberschreitung: das Ziel wurde nicht erreicht. Dauertest beendet.",
                        "Time-out: the target was not reached. Endurance test ended.",
                        "Délai dépassé : la cible n'a pas été atteinte. Test d'endurance terminé."};
// %1: the number of draws.
const OwnText k_no_move{"Keine Fahrt innerhalb der Zeitgrenzen gefunden (%1 Versuche).",
                        "No move within the time bounds found (%1 draws).",
                        "Aucun déplacement trouvé dans les limites de temps (%1 tirages)."};
const OwnText k_no_move_ended{"Keine Fahrt innerhalb der Zeitgrenzen gefunden (%1 Versuche): Dauertest beendet.",
                              "No move within the time bounds found (%1 draws): endurance test ended.",
                              "Aucun déplacement trouvé dans les limites de temps (%1 tirages) : test d'endurance terminé."};
// %1: the system's reason.
const OwnText k_protocol_not_written{"Das Protokoll konnte nicht geschrieben werden:\r%1",
                                     "The protocol could not be written:\r%1",
                                     "Le protocole n'a pas pu être écrit :\r%1"};
const OwnText k_protocol_not_written_ended{"Das Protokoll konnte nicht geschrieben werden: Dauertest beendet.\r%1",
                                           "The protocol could not be written: endurance test ended.\r%1",
                                           "Le protocole n'a pas pu être écrit : test d'endurance terminé.\r%1"};
const OwnText k_accel_bounds_swapped{
    "Die Grenzen der Beschleunigung sind vertauscht (min. > max.): kein Dauertest möglich.",
    "The acceleration bounds are swapped (min. > max.): no endurance test possible.",
    "Les limites d'accélération sont inversées (min. > max.) : pas de test d'endurance possible."};
const OwnText k_speed_limit_not_positive{
    "Die Drehzahlbegrenzung des Antriebs ist nicht positiv: kein Dauertest möglich.",
    "The drive's speed limit is not positive: no endurance test possible.",
    "La limitation de vitesse du variateur n'est pas positive : pas de test d'endurance possible."};
const OwnText k_pointer_unread{"Der Positionssatz-Zeiger konnte nicht gelesen werden: kein Dauertest.",
                               "The position set pointer could not be read: no endurance test.",
                               "Le pointeur de jeu de positions n'a pas pu être lu : pas de test d'endurance."};
const OwnText k_set0_unread{"Positionssatz 0 konnte nicht gelesen werden: kein Dauertest.",
                            "Position set 0 could not be read: no endurance test.",
                            "Le jeu de positions 0 n'a pas pu être lu : pas de test d'endurance."};
const OwnText k_set0_not_selected{
    "Positionssatz 0 konnte nicht gewählt werden: der Antrieb hat den Zeiger nicht angenommen. Dauertest beendet.",
    "Position set 0 could not be selected: the drive did not take the pointer. Endurance test ended.",
    "Le jeu de positions 0 n'a pas pu être sélectionné : le variateur n'a pas accepté le pointeur. Test d'endurance terminé."};
// %1: the value as the window names it.
const OwnText k_value_not_taken{"%1: der Antrieb hat den Wert nicht angenommen. Dauertest beendet.",
                                "%1: the drive did not take the value. Endurance test ended.",
                                "%1 : le variateur n'a pas accepté la valeur. Test d'endurance terminé."};
const OwnText k_start_not_taken{"Der Antrieb hat den Start von Positionssatz 0 nicht angenommen. Dauertest beendet.",
                                "The drive did not take the start of position set 0. Endurance test ended.",
                                "Le variateur n'a pas accepté le lancement du jeu de positions 0. Test d'endurance terminé."};
// %1: the values, one a line, with why each is not held.
const OwnText k_set0_not_restored{"Positionssatz 0 ist nicht wiederhergestellt:\n%1",
                                  "Position set 0 is not restored:\n%1",
                                  "Le jeu de positions 0 n'est pas rétabli :\n%1"};
const OwnText k_restarted{
    "Der Antrieb ist während der Fahrt neu gestartet (Leitungsfehler, Endstufe aus): Dauertest beendet.",
    "The drive restarted during the move (a line fault, the output stage off): endurance test ended.",
    "Le variateur a redémarré pendant le déplacement (défaut de ligne, étage de puissance coupé) : test d'endurance terminé."};
const OwnText k_output_stage_went_off{
    "Die Endstufe wurde während der Fahrt abgeschaltet: Dauertest beendet.",
    "The output stage went off during the move: endurance test ended.",
    "L'étage de puissance s'est coupé pendant le déplacement : test d'endurance terminé."};
const OwnText k_interrupted{"Dauertest unterbrochen.", "Endurance test interrupted.", "Test d'endurance interrompu."};

TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

QString separator() { return QStringLiteral("-------------------------- "); }

TInbox* make_inbox(QWidget* parent, const char* name)
{
    auto* in = new TInbox(parent);
    in->setObjectName(QString::fromLatin1(name));
    in->set_Scrollbar_visible(false);
    return in;
}

// A value the window only shows: it never takes the focus or a key.
void show_only(TInbox* in)
{
    in->setReadOnly(true);
    in->setFocusPolicy(Qt::NoFocus);
    // Any drive value is shown in black.
    in->set_Color_out_bounds(Qt::black);
}

const struct {
    const char* name;
    OwnText text;
} k_labels[] = {
    {"lab_zielpos", {"Zielposition", "Target position", "Position cible"}},
    {"lab_fahr", {"Fahrgeschwindigkeit", "Travel speed", "Vitesse de déplacement"}},
    {"lab_accel", {"Beschleunigung", "Acceleration", "Accélération"}},
    {"lab_decel", {"Brembeschleunigung", "Deceleration", "Décélération"}},
    {"lab_max_zielpos", {"max. Zielposition", "max. target position", "position cible max."}},
    {"lab_max_fahr", {"max. Fahrgeschw.", "max. travel speed", "vitesse max."}},
    {"lab_min_beschl", {"min. Beschl.", "min. accel.", "accél. min."}},
    {"lab_max_beschl", {"max. Beschl.", "max. accel.", "accél. max."}},
    {"lab_time_bounds", {"Zeit", "Time", "Temps"}},
};
const OwnText k_special{"(spec)", "(single move)", "(un déplacement)"};
const OwnText k_start{"but_start", "Start", "Démarrer"};
const OwnText k_title{"Dauertest", "Endurance test", "Test d'endurance"};

// A label of the window; strings() gives it its text.
QLabel* make_label(const QString& name, QWidget* parent, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- the window

TDauertestDlg::TDauertestDlg(QWidget* parent) : TSetupForm(parent), m_random(std::random_device{}())
{
    setObjectName(QStringLiteral("TDauertestDlg"));
    auto* content = new QWidget(this);

    Memo1 = new QPlainTextEdit(content);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(k_memo_lines);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setMinimumWidth(430);
    Memo1->setFocusPolicy(Qt::ClickFocus);

    panel_move = new QFrame(content);
    panel_move->setObjectName(QStringLiteral("panel_move"));
    panel_move->setFrameShape(QFrame::StyledPanel);
    in_zielpos = make_inbox(panel_move, "in_zielpos");
    in_fahr = make_inbox(panel_move, "in_fahr");
    in_accel = make_inbox(panel_move, "in_accel");
    in_decel = make_inbox(panel_move, "in_decel");
    for (TInbox* in : {in_zielpos, in_fahr, in_accel, in_decel})
        show_only(in);
    lab1_time = new QLabel(QStringLiteral("Zeit:"), panel_move);
    lab1_time->setObjectName(QStringLiteral("lab1_time"));
    auto* mg = new QGridLayout(panel_move);
    mg->addWidget(make_label(QStringLiteral("lab_zielpos"), panel_move), 0, 0);
    mg->addWidget(in_zielpos, 0, 1);
    mg->addWidget(make_label(QStringLiteral("lab_fahr"), panel_move), 1, 0);
    mg->addWidget(in_fahr, 1, 1);
    mg->addWidget(make_label(QStringLiteral("lab_accel"), panel_move), 2, 0);
    mg->addWidget(in_accel, 2, 1);
    mg->addWidget(make_label(QStringLiteral("lab_decel"), panel_move), 3, 0);
    mg->addWidget(in_decel, 3, 1);
    mg->addWidget(lab1_time, 4, 0, 1, 2);
    mg->setColumnStretch(1, 1);

    panel_bounds = new QFrame(content);
    panel_bounds->setObjectName(QStringLiteral("panel_bounds"));
    panel_bounds->setFrameShape(QFrame::StyledPanel);
    in_max_zielpos = make_inbox(panel_bounds, "in_max_zielpos");
    in_max_fahr = make_inbox(panel_bounds, "in_max_fahr");
    in_min_beschl = make_inbox(panel_bounds, "in_min_beschl");
    in_max_beschl = make_inbox(panel_bounds, "in_max_beschl");
    in_time_min = make_inbox(panel_bounds, "in_time_min");
    in_time_max = make_inbox(panel_bounds, "in_time_max");
    for (TInbox* in : {in_max_fahr, in_min_beschl, in_max_beschl}) {
        in->set_Color_out_bounds(Qt::black);
        in->setEnabled(false);
    }
    auto* bg = new QGridLayout(panel_bounds);
    bg->addWidget(make_label(QStringLiteral("lab_max_zielpos"), panel_bounds, in_max_zielpos), 0, 0);
    bg->addWidget(in_max_zielpos, 0, 1, 1, 2);
    bg->addWidget(make_label(QStringLiteral("lab_max_fahr"), panel_bounds), 1, 0);
    bg->addWidget(in_max_fahr, 1, 1, 1, 2);
    bg->addWidget(make_label(QStringLiteral("lab_min_beschl"), panel_bounds), 2, 0);
    bg->addWidget(in_min_beschl, 2, 1, 1, 2);
    bg->addWidget(make_label(QStringLiteral("lab_max_beschl"), panel_bounds), 3, 0);
    bg->addWidget(in_max_beschl, 3, 1, 1, 2);
    bg->addWidget(make_label(QStringLiteral("lab_time_bounds"), panel_bounds, in_time_min), 4, 0);
    bg->addWidget(in_time_min, 4, 1);
    bg->addWidget(in_time_max, 4, 2);
    bg->setColumnStretch(1, 1);
    bg->setColumnStretch(2, 1);

    but_special = new QPushButton(QStringLiteral("(spec)"), content);
    but_special->setObjectName(QStringLiteral("but_special"));
    but_start = new QPushButton(QStringLiteral("but_start"), content);
    but_start->setObjectName(QStringLiteral("but_start"));
    but_stop = new QPushButton(QStringLiteral("&Stop"), content);
    but_stop->setObjectName(QStringLiteral("but_stop"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(but_special);
    actions->addWidget(but_start);
    actions->addWidget(but_stop);
    actions->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(panel_move);
    right->addWidget(panel_bounds);
    right->addStretch(1);
    right->addLayout(actions);
    auto* body = new QHBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Memo1, 1);
    body->addLayout(right);

    lay_out_with_buttons(content, OKBtn, CancelBtn, HelpBtn);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    connect(but_start, &QPushButton::clicked, this, [this] { but_startClick(); });
    connect(but_special, &QPushButton::clicked, this, [this] { but_specialClick(); });
    // The stop acts as it is pressed, before any question of an input (ui/stopcontrols.h).
    make_stop_control(but_stop, [this] { but_stopClick(); });
    acts_on_drive({but_start, but_special});

    TSetupValue max_speed;
    max_speed.object = QStringLiteral("spdc_n_ref_lim_pos");
    max_speed.is_signed = true;
    max_speed.was_read = [this](std::uint32_t raw) { m_max_speed = static_cast<std::int32_t>(raw); };
    add_value(max_speed);
    set_first_read_limits({k_accel, k_decel});
    // OK and Cancel close between two drive steps; the series runs as the window's own action.
    set_rules({TSetupRule::ok, TSetupRule::close, TSetupRule::own});

    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
    setWindowTitle(own_text(k_title));
    enable_buttons();
}

TDauertestDlg::~TDauertestDlg() = default;

void TDauertestDlg::leaving()
{
    // Closed by the program (its end, a new window layout) without its own close steps: the
    // processor stops the move and puts set 0 and the pointer back after the window has gone.
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    if (m_axis_moving) {
        m_start_out = true;  // whatever is on its way, the stop follows it
        stop_axis();
    }
    m_stop_axis_pending = false;
    if (!m_restore_pending)
        return;
    m_restore_pending = false;
    const QString name = windowTitle() + QStringLiteral(": ") + own_text(k_put_set0_back);
    // Each field behind its own pointer write, as a restore that the end reads back (written
    // again where it differs, named where the drive still does not hold it).
    if (m_set0_known)
        for (std::size_t i = 0; i < k_written_fields; ++i) {
            TStopJob field{name, {TStopStep{k_pointer, 0, false}, TStopStep{*k_fields[i], m_set0[i], false}}, true, false};
            field.chained = true;
            field.restore = true;
            g->commproc->queue_stop(std::move(field));
        }
    if (m_pointer_known)
        g->commproc->queue_stop(TStopJob{name, {TStopStep{k_pointer, m_found_pointer, false}}, true, false});
}

void TDauertestDlg::stop_axis(bool pressed)
{
    // The start may not have gone out yet: a stop now could come before it, so it follows the
    // start's answer (once more, when pressed: then it is owed now as well).
    const bool start_on_its_way = m_axis_moving && !m_start_out;
    if (start_on_its_way)
        m_stop_axis_pending = true;
    // The user's Stop is owed the moment it is pressed, whatever the series knows: between two
    // moves the axis may still run (on its way to the last target, or started by anyone else).
    if (!pressed && (!m_axis_moving || start_on_its_way))
        return;
    if (!start_on_its_way) {
        m_stop_axis_pending = false;
        m_axis_moving = false;
    }
    if (TGlob* g = glob(); g && g->commproc)
        g->commproc->queue_stop(stop_bits_job(windowTitle() + QStringLiteral(": ") + get_text(tx::stop_1468),
                                              k_pos_command, k_stop_motion));
}

void TDauertestDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!main_form)
        CancelBtnClick();
}

void TDauertestDlg::reset_window()
{
    // A reset (a recovered connection, another drive) ends a series: its steps are gone.
    // The running move is stopped and set 0 put back once the window has read again.
    m_start_out = true;  // the move's sequence is gone: a stop follows what is on its way
    if (m_running || m_phase != Phase::idle)
        end_series(own_text(k_interrupted), m_axis_moving);
    m_ready = false;
    for (TInbox* in : {in_max_zielpos, in_time_min, in_time_max})
        in->setEnabled(false);
    enable_buttons();
}

QString TDauertestDlg::label_text(const char* name) const
{
    const auto* label = findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

void TDauertestDlg::strings()
{
    // German keeps the window's own captions; the other languages get theirs.
    setWindowTitle(own_text(k_title));
    for (const auto& l : k_labels)
        if (auto* label = findChild<QLabel*>(QLatin1String(l.name)))
            label->setText(own_text(l.text));
    but_special->setText(own_text(k_special));
    but_start->setText(own_text(k_start));
    if (get_state() == prog_update) {
        set_units();
        show_values();
    }
}

void TDauertestDlg::set_units()
{
    TPhys_Units_Neu& u = units();
    const auto unit = [&u](int quantity) { return QLatin1Char(' ') + u.get_unit_string(quantity); };
    for (TInbox* in : {in_zielpos, in_max_zielpos}) {
        in->set_prop_factor(u.get_factor(u_pos32));
        in->set_Decimals(u.get_unit_decimals(quantity_x));
        in->set_PostString(unit(quantity_x));
    }
    for (TInbox* in : {in_fahr, in_max_fahr}) {
        in->set_prop_factor(u.get_factor(u_speed));
        in->set_Decimals(u.get_unit_decimals(quantity_n));
        in->set_PostString(unit(quantity_n));
    }
    for (TInbox* in : {in_accel, in_decel, in_min_beschl, in_max_beschl}) {
        in->set_prop_factor(u.get_factor(u_accel));
        in->set_Decimals(u.get_unit_decimals(quantity_a));
        in->set_PostString(unit(quantity_a));
    }
    in_time_min->set_prop_factor(10000);
    in_time_min->set_Decimals(2);
    in_time_min->set_PostString(QStringLiteral(" s"));
    in_time_max->set_prop_factor(100);
    in_time_max->set_Decimals(0);
    in_time_max->set_PostString(QStringLiteral(" s"));
}

void TDauertestDlg::set_ranges()
{
    const long double wide = std::numeric_limits<std::int32_t>::max();
    for (TInbox* in : {in_zielpos, in_fahr, in_accel, in_decel, in_max_fahr, in_min_beschl, in_max_beschl})
        in->set_limits(-wide, wide);
    in_max_zielpos->set_limits(k_max_target_lower, k_max_target_upper);
    in_time_min->set_limits(k_time_min_lower, k_time_min_upper);
    in_time_max->set_limits(k_time_max_lower, k_time_max_upper);
}

void TDauertestDlg::first_read_done()
{
    // The bounds the user set stay through a reset of the window; the first opening gives the
    // defaults.
    if (!m_defaults_set) {
        m_defaults_set = true;
        in_max_zielpos->set_Value(k_max_target_default);
        in_time_min->set_Value(k_time_min_default);
        in_time_max->set_Value(k_time_max_default);
    } else {
        for (TInbox* in : {in_max_zielpos, in_time_min, in_time_max})
            in->set_Value(in->Value());
    }
    for (TInbox* in : {in_max_zielpos, in_time_min, in_time_max}) {
        in->setEnabled(true);
        in->set_is_Changed(false);
    }
    m_ready = true;
    enable_buttons();
    focus_first_input(this, {in_max_zielpos, in_time_min, in_time_max});
}

void TDauertestDlg::show_values()
{
    in_max_fahr->set_i64_value(m_max_speed);
    std::uint32_t lo = 0, hi = 0;
    accel_range(lo, hi);
    in_min_beschl->set_i64_value(lo);
    in_max_beschl->set_i64_value(hi);
    show_move();
}

void TDauertestDlg::show_move()
{
    in_zielpos->set_i64_value(m_move.target);
    in_fahr->set_i64_value(m_move.speed);
    in_accel->set_i64_value(m_move.accel);
    in_decel->set_i64_value(m_move.decel);
}

void TDauertestDlg::enable_buttons()
{
    const bool ready = m_ready;
    const bool busy = series_busy();
    but_start->setEnabled(ready && !busy);
    but_special->setEnabled(ready && !busy);
    but_stop->setEnabled(m_running);
}

bool TDauertestDlg::series_busy() const
{
    return m_running || m_start_request || m_phase != Phase::idle || m_stop_axis_pending || m_restore_pending ||
           !m_message.isEmpty();
}

// ---------------------------------------------------------------- the draw

std::uint32_t TDauertestDlg::random_in_range(std::mt19937_64& random, std::uint32_t lower, std::uint32_t upper)
{
    if (upper <= lower)
        return lower;
    const std::uint32_t range = upper - lower;
    int digits = 1;
    for (std::uint64_t bound = 15; bound < range; bound = bound * 16 + 15)
        ++digits;
    int count = std::uniform_int_distribution<int>(0, digits)(random);
    if (count == 0)
        count = 1;
    std::uniform_int_distribution<int> digit(0, 15);
    std::uint64_t f = 0;
    do {
        f = 0;
        for (int i = 0; i < count; ++i)
            f = f * 16 + static_cast<std::uint64_t>(digit(random));
    } while (f > range);
    return lower + static_cast<std::uint32_t>(f);
}

std::int64_t TDauertestDlg::max_target() const
{
    // The drive value of the largest distance, within what the target object takes (a large
    // distance in a fine unit would not fit 32 bits).
    std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int32_t lo = 0, hi = 0;
    if (glob()->get_borderlimits_int(k_target, lo, hi) && lo < 0 && hi > 0)
        limit = std::min<std::int64_t>(hi, -static_cast<std::int64_t>(lo));
    return std::clamp<std::int64_t>(in_max_zielpos->i64_value(), 0, limit);
}

bool TDauertestDlg::accel_range(std::uint32_t& lower, std::uint32_t& upper) const
{
    glob()->get_borderlimits_lw(k_accel, lower, upper);
    lower &= 0x7FFFFFFFu;
    upper &= 0x7FFFFFFFu;
    return lower <= upper;
}

bool TDauertestDlg::decel_range(std::uint32_t& lower, std::uint32_t& upper) const
{
    // Drawn from the acceleration range, as far as the deceleration object takes it: its own
    // lower limit may lie far below any useful ramp (a few drive units, shown as 0).
    std::uint32_t a_lo = 0, a_hi = 0;
    const bool accel = accel_range(a_lo, a_hi);
    std::uint32_t d_lo = 0, d_hi = 0;
    glob()->get_borderlimits_lw(k_decel, d_lo, d_hi);
    d_lo &= 0x7FFFFFFFu;
    d_hi &= 0x7FFFFFFFu;
    lower = std::max(a_lo, d_lo);
    upper = std::min(a_hi, d_hi);
    return accel && d_lo <= d_hi && lower <= upper;
}

std::int32_t TDauertestDlg::draw_speed()
{
    // In whole r/min steps up to the drive's speed limit, whatever unit the user shows.
    const std::int32_t steps = m_max_speed / k_speed_step;
    if (steps >= 1)
        return std::uniform_int_distribution<std::int32_t>(0, steps - 1)(m_random) * k_speed_step + k_speed_step;
    return std::uniform_int_distribution<std::int32_t>(1, std::max(1, m_max_speed))(m_random);
}

bool TDauertestDlg::next_move()
{
    const std::int64_t distance = max_target();
    std::uint32_t a_lo = 0, a_hi = 0, d_lo = 0, d_hi = 0;
    const bool ramps = accel_range(a_lo, a_hi) && decel_range(d_lo, d_hi);
    if (distance < 1 || m_max_speed <= 0 || !ramps)
        return false;
    for (int draw = 0; draw < k_max_draws; ++draw) {
        const auto r = random_in_range(m_random, 1, static_cast<std::uint32_t>(distance));
        const bool negative = std::bernoulli_distribution(0.5)(m_random);
        m_move.target = negative ? -static_cast<std::int32_t>(r) : static_cast<std::int32_t>(r);
        m_move.speed = draw_speed();
        m_move.accel = static_cast<std::int32_t>(random_in_range(m_random, a_lo, a_hi));
        m_move.decel = static_cast<std::int32_t>(random_in_range(m_random, d_lo, d_hi));
        if (check_move_time()) {
            show_move();
            return true;
        }
    }
    show_move();
    return false;
}

bool TDauertestDlg::check_move_time()
{
    m_seconds = 0;
    if (m_move.target == 0)
        return false;
    long double time = 0;
    if (!glob()->calc_pos_time(time, m_move.target, m_move.speed, m_move.accel, m_move.decel, 0, 0))
        return false;
    m_seconds = static_cast<double>(time / units().get_factor(u_time));
    lab1_time->setText(Format("%.2f", m_seconds) + QLatin1Char(' ') + get_text(tx::sec_972));
    return m_seconds > static_cast<double>(in_time_min->Value()) && m_seconds < static_cast<double>(in_time_max->Value());
}

bool TDauertestDlg::log_move(QString* error)
{
    const QString line =
        Format("Test %d: Ziel %s, Fahr %s, Beschl %s, Brems %s", m_counter, in_zielpos->text(), in_fahr->text(),
               in_accel->text(), in_decel->text());
    const QStringList lines{line, separator()};
    for (const QString& l : lines)
        Memo1->appendPlainText(l);
    if (!m_log.is_open())
        return m_log.create_numbered(glob()->prog_folder, QStringLiteral("prot_"), QStringLiteral(".txt"), lines, error);
    return m_log.append(lines, error);
}

// ---------------------------------------------------------------- the user's commands

void TDauertestDlg::but_specialClick()
{
    if (!m_ready || series_busy())
        return;
    if (!next_move()) {
        error_msg(own_text(k_no_move).arg(k_max_draws));
        return;
    }
    ++m_counter;
    QString error;
    if (!log_move(&error)) {
        m_log.close();
        error_msg(own_text(k_protocol_not_written).arg(error));
    }
}

void TDauertestDlg::but_startClick()
{
    if (!m_ready || series_busy())
        return;
    if (proc().get_com_mode() != cm_serial) {
        error_msg(get_text(tx::function_needs_serial_41));
        return;
    }
    commit_edited_input(this);
    std::uint32_t lo = 0, hi = 0;
    if (!accel_range(lo, hi) || !decel_range(lo, hi)) {
        error_msg(own_text(k_accel_bounds_swapped));
        return;
    }
    if (m_max_speed <= 0) {
        error_msg(own_text(k_speed_limit_not_positive));
        return;
    }
    if (msg_dlg(own_text(k_start_question), mt_confirmation, mb_yes | mb_no) != mr_yes)
        return;
    m_start_request = true;
    enable_buttons();
}

void TDauertestDlg::but_stopClick()
{
    if (!m_running) {
        // No series of its own, yet the axis may move (the Stop stays at hand while the program
        // cannot tell): the stop bit all the same.
        if (TGlob* g = glob(); g && g->commproc)
            g->commproc->queue_stop(stop_bits_job(windowTitle() + QStringLiteral(": ") + get_text(tx::stop_1468),
                                                  k_pos_command, k_stop_motion));
        return;
    }
    // The move stops now, as the next request; the series winds up after it.
    m_stop_request = true;
    stop_axis(true);
}

// ---------------------------------------------------------------- the series

void TDauertestDlg::end_series(const QString& message, bool stop_axis)
{
    m_running = false;
    m_start_request = false;
    m_stop_request = false;
    m_phase = Phase::idle;
    if (stop_axis)
        this->stop_axis();
    if (!message.isEmpty())
        m_message = m_message.isEmpty() ? message : m_message + QLatin1Char('\r') + message;
    m_log.close();
    enable_buttons();
}

bool TDauertestDlg::add_own_action(TDriveSequence& seq)
{
    // The program ends: no further move, and the stop and set 0's put-back are the end's, which
    // reads them back and names what the drive does not hold (leaving()).
    if (const TGlob* g = glob(); g && g->commproc && g->commproc->ending() && (m_running || m_restore_pending))
        return false;
    if (m_stop_request) {
        m_stop_request = false;
        if (m_running)
            end_series(QString(), true);
    }
    switch (m_phase) {
    case Phase::drawing: {
        if (!next_move()) {
            end_series(own_text(k_no_move_ended).arg(k_max_draws), false);
            break;
        }
        ++m_counter;
        QString error;
        if (!log_move(&error)) {
            end_series(own_text(k_protocol_not_written_ended).arg(error), false);
            break;
        }
        build_move(seq);
        return true;
    }
    case Phase::moving:
        build_poll(seq);
        return true;
    case Phase::starting:  // its sequence ran and did not go on: the series did not start
        m_phase = Phase::idle;
        break;
    case Phase::idle:
        break;
    }
    // Winding up (the axis's stop is the processor's): set 0, then the message.
    if (m_restore_pending) {
        add_restore(seq);
        return true;
    }
    if (!m_message.isEmpty()) {
        const QString message = m_message;
        m_message.clear();
        enable_buttons();
        error_msg(message);
        return false;
    }
    if (m_start_request) {
        m_start_request = false;
        build_start(seq);
        return true;
    }
    enable_buttons();
    return false;
}

void TDauertestDlg::build_start(TDriveSequence& seq)
{
    m_phase = Phase::starting;
    m_pointer_known = false;
    m_set0_known = false;
    m_set0_read.fill(false);
    // Moves are started only when the output stage can carry them out: a drive that is off
    // leaves "target reached" set, and the series would count moves that never happened.
    auto status = std::make_shared<std::optional<std::uint32_t>>();
    seq.read(k_status, ReadKind::value, false, [status](std::uint32_t raw) { *status = raw; });
    seq.decide([this, status] {
        if (!*status) {
            end_series(own_text(k_status_unread), false);
            return false;
        }
        if (TGlob* g = glob(); g && g->statusregister)
            g->statusregister->set_stat_sum(**status);
        if (**status & k_bit_output_stage)
            return true;
        end_series(own_text(k_output_stage_off), false);
        return false;
    });
    // The pointer as found, then set 0 as it is, under one hold.
    seq.hold();
    seq.read(k_pointer, ReadKind::value, false, [this](std::uint32_t raw) {
        m_found_pointer = raw;
        m_pointer_known = true;
        m_restore_pending = true;
    });
    seq.decide([this] {
        if (m_pointer_known)
            return true;
        end_series(own_text(k_pointer_unread), false);
        return false;
    });
    seq.write(k_pointer, false, [] { return 0u; });
    add_write_check(seq, own_text(k_set0_not_selected));
    for (std::size_t i = 0; i < std::size(k_fields); ++i)
        seq.read(*k_fields[i], ReadKind::value, i < k_written_fields, [this, i](std::uint32_t raw) {
            m_set0[i] = raw;
            m_set0_read[i] = true;
        });
    seq.release();
    seq.local([this] {
        m_set0_known = std::all_of(m_set0_read.begin(), m_set0_read.end(), [](bool b) { return b; });
        if (!m_set0_known) {
            end_series(own_text(k_set0_unread), false);
            return;
        }
        // A series of its own file: moves of the one-move button before it stay in theirs.
        m_log.close();
        m_running = true;
        m_phase = Phase::drawing;
        enable_buttons();
    });
}

std::shared_ptr<bool> TDauertestDlg::end_on_refusal(TDriveSequence& seq, const QString& message)
{
    // A refused write stops the sequence right there, before any later step: the series ends
    // with it.
    auto told = std::make_shared<bool>(false);
    seq.if_refused([this, message, told](const QString&) {
        *told = true;
        end_series(message, false);
    });
    return told;
}

void TDauertestDlg::add_write_check(TDriveSequence& seq, const QString& message, std::shared_ptr<bool> told)
{
    if (!told)
        told = end_on_refusal(seq, message);
    seq.decide([this, message, told] {
        if (*told)
            return false;
        if (proc().last_answer_kind() == AnswerKind::good)
            return true;
        end_series(message, false);
        return false;
    });
}

void TDauertestDlg::build_move(TDriveSequence& seq)
{
    // Set 0 selected, its fields written and started under one hold: no other window's
    // access comes in between, and no other set gets these values.
    const Move m = m_move;
    // Where the axis stands: the time limit covers the way from there as well.
    m_position_known = false;
    seq.read(k_position, ReadKind::value, true, [this](std::uint32_t raw) {
        m_position = static_cast<std::int32_t>(raw);
        m_position_known = true;
    });
    seq.hold();
    seq.write(k_pointer, false, [] { return 0u; });
    add_write_check(seq, own_text(k_set0_not_selected));
    seq.write(k_target, true, [m] { return static_cast<std::uint32_t>(m.target); });
    add_write_check(seq, own_text(k_value_not_taken).arg(label_text("lab_zielpos")));
    seq.write(k_speed, true, [m] { return static_cast<std::uint32_t>(m.speed); });
    add_write_check(seq, own_text(k_value_not_taken).arg(label_text("lab_fahr")));
    seq.write(k_accel, true, [m] { return static_cast<std::uint32_t>(m.accel); });
    add_write_check(seq, own_text(k_value_not_taken).arg(label_text("lab_accel")));
    seq.write(k_decel, true, [m] { return static_cast<std::uint32_t>(m.decel); });
    add_write_check(seq, own_text(k_value_not_taken).arg(label_text("lab_decel")));
    // A Stop pressed meanwhile: this move does not start.
    seq.decide([this] {
        if (m_running && !m_stop_request)
            return true;
        end_series(QString(), false);
        return false;
    });
    // From the moment the start goes out the drive may be moving, whatever comes back.
    seq.local([this] {
        m_axis_moving = true;
        m_start_out = false;
    });
    seq.write(k_command, false, [] { return k_start_set0; });
    const std::shared_ptr<bool> start_refused = end_on_refusal(seq, own_text(k_start_not_taken));
    seq.local([this] {
        m_start_out = true;
        m_first_poll = true;
        m_faults_at_start = proc().line_fault_count();
        m_deadline = get_tick_count() + move_timeout_ms();
        if (m_stop_axis_pending)
            stop_axis();  // Stop came while the start was on its way
    });
    add_write_check(seq, own_text(k_start_not_taken), start_refused);
    seq.release();
    seq.local([this] { m_phase = Phase::moving; });
}

std::int64_t TDauertestDlg::move_timeout_ms() const
{
    // The shown time is that of the target as distance; an absolute set travels from where
    // the axis stands, so the longer of the two ways counts, with the set's start delay.
    long double distance = std::fabs(static_cast<long double>(m_move.target));
    if (m_position_known)
        distance = std::max(distance, std::fabs(static_cast<long double>(m_move.target) - m_position));
    long double time = 0;
    glob()->calc_pos_time(time, distance, m_move.speed, m_move.accel, m_move.decel, m_set0[4], 0);
    const long double ms = time / units().get_factor(u_time) * 1000.0L;
    return static_cast<std::int64_t>(std::ceil(ms * k_timeout_factor)) + k_timeout_margin_ms;
}

void TDauertestDlg::build_poll(TDriveSequence& seq)
{
    m_status_fresh = false;
    const bool first = m_first_poll;
    m_first_poll = false;
    auto status = std::make_shared<std::optional<std::uint32_t>>();
    seq.read(k_status, ReadKind::value, false, [status](std::uint32_t raw) { *status = raw; });
    // Right after the start: where the axis is now, read after the status word, tells a move
    // already done from one the drive never began.
    auto now_at = std::make_shared<std::optional<std::int32_t>>();
    if (first)
        seq.read(k_position, ReadKind::value, true,
                 [now_at](std::uint32_t raw) { *now_at = static_cast<std::int32_t>(raw); });
    seq.local([this, status, now_at] {
        if (*status && m_phase == Phase::moving)
            take_status(**status, *now_at);
        if (m_phase != Phase::moving || m_status_fresh)
            return;
        // No status word this time: only the time limit counts.
        if (get_tick_count() >= m_deadline)
            end_series(own_text(k_timeout), true);
    });
}

bool TDauertestDlg::move_not_started(std::uint32_t word, std::optional<std::int32_t> now_at) const
{
    if (!(word & k_bit_target_reached) || !now_at || !m_position_known)
        return false;
    // "Reached" with the axis still where it stood, far from a target elsewhere.
    const std::int64_t way = std::abs(static_cast<std::int64_t>(m_move.target) - m_position);
    const std::int64_t moved = std::abs(static_cast<std::int64_t>(*now_at) - m_position);
    return way > 0 && moved * 2 < way;
}

void TDauertestDlg::take_status(std::uint32_t word, std::optional<std::int32_t> now_at)
{
    m_status_fresh = true;
    if (TGlob* g = glob(); g && g->statusregister)
        g->statusregister->set_stat_sum(word);
    // Stopped by the user: the series ends by that, the move is judged no more (a stop right
    // after the start leaves "target reached" with the axis where it stood).
    if (m_stop_request)
        return;
    if (word & k_bit_collective_error) {
        // The drive's own error reaction has the axis.
        m_axis_moving = false;
        end_series(QStringLiteral("Sammelfehler aufgetreten!"), false);
    } else if (move_not_started(word, now_at)) {
        // Still "reached" right after the start, the axis where it was: the drive did not take
        // the move (its output stage went off, it refused to start).
        m_axis_moving = false;
        end_series(own_text(k_move_not_started), false);
    } else if (!(word & k_bit_output_stage)) {
        // The drive cannot carry the move out: a restart (it lost set 0 and its enable with
        // what it had not saved) or the output stage switched off. Polling on would wait for a
        // target that never comes; a stop still goes out in case it comes back on.
        end_series(own_text(proc().line_fault_count() != m_faults_at_start ? k_restarted : k_output_stage_went_off), true);
    } else if (word & k_bit_target_reached) {
        m_axis_moving = false;
        m_phase = m_running ? Phase::drawing : Phase::idle;
    } else if (get_tick_count() >= m_deadline) {
        end_series(own_text(k_timeout), true);
    }
}

void TDauertestDlg::add_restore(TDriveSequence& seq)
{
    // Steps of their own: a write the drive refuses does not end the restore (the window's
    // own sequence stops at a refusal); the check after the writes names it.
    seq.when_reached([this](TDriveSequence& steps) {
        steps.hold();
        steps.write(k_pointer, false, [] { return 0u; });
        steps.only_if([this] { return m_set0_known; });
        for (std::size_t i = 0; i < k_written_fields; ++i) {
            steps.write(*k_fields[i], true, [this, i] { return m_set0[i]; });
            steps.only_if([this] { return m_set0_known; });
            // A value the drive limits now is as close as it goes.
            steps.accept_limited();
        }
        steps.release();
        // Set 0 read back behind its own pointer, written again where it differs; what the drive
        // still does not hold is named.
        steps.local([this] {
            m_restore_check.clear();
            if (!m_set0_known)
                return;
            for (std::size_t i = 0; i < k_written_fields; ++i) {
                TWriteLedger::Entry e;
                e.object = *k_fields[i];
                e.is_signed = true;
                e.value = m_set0[i];
                e.selector = k_pointer;
                e.index = 0;
                m_restore_check.note(e);
            }
        });
        m_restore_check.add_check_when_reached(steps, proc(), true);
        steps.local([this] {
            QStringList missing;
            for (const TWriteLedger::Finding& f : m_restore_check.failures())
                missing << TWriteLedger::with_index(value_name(f.entry.object), f.entry) + QStringLiteral(": ") + f.reason;
            if (!missing.isEmpty())
                error_box(own_text(k_set0_not_restored).arg(missing.join(QLatin1Char('\n'))));
        });
        steps.hold();
        steps.write(k_pointer, false, [this] { return m_found_pointer; });
        steps.only_if([this] { return m_pointer_known; });
        steps.release();
        steps.local([this] {
            m_restore_pending = false;
            m_pointer_known = false;
            m_set0_known = false;
            enable_buttons();
        });
    });
}

void TDauertestDlg::add_close_steps(TDriveSequence& seq)
{
    // Closing ends the series: a running move stops, set 0 and the pointer go back.
    seq.local([this] {
        // The sequence of a move is gone: whatever of it is on its way, the stop follows.
        m_start_out = true;
        end_series(QString(), true);
        m_message.clear();
    });
    add_restore(seq);
}

// ---------------------------------------------------------------- opener

void menu_dauertest() { open_task_window<TDauertestDlg>(k_task); }

}  // namespace tvx
