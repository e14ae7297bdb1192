// The communication log window on real widgets (offscreen): nothing before it was shown,
// the filters and the degree key, the line limit, the decimal form of object answers,
// saving to a file the user chooses, CLR, Cancel, and the processor reporting into it.
#include "comm/commproc_testkit.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "connection/commlogwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

// The window is declared after the boxes and so is destroyed before them. As a member it also
// exists before SetUp installs the text provider, so the button text expected after show() must be
// fetched later than construction.
class CommLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { set_text_provider([](int n) { return n == 1166 ? QStringLiteral("&Cancel") : QString(); }); }
    void TearDown() override { set_text_provider({}); }

    // The key is sent to a given control because it has to work wherever the focus is.
    void degree_key(QWidget* target) { QTest::keyClicks(target, QString(QChar(TCommLogWindow::filter_key))); }

    ScriptedBoxes boxes;
    TCommLogWindow w;
};

TEST_F(CommLogWindowTest, NothingIsLoggedBeforeTheWindowWasShownOnce)
{
    // Lines that come before the first show() are dropped, not kept for later: 0030 never turns up
    // in the list. Hiding the window does not switch logging off again.
    EXPECT_FALSE(w.log_active());
    w.debug_out(QStringLiteral(">or:0030"));
    EXPECT_TRUE(w.lines().isEmpty());
    w.show();
    EXPECT_TRUE(w.log_active());
    EXPECT_EQ(w.CancelBtn->text(), QStringLiteral("&Cancel"));
    w.debug_out(QStringLiteral(">or:0031"));
    w.hide();
    w.debug_out(QStringLiteral(">or:0032"));  // hidden again: still logged
    EXPECT_EQ(w.lines(), (QStringList{QStringLiteral(">or:0031"), QStringLiteral(">or:0032")}));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral(">or:0031\n>or:0032"));
}

TEST_F(CommLogWindowTest, DegreeKeyShowsThePanelWithBothFiltersOn)
{
    w.show();
    EXPECT_EQ(w.get_filter_mode(), 0);
    EXPECT_TRUE(w.Panel1->isHidden());
    EXPECT_FALSE(w.cb_no_Standart_KO->isChecked());

    // The two flags state which box should hold a line back, independently of the window's own
    // rule. Requests and answers are treated alike for 0014, while the write >ow:0030 passes both
    // filters although the read >or:0030 counts as standard.
    struct Case {
        const char* line;
        bool standard;  // held back by "no Standard KO"
        bool actual;    // held back by "no_Istwertef_KO"
    } cases[] = {
        {">or:0014", true, true},  {"<0014:00000000 ", true, true}, {">or:0030", true, false},
        {"<0085:00000001 ", true, false}, {">or:00C0", false, true}, {"EMU888: sim_read result 0x0 = 0(dec)", false, true},
        {"Readcomobj[stat_seqc3] : 0x1", false, true}, {">or:0201", false, false}, {">ow:0030:00000001", false, false},
    };
    // Panel hidden: nothing is filtered.
    for (const Case& c : cases)
        w.debug_out(QLatin1String(c.line));
    EXPECT_EQ(w.lines().size(), static_cast<int>(std::size(cases)));

    degree_key(w.Memo1);
    EXPECT_EQ(w.get_filter_mode(), 1);
    EXPECT_FALSE(w.Panel1->isHidden());
    EXPECT_TRUE(w.cb_no_Standart_KO->isChecked());
    EXPECT_TRUE(w.cb_no_Istwertef_KO->isChecked());
    // All four settings of the two boxes are tried with every line. A line is held back if at
    // least one ticked box covers it, so >or:0014 gets through only when both are off.
    for (int standard = 0; standard < 2; ++standard) {
        for (int actual = 0; actual < 2; ++actual) {
            w.cb_no_Standart_KO->setChecked(standard);
            w.cb_no_Istwertef_KO->setChecked(actual);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.line);
                // Only the growth of the log is compared, since the lines of earlier rounds stay
                // in it. With nine cases and four rounds it remains far below the limit at which
                // it is emptied.
                const int before = w.lines().size();
                w.debug_out(QLatin1String(c.line));
                const bool held = (standard && c.standard) || (actual && c.actual);
                EXPECT_EQ(w.lines().size(), before + (held ? 0 : 1));
            }
        }
    }

    // The key works from any control and toggles back.
    degree_key(w.CancelBtn);
    // Switching the panel off also clears the ticks, so no filter goes on working out of sight.
    EXPECT_EQ(w.get_filter_mode(), 0);
    EXPECT_TRUE(w.Panel1->isHidden());
    EXPECT_FALSE(w.cb_no_Istwertef_KO->isChecked());
    // Other keys do nothing.
    QTest::keyClicks(w.Memo1, QStringLiteral("x"));
    EXPECT_EQ(w.get_filter_mode(), 0);
}

TEST_F(CommLogWindowTest, AnUnknownFilterModeChangesNothing)
{
    // The mode is set to 1 first, so that a refused 7 can be told from a fall back to 0. The
    // refusal shows one message box.
    boxes.expect(QStringLiteral("fatal error in : TCommProc.filter_mode"));
    w.filter_mode(1);
    w.filter_mode(7);
    EXPECT_EQ(w.get_filter_mode(), 1);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommLogWindowTest, TheLogIsEmptiedWhenItHoldsMoreThan800Lines)
{
    // The limit is tested before a line is added. Call 801 finds 800 lines, which is not more than
    // 800, and adds its own; call 802 finds 801, empties the log and leaves only the new line.
    w.show();
    for (int i = 1; i <= 801; ++i)
        w.debug_out(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(w.lines().size(), 801);
    EXPECT_EQ(w.Memo1->blockCount(), 801);
    w.debug_out(QStringLiteral("line 802"));
    EXPECT_EQ(w.lines(), QStringList{QStringLiteral("line 802")});
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("line 802"));
}

TEST_F(CommLogWindowTest, ObjectAnswersGetTheirDecimalValue)
{
    // Only an answer of exact form gets a decimal value: "<", four digits, a colon, eight digits
    // and a blank. The value is read as signed 32 bits, so FFFFFFFF shows -1, and 0000002a shows
    // 42. Eight characters that are not all hex digits give question marks instead of a number.
    struct Case {
        const char* logged;
        const char* shown;
    } cases[] = {
        {"<00C0:FFFFFFFF ", "<00C0:FFFFFFFF  = -1"},
        {"<0030:0000002a ", "<0030:0000002a  = 42"},
        {"<0030:0000002G ", "<0030:0000002G  = ????????"},
        {"<0030:0000002A", "<0030:0000002A"},          // no blank for the CR: not an answer
        {"<0030:0000002A:3F ", "<0030:0000002A:3F "},  // another length
        {">or:0030", ">or:0030"},
        {"<OK! ", "<OK! "},
    };
    w.show();
    for (const Case& c : cases) {
        w.debug_out(QLatin1String(c.logged));
        EXPECT_EQ(w.lines().last(), QLatin1String(c.shown));
    }
}

TEST_F(CommLogWindowTest, SaveWritesTheLinesToTheChosenFile)
{
    QTemporaryDir dir;
    w.show();
    w.debug_out(QStringLiteral(">or:0030"));
    w.debug_out(QStringLiteral("<0030:00000001 "));
    const QString path = dir.filePath(QStringLiteral("comm.log"));

    // The scripted answer has to be waiting before the click, because the save runs its file
    // dialog inside the click.
    boxes.expect_file(path);
    QTest::mouseClick(w.but_s, Qt::LeftButton);
    // The file gets the lines as shown, with the decimal value added, and each ends in CR LF.
    EXPECT_EQ(read_file(path), QByteArray(">or:0030\r\n<0030:00000001  = 1\r\n"));
    ASSERT_EQ(boxes.file_dialogs().size(), 1u);
    EXPECT_EQ(boxes.file_dialogs()[0].file_name, QStringLiteral("x.log"));

    // Cancelled: nothing is written.
    w.debug_out(QStringLiteral("more"));
    // An empty name stands for a cancelled dialog. The line "more" is in the log by now, so any
    // write would change the file.
    boxes.expect_file(QString());
    w.but_sClick();
    EXPECT_EQ(read_file(path), QByteArray(">or:0030\r\n<0030:00000001  = 1\r\n"));

    // A file that cannot be written is reported; the old one stays whole.
    boxes.expect_file(path);
    boxes.expect(QStringLiteral("The log could not be saved"));
    // The failure hits the write after the dialog. The old content must survive it whole, and the
    // user gets a message.
    fail_next_write_after(3);
    w.but_sClick();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(read_file(path), QByteArray(">or:0030\r\n<0030:00000001  = 1\r\n"));
}

TEST_F(CommLogWindowTest, CancelAsksTheMenuHandlerOrHides)
{
    // Without a handler, Cancel hides the window by itself.
    w.show_log(true);
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());

    int toggles = 0;
    // With a handler set, Cancel calls it once; the handler here hides the window the way a menu
    // item would.
    w.set_cancel_handler([&] {
        ++toggles;
        w.show_log(false);
    });
    w.show_log(true);
    w.CancelBtnClick();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CommLogWindowTest, PlaceAndSizeGoToTheSettingsFile)
{
    QTemporaryDir dir;
    TGlob g;
    g.ini_name = dir.filePath(QStringLiteral("kxe.ini"));
    // The entry in another section is there to show that saving the window size leaves the rest of
    // the settings alone.
    write_file(g.ini_name, "[allg]\r\nsprache=englisch\r\n");
    set_glob(&g);
    TWindowRect rect;
    rect.left = 40;
    rect.top = 30;
    rect.width = 410;
    rect.height = 320;
    w.set_window_rect(rect);
    w.show();
    // The size differs from the 410 by 320 set before, so the values read back can only come from
    // this resize.
    w.resize(430, 333);  // resized while visible
    {
        // The file is opened anew, so what is checked is what reached the disk, not values held in
        // memory.
        const IniFile ini(g.ini_name);
        EXPECT_EQ(ini.read_string(QStringLiteral("RS232"), QStringLiteral("WIDTH")), QStringLiteral("430"));
        EXPECT_EQ(ini.read_string(QStringLiteral("RS232"), QStringLiteral("HEIGHT")), QStringLiteral("333"));
        EXPECT_EQ(ini.read_string(QStringLiteral("allg"), QStringLiteral("sprache")), QStringLiteral("englisch"));
    }
    EXPECT_EQ(g.load_rs232_window().width, 430);
    g.ini_name.clear();
    // The window belongs to the fixture and outlives g, so the global pointer has to be taken back
    // before g goes out of scope.
    set_glob(nullptr);
}

// The processor reports into the window: lines, state text, time-outs, and CLR.
class CommLogWindowWithProcessor : public CommProcTest {
protected:
    // The processor has to be set up before the window attaches to it, and the window must be
    // shown or it would log nothing. TearDown goes the other way and detaches while the processor
    // is still there.
    void SetUp() override
    {
        CommProcTest::SetUp();
        window.attach(&proc);
        window.show();
    }
    void TearDown() override
    {
        window.attach(nullptr);
        CommProcTest::TearDown();
    }
    TCommLogWindow window;
};

TEST_F(CommLogWindowWithProcessor, ShowsWhatTheProcessorReports)
{
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_TRUE(window.lines().contains(QStringLiteral(">or:0030")));
    // The answer 00010000 is 65536 in decimal, so a line reported by the processor goes through
    // the same conversion as one logged directly.
    EXPECT_TRUE(window.lines().contains(QStringLiteral("<0030:00010000  = 65536")));
    pass();  // the state text follows on the next poll
    EXPECT_TRUE(window.lab_procstate->text().endsWith(QStringLiteral("com_idle")));

    // A silent drive: the time-out shows in the label; CLR starts it again from 0.
    drive.inject(emu::Fault::silence);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    pass(3);
    EXPECT_TRUE(window.lab_procstate->text().endsWith(QStringLiteral("com_wait")));
    // The clock is moved on rather than waited for. The read still succeeds afterwards, with
    // exactly one time-out counted on the way.
    clock.advance(2600);
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(proc.get_timeout_count(), 1u);
    EXPECT_EQ(window.timeout_ctr->text(), QStringLiteral("Timeouts: 1"));
    // CLR empties the list and the text field, and also resets the processor's own counter, so
    // label and counter stay in step.
    QTest::mouseClick(window.but_clr, Qt::LeftButton);
    EXPECT_TRUE(window.lines().isEmpty());
    EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(proc.get_timeout_count(), 0u);
    EXPECT_EQ(window.timeout_ctr->text(), QStringLiteral("Timeouts: 0"));

    // The main window's menu item shows and hides it through the processor.
    proc.show_log(false);
    EXPECT_FALSE(window.isVisible());
    proc.show_log(true);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace tvx::test
