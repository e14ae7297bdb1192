#pragma once
// A stop the program owes the drive: one or a few writes (a stop bit set in a word read fresh,
// zero setpoints, Motor Off) that the communication processor sends before any other request,
// again until the drive confirms each, across a line failure and before the program ends.
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace tvx {

struct TStopStep {
    QString object;
    // The value written; with `bits` the bits set in the word as read fresh just before.
    std::uint32_t value = 0;
    bool bits = false;
    // With `bits`: the bits cleared in the fresh word before `value` is set (a restore of bits).
    std::uint32_t clear = 0;
};

struct TStopJob {
    // Names the stop when the drive keeps refusing it (the box and the log).
    QString name;
    std::vector<TStopStep> steps;
    // Goes out only while no window holds the processor: steps that select a position set
    // would otherwise come between another window's pointer and the fields it selects.
    bool after_holds = false;
    // Motor Off is offered when the drive keeps refusing this stop.
    bool offer_motor_off = true;
    // Each step depends on the one before (a pointer and the field it selects): once one is
    // given up, the rest of the job is not sent.
    bool chained = false;
    // It puts back what the program had changed: kept once through, for the read back that
    // checks the drive holds it (TCommProc::take_restores).
    bool restore = false;
    // A write of it was given up (the processor's record).
    bool failed = false;
    // Motor Off the user chose (or the end sends for a stop nobody could be asked about): it
    // goes out before every other stop, the one under way included, and no stop queued later
    // goes in front of it.
    bool chosen = false;
};

// A stop bit: the word read fresh, `mask` set, written back.
inline TStopJob stop_bits_job(const QString& name, const QString& object, std::uint32_t mask)
{
    return TStopJob{name, {TStopStep{object, mask, true}}};
}

// Plain writes in their order.
inline TStopJob stop_writes_job(const QString& name, std::vector<std::pair<QString, std::uint32_t>> writes)
{
    TStopJob job{name, {}};
    for (auto& [object, value] : writes)
        job.steps.push_back(TStopStep{std::move(object), value, false});
    return job;
}

// The drive's command word and the values of the controller command written to it.
inline const QString k_command_object = QStringLiteral("rs232_kommando");
inline constexpr std::uint32_t k_command_motor_off = 2;
// Motor Off: the controller disabled through the command word.
TStopJob motor_off_job();
// The stop that a window's write of `value` to `object` is (Motor Off, the homing stop,
// command 80, the stop bit of the positioning command word, a zero setpoint on the serial
// line); false when the write stops nothing.
bool stop_of_write(const QString& object, std::uint32_t value, TStopJob& job);
// Whether a write of `value` to `object` starts a motion (the controller enable, a homing
// run, a position set or the course program started, a serial setpoint other than zero).
bool write_starts_motion(const QString& object, std::uint32_t value);

}  // namespace tvx
