#include "app/mmc_dlg.h"

// The copy jobs of the memory-card window: from the drive to the card and from the card into
// the drive, each started with its bit of the command word and waited for until the drive
// clears it; a load is stored and the drive restarted afterwards.
#include "app/connectionservices.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "platform/tickclock.h"
#include "ui/updatecontrols.h"

#include <QPushButton>

namespace tvx {

namespace {

const OwnText k_copy_not_finished{"Der Antrieb hat das Kopieren auf die Speicherkarte nicht rechtzeitig beendet.",
                                  "The drive did not finish the memory-card copy in time.",
                                  "L'entraînement n'a pas terminé à temps la copie sur la carte mémoire."};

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

void Tmmc_dlg::add_copy_start(bool& request, bool load)
{
    Record& w = m_work;
    // From this read to its write back the command word is this window's alone.
    m_seq.hold();
    read_word(m_seq, k_opmode, w.opmode);
    add_output_stage_check(
        m_seq,
        [this, &request] {
            proc().release(handle());
            request = false;
        },
        store_in(w.stat_sum));
    if (load)
        m_seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; });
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
    m_seq.write(k_opmode, false, [&w] { return w.opmode; });
    m_seq.release();
    m_seq.local([this] { start_wait(); });
}

void Tmmc_dlg::add_copy_wait(int job_bit)
{
    Record& w = m_work;
    m_copy_end = CopyEnd::waiting;
    const int poll = m_seq.here();
    m_seq.delay(50);
    read_word(m_seq, k_stat, w.stat_sum);
    read_word(m_seq, k_opmode, w.opmode);
    m_seq.local([this, &w, job_bit] {
        m_poll_again = false;
        w.reread_names = true;
        const bool busy = has(w.opmode, job_bit);
        const bool ready = has(w.stat_sum, bit_card_ready);
        // The load's controls come back as soon as its wait ends, however it ends.
        if (job_bit == bit_load_from_card && (!busy || !ready || m_abort_request || wait_over(copy_limit_ms)))
            end_wait();
        if (!busy) {
            m_copy_end = CopyEnd::done;
            return;
        }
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
    m_seq.read(k_stat, ReadKind::value, false, store_in(w.stat_sum))
        .only_if([this] { return m_copy_end == CopyEnd::done; });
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
        if (outcome == SaveOutcome::confirmed) {
            error_msg(get_text(tx::parameters_were_saved_1164));
            return;
        }
        // No restart: it would drop what the card loaded, and the user is told it is not saved.
        error_msg(own_text(own::parameters_not_saved).arg(save_failure_text(outcome, answer)));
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
