#include "app/exitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tvx {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int k_signals[] = {SIGTERM, SIGHUP, SIGINT};
// Seconds from the first signal until the process is gone at the latest.
constexpr unsigned k_end_limit_s = 30;

extern "C" void on_exit_signal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full pipe loses nothing that matters (one byte
    // already waits).
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

}  // namespace

TExitSignals::TExitSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), m_on_signal(std::move(on_signal))
{
    if (g_pipe[0] >= 0)
        return;  // one watcher per process
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { take_signal(); });
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int s : k_signals)
        if (::sigaction(s, &action, nullptr) != 0)
            m_installed = false;
}

TExitSignals::~TExitSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action {};
    // Ending on a signal already: a further one must not cut the shut-down short (the alarm
    // still bounds it).
    action.sa_handler = m_alarm_set ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : k_signals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TExitSignals::take_signal()
{
    unsigned char number = 0;
    int last = 0;
    while (::read(g_pipe[0], &number, 1) == 1)
        last = number;
    if (!last)
        return;
    // Should anything on the way to the end hang, the process goes all the same (the alarm's
    // default action ends it).
    if (!m_alarm_set) {
        m_alarm_set = true;
        ::alarm(k_end_limit_s);
    }
    if (m_on_signal)
        m_on_signal(last);
}

}  // namespace tvx
