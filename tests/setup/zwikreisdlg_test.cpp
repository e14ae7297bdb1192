// The DC-bus window against the emulated drive: the undervoltage threshold in 1/65536 of a
// volt, the reaction in bit 14 of both error-management words (other bits untouched), the
// error-management window made to read again, Cancel and OK.
#include "setup/zwikreisdlg.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Stands in for the error-management window: counts how often it was made to read again.
class ErrorWindowStub : public tUpdateForm {
public:
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override { ++resets; }
    void set_strings() override {}
    int resets = 0;
};

class ZwikreisTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("pfc_uzk_min", 200 * 65536);
        set_drive("ioh_uzk_nenn", 560 * 65536);
        // Bit 14 set in the warn word only: "Error: Controlled Stop"; other bits belong to other errors.
        set_drive("errh_warn_field_0", 0x4000 | 0x3);
        set_drive("errh_prio_field_0", 0x8001);
    }
    void open()
    {
        ASSERT_TRUE(menu_zwischenkreis());
        dlg = qobject_cast<TZwikreisDlg*>(tasks.find("zwischenkreis"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest()
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0)
            return false;
        if (dlg->urg_Error->is_changed() || dlg->in_unterspann->is_Changed())
            return false;
        for (bool b : dlg->reread_pending)
            if (b)
                return false;
        return true;
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    ErrorWindowStub* open_error_window()
    {
        auto* w = new ErrorWindowStub;
        EXPECT_TRUE(tasks.melden(w, true, QStringLiteral("fehlerprio")));
        return w;
    }

    QPointer<TZwikreisDlg> dlg;
};

TEST_F(ZwikreisTest, FirstReadShowsThresholdReactionAndRatedVoltage)
{
    open();
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "pfc_uzk_min"), line("or:", "ioh_uzk_nenn"),
                                             line("or:", "errh_warn_field_0"), line("or:", "errh_prio_field_0")}));
    EXPECT_EQ(dlg->windowTitle(), "DC bus monitoring");
    EXPECT_EQ(dlg->urg_Error->ItemIndex(), 1);
    EXPECT_EQ(dlg->urg_Error->button(1)->text(), "Error: Controlled Stop");
    EXPECT_EQ(dlg->in_unterspann->i64_value(), 200 * 65536);
    EXPECT_DOUBLE_EQ(dlg->in_nennspann->Value(), 560.0);
    EXPECT_FALSE(dlg->in_nennspann->isEnabled());
    EXPECT_TRUE(dlg->in_unterspann->isEnabled());
    EXPECT_TRUE(dlg->gb_fehlersignal->isHidden());
    EXPECT_EQ(dlg->help_topic(), 7);
}

struct ReactionCase {
    const char* name;
    int item;
    std::uint32_t warn;
    std::uint32_t prio;
};

class ZwikreisReactionTest : public ZwikreisTest, public ::testing::WithParamInterface<ReactionCase> {};

TEST_P(ZwikreisReactionTest, ChangesBit14OfBothWordsOnly)
{
    const ReactionCase& c = GetParam();
    open();
    ErrorWindowStub* errors = open_error_window();
    const int before = errors->resets;
    clear_wire();
    dlg->urg_Error->button(c.item)->click();
    settle();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("errh_warn_field_0")), c.warn);
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("errh_prio_field_0")), c.prio);
    EXPECT_EQ(wire(), (QStringList{line("or:", "errh_warn_field_0"), line("ow:", "errh_warn_field_0", c.warn),
                                   line("or:", "errh_prio_field_0"), line("ow:", "errh_prio_field_0", c.prio),
                                   line("or:", "errh_warn_field_0"), line("or:", "errh_prio_field_0")}));
    EXPECT_EQ(dlg->urg_Error->ItemIndex(), c.item);
    EXPECT_EQ(errors->resets, before + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZwikreisReactionTest,
                         ::testing::Values(ReactionCase{"ImmediateStop", 0, 0x4003, 0xC001},
                                           ReactionCase{"ShowWarning", 2, 0x0003, 0xC001},
                                           ReactionCase{"DoNotShowWarning", 3, 0x0003, 0x8001}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZwikreisTest, ThresholdIsWrittenAndReadBack)
{
    open();
    clear_wire();
    type(dlg->in_unterspann, "250");
    settle();
    EXPECT_EQ(drive_value("pfc_uzk_min"), 250 * 65536);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "pfc_uzk_min", 250 * 65536), line("or:", "pfc_uzk_min")}));
    EXPECT_EQ(dlg->in_unterspann->i64_value(), 250 * 65536);
}

// Threshold and reaction changed together: the threshold's read-back follows its write before
// the reaction is written.
TEST_F(ZwikreisTest, EachReadBackFollowsItsOwnWrite)
{
    open();
    clear_wire();
    type(dlg->in_unterspann, "250");
    dlg->urg_Error->button(3)->click();
    settle();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "pfc_uzk_min", 250 * 65536), line("or:", "pfc_uzk_min"),
                                   line("or:", "errh_warn_field_0"), line("ow:", "errh_warn_field_0", 0x0003),
                                   line("or:", "errh_prio_field_0"), line("ow:", "errh_prio_field_0", 0x8001),
                                   line("or:", "errh_warn_field_0"), line("or:", "errh_prio_field_0")}));
}

// The error-management window reads the words again after every read-back of the reaction,
// also when the user has chosen another reaction meanwhile.
TEST_F(ZwikreisTest, TheErrorWindowIsResetAfterEveryReactionReadBack)
{
    open();
    ErrorWindowStub* errors = open_error_window();
    const int before = errors->resets;
    bool clicked = false;
    const QString reread = line("or:", "errh_prio_field_0");
    clear_wire();
    main->before_step = [&] {
        // The second word's read-back is on the line (after the write's own fresh reads of
        // both words): the user picks another reaction.
        if (!clicked && wire().size() == 6 && wire().constLast() == reread) {
            dlg->urg_Error->button(0)->click();
            clicked = true;
        }
    };
    dlg->urg_Error->button(3)->click();
    settle();
    main->before_step = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_EQ(errors->resets, before + 2) << wire().join(' ').toStdString();
    EXPECT_EQ(drive_value("errh_warn_field_0"), 0x4003);
    EXPECT_EQ(drive_value("errh_prio_field_0"), 0xC001);
}

TEST_F(ZwikreisTest, CancelAfterAReactionChangeRestoresThresholdAndBothWords)
{
    open();
    ErrorWindowStub* errors = open_error_window();
    dlg->urg_Error->button(3)->click();
    settle();
    const int before = errors->resets;
    set_drive("pfc_uzk_min", 100);  // changed behind the window's back: the restore writes it anyway
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("zwischenkreis"));
    EXPECT_EQ(drive_value("pfc_uzk_min"), 200 * 65536);
    EXPECT_EQ(drive_value("errh_warn_field_0"), 0x4003);
    EXPECT_EQ(drive_value("errh_prio_field_0"), 0x8001);
    EXPECT_FALSE(wire().contains(line("ow:", "ioh_uzk_nenn", 560 * 65536)));
    EXPECT_EQ(errors->resets, before + 1);
}

TEST_F(ZwikreisTest, OkClosesWithoutTraffic)
{
    open();
    clear_wire();
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("zwischenkreis"));
    EXPECT_TRUE(wire().isEmpty());
}

}  // namespace
}  // namespace tvx::test
