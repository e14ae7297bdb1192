#include "comm/baudsearch.h"

#include "comm/commenvironment.h"
#include "comm/commproc.h"
#include "platform/tickclock.h"

#include <poll.h>

#include <algorithm>

namespace tvx {

bool TBaudSearch::search()
{
    for (const std::int32_t rate : rates) {
        const int r = try_baudrate(rate);
        if (r == 1)
            return true;
        if (r < 0)
            return false;
    }
    return false;
}

int TBaudSearch::try_baudrate(std::int32_t rate)
{
    ++m_trials;
    TCommProc& proc = *m_hooks.proc;
    if (m_hooks.show_rate)
        m_hooks.show_rate(rate);
    proc.Close_port();
    if (!proc.Open(cm_serial, m_hooks.port, QString(), rate)) {
        if (m_hooks.log)
            m_hooks.log(QStringLiteral("++++ cannot open port ++++"));
        return -1;
    }
    proc.reset();
    if (m_hooks.reset_tasks)
        m_hooks.reset_tasks();
    // The cancel flag is cleared only now that the port is open; from here on window input
    // reaches the button only between a pass and the check right after it.
    m_hooks.env->set_conn_phase(1);
    if (m_hooks.clear_cancel)
        m_hooks.clear_cancel();
    for (;;) {
        if (m_hooks.idle_cycle)
            m_hooks.idle_cycle();
        if (m_hooks.process_events)
            m_hooks.process_events();
        if (m_hooks.cancelled && m_hooks.cancelled())
            return -1;
        const int phase = m_hooks.env->conn_phase();
        if (phase != 1)
            return phase == 4 ? 1 : 0;
        // Nothing to do until a byte or a deadline comes: wait instead of spinning.
        if (m_hooks.wait && proc.waiting_for_bytes())
            m_hooks.wait();
    }
}

void wait_for_port(TCommProc& proc, int max_ms)
{
    int timeout = std::max(0, max_ms);
    const Tick due = proc.next_deadline();
    if (due >= 0)
        timeout = static_cast<int>(std::clamp<Tick>(due - get_tick_count(), 0, timeout));
    const int fd = proc.wait_handle();
    if (fd < 0 || timeout == 0)
        return;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeout);
}

}  // namespace tvx
