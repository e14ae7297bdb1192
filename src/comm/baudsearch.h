#pragma once
// The baud-rate search: tries the fixed rates in order on the configured port. It runs no
// protocol of its own: for each rate it opens the port, restarts every task and then drives
// the main idle step itself until the connection phase leaves 1; the main window's
// connection machine sends the probe and the error handling marks a failed one.
//
// No widgets here: the search window supplies the hooks (its progress text, the pending
// window messages, the cancel button).
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace tvx {

class TCommProc;
class TCommEnvironment;

class TBaudSearch {
public:
    static constexpr std::array<std::int32_t, 5> rates{9600, 19200, 38400, 57600, 115200};

    struct Hooks {
        TCommProc* proc = nullptr;
        TCommEnvironment* env = nullptr;  // the connection phase
        QString port;                     // device path to try
        std::function<void()> reset_tasks;     // TTaskList.reset_all
        std::function<void()> idle_cycle;      // the main window's idle step
        std::function<void()> process_events;  // pending window messages (the cancel button)
        // Called when a pass changed nothing and the processor waits for bytes: the program
        // waits for the port or a window event for a short while; tests move their clock.
        std::function<void()> wait;
        std::function<void(std::int32_t rate)> show_rate;  // progress text
        std::function<bool()> cancelled;
        std::function<void()> clear_cancel;  // at the start of each trial's loop
        std::function<void(const QString& line)> log;  // communication log
    };

    explicit TBaudSearch(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // All rates in order: true when the drive answered at one (the port stays open at it).
    bool search();
    // One trial: 1 drive found, 0 no drive at this rate, -1 cancelled or port not opened.
    int try_baudrate(std::int32_t rate);

    // Trials run so far, for the window's tests.
    int trials() const { return m_trials; }

private:
    Hooks m_hooks;
    int m_trials = 0;
};

// Waits until the processor's port is readable, at most `max_ms` of real time (and never
// past the processor's next deadline). The search loop's default wait.
void wait_for_port(TCommProc& proc, int max_ms);

}  // namespace tvx
