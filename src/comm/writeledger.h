#pragma once
// What a window wrote into the drive since the line was last known to be in step, and the
// check of it before a save or a confirmation.
//
// Once an answer did not fit its request (a late answer, a line out of step, a request sent
// again), every answer since the last one known to be in step may have been another request's:
// a write taken as done may have been refused, a refusal may have been another write's. A
// drive sequence that records its writes here (TDriveSequence::record_writes) lets the window
// find out before it saves or confirms: add_check reads back what was written since then,
// writes the differences again and tells, per value, whether the drive holds it and, if not,
// why (its refusal on a clean line, or that it could not be made sure).
//
// A write of a pointer object (add_selector: a position set's or a course-program line's
// pointer) selects what the writes after it go into, until the processor hold is released;
// those are recorded with the set or line, and checked and written again with it selected.
//
// A restart loses all the drive had not saved: what was written is kept until the drive
// confirms a save (or, for a window, until it is cleared), and every line fault since a value
// was written or last found held puts it in doubt again. A check whose own reads met a fault
// checks what it had found held once more. The processor keeps one ledger of every window's
// writes (TCommProc::unsaved_writes) for the saves.
#include "comm/drivesequence.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

#include <cstdint>
#include <utility>
#include <vector>

namespace tvx {

class TCommProc;
struct tCommObject;

class TWriteLedger {
public:
    // One value written: the whole object, or the bits of `mask` of a word others write too.
    struct Entry {
        QString object;
        bool is_signed = false;
        std::uint32_t value = 0;
        std::uint32_t mask = ~0u;
        QString selector;       // the pointer the write went behind (empty: none)
        std::int32_t index = -1;  // the set or line it selected
        bool taken = false;     // the drive answered as if it took it
        bool puts_back = false;  // what the window means the drive to hold (a restore, an undo)
        std::uint64_t faults_before = 0;  // the line's fault count as the write went out
                                          // (or as the drive was last found holding it)
        std::uint64_t saves = ~0ull;      // the drive's confirmed saves then (~0: not known)
        // Checks since its write that could not make sure of it: after as many as a check has
        // rounds it counts as not held (named, no longer in doubt), so no check runs for ever.
        int unsure = 0;
        // Read back and compared, never written by a check (a value its window does not put
        // back); `not_held` names why the drive holds another value (empty: the plain reason).
        bool read_only = false;
        QString not_held;
        // No value of the drive's to compare it with: not checked at all, only named (with
        // `not_held`) by whoever lists it.
        bool no_opening = false;
        // How the window that left the value named it (for the menu's save).
        QString shown_as;
        // Written again by a check only when the check found this object (of the same set or
        // line) held or wrote it again: the second axis of a value follows the first.
        QString follows;
        // Moved by the window on its own (a pointer it moved to read its sets, a save/reset
        // marker bit): a restore puts it back after every value behind it is back.
        bool moved = false;
        // Put back only when every other value of the restore is held again: a marker that says
        // a change is still to be saved stays while the change does.
        bool with_rest = false;
    };
    // What a check found of one value.
    struct Finding {
        Entry entry;
        bool held = false;  // the drive holds it (as read back after the line was in step)
        QString reason;     // why not: the drive's refusal of the write again, or no sure answer
    };

    // Writes of `pointer` select what the writes after them go into.
    void add_selector(const QString& pointer);
    // The processor's ledger of every window: a pointer's selection lasts until the next write
    // of it (as in the drive), and only the objects behind it go with it.
    void follow_drive_pointers();
    // Whether `object` lies behind `pointer` (a position set's field, a course-program line).
    static bool behind_pointer(const QString& pointer, const QString& object);
    // The pointer `object` lies behind (empty: none).
    static QString pointer_of(const QString& object);

    // ---- called by a sequence that records its writes
    void sending(const TCommProc& proc);
    void written(const TCommProc& proc, const QString& object, bool is_signed, std::uint32_t value,
                 std::uint32_t mask, bool taken, bool puts_back = false);
    // The processor hold ended: the selection with it.
    void released();
    // A value to be checked as if written (for a window that checks all it wrote): what the
    // window means the drive to hold, written again where the drive does not hold it.
    void note(Entry e)
    {
        e.puts_back = e.puts_back || !e.taken;
        m_entries.push_back(std::move(e));
    }
    // Keeps a write the drive refused on a clean line too (a restore: the drive may hold the
    // value all the same, which only a read-back tells).
    void keep_refused(bool on) { m_keep_refused = on; }
    // Whether it does: the writes it records put values back.
    bool keeps_refused() const { return m_keep_refused; }

    // Whether the line faulted since a recorded write went out: those writes are in doubt.
    bool in_doubt(const TCommProc& proc) const;
    // Adds the check of the recorded writes in doubt (`all`: of every recorded write): each
    // read back (with its set or line selected, the pointers put back afterwards), what the
    // drive does not hold written again and read back once more; after a line fault during
    // the check, what it found held is checked again. What the drive holds stays recorded
    // (a later restart may lose it), what it refused is named in the findings and dropped;
    // the findings are there once the steps have run.
    void add_check(TDriveSequence& seq, TCommProc& proc, bool all);
    // The same, with the writes to check taken as the step is reached (for a check in front
    // of a step that waits, such as a save behind other windows' work). `checked` learns
    // whether there was anything to check.
    void add_check_when_reached(TDriveSequence& seq, TCommProc& proc, bool all,
                                std::function<void(bool checked)> done = {});
    const std::vector<Finding>& findings() const { return m_findings; }
    // Findings of values the drive does not hold.
    std::vector<Finding> failures() const;
    bool empty() const { return m_entries.empty(); }
    // Drops the recorded writes `which` takes (a change the window put back is no longer
    // what it means the drive to hold).
    void drop(const std::function<bool(const Entry&)>& which)
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), which), m_entries.end());
    }
    const std::vector<Entry>& entries() const { return m_entries; }
    void clear();

    // ---- the processor's ledger: every window's writes since the drive last confirmed a save
    // (closed windows' too). A restart loses them, so after a line fault the saves check them.
    static TWriteLedger& unsaved(const TCommProc& proc);
    // How often the drive confirmed a save ("DONE"): what was written before is stored.
    static std::uint64_t confirmed_saves(const TCommProc& proc);
    static void save_confirmed(const TCommProc& proc);
    // A restart or the default set the user asked for: what was not saved is gone on purpose.
    static void drop_unsaved(const TCommProc& proc);
    // Values a window's restore or undo could not put back (what it named), each with the value
    // it meant, until the drive confirms a save: the menu's save reads them back and names
    // every one the drive still holds otherwise.
    static std::vector<Entry>& left_differing(const TCommProc& proc);
    static void add_left_differing(const TCommProc& proc, Entry e);
    // The processor ends.
    static void forget(const TCommProc& proc);
    // The processor sends an object write, and takes its answer (`taken`: the drive's plain
    // "OK!"; a value it limited is not the one written, the window reads what it holds).
    static void processor_sending(const TCommProc& proc);
    // `puts_back`: the write put a value back (TCommProc::set_next_write_puts_back); refused, it
    // still replaces the earlier write of the object, as what the drive is meant to hold.
    static void processor_written(const TCommProc& proc, const tCommObject& object, bool taken, bool puts_back);

    // "name (position set 3)", "name (line 3)": how a finding names its set or line.
    static QString with_index(const QString& name, const Entry& e);

private:
    struct Check {
        Entry entry;
        std::uint64_t faults_read = 0;  // the line's fault count as it was found held
        bool selected = false;  // the drive took the selection of its set or line
        bool got = false;
        std::uint32_t read = 0;
        std::uint64_t serial = 0;
        bool held = false;
        bool rewritten = false;  // written again and taken
        QString refusal;         // the drive refused it written again
        bool held_after = false;
        QString unread;          // the drive refused its read-back (empty: it answered or not at all)
    };
    struct Saved {
        QString pointer;
        bool got = false;
        std::uint32_t value = 0;
    };
    void add_reads(TDriveSequence& seq, TCommProc& proc, bool after_rewrite);
    void add_rewrites(TDriveSequence& seq, TCommProc& proc);
    void add_selection(TDriveSequence& seq, TCommProc& proc, std::size_t i);
    void add_pointers_back(TDriveSequence& seq);
    // Whether reading or writing `e` needs the processor held (a field behind a pointer, or the
    // pointer itself).
    bool held_access(const Entry& e) const;
    void add_round(TDriveSequence& seq, TCommProc& proc, bool all, int round);
    void take_round(int round);
    void drop_saved(const TCommProc& proc);
    static bool same_key(const Entry& a, const Entry& b);

    QStringList m_selectors;
    bool m_drive_wide = false;  // follow_drive_pointers
    bool m_keep_refused = false;
    std::map<QString, std::pair<std::int32_t, std::uint64_t>> m_pointers;  // pointer: value, faults then
    QString m_selector;  // the selection of the writes now (empty: none)
    std::int32_t m_index = -1;
    std::uint64_t m_faults_sending = 0;
    std::uint64_t m_selection_faults = 0;  // as the selection's write went out
    std::vector<Entry> m_entries;
    std::vector<Check> m_checks;
    std::vector<Saved> m_saved;
    std::vector<Finding> m_findings;
};

}  // namespace tvx
