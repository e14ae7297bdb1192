// The homing window against the emulated drive: the first read in its order, the method lists
// both ways (the homing-switch methods included), an unknown method in the drive, a homing run
// started with GO after the pending writes, the profiles written into their own sets while
// another window selects sets, the options word, and Cancel and OK leaving the pointer and the
// selection mode as they were found.
#include "core/phys_units_neu.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "positioning/positioningopeners.h"
#include "positioning/refpos.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "othersetwindow.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Runs the homing window against an emulated drive and checks it from two sides: what its controls
// show, and what reaches the drive, as recorded wire lines or as stored values. The fixture seeds
// the drive, open() starts the window and waits for its first read, and settle() lets later input
// reach the drive before a test looks at it. Values that shape the first read must therefore be
// set, and questions it raises queued, before open() is called. Positions count 65536 to the turn,
// so 2 * k_turn shows as 2.0.
constexpr qint32 k_turn = 65536;

// Seeds a known drive state and holds the helpers for opening, operating and reading the window.
// The tests rely on these seeds by number: method 18, speeds of 100, 200 and 300, and
// accelerations of 1000, 2000 and 3000 in sets 65 to 67.
class RefposTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal assertion in the base SetUp() leaves only that function, so its failure has to
        // be asked for here before the drive is used.
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        // The speed limit comes back as the upper end of the speed inputs, which the range test
        // expects to be 6000.
        g.phys_units_neu->set_input_max_n(6000);
        g.phys_units_neu->set_input_max_a(100000);
        // Pointer 5 and selection mode 2 differ from what the window itself writes (sets 65 to 67
        // and mode 1), so a test can tell restored values from ones left behind.
        set_drive("posi_bus0_pointer", 5);
        set_drive("pos_sel_parameter", 2);
        set_drive("seqc_homing_method", 18);
        // The two limits lie 20 turns apart, which is the 20.0 the first-read test expects in
        // in_such_x.
        set_drive("ipo_sw_lim_neg", -10 * k_turn);
        set_drive("ipo_sw_lim_pos", 10 * k_turn);
        for (int k = 0; k < 3; ++k) {
            // Speeds are stored as 4096 per r/min and accelerations as 256 per unit shown. For k =
            // 1, set 66 gets 200 * 4096 = 819200 and 2000 * 256 = 512000.
            set_drive_in_set("posi_bus0_v_max", 65 + k, 4096 * (100 * (k + 1)));
            set_drive_in_set("posi_bus0_a_acc", 65 + k, 256 * (1000 * (k + 1)));
        }
    }
    // Opens the window through its menu entry and returns after the first read. Not suited to a
    // case where the window closes itself while opening, since it needs the dialog to stay.
    void open()
    {
        menu_refpos();
        dlg = qobject_cast<TRefPositionDlg*>(tasks.find("refpos"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        // The event loop runs a little first, so settled() is not asked straight after the input
        // that is to be waited for. The lambda tests dlg as well: if the window has gone, the wait
        // fails instead of using a null pointer.
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg && dlg->settled(); }));
    }
    // Selects an entry and waits for what follows from it. The index has to differ from the
    // current one, because Qt reports no change when the same index is set again.
    void choose(TUpdateCombobox* list, int index)
    {
        list->setCurrentIndex(index);
        settle();
    }
    QStringList lines_of(const char* command, const char* object) const
    {
        // Only the first seven characters are compared, the command and the start of the object,
        // so a write is found whatever value it carried.
        return wire().filter(line(command, QLatin1String(object)).left(7));
    }

    // Turns null by itself when the dialog is destroyed, so a closed window leaves no dangling
    // pointer.
    QPointer<TRefPositionDlg> dlg;
};

// Compares the whole wire traffic, so an added, missing or moved read fails it. Pointer and
// selection mode are read before the first write to either, as their old values are needed again
// on closing; each set is then selected by a pointer write before its speed and acceleration are
// read.
TEST_F(RefposTest, FirstReadInItsOrderAndTheValuesShown)
{
    set_drive("psel_home_offs", 2 * k_turn);
    open();
    QStringList expected{line("or:", "posi_bus0_pointer"), line("or:", "pos_sel_parameter"),
                         line("ow:", "pos_sel_parameter", 1), line("or:", "seqc_homing_method"),
                         line("or:", "psel_home_offs"), line("or:", "stat_conf2_1")};
    for (int set = 65; set <= 67; ++set)
        expected << line("ow:", "posi_bus0_pointer", set) << line("or:", "posi_bus0_v_max")
                 << line("oi:", "posi_bus0_v_max") << line("or:", "posi_bus0_a_acc") << line("oi:", "posi_bus0_a_acc")
                 << line("on:", "posi_bus0_a_acc") << line("ox:", "posi_bus0_a_acc") << line("on:", "posi_bus0_v_max")
                 << line("ox:", "posi_bus0_v_max");
    expected << line("or:", "ipo_sw_lim_neg") << line("or:", "ipo_sw_lim_pos");
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(dlg->windowTitle(), "Homing position");
    EXPECT_EQ(dlg->lab_methode->text(), "Mode: 18");
    EXPECT_EQ(dlg->ucb_mziel->currentText(), "Limit switch");
    EXPECT_EQ(dlg->ucb_mbezug->currentText(), "Limit switch");
    EXPECT_EQ(dlg->ucb_mricht->currentText(), "positive");
    // Input k belongs to set 65 + k: index 1 shows the 200 of set 66, and index 2 below the 3000
    // of set 67.
    EXPECT_DOUBLE_EQ(dlg->in_n[1]->Value(), 200.0);
    EXPECT_DOUBLE_EQ(dlg->in_a[2]->Value(), 3000.0);
    EXPECT_DOUBLE_EQ(dlg->in_StartPos->Value(), 2.0);
    EXPECT_DOUBLE_EQ(dlg->in_such_x->Value(), 20.0);
    EXPECT_FALSE(dlg->in_such_x->isEnabled());
}

// One homing method and the texts the three lists must show for it.
struct ShownMethod {
    qint32 method;
    const char* destination;
    const char* reference;
    const char* direction;  // nullptr: the direction list is hidden
};

class RefposMethodTest : public RefposTest, public ::testing::WithParamInterface<ShownMethod> {};

TEST_P(RefposMethodTest, MethodShowsInTheThreeLists)
{
    const ShownMethod& c = GetParam();
    set_drive("seqc_homing_method", c.method);
    open();
    EXPECT_EQ(dlg->lab_methode->text(), QStringLiteral("Mode: %1").arg(c.method));
    EXPECT_EQ(dlg->ucb_mziel->currentText(), QLatin1String(c.destination));
    EXPECT_EQ(dlg->ucb_mbezug->currentText(), QLatin1String(c.reference));
    EXPECT_EQ(dlg->ucb_mricht->isHidden(), c.direction == nullptr);
    EXPECT_EQ(dlg->lab_mricht->isHidden(), c.direction == nullptr);
    if (c.direction) {
        EXPECT_EQ(dlg->ucb_mricht->currentText(), QLatin1String(c.direction));
    }
    // Closes the circle: the number was split into list entries on reading and must come out of
    // those entries unchanged. Two methods sharing one combination would fail here.
    EXPECT_EQ(dlg->get_method(), c.method) << "the lists give the method back";
}

// Methods 7 and 11 differ only in direction, as do 23 and 27, so the direction list alone must
// tell them apart. Method 35 covers the hidden direction list, and the negative numbers cover the
// "Stop" destination.
INSTANTIATE_TEST_SUITE_P(
    Methods, RefposMethodTest,
    ::testing::Values(ShownMethod{1, "Limit switch", "Zero pulse", "negative"},
                      ShownMethod{18, "Limit switch", "Limit switch", "positive"},
                      ShownMethod{7, "Homing switch", "Zero pulse", "positive"},
                      ShownMethod{11, "Homing switch", "Zero pulse", "negative"},
                      ShownMethod{23, "Homing switch", "Homing switch", "positive"},
                      ShownMethod{27, "Homing switch", "Homing switch", "negative"},
                      ShownMethod{33, "Zero pulse", "Zero pulse", "negative"},
                      ShownMethod{35, "No run", "Actual position", nullptr},
                      ShownMethod{-2, "Stop", "Zero pulse", "positive"},
                      ShownMethod{-17, "Stop", "Stop", "negative"}));

// A method found in the drive and the one expected after its direction is reversed.
struct DirectionCase {
    qint32 method;
    qint32 written;
};

class RefposDirectionTest : public RefposTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(RefposDirectionTest, DirectionChangeOfAHomingSwitchMethodWritesItsPair)
{
    const DirectionCase& c = GetParam();
    set_drive("seqc_homing_method", c.method);
    open();
    clear_wire();
    // Flips between the two entries, so the same body serves both ways round: 7 becomes 11 and 11
    // becomes 7.
    choose(dlg->ucb_mricht, dlg->ucb_mricht->currentIndex() == 0 ? 1 : 0);
    EXPECT_EQ(drive_value("seqc_homing_method"), c.written);
    // One write only: no intermediate method may reach the drive while the lists are brought into
    // line.
    EXPECT_EQ(lines_of("ow:", "seqc_homing_method").size(), 1);
    EXPECT_EQ(dlg->lab_methode->text(), QStringLiteral("Mode: %1").arg(c.written));
}

// The homing-switch pairs lie four apart, while 18 and 17, or -1 and -2, are neighbours, so one
// fixed step cannot serve all methods.
INSTANTIATE_TEST_SUITE_P(Pairs, RefposDirectionTest,
                         ::testing::Values(DirectionCase{7, 11}, DirectionCase{11, 7}, DirectionCase{23, 27},
                                           DirectionCase{27, 23}, DirectionCase{18, 17}, DirectionCase{-1, -2}));

// Method 35 shows "Actual position" as its reference and hides the direction. Choosing "Stop" has
// to replace that reference and bring the direction list back, and the method written must match
// the lists after this correction.
TEST_F(RefposTest, StopWithTheActualPositionAsReferenceWritesMinus18)
{
    set_drive("seqc_homing_method", 35);
    open();
    choose(dlg->ucb_mziel, dlg->ucb_mziel->findText("Stop"));
    EXPECT_EQ(drive_value("seqc_homing_method"), -18);
    EXPECT_EQ(dlg->ucb_mbezug->currentText(), "Stop");
    EXPECT_FALSE(dlg->ucb_mricht->isHidden());
}

TEST_F(RefposTest, UnknownMethodAnsweredYesWritesTheStandardMethod)
{
    set_drive("seqc_homing_method", 5);
    // Queued before open(), because the question comes up during the first read.
    boxes.expect("unknown or undefined homing method", mr_yes);
    open();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive_value("seqc_homing_method"), 18);
    EXPECT_EQ(dlg->ucb_mziel->currentText(), "Limit switch");
    EXPECT_EQ(dlg->ucb_mbezug->currentText(), "Limit switch");
    EXPECT_EQ(dlg->ucb_mricht->currentText(), "positive");
    EXPECT_FALSE(dlg->written) << "Cancel has nothing to restore";
}

TEST_F(RefposTest, UnknownMethodAnsweredNoHidesTheListsAndWritesNothing)
{
    set_drive("seqc_homing_method", 5);
    boxes.expect("unknown or undefined homing method", mr_no);
    open();
    // Answering no leaves the foreign method 5 in the drive, both here and after the later offset
    // write.
    EXPECT_EQ(drive_value("seqc_homing_method"), 5);
    EXPECT_TRUE(lines_of("ow:", "seqc_homing_method").isEmpty());
    EXPECT_TRUE(dlg->ucb_mziel->isHidden());
    EXPECT_TRUE(dlg->ucb_mbezug->isHidden());
    EXPECT_TRUE(dlg->ucb_mricht->isHidden());
    EXPECT_EQ(dlg->lab_methode->text(), "Unknown homing method!");
    // The rest stays editable.
    type(dlg->in_StartPos, "1");
    settle();
    EXPECT_EQ(drive_value("psel_home_offs"), k_turn);
    EXPECT_EQ(drive_value("seqc_homing_method"), 5);
}

// A method the drive refused to give is no unknown method: no question about the standard
// one, nothing written in its place, and the rest of the window works.
TEST_F(RefposTest, AMethodTheDriveDidNotGiveAsksNothingAndIsNotWritten)
{
    proc.set_err_mode(em_ignore);
    // The same number raises the question in the tests above, so its absence here is due to the
    // refused answer and not to the value.
    set_drive("seqc_homing_method", 5);
    drive.set_error_answer(QStringLiteral("seqc_homing_method"), 8, 1, QStringLiteral("r"));
    open();
    EXPECT_TRUE(boxes.shown_texts().filter(QStringLiteral("unknown or undefined homing method")).isEmpty())
        << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines_of("ow:", "seqc_homing_method").isEmpty());
    type(dlg->in_StartPos, "1");
    settle();
    EXPECT_EQ(drive_value("psel_home_offs"), k_turn);
    // The offset written above is what Cancel has to restore. The method was never obtained, so it
    // must not be among the restored values.
    boxes.expect(QStringLiteral("Old values are restored!"));
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("refpos"));
    EXPECT_EQ(drive_value("seqc_homing_method"), 5);
    EXPECT_TRUE(lines_of("ow:", "seqc_homing_method").isEmpty());
}

TEST_F(RefposTest, GoRunsAHomingThatEndsAtTheOffset)
{
    auto* homing = drive.model<emu::Homing>();
    ASSERT_TRUE(homing);
    // The run has to last beyond settle(), since the running bit is checked after it.
    homing->set_run_time_ms(300);
    set_drive("rs232_kommando", 1);  // controller enable
    set_drive("psel_home_offs", 4 * k_turn);
    open();
    dlg->but_go->click();
    settle();
    // 34 is the command GO sends; the test below looks for the same value on the wire.
    EXPECT_EQ(drive.model<emu::DriveMotion>()->commands().back(), 34u);
    EXPECT_TRUE(drive_value("rs232_stat_sum") & 1) << "the run is on";
    ASSERT_TRUE(run_until([&] { return homing->completed() == 1; }));
    EXPECT_TRUE(drive_value("rs232_stat_sum") & (1 << 20)) << "homed";
    EXPECT_FALSE(drive_value("rs232_stat_sum") & 1);
    // The run ends with the actual position at the offset, here 4 * 65536 = 262144, and not at
    // zero.
    EXPECT_EQ(drive_value("psel_x_act"), 4 * k_turn);
}

// There is deliberately no settle() between typing and GO: waiting there would let the entries be
// written on their own and the order would prove nothing.
TEST_F(RefposTest, GoWritesThePendingChangesFirst)
{
    open();
    clear_wire();
    // Both entries wait to be written when GO comes.
    type(dlg->in_StartPos, "3");
    type(dlg->in_n[0], "150");
    dlg->but_go->click();
    settle();
    const QStringList w = wire();
    const int offset = w.indexOf(line("ow:", "psel_home_offs", 3 * k_turn));
    const int speed = w.indexOf(line("ow:", "posi_bus0_v_max", 150 * 4096));
    const int go = w.indexOf(line("ow:", "rs232_kommando", 34));
    // indexOf() gives -1 for a missing line, which would pass the order checks below, so both
    // writes must be found first. Their order among themselves is left open.
    ASSERT_GE(offset, 0) << w.join(' ').toStdString();
    ASSERT_GE(speed, 0) << w.join(' ').toStdString();
    EXPECT_GT(go, offset);
    EXPECT_GT(go, speed);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 65), 150 * 4096);
}

// The drive allows negative speeds in its sets; a homing speed at or below 0 has no meaning,
// so the speeds range from the smallest positive one to the speed input limit.
TEST_F(RefposTest, ProfileSpeedsRangeFromTheSmallestPositiveSpeedToTheLimit)
{
    // Three decimals make 0.001 the smallest positive speed; the limits and the message text below
    // depend on it.
    ASSERT_EQ(g.phys_units_neu->get_unit_decimals(quantity_n), 3);
    open();
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(dlg->in_n[k]->MinValue(), 0.001) << k;
        EXPECT_DOUBLE_EQ(dlg->in_n[k]->MaxValue(), 6000.0) << k;
    }
    boxes.expect(QStringLiteral("Running: -500.000 is not in range (0.001...6000.000)! Limit to 0.001?"));
    type(dlg->in_n[2], "-500");
    settle();
    // 0.001 * 4096 = 4.096, stored as the whole number 4, so the smallest speed still differs from
    // zero in the drive.
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 67), 4) << "0.001 r/min";
}

TEST_F(RefposTest, ProfilesLandInTheirSetsWhileAnotherWindowSelectsSets)
{
    // The callback yields speeds from 100 to 149 r/min, so the 250 typed below cannot be mistaken
    // for one of its values.
    auto* other = new OtherSetWindow(3, QStringLiteral("posi_bus0_v_max"), [](int n) { return 4096 * (100 + n % 50); });
    ASSERT_TRUE(tasks.melden(other, true, QStringLiteral("other_sets")));
    open();
    const int before = other->count();
    type(dlg->in_n[1], "250");
    type(dlg->in_a[2], "4500");
    settle();
    idle(20);
    // Without this the test could pass with the other window standing still, and nothing would
    // have competed for the set pointer.
    EXPECT_GT(other->count(), before) << "the other window went on meanwhile";
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 66), 250 * 4096);
    EXPECT_EQ(drive_value_in_set("posi_bus0_a_acc", 67), 4500 * 256);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 65), 100 * 4096) << "no other set got a value";
    EXPECT_DOUBLE_EQ(dlg->in_n[1]->Value(), 250.0);
}

// Starts with bits 15, 10 and 6 set. One click clears bit 10 and sets bit 9, giving 0x8240, while
// bits 15 and 6 stay. The shared copy in g.stat_conf2 must follow the drive.
TEST_F(RefposTest, OptionsWriteClearsBit10AndKeepsOtherBits)
{
    set_drive("stat_conf2_1", 0x8440);
    open();
    dlg->ucb_nullgo->click();
    settle();
    EXPECT_EQ(drive_value("stat_conf2_1"), 0x8240);
    EXPECT_EQ(g.stat_conf2, 0x8240u);
}

// Changes an offset, a set speed and the method, and checks that they arrived before cancelling;
// otherwise finding the old values afterwards would prove nothing.
TEST_F(RefposTest, CancelRestoresWhatWasWrittenAndThePointer)
{
    open();
    type(dlg->in_StartPos, "1.5");
    type(dlg->in_n[1], "333");
    settle();
    choose(dlg->ucb_mricht, 1);
    ASSERT_EQ(drive_value("seqc_homing_method"), 17);
    ASSERT_EQ(drive_value_in_set("posi_bus0_v_max", 66), 333 * 4096);
    boxes.expect("Old values are restored!");
    dlg->CancelBtn->click();
    ASSERT_TRUE(run_until_closed("refpos"));
    EXPECT_EQ(drive_value("seqc_homing_method"), 18);
    EXPECT_EQ(drive_value("psel_home_offs"), 0);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 66), 200 * 4096);
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 5);
    EXPECT_EQ(drive_value("pos_sel_parameter"), 2);
}

TEST_F(RefposTest, OkAndPlainCancelLeaveThePointerAndSelectionModeAsFound)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        open();
        // The first read ends with set 67 selected, so finding 5 after closing means the pointer
        // was really put back.
        ASSERT_EQ(drive_value("posi_bus0_pointer"), 67);
        (ok ? dlg->OKBtn : dlg->CancelBtn)->click();
        ASSERT_TRUE(run_until_closed("refpos"));
        EXPECT_EQ(drive_value("posi_bus0_pointer"), 5);
        EXPECT_EQ(drive_value("pos_sel_parameter"), 2);
    }
}

TEST_F(RefposTest, OpenPositionEditorRefusedClosesThisWindow)
{
    open_task(QStringLiteral("position"));
    // The position window must have reached its update state before the wire is cleared, so that
    // its start-up traffic is not counted against the homing window.
    ASSERT_TRUE(run_until([&] { return tasks.find("position") && tasks.find("position")->get_state() == prog_update; }));
    clear_wire();
    boxes.expect("The position window is open. Close?", mr_no);
    // Calls the menu entry directly instead of open(), because the refused question makes the
    // homing window close itself.
    menu_refpos();
    ASSERT_TRUE(run_until_closed("refpos"));
    EXPECT_TRUE(tasks.find("position"));
    // Case is ignored so that a write command in either spelling counts; giving up must leave the
    // drive untouched.
    EXPECT_TRUE(wire().filter("OW:", Qt::CaseInsensitive).isEmpty());
}

}  // namespace
}  // namespace tvx::test
