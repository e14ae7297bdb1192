#pragma once
// A window of the task list that runs the drive sequence it is given, one step a tick: for
// tests that make the program's own dialogues (a save with its check, a read) beside the
// windows under test.
#include "comm/commblock.h"
#include "comm/drivesequence.h"
#include "core/glob.h"
#include "emulator/catalogue.h"
#include "ui/updateform.h"

namespace tvx::test {

class SequenceWindow : public tUpdateForm {
public:
    std::uint8_t ser_Update() override
    {
        if (seq.empty())
            return 0;
        const TDriveSequence::Status s = seq.step(*glob()->commproc, handle());
        if (s != TDriveSequence::Status::running) {
            seq.clear(glob()->commproc, handle());
            ++ended;
        }
        return 0;
    }
    void win_reset() override {}
    void set_strings() override {}
    TDriveSequence seq;
    int ended = 0;
};

// The save list the program ships (what "SAVE!" stores) into `block`: the processor's ledger of
// writes the drive has not saved follows it. False when the list came out empty.
inline bool use_shipped_save_list(TCommblock& block, const Catalogue& catalogue)
{
    for (const QString& line : catalogue.paraset_ini_lines()) {
        if (!line.startsWith(QStringLiteral("USER[")))
            continue;
        const std::uint32_t module = line.mid(5, 1).toUInt();
        block.database_add(0, (module << 16) | line.section(QLatin1Char(':'), 1).toUInt(nullptr, 16));
    }
    block.database_gen_inx();
    return block.user_count() > 0;
}

}  // namespace tvx::test
