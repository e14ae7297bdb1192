#pragma once
// What the fuzz harnesses share: quiet message boxes and texts, a hand-moved clock,
// files in a folder of the run, and the check that stops a run when an invariant breaks.
// Each harness defines LLVMFuzzerTestOneInput; it is built with libFuzzer and the address and
// undefined-behaviour sanitizers where clang has them, else with replay_main.cpp as a plain
// program that runs every input it is given.
#include "platform/tickclock.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tvx::fuzz {

// Once per process: boxes are counted, never shown; language texts are empty; the clock is
// the one below.
void init();
ManualTickSource& clock();
// Number of boxes raised so far.
int boxes();

// Writes the bytes to a file of that name in the run's own folder and returns its path.
QString put_file(const QString& name, const QByteArray& bytes);
// A path in the run's folder (the file may not exist).
QString path_of(const QString& name);
// A data file shipped with the program (the source tree's data folder).
QString data_file(const QString& name);

// Stops the run (abort, so the fuzzer keeps the input) when an invariant does not hold.
void check(bool condition, const char* what);

inline QByteArray bytes_of(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace tvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
