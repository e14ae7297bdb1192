#pragma once
// The course-program windows select a line by writing ftd_pointer_course_prog and then read or
// write that line: they hold the processor from the pointer write to the line access, so that
// no other window's pointer write comes in between.
#include "comm/commproc.h"
#include "comm/drivesequence.h"

namespace tvx {

// Waits, tick by tick, until the processor is held for the owner.
inline TDriveSequence& hold_processor(TDriveSequence& seq, TCommProc& proc, WindowHandle owner)
{
    return seq.wait_until([&proc, owner] { return proc.hold(owner); });
}

inline TDriveSequence& release_processor(TDriveSequence& seq, TCommProc& proc, WindowHandle owner)
{
    return seq.local([&proc, owner] { proc.release(owner); });
}

}  // namespace tvx
