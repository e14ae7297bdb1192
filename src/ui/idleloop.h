#pragma once
// The idle pass that drives everything: one step of the communication processor, then one
// tick of the task list. A zero-interval timer runs it while work progresses (several passes in
// one go while the line moves); it sleeps when
// nothing can: while the processor waits for an answer and no byte is buffered it waits for
// the port, a user event or the nearest deadline; while every task is idle it ticks slowly.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace tvx {

class TCommProc;

class TIdleLoop : public QObject {
    Q_OBJECT
public:
    explicit TIdleLoop(QObject* parent = nullptr);
    ~TIdleLoop() override;

    // The pass itself (the main window's idle_cycle).
    void set_pass(std::function<void()> pass) { m_pass = std::move(pass); }
    // Skipped while this says so (the baud-rate search runs its own loop).
    void set_skip(std::function<bool()> skip) { m_skip = std::move(skip); }
    // The processor whose waits decide when the loop may sleep.
    void set_commproc(TCommProc* proc);

    void start();
    void stop();
    bool is_started() const;

    // One guarded pass: false when a pass is already running (a modal box opened from a step
    // keeps every step frozen until it closes) or there is nothing to run.
    bool run_once();
    bool in_pass() const { return m_in_pass; }

    // Longest sleep while tasks are idle, in ms.
    static constexpr int idle_interval_ms = 10;
    // Passes run back to back in one timer event while the line moves: at most this many, for
    // at most this long (us).
    static constexpr int max_passes_per_event = 64;
    static constexpr int max_batch_us = 1000;
    // Passes without a change that a run goes on for, so each task sees the last change.
    static constexpr int turn_passes = 16;
    // The sleep chosen after the last pass, in ms (0: the next pass runs at once).
    int last_interval() const { return m_last_interval; }
    // In us, how soon the awaited answer can be complete (0 once it can); -1 when no answer
    // is awaited or it is overdue by more than `overdue_us` (the drive is slow or silent).
    std::int64_t answer_in_us(std::int64_t overdue_us) const;

private:
    void on_timer();
    void schedule();
    void watch_port(bool on);
    void release_port();

    std::function<void()> m_pass;
    std::function<bool()> m_skip;
    TCommProc* m_proc = nullptr;
    QTimer* m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_watched_fd = -1;
    bool m_in_pass = false;
    int m_quiet_passes = 0;
    int m_last_interval = 0;
    unsigned m_generation = 0;  // changed by start() and stop(): a pass that called either ends the run of passes
};

}  // namespace tvx
