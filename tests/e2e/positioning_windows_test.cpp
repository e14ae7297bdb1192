// The positioning windows in the running program against the emulator on a pseudo-terminal:
// the command panel shown in the normal window set of the real main window, where a click on an
// operating mode and on the controller enable reach the drive; the positioning settings and the
// homing window from their menu entries, and a homing run started with GO that the drive
// completes.
#include "e2e/program_fixture.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"

#include <csignal>
#include <sys/types.h>

namespace tvx::test {
namespace {

// Each test sets the emulated drive's starting values first, then hands a comma-separated list of
// user steps to the program through the environment and starts it. The program's log paces the
// test: waiting for "identified " shows the connection stands, and "user:" or "seen" lines show
// how far the steps have got. The result is then judged on the emulator's own values, transcript
// and models, not just on what the windows show. The last test goes further and ends the program
// in mid-motion, so its checks run against a drive that has outlived the process.
TEST(PositioningWindows, CommandPanelShowsAndSwitchesModeAndEnable)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    // Starts in a mode other than the expected 8, so the check below passes only if the click
    // changed it.
    line.emu().set_value(QStringLiteral("seqc_opmode"), 16);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("look:TKommando,click:urb_nreg,click:ucb_frei");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TKommando \"Commands\""), 10000), 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("user: click:ucb_frei"), 10000), 0) << run.dump();
    // The log line tells only that the click was made; the line is served on so that the resulting
    // requests can reach the drive before its values are read.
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
    // Five turns of 65536, i.e. 327680: a non-zero offset, so that an actual position of 0 cannot
    // pass for a finished homing run.
    line.emu().set_value(QStringLiteral("psel_home_offs"), 5 * 65536);
    ProgramRun::Options o;
    // Steps run in the order listed: GO comes last because its button belongs to the homing window
    // opened just before.
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral(
        "menu:men_PP_positionierung,look:TForm_Pos_Control,menu:men_PP_referenzpos,look:TRefPositionDlg,click:but_go");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TForm_Pos_Control \"Settings position sets / course program\""), 10000), 0)
        << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TRefPositionDlg \"Homing position\""), 10000), 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("user: click:but_go"), 10000), 0) << run.dump();
    run.serve(3000);
    // The transcript shows the program gave the command; the homed bit and the position below show
    // the drive carried it out.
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
    // The order matters: the table must be open before its edit button can be clicked, and the
    // editor is looked for before debug mode closes it.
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

// SIGTERM while the operator jogs the axis or runs the A<->B test: the program ends without a
// question, and afterwards the drive's axis is at rest, the course program stopped and what the
// test overwrote holds its old values again.
TEST(PositioningWindows, SigtermLeavesTheAxisAtRestAndTheDriveRestored)
{
    // The flag ab picks how motion is recognised: by the course program for the A<->B test, by the
    // axis itself for the jog.
    struct Case {
        const char* what;
        const char* steps;
        bool ab;
    };
    constexpr qint32 k_turn = 65536, k_ready = 1 << 15, k_homed = 1 << 20;
    // Three different values, so that lines put back in the wrong order are noticed too.
    const quint32 before[3] = {0x11, 0x22, 0x33};
    for (const Case c : {Case{"jog", "click:but_ein,press:but_tipp_rechts", false},
                         Case{"A<->B test", "click:but_ein,click:but_narf", true}}) {
        SCOPED_TRACE(c.what);
        DriveLine line;
        ASSERT_TRUE(line.ok());
        emu::DriveEmulator& drive = line.emu();
        drive.set_value(QStringLiteral("seqc_opmode"), 16);
        drive.set_value(QStringLiteral("ioh_din"), 1 << 9);
        drive.set_value(QStringLiteral("commh_ctrlenab_log"), 1);
        drive.set_value(QStringLiteral("rs232_stat_sum"), k_ready | k_homed);
        drive.set_value(QStringLiteral("posi_x_end_min"), -10 * k_turn);
        drive.set_value(QStringLiteral("posi_x_end_max"), 10 * k_turn);
        // This and the next value are compared again after the end; both are non-zero, so a
        // cleared value does not pass as restored.
        drive.set_value(QStringLiteral("ftd_line_course_prog_start"), 0x0102);
        drive.set_value(QStringLiteral("stat_conf2_1"), 1 << 5);
        ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 70, 60 * 4096));
        ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 62, 0));
        // Sets 62 and 63 hold targets one turn apart (0 and 65536), well inside the limits of ten
        // turns either way.
        ASSERT_TRUE(drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 63, k_turn));
        auto* motion = drive.model<emu::DriveMotion>();
        auto* course = drive.model<emu::CourseProgram>();
        ASSERT_TRUE(motion && course);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(course->set_line(29 + i, before[i]));

        ProgramRun::Options o;
        o.env[QStringLiteral("TVX_E2E_ACTION")] = QLatin1String(c.steps);
        // Answers the box containing this text with 6, which is Yes; the box comes before the
        // signal and so does not count as a question at the end.
        o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("overwrites course-program lines=6");
        o.prepare = [](const QString& data) {
            IniFile ini(data + QStringLiteral("/kxe.ini"));
            ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true);
            ini.save();
        };
        ProgramRun run(line, o);
        ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
        // The last step as the log shows it: for "click:but_ein,press:but_tipp_rechts" this is
        // "user: press:but_tipp_rechts".
        const QString last = QStringLiteral("user: ") + QString::fromLatin1(c.steps).section(QLatin1Char(','), -1);
        ASSERT_GE(run.wait_for(last, 20000), 0) << run.dump();
        // The signal must arrive in mid-run, or the checks for rest would prove nothing. Two trace
        // entries show that the course program has got past its start.
        const auto set_moving = [&] { return c.ab ? course->running() && course->trace().size() >= 2 : motion->moving(); };
        ASSERT_TRUE(run.serve_until(set_moving)) << run.dump();

        run.finish(End::sigterm, 30000);
        ASSERT_EQ(run.process().state(), QProcess::NotRunning) << run.dump();
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this shows
        // the program caught the signal and left by itself.
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
        // The position of this entry is where the search for questions starts, which leaves out
        // boxes logged earlier.
        const int signalled = run.wait_for(QStringLiteral("signal 15"), 100);
        ASSERT_GE(signalled, 0) << run.dump();
        for (const char* question : {"dialog", "box:"})
            EXPECT_LT(run.wait_for(QLatin1String(question), 100, signalled), 0) << "no question asked\n" << run.dump();
        // Moves the emulated drive on without the program, so that rest is checked a little after
        // the end.
        line.step(200);
        EXPECT_FALSE(motion->moving());
        EXPECT_FALSE(course->running());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(course->line(29 + i), before[i]) << "line " << 29 + i;
        qint32 v = 0;
        EXPECT_TRUE(drive.value(QStringLiteral("ftd_line_course_prog_start"), &v));
        EXPECT_EQ(v, 0x0102);
        EXPECT_TRUE(drive.value(QStringLiteral("stat_conf2_1"), &v));
        EXPECT_EQ(v, 1 << 5);
    }
}

}  // namespace
}  // namespace tvx::test
