#pragma once
// One monotonic millisecond clock for every time-out and delay of the program.
// Tests install a ManualTickSource and move time by hand.
#include <cstdint>

namespace tvx {

using Tick = std::int64_t;  // milliseconds, never wraps in practice

class TickSource {
public:
    virtual ~TickSource() = default;
    virtual Tick now() const = 0;
    // The same clock in microseconds, for waits shorter than a millisecond.
    virtual std::int64_t now_us() const { return now() * 1000; }
};

// Steady clock of the system.
class SystemTickSource final : public TickSource {
public:
    Tick now() const override;
    std::int64_t now_us() const override;
};

// Clock that moves only when told to; for tests.
class ManualTickSource : public TickSource {
public:
    explicit ManualTickSource(Tick start = 1000) : m_now(start) {}
    Tick now() const override { return m_now; }
    void advance(Tick ms) { m_now += ms; }
    void set(Tick t) { m_now = t; }

private:
    Tick m_now;
};

// The clock the program reads. Defaults to the system clock.
TickSource& tick_source();
// Installs another clock (nullptr restores the system clock). The caller keeps ownership.
void set_tick_source(TickSource* source);
// Shorthand for tick_source().now().
Tick get_tick_count();
// Shorthand for tick_source().now_us().
std::int64_t get_tick_us();

// Installs a clock for the lifetime of a scope.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource* source);
    ~ScopedTickSource();
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource* m_previous;
};

}  // namespace tvx
