// The encoder-emulation window against the emulated drive: the line-count choices from the
// object's limits, the first read that writes nothing unless the drive's line count had to be
// replaced (told, and undone by Cancel), writes with their read-backs (line count, offset in
// degrees, bits of the shared control and pin-use words), the increments of platform 4 with the
// question about a line count that is no choice, platform 1's switch with the save/reset
// marker, the Save & Reset warning, Cancel, OK and Save & Reset.
#include "comm/commblock.h"
#include "core/device_support.h"
#include "setup/sync_incrementaldlg.h"
#include "ui/listcombobox.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Bits of other windows in the shared words.
constexpr std::uint32_t k_other_ctrl = 0x3000;
// Pins 0 and 1 stand for pins other windows use; a write of ioh_pins_used must carry them along
// unchanged.
constexpr std::uint32_t k_other_pins = 0x3;

class SyncIncrementalTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp would
        // otherwise carry on here.
        if (HasFatalFailure())
            return;
        // 256 doubled up to 8192 gives six choices, at the indexes 0 to 5 that choose_lines()
        // takes.
        set_line_limits(256, 8192);
        // Emulation on, tracks and zero pulse emitted.
        set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl | 0x83));
        set_drive("emu_enc_line_cnt", 2048);
        set_drive("emu_enc_offset", 0);
        set_drive("enc_sync_num", 3);
        set_drive("enc_sync_div", 2);
        set_drive("ioh_pins_used", static_cast<qint32>(k_other_pins));
        set_drive("rs232_para_sw_mem", 0);
        g.device_support->set_platform(TDevice_support::platform_quembar);
    }
    // Changes the limits in the communication block's own object, not in the drive, so it causes
    // no drive value to change. It must run before open(). The object is fetched whole first, so
    // that only min and max differ when it is written back.
    void set_line_limits(std::uint32_t lo, std::uint32_t hi)
    {
        tCommObject o;
        o.name = QStringLiteral("emu_enc_line_cnt");
        ASSERT_TRUE(proc.commblock()->get_by_name_pos0(o));
        o.min = lo;
        o.max = hi;
        // The limits are stored under both values of the flag, so they hold whichever of the two
        // is asked for.
        proc.commblock()->write_border(o, false);
        proc.commblock()->write_border(o, true);
    }
    // Opens the window through its menu function, finds it in the task list and waits until its
    // first read is done. Boxes that the first read brings up must therefore be expected before
    // this call.
    void open()
    {
        ASSERT_TRUE(menu_sync_incremental());
        dlg = qobject_cast<TForm_sync_incremental*>(tasks.find("sync_incremental"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // True once the window is in its update state with no step running, no input holding an unsent
    // change and no read-back outstanding. Each condition is needed: a changed input means a write
    // is still to come, and a pending reread means the read-back would still be added to wire(). A
    // window that is gone counts as not at rest.
    bool at_rest()
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0 || dlg->busy())
            return false;
        for (TDriveInput* in : std::initializer_list<TDriveInput*>{
                 dlg->ucob_Striche, dlg->in_increments, dlg->in_offset, dlg->urg_activate, dlg->ucb_emu_aktiv,
                 dlg->ucb_abspur, dlg->ucb_null, dlg->ucb_drehricht, dlg->urb_clk_dir, dlg->ucb_AB_dout1_2,
                 dlg->in_gear_counter, dlg->in_gear_denominator})
            if (in->changed())
                return false;
        for (bool b : dlg->reread_pending)
            if (b)
                return false;
        return true;
    }
    // Idles first and polls afterwards, so that the window gets a turn to notice what the test has
    // just done. Not for use after OK or Cancel: the window closes then, and at_rest() can't
    // become true; those tests use run_until_closed().
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    // Takes an index into the list, not a line count: with the fixture's limits 0 is 256, 1 is 512
    // and 4 is 4096.
    void choose_lines(int index)
    {
        dlg->ucob_Striche->setCurrentIndex(index);
        settle();
    }
    static QStringList texts(const QComboBox* box)
    {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    }
    // The six reads in the exact order in which the window sends them. The marker word is not
    // among them: where it is supported, its read follows separately. The same list is expected
    // again after Save & Reset.
    QStringList first_read() const
    {
        return {line("or:", "emu_ctrl"),     line("or:", "emu_enc_line_cnt"), line("or:", "emu_enc_offset"),
                line("or:", "enc_sync_num"), line("or:", "enc_sync_div"),     line("or:", "ioh_pins_used")};
    }

    // Becomes null by itself when the window is destroyed, which at_rest() relies on.
    QPointer<TForm_sync_incremental> dlg;
};

TEST_F(SyncIncrementalTest, FirstReadShowsTheDriveAndWritesNothing)
{
    open();
    EXPECT_EQ(wire(), first_read());
    EXPECT_EQ(dlg->windowTitle(), "Encoder emulation / synchronization (X10)");
    EXPECT_EQ(texts(dlg->ucob_Striche), (QStringList{"256", "512", "1024", "2048", "4096", "8192"}));
    EXPECT_EQ(dlg->ucob_Striche->currentText(), "2048");
    // Increments are four times the line count: 4 x 2048 = 8192.
    EXPECT_EQ(dlg->lab1_increments->text(), "8192");
    EXPECT_EQ(dlg->urg_activate->ItemIndex(), 0);
    EXPECT_EQ(dlg->urg_activate->button(1)->text(), "X10 = Input");
    // This box and the zero-pulse box switch something off, so they are the inverse of their bits:
    // 0x83 has bits 0 and 1 set, and both boxes stay unchecked.
    EXPECT_FALSE(dlg->ucb_abspur->isChecked());
    EXPECT_FALSE(dlg->ucb_null->isChecked());
    // isHidden() tells whether the widget itself was hidden; isVisible() would also depend on the
    // window around it being on screen.
    EXPECT_FALSE(dlg->urg_activate->isHidden());
    EXPECT_FALSE(dlg->gb_gear_factor->isHidden());
    // The gear factor is shown but locked here, as it can be edited only while synchronising; its
    // value is still read and displayed.
    EXPECT_FALSE(dlg->gb_gear_factor->isEnabled());
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_gear_counter->Value()), 3.0);
    EXPECT_TRUE(dlg->gb_emu_aktiv->isHidden());
    EXPECT_TRUE(dlg->gb_signalform->isHidden());
    EXPECT_TRUE(dlg->in_increments->isHidden());
    EXPECT_TRUE(dlg->gb_warning->isHidden());
    EXPECT_FALSE(dlg->written);
}

// Limits of the line-count object and the list they must produce. The entries are the lower limit
// doubled as long as the upper limit is not passed, so they are powers of two only if the lower
// limit is one.
struct ChoiceCase {
    const char* name;
    std::uint32_t lo, hi;
    QStringList choices;
};

class SyncChoiceTest : public SyncIncrementalTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SyncChoiceTest, ChoicesArePowersOfTwoFromTheLowerLimit)
{
    const ChoiceCase& c = GetParam();
    // Replaces the limits that SetUp has stored; open() builds the list from these.
    set_line_limits(c.lo, c.hi);
    open();
    EXPECT_EQ(texts(dlg->ucob_Striche), c.choices);
}

// From 1000 the list runs 1000, 2000, 4000 and stops, since 8000 exceeds 5000. Zero doubled stays
// zero, so that case must end with an empty list and not loop. In the last case 2147483648 doubled
// is 2^32, which no longer fits 32 bits; the list must end there and not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncChoiceTest,
    ::testing::Values(ChoiceCase{"From256", 256, 8192, {"256", "512", "1024", "2048", "4096", "8192"}},
                      ChoiceCase{"UpperNoPowerOfTwo", 1000, 5000, {"1000", "2000", "4000"}},
                      ChoiceCase{"LowerZeroGivesNone", 0, 8192, {}},
                      ChoiceCase{"UpToTheWordsEnd", 0x40000000u, 0xFFFFFFFFu, {"1073741824", "2147483648"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncIncrementalTest, InvalidLineCountIsReplacedToldOnceAndCancelBringsItBack)
{
    // 1000 lies within the limits of 256 to 8192 but is no entry of the list, which is enough to
    // make it invalid.
    set_drive("emu_enc_line_cnt", 1000);
    boxes.expect("sync_incremental: error - the line count value is invalid. The maximum value is being written.");
    open();
    EXPECT_TRUE(boxes.all_consumed());
    // The replacement is the only write, comes after all six reads and is not read back.
    EXPECT_EQ(wire(), first_read() + QStringList{line("ow:", "emu_enc_line_cnt", 8192)});
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 8192);
    EXPECT_EQ(dlg->ucob_Striche->currentText(), "8192");

    clear_wire();
    boxes.expect("Old values are restored!");
    // The user has changed nothing, yet Cancel has something to undo: the window's own replacement
    // counts as a change.
    dlg->cancelbtn->click();
    // A second press while the restore runs is ignored.
    dlg->cancelbtn->click();
    ASSERT_TRUE(run_until_closed("sync_incremental"));
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 1000);
    EXPECT_EQ(wire().first(), line("ow:", "emu_enc_line_cnt", 1000));
    EXPECT_EQ(boxes.shown_texts().filter("Old values").size(), 1);
}

// With the marker word: the restore point, then the replaced line count's write, then the
// marker's read; the note shows the marker as read.
TEST_F(SyncIncrementalTest, TheMarkerIsReadAfterTheLineCountWrite)
{
    // Support for the marker has to be set before open(), as it decides whether the marker is read
    // at all.
    g.device_support->set_para_sw_mem(true);
    set_drive("emu_enc_line_cnt", 1000);
    set_drive("rs232_para_sw_mem", 0x2);
    boxes.expect("the line count value is invalid");
    open();
    EXPECT_EQ(wire(), (first_read() + QStringList{line("ow:", "emu_enc_line_cnt", 8192), line("or:", "rs232_para_sw_mem")}));
    // The restore point keeps the 1000 found in the drive, not the 8192 written over it; otherwise
    // Cancel would bring back the replacement.
    EXPECT_EQ(dlg->saved[TForm_sync_incremental::v_lines].set, 1000u);
    // Bit 1 of the marker (0x2) brings the note up although the mode has not been changed. The
    // platform 1 test opens with 0x4 instead, and there the note stays hidden.
    EXPECT_FALSE(dlg->gb_warning->isHidden());
    // The note has no caption of its own: its text says it all.
    EXPECT_EQ(dlg->gb_warning->title(), QString());
    EXPECT_FALSE(dlg->lab_warning->text().isEmpty());
}

TEST_F(SyncIncrementalTest, LineCountZeroCountsAsInvalid)
{
    // Zero is below the lower limit as well as missing from the list; it is replaced by the
    // largest choice like any other invalid value.
    set_drive("emu_enc_line_cnt", 0);
    boxes.expect("the line count value is invalid");
    open();
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 8192);
}

TEST_F(SyncIncrementalTest, LineCountAndOffsetAreWrittenAndReadBack)
{
    open();
    clear_wire();
    choose_lines(1);
    // The line count has its object to itself, so it is written without a read beforehand; the
    // read that follows fetches what the drive has taken.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "emu_enc_line_cnt", 512), line("or:", "emu_enc_line_cnt")}));
    EXPECT_EQ(dlg->lab1_increments->text(), "2048");
    clear_wire();
    // Degrees: a quarter turn of 2^32 counts.
    type(dlg->in_offset, "-90");
    settle();
    // -90 / 360 x 2^32 = -1073741824. The drive value is signed, while the wire line below shows
    // the same 32 bits unsigned as 0xC0000000.
    EXPECT_EQ(drive_value("emu_enc_offset"), -1073741824);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "emu_enc_offset", 0xC0000000u), line("or:", "emu_enc_offset")}));
    EXPECT_NEAR(static_cast<double>(dlg->in_offset->Value()), -90.0, 0.05);
}

// The control word's bits, each written as a change of the window's bits only and read back.
struct BitCase {
    const char* name;
    // Goes into g.sync_active and also decides whether the starting word has 0x80 set.
    bool sync;
    int control;  // 0 tracks, 1 zero pulse, 2 direction
    // The whole word expected afterwards, other windows' bits included, so a lost or additional
    // bit fails the case.
    std::uint32_t after;
};

class SyncBitTest : public SyncIncrementalTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(SyncBitTest, ControlWordChangesOnlyItsBit)
{
    const BitCase& c = GetParam();
    // Must be set before open(), together with a control word that fits it: 0x80 is set for
    // emulation and clear for synchronisation.
    g.sync_active = c.sync;
    // Tracks and zero pulses on; X10 the synchronisation input while synchronising.
    const std::uint32_t before = k_other_ctrl | 0x23 | (c.sync ? 0u : 0x80u);
    set_drive("emu_ctrl", static_cast<qint32>(before));
    open();
    EXPECT_FALSE(dlg->ucb_abspur->isChecked());
    EXPECT_FALSE(dlg->ucb_null->isChecked());
    clear_wire();
    // The order must match the numbers in BitCase::control.
    TUpdateCheckbox* boxes_by_control[3] = {dlg->ucb_abspur, dlg->ucb_null, dlg->ucb_drehricht};
    boxes_by_control[c.control]->click();
    settle();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), c.after);
    // The control word is shared, so it is read fresh before the change is merged in, then written
    // and read back. A write without the first read could overwrite bits that others have changed
    // since the window opened.
    EXPECT_EQ(wire(), (QStringList{line("or:", "emu_ctrl"), line("ow:", "emu_ctrl", c.after), line("or:", "emu_ctrl")}));
    EXPECT_TRUE(boxes_by_control[c.control]->isChecked());
    EXPECT_EQ(dlg->gb_gear_factor->isEnabled(), c.sync);
}

// The emulation cases start from 0x30A3 and the synchronisation cases from 0x3023. Zero pulse and
// direction have separate bits for each mode: emulation clears 0x02 (0xA3 to 0xA1) or sets 0x04
// (0xA3 to 0xA7), synchronisation clears 0x20 (0x23 to 0x03) or sets 0x40 (0x23 to 0x63). The
// other mode's bits must stay as they were.
INSTANTIATE_TEST_SUITE_P(Cases, SyncBitTest,
                         ::testing::Values(BitCase{"TracksOff", false, 0, k_other_ctrl | 0xA2},
                                           BitCase{"EmulationZeroPulseOff", false, 1, k_other_ctrl | 0xA1},
                                           BitCase{"EmulationReversed", false, 2, k_other_ctrl | 0xA7},
                                           BitCase{"SyncZeroPulseUnused", true, 1, k_other_ctrl | 0x03},
                                           BitCase{"SyncReversed", true, 2, k_other_ctrl | 0x63}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncIncrementalTest, GearFactorWrittenWhileSynchronising)
{
    g.sync_active = true;
    set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl));
    open();
    EXPECT_EQ(dlg->urg_activate->button(1)->text(), "Synchronization (X10 = input)");
    clear_wire();
    type(dlg->in_gear_counter, "7");
    // Settling between the two inputs keeps their traffic apart, so the wire has a fixed order of
    // write, read-back, write, read-back.
    settle();
    type(dlg->in_gear_denominator, "5");
    settle();
    EXPECT_EQ(drive_value("enc_sync_num"), 7);
    EXPECT_EQ(drive_value("enc_sync_div"), 5);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "enc_sync_num", 7), line("or:", "enc_sync_num"),
                                   line("ow:", "enc_sync_div", 5), line("or:", "enc_sync_div")}));
}

TEST_F(SyncIncrementalTest, EmulationChosenWhileSynchronisingIsRefused)
{
    g.sync_active = true;
    set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl));
    open();
    dlg->urg_activate->button(0)->click();
    // The box can be announced after the click because the window reacts only when settle() lets
    // it run, not within the click.
    boxes.expect("A simultaneous operation of synchronization and incremental encoder emulation is not possible!");
    settle();
    EXPECT_TRUE(boxes.all_consumed());
    // The refusal puts the selection back to the input mode, in line with the control word, which
    // has not been touched.
    EXPECT_EQ(dlg->urg_activate->ItemIndex(), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl);
}

// Without the marker the note depends on the mode compared with the one at opening: leaving it
// shows the note, returning to it hides the note again, and the marker word is never written.
TEST_F(SyncIncrementalTest, WithoutTheMarkerTheWarningFollowsTheModeOnline)
{
    open();
    EXPECT_TRUE(dlg->gb_warning->isHidden());
    dlg->urg_activate->button(1)->click();
    settle();
    // Choosing the input clears only 0x80: 0x3083 becomes 0x3003, with the track and zero-pulse
    // bits kept.
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl | 0x03);
    EXPECT_FALSE(dlg->gb_warning->isHidden());
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0);
    dlg->urg_activate->button(0)->click();
    settle();
    EXPECT_TRUE(dlg->gb_warning->isHidden());
}

TEST_F(SyncIncrementalTest, PlatformOneSwitchSetsTheMarkerAfterTheControlWord)
{
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    g.device_support->set_para_sw_mem(true);
    set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl));
    // A foreign bit in the marker word. The window must add its own 0x2 to it, giving 0x6, and not
    // replace the word.
    set_drive("rs232_para_sw_mem", 0x4);
    open();
    EXPECT_EQ(dlg->windowTitle(), "Incremental encoder emulation");
    EXPECT_TRUE(dlg->urg_activate->isHidden());
    EXPECT_TRUE(dlg->gb_gear_factor->isHidden());
    EXPECT_FALSE(dlg->gb_emu_aktiv->isHidden());
    // The switch's box has no title of its own: the encoder group below carries it.
    EXPECT_TRUE(dlg->gb_emu_aktiv->title().isEmpty());
    // The encoder group follows the switch: locked while 0x80 is clear, enabled once it is set.
    EXPECT_FALSE(dlg->gb_encoder->isEnabled());
    EXPECT_TRUE(dlg->gb_warning->isHidden());
    clear_wire();
    dlg->ucb_emu_aktiv->click();
    settle();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl | 0x80);
    EXPECT_EQ(drive_value("rs232_para_sw_mem"), 0x6);
    const QStringList w = wire();
    EXPECT_LT(w.indexOf(line("ow:", "emu_ctrl", k_other_ctrl | 0x80)), w.indexOf(line("ow:", "rs232_para_sw_mem", 0x6)));
    EXPECT_TRUE(dlg->gb_encoder->isEnabled());
    EXPECT_FALSE(dlg->gb_warning->isHidden());
}

class SyncPlatform4Test : public SyncIncrementalTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, since it sets another platform and control word which the
        // lines below replace.
        SyncIncrementalTest::SetUp();
        g.device_support->set_platform(TDevice_support::platform_wzn325);
        g.sync_active = true;
        // Synchronisation input in CLK/DIR form.
        set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl | 0x100));
    }
};

TEST_F(SyncPlatform4Test, IncrementsGiveAnyLineCountAndANonChoiceIsQuestionedOnTheSignalForm)
{
    open();
    EXPECT_FALSE(dlg->in_increments->isHidden());
    EXPECT_TRUE(dlg->pan_lastlimit->isHidden());
    EXPECT_TRUE(dlg->ucb_null->isHidden());
    EXPECT_TRUE(dlg->ucb_AB_dout1_2->isHidden());
    EXPECT_FALSE(dlg->ucob_Striche->isEnabled());
    EXPECT_FALSE(dlg->gb_signalform->isHidden());
    EXPECT_TRUE(dlg->urb_clk_dir->isChecked());
    // The same line count as in the list, seen as increments: 2048 x 4.
    EXPECT_DOUBLE_EQ(static_cast<double>(dlg->in_increments->Value()), 8192.0);

    clear_wire();
    // 4001 / 4 = 1000.25, and the window rounds up to 1001 lines. That is no entry of the doubling
    // list, but in CLK/DIR form it is accepted without a question.
    type(dlg->in_increments, "4001");
    settle();
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 1001);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "emu_enc_line_cnt", 1001), line("or:", "emu_enc_line_cnt")}));
    // The locked list still shows the actual line count, even one that is not among its choices.
    EXPECT_EQ(dlg->ucob_Striche->currentText(), "1001");

    // A/B needs a line count of the list: No keeps everything as it is.
    clear_wire();
    boxes.expect("The line count value is invalid", mr_no);
    dlg->urb_a_b->click();
    settle();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl | 0x100);
    // After No the control word is only read again, which lets the buttons return to the form the
    // drive still has.
    EXPECT_EQ(wire(), (QStringList{line("or:", "emu_ctrl")}));
    EXPECT_TRUE(dlg->urb_clk_dir->isChecked());

    // Yes: the largest line count first, then the control word.
    clear_wire();
    boxes.expect("The line count value is invalid", mr_yes);
    dlg->urb_a_b->click();
    settle();
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 8192);
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl);
    // Only the first three lines are compared, as it is their order that matters: the line count
    // has to be valid before the word switches to A/B. The read-backs come after them.
    EXPECT_EQ(wire().mid(0, 3), (QStringList{line("ow:", "emu_enc_line_cnt", 8192), line("or:", "emu_ctrl"),
                                             line("ow:", "emu_ctrl", k_other_ctrl)}));
    EXPECT_TRUE(dlg->in_increments->isHidden());
    EXPECT_TRUE(dlg->ucob_Striche->isEnabled());
    EXPECT_EQ(dlg->ucob_Striche->currentText(), "8192");
}

TEST_F(SyncPlatform4Test, AbOnTheOutputsChangesOnlyItsPinBit)
{
    g.sync_active = false;
    set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl | 0x80));
    open();
    EXPECT_FALSE(dlg->ucb_AB_dout1_2->isHidden());
    EXPECT_TRUE(dlg->gb_signalform->isHidden());
    clear_wire();
    // Another window changes its pins meanwhile.
    set_drive("ioh_pins_used", static_cast<qint32>(k_other_pins | 0x100));
    dlg->ucb_AB_dout1_2->click();
    settle();
    EXPECT_EQ(drive_value("ioh_pins_used"), static_cast<qint32>(k_other_pins | 0x110));
    EXPECT_EQ(wire(), (QStringList{line("or:", "ioh_pins_used"), line("ow:", "ioh_pins_used", k_other_pins | 0x110),
                                   line("or:", "ioh_pins_used")}));
}

// Platform 4 lays the window out by mode and signal form; the increments input takes the place
// of the increments per revolution, and the window is no larger than the layout it shows.
struct LayoutCase {
    const char* name;
    bool sync;
    std::uint32_t ctrl;
    // What must be shown or enabled in this layout; true means visible, or enabled for the list.
    bool ab_dout, null, lastlimit, increments, list_enabled, signal_form;
};

class SyncLayoutTest : public SyncPlatform4Test, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SyncLayoutTest, ControlsFollowModeAndSignalForm)
{
    const LayoutCase& c = GetParam();
    // Overrides the synchronising state that SetUp has set, and like the control word it must be
    // in place before open().
    g.sync_active = c.sync;
    set_drive("emu_ctrl", static_cast<qint32>(k_other_ctrl | c.ctrl));
    open();
    EXPECT_EQ(!dlg->ucb_AB_dout1_2->isHidden(), c.ab_dout);
    EXPECT_EQ(!dlg->ucb_null->isHidden(), c.null);
    EXPECT_EQ(!dlg->pan_lastlimit->isHidden(), c.lastlimit);
    EXPECT_EQ(!dlg->in_increments->isHidden(), c.increments);
    EXPECT_EQ(!dlg->lab_increments->isHidden(), c.increments);
    EXPECT_EQ(dlg->ucob_Striche->isEnabled(), c.list_enabled);
    EXPECT_EQ(!dlg->gb_signalform->isHidden(), c.signal_form);
    EXPECT_EQ(dlg->lab_increments->text(), "Number of increments per revolution");
    EXPECT_NE(dlg->lab_increments->text(), dlg->lab_striche->text());
    // Hidden controls must give up their space: a height above the size hint would mean that the
    // window kept the room of a larger layout.
    EXPECT_LE(dlg->height(), dlg->sizeHint().height());
}

// The signal-form bit 0x100 counts only while synchronising: the first two cases expect the same
// layout although the second has it set. With synchronisation it swaps the list for the increments
// input and hides the zero pulse.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncLayoutTest,
    ::testing::Values(LayoutCase{"Emulation", false, 0x80, true, true, true, false, true, false},
                      LayoutCase{"EmulationClkDir", false, 0x180, true, true, true, false, true, false},
                      LayoutCase{"SynchronisationAB", true, 0x0, false, true, true, false, true, true},
                      LayoutCase{"SynchronisationClkDir", true, 0x100, false, false, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncIncrementalTest, OkAfterChangesClosesWithoutTraffic)
{
    open();
    choose_lines(0);
    clear_wire();
    dlg->okbtn->click();
    ASSERT_TRUE(run_until_closed("sync_incremental"));
    // Each change went to the drive when it was made, so OK has nothing left to send.
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 256);
}

TEST_F(SyncIncrementalTest, CancelAfterChangesRestoresSixValues)
{
    // This platform offers the A/B outputs check box, so the pin word can be changed as well.
    g.device_support->set_platform(TDevice_support::platform_wzn325);
    open();
    choose_lines(4);
    type(dlg->in_offset, "45");
    settle();
    dlg->ucb_abspur->click();
    settle();
    dlg->ucb_AB_dout1_2->click();
    settle();
    // Other windows' bits change meanwhile: they stay.
    set_drive("emu_ctrl", drive_value("emu_ctrl") | 0x8000);
    set_drive("ioh_pins_used", drive_value("ioh_pins_used") | 0x100);
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("sync_incremental"));
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 2048);
    EXPECT_EQ(drive_value("emu_enc_offset"), 0);
    // The tracks click cleared bit 0 and 0x8000 came from outside: 0xB082 goes back to 0xB083. In
    // the same way the pins go from 0x113 to 0x103, losing only the window's own 0x10.
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("emu_ctrl")), k_other_ctrl | 0x8083);
    EXPECT_EQ(drive_value("ioh_pins_used"), static_cast<qint32>(k_other_pins | 0x100));
    // Once anything has changed, all six values are written, including the untouched gear factor.
    // The two shared words are each read first, so that only the window's bits are put back.
    EXPECT_EQ(wire(), with_read_back({line("ow:", "emu_enc_line_cnt", 2048), line("ow:", "emu_enc_offset", 0),
                                   line("or:", "emu_ctrl"), line("ow:", "emu_ctrl", k_other_ctrl | 0x8083),
                                   line("ow:", "enc_sync_num", 3), line("ow:", "enc_sync_div", 2),
                                   line("or:", "ioh_pins_used"), line("ow:", "ioh_pins_used", k_other_pins | 0x100)}));
}

TEST_F(SyncIncrementalTest, CancelWithoutChangeClosesWithoutTraffic)
{
    open();
    clear_wire();
    // With nothing written there is nothing to restore, so Cancel closes without the message and
    // without a write.
    dlg->cancelbtn->click();
    ASSERT_TRUE(run_until_closed("sync_incremental"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(SyncIncrementalTest, SaveAndResetStoresRestartsAndReadsAgain)
{
    open();
    // A change of mode brings up the note, and with it the need to save and reset.
    dlg->urg_activate->button(1)->click();
    settle();
    ASSERT_FALSE(dlg->gb_warning->isHidden());
    clear_wire();
    boxes.expect("Parameters were saved!");
    dlg->btn_save_reset->click();
    // Waits for the window to start its reading over. settle() alone could be satisfied by the
    // update state from before the button took effect.
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }));
    settle();
    EXPECT_EQ(wire().mid(0, 4), (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!"}));
    EXPECT_EQ(wire().mid(4, 6), first_read());
    // The saved values are the new restore point, so nothing counts as written any more.
    EXPECT_FALSE(dlg->written);
    // The restarted drive is the new opening state: no warning.
    EXPECT_TRUE(dlg->gb_warning->isHidden());
    EXPECT_EQ(dlg->urg_activate->ItemIndex(), 1);
}

}  // namespace
}  // namespace tvx::test
