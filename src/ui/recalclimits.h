#pragma once
// The wait for the main window's recalculation of the software position limits, which the
// windows that change the home offset or the positioning range ask for.
#include <cstdint>

namespace tvx {

class TDriveSequence;

// Steps that ask the main window to recalculate the software position limits and wait until
// it has. Only a main window on a serial connection serves the request; a wait that has not
// ended after `timeout_ms` stops with a message instead of holding the window for ever.
void add_recalc_limits(TDriveSequence& seq, std::uint32_t timeout_ms = 5000);

}  // namespace tvx
