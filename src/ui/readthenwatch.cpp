/*
 * Moves a window's drive sequence on by one step per call, reading the window's state only when
 * the sequence is empty.
 */
#include "ui/readthenwatch.h"

#include "ui/updateform.h"

namespace tvx {

void step_read_then_watch(tUpdateForm& window, TCommProc& proc, TDriveSequence& seq,
                          const std::function<void()>& build_first_read, const std::function<void()>& build_cycle)
{
    if (seq.empty()) {
        if (window.get_state() == prog_read_basic)
            build_first_read();
        else
            build_cycle();
    }
    // Any status but running drops the sequence, failure included.
    if (seq.step(proc, window.handle()) != TDriveSequence::Status::running)
        seq.clear(&proc, window.handle());
}

}  // namespace tvx
