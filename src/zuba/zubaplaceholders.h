#pragma once
// The operator-mode windows are not built yet: each opener registers a small window under its task name
// that says so, so that the main window's window set and the task list work as they will
// with the real windows.
#include "ui/placeholderwindow.h"

#include <QString>

namespace tvx {

// Opens the target positions window (task "position_zuba").
void menu_position_zuba();

// The operator's choice when the drive is not usable for operator work. reason: 0 invalid
// operating mode, 1 old firmware, 2 no or corrupt firmware, 3 not parameterised. Returns the
// action: 0 switch to positioning, 1 log in as system integrator, 2 exit, 3 ignore, 4 load a
// parameter set, 5 nothing chosen.
int ask_invalid_opmode_zuba(int reason);


}  // namespace tvx
