#include "app/drivemachine.h"

#include "app/connectionservices.h"
#include "app/e2elog.h"
#include "app/errorreport.h"
#include "app/mainhost.h"
#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/writeledger.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/driveinput.h"
#include "ui/exclusivehold.h"
#include "ui/rowcaption.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace tvx {

namespace {

// The drive-wide jobs of the update state, as the step display shows them.
enum Job : std::int32_t {
    job_idle = 0,
    job_save,
    job_default_params,
    job_reset,
    job_baudrate,
    job_poll,
    job_firmware,
    job_restart,
    job_limits,
};

// The output stage's state before the default parameter set is loaded.
enum class Stage : std::uint8_t { off, read_again, refused };

std::int32_t clamp_int32(long double v)
{
    constexpr long double lo = -2147483648.0L;
    constexpr long double hi = 2147483647.0L;
    return static_cast<std::int32_t>(std::llround(std::clamp(v, lo, hi)));
}

TCommProc& proc() { return *glob()->commproc; }
bool processor_idle() { return proc().state() == com_idle; }

const OwnText k_other_drive_entries_dropped{
    "Ein anderer Antrieb wurde erkannt. Was in diesen Fenstern eingegeben und noch nicht geschrieben war, "
    "wurde verworfen:\n%1",
    "Another drive was found. What was entered in these windows and not yet written was dropped:\n%1",
    "Un autre entraînement a été détecté. Ce qui avait été saisi dans ces fenêtres et pas encore écrit a été "
    "abandonné :\n%1"};

// Every drive input of every open window but the main window, with its window.
void for_each_window_input(const std::function<void(tUpdateForm& window, QWidget& control, TDriveInput& input)>& visit)
{
    TTaskList& tl = *glob()->tasklist;
    QString name;
    for (bool more = tl.first_task(name); more; more = tl.next_task(name)) {
        tUpdateForm* w = tl.find(name);
        if (!w || w->main_form)
            continue;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (auto* in = dynamic_cast<TDriveInput*>(c))
                visit(*w, *c, *in);
    }
}

// The titles of the windows holding an entry the drive has not got yet (typed, or taken and
// not yet written).
QStringList windows_with_entries()
{
    QStringList r;
    for_each_window_input([&r](tUpdateForm& w, QWidget& c, TDriveInput& in) {
        if (c.isEnabled() && (in.entry_pending() || in.changed()) && !r.contains(w.windowTitle()))
            r << w.windowTitle();
    });
    return r;
}

const OwnText k_saved_without{
    "Die Parameter wurden gespeichert, aber ohne diese Werte, die der Antrieb nicht übernommen oder nicht "
    "gegeben hat:",
    "Parameters were saved, but without these values, which the drive did not take or could not give:",
    "Les paramètres ont été sauvegardés, mais sans ces valeurs, que l'entraînement n'a pas acceptées ou pas "
    "fournies :"};
const OwnText k_shown_not_held{"Nicht im Antrieb, wie die Fenster zeigen:", "Not in the drive, as the windows show:",
                               "Pas dans l'entraînement, comme le montrent les fenêtres :"};

// Every value an open window shows as refused by the drive or not read from it, named by the
// window's title and the input's caption, with the reason the window gives: a save stores the
// drive's set without them.
QStringList values_shown_not_held()
{
    QStringList r;
    for_each_window_input([&r](tUpdateForm& w, QWidget& c, TDriveInput& in) {
        if (!in.refused() && !in.unread())
            return;
        QString line = w.windowTitle();
        if (const QString caption = row_caption(&c); !caption.isEmpty())
            line += QStringLiteral(": ") + caption;
        if (!in.trouble_reason().isEmpty())
            line += QStringLiteral(" (") + in.trouble_reason() + QLatin1Char(')');
        if (!r.contains(line))
            r << line;
    });
    return r;
}

}  // namespace

TDriveMachine::TDriveMachine(TMainHost& main, tUpdateForm& form)
    : m_main(main), m_form(form), m_connection(*this, main), m_identification(*this, main)
{
    next_poll_time = get_tick_count();
}

// ---------------------------------------------------------------- running

std::uint8_t TDriveMachine::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    if (m_seq.empty()) {
        if (m_form.get_state() == prog_update)
            dispatch();
        else if (m_form.what_ctr == step_connect)
            m_connection.connect();
        if (m_seq.empty())
            return 0;
    }
    const TDriveSequence::Status status = m_seq.step(*g->commproc, m_form.handle());
    if (status == TDriveSequence::Status::running || status == TDriveSequence::Status::cleared)
        return 0;
    m_seq.clear(g->commproc, m_form.handle());
    if (m_form.get_state() == prog_update)
        m_form.what_ctr = job_idle;
    return 0;
}

void TDriveMachine::enter(std::int32_t step)
{
    m_form.what_ctr = step;
    // The decision that leads to a phase ends its tick; the phase begins in the next one.
    m_seq.next_tick();
}

void TDriveMachine::show_step(std::int32_t step) { m_form.what_ctr = step; }

void TDriveMachine::halt() { m_form.what_ctr = step_halted; }

void TDriveMachine::start_over()
{
    m_seq.clear(glob()->commproc, m_form.handle());
    m_form.what_ctr = step_connect;
}

void TDriveMachine::identify()
{
    enter(step_identify);
    m_identification.append();
}

int TDriveMachine::check_boot_answer(bool arrived, const QString& answer) const
{
    return m_connection.check_boot_answer(arrived, answer);
}

// ---------------------------------------------------------------- request steps

TDriveSequence& TDriveMachine::read(TDriveSequence& s, const char* name, Use use)
{
    return read_as(s, name, false, std::move(use));
}

TDriveSequence& TDriveMachine::read_signed(TDriveSequence& s, const char* name, UseSigned use)
{
    return read_as(s, name, true, [use = std::move(use)](std::uint32_t v) { use(static_cast<std::int32_t>(v)); });
}

TDriveSequence& TDriveMachine::read_as(TDriveSequence& s, const char* name, bool is_signed, Use use)
{
    auto value = std::make_shared<std::uint32_t>(0);
    TDriveSequence r;
    r.local([value] { *value = 0; });
    r.read(QLatin1String(name), ReadKind::value, is_signed, [value](std::uint32_t v) { *value = v; });
    r.decide([this] { return answered(); });
    r.local([value, use = std::move(use)] { use(*value); });
    return s.append(r);
}

TDriveSequence& TDriveMachine::read_given(TDriveSequence& s, const char* name, UseGiven use)
{
    struct Got {
        std::optional<std::uint32_t> value;
        QString reason;
    };
    auto got = std::make_shared<Got>();
    TDriveSequence r;
    r.local([got] { *got = Got{}; });
    r.read(QLatin1String(name), ReadKind::value, false, [got](std::uint32_t v) { got->value = v; });
    r.if_unread([got](const QString& reason) { got->reason = reason; });
    r.decide([this] { return answered(); });
    r.local([got, use = std::move(use)] { use(got->value, got->reason); });
    return s.append(r);
}

TDriveSequence& TDriveMachine::exists(TDriveSequence& s, const char* name, std::function<void(bool)> use)
{
    auto address = std::make_shared<std::int64_t>(-1);
    auto present = std::make_shared<bool>(false);
    TDriveSequence e;
    e.local([address, present, name] {
        *present = false;
        *address = -1;
        tCommObject obj;
        obj.name = QLatin1String(name);
        if (proc().commblock() && proc().commblock()->get_by_name(obj))
            *address = obj.adr;
    });
    e.exists([address] { return static_cast<std::uint16_t>(*address); }, [present](bool yes) { *present = yes; })
        .only_if([address] { return *address >= 0; });
    e.local([present, use = std::move(use)] { use(*present); });
    return s.append(e);
}

bool TDriveMachine::answered()
{
    TCommProc& p = proc();
    if (p.last_answer_kind() != AnswerKind::drive_error || m_form.get_state() != prog_read_basic)
        return true;
    // The drive refused a read of the identification: its 0 is no identity. The
    // identification has failed; the recovery takes over.
    const QString name = p.last_object_name();
    const QString text = get_text(tx::error_when_reading_communication_1720) + QStringLiteral("\r") + value_name(name) +
                         QStringLiteral("\r") + Tcomm_error::get_return_code_text(p.last_return_code());
    e2e_event(QStringLiteral("identification failed: ") + name);
    error_msg(text);
    glob()->servo_info->set_basic_read(false);
    halt();
    p.set_com_error();
    return false;
}

// ---------------------------------------------------------------- shared helpers

void TDriveMachine::exclusive(bool on)
{
    TTaskList& tl = *glob()->tasklist;
    m_holding_exclusive = on;
    if (on)
        tl.preserve_set(m_form.objectName(), true, true);
    else
        tl.preserve_set(QString(), false, true);
}

void TDriveMachine::forget_drive_requests(const QString& why)
{
    QStringList dropped;
    if (m_main.req_reset)
        dropped << QStringLiteral("RESET!");
    if (m_main.req_default_params)
        dropped << QStringLiteral("INIT!");
    m_main.req_reset = 0;
    m_main.req_default_params = 0;
    m_reset_ran = m_default_ran = false;
    if (dropped.isEmpty())
        return;
    const QString line = QStringLiteral("confirmed %1 dropped: %2").arg(dropped.join(QStringLiteral(", ")), why);
    if (TGlob* g = glob(); g && g->commproc)
        g->commproc->debug_out(line);
    e2e_event(line);
}

void TDriveMachine::report_save_failed(const QString& why)
{
    e2e_event(QStringLiteral("save failed: ") + why);
    error_box(own_text(own::parameters_not_saved).arg(why));
}

void TDriveMachine::abandon_action()
{
    TGlob* g = glob();
    m_seq.clear(g ? g->commproc : nullptr, m_form.handle());
    m_main.end_busy();
    const bool save_cut = m_save_prepared || m_save_running;
    m_save_prepared = false;
    if (m_save_running) {
        m_save_running = false;
        save_confirmed = false;
        report_save_failed(own_text(own::no_answer_from_the_drive));
    }
    // A save the exit waits for was cut short (sent or not): the exit asks again.
    if (save_cut)
        m_main.drive_save_ended(false);
    if (m_holding_exclusive) {
        // The reset that cut the action short resets every window already.
        m_holding_exclusive = false;
        if (g && g->tasklist)
            g->tasklist->preserve_set(QString(), false, false);
    }
    m_identification.abandon();
}


TShiftedLimits TDriveMachine::shift_input_limits(std::int32_t range_min, std::int32_t range_max, std::int32_t home_offs,
                                                 std::int32_t home_offs_base, std::int32_t sw_lim_neg,
                                                 std::int32_t sw_lim_pos)
{
    const long double d = static_cast<long double>(home_offs) - static_cast<long double>(home_offs_base);
    long double neg = static_cast<long double>(sw_lim_neg) - d;
    long double pos = static_cast<long double>(sw_lim_pos) - d;
    constexpr long double lo_limit = -2147483648.0L;
    constexpr long double hi_limit = 2147483647.0L;
    const long double lo =
        std::clamp(static_cast<long double>(range_min) - static_cast<long double>(home_offs), lo_limit, hi_limit);
    const long double hi =
        std::clamp(static_cast<long double>(range_max) - static_cast<long double>(home_offs), lo_limit, hi_limit);
    // Into the range, its lower end first (a range upside down ends at its upper end).
    neg = std::min(std::max(neg, lo), hi);
    pos = std::min(std::max(pos, lo), hi);
    TShiftedLimits r;
    r.range_min = clamp_int32(lo);
    r.range_max = clamp_int32(hi);
    r.sw_lim_neg = clamp_int32(neg);
    r.sw_lim_pos = clamp_int32(pos);
    return r;
}

// ---------------------------------------------------------------- connection













// ---------------------------------------------------------------- identification






















void TDriveMachine::finish_identification()
{
    TGlob& g = *glob();
    // The requests that led here are done; one raised meanwhile (a reset asked for together
    // with a save, whose end also leads here) still waits for its turn: the link stayed up
    // and the drive is the same, or it would have been dropped on the way.
    if (m_default_ran)
        m_main.req_default_params = 0;
    if (m_reset_ran)
        m_main.req_reset = 0;
    m_default_ran = m_reset_ran = false;
    g.phys_units_neu->update_unit_texts();
    m_main.set_device_text(glob()->servo_info->get_device_name());
    m_main.set_strings();
    m_main.menues_visible();
    m_main.set_window_layout();
    if (proc().get_com_mode() != cm_serial) {
        g.tasklist->close_task(QStringLiteral("fehlerprio"));
        g.tasklist->close_task(QStringLiteral("analogOUT"));
    }
    m_form.set_state(prog_update, m_form.what_ctr);
    g.tasklist->set_restricted(false);
    g.tasklist->show_task(QStringLiteral("first"));

    QStringList names;
    for (int i = 0; i < g.tasklist->count(); ++i)
        names << g.tasklist->task(i)->task_name;
    e2e_event(QStringLiteral("identified %1 serial %2 firmware %3 tasks %4")
                  .arg(glob()->servo_info->get_device_name())
                  .arg(glob()->servo_info->get_serial_num())
                  .arg(glob()->servo_info->firmware().get_version_string(), names.join(QLatin1Char(','))));
    QStringList user_steps;
    for (const QString& action : e2e_take_action().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (action.startsWith(QLatin1String("menu:")) || action.startsWith(QLatin1String("click:")) ||
            action.startsWith(QLatin1String("look:")) || action.startsWith(QLatin1String("until:")) ||
            action.startsWith(QLatin1String("open:")) || action.startsWith(QLatin1String("press:")) ||
            action.startsWith(QLatin1String("close:")) || action.startsWith(QLatin1String("type:")) ||
            action.startsWith(QLatin1String("await:"))) {
            user_steps << action;
        } else if (action == QLatin1String("save")) {
            m_main.men_savepar_click();
        } else if (action == QLatin1String("reset")) {
            m_main.men_D_resetClick();
        } else if (action == QLatin1String("default")) {
            m_main.men_DP_default_servoClick();
        } else if (action == QLatin1String("report")) {
            show_report(QStringLiteral("Report"), {QStringLiteral("identified")});
            e2e_event(QStringLiteral("report window shown"));
        } else if (action == QLatin1String("close")) {
            // As the window's close button: once this pass is over.
            QTimer::singleShot(0, m_main.host_window(), [main = m_main.host_window()] { main->close(); });
        }
    }
    e2e_user_steps(user_steps, m_main.host_window(), [main = &m_main](const QString& name) { return main->action(name); });
}

// ---------------------------------------------------------------- update state

void TDriveMachine::dispatch()
{
    TMainHost& m = m_main;
    if (m.offer_firmware) {
        m.offer_firmware = 0;
        m.men_D_firmwareClick();
    } else if (m.req_save) {
        run_job(job_save, &TDriveMachine::save);
    } else if (m.req_default_params) {
        run_job(job_default_params, &TDriveMachine::default_parameters);
    } else if (m.req_reset) {
        run_job(job_reset, &TDriveMachine::reset_drive);
    } else if (m.req_baudrate) {
        run_job(job_baudrate, &TDriveMachine::change_baudrate);
    } else if (m.req_firmware) {
        run_job(job_firmware, &TDriveMachine::firmware_download);
    } else if (m.req_restart_tasks) {
        run_job(job_restart, &TDriveMachine::restart_windows);
    } else if (m.req_recalc_limits) {
        run_job(job_limits, &TDriveMachine::recalculate_limits);
    } else if (get_tick_count() > next_poll_time) {
        next_poll_time = get_tick_count() + poll_interval_ms;
        run_job(job_poll, &TDriveMachine::poll);
    }
}

void TDriveMachine::run_job(std::int32_t job, Phase build)
{
    m_form.what_ctr = job;
    // The choice takes its tick; the job begins in the next one.
    m_seq.next_tick();
    (this->*build)();
}

// Save: the drive stores its parameters; every other window waits and starts afresh.
void TDriveMachine::save()
{
    m_seq.local([this] { m_main.req_save = 0; });
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        // Taken before exclusive mode resets the windows and they read the drive afresh.
        m_shown_not_held = values_shown_not_held();
        exclusive(true);
        m_save_prepared = true;
        m_main.begin_busy(tx::save_parameters_flash_152, 0);
        m_save_running = true;
        save_answer.clear();
        save_confirmed = false;
    });
    // What a window's Cancel or undo could not put back is read back: while the drive holds
    // another value than the window meant, the save names it (a window closed since included).
    // It is read after the check of the unsaved writes, which may write it again.
    add_save(m_seq, proc(), [this](SaveOutcome outcome, const QString& answer) { saved(outcome, answer); }, true,
             [this](TDriveSequence& seq) { add_left_check(seq); });
}

void TDriveMachine::add_left_check(TDriveSequence& seq)
{
    seq.local([this] {
        m_left_check.clear();
        for (const TWriteLedger::Entry& e : TWriteLedger::left_differing(proc()))
            m_left_check.note(e);
    });
    seq.when_reached([this](TDriveSequence& steps) {
        if (!m_left_check.empty())
            m_left_check.add_check(steps, proc(), true);
    });
    seq.local([this] {
        std::vector<TWriteLedger::Entry>& left = TWriteLedger::left_differing(proc());
        for (const TWriteLedger::Finding& f : m_left_check.findings()) {
            const auto same = [&](const TWriteLedger::Entry& e) {
                return e.object == f.entry.object && e.index == f.entry.index && e.mask == f.entry.mask;
            };
            if (f.held) {
                left.erase(std::remove_if(left.begin(), left.end(), same), left.end());
                continue;
            }
            const QString name = f.entry.shown_as.isEmpty() ? TWriteLedger::with_index(f.entry.object, f.entry) : f.entry.shown_as;
            const QString line = name + QStringLiteral(" (") + f.reason + QLatin1Char(')');
            if (!m_shown_not_held.contains(line))
                m_shown_not_held << line;
        }
        m_left_check.clear();
    });
}

void TDriveMachine::saved(SaveOutcome outcome, const QString& answer)
{
    const bool confirmed = outcome == SaveOutcome::confirmed;
    m_save_running = false;
    m_save_prepared = false;
    m_main.end_busy();
    save_answer = answer;
    // Only the drive's confirmation counts: an error answer, or anything else, means the
    // parameters may not be stored.
    save_confirmed = confirmed;
    // "DONE" holds the set as the drive has it; a value a window shows refused or unread is
    // not in it, and is named.
    const THeldFinding shown =
        m_shown_not_held.isEmpty() ? THeldFinding::held() : THeldFinding::not_held(m_shown_not_held);
    if (confirmed) {
        e2e_event(QStringLiteral("save confirmed: ") + answer);
        say_held(shown, get_text(tx::parameters_were_saved_1164), own_text(k_saved_without));
    } else {
        // A save in doubt is not sent again: the drive may have restarted in between and would
        // confirm a save of values it lost.
        report_save_failed(save_failure_text(outcome, answer) +
                           (shown.is_held() ? QString() : QLatin1Char('\n') + held_text(shown, {}, own_text(k_shown_not_held))));
    }
    m_shown_not_held.clear();
    exclusive(false);
    m_main.drive_save_ended(save_confirmed);
}

// The default parameter set: only with the output stage disabled (the user disables it, or
// gives up).
void TDriveMachine::default_parameters()
{
    m_seq.local([this] { m_main.req_default_params = 0; });
    auto stage = std::make_shared<Stage>(Stage::off);
    const int ask = m_seq.here();
    read_given(m_seq, "rs232_stat_sum", [stage](std::optional<std::uint32_t> v, const QString& reason) {
        // A status that was not read says nothing about the output stage: nothing is sent.
        if (!v) {
            *stage = Stage::refused;
            error_msg(QString(get_text(tx::load_default_parameter_set_1174)).remove(QLatin1Char('&')) +
                      QLatin1Char('\n') + status_not_read_text(reason));
        } else if (!test_bit(*v, 14))
            *stage = Stage::off;
        else if (msg_dlg(get_text(tx::disable_output_stage_now_1651), mt_warning, mb_ok | mb_abort) == mr_ok)
            *stage = Stage::read_again;
        else
            *stage = Stage::refused;
    });
    m_seq.again_from(ask, [stage] { return *stage == Stage::read_again; });
    m_seq.decide([stage] { return *stage == Stage::off; });
    restart_drive(QStringLiteral("INIT!"), tx::load_default_parameter_set_1174, 14000, tx::default_parameter_set_has_1617,
                  m_default_ran);
}

void TDriveMachine::reset_drive()
{
    // The reset ends in a word to the user, as the other drive actions do.
    restart_drive(QStringLiteral("RESET!"), tx::reset_servo_1178, 7000, tx::servo_reset_performed_1621, m_reset_ran);
}

// A command after which the drive restarts: it is not answered, the drive's restart time is
// waited for, and then the port opens again and every window starts afresh.
void TDriveMachine::restart_drive(const QString& command, int busy_text, std::uint32_t ms, int done_text, bool& ran)
{
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        exclusive(true);
        proc().inhibit_error(true);
        // What was not saved is thrown away on purpose: nothing to check before a save.
        TWriteLedger::drop_unsaved(proc());
    });
    m_seq.send_only(command, TimeoutClass(3));
    m_seq.local([this, busy_text, ms, &ran] {
        m_main.begin_busy(busy_text, ms);
        ran = true;
    });
    m_seq.delay(ms);
    m_seq.local([this, done_text] {
        m_main.end_busy();
        error_msg(get_text(done_text));
        m_main.win_reset();
        if (connection_services().reopen_com)
            connection_services().reopen_com();
        m_form.set_state(prog_read_basic, m_form.what_ctr);
        exclusive(false);
    });
}

// The preferred baud rate: the drive is told, the port follows, every window starts afresh.
void TDriveMachine::change_baudrate()
{
    m_seq.local([this] { m_main.req_baudrate = 0; });
    m_seq.wait_until(processor_idle);
    m_seq.local([this] {
        exclusive(true);
        m_main.begin_busy(tx::baud_rate_1635, 0);
    });
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [this](bool, const QString& answer) {
                      TGlob& g = *glob();
                      g.command_answer = answer;
                      m_main.end_busy();
                      m_main.reopen_comport(g.get_baudrate_pref());
                      g.tasklist->reset_all();
                      exclusive(false);
                      m_form.set_state(prog_read_basic, m_form.what_ctr);
                  });
}

// The periodic look at the drive: the memory card, and whether it is still the same drive.
// An error answer or an answer in doubt is no value: the card's state stays as it was, and
// another drive is concluded only from a serial number the drive gave twice in a row.
void TDriveMachine::poll()
{
    struct Polled {
        bool got = false;
        std::uint32_t value = 0;
        std::uint64_t answer = 0;
        // The drive's own value, and the line was not found out of step after it.
        bool good() const { return got && !proc().answer_in_doubt(answer); }
    };
    auto conf = std::make_shared<Polled>();
    auto first = std::make_shared<Polled>();
    auto again = std::make_shared<Polled>();
    const auto into = [](const std::shared_ptr<Polled>& p) {
        return [p](std::uint32_t v) {
            p->got = true;
            p->value = v;
            p->answer = proc().answer_serial();
        };
    };
    m_seq.local([conf, first, again] {
        *conf = Polled{};
        *first = Polled{};
        *again = Polled{};
    });
    m_seq.read(QStringLiteral("mmc_conf"), ReadKind::value, false, into(conf));
    m_seq.local([conf] {
        if (conf->good())
            glob()->statusregister->set_mmc_conf(conf->value);
    });
    m_seq.read(QStringLiteral("srvc_device_serial_num"), ReadKind::value, false, into(first));
    const auto other = [first] { return first->good() && !glob()->servo_info->same_serial_num(first->value); };
    // Another number: read again before anything is restarted.
    m_seq.read(QStringLiteral("srvc_device_serial_num"), ReadKind::value, false, into(again)).only_if(other);
    m_seq.local([first, again, other] {
        if (!first->good())
            return;
        if (!other()) {
            e2e_event(QStringLiteral("poll serial %1 same").arg(first->value));
            return;
        }
        if (!again->good() || !first->good() || again->value != first->value)
            return;  // not confirmed: the next poll looks again
        e2e_event(QStringLiteral("poll serial %1 other").arg(first->value));
        // Another drive: every window starts afresh with it. What the user typed and the
        // drive never got is not written to the other drive; the user is told so.
        TGlob& g = *glob();
        const QStringList dropped = windows_with_entries();
        g.servo_info->set_basic_read(false);
        g.tasklist->reset_all();
        if (!dropped.isEmpty())
            error_msg(own_text(k_other_drive_entries_dropped).arg(dropped.join(QStringLiteral("\n"))));
    });
}

void TDriveMachine::firmware_download()
{
    m_seq.wait_until(processor_idle);
    m_seq.local([this] { m_main.start_firmware_download(); });
}

void TDriveMachine::restart_windows()
{
    m_seq.local([this] {
        m_main.req_restart_tasks = 0;
        glob()->tasklist->reset_all();
        m_form.set_state(prog_read_basic, m_form.what_ctr);
    });
}

// The home offset changed: the positioning range and the software limits move with it, and
// the limits are written to the drive.
void TDriveMachine::recalculate_limits()
{
    read_signed(m_seq, "posi_x_end_min", [](std::int32_t v) { glob()->pos_range_min = v; });
    read_signed(m_seq, "posi_x_end_max", [](std::int32_t v) { glob()->pos_range_max = v; });
    read_signed(m_seq, "psel_home_offs", [](std::int32_t v) { glob()->home_offs = v; });
    read_signed(m_seq, "ipo_sw_lim_neg", [this](std::int32_t v) { m_sw_lim_neg = v; });
    read_signed(m_seq, "ipo_sw_lim_pos", [this](std::int32_t v) { m_sw_lim_pos = v; });
    m_seq.local([this] {
        TGlob& g = *glob();
        const TShiftedLimits r = shift_input_limits(g.pos_range_min, g.pos_range_max, g.home_offs, g.home_offs_base,
                                                    m_sw_lim_neg, m_sw_lim_pos);
        g.pos_range_min = r.range_min;
        g.pos_range_max = r.range_max;
        m_sw_lim_neg = r.sw_lim_neg;
        m_sw_lim_pos = r.sw_lim_pos;
        g.home_offs_base = g.home_offs;
    });
    m_seq.write(QStringLiteral("ipo_sw_lim_neg"), true, [this] { return static_cast<std::uint32_t>(m_sw_lim_neg); });
    m_seq.write(QStringLiteral("ipo_sw_lim_pos"), true, [this] { return static_cast<std::uint32_t>(m_sw_lim_pos); });
    m_seq.local([this] { m_main.req_recalc_limits = 0; });
}

}  // namespace tvx
