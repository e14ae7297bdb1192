#pragma once
// The restore of a Cancel: the writes that put the window's opening values back are recorded,
// read back once they have all gone (what the drive does not hold is written again and read
// back once more), and only then is the user told "Old values are restored!" — or, through the
// same shared success message, which values the drive would not take back and why.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"

#include <QStringList>

#include <functional>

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

private:
    TWriteLedger m_ledger;
};

}  // namespace tvx
