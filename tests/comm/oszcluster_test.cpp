// The store of one oscilloscope block: sixteen words of eight hex digits, filled by the
// processor from the drive's block answer.
#include "comm/commproc_testkit.h"
#include "comm/oszcluster.h"

namespace tvx::test {
namespace {

TEST(OszCluster, WordsOfANewAndAFilledBlock)
{
    ScriptedBoxes boxes;
    TOszCluster block;
    EXPECT_EQ(block.digits(), QString(128, QLatin1Char('0')));
    EXPECT_EQ(block.getlong(0), 0u);
    EXPECT_EQ(block.getlong(15), 0u);

    QString digits = QString(128, QLatin1Char('0'));
    // Word n takes the eight digits from 8 * n on, so the text put at digit 8 is word 1 (0x2A =
    // 42) and the text at 120 is word 15, the last one. Its mixed letters show that both cases of
    // hex digits are read.
    digits.replace(8, 8, QStringLiteral("0000002A"));
    digits.replace(120, 8, QStringLiteral("ffffFFFF"));
    block.set_digits(digits);
    EXPECT_EQ(block.getlong(1), 42u);
    EXPECT_EQ(block.getlong(15), 0xFFFFFFFFu);

    // Each case must give 0 together with one fatal box. The short block has twelve digits: word 1
    // needs digits 8 to 15 and finds only four. The last two are texts that a lenient number
    // parser would take.
    struct Case {
        const char* what;
        QString digits;
        int index;
    } bad[] = {
        {"beyond the block", digits, 16},
        {"negative index", digits, -1},
        {"short block", QStringLiteral("0000002A0000"), 1},
        {"not hex", QStringLiteral("0000002X") + QString(120, QLatin1Char('0')), 0},
        {"prefix", QStringLiteral("0x00002A") + QString(120, QLatin1Char('0')), 0},
        {"sign", QStringLiteral("-000002A") + QString(120, QLatin1Char('0')), 0},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        block.set_digits(c.digits);
        boxes.expect(QStringLiteral("fatal error ToszCluster.getlong"));
        EXPECT_EQ(block.getlong(c.index), 0u);
        EXPECT_TRUE(boxes.all_consumed());
    }
}

TEST_F(CommProcTest, ScopeBlockAnswerFillsTheBlockStore)
{
    std::vector<qint32> samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back(i * 1000 - 20000);
    drive.set_recording(2, samples);
    ASSERT_TRUE(proc.read_scope_data(owner, step, ScopeChannel{2}, ScopeBlock{3}));
    TOszCluster block;
    ASSERT_TRUE(run_until([&] { return proc.read_scope_data_ok(step, block); }));
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("ROD:2:03")});
    // Block 3 starts at sample 3 * 16 = 48, worth 48 * 1000 - 20000 = 28000. All samples differ,
    // so a shifted word would show.
    for (int i = 0; i < TOszCluster::words_per_block; ++i)
        EXPECT_EQ(static_cast<qint32>(block.getlong(i)), samples[static_cast<std::size_t>(48 + i)]) << i;
}

}  // namespace
}  // namespace tvx::test
