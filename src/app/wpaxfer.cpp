#include "app/wpaxfer.h"

#include "app/e2elog.h"
#include "app/errorreport.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tvx {

namespace {
TCommProc* processor()
{
    TGlob* g = glob();
    return g ? g->commproc : nullptr;
}
}  // namespace

Twpaxfer::Twpaxfer(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("wpaxfer"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("Gauge1"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setMinimumWidth(360);
    layout->addWidget(progress);
    resize(440, 70);
    m_hold.hide_menus();
}

Twpaxfer::~Twpaxfer()
{
    TGlob* g = glob();
    if (TCommProc* p = processor()) {
        p->set_err_mode(em_queue);
        if (m_direction == 0)
            p->inhibit_error(false);
    }
    if (download_done && !m_report.isEmpty()) {
        const QString title = get_text(tx::error_report_1724) + QStringLiteral(": ") +
                              remove_char(QLatin1Char('&'), get_text(tx::file_servo_1171)) + QStringLiteral("  \"") +
                              m_file_name + QLatin1Char('"');
        show_report(title, m_report);
    }
    m_hold.release(true);
    // The wizard waiting for this download learns that it ended without the set saved whole.
    if (m_direction == 0 && g && g->commiss_step == 2)
        g->commiss_step = 4;
    // After a download the drive restarts: the main window finds it again, unless the
    // first-commissioning wizard takes over. An aborted transfer was already reconnected.
    if (m_direction == 0 && m_reset_sent && g && !m_abort_request && g->commiss_step != 3 && g->commiss_step != 2)
        g->search_countdown = 3;
    if (m_direction == 1 && finished && m_completion)
        // Not from inside the destructor: the completion may open windows and boxes.
        QTimer::singleShot(0, qApp, m_completion);
}

void Twpaxfer::showEvent(QShowEvent* event)
{
    tUpdateForm::showEvent(event);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        frame && !frame->windowFlags().testFlag(Qt::CustomizeWindowHint)) {
        frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        frame->show();
    }
}

void Twpaxfer::win_reset()
{
    progress->setValue(0);
    m_shown = -1;
    // A reset of this window alone (the link was opened again) loses the request in flight
    // just as a reset of all windows does.
    abort_transfer();
}

void Twpaxfer::before_reset() { abort_transfer(); }

void Twpaxfer::abort_transfer()
{
    if (!m_abort_armed)
        return;
    m_abort_armed = false;
    m_abort_request = true;
    close_request = true;
    m_seq.clear(processor(), handle());
    // The drive dialogue must be able to identify the drive again, which exclusive mode
    // would keep from running; the reset under way resets the other windows already.
    m_hold.release(false);
    e2e_event(QStringLiteral("transfer aborted"));
    // The window goes before its notice: after a reset of every window only the drive dialogue
    // runs until the drive is found again, so the window's own next step may be long in coming.
    // (It is deleted later; the reset under way still reaches it.)
    if (TGlob* g = glob(); g && g->tasklist && g->tasklist->find(task_name) == this)
        g->tasklist->close_task(task_name);
    error_msg(get_text(tx::transfer_aborted_48));
}

void Twpaxfer::init_progress(int total, const QString& format)
{
    progress->setValue(0);
    m_shown = -1;
    m_done = 0;
    m_total = total;
    caption_format = format;
    show_progress_caption();
}

void Twpaxfer::set_progress(int n)
{
    m_done += n;
    int percent = m_total >= 1 ? m_done * 100 / m_total + 1 : m_shown;
    percent = std::min(percent, 100);
    if (percent == m_shown)
        return;
    m_shown = percent;
    show_progress_caption();
    progress->setValue(std::max(percent, 0));
}

void Twpaxfer::show_progress_caption() { setWindowTitle(Format(caption_format, m_shown) + QLatin1Char('%')); }

void Twpaxfer::start_transfer(int direction, Completion completion, const QString& file_name)
{
    m_completion = std::move(completion);
    m_file_name = file_name;
    m_direction = direction;
    TCommProc* p = processor();
    TCommblock* block = p ? p->commblock() : nullptr;
    if (!block) {
        m_phase = Phase::closed;
        return;
    }
    m_steps.emplace(*p, *block, glob()->position_set, [this] { set_progress(1); });
    if (direction == 0) {
        // Sets an incomplete file lacks are not written: their empty values (a selector of 0
        // among them) would land in the drive's set 0.
        m_sets_in_file = block->loaded_position_sets();
        block->start_scanmode(1);
        init_progress(block->get_tx_cycles(), get_text(tx::writing_communication_objects_1193));
        set_progress(1);
        m_phase = Phase::download;
        return;
    }
    begin_upload(*block);
}

void Twpaxfer::begin_upload(TCommblock& block)
{
    m_phase = Phase::upload;
    block.start_scanmode(2);
    init_progress(block.get_tx_cycles(), get_text(tx::reading_communication_objects_1194));
    set_progress(1);
    caption_format = get_text(tx::servo_file_1135);
    m_steps->clear_counts();
    if (TCommProc* p = processor()) {
        m_out_of_step_at_start = p->out_of_step_count();
        m_faults_at_upload = p->line_fault_count();
    }
}

std::uint8_t Twpaxfer::ser_Update()
{
    if (m_abort_request)
        return 1;
    const std::uint8_t result = close_request ? 1 : 0;
    TCommProc* p = processor();
    TGlob* g = glob();
    if (!p || !g)
        return result;
    if (state == prog_read_basic) {
        // First exclusive mode, then (in the next tick) the first phase.
        if (!m_hold.exclusive()) {
            if (p->state() == com_idle && g->tasklist)
                m_hold.take(*this);
            return result;
        }
        set_state(prog_update, what_ctr);
        p->set_err_mode(em_collect);
        // From here on a lost request would leave a gap in the transfer.
        m_abort_armed = true;
        e2e_event(m_direction == 0 ? QStringLiteral("transfer into the drive started")
                                   : QStringLiteral("transfer from the drive started"));
        build_phase();
        return result;
    }
    if (m_phase == Phase::closed)
        return 1;
    const TDriveSequence::Status status = m_seq.step(*p, handle());
    if (status == TDriveSequence::Status::running)
        return result;
    if (status == TDriveSequence::Status::cleared)
        return m_abort_request ? 1 : result;
    m_seq.clear(p, handle());
    return phase_ended();
}

void Twpaxfer::build_phase()
{
    TCommProc& p = *processor();
    m_faults_at_phase = p.line_fault_count();
    // The sets of a whole download are proven by the read-back after the phase
    // (download_phase_ended); a rewrite's few sets are each proven before they are written.
    p.prove_sets_after(m_phase == Phase::download ? handle() : nullptr);
    switch (m_phase) {
    case Phase::download:
        build_download();
        break;
    case Phase::verify:
        init_progress(m_steps->add_verify(m_seq), get_text(tx::reading_communication_objects_1194));
        break;
    case Phase::rewrite:
        init_progress(m_steps->add_rewrite(m_seq), get_text(tx::writing_communication_objects_1193));
        break;
    case Phase::save:
        build_save();
        break;
    case Phase::upload:
        m_steps->add_upload(m_seq);
        break;
    case Phase::closed:
        break;
    }
}

std::uint8_t Twpaxfer::next_phase(Phase phase)
{
    m_phase = phase;
    build_phase();
    return 0;
}

std::uint8_t Twpaxfer::stop_download(const QString& why)
{
    m_abort_armed = false;
    e2e_event(QStringLiteral("transfer into the drive stopped before the save"));
    error_box(why);
    return finish_download();
}

std::uint8_t Twpaxfer::download_phase_ended()
{
    TCommProc& p = *processor();
    switch (m_phase) {
    case Phase::download:
    case Phase::rewrite:
        // On a clean line every "OK!" was the drive's answer to its write. After a resend, a
        // cut answer or a line out of step one may have been another's, or the drive may
        // have restarted and lost what it had taken: nothing is saved before it is read back.
        if (p.line_fault_count() == m_faults_at_phase && !(m_phase == Phase::download && m_steps->sets_in_doubt()) &&
            !m_steps->any_in_doubt())
            return next_phase(Phase::save);
        e2e_event(QStringLiteral("transfer into the drive: line faults, read back"));
        return next_phase(Phase::verify);
    case Phase::verify:
        ++m_verifications;
        switch (m_steps->verified()) {
        case TParamSetTransfer::Verified::same:
            return next_phase(Phase::save);
        case TParamSetTransfer::Verified::restarted:
            e2e_event(QStringLiteral("transfer into the drive: the drive restarted"));
            if (m_download_round < 2)
                return next_phase(Phase::download);
            return stop_download(TParamSetTransfer::restarted_text());
        case TParamSetTransfer::Verified::differs:
            e2e_event(QStringLiteral("transfer into the drive: written again: ") +
                      m_steps->differing_names().join(QStringLiteral(", ")));
            if (m_verifications < k_verifications)
                return next_phase(Phase::rewrite);
            return stop_download(m_steps->not_verified_text());
        case TParamSetTransfer::Verified::unsure:
            if (m_verifications < k_verifications)
                return next_phase(Phase::verify);
            return stop_download(m_steps->not_verified_text());
        }
        return stop_download(m_steps->not_verified_text());
    case Phase::save:
        if (m_save_in_doubt) {
            m_save_in_doubt = false;
            // Answers since the line was last in step may belong to other requests: the
            // writes' outcomes are in doubt too, refusals included.
            if (!m_save_doubt.isEmpty())
                m_steps->outcomes_in_doubt();
            if (++m_saves_in_doubt <= k_saves_in_doubt) {
                e2e_event(QStringLiteral("transfer into the drive: save in doubt, read back"));
                return next_phase(Phase::verify);
            }
            return stop_download(own_text(own::parameters_not_saved)
                                     .arg(save_failure_text(SaveOutcome::in_doubt, m_save_doubt)));
        }
        return finish_download();
    default:
        // The save has ended, with or without the restart.
        return finish_download();
    }
}

std::uint8_t Twpaxfer::phase_ended()
{
    // One refused at the output stage has closed its phase.
    if (m_phase == Phase::download || m_phase == Phase::verify || m_phase == Phase::rewrite || m_phase == Phase::save)
        return download_phase_ended();
    if (m_phase != Phase::upload)
        return 1;
    TCommProc& p = *processor();
    m_phase = Phase::closed;
    m_abort_armed = false;
    const bool out_of_step = p.out_of_step_count() != m_out_of_step_at_start;
    if (out_of_step || p.line_fault_count() != m_faults_at_upload) {
        // The drive answered more than it was asked (some value may be another request's
        // answer), or a request had to go out again (the drive may have restarted in between
        // and lost what the values read before it said). The whole set is read again rather
        // than kept in doubt.
        if (m_upload_repeats < k_upload_repeats) {
            ++m_upload_repeats;
            m_abort_armed = true;
            e2e_event(out_of_step ? QStringLiteral("transfer from the drive repeated: line out of step")
                                  : QStringLiteral("transfer from the drive repeated: line fault"));
            begin_upload(*p.commblock());
            build_phase();
            return 0;
        }
        error_box(out_of_step ? TParamSetTransfer::out_of_step_text(m_file_name)
                              : TParamSetTransfer::line_faults_text(m_file_name));
    } else {
        finish_upload();
        p.reset_can_error();
    }
    close_request = true;
    return 1;
}

void Twpaxfer::build_download()
{
    if (m_download_round++ == 0) {
        // Nothing is written while the user keeps the output stage on: no abort notice then.
        add_output_stage_check(m_seq, [this] {
            m_abort_armed = false;
            m_phase = Phase::closed;
        });
    } else {
        // The drive restarted and lost the values: all of them once more, from the start.
        TCommblock& block = *processor()->commblock();
        m_steps->clear_counts();
        block.start_scanmode(1);
        init_progress(block.get_tx_cycles(), get_text(tx::writing_communication_objects_1193));
    }
    m_steps->add_download(m_seq, m_sets_in_file);
}

void Twpaxfer::build_save()
{
    TGlob& g = *glob();
    TSaveResetHooks save;
    // The transfer compares what it wrote itself after line faults, and names what the drive refused.
    save.checked_by_caller = true;
    save.exclusive = [this] { m_hold.take(*this); };
    save.saved = [this](SaveOutcome outcome, const QString& answer) {
        const bool confirmed = outcome == SaveOutcome::confirmed;
        m_save_confirmed = confirmed;
        if (outcome == SaveOutcome::in_doubt) {
            // Not sent again as it stands: what the drive holds is read back first (it may
            // have restarted, or the line be out of step).
            m_save_doubt = answer;
            m_save_in_doubt = true;
            return;
        }
        // The restart takes the drive off the line, and an unconfirmed save ends the transfer:
        // no abort for what follows.
        m_abort_armed = false;
        if (!confirmed) {
            // A restart would throw away the values just written: the drive keeps running
            // with them, and the user knows they are not saved.
            error_box(outcome == SaveOutcome::not_held
                          ? own_text(own::parameters_not_saved).arg(save_failure_text(outcome, answer))
                          : TParamSetTransfer::save_unconfirmed_text(answer));
            return;
        }
        m_reset_sent = true;
        // The first-commissioning wizard goes on only with the whole set saved.
        if (TGlob* gl = glob(); gl && gl->commiss_step != 0 && m_steps->refused() == 0)
            gl->commiss_step = 3;
        // Saved ("DONE"), but what the drive refused is not the file's: named, the set is not
        // held whole.
        say_held(m_steps->refused() > 0 ? THeldFinding::not_held({m_steps->refused_text()}) : THeldFinding::held(),
                 get_text(tx::parameters_were_saved_1164), get_text(tx::parameters_were_saved_1164));
    };
    add_save_and_restart(m_seq, *g.commproc, save);
}

std::uint8_t Twpaxfer::finish_download()
{
    TCommProc& p = *processor();
    m_phase = Phase::closed;
    finished = true;
    download_done = true;
    e2e_event(QStringLiteral("transfer into the drive ended: %1 refused, %2 accepted errors, save %3")
                  .arg(m_steps->refused())
                  .arg(m_steps->accepted())
                  .arg(m_save_confirmed ? QStringLiteral("confirmed") : QStringLiteral("not confirmed")));
    p.get_error_list(m_report);
    m_report = m_steps->accepted_lines() + m_report;
    m_hold.release(true);
    what_ctr = 0;
    return 1;
}

void Twpaxfer::finish_upload()
{
    TCommblock& block = *processor()->commblock();
    e2e_event(QStringLiteral("transfer from the drive ended: %1 refused").arg(m_steps->refused()));
    // Transferred only when every object, each position set's behind its own pointer, was read.
    QStringList sets;
    if (!m_steps->unread_sets_text().isEmpty())
        sets << m_steps->unread_sets_text();
    const THeldFinding found = m_steps->refused() > 0 ? THeldFinding::not_held(sets, m_steps->not_read_text(m_file_name))
                                                      : THeldFinding::held();
    if (!found.is_held()) {
        // A file or a report with values the drive did not give would pass for the drive's.
        say_held(found, get_text(tx::data_transferred_20), QString());
        return;
    }
    // A failed write has said so and left the old file whole.
    if (!m_file_name.isEmpty() && !block.write_to_file(m_file_name))
        return;
    finished = true;
    // Every value came from the drive and the file was written whole.
    if (closing_notice)
        say_held(found, get_text(tx::data_transferred_20), QString());
}

}  // namespace tvx
