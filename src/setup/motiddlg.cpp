#include "setup/motiddlg.h"

#include "comm/commproc.h"
#include "comm/servo_error.h"
#include "comm/stopjob.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "ui/exclusivehold.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/windowplace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_ctrl = QStringLiteral("srvc_motid_ctrl");
const QString k_status = QStringLiteral("eeval_motid_w_status");
const QString k_stat_sum = QStringLiteral("rs232_stat_sum");
const QString k_commiss = QStringLiteral("srvc_commiss_state");
constexpr std::uint32_t k_stage_enabled = 1u << 14;
constexpr std::uint32_t k_drive_ready = 1u << 15;
constexpr int k_help_topic = 129;
// Kind 3 takes about a minute by the drive's own notice; kind 2 takes less. Five times that
// covers a slow drive and a user who enables the output stage late.
constexpr std::uint32_t k_limit_ms = 5 * 60 * 1000;

const OwnText k_no_end{
    "Der Servoregler hat das Ende der Identifikation nicht innerhalb von %d s gemeldet.\r"
    "Die Identifikation wurde abgebrochen.",
    "The servo controller did not report the end of the identification within %d s.\r"
    "The identification was stopped.",
    "Le servorégulateur n'a pas signalé la fin de l'identification en %d s.\r"
    "L'identification a été arrêtée."};

const OwnText k_line_faulted{
    "Die Verbindung zum Servoregler war während der Identifikation gestört: ihr Ende ohne Fehler ist nicht "
    "sicher gemeldet (der Servoregler kann neu gestartet sein).",
    "The line to the servo controller was disturbed during the identification: its end without failure is not "
    "reported for certain (the servo controller may have restarted).",
    "La liaison avec le servorégulateur a été perturbée pendant l'identification : sa fin sans erreur n'est pas "
    "signalée avec certitude (le servorégulateur a pu redémarrer)."};
const OwnText k_not_stopped{
    "Der Servoregler meldet die Identifikation weiterhin als laufend: den Stopp hat er nicht ausgeführt.",
    "The servo controller still reports the identification as running: it did not carry out the stop.",
    "Le servorégulateur signale toujours l'identification en cours : il n'a pas exécuté l'arrêt."};

QLabel* centred_label(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

}  // namespace

TMotidDlg::TMotidDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TMotidDlg"));
    lab_1 = centred_label(this);
    lab_1->setObjectName(QStringLiteral("lab_1"));
    lab_2 = centred_label(this);
    lab_2->setObjectName(QStringLiteral("lab_2"));
    QFont big = lab_2->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lab_2->setFont(big);
    lab_3 = centred_label(this);
    lab_3->setObjectName(QStringLiteral("lab_3"));
    but_ok = new QPushButton(this);
    but_ok->setObjectName(QStringLiteral("but_ok"));
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    // Stretches on both sides: a button left alone stands in the middle of the window.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(but_ok);
    buttons->addWidget(but_cancel);
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lab_1);
    layout->addSpacing(8);
    layout->addWidget(lab_2);
    layout->addSpacing(8);
    layout->addWidget(lab_3);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumSize(420, 200);

    connect(but_ok, &QPushButton::clicked, this, [this] { but_okClick(); });
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(k_help_topic); });

    // FormCreate
    lab_1->clear();
    lab_2->clear();
    lab_3->clear();
    but_ok->setVisible(false);
    but_cancel->setVisible(false);
}

TMotidDlg::~TMotidDlg()
{
    TGlob* g = glob();
    if (g && g->commproc) {
        m_seq.clear(g->commproc, handle());
        // The longer time-out was for this window's requests only.
        g->commproc->clear_min_timeout();
    }
    set_application_busy_cursor(false);
}

TCommProc& TMotidDlg::proc() const { return *glob()->commproc; }

void TMotidDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        show_help_context(k_help_topic);
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

void TMotidDlg::set_motid_type(int kind)
{
    m_kind = kind;
    m_ctrl_object = k_ctrl;
    m_status_object = k_status;
    m_start_code = kind == 3 ? 256u : 1u;
}

void TMotidDlg::calc_motid_flags(int kind, bool success, std::uint32_t& word)
{
    if (kind != 2)
        return;
    if (TGlob* g = glob()) {
        g->reread_poles = true;
        g->reread_encoder = true;
    }
    if (success)
        word |= k_commiss_bits;
    else
        word &= ~k_commiss_bits;
}

std::uint32_t TMotidDlg::time_limit_ms(int kind)
{
    (void)kind;
    return k_limit_ms;
}

void TMotidDlg::win_reset()
{
    setWindowTitle(QString());
    TGlob* g = glob();
    if (g && g->commproc) {
        m_seq.clear(g->commproc, handle());
        g->commproc->clear_min_timeout();
    }
    // A reset starts the procedure from its beginning: the warning comes again, so a run
    // that may still go is stopped now, not only before the next start.
    if (m_run_may_go)
        queue_run_stop();
    // A Cancel the user gave is not lost to the reset: the stop follows at once.
    const bool cancelling = cancel_pressed || m_phase == Phase::abort || m_phase == Phase::abort_check;
    m_phase = cancelling ? Phase::abort : Phase::error_check;
    m_close = false;
    m_timed_out = false;
    clear_colour();
    set_application_busy_cursor(false);
}

void TMotidDlg::leaving()
{
    // Closed while the drive may still identify: nobody would stop it any more.
    if (m_run_may_go)
        queue_run_stop();
    m_run_may_go = false;
    set_job_running(this, false);
}

void TMotidDlg::queue_run_stop()
{
    TGlob* g = glob();
    TStopJob job;
    if (g && g->commproc && stop_of_write(k_ctrl, 0, job))
        g->commproc->queue_stop(std::move(job));
}

void TMotidDlg::set_strings()
{
    setWindowTitle(get_text(tx::motor_identification_1296));
    but_cancel->setText(get_text(tx::cancel_1166));
    HelpBtn->setText(get_text(tx::help_149));
    but_ok->setText(get_text(tx::ok_1169));
}

void TMotidDlg::set_colour(const QColor& colour)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TMotidDlg::clear_colour()
{
    setAutoFillBackground(false);
    setPalette(QPalette());
}

void TMotidDlg::read(const QString& object, std::uint32_t& into)
{
    m_seq.local([this] { m_read_ok = false; });
    m_seq.read(object, ReadKind::value, false, [this, &into](std::uint32_t raw) {
        into = raw;
        m_read_ok = true;
    });
}

bool TMotidDlg::unread(bool cancel_allowed)
{
    if (m_read_ok)
        return false;
    if (cancel_allowed && cancel_pressed)
        go(Phase::abort);
    return true;
}

std::uint8_t TMotidDlg::ser_Update()
{
    // While the drive may identify, this window's Cancel is the run's stop: nothing that comes
    // up unasked goes over it.
    struct MarkJob {
        TMotidDlg* dlg;
        ~MarkJob() { set_job_running(dlg, dlg->m_run_may_go); }
    } mark{this};
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (!m_seq.empty()) {
        const TDriveSequence::Status s = m_seq.step(*g->commproc, handle());
        if (s == TDriveSequence::Status::running || s == TDriveSequence::Status::cleared)
            return 0;
        m_seq.clear(g->commproc, handle());
        return m_close ? 1 : 0;
    }
    if (m_close)
        return 1;
    enter();
    return m_close && m_seq.empty() ? 1 : 0;
}

void TMotidDlg::enter()
{
    TGlob* g = glob();
    switch (m_phase) {
    case Phase::error_check:
        if (g->servo_error_obj && g->servo_error_obj->error_present() && g->servo_error) {
            error_msg(get_text(tx::identification_cannot_be_1495));
            go(Phase::abort);
            return;
        }
        go(Phase::warning);
        return;

    case Phase::warning:
        // The caption a reset took away comes back with the warning.
        set_strings();
        set_application_busy_cursor(false);
        lab_1->setText(get_text(tx::for_identification_motor_must_1282));
        lab_2->setText(get_text(tx::attention_1415));
        lab_3->setText(get_text(tx::motor_starting_on_its_1284));
        but_ok->setVisible(true);
        but_cancel->setVisible(true);
        HelpBtn->setVisible(false);
        ok_pressed = false;
        cancel_pressed = false;
        go(Phase::wait_user);
        return;

    case Phase::wait_user:
        if (cancel_pressed) {
            go(Phase::abort);
            return;
        }
        if (!ok_pressed)
            return;
        ok_pressed = false;
        set_application_busy_cursor(true);
        // The drive answers slowly while it measures.
        proc().set_min_timeout(TimeoutClass{3});
        lab_1->clear();
        lab_2->clear();
        lab_3->clear();
        but_ok->setVisible(false);
        go(Phase::stage_check_1);
        return;

    case Phase::stage_check_1:
        read(k_stat_sum, m_word);
        m_seq.local([this] {
            if (unread(true))
                return;
            if (!(m_word & k_stage_enabled)) {
                go(Phase::stage_check_2);
                return;
            }
            const std::uint16_t r = msg_dlg_pos(get_text(tx::for_function_output_stage_1398), mt_warning,
                                                mb_yes | mb_no, 0, -1, -1);
            if (r != mr_yes)
                go(Phase::abort);
        });
        return;

    case Phase::stage_check_2:
        read(k_stat_sum, m_word);
        m_seq.local([this] {
            if (unread(true))
                return;
            if (TGlob* gl = glob(); gl && gl->statusregister)
                gl->statusregister->set_stat_sum(m_word);
            if (!(m_word & k_stage_enabled)) {
                go(Phase::read_ctrl);
                return;
            }
            if (!ask_disable_output_stage())
                go(Phase::abort);
        });
        return;

    case Phase::read_ctrl:
        read(m_ctrl_object, m_word);
        m_seq.local([this] {
            if (unread(true))
                return;
            if (m_word == 0) {
                go(Phase::recheck_ctrl);
                return;
            }
            m_run_may_go = true;
            m_deadline = get_tick_count() + k_stop_limit_ms;
            go(Phase::stopping);
        });
        // A run that is still going is stopped before the new start.
        m_seq.write(m_ctrl_object, false, [] { return 0u; });
        m_seq.only_if([this] { return m_phase == Phase::stopping; });
        return;

    case Phase::stopping:
        m_seq.delay(300);
        read(m_ctrl_object, m_word);
        m_seq.local([this] {
            // A drive that does not stop in time: the check that follows fails and the user
            // starts over.
            if (m_read_ok && m_word == 0)
                m_run_may_go = false;
            if ((m_read_ok && m_word == 0) || get_tick_count() >= m_deadline)
                go(Phase::recheck_ctrl);
        });
        return;

    case Phase::recheck_ctrl:
        read(m_ctrl_object, m_word);
        m_seq.local([this] {
            if (unread(true))
                return;
            if (m_word != 0) {
                error_msg(get_text(tx::operation_failed_try_again_1629));
                go(Phase::error_check);
                return;
            }
            go(Phase::start);
        });
        return;

    case Phase::start:
        m_seq.local([this] {
            m_run_may_go = true;
            m_start_refused = false;
            m_faults_at_start = proc().line_fault_count();
        });
        m_seq.write(m_ctrl_object, false, [this] { return m_start_code; });
        m_seq.if_refused([this](const QString&) { m_start_refused = true; });
        m_seq.decide([this] {
            // Not started: asked again from the check of the control object.
            if (m_start_refused)
                go(cancel_pressed ? Phase::abort : Phase::recheck_ctrl);
            return !m_start_refused;
        });
        m_seq.local([this] {
            if (m_kind == 3)
                error_msg(get_text(tx::action_needs_ca_60_1688));
            // Cancel stays: the motor moves on its own from now on, and the user may stop it.
            lab_3->setText(get_text(tx::identification_running_wait_1285));
            m_deadline = get_tick_count() + time_limit_ms(m_kind);
            m_timed_out = false;
        });
        m_seq.delay(500);
        m_seq.local([this] { go(Phase::poll); });
        return;

    case Phase::poll:
        if (cancel_pressed) {
            go(Phase::abort);
            return;
        }
        read(m_status_object, m_status);
        m_seq.local([this] {
            if (cancel_pressed) {
                go(Phase::abort);
                return;
            }
            // No value, no result: the status is asked again (within the run's time limit).
            if (!m_read_ok) {
                if (get_tick_count() >= m_deadline) {
                    m_timed_out = true;
                    m_success = false;
                    go(Phase::ready_check);
                }
                return;
            }
            if (m_status & k_running) {
                if (m_status & k_wait_enable)
                    lab_3->setText(get_text(tx::enable_output_stage_1286));
                if (get_tick_count() >= m_deadline) {
                    m_timed_out = true;
                    m_success = false;
                    go(Phase::ready_check);
                }
                return;
            }
            // The drive ended the run itself: no stop is owed for it any more.
            m_run_may_go = false;
            proc().motion_ended(m_ctrl_object);
            m_success = !(m_status & k_failed);
            // A drive that restarted reports no run and no failure: after a line fault that
            // may hide a restart, that is no success.
            if (m_success && proc().line_fault_count() != m_faults_at_start) {
                m_success = false;
                error_msg(own_text(k_line_faulted));
            }
            // The drive's own status word says the run ended well.
            if (m_success && (m_status & k_limited))
                say_held(THeldFinding::held(), get_text(tx::info_identification_successful_603), {});
            go(Phase::ready_check);
        });
        // A drive that never reports the end: the run is stopped before the result.
        m_seq.write(m_ctrl_object, false, [] { return 0u; });
        m_seq.only_if([this] { return m_timed_out; });
        m_seq.local([this] {
            if (m_phase != Phase::ready_check)
                return;
            if (m_timed_out) {
                // Its stop is the queue's now, sent until the drive confirms it.
                m_run_may_go = false;
                error_msg(Format(own_text(k_no_end), static_cast<int>(time_limit_ms(m_kind) / 1000)));
            }
            end_of_run();
        });
        return;

    case Phase::ready_check:
        read(k_stat_sum, m_word);
        m_seq.local([this] {
            if (unread(false))
                return;
            if (TGlob* gl = glob(); gl && gl->statusregister)
                gl->statusregister->set_stat_sum(m_word);
            m_success = m_success && (m_word & k_drive_ready);
            go(Phase::read_commiss);
        });
        return;

    case Phase::read_commiss:
        read(k_commiss, m_word);
        m_seq.local([this] {
            if (unread(false))
                return;
            if (TGlob* gl = glob())
                gl->commiss_state = m_word;
            go(Phase::result);
        });
        return;

    case Phase::result:
        show_result();
        go(Phase::wait_ack);
        return;

    case Phase::wait_ack:
        if (ok_pressed)
            go(Phase::confirm);
        return;

    case Phase::confirm:
        // The word is read again right before it is written: another window may have set its
        // bits while the result was shown.
        if (m_kind == 2) {
            add_commissioning_bits(m_seq, k_commiss_bits, m_success, [](std::uint32_t word) {
                if (TGlob* gl = glob())
                    gl->commiss_state = word;
            });
        } else {
            add_commissioning_bits(m_seq, 0, true, [](std::uint32_t word) {
                if (TGlob* gl = glob())
                    gl->commiss_state = word;
            });
        }
        m_seq.local([this] { m_close = true; });
        return;

    case Phase::abort:
        // The processor's stop queue takes the write: sent before anything else, again until
        // the drive confirms it, and named (Motor Off offered) when the drive keeps refusing.
        m_seq.write(k_ctrl, false, [] { return 0u; });
        m_seq.local([this] {
            if (!m_run_may_go) {
                end_abort(true);
                return;
            }
            m_deadline = get_tick_count() + k_stop_limit_ms;
            go(Phase::abort_check);
        });
        return;

    case Phase::abort_check:
        // Read behind the stop: aborted once the drive reports no run any more.
        read(k_ctrl, m_word);
        m_seq.local([this] {
            if (m_read_ok && m_word == 0) {
                m_run_may_go = false;
                proc().motion_ended(k_ctrl);
                end_abort(true);
            } else if (get_tick_count() >= m_deadline) {
                // Told now; the end of the program sends the stop once more.
                m_run_may_go = false;
                end_abort(false);
            }
        });
        m_seq.delay(300);
        m_seq.only_if([this] { return !m_close; });
        return;
    }
}

void TMotidDlg::end_abort(bool stopped)
{
    set_application_busy_cursor(false);
    error_msg(stopped ? get_text(tx::identification_aborted_by_user_1276) : own_text(k_not_stopped));
    if (m_kind == 2) {
        if (TGlob* gl = glob()) {
            gl->reread_poles = true;
            gl->reread_encoder = true;
        }
    }
    m_close = true;
}

void TMotidDlg::end_of_run()
{
    // Only OK is left, in the middle of the window.
    but_cancel->setVisible(false);
    HelpBtn->setVisible(false);
    but_ok->setVisible(true);
}

void TMotidDlg::show_result()
{
    set_application_busy_cursor(false);
    TGlob* g = glob();
    std::uint32_t word = g->commiss_state;
    calc_motid_flags(m_kind, m_success, word);
    g->commiss_state = word;
    if (m_success) {
        set_colour(QColor(0x00, 0xFF, 0x00));
        lab_1->clear();
        lab_2->setText(held_text(THeldFinding::held(), get_text(tx::identification_successful_1277), {}));
    } else {
        set_colour(QColor(0xFF, 0x00, 0x00));
        lab_1->setText(get_text(tx::identification_not_successful_1239));
    }
    lab_3->clear();
    ok_pressed = false;
}

bool menu_motid(int kind)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    if (g->param_mode != TGlob::param_online) {
        error_msg(get_text(tx::function_needs_serial_41));
        return false;
    }
    if (kind != 2 && kind != 3) {
        error_msg(QStringLiteral("fatal error menu_motid!"));
        return false;
    }
    return open_task_window<TMotidDlg>(QStringLiteral("mot_id"), [&](TMotidDlg& dlg) { dlg.set_motid_type(kind); });
}

}  // namespace tvx
