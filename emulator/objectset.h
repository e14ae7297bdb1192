#pragma once
// Where the emulator's objects come from: the program's "commobj.ini" with the catalogue as
// profile (start values and limits), or a small built-in set when those files are missing.
#include "emulator/driveemulator.h"

#include <QString>

#include <vector>

namespace tvx::emu {

// The built-in objects: enough of a drive for the protocol tests.
std::vector<EmuObjectSpec> builtin_object_set();

// Reads "commobj.ini" from `data_dir` and takes start values and limits from the object
// catalogue; catalogue objects that the descriptor file lacks join as well. False when
// neither file gives an object. *error collects what was missing, also on success.
bool load_object_set(const QString& data_dir, std::vector<EmuObjectSpec>* specs, QString* error);
// The catalogue for a data folder: in it, else beside the running program ("" when none).
QString find_catalogue(const QString& data_dir);

// The recording that "ROD" hands out until a test sets another: a sine, a ramp, a square
// wave and a counter, 4096 samples each.
std::vector<qint32> default_recording(int channel);

}  // namespace tvx::emu
