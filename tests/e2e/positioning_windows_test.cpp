// The positioning windows in the running program against the emulator on a pseudo-terminal:
// the command panel shown in the normal window set of the real main window, where a click on an
// operating mode and on the controller enable reach the drive; the positioning settings and the
// homing window from their menu entries, and a homing run started with GO that the drive
// completes.
#include "e2e/program_fixture.h"
#include "emulator/courseprogram.h"

namespace tvx::test {
namespace {

TEST(PositioningWindows, CommandPanelShowsAndSwitchesModeAndEnable)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.emu().set_value(QStringLiteral("seqc_opmode"), 16);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("look:TKommando,click:urb_nreg,click:ucb_frei");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TKommando \"Commands\""), 10000), 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("user: click:ucb_frei"), 10000), 0) << run.dump();
    run.serve(1500);
    qint32 mode = 0;
    ASSERT_TRUE(line.emu().value(QStringLiteral("seqc_opmode"), &mode));
    EXPECT_EQ(mode, 8);
    // The controller is enabled: the drive's output stage is on.
    qint32 stat = 0;
    ASSERT_TRUE(line.emu().value(QStringLiteral("rs232_stat_sum"), &stat));
    EXPECT_TRUE(stat & (1 << 14)) << stat;
}

TEST(PositioningWindows, SettingsAndHomingOpenFromTheMenusAndGoHomesTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.emu().set_value(QStringLiteral("psel_home_offs"), 5 * 65536);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral(
        "menu:men_PP_positionierung,look:TForm_Pos_Control,menu:men_PP_referenzpos,look:TRefPositionDlg,click:but_go");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TForm_Pos_Control \"Settings position sets / course program\""), 10000), 0)
        << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TRefPositionDlg \"Homing position\""), 10000), 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("user: click:but_go"), 10000), 0) << run.dump();
    run.serve(3000);
    EXPECT_TRUE(line.emu().transcript().contains(QStringLiteral("ow:0F12:00000022"))) << "homing command";
    qint32 stat = 0, pos = 0;
    ASSERT_TRUE(line.emu().value(QStringLiteral("rs232_stat_sum"), &stat));
    ASSERT_TRUE(line.emu().value(QStringLiteral("psel_x_act"), &pos));
    EXPECT_TRUE(stat & (1 << 20)) << "homed: " << stat;
    EXPECT_EQ(pos, 5 * 65536);
}

TEST(PositioningWindows, CourseProgramTableAndEditorShowInTheMainWindow)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    auto* course = line.emu().model<emu::CourseProgram>();
    ASSERT_TRUE(course);
    course->set_line(0, 0xC0503E);
    course->set_line(1, 0xD05000);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral(
        "menu:men_PP_wegprog,look:TForm_wegprogDlg,click:but_edit_mode,look:TWegEditDlg,click:urg_mode#0,"
        "look:gb_debug");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TForm_wegprogDlg \"Course program\""), 20000), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TWegEditDlg \"Course program line 0\""), 20000), 0) << run.dump();
    // Debug mode shows its lamps (and closes the editor).
    EXPECT_GE(run.wait_for(QStringLiteral("seen gb_debug"), 20000), 0) << run.dump();
}

}  // namespace
}  // namespace tvx::test
