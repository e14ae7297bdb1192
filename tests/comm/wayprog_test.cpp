// The course-program line word: decoding and encoding on a table of words of every kind, the
// end-line and unknown-word rules, the six-bit targets, and the table's cells of a word.
#include "comm/wayprog.h"

#include "core/gettext.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tvx {
namespace {

struct Fields {
    std::uint8_t kind;
    bool stop_accepted;
    std::uint32_t t1, t2;
    std::uint8_t n1, n2;
    bool level;
    std::uint8_t d1, d2;
};

struct Case {
    std::uint32_t word;
    Fields f;
    bool round_trip;  // packing the decoded fields gives the word back
};

TWayProg decoded(std::uint32_t word)
{
    TWayProg w;
    w.word = word;
    w.unpack_command();
    return w;
}

class WayProgCodec : public ::testing::TestWithParam<Case> {};

TEST_P(WayProgCodec, DecodesAndPacksBack)
{
    const Case c = GetParam();
    const TWayProg w = decoded(c.word);
    SCOPED_TRACE(QStringLiteral("word 0x%1").arg(c.word, 0, 16).toStdString());
    EXPECT_EQ(w.kind, c.f.kind);
    EXPECT_EQ(w.stop_accepted, c.f.stop_accepted);
    EXPECT_EQ(w.next1_target, c.f.t1);
    EXPECT_EQ(w.next2_target, c.f.t2);
    EXPECT_EQ(w.next1_mode, c.f.n1);
    EXPECT_EQ(w.next2_mode, c.f.n2);
    EXPECT_EQ(w.level_flag, c.f.level);
    EXPECT_EQ(w.dout1_mode, c.f.d1);
    EXPECT_EQ(w.dout2_mode, c.f.d2);
    if (c.round_trip && w.kind != TWayProg::kind_unknown) {
        TWayProg p = w;
        p.word = 0xFFFFFFFFu;
        p.pack_command();
        EXPECT_EQ(p.word, c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, WayProgCodec,
    ::testing::Values(
        // position branch to set 62, DOUTs off, NEXT not evaluated, STOP ignored
        Case{0xC0503E, {TWayProg::kind_position, false, 62, 0, 0, 0, false, 1, 1}, true},
        Case{0xC0503F, {TWayProg::kind_position, false, 63, 0, 0, 0, false, 1, 1}, true},
        // jump to line 29 with the same options
        Case{0xD0501D, {TWayProg::kind_jump, false, 29, 0, 0, 0, false, 1, 1}, true},
        // end of program, STOP evaluated
        Case{0x000000, {TWayProg::kind_end, true, 0, 0, 0, 0, false, 0, 0}, true},
        // an end line keeps its targets and the STOP bit
        Case{0x400FC5, {TWayProg::kind_end, false, 5, 63, 0, 0, false, 0, 0}, true},
        // unknown: bit 23 clear with an output bit set
        Case{0x001000, {TWayProg::kind_unknown, true, 0, 0, 0, 0, false, 1, 0}, false},
        Case{0x200000, {TWayProg::kind_unknown, true, 0, 0, 0, 0, false, 0, 0}, false},
        // position branch: NEXT1 immediate to 3, NEXT2 complete-then-go to 7, DOUT1 target, DOUT2 remaining distance
        Case{0x80E000u | 3u | (7u << 6) | (2u << 16) | (3u << 18), {TWayProg::kind_position, true, 3, 7, 2, 3, false, 2, 3}, true},
        // jump with NEXT1 "ignore if not reached" and DOUT1 on
        Case{0x900000u | 12u | (1u << 16) | (1u << 14), {TWayProg::kind_jump, true, 12, 0, 1, 0, false, 0, 1}, true},
        // level query of NEXT1, evaluated after the position (bit 16), high to 4, low to 9
        Case{0xA10000u | 4u | (9u << 6), {TWayProg::kind_level_next1, true, 4, 9, 1, 0, true, 0, 0}, true},
        // level query of NEXT1, evaluated at once
        Case{0xA00000u | 4u | (9u << 6), {TWayProg::kind_level_next1, true, 4, 9, 0, 0, false, 0, 0}, true},
        // level query of NEXT2 with its flag (bit 18) and STOP ignored
        Case{0xF40000u | 1u | (2u << 6), {TWayProg::kind_level_next2, false, 1, 2, 0, 1, true, 0, 0}, true},
        // unused bits 24-31 are ignored when decoding, and written as 0
        Case{0xFF000000u, {TWayProg::kind_end, true, 0, 0, 0, 0, false, 0, 0}, false}));

TEST(WayProg, NewObjectIsWordZeroKindZero)
{
    const TWayProg w;
    EXPECT_EQ(w.word, 0u);
    EXPECT_EQ(w.kind, TWayProg::kind_unknown);
    EXPECT_FALSE(w.stop_accepted);
}

TEST(WayProg, PackingAnEndLineClearsBits12To23AndKeepsTargetsAndStop)
{
    TWayProg w = decoded(0xC0503Eu);
    w.kind = TWayProg::kind_end;
    w.pack_command();
    EXPECT_EQ(w.word, 0x40003Eu);
    EXPECT_EQ(decoded(w.word).kind, TWayProg::kind_end);
}

TEST(WayProg, LevelFlagReplacesTheLowerModeBitWhateverTheModeHolds)
{
    TWayProg w;
    w.kind = TWayProg::kind_level_next1;
    w.next1_mode = 3;  // the hidden mode group still says "complete, then go"
    w.level_flag = false;
    w.stop_accepted = true;
    w.pack_command();
    EXPECT_EQ(w.word, 0xA20000u);
    w.kind = TWayProg::kind_level_next2;
    w.next1_mode = 0;
    w.next2_mode = 2;
    w.level_flag = true;
    w.pack_command();
    EXPECT_EQ(w.word, 0xB00000u | (3u << 18));
}

TEST(WayProg, TargetsAreMaskedToSixBits)
{
    TWayProg w;
    w.kind = TWayProg::kind_jump;
    w.stop_accepted = true;
    w.next1_target = 64 + 5;  // would carry into NEXT2's field
    w.next2_target = 0x1FF;   // would carry into the DOUT fields
    w.pack_command();
    EXPECT_EQ(w.word, 0x900000u | 5u | (63u << 6));
    const TWayProg back = decoded(w.word);
    EXPECT_EQ(back.dout1_mode, 0);
    EXPECT_EQ(back.next2_target, 63u);
}

TEST(WayProg, LevelFlagOfOtherKindsKeepsItsValue)
{
    TWayProg w;
    w.level_flag = true;
    w.word = 0xC0503Eu;
    w.unpack_command();
    EXPECT_TRUE(w.level_flag);
}

class WayRowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const QHash<int, QString> texts = {
            {113, "On"},      {114, "Off"},        {265, "Target"},   {548, "Remain. dist."},  {731, "automatic"},
            {749, "Posi"},    {750, "End"},        {751, "Jump"},     {752, "Level N1"},       {753, "Level N2"},
            {754, "accept"},  {755, "ignore"},     {756, "ignore (target)"}, {760, "immediate"}, {761, "complete(pos.)"},
        };
        set_text_provider([](int n) { return texts.value(n); });
    }
    void TearDown() override { set_text_provider({}); }
};

TEST_F(WayRowTexts, CellsOfEveryKind)
{
    struct Row {
        std::uint32_t word;
        QStringList cells;
    };
    const Row rows[] = {
        {0xC0503E, {"Posi", "ignore", "automatic", "62", "ignore", "-", "Off", "Off"}},
        {0xD0501D, {"Jump", "ignore", "automatic", "29", "ignore", "-", "Off", "Off"}},
        {0x000000, {"End", "accept", "-", "-", "-", "-", "-", "-"}},
        {0x001000, {"???", "???", "???", "???", "???", "???", "???", "???"}},
        // NEXT2 only: NEXT1 "ignore" and no NEXT1 target
        {0x80E000u | 3u | (7u << 6) | (3u << 18), {"Posi", "accept", "ignore", "-", "complete(pos.)", "7", "Target", "Remain. dist."}},
        // both evaluated
        {0x800000u | 3u | (7u << 6) | (1u << 16) | (2u << 18), {"Posi", "accept", "ignore (target)", "3", "immediate", "7", "On", "On"}},
        {0xA10000u | 4u | (9u << 6), {"Level N1", "accept", "complete(pos.)", "4", "-", "9", "On", "On"}},
        {0xB00000u | 4u | (9u << 6), {"Level N2", "accept", "-", "4", "immediate", "9", "On", "On"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(way_row_texts(r.word), r.cells) << std::hex << r.word;
}

}  // namespace
}  // namespace tvx
