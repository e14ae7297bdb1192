// The ledger of writes the drive has not saved holds values, never commands: after a line
// fault the save's check reads back what was written and writes the differences again, but a
// command word (or the command bits of a word) written again would do its job again. Generated
// over the object table the program loads: every object with command bits is written with one
// of them set, the drive does the job and clears it, the line faults, and the save's check runs.
#include "comm/commandwords.h"
#include "comm/commblock.h"
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "support/drivewindow.h"
#include "support/sequencewindow.h"

#include <gtest/gtest.h>

#include <bit>

namespace tvx::test {
namespace {

class LedgerCommandsTest : public DriveWindowTest {
protected:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The save list the program ships (what "SAVE!" stores): the processor's ledger of
        // writes the drive has not saved follows it.
        TCommblock* block = proc.commblock();
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(use_shipped_save_list(*block, catalogue));
        w = new SequenceWindow;
        w->setObjectName(QStringLiteral("sequence"));
        ASSERT_TRUE(tasks.melden(w, true, QStringLiteral("sequence")));
    }
    // Runs the steps built into the window's sequence until they have ended.
    bool run(const std::function<void(TDriveSequence&)>& build)
    {
        const int before = w->ended;
        build(w->seq);
        return run_until([&] { return w->ended > before; }, 4000);
    }
    // One garbled answer: every write since the last save is in doubt. Then the save, with its
    // check of them, from a clean wire.
    void fault_the_line()
    {
        const std::uint64_t faults = proc.line_fault_count();
        drive.inject(emu::Fault::garbage);
        std::uint32_t dummy = 0;
        ASSERT_TRUE(run([&](TDriveSequence& s) { s.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, store_in(dummy)); }));
        ASSERT_NE(proc.line_fault_count(), faults);
    }
    SaveOutcome save()
    {
        clear_wire();
        SaveOutcome outcome = SaveOutcome::in_doubt;
        EXPECT_TRUE(run([&](TDriveSequence& s) { add_save(s, proc, [&](SaveOutcome o, const QString&) { outcome = o; }); }));
        return outcome;
    }
    SequenceWindow* w = nullptr;
};

// A value the drive limited on a clean line ("done, limited") is neither the one written nor one
// written before: the save's check after a line fault must not write the earlier value again
// (a change put back with a limited answer would come back half).
TEST_F(LedgerCommandsTest, ALimitedWriteLeavesNoEarlierValueForTheSavesCheck)
{
    const QString gain = QStringLiteral("spdc_ctrl_gain");
    const qint32 first = drive_value(gain) + 65536;
    ASSERT_TRUE(run([&](TDriveSequence& s) { s.write(gain, false, [first] { return std::uint32_t(first); }); }));
    drive.set_error_answer(gain, 4, 1, QStringLiteral("w"));
    ASSERT_TRUE(run([&](TDriveSequence& s) { s.write(gain, false, [first] { return std::uint32_t(first + 2); }).accept_limited(); }));
    set_drive(gain, first + 1);  // as the drive limited it

    fault_the_line();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(save(), SaveOutcome::confirmed);
    EXPECT_TRUE(wire().filter(QStringLiteral("ow:") + address(gain), Qt::CaseInsensitive).isEmpty()) << wire().join(' ').toStdString();
    EXPECT_EQ(drive_value(gain), first + 1);
}

// A value put back (a Cancel's restore, the undo of a change) stays what the window means the
// drive to hold even when the drive refuses it on a clean line: the save's check after a line
// fault must not write the value the window took back into the drive again. A plain write
// refused on a clean line leaves the drive on the value written before, which the check still
// makes sure of (a restart may have lost it).
TEST_F(LedgerCommandsTest, AValuePutBackAndRefusedIsWhatTheSavesCheckKeeps)
{
    const QString gain = QStringLiteral("spdc_ctrl_gain");
    struct Case {
        const char* name;
        bool puts_back;
    };
    for (const Case c : {Case{"put back", true}, Case{"plain write", false}}) {
        SCOPED_TRACE(c.name);
        const qint32 opening = drive_value(gain);
        const qint32 changed = opening + 65536;
        ASSERT_TRUE(run([&](TDriveSequence& s) { s.write(gain, false, [changed] { return std::uint32_t(changed); }); }));
        drive.set_error_answer(gain, 8, 1, QStringLiteral("w"));
        TWriteLedger restore;
        restore.keep_refused(c.puts_back);
        ASSERT_TRUE(run([&](TDriveSequence& s) {
            s.record_writes(&restore);
            s.write(gain, false, [opening] { return std::uint32_t(opening); });
        }));
        // The drive holds the value of the opening after all (the refusal was another's).
        set_drive(gain, opening);

        fault_the_line();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(save(), SaveOutcome::confirmed);
        const QStringList rewrites = wire().filter(QStringLiteral("ow:") + address(gain), Qt::CaseInsensitive);
        if (c.puts_back) {
            EXPECT_TRUE(rewrites.isEmpty()) << wire().join(' ').toStdString();
            EXPECT_EQ(drive_value(gain), opening);
        } else {
            EXPECT_FALSE(rewrites.isEmpty()) << wire().join(' ').toStdString();
            EXPECT_EQ(drive_value(gain), changed);
        }
        set_drive(gain, opening);
    }
}

TEST_F(LedgerCommandsTest, NoCommandIsWrittenAgainByTheSavesCheck)
{
    TCommblock* block = proc.commblock();
    ASSERT_NE(block, nullptr);
    std::vector<tCommObject> commands;
    for (int i = 0; i < block->normal_count(); ++i)
        if (command_bits(block->normal_at(i)) != 0 && block->normal_at(i).commtype != ro)
            commands.push_back(block->normal_at(i));
    for (int i = 0; i < block->rs232_count(); ++i)
        if (command_bits(block->rs232_at(i)) != 0 && block->rs232_at(i).commtype != ro)
            commands.push_back(block->rs232_at(i));
    ASSERT_FALSE(commands.empty());

    // A plain value written alongside, changed behind the program's back: the check must
    // write it again, which shows that it ran.
    const QString value_object = QStringLiteral("spdc_ctrl_gain");
    const qint32 gain = drive_value(value_object) + 65536;
    ASSERT_TRUE(run([&](TDriveSequence& s) { s.write(value_object, false, [gain] { return std::uint32_t(gain); }); }));
    set_drive(value_object, gain + 1);

    QStringList names;
    for (const tCommObject& o : commands) {
        names << o.name;
        const std::uint32_t bits = command_bits(o);
        const std::uint32_t before = static_cast<std::uint32_t>(drive_value(o.name));
        // One command bit set in the word as the drive has it (the highest: a job, not a stop).
        const std::uint32_t job = std::uint32_t(1) << (31 - std::countl_zero(bits));
        const std::uint32_t word = (before & ~bits) | job;
        ASSERT_TRUE(run([&](TDriveSequence& s) { s.write(o.name, o.is_signed, [word] { return word; }); })) << o.name.toStdString();
        // The drive has done the job and cleared its bit.
        if (o.commtype != wo)
            set_drive(o.name, static_cast<qint32>(before));
    }

    fault_the_line();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(save(), SaveOutcome::confirmed);
    const QStringList lines = wire();
    const qsizetype save = lines.indexOf(QStringLiteral("SAVE!"));
    ASSERT_GE(save, 0) << lines.join(QLatin1Char(' ')).toStdString();
    const QString value_written =
        QStringLiteral("ow:%1:%2").arg(address(value_object), QString::number(gain, 16).rightJustified(8, QLatin1Char('0')));
    EXPECT_TRUE(lines.mid(0, save).join(QLatin1Char(' ')).contains(value_written, Qt::CaseInsensitive))
        << "the check writes the value back: " << lines.join(QLatin1Char(' ')).toStdString();
    for (const tCommObject& o : commands) {
        const std::uint32_t bits = command_bits(o);
        const QString prefix = QStringLiteral("ow:") + address(o.name) + QLatin1Char(':');
        for (const QString& l : lines.mid(0, save)) {
            if (l.startsWith(prefix, Qt::CaseInsensitive)) {
                EXPECT_EQ(l.mid(prefix.size()).toUInt(nullptr, 16) & bits, 0u)
                    << o.name.toStdString() << " written again with a command: " << l.toStdString();
            }
        }
        qint32 stored = 0;
        if (o.commtype != wo && drive.saved_value(o.name, &stored)) {
            EXPECT_EQ(static_cast<std::uint32_t>(stored) & bits, static_cast<std::uint32_t>(drive_value(o.name)) & bits)
                << o.name.toStdString() << " saved with a command the drive had done";
        }
    }
    RecordProperty("commands", names.join(QLatin1Char(' ')).toStdString());
}

}  // namespace
}  // namespace tvx::test
