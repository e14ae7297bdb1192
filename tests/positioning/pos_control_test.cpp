// The positioning settings against the emulated drive: the first read, the limits that never
// cross, the two start lines in one word, the profile-mode question (on a drive, refused, and
// offline without one), the course-program outputs check that keeps the other outputs' bits,
// OK right after typing, Cancel, and the operator mode's range and bounded wait.
#include "comm/commblock.h"
#include "core/phys_units_neu.h"
#include "positioning/pos_control.h"
#include "positioning/positioningopeners.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QApplication>

namespace tvx::test {
namespace {

// Scale between typed positions and the drive's integers: a typed "7" must arrive as 7 * 65536 =
// 458752.
constexpr qint32 k_turn = 65536;

// Shared start for all the tests below: limits at -10 and 10 turns and a known start-line word in
// the drive. A test changes drive or program state first, then opens the window, because the
// window takes its first values while opening.
class PosControlTest : public SetupWindowTest {
protected:
    // The chained assignment keeps one object under two pointers: the inherited `finding` and the
    // typed `recalc`, through which the operator-mode tests read `requests` and clear `pending`.
    TestMainWindow* make_main_window() override { return finding = recalc = new RecalcMainWindow; }
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal assertion in the base SetUp() only leaves that function, so it has to be checked
        // here before the drive is used.
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        set_drive("ipo_sw_lim_neg", -10 * k_turn);
        set_drive("ipo_sw_lim_pos", 10 * k_turn);
        // The low byte is the first start line and the high byte the second, so 0x0302 shows as 2
        // and 3.
        set_drive("ftd_line_course_prog_start", 0x0302);
    }
    // Returns after the first read has finished. The operator-mode tests repeat the opening steps
    // by hand instead, because they must act before the window settles.
    void open()
    {
        menu_pos_control();
        dlg = qobject_cast<TForm_Pos_Control*>(tasks.find("pos_control"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // The idle turns come first so that a settled() still true from before an edit does not end
    // the wait at once. `dlg` is tested inside the condition because the window may be deleted
    // meanwhile; the wait then fails instead of following a null pointer.
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg && dlg->settled(); }));
    }
    QStringList writes_to(const char* object) const
    {
        // Seven characters are "ow:" and four of the address, without the value, so the filter
        // finds writes of any value to this object.
        return wire().filter(line("ow:", QLatin1String(object)).left(7));
    }

    RecalcMainWindow* recalc = nullptr;
    // Becomes null by itself when the window is deleted, which the Cancel test relies on.
    QPointer<TForm_Pos_Control> dlg;
};

TEST_F(PosControlTest, FirstReadShowsTheLimitsStartLinesAndTheProgramsCopyOfTheWord)
{
    // Bit 0x40 is the course-program check box and bit 0x8000 selects profile index 1. The drive's
    // word is set to 0 below, so the checked box and index 1 can only come from this copy.
    g.stat_conf2 = 0x8040;
    set_drive("stat_conf2_1", 0);  // not read at opening: the program's copy shows
    open();
    // Comparing the whole list also proves that opening the window writes nothing and does not
    // read stat_conf2_1.
    EXPECT_EQ(wire(), (QStringList{line("or:", "ipo_sw_lim_neg"), line("or:", "ipo_sw_lim_pos"),
                                   line("or:", "ftd_line_course_prog_start")}));
    EXPECT_EQ(dlg->windowTitle(), "Settings position sets / course program");
    EXPECT_EQ(dlg->in_posmin->i64_value(), -10 * k_turn);
    EXPECT_EQ(dlg->in_posmax->i64_value(), 10 * k_turn);
    EXPECT_EQ(dlg->in_start1->i64_value(), 2);
    EXPECT_EQ(dlg->in_start2->i64_value(), 3);
    EXPECT_TRUE(dlg->ucb_wegprog->isChecked());
    EXPECT_EQ(dlg->urg_profiles->ItemIndex(), 1);
    EXPECT_EQ(dlg->ucb_wegprog->text(), "Course program active");
    EXPECT_EQ(dlg->lab_posimin->text(), "Minimum value:");
    EXPECT_TRUE(dlg->in_posmin->isEnabled());
    EXPECT_TRUE(dlg->but_reffahrt->isEnabled());
    EXPECT_TRUE(dlg->HelpBtn->isHidden());
}

struct PullCase {
    const char* name;
    bool minimum;     // the minimum is typed (else the maximum)
    const char* typed;
    qint32 neg, pos;  // what the drive holds afterwards
};

class PosControlPullTest : public PosControlTest, public ::testing::WithParamInterface<PullCase> {};

// The typed limit gives way, the other one stays: with -10 and 10 in the drive, a minimum of 20 is
// stored as 10 * 65536 = 655360. Just one write may go to the typed limit, so the value beyond the
// other must not reach the drive first and be corrected afterwards.
TEST_P(PosControlPullTest, LimitTypedBeyondTheOtherIsPulledToIt)
{
    const PullCase& c = GetParam();
    open();
    // Drops the reads of the opening, so that the counts below cover only what the edit causes.
    clear_wire();
    type(c.minimum ? dlg->in_posmin : dlg->in_posmax, QString::fromLatin1(c.typed));
    settle();
    EXPECT_EQ(drive_value("ipo_sw_lim_neg"), c.neg);
    EXPECT_EQ(drive_value("ipo_sw_lim_pos"), c.pos);
    EXPECT_EQ(writes_to(c.minimum ? "ipo_sw_lim_neg" : "ipo_sw_lim_pos").size(), 1);
    EXPECT_EQ(writes_to(c.minimum ? "ipo_sw_lim_pos" : "ipo_sw_lim_neg").size(), 0);
    // Both limits are read back.
    EXPECT_EQ(wire().filter(line("or:", "ipo_sw_lim_neg")).size(), 1);
    EXPECT_EQ(wire().filter(line("or:", "ipo_sw_lim_pos")).size(), 1);
    EXPECT_EQ(dlg->in_posmin->i64_value(), c.neg);
    EXPECT_EQ(dlg->in_posmax->i64_value(), c.pos);
}

// The first two cases cross the opposite limit from either side; the third stays inside the range
// and must go through unchanged.
INSTANTIATE_TEST_SUITE_P(Limits, PosControlPullTest,
                         ::testing::Values(PullCase{"MinimumAboveMaximum", true, "20", 10 * k_turn, 10 * k_turn},
                                           PullCase{"MaximumBelowMinimum", false, "-15", -10 * k_turn, -10 * k_turn},
                                           PullCase{"MinimumInside", true, "-4", -4 * k_turn, 10 * k_turn}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both fields are typed before settle(), so the window has to combine them: 7 * 256 + 5 = 0x0705.
// The list must hold that single write; an intermediate 0x0305, with the old second line, would
// fail.
TEST_F(PosControlTest, BothStartLinesGoOutAsOneWord)
{
    open();
    clear_wire();
    type(dlg->in_start1, "5");
    type(dlg->in_start2, "7");
    settle();
    EXPECT_EQ(writes_to("ftd_line_course_prog_start"), QStringList{line("ow:", "ftd_line_course_prog_start", 0x0705)});
    EXPECT_EQ(drive_value("ftd_line_course_prog_start"), 0x0705);
    EXPECT_EQ(dlg->in_start1->i64_value(), 5);
    EXPECT_EQ(dlg->in_start2->i64_value(), 7);
}

TEST_F(PosControlTest, RefusedProfileModeQuestionWritesNothing)
{
    // Drive and program copy are set alike: the window opens from the copy, while the checks at
    // the end look at the drive.
    set_drive("stat_conf2_1", 0x40);
    g.stat_conf2 = 0x40;
    open();
    clear_wire();
    // The answer is queued before the index changes, since the change itself raises the question.
    boxes.expect("set all postion parameters to default values", mr_no);
    dlg->urg_profiles->set_ItemIndex(1);
    settle();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(writes_to("stat_conf2_1").isEmpty()) << wire().join(' ').toStdString();
    EXPECT_EQ(dlg->urg_profiles->ItemIndex(), 0) << "the drive's word shows again";
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x40);
}

TEST_F(PosControlTest, ConfirmedProfileModeResetsTheSetsAndKeepsTheOtherBits)
{
    set_drive("stat_conf2_1", 0x40 | 0x100);  // course program and another window's bit 8
    // The copy lacks bit 0x100 on purpose. The expected 0x8140 is 0x0140 | 0x8000, so the window
    // must build the new word from the drive's value; building it from this copy would give 0x8040
    // and lose the other window's bit.
    g.stat_conf2 = 0x40;
    qint32 start = 0;
    // The emulator's own starting value serves as the default. Halving it in set 3 makes the reset
    // visible when the value returns.
    ASSERT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_v_max"), 3, &start));
    ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 3, start / 2));
    open();
    boxes.expect("set all postion parameters to default values", mr_yes);
    dlg->urg_profiles->set_ItemIndex(1);
    settle();
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x8140);
    EXPECT_EQ(g.stat_conf2, 0x8140u);
    qint32 v = 0;
    ASSERT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_v_max"), 3, &v));
    EXPECT_EQ(v, start) << "the drive put the sets back to their defaults";
    EXPECT_TRUE(glob_env->resets.contains("position.pas"));
    EXPECT_TRUE(glob_env->resets.contains("kommand.pas"));
}

TEST_F(PosControlTest, OfflineTheProfileModeSwitchesWithoutAQuestion)
{
    go_offline();
    g.stat_conf2 = 0;
    open();
    dlg->urg_profiles->set_ItemIndex(1);
    settle();
    EXPECT_TRUE(boxes.shown_texts().isEmpty()) << boxes.shown_texts().join('|').toStdString();
    std::uint32_t conf = 0;
    // With no drive to ask, the result is looked up in the communication block: get_by_name()
    // finds the object by the name in `o` and fills in its value.
    tCommObject o;
    o.name = QStringLiteral("stat_conf2_1");
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    conf = static_cast<std::uint32_t>(o.value);
    EXPECT_TRUE(conf & 0x8000u);
}

struct OutputsCase {
    const char* name;
    quint32 before;
    int answer;  // mr_yes, mr_no, or 0: no question
    quint32 after;
};

class PosControlOutputsTest : public PosControlTest, public ::testing::WithParamInterface<OutputsCase> {};

// The two low bytes must each hold 0x08 for the course program. In 0xAB080C the lowest is 0x0C, so
// the question comes; Yes gives 0xAB0808 with the upper 0xAB untouched, while No leaves the word
// alone. The course program is switched on in either case.
TEST_P(PosControlOutputsTest, CourseProgramOutputsCheck)
{
    const OutputsCase& c = GetParam();
    set_drive("ioh_dout2_1_func", static_cast<qint32>(c.before));
    g.stat_conf2 = 0;
    open();
    // Without an answer nothing is queued, because the case with both outputs assigned must pass
    // without a question.
    if (c.answer)
        boxes.expect("not assigned to the course program", c.answer);
    dlg->ucb_wegprog->click();
    settle();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), c.after);
    EXPECT_TRUE(drive_value("stat_conf2_1") & 0x40) << "the course program stays on";
    EXPECT_EQ(glob_env->resets.contains("digitalOUT.pas"), c.answer == mr_yes);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PosControlOutputsTest,
    ::testing::Values(OutputsCase{"OneOtherFunctionYesKeepsHigherBits", 0xAB080C, mr_yes, 0xAB0808},
                      OutputsCase{"Refused", 0x080C, mr_no, 0x080C},
                      OutputsCase{"BothAssignedAlready", 0x120808, 0, 0x120808}),
    [](const auto& info) { return std::string(info.param.name); });

// There is deliberately no settle() between typing and OK, so the edit may still be waiting when
// the button is clicked. Closing must not overtake it.
TEST_F(PosControlTest, OkRightAfterTypingWritesTheValueFirst)
{
    open();
    type(dlg->in_posmax, "7");
    dlg->OKBtn->click();
    ASSERT_TRUE(run_until_closed("pos_control"));
    EXPECT_EQ(drive_value("ipo_sw_lim_pos"), 7 * k_turn);
}

// Cancel puts back the limits, the start lines and the course-program bit. The profile mode the
// user confirmed in the warning stays (the drive has reset the sets already): the restore's
// message names it, never "restored", and the window shows the mode the drive holds. Answered
// No, nothing of the mode was written and everything is restored.
TEST_F(PosControlTest, CancelRestoresWhatItCanAndNamesTheProfileModeItKeeps)
{
    struct Case {
        const char* name;
        bool german;
        int answer;           // the warning about the position sets
        bool by_escape;       // Escape to the focused control, else a click on Cancel
        quint32 conf_after;   // stat_conf2_1 at the end
    };
    const Case cases[] = {
        {"Yes, Cancel clicked, English", false, mr_yes, false, 0x8000},
        {"Yes, Escape, German", true, mr_yes, true, 0x8000},
        {"No, Escape, English", false, mr_no, true, 0},
    };
    // All cases run on one fixture, so each puts the drive, the program's copy and the language
    // back to a known start before opening the window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts.load_language(c.german ? TSprachServer::lang_german : TSprachServer::lang_english);
        set_drive("ioh_dout2_1_func", 0x0808);
        set_drive("stat_conf2_1", 0);
        set_drive("ipo_sw_lim_neg", -10 * k_turn);
        set_drive("ftd_line_course_prog_start", 0x0302);
        g.stat_conf2 = 0;
        open();
        type(dlg->in_posmin, "-3");
        type(dlg->in_start1, "9");
        settle();
        dlg->ucb_wegprog->click();
        settle();
        // Cleared before the mode changes, so the check of the stat_conf2_1 writes at the end
        // covers both the confirmed change and the restore.
        clear_wire();
        // The beginning of the text in the loaded language is enough to recognise the question.
        boxes.expect(get_text(tx::step_will_set_all_697).left(20), c.answer);
        dlg->urg_profiles->set_ItemIndex(1);
        settle();
        ASSERT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
        // The course program has already set 0x40; Yes adds 0x8000 to make 0x8040, No leaves 0x40.
        ASSERT_EQ(drive_value("stat_conf2_1"), c.answer == mr_yes ? 0x8040 : 0x40);
        const bool kept = c.answer == mr_yes;
        QString said;
        boxes.expect(get_text(kept ? tx::old_values_not_restored_1396 : tx::old_values_restored_51));
        // Keeps the full message, so that its wording can be checked after the window has closed.
        boxes.on_show = [&](const MessageRequest& r) { said = r.text; };
        if (c.by_escape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.data(), Qt::Key_Escape);
        else
            dlg->CancelBtn->click();
        // The window may already be gone here, so the mode is checked only while it exists.
        if (dlg) {
            EXPECT_EQ(dlg->urg_profiles->ItemIndex(), kept ? 1 : 0) << "the window shows the drive's mode";
        }
        ASSERT_TRUE(run_until_closed("pos_control"));
        // The handler refers to `said`, which ends with this pass of the loop, so it must not stay
        // installed.
        boxes.on_show = nullptr;
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(drive_value("ipo_sw_lim_neg"), -10 * k_turn);
        EXPECT_EQ(drive_value("ftd_line_course_prog_start"), 0x0302);
        // Only 0x40 is taken back: 0x8040 ends as 0x8000 after Yes, and 0x40 ends as 0 after No.
        EXPECT_EQ(static_cast<quint32>(drive_value("stat_conf2_1")), c.conf_after) << "course program off again";
        EXPECT_EQ(g.stat_conf2, c.conf_after);
        EXPECT_EQ(said.contains(get_text(tx::driving_profiles_1221)), kept) << said.toStdString();
        if (kept) {
            EXPECT_TRUE(said.contains(get_text(tx::text_16_positions_16_driving_763))) << said.toStdString();
        }
        // The mode confirmed in the warning is never written back behind the user's back.
        for (const QString& w : writes_to("stat_conf2_1"))
            EXPECT_EQ(w.right(8).toUInt(nullptr, 16) & 0x8000u, kept ? 0x8000u : 0u) << w.toStdString();
    }
    texts.load_language(TSprachServer::lang_english);
}

TEST_F(PosControlTest, OperatorModeBoundsTheLimitsByTheUserRange)
{
    g.zuba_mode = true;
    g.pos_range_min = -2 * k_turn;
    g.pos_range_max = 3 * k_turn;
    // The drive's limits lie inside the user range, so bounds of -2 and 3 turns on the inputs can
    // only come from that range.
    set_drive("ipo_sw_lim_neg", -k_turn);
    set_drive("ipo_sw_lim_pos", k_turn);
    menu_pos_control();
    dlg = qobject_cast<TForm_Pos_Control*>(tasks.find("pos_control"));
    ASSERT_TRUE(dlg);
    // The order matters: the window must have asked for the recalculation before `pending` is
    // cleared, and it is expected to settle only afterwards.
    ASSERT_TRUE(run_until([&] { return recalc->requests == 1; }));
    recalc->pending = false;  // the main window has recalculated
    settle();
    EXPECT_EQ(dlg->in_posmin->int_min(), -2 * k_turn);
    EXPECT_EQ(dlg->in_posmax->int_max(), 3 * k_turn);
}

TEST_F(PosControlTest, OperatorModeWaitForTheMainWindowEndsWithAMessage)
{
    g.zuba_mode = true;
    menu_pos_control();
    dlg = qobject_cast<TForm_Pos_Control*>(tasks.find("pos_control"));
    ASSERT_TRUE(dlg);
    // `pending` is never cleared in this test, so the window has to give up waiting by itself,
    // show this message and still settle.
    boxes.expect("did not recalculate the software position limits in time");
    ASSERT_TRUE(run_until([&] { return dlg->settled(); }, 5000));
    EXPECT_TRUE(boxes.all_consumed());
    // The request is made once and not repeated while the window waits.
    EXPECT_EQ(recalc->requests, 1);
}

}  // namespace
}  // namespace tvx::test
