// The input-limits window on real widgets against the drive emulator: the program's limits
// take effect at once and are stored, the warning for a small acceleration limit, Cancel
// restoring the opening limits also without a connection, and in the operator mode the
// positioning range in two unit settings, written in order (a reversed range swapped), the
// wait for the main window's recalculation with its way out, and its restore.
#include "core/inifile.h"
#include "core/phys_units_neu.h"
#include "platform/messageservice.h"
#include "setup/limitsdlg.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace tvx::test {
namespace {

class LimitsTest : public SetupWindowTest {
protected:
    TestMainWindow* make_main_window() override { return finding = recalc = new RecalcMainWindow; }
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        kxe = dir.filePath(QStringLiteral("kxe.ini"));
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>(kxe);
        g.phys_units_neu->set_input_max_n(3000);
        g.phys_units_neu->set_input_max_a(10000);
        g.prog_title = QStringLiteral("Torvanex");
    }
    void open()
    {
        ASSERT_TRUE(menu_limits());
        dlg = qobject_cast<TLimitsDlg*>(tasks.find("limits"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] {
            return dlg->get_state() == prog_update && !dlg->reread_pending && !dlg->in_pos_min->changed() &&
                   !dlg->in_pos_max->changed();
        }));
    }
    qint64 stored(const char* key) const
    {
        IniFile f;
        f.load(kxe);
        return f.read_int(QStringLiteral("phys_units"), QString::fromLatin1(key), -1);
    }

    QString kxe;
    RecalcMainWindow* recalc = nullptr;
    QPointer<TLimitsDlg> dlg;
};

TEST_F(LimitsTest, OutsideTheOperatorModeReadsNothingAndHidesThePositioningRange)
{
    open();
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_TRUE(dlg->gb_pos->isHidden());
    EXPECT_EQ(dlg->windowTitle(), "Input limits");
    EXPECT_TRUE(dlg->lab_info->text().contains("refer to the Torvanex input windows"));
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_n_max_dreh->Value()), 3000.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_a_max_dreh->Value()), 10000.0);
}

TEST_F(LimitsTest, F1OpensTheHelpTopic)
{
    std::uint32_t topic = 0;
    set_help_handler([&](std::uint32_t t) { topic = t; });
    open();
    dlg->in_n_max_dreh->setFocus();
    QTest::keyClick(dlg->in_n_max_dreh, Qt::Key_F1);
    EXPECT_EQ(topic, 90u);
    topic = 0;
    QTest::keyClick(dlg, Qt::Key_F1);
    set_help_handler({});
    EXPECT_EQ(topic, 90u);
}

TEST_F(LimitsTest, ChangedLimitsTakeEffectAndAreStoredAtOnce)
{
    open();
    type(dlg->in_n_max_dreh, "2000");
    idle(3);
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_input_max_n(), 2000.0) << "before OK";
    EXPECT_EQ(stored("input_max_n"), 2000 * 4096);
    type(dlg->in_a_max_dreh, "5000");
    idle(3);
    EXPECT_EQ(stored("input_max_a"), 5000 * 256);
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("limits"));
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_input_max_n(), 2000.0) << "OK keeps them";
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(LimitsTest, SmallAccelerationLimitIsStoredAfterTheWarning)
{
    g.set_borderlimits_lw("posi_bus0_a_acc", 512000, false);  // 2000 r/min/s
    open();
    boxes.expect("the limitation for the acceleration is very small");
    type(dlg->in_a_max_dreh, "1500");
    idle(3);
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_input_max_a(), 1500.0);
    EXPECT_EQ(stored("input_max_a"), 1500 * 256);
}

TEST_F(LimitsTest, CancelRestoresTheOpeningLimitsEvenWithoutAConnection)
{
    open();
    type(dlg->in_n_max_dreh, "2000");
    idle(3);
    proc.Close_port();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("limits"));
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_input_max_n(), 3000.0);
    EXPECT_EQ(stored("input_max_n"), 3000 * 4096);
}

// The operator mode: the positioning range in the user's position unit. The drive holds
// -1 .. 1 motor revolutions; each entry is written at once, a reversed range swapped.
struct RangeCase {
    const char* name;
    bool translational;  // 4 mm per motor revolution
    const char* min_typed;  // above the maximum: becomes the maximum
    const char* max_typed;  // below the new minimum: becomes the minimum
};

const RangeCase k_ranges[] = {
    {"rotational", false, "10", "-2"},
    {"translational", true, "40", "-8"},
};

class LimitsZubaTest : public LimitsTest {
protected:
    void SetUp() override
    {
        LimitsTest::SetUp();
        g.zuba_mode = true;
        set_drive("posi_x_end_min", -65536);
        set_drive("posi_x_end_max", 65536);
    }
};

TEST_F(LimitsZubaTest, FirstReadReadsTheRangeAndItsLimits)
{
    open();
    EXPECT_EQ(wire(), (QStringList{line("or:", "posi_x_end_min"), line("or:", "posi_x_end_max"), line("on:", "posi_x_end_min"),
                                   line("ox:", "posi_x_end_min"), line("on:", "posi_x_end_max"), line("ox:", "posi_x_end_max")}));
    EXPECT_FALSE(dlg->gb_pos->isHidden());
    EXPECT_EQ(dlg->in_pos_min->i64_value(), -65536);
    EXPECT_EQ(dlg->in_pos_max->i64_value(), 65536);
}

TEST_F(LimitsZubaTest, RangeIsWrittenInTheUsersUnitsSwappedWhenReversed)
{
    for (const RangeCase& c : k_ranges) {
        SCOPED_TRACE(c.name);
        if (c.translational) {
            g.phys_units_neu->set_translational_std(true);
            rec_phys_units x = g.phys_units_neu->get_unit_rec(quantity_x);
            x.numerator = 1;
            x.divisor = 4;
            g.phys_units_neu->set_unit_rec(quantity_x, x);
        }
        open();
        type(dlg->in_pos_min, c.min_typed);
        ASSERT_TRUE(run_until([&] { return recalc->pending; }));
        recalc->pending = false;  // the main window has recalculated
        settle();
        EXPECT_EQ(drive_value("posi_x_end_min"), 65536);
        EXPECT_EQ(drive_value("posi_x_end_max"), 655360);
        EXPECT_EQ(dlg->in_pos_max->i64_value(), 655360) << "read back";
        type(dlg->in_pos_max, c.max_typed);
        ASSERT_TRUE(run_until([&] { return recalc->pending; }));
        recalc->pending = false;
        settle();
        EXPECT_EQ(drive_value("posi_x_end_min"), -131072);
        EXPECT_EQ(drive_value("posi_x_end_max"), 65536);
        dlg->OKBtnClick();
        ASSERT_TRUE(run_until_closed("limits"));
        set_drive("posi_x_end_min", -65536);
        set_drive("posi_x_end_max", 65536);
    }
}

// A range value beyond the drive's limits asks its question with the name, the value and the
// limits filled in (not the raw format); cut, the limit is written.
TEST_F(LimitsZubaTest, AValueBeyondTheLimitsAsksWithEverythingFilledIn)
{
    drive.set_limits(QStringLiteral("posi_x_end_min"), true, -655360, true, 655360);
    open();
    ASSERT_EQ(dlg->in_pos_min->int_min(), -655360);
    boxes.expect(QStringLiteral("Minimum: 99"), mr_ok);
    type(dlg->in_pos_min, "99");
    EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
    ASSERT_EQ(boxes.shown_texts().size(), 1);
    const QString question = boxes.shown_texts().first();
    EXPECT_TRUE(question.contains(QStringLiteral(" is not in range (-10"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(")! Limit to "))) << question.toStdString();
    EXPECT_FALSE(question.contains(QLatin1Char('%'))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("format error"))) << question.toStdString();
    ASSERT_TRUE(run_until([&] { return recalc->pending; }));
    recalc->pending = false;
    settle();
    // Cut to the upper limit; above the maximum, the range is written swapped.
    EXPECT_EQ(drive_value("posi_x_end_min"), 65536);
    EXPECT_EQ(drive_value("posi_x_end_max"), 655360);
}

TEST_F(LimitsZubaTest, WaitsForTheRecalculationAndCancelEndsTheWait)
{
    open();
    clear_wire();
    type(dlg->in_pos_max, "3");
    ASSERT_TRUE(run_until([&] { return recalc->pending; }));
    EXPECT_EQ(wire(), (QStringList{line("ow:", "posi_x_end_min", 0xFFFF0000), line("ow:", "posi_x_end_max", 196608)}));
    idle(10);
    EXPECT_TRUE(wire().size() == 2) << "no read-back while the main window has not recalculated";
    // The main window never serves it: Cancel still restores and closes.
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("limits"));
    EXPECT_EQ(drive_value("posi_x_end_max"), 65536);
    EXPECT_EQ(recalc->requests, 1) << "the restore does not ask again";
}

}  // namespace
}  // namespace tvx::test
