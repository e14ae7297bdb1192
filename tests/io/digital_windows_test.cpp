// The digital-input and digital-output windows and their overviews against the emulated drive:
// the input function texts from the drive's configuration words, live levels of inputs and
// outputs, the two settings of the inputs window and the output functions (only their own
// bits of the shared words), OK right after a click, Cancel, and the buttons to other windows.
#include "emulator/digitaloutputs.h"
#include "emulator/livedrive.h"
#include "io/digitalin.h"
#include "io/digitalin_anzeige.h"
#include "io/digitalout.h"
#include "io/digitalout_anzeige.h"
#include "ui/indicators.h"
#include "ui/listcombobox.h"
#include "ui/openers.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tvx::test {
namespace {

// The two device numbers go in as the device argument of edition(). The other calls and table rows
// pass 0, so a row that names one of these differs from its neighbours by the device rule it
// checks.
constexpr std::uint32_t k_dev_4403 = 0x1133;
constexpr std::uint32_t k_dev_4386 = 0x1122;

// The fixture drives the windows through two channels: values set in the emulated drive, and the
// program's own state in g. The open_ helpers leave a window with its first read done, and tests
// that change the configuration under an open window call reset_task so that it reads again.
class DigitalWindowsTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the drive and the device support changed
        // below come from it. An ASSERT in it returns from that function only, hence the check for
        // a fatal failure before going on.
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The starting point is edition 3 with device 0 and no feature bits. A test that needs
        // another edition overrides it before opening a window, or resets the open window
        // afterwards.
        edition(3, 0, 0);
        set_drive("ioh_pins_used", 0x1000);  // bit 12 belongs to the command panel
        set_drive("can_options", 0x5);       // bits 0 and 2 belong to the CANopen window
        set_drive("emu_ctrl", 0);
        set_drive("can_comm_active", 0);
        set_drive("stat_conf2_1", 0);
        set_drive("ioh_dout2_1_func", 0x12340000);  // the upper half is not this window's
        // Bit n is the level of DINn, so 0x40 holds DIN6 high and the others low. Tests that want
        // DIN3 high as well use 0x48 (0x40 + 0x08).
        live()->set_din(0x40);
    }
    void TearDown() override
    {
        // The doubles capture this fixture. They are taken out of the registry while it still
        // exists, because an entry left behind would call into a destroyed object.
        for (const QString& t : m_doubles)
            openers().remove(t);
        SetupWindowTest::TearDown();
    }

    emu::LiveDrive* live() { return drive.model<emu::LiveDrive>(); }

    // The edition, the device type and the drive's feature word.
    void edition(int platform, std::uint32_t device, std::uint32_t features)
    {
        // Only the device support object changes here; neither the drive nor a window is told. The
        // platform is narrowed to eight bits, which is enough for the editions 1, 3 and 4 used
        // here.
        g.device_support->set_platform(static_cast<std::uint8_t>(platform));
        g.device_support->set_device_type(device);
        g.device_support->set_support_word(0, features);
    }

    // Reads of an object the drive received so far.
    int reads_of(const QString& object) const { return static_cast<int>(wire().count(line("or:", object))); }

    // The window has read everything and polled the inputs `polls` more times.
    void settle(tUpdateForm* w, const QString& polled, int polls = 2)
    {
        // The state is awaited before the count starts, because the first read can ask for the
        // polled object too: ioh_din is read once on the way to the update state, and that read
        // must not pass for a poll.
        ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
        // The wire log is cumulative, so only the difference from this starting count says
        // anything. With polls = 2 and a count of 5 here, the wait ends at 7 requests. Refused
        // reads are requests as well, so this also works while the drive refuses the object.
        const int start = reads_of(polled);
        ASSERT_TRUE(run_until([&] { return reads_of(polled) >= start + polls; }));
        // A counted request only proves that the question arrived; the answer may still be on its
        // way to the window.
        idle(6);  // the last answer is taken
    }

    void open_in()
    {
        menu_digitalIN();
        // The cast gives null when the task is missing or is another kind of window, and the
        // ASSERT then ends this helper. It does not end the calling test by itself.
        din = qobject_cast<TForm_DigiIN*>(tasks.find("digitalIN"));
        ASSERT_TRUE(din);
        settle(din, "ioh_din");
    }
    void open_in_overview()
    {
        menu_digitalIN_anzeige(0);
        info_in = qobject_cast<TForm_InfoDIN*>(tasks.find("digitalIN_anzeige"));
        ASSERT_TRUE(info_in);
        // The overview polls the inputs and the output function word, and either can serve as the
        // marker. The output function word is used here because it tells the overview's polls
        // apart from those of the inputs window, which keeps asking for ioh_din.
        settle(info_in, "ioh_dout2_1_func");
    }
    void open_out()
    {
        menu_digitalOUT();
        dout = qobject_cast<TForm_DigitalOUT*>(tasks.find("digitalOUT"));
        ASSERT_TRUE(dout);
        // No polled object is counted for this window. It is ready once it has reached the update
        // state and has no transfer running.
        ASSERT_TRUE(run_until([&] { return dout->get_state() == prog_update && !dout->busy(); }));
    }
    void open_out_overview()
    {
        menu_digitalOUT_anzeige();
        info_out = qobject_cast<TForm_InfoDOUT*>(tasks.find("DigitalOUT_anzeige"));
        ASSERT_TRUE(info_out);
        settle(info_out, "ioh_dout_data");
    }
    // Until the window has written and read back what the user changed.
    void settle_writes(TSetupForm* w)
    {
        // One flag still set in reread_pending means that a change has not yet come back from the
        // drive.
        auto pending = [w] {
            for (bool b : w->reread_pending)
                if (b)
                    return true;
            return false;
        };
        // The wait has two halves. Right after a click nothing may be pending yet, so waiting only
        // for "nothing pending" could succeed before the change was taken up. It follows that the
        // caller must have made a real change: choosing the value already shown would let this
        // first wait fail.
        ASSERT_TRUE(run_until(pending));
        ASSERT_TRUE(run_until([&] { return !pending(); }));
        idle(10);
    }
    // The user ticks or clears a check box with the mouse (on its box).
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    // Replaces the opener of a task by a double that notes the call in `opened` and reports
    // success, so that a click can be checked without opening the other window. args selects the
    // signature (none, one int, otherwise two) and has to match the arguments the button passes.
    void record_opener(const QString& task, int args)
    {
        // The present entry is removed before the double is added under the same name, and the
        // name is kept so that TearDown can remove the double again.
        openers().remove(task);
        m_doubles << task;
        if (args == 0)
            openers().add_function<>(QStringLiteral("test"), task, [this, task] {
                opened << task;
                return true;
            });
        else if (args == 1)
            openers().add_function<int>(QStringLiteral("test"), task, [this, task](int a) {
                // The arguments are part of the note: a click that opens Securitydlg with 0 leaves
                // "Securitydlg 0".
                opened << QStringLiteral("%1 %2").arg(task).arg(a);
                return true;
            });
        else
            openers().add_function<int, int>(QStringLiteral("test"), task, [this, task](int a, int b) {
                opened << QStringLiteral("%1 %2 %3").arg(task).arg(a).arg(b);
                return true;
            });
    }

    // The user picks an entry of an output list with the keyboard.
    static void choose(TClosedListCombobox* box, int code)
    {
        // The entry is looked up by its code, not by its position, as the two differ: code 8
        // stands at index 10. A code missing from the list gives -1, and without the ASSERT the Up
        // loop below would wait for an index that the keyboard cannot reach.
        const int target = box->findData(code);
        ASSERT_GE(target, 0) << code;
        box->setFocus();
        // The index is -1 when the drive holds a code the list does not know. Home selects the
        // first entry, so that the loops below have a place to start from.
        if (box->currentIndex() < 0)
            QTest::keyClick(box, Qt::Key_Home);
        while (box->currentIndex() < target)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > target)
            QTest::keyClick(box, Qt::Key_Up);
    }

    // The windows are not owned here. A QPointer turns null when its window is deleted, so a
    // closed window leaves no dangling pointer in the fixture.
    QPointer<TForm_DigiIN> din;
    QPointer<TForm_InfoDIN> info_in;
    QPointer<TForm_DigitalOUT> dout;
    QPointer<TForm_InfoDOUT> info_out;
    // Filled by the doubles in the order of the calls; a test clears it before a click to see that
    // click alone.
    QStringList opened;
    QStringList m_doubles;
};

// ---------------------------------------------------------------- input function texts

struct TextCase {
    const char* what;
    // platform, device and features are handed to edition() together. Rows named "f10" use edition
    // 1 with bit 0 set, rows named "f1" use edition 3 with no bits.
    int platform;
    std::uint32_t device;
    std::uint32_t features;  // the drive's feature word (bit 0: feature 10 outside edition 3)
    bool positioning;        // operating mode
    // Not to be mixed up with conf2_1 below: this value goes into g.stat_conf2, while conf2_1 is
    // written to the drive's stat_conf2_1. The rows for modes 4 and 7 set bit 5 here, those for
    // modes 2, 3, 5 and 6 set bit 6 there.
    std::uint32_t conf2;     // the program's copy of stat_conf2_1 (jog and teach, course program)
    // Swaps the parts of DIN0 and DIN3. With the same drive words, "Course/Posi" is on DIN3 in
    // mode 2 (false) and on DIN0 in mode 3 (true), and the input that carries it also selects the
    // mode by its level.
    bool new_io;             // new I/O assignment
    bool servo_error;
    // the drive's words
    std::uint32_t pins, options, emu, can, din, conf2_1, dout;
    // A row lists just the inputs its rule concerns, and inputs left out are not checked. Numbers
    // 0 to 6 are compared in both windows, 7 to 9 in the overview alone.
    std::vector<std::pair<int, const char*>> texts;  // input n (DINn) and its text
};

// These two texts are shared with the tests further down, which compare a window's text with them
// directly.
const char* const ia = "inactive (Analog input)";
const char* const ps = "Positioning selection";

// Edition 1 with feature 10, edition 3 (feature 1, no feature 10), edition 1 and 4 without
// either; the mode codes 0..7 from operating mode, course program, jog and teach, the new I/O
// assignment and the levels of DIN0 and DIN3.
const std::vector<TextCase> k_text_cases = {
    {"f10: pins unused, not positioning", 1, 0, 1, false, 0, false, false, 0x0, 0, 0, 0, 0x40, 0, 0,
     {{0, ia}, {1, ia}, {2, ia}, {3, ia}, {4, "inactive"}, {5, "inactive"}, {6, "inactive"}, {7, "Limit switch 0"},
      {8, "Limit switch 1"}, {9, "Controller enable"}}},
    {"f10: mode 0, CAN active", 1, 0, 1, false, 0, false, false, 0xF, 0, 0, 1, 0x40, 0, 0,
     {{0, "inactive"}, {1, "inactive"}, {2, "inactive"}, {3, "inactive"}, {4, "inactive (CAN)"}, {5, "inactive (CAN)"}}},
    {"f10: mode 1", 1, 0, 1, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0, 0,
     {{0, ps}, {1, ps}, {2, ps}, {3, ps}, {4, ps}, {5, ps}, {6, "Positioning: Start"}}},
    {"f10: mode 2", 1, 0, 1, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0x40, 0,
     {{0, ps}, {3, "Course/Posi"}, {6, "Positioning: Start"}}},
    {"f10: mode 3", 1, 0, 1, true, 0, true, false, 0xF, 0, 0, 0, 0x40, 0x40, 0, {{0, "Course/Posi"}, {3, ps}}},
    {"f10: mode 4", 1, 0, 1, true, 0x20, false, false, 0xF, 0, 0, 0, 0x40, 0, 0, {{0, "Spec./Posi"}, {2, ps}}},
    {"f10: mode 5", 1, 0, 1, true, 0, false, false, 0xF, 0, 0, 0, 0x48, 0x40, 0,
     {{0, "NEXT2"}, {1, "NEXT1"}, {2, "#STOP (active low)"}, {3, "Course/Posi"}, {4, "START1"}, {5, "START2"},
      {6, "Homing run: Start"}}},
    {"f10: mode 6", 1, 0, 1, true, 0, true, false, 0xF, 0, 0, 0, 0x41, 0x40, 0,
     {{0, "Course/Posi"}, {1, "#STOP (active low)"}, {2, "NEXT2"}, {3, "START2"}, {4, "NEXT1"}, {5, "START1"},
      {6, "Homing run: Start"}}},
    {"f10: mode 7", 1, 0, 1, true, 0x20, false, false, 0xF, 0, 0, 0, 0x41, 0, 0,
     {{0, "Spec./Posi"}, {1, "#STOP (active low)"}, {2, "-"}, {3, "TEACH"}, {4, "Tipp (neg)"}, {5, "Tipp (pos)"},
      {6, "Homing run: Start"}}},
    {"f10: DOUT1 on the pin of DIN2", 1, 0, 1, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0, 0x0100,
     {{2, "inactive (Digital output)"}, {3, ps}}},
    {"f10: DOUT2 on the pin of DIN3", 1, 0, 1, true, 0, false, false, 0xB, 0, 0, 0, 0x40, 0, 0x0001,
     {{2, "inactive"}, {3, "inactive (Digital output)"}}},
    {"f10: DOUT1 with the pin of DIN3 unused", 1, 0, 1, true, 0, false, false, 0x7, 0, 0, 0, 0x40, 0, 0x0100,
     {{3, "inactive"}}},
    {"f10: encoder input", 1, 0, 1, true, 0, false, false, 0x1F, 0, 0x80, 0, 0x40, 0, 0x0100,
     {{2, "inactive (Incremental encoder)"}, {3, "inactive (Incremental encoder)"}}},
    {"f10: device 4403 keeps CAN, outputs and encoder pins", 1, k_dev_4403, 1, true, 0, false, false, 0x1F, 0, 0x80,
     1, 0x48, 0x40, 0x0100, {{2, "#STOP (active low)"}, {3, "Course/Posi"}, {4, "START1"}}},
    {"f10: device 4386 reverses on DIN4", 1, k_dev_4386, 1, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0, 0,
     {{4, "Reversal of rotation direction"}}},
    {"error: DIN9 clears it", 1, 0, 1, false, 0, false, true, 0xF, 0, 0, 0, 0x40, 0, 0, {{9, "Error: Clear"}}},
    {"f1: not positioning", 3, 0, 0, false, 0, false, false, 0xF, 0, 0, 1, 0x40, 0, 0x0100,
     {{0, "Error: Clear"}, {1, "Jog setpoint2"}, {2, "Activate brake"}, {3, "inactive"},
      {4, "Reversal of rotation direction"}, {5, "Jog setpoint1"}, {6, "Quick stop disabled"}}},
    {"f1: selection by DIN3", 3, 0, 0, true, 0x40, false, false, 0xF, 0, 0, 0, 0x48, 0, 0,
     {{0, "NEXT2"}, {1, "NEXT1"}, {2, "STOP"}, {3, "Course/Posi"}, {4, "Start1"}, {5, "Start2"},
      {6, "Positioning: Start"}}},
    {"f1: selection needs the analog pins", 3, 0, 0, true, 0x40, false, false, 0x0, 0, 0, 0, 0x48, 0, 0,
     {{0, ia}, {4, ps}, {5, ps}}},
    {"f1: positioning with course program", 3, 0, 0, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0x40, 0,
     {{0, ps}, {1, ps}, {2, ps}, {3, "Course/Posi"}, {4, ps}}},
    {"f1: positioning without course program", 3, 0, 0, true, 0, false, false, 0xF, 0, 0, 0, 0x40, 0, 0, {{3, ps}}},
    {"f1: node offset", 3, 0, 0, false, 0, false, false, 0xF, 0x2, 0, 0, 0x40, 0, 0,
     {{4, "Offset node numbers"}, {5, "Offset node numbers"}}},
    {"e1: CAN active, no feature", 1, 0, 0, false, 0, false, false, 0xF, 0, 0, 1, 0x40, 0, 0,
     {{0, "inactive"}, {1, "inactive"}, {2, "inactive"}, {3, "inactive"}, {4, "inactive (CAN)"},
      {5, "inactive (CAN)"}, {6, "inactive"}}},
    {"e1: node offset, no feature", 1, 0, 0, true, 0, false, false, 0xF, 0x2, 0, 0, 0x40, 0, 0,
     {{4, "inactive"}, {5, "inactive"}, {6, "Positioning: Start"}}},
    {"e1: encoder over the output", 1, 0, 0, true, 0, false, false, 0x1F, 0, 0x80, 0, 0x40, 0, 0x0001,
     {{2, "inactive (Incremental encoder)"}, {3, "inactive (Incremental encoder)"}}},
    {"e4: outputs, no encoder rule", 4, 0, 0, true, 0, false, false, 0x1F, 0, 0x80, 0, 0x40, 0, 0x0100,
     {{2, "inactive (Digital output)"}, {3, ps}}},
};

// Both windows stay open for the whole table and are reset for each row. For example, "f10: mode
// 2" and "f10: mode 5" differ only in the levels 0x40 and 0x48: raising DIN3 turns DIN0 from
// "Positioning selection" into "NEXT2".
TEST_F(DigitalWindowsTest, InputTextsFollowTheDrivesWordsInTheWindowAndTheOverview)
{
    open_in();
    open_in_overview();
    for (const TextCase& c : k_text_cases) {
        SCOPED_TRACE(c.what);
        edition(c.platform, c.device, c.features);
        // The values in g and servo_info are the program's side of a row. Each row sets every one
        // of them, so nothing is carried over from the row before.
        g.set_opmode(c.positioning ? TGlob::opmode_position : TGlob::opmode_speed);
        g.stat_conf2 = c.conf2;
        g.servo_info->set_pins_used(c.new_io);
        g.servo_error = c.servo_error;
        set_drive("ioh_pins_used", static_cast<qint32>(c.pins));
        set_drive("can_options", static_cast<qint32>(c.options));
        set_drive("emu_ctrl", static_cast<qint32>(c.emu));
        set_drive("can_comm_active", static_cast<qint32>(c.can));
        live()->set_din(c.din);
        set_drive("stat_conf2_1", static_cast<qint32>(c.conf2_1));
        // The second byte is the function of DOUT1 and the low byte that of DOUT2. 0x0100
        // therefore gives DOUT1 a function, which takes the pin of DIN2, and 0x0001 does the same
        // for DOUT2 and DIN3.
        set_drive("ioh_dout2_1_func", static_cast<qint32>(c.dout));
        // The resets come after the last word is set. A window that started again earlier could
        // read some words of this row and some of the previous one.
        tasks.reset_task("digitalIN");
        tasks.reset_task("digitalIN_anzeige");
        settle(din, "ioh_din");
        settle(info_in, "ioh_dout2_1_func");
        const QStringList in = din->function_texts();
        for (const auto& [n, text] : c.texts) {
            // The inputs window has texts for DIN0 to DIN6 only, so a higher number would index
            // past the end of its list.
            if (n < 7) {
                EXPECT_EQ(in[n], QString::fromUtf8(text)) << "window, DIN" << n;
            }
            EXPECT_EQ(info_in->function_label(n)->text(), QString::fromUtf8(text)) << "overview, DIN" << n;
        }
    }
}

TEST_F(DigitalWindowsTest, FirstReadInItsOrderThenTheInputsArePolled)
{
    // open_in waits for two polls after the first read, which is why the expected list can end
    // with two more reads of ioh_din.
    open_in();
    // The CAN objects go to the drive's CAN module ("2:").
    const QStringList first{line("or:", "ioh_pins_used"), "or:2:0E00", line("or:", "emu_ctrl"), "oi:2:0E01",
                            line("or:", "ioh_din"), line("or:", "stat_conf2_1"), line("or:", "ioh_dout2_1_func"),
                            line("or:", "ioh_din"), line("or:", "ioh_din")};
    // Only the beginning of the log is compared, so further polls sent in the meantime do not
    // matter.
    EXPECT_EQ(wire().mid(0, first.size()), first);
    EXPECT_EQ(din->windowTitle(), "Digital inputs");
    EXPECT_EQ(din->gb_din_func->title(), "Digital inputs  0 .. 5");
    EXPECT_TRUE(din->OKBtn->isEnabled());
}

TEST_F(DigitalWindowsTest, OnAParameterFileTheCanProtocolIsReadAsValue)
{
    // The log is emptied after going offline, so that the check for an empty wire covers just what
    // the windows do from here on.
    go_offline();
    clear_wire();
    menu_digitalIN();
    din = qobject_cast<TForm_DigiIN*>(tasks.find("digitalIN"));
    ASSERT_TRUE(din);
    // settle cannot be used here: it counts reads arriving at the drive, and offline there are
    // none.
    ASSERT_TRUE(run_until([&] { return din->get_state() == prog_update; }));
    // Nothing of it goes to a drive; the overview closes at once without one.
    EXPECT_TRUE(wire().isEmpty());
    menu_digitalIN_anzeige(0);
    ASSERT_TRUE(run_until_closed("digitalIN_anzeige", 20));
    menu_digitalOUT_anzeige();
    ASSERT_TRUE(run_until_closed("DigitalOUT_anzeige", 20));
}

TEST_F(DigitalWindowsTest, ALevelSetInTheDriveShowsWithinOnePoll)
{
    // Positioning with course program: DIN3 switches between mode codes 2 and 5.
    g.set_opmode(TGlob::opmode_position);
    // With bit 0 of the feature word set, this is the configuration of the "f10: mode 2" row:
    // digital pins 0xF, positioning, and bit 6 of stat_conf2_1.
    edition(1, 0, 1);
    set_drive("ioh_pins_used", 0xF);
    set_drive("stat_conf2_1", 0x40);
    open_in();
    open_in_overview();
    EXPECT_EQ(din->function_texts()[0], ps);
    EXPECT_FALSE(info_in->led(3)->Value());
    // Both open windows poll ioh_din and share this count. Two polls each, the running one and the
    // next, give the limit of 4 below.
    const int din_reads = reads_of("ioh_din");
    live()->set_din(0x48);
    // The text comes from the inputs window and the lamp from the overview. Waiting for both
    // together leaves open which of them polls first.
    ASSERT_TRUE(run_until([&] { return din->function_texts()[0] == "NEXT2" && info_in->led(3)->Value(); }));
    // The poll running when the level changed, and the next.
    EXPECT_LE(reads_of("ioh_din") - din_reads, 4);
    EXPECT_EQ(info_in->function_label(0)->text(), "NEXT2");
    EXPECT_TRUE(info_in->led(6)->Value());
    live()->set_din(0x40);
    // The way back is checked too, so the level has to be followed in both directions and not just
    // latched when it rises.
    ASSERT_TRUE(run_until([&] { return din->function_texts()[0] == ps && !info_in->led(3)->Value(); }));
}

// A polled word the drive refuses: the overview's function texts that follow it show that they
// could not be read (no text of the last value), the others keep theirs; the next read in step
// brings the texts back.
TEST_F(DigitalWindowsTest, OverviewTextsOfAPolledWordTheDriveRefusesShowUnknown)
{
    struct Case {
        const char* object;
        std::vector<int> unknown;  // the inputs whose text follows the word
    };
    // Positioning with course program on edition 1 with feature 10: DIN3 chooses the mode
    // code (2 or 5) of the texts of DIN0..DIN6, but for DIN2, whose pin the first output takes,
    // and DIN3, Course/Posi in both.
    const Case cases[] = {
        {"ioh_dout2_1_func", {2, 3}},
        {"ioh_din", {0, 1, 4, 5, 6}},
    };
    g.set_opmode(TGlob::opmode_position);
    edition(1, 0, 1);
    set_drive("ioh_pins_used", 0xF);
    set_drive("stat_conf2_1", 0x40);
    // Code 1 for DOUT1 takes the pin of DIN2. That fixes the text of DIN2 whatever DIN3 does, and
    // so keeps it out of the list for ioh_din.
    set_drive("ioh_dout2_1_func", 0x0100);
    open_in_overview();
    QStringList shown;
    for (int n = 0; n < 10; ++n)
        shown << info_in->function_label(n)->text();
    // These texts are what the two cases build on. If the configuration did not give them, the
    // lists of affected inputs would be wrong, so the test stops here.
    ASSERT_EQ(shown[0], ps);
    ASSERT_EQ(shown[2], "inactive (Digital output)");
    ASSERT_EQ(shown[3], "Course/Posi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // True for the inputs whose text is worked out from the refused word. DIN3 belongs to
        // ioh_dout2_1_func although it shows Course/Posi, because a function on DOUT2 would take
        // its pin.
        const auto follows = [&](int n) { return std::find(c.unknown.begin(), c.unknown.end(), n) != c.unknown.end(); };
        // The reads stay refused until refuse_nothing below, so the polls that settle waits for
        // are refused as well.
        refuse(QLatin1String(c.object), QStringLiteral("r"), -1);
        settle(info_in, QLatin1String(c.object));
        for (int n = 0; n < 10; ++n) {
            QLabel* label = info_in->function_label(n);
            // Both sides are checked for each of the ten inputs: an affected label carries the
            // unknown mark and no text, the others have no mark and keep the text noted before.
            EXPECT_EQ(shows_value_unknown(label), follows(n)) << "DIN" << n;
            EXPECT_EQ(label->text(), follows(n) ? QString() : shown[n]) << "DIN" << n;
        }
        refuse_nothing(QLatin1String(c.object));
        // The window is not reset here; the texts have to come back through normal polling. This
        // also restores the starting state for the next case.
        settle(info_in, QLatin1String(c.object));
        for (int n = 0; n < 10; ++n) {
            EXPECT_FALSE(shows_value_unknown(info_in->function_label(n))) << "DIN" << n;
            EXPECT_EQ(info_in->function_label(n)->text(), shown[n]) << "DIN" << n;
        }
    }
}

TEST_F(DigitalWindowsTest, OverviewLampsOfUnusedPinsStayOff)
{
    // Only the pins of DIN0 and DIN1 are digital while the ten levels are all high, so the dark
    // lamps of DIN2 and DIN3 come from the pin setting and not from a low input.
    set_drive("ioh_pins_used", 0x3);
    live()->set_din(0x3FF);
    open_in_overview();
    const bool expected[10] = {true, true, false, false, true, true, true, true, true, true};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(info_in->led(n)->Value(), expected[n]) << n;
    // Edition 1 with the encoder emulation on DIN2 and DIN3, and inputs without function.
    edition(1, 0, 0);
    set_drive("ioh_pins_used", 0xF);
    set_drive("emu_ctrl", 0x80);
    tasks.reset_task("digitalIN_anzeige");
    settle(info_in, "ioh_dout2_1_func");
    // The levels are still 0x3FF. DIN2 and DIN3 are now dark because of the encoder emulation,
    // although 0xF makes their pins digital, and DIN4 and DIN5 because they have no function in
    // this edition.
    const bool masked[10] = {true, true, false, false, false, false, true, true, true, true};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(info_in->led(n)->Value(), masked[n]) << n;
    EXPECT_EQ(info_in->windowTitle(), "Digital inputs - Functional overview");
}

TEST_F(DigitalWindowsTest, AnalogPinsAsInputsWriteOnlyTheLowNibbleAndResetTheOverview)
{
    open_in();
    open_in_overview();
    EXPECT_FALSE(din->ucb_ain_as_din->isChecked());
    // Resets noted while the windows opened are dropped, so the names found below come from the
    // tick.
    glob_env->resets.clear();
    tick(din->ucb_ain_as_din);
    // Meanwhile another window sets a bit of the same word: the write keeps it.
    set_drive("ioh_pins_used", 0x1010);
    settle_writes(din);
    // The write is merged with the drive's present word: 0x1010 with the low four bits set is
    // 0x101F. Writing from the value read on opening, 0x1000, would give 0x100F and lose the other
    // window's bit.
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x101F);
    EXPECT_TRUE(glob_env->resets.contains("digitalIN_anzeige"));
    EXPECT_TRUE(glob_env->resets.contains("canopen"));
    EXPECT_TRUE(glob_env->resets.contains("soll"));
    EXPECT_EQ(din->function_texts()[0], "Error: Clear");
    tick(din->ucb_ain_as_din);
    settle_writes(din);
    // Clearing works on the same four bits: 0x101F goes back to 0x1010, and bits 4 and 12 stay.
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x1010);
    EXPECT_EQ(din->function_texts()[0], ia);
}

// The start value 0x5 has bits 0 and 2 set. Adding bit 1 must give 0x7, so a write that replaced
// the whole word would show up as another value.
TEST_F(DigitalWindowsTest, NodeOffsetWritesOnlyBitOne)
{
    set_drive("can_options", 0x5);
    open_in();
    tick(din->cb_offset_can);
    settle_writes(din);
    EXPECT_EQ(drive_value("can_options"), 0x7);
    // The offset hides the buttons of the inputs.
    for (QPushButton* b : {din->but_din1_func, din->but_din2_func, din->but_din5_func, din->but_din6_func})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
}

TEST_F(DigitalWindowsTest, AClickFollowedAtOnceByOkIsWrittenBeforeTheWindowCloses)
{
    open_in();
    tick(din->ucb_ain_as_din);
    tick(din->cb_offset_can);
    // There is deliberately no settle_writes before this click. Both changes are still under way,
    // and closing has to wait until they are in the drive.
    QTest::mouseClick(din->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("digitalIN"));
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x100F);
    EXPECT_EQ(drive_value("can_options"), 0x7);
}

TEST_F(DigitalWindowsTest, CancelWritesBothWordsBackAndResetsTheOverview)
{
    open_in();
    tick(din->ucb_ain_as_din);
    settle_writes(din);
    tick(din->cb_offset_can);
    settle_writes(din);
    // Makes sure that the new values really reached the drive. Otherwise the old values found
    // after Cancel would prove nothing.
    ASSERT_EQ(drive_value("ioh_pins_used"), 0x100F);
    ASSERT_EQ(drive_value("can_options"), 0x7);
    glob_env->resets.clear();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(din->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("digitalIN"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive_value("ioh_pins_used"), 0x1000);
    EXPECT_EQ(drive_value("can_options"), 0x5);
    // The list is compared as a whole: restoring two words leads to exactly one reset, that of the
    // overview. The resets caused by the ticks were cleared above.
    EXPECT_EQ(glob_env->resets, QStringList{"digitalIN_anzeige"});
}

TEST_F(DigitalWindowsTest, ButtonsOfTheInputsOpenTheirWindows)
{
    record_opener("sollvor", 2);
    record_opener("autobremse", 0);
    record_opener("Securitydlg", 1);
    record_opener("canopen", 0);
    record_opener("digitalIN_anzeige", 1);
    // With the analog pins unused as inputs, the buttons of DIN1 and DIN2 are hidden and could not
    // be clicked.
    set_drive("ioh_pins_used", 0xF);
    open_in();
    // The number of arguments here mirrors the registrations above: "sollvor 3 2" needs the
    // two-argument double, "canopen" the one without.
    const std::pair<QAbstractButton*, const char*> cases[] = {
        {din->but_din1_func, "sollvor 3 2"}, {din->but_din2_func, "autobremse"},  {din->but_din5_func, "sollvor 3 2"},
        {din->but_din6_func, "Securitydlg 0"}, {din->but_offset_can, "canopen"}, {din->but_uebersicht, "digitalIN_anzeige 0"},
    };
    for (const auto& [button, expected] : cases) {
        opened.clear();
        ASSERT_FALSE(button->isHidden()) << expected;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{expected});
    }
}

TEST_F(DigitalWindowsTest, InputButtonsFollowTheirRules)
{
    struct Case {
        const char* what;
        int platform;
        bool positioning;
        std::uint32_t conf2, pins, options, emu;
        bool shown[4];  // DIN1, DIN2, DIN5, DIN6
    };
    // The first row meets every condition. Each of the next four changes a single one, and the
    // last combines edition 1 with the encoder emulation. Unused pins hide only DIN1 and DIN2,
    // while the other conditions hide all four buttons.
    const Case cases[] = {
        {"all", 3, false, 0, 0xF, 0, 0, {true, true, true, true}},
        {"pins unused", 3, false, 0, 0x0, 0, 0, {false, false, true, true}},
        {"node offset", 3, false, 0, 0xF, 0x2, 0, {false, false, false, false}},
        {"positioning", 3, true, 0, 0xF, 0, 0, {false, false, false, false}},
        {"no feature 1", 4, false, 0, 0xF, 0, 0, {false, false, false, false}},
        {"encoder emulation on edition 1", 1, false, 0, 0xF, 0, 0x80, {false, false, false, false}},
    };
    open_in();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edition(c.platform, 0, 0);
        g.set_opmode(c.positioning ? TGlob::opmode_position : TGlob::opmode_speed);
        g.stat_conf2 = c.conf2;
        set_drive("ioh_pins_used", static_cast<qint32>(c.pins));
        set_drive("can_options", static_cast<qint32>(c.options));
        set_drive("emu_ctrl", static_cast<qint32>(c.emu));
        tasks.reset_task("digitalIN");
        settle(din, "ioh_din");
        // The order has to match the columns of Case::shown.
        QPushButton* buttons[] = {din->but_din1_func, din->but_din2_func, din->but_din5_func, din->but_din6_func};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(!buttons[i]->isHidden(), c.shown[i]) << buttons[i]->objectName().toStdString();
    }
}

TEST_F(DigitalWindowsTest, Device4386ShowsOnlyWhatItHas)
{
    // Set before the windows open, so that they build their layout for this device from the start
    // and need no reset.
    edition(1, k_dev_4386, 0);
    open_in();
    open_in_overview();
    open_out();
    open_out_overview();
    EXPECT_TRUE(din->gb_din03->isHidden());
    // The node offset is gone; DIN4 stays in the box of the inputs, which names no range.
    EXPECT_TRUE(din->cb_offset_can->isHidden());
    EXPECT_TRUE(din->but_offset_can->isHidden());
    EXPECT_FALSE(din->lab_din_func[4]->isHidden());
    EXPECT_TRUE(din->gb_din_func->isAncestorOf(din->lab_din_func[4]));
    EXPECT_TRUE(din->gb_din_func->title().isEmpty());
    EXPECT_TRUE(din->lab_din_func[5]->isHidden());
    EXPECT_TRUE(din->lab_din_func[6]->isHidden());
    // DIN4 and DIN9 are the two inputs that keep their lamps on this device.
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(info_in->led(n)->isHidden(), n != 4 && n != 9) << n;
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(info_out->led(n)->isHidden(), n != 0) << n;
    EXPECT_TRUE(dout->cob_dout[0]->isHidden());
    EXPECT_TRUE(dout->but_dout[0]->isHidden());
    EXPECT_TRUE(dout->but_dout[1]->isHidden());
}

// ---------------------------------------------------------------- outputs

TEST_F(DigitalWindowsTest, OutputCodesShowAsListEntriesWithTheirButtons)
{
    // Byte 1 belongs to DOUT1 (cob_dout[0]) and byte 0 to DOUT2 (cob_dout[1]): 0x0504 is code 5,
    // the remaining distance, on DOUT1 and code 4, the following error, on DOUT2.
    set_drive("ioh_dout2_1_func", 0x12340504);
    open_out();
    EXPECT_EQ(dout->windowTitle(), "Digital outputs");
    EXPECT_EQ(dout->cob_dout[0]->currentText(), "Remaining distance message");
    EXPECT_EQ(dout->cob_dout[1]->currentText(), "Following error");
    EXPECT_FALSE(dout->but_dout[0]->isHidden());
    EXPECT_FALSE(dout->but_dout[1]->isHidden());
    EXPECT_EQ(dout->pan_dout0->text(), "Controller ready for operation");
    EXPECT_EQ(dout->pan_dout3->text(), "Holding brake unlock");
    // Every feature: the course program is index 10, the collective error 11.
    EXPECT_EQ(dout->cob_dout[0]->count(), 12);
    // From here on index and code part ways: index 10 holds code 8 and index 11 holds code 10.
    // Code must therefore go through the item data.
    EXPECT_EQ(dout->cob_dout[0]->itemData(10).toInt(), 8);
    EXPECT_EQ(dout->cob_dout[0]->itemText(10), "Course program");
    EXPECT_EQ(dout->cob_dout[0]->itemData(11).toInt(), 10);
    // An unknown code shows no entry and no button.
    set_drive("ioh_dout2_1_func", 0x0B0A);
    // DOUT1 now has code 11, which has no entry. DOUT2 has code 10, which has an entry but no
    // window of its own, so its button is hidden all the same.
    tasks.reset_task("digitalOUT");
    ASSERT_TRUE(run_until([&] { return dout->get_state() == prog_update && !dout->busy(); }));
    EXPECT_EQ(dout->cob_dout[0]->currentIndex(), -1);
    EXPECT_TRUE(dout->but_dout[0]->isHidden());
    EXPECT_EQ(dout->cob_dout[1]->currentText(), "Collective error");
    EXPECT_TRUE(dout->but_dout[1]->isHidden());
}

TEST_F(DigitalWindowsTest, AChosenOutputFunctionIsWrittenAndTheOutputFollows)
{
    open_out();
    open_out_overview();
    EXPECT_EQ(info_out->function_label(2)->text(), "Off");
    EXPECT_FALSE(info_out->led(2)->Value());
    glob_env->resets.clear();
    choose(dout->cob_dout[1], 12);
    settle_writes(dout);
    // Only DOUT2's byte changed.
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x1234000Cu);
    EXPECT_TRUE(glob_env->resets.contains("DigitalOUT_anzeige"));
    // The inputs window is reset too, since a function on DOUT1 or DOUT2 changes the texts of DIN2
    // and DIN3.
    EXPECT_TRUE(glob_env->resets.contains("digitalIN"));
    // The overview reads the functions again (it was reset) and shows the level.
    ASSERT_TRUE(run_until([&] { return info_out->led(2)->Value() && info_out->get_state() == prog_update; }));
    EXPECT_EQ(info_out->function_label(2)->text(), "On");
    // DOUT1 follows the output stage.
    choose(dout->cob_dout[0], 1);
    settle_writes(dout);
    // DOUT1's byte becomes 01, while the 0C chosen before for DOUT2 and the upper half 0x1234
    // stay.
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x1234010Cu);
    EXPECT_FALSE(info_out->led(1)->Value());
    live()->set_enabled(true);
    // Enabling the output stage shows on two lamps: DOUT1, because of the function just chosen,
    // and DOUT3, the holding brake.
    ASSERT_TRUE(run_until([&] {
        return info_out->led(1)->Value() && info_out->led(3)->Value() && info_out->get_state() == prog_update;
    }));
    EXPECT_EQ(info_out->function_label(1)->text(), "Output stage active");
}

TEST_F(DigitalWindowsTest, AChoiceIsNotWrittenWhileItsListIsOpen)
{
    open_out();
    dout->cob_dout[0]->showPopup();
    dout->cob_dout[0]->setCurrentIndex(3);
    // Long enough for a write to reach the drive if the window did not hold it back; the unchanged
    // word below shows that it did.
    idle(40);
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x12340000u);
    dout->cob_dout[0]->hidePopup();
    // Closing the list releases the choice. Index 3 carries code 3, so DOUT1's byte becomes 03.
    settle_writes(dout);
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x12340300u);
}

TEST_F(DigitalWindowsTest, AChoiceFollowedAtOnceByOkIsWritten)
{
    open_out();
    // Code 6 goes into the low byte. OK follows without waiting, so the window must finish the
    // write before it closes.
    choose(dout->cob_dout[1], 6);
    QTest::mouseClick(dout->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("digitalOUT"));
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x12340006u);
}

TEST_F(DigitalWindowsTest, CancelRestoresTheOutputFunctions)
{
    set_drive("ioh_dout2_1_func", 0x12340102);
    open_out();
    choose(dout->cob_dout[0], 12);
    settle_writes(dout);
    // The second choice leaves 0x0C00 in the lower half: DOUT1 has code 12 and DOUT2 code 0.
    // Cancel then has to bring back both bytes, 01 and 02, not just the one changed last.
    choose(dout->cob_dout[1], 0);
    settle_writes(dout);
    ASSERT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x12340C00u);
    glob_env->resets.clear();
    boxes.expect("Old values are restored!");
    QTest::mouseClick(dout->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("digitalOUT"));
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_dout2_1_func")), 0x12340102u);
    EXPECT_TRUE(glob_env->resets.contains("DigitalOUT_anzeige"));
}

TEST_F(DigitalWindowsTest, OutputButtonsOpenTheWindowOfTheChosenSignal)
{
    record_opener("meldung", 1);
    record_opener("position", 0);
    record_opener("refpos", 0);
    record_opener("wegprogramm", 0);
    open_out();
    // Three codes share the window "meldung" and differ by its argument: 4 gives 5, 6 gives 2 and
    // 9 gives 1.
    const std::pair<int, const char*> cases[] = {{4, "meldung 5"}, {5, "position"},    {6, "meldung 2"},
                                                 {7, "refpos"},    {8, "wegprogramm"}, {9, "meldung 1"}};
    for (const auto& [code, expected] : cases) {
        choose(dout->cob_dout[0], code);
        settle_writes(dout);
        opened.clear();
        ASSERT_FALSE(dout->but_dout[0]->isHidden()) << code;
        QTest::mouseClick(dout->but_dout[0], Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{expected}) << code;
    }
    // These codes have no window behind them. Each differs from the one chosen just before it,
    // starting from 9, as settle_writes needs a real change to wait for.
    for (int code : {0, 1, 2, 3, 12, 10}) {
        choose(dout->cob_dout[0], code);
        settle_writes(dout);
        EXPECT_TRUE(dout->but_dout[0]->isHidden()) << code;
    }
}

TEST_F(DigitalWindowsTest, WithoutOutputFunctionsTheCollectiveErrorIsNoChoice)
{
    // The firmware is set before the window opens, because the list then has 11 entries instead of
    // 12: code 10 is missing.
    g.servo_info->firmware().set_main(0, 0);  // a firmware without the output functions
    set_drive("ioh_dout2_1_func", 0x080A);
    open_out();
    EXPECT_EQ(dout->cob_dout[0]->count(), 11);
    EXPECT_EQ(dout->cob_dout[0]->findData(10), -1);
    EXPECT_EQ(dout->cob_dout[0]->currentText(), "Course program");
    EXPECT_FALSE(dout->but_dout[0]->isHidden());
    // The drive still holds code 10 for DOUT2. With no entry for it, the box shows no selection
    // rather than a wrong one.
    EXPECT_EQ(dout->cob_dout[1]->currentIndex(), -1);
    EXPECT_TRUE(dout->but_dout[1]->isHidden());
    // A button without a choice behind it says so.
    boxes.expect("Form_digitalOUT.but_DOUTClick CASE ERROR i_tmpindex");
    // The button is hidden and cannot be clicked, so its handler is called directly.
    dout->But_DOUTClick(TForm_DigitalOUT::v_dout2);
    EXPECT_TRUE(boxes.all_consumed());
    // Nothing was written.
    EXPECT_EQ(drive_value("ioh_dout2_1_func"), 0x080A);
}

TEST_F(DigitalWindowsTest, OutputOverviewNamesEachCode)
{
    // The codes 11 and 200 have no meaning and give an empty text. The function is static and
    // needs no open window.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Off"}, {1, "Output stage active"}, {2, "I²t Message"}, {3, "Warning"}, {4, "Following error"},
        {5, "Remaining distance message"}, {6, "Target reached"}, {7, "Homing mode complete"}, {8, "Course program"},
        {9, "Declared speed achieved"}, {10, "Collective error"}, {11, ""}, {12, "On"}, {200, ""}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(TForm_InfoDOUT::function_text(code), QString::fromUtf8(text)) << code;
    set_drive("ioh_dout2_1_func", 0x0A06);
    open_out_overview();
    EXPECT_EQ(info_out->windowTitle(), "Digital outputs - Functional overview");
    EXPECT_EQ(info_out->function_label(0)->text(), "Controller ready for operation");
    EXPECT_EQ(info_out->function_label(1)->text(), "Collective error");
    EXPECT_EQ(info_out->function_label(2)->text(), "Target reached");
    EXPECT_EQ(info_out->function_label(3)->text(), "Holding brake unlock");
    // Ready while no error is active.
    EXPECT_TRUE(info_out->led(0)->Value());
    // DOUT1 carries the collective error (0x0A), so its lamp is the opposite of "ready" on DOUT0:
    // raising an error below must switch both.
    EXPECT_FALSE(info_out->led(1)->Value());
    live()->raise_error(3);
    ASSERT_TRUE(run_until([&] { return info_out->led(1)->Value() && !info_out->led(0)->Value(); }));
    // A second opening leaves the window as it is.
    EXPECT_FALSE(menu_digitalOUT_anzeige());
    EXPECT_EQ(tasks.find("DigitalOUT_anzeige"), info_out.data());
}

TEST_F(DigitalWindowsTest, OverviewsCloseWithOk)
{
    open_in_overview();
    open_out_overview();
    // The output overview is still open and polling while this one closes, so each has to close
    // without the other.
    QTest::mouseClick(info_in->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("digitalIN_anzeige"));
    QTest::mouseClick(info_out->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("DigitalOUT_anzeige"));
}

}  // namespace
}  // namespace tvx::test
