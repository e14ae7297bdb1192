#pragma once
// Serves the drive emulator on a pseudo-terminal: the program opens the terminal's path like
// any serial port. The server keeps the terminal's other end open itself, so programs may
// come and go.
#include "emulator/driveemulator.h"

#include <QString>

#include <atomic>
#include <vector>

namespace tvx::emu {

class PtyServer {
public:
    explicit PtyServer(DriveEmulator& emulator);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the terminal (raw, at the emulator's rate) and attaches the emulator to it.
    bool start(QString* error);
    QString path() const { return m_path; }
    // A symbolic link to the terminal. An existing link is replaced; any other file at that
    // place is left alone (false).
    bool make_link(const QString& link, QString* error);
    void remove_link();

    // Takes what arrived and carries out due work, waiting at most `timeout_ms` (0: not at
    // all) for something to happen.
    void step(int timeout_ms);
    // Steps until stop() is called (from any thread or a signal handler).
    void serve();
    void stop();

    // The rate the program has set on its end of the terminal (0 when unknown).
    int host_baud() const;

    // Turnarounds seen from this side (benchmarks): for each answer, the time from its last
    // write to the first bytes of the next request, in us. Only the stepping thread may use it.
    const std::vector<qint64>& turnarounds() const { return m_turnarounds; }
    void clear_turnarounds() { m_turnarounds.clear(); }
    static constexpr std::size_t max_turnarounds = 1000000;

    // The stretch before an answer's due time that a paced server waits out awake (us).
    static constexpr qint64 spin_us = 150;
    // How long after an answer a paced server waits awake for the next request (us).
    static constexpr qint64 listen_us = 400;

private:
    DriveEmulator& m_emu;
    int m_master = -1;
    int m_slave = -1;  // held open so the terminal survives the program's closing
    int m_wake = -1;
    QString m_path;
    QString m_link;
    std::atomic<bool> m_stop{false};
    qint64 m_sent_at_us = -1;  // when the last bytes went out (paced servers listen awake after it)
    qint64 m_answered_at_us = -1;  // the same, kept until the next request's first bytes
    std::vector<qint64> m_turnarounds;
};

}  // namespace tvx::emu
