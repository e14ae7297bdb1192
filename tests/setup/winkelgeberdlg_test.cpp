// The angle encoder window against the emulated drive: the encoder kinds by platform, device
// and feature, the layouts, the conversions of the offsets both ways, the kind change with its
// question, the save/reset marker and Save & Reset, OK, Cancel that restores only this
// window's bits of the shared words, and the values read again after an identification.
#include "emulator/motoridentification.h"
#include "setup/motiddlg.h"
#include "setup/winkelgeberdlg.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace tvx::test {
namespace {

using W = TWinkelgeberDlg;

// Base fixture of the window's tests. It opens the window through its menu entry, works its
// controls and compares the emulated drive's values and the recorded wire lines. Tests that need
// another starting state set it after SetUp() and before open(), since the window reads the drive
// on opening.
class WinkelgeberTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first so that the values below are the ones that stay.
        SetupWindowTest::SetUp();
        g.device_support->set_platform(TDevice_support::platform_kvl2);
        g.device_support->set_device_type(0x1111);
        g.servo_info->set_device_revision(0x10001);
        // Kind 0, the resolver, stands in bits 12 to 14; bits 0 and 1 are set. Many expected
        // values below build on this 0x0003.
        set_drive("enc_config", 0x0003);
        set_drive("enc_hiperface_line_cnt", 2048);
        set_drive("rs232_para_sw_mem", 0);
        set_drive("srvc_commiss_state", 0x100);
    }
    // Returns void because the ASSERT macros leave the function with a bare return. On success dlg
    // is set and the first read is over.
    void open(int mode = 0)
    {
        ASSERT_TRUE(menu_winkldlg(mode));
        dlg = qobject_cast<W*>(tasks.find("winkldlg"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // The window rests when it is in its update state, its step counter is back at zero and no
    // value waits to be read again. A closed window counts as not at rest, because dlg is null by
    // then.
    bool at_rest() const
    {
        return dlg && dlg->get_state() == prog_update && dlg->what_ctr == 0 &&
               std::none_of(dlg->reread_pending.begin(), dlg->reread_pending.end(), [](bool b) { return b; });
    }
    void settle()
    {
        // at_rest() does not look at the changed marks of the controls, so it could still be true
        // straight after a click. The idle steps let the window pick the change up first.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    // Buttons stand in the order of kind_codes(), so the position of the code is the button's
    // index. Tests can thus name a kind without knowing which list the platform offers.
    void choose_kind(std::uint32_t code)
    {
        const auto& codes = dlg->kind_codes();
        const auto it = std::find(codes.begin(), codes.end(), code);
        ASSERT_NE(it, codes.end());
        dlg->urg_geber->button(static_cast<int>(it - codes.begin()))->click();
        settle();
    }
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also depend
    // on every parent being on screen.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    // Becomes null when the window is deleted, so a closed window leaves no dangling pointer here.
    QPointer<W> dlg;
};

// ---------------------------------------------------------------- kinds

struct KindCase {
    const char* name;
    std::uint8_t platform;
    std::uint32_t device;
    // In button order, since the test compares the whole list with kind_codes().
    std::vector<std::uint32_t> kinds;
    bool commutation_visible;
};

// The fixture already brings the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class WinkelgeberKindTest : public WinkelgeberTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(WinkelgeberKindTest, KindsOffered)
{
    const KindCase& c = GetParam();
    // Replaces what SetUp() chose. It has to happen before open(), as the list is checked right
    // after the window is built.
    g.device_support->set_platform(c.platform);
    g.device_support->set_device_type(c.device);
    open();
    EXPECT_EQ(dlg->kind_codes(), c.kinds);
    ASSERT_EQ(dlg->urg_geber->button(0)->text(), "Resolver ");
    // One index past the last expected kind must have no button, so a surplus button fails the
    // test too.
    EXPECT_EQ(dlg->urg_geber->button(static_cast<int>(c.kinds.size())), nullptr);
    EXPECT_EQ(shown(dlg->urg_kommu), c.commutation_visible);
}

// The same kind can sit at different places: k_sincos is button 1 in the first row but button 2 in
// the third. An index therefore says nothing about the kind without the list.
INSTANTIATE_TEST_SUITE_P(
    Editions, WinkelgeberKindTest,
    ::testing::Values(
        KindCase{"platform3", TDevice_support::platform_quembar, 0x1111, {W::k_resolver, W::k_sincos}, true},
        KindCase{"platform4", TDevice_support::platform_wzn325, 0x1111, {W::k_resolver, W::k_analog_hall}, true},
        KindCase{"platform1_every_feature", TDevice_support::platform_kvl2, 0x1111,
                 {W::k_resolver, W::k_analog_hall, W::k_sincos, W::k_hall_six_step, W::k_incremental_hall}, true},
        // Device 4386: no SinCos, no six-step Hall (feature 6), no commutation choice.
        KindCase{"platform1_device_4386", TDevice_support::platform_kvl2, 0x1122,
                 {W::k_resolver, W::k_analog_hall, W::k_incremental_hall}, false},
        // Device 4373: neither Hall feature, the commutation fixed.
        KindCase{"platform1_device_4373", TDevice_support::platform_kvl2, 0x1115,
                 {W::k_resolver, W::k_analog_hall, W::k_sincos}, false}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// Kind 1 is bit 12 of 0x1003. After the texts change, the selection must still come from the code
// and not from the wording of a button. The phase click then clears bit 0 alone, giving 0x1002.
TEST_F(WinkelgeberTest, TheKindListFollowsTheLanguageButTheKindIsItsCode)
{
    set_drive("enc_config", 0x1003);
    open();
    EXPECT_EQ(dlg->selected_kind(), W::k_sincos);
    texts.load_language(TSprachServer::lang_german);
    dlg->set_strings();
    EXPECT_EQ(dlg->urg_geber->button(2)->text(), "SinCos");
    EXPECT_EQ(dlg->urg_geber->button(1)->text(), "Analoge Hallgeber");
    EXPECT_EQ(dlg->selected_kind(), W::k_sincos);
    // A write in German keeps the kind.
    dlg->urg_phase->button(1)->click();
    settle();
    EXPECT_EQ(drive_value("enc_config"), 0x1002);
}

// ---------------------------------------------------------------- layouts

struct LayoutCase {
    std::uint32_t config;
    int win_type;
    // Expected visibility of gb_komm, gb_sincos, gb_strichzahl_x2b, gb_geber_x2b and
    // but_auto_best2, in this order.
    bool komm, sincos, lines, x2b, auto_best2;
};

class WinkelgeberLayoutTest : public WinkelgeberTest, public ::testing::WithParamInterface<LayoutCase> {};

// The layout depends on bits 12 to 14 of the configuration; the rows differ in nothing else.
// gb_poles stays hidden in all of them.
TEST_P(WinkelgeberLayoutTest, GroupsOfTheKind)
{
    const LayoutCase& c = GetParam();
    set_drive("enc_config", static_cast<qint32>(c.config));
    open();
    EXPECT_EQ(dlg->win_type(), c.win_type);
    EXPECT_EQ(shown(dlg->gb_komm), c.komm);
    EXPECT_EQ(shown(dlg->gb_sincos), c.sincos);
    EXPECT_EQ(shown(dlg->gb_strichzahl_x2b), c.lines);
    EXPECT_EQ(shown(dlg->gb_geber_x2b), c.x2b);
    EXPECT_EQ(shown(dlg->but_auto_best2), c.auto_best2);
    EXPECT_FALSE(shown(dlg->gb_poles));
}

// In these rows the layout number equals the kind in the upper digit, for example 0x3003 gives
// layout 3. Of the five, only layout 2 hides gb_komm and shows but_auto_best2.
INSTANTIATE_TEST_SUITE_P(Kinds, WinkelgeberLayoutTest,
                         ::testing::Values(LayoutCase{0x0003, 0, true, false, false, false, false},
                                           LayoutCase{0x1003, 1, true, true, false, false, false},
                                           LayoutCase{0x2003, 2, false, false, false, true, true},
                                           LayoutCase{0x3003, 3, true, false, true, true, false},
                                           LayoutCase{0x4003, 4, true, false, false, false, false}));

TEST_F(WinkelgeberTest, AnUnknownKindChangesNeitherListNorLayout)
{
    set_drive("enc_config", 0x7003);
    open();
    // Kind 7 has no entry in the list, which selected_kind() reports as -1.
    EXPECT_EQ(dlg->selected_kind(), -1);
    EXPECT_EQ(dlg->win_type(), 0);
    // A write leaves the unknown kind as the drive has it.
    dlg->urg_phase->button(1)->click();
    settle();
    EXPECT_EQ(drive_value("enc_config"), 0x6002);
}

// ---------------------------------------------------------------- values and conversions

TEST_F(WinkelgeberTest, ConfigurationBitsShowAndAnUnchangedWriteSetsBit1)
{
    // 0x3005 has bit 1 clear, so the bit that each write adds becomes visible. Bit 4 is clear as
    // well, hence the unchecked zero pulse.
    set_drive("enc_config", 0x3005);
    open();
    EXPECT_EQ(dlg->selected_kind(), W::k_incremental_hall);
    EXPECT_EQ(dlg->urg_phase->ItemIndex(), 0);
    EXPECT_EQ(dlg->urg_phase_x2b->ItemIndex(), 0);
    EXPECT_FALSE(dlg->ucb_zero_pulse->isChecked());
    clear_wire();
    // Marks the group as changed without choosing another item, so a write runs with the values
    // already shown.
    dlg->urg_phase->set_changed(true);
    settle();
    EXPECT_EQ(drive_value("enc_config"), 0x3007);
    // The word is read afresh before it is written, which keeps bits that others changed. Here
    // 0x3005 with bit 1 added gives 0x3007.
    EXPECT_EQ(wire().mid(0, 2), (QStringList{line("or:", "enc_config"), line("ow:", "enc_config", 0x3007)}));
}

struct OffsetCase {
    qint32 raw;
    double shown;
};

class WinkelgeberOffsetShownTest : public WinkelgeberTest, public ::testing::WithParamInterface<OffsetCase> {};

// Full scale is 2147483647 for 180 degrees, so 119304647 * 180 / 2147483647 gives 10. Both offset
// objects get the same raw value, so one expected angle serves both controls.
TEST_P(WinkelgeberOffsetShownTest, DriveToDegrees)
{
    set_drive("eeval_enc_phi_offs", GetParam().raw);
    set_drive("eeval_enc_phi_offs_2", GetParam().raw);
    open();
    EXPECT_NEAR(dlg->in_res_offset->Value(), GetParam().shown, 1e-6);
    // The second control is held to a coarser tolerance than the first, 0.05 degrees instead of
    // 1e-6.
    EXPECT_NEAR(static_cast<double>(dlg->in_offset_x2b->Value()), GetParam().shown, 0.05);
}

// -1073741824 lies half a unit beyond exactly -90 degrees; the tolerance absorbs that.
INSTANTIATE_TEST_SUITE_P(Cases, WinkelgeberOffsetShownTest,
                         ::testing::Values(OffsetCase{0, 0.0}, OffsetCase{-1073741824, -90.0},
                                           OffsetCase{1073741824, 90.0}, OffsetCase{2147483647, 180.0},
                                           OffsetCase{-2147483647, -180.0}, OffsetCase{119304647, 10.0},
                                           OffsetCase{5965232, 0.5}));

struct EntryCase {
    const char* text;
    qint32 raw;
};

class WinkelgeberOffsetEntryTest : public WinkelgeberTest, public ::testing::WithParamInterface<EntryCase> {};

// The way back: degrees * 2147483647 / 180, rounded to a whole unit. For 0.5 this is 5965232.35,
// so 5965232 is written. The object starts at 0, so the expected value can only come from the
// entry.
TEST_P(WinkelgeberOffsetEntryTest, DegreesToDrive)
{
    set_drive("eeval_enc_phi_offs", 0);
    open();
    type(dlg->in_res_offset, GetParam().text);
    settle();
    EXPECT_EQ(drive_value("eeval_enc_phi_offs"), GetParam().raw);
}

// 90 degrees are 1073741823.5 drive units: halves round to even.
INSTANTIATE_TEST_SUITE_P(Cases, WinkelgeberOffsetEntryTest,
                         ::testing::Values(EntryCase{"90", 1073741824}, EntryCase{"-90", -1073741824},
                                           EntryCase{"180", 2147483647}, EntryCase{"-180", -2147483647},
                                           EntryCase{"10", 119304647}, EntryCase{"0.5", 5965232},
                                           EntryCase{"-45.5", -542836144}));

TEST_F(WinkelgeberTest, FirstReadInTheWindowsOrder)
{
    g.device_support->set_para_sw_mem(true);
    // The first read starts with the window, so the record is emptied before open().
    clear_wire();
    open();
    QStringList reads;
    for (const QString& l : wire())
        if (l.startsWith("or:"))
            reads << l;
    // The whole list is compared: an added, dropped or moved read fails here. With the marker
    // supported, rs232_para_sw_mem comes last.
    EXPECT_EQ(reads, (QStringList{line("or:", "eeval_enc_phi_offs"), line("or:", "enc_config"),
                                  line("or:", "eeval_x2b_line_cnt"), line("or:", "enc_encoder_status"),
                                  line("or:", "enc_hiperface_line_cnt"), line("or:", "ssel_ctrl_stat"),
                                  line("or:", "currc_ctrl"), line("or:", "eeval_enc_polp_num"),
                                  line("or:", "srvc_commiss_state"), line("or:", "eeval_enc_phi_offs_2"),
                                  line("or:", "rs232_para_sw_mem")}));
}

TEST_F(WinkelgeberTest, TheOffsetRangeComesFromTheObjectLimit)
{
    open();
    EXPECT_DOUBLE_EQ(dlg->in_res_offset->MinValue(), -180.0);
    EXPECT_DOUBLE_EQ(dlg->in_res_offset->MaxValue(), 180.0);
    // This control has its limits in raw units, the one above in degrees. The range is symmetric,
    // so the smallest 32-bit number, -2147483648, lies outside it.
    EXPECT_EQ(dlg->in_offset_x2b->int_max(), 2147483647);
    EXPECT_EQ(dlg->in_offset_x2b->int_min(), -2147483647);
}

// The label shows four increments per line: 1024 lines give 4096, 500 give 2000. The zero pulse is
// bit 4 of the configuration, so the click turns 0x3003 into 0x3013.
TEST_F(WinkelgeberTest, SecondTrackValuesBothWays)
{
    set_drive("enc_config", 0x3003);
    set_drive("eeval_x2b_line_cnt", 1024);
    open();
    EXPECT_EQ(dlg->in_strichz_x2b->i64_value(), 1024);
    EXPECT_EQ(dlg->lab1_inc_pro_u_x2b->text(), "4096");
    type(dlg->in_strichz_x2b, "500");
    settle();
    EXPECT_EQ(drive_value("eeval_x2b_line_cnt"), 500);
    EXPECT_EQ(dlg->lab1_inc_pro_u_x2b->text(), "2000");
    type(dlg->in_offset_x2b, "-90");
    settle();
    EXPECT_EQ(drive_value("eeval_enc_phi_offs_2"), -1073741824);
    dlg->ucb_zero_pulse->click();
    settle();
    EXPECT_EQ(drive_value("enc_config"), 0x3013);
}

TEST_F(WinkelgeberTest, SinCosDataAndTurns)
{
    set_drive("enc_config", 0x1003);
    // For SinCos the drive holds the increments and the lines are derived, the reverse of the
    // second track: 4096 / 4 = 1024.
    set_drive("enc_hiperface_line_cnt", 4096);
    set_drive("enc_encoder_status", 0x2);
    open();
    EXPECT_EQ(dlg->lab_inc_pro_u->text(), "4096");
    EXPECT_EQ(dlg->lab_strichzahl->text(), "1024");
    EXPECT_EQ(dlg->lbl_single_multiturn->text(), "Multiturn");
}

TEST_F(WinkelgeberTest, FeedbackAndCommutationChangeOnlyTheirBits)
{
    set_drive("ssel_ctrl_stat", 0x1);
    set_drive("currc_ctrl", 0x100);
    open();
    EXPECT_FALSE(dlg->p_feedback->emf());
    EXPECT_EQ(dlg->urg_kommu->ItemIndex(), 1);
    clear_wire();
    dlg->p_feedback->motor_emf->click();
    settle();
    // EMF feedback is bit 8; bit 0, set before, must survive.
    EXPECT_EQ(drive_value("ssel_ctrl_stat"), 0x101);
    // The power stage changed its bit of the control word meanwhile.
    set_drive("currc_ctrl", 0x0);
    dlg->urg_kommu->button(0)->click();
    settle();
    // The choice sets bit 3 on the word as the drive has it now. Written from the value read at
    // opening, it would be 0x108 and would switch bit 8 on again.
    EXPECT_EQ(drive_value("currc_ctrl"), 0x8);
    EXPECT_TRUE(wire().contains(line("ow:", "ssel_ctrl_stat", 0x101)));
}

// ---------------------------------------------------------------- kind change and Save & Reset

TEST_F(WinkelgeberTest, LeavingAnalogueHallForTheResolverWarnsOnce)
{
    set_drive("enc_config", 0x4003);
    open();
    // The box has to be announced before the click, because it comes up while the kind is being
    // changed.
    boxes.expect("may be damaged");
    choose_kind(W::k_resolver);
    EXPECT_EQ(drive_value("enc_config"), 0x0003);
    EXPECT_EQ(boxes.shown().size(), 1u);
    // The other way round no question.
    choose_kind(W::k_analog_hall);
    EXPECT_EQ(drive_value("enc_config"), 0x4003);
    // Still the one box from before, so the change back to the Hall encoder asked nothing.
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(WinkelgeberTest, SinCosSetsTheMarkerAfterTheConfiguration)
{
    g.device_support->set_para_sw_mem(true);
    // Bit 2 is foreign to the marker, which is bit 0. It must survive both setting (0x5) and
    // clearing (0x4).
    set_drive("rs232_para_sw_mem", 0x4);
    open();
    EXPECT_FALSE(shown(dlg->gb_warning));
    clear_wire();
    choose_kind(W::k_sincos);
    EXPECT_EQ(drive_value("enc_config"), 0x1003);
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0x5);
    // The configuration is written first, then the marker, each after a fresh read. Only the first
    // four lines are compared; what is read afterwards is left open.
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "enc_config"), line("ow:", "enc_config", 0x1003),
                                             line("or:", "rs232_para_sw_mem"), line("ow:", "rs232_para_sw_mem", 5)}));
    EXPECT_TRUE(shown(dlg->gb_warning));
    // Qt shows a doubled ampersand in a button text as a single one; text() returns it doubled.
    EXPECT_EQ(dlg->btn_save_reset->text(), "Save && Reset");
    choose_kind(W::k_resolver);
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0x4);
    EXPECT_FALSE(shown(dlg->gb_warning));
}

TEST_F(WinkelgeberTest, WithoutTheMarkerTheIncrementsDecideTheNote)
{
    g.device_support->set_para_sw_mem(false);
    set_drive("enc_config", 0x1003);
    set_drive("enc_hiperface_line_cnt", 2048);
    open();
    EXPECT_FALSE(shown(dlg->gb_warning));
    // Closes the window without going through OK or Cancel, so neither of their writes takes
    // place. The window must be gone before the next open(), which has to read the new increments.
    dlg->close_request = true;
    ASSERT_TRUE(run_until_closed("winkldlg"));
    set_drive("enc_hiperface_line_cnt", 1024);
    open();
    EXPECT_TRUE(shown(dlg->gb_warning));
}

// Save & Reset makes the window read everything again. That second read must not replace the
// values kept for Cancel, or Cancel would go back to 0x1003 and not to 0x0003.
TEST_F(WinkelgeberTest, SaveAndResetKeepsTheRestorePoint)
{
    g.device_support->set_para_sw_mem(true);
    set_drive("eeval_enc_phi_offs", 0);
    open();
    choose_kind(W::k_sincos);
    clear_wire();
    boxes.expect("Parameters were saved!");
    dlg->btn_save_resetClick();
    // The restart alone takes seconds, so the limit is set well above it. prog_read_basic means
    // the window has begun to read again.
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }, 20000));
    EXPECT_EQ(main->calls.count("reopen_com"), 1);
    settle();
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!"}));
    qint32 saved = 0;
    // Looks at the stored copy, not the running value, which already was 0x1003 before the save.
    ASSERT_TRUE(drive.saved_value("enc_config", &saved));
    EXPECT_EQ(saved, 0x1003);
    // The restart put the kind in force: nothing waits for a reset any more.
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0);
    EXPECT_FALSE(shown(dlg->gb_warning));
    // Cancel still goes back to what the window found when it opened.
    EXPECT_TRUE(dlg->written);
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    EXPECT_EQ(drive_value("enc_config"), 0x0003);
}

struct RestartCase {
    const char* name;
    std::uint8_t platform;
    // Set in the drive after opening, because the status read just before the save decides.
    // 0x40008000 has bit 30 set, 0x8000 does not.
    qint32 status;
    qint64 wait_ms;
};

class WinkelgeberRestartTest : public WinkelgeberTest, public ::testing::WithParamInterface<RestartCase> {};

// A drive that checks its memory card at the start (feature 0 and status bit 30) needs longer.
TEST_P(WinkelgeberRestartTest, TheRestartTimeFollowsTheStatusReadBeforeTheSave)
{
    const RestartCase& c = GetParam();
    g.device_support->set_platform(c.platform);
    open();
    set_drive("rs232_stat_sum", c.status);
    qint64 reset_at = -1;
    // Runs before each step and notes the time when the reset command is first seen on the wire.
    // Later steps leave reset_at alone because it is no longer negative.
    main->before_step = [&] {
        if (reset_at < 0 && wire().contains("RESET!"))
            reset_at = clock.now();
    };
    boxes.expect("Parameters were saved!");
    dlg->btn_save_resetClick();
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }, 20000));
    // The hook holds references to local variables, so it must be removed before they go out of
    // scope.
    main->before_step = nullptr;
    ASSERT_GE(reset_at, 0);
    const qint64 waited = clock.now() - reset_at;
    EXPECT_GE(waited, c.wait_ms);
    // The upper bound keeps the two times apart: a wait of 17000 would otherwise also satisfy the
    // lower bound of 5000.
    EXPECT_LT(waited, c.wait_ms + 1000);
    settle();
}

// The second and third rows each take away one of the two conditions, and either is enough to
// bring the wait down to 5000.
INSTANTIATE_TEST_SUITE_P(
    Drives, WinkelgeberRestartTest,
    ::testing::Values(RestartCase{"card_check", TDevice_support::platform_quembar, 0x40008000, 17000},
                      RestartCase{"no_card_check", TDevice_support::platform_quembar, 0x8000, 5000},
                      RestartCase{"platform_without_feature_0", TDevice_support::platform_kvl2, 0x40008000, 5000}),
    [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- OK, Cancel, identification

TEST_F(WinkelgeberTest, OkReadsTheWordBeforeSettingItsBits)
{
    open();
    // Changed after the window read 0x100. OK must add its bits 0x10028 to this newer word: 0x900
    // becomes 0x10928, and bit 11 is kept.
    set_drive("srvc_commiss_state", 0x900);
    clear_wire();
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x10928);
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x10928)}));
}

TEST_F(WinkelgeberTest, CancelRestoresOnlyItsOwnBits)
{
    // Bit 17 is foreign to this window. It is gone from the drive before Cancel, and Cancel must
    // not bring it back.
    set_drive("enc_config", 0x20003);
    set_drive("ssel_ctrl_stat", 0x1);
    set_drive("currc_ctrl", 0x100);
    set_drive("eeval_enc_phi_offs", 0);
    set_drive("eeval_enc_polp_num", 4);
    open();
    dlg->urg_phase->button(1)->click();
    settle();
    dlg->p_feedback->motor_emf->click();
    settle();
    dlg->urg_kommu->button(0)->click();
    settle();
    type(dlg->in_res_offset, "30");
    settle();
    EXPECT_EQ(drive_value("enc_config"), 0x20002);
    // Other windows change their bits of the same words meanwhile.
    set_drive("enc_config", 0x40002);
    set_drive("ssel_ctrl_stat", 0x106);
    set_drive("currc_ctrl", 0x8);
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    EXPECT_EQ(drive_value("eeval_enc_phi_offs"), 0);
    // Bit 0 returns to its old value, bit 18 stays as set meanwhile and bit 17 stays clear. A
    // plain write of the old word would give 0x20003.
    EXPECT_EQ(drive_value("enc_config"), 0x40003);
    // Only bit 8 goes back, so 0x106 becomes 0x6; bit 0 was set at opening but is not restored.
    EXPECT_EQ(drive_value("ssel_ctrl_stat"), 0x6);
    // Bit 3 is cleared again, while bit 8 stays clear although it was set at opening.
    EXPECT_EQ(drive_value("currc_ctrl"), 0x0);
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 4);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x100);
    // 0x10128 is what OK would have written from 0x100.
    EXPECT_FALSE(wire().contains(line("ow:", "srvc_commiss_state", 0x10128)));
    // The windows that show these values read them again.
    EXPECT_TRUE(glob_env->resets.contains("istanzeige"));
}

TEST_F(WinkelgeberTest, ARestoredConfigurationTheDriveLimitsCountsAsRestored)
{
    open();
    dlg->urg_phase->button(1)->click();
    settle();
    // The drive answers the restore's write of the configuration with "limited" (code 4).
    bool armed = false;
    main->before_step = [&] {
        // The restore reads the word before writing it. Arming once that read is on the wire makes
        // the write receive the answer. The check for an empty record must come first, as
        // constLast() needs an element.
        if (!armed && !wire().isEmpty() && wire().constLast() == line("or:", "enc_config")) {
            drive.set_error_answer("enc_config", 4, 1);
            armed = true;
        }
    };
    // Without this, a read left over from the phase change could be the last line and arm the
    // answer too early.
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    // Shows that the limited answer was really set up; otherwise the checks below would prove
    // nothing.
    EXPECT_TRUE(armed);
    // Not reported as a drive error, and the restore went on to its last value.
    EXPECT_FALSE(comm_error.messages_pending());
    EXPECT_TRUE(wire().contains(line("ow:", "eeval_enc_phi_offs_2", 0)));
    main->before_step = nullptr;
}

TEST_F(WinkelgeberTest, CancelWithoutChangesClosesSilently)
{
    open();
    clear_wire();
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    // Nothing was written, so there is nothing to restore and no box is announced.
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(WinkelgeberTest, AfterAnIdentificationTheValuesAreReadAgain)
{
    set_drive("eeval_enc_phi_offs", 0);
    set_drive("eeval_enc_polp_num", 4);
    open();
    // What the identification found.
    set_drive("eeval_enc_phi_offs", 1073741824);
    set_drive("eeval_enc_polp_num", 5);
    // The flag tells the window to read its encoder values again; the window clears it itself.
    g.reread_encoder = true;
    settle();
    // The window may still look at rest before it notices the flag, so it gets more steps and is
    // then waited for once more.
    idle(5);
    settle();
    EXPECT_FALSE(g.reread_encoder);
    EXPECT_NEAR(dlg->in_res_offset->Value(), 90.0, 1e-6);
    // The window itself wrote nothing, yet the values differ from those at opening. Counting them
    // as written makes Cancel restore the offset and the pole number.
    EXPECT_TRUE(dlg->written);
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    EXPECT_EQ(drive_value("eeval_enc_phi_offs"), 0);
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 4);
}

TEST_F(WinkelgeberTest, AutomaticButtonsOpenTheIdentification)
{
    // Set before open(), so that the window finds it when it enables its buttons.
    g.motid_w_supported = true;
    open();
    EXPECT_TRUE(dlg->but_auto_best->isEnabled());
    dlg->but_auto_best->click();
    auto* id = tasks.find("mot_id");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->windowTitle(), "Motor identification");
}

TEST_F(WinkelgeberTest, TheAutomaticOffsetDetectionShowsTheOffsetFound)
{
    auto* run = drive.model<emu::MotorIdentification>();
    ASSERT_TRUE(run);
    // Gives the emulated identification its result, -90 degrees, before the run starts.
    run->set_results({{"eeval_enc_phi_offs", -1073741824}});
    g.motid_w_supported = true;
    set_drive("eeval_enc_phi_offs", 0);
    set_drive("srvc_commiss_state", 0x100);
    open();
    dlg->but_auto_best->click();
    auto* id = qobject_cast<TMotidDlg*>(tasks.find("mot_id"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(run_until([&] { return id->phase() == TMotidDlg::Phase::wait_user; }));
    // The first OK starts the run, the second acknowledges its result and closes the
    // identification.
    id->but_okClick();
    ASSERT_TRUE(run_until([&] { return id->phase() == TMotidDlg::Phase::wait_ack; }));
    id->but_okClick();
    ASSERT_TRUE(run_until_closed("mot_id"));
    settle();
    EXPECT_NEAR(dlg->in_res_offset->Value(), -90.0, 1e-6);
    EXPECT_FALSE(g.reread_encoder);
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("winkldlg"));
    // OK alone makes 0x10128 out of 0x100; after an identification bit 2 is set as well.
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x1012C);
}

TEST_F(WinkelgeberTest, OfflineTheKindGoesToTheFileAndSaveAndResetIsRefused)
{
    go_offline();
    open();
    choose_kind(W::k_analog_hall);
    EXPECT_TRUE(wire().isEmpty());
    tCommObject o;
    o.name = "enc_config";
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    // The mask compares the kind and bit 1 and leaves the other bits of the file's value open.
    EXPECT_EQ(o.value & 0xF002, 0x4002);
    boxes.expect("This function needs serial communication!");
    dlg->btn_save_resetClick();
    idle(10);
    // The refusal must not start the save sequence, so the window is still at rest.
    EXPECT_TRUE(at_rest());
}

TEST_F(WinkelgeberTest, ModesGiveTheSameWindow)
{
    open(2);
    EXPECT_EQ(dlg->mode(), 2);
    EXPECT_EQ(dlg->windowTitle(), "Angle encoder adjustments");
    EXPECT_EQ(dlg->help_topic(), 15);
    boxes.expect("TWinkelgeberDlg.setmode CASE ERROR");
    dlg->setmode(7);
    // An unknown mode is reported and leaves the old one in force.
    EXPECT_EQ(dlg->mode(), 2);
}

}  // namespace
}  // namespace tvx::test
