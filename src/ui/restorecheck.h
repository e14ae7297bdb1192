#pragma once
// The restore of a Cancel: the writes that put the window's opening values back are recorded,
// read back once they have all gone (what the drive does not hold is written again and read
// back once more), and only then is the user told "Old values are restored!" — or, through the
// same shared success message, which values the drive would not take back and why.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace tvx {

class TCommProc;

class TRestoreCheck {
public:
    TRestoreCheck();
    // How a recorded write is named to the user (default: the value's name, with its set or line).
    using Names = std::function<QStringList(const TWriteLedger::Entry& entry)>;
    // From here on the sequence's writes are the restore's (a sequence records into one ledger).
    void record(TDriveSequence& seq);
    // After the restore's last write: the read-back, then the message. Without
    // `say_when_held`, only what the drive would not take back is told (a window that puts
    // back its own setting as it closes, which the user did not ask to be restored).
    // `also_not_restored` gives lines of values the window left out of the restore on purpose
    // (with their reason), named with the others.
    void add_check_and_say(TDriveSequence& seq, TCommProc& proc, Names names = {}, bool say_when_held = true,
                           std::function<QStringList()> also_not_restored = {});
    // Values the check reads back as well, taken as the check is reached (the window's record of
    // what it wrote, with what the drive held at its opening): each one the restore's own writes
    // did not reach. What the window does not put back is read only (TWriteLedger::Entry).
    using Extra = std::function<std::vector<TWriteLedger::Entry>()>;
    void also_check(Extra extra) { m_extra = std::move(extra); }

private:
    TWriteLedger m_ledger;
    // What the window moved on its own (TWriteLedger::Entry::moved), checked and put back once
    // the rest is: a pointer after the values behind it, a marker only behind its change.
    TWriteLedger m_moved;
    std::vector<TWriteLedger::Finding> m_failures;  // the rest's, kept across the second check
    Extra m_extra;
    std::vector<TWriteLedger::Entry> m_unknown;  // extras without an opening value: named only
};

}  // namespace tvx
