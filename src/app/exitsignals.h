#pragma once
// The signals that end the program from outside (SIGTERM, SIGHUP, SIGINT): the handler only
// writes the signal's number into a pipe; the event loop reads it and ends the program the
// orderly way, its owed stops and restores included. Every further signal is handed on too
// (it never cancels the first), and the process is gone at the latest half a minute after the
// first.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tvx {

class TExitSignals : public QObject {
public:
    // `on_signal` runs in the event loop with the number of the signal that came.
    explicit TExitSignals(std::function<void(int)> on_signal, QObject* parent = nullptr);
    ~TExitSignals() override;
    TExitSignals(const TExitSignals&) = delete;
    TExitSignals& operator=(const TExitSignals&) = delete;
    // False when the pipe or a handler could not be set up (the signals then end the
    // program as they did by default).
    bool installed() const { return m_installed; }

private:
    void take_signal();

    std::function<void(int)> m_on_signal;
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
    bool m_alarm_set = false;
};

}  // namespace tvx
