#include "ui/idleloop.h"

#include "comm/commproc.h"
#include "platform/tickclock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>

namespace tvx {

TIdleLoop::TIdleLoop(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TIdleLoop::on_timer);
}

TIdleLoop::~TIdleLoop() = default;

void TIdleLoop::set_commproc(TCommProc* proc)
{
    m_proc = proc;
    release_port();
    if (proc) {
        // The port is closed outside the passes too (a file opened for offline work, the
        // connection dialog): the notifier goes before its descriptor does.
        proc->set_on_port_closing([self = QPointer<TIdleLoop>(this)] {
            if (self)
                self->release_port();
        });
    }
}

void TIdleLoop::release_port()
{
    if (m_notifier) {
        // Possibly called from the notifier's own signal: switched off now, deleted later.
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        m_notifier.release()->deleteLater();
    }
    m_watched_fd = -1;
}

void TIdleLoop::start()
{
    ++m_generation;
    m_quiet_passes = 0;
    m_timer->start(0);
}

void TIdleLoop::stop()
{
    ++m_generation;
    m_timer->stop();
    release_port();
}

bool TIdleLoop::is_started() const { return m_timer->isActive() || m_in_pass; }

bool TIdleLoop::run_once()
{
    if (m_in_pass || !m_pass)
        return false;
    if (m_skip && m_skip())
        return false;
    m_in_pass = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_in_pass};
    m_pass();
    return true;
}

void TIdleLoop::on_timer()
{
    // Passes follow each other here while anything can move: an answer that is complete is
    // taken by its window and the next request goes out in the same run, without a round trip
    // through the event loop. Bounded, so user events wait no longer than that.
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const unsigned generation = m_generation;
    for (int n = 1;; ++n) {
        const int before = m_proc ? m_proc->state() : -1;
        const bool ran = run_once();
        const int after = m_proc ? m_proc->state() : -1;
        const bool got_byte = m_proc && m_proc->last_poll_got_byte();
        // Nothing moved on the line: idle, in error waiting for the user, or with a port that is
        // closed. Counted so the loop can tick slowly instead of spinning.
        const bool moved = before != after || got_byte;
        if (moved)
            m_quiet_passes = 0;
        else
            ++m_quiet_passes;
        if (!ran || generation != m_generation || n >= max_passes_per_event ||
            steady_clock::now() - start >= microseconds(max_batch_us))
            break;
        // Waiting for the drive: nothing moves before a byte arrives.
        if (m_proc && m_proc->waiting_for_bytes())
            break;
        // After a change every task has its turn to act on it (the window whose answer came,
        // the next one with a request); then the run ends.
        if (m_quiet_passes > turn_passes)
            break;
    }
    schedule();
}

void TIdleLoop::watch_port(bool on)
{
    const int fd = m_proc ? m_proc->wait_handle() : -1;
    if (fd != m_watched_fd) {
        release_port();
        m_watched_fd = fd;
        if (fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            m_notifier->setEnabled(false);
            connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
                if (m_in_pass) {
                    // A box opened from a step holds the pass: the bytes wait for its end.
                    m_notifier->setEnabled(false);
                    return;
                }
                // Bytes arrived: the passes run now, in this event.
                m_timer->stop();
                on_timer();
            });
        }
    }
    // Switched only when the wish changes: each switch costs the event loop a wake-up.
    if (m_notifier && m_notifier->isEnabled() != on)
        m_notifier->setEnabled(on);
}

std::int64_t TIdleLoop::answer_in_us(std::int64_t overdue_us) const
{
    const std::int64_t due = m_proc ? m_proc->answer_due_us() : -1;
    if (due < 0)
        return -1;
    const std::int64_t left = due - TCommProc::steady_us();
    return left < -overdue_us ? -1 : std::max<std::int64_t>(0, left);
}

void TIdleLoop::schedule()
{
    int interval = 0;
    const bool skipped = m_skip && m_skip();
    if (skipped) {
        // Another loop reads the port meanwhile.
        watch_port(false);
        interval = idle_interval_ms;
    } else if (m_proc && m_proc->waiting_for_bytes()) {
        // Waiting for the drive: sleep until the port is readable or the deadline is due.
        const Tick deadline = m_proc->next_deadline();
        const Tick now = get_tick_count();
        interval = deadline < 0 ? idle_interval_ms : static_cast<int>(std::clamp<Tick>(deadline - now, 0, idle_interval_ms));
        const std::int64_t now_us = TCommProc::steady_us();
        const std::int64_t due_us = m_proc->answer_due_us();
        if (due_us > now_us + 1000) {
            // The answer cannot be complete before the line has carried it: sleep until
            // then instead of waking for every character. (Taking an answer earlier than the
            // line could carry it is no gain on a real line, and a drive that answers faster
            // than its line must not make the program outrun its own time-outs.)
            watch_port(false);
            m_timer->setTimerType(Qt::PreciseTimer);
            m_last_interval = std::min<int>(interval, static_cast<int>((due_us - now_us) / 1000));
            m_timer->start(m_last_interval);
            return;
        }
        watch_port(true);
        if (!m_notifier)
            interval = std::min(interval, 1);  // no descriptor to wait on: keep polling gently
    } else {
        watch_port(true);
        if (m_quiet_passes > 64) {
            // Every task is idle: tick slowly; user events are handled meanwhile all the same.
            interval = idle_interval_ms;
        }
    }
    if (m_timer->timerType() != Qt::CoarseTimer)
        m_timer->setTimerType(Qt::CoarseTimer);
    m_last_interval = interval;
    m_timer->start(interval);
}

}  // namespace tvx
