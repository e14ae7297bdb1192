// What a window could read decides what it may write, whatever path the write takes: a hand-built
// step machine that reads a word fresh and writes it back sends nothing when the read brought
// no value, and the drive keeps its word.
#include "commproc_testkit.h"

namespace tvx::test {
namespace {

using CommProcReadState = CommProcTest;

// The window's fresh read of a word, then its write of the word with a bit cleared, as a step
// machine writes it with the processor's requests.
TEST_F(CommProcReadState, AWordWhoseFreshReadWasRefusedIsNotWrittenBack)
{
    const QString word = QStringLiteral("stat_conf2_1");
    drive.set_value(word, 0x8421);
    struct Case {
        const char* what;
        bool refuse_read;
        std::uint32_t drive_holds_after;
    };
    const Case cases[] = {
        {"the drive gave the word: written with bit 0 cleared", false, 0x8420},
        {"the drive refused the read: not written, the drive keeps its word", true, 0x8421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.set_value(word, 0x8421);
        drive.clear_transcript();
        if (c.refuse_read)
            drive.set_error_answer(word, 8, 1, QStringLiteral("r"));
        std::uint32_t read = 0;
        ASSERT_TRUE(read_value(word, read));
        EXPECT_EQ(proc.read_failed(owner, word), c.refuse_read);
        const std::int32_t before = step;
        ASSERT_TRUE(proc.write_c_obj_lw(owner, step, word, read & ~1u));
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(step, before + 2) << "the step machine goes on either way";
        EXPECT_EQ(proc.last_answer_kind() == AnswerKind::failed, c.refuse_read);
        qint32 held = 0;
        ASSERT_TRUE(drive.value(word, &held));
        EXPECT_EQ(static_cast<std::uint32_t>(held), c.drive_holds_after);
        const bool sent = drive.transcript().filter(QStringLiteral("ow:")).size() > 0;
        EXPECT_EQ(sent, !c.refuse_read) << drive.transcript().join(QLatin1Char(' ')).toStdString();
        drive.clear_error_answer(word);
    }
}

TEST_F(CommProcReadState, ALaterGoodReadOrAnotherWindowMayWriteIt)
{
    const QString word = QStringLiteral("stat_conf2_1");
    drive.set_error_answer(word, 8, 1, QStringLiteral("r"));
    std::uint32_t read = 0;
    ASSERT_TRUE(read_value(word, read));
    ASSERT_TRUE(proc.read_failed(owner, word));
    // Another window never read it: its write of a value of its own goes out.
    owner = &window_b;
    ASSERT_TRUE(write_value(word, 0x11));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    // The first window reads it again and gets it: its write goes out too.
    owner = &window_a;
    ASSERT_TRUE(read_value(word, read));
    EXPECT_EQ(read, 0x11u);
    ASSERT_TRUE(write_value(word, 0x12));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    qint32 held = 0;
    ASSERT_TRUE(drive.value(word, &held));
    EXPECT_EQ(held, 0x12);
}

TEST_F(CommProcReadState, ASelectionIsWrittenWhateverItsReadBrought)
{
    // The position-set pointer only chooses what the next accesses reach: a window whose read
    // of it was refused still selects its set.
    const QString pointer = QStringLiteral("posi_bus0_pointer");
    drive.set_error_answer(pointer, 8, 1, QStringLiteral("r"));
    std::uint32_t read = 0;
    ASSERT_TRUE(read_value(pointer, read));
    EXPECT_FALSE(proc.read_failed(owner, pointer));
    ASSERT_TRUE(write_value(pointer, 7));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    EXPECT_EQ(drive.position_set(), 7);
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The drive words every window decides on are handed to the environment with each read, by
// whatever window: a value the drive gave, or unknown for a read without one (refused, or an
// answer the line later showed to be in doubt). Other objects are not handed over.
TEST_F(CommProcReadState, EveryReadOfAStatusWordTellsTheEnvironmentWhatItBrought)
{
    struct Case {
        const char* object;
        std::uint32_t value;
        bool refuse;
    };
    // (The digital-input word goes the same way; this drive's table has no such object.)
    const Case cases[] = {{"rs232_stat_sum", 0xC000, false}, {"rs232_stat_sum", 0xC000, true}, {"mmc_conf", 1, false},
                          {"mmc_conf", 1, true}};
    for (const Case& c : cases) {
        const QString object = QLatin1String(c.object);
        SCOPED_TRACE(c.object + std::string(c.refuse ? " refused" : " given"));
        drive.set_value(object, static_cast<qint32>(c.value));
        if (c.refuse)
            drive.set_error_answer(object, 8, 1, QStringLiteral("r"));
        env.status_reads.clear();
        std::uint32_t read = 0;
        ASSERT_TRUE(read_value(object, read));
        ASSERT_EQ(env.status_reads.size(), 1u);
        EXPECT_EQ(env.status_reads[0].object, object);
        EXPECT_EQ(env.status_reads[0].given, !c.refuse);
        EXPECT_EQ(env.status_reads[0].word, c.refuse ? 0u : c.value);
        drive.clear_error_answer(object);
    }
    env.status_reads.clear();
    std::uint32_t read = 0;
    ASSERT_TRUE(read_value(QStringLiteral("stat_conf2_1"), read));
    EXPECT_TRUE(env.status_reads.empty()) << "only the status words";
}

TEST_F(CommProcReadState, AStatusWordWhoseAnswerTurnsOutInDoubtIsUnknownAgain)
{
    drive.set_value(QStringLiteral("rs232_stat_sum"), 0xC000);
    std::uint32_t read = 0;
    ASSERT_TRUE(read_value(QStringLiteral("rs232_stat_sum"), read));
    const std::uint64_t serial = proc.answer_serial();
    ASSERT_EQ(env.status_reads.size(), 1u);
    ASSERT_TRUE(env.status_reads[0].given);
    // A stray "OK!" ahead of the next answer puts the line out of step: what came before it
    // may have been an answer behind.
    drive.inject(emu::Fault::stray_ok);
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("SAVE!"), TimeoutClass{5}));
    QString answer;
    bool answered = false;
    for (int i = 0; i < 3000 && !answered; ++i) {
        pass();
        answered = proc.send_command_ok(step, answer);
        clock.advance(5);
    }
    ASSERT_TRUE(answered);
    ASSERT_TRUE(proc.answer_in_doubt(serial));
    ASSERT_EQ(env.status_reads.size(), 2u);
    EXPECT_EQ(env.status_reads[1].object, QStringLiteral("rs232_stat_sum"));
    EXPECT_FALSE(env.status_reads[1].given);
}

}  // namespace
}  // namespace tvx::test
