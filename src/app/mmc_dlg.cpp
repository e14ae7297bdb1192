/*
 * Runs the memory-card window as a task that talks to the drive in small steps. Handlers leave
 * requests in m_work and a few flags; ser_Update, called again and again, lets dispatch turn the
 * most pressing one into a sequence in m_seq and steps it to its end. The first sequence fills
 * m_restore, which becomes m_work and is also what Cancel writes back. exchange_values carries
 * values between the controls and m_work in either direction. Sending names or options raises a
 * reread flag, so a later job reads the drive and turns the controls on again. The copy jobs share
 * m_work, m_seq and the wait clock with these jobs.
 */
#include "app/mmc_dlg.h"

#include "app/connectionservices.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "ui/rowcaption.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <vector>

namespace tvx {

namespace {

// n counts from 0 and must stay below the width of unsigned int; bit(1) gives 2.
constexpr std::uint32_t bit(int n) { return 1u << n; }

const OwnText k_names_not_finished{
    "Der Antrieb hat die Dateinamen der Speicherkarte nicht rechtzeitig aktualisiert.",
    "The drive did not finish updating the memory-card file names in time.",
    "L'entraînement n'a pas mis à jour à temps les noms de fichiers de la carte mémoire."};

const OwnText k_restore_in_doubt{
    "Die Leitung zum Antrieb war beim Zurückschreiben gestört (der Antrieb kann neu gestartet sein).",
    "The line to the drive faulted while the old values were written back (the drive may have restarted).",
    "La liaison avec l'entraînement a été perturbée pendant la restauration (l'entraînement a pu redémarrer)."};

}  // namespace

const QString Tmmc_dlg::k_conf = QStringLiteral("mmc_conf");
const QString Tmmc_dlg::k_name0 = QStringLiteral("mmc_filename0");
const QString Tmmc_dlg::k_name1 = QStringLiteral("mmc_filename1");
const QString Tmmc_dlg::k_opmode = QStringLiteral("seqc_opmode");
const QString Tmmc_dlg::k_stat = QStringLiteral("rs232_stat_sum");

// Needs the program object and its commproc to exist; ser_Update tests both before it runs a step.
TCommProc& Tmmc_dlg::proc() { return *glob()->commproc; }

// ---------------------------------------------------------------- the window

Tmmc_dlg::Tmmc_dlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("mmc_dlg"));

    // The connections below use the controls as senders, so the form has to be built first.
    create_form(this);

    // The help file has no topic of its own for this window: Help opens it at its contents.
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(0); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(But_servo_to_mmc, &QPushButton::clicked, this, [this] { But_servo_to_mmcClick(); });
    connect(But_mmc_to_servo, &QPushButton::clicked, this, [this] { But_mmc_to_servoClick(); });
    connect(but_send_name0, &QPushButton::clicked, this, [this] { but_send_name0Click(); });
    connect(but_send_name1, &QPushButton::clicked, this, [this] { but_send_name1Click(); });
    // Typing in a name edit gives it the focus (the edit may be reached by the mouse wheel).
    for (TUpdateEdit* e : {Ed_neuerName0, Ed_neuerName1})
        connect(e, &QLineEdit::textEdited, e, [e] {
            if (e->isEnabled() && e->isVisible())
                e->setFocus();
        });

    // FormCreate
    m_ok_request = false;
    // Becomes true when a job is about to write to the drive; from then on Cancel has old values
    // to put back instead of simply closing.
    written = false;
    restoring = false;
}

Tmmc_dlg::~Tmmc_dlg()
{
    // Whatever way the window goes, exclusive mode and the menus are given back.
    if (TGlob* g = glob(); g && g->tasklist && g->tasklist->contains(this))
        g->tasklist->melden(this, false, task_name);
    m_hold.release(true);
}

void Tmmc_dlg::set_direction(std::uint8_t direction)
{
    // Stored before set_strings runs, because the captions are chosen by m_direction.
    m_direction = direction;
    show_direction(direction);
    set_strings();
}

void Tmmc_dlg::set_strings() { form_strings(this, m_direction); }

void Tmmc_dlg::win_reset()
{
    // The controls come back on at the end of a first read or a reread, when they show values from
    // the drive again.
    enable_controls(false);
    // Whatever job ran is over: the window reads the card afresh.
    m_seq.clear(&proc(), handle());
}

void Tmmc_dlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        show_help_context(0);
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

// m_finishing tells a normal end from an interruption: finish_copy and finish_load_from_card set
// it around their release of m_hold, which resets this task too. Without that test a copy that
// ended well would be reported here as aborted.
void Tmmc_dlg::before_reset()
{
    // A reset of every task from outside (the recovery after a communication error) cuts a
    // running copy short: the window reads everything again, so it must not keep the program
    // locked.
    if (m_finishing || !copying())
        return;
    // The normal ends pass true, which resets the tasks; here such a reset is already under way.
    m_hold.release(false);
    set_animation(this, false, m_direction);
    But_servo_to_mmc->show();
    But_mmc_to_servo->show();
    Lab_mmc_to_servo->hide();
    lab_servo_to_mmc->hide();
    m_abort_request = false;
    // Comes last, when the hold is given back and the buttons are restored. The argument is fixed
    // to true because an outside reset counts as an abort whether or not the user pressed Cancel.
    error_msg(wait_failed_text(true));
}

// With show, m_work goes to the controls; without it, the controls and pending requests go into
// m_work, ready for the write steps that follow. Callers must therefore clear the send flags after
// this call and not before, since the flags decide which name edit is taken.
void Tmmc_dlg::exchange_values(bool show)
{
    if (show) {
        show_card(m_work.conf, m_work.name0, m_work.name1);
        // dispatch takes a changed option control as an order to write, so values that were merely
        // displayed must not leave a mark.
        for (TDriveInput* i : TDriveInputs{ucb_autostart, rg_Dateiauswahl, Ed_neuerName0, Ed_neuerName1})
            i->clear_changed();
        clear_requests();
        return;
    }
    // Just bits 0 and 1 belong to the controls; the rest of the word stays as it was read. With
    // conf 6, autostart checked and entry 0 selected, this line gives 7 and the next one 5.
    m_work.conf = ucb_autostart->isChecked() ? m_work.conf | bit(0) : m_work.conf & ~bit(0);
    m_work.conf = rg_Dateiauswahl->ItemIndex() == 1 ? m_work.conf | bit(1) : m_work.conf & ~bit(1);
    if (m_work.send_name0) {
        // Eight characters travel in two words of four: "ABCDEFGH" puts "ABCD" into name0 and
        // "EFGH" into name1.
        const QString t = Ed_neuerName0->text();
        m_work.name0 = str2longword(t.left(4));
        m_work.name1 = str2longword(t.mid(4, 4));
    }
    if (m_work.send_name1) {
        // Characters 7 and 8 stay blank: the drive numbers the file.
        const QString t = Ed_neuerName1->text();
        // "PARAM1" becomes "PARA" and "M1" followed by two blanks.
        m_work.name0 = str2longword(t.left(4));
        m_work.name1 = str2longword(t.mid(4, 2) + QStringLiteral("  "));
    }
    // add_copy_start reads the command word shortly before it calls this, so the job bit joins the
    // bits the drive holds at that moment.
    if (m_work.to_card)
        m_work.opmode |= bit(bit_copy_to_card);
    if (m_work.to_drive)
        m_work.opmode |= bit(bit_load_from_card);
    if (TGlob* g = glob(); g && g->statusregister)
        g->statusregister->set_mmc_conf(m_work.conf);
}

void Tmmc_dlg::clear_requests()
{
    m_work.send_name0 = m_work.send_name1 = m_work.to_card = m_work.to_drive = false;
}

void Tmmc_dlg::clear_option_changes()
{
    ucb_autostart->clear_changed();
    rg_Dateiauswahl->clear_changed();
}

void Tmmc_dlg::start_wait()
{
    // One clock serves the names update and the copies, which is enough because m_seq runs one job
    // at a time.
    m_wait_start = get_tick_count();
    // The user can always give up on a drive that does not finish.
    CancelBtn->setEnabled(true);
}

void Tmmc_dlg::end_wait()
{
    // Back to the action's own rule: its controls stay off until it has ended.
    CancelBtn->setEnabled(false);
}

// The limit itself still counts as in time: with limit_ms 1000, an elapsed 1000 ms is not over,
// 1001 ms is.
bool Tmmc_dlg::wait_over(int limit_ms) const { return get_tick_count() - m_wait_start > limit_ms; }

QString Tmmc_dlg::names_failed_text()
{
    return own_text(k_names_not_finished);
}

// ---------------------------------------------------------------- handlers

void Tmmc_dlg::OKBtnClick() { m_ok_request = true; }

// Three cases: a running copy is asked to stop, written values are put back before the window
// goes, and otherwise the window just closes.
void Tmmc_dlg::CancelBtnClick()
{
    if (copying()) {
        // The copy's wait ends at its next step; the drive is left as the copy's end leaves it.
        m_abort_request = true;
        return;
    }
    if (written && proc().online_or_file()) {
        // The names and options read at opening go back first; the window says they are back
        // once the drive was found holding them.
        m_work = m_restore;
        // Shows the old values and also drops pending requests and change marks.
        exchange_values(true);
        // Takes effect once the current sequence has ended, as dispatch looks at this flag before
        // other work; a names update during a reread stops early for it.
        restoring = true;
    } else {
        close_request = true;
    }
}

void Tmmc_dlg::But_servo_to_mmcClick() { m_work.to_card = true; }

void Tmmc_dlg::But_mmc_to_servoClick() { m_work.to_drive = true; }

void Tmmc_dlg::but_send_name0Click() { send_name(*Ed_neuerName0, m_work.send_name0, 6); }

void Tmmc_dlg::but_send_name1Click() { send_name(*Ed_neuerName1, m_work.send_name1, 8); }

// A name that fails check_filename raises no request, so nothing is sent, and the edit is filled
// with blanks.
void Tmmc_dlg::send_name(TUpdateEdit& edit, bool& request, int blanks)
{
    if (check_filename(edit)) {
        request = true;
        return;
    }
    error_msg(get_text(tx::invalid_file_name_1044));
    edit.setText(QString(blanks, QLatin1Char(' ')));
}

// ---------------------------------------------------------------- steps

bool Tmmc_dlg::card_rule_serial() const { return proc().get_com_mode() == cm_serial; }

// Each call builds a job if none is loaded and then advances it by one step call. A result of 1
// means the window is done (OK, close or finished restore), 0 that it goes on.
std::uint8_t Tmmc_dlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    TCommProc& p = proc();
    // Taken before the step, because the last step of the first read already switches the state to
    // prog_update.
    const bool first = state == prog_read_basic;
    if (m_seq.empty()) {
        if (first) {
            build_first_read();
        } else if (const std::uint8_t r = dispatch(); r != 0 || m_seq.empty()) {
            return r;
        }
    }
    const TDriveSequence::Status status = m_seq.step(p, handle());
    // A step may empty the sequence itself, as finish_load_from_card does through win_reset;
    // nothing is left to tidy up then.
    if (status == TDriveSequence::Status::running || status == TDriveSequence::Status::cleared)
        return 0;
    // An empty sequence is what makes the next call choose a new job.
    m_seq.clear(&p, handle());
    // The first read stops early only for a window that closes; any other job that stops
    // leaves the next step to the dispatcher.
    return first && status == TDriveSequence::Status::stopped && close_request ? 1 : 0;
}

// The order of the tests is the priority. New names and options reach the drive before a copy
// starts, rereads wait until no copy is requested, and the status poll fills the idle time.
std::uint8_t Tmmc_dlg::dispatch()
{
    const Record& w = m_work;
    // restoring stays set after the restore, so this test must come first or the restore would be
    // built again.
    if (m_restored)
        return 1;
    if (restoring)
        build_restore();
    else if (m_ok_request || close_request)
        return 1;
    else if (w.send_name0 || w.send_name1)
        build_send_names();
    else if (ucb_autostart->changed() || rg_Dateiauswahl->changed())
        build_options();
    else if (w.to_card)
        build_drive_to_card();
    else if (w.to_drive)
        build_card_to_drive();
    else if (w.reread_names)
        build_reread_names();
    else if (w.reread_options)
        build_reread_options();
    else
        build_status_poll();
    return 0;
}

void Tmmc_dlg::read_word(TDriveSequence& seq, const QString& object, std::uint32_t& field)
{
    // Zeroing first means a read that brings no value leaves a word without bits: a job looks
    // finished and a card not ready, instead of an old value passing as fresh. The field is held
    // by reference and must outlive the sequence.
    seq.local([&field] { field = 0; });
    seq.read(object, ReadKind::value, false, store_in(field));
}

// Sets the update bit in the command word, then reads the word repeatedly until the drive clears
// the bit, the time limit passes or cut_short says to stop. A cut ends the whole job, including
// the steps of the sequence this one is appended to; a timeout reports an error and lets the job
// go on to read the names.
TDriveSequence Tmmc_dlg::names_update(Record& rec, TDriveSequence::Check cut_short)
{
    // The command word is shared with other windows: only the job's bit is set. A word that
    // cannot be read fresh is not written (the others' bits would be lost), and the wait
    // then finds no job running.
    TDriveSequence s;
    s.shared_word(k_opmode, bit(bit_update_names), [] { return bit(bit_update_names); },
                  [&rec](std::uint32_t word) { rec.opmode = word; })
        .skip_if_unread();
    s.local([this] { start_wait(); });
    const int poll = s.here();
    // Cancel has to be turned off here, because the decide that follows leaves no later step to do
    // it.
    s.local([this, cut_short] {
        if (cut_short())
            end_wait();
    });
    s.decide([cut_short] { return !cut_short(); });
    read_word(s, k_opmode, rec.opmode);
    s.local([this, &rec, cut_short] {
        // Both flags are members that outlive a pass, so each pass starts them afresh.
        m_poll_again = false;
        m_names_cut = false;
        const bool busy = has(rec.opmode, bit_update_names);
        const bool cut = cut_short();
        if (!busy || cut || wait_over(names_limit_ms))
            end_wait();
        // A finished update wins over a cut that arrives at the same time: m_names_cut stays false
        // and the names are read normally.
        if (!busy)
            return;
        if (cut)
            m_names_cut = true;
        else if (wait_over(names_limit_ms))
            error_msg(names_failed_text());
        else
            m_poll_again = true;
    });
    s.decide([this] { return !m_names_cut; });
    s.again_from(poll, [this] { return m_poll_again; });
    return s;
}

// Reads into m_restore first, so that the values found at opening survive later edits of m_work.
void Tmmc_dlg::build_first_read()
{
    Record& r = m_restore;
    read_word(m_seq, k_conf, r.conf);
    read_word(m_seq, k_stat, r.stat_sum);
    m_seq.local([this, &r] { r.card = card_rule_serial() && has(r.stat_sum, bit_card_ready); });
    // Whether a card is ready is known only after the reads above have run, so the condition is
    // tested when the sequence gets here, not while it is built.
    m_seq.append(names_update(r, [this] { return close_request; })).only_if([this] { return m_restore.card; });
    read_word(m_seq, k_name0, r.name0);
    read_word(m_seq, k_name1, r.name1);
    m_seq.local([this] {
        m_work = m_restore;
        enable_controls(true);
        exchange_values(true);
        m_work.reread_names = m_work.reread_options = false;
        // From now on ser_Update asks dispatch for work instead of building the first read.
        set_state(prog_update, what_ctr);
        for (TDriveInput* i : TDriveInputs{ucb_autostart, rg_Dateiauswahl, Ed_neuerName0, Ed_neuerName1})
            i->clear_changed();
        clear_requests();
    });
}

void Tmmc_dlg::build_status_poll()
{
    read_word(m_seq, k_stat, m_work.stat_sum);
    m_seq.local([this] { status_poll_result(); });
}

void Tmmc_dlg::build_send_names()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        enable_controls(false);
        written = true;
        w.reread_names = true;
        exchange_values(false);
        // The requests are remembered for build_reread_names, then cleared so that dispatch does
        // not send the names again.
        m_kept_send0 = w.send_name0;
        m_kept_send1 = w.send_name1;
        w.send_name0 = w.send_name1 = false;
    });
    m_seq.write(k_name0, false, [&w] { return w.name0; });
    m_seq.write(k_name1, false, [&w] { return w.name1; });
}

void Tmmc_dlg::build_options()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        enable_controls(false);
        written = true;
        w.reread_options = true;
        exchange_values(false);
        // With the marks left set, dispatch would choose this job again and never get to the
        // reread.
        clear_option_changes();
    });
    m_seq.write(k_conf, false, [&w] { return w.conf; });
}

void Tmmc_dlg::build_reread_names()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        if (m_kept_send1) {
            // A new name for the copy to the card means choosing by name.
            rg_Dateiauswahl->set_ItemIndex(0);
            // Clears the bit that stands for the second entry, matching the selection just made:
            // conf 3 becomes 1.
            w.conf &= ~bit(1);
            m_kept_send1 = false;
        }
        m_kept_send0 = false;
    });
    m_seq.write(k_conf, false, [&w] { return w.conf; });
    // Unlike read_word, this keeps the old status when no value arrives, and it can only raise
    // w.card; the status poll is what lowers it.
    m_seq.read(k_stat, ReadKind::value, false, [this, &w](std::uint32_t v) {
        w.stat_sum = v;
        if (card_rule_serial() && has(v, bit_card_ready))
            w.card = true;
    });
    m_seq.append(names_update(w, [this] { return restoring || close_request; })).only_if([this] {
        TGlob* g = glob();
        return m_work.card && g && g->param_mode != TGlob::param_offline;
    });
    read_word(m_seq, k_name1, w.name1);
    read_word(m_seq, k_name0, w.name0);
    m_seq.local([this, &w] {
        exchange_values(true);
        // Cleared at the end, so a job stopped on the way leaves the reread pending.
        w.reread_names = false;
        enable_controls(true);
    });
}

void Tmmc_dlg::build_reread_options()
{
    Record& w = m_work;
    read_word(m_seq, k_conf, w.conf);
    m_seq.local([this, &w] {
        // An option changed in the meantime is not overwritten on screen; its mark makes dispatch
        // write it next.
        if (!ucb_autostart->changed() && !rg_Dateiauswahl->changed())
            exchange_values(true);
        w.reread_options = false;
        enable_controls(true);
        // An options change thus runs as a chain: write, reread the options, then reread the
        // names.
        w.reread_names = true;
    });
}

void Tmmc_dlg::build_restore()
{
    // Each word written back, then read back: a restore counts only as the drive holds it.
    struct Check {
        QString object;
        std::uint32_t Record::*field;
        std::uint32_t read = 0;
        bool got = false;
    };
    // The steps run after this method has returned, so they share ownership of the results instead
    // of referring to locals.
    auto checks = std::make_shared<std::vector<Check>>(std::vector<Check>{
        {k_name0, &Record::name0}, {k_name1, &Record::name1}, {k_conf, &Record::conf}});
    auto not_held = std::make_shared<QStringList>();
    auto faults = std::make_shared<std::uint64_t>(0);
    // The fault count is taken before the first write, so a fault at any point of the writing or
    // reading back shows as a difference at the end.
    m_seq.local([this, not_held, faults] {
        not_held->clear();
        *faults = proc().line_fault_count();
    });
    for (const Check& c : *checks)
        m_seq.write(c.object, false, [this, field = c.field] { return m_work.*field; })
            .if_refused([not_held, object = c.object](const QString& why) {
                *not_held << value_name(object) + QStringLiteral(": ") + own_text(own::value_refused).arg(why);
            });
    for (std::size_t i = 0; i < checks->size(); ++i)
        m_seq.read((*checks)[i].object, ReadKind::value, false, [checks, i](std::uint32_t v) {
                (*checks)[i].read = v;
                (*checks)[i].got = true;
            })
            .if_unread([not_held, object = (*checks)[i].object](const QString& why) {
                *not_held << value_name(object) + QStringLiteral(": ") + own_text(own::value_not_read).arg(why);
            });
    m_seq.local([this, checks, not_held, faults] {
        for (const Check& c : *checks) {
            const QString name = value_name(c.object);
            // A mismatch is added only if no line for that value exists yet. If the write of name0
            // was refused and the old content is read back, the refusal with its reason stays the
            // single entry.
            if (c.got && c.read != m_work.*c.field &&
                std::none_of(not_held->begin(), not_held->end(), [&](const QString& l) { return l.startsWith(name); }))
                *not_held << name;
        }
        // Matching values alone are not enough: a line fault adds doubt to the finding even when
        // the comparison succeeded.
        THeldFinding finding = not_held->isEmpty() ? THeldFinding::held() : THeldFinding::not_held(*not_held);
        if (proc().line_fault_count() != *faults)
            finding.merge(THeldFinding::unproven(own_text(k_restore_in_doubt)));
        say_held(finding, get_text(tx::old_values_restored_51), get_text(tx::old_values_not_restored_1396));
        // Set whatever the finding was, so the window closes after the message even if the old
        // values are not back.
        m_restored = true;
    });
}

void Tmmc_dlg::status_poll_result()
{
    const std::uint32_t s = m_work.stat_sum;
    CardState card = CardState::no_serial;
    if (card_rule_serial())
        card = !has(s, bit_card_ready) ? CardState::not_ready
               : has(s, bit_output_stage) ? CardState::stage_on
                                          : CardState::ready;
    // Only not_ready counts as no card. Without the serial rule the bit is not consulted and card
    // is true; with the output stage on it is true as well.
    m_work.card = card != CardState::not_ready;
    show_card_state(card, has(m_work.conf, 1) && m_direction == card_to_drive);
}

// ---------------------------------------------------------------- opener

bool menu_mmc(int direction)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    const QString task = QStringLiteral("mmc");
    // Always anew, in the direction asked.
    if (g->tasklist->task_exists(task))
        g->tasklist->close_task(task);
    auto* dlg = new Tmmc_dlg;
    // Any value other than card_to_drive opens the window for copying to the card. The direction
    // is set before the task list gets the window, so its captions are already right.
    dlg->set_direction(direction == Tmmc_dlg::card_to_drive ? Tmmc_dlg::card_to_drive : Tmmc_dlg::drive_to_card);
    return g->tasklist->melden(dlg, true, task);
}

}  // namespace tvx
