#pragma once
// The analog and CAN windows are not built yet: each opener registers a small window under its task name
// that says so, so that the main window's window set and the task list work as they will
// with the real windows.
#include "ui/placeholderwindow.h"

#include <QString>

namespace tvx {

// Opens the analog outputs window (task "analogOUT").
void menu_analogOUT(int channel);


}  // namespace tvx
