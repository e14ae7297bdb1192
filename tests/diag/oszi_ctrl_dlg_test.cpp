// The oscilloscope settings window on real widgets against the drive emulator, through the
// communication processor: the first reading, each kind of change written and read back, the
// priorities, the object search, the time-scale change, Cancel restoring the drive's recorder
// and the settings file written when the window goes.
#include "diag/oszi_ctrl_dlg.h"

#include "support/drivewindow.h"
#include "comm/commblock.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/device_support.h"
#include "core/inifile.h"
#include "platform/datafolder.h"
#include "platform/messageservice.h"
#include "core/msgdlg.h"
#include "diag/oszfile.h"
#include "emulator/catalogue.h"
#include "ui/globenvironment.h"
#include "ui/inbox.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace tvx::test {
namespace {

// Fixture for the whole path from widget to drive. A test changes a widget, lets the idle loop run
// until the window has settled, then compares the lines sent, the emulated drive's values and the
// model. The members are public because the case tables hold lambdas that receive the fixture by
// reference.
class OsziCtrlTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        // A failed ASSERT in the base set-up returns just from that function, so it must be asked
        // for here before its objects are used.
        if (HasFatalFailure())
            return;
        // The window writes its settings when it closes; working on a copy leaves the shipped file
        // unchanged.
        ASSERT_TRUE(QFile::copy(source_data_dir() + "/oszi20.ini", dir.filePath("oszi20.ini")));
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        // The model is merely created here. Tests may still edit the file before open(), and the
        // edited values are the ones that count.
        osz = std::make_unique<TOszFile>(dir.path() + "/");
        g.osz_file = osz.get();

        // The recorder as the drive reports it: four channels, speed, speed setpoint and active
        // current recorded, CH1 rising in Auto mode.
        set_drive("osc_status", 4 << 16);
        // The channel count stands from bit 16 upwards in the status word. Other tests add
        // 0x80000000 for NORMAL mode or 0x40000000 for the fixed 256 samples.
        set_drive("osc_data0", 1);
        set_drive("osc_data1", 2);
        set_drive("osc_data2", 4);
        set_drive("osc_data3", 0);
        set_drive("osc_KO_mask0", 0);
        set_drive("osc_KO_nr0", 0x0C10);
        // The trigger word holds the channel index in its low byte, the rising edge in bit 8 and
        // the mode from bit 16 on. 0x100 is thus CH1, rising, mode 0.
        set_drive("osc_triggerconfig", 0x100);
        set_drive("osc_triggermask", 1);
        set_drive("rs232_osc_screen_time", 1000000);  // 100 ms: 10 ms per division
    }

    // The base goes first, while g.osz_file still points to a living model; the pointer is cleared
    // only afterwards and the model itself goes with the fixture.
    void TearDown() override
    {
        DriveWindowTest::TearDown();
        g.osz_file = nullptr;
    }

    ScriptedBoxes& script() { return boxes; }
    // Lines the program sent since the last call.
    QStringList take_wire()
    {
        // Copies and empties the record. Tests call it after open() to drop the traffic of the
        // first reading, so that a later comparison sees just their own change.
        QStringList lines = wire();
        clear_wire();
        return lines;
    }
    QString A(const QString& name) const { return address(name); }
    QString R(const QString& name) const { return "or:" + A(name); }
    // Builds the line of a write: address, then eight upper-case hexadecimal digits with leading
    // zeros. The cast lets negative values appear as the drive gets them, -4096 as FFFFF000.
    QString W(const QString& name, qint64 v) const
    {
        return "ow:" + A(name) + ":" + QString::number(static_cast<quint32>(v), 16).toUpper().rightJustified(8, '0');
    }

    // ---- the idle loop
    void ticks(int n) { idle(n); }
    // Every change written and read back: nothing left to do.
    bool settled() const
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->busy() || dlg->changes_pending() || proc.state() != com_idle)
            return false;
        // Each rb_ flag marks a group that has been written but whose value has not yet been read
        // back from the drive.
        const TOszi_ctrl_dlg::Work& w = dlg->work();
        return !w.rb_stdsel && !w.rb_scale && !w.rb_offset && !w.rb_color && !w.rb_free_ko && !w.rb_signed &&
               !w.rb_unit && !w.rb_mask && !w.rb_timebase && !w.rb_delay && !w.rb_trigger && !w.rb_level &&
               !w.rb_trig_mask;
    }
    // The first ticks give the window a chance to notice a change just made, since it would
    // otherwise still look settled from before. The last ones check that it stays so and does not
    // start new work by itself.
    void settle()
    {
        ticks(3);
        ASSERT_TRUE(run_until([&] { return settled(); }));
        ticks(3);
        ASSERT_TRUE(settled());
    }
    void open()
    {
        ASSERT_TRUE(menu_oszi_ctrl());
        // The window is found by its name in the task list, the same name run_until_closed() waits
        // for.
        dlg = qobject_cast<TOszi_ctrl_dlg*>(tasks.find("oszi_ctrl"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void run_until_closed()
    {
        ASSERT_TRUE(DriveWindowTest::run_until_closed("oszi_ctrl"));
        // Deferred deletions are delivered by hand here, so that the window object is really
        // destroyed before the next step. The QPointer then turns null by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dlg.isNull());
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // Selecting the old content makes the keys replace it, and Return completes the entry as a
        // user would.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    std::unique_ptr<TOszFile> osz;
    // Turns null when the window is destroyed, which settled() and run_until_closed() rely on.
    QPointer<TOszi_ctrl_dlg> dlg;
};

TEST_F(OsziCtrlTest, FirstReadingReadsTheRecorderAndSendsWhatTheFileKeeps)
{
    IniFile file(dir.filePath("oszi20.ini"));
    // The file's delay and level are set apart from zero so that both can be recognised among the
    // lines sent on opening.
    file.write_int("Main", "Trig_Delay_perc", 20);  // 20 ms of 100 ms
    file.write_int("channel1", "TrigLevel", 4096000);
    ASSERT_TRUE(file.save());
    open();

    // The whole list is compared, so the order counts. The level follows the trigger word, which
    // tells whose signal it belongs to, and the time base precedes the delay, which is counted in
    // its samples. 100 ms over 512 points are 0.195 ms each, nearly two samples of 0.1 ms, hence
    // the divider 2.
    const QStringList expected = {
        R("osc_status"),      R("osc_samples"),
        R("osc_KO_mask0"),    R("osc_data0"),       R("osc_KO_nr0"),
        R("osc_KO_mask1"),    R("osc_data1"),       R("osc_KO_nr1"),
        R("osc_KO_mask2"),    R("osc_data2"),       R("osc_KO_nr2"),
        R("osc_KO_mask3"),    R("osc_data3"),       R("osc_KO_nr3"),
        R("osc_sample_time"), R("osc_triggerconfig"),
        W("osc_triggerlevel", 4096000),  // the speed's level from the file
        R("osc_triggermask"), R("rs232_osc_screen_time"),
        W("osc_timebase", 2),            // 10 ms per division: 100 ms over 512 samples of 0.1 ms
        "on:" + A("osc_delay"), "ox:" + A("osc_delay"),
        W("osc_delay", 100),             // 20 ms in samples of 0.2 ms
    };
    EXPECT_EQ(take_wire(), expected);

    EXPECT_EQ(osz->get_max_channel(), 3u);
    EXPECT_EQ(osz->get_anz_samples(), 512u);
    // In the same units as the screen time, where 1000000 is 100 ms, 1000 is 0.1 ms.
    EXPECT_EQ(osz->get_sample_time(), 1000u);
    const std::uint32_t shown[4] = {1, 2, 4, 0};
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(osz->get_chan_stdsel(ch), shown[ch]) << ch;
    EXPECT_EQ(osz->get_free_komask(0), 1u);  // 0 from the drive counts as 1
    EXPECT_EQ(osz->get_free_ko(0), 0x0C10);
    EXPECT_TRUE(osz->get_trig_rising());
    // Mode and edge are the drive's, not the file's: what the recorder reports wins over the
    // stored settings.
    EXPECT_EQ(osz->get_trig_mode(), 0);
    EXPECT_EQ(osz->get_delay(), 100);
    EXPECT_TRUE(osz->get_ctrl_ready());
    // The level, time base and delay sent while opening do not count as changes by the user, so a
    // Cancel right now has nothing to restore.
    EXPECT_FALSE(dlg->written);

    EXPECT_EQ(dlg->windowTitle(), "Oscilloscope - Settings");
    QStringList tabs;
    for (int i = 0; i < dlg->TabControl->count(); ++i)
        tabs << dlg->TabControl->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"CH1", "CH2", "CH3", "CH4", "Time base", "Trigger"}));
    EXPECT_FALSE(dlg->pan_channel->isHidden());
    EXPECT_TRUE(dlg->pan_timebase->isHidden());
    EXPECT_EQ(dlg->gb_channel->title(), "CH1");
    EXPECT_EQ(dlg->ucb_chan_stdsel->currentText(), "Speed - actual value");
    // Entries of the trigger list join the channel name with the caption of the signal it records;
    // CH3 records signal 4.
    EXPECT_EQ(dlg->ucb_trig_channel->itemText(2), "CH3 " + get_text(315));
    EXPECT_EQ(dlg->pan_time_base->text(), "10  ms/div");
    EXPECT_NEAR(static_cast<double>(dlg->in_time_delay->Value()), 20.0, 1e-9);
    // The fields of the free object stay hidden because CH1 shows an ordinary signal, and the mask
    // input because the trigger signal is no bit.
    EXPECT_TRUE(dlg->gb_free_KO->isHidden());
    EXPECT_TRUE(dlg->in_trig_mask->isHidden());
}

TEST_F(OsziCtrlTest, NormalModeKeepsTwoChannelsAndTriggersOnCh3)
{
    // Three channels together with the NORMAL bit contradict each other on purpose: the window
    // must go back to two and say so.
    set_drive("osc_status", static_cast<qint32>((3u << 16) | 0x80000000u));
    set_drive("osc_triggerconfig", 0x00010101);  // CH2, rising, Normal
    boxes.expect("ERROR: In NORMAL Mode always 2 CHANNELS!");
    boxes.expect("ERROR: Trigger CHANNEL in NORMAL Mode always CH3!");
    open();
    const QStringList lines = take_wire();
    // CH3 is read although just two channels are recorded, because the trigger uses it; CH4 is
    // not.
    EXPECT_TRUE(lines.contains(R("osc_data2")));  // the trigger's channel
    EXPECT_FALSE(lines.contains(R("osc_data3")));
    const qsizetype corrected = lines.indexOf(W("osc_triggerconfig", 0x00010102));
    // The position is checked first: a line not found gives -1, which would pass the comparison of
    // the order below.
    ASSERT_GE(corrected, 0);
    // The level belongs to the signal of the trigger channel, so the drive must have been moved to
    // CH3 before it is sent.
    EXPECT_LT(corrected, lines.indexOf(W("osc_triggerlevel", 0)));
    EXPECT_EQ(drive_value("osc_triggerconfig"), 0x00010102);
    EXPECT_EQ(osz->get_max_channel(), 1u);
    EXPECT_TRUE(osz->get_normal_mode());
    EXPECT_EQ(osz->get_trig_channel(), 2u);
    // Two channel pages, the time base and the trigger, which puts the trigger at index 3 instead
    // of 5.
    EXPECT_EQ(dlg->TabControl->count(), 4);

    // The trigger page shows CH3 and its signal list instead of the channel list.
    dlg->TabControl->setCurrentIndex(3);
    settle();
    EXPECT_FALSE(dlg->pan_trigger->isHidden());
    EXPECT_EQ(dlg->work().channel, 2u);
    EXPECT_FALSE(dlg->ucb_trig_stdsel->isHidden());
    EXPECT_TRUE(dlg->ucb_trig_channel->isHidden());
    EXPECT_EQ(dlg->ucb_trig_stdsel->currentText(), get_text(315));
    // A new trigger signal goes to CH3 with its level.
    dlg->ucb_trig_stdsel->setCurrentIndex(1);
    settle();
    EXPECT_EQ(drive_value("osc_data2"), 1);
    EXPECT_EQ(osz->get_chan_stdsel(2), 1u);
    const QStringList change = take_wire();
    // The new function goes out before its level. Further lines, such as the read-back, are left
    // out of this comparison.
    EXPECT_EQ(change.mid(0, 2), (QStringList{W("osc_data2", 1), W("osc_triggerlevel", 0)}));
}

TEST_F(OsziCtrlTest, ChannelCountAndSamplesFromTheStatus)
{
    struct Case {
        quint32 status;
        std::uint32_t max_channel;
        std::uint32_t samples;
        const char* message;
    };
    // A count of 0 still gives one channel, 6 is cut to four with a message. In the fixed mode 256
    // samples apply even though the drive holds 512 in osc_samples.
    const Case cases[] = {
        {0u << 16, 0, 512, nullptr},
        {6u << 16, 3, 512, "tOszFile.set_max_channel: No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!"},
        {(2u << 16) | 0x40000000u, 1, 256, nullptr},  // fixed-256: osc_samples is not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        set_drive("osc_status", static_cast<qint32>(c.status));
        if (c.message)
            boxes.expect(c.message);
        open();
        EXPECT_EQ(osz->get_max_channel(), c.max_channel);
        EXPECT_EQ(osz->get_anz_samples(), c.samples);
        EXPECT_EQ(osz->get_fixed256(), (c.status & 0x40000000u) != 0);
        // Each channel has a page and two more follow. max_channel is an index, so the sum is
        // max_channel + 3.
        EXPECT_EQ(dlg->TabControl->count(), static_cast<int>(c.max_channel) + 3);
        // The window opens once at a time; it must be gone before the next case can read a new
        // status.
        dlg->okbtn->click();
        run_until_closed();
    }
}

TEST_F(OsziCtrlTest, SignalOfTheTriggerChannelWritesItsLevel)
{
    IniFile file(dir.filePath("oszi20.ini"));
    // The level is kept per signal in the file, so choosing signal 3 brings this value along.
    file.write_int("channel3", "TrigLevel", -4096);
    ASSERT_TRUE(file.save());
    open();
    take_wire();
    dlg->ucb_chan_stdsel->setCurrentIndex(3);
    settle();
    // CH1 is the trigger channel, so its new signal brings a new level. Both writes go out before
    // the read-back, and the level itself is not read back here.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_data0", 3), W("osc_triggerlevel", -4096), R("osc_data0")}));
    EXPECT_EQ(drive_value("osc_data0"), 3);
    EXPECT_EQ(osz->get_chan_stdsel(0), 3u);
    EXPECT_EQ(osz->get_chan_scaleindex(0), osz->descriptor(3).CurIndex);
    EXPECT_TRUE(dlg->written);
    // The trigger list shows the channel's new signal too, although it was changed on the channel
    // page.
    EXPECT_EQ(dlg->ucb_trig_channel->itemText(0), "CH1 Speed - actual value (filtered)");

    // Another channel: no level.
    dlg->TabControl->setCurrentIndex(1);
    settle();
    EXPECT_EQ(dlg->gb_channel->title(), "CH2");
    dlg->ucb_chan_stdsel->setCurrentIndex(4);
    settle();
    // CH2 does not trigger; sending a level here would overwrite the one of CH1's signal.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_data1", 4), R("osc_data1")}));
}

// The free object on a channel that does not trigger: function 200, its mask, then the
// object number checked and written; the number 0 the drive has not is the lower limit, so
// the null object is taken.
TEST_F(OsziCtrlTest, FreeObjectSignalWritesFunctionMaskAndCheckedNumber)
{
    open();
    dlg->TabControl->setCurrentIndex(1);
    settle();
    take_wire();
    // Index 12 is the free entry of the shipped file.
    dlg->ucb_chan_stdsel->setCurrentIndex(12);
    settle();
    const quint32 null_adr = catalogue.find("commh_null")->adr;
    const QStringList lines = take_wire();
    // Makes sure that the first four lines exist before they are compared; they must come in this
    // order, the read-backs may follow in any.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{W("osc_data1", 200), W("osc_KO_mask1", 1), "or:0000",
                                            W("osc_KO_nr1", null_adr)}));
    EXPECT_TRUE(lines.contains(R("osc_data1")));
    EXPECT_TRUE(lines.contains(R("osc_KO_nr1")));
    EXPECT_TRUE(lines.contains(R("osc_KO_mask1")));
    EXPECT_EQ(drive_value("osc_KO_nr1"), static_cast<qint32>(null_adr));
    EXPECT_FALSE(dlg->gb_free_KO->isHidden());
    // The page has to be usable again once the search has ended.
    EXPECT_TRUE(dlg->pan_channel->isEnabled());
}

// A number the drive does not have is moved one address at a time in the direction of the
// change until it finds one; at the upper limit the null object is taken.
TEST_F(OsziCtrlTest, ObjectSearchStepsToTheNextObjectInTheDirectionOfTheChange)
{
    // CH1 starts on the free entry with the object 0600, so that the number field is shown and the
    // first typed number has a known direction.
    set_drive("osc_data0", 200);
    set_drive("osc_KO_nr0", 0x0600);
    open();
    ASSERT_FALSE(dlg->gb_free_KO->isHidden());
    take_wire();
    struct Case {
        const char* typed;
        QStringList tested;
        quint32 written;
    };
    const quint32 null_adr = catalogue.find("commh_null")->adr;
    // The rows depend on each other, since the direction is taken from the number before: 06FD
    // lies above 0600, so the search goes up to 0700; 068B lies below that, so it goes down to
    // 0688. A changed row changes the start of the next.
    const Case cases[] = {
        {"6FD", {"or:06FD", "or:06FE", "or:06FF", "or:0700"}, 0x0700},  // up from 0600
        {"68B", {"or:068B", "or:068A", "or:0689", "or:0688"}, 0x0688},  // down from 0700
        {"FFFE", {"or:FFFE"}, null_adr},                                   // the upper limit
        {"C10", {"or:0C10"}, 0x0C10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(dlg->in_chan_ko, c.typed);
        settle();
        QStringList tests;
        for (const QString& l : take_wire()) {
            // The read-back of osc_KO_nr0 is a read as well and must not be counted as a tested
            // address.
            if (l.startsWith("or:") && l != R("osc_KO_nr0")) {
                tests << l;
            } else if (l.startsWith("ow:")) {
                // Addresses that were merely tried must not reach osc_KO_nr0; just the one that
                // was found is written.
                EXPECT_EQ(l, W("osc_KO_nr0", c.written));
            }
        }
        EXPECT_EQ(tests, c.tested);
        EXPECT_EQ(drive_value("osc_KO_nr0"), static_cast<qint32>(c.written));
        EXPECT_EQ(osz->get_free_ko(0), static_cast<std::int32_t>(c.written));
        // The field shows the number found, not the one typed, so display, model and drive agree.
        EXPECT_EQ(static_cast<quint32>(dlg->in_chan_ko->Value()), c.written);
        EXPECT_TRUE(dlg->pan_channel->isEnabled());
    }
    // The plus button moves to the next object as well.
    dlg->but_chan_KO_plus->click();
    settle();
    EXPECT_EQ(drive_value("osc_KO_nr0"), 0x0C11);
}

// In NORMAL mode the trigger page shows CH3's free object: a number typed there is searched
// for as on the channel page and written to CH3.
TEST_F(OsziCtrlTest, ObjectNumberOfTheTriggerPageIsSearchedAndWrittenToCh3)
{
    // Two channels in NORMAL mode with the trigger already on CH3, so no correction and no message
    // comes up on opening.
    set_drive("osc_status", static_cast<qint32>((2u << 16) | 0x80000000u));
    set_drive("osc_triggerconfig", 0x102);
    set_drive("osc_data2", 200);
    set_drive("osc_KO_nr0", 0x0600);
    set_drive("osc_KO_nr2", 0x0600);
    open();
    // With two channel pages the trigger page has index 3.
    dlg->TabControl->setCurrentIndex(3);
    settle();
    ASSERT_FALSE(dlg->gb_trig_free_KO->isHidden());
    take_wire();
    type(dlg->in_trig_KO, "6FD");
    settle();
    QStringList tests;
    QStringList writes;
    for (const QString& l : take_wire())
        (l.startsWith("ow:") ? writes : tests) << l;
    // Four addresses are tried upwards from the typed one, and the final line is the read-back of
    // CH3's own number. CH1 holds the same old number, so a write to the wrong channel would show
    // in the list of writes.
    EXPECT_EQ(tests, (QStringList{"or:06FD", "or:06FE", "or:06FF", "or:0700", R("osc_KO_nr2")}));
    EXPECT_EQ(writes, QStringList{W("osc_KO_nr2", 0x0700)});
    EXPECT_EQ(drive_value("osc_KO_nr2"), 0x0700);
    EXPECT_EQ(osz->get_free_ko(2), 0x0700);
    EXPECT_EQ(static_cast<quint32>(dlg->in_trig_KO->Value()), 0x0700u);
    EXPECT_TRUE(dlg->pan_trigger->isEnabled());
}

// OK takes the entry still being typed: it is written and read back before the window goes.
TEST_F(OsziCtrlTest, OkWritesTheEntryBeingTyped)
{
    open();
    dlg->TabControl->setCurrentIndex(4);
    settle();
    take_wire();
    dlg->in_time_delay->setFocus();
    dlg->in_time_delay->selectAll();
    // No Return is sent and the field keeps the focus, so the entry is still open when OK is
    // clicked.
    QTest::keyClicks(dlg->in_time_delay, "10");
    dlg->okbtn->click();
    run_until_closed();
    // At 0.2 ms per recorded sample 10 ms are 50 samples. The read-back in the list shows that
    // closing waited for the write to be confirmed.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_delay", 50), R("osc_delay")}));
    EXPECT_EQ(drive_value("osc_delay"), 50);
}

TEST_F(OsziCtrlTest, TimeScaleChangeKeepsTheDelaysShareOfTheScreen)
{
    IniFile file(dir.filePath("oszi20.ini"));
    file.write_int("Main", "Trig_Delay_perc", 25);  // 25 ms at 10 ms per division
    ASSERT_TRUE(file.save());
    open();
    take_wire();
    // The delay keeps its 25 % of the screen and so grows from 25 to 50 ms. The new time base and
    // screen time are sent before it, because its number of samples depends on them.
    dlg->usc_time_base->setValue(4);  // 20 ms per division
    settle();
    // 200 ms over 512 samples of 0.1 ms: every 4th; 50 ms in samples of 0.4 ms.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_timebase", 4), W("rs232_osc_screen_time", 2000000), W("osc_delay", 125),
                                   R("osc_timebase"), R("osc_delay")}));
    EXPECT_EQ(osz->get_timescale(), 4u);
    // 200 ms over 512 points are 0.39 ms, nearly four samples of 0.1 ms, so the divider is 4.
    EXPECT_EQ(osz->get_timebase_divider(), 4u);
    EXPECT_NEAR(static_cast<double>(dlg->in_time_delay->Value()), 50.0, 1e-9);
    EXPECT_EQ(dlg->pan_time_base->text(), "20  ms/div");
    EXPECT_EQ(drive_value("osc_delay"), 125);
}

TEST_F(OsziCtrlTest, TriggerWordOfEachTriggerChange)
{
    open();
    dlg->TabControl->setCurrentIndex(5);
    settle();
    take_wire();
    struct Case {
        const char* what;
        std::function<void(OsziCtrlTest&)> act;
        quint32 word;
        bool level;
    };
    // Each row works on the word the row before has left, so their order matters. Falling clears
    // bit 8, single puts 2 into the mode, rising sets bit 8 again, CH3 puts 2 into the low byte,
    // and normal replaces the mode by 1.
    const Case cases[] = {
        {"falling", [](OsziCtrlTest& t) { t.dlg->sp_trig_falling->click(); }, 0x00000000, false},
        {"single", [](OsziCtrlTest& t) { t.dlg->rg_trig_mode->button(2)->click(); }, 0x00020000, false},
        {"rising", [](OsziCtrlTest& t) { t.dlg->sp_trig_rising->click(); }, 0x00020100, false},
        {"CH3", [](OsziCtrlTest& t) { t.dlg->ucb_trig_channel->setCurrentIndex(2); }, 0x00020102, true},
        {"normal", [](OsziCtrlTest& t) { t.dlg->rg_trig_mode->button(1)->click(); }, 0x00010102, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*this);
        settle();
        QStringList expected{W("osc_triggerconfig", c.word)};
        // Just the change of channel brings another signal and with it a level; edge and mode send
        // the word alone.
        if (c.level)
            expected << W("osc_triggerlevel", 0);
        expected << R("osc_triggerconfig");
        EXPECT_EQ(take_wire(), expected);
        EXPECT_EQ(static_cast<quint32>(drive_value("osc_triggerconfig")), c.word);
        EXPECT_EQ(dlg->work().trig_config, c.word);
    }
    EXPECT_EQ(osz->get_trig_channel(), 2u);
    EXPECT_EQ(osz->get_trig_mode(), 1);
    EXPECT_TRUE(osz->get_trig_rising());
}

TEST_F(OsziCtrlTest, LevelInDisplayUnitsGoesToTheDriveAndIntoTheModel)
{
    open();
    dlg->TabControl->setCurrentIndex(5);
    settle();
    take_wire();
    // Taken from the model, so that the test does not depend on the size of the speed factor.
    const double f = osz->get_trig_factor();
    ASSERT_FALSE(dlg->in_trig_level->isHidden());
    type(dlg->in_trig_level, "1500");
    settle();
    const auto raw = static_cast<quint32>(std::lround(1500 * f));
    EXPECT_EQ(take_wire(), (QStringList{W("osc_triggerlevel", raw), R("osc_triggerlevel")}));
    // The level is stored with the signal, descriptor 1, and not with the channel.
    EXPECT_EQ(osz->get_stdchan_triglevel(1), static_cast<std::int32_t>(raw));
    EXPECT_NEAR(static_cast<double>(dlg->in_trig_level->Value()), 1500.0, 1e-9);

    // A bit signal has no level input.
    dlg->ucb_trig_channel->setCurrentIndex(3);  // CH4 shows nothing: descriptor 0, no signal
    settle();
    dlg->TabControl->setCurrentIndex(3);
    settle();
    dlg->ucb_chan_stdsel->setCurrentIndex(11);  // output stage enabled, a bit
    settle();
    // isHidden() asks for the widget's own state, so the answer holds although a channel page is
    // in front and not the trigger page.
    EXPECT_TRUE(dlg->in_trig_level->isHidden());
}

// Changes between two ticks go out in the fixed order, one per pass, and both are read back.
TEST_F(OsziCtrlTest, TwoChangesAreWrittenInPriorityOrder)
{
    open();
    take_wire();
    dlg->rg_trig_mode->button(2)->click();
    // Sets the value and marks it as changed, which stands in for typing and keeps all three
    // changes between the same two ticks.
    dlg->in_time_delay->set_Value(10);
    dlg->in_time_delay->set_is_Changed(true);
    dlg->ucb_chan_stdsel->setCurrentIndex(2);
    settle();
    // The changes were made in the order mode, delay, signal but go out as signal with its level,
    // delay, trigger word. All writes come first and the read-backs follow in the same order.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_data0", 2), W("osc_triggerlevel", 0), W("osc_delay", 50),
                                   W("osc_triggerconfig", 0x00020100), R("osc_data0"), R("osc_delay"),
                                   R("osc_triggerconfig")}));
}

// A value typed on one page and left by clicking another tab is written to its own channel.
TEST_F(OsziCtrlTest, AChangeLeftByClickingAnotherTabIsWrittenFirst)
{
    open();
    take_wire();
    dlg->ucb_chan_stdsel->setCurrentIndex(3);
    // No tick runs between the two lines, so the window meets the new signal and the new page at
    // the same moment. Writing by the page now in front would put signal 3 on CH2.
    dlg->TabControl->setCurrentIndex(1);
    settle();
    EXPECT_EQ(drive_value("osc_data0"), 3);
    EXPECT_EQ(drive_value("osc_data1"), 2);
    EXPECT_EQ(osz->get_chan_stdsel(0), 3u);
    EXPECT_EQ(dlg->gb_channel->title(), "CH2");
    // CH2 still shows its own signal 2; the list must not carry over the choice made for CH1.
    EXPECT_EQ(dlg->ucb_chan_stdsel->currentIndex(), 2);
    const QStringList lines = take_wire();
    EXPECT_EQ(lines.first(), W("osc_data0", 3));
}

// An entry made while a group is read back stays and is written next.
TEST_F(OsziCtrlTest, AnEntryMadeDuringAReadBackIsKeptAndWritten)
{
    open();
    take_wire();
    dlg->rg_trig_mode->button(2)->click();
    // Stops as soon as the request for the trigger word is on the line. The entry made next falls
    // exactly between request and answer.
    ASSERT_TRUE(run_until([&] { return wire().contains(R("osc_triggerconfig")); }));
    ASSERT_TRUE(dlg->busy());  // the answer of the read-back is still on its way
    dlg->in_time_delay->set_Value(10);
    dlg->in_time_delay->set_is_Changed(true);
    settle();
    // The delay is written after the read-back that was under way, and its own read-back follows;
    // the answer for the trigger group did not overwrite the field.
    EXPECT_EQ(take_wire(), (QStringList{W("osc_triggerconfig", 0x00020100), R("osc_triggerconfig"), W("osc_delay", 50),
                                        R("osc_delay")}));
    EXPECT_NEAR(static_cast<double>(dlg->in_time_delay->Value()), 10.0, 1e-9);
    EXPECT_EQ(dlg->rg_trig_mode->ItemIndex(), 2);
}

TEST_F(OsziCtrlTest, AListIsWrittenOnlyOnceItIsClosed)
{
    open();
    take_wire();
    dlg->ucb_chan_stdsel->showPopup();
    // Without an open list the silence checked below would prove nothing.
    ASSERT_TRUE(dlg->ucb_chan_stdsel->view()->isVisible());
    dlg->ucb_chan_stdsel->setCurrentIndex(5);
    // A choice moved while the list is open is not final; many ticks pass without a line being
    // sent.
    ticks(20);
    EXPECT_TRUE(take_wire().isEmpty());
    dlg->ucb_chan_stdsel->hidePopup();
    settle();
    EXPECT_EQ(drive_value("osc_data0"), 5);
}

// Scale, offset, colour, signedness and unit live in the model only; Cancel must still put
// them back.
TEST_F(OsziCtrlTest, ModelOnlyChangesWriteNothingButCount)
{
    // CH1 is put on the free object because sign and unit can be set just for that one.
    set_drive("osc_data0", 200);
    open();
    take_wire();
    struct Case {
        const char* what;
        std::function<void(OsziCtrlTest&)> act;
        std::function<bool(const TOszFile&)> check;
    };
    const Case cases[] = {
        {"scale", [](OsziCtrlTest& t) { t.dlg->usc_chan_scale->setValue(5); },
         [](const TOszFile& m) { return m.get_chan_scaleindex(0) == 5 && m.descriptor(12).CurIndex == 5; }},
        {"offset", [](OsziCtrlTest& t) { type(t.dlg->in_chan_offset, "-2.5"); },
         [](const TOszFile& m) { return m.get_chan_offset(0) == -2.5; }},
        {"colour",
         [](OsziCtrlTest& t) {
             // The answer must be ready before the click, as the colour question comes up inside
             // it.
             t.script().expect_color(QColor(0x12, 0x34, 0x56));
             // The model stores a colour with blue in the highest byte and red in the lowest, so
             // 12 34 56 becomes 0x563412.
             t.dlg->pan_color->click();
         },
         [](const TOszFile& m) { return m.get_chan_color(0) == 0x563412; }},
        {"signed", [](OsziCtrlTest& t) { t.dlg->ucb_chan_KO_signed->click(); },
         [](const TOszFile& m) { return m.get_free_kosigned(0); }},
        {"unit", [](OsziCtrlTest& t) { t.dlg->ucb_chan_KO_punit->setCurrentIndex(5); },
         [](const TOszFile& m) { return m.get_free_kounit(0) == u_speed && m.get_chan_unit(0) == u_speed; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*this);
        settle();
        EXPECT_TRUE(c.check(*osz));
        // None of these settings reaches the drive, yet written is set, so that Cancel knows there
        // is something to take back.
        EXPECT_TRUE(take_wire().isEmpty());
        EXPECT_TRUE(dlg->written);
    }
    // Scale index 5 is 50, one decade and two steps above 1, and the caption uses the unit chosen
    // last.
    EXPECT_EQ(dlg->pan_chan_scale->text(), "50 " + TOszFile::get_unit_text(u_speed) + "/div");
    boxes.expect("Old values are restored!");
    dlg->cancelbtn->click();
    run_until_closed();
    EXPECT_EQ(osz->get_chan_scaleindex(0), 9);  // as the file had it
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(0), 2.0);
    EXPECT_FALSE(osz->get_free_kosigned(0));
    EXPECT_EQ(osz->get_free_kounit(0), u_none);
}

TEST_F(OsziCtrlTest, CancelWithoutChangesClosesQuietly)
{
    open();
    take_wire();
    // With written still false there is nothing to take back, so neither a write nor a message may
    // follow.
    dlg->cancelbtn->click();
    run_until_closed();
    EXPECT_TRUE(take_wire().isEmpty());
    EXPECT_TRUE(boxes.shown_texts().isEmpty());
}

TEST_F(OsziCtrlTest, CancelAfterChangesRestoresTheDrivesRecorder)
{
    open();
    // Read after opening, because the first reading itself sets time base and delay. Cancel
    // returns to this state and not to the one before the window came up.
    const qint32 timebase = drive_value("osc_timebase");
    const qint32 delay = drive_value("osc_delay");
    osz->request_page(2);  // the oscilloscope window asks for a page meanwhile
    ticks(2);
    // The page request has brought CH3 to the front, so this changes the signal of CH3.
    dlg->ucb_chan_stdsel->setCurrentIndex(3);
    settle();
    dlg->TabControl->setCurrentIndex(5);
    settle();
    dlg->rg_trig_mode->button(2)->click();
    settle();
    // Works without bringing the time base page to the front: the controls belong to all pages
    // alike.
    dlg->usc_time_base->setValue(6);
    settle();
    EXPECT_NE(drive_value("osc_timebase"), timebase);
    set_drive("osc_control", 1);  // the window had armed the recorder
    // No tick follows before Cancel, so this request is still waiting when the old values are put
    // back.
    osz->request_page(4);
    take_wire();

    boxes.expect("Old values are restored!");
    dlg->cancelbtn->click();
    run_until_closed();
    QStringList expected;
    // The state reported on opening is sent for all four channels, changed or not: function,
    // object number, mask. The masks are 1 because a 0 from the drive was taken as 1.
    const quint32 functions[4] = {1, 2, 4, 0};
    const quint32 numbers[4] = {0x0C10, 0, 0, 0};
    const quint32 masks[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i)
        expected << W(QString("osc_data%1").arg(i), functions[i]) << W(QString("osc_KO_nr%1").arg(i), numbers[i])
                 << W(QString("osc_KO_mask%1").arg(i), masks[i]);
    // The recorder is stopped after time base and delay, and the trigger word, level and mask
    // follow that stop.
    expected << W("osc_timebase", timebase) << W("osc_delay", delay) << W("osc_control", 0)
             << W("osc_triggerconfig", 0x100) << W("osc_triggerlevel", 0) << W("osc_triggermask", 1);
    EXPECT_EQ(take_wire(), with_read_back(expected));
    EXPECT_EQ(drive_value("osc_data0"), 1);
    EXPECT_EQ(drive_value("osc_triggerconfig"), 0x100);
    EXPECT_EQ(drive_value("osc_timebase"), timebase);
    EXPECT_EQ(drive_value("osc_control"), 0);
    EXPECT_EQ(osz->get_chan_stdsel(0), 1u);
    EXPECT_EQ(osz->get_trig_mode(), 0);
    // Index 3 is 10 ms per division, matching the restored time base.
    EXPECT_EQ(osz->get_timescale(), 3u);
    // The oscilloscope window's hand-overs survive the Cancel.
    EXPECT_TRUE(osz->get_ctrl_ready());
    EXPECT_TRUE(osz->page_requested());
    EXPECT_EQ(osz->get_requested_page(), 4);
}

TEST_F(OsziCtrlTest, OkClosesAndTheSettingsFileKeepsTheChanges)
{
    open();
    boxes.expect_color(QColor(0, 0, 255));
    dlg->pan_color->click();
    dlg->usc_time_base->setValue(5);
    settle();
    dlg->okbtn->click();
    run_until_closed();
    // Opened after the window has gone, since that is when the settings are written.
    IniFile file(dir.filePath("oszi20.ini"));
    // Pure blue stands in the highest of the three bytes, so it is stored as FF0000.
    EXPECT_EQ(file.read_int("Main", "col_channel1"), 0xFF0000);
    EXPECT_EQ(file.read_int("Main", "Timescale"), 5);
    EXPECT_EQ(file.read_string("channel1", "KO_name"), "ssel_n_act");  // the signal table stays
}

TEST_F(OsziCtrlTest, APageRequestOfTheModelShowsThatPage)
{
    open();
    // With four channels the pages 0 to 3 are the channels, 4 is the time base and 5 the trigger.
    osz->request_page(4);  // the time base
    ticks(2);
    // The request is cleared when it is carried out; left standing, it would pull the user back to
    // that page again and again.
    EXPECT_FALSE(osz->page_requested());
    EXPECT_FALSE(dlg->pan_timebase->isHidden());
    EXPECT_TRUE(dlg->pan_channel->isHidden());
    EXPECT_EQ(dlg->TabControl->currentIndex(), 4);
    osz->request_page(2);
    ticks(2);
    EXPECT_FALSE(dlg->pan_channel->isHidden());
    EXPECT_EQ(dlg->gb_channel->title(), "CH3");
    EXPECT_EQ(dlg->ucb_chan_stdsel->currentText(), get_text(315));
}

// The mode field holds 3, for which the group has no button. Nothing is selected and the model
// keeps the 3, instead of showing a mode the drive does not have.
TEST_F(OsziCtrlTest, AModeTheGroupDoesNotKnowLeavesItEmpty)
{
    set_drive("osc_triggerconfig", 0x00030100);
    open();
    EXPECT_EQ(dlg->rg_trig_mode->ItemIndex(), -1);
    EXPECT_EQ(osz->get_trig_mode(), 3);
}

// The Help button shows where a help file was found and opens it.
TEST_F(OsziCtrlTest, HelpButtonOpensTheHelpFileWhenThereIsOne)
{
    open();
    EXPECT_TRUE(dlg->HelpBtn->isHidden());
    dlg->okbtn->click();
    run_until_closed();

    // The data folder is a global setting, so the old one is remembered and put back at the end
    // for the tests that follow.
    const QString folder = data_folder();
    set_data_folder(dir.path());
    // The name is made of the configured "torvhelp", the language letter "e" and the extension.
    write_file(dir.filePath("torvhelpe.hlp"), "help");
    IniFile settings;
    settings.write_string("Optionen", "helpfile", "torvhelp");
    g.qtd_help = std::make_unique<TQTD_Help>(false, settings);
    g.qtd_help->set_language("e", false);
    ASSERT_TRUE(g.qtd_help->help_found());
    std::vector<std::uint32_t> topics;
    set_help_handler([&](std::uint32_t t) { topics.push_back(t); });
    open();
    EXPECT_FALSE(dlg->HelpBtn->isHidden());
    dlg->HelpBtn->click();
    // The handler refers to the local list topics and must be removed before that list goes out of
    // scope.
    set_help_handler({});
    set_data_folder(folder);
    EXPECT_EQ(topics, std::vector<std::uint32_t>{0});
}

TEST_F(OsziCtrlTest, OpenerNeedsTheSerialLineAndOpensOnce)
{
    open();
    // The task already exists, so a second call opens nothing and the number of tasks stays at
    // two.
    EXPECT_FALSE(menu_oszi_ctrl());
    EXPECT_EQ(tasks.count(), 2);  // the main window's task and this window
    dlg->okbtn->click();
    run_until_closed();

    proc.Close_port();
    // Opened without a connection, the processor has no serial line; the opener then shows its
    // message and must not leave a task behind.
    proc.Open(cm_no_connection, QString(), QString(), 9600);
    ASSERT_EQ(proc.get_com_mode(), cm_no_connection);
    boxes.expect("This function needs serial communication!");
    EXPECT_FALSE(menu_oszi_ctrl());
    EXPECT_FALSE(tasks.task_exists("oszi_ctrl"));
}

}  // namespace
}  // namespace tvx::test
