#pragma once
// The operator-mode windows are not built yet: each opener registers a small window under its task name
// that says so, so that the main window's window set and the task list work as they will
// with the real windows.
#include "ui/placeholderwindow.h"

#include <QString>

namespace tvx {

// Opens the target positions window (task "position_zuba").
void menu_position_zuba();

}  // namespace tvx
