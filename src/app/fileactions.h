#pragma once
// The file actions that move a whole parameter set between a file and the connected drive
// through the transfer window; the offline actions are the main window's (testbed.h).
#include <QString>

#include <functional>

namespace tvx {

// Loads a file the user picks and starts the transfer into the drive; true when started.
bool file_to_servo();
// Asks for a file name and header and starts the transfer that reads the drive's parameter
// set into that file; true when started. `ended` hears how a started transfer ended: true
// once the file was written in full, false when the window closed without it (aborted, the
// file not written).
bool servo_to_file(std::function<void(bool written)> ended = {});
// Another window holds the drive for itself: says which and returns true.
bool drive_reserved();

}  // namespace tvx
