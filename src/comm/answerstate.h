#pragma once
// Whether the answer that the processor handed over last brought what was asked, and if not,
// why, in the user's words. For a window that checks a read or a write in the step right after
// its answer (the processor's last answer is still that one there).
#include "comm/commproc.h"

#include <QString>

namespace tvx {

// The drive's value came (or the write was taken): the expected answer, or an error answer
// that the error filter let pass. A refusal or a request that never went out is none.
bool answer_taken(const TCommProc& proc);
// Why the last answer brought nothing: the drive's refusal named by its code, or that no
// answer came.
QString answer_refusal_text(const TCommProc& proc);

}  // namespace tvx
