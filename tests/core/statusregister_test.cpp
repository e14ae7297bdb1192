// The stored drive words and the CAN error record.
#include "core/can_err.h"
#include "core/device_support.h"
#include "core/statusregister.h"
#include "support/testsupport.h"

using namespace tvx;

// A getter returns 0 for a word that was not read, which looks the same as a word read as 0. The
// known flags tell the two apart, and the may_be questions answer true while the word is unknown.
TEST(Statusregister, AtCreationNothingIsSetAndNothingIsKnown)
{
    TStatusregister st;
    EXPECT_EQ(st.get_stat_sum(), 0u);
    EXPECT_EQ(st.get_mmc_conf(), 0u);
    EXPECT_EQ(st.get_ioh_din(), 0u);
    EXPECT_FALSE(st.mmc_initialised());
    EXPECT_FALSE(st.mmc_configured());
    EXPECT_FALSE(st.long_reset_needed());
    // Nothing read is nothing known: not an idle output stage, not an active quick stop.
    EXPECT_FALSE(st.output_stage_off());
    EXPECT_FALSE(st.quick_stop_active());
    EXPECT_TRUE(st.controller_may_be_active());
    EXPECT_TRUE(st.output_stage_may_be_on());
    EXPECT_FALSE(st.stat_sum_known());
    EXPECT_FALSE(st.mmc_conf_known());
    EXPECT_FALSE(st.ioh_din_known());
}

TEST(Statusregister, QueriesReadTheirBits)
{
    struct Case {
        std::uint32_t stat_sum, mmc_conf, ioh_din;
        bool stage_off, mmc_init, mmc_conf_bit, quick_stop;
    };
    // Bit 14 of stat_sum set means the output stage is not off, and bit 22 means mmc initialised.
    // Bit 0 of mmc_conf means configured. Bit 6 of ioh_din works the other way round: quick stop
    // is active while it is clear. The third row sets every bit except 14, 0 and 6, so a query
    // that read a neighbouring bit would fail.
    const std::vector<Case> cases = {
        {1u << 14, 0, 1u << 6, false, false, false, false},
        {1u << 22, 1, 0, true, true, true, true},
        {~(1u << 14), ~1u, ~(1u << 6), true, true, false, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, true, true, false},
    };
    for (const Case& c : cases) {
        TStatusregister st;
        st.set_stat_sum(c.stat_sum);
        st.set_mmc_conf(c.mmc_conf);
        st.set_ioh_din(c.ioh_din);
        EXPECT_EQ(st.output_stage_off(), c.stage_off) << std::hex << c.stat_sum;
        EXPECT_EQ(st.mmc_initialised(), c.mmc_init);
        EXPECT_EQ(st.mmc_configured(), c.mmc_conf_bit);
        EXPECT_EQ(st.quick_stop_active(), c.quick_stop);
        EXPECT_TRUE(st.stat_sum_known() && st.mmc_conf_known() && st.ioh_din_known());
    }
}

// Bit 30 of stat_sum asks for the long reset, but it counts only if the attached device support
// allows it. Of the platforms tried here, 3 does, while 1 and 4 do not.
TEST(Statusregister, LongResetOnlyWhereTheEditionOffersFeatureZero)
{
    for (const auto& [platform, expected] : std::vector<std::pair<int, bool>>{{1, false}, {3, true}, {4, false}}) {
        TDevice_support support;
        support.set_platform(static_cast<std::uint8_t>(platform));
        TStatusregister st;
        st.attach_device_support(&support);
        st.set_stat_sum(1u << 30);
        EXPECT_EQ(st.long_reset_needed(), expected) << platform;
        st.set_stat_sum(~(1u << 30));
        EXPECT_FALSE(st.long_reset_needed());
    }
    // Without an edition record the long reset is never assumed.
    TStatusregister st;
    st.set_stat_sum(1u << 30);
    EXPECT_FALSE(st.long_reset_needed());
}

TEST(Statusregister, InvalidateForgetsTheWordsOfThePreviousDrive)
{
    TStatusregister st;
    st.set_stat_sum(0xC000 | (1u << 22));
    st.set_mmc_conf(1);
    st.set_ioh_din(0x40);
    st.invalidate();
    EXPECT_EQ(st.get_stat_sum(), 0u);
    EXPECT_EQ(st.get_mmc_conf(), 0u);
    EXPECT_EQ(st.get_ioh_din(), 0u);
    EXPECT_FALSE(st.stat_sum_known());
    EXPECT_FALSE(st.mmc_conf_known());
    EXPECT_FALSE(st.ioh_din_known());
    EXPECT_FALSE(st.mmc_initialised());
    EXPECT_FALSE(st.mmc_configured());
    // Storing one word again must not revive the others: each word has its own known flag.
    st.set_ioh_din(0x40);
    EXPECT_TRUE(st.ioh_din_known());
    EXPECT_FALSE(st.stat_sum_known());
}

// A read that brought no value makes the word unknown, whatever was known before: the
// questions that depend on it are asked as for an active controller.
TEST(Statusregister, AReadWithoutValueMakesTheWordUnknown)
{
    struct Case {
        const char* object;
        std::uint32_t word;
    };
    // The word 0 is among the cases because a successful read of 0 still makes the word known.
    for (const Case& c : {Case{"rs232_stat_sum", 0u}, Case{"rs232_stat_sum", 0xC000u}, Case{"mmc_conf", 1u},
                          Case{"ioh_din", 0x40u}}) {
        TStatusregister st;
        ASSERT_TRUE(st.store_read(QString::fromLatin1(c.object), true, c.word));
        // Applies to the rs232_stat_sum cases only; for the other objects the right-hand side is
        // already true.
        EXPECT_TRUE(st.stat_sum_known() || QLatin1String(c.object) != QLatin1String("rs232_stat_sum"));
        ASSERT_TRUE(st.store_read(QString::fromLatin1(c.object), false, 0));
        EXPECT_FALSE(st.stat_sum_known());
        EXPECT_FALSE(st.mmc_conf_known());
        EXPECT_FALSE(st.ioh_din_known());
        EXPECT_TRUE(st.controller_may_be_active()) << c.object;
        EXPECT_TRUE(st.output_stage_may_be_on()) << c.object;
        EXPECT_FALSE(st.output_stage_off()) << c.object;
        EXPECT_FALSE(st.quick_stop_active()) << c.object;
    }
    TStatusregister st;
    // store_read returns false for an object name that the register does not keep.
    EXPECT_FALSE(st.store_read(QStringLiteral("seqc_opmode"), true, 1));
    // 0x4000 is bit 14 alone and 0x8000 is bit 15 alone. Neither is enough for a possibly active
    // controller, while the answer about the output stage follows bit 14 by itself.
    st.set_stat_sum(0x4000);  // output stage on, not ready
    EXPECT_FALSE(st.controller_may_be_active());
    EXPECT_TRUE(st.output_stage_may_be_on());
    st.set_stat_sum(0x8000);
    EXPECT_FALSE(st.controller_may_be_active());
    EXPECT_FALSE(st.output_stage_may_be_on());
    EXPECT_TRUE(st.output_stage_off());
}

// An unknown status word may hide the long reset: where the edition has it, the long time is
// waited.
TEST(Statusregister, UnknownStatusWaitsTheLongResetWhereTheEditionHasIt)
{
    TDevice_support support;
    support.set_platform(3);
    TStatusregister st;
    st.attach_device_support(&support);
    EXPECT_TRUE(st.long_reset_needed());
    // A status word known to be 0 has bit 30 clear, so the long wait is dropped until
    // unread_stat_sum makes the word unknown again.
    st.set_stat_sum(0);
    EXPECT_FALSE(st.long_reset_needed());
    st.unread_stat_sum();
    EXPECT_TRUE(st.long_reset_needed());
    // The platform changes after attaching and the answer follows, so the register consults the
    // attached object on each query. That object must therefore outlive its use by the register.
    support.set_platform(1);
    EXPECT_FALSE(st.long_reset_needed());
}

// The flag starts as false, so a new record can be told from one that was emptied by clear().
TEST(CanErr, ClearEmptiesTheTextsAndSetsTheFlag)
{
    Tcan_err e;
    EXPECT_FALSE(e.cleared);
    e.texts = {"a", "b", "c"};
    e.clear();
    EXPECT_TRUE(e.cleared);
    for (const QString& t : e.texts)
        EXPECT_TRUE(t.isEmpty());
}
