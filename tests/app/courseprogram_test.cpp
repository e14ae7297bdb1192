// The course-program table and its line editor in the real main window against the emulated
// drive, worked by keys: Enter on a row opens the editor in front with the focus in it, Escape
// closes it and gives the focus back to the table (whose &-letters then act), Tab leaves the
// grid; a change to a level test is written once; course-program files start in their own
// folder, overwriting asks once, and a file that is cut short or holds a huge value is refused
// with a message that says why, fits on the screen and loads nothing.
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "emulator/courseprogram.h"
#include "platform/widgets/qtmessageservice.h"
#include "positioning/weg_edit.h"
#include "positioning/wegprogramm.h"
#include "testbed_fixture.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tvx::test {
namespace {

constexpr std::uint32_t posi(std::uint32_t set) { return 0xC05000u | set; }
constexpr std::uint32_t jump(std::uint32_t line) { return 0xD05000u | line; }

class CourseProgramTest : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown();
        if (HasFatalFailure())
            return;
        course = m_emu.model<emu::CourseProgram>();
        ASSERT_NE(course, nullptr);
    }

    TTaskList& tasks() { return *main->g().tasklist; }
    TForm_wegprogDlg* table() { return qobject_cast<TForm_wegprogDlg*>(tasks().find(QStringLiteral("wegprogramm"))); }
    TWegEditDlg* editor() { return qobject_cast<TWegEditDlg*>(tasks().find(QStringLiteral("weg_edit"))); }

    // Opened from the main menu, the table has read every line.
    void open_table()
    {
        QAction* item = main->action(QStringLiteral("men_PP_wegprog"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_NE(table(), nullptr);
        ASSERT_TRUE(run_until([&] {
            TForm_wegprogDlg* t = table();
            return t && t->get_state() == prog_update && !t->busy() && !t->download_pending() &&
                   t->but_read_from_file->isEnabled();
        }, 20000));
        flush_events();
    }
    bool editor_at_rest(int line)
    {
        TWegEditDlg* e = editor();
        return e && e->line() == line && e->get_state() == prog_update && !e->busy();
    }

    static QWidget* focus() { return QApplication::focusWidget(); }
    // A key as the user presses it: to the widget with the focus, else the active window.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = focus() ? focus() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, mods);
    }
    static bool inside(const QWidget* window, const QWidget* w) { return w && window && (w == window || window->isAncestorOf(w)); }
    // Tab (real keys) until the focus is on `target`.
    bool tab_to(QWidget* target)
    {
        for (int i = 0; i < 40; ++i) {
            if (inside(target, focus()))
                return true;
            key(Qt::Key_Tab);
        }
        return inside(target, focus());
    }
    // The user moves the table's current row by keys and presses Enter on it.
    void enter_on_row(int line)
    {
        QTableWidget* grid = table()->sgrid_data;
        ASSERT_EQ(focus(), grid);
        while (grid->currentRow() < line) {
            const int before = grid->currentRow();
            key(Qt::Key_Down);
            ASSERT_NE(grid->currentRow(), before);
        }
        while (grid->currentRow() > line)
            key(Qt::Key_Up);
        key(Qt::Key_Return);
    }

    QString address(const char* object) const
    {
        return Format(QStringLiteral("%04X"), static_cast<std::uint32_t>(main->g().commproc->get_KO_adr(QLatin1String(object))));
    }
    int writes_of(const char* object)
    {
        const QString prefix = QStringLiteral("ow:") + address(object) + QLatin1Char(':');
        int n = 0;
        for (const QString& l : m_emu.transcript())
            n += l.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    std::vector<std::uint32_t> drive_lines() const
    {
        std::vector<std::uint32_t> v;
        for (int n = 0; n < course->capacity(); ++n)
            v.push_back(course->line(n));
        return v;
    }
    QString way_folder() const { return main->g().prog_folder + QStringLiteral("WAY"); }

    emu::CourseProgram* course = nullptr;
};

TEST_F(CourseProgramTest, EnterOpensTheEditorInFrontEscapeGivesTheFocusBackToTheTable)
{
    ASSERT_TRUE(course->set_line(5, posi(3)));
    open_table();
    TForm_wegprogDlg* t = table();
    QTableWidget* grid = t->sgrid_data;
    // A freshly read table has the focus in its grid.
    ASSERT_EQ(focus(), grid);

    // Tab leaves the grid for the buttons; Shift+Tab comes back.
    const int row = grid->currentRow();
    key(Qt::Key_Tab);
    EXPECT_TRUE(inside(t, focus()));
    EXPECT_NE(focus(), grid);
    EXPECT_EQ(grid->currentRow(), row);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), grid);

    enter_on_row(5);
    ASSERT_NE(editor(), nullptr);
    ASSERT_TRUE(run_until([&] { return editor_at_rest(5); }));
    flush_events();
    TWegEditDlg* ed = editor();
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Course program line 5"));
    QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(ed->parentWidget());
    ASSERT_NE(frame, nullptr);
    QMdiArea* area = frame->mdiArea();
    ASSERT_NE(area, nullptr);
    // In front of the table and the window the user works in, the focus in its command.
    EXPECT_EQ(area->activeSubWindow(), frame);
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).back(), frame);
    EXPECT_TRUE(inside(ed->urg_command, focus())) << (focus() ? focus()->objectName().toStdString() : "no focus");
    EXPECT_TRUE(ed->but_cancel->isVisible());

    // Escape closes it; the table has the focus again, on the row it was on.
    key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return editor() == nullptr; }));
    flush_events();
    EXPECT_EQ(focus(), grid);
    EXPECT_EQ(grid->currentRow(), 5);
    EXPECT_EQ(area->activeSubWindow(), qobject_cast<QMdiSubWindow*>(t->parentWidget()));

    // Enter opens the editor again; Alt+E opens the menu bar's Error menu (its Exit gives the
    // letter up), and the editor stays; Escape closes the menu, the next its Exit, the next the
    // table's.
    key(Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return editor_at_rest(5); }));
    flush_events();
    key(Qt::Key_E, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_NE(popup, nullptr) << "the Error menu did not open";
    EXPECT_NE(editor(), nullptr);
    if (popup)
        QTest::keyClick(popup, Qt::Key_Escape);
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // Escape from the menu left the keys on the menu bar; the next gives them back.
    if (QApplication::focusWidget() == main->menuBar())
        QTest::keyClick(main->menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(inside(editor(), focus())) << (focus() ? focus()->objectName().toStdString() : "no focus");
    key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return editor() == nullptr; }));
    flush_events();
    EXPECT_EQ(focus(), grid);
    key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
    EXPECT_TRUE(run_until([&] { return table() == nullptr; }));
}

// Choosing the level test: the editor turns on the input it queries itself, and the drive gets
// the word once.
TEST_F(CourseProgramTest, ALevelTestIsWrittenOnce)
{
    ASSERT_TRUE(course->set_line(2, jump(4)));
    open_table();
    enter_on_row(2);
    ASSERT_TRUE(run_until([&] { return editor_at_rest(2); }));
    flush_events();
    TWegEditDlg* ed = editor();
    ASSERT_EQ(ed->urg_command->ItemIndex(), 1);
    ASSERT_TRUE(inside(ed->urg_command, focus()));
    m_emu.clear_transcript();
    key(Qt::Key_Down);  // "Level test"
    ASSERT_EQ(ed->urg_command->ItemIndex(), 2);
    ASSERT_TRUE(run_until([&] { return !ed->busy() && (course->line(2) >> 20 & 3u) == 2u; }));
    for (int i = 0; i < 50; ++i)
        pass(1);
    EXPECT_EQ(writes_of("ftd_line_course_prog"), 1) << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ed->ucb_next1->isChecked());
    EXPECT_FALSE(ed->ucb_next2->isChecked());
    // The word queries NEXT1 and keeps the line's targets.
    EXPECT_EQ(course->line(2) & 0xB00FFFu, 0xA00004u) << Format("%x", course->line(2)).toStdString();
    ASSERT_TRUE(run_until([&] { return table()->line_table()[2] == course->line(2); }));
}

// The file dialogs start in the program folder's WAY folder (made when missing) with no name;
// saving over a file asks once, the program's own question.
TEST_F(CourseProgramTest, FileDialogsStartInTheWayFolderAndOverwritingAsksOnce)
{
    ASSERT_FALSE(QFileInfo::exists(way_folder()));
    open_table();
    TForm_wegprogDlg* t = table();
    const QString saved = way_folder() + QStringLiteral("/prog.WAY");
    boxes.expect_file(way_folder() + QStringLiteral("/prog"));
    ASSERT_TRUE(tab_to(t->but_write_to_file));
    key(Qt::Key_Space);
    ASSERT_TRUE(boxes.all_consumed());
    ASSERT_EQ(boxes.file_dialogs().size(), 1u);
    const FileDialogRequest save = boxes.file_dialogs().back();
    EXPECT_EQ(save.folder, way_folder());
    EXPECT_TRUE(QFileInfo(save.folder).isDir());
    EXPECT_TRUE(save.file_name.isEmpty());
    EXPECT_FALSE(save.confirm_overwrite) << "the dialog would ask before the program does";
    ASSERT_TRUE(QFileInfo::exists(saved));

    // Over the same file: one question, and the file is written again.
    QFile::remove(saved);
    write_file(saved, "old");
    boxes.expect_file(saved);
    boxes.expect(QStringLiteral("already exists! Overwrite?"), mr_yes);
    key(Qt::Key_Space);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(boxes.shown_texts().size(), 1) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(read_file(saved).startsWith("[main]"));

    // The open dialog starts there too.
    boxes.expect_file(QString());
    ASSERT_TRUE(tab_to(t->but_read_from_file));
    key(Qt::Key_Space);
    EXPECT_EQ(boxes.file_dialogs().back().folder, way_folder());
    EXPECT_TRUE(boxes.file_dialogs().back().file_name.isEmpty());
}

// A file cut short, or with a value no box can show whole, is refused: the message says that
// nothing was loaded and why, is as wide as a screen at most, and the drive keeps its program.
TEST_F(CourseProgramTest, FilesCutShortOrWithHugeValuesAreRefusedAndSaySo)
{
    ASSERT_TRUE(course->set_line(0, posi(62)));
    ASSERT_TRUE(course->set_line(7, jump(3)));
    open_table();
    TForm_wegprogDlg* t = table();
    const std::vector<std::uint32_t> before = drive_lines();
    const int capacity = t->capacity();
    QByteArray full = "[main]\r\ncourse_program=1\r\nversion=" + main->g().servo_info->firmware().get_version_string().toLatin1() +
                      "\r\nlines=" + QByteArray::number(capacity) + "\r\n[program]\r\n";
    for (int n = 0; n < capacity; ++n)
        full += QStringLiteral("line_%1=0x00D05001\r\n").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
    const qsizetype program_at = full.indexOf("[program]");
    const QByteArray huge = "0x" + QByteArray(1 << 20, 'F');
    struct Case {
        const char* name;
        QByteArray text;
        QString why;  // in the message
    };
    const Case cases[] = {
        {"ends before its count of lines", full.left(full.indexOf("lines=")), QStringLiteral("The entry lines in [main] is missing")},
        {"no line at all", full.left(program_at).replace("lines=" + QByteArray::number(capacity), "lines=0"),
         QStringLiteral("holds no course program line")},
        {"ends in the program", full.left(full.indexOf("line_0010=")),
         Format(get_text(tx::lines_entry_does_not_740), capacity, 10)},
        {"ends in a value", full.left(full.size() - 8), QStringLiteral("not \"0x\" and eight hexadecimal digits")},
        {"ends without a [main]", QByteArray("[ma"), QStringLiteral("course_program=1 in [main] is missing")},
        {"huge value", QByteArray(full).replace("line_0007=0x00D05001", "line_0007=" + huge),
         QStringLiteral("line_0007=0xFFFF")},
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("cut.way"));
    ASSERT_TRUE(tab_to(t->but_read_from_file));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.text);
        boxes.clear();
        boxes.expect_file(path);
        boxes.expect(c.why);
        key(Qt::Key_Space);
        ASSERT_TRUE(boxes.all_consumed());
        ASSERT_EQ(boxes.shown().size(), 1u) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
        const MessageRequest& box = boxes.shown().back();
        EXPECT_TRUE(box.text.contains(get_text(tx::course_program_was_not_1665))) << box.text.toStdString();
        EXPECT_LT(box.text.size(), 400);
        const std::unique_ptr<QDialog> shown(QtMessageService::build_dialog(box));
        EXPECT_LE(shown->width(), screen->geometry().width());
        EXPECT_FALSE(t->download_pending());
        for (int i = 0; i < 20; ++i)
            pass(1);
        EXPECT_EQ(drive_lines(), before);
        EXPECT_EQ(t->line_table()[7], jump(3));
    }
}

}  // namespace
}  // namespace tvx::test
