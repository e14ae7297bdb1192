#pragma once
// Where the emulator's objects come from: the program's "commobj.ini" with the catalogue as
// profile (start values and limits), or a small built-in set when those files are missing.
#include "emulator/driveemulator.h"

#include <QString>

#include <vector>

namespace tvx::emu {

// The built-in objects: enough of a drive for the protocol tests.
std::vector<EmuObjectSpec> builtin_object_set();

// Reads "commobj.ini" and the catalogue from `data_dir`. False with *error when the
// descriptor file is missing or unreadable.
bool load_object_set(const QString& data_dir, std::vector<EmuObjectSpec>* specs, QString* error);

// The recording that "ROD" hands out until a test sets another: a sine, a ramp, a square
// wave and a counter, 4096 samples each.
std::vector<qint32> default_recording(int channel);

}  // namespace tvx::emu
