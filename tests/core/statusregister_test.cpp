// The stored drive words and the CAN error record.
#include "core/can_err.h"
#include "core/device_support.h"
#include "core/statusregister.h"
#include "support/testsupport.h"

using namespace tvx;

TEST(Statusregister, AtCreationNothingIsSetAndNothingIsKnown)
{
    TStatusregister st;
    EXPECT_EQ(st.get_stat_sum(), 0u);
    EXPECT_EQ(st.get_mmc_conf(), 0u);
    EXPECT_EQ(st.get_ioh_din(), 0u);
    EXPECT_FALSE(st.mmc_initialised());
    EXPECT_FALSE(st.mmc_configured());
    EXPECT_FALSE(st.long_reset_needed());
    EXPECT_TRUE(st.output_stage_off());
    EXPECT_TRUE(st.quick_stop_active());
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
    st.set_ioh_din(0x40);
    EXPECT_TRUE(st.ioh_din_known());
    EXPECT_FALSE(st.stat_sum_known());
}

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
