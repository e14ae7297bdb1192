// The two CAN windows in the running program against the emulator on a pseudo-terminal: both
// open in the real main window (CANopen from its menu item; the Dravik item is hidden after the
// identification, so its window opens by task name) and read the drive; the Dravik window's OK after a
// changed node-number option saves and restarts the drive, the program finds it again, and the
// restarted drive works with the new option.
#include "e2e/program_fixture.h"

#include <QRegularExpression>

namespace tvx::test {
namespace {

TEST(CanWindows, BothOpenInTheMainWindowAndReadTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun run(line, ProgramRun::user_steps(QStringLiteral(
                             "menu:men_PF_canopen,look:TCANopenDlg,open:can_dravik,look:Tcan_dravikDlg")));
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    run.expect_seen({"seen TCANopenDlg \"CANopen\"", "seen Tcan_dravikDlg \"Dravik CAN prototol\""});
    run.expect_lines({"oi:2:0E01", "oi:2:0E02", "oi:2:0E03", "or:2:0E04", "or:2:0E05", "oi:2:0E00", "or:0800"});
}

TEST(CanWindows, DravikOkAfterAnOptionChangeSavesAndRestartsTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("open:can_dravik,look:Tcan_dravikDlg,click:ucb_add_din,click:OKBtn");
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("becomes only effective after ' SAVE ' and ' RESET '=6");
    ProgramRun run(line, o);
    const int first = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(first, 0) << run.dump();
    const int saved = run.wait_for(QStringLiteral("box: Parameters were saved!"), 20000, first);
    ASSERT_GE(saved, 0) << run.dump();
    const int again = run.wait_for(QStringLiteral("identified "), 30000, saved);
    ASSERT_GE(again, 0) << run.dump();
    EXPECT_FALSE(run.log()[again].contains(QStringLiteral("can_dravik"))) << "OK closed the window";
    run.serve(500);

    qint32 v = -1;
    ASSERT_TRUE(line.emu().saved_value(QStringLiteral("can_options"), &v));
    EXPECT_EQ(v & 0x2, 0x2);
    EXPECT_EQ(line.emu().restart_count(), 1);
    const QStringList wire = line.emu().transcript();
    const int save = wire.indexOf(QStringLiteral("SAVE!"));
    ASSERT_GE(save, 1);
    EXPECT_EQ(wire.mid(save - 1, 4), (QStringList{"or:0F00", "SAVE!", "or:0F00", "RESET!"}));
    EXPECT_LT(wire.indexOf(QRegularExpression(QStringLiteral("^ow:2:0E00:"))), save) << "the option was written first";
}

}  // namespace
}  // namespace tvx::test
