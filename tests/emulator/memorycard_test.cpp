// The emulated memory card: presence and initialisation in the status word, the jobs started
// with bits of seqc_opmode and cleared by the drive, the file numbering, loading by name or
// the newest file, and the knobs for a full card and jobs that never finish.
#include "emulator/driveemulator.h"
#include "emulator/memorycard.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

// Bit 22 of rs232_stat_sum, set while a card is in and initialised.
constexpr qint32 k_ready = 1 << 22;

// The tests work on the objects directly, without a serial line. A job is started by setting its
// bit in seqc_opmode and moves on in poll() as the manual clock advances; the outcome is read from
// the same bit, the status word and the card model. Jobs are started after ready_card(), since a
// card first needs time to initialise.
class Card : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(emu.load_error(), QString());
        card = emu.model<MemoryCard>();
        ASSERT_NE(card, nullptr);
    }
    qint32 value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(emu.value(QString::fromLatin1(name), &v)) << name;
        return v;
    }
    void set(const char* name, qint32 v) { ASSERT_TRUE(emu.set_value(QString::fromLatin1(name), v)) << name; }
    // Time passes in steps of 50 ms.
    void wait(int ms)
    {
        // Polls come before each step and once more at the end, so wait(50) polls at its start and
        // again after 50 ms.
        for (int t = 0; t < ms; t += 50) {
            emu.poll();
            clock.advance(50);
        }
        emu.poll();
    }
    // The name must be padded with blanks to eight characters, as each object holds four: "PARAMS
    // " is split into "PARA" and "MS  ".
    void name(const QString& eight)
    {
        set("mmc_filename0", static_cast<qint32>(MemoryCard::text_word(eight.left(4))));
        set("mmc_filename1", static_cast<qint32>(MemoryCard::text_word(eight.mid(4, 4))));
    }
    QString shown_name() { return MemoryCard::word_text(value("mmc_filename0")) + MemoryCard::word_text(value("mmc_filename1")); }
    // The other bits are kept, so several jobs can be requested one after another without
    // cancelling each other.
    void start(int bit) { set("seqc_opmode", value("seqc_opmode") | (1 << bit)); }
    bool running(int bit) { return (value("seqc_opmode") & (1 << bit)) != 0; }
    // The wait of 1000 ms covers the initialisation of the card.
    void ready_card()
    {
        card->insert();
        wait(1000);
        ASSERT_TRUE(card->ready());
    }

    // Declared before the emulator, so the clock exists when the emulator is built and outlives
    // it.
    tvx::test::ManualClock clock;
    DriveEmulator emu{tvx::test::source_data_dir()};
    MemoryCard* card = nullptr;
};

TEST_F(Card, MissingUntilInsertedThenReadyAfterItsInitialisation)
{
    wait(1000);
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, 0);
    EXPECT_EQ(shown_name(), QString(8, QLatin1Char(' '))) << "no name yet";
    card->insert();
    emu.poll();
    // Only a poll has passed since the insertion, no time at all.
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, 0) << "still initialising";
    wait(1000);
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, k_ready);
    EXPECT_EQ(value("rs232_stat_sum") & 0x8000, 0x8000) << "the other bits stay";
    card->remove();
    wait(50);
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, 0);
}

TEST_F(Card, CopiesToTheCardAreNumberedAndTheBitClearedWhenDone)
{
    ready_card();
    set("spdc_ctrl_gain", 4242);
    name(QStringLiteral("PARAMS  "));
    start(MemoryCard::bit_to_card);
    // Long enough for the job to be taken up, too short for it to finish.
    wait(50);
    EXPECT_TRUE(running(MemoryCard::bit_to_card));
    wait(2000);
    EXPECT_FALSE(running(MemoryCard::bit_to_card));
    EXPECT_EQ(shown_name(), QStringLiteral("PARAMS00"));
    // The name has to be written again because the first copy replaced it with "PARAMS00". With
    // the same base name the second copy gets the next number.
    name(QStringLiteral("PARAMS  "));
    start(MemoryCard::bit_to_card);
    wait(2000);
    EXPECT_EQ(card->file_names(), (QStringList{"PARAMS00", "PARAMS01"}));
    qint32 v = 0;
    // The value is read from the file on the card, not from the drive, so it proves what was
    // copied.
    EXPECT_TRUE(card->file_value(QStringLiteral("PARAMS01"), QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 4242);
}

TEST_F(Card, LoadsByNameOrTheNewestFile)
{
    ready_card();
    // The order of these calls decides which file is the newest: NEW is added last.
    card->add_file(QStringLiteral("OLD"), {{QStringLiteral("spdc_ctrl_gain"), 1}});
    card->add_file(QStringLiteral("NEW"), {{QStringLiteral("spdc_ctrl_gain"), 2}});
    name(QStringLiteral("OLD     "));
    start(MemoryCard::bit_to_drive);
    wait(2000);
    EXPECT_FALSE(running(MemoryCard::bit_to_drive));
    EXPECT_EQ(value("spdc_ctrl_gain"), 1);
    set("mmc_conf", 2);
    // With mmc_conf set to 2 this job puts the name of the newest file into the name objects,
    // replacing "OLD".
    start(MemoryCard::bit_names);
    wait(500);
    EXPECT_FALSE(running(MemoryCard::bit_names));
    EXPECT_EQ(shown_name(), QStringLiteral("NEW     "));
    start(MemoryCard::bit_to_drive);
    wait(2000);
    EXPECT_EQ(value("spdc_ctrl_gain"), 2);
    EXPECT_EQ(card->loads_into_drive(), 2);
    EXPECT_EQ(value("rs232_stat_sum") & (3 << 16), 0) << "no warning, no error";
}

TEST_F(Card, MissingFileIsAnErrorOfTheDrive)
{
    ready_card();
    name(QStringLiteral("NOSUCH  "));
    start(MemoryCard::bit_to_drive);
    wait(2000);
    // A load that fails still has its bit cleared, unlike a failed copy to the card. The failure
    // shows in bit 17 of the status word.
    EXPECT_FALSE(running(MemoryCard::bit_to_drive));
    EXPECT_EQ(value("rs232_stat_sum") & (1 << 17), 1 << 17);
    EXPECT_EQ(card->loads_into_drive(), 0);
}

TEST_F(Card, FullCardFailsAndDropsOut)
{
    ready_card();
    // With no capacity even the first file does not fit.
    card->set_capacity(0);
    name(QStringLiteral("PARAMS  "));
    start(MemoryCard::bit_to_card);
    wait(2000);
    EXPECT_TRUE(running(MemoryCard::bit_to_card)) << "a failed copy stays set";
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, 0);
    EXPECT_TRUE(card->file_names().isEmpty());
}

TEST_F(Card, JobsThatNeverFinish)
{
    ready_card();
    card->set_never_finish(true);
    for (int bit : {MemoryCard::bit_names, MemoryCard::bit_to_card, MemoryCard::bit_to_drive})
        start(bit);
    // Five times the wait that the other tests allow for a copy or a load.
    wait(10000);
    for (int bit : {MemoryCard::bit_names, MemoryCard::bit_to_card, MemoryCard::bit_to_drive})
        EXPECT_TRUE(running(bit)) << bit;
    // The card stays ready, which tells a hanging job from a full card, where this bit drops.
    EXPECT_EQ(value("rs232_stat_sum") & k_ready, k_ready);
}

}  // namespace
