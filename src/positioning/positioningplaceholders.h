#pragma once
// The positioning and setpoint windows are not built yet: each opener registers a small window under its task name
// that says so, so that the main window's window set and the task list work as they will
// with the real windows.
#include "ui/placeholderwindow.h"

#include <QString>

namespace tvx {


// Opens the endurance test window (task "dauertest").
void menu_dauertest();

// Opens the setpoint selection window (task "soll").
void menu_soll(int page);

// Opens the setpoint ramps window (task "sollrampe").
void menu_sollrampeDlg(int unused);

// Opens the setpoint presets window (task "sollvor").
void menu_sollvor(int channel, int second);


}  // namespace tvx
