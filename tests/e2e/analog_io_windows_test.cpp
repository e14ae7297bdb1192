// The analog input and output windows in the running program against the emulator on a
// pseudo-terminal: each opens from its menu entry in the real main window, is shown, and
// reads the drive.
#include "e2e/program_fixture.h"

namespace tvx::test {
namespace {

TEST(AnalogIoWindows, OpenFromTheMenusShowAndReadTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun run(line, ProgramRun::user_steps(QStringLiteral(
                             "menu:men_PI_analogIN,look:TForm_ANIN,menu:men_PI_analogOUT,look:TForm_AnOUT")));
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    // The shipped edition has one analog output.
    run.expect_seen({"seen TForm_ANIN \"Analog inputs\"", "seen TForm_AnOUT \"Analog output\""});
    // A torque gain with its internal value, the signal of output 0 and the limits of its scale.
    run.expect_lines({"or:0C04", "oi:0C04", "or:0805", "on:080A", "ox:080A"});
}

}  // namespace
}  // namespace tvx::test
