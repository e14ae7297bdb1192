// The operator's status lamps against the drive emulator: each lamp from its bit of the status
// word or the error word, the status register and the error flags kept, and nothing read
// while offline.
#include "zuba/status_zuba.h"

#include "emulator/limitswitches.h"
#include "emulator/livedrive.h"
#include "ui/indicators.h"
#include "zubatestkit.h"

#include <QPushButton>

namespace tvx::test {
namespace {

class StatusZubaTest : public ZubaWindowTest {
protected:
    void SetUp() override
    {
        ZubaWindowTest::SetUp();
        feed_status = false;  // this window keeps the register itself
    }
    void open()
    {
        menu_status_zuba(true);
        dlg = qobject_cast<TStatusDlg_ZUBA*>(tasks.find(QStringLiteral("status_zuba")));
        ASSERT_TRUE(dlg);
    }
    // Lets the window read every word once more.
    void cycle() { idle(150); }
    std::vector<bool> lit() const
    {
        std::vector<bool> v;
        for (tLED_QZR* led : {dlg->led_ber, dlg->led_end, dlg->led_end0, dlg->led_end1, dlg->led_sollsperr_0,
                              dlg->led_sollsperr_1, dlg->led_refpos_valid, dlg->led_zwikreis})
            v.push_back(led->Value());
        return v;
    }
    TStatusDlg_ZUBA* dlg = nullptr;
};

TEST_F(StatusZubaTest, EachLampShowsItsBit)
{
    struct Case {
        const char* what;
        qint32 status;
        int error;  // drive error number raised, 0 none
        std::vector<bool> lit;  // ber, end, end0, end1, inhibit neg, inhibit pos, homed, undervoltage
    };
    const Case cases[] = {
        {"nothing", 0, 0, {false, false, false, false, false, false, false, false}},
        {"ready", 1 << 15, 0, {true, false, false, false, false, false, false, false}},
        {"motor active", 1 << 14, 0, {false, true, false, false, false, false, false, false}},
        {"limit switches", (1 << 2) | (1 << 3), 0, {false, false, true, true, false, false, false, false}},
        {"both directions inhibited", (1 << 18) | (1 << 19), 0, {false, false, false, false, true, true, false, false}},
        {"homing valid", 1 << 20, 0, {false, false, false, false, false, false, true, false}},
        // Error 15 is bit 14 of the error word: the undervoltage lamp, not "Motor active".
        {"undervoltage", 0, 15, {false, false, false, false, false, false, false, true}},
    };
    open();
    auto* live = drive.model<emu::LiveDrive>();
    ASSERT_TRUE(live);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_drive("rs232_stat_sum", c.status);
        // The limit-switch inputs put their own bits into the word.
        drive.model<emu::LimitSwitches>()->set_switch(0, c.status & (1 << 2));
        drive.model<emu::LimitSwitches>()->set_switch(1, c.status & (1 << 3));
        if (c.error)
            live->raise_error(c.error);
        cycle();
        std::vector<bool> expected = c.lit;
        if (c.error)
            expected[0] = false;  // the error leaves the drive not ready
        const std::uint32_t seen = g.statusregister->get_stat_sum();
        EXPECT_EQ(lit(), expected) << std::hex << seen;
        EXPECT_EQ(seen & 0xFFFFu, static_cast<std::uint32_t>(c.status) & 0xFFFFu) << "the status register follows";
        EXPECT_EQ(g.servo_error, ((seen >> 17) & 1u) != 0);
        if (c.error)
            live->clear_error(c.error);
    }
    EXPECT_TRUE(dlg->but_dig_inputs->isEnabled());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Status"));
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("lab_zwikreis"))->text(), QStringLiteral("Undervoltage in the DC bus"));
}

TEST_F(StatusZubaTest, OfflineTheLampsStayOffAndNothingIsRead)
{
    g.param_mode = TGlob::param_offline;
    set_drive("rs232_stat_sum", (1 << 15) | (1 << 17));
    g.servo_error = false;
    open();
    clear_wire();
    cycle();
    EXPECT_EQ(lit(), std::vector<bool>(8, false));
    EXPECT_FALSE(dlg->but_dig_inputs->isEnabled());
    EXPECT_FALSE(dlg->but_dig_outputs->isEnabled());
    EXPECT_FALSE(g.servo_error) << "flags unchanged";
    EXPECT_EQ(wire(), QStringList());
}

}  // namespace
}  // namespace tvx::test
