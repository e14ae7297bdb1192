#pragma once
// The parameter-set transfers between the drive and a file that the exit query, the first-
// commissioning wizard and the operator check start. They go through this one table, so that
// these callers stay the same whichever file actions stand behind it; tests may put their own
// entries in for the length of a test.
#include <functional>

namespace tvx {

struct TFileTransferCalls {
    // Runs once a started transfer has ended: true when the file was written in full.
    using Ended = std::function<void(bool written)>;
    // Asks for a file and starts reading the drive's whole parameter set into it. False when
    // nothing started (no file chosen, an unusable name, another window holds the
    // communication); the user has been told why, and `ended` never runs.
    std::function<bool(Ended ended)> servo_to_file;
    // Asks for a parameter-set file and starts writing it into the drive; false when nothing
    // started.
    std::function<bool()> file_to_servo;
};

TFileTransferCalls& file_transfer_calls();

}  // namespace tvx
