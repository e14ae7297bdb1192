#pragma once
// Whether the answer that the processor handed over last brought what was asked, and if not,
// why, in the user's words. For a window that checks a read or a write in the step right after
// its answer (the processor's last answer is still that one there).
#include "comm/commproc.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx {

// The drive's value came (or the write was taken): the expected answer, or an error answer
// that the error filter let pass. A refusal or a request that never went out is none.
bool answer_taken(const TCommProc& proc);
// The last answer was a read's value of the drive: taken, and not in doubt (a line out of step
// may have put a stale line in its place).
bool value_taken(const TCommProc& proc);
// The last answer was a read's value of the drive as it is now: value_taken, and in its time
// (not a line that came only after the read's time-out). What a polled display shows.
bool live_value_taken(const TCommProc& proc);
// Why the last answer brought nothing: the drive's refusal named by its code, that it may have
// been a stale line, or that no answer came.
QString answer_refusal_text(const TCommProc& proc);
// Why a value shown is no longer the drive's: its answer turned out to be in doubt.
QString answer_withdrawn_text();
// Why a polled value is not shown: its read was not answered in its time.
QString answer_late_text();
// Why a polled value shown is no longer shown: the line was not in step since it was read.
QString line_fault_text();

// A value taken from an answer may turn out to have been a stale line after it was shown: the
// processor finds the line out of step only when a line comes behind that answer, and then
// puts the answer it handed over last in doubt. Whoever keeps or shows such a value watches its
// answer until the processor hands over the next one, and withdraws the value when it is put in
// doubt (the display shows that it could not be read, until a read in step refreshes it).
class TTakenAnswer {
public:
    // The value of the answer the processor handed over last was taken.
    void took(const TCommProc& proc) { m_serial = proc.answer_serial(); }
    // True once: the answer taken has been put in doubt since. The watch ends there, and also
    // once a later answer has been handed over (the processor puts only its last one in doubt).
    bool withdrawn(const TCommProc& proc)
    {
        if (m_serial == 0)
            return false;
        if (proc.answer_in_doubt(m_serial)) {
            m_serial = 0;
            return true;
        }
        if (proc.answer_serial() != m_serial)
            m_serial = 0;
        return false;
    }
    bool watching() const { return m_serial != 0; }
    void forget() { m_serial = 0; }

private:
    std::uint64_t m_serial = 0;
};

// Values a display shows as the drive's live values, each good only while the line stays in
// step after its read. A line fault (a time-out, a bad answer, the line out of step) means the
// poll may lag behind the drive by many seconds, and a value the drive changes by itself (an
// actual value, a status word: a read-only object) read before it is then no reading of the
// drive as it is now: shown as unknown until a read in step brings it again. A setting changes
// only when written; what was read of it in step stands.
class TLiveValues {
public:
    // The value of `object` was taken from the answer the processor handed over last.
    void took(const TCommProc& proc, const QString& object)
    {
        if (proc.last_object_read_only())
            m_taken[object] = proc.line_fault_count();
        else
            m_taken.remove(object);
    }
    // The objects taken before a line fault that came since; they are forgotten.
    QStringList faulted(const TCommProc& proc);
    void forget(const QString& object) { m_taken.remove(object); }
    void clear() { m_taken.clear(); }

private:
    QHash<QString, std::uint64_t> m_taken;  // object -> the processor's line faults at its read
    std::uint64_t m_checked = 0;            // the line faults when last looked at
};

}  // namespace tvx
