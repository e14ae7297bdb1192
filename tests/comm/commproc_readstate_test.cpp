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
