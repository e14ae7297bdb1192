#pragma once
// The I/O, fieldbus and safety windows are not built yet: each opener registers a small window under its task name
// that says so, so that the main window's window set and the task list work as they will
// with the real windows.
#include "ui/placeholderwindow.h"

#include <QString>

namespace tvx {

// Opens the analog inputs window (task "analogIN").
void menu_analogIN(int channel);

// Opens the analog outputs window (task "analogOUT").
void menu_analogOUT(int channel);

// Opens the digital inputs window (task "digitalIN").
void menu_digitalIN();

// Opens the digital outputs window (task "digitalOUT").
void menu_digitalOUT();

// Opens the digital inputs overview window (task "digitalIN_anzeige").
void menu_digitalIN_anzeige(int unused);

// Opens the digital outputs overview window (task "DigitalOUT_anzeige").
void menu_digitalOUT_anzeige();

// Opens the safety parameters window (task "Securitydlg").
void menu_securitydlg(int flag);


}  // namespace tvx
