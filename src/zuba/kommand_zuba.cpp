#include "zuba/kommand_zuba.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/user_level.h"
#include "platform/tickclock.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/recalclimits.h"
#include "ui/sprachserver.h"
#include "ui/stopcontrols.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("kommand_zuba");

// Operating-mode word seqc_opmode.
constexpr std::uint32_t k_mode_mask = 0x1E;
constexpr std::uint32_t k_mode_torque = 4, k_mode_speed = 8, k_mode_position = 16;
constexpr std::uint32_t k_dir_right = 1u << 17;
// Status word bits.
constexpr int k_bit_motor_active = 14, k_bit_ready = 15, k_bit_homed = 20;
constexpr int k_din_enable = 9;
// Command values of rs232_kommando.
constexpr std::uint32_t k_cmd_on = 1, k_cmd_homing = 34, k_cmd_homing_stop = 37,
                        k_cmd_motion_step = 80, k_cmd_course_start = 81;
constexpr std::uint32_t start_set_command(std::uint32_t set) { return set * 65536u + 33u; }
constexpr std::uint32_t k_set_a = 62, k_set_b = 63, k_set_jog = 70;
constexpr std::uint32_t k_stop_bit = 1u << 0;
constexpr std::uint32_t k_emu_on = 1u << 7;
constexpr std::uint32_t k_conf_course = 1u << 6;
constexpr std::uint32_t k_cycle_pause_ms = 40;
constexpr int k_method_no_direction = 35;

// Homing methods by direction: {shown as positive, shown as negative}.
constexpr std::pair<std::int32_t, std::int32_t> k_method_pairs[] = {
    {-18, -17}, {-2, -1}, {2, 1}, {7, 11}, {18, 17}, {23, 27}, {34, 33}};

const OwnText k_goto_no_answer{
    "Das Fenster der Zielpositionen hat die gewählte Position nicht übernommen. Die Fahrt wurde nicht gestartet.",
    "The target-positions window did not take the chosen position. The move was not started.",
    "La fenêtre des positions cibles n'a pas pris la position choisie. Le déplacement n'a pas été lancé."};
const OwnText k_ab_question{
    "Der Test A<->B überschreibt die Fahrprogrammzeilen 29 bis 31, die Startzeilen und schaltet das Fahrprogramm "
    "ein (Geberemulation aus). Die bisherigen Werte werden mit Stopp wiederhergestellt. Fortfahren?",
    "The A<->B test overwrites course-program lines 29 to 31 and the start lines and switches the course program on "
    "(encoder emulation off). The previous values are restored by Stop. Continue?",
    "Le test A<->B écrase les lignes 29 à 31 du programme de déplacement et les lignes de départ et active le "
    "programme (émulation du codeur désactivée). Les valeurs précédentes sont rétablies par Stop. Continuer ?"};
const OwnText k_ab_restore_name{"Fahrprogrammzeilen, Startzeilen und Konfiguration zurückschreiben",
                                 "Put the course-program lines, the start lines and the configuration back",
                                 "Réécrire les lignes du programme de déplacement, les lignes de départ et la configuration"};
const OwnText k_jog_pointer_back{"Positionssatz-Zeiger zurückschreiben", "Put the position-set pointer back",
                                  "Réécrire le pointeur de jeu de positions"};
const OwnText k_ab_too_small{
    "Das Fahrprogramm des Antriebs hat weniger als 32 Zeilen; der Test A<->B ist nicht möglich.",
    "The drive's course program has fewer than 32 lines; the A<->B test is not possible.",
    "Le programme de déplacement du variateur a moins de 32 lignes ; le test A<->B n'est pas possible."};

bool bit(std::uint32_t word, int n) { return (word >> n) & 1u; }

TGlob& g() { return *glob(); }

}  // namespace

TKommando_zuba::TKommando_zuba(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TKommando_zuba"));
    // A side panel of the operator layout: no caption bar, no close box.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Its stop buttons stay in sight whatever opens beside it.
    keep_in_sight(this);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    gb_reffahrt = new QGroupBox(this);
    gb_reffahrt->setObjectName(QStringLiteral("gb_reffahrt"));
    {
        auto* l = new QGridLayout(gb_reffahrt);
        but_ref_start = named<QPushButton>(gb_reffahrt, "but_ref_start");
        but_ref_stop = named<QPushButton>(gb_reffahrt, "but_ref_stop");
        lab_ref_richtung = named<QLabel>(gb_reffahrt, "lab_ref_richtung");
        urb_ref_pos = named<TUpdateRadioButton>(gb_reffahrt, "urb_ref_pos");
        urb_ref_neg = named<TUpdateRadioButton>(gb_reffahrt, "urb_ref_neg");
        lab_offset = named<QLabel>(gb_reffahrt, "lab_offset");
        in_offset = new TInbox(gb_reffahrt);
        in_offset->setObjectName(QStringLiteral("in_offset"));
        l->addWidget(but_ref_start, 0, 0);
        l->addWidget(but_ref_stop, 0, 1);
        l->addWidget(lab_ref_richtung, 1, 0, 1, 2);
        l->addWidget(urb_ref_pos, 2, 0);
        l->addWidget(urb_ref_neg, 2, 1);
        l->addWidget(lab_offset, 3, 0, 1, 2);
        l->addWidget(in_offset, 4, 0, 1, 2);
    }
    top->addWidget(gb_reffahrt);

    gb_tippbetrieb = new QGroupBox(this);
    gb_tippbetrieb->setObjectName(QStringLiteral("gb_tippbetrieb"));
    {
        auto* l = new QHBoxLayout(gb_tippbetrieb);
        but_tipp_links = named<QPushButton>(gb_tippbetrieb, "but_tipp_links");
        but_tipp_rechts = named<QPushButton>(gb_tippbetrieb, "but_tipp_rechts");
        l->addWidget(but_tipp_links);
        l->addWidget(but_tipp_rechts);
    }
    top->addWidget(gb_tippbetrieb);

    gb_testbetrieb = new QGroupBox(this);
    gb_testbetrieb->setObjectName(QStringLiteral("gb_testbetrieb"));
    {
        auto* l = new QGridLayout(gb_testbetrieb);
        but_posA = named<QPushButton>(gb_testbetrieb, "but_posA");
        but_posB = named<QPushButton>(gb_testbetrieb, "but_posB");
        but_narf = named<QPushButton>(gb_testbetrieb, "but_narf");
        but_test_stop = named<QPushButton>(gb_testbetrieb, "but_test_stop");
        l->addWidget(but_posA, 0, 0);
        l->addWidget(but_posB, 0, 1);
        l->addWidget(but_narf, 1, 0);
        l->addWidget(but_test_stop, 1, 1);
    }
    top->addWidget(gb_testbetrieb);

    gb_pos_anfahr = new QGroupBox(this);
    gb_pos_anfahr->setObjectName(QStringLiteral("gb_pos_anfahr"));
    {
        auto* l = new QHBoxLayout(gb_pos_anfahr);
        but_anfahr_start = named<QPushButton>(gb_pos_anfahr, "but_anfahr_start");
        but_anfahr_stop = named<QPushButton>(gb_pos_anfahr, "but_anfahr_stop");
        l->addWidget(but_anfahr_start);
        l->addWidget(but_anfahr_stop);
    }
    top->addWidget(gb_pos_anfahr);

    gb_motor = new QGroupBox(this);
    gb_motor->setObjectName(QStringLiteral("gb_motor"));
    {
        auto* l = new QGridLayout(gb_motor);
        but_ein = named<QPushButton>(gb_motor, "but_ein");
        but_aus = named<QPushButton>(gb_motor, "but_aus");
        lab_richtung = named<QLabel>(gb_motor, "lab_richtung");
        urb_mot_links = named<TUpdateRadioButton>(gb_motor, "urb_mot_links");
        urb_mot_rechts = named<TUpdateRadioButton>(gb_motor, "urb_mot_rechts");
        l->addWidget(but_ein, 0, 0);
        l->addWidget(but_aus, 0, 1);
        l->addWidget(lab_richtung, 1, 0, 1, 2);
        l->addWidget(urb_mot_links, 2, 0);
        l->addWidget(urb_mot_rechts, 2, 1);
    }
    top->addWidget(gb_motor);
    top->addStretch(1);

    m_captions = {
        {this, tx::commands_252},
        {gb_reffahrt, tx::homing_run_580, cap_no_amp},
        {but_ref_start, tx::start_1465},
        {but_ref_stop, tx::stop_1468},
        {lab_ref_richtung, tx::direction_1177},
        {urb_ref_pos, tx::positive_380},
        {urb_ref_neg, tx::negative_381},
        {lab_offset, tx::offset_438},
        {gb_tippbetrieb, tx::inching_mode_1462},
        {but_tipp_links, tx::negative_381},
        {but_tipp_rechts, tx::positive_380},
        {gb_testbetrieb, tx::test_mode_466},
        {but_test_stop, tx::stop_1468},
        {gb_pos_anfahr, tx::go_position_1744},
        {but_anfahr_start, tx::start_1465},
        {but_anfahr_stop, tx::stop_1468},
        {gb_motor, tx::motor_1914},
        {but_ein, tx::on_113},
        {but_aus, tx::off_114},
        {lab_richtung, tx::direction_1177},
        {urb_mot_links, tx::left_1326},
        {urb_mot_rechts, tx::right_1327},
    };

    connect(but_ein, &QPushButton::clicked, this, &TKommando_zuba::but_einClick);
    connect(but_anfahr_start, &QPushButton::clicked, this, &TKommando_zuba::but_anfahr_startClick);
    connect(but_posA, &QPushButton::clicked, this, &TKommando_zuba::but_posAClick);
    connect(but_posB, &QPushButton::clicked, this, &TKommando_zuba::but_posBClick);
    connect(but_narf, &QPushButton::clicked, this, &TKommando_zuba::but_narfClick);
    connect(but_ref_start, &QPushButton::clicked, this, &TKommando_zuba::but_ref_startClick);
    // The stops act as they are pressed, before any question of an input (ui/stopcontrols.h).
    make_stop_control(but_aus, [this] { but_ausClick(); });
    make_stop_control(but_anfahr_stop, [this] { but_anfahr_stopClick(); });
    make_stop_control(but_test_stop, [this] { but_test_stopClick(); });
    make_stop_control(but_ref_stop, [this] { but_ref_stopClick(); });
    // The jog buttons act on the left mouse button going down and up, not on clicks.
    but_tipp_links->installEventFilter(this);
    but_tipp_rechts->installEventFilter(this);

    // FormCreate
    m_panel_state = 5;
    m_ab_running = false;
    win_reset();
}

TKommando_zuba::~TKommando_zuba()
{
    if (m_app_filter)
        qApp->removeEventFilter(this);
}

void TKommando_zuba::leaving()
{
    // Closed while a jog may still move the motor: the processor sends the stop all the same.
    if (m_jog_held || m_jog_moving || m_req.stop) {
        m_jog_held = false;
        m_req.stop = false;
        send_stop(k_stop_jog);
    }
    // The A<->B test running or loading: its course program is stopped, and what it
    // overwrote goes back after the window has gone (also a restore that had begun).
    if (m_ab_running || m_req.ab_start)
        send_stop(k_stop_test, true);
    m_ab_running = false;
    m_req.ab_start = false;
    queue_ab_restore();
    queue_jog_pointer_back();
}

void TKommando_zuba::queue_jog_pointer_back()
{
    // The jog's sequence ends here (the program ends, the panel closes or is reset) between its
    // pointer write and the pointer's way back: the processor puts it back after the stop, as a
    // restore that the end reads back and names if the drive does not hold it.
    if (!m_jog_pointer_moved)
        return;
    m_jog_pointer_moved = false;
    TGlob* gl = glob();
    if (!gl || !gl->commproc)
        return;
    TStopJob job{get_text(tx::inching_mode_1462) + QStringLiteral(": ") + own_text(k_jog_pointer_back),
                 {TStopStep{QStringLiteral("posi_bus0_pointer"), m_return_set}}};
    job.after_holds = true;
    job.offer_motor_off = false;
    job.restore = true;
    gl->commproc->queue_stop(std::move(job));
}

void TKommando_zuba::queue_ab_restore()
{
    m_req.ab_restore = false;
    TGlob* gl = glob();
    if (!m_ab_saved.valid || !gl || !gl->commproc)
        return;
    const AbSaved saved = m_ab_saved;
    m_ab_saved.valid = false;
    const QString name = get_text(tx::test_mode_466) + QStringLiteral(": ") + own_text(k_ab_restore_name);
    for (int i = 0; i < 3; ++i) {
        TStopJob line{name, {TStopStep{QStringLiteral("ftd_pointer_course_prog"), static_cast<std::uint32_t>(k_first_line + i)},
                             TStopStep{QStringLiteral("ftd_line_course_prog"), saved.lines[i]}}};
        line.after_holds = true;
        line.offer_motor_off = false;
        line.chained = true;
        line.restore = true;
        gl->commproc->queue_stop(std::move(line));
    }
    TStopJob words{name,
                   {TStopStep{QStringLiteral("ftd_line_course_prog_start"), saved.start},
                    TStopStep{QStringLiteral("emu_ctrl"), saved.emu & k_emu_on, true, k_emu_on},
                    TStopStep{QStringLiteral("stat_conf2_1"), saved.conf & k_conf_course, true, k_conf_course}}};
    words.offer_motor_off = false;
    words.restore = true;
    gl->commproc->queue_stop(std::move(words));
}

QString TKommando_zuba::stop_name(StopKind kind) const
{
    switch (kind) {
    case k_stop_jog: return get_text(tx::inching_mode_1462) + QStringLiteral(": ") + get_text(tx::stop_1468);
    case k_stop_test: return get_text(tx::test_mode_466) + QStringLiteral(": ") + get_text(tx::stop_1468);
    case k_stop_go: return get_text(tx::go_position_1744) + QStringLiteral(": ") + get_text(tx::stop_1468);
    case k_stop_prelude: break;
    }
    return get_text(tx::stop_1468);
}

void TKommando_zuba::send_stop(StopKind kind, bool prelude)
{
    TGlob* gl = glob();
    if (!gl || !gl->commproc)
        return;
    // The stop bit of the positioning command word (read fresh); the test's Stop and every
    // motion's prelude send command 80 first.
    TStopJob job = stop_bits_job(stop_name(kind), QStringLiteral("pos_kom_stat"), k_stop_bit);
    if (prelude)
        job.steps.insert(job.steps.begin(), TStopStep{k_command_object, k_cmd_motion_step, false});
    gl->commproc->queue_stop(std::move(job));
    ++m_stops_sent;
    if (!m_jog_held)
        m_jog_moving = false;
    break_waits();
}

void TKommando_zuba::break_waits()
{
    // The go request's wait and the cyclic read's pause do not keep the panel from what
    // follows a stop.
    if (m_job != Job::go_wait && m_job != Job::cyclic)
        return;
    TGlob* gl = glob();
    if (!gl || !gl->commproc || m_seq.holding())
        return;
    if (m_job == Job::go_wait) {
        g().goto_request = false;
        m_req.go = false;
    }
    m_seq.clear(gl->commproc, handle());
    gl->commproc->cancel_answer(handle());  // a read of the cyclic refresh may be on its way
    m_job = Job::none;
}

int TKommando_zuba::user_level() const
{
    return glob() && glob()->user_level ? glob()->user_level->get_user_level() : 0;
}

void TKommando_zuba::reset_task(const char* name)
{
    if (g().link)
        g().link->reset_task(g(), QString::fromLatin1(name));
}

void TKommando_zuba::set_strings()
{
    apply_captions(m_captions);
    but_posA->setText(get_text(tx::position_1846) + QStringLiteral(" A"));
    but_posB->setText(get_text(tx::position_1846) + QStringLiteral(" B"));
    but_narf->setText(QStringLiteral("A<----->B"));
    in_offset->set_Description(get_text(tx::offset_438).remove(QLatin1Char(':')));
    if (g().sprachserver)
        in_offset->set_language(g().sprachserver->language_index());
    // One Space on a button here moves the axis or switches the motor on: the panel takes keys
    // only after the user clicked into it, and a button that starts or stops only where the
    // user's keys put them.
    take_keys_only_when_clicked(this);
    acts_on_drive({but_ref_start, but_tipp_links, but_tipp_rechts, but_posA, but_posB, but_narf, but_anfahr_start, but_ein});
    acts_on_drive({but_ref_stop, but_test_stop, but_anfahr_stop, but_aus}, DriveAction::stops);
}

void TKommando_zuba::enable_all(bool on)
{
    m_controls_on = on;
    for (QWidget* w : findChildren<QWidget*>())
        if (!qobject_cast<QGroupBox*>(w) && !qobject_cast<QLabel*>(w))
            w->setEnabled(on);
}

void TKommando_zuba::win_reset()
{
    // A reset ends the running sequence and its hold; a jog that may be moving gets its stop,
    // which the processor keeps across the reset and sends before anything else.
    if (TGlob* gl = glob(); gl && gl->commproc)
        m_seq.clear(gl->commproc, handle());
    m_job = Job::none;
    if (m_jog_held || m_jog_moving || m_req.stop) {
        m_req.stop = false;
        jog_release();
    }
    queue_jog_pointer_back();
    enable_all(false);
}

void TKommando_zuba::hideEvent(QHideEvent* event)
{
    if (m_jog_held)
        jog_release();
    tUpdateForm::hideEvent(event);
}

// ---------------------------------------------------------------- buttons

void TKommando_zuba::but_einClick() { m_req.motor_on = true; }
void TKommando_zuba::but_ausClick()
{
    // Off wins over an On not yet sent; it goes out as the next request.
    m_req.motor_on = false;
    m_command = 0;  // an On read but not yet written is not written
    if (TGlob* gl = glob(); gl && gl->commproc)
        gl->commproc->queue_stop(motor_off_job());
    ++m_stops_sent;
    break_waits();
}

void TKommando_zuba::but_anfahr_startClick()
{
    m_req.prelude = true;
    m_req.go = true;
    g().goto_request = true;
}

void TKommando_zuba::but_anfahr_stopClick() { send_stop(k_stop_go); }

void TKommando_zuba::but_posAClick()
{
    m_req.prelude = true;
    m_req.pos_a = true;
}

void TKommando_zuba::but_posBClick()
{
    m_req.prelude = true;
    m_req.pos_b = true;
}

void TKommando_zuba::but_narfClick()
{
    // The test overwrites words of the drive: the operator agrees first.
    if (msg_dlg(own_text(k_ab_question), mt_confirmation, mb_yes | mb_no) != mr_yes)
        return;
    m_req.ab_start = true;
    m_ab_running = true;
    but_anfahr_start->setEnabled(false);
    but_anfahr_stop->setEnabled(false);
}

void TKommando_zuba::but_test_stopClick()
{
    send_stop(k_stop_test, true);
    // The words the test overwrote come back once the stop is out.
    if (m_ab_running || m_req.ab_start)
        m_req.ab_restore = true;
    m_req.ab_start = false;
    m_ab_running = false;
    but_anfahr_start->setEnabled(true);
    but_anfahr_stop->setEnabled(true);
}

void TKommando_zuba::but_ref_startClick() { m_req.homing_start = true; }
void TKommando_zuba::but_ref_stopClick()
{
    // The homing stop is the processor's, like every stop: it goes out as the next request.
    m_req.homing_start = false;
    if (TGlob* gl = glob(); gl && gl->commproc) {
        TStopJob job;
        if (stop_of_write(k_command_object, k_cmd_homing_stop, job))
            gl->commproc->queue_stop(std::move(job));
    }
    ++m_stops_sent;
    break_waits();
}

void TKommando_zuba::jog_press(bool left)
{
    if (m_jog_held)
        return;
    m_req.prelude = true;
    (left ? m_req.jog_left : m_req.jog_right) = true;
    m_jog_left = left;
    m_jog_held = true;
    // Until the stop is requested every way the button can lose the mouse ends the jog.
    if (!m_app_filter) {
        qApp->installEventFilter(this);
        m_app_filter = true;
    }
}

void TKommando_zuba::jog_release()
{
    if (m_app_filter) {
        qApp->removeEventFilter(this);
        m_app_filter = false;
    }
    m_jog_held = false;
    m_req.jog_left = false;
    m_req.jog_right = false;
    // A stop before the jog's start command would come too early: the jog's sequence sends it
    // once the start is out.
    if (m_job == Job::jog && !m_jog_started)
        m_req.stop = true;
    else
        send_stop(k_stop_jog);
}

bool TKommando_zuba::eventFilter(QObject* watched, QEvent* event)
{
    const bool jog_button = watched == but_tipp_links || watched == but_tipp_rechts;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (jog_button && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->isEnabled())
            jog_press(watched == but_tipp_links);
        break;
    case QEvent::MouseButtonRelease:
        // Wherever the button comes up: the jog ends.
        if (m_jog_held && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            jog_release();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::UngrabMouse:
        if (m_jog_held && jog_button)
            jog_release();
        break;
    case QEvent::Show:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
        // Another window comes up (a message box takes the mouse) or the program loses the
        // user: the hand on the button no longer counts.
        if (m_jog_held && (event->type() != QEvent::Show || static_cast<QWidget*>(watched)->isWindow()))
            jog_release();
        break;
    default:
        break;
    }
    return tUpdateForm::eventFilter(watched, event);
}

void TKommando_zuba::check_jog_buttons()
{
    if (!m_jog_held)
        return;
    // The last resort: a held jog whose button is no longer down or can no longer be seen.
    QPushButton* b = m_jog_left ? but_tipp_links : but_tipp_rechts;
    const bool either_down = but_tipp_links->isDown() || but_tipp_rechts->isDown();
    if (!either_down || !b->isVisible() || !b->isEnabled())
        jog_release();
}

// ---------------------------------------------------------------- showing and building words

bool TKommando_zuba::method_unread() const { return !m_live.unread(QStringLiteral("seqc_homing_method")).isEmpty(); }
bool TKommando_zuba::opmode_unread() const { return !m_live.unread(QStringLiteral("seqc_opmode")).isEmpty(); }
bool TKommando_zuba::offset_unread() const { return !m_live.unread(QStringLiteral("psel_home_offs")).isEmpty(); }

void TKommando_zuba::calc_panel_state()
{
    const TStatusregister* r = g().statusregister.get();
    if (opmode_unread() || (r && !r->stat_sum_known())) {
        // Neither the mode nor whether the motor is on is known: no state to show.
        m_switchable = false;
        m_panel_state = k_state_unknown;
        return;
    }
    const std::uint32_t stat = r ? r->get_stat_sum() : 0;
    const std::uint32_t din = r ? r->get_ioh_din() : 0;
    // Motor On only from inputs the drive gave.
    m_switchable = m_enable_log == 1 && bit(stat, k_bit_ready) && (!r || r->ioh_din_known()) && bit(din, k_din_enable);
    m_motor_active = bit(stat, k_bit_motor_active);
    m_homed = bit(stat, k_bit_homed);
    switch (m_opmode & k_mode_mask) {
    case k_mode_position: m_panel_state = !m_motor_active ? 0 : !m_homed ? 1 : 2; break;
    case k_mode_speed: m_panel_state = 3; break;
    case k_mode_torque: m_panel_state = 5; break;
    default: m_panel_state = k_state_unknown; break;
    }
}

void TKommando_zuba::apply_panel_state()
{
    if (m_panel_state == k_state_unknown) {
        // Nothing starts from a state the drive did not show (a jog held lets go); the stops and
        // Motor Off stay as they are.
        for (QPushButton* b : {but_ref_start, but_tipp_links, but_tipp_rechts, but_posA, but_posB, but_narf,
                               but_anfahr_start, but_ein})
            b->setEnabled(false);
        return;
    }
    const bool homing_jog = m_panel_state == 1 || m_panel_state == 2;
    const bool test = m_panel_state == 2;
    const bool go = m_panel_state == 2 && !m_ab_running;
    if (m_panel_state == 3 && !m_motion_hidden) {
        m_motion_hidden = true;
        for (QWidget* w : std::initializer_list<QWidget*>{gb_reffahrt, gb_tippbetrieb, gb_testbetrieb, gb_pos_anfahr})
            w->setVisible(false);
    }
    if (m_panel_state != 3) {
        for (QPushButton* b : {but_ref_start, but_ref_stop, but_tipp_links, but_tipp_rechts})
            b->setEnabled(homing_jog);
        for (QPushButton* b : {but_posA, but_posB, but_narf, but_test_stop})
            b->setEnabled(test);
        for (QPushButton* b : {but_anfahr_start, but_anfahr_stop})
            b->setEnabled(go);
    }
    const bool onoff = m_panel_state != 5 && m_switchable;
    but_ein->setEnabled(onoff);
    but_aus->setEnabled(onoff);
    if (m_panel_state == 5) {
        const bool level = user_level() >= 1;
        in_offset->setEnabled(level && !offset_unread());
        urb_ref_pos->setEnabled(level && !method_unread());
        urb_ref_neg->setEnabled(level && !method_unread());
    }
}

void TKommando_zuba::apply_user_level()
{
    // An input that shows a value the drive did not give stays off until a read brings it.
    const bool level = user_level() >= 1;
    const bool direction = level && !opmode_unread();
    switch (m_opmode & k_mode_mask) {
    case k_mode_speed:
        urb_mot_links->setEnabled(direction);
        urb_mot_rechts->setEnabled(direction);
        break;
    case k_mode_position:
        in_offset->setEnabled(level && !offset_unread());
        urb_mot_links->setEnabled(direction);
        urb_mot_rechts->setEnabled(direction);
        urb_ref_pos->setEnabled(level && m_method != k_method_no_direction && !method_unread());
        urb_ref_neg->setEnabled(level && m_method != k_method_no_direction && !method_unread());
        break;
    default:
        break;
    }
}

void TKommando_zuba::show_homing_method()
{
    if (method_unread()) {
        // No method read: the radios show that (m_live) and wait, off, for the drive's value.
        for (TUpdateRadioButton* r : {urb_ref_pos, urb_ref_neg})
            r->setEnabled(false);
        return;
    }
    for (TUpdateRadioButton* r : {urb_ref_pos, urb_ref_neg})
        show_value_known(r);
    const bool directed = m_method != k_method_no_direction;
    lab_ref_richtung->setVisible(directed);
    urb_ref_pos->setVisible(directed);
    urb_ref_neg->setVisible(directed);
    if (!directed) {
        // Neither direction counts for the offset's limits.
        for (TUpdateRadioButton* r : {urb_ref_pos, urb_ref_neg}) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
        return;
    }
    for (const auto& [pos, neg] : k_method_pairs) {
        if (m_method == pos || m_method == neg) {
            (m_method == pos ? urb_ref_pos : urb_ref_neg)->setChecked(true);
            return;
        }
    }
    // A method of the drive's that has no direction here (another tool set it, a parameter
    // file holds it) is no fault of the program: neither direction is shown as chosen.
    for (TUpdateRadioButton* r : {urb_ref_pos, urb_ref_neg}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
}

void TKommando_zuba::sync_values_show(bool with_values)
{
    calc_panel_state();
    // What the drive did not give stays shown as unknown (m_live); the direction it gave is
    // shown on every pass, but not over the user's click whose write waits. What the drive
    // gave is no change of the user's: shown, it is nothing to write (after a read without
    // a value the radios may have shown another direction).
    const bool clicked = state == prog_update && (urb_mot_rechts->is_changed() || urb_mot_links->is_changed());
    if (!opmode_unread() && !clicked) {
        for (TUpdateRadioButton* r : {urb_mot_links, urb_mot_rechts})
            show_value_known(r);
        urb_mot_rechts->setChecked(m_opmode & k_dir_right);
        urb_mot_links->setChecked(!(m_opmode & k_dir_right));
        for (TUpdateRadioButton* r : {urb_mot_links, urb_mot_rechts})
            r->set_is_changed(false);
    }
    if (with_values) {
        show_homing_method();
        if (!offset_unread()) {
            show_value_known(in_offset);
            in_offset->set_i64_value(m_offset);
        }
    }
    apply_panel_state();
    apply_user_level();
}

void TKommando_zuba::sync_values_build()
{
    m_opmode = urb_mot_rechts->isChecked() ? (m_opmode | k_dir_right) : (m_opmode & ~k_dir_right);
    m_command = 0;
    // Off is not built here: it goes to the processor as a stop the moment it is pressed.
    if (m_req.motor_on)
        m_command = k_cmd_on;
    m_req.motor_on = false;
    for (const auto& [pos, neg] : k_method_pairs)
        if (m_method == pos || m_method == neg) {
            m_method = urb_ref_pos->isChecked() ? pos : neg;
            break;
        }
    m_offset = static_cast<std::int32_t>(in_offset->i64_value());
}

void TKommando_zuba::set_offset_units()
{
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    if (!u)
        return;
    in_offset->set_prop_factor(u->get_factor(6));
    in_offset->set_Decimals(u->get_unit_decimals(quantity_x));
    in_offset->set_PostString(QLatin1Char(' ') + u->get_unit_string(quantity_x));
}

void TKommando_zuba::set_offset_limits()
{
    const TPhys_Units_Neu* u = g().phys_units_neu.get();
    const long double f = u && u->get_factor(6) != 0 ? u->get_factor(6) : 1.0L;
    long double lo32 = -2147483648.0L / f, hi32 = 2147483647.0L / f;
    // Nor beyond what the drive takes as a home offset.
    if (std::int32_t lo = 0, hi = 0; g().get_borderlimits_int(QStringLiteral("psel_home_offs"), lo, hi) && lo < hi) {
        lo32 = std::max(lo32, lo / f);
        hi32 = std::min(hi32, hi / f);
    }
    const long double range = (static_cast<long double>(m_range_max) - m_range_min) / f;
    const std::int64_t v = in_offset->i64_value();
    // An offset the drive did not give is no value to turn round and write.
    const bool known = !offset_unread();
    if (urb_ref_pos->isChecked()) {
        in_offset->set_limits(std::max(-range, lo32), 0);
        if (known && v > 0) {
            in_offset->set_i64_value(-v);
            in_offset->set_changed(true);
        }
    } else if (urb_ref_neg->isChecked()) {
        in_offset->set_limits(0, std::min(range, hi32));
        if (known && v < 0) {
            // The most negative value becomes the most positive one.
            in_offset->set_i64_value(v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                               : -v);
            in_offset->set_changed(true);
        }
    } else {
        in_offset->set_limits(std::max(-std::fabs(range), lo32), std::min(std::fabs(range), hi32));
    }
    // New limits or units show the inbox's number again: not one the drive did not give.
    if (!known)
        show_value_unknown(in_offset, m_live.unread(QStringLiteral("psel_home_offs")));
}

// ---------------------------------------------------------------- the step machine

void TKommando_zuba::build_initial_read()
{
    auto u32 = [](std::uint32_t& into) { return [&into](std::uint32_t raw) { into = raw; }; };
    m_live.read(m_seq, QStringLiteral("seqc_opmode"), false, u32(m_opmode), {urb_mot_links, urb_mot_rechts})
        .read(QStringLiteral("pos_kom_stat"), ReadKind::value, false, [](std::uint32_t) {});
    m_live.read(m_seq, QStringLiteral("seqc_homing_method"), true, m_method, {urb_ref_pos, urb_ref_neg});
    m_live.read(m_seq, QStringLiteral("psel_home_offs"), true, m_offset, {in_offset})
        .read(QStringLiteral("posi_x_end_min"), ReadKind::value, true, store_in(m_range_min))
        .read(QStringLiteral("posi_x_end_max"), ReadKind::value, true, store_in(m_range_max))
        .read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, [](std::uint32_t raw) { g().stat_conf2 = raw; })
        .local([this] {
            enable_all(true);
            sync_values_show(true);
            set_state(prog_update, what_ctr);
            for (TUpdateInput* c : std::initializer_list<TUpdateInput*>{urb_mot_links, urb_mot_rechts, urb_ref_pos,
                                                                        urb_ref_neg})
                c->set_is_changed(false);
            in_offset->set_changed(false);
            set_offset_units();
            set_offset_limits();
            const Requests kept = m_req;
            m_req = Requests{};
            m_req.homing_start = kept.homing_start;
            m_req.reread_method = kept.reread_method;
            m_req.reread_offset = kept.reread_offset;
            m_req.ab_restore = kept.ab_restore;
        });
}

void TKommando_zuba::add_ab_program(TDriveSequence& seq)
{
    const QString ptr = QStringLiteral("ftd_pointer_course_prog"), line = QStringLiteral("ftd_line_course_prog");
    const QString start = QStringLiteral("ftd_line_course_prog_start");
    // The drive must hold lines 0..31.
    seq.read_limit(ptr, true).decide([this, ptr] {
        std::uint32_t lo = 0, hi = 0;
        if (!g().get_borderlimits_lw(ptr, lo, hi) || hi < static_cast<std::uint32_t>(k_first_line + 2)) {
            error_msg(own_text(k_ab_too_small));
            m_ab_running = false;
            apply_panel_state();
            return false;
        }
        return true;
    });
    // The words the test overwrites, kept for its Stop; the pointer and its line under one hold.
    seq.local([this] { m_ab_saved = AbSaved{}; });
    for (int i = 0; i < 3; ++i)
        seq.hold()
            .write(ptr, false, [i] { return static_cast<std::uint32_t>(k_first_line + i); })
            .read(line, ReadKind::value, false, [this, i](std::uint32_t raw) { m_ab_saved.lines[i] = raw; })
            .release();
    seq.read(start, ReadKind::value, false, [this](std::uint32_t raw) { m_ab_saved.start = raw; })
        .read(QStringLiteral("emu_ctrl"), ReadKind::value, false, [this](std::uint32_t raw) { m_ab_saved.emu = raw; })
        .read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, [this](std::uint32_t raw) {
            m_ab_saved.conf = raw;
            m_ab_saved.valid = true;
        });
    const std::uint32_t words[3] = {k_line_a, k_line_b, k_line_jump};
    for (int i = 0; i < 3; ++i)
        seq.hold()
            .write(ptr, false, [i] { return static_cast<std::uint32_t>(k_first_line + i); })
            .write(line, false, [w = words[i]] { return w; })
            .release();
    seq.write(start, false, [] { return k_start_lines; })
        .shared_word(QStringLiteral("emu_ctrl"), k_emu_on, [] { return 0u; })
        .only_if([this] { return (m_ab_saved.emu & k_emu_on) != 0; })
        .shared_word(QStringLiteral("stat_conf2_1"), k_conf_course, [] { return k_conf_course; },
                     [](std::uint32_t w) { g().stat_conf2 = w; })
        .only_if([this] { return (m_ab_saved.conf & k_conf_course) == 0; })
        // A stop, Motor Off or the test's Stop that came while the program was loaded: the test
        // does not start, and its words come back.
        .decide([this, stops = m_stops_sent] {
            if (m_ab_running && m_stops_sent == stops)
                return true;
            m_req.ab_start = false;
            m_req.ab_restore = true;
            m_ab_running = false;
            apply_panel_state();
            return false;
        })
        .write(QStringLiteral("rs232_kommando"), false, [] { return k_cmd_course_start; })
        .local([this] { m_req.ab_start = false; });
}

void TKommando_zuba::add_ab_restore(TDriveSequence& seq)
{
    const QString ptr = QStringLiteral("ftd_pointer_course_prog"), line = QStringLiteral("ftd_line_course_prog");
    seq.local([this] { m_req.ab_restore = false; });
    if (!m_ab_saved.valid)
        return;  // the test never got as far as overwriting anything
    const AbSaved saved = m_ab_saved;
    m_ab_check.record(seq);
    for (int i = 0; i < 3; ++i)
        seq.hold()
            .write(ptr, false, [i] { return static_cast<std::uint32_t>(k_first_line + i); })
            .write(line, false, [w = saved.lines[i]] { return w; })
            .release();
    seq.write(QStringLiteral("ftd_line_course_prog_start"), false, [s = saved.start] { return s; })
        .shared_word(QStringLiteral("emu_ctrl"), k_emu_on, [e = saved.emu] { return e & k_emu_on; })
        .shared_word(QStringLiteral("stat_conf2_1"), k_conf_course, [c = saved.conf] { return c & k_conf_course; },
                     [](std::uint32_t w) { g().stat_conf2 = w; })
        .local([this] { m_ab_saved.valid = false; });
    // What the drive does not hold again is named (the question before the test promised it).
    if (TGlob* gl = glob(); gl && gl->commproc)
        m_ab_check.add_check_and_say(seq, *gl->commproc, {}, false);
}

void TKommando_zuba::run(Job job)
{
    m_job = job;
}

bool TKommando_zuba::dispatch()
{
    TDriveSequence& s = m_seq;
    auto kommando = [](std::uint32_t v) { return [v] { return v; }; };
    const QString cmd = QStringLiteral("rs232_kommando");
    // A motion begins with command 80 and the stop bit, sent like any stop; a stop that had to
    // wait for a jog's start goes now. The processor sends them before what follows here.
    if (m_req.prelude) {
        m_req.prelude = false;
        send_stop(k_stop_prelude, true);
    }
    if (m_req.stop) {
        m_req.stop = false;
        send_stop(k_stop_jog);
    }
    if (m_req.motor_on) {
        // An enable logic the drive did not give is none: the panel cannot switch.
        s.read(QStringLiteral("commh_ctrlenab_log"), ReadKind::value, false, [this](std::uint32_t raw) { m_enable_log = raw; })
            .if_unread([this](const QString&) { m_enable_log = 0; })
            .local([this] { sync_values_build(); })
            .write(cmd, false, [this] { return m_command; })
            .only_if([this] { return m_command != 0; });
        run(Job::command);
    } else if (urb_mot_rechts->is_changed() || urb_mot_links->is_changed()) {
        sync_values_build();
        urb_mot_rechts->set_is_changed(false);
        urb_mot_links->set_is_changed(false);
        // The word holds bits of other windows: read fresh, only the direction changes.
        s.shared_word(QStringLiteral("seqc_opmode"), k_dir_right, [this] { return m_opmode & k_dir_right; },
                      [this](std::uint32_t w) { m_opmode = w; });
        run(Job::command);
    } else if (m_req.ab_restore) {
        add_ab_restore(s);
        run(Job::command);
    } else if (m_req.go) {
        // The target-positions window writes its set to the pointer and clears the request;
        // the wait is bounded, and Stop or Motor Off break it off.
        m_goto_deadline = get_tick_count() + k_goto_wait_ms;
        s.wait_until([this] { return !g().goto_request || get_tick_count() >= m_goto_deadline; })
            .decide([this] {
                if (!g().goto_request)
                    return true;
                g().goto_request = false;
                m_req.go = false;
                error_msg(own_text(k_goto_no_answer));
                return false;
            })
            .local([this] {
                m_job = Job::command;
                // The set the user chose, not the drive's pointer read again: a drive that
                // restarted meanwhile shows set 0.
                m_set = g().goto_set;
                m_req.go = false;
            })
            .write(cmd, false, [this] { return start_set_command(m_set); });
        run(Job::go_wait);
    } else if (m_req.jog_left || m_req.jog_right) {
        m_jog_left = m_req.jog_left;
        const QString ptr = QStringLiteral("posi_bus0_pointer");
        // The pointer and the fields of set 70 under one hold; the drive travels towards the end
        // of the positioning range until the stop.
        m_jog_started = false;
        s.hold()
            .read(ptr, ReadKind::value, false, [this](std::uint32_t raw) { m_return_set = raw; })
            // From the pointer's write on, whatever ends the sequence puts the pointer back.
            .local([this] { m_jog_pointer_moved = true; })
            .write(ptr, false, kommando(k_set_jog))
            .write(QStringLiteral("posi_bus0_x_end_h"), true, [this] {
                return static_cast<std::uint32_t>(m_jog_left ? g().pos_range_min : g().pos_range_max);
            })
            .local([this] { m_jog_moving = true; })
            .write(cmd, false, kommando(start_set_command(k_set_jog)))
            .local([this] {
                // Released while the start was on its way: now its stop.
                m_jog_started = true;
                if (m_req.stop) {
                    m_req.stop = false;
                    send_stop(k_stop_jog);
                }
            })
            .write(ptr, false, [this] { return m_return_set; })
            .local([this] { m_jog_pointer_moved = false; })
            .release()
            .local([this] { m_req.jog_left = m_req.jog_right = false; });
        run(Job::jog);
    } else if (m_req.pos_a || m_req.pos_b) {
        const bool a = m_req.pos_a;
        (a ? m_req.pos_a : m_req.pos_b) = false;
        s.write(cmd, false, kommando(start_set_command(a ? k_set_a : k_set_b)));
        run(Job::command);
    } else if (m_req.ab_start) {
        add_ab_program(s);
        run(Job::ab);
    } else if (m_req.homing_start) {
        m_req.homing_start = false;
        s.write(cmd, false, kommando(k_cmd_homing));
        run(Job::command);
    } else if (urb_ref_pos->is_changed() || urb_ref_neg->is_changed()) {
        urb_ref_pos->set_is_changed(false);
        urb_ref_neg->set_is_changed(false);
        m_req.reread_method = true;
        sync_values_build();
        set_offset_limits();
        s.write(QStringLiteral("seqc_homing_method"), true, [this] { return static_cast<std::uint32_t>(m_method); });
        run(Job::command);
    } else if (in_offset->changed()) {
        in_offset->set_changed(false);
        m_req.reread_offset = true;
        sync_values_build();
        s.write(QStringLiteral("psel_home_offs"), true, [this] { return static_cast<std::uint32_t>(m_offset); });
        run(Job::command);
    } else if (m_req.reread_method) {
        m_req.reread_method = false;
        m_live.read(s, QStringLiteral("seqc_homing_method"), true, m_method, {urb_ref_pos, urb_ref_neg})
            .local([this] { sync_values_show(true); });
        run(Job::command);
    } else if (m_req.reread_offset) {
        m_req.reread_offset = false;
        m_live.read(s, QStringLiteral("psel_home_offs"), true, m_offset, {in_offset})
            .local([this] { sync_values_show(true); });
        add_recalc_limits(s);
        s.local([this] { reset_task("position_zuba.pas"); });
        run(Job::command);
    } else if (g().param_mode != TGlob::param_online) {
        s.delay(k_cycle_pause_ms);
        run(Job::cyclic);
    } else {
        m_live.read(s, QStringLiteral("seqc_opmode"), false, [this](std::uint32_t raw) { m_opmode = raw; },
                    {urb_mot_links, urb_mot_rechts})
            .if_unread([this](const QString& why) {
                m_live.unread_now(QStringLiteral("seqc_opmode"), why);
                sync_values_show(false);
            })
            .delay(k_cycle_pause_ms)
            .read(QStringLiteral("commh_ctrlenab_log"), ReadKind::value, false,
                  [this](std::uint32_t raw) { m_enable_log = raw; })
            .if_unread([this](const QString&) { m_enable_log = 0; })
            .local([this] { sync_values_show(false); });
        run(Job::cyclic);
    }
    return true;
}

std::uint8_t TKommando_zuba::ser_Update()
{
    TGlob* gl = glob();
    if (!gl || !gl->commproc)
        return 0;
    TCommProc& p = *gl->commproc;
    check_jog_buttons();

    if (!m_seq.empty()) {
        const TDriveSequence::Status s = m_seq.step(p, handle());
        if (s == TDriveSequence::Status::running)
            return 0;
        m_seq.clear(&p, handle());
        m_job = Job::none;
        // A jog whose sequence stopped at a refusal: its pointer goes back all the same.
        queue_jog_pointer_back();
        return 0;
    }
    m_job = Job::none;
    if (state == prog_read_basic) {
        // Stops owed from before a reset are the processor's: they go out before this read.
        build_initial_read();
        run(Job::initial);
        return 0;
    }
    dispatch();
    return 0;
}

void menu_kommand_zuba(bool open) { switch_task_window<TKommando_zuba>(k_task, open); }

}  // namespace tvx
