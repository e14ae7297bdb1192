#pragma once
// The program's name as its edition calls it: the caption of boxes that have none of their
// own. Kept here and not as Qt's application display name, which the window system would
// append to every window's caption ("Speed controller — KVL-2 Torvanex").
#include <QString>

namespace tvx {

void set_program_title(const QString& title);
// The title set, else the application's name.
QString program_title();

}  // namespace tvx
