#pragma once
// Where the communication processor reports its log lines, its time-out count and its state
// text. The communication log window implements it; without a sink nothing is logged.
#include <QString>

#include <cstdint>

namespace tvx {

class TCommLogSink {
public:
    virtual ~TCommLogSink() = default;
    // One log line (sent lines start with ">", answers with "<").
    virtual void debug_out(const QString& line) = 0;
    // The time-out count changed ("Timeouts: %d").
    virtual void show_timeout_count(std::uint32_t count) = 0;
    // True once the log window has been shown; only then the state text is refreshed.
    virtual bool log_active() const = 0;
    // The processor's state text, refreshed on every poll while the log is active.
    virtual void show_state_text(const QString& text) = 0;
    // Shows or hides the log window (the main window's menu item asks for it).
    virtual void show_log(bool visible) { (void)visible; }
};

}  // namespace tvx
