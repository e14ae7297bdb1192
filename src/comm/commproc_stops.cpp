// Owed stops: the writes that must reach the drive, sent before anything else and again until
// the drive confirms them.
#include "comm/commproc.h"
#include "comm/writeledger.h"

#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"

#include <QRegularExpression>

#include <QTime>

#include <algorithm>
#include <cstdlib>

namespace tvx {

namespace {

const OwnText k_stop_refused{
    "Der Antrieb hat \"%s\" nicht bestätigt, auch nach mehreren Versuchen nicht. Motor ausschalten (Motor Aus)?",
    "The drive did not confirm \"%s\", not even after several tries. Switch the motor off (Motor Off)?",
    "Le variateur n'a pas confirmé « %s », même après plusieurs essais. Couper le moteur (Moteur arrêt) ?"};
const OwnText k_motor_off_too{
    " \"%s\" hat der Antrieb auch nicht bestätigt: die Endstufe kann noch eingeschaltet sein.",
    " \"%s\" was not confirmed either: the output stage may still be on.",
    " « %s » n'a pas été confirmé non plus : l'étage de puissance est peut-être encore actif."};
const OwnText k_motor_off_refused{
    "Der Antrieb hat \"%s\" nicht bestätigt, auch nach mehreren Versuchen nicht: die Endstufe kann noch eingeschaltet sein. Motor Aus noch einmal senden?",
    "The drive did not confirm \"%s\", not even after several tries: the output stage may still be on. Send Motor Off again?",
    "Le variateur n'a pas confirmé « %s », même après plusieurs essais : l'étage de puissance est peut-être encore actif. Envoyer à nouveau Moteur arrêt ?"};
const OwnText k_stage_not_shown_off{
    "Der Antrieb hat die Endstufe nicht als ausgeschaltet gezeigt: sie kann noch eingeschaltet sein.",
    "The drive has not shown the output stage off: it may still be on.",
    "Le variateur n'a pas montré l'étage de puissance coupé : il est peut-être encore actif."};
const OwnText k_stop_refused_no_offer{
    "Der Antrieb hat \"%s\" nicht bestätigt, auch nach mehreren Versuchen nicht.",
    "The drive did not confirm \"%s\", not even after several tries.",
    "Le variateur n'a pas confirmé « %s », même après plusieurs essais."};

// How long a restarting drive stays silent at most, as the end waits for it.
constexpr Tick k_restart_silence_ms = 5000;

}  // namespace

TStopJob motor_off_job()
{
    TStopJob job = stop_writes_job(get_text(tx::motor_1914) + QStringLiteral(": ") + get_text(tx::off_114),
                                   {{k_command_object, k_command_motor_off}});
    // Refused again and again, it is offered once more: the user says when to give up.
    return job;
}

namespace {

// The setpoints of the serial line: zero stops the motion they command. Each with the text
// that names it in the setpoint window, for the messages about its stop.
constexpr struct {
    const char* object;
    int text;
} k_serial_setpoints[] = {{"spdc_n_ref_rs232", tx::speed_setpoint_1439},
                          {"spdc_n_ref_hilf_rs232", tx::correcting_setpoint_772},
                          {"currc_i_ref_rs232", tx::torque_setpoint_1445},
                          {"currc_i_lim_rs232", tx::torque_limitation_1913}};
constexpr std::uint32_t k_command_homing_stop = 37, k_command_motion_step = 80;
constexpr std::uint32_t k_command_enable = 1, k_command_homing_start = 34, k_command_course_start = 81,
                        k_command_set_start = 33;
constexpr std::uint32_t k_positioning_stop_bit = 1u << 0;
// The positioning command word: its stop bit ends a position set, a course program or a jog.
const QString k_positioning_word = QStringLiteral("pos_kom_stat");
// Status summary bits the stops are seen by.
constexpr std::uint32_t k_status_homing = 1u << 0, k_status_target = 1u << 5, k_status_stage = 1u << 14;
// The actual speed, and the decelerations that bound the time a stop may take.
const QString k_actual_speed = QStringLiteral("ssel_n_act_disp");
constexpr const char* k_decel_objects[] = {"ssel_n_dec_pos", "ssel_n_dec_neg"};
// The end's Motor Off for a controller the program enabled.
const QString k_enable_key = QStringLiteral("rs232_kommando:enable");
// The drive's own identification run: a start code starts it, 0 stops it.
const QString k_motid_control = QStringLiteral("srvc_motid_ctrl");

QString stop_text(int text) { return get_text(text).remove(QLatin1Char('&')); }

}  // namespace

bool stop_of_write(const QString& object, std::uint32_t value, TStopJob& job)
{
    const auto is = [&object](const char* name) { return object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("rs232_kommando")) {
        if (value == k_command_motor_off) {
            job = motor_off_job();
            return true;
        }
        if (value != k_command_homing_stop && value != k_command_motion_step)
            return false;
        job = stop_writes_job(value == k_command_homing_stop
                                  ? stop_text(tx::homing_run_580) + QStringLiteral(": ") + stop_text(tx::stop_1468)
                                  : stop_text(tx::stop_1468),
                              {{k_command_object, value}});
        return true;
    }
    if (is("pos_kom_stat")) {
        if (!(value & k_positioning_stop_bit))
            return false;
        job = stop_writes_job(stop_text(tx::stop_1468), {{object, value}});
        return true;
    }
    if (object.compare(k_motid_control, Qt::CaseInsensitive) == 0) {
        if (value != 0)
            return false;
        job = stop_writes_job(stop_text(tx::motor_identification_1296) + QStringLiteral(": ") + stop_text(tx::stop_1468),
                              {{k_motid_control, 0u}});
        return true;
    }
    for (const auto& setpoint : k_serial_setpoints)
        if (is(setpoint.object)) {
            if (value != 0)
                return false;
            job = stop_writes_job(stop_text(tx::stop_1468) + QStringLiteral(" (") + stop_text(setpoint.text) +
                                      QStringLiteral(" = 0)"),
                                  {{object, 0u}});
            return true;
        }
    return false;
}

bool write_starts_motion(const QString& object, std::uint32_t value)
{
    const auto is = [&object](const char* name) { return object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("rs232_kommando"))
        return value == k_command_enable || value == k_command_homing_start || value == k_command_course_start ||
               (value & 0xFFFFu) == k_command_set_start;
    if (object.compare(k_motid_control, Qt::CaseInsensitive) == 0)
        return value != 0;
    for (const auto& setpoint : k_serial_setpoints)
        if (is(setpoint.object))
            return value != 0;
    return false;
}

void TCommProc::note_line_sent(const QString& text)
{
    // Every write that goes onto the line, by whatever path (a window's, a transfer's, a line
    // the user typed in the terminal), is looked at here: what it sets moving is owed its stop.
    if (text.size() < 3 || text.at(0).toLower() != QLatin1Char('o') || text.at(1).toLower() != QLatin1Char('w') ||
        text.at(2) != QLatin1Char(':'))
        return;
    static const QRegularExpression write(QStringLiteral("^ow:(?:([12]):)?([0-9a-f]{1,4}):([0-9a-f]{1,8})"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = write.match(text);
    if (!m.hasMatch())
        return;
    const std::uint8_t module = m.captured(1).isEmpty() ? NORM : static_cast<std::uint8_t>(m.captured(1).toUInt());
    const std::uint32_t adr = m.captured(2).toUInt(nullptr, 16);
    const std::uint32_t value = m.captured(3).toUInt(nullptr, 16);
    if (m_obj && m_obj->adr == adr && m_obj->module == module) {
        note_motion_write(m_obj->name, value);
        return;
    }
    tCommObject o;
    o.adr = static_cast<decltype(o.adr)>(adr);
    if (m_block && m_block->get_by_adr(o, module))
        note_motion_write(o.name, value);
}

void TCommProc::note_motion_write(const QString& object, std::uint32_t value)
{
    const QString key = object.toLower();
    if (key == QLatin1String("seqc_opmode")) {
        // Another operating mode under an output stage that may be on turns the motor on
        // the new mode's setpoint (speed control: the drive's stored speed): the end owes
        // Motor Off for it.
        if (!m_stage_shown_off)
            m_end_stops[k_enable_key] = motor_off_job();
        return;
    }
    if (key == k_command_object) {
        // A position set (GO, a go-to, a jog, A and B) or a course program runs until it ends or
        // is stopped: the end owes the positioning stop until a stop of it is proven.
        if ((value & 0xFFFFu) == k_command_set_start || value == k_command_course_start)
            m_end_stops[k_positioning_word] =
                stop_bits_job(stop_text(tx::stop_1468), k_positioning_word, k_positioning_stop_bit);
        if (value == k_command_homing_start) {
            TStopJob job;
            if (stop_of_write(object, k_command_homing_stop, job))
                m_end_stops[key] = std::move(job);
        }
        // The controller the program enabled turns the motor on the drive's stored setpoint:
        // the end owes Motor Off for it.
        if (value == k_command_enable) {
            m_end_stops[k_enable_key] = motor_off_job();
            m_stage_shown_off = false;
        }
        return;
    }
    if (key == k_motid_control) {
        // The identification runs in the drive until it ends or is stopped.
        TStopJob job;
        if (value != 0 && stop_of_write(object, 0, job))
            m_end_stops[key] = std::move(job);
        return;
    }
    for (const auto& setpoint : k_serial_setpoints)
        if (key == QLatin1String(setpoint.object) && value != 0) {
            TStopJob job;
            if (stop_of_write(object, 0, job))
                m_end_stops[key] = std::move(job);
        }
}

void TCommProc::note_stop_confirmed(const TStopStep& step)
{
    // Called once the drive has shown the whole job: what it stopped is owed no more.
    const QString key = step.object.toLower();
    if (key == k_positioning_word) {
        if (step.value & k_positioning_stop_bit)
            m_end_stops.erase(key);
        return;
    }
    if (step.bits)
        return;
    if (key == k_command_object) {
        if (step.value == k_command_homing_stop || step.value == k_command_motor_off)
            m_end_stops.erase(key);
        if (step.value == k_command_motion_step || step.value == k_command_motor_off)
            m_end_stops.erase(k_positioning_word);
        if (step.value == k_command_motor_off)
            m_end_stops.erase(k_enable_key);
        return;
    }
    if (step.value == 0)
        m_end_stops.erase(key);
}

void TCommProc::motion_ended(const QString& object)
{
    // The drive said the motion is over: nothing is owed for it at the end any more.
    m_end_stops.erase(object.toLower());
}

QStringList TCommProc::end_stops() const
{
    QStringList names;
    for (const auto& [key, job] : m_end_stops)
        names << job.name;
    return names;
}

void TCommProc::begin_end()
{
    if (m_ending)
        return;
    m_ending = true;
    debug_out(QStringLiteral("the program ends"));
    // The serial setpoints first (their zeros are shown by reading them back), then the runs
    // whose stops are shown by the axis at rest: the homing run, the positioning.
    for (const auto& [key, job] : m_end_stops)
        if (key != k_command_object && key != k_enable_key && key != k_positioning_word)
            queue_stop(job);
    for (const QString& key : {k_command_object, k_positioning_word})
        if (auto run = m_end_stops.find(key); run != m_end_stops.end())
            queue_stop(run->second);
    // Motor Off last: behind the zeros, so a later enable finds no setpoint left.
    if (auto enable = m_end_stops.find(k_enable_key); enable != m_end_stops.end())
        queue_stop(enable->second);
}

void TCommProc::queue_motor_off()
{
    // Behind Motor Off, each zero once: refused again, it offers no further Motor Off. (A
    // homing run, a position set and an identification end with the output stage; their
    // stops are not sent again here.)
    for (const auto& [key, job] : m_end_stops)
        if (key != k_command_object && key != k_motid_control && key != k_enable_key && key != k_positioning_word) {
            TStopJob zero = job;
            zero.offer_motor_off = false;
            queue_stop(std::move(zero), true);
        }
    TStopJob off = motor_off_job();
    off.chosen = true;
    queue_stop(std::move(off), true);
}

bool TCommProc::front_stop_under_way() const
{
    return !m_stops.empty() && (m_stop_in_flight || m_stop_step > 0 || m_stop_word_read || m_stop_proving);
}

void TCommProc::yield_to_chosen()
{
    // Motor Off the user chose goes out next: a stop under way (refused again and again, in its
    // proof) is sent again whole behind it. Only a request already out is waited for.
    if (m_stop_in_flight || m_stops.empty() || m_stops.front().chosen)
        return;
    const auto chosen = std::find_if(m_stops.begin(), m_stops.end(), [](const TStopJob& j) { return j.chosen; });
    if (chosen == m_stops.end())
        return;
    debug_out(QStringLiteral("Motor Off goes first, behind it again: ") + m_stops.front().name);
    std::stable_partition(m_stops.begin(), m_stops.end(), [](const TStopJob& j) { return j.chosen; });
    m_stop_step = 0;
    m_stop_word_read = false;
    m_stop_proving = false;
    m_stop_refusals = 0;
    m_stop_proof_failures = 0;
}

bool TCommProc::take_window_stop(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint32_t value,
                                 bool& accepted)
{
    // A window's write that stops the drive is the stop queue's, whoever writes it: sent
    // before anything else, again until confirmed, the box and Motor Off when refused.
    if (owner == stop_owner() || m_mode != cm_serial || !m_block)
        return false;
    TStopJob job;
    if (!stop_of_write(name, value, job))
        return false;
    tCommObject probe;
    probe.name = name;
    if (!m_block->get_by_name(probe))
        return false;
    // A window asks again while the processor is busy: its stop was queued the first time
    // (and may be confirmed already); it is not queued twice.
    const bool asked_before =
        m_window_stop.owner == owner && m_window_stop.object == name && m_window_stop.value == value;
    if (!asked_before) {
        queue_stop(std::move(job));
        m_window_stop = WindowStop{owner, name, value};
    }
    accepted = false;
    if (m_state != com_idle)
        return true;
    m_window_stop = WindowStop{};
    // Taken: the window's step goes on; what it sends next waits for the stop.
    ++counter;
    m_type = rt_obj_write;
    *m_obj = probe;
    m_obj->value = static_cast<std::int32_t>(value);
    m_obj->intern_value = static_cast<std::int32_t>(value);
    m_result16 = 0;
    m_result32 = 0;
    m_answer_kind = AnswerKind::good;
    m_answer_code.clear();
    answer_locally(owner);
    accepted = true;
    return true;
}

void TCommProc::queue_stop(TStopJob job, bool first)
{
    // Without a serial line there is no drive to stop.
    if (m_mode != cm_serial || job.steps.empty()) {
        debug_out(QStringLiteral("stop without a drive: ") + job.name);
        return;
    }
    // The same stop still waiting is enough (a window's stop and the one the end owes); one
    // that must go first moves the waiting one to the front instead: Motor Off chosen again and
    // again on a drive that never confirms it does not make the queue grow.
    const auto same = [&job](const TStopJob& owed) {
        return owed.name == job.name && owed.restore == job.restore && owed.chosen == job.chosen &&
               std::equal(owed.steps.begin(), owed.steps.end(), job.steps.begin(), job.steps.end(),
                          [](const TStopStep& a, const TStopStep& b) {
                              return a.object.compare(b.object, Qt::CaseInsensitive) == 0 && a.value == b.value &&
                                     a.bits == b.bits && a.clear == b.clear;
                          });
    };
    const auto waiting = std::find_if(front_stop_under_way() ? m_stops.begin() + 1 : m_stops.begin(), m_stops.end(), same);
    if (waiting != m_stops.end()) {
        if (!first) {
            debug_out(QStringLiteral("stop owed already: ") + job.name);
            return;
        }
        m_stops.erase(waiting);
    }
    debug_out(QStringLiteral("stop owed: ") + job.name);
    // Only a status read after this Motor Off shows what it did.
    if (std::any_of(job.steps.begin(), job.steps.end(), [](const TStopStep& step) {
            return !step.bits && step.object.compare(k_command_object, Qt::CaseInsensitive) == 0 &&
                   step.value == k_command_motor_off;
        }))
        m_stage_shown_off = false;
    if (first && !m_stops.empty()) {
        // The first one under way (its request out, a later step or its proof to come) stays
        // first; Motor Off the user chose stays in front of what comes later.
        auto at = front_stop_under_way() ? m_stops.begin() + 1 : m_stops.begin();
        while (at != m_stops.end() && at->chosen)
            ++at;
        if (at == m_stops.begin())
            m_stop_refusals = 0;
        m_stops.insert(at, std::move(job));
        yield_to_chosen();
        return;
    }
    m_stops.push_back(std::move(job));
}

QStringList TCommProc::owed_stops(bool abandoned) const
{
    QStringList names = abandoned ? m_abandoned_stops : QStringList();
    for (const TStopJob& job : m_stops)
        names << job.name;
    // A restore queued as several jobs (one per line) is one stop to the user.
    names.removeDuplicates();
    return names;
}

bool TCommProc::stops_first(WindowHandle owner, bool raw)
{
    if (owner == stop_owner() || m_mode != cm_serial || m_stops.empty())
        return false;
    if (m_stops.front().after_holds && m_holder && m_holder != stop_owner())
        return false;  // the holder goes on; the stop follows its release
    if (!m_line_proven) {
        // The port was opened again: the connection's probe finds out whether the drive
        // answers; any other request means it is taken to, and the stop goes first.
        if (raw)
            return false;
        m_line_proven = true;
    }
    return true;
}

bool TCommProc::stop_sendable()
{
    if (m_mode != cm_serial || m_stops.empty() || !m_line_proven || m_inhibit_error || m_ignore_answers)
        return false;
    if (m_stops.front().after_holds && m_holder)
        return false;
    return m_state == com_idle && !awaiting_late_answers();
}

void TCommProc::serve_stops()
{
    if (m_serving_stops || m_mode != cm_serial)
        return;
    m_serving_stops = true;
    for (;;) {
        if (m_stop_in_flight) {
            if (m_state == com_wait || m_state == com_wait1) {
                check_timeout();  // nobody else polls this answer
                if (m_state == com_wait || m_state == com_wait1)
                    break;
            }
            if (m_state != com_answer || m_owner != stop_owner()) {
                // The line failed (or was reset) under it: sent again once the drive answers.
                m_stop_in_flight = false;
                m_stop_word_read = false;
                break;
            }
            if (!take_stop_answer())
                break;
            continue;
        }
        yield_to_chosen();
        if (!stop_sendable())
            break;
        std::int32_t counter = 0;
        if (m_stop_proving) {
            if (!read_c_obj_timeout(stop_owner(), counter, m_stop_proof_object, ReadKind::value, TimeoutClass{0}))
                break;
            m_stop_in_flight = true;
            continue;
        }
        const TStopStep& step = m_stops.front().steps[m_stop_step];
        const bool reading = step.bits && !m_stop_word_read;
        // A line out of step anywhere in a job's writes leaves its proof failed: the doubt is
        // cleared only as the job's first write goes out.
        if (!reading && (m_stop_step == 0 || m_stops.front().chained))
            m_stop_proof_doubt = false;
        const bool started =
            reading ? read_c_obj_timeout(stop_owner(), counter, step.object, ReadKind::value, TimeoutClass{0})
                    : write_c_obj_timeout(stop_owner(), counter, step.object,
                                          static_cast<std::int32_t>(step.bits ? (m_stop_word & ~step.clear) | step.value
                                                                                     : step.value),
                                          TimeoutClass{0});
        if (!started)
            break;
        m_stop_in_flight = true;
    }
    m_serving_stops = false;
}

bool TCommProc::take_stop_answer()
{
    if (!test_good_receive())
        return false;
    m_stop_in_flight = false;
    if (m_stop_proving)
        return take_stop_proof();
    // A write is confirmed only by its own "OK!": a drive error answer, a line out of step
    // or a request that never went out send it again.
    const bool good = m_answer_kind == AnswerKind::good && !answer_in_doubt(m_answer_serial);
    if (!good) {
        if (m_answer_unselected) {
            // The drive may have lost the selection (a restart): the pointer goes out again first.
            const TStopJob& job = m_stops.front();
            const QString pointer = TWriteLedger::pointer_of(job.steps[m_stop_step].object);
            for (std::size_t i = m_stop_step; i-- > 0;)
                if (job.steps[i].object.compare(pointer, Qt::CaseInsensitive) == 0) {
                    m_stop_step = i;
                    break;
                }
        }
        stop_refused();
        return true;
    }
    const TStopStep& step = m_stops.front().steps[m_stop_step];
    if (step.bits && !m_stop_word_read) {
        m_stop_word = m_result32;
        m_stop_word_read = true;
        return true;
    }
    // An "OK!" may be a stray line in front of the drive's refusal: the job is done once a
    // read behind it shows the line in step and the drive holding the stop.
    if (m_stop_step + 1 == m_stops.front().steps.size() && !m_stops.front().failed && start_stop_proof())
        return true;
    next_stop_step(true);
    return true;
}

QString TCommProc::stop_sync_object() const
{
    // A read-only word whose answer cannot be a late one: the status word, or another when a
    // read of it went unanswered (a drive that refuses it must not keep every stop unproven).
    for (const char* name : {"rs232_stat_sum", "errh_err_field_0", "errh_err_field_1", "srvc_device_serial_num"}) {
        tCommObject probe;
        probe.name = QLatin1String(name);
        if (m_block && m_block->get_by_name(probe) && !address_open(probe.adr))
            return probe.name;
    }
    return QStringLiteral("rs232_stat_sum");
}

bool TCommProc::start_stop_proof()
{
    const TStopJob& job = m_stops.front();
    m_stop_proof.clear();
    m_stop_proof_at = 0;
    m_motion_seen = 0;
    m_motion_decel = 0;
    m_motion_decel_asked = false;
    m_motion_deadline = 0;
    const auto exists = [this](const QString& name, tCommObject* found = nullptr) {
        tCommObject probe;
        probe.name = name;
        if (!m_block || !m_block->get_by_name(probe))
            return false;
        if (found)
            *found = probe;
        return true;
    };
    // A read that shows the line in step behind every write of the job: the status word,
    // whose answer cannot be another request's late line (the processor reads another word in
    // front when it could). An "OK!" alone proves nothing: this line has no checksum, so a
    // write may have arrived as another request, or been lost behind a stale "OK!".
    ProofRead sync;
    sync.object = stop_sync_object();
    ProofRead run_over;
    run_over.object = QStringLiteral("rs232_stat_sum");
    run_over.poll = true;
    bool whole = true;
    for (const TStopStep& step : job.steps) {
        const bool command = !step.bits && step.object.compare(k_command_object, Qt::CaseInsensitive) == 0;
        if (command && step.value == k_command_motor_off) {
            // Motor Off: the status word shows the output stage off.
            sync.object = QStringLiteral("rs232_stat_sum");
            sync.clear_mask |= k_status_stage;
        } else if (command && step.value == k_command_homing_stop) {
            // The homing stop: the axis stands and the status word shows the run over.
            run_over.clear_mask |= k_status_homing;
        } else if (command && step.value == k_command_motion_step) {
            run_over.set_mask |= k_status_target;
        } else if (command) {
            whole = false;  // another command shows nowhere
        }
        // The positioning stop: the axis stands and no set waits to start (target reached).
        if (step.object.compare(k_positioning_word, Qt::CaseInsensitive) == 0 &&
            (step.value & k_positioning_stop_bit))
            run_over.set_mask |= k_status_target;
    }
    const bool motion = run_over.clear_mask || run_over.set_mask;
    if (!exists(sync.object))
        return false;
    m_stop_proof.push_back(sync);
    // Each object the job wrote, read back, holds the stop's value (a stop bit: the bits the
    // job set and cleared). A restore is read back by whoever takes it over (take_restores).
    for (const TStopStep& step : job.steps) {
        if (step.object.compare(k_command_object, Qt::CaseInsensitive) == 0 && !step.bits)
            continue;
        tCommObject obj;
        if (job.chained || job.restore || !exists(step.object, &obj) || obj.commtype == wo) {
            whole = false;
            continue;
        }
        ProofRead back{step.object, true, step.value, step.bits ? step.value | step.clear : ~0u, 0};
        back.value &= back.mask;
        // The identification's control word holds its code until the run has come to an end.
        back.poll = step.object.compare(k_motid_control, Qt::CaseInsensitive) == 0;
        m_stop_proof.push_back(back);
    }
    // A stop of motion: the axis is seen to stand (the identification's control word and the
    // setpoints show theirs in the value read back).
    if (motion && !job.restore) {
        if (exists(k_actual_speed)) {
            ProofRead rest;
            rest.object = k_actual_speed;
            rest.standstill = true;
            m_stop_proof.push_back(rest);
        } else {
            whole = false;
        }
        if (exists(run_over.object))
            m_stop_proof.push_back(run_over);
        else
            whole = false;
    }
    // The status read in front is needed only where it shows something itself (Motor Off) or
    // nothing else is read: every read that follows must show the line in step on its own (the
    // processor sends a sync read in front of one whose address may still get a late line), so
    // it would cost an exchange per stop for nothing.
    if (m_stop_proof.size() > 1 && !m_stop_proof.front().clear_mask && !m_stop_proof.front().set_mask)
        m_stop_proof.erase(m_stop_proof.begin());
    m_stop_proof_whole = whole;
    m_stop_proving = true;
    m_stop_proof_object = m_stop_proof.front().object;
    return true;
}

bool TCommProc::take_motion_read(const ProofRead& r, bool in_step)
{
    // True: the proof goes on with the read now at m_stop_proof_at (asked again, or the
    // decelerations asked first).
    const Tick now = get_tick_count();
    if (r.decel) {
        if (in_step) {
            const auto decel = static_cast<std::int32_t>(m_result32);
            if (decel > 0 && (m_motion_decel == 0 || static_cast<std::uint32_t>(decel) < m_motion_decel))
                m_motion_decel = static_cast<std::uint32_t>(decel);
        }
        ++m_stop_proof_at;
        return true;
    }
    if (!in_step)
        return false;
    if (r.poll) {
        if ((m_result32 & r.set_mask) == r.set_mask && !(m_result32 & r.clear_mask) &&
            (!r.check || (m_result32 & r.mask) == r.value))
            return false;
    } else {
        const auto speed = static_cast<std::int32_t>(m_result32);
        const std::uint32_t magnitude = speed < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(speed))
                                                  : static_cast<std::uint32_t>(speed);
        if (magnitude <= k_standstill_speed)
            return false;
        if (!m_motion_decel_asked) {
            // Still turning: the drive's own decelerations say how long it may take.
            m_motion_decel_asked = true;
            m_motion_seen = magnitude;
            std::vector<ProofRead> decels;
            for (const char* name : k_decel_objects) {
                tCommObject probe;
                probe.name = QLatin1String(name);
                if (m_block && m_block->get_by_name(probe)) {
                    ProofRead d;
                    d.object = probe.name;
                    d.decel = true;
                    decels.push_back(d);
                }
            }
            m_stop_proof.insert(m_stop_proof.begin() + static_cast<std::ptrdiff_t>(m_stop_proof_at), decels.begin(),
                                decels.end());
            return true;
        }
    }
    if (m_motion_deadline == 0) {
        // Speed in 4096 per r/min, deceleration in 256 per r/min and second.
        Tick need = k_standstill_unknown_ms;
        if (m_motion_seen > 0 && m_motion_decel > 0)
            need = static_cast<Tick>(static_cast<double>(m_motion_seen) * 62.5 / m_motion_decel) + k_standstill_margin_ms;
        m_motion_deadline = now + std::min(need, k_standstill_max_ms);
        debug_out(Format(QStringLiteral("the run is not over yet, shown within %d ms"),
                         static_cast<int>(m_motion_deadline - now)));
    }
    return now < m_motion_deadline;
}

bool TCommProc::take_stop_proof()
{
    m_stop_proving = false;
    const TStopJob& job = m_stops.front();
    const ProofRead r = m_stop_proof[m_stop_proof_at];
    // The first read shows the line in step; after it each read back must be its own too. A
    // line fault during the job's writes leaves it in doubt only where no read shows a write.
    const bool in_step = m_answer_kind == AnswerKind::good && !answer_in_doubt(m_answer_serial) &&
                         answer_proves_step(m_answer_serial) && (m_stop_proof_whole || !m_stop_proof_doubt);
    if (in_step && r.object.compare(QLatin1String("rs232_stat_sum"), Qt::CaseInsensitive) == 0)
        m_stage_shown_off = !(m_result32 & k_status_stage);
    if ((r.standstill || r.decel || r.poll) && take_motion_read(r, in_step)) {
        m_stop_proving = true;
        m_stop_proof_object = m_stop_proof[m_stop_proof_at].object;
        return true;
    }
    const bool shown = r.decel || (in_step && (!r.check || (m_result32 & r.mask) == r.value) &&
                                   !(m_result32 & r.clear_mask) && (m_result32 & r.set_mask) == r.set_mask &&
                                   (!r.standstill || static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(
                                                         static_cast<std::int32_t>(m_result32)))) <= k_standstill_speed));
    if (!shown) {
        // The error answer may have been a refusal of one of the job's writes behind a stray
        // "OK!", a write may have arrived changed or been lost, or the drive shows something
        // else than the stop: the job goes out again whole.
        if (++m_stop_proof_failures >= k_stop_tries) {
            // Given up: logged, and the user is told as of a refused stop.
            m_stop_proof_failures = 0;
            log_stop_given_up(job.name, r.object);
            m_stops.front().failed = true;
            next_stop_step(false);
            return true;
        }
        debug_out((in_step ? QStringLiteral("the drive does not show the stop, sent again: ")
                           : QStringLiteral("stop not shown in step, sent again: ")) +
                  job.name);
        if (job.steps.size() > 1 && !job.chained)
            m_stop_step = 0;
        m_stop_word_read = false;
        return true;
    }
    if (++m_stop_proof_at < m_stop_proof.size()) {
        m_stop_proving = true;
        m_stop_proof_object = m_stop_proof[m_stop_proof_at].object;
        return true;
    }
    m_stop_proof_failures = 0;
    next_stop_step(true);
    // Proven: no later line fault puts it in doubt again.
    m_confirmed_stop_serial = 0;
    m_stop_doubts = 0;
    return true;
}

void TCommProc::stop_in_doubt()
{
    // The "OK!" that confirmed a stop may have been a stale line: its write goes out again,
    // a bounded number of times; then the user is told as of a refused stop.
    m_confirmed_stop_serial = 0;
    if (m_confirmed_of_front && !m_stops.empty() && !m_stops.front().chained) {
        // A write of the job still under way: its proof fails, and the job goes out again
        // whole (a job of its own for the one write would be given up and told apart).
        m_stop_proof_doubt = true;
        return;
    }
    if (++m_stop_doubts > k_stop_tries) {
        m_stop_doubts = 0;
        const TStopJob& job = m_confirmed_stop;
        log_stop_given_up(job.name, job.steps.back().object);
        m_stop_failures << (job.restore           ? QStringLiteral("2")
                            : job.offer_motor_off ? QStringLiteral("1")
                                                  : QStringLiteral("0")) +
                               job.name;
        return;
    }
    debug_out(QStringLiteral("stop in doubt, sent again: ") + m_confirmed_stop.name);
    queue_stop(m_confirmed_stop, true);
}

void TCommProc::next_stop_step(bool confirmed)
{
    // A step of a chained job is sent again with the steps it depends on.
    const TStopJob& front = m_stops.front();
    m_confirmed_stop = front;
    m_confirmed_stop.failed = false;
    if (front.chained)
        m_confirmed_stop.steps.resize(m_stop_step + 1);
    else
        m_confirmed_stop.steps = {front.steps[m_stop_step]};
    m_confirmed_stop_serial = confirmed ? m_answer_serial : 0;
    m_confirmed_stop_tick = get_tick_count();
    m_confirmed_of_front = m_stop_step + 1 < front.steps.size();
    m_stop_word_read = false;
    // A job of plain writes counts its refusals as one: a refusal may belong to an earlier
    // write of it (a late answer behind a stray "OK!"), and the job goes out again whole.
    if (front.chained)
        m_stop_refusals = 0;
    if (++m_stop_step < m_stops.front().steps.size())
        return;
    m_stop_refusals = 0;
    const TStopJob& job = m_stops.front();
    if (job.restore)
        m_restores.push_back(job);
    const bool motor_off = std::any_of(job.steps.begin(), job.steps.end(), [](const TStopStep& step) {
        return !step.bits && step.object.compare(k_command_object, Qt::CaseInsensitive) == 0 &&
               step.value == k_command_motor_off;
    });
    if (motor_off)
        m_motor_off_unconfirmed = job.failed && !m_stage_shown_off;
    if (!job.failed)
        for (const TStopStep& step : job.steps)
            note_stop_confirmed(step);
    if (job.failed) {
        m_stop_failures << (job.restore           ? QStringLiteral("2")
                            : job.offer_motor_off ? QStringLiteral("1")
                                                  : QStringLiteral("0")) +
                               job.name;
        // Given up and told: a later line fault does not send a write of it again (on a line
        // that never gets in step that would bring the same box back and back).
        m_confirmed_stop_serial = 0;
        m_stop_doubts = 0;
    } else {
        debug_out(QStringLiteral("stop confirmed: ") + job.name);
    }
    m_stops.pop_front();
    m_stop_step = 0;
}

void TCommProc::log_stop_given_up(const QString& name, const QString& object)
{
    const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") +
                         Format(own_text(k_stop_refused_no_offer), name) + QStringLiteral(" (") + object +
                         QLatin1Char(')');
    debug_out(line);
    if (m_comm_error) {
        m_comm_error->add_error_message_line(line);
        m_comm_error->add_error_message_line(QStringLiteral(" "));
    }
}

void TCommProc::stop_refused()
{
    // The word of a stop bit is read fresh for every try.
    m_stop_word_read = false;
    const Tick now = get_tick_count();
    if (m_stop_refusals++ == 0)
        m_stop_first_refusal = now;
    TStopJob& job = m_stops.front();
    debug_out(Format(QStringLiteral("stop refused (%d): %s"), m_stop_refusals, job.name));
    // A drive at its own pace takes longer for each try: the time counts only once it had the
    // tries a fast drive would have had in it.
    if (m_stop_refusals < k_stop_tries && (m_stop_refusals < 3 || now - m_stop_first_refusal < k_stop_refusal_ms)) {
        // The refusal may be a late answer to an earlier write of the job, the "OK!" taken for
        // that write a stray line: a job of plain writes goes out again whole.
        if (!job.chained && !job.failed && job.steps.size() > 1)
            m_stop_step = 0;
        return;
    }
    // Given up: logged; the job's other writes still go out, and the user is told at its end.
    log_stop_given_up(job.name, job.steps[m_stop_step].object);
    job.failed = true;
    if (job.chained)
        m_stop_step = job.steps.size() - 1;  // what depends on it is not sent
    next_stop_step(false);
}

std::vector<TStopJob> TCommProc::take_restores()
{
    std::vector<TStopJob> jobs;
    jobs.swap(m_restores);
    return jobs;
}

void TCommProc::report_stop_failures()
{
    while (!m_stop_failures.isEmpty()) {
        const QString entry = m_stop_failures.takeFirst();
        const bool offer = entry.startsWith(QLatin1Char('1'));
        const QString name = entry.mid(1);
        if (m_ending && entry.startsWith(QLatin1Char('2'))) {
            // The end reads every restore back and names what the drive does not hold.
            debug_out(QStringLiteral("restore not confirmed, read back at the end: ") + name);
            continue;
        }
        if (!offer) {
            const QString off = motor_off_job().name;
            if (!m_failures_told.contains(name))
                error_box(Format(own_text(k_stop_refused_no_offer), name) +
                          (m_motor_off_unconfirmed && name != off ? Format(own_text(k_motor_off_too), off) : QString()));
            m_failures_told << name;
            continue;
        }
        const bool off = name == motor_off_job().name;
        if (off && m_stage_shown_off) {
            // A read in step showed the output stage off since: Motor Off is done.
            debug_out(QStringLiteral("Motor Off shown by the output stage: ") + name);
            m_motor_off_unconfirmed = false;
            continue;
        }
        if (m_on_stop_failed) {
            m_on_stop_failed(name);
            continue;
        }
        if (off && m_ending && m_end_motor_off_offers >= k_end_motor_off_offers) {
            // Offered often enough: the end says what the drive shows and goes on.
            error_box(Format(own_text(k_stop_refused_no_offer), name) + QLatin1Char(' ') +
                      own_text(k_stage_not_shown_off));
            continue;
        }
        if (off && m_ending)
            ++m_end_motor_off_offers;
        if (msg_dlg(Format(own_text(off ? k_motor_off_refused : k_stop_refused), name), mt_error, mb_yes | mb_no) ==
            mr_yes) {
            queue_motor_off();
            ++m_motor_off_chosen;
        } else if (m_on_stop_failed) {
            // The program began to end while the box was open: nobody said No.
            m_on_stop_failed(name);
        }
    }
}

bool TCommProc::flush_stops(const std::function<bool()>& wait)
{
    if (m_mode != cm_serial)
        return m_stops.empty() && m_abandoned_stops.isEmpty();
    // Nobody collects another window's answer any more, and no hold keeps the stops back.
    if (m_state != com_idle && m_owner != stop_owner())
        m_drop = true;
    m_holder = nullptr;
    if (m_state == com_error && !m_stops.empty())
        reset();
    m_line_proven = true;
    Tick silent_since = 0;
    for (;;) {
        Update();
        // A stop leaves the queue only proven (a read behind it showed the line in step and
        // the drive holding it) or given up: no quiet time stands in for that proof.
        const bool confirmed = m_stops.empty() && m_abandoned_stops.isEmpty();
        if (m_stops.empty())
            return confirmed;
        if (m_mode != cm_serial || m_state == com_inactive)
            return confirmed;
        if (!wait())
            return confirmed;
        if (m_state == com_error) {
            if (m_stops.empty())
                return confirmed;
            // The drive fell silent: one that restarts answers again within a few seconds, and
            // what is owed goes out again then; a line silent for longer is given up.
            const Tick now = get_tick_count();
            if (silent_since == 0)
                silent_since = now;
            if (now - silent_since > k_restart_silence_ms)
                return false;
            reset();
            m_line_proven = true;
        }
    }
}

}  // namespace tvx
