#include "app/mmc_dlg.h"

// The copy jobs of the memory-card window: from the drive to the card and from the card into
// the drive, each started with its bit of the command word and waited for until the drive
// clears it; a load is stored and the drive restarted afterwards.
//
// A job counts as done only when the drive was seen running it (its bit set) and then seen
// finished (the bit clear), on a line without a fault from the fresh read of the command word
// on: a start the drive refused, a read of the job's words that brought no value, a line fault
// (a restart of the drive may hide behind it) end the job as failed, say so, and nothing that
// depends on it ("SAVE!", "RESET!") goes out.
#include "app/connectionservices.h"
#include "comm/commproc.h"
#include "comm/writeledger.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "platform/tickclock.h"
#include "ui/rowcaption.h"
#include "ui/updatecontrols.h"

#include <QPushButton>

namespace tvx {

namespace {

const OwnText k_copy_not_finished{"Der Antrieb hat das Kopieren auf die Speicherkarte nicht rechtzeitig beendet.",
                                  "The drive did not finish the memory-card copy in time.",
                                  "L'entraînement n'a pas terminé à temps la copie sur la carte mémoire."};
const OwnText k_not_loaded{
    "Der Parametersatz wurde nicht von der Speicherkarte geladen, oder der Antrieb hat es nicht bestätigt; er wurde "
    "NICHT gespeichert.",
    "The parameter set was not loaded from the memory card, or the drive did not confirm it; it was NOT saved.",
    "Le jeu de paramètres n'a pas été chargé depuis la carte mémoire, ou l'entraînement ne l'a pas confirmé ; il n'a "
    "PAS été sauvegardé."};
const OwnText k_not_copied{
    "Der Parametersatz wurde nicht auf die Speicherkarte kopiert, oder der Antrieb hat es nicht bestätigt.",
    "The parameter set was not copied to the memory card, or the drive did not confirm it.",
    "Le jeu de paramètres n'a pas été copié sur la carte mémoire, ou l'entraînement ne l'a pas confirmé."};
const OwnText k_never_running{"Der Antrieb hat den Auftrag nicht als laufend gemeldet.",
                              "The drive did not report the job as running.",
                              "L'entraînement n'a pas signalé la tâche comme en cours."};
const OwnText k_line_faulted{
    "Die Leitung zum Antrieb war während des Auftrags gestört (der Antrieb kann neu gestartet sein).",
    "The line to the drive faulted during the job (the drive may have restarted).",
    "La liaison avec l'entraînement a été perturbée pendant la tâche (l'entraînement a pu redémarrer)."};

}  // namespace

QString Tmmc_dlg::wait_failed_text(bool aborted) const
{
    if (aborted)
        return get_text(tx::transfer_aborted_48) + QLatin1Char('\r') + get_text(tx::parameter_set_was_not_407);
    return own_text(k_copy_not_finished) + QLatin1Char('\r') + get_text(tx::parameter_set_was_not_407);
}

bool Tmmc_dlg::copy_wait_failed()
{
    if (!m_abort_request && !wait_over(copy_limit_ms))
        return false;
    error_msg(wait_failed_text(m_abort_request));
    m_abort_request = false;
    return true;
}

void Tmmc_dlg::copy_failed(const QString& why)
{
    if (m_copy_failure.isEmpty())
        m_copy_failure = why;
}

void Tmmc_dlg::read_copy_word(const QString& object, std::uint32_t& field)
{
    m_seq.read(object, ReadKind::value, false, store_in(field)).if_unread([this, object](const QString& why) {
        copy_failed(value_name(object) + QStringLiteral(": ") + own_text(own::value_not_read).arg(why));
    });
}

bool Tmmc_dlg::line_faulted_since_start() const { return proc().line_fault_count() != m_copy_faults; }

void Tmmc_dlg::add_failure_exit(bool& request)
{
    m_seq.local([this, &request] {
        if (m_copy_failure.isEmpty())
            return;
        request = false;
        end_failed_copy();
    });
    m_seq.decide([this] { return m_copy_failure.isEmpty(); });
}

void Tmmc_dlg::end_failed_copy()
{
    const QString why = m_copy_failure;
    const QString failure = own_text(m_direction == card_to_drive ? k_not_loaded : k_not_copied);
    if (copying()) {
        // The window reads the card afresh, as after every copy.
        finish_copy();
    } else {
        // The others may talk to the drive again before the message waits for the user.
        proc().release(handle());
    }
    say_held(THeldFinding::unproven(why), QString(), failure);
}

void Tmmc_dlg::add_copy_start(bool& request, bool load)
{
    Record& w = m_work;
    // From this read to its write back the command word is this window's alone.
    m_seq.hold();
    m_seq.local([this] {
        m_copy_failure.clear();
        m_copy_seen_running = false;
        m_copy_faults = proc().line_fault_count();
    });
    // The job bit goes into the word as the drive has it: a word not read is not written.
    read_copy_word(k_opmode, w.opmode);
    add_failure_exit(request);
    add_output_stage_check(
        m_seq,
        [this, &request] {
            proc().release(handle());
            request = false;
        },
        [&w](std::uint32_t v) { w.stat_sum = v; });
    if (load)
        m_seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; })
            .if_refused([this](const QString& why) {
                copy_failed(value_name(QStringLiteral("rs232_kommando")) + QStringLiteral(": ") +
                            own_text(own::value_refused).arg(why));
            });
    add_failure_exit(request);
    m_seq.wait_until([this] { return proc().state() == com_idle; });
    m_seq.local([this, &request] {
        m_hold.take(*this);
        enable_controls(false);
        written = true;
        exchange_values(false);
        request = false;
        set_animation(this, true, m_direction);
        m_abort_request = false;
        CancelBtn->setEnabled(true);
    });
    m_seq.write(k_opmode, false, [&w] { return w.opmode; }).if_refused([this](const QString& why) {
        copy_failed(value_name(k_opmode) + QStringLiteral(": ") + own_text(own::value_refused).arg(why));
    });
    m_seq.release();
    add_failure_exit(request);
    m_seq.local([this] { start_wait(); });
}

void Tmmc_dlg::add_copy_wait(int job_bit)
{
    Record& w = m_work;
    m_copy_end = CopyEnd::waiting;
    const int poll = m_seq.here();
    m_seq.delay(50);
    read_copy_word(k_stat, w.stat_sum);
    read_copy_word(k_opmode, w.opmode);
    m_seq.local([this, &w, job_bit] {
        m_poll_again = false;
        w.reread_names = true;
        if (m_copy_failure.isEmpty() && line_faulted_since_start())
            copy_failed(own_text(k_line_faulted));
        const bool busy = has(w.opmode, job_bit);
        const bool ready = has(w.stat_sum, bit_card_ready);
        const bool failed = !m_copy_failure.isEmpty();
        // The load's controls come back as soon as its wait ends, however it ends.
        if (job_bit == bit_load_from_card &&
            (failed || !busy || !ready || m_abort_request || wait_over(copy_limit_ms)))
            end_wait();
        if (failed) {
            m_copy_end = CopyEnd::failed;
            return;
        }
        if (!busy) {
            // Finished only what the drive was seen working on.
            if (!m_copy_seen_running) {
                copy_failed(own_text(k_never_running));
                m_copy_end = CopyEnd::failed;
                return;
            }
            m_copy_end = CopyEnd::done;
            return;
        }
        if (!m_copy_seen_running && job_bit == bit_load_from_card) {
            // The drive takes the card's set: what was written before it is no longer the
            // drive's to check before a save.
            TWriteLedger::drop_unsaved(proc());
        }
        m_copy_seen_running = true;
        m_copy_end = CopyEnd::failed;
        if (!ready)
            error_msg(get_text(tx::error_mmc_initialisation_2150) + QStringLiteral("!\r") +
                      get_text(tx::parameter_set_was_not_407));
        else if (!copy_wait_failed()) {
            m_copy_end = CopyEnd::waiting;
            show_waiting();
            m_poll_again = true;
        }
    });
    m_seq.again_from(poll, [this] { return m_poll_again; });
}

void Tmmc_dlg::build_drive_to_card()
{
    add_copy_start(m_work.to_card, false);
    add_copy_wait(bit_copy_to_card);
    add_failure_exit(m_work.to_card);
    m_seq.local([this] { finish_copy(); });
}

void Tmmc_dlg::finish_copy()
{
    set_animation(this, false, m_direction);
    show_copy_ended(m_direction);
    // Every task is reset, this one too: it reads the card again.
    m_finishing = true;
    m_hold.release(true);
    m_finishing = false;
}

void Tmmc_dlg::build_card_to_drive()
{
    Record& w = m_work;
    add_copy_start(m_work.to_drive, true);
    m_seq.delay(50);
    add_copy_wait(bit_load_from_card);
    add_failure_exit(m_work.to_drive);
    // What the drive loaded is stored only when it reports neither warning nor error, or the
    // user says so; a load that did not end is not stored, and the restart brings the stored
    // set back.
    m_seq.local([this, &w] {
        if (m_copy_end == CopyEnd::done)
            set_animation(this, false, m_direction);
        m_after_load = m_copy_end == CopyEnd::done ? AfterLoad::save_and_reset : AfterLoad::reset;
        if (m_copy_end == CopyEnd::done)
            w.stat_sum = 0;
    });
    read_copy_word(k_stat, w.stat_sum);
    m_seq.only_if([this] { return m_copy_end == CopyEnd::done; });
    // The save stores the loaded set only as the drive was seen holding it: no fault on the
    // line since the start, the job bits seen clear.
    m_seq.local([this] {
        if (m_copy_end == CopyEnd::done && m_copy_failure.isEmpty() && line_faulted_since_start())
            copy_failed(own_text(k_line_faulted));
    });
    add_failure_exit(m_work.to_drive);
    m_seq.local([this, &w] {
        if (m_copy_end != CopyEnd::done)
            return;
        if (has(w.stat_sum, bit_warning) || has(w.stat_sum, bit_error))
            m_after_load = msg_dlg(get_text(tx::error_or_warning_occurred_2171), mt_error, mb_yes | mb_no) == mr_yes
                               ? AfterLoad::reset
                               : AfterLoad::nothing;
    });
    TSaveResetHooks after;
    after.saved = [this](SaveOutcome outcome, const QString& answer) {
        // "DONE" is the drive's word that it stored what it holds.
        const THeldFinding finding =
            outcome == SaveOutcome::confirmed ? THeldFinding::held() : THeldFinding::unproven(QString());
        if (say_held(finding, get_text(tx::parameters_were_saved_1164),
                     own_text(own::parameters_not_saved).arg(save_failure_text(outcome, answer))))
            return;
        // No restart: it would drop what the card loaded, and the user is told it is not saved.
        finish_copy();
    };
    after.restarted = [this] { finish_load_from_card(); };
    TDriveSequence save;
    add_save_and_restart(save, proc(), after);
    m_seq.append(save).only_if([this] { return m_after_load == AfterLoad::save_and_reset; });
    TDriveSequence restart;
    add_restart(restart, proc(), after);
    m_seq.append(restart).only_if([this] { return m_after_load == AfterLoad::reset; });
    m_seq.local([this] { finish_load_from_card(); }).only_if([this] { return m_after_load == AfterLoad::nothing; });
}

void Tmmc_dlg::finish_load_from_card()
{
    TCommProc& p = proc();
    set_animation(this, false, m_direction);
    show_copy_ended(m_direction);
    win_reset();
    // The drive restarted: the port opens again at the preferred rate and every task starts
    // afresh.
    m_finishing = true;
    if (const auto& reopen = connection_services().reopen_com)
        reopen();
    p.inhibit_error(false);
    set_state(prog_read_basic, what_ctr);
    m_hold.release(true);
    m_finishing = false;
}

}  // namespace tvx
