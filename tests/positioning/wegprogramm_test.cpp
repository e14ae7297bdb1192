// The course-program table and its line editor on real widgets against the emulated drive:
// the first read in its wire order, the rows, a line edited and what the drive then holds,
// files saved and loaded back, refused files that change nothing, a full disk, the download
// with its output-stage question, and a program run in debug mode that the table follows.
#include "positioning/wegprogramm.h"

#include "comm/wayfile.h"
#include "core/device_support.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "core/textfile.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/livedrive.h"
#include "positioning/positioningopeners.h"
#include "positioning/weg_edit.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <set>

namespace tvx::test {
namespace {

constexpr std::uint32_t posi(std::uint32_t set) { return 0xC05000u | set; }
constexpr std::uint32_t jump(std::uint32_t line) { return 0xD05000u | line; }

class WegprogTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        set_way_edit_mode(true);
        g.servo_info = std::make_unique<TServoInformation>(dir.filePath(QStringLiteral("motor.ini")));
        g.servo_info->firmware().set_step(2, 1);
        g.servo_info->firmware().set_custom(5);
        g.servo_info->firmware().set_main(3, 2);
        g.prog_folder = dir.path() + QStringLiteral("/");
        course = drive.model<emu::CourseProgram>();
        motion = drive.model<emu::DriveMotion>();
        live = drive.model<emu::LiveDrive>();
        ASSERT_TRUE(course && motion && live);
    }
    void open()
    {
        open_task(QStringLiteral("wegprogramm"));
        table = qobject_cast<TForm_wegprogDlg*>(tasks.find(QStringLiteral("wegprogramm")));
        ASSERT_TRUE(table);
        settle();
    }
    void settle()
    {
        ASSERT_TRUE(run_until([&] { return table->get_state() == prog_update && !table->busy() && !table->download_pending() && table->but_read_from_file->isEnabled(); },
                              20000));
    }
    TWegEditDlg* editor() { return qobject_cast<TWegEditDlg*>(tasks.find(QStringLiteral("weg_edit"))); }
    void open_editor(int line)
    {
        table->sgrid_data->setCurrentCell(line, 0);
        table->but_edit_mode->click();
        ASSERT_TRUE(editor());
        ASSERT_TRUE(run_until([&] { return editor()->get_state() == prog_update && !editor()->busy(); }));
    }
    void program(const std::vector<std::pair<int, std::uint32_t>>& lines)
    {
        for (const auto& [n, w] : lines)
            ASSERT_TRUE(course->set_line(n, w));
    }
    QStringList row(int line)
    {
        QStringList r;
        for (int c = 0; c < 9; ++c)
            r << table->cell(line, c);
        return r;
    }
    std::vector<std::uint32_t> drive_lines()
    {
        std::vector<std::uint32_t> v;
        for (int n = 0; n < course->capacity(); ++n)
            v.push_back(course->line(n));
        return v;
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Loads a file through the button, answering the file dialog.
    void load(const QString& path)
    {
        boxes.expect_file(path);
        table->but_read_from_file->click();
    }
    void set_sets()
    {
        for (int s : {62, 63}) {
            ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), s, (s - 60) * 65536));
            ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_v_max"), s, 600 * 4096));
            ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_a_acc"), s, 10000 * 256));
            ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_a_dec"), s, 10000 * 256));
            ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_ctrl"), s, 0));
        }
    }

    // The table shown and active, as after the user's click on it.
    void show_table()
    {
        table->show();
        table->window()->activateWindow();
        QApplication::setActiveWindow(table->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(table->window()));
    }
    // The user clicks on a line of the table (in edit mode this opens the line in the editor).
    void click_line(int line)
    {
        QTableWidget* grid = table->sgrid_data;
        grid->scrollToItem(grid->item(line, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(line, 1)).center());
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2)); }
    // The table open and shown (once), the user's click on `line`, its editor at rest with the
    // line read.
    void edit_line(int line)
    {
        if (!table) {
            open();
            ASSERT_NO_FATAL_FAILURE(show_table());
        }
        click_line(line);
        ASSERT_TRUE(run_until([&] { return editor_at_rest(line) && editor()->line_read(); }));
    }
    // The editor has read (or failed to read) the line it was opened for.
    bool editor_at_rest(int line)
    {
        return editor() && editor()->line() == line && editor()->get_state() == prog_update && !editor()->busy();
    }
    // The drive refuses the next `times` answers for the object once the window has asked for
    // `after` lines (a refusal in the middle of the first read).
    void refuse_line_read_after(int after, int times = 1)
    {
        const QString read = QStringLiteral("or:") + address("ftd_line_course_prog");
        main->before_step = [this, read, after, times] {
            if (wire().count(read) == after) {
                drive.set_error_answer(QStringLiteral("ftd_line_course_prog"), 8, times);
                main->before_step = nullptr;
            }
        };
    }

    QPointer<TForm_wegprogDlg> table;
    emu::CourseProgram* course = nullptr;
    emu::DriveMotion* motion = nullptr;
    emu::LiveDrive* live = nullptr;
};

TEST_F(WegprogTest, FirstReadGoesLineByLineInItsWireOrderAndShowsTheRows)
{
    program({{0, posi(62)}, {1, 0x001000}, {2, 0}, {3, 0xA10000u | 4u | (9u << 6)}, {31, jump(29)}});
    open();
    EXPECT_EQ(table->capacity(), 32);
    EXPECT_EQ(table->sgrid_data->rowCount(), 32);
    QStringList expected;
    for (int n = 0; n < 32; ++n)
        expected << QStringLiteral("ow:%1:%2").arg(address("ftd_pointer_course_prog"), QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper())
                 << QStringLiteral("or:") + address("ftd_line_course_prog") << QStringLiteral("or:") + address("ioh_dout_data");
    expected << QStringLiteral("or:") + address("ioh_din") << QStringLiteral("or:") + address("stat_conf2_1");
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(row(0), (QStringList{"0", "Posi", "ignore", "automatic", "62", "ignore", "-", "Off", "Off"}));
    EXPECT_EQ(row(1), (QStringList{"1", "???", "???", "???", "???", "???", "???", "???", "???"}));
    EXPECT_EQ(row(2), (QStringList{"2", "End", "accept", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(row(3), (QStringList{"3", "Level N1", "accept", "complete(pos.)", "4", "-", "9", "On", "On"}));
    EXPECT_EQ(row(31), (QStringList{"31", "Jump", "ignore", "automatic", "29", "ignore", "-", "Off", "Off"}));
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Course program"));
    EXPECT_TRUE(table->but_edit_mode->isEnabled());
    EXPECT_FALSE(table->gb_debug->isVisibleTo(table));
}

TEST_F(WegprogTest, NotOpenedOffline)
{
    g.param_mode = TGlob::param_offline;
    boxes.expect(QStringLiteral("This function needs serial communication!"));
    open_task(QStringLiteral("wegprogramm"));
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("wegprogramm")));
}

TEST_F(WegprogTest, LineEditedInTheEditorReachesTheDriveAndTheTable)
{
    program({{5, posi(3)}});
    open();
    open_editor(5);
    TWegEditDlg* ed = editor();
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Course program line 5"));
    EXPECT_EQ(ed->urg_command->ItemIndex(), 0);
    EXPECT_EQ(ed->ucb_next1_follow->currentText(), QStringLiteral("3"));
    EXPECT_EQ(ed->ucb_next1_follow->count(), 64);
    clear_wire();
    // A jump to line 12 with STOP evaluated.
    ed->urg_command->button(1)->click();
    ASSERT_TRUE(run_until([&] { return !ed->busy() && ed->prog().kind == TWayProg::kind_jump; }));
    EXPECT_EQ(ed->ucb_next1_follow->count(), 32);
    ed->ucb_next1_follow->setCurrentIndex(12);
    ed->ucb_stop->click();
    ASSERT_TRUE(run_until([&] { return !ed->busy() && course->line(5) == 0x90500Cu; }));
    EXPECT_EQ(course->line(5), 0x90500Cu);
    // Each write selects the line, reads the pointer (its "OK!" alone proves nothing) and
    // writes the line within one hold; the line is not read back.
    const QString ptr = QStringLiteral("ow:") + address("ftd_pointer_course_prog") + QStringLiteral(":00000005");
    const QStringList w = wire();
    ASSERT_GE(w.size(), 3);
    EXPECT_EQ(w[0], ptr);
    EXPECT_EQ(w[1], QStringLiteral("or:") + address("ftd_pointer_course_prog"));
    EXPECT_TRUE(w[2].startsWith(QStringLiteral("ow:") + address("ftd_line_course_prog")));
    EXPECT_FALSE(w.join(QLatin1Char(' ')).contains(QStringLiteral("or:") + address("ftd_line_course_prog")));
    // The table takes the handed-over word on its next tick in edit mode.
    ASSERT_TRUE(run_until([&] { return table->line_table()[5] == 0x90500Cu; }));
    EXPECT_EQ(row(5), (QStringList{"5", "Jump", "accept", "automatic", "12", "ignore", "-", "Off", "Off"}));
}

TEST_F(WegprogTest, EditorDisplayRulesAndItsCorrections)
{
    // An unknown word, a jump beyond the highest line, a level query.
    program({{0, 0x001000}, {1, jump(40)}, {2, 0xB00000u | 4u | (9u << 6)}, {3, 0}});
    open();
    open_editor(0);
    TWegEditDlg* ed = editor();
    EXPECT_TRUE(ed->gb_mode_unknown->isVisibleTo(ed));
    EXPECT_FALSE(ed->urg_command->isVisibleTo(ed));
    EXPECT_EQ(ed->lab_mode_unknown->text(), QStringLiteral("Unknown command!"));
    idle(20);
    EXPECT_EQ(course->line(0), 0x001000u) << "nothing is written until RESET";
    ed->but_reset->click();
    ASSERT_TRUE(run_until([&] { return !ed->busy() && course->line(0) != 0x001000u; }));
    EXPECT_EQ(course->line(0) & 0xB00000u, 0x800000u) << "a position branch";

    // The jump target shows the highest line, and the next write stores it.
    table->sgrid_data->setCurrentCell(1, 0);
    table->but_edit_mode->click();
    ASSERT_TRUE(run_until([&] { return ed->line() == 1 && ed->get_state() == prog_update && !ed->busy(); }));
    EXPECT_EQ(ed->ucb_next1_follow->currentText(), QStringLiteral("31"));
    EXPECT_EQ(course->line(1), jump(40));
    ed->ucb_stop->click();
    ASSERT_TRUE(run_until([&] { return !ed->busy() && course->line(1) != jump(40); }));
    EXPECT_EQ(course->line(1) & 0x3Fu, 31u);

    // A level query of NEXT2: the level group instead of the mode groups.
    table->sgrid_data->setCurrentCell(2, 0);
    table->but_edit_mode->click();
    ASSERT_TRUE(run_until([&] { return ed->line() == 2 && ed->get_state() == prog_update && !ed->busy(); }));
    EXPECT_EQ(ed->urg_command->ItemIndex(), 2);
    EXPECT_FALSE(ed->ucb_next1->isChecked());
    EXPECT_TRUE(ed->ucb_next2->isChecked());
    EXPECT_TRUE(ed->urg_level_options->isVisibleTo(ed));
    EXPECT_FALSE(ed->urg_next2->isVisibleTo(ed));
    EXPECT_EQ(ed->gr_next1->title(), QStringLiteral("NEXT2 = HIGH"));
    // Clicking NEXT2 off turns NEXT1 on: exactly one input is queried.
    ed->ucb_next2->click();
    EXPECT_TRUE(ed->ucb_next1->isChecked());
    ASSERT_TRUE(run_until([&] { return !ed->busy() && (course->line(2) >> 20 & 3u) == 2u; }));
    EXPECT_EQ(ed->gr_next1->title(), QStringLiteral("NEXT1 = HIGH"));
    // The level group decides bit 16, whatever the hidden mode group holds.
    EXPECT_EQ(course->line(2) & 0x30000u, 0u);
    ed->urg_level_options->button(0)->click();
    ASSERT_TRUE(run_until([&] { return !ed->busy() && (course->line(2) & 0x10000u) != 0; }));

    // The end of the program: only the command and STOP.
    table->sgrid_data->setCurrentCell(3, 0);
    table->but_edit_mode->click();
    ASSERT_TRUE(run_until([&] { return ed->line() == 3 && ed->get_state() == prog_update && !ed->busy(); }));
    EXPECT_EQ(ed->urg_command->ItemIndex(), 3);
    EXPECT_TRUE(ed->ucb_stop->isVisibleTo(ed));
    EXPECT_FALSE(ed->ucb_dout1->isVisibleTo(ed));
    EXPECT_FALSE(ed->gr_next1->isVisibleTo(ed));
}

TEST_F(WegprogTest, ExitWaitsForThePendingChange)
{
    program({{4, posi(1)}});
    open();
    open_editor(4);
    TWegEditDlg* ed = editor();
    ed->ucb_dout1->setCurrentIndex(0);  // DOUT1 on
    // The editor puts nothing back: Exit reads the line back and names it as left changed.
    boxes.expect(QStringLiteral("the line editor writes each change at once and does not put it back on Exit"));
    ed->but_cancel->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("weg_edit")));
    EXPECT_EQ(course->line(4), posi(1) & ~0x1000u);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(WegprogTest, SavedAndLoadedBackByteForByte)
{
    program({{0, posi(62)}, {1, posi(63)}, {2, jump(0)}, {31, 0x400FC5}});
    open();
    const QString first = file("prog");
    boxes.expect_file(first);
    table->but_write_to_file->click();
    const QString saved = first + QStringLiteral(".WAY");
    const QByteArray bytes = read_file(saved);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("[main]\r\ncourse_program=1\r\nversion=2.1.5.3.2\r\nlines=32\r\n[program]\r\n"
                                 "line_0000=0x00C0503E\r\n"));
    EXPECT_EQ(boxes.file_dialogs().back().folder, dir.path() + QStringLiteral("/WAY"));

    // The drive forgets its program; the file brings it back.
    for (int n = 0; n < 32; ++n)
        course->set_line(n, 0);
    load(saved);
    settle();
    EXPECT_EQ(course->line(0), posi(62));
    EXPECT_EQ(course->line(2), jump(0));
    EXPECT_EQ(course->line(31), 0x400FC5u);
    EXPECT_EQ(table->line_table()[1], posi(63));

    // Saved again over the first file (asked first): the same bytes.
    boxes.expect_file(saved);
    boxes.expect(QStringLiteral("already exists! Overwrite?"), mr_yes);
    table->but_write_to_file->click();
    EXPECT_EQ(read_file(saved), bytes);
}

TEST_F(WegprogTest, RefusedFilesLeaveTheDriveAndTheTableAsTheyWere)
{
    program({{0, posi(62)}, {7, jump(3)}});
    open();
    const std::vector<std::uint32_t> before = drive_lines();
    const QStringList row7 = row(7);
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<std::pair<QString, int>> boxes;  // text part, answer
    };
    QByteArray full = "[main]\r\ncourse_program=1\r\nversion=2.1.5.3.2\r\nlines=32\r\n[program]\r\n";
    for (int n = 0; n < 32; ++n)
        full += QStringLiteral("line_%1=0x00D05001\r\n").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
    QByteArray too_many = "[main]\r\ncourse_program=1\r\nversion=2.1.5.3.2\r\nlines=40\r\n[program]\r\n";
    for (int n = 0; n < 40; ++n)
        too_many += QStringLiteral("line_%1=0x00D05001\r\n").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
    const Case cases[] = {
        {"not a program", "[main]\r\nlines=0\r\n", {{"Invalid File", mr_ok}}},
        {"bad key", QByteArray(full).replace("line_0007=", "line_00x7="), {{"Invalid File (1)", mr_ok}}},
        {"unused bits", QByteArray(full).replace("line_0007=0x00D05001", "line_0007=0x01D05001"), {{"Invalid File (3)", mr_ok}}},
        {"eight F", QByteArray(full).replace("line_0007=0x00D05001", "line_0007=0xFFFFFFFF"), {{"Invalid File (3)", mr_ok}}},
        {"bad version", QByteArray(full).replace("version=2.1.5.3.2", "version=2.1.5.x.2"), {{"not a version number", mr_ok}}},
        {"lines differ", QByteArray(full).replace("lines=32", "lines=33"), {{"The 'lines' entry (33) does not coincide", mr_ok}}},
        {"too many lines, No", too_many, {{"(40 lines) cannot be loaded entirely into the servo (capacity: 32 lines)", mr_no}}},
        {"keys beyond the lines", QByteArray(full).replace("line_0007=", "line_0047="), {{"line 47 is not below lines=32", mr_ok}}},
        {"newer firmware, then bad key", QByteArray(full).replace("version=2.1.5.3.2", "version=2.2.0.0.0").replace("line_0003=", "line_000?="),
         {{"newer firmware version", mr_ok}, {"Invalid File (1)", mr_ok}}},
    };
    for (const Case& c : cases) {
        const QString p = file("bad.way");
        write_file(p, c.text);
        for (const auto& [part, answer] : c.boxes)
            boxes.expect(part, answer);
        load(p);
        EXPECT_TRUE(boxes.all_consumed()) << c.name;
        EXPECT_FALSE(table->download_pending()) << c.name;
        idle(10);
        EXPECT_EQ(drive_lines(), before) << c.name;
        EXPECT_EQ(row(7), row7) << c.name;
        EXPECT_EQ(table->line_table()[7], jump(3)) << c.name;
    }
}

TEST_F(WegprogTest, ShortAndLongFilesDownloadExactlyTheirLines)
{
    program({{9, posi(9)}, {10, posi(10)}, {31, posi(31)}});
    open();
    QByteArray ten = "[main]\r\ncourse_program=1\r\nversion=2.1.5.3.2\r\nlines=10\r\n[program]\r\n";
    for (int n = 9; n >= 0; --n)  // any key order
        ten += QStringLiteral("line_%1=0x00D050%2\r\n").arg(n, 4, 10, QLatin1Char('0')).arg(n, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
    write_file(file("ten.way"), ten);
    boxes.expect(QStringLiteral("(10 lines) requires less space than it is available in the sevo (32 lines)"));
    load(file("ten.way"));
    settle();
    EXPECT_EQ(course->line(0), jump(0));
    EXPECT_EQ(course->line(9), jump(9));
    EXPECT_EQ(course->line(10), posi(10)) << "lines beyond the file keep their words";

    QByteArray forty = "[main]\r\ncourse_program=1\r\nversion=2.1.5.3.2\r\nlines=40\r\n[program]\r\n";
    for (int n = 0; n < 40; ++n)
        forty += QStringLiteral("line_%1=0x00C0503%2\r\n").arg(n, 4, 10, QLatin1Char('0')).arg(QLatin1Char(n % 2 ? 'F' : 'E')).toLatin1();
    write_file(file("forty.way"), forty);
    boxes.expect(QStringLiteral("(40 lines) cannot be loaded entirely"), mr_yes);
    load(file("forty.way"));
    settle();
    EXPECT_EQ(course->line(31), posi(63));
    EXPECT_EQ(course->line(30), posi(62));
}

TEST_F(WegprogTest, DownloadAsksToDisableTheOutputStage)
{
    program({{0, posi(1)}});
    open();
    const QString p = file("one.way");
    ASSERT_TRUE(write_way_file(p, QStringLiteral("2.1.5.3.2"), std::vector<std::uint32_t>(32, jump(5))));
    set_drive("rs232_kommando", 1);  // output stage on
    boxes.expect(QStringLiteral("Please disable the output stage NOW!"), mr_no);
    boxes.expect(QStringLiteral("The course program was not loaded!"));
    load(p);
    ASSERT_TRUE(run_until([&] { return !table->download_pending() && !table->busy() && table->but_read_from_file->isEnabled(); }));
    EXPECT_EQ(course->line(0), posi(1));
    EXPECT_EQ(table->line_table()[0], posi(1));

    // Yes: the status word is read again; once the stage is off the download runs.
    boxes.expect(QStringLiteral("Please disable the output stage NOW!"), mr_yes);
    load(p);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    set_drive("rs232_kommando", 2);
    settle();
    EXPECT_EQ(course->line(0), jump(5));
    EXPECT_EQ(course->line(31), jump(5));
}

TEST_F(WegprogTest, FullDiskKeepsTheOldFile)
{
    open();
    const QString p = file("keep.way");
    write_file(p, "[main]\r\ncourse_program=1\r\nlines=0\r\n");
    const QByteArray old = read_file(p);
    fail_next_write_after(20);
    boxes.expect_file(p);
    boxes.expect(QStringLiteral("already exists! Overwrite?"), mr_yes);
    boxes.expect(QStringLiteral("File not saved!"));
    table->but_write_to_file->click();
    EXPECT_EQ(read_file(p), old);
}

TEST_F(WegprogTest, DebugModeFollowsTheRunningProgram)
{
    set_sets();
    // Written through the table: A<->B between sets 62 and 63 on lines 29..31.
    std::vector<std::uint32_t> words(32, 0);
    words[29] = posi(62);
    words[30] = posi(63);
    words[31] = jump(29);
    ASSERT_TRUE(write_way_file(file("ab.way"), QStringLiteral("2.1.5.3.2"), words));
    open();
    load(file("ab.way"));
    settle();
    EXPECT_EQ(drive_lines(), words);

    set_drive("ftd_line_course_prog_start", 0x1D1D);
    set_drive("stat_conf2_1", 0x40);
    live->set_din(0x248);  // DIN3 high: positions by the course program (mode code 5)
    set_drive("rs232_kommando", 1);
    set_drive("rs232_kommando", 81);
    table->urg_mode->button(TForm_wegprogDlg::mode_debug)->click();
    EXPECT_FALSE(way_edit_mode());
    EXPECT_TRUE(table->gb_debug->isVisibleTo(table));
    EXPECT_FALSE(table->but_edit_mode->isEnabled());

    std::set<int> lines_seen;
    bool reached62 = false, reached63 = false;
    for (int i = 0; i < 3000 && !(reached62 && reached63 && lines_seen.size() == 3); ++i) {
        idle_cycle();
        const QList<QTableWidgetItem*> sel = table->sgrid_data->selectedItems();
        if (!sel.isEmpty() && table->lb_act_nr->text() != QLatin1String("-")) {
            const int active = table->lb_act_nr->text().toInt();
            ASSERT_EQ(sel.front()->row(), active);
            lines_seen.insert(active);
        }
        if (!motion->moving() && drive_value("psel_x_act") == 2 * 65536 && table->lb_act_pos->text() == QLatin1String("62"))
            reached62 = true;
        if (!motion->moving() && drive_value("psel_x_act") == 3 * 65536 && table->lb_act_pos->text() == QLatin1String("63"))
            reached63 = true;
    }
    EXPECT_TRUE(reached62);
    EXPECT_TRUE(reached63);
    // Line 31 jumps within a millisecond: the table sees the two position lines.
    EXPECT_TRUE(lines_seen.count(29) && lines_seen.count(30)) << lines_seen.size();
    EXPECT_TRUE(table->led_weg_aktiv->Value());
    EXPECT_FALSE(table->led_weg_halt->Value());
    EXPECT_EQ(table->mode_code(), 5);
    // The table scrolled to the running lines.
    const int active = table->lb_act_nr->text().toInt();
    QTableWidget* grid = table->sgrid_data;
    ASSERT_GT(grid->viewport()->height(), 0);
    EXPECT_LE(grid->rowAt(0), active);
    const int last = grid->rowAt(grid->viewport()->height() - 1);
    EXPECT_TRUE(last < 0 || active <= last);

    set_drive("rs232_kommando", 80);
    ASSERT_TRUE(run_until([&] { return table->led_weg_halt->Value(); }));
    EXPECT_FALSE(table->led_weg_aktiv->Value());
}

// A line the editor could not read: no field of another line stands under its caption,
// nothing can be changed and nothing is written into it; read later, it is shown and edited.
TEST_F(WegprogTest, EditorShowsALineItCouldNotReadAsUnreadAndWritesNothing)
{
    program({{4, posi(1)}, {5, 0xD05004u}});
    ASSERT_NO_FATAL_FAILURE(edit_line(4));
    TWegEditDlg* ed = editor();
    EXPECT_EQ(ed->urg_command->ItemIndex(), 0);

    drive.set_error_answer(QStringLiteral("ftd_line_course_prog"), 8, 1);
    click_line(5);
    ASSERT_TRUE(run_until([&] { return editor_at_rest(5); }));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Course program line 5"));
    EXPECT_FALSE(ed->line_read());
    EXPECT_TRUE(ed->lab_message->isVisibleTo(ed));
    EXPECT_TRUE(ed->lab_message->text().startsWith(QStringLiteral("Line 5 could not be read from the drive.")))
        << ed->lab_message->text().toStdString();
    EXPECT_TRUE(ed->lab_message->toolTip().startsWith(QStringLiteral("The drive refused")));
    for (QWidget* w : std::initializer_list<QWidget*>{ed->urg_command, ed->gr_options, ed->gr_next1, ed->gr_next2,
                                                      ed->urg_level_options, ed->gb_mode_unknown})
        EXPECT_FALSE(w->isVisibleTo(ed)) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{ed->urg_command, ed->gr_options, ed->gr_next1, ed->gr_next2,
                                                      ed->ucb_stop, ed->ucb_dout1, ed->but_reset})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    clear_wire();
    idle(50);
    for (const QString& line : wire())
        EXPECT_FALSE(line.startsWith(QStringLiteral("ow:"))) << line.toStdString();
    EXPECT_EQ(course->line(5), 0xD05004u);
    EXPECT_EQ(course->line(4), posi(1));

    // Opened again, the line is read and can be edited.
    click_line(5);
    ASSERT_TRUE(run_until([&] { return editor_at_rest(5) && ed->line_read(); }));
    EXPECT_FALSE(ed->lab_message->isVisibleTo(ed));
    EXPECT_EQ(ed->urg_command->ItemIndex(), 1);
    EXPECT_TRUE(ed->ucb_stop->isEnabled());
    click(ed->ucb_stop);
    ASSERT_TRUE(run_until([&] { return !ed->busy() && course->line(5) != 0xD05004u; }));
    EXPECT_EQ(course->line(5), 0xD05004u ^ (1u << 22));
}

// A refused line number (the word would go into another line) or a refused word: the editor
// reads the line back, shows what the drive holds and says that the line was not written; the
// table keeps the drive's word.
TEST_F(WegprogTest, EditorShowsARefusedWriteAndTheDrivesWord)
{
    for (const char* refused : {"ftd_pointer_course_prog", "ftd_line_course_prog"}) {
        SCOPED_TRACE(refused);
        program({{3, posi(2)}, {4, posi(1)}});
        ASSERT_NO_FATAL_FAILURE(edit_line(4));
        TWegEditDlg* ed = editor();
        EXPECT_FALSE(ed->lab_message->isVisibleTo(ed));
        const std::uint32_t in_table = table->line_table()[4];
        drive.set_error_answer(QString::fromLatin1(refused), 8, 1);
        click(ed->ucb_stop);
        ASSERT_TRUE(run_until([&] { return editor_at_rest(4) && ed->lab_message->isVisibleTo(ed); }));
        EXPECT_TRUE(ed->lab_message->text().startsWith(QStringLiteral("Line 4 was not written"))) << ed->lab_message->text().toStdString();
        EXPECT_TRUE(ed->line_read());
        EXPECT_EQ(ed->prog().word, posi(1));
        EXPECT_FALSE(ed->ucb_stop->isChecked()) << "the drive's word: STOP ignored";
        EXPECT_EQ(course->line(4), posi(1));
        EXPECT_EQ(course->line(3), posi(2));
        idle(20);
        EXPECT_EQ(table->line_table()[4], in_table) << "nothing handed over";

        // The next change goes in, and the notice is gone.
        click(ed->ucb_stop);
        ASSERT_TRUE(run_until([&] { return !ed->busy() && course->line(4) == (posi(1) & ~(1u << 22)); }));
        EXPECT_FALSE(ed->lab_message->isVisibleTo(ed));
        ASSERT_TRUE(run_until([&] { return table->line_table()[4] == course->line(4); }));
    }
}

// The line's write refused once, the refusal coming behind a stray "OK!" that the editor takes
// for the write's own answer, at gaps from none to half a second: the editor reads the line back
// and shows what the drive holds, the table too, and says that the line was not written
// whenever the drive does not hold it.
TEST_F(WegprogTest, EditorReadsALineBackThatWentOutOverALineOutOfStep)
{
    for (const int gap : {0, 5, 10, 20, 40, 60, 90, 150, 250, 400}) {
        SCOPED_TRACE(gap);
        program({{3, posi(2)}, {4, posi(1)}});
        ASSERT_NO_FATAL_FAILURE(edit_line(4));
        TWegEditDlg* ed = editor();
        drive.set_stray_ok_gap_ms(gap);
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address(QStringLiteral("ftd_line_course_prog")), 1, 1);
        RefusedBehindLateOk* refuser = model.get();
        drive.add_model(std::move(model));
        click(ed->ucb_stop);
        ASSERT_TRUE(run_until([&] { return refuser->refusals > 0 && editor_at_rest(4); }));
        idle(200);
        ASSERT_TRUE(run_until([&] { return editor_at_rest(4); }));
        refuser->disarm();
        EXPECT_EQ(table->line_table()[4], course->line(4)) << "the table shows what the drive holds";
        if (course->line(4) == posi(1)) {
            EXPECT_TRUE(ed->lab_message->isVisibleTo(ed) && ed->lab_message->text().startsWith(QStringLiteral("Line 4 was not written")))
                << ed->lab_message->text().toStdString();
        }
        if (ed->line_read()) {
            EXPECT_EQ(ed->prog().word, course->line(4)) << "the editor shows what the drive holds";
        }
    }
}

// A line whose first read was refused is shown as such, never as the end of the program; the
// file is saved only once every line has been read: "Program >> File" reads the unread lines
// again first and refuses, naming them, while any stays unread.
TEST_F(WegprogTest, ALineThatCouldNotBeReadIsShownSoAndNeverSaved)
{
    program({{2, posi(62)}, {3, 0xD05004u}, {4, 0}});
    refuse_line_read_after(3);
    open();
    show_table();
    EXPECT_FALSE(table->line_read(3));
    EXPECT_TRUE(table->line_read(2));
    EXPECT_TRUE(table->line_read(4));
    EXPECT_EQ(row(3), (QStringList{"3", "could not be read", "", "", "", "", "", "", ""}));
    EXPECT_TRUE(table->sgrid_data->item(3, 1)->toolTip().startsWith(QStringLiteral("The drive refused")));
    EXPECT_EQ(row(4), (QStringList{"4", "End", "accept", "-", "-", "-", "-", "-", "-"}));

    // Read again and refused again: nothing saved, the line named, no file asked for.
    const QString path = file("prog.way");
    drive.set_error_answer(QStringLiteral("ftd_line_course_prog"), 8, 1);
    boxes.expect(QStringLiteral("The course program was not saved: line(s) 3 could not be read from the drive."));
    clear_wire();
    click(table->but_write_to_file);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !table->busy(); }));
    EXPECT_TRUE(boxes.file_dialogs().empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList reread{QStringLiteral("ow:%1:00000003").arg(address("ftd_pointer_course_prog")),
                             QStringLiteral("or:") + address("ftd_line_course_prog")};
    EXPECT_EQ(wire(), reread) << "only the unread line is read again";

    // Read again successfully: the row shows the line, and the file holds its word.
    boxes.expect_file(path);
    click(table->but_write_to_file);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !table->busy(); }));
    EXPECT_TRUE(table->line_read(3));
    EXPECT_EQ(row(3), (QStringList{"3", "Jump", "ignore", "automatic", "4", "ignore", "-", "Off", "Off"}));
    EXPECT_TRUE(table->sgrid_data->item(3, 1)->toolTip().isEmpty());
    const QByteArray saved = read_file(path);
    EXPECT_TRUE(saved.contains("line_0003=0x00D05004\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("line_0002=0x00C0503E\r\n"));
}

TEST_F(WegprogTest, SwitchingToDebugClosesTheEditorAndExitClosesBoth)
{
    open();
    open_editor(0);
    table->urg_mode->button(TForm_wegprogDlg::mode_debug)->click();
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("weg_edit")));
    table->urg_mode->button(TForm_wegprogDlg::mode_edit)->click();
    ASSERT_TRUE(run_until([&] { return !table->busy(); }));
    open_editor(1);
    table->but_close->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("wegprogramm")));
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("weg_edit")));
    EXPECT_TRUE(way_edit_mode());
}

// A stray "OK!" (an earlier request's late answer) passes for the answer to a write the drive
// refuses, and the refusal comes one answer late: a line's word, or its line number (the word
// then lands in the line selected before). The download compares what the drive holds with
// the file, writes the differences again and reports the lines the drive still does not hold;
// the drive holds the file but for those.
struct CourseLateOk {
    const char* name;
    const char* refused;  // the object whose write the drive refuses ...
    std::uint32_t value;  // ... with this value
    int times;            // ... this often (-1: always)
    const char* report;   // what the box says of line 3 ("": no box)
};

class WegprogLateOkTest : public WegprogTest, public ::testing::WithParamInterface<CourseLateOk> {};

TEST_P(WegprogLateOkTest, TheDownloadComparesWritesAgainAndReportsWhatTheDriveDoesNotHold)
{
    const CourseLateOk& c = GetParam();
    program({{2, posi(2)}, {3, posi(3)}});
    open();
    std::vector<std::uint32_t> words;
    for (std::uint32_t n = 0; n < 32; ++n)
        words.push_back(jump(n));
    const QString p = file("all.way");
    ASSERT_TRUE(write_way_file(p, QStringLiteral("2.1.5.3.2"), words));
    const QString prefix = QStringLiteral("ow:") + address(QString::fromLatin1(c.refused)) + QLatin1Char(':') +
                           QString::number(c.value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    auto model = std::make_unique<RefusedBehindLateOk>(drive, prefix, c.times);
    RefusedBehindLateOk* refusing = model.get();
    drive.add_model(std::move(model));
    const QString report = QLatin1String(c.report);
    if (!report.isEmpty())
        boxes.expect(QStringLiteral("The drive does not hold these lines of the course program as loaded:\nLine 3: ") + report);
    load(p);
    settle();
    EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(refusing->refusals, 1);
    EXPECT_GT(proc.line_fault_count(), 0u);
    std::vector<std::uint32_t> expected = words;
    if (!report.isEmpty())
        expected[3] = posi(3);
    EXPECT_EQ(drive_lines(), expected);
    // The table read the program back: a line whose number the drive still refuses is shown
    // as not read.
    for (int n = 0; n < 32; ++n)
        if (n != 3 || c.times > 0 || QLatin1String(c.refused) == QLatin1String("ftd_line_course_prog"))
            EXPECT_EQ(table->line_table()[static_cast<std::size_t>(n)], expected[static_cast<std::size_t>(n)]) << n;
        else
            EXPECT_TRUE(table->sgrid_data->item(3, 1)->toolTip().startsWith(QStringLiteral("The drive refused")));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WegprogLateOkTest,
    ::testing::Values(CourseLateOk{"Word", "ftd_line_course_prog", jump(3), -1, "The drive refused"},
                      CourseLateOk{"LineNumberOnce", "ftd_pointer_course_prog", 3, 1, ""},
                      CourseLateOk{"LineNumber", "ftd_pointer_course_prog", 3, -1, "The drive did not take the selection"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
