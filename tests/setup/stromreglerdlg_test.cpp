// The current-controller window beyond the setup-window engine: units and internal values,
// the time constant the drive cannot realise with the present gain, the time range after a
// gain write, the d axis written but never read.
#include "setup/stromreglerdlg.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/setupwindow_testkit.h"
#include "support/faultmodels.h"
#include "support/sequencewindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>

namespace tvx::test {
namespace {

class StromreglerTest : public SetupWindowTest {
protected:
    void open()
    {
        ASSERT_TRUE(menu_stromreg(0));
        dlg = qobject_cast<TStromreglerdlg*>(tasks.find("stromreg"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] {
            return dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->reread_pending[0] &&
                   !dlg->reread_pending[1];
        }));
    }
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    QPointer<TStromreglerdlg> dlg;
};

TEST_F(StromreglerTest, ShowsGainAndTimeInTheirUnitsWithTheInternalValues)
{
    set_drive("currc_ctrl_gain_q", 0x18000);  // 1.5
    drive.set_intern_value("currc_ctrl_gain_q", 0x17000);
    set_drive("currc_ctrl_time_q", 12345);    // 1.2345 ms
    drive.set_intern_value("currc_ctrl_time_q", 12300);
    open();
    EXPECT_EQ(dlg->windowTitle(), "Current controller");
    EXPECT_EQ(dlg->lab_verstaerkung->text(), "Gain:");
    EXPECT_EQ(dlg->lab_zeitkonstante->text(), "Time constant:");
    EXPECT_EQ(dlg->in_verstaerkung->i64_value(), 0x18000);
    EXPECT_EQ(dlg->in_verstaerkung->text(), "1.50");
    EXPECT_EQ(dlg->in_zeitkonstante->i64_value(), 12345);
    EXPECT_TRUE(dlg->in_zeitkonstante->text().endsWith(" ms")) << dlg->in_zeitkonstante->text().toStdString();
    EXPECT_EQ(dlg->lab_ist_verstaerkung->text(), " 1.44 ");
    EXPECT_EQ(dlg->Lab_ist_zeitkonstante->text(), " 1.23 ms");
    EXPECT_TRUE(shown(dlg->pan_green_verstaerkung));
    EXPECT_EQ(dlg->pan_green_verstaerkung->toolTip(), "internal servo value");
    EXPECT_FALSE(shown(dlg->HelpBtn));
    EXPECT_TRUE(dlg->gb_stromreg->title().isEmpty());
    EXPECT_EQ(dlg->help_topic(), 2);
}

TEST_F(StromreglerTest, TimeConstantByInternalAndSetValue)
{
    struct Case {
        qint32 internal, set;
        bool visible, warning;
        QColor colour;
    };
    const Case cases[] = {
        {5000, 5000, true, false, Qt::black},
        {0, 5000, true, true, Qt::red},  // the drive cannot realise it with this gain
        {0, 0, false, false, Qt::black},  // no integral part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        set_drive("currc_ctrl_time_q", c.set);
        drive.set_intern_value("currc_ctrl_time_q", c.internal);
        open();
        EXPECT_EQ(shown(dlg->in_zeitkonstante), c.visible);
        EXPECT_EQ(shown(dlg->lab_zeitkonstante), c.visible);
        EXPECT_EQ(shown(dlg->pan_green_zeitkonstante), c.visible);
        EXPECT_EQ(shown(dlg->Lab_Warnung), c.warning);
        EXPECT_EQ(dlg->Lab_ist_zeitkonstante->font_colour(), c.colour);
        if (c.warning) {
            EXPECT_EQ(dlg->in_zeitkonstante->i64_value(), c.set) << "the set value stays in the input";
        }
        dlg->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("stromreg"));
    }
}

TEST_F(StromreglerTest, TimeRangeFollowsTheLimitsTheDriveGivesForTheNewGain)
{
    open();
    EXPECT_EQ(dlg->in_zeitkonstante->int_min(), 625);
    // With gain 100 the drive realises no time constant below 5 ms.
    type(dlg->in_verstaerkung, "100");
    settle();
    EXPECT_EQ(dlg->in_zeitkonstante->int_min(), 50000);
    EXPECT_DOUBLE_EQ(dlg->Lab_ist_zeitkonstante->MinValue(), 5.0);
    EXPECT_FALSE(shown(dlg->Lab_Warnung)) << "10 ms still works";
}

TEST_F(StromreglerTest, ALargerGainShowsTheTimeConstantItCannotRealise)
{
    open();
    type(dlg->in_zeitkonstante, "1");
    settle();
    type(dlg->in_verstaerkung, "500");
    settle();
    EXPECT_EQ(dlg->work[TStromreglerdlg::v_time].intern, 0u);
    EXPECT_TRUE(shown(dlg->Lab_Warnung));
    EXPECT_EQ(dlg->Lab_ist_zeitkonstante->font_colour(), QColor(Qt::red));
    EXPECT_EQ(dlg->in_zeitkonstante->i64_value(), 10000) << "the set value stays in the input";
}

TEST_F(StromreglerTest, TheDAxisIsWrittenButNeverRead)
{
    open();
    type(dlg->in_verstaerkung, "2");
    settle();
    type(dlg->in_zeitkonstante, "3");
    settle();
    EXPECT_EQ(drive_value("currc_ctrl_gain_d"), 0x20000);
    EXPECT_EQ(drive_value("currc_ctrl_time_d"), 30000);
    for (const QString& l : wire())
        EXPECT_FALSE(l.startsWith("or:011C") || l.startsWith("oi:011C") || l.startsWith("or:011D") ||
                     l.startsWith("oi:011D"))
            << l.toStdString();
    // The d axis follows q only once q reads back held.
    const QStringList tail = wire().mid(wire().size() - 5);
    EXPECT_EQ(tail, (QStringList{line("ow:", "currc_ctrl_time_q", 30000), line("or:", "currc_ctrl_time_q"),
                                 line("ow:", "currc_ctrl_time_d", 30000), line("oi:", "currc_ctrl_time_q"),
                                 line("or:", "currc_ctrl_time_q")}));
}

// Cancel puts both axes back with the value; when the drive refuses the value's own write, the
// second axis is not written either: both keep the value the user set, never one axis back and
// the other not, and the box names the value as not restored.
TEST_F(StromreglerTest, ARefusedRestoreLeavesBothAxesEqual)
{
    ASSERT_NE(proc.commblock(), nullptr);
    ASSERT_TRUE(use_shipped_save_list(*proc.commblock(), catalogue));
    open();
    type(dlg->in_verstaerkung, "2");
    settle();
    ASSERT_EQ(drive_value("currc_ctrl_gain_q"), 0x20000);
    ASSERT_EQ(drive_value("currc_ctrl_gain_d"), 0x20000);
    drive.set_error_answer(QStringLiteral("currc_ctrl_gain_q"), 8, -1, QStringLiteral("w"));
    boxes.allow(QStringLiteral("Old values are not restored!"));
    clear_wire();
    dlg->CancelBtn->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
    EXPECT_EQ(drive_value("currc_ctrl_gain_q"), 0x20000);
    EXPECT_EQ(drive_value("currc_ctrl_gain_d"), 0x20000);
    EXPECT_TRUE(wire().filter(line("ow:", "currc_ctrl_gain_d", 0x10000)).isEmpty()) << wire().join(' ').toStdString();
    EXPECT_TRUE(boxes.shown_texts().join(' ').contains(QStringLiteral("Gain"))) << boxes.shown_texts().join(" | ").toStdString();

    // The drive takes writes again; after a line fault the save checks what was written since
    // the last save: it must not put the gain back on one axis alone.
    drive.clear_faults();
    auto* saver = new SequenceWindow;
    saver->setObjectName(QStringLiteral("saver"));
    ASSERT_TRUE(tasks.melden(saver, true, QStringLiteral("saver")));
    const auto run = [&](const std::function<void(TDriveSequence&)>& build) {
        const int before = saver->ended;
        build(saver->seq);
        return run_until([&] { return saver->ended > before; });
    };
    const std::uint64_t faults = proc.line_fault_count();
    drive.inject(emu::Fault::garbage);
    std::uint32_t dummy = 0;
    ASSERT_TRUE(run([&](TDriveSequence& s) { s.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, store_in(dummy)); }));
    ASSERT_NE(proc.line_fault_count(), faults);
    SaveOutcome outcome = SaveOutcome::in_doubt;
    ASSERT_TRUE(run([&](TDriveSequence& s) { add_save(s, proc, [&](SaveOutcome o, const QString&) { outcome = o; }); }));
    EXPECT_EQ(outcome, SaveOutcome::confirmed);
    EXPECT_EQ(drive_value("currc_ctrl_gain_q"), drive_value("currc_ctrl_gain_d")) << wire().join(' ').toStdString();
}

// After a refused write the gain shows what the drive holds, not what it refused, marked as
// refused: the gain's own re-read reads only internal values, so the set value is read with it.
// Also when the second axis is refused and the undo of the first is refused too: the drive then
// holds the new gain on the first axis, and that is what the window shows.
TEST_F(StromreglerTest, AfterARefusalTheGainShowsWhatTheDriveHolds)
{
    struct Case {
        const char* name;
        bool q_refused;       // the first axis' write is refused
        bool undo_refused;    // the second axis is refused, and so is putting the first back
    };
    for (const Case c : {Case{"first axis refused", true, false}, Case{"second axis and the undo refused", false, true}}) {
        SCOPED_TRACE(c.name);
        set_drive("currc_ctrl_gain_q", 0x10000);
        set_drive("currc_ctrl_gain_d", 0x10000);
        open();
        ASSERT_FALSE(HasFatalFailure());
        if (c.q_refused)
            drive.set_error_answer(QStringLiteral("currc_ctrl_gain_q"), 8, 1, QStringLiteral("w"));
        if (c.undo_refused) {
            drive.set_error_answer(QStringLiteral("currc_ctrl_gain_d"), 8, -1, QStringLiteral("w"));
            drive.add_model(std::make_unique<FaultAtPrefix>(drive, QStringLiteral("ow:") + address("currc_ctrl_gain_q"),
                                                            RequestFault::refused, -1, 1));
        }
        boxes.allow(QString());
        type(dlg->in_verstaerkung, "2");
        settle();
        const qint32 held = drive_value("currc_ctrl_gain_q");
        EXPECT_EQ(held, c.undo_refused ? 0x20000 : 0x10000);
        EXPECT_EQ(dlg->in_verstaerkung->i64_value(), held) << dlg->in_verstaerkung->text().toStdString();
        EXPECT_TRUE(dlg->in_verstaerkung->refused());
        drive.clear_faults();
        dlg->close_request = true;
        ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
    }
}

}  // namespace
}  // namespace tvx::test
