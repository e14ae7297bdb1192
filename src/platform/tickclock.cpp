/*
 * Reads time through one global pointer to the current clock, at first the system's steady clock.
 * The pointer has no lock, so switch clocks only while no other thread reads it.
 */
#include "platform/tickclock.h"

#include <chrono>

namespace tvx {

namespace {
SystemTickSource g_system;
TickSource* g_current = &g_system;
}  // namespace

Tick SystemTickSource::now() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemTickSource::now_us() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TickSource& tick_source() { return *g_current; }

void set_tick_source(TickSource* source) { g_current = source ? source : &g_system; }

Tick get_tick_count() { return g_current->now(); }

std::int64_t get_tick_us() { return g_current->now_us(); }

// The old clock is saved before the body replaces it, so nested scopes must end in reverse order.
ScopedTickSource::ScopedTickSource(TickSource* source) : m_previous(g_current)
{
    set_tick_source(source);
}

ScopedTickSource::~ScopedTickSource() { g_current = m_previous; }

}  // namespace tvx
