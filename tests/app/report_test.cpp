// Parameter reports in the running main window against the drive emulator: the print dialog
// reads the whole parameter set through the transfer window, renders the shipped template
// and previews, prints (PDF) or stores the report; the user-data dialog; the transfer's
// refusals.
#include "app/print_para.h"
#include "app/print_preview.h"
#include "app/print_user_parameters.h"
#include "app/printmain.h"
#include "app/wpaxfer.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/gettext.h"
#include "core/textfile.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/rowcaption.h"
#include "ui/input32.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace tvx::test {
namespace {

// A radio button or check box reacts to a click on its mark (not on the empty rest).
void click_choice(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// The same path serves reading and updating: compare_with_golden creates the app folder below the
// fixtures before it writes there.
QString golden_path(const char* name) { return fixtures_dir() + QStringLiteral("/app/") + QLatin1String(name); }

// Puts a drive with fixed values and a user with fixed texts under every test, so the same report
// comes out on each run. A test calls open_identified first; the dialog and transfer helpers need
// the main window it brings up. preview() bundles dialog, choice, click and wait for tests that
// just look at the lines.
class ReportFixture : public TestbedFixture {
protected:
    // Takes down what a test may leave open while the main window of the base fixture still
    // exists. The windows are found through their static instance(), so one that survived would be
    // met by the next test.
    void TearDown() override
    {
        // The chooser of the PDF test captures locals by reference. They are gone once the test
        // body has ended, so the chooser is dropped first.
        set_printer_chooser({});
        // instance() is null when the test closed the dialog itself, as the closing tests do.
        if (Tprintmain* w = Tprintmain::instance())
            delete w;
        if (Tprint_preview* w = Tprint_preview::instance())
            delete w;
        TestbedFixture::TearDown();
    }

    // The drive as a commissioned one would be: rotational display units and a few set values.
    void prepare_drive()
    {
        // These values go in before start(), so the program already meets them when it connects.
        m_emu.set_value(QStringLiteral("rs232_unit_x_var_i"), 40);
        m_emu.set_value(QStringLiteral("rs232_unit_x_conv_i"), -3);
        m_emu.set_value(QStringLiteral("rs232_unit_n_var_i"), 11);
        m_emu.set_value(QStringLiteral("rs232_unit_n_conv_i"), 103);
        m_emu.set_value(QStringLiteral("rs232_unit_a_var_i"), 61);
        m_emu.set_value(QStringLiteral("rs232_unit_a_conv_i"), 75);
        // Each of the sets 0 to 63 gets a target of its own: set 1 holds 32768, set 2 holds 65536.
        // A value read behind the wrong pointer therefore shows up as a wrong line in the report.
        for (int set = 0; set < 64; ++set)
            m_emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, set * 32768);
        m_emu.set_value(QStringLiteral("seqc_homing_method"), -17);
        m_emu.set_value(QStringLiteral("ipo_sw_lim_neg"), -100 * 65536);
        m_emu.set_value(QStringLiteral("ipo_sw_lim_pos"), 250 * 65536);
        m_emu.set_value(QStringLiteral("ioh_aout0_ko_nr"), 0x0809);
        m_emu.set_value(QStringLiteral("ioh_aout0_scale"), 100 * 65536);
        m_emu.set_value(QStringLiteral("mmc_filename0"), 0x50415241);
        m_emu.set_value(QStringLiteral("mmc_filename1"), 0x31323334);
    }

    // Returns void because ASSERT_TRUE leaves the function without a value. The user texts are set
    // last, after the start, so that nothing loaded on the way replaces them.
    void open_identified()
    {
        prepare_drive();
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        main->show();
        main->g().read_about_texts();
        // A reference to the program's own parameters, not a copy: the dialogs and the report work
        // with what is set here.
        TPrint_user_parameters& u = *main->g().print_params;
        // Without this flag the date is stamped anew, as the user-data test shows, and the report
        // would differ from the golden file on every run.
        u.date_manual = true;
        u.date_stamp = QStringLiteral("24.12.2024 10:30");
        u.auftrag = QStringLiteral("A-4711");
        u.comment1 = QStringLiteral("Line 3, axis X");
        u.comment2 = QStringLiteral("#4# line, its text reference resolved");
        u.motor_data = QStringLiteral("KVM 80-2");
    }

    // Goes through the menu action as a user would. With the dialog already open it can be called
    // again, and the values entered there stay. The result is null when no dialog came up.
    Tprintmain* open_print_dialog()
    {
        main->action(QStringLiteral("men_DP_print_servo"))->trigger();
        return Tprintmain::instance();
    }

    // Runs until the transfer window has closed and its completion has run.
    bool run_transfer()
    {
        // The clock moves: the first access behind each set's pointer waits for the line to stay quiet.
        const bool ok = run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("xwpa")); }, 200000, 1);
        // The wait ends as soon as the task is off the list. Events still pending are handled
        // here, so that a caller can look at the preview or the written file at once.
        flush_events();
        // False means the transfer was still listed when the wait ran out; the events were flushed
        // in that case too.
        return ok;
    }

    // Print dialog, a selection, preview; the lines of the preview.
    QStringList preview(QRadioButton* Tprintmain::*item)
    {
        // An empty list stands for every way to fail: no dialog, a transfer that does not end, or
        // no preview window. A preview left open by an earlier call also counts as a window, so
        // empty means refused just when none was open before.
        Tprintmain* dlg = open_print_dialog();
        if (!dlg)
            return {};
        // The choice comes as a pointer to member because the caller names the button before the
        // dialog need exist.
        click_choice(dlg->*item);
        QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
        if (!run_transfer() || !Tprint_preview::instance())
            return {};
        // A copy of the lines, so a caller can keep one report while the next preview replaces the
        // text in the window.
        return Tprint_preview::instance()->preview_lines;
    }

    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. After a
    // failed read the size check in compare_with_golden stops the comparison.
    QStringList golden(const char* name)
    {
        QStringList lines;
        EXPECT_TRUE(read_text_lines(golden_path(name), &lines)) << name;
        return lines;
    }

    // With TVX_UPDATE_GOLDEN set the golden file is written instead of compared.
    void compare_with_golden(const QStringList& lines, const char* name)
    {
        // An update run returns before any comparison, so it passes whatever the report holds. The
        // written file has to be looked at before it is kept.
        if (qEnvironmentVariableIsSet("TVX_UPDATE_GOLDEN")) {
            // The folder has to exist before the file can be created in it.
            QDir().mkpath(fixtures_dir() + QStringLiteral("/app"));
            ASSERT_TRUE(write_text_lines(golden_path(name), lines));
            return;
        }
        const QStringList want = golden(name);
        // The sizes must agree before the loop, which indexes both lists by the golden file's
        // length. A difference in a line is not fatal, so one run lists all differing lines.
        ASSERT_EQ(lines.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i)
            EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
    }
};

// Follows one preview all the way: the click, the transfer window with the line to itself, the
// accesses on the wire, the finished report and the clean-up after it.
TEST_F(ReportFixture, PreviewOfEveryPositionSetMatchesTheGoldenReport)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Print"));
    click_choice(dlg->rb_all);
    // Drops the traffic of the connection, so the wire checks below see what this transfer sent
    // and nothing earlier.
    m_emu.clear_transcript();
    QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    // The click has already accepted the job when it returns; a refused one leaves pa_none here.
    EXPECT_EQ(dlg->print_action, Tprintmain::pa_preview);
    // The pointer is good until the transfer window closes, so it is not used after
    // run_transfer().
    auto* xfer = qobject_cast<Twpaxfer*>(main->g().tasklist->find(QStringLiteral("xwpa")));
    ASSERT_NE(xfer, nullptr);
    // While the parameter set is read, the window runs alone and the menus are gone.
    ASSERT_TRUE(run_until([&] { return xfer->get_state() == prog_update; }, 100, 0));
    EXPECT_EQ(main->g().tasklist->get_preserved(), QStringLiteral("xwpa"));
    EXPECT_FALSE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
    // Stops halfway to look at the title while the read is still going on. The title is compared
    // by its start, as more text follows the colon.
    ASSERT_TRUE(run_until([&] { return xfer->shown_percentage() >= 50; }, 100000, 1));
    EXPECT_TRUE(xfer->windowTitle().startsWith(QStringLiteral("Preparation of printout: "))) << xfer->windowTitle().toStdString();
    ASSERT_TRUE(run_transfer());
    // The reservation must end with the transfer, or later transfers would be refused as in the
    // test with another window holding the line.
    EXPECT_TRUE(main->g().tasklist->get_preserved().isEmpty());
    EXPECT_TRUE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());

    // Every set was selected on the drive and read, and the drive's pointer put back.
    const QStringList wire = m_emu.transcript();
    // Builds the write that selects a set, with eight upper-case hex digits: 17 gives
    // ow:0500:00000011 and 63 gives ow:0500:0000003F. The whole string is put in upper case for
    // the digits, then the command letters go back to lower case. 71 and 65 lie above the last set
    // a user can enter and are read all the same.
    for (int set : {0, 17, 63, 71, 65})
        EXPECT_TRUE(wire.contains(QStringLiteral("ow:0500:%1").arg(set, 8, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("OW"), QStringLiteral("ow"))))
            << set;
    EXPECT_EQ(wire.last(), QStringLiteral("ow:0500:00000000"));
    // A lower bound, since a repeated read is no error.
    EXPECT_GE(wire.count(QStringLiteral("or:0501")), 76);
    EXPECT_TRUE(wire.contains(QStringLiteral("oi:0502")));

    Tprint_preview* pv = Tprint_preview::instance();
    ASSERT_NE(pv, nullptr);
    EXPECT_TRUE(pv->isVisible());
    EXPECT_EQ(pv->windowTitle(), QStringLiteral("Page preview"));
    compare_with_golden(pv->preview_lines, "report_en.txt");
    // The golden comparison looks at the list of lines; this checks that the text reached the
    // visible control as well.
    EXPECT_TRUE(pv->RichEdit1->toPlainText().contains(QStringLiteral("MAIN BOARD")));
    // The rendered file was only a passing one: nothing stays in the report folder.
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("txt"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("txt/$$$.txt"))));
}

// Switches the language in the running program and renders again, so the report, the dialog and
// the preview window all have to change over without a restart.
TEST_F(ReportFixture, GermanAndFrenchReportsFollowTheLanguage)
{
    open_identified();
    // A language number and pieces of text the report must contain in it. The pieces include the
    // column padding, so a label that loses its alignment fails too.
    struct Case {
        std::uint8_t language;
        QStringList lines;
    } cases[] = {
        {0, {"Seite  1 von  7", "HAUPTPLATINE", "B E R I C H T", "Kommentar                     : Line 3, axis X",
             "Ger\u00e4tetyp                     : KVL-2 5/10", "Betriebszeit                  : 3723 s"}},
        {2, {"Page   1  de  7", "CARTE PRINCIPALE", "R A P P O R T", "Commentaire                   : Line 3, axis X",
             "Num\u00e9ro de s\u00e9rie               : 1193046"}},
    };
    for (const Case& c : cases) {
        // Set before the preview, because the template's texts are resolved when the report is
        // rendered.
        main->set_language(c.language);
        const QStringList lines = preview(&Tprintmain::rb_all);
        ASSERT_FALSE(lines.isEmpty());
        // Joined into one string, so each wanted piece is searched in the whole report and its
        // line number does not matter.
        const QString all = lines.join(QLatin1Char('\n'));
        for (const QString& want : c.lines)
            EXPECT_TRUE(all.contains(want)) << c.language << ": " << want.toStdString();
        // The print dialog and the preview follow the language too.
        // (its letter may move where another button of the window has it already).
        EXPECT_EQ(Tprintmain::instance()->but_preview->text().remove(QLatin1Char('&')),
                  get_text(71).remove(QLatin1Char('&')));
        // The preview's title and the button that opens it share text 71, looked up here in the
        // language just set.
        EXPECT_EQ(Tprint_preview::instance()->windowTitle(), get_text(71).remove(QLatin1Char('&')));
    }
}

// Checks the ends of the set selection: no sets at all, and a range that begins with an odd set,
// where the two-column layout has to leave a gap.
TEST_F(ReportFixture, NoPositionSetsAndAnOddRange)
{
    open_identified();
    QStringList lines = preview(&Tprintmain::rb_none);
    // Has to be fatal, as first() must not be called on an empty list.
    ASSERT_FALSE(lines.isEmpty());
    // The report has 5 pages without the position sets against 7 with all of them, so the page
    // total must follow the selection.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Page   1  of  5")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Position  0:")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("HOMING")));
    EXPECT_EQ(main->g().print_params->loop_pos, 0u);

    // From 5 to 7: set 5 in the right column, then 6 and 7.
    Tprintmain* dlg = Tprintmain::instance();
    // Set in the dialog that is still open; preview() below triggers the menu again and must not
    // reset the range.
    dlg->in_posstart->set_Value(5);
    dlg->in_posend->set_Value(7);
    lines = preview(&Tprintmain::rb_range);
    // Keeps the rows that carry a set heading. Even sets stand left and odd ones right, so 5 to 7
    // gives two rows: an empty left half with 5, then 6 beside 7.
    const QStringList rows = lines.filter(QRegularExpression(QStringLiteral("Position +\\d+:")));
    ASSERT_EQ(rows.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows[0].trimmed().startsWith(QStringLiteral("Position  5:")));
    // The trimmed text alone would not tell the columns apart. An index above 30 shows that set 5
    // stands in the right half.
    EXPECT_GT(rows[0].indexOf(QStringLiteral("Position  5:")), 30);
    EXPECT_TRUE(rows[1].contains(QStringLiteral("Position  6:")) && rows[1].contains(QStringLiteral("Position  7:")));
    // A second preview reuses the window and replaces its text.
    Tprint_preview* first = Tprint_preview::instance();
    lines = preview(&Tprintmain::rb_none);
    // The same pointer means the window was reused; the next check shows that its text is the new
    // report of 5 pages.
    EXPECT_EQ(Tprint_preview::instance(), first);
    EXPECT_TRUE(first->RichEdit1->toPlainText().contains(QStringLiteral("of  5")));
}

TEST_F(ReportFixture, PrintWritesAPdfWithOnePagePerReportPage)
{
    // The PDF is read back with two external programs. Where one is missing the test is skipped,
    // not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
    open_identified();
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    int asked = 0;
    // Stands in for the printer dialog, which would otherwise wait for a user. It directs the
    // output to a PDF file and returns true to go on with printing.
    set_printer_chooser([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Tprintmain* dlg = open_print_dialog();
    ASSERT_NE(dlg, nullptr);
    click_choice(dlg->rb_all);
    QTest::mouseClick(dlg->but_print, Qt::LeftButton);
    ASSERT_TRUE(run_transfer());
    // One job asks for the printer once, not once for each of its pages.
    EXPECT_EQ(asked, 1);
    // The size is 0 for a missing file too, so this covers both a file not written and an empty
    // one.
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    // The line end in the pattern keeps a count such as 70 from matching. Seven PDF pages must
    // agree with the report's own count, checked below as page 7 of 7.
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Pages:\\s+7\\n")))) << meta.toStdString();
    QProcess text;
    // The last argument sends the text to standard output, and -layout keeps a label and its value
    // on one line. The patterns below still allow any run of blanks.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(body.contains(QStringLiteral("MAIN BOARD"))) << body.left(400).toStdString();
    EXPECT_TRUE(body.contains(QRegularExpression(QStringLiteral("Serial number\\s+:\\s+1193046"))));
    EXPECT_TRUE(body.contains(QRegularExpression(QStringLiteral("Page\\s+7\\s+of\\s+7"))));
    // No report file stays behind.
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("txt"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportFixture, SaveAsTextFileWritesTheChosenFileOnly)
{
    open_identified();
    const QString target = m_dir.filePath(QStringLiteral("customer.txt"));
    // The answer is laid ready before the click, because the file dialog opens while the job runs
    // and nobody is there to answer it.
    boxes.expect_file(target);
    Tprintmain* dlg = open_print_dialog();
    click_choice(dlg->rb_none);
    QTest::mouseClick(dlg->but_file, Qt::LeftButton);
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    // Fatal because back() needs at least one recorded dialog.
    ASSERT_FALSE(boxes.file_dialogs().empty());
    EXPECT_EQ(boxes.file_dialogs().back().folder, main->g().prog_folder + QStringLiteral("txt"));
    QStringList lines;
    ASSERT_TRUE(read_text_lines(target, &lines));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Page   1  of  5")));
    // Looks at the raw bytes, since reading by lines would not show which line ends were written.
    EXPECT_TRUE(read_file(target).contains("\r\n"));
    // Cancelled: nothing is written.
    boxes.expect_file(QString());
    // Removes the file of the first run, so that the check at the end speaks for the cancelled run
    // alone.
    QFile::remove(target);
    QTest::mouseClick(dlg->but_file, Qt::LeftButton);
    ASSERT_TRUE(run_transfer());
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Works both inputs by keys, since the range question belongs to the entry by a user. Each is
// refused once and limited once: 80 stays 0 after Abort and becomes 63 after OK.
TEST_F(ReportFixture, PositionInputsRefuseSetsAbove63)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    dlg->show();
    click_choice(dlg->rb_range);
    for (TInput32* in : {dlg->in_posstart, dlg->in_posend}) {
        in->setFocus();
        // Typing replaces the selected text; without this the digits would be added to the value
        // already there.
        in->selectAll();
        // Beyond the last set the range question comes first; Abort keeps the old value.
        boxes.expect(QStringLiteral("80 is not in range (0...63)! Limit to 63?"), mr_abort);
        QTest::keyClicks(in, QStringLiteral("80"));
        // Return completes the entry and opens the question, so its answer has to be queued before
        // this line.
        QTest::keyClick(in, Qt::Key_Return);
        EXPECT_EQ(in->Value(), 0.0);
        in->selectAll();
        boxes.expect(QStringLiteral("80 is not in range (0...63)! Limit to 63?"), mr_ok);
        QTest::keyClicks(in, QStringLiteral("80"));
        QTest::keyClick(in, Qt::Key_Return);
        EXPECT_EQ(in->Value(), 63.0);
    }
    EXPECT_TRUE(boxes.all_consumed());
    // Moves the choice from the dialog into the print parameters. Both ends were limited to 63,
    // and index 2 stands for the range button.
    dlg->apply_position_selection();
    EXPECT_EQ(main->g().print_params->l_posstart, 63u);
    EXPECT_EQ(main->g().print_params->l_posend, 63u);
    EXPECT_EQ(main->g().print_params->li_gb_inx, 2);
}

TEST_F(ReportFixture, RefusedWhileAnotherWindowHoldsTheLineOrWithoutDrive)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    // Another window holds exclusive mode: reported, nothing is read.
    main->g().tasklist->preserve_set(main->form().objectName(), true, false);
    // Makes sure the line is really held, or the refusal below would not be tested.
    ASSERT_FALSE(main->g().tasklist->get_preserved().isEmpty());
    boxes.expect(QStringLiteral("reserves the communication"));
    QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    // A refused click must leave neither a pending action nor a transfer window behind.
    EXPECT_EQ(dlg->print_action, Tprintmain::pa_none);
    EXPECT_FALSE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    // Gives the line free again, so the second refusal can come from the missing connection alone.
    main->g().tasklist->preserve_set(QString(), false, false);
    // No drive and no file: the read could never end, so it is refused.
    main->g().commproc->Open(cm_no_connection, QString(), QString(), 9600);
    boxes.expect(get_text(41));
    QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    EXPECT_EQ(dlg->print_action, Tprintmain::pa_none);
    EXPECT_FALSE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    EXPECT_TRUE(boxes.all_consumed());
}

// The transfer outlives the dialog that started it. When the read ends there is no dialog to hand
// the result to, so a message appears and no preview opens.
TEST_F(ReportFixture, ClosingTheDialogDuringTheReadIsReportedAtItsEnd)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    ASSERT_TRUE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    // Closes the print dialog and not the transfer, which goes on reading.
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    flush_events();
    EXPECT_EQ(Tprintmain::instance(), nullptr);
    // Expected after the dialog is gone, as the message belongs to the end of the read and not to
    // the closing.
    boxes.expect(QStringLiteral("fatal error online_store_internal_part2: klartext unassigned!"));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(Tprint_preview::instance(), nullptr);
}

TEST_F(ReportFixture, ClosingKeepsPlaceAndUserDataAndFreesTheWindows)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    click_choice(dlg->rb_range);
    dlg->in_posstart->set_Value(4);
    dlg->in_posend->set_Value(9);
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    // The closed dialog is freed through the event queue, so instance() is null after this and not
    // directly after the click.
    flush_events();
    EXPECT_EQ(Tprintmain::instance(), nullptr);
    // Opened after the dialog has closed, so that it reads what the closing stored. The default of
    // -1 tells a missing entry from a stored number.
    const IniFile ini(m_dir.filePath(QStringLiteral("kxe.ini")));
    EXPECT_EQ(ini.read_int(QStringLiteral("printer"), QStringLiteral("l_posstart"), -1), 4);
    EXPECT_EQ(ini.read_int(QStringLiteral("printer"), QStringLiteral("l_posend"), -1), 9);
    EXPECT_EQ(ini.read_int(QStringLiteral("printer"), QStringLiteral("li_gb_inx"), -1), 2);
    EXPECT_EQ(ini.read_string(QStringLiteral("printer"), QStringLiteral("auftrag")), QStringLiteral("A-4711"));
    // The window's place is kept in the section print, the report's values in the section printer.
    EXPECT_TRUE(ini.value_exists(QStringLiteral("print"), QStringLiteral("main_top")));
    // The next dialog starts with the stored range.
    dlg = open_print_dialog();
    EXPECT_TRUE(dlg->rb_range->isChecked());
    EXPECT_EQ(dlg->in_posstart->Value(), 4.0);
    // The preview is freed when it closes.
    preview(&Tprintmain::rb_none);
    ASSERT_NE(Tprint_preview::instance(), nullptr);
    QTest::mouseClick(Tprint_preview::instance()->CancelBtn, Qt::LeftButton);
    flush_events();
    EXPECT_EQ(Tprint_preview::instance(), nullptr);
}

// The user-data dialog driven through its own keys while it runs modally.
TEST_F(ReportFixture, UserDataDialogTakesTypedTextsOnOk)
{
    open_identified();
    TPrint_user_parameters& u = *main->g().print_params;
    // Takes back the fixed date of open_identified, so the dialog opens with its box not ticked.
    u.date_manual = false;
    Tprintmain* dlg = open_print_dialog();
    // Shows that the steps in the timer ran; without it a dialog that never opened would pass
    // unnoticed.
    bool seen = false;
    // Queued before the click, because the modal dialog keeps that click from returning until it
    // closes. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* para = qobject_cast<Tprint_para*>(QApplication::activeModalWidget());
        ASSERT_NE(para, nullptr);
        seen = true;
        EXPECT_EQ(para->windowTitle(), QStringLiteral("Additional information"));
        EXPECT_EQ(para->lab_kom2->text(), QStringLiteral("Comment2:"));
        EXPECT_FALSE(para->HelpBtn->isVisible());
        // Not ticked: the date is stamped anew and cannot be typed.
        EXPECT_FALSE(para->ed_date->isEnabled());
        EXPECT_NE(para->ed_date->text(), QStringLiteral("24.12.2024 10:30"));
        para->ed_auftrag->setFocus();
        para->ed_auftrag->selectAll();
        // 50 characters are typed and 47 stay: the field stops taking keys at its limit.
        QTest::keyClicks(para->ed_auftrag, QString(50, QLatin1Char('7')));
        EXPECT_EQ(para->ed_auftrag->text().size(), 47);
        click_choice(para->cb_change);
        EXPECT_TRUE(para->ed_date->isEnabled());
        para->ed_date->selectAll();
        QTest::keyClicks(para->ed_date, QStringLiteral("1.1.2025"));
        // Ends the modal loop, so the click that opened the dialog can return and the checks below
        // run.
        QTest::mouseClick(para->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(dlg->but_info, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(u.auftrag, QString(47, QLatin1Char('7')));
    EXPECT_TRUE(u.date_manual);
    EXPECT_EQ(u.date_stamp, QStringLiteral("1.1.2025"));
    const IniFile ini(m_dir.filePath(QStringLiteral("kxe.ini")));
    // OK stores the texts at once; the print dialog is still open here.
    EXPECT_EQ(ini.read_string(QStringLiteral("printer"), QStringLiteral("auftrag")), QString(47, QLatin1Char('7')));
    // The typed date is printed.
    EXPECT_TRUE(preview(&Tprintmain::rb_none).join(QLatin1Char('\n')).contains(QStringLiteral("Date                          : 1.1.2025")));

    // Cancel copies nothing back.
    QTimer::singleShot(0, [&] {
        auto* para = qobject_cast<Tprint_para*>(QApplication::activeModalWidget());
        ASSERT_NE(para, nullptr);
        // Changes the field alone. The parameters must still hold the comment from open_identified
        // after Cancel.
        para->ed_kom1->setText(QStringLiteral("not kept"));
        QTest::mouseClick(para->CancelBtn, Qt::LeftButton);
    });
    QTest::mouseClick(Tprintmain::instance()->but_info, Qt::LeftButton);
    EXPECT_EQ(u.comment1, QStringLiteral("Line 3, axis X"));
}

// Saves the connected drive's values to a file, opens that file offline and prints from it. The
// report has to state that it is offline and name the file.
TEST_F(ReportFixture, OfflineReportReadsTheFileTable)
{
    open_identified();
    const QString dco = m_dir.filePath(QStringLiteral("set.dco"));
    // Emptied and sized for sets up to 71 before the file is written.
    main->g().position_set->clear();
    main->g().position_set->set_pos_max(71);
    main->g().commproc->commblock()->write_to_file(dco);
    // These questions may come up while the file is opened. They are allowed, not expected, so the
    // test does not depend on which of them appear.
    boxes.allow(get_text(1622));
    boxes.allow(get_text(1389));
    boxes.allow(get_text(44));
    allow_controller_type_questions();
    main->open_offline(dco);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    const QStringList lines = preview(&Tprintmain::rb_none);
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Status                        : offline"))) << all.left(2000).toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Offline file: ") + dco));
}


// The drive refuses the selection of position set 2 (plainly, or with a stale "OK!" in front
// of its refusal) while the report's values are read: no report shows set 1's target as set
// 2's; the set is named as any object that could not be read.
struct ReportSetRefused {
    // Becomes the end of the test's name, so it may hold letters and digits but no blanks.
    const char* name;
    int behind_late;  // refusals that come behind a stale "OK!"
};

// Adds the parameter to the report fixture, so each refusal runs with the same drive and helpers
// as the other tests.
class ReportSetRefusedTest : public ReportFixture, public ::testing::WithParamInterface<ReportSetRefused> {};

TEST_P(ReportSetRefusedTest, NoValueOfAnotherSetIsPrintedAndTheSetIsNamed)
{
    open_identified();
    // Takes the pointer's address from the object table and not as a fixed number. With the
    // address 0x0500 the refused command would be OW:0500:00000002, the selection of set 2.
    const QString write = QStringLiteral("OW:%1:").arg(main->g().commproc->get_KO_adr(QStringLiteral("posi_bus0_pointer")), 4, 16,
                                                      QLatin1Char('0')).toUpper();
    m_emu.add_model(std::make_unique<RefusedBehindLateOk>(m_emu, write + QStringLiteral("00000002"), -1, GetParam().behind_late));
    boxes.expect(QStringLiteral("Position sets that could not be read from the servo: 2."));
    const QStringList lines = preview(&Tprintmain::rb_all);
    EXPECT_TRUE(boxes.all_consumed());
    // One unreadable set stops the whole report: no preview opens, not even one with a gap.
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
    // Named as the user knows the value, not by the object table's internal name.
    EXPECT_TRUE(shown.contains(value_name(QStringLiteral("posi_bus0_x_end_h")) + QStringLiteral(" (position set 2)")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("posi_bus0_x_end_h"))) << shown.toStdString();
    qint32 v = 0;
    // The drive itself still holds 65536 for set 2, so the set was missing because its selection
    // was refused and not because its value was lost or overwritten.
    EXPECT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 2, &v));
    EXPECT_EQ(v, 2 * 32768);
}

// Runs the test twice, with 0 for a plain refusal and 1 for a refusal behind a stale OK. The last
// argument names each run after its parameter, not by an index.
INSTANTIATE_TEST_SUITE_P(Refusals, ReportSetRefusedTest,
                         ::testing::Values(ReportSetRefused{"Plainly", 0}, ReportSetRefused{"BehindStaleOk", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
