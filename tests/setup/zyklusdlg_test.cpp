// The cycle-times window against the emulated drive: the first read of set and internal values,
// a change and the re-read of its level and every level above, OK and Cancel, the settings
// page offline, and Save & Reset putting the new times in force.
#include "emulator/cycletimes.h"
#include "setup/zyklusdlg.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace tvx::test {
namespace {

// Fixture for tests that drive one cycle-times window through its task name. open() has to come
// before every other helper that uses dlg, and enter() and settle() return only once the window
// has finished its reads, so that a test can compare the wire right after them.
class ZyklusTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        g.statusregister->set_stat_sum(0x8000);
    }
    void open()
    {
        ASSERT_TRUE(menu_zykluszeiten());
        dlg = qobject_cast<TForm_zyklusDlg*>(tasks.find("zykluszeiten"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // The window counts as at rest when it is in prog_update, what_ctr is back to zero and no
    // level is marked for a re-read. A closed window is not at rest, because dlg is null by then.
    bool at_rest() const
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0)
            return false;
        for (bool p : dlg->reread_pending)
            if (p)
                return false;
        return true;
    }
    // The two passes come first because the window may still look at rest directly after an entry
    // or a click. Without them the wait could end before the change has been picked up.
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    void settings()
    {
        // The box has to be announced before the click, since the click is what brings it up.
        boxes.expect("The input of cycle times is a substantial change");
        dlg->but_settings->click();
    }
    void enter(Tscrollnumber* in, const QString& text)
    {
        type(in, text);
        settle();
    }
    QString intern(int v) const { return dlg->lab_intern[static_cast<std::size_t>(v)]->text(); }
    // isHidden() instead of !isVisible(): in Qt a widget on a tab page that is not in front is not
    // visible, although nobody hid it. This asks only whether the widget itself was hidden.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    // Turns null when the window is destroyed, so at_rest() can test it after a close.
    QPointer<TForm_zyklusDlg> dlg;
};

// The green internal-value panels show as in every setup window: on a serial connection or in
// the expert mode.
TEST_F(ZyklusTest, InternalValuePanelsFollowTheExpertItems)
{
    // Several panels share these two object names, so a search for one widget by name would not
    // do. The list is made anew on each call, because the test opens a new window several times.
    const auto panels = [&] {
        QList<QWidget*> l;
        for (QWidget* w : dlg->findChildren<QWidget*>())
            if (w->objectName() == "pan_time" || w->objectName() == "pan_fac")
                l << w;
        return l;
    };
    open();
    ASSERT_EQ(panels().size(), 7);
    for (QWidget* p : panels())
        EXPECT_TRUE(shown(p));
    // The request is carried out in the passes that follow. The old window has to be gone before
    // the next open(), which finds its window by task name alone.
    dlg->close_request = true;
    ASSERT_TRUE(run_until_closed("zykluszeiten"));

    go_offline();
    // Offline there is no serial connection to show the panels, so the expert mode alone decides.
    // It is set before open(), while no window is up.
    for (const bool expert : {false, true}) {
        SCOPED_TRACE(expert);
        g.expert_mode = expert;
        open();
        for (QWidget* p : panels())
            EXPECT_EQ(shown(p), expert);
        dlg->close_request = true;
        ASSERT_TRUE(run_until_closed("zykluszeiten"));
    }
}

TEST_F(ZyklusTest, FirstReadShowsSetAndInternalValuesAndOnlyTheActualValuesPage)
{
    open();
    // Only the first four requests are pinned: for each object the set value ("or:") comes before
    // the internal one ("oi:"), and the current controller's time before that of the next level.
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "currc_cyc_time_currc"), line("oi:", "currc_cyc_time_currc"),
                                             line("or:", "currc_cyc_time_spdc"), line("oi:", "currc_cyc_time_spdc")}));
    EXPECT_EQ(dlg->windowTitle(), "Cycle times");
    EXPECT_EQ(dlg->PageControl1->tabText(0), "Actual values");
    EXPECT_EQ(dlg->PageControl1->tabText(1), "Setpoints");
    EXPECT_FALSE(dlg->PageControl1->isTabVisible(1));
    // The drive counts in tenths of a microsecond, so its 625 shows as 62.5. Each level is the one
    // below times its factor: 62.5 x 2 = 125, 125 x 2 = 250, and 250 x 1 = 250 for the last.
    EXPECT_EQ(intern(TForm_zyklusDlg::v_ti), " 62.5     µs");
    EXPECT_EQ(intern(TForm_zyklusDlg::v_tn), " 125.0    µs");
    EXPECT_EQ(intern(TForm_zyklusDlg::v_tp), " 250.0    µs");
    EXPECT_EQ(intern(TForm_zyklusDlg::v_fact_spdc), " 2       ");
    EXPECT_DOUBLE_EQ(dlg->in_time_currc_ref->Value(), 62.5);
    EXPECT_DOUBLE_EQ(dlg->in_fact_ipo_ref->Value(), 1);
    EXPECT_EQ(dlg->pan_time_posc_ref->text(), " 250.0    µs");
    EXPECT_FALSE(shown(dlg->but_Save_Reset));
    EXPECT_EQ(dlg->help_topic(), 90);
}

// A value the drive did not give shows as unread, never as a number: the display of the
// refused read is empty with the reason as its tip, and every other one shows the drive's value.
struct UnreadCase {
    const char* object;
    const char* kinds;  // "r" the set value, "i" the internal one
    const char* shown_in;
};
class ZyklusUnreadTest : public ZyklusTest, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(ZyklusUnreadTest, ARefusedReadShowsNoNumber)
{
    const UnreadCase c = GetParam();
    // The refusal has to be in place before open(), because the first read already happens there.
    refuse(QString::fromLatin1(c.object), QString::fromLatin1(c.kinds));
    open();
    settings();
    std::vector<std::pair<QString, QWidget*>> displays{
        {"in_time_currc_ref", dlg->in_time_currc_ref}, {"in_fact_spdc_ref", dlg->in_fact_spdc_ref},
        {"in_fact_posc_ref", dlg->in_fact_posc_ref},   {"in_fact_ipo_ref", dlg->in_fact_ipo_ref},
        {"pan_time_spdc_ref", dlg->pan_time_spdc_ref}, {"pan_time_posc_ref", dlg->pan_time_posc_ref},
        {"pan_time_ipo_ref", dlg->pan_time_ipo_ref}};
    // The order has to follow the value numbers of the window, as the index alone ties a name to
    // its label.
    const char* const interns[TForm_zyklusDlg::v_count] = {"intern_ti", "intern_tn", "intern_tx", "intern_tp",
                                                           "intern_fact_spdc", "intern_fact_posc", "intern_fact_ipo"};
    for (int v = 0; v < TForm_zyklusDlg::v_count; ++v)
        displays.emplace_back(QString::fromLatin1(interns[v]), dlg->lab_intern[static_cast<std::size_t>(v)]);
    // A display has to be a QLineEdit or a QLabel. Another kind would need its own branch here,
    // since the second cast is used without a check.
    const auto text_of = [](QWidget* w) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        return qobject_cast<QLabel*>(w)->text();
    };
    // Looking for a digit leaves the wording for an unread value open, and still catches a zero or
    // an old number.
    static const QRegularExpression digit(QStringLiteral("\\d"));
    bool found = false;
    for (const auto& [name, w] : displays) {
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String(c.shown_in)) {
            found = true;
            EXPECT_FALSE(text_of(w).contains(digit)) << text_of(w).toStdString();
            EXPECT_FALSE(w->toolTip().isEmpty());
        } else
            EXPECT_TRUE(text_of(w).contains(digit));
    }
    // Makes sure that the display named in the case is in the list, so that the branch for the
    // refused read really ran.
    EXPECT_TRUE(found);
}

// The same object appears with "r" and with "i", since a refused set value and a refused internal
// value must empty different displays.
INSTANTIATE_TEST_SUITE_P(Values, ZyklusUnreadTest,
                         ::testing::Values(UnreadCase{"currc_cyc_fact_posc", "r", "in_fact_posc_ref"},
                                           UnreadCase{"currc_cyc_fact_posc", "i", "intern_fact_posc"},
                                           UnreadCase{"currc_cyc_fact_spdc", "i", "intern_fact_spdc"},
                                           UnreadCase{"currc_cyc_time_posc", "r", "pan_time_posc_ref"},
                                           UnreadCase{"currc_cyc_time_posc", "i", "intern_tx"},
                                           UnreadCase{"currc_cyc_time_currc", "i", "intern_ti"}),
                         [](const ::testing::TestParamInfo<UnreadCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names. The kind has to be part of the name because an
                             // object can occur twice.
                             return std::string(info.param.object) + "_" + info.param.kinds;
                         });

TEST_F(ZyklusTest, ChangingTiRereadsEveryLevelInOrderAndTheInternalValuesStay)
{
    open();
    settings();
    EXPECT_TRUE(dlg->PageControl1->isTabVisible(1));
    EXPECT_TRUE(shown(dlg->gb_warnung));
    EXPECT_TRUE(shown(dlg->but_Save_Reset));
    clear_wire();
    enter(dlg->in_time_currc_ref, "100");
    // 100 µs goes out as 1000. The written time is read back first, then factor and time of each
    // higher level in turn, because a new base time moves them all: 100 x 2 = 200, 200 x 2 = 400,
    // 400 x 1 = 400. No "oi:" request is among them.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "currc_cyc_time_currc", 1000), line("or:", "currc_cyc_time_currc"),
                                   line("or:", "currc_cyc_fact_spdc"), line("or:", "currc_cyc_time_spdc"),
                                   line("or:", "currc_cyc_fact_posc"), line("or:", "currc_cyc_time_posc"),
                                   line("or:", "currc_cyc_fact_ipo"), line("or:", "currc_cyc_time_ipo")}));
    EXPECT_EQ(dlg->pan_time_spdc_ref->text(), " 200.0    µs");
    EXPECT_EQ(dlg->pan_time_ipo_ref->text(), " 400.0    µs");
    // Not in force before a restart.
    EXPECT_EQ(intern(TForm_zyklusDlg::v_ti), " 62.5     µs");
    EXPECT_EQ(drive.model<emu::CycleTimes>()->in_force(emu::CycleTimes::ti), 625);
}

TEST_F(ZyklusTest, ChangingThePositionFactorRereadsOnlyItsLevelAndTheOneAbove)
{
    open();
    settings();
    clear_wire();
    enter(dlg->in_fact_posc_ref, "4");
    // The levels below do not depend on this factor and are not read. With the speed level at 125
    // µs the results are 125 x 4 = 500 and 500 x 1 = 500.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "currc_cyc_fact_posc", 4), line("or:", "currc_cyc_fact_posc"),
                                   line("or:", "currc_cyc_time_posc"), line("or:", "currc_cyc_fact_ipo"),
                                   line("or:", "currc_cyc_time_ipo")}));
    EXPECT_EQ(dlg->pan_time_posc_ref->text(), " 500.0    µs");
    EXPECT_EQ(dlg->pan_time_ipo_ref->text(), " 500.0    µs");
}

TEST_F(ZyklusTest, OkAfterAChangeClosesWithoutFurtherTraffic)
{
    open();
    settings();
    enter(dlg->in_fact_spdc_ref, "3");
    // The entry itself has already written the 3 to the drive. Clearing the wire after it shows
    // that OK adds nothing.
    clear_wire();
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("zykluszeiten"));
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_EQ(drive_value("currc_cyc_fact_spdc"), 3);
}

TEST_F(ZyklusTest, CancelAfterAChangeWritesTiAndTheThreeFactorsBack)
{
    open();
    settings();
    enter(dlg->in_fact_ipo_ref, "5");
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("zykluszeiten"));
    // All four values are written although only the last factor was changed, from the lowest level
    // upwards. 625 is the 62.5 µs read at the start.
    EXPECT_EQ(wire(), with_read_back({line("ow:", "currc_cyc_time_currc", 625), line("ow:", "currc_cyc_fact_spdc", 2),
                                   line("ow:", "currc_cyc_fact_posc", 2), line("ow:", "currc_cyc_fact_ipo", 1)}));
    EXPECT_EQ(drive_value("currc_cyc_fact_ipo"), 1);
}

TEST_F(ZyklusTest, OfflineTheSettingsTakeEntriesButNeitherWarningNorSaveAndResetShow)
{
    go_offline();
    open();
    settings();
    EXPECT_FALSE(shown(dlg->gb_warnung));
    EXPECT_FALSE(shown(dlg->but_Save_Reset));
    enter(dlg->in_fact_spdc_ref, "4");
    // Offline an entry ends up in the program's own object table, so the value is looked up there
    // by name and not in the drive.
    tCommObject o;
    o.name = "currc_cyc_fact_spdc";
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value, 4u);
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(ZyklusTest, SaveAndResetPutsTheNewTimesInForceAndReadsThemAgain)
{
    open();
    settings();
    enter(dlg->in_time_currc_ref, "100");
    clear_wire();
    boxes.expect("Parameters were saved!");
    dlg->but_Save_ResetClick();
    // Waiting for prog_read_basic first matters: settle() alone could take the rest before the
    // restart for the end of the new read.
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }));
    settle();
    // The status word is read anew before each of the two commands, once for the save and once for
    // the reset.
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!"}));
    // 100 µs x 2 x 2 = 400 µs, held as 4000. Unlike after a mere entry, the internal values now
    // follow too.
    EXPECT_EQ(drive.model<emu::CycleTimes>()->in_force(emu::CycleTimes::tx), 4000);
    EXPECT_EQ(intern(TForm_zyklusDlg::v_ti), " 100.0    µs");
    EXPECT_EQ(intern(TForm_zyklusDlg::v_tx), " 400.0    µs");
    // After the restart the window is back in the state of a first opening, with no change pending
    // and the settings page hidden.
    EXPECT_FALSE(dlg->written);
    EXPECT_FALSE(dlg->PageControl1->isTabVisible(1));
}

TEST_F(ZyklusTest, SaveAndResetUnderAnEnabledOutputStageAsksFirst)
{
    // Output stage enabled and ready, as the drive reports it right before the question.
    set_drive("rs232_stat_sum", 0xC000);
    open();
    settings();
    clear_wire();
    boxes.expect("Attention", mr_no);
    dlg->but_Save_ResetClick();
    // After the answer No there is no event to wait for, so a fixed number of passes gives a
    // wrongly sent SAVE! time to appear.
    idle(20);
    EXPECT_FALSE(wire().contains("SAVE!"));
    EXPECT_TRUE(at_rest());
}

}  // namespace
}  // namespace tvx::test
