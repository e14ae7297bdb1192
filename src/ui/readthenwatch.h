#pragma once
// The drive dialogue of a window that reads once and then watches the drive: its first reading
// and its cycle, each a drive sequence built when it is due.
#include "comm/drivesequence.h"

#include <functional>

namespace tvx {

class tUpdateForm;

// One tick of the window's dialogue: when no sequence runs, the first reading is built while
// the window is in its first-reading state, the cycle once it is not; a sequence that has
// ended is dropped.
void step_read_then_watch(tUpdateForm& window, TCommProc& proc, TDriveSequence& seq,
                          const std::function<void()>& build_first_read, const std::function<void()>& build_cycle);

}  // namespace tvx
