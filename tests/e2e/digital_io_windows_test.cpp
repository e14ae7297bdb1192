// The digital I/O windows, their overviews and the safety parameters in the running program
// against the emulator on a pseudo-terminal: each opens from its menu entry in the real main
// window, is shown, and reads the drive.
#include "e2e/program_fixture.h"

namespace tvx::test {
namespace {

TEST(DigitalIoWindows, OpenFromTheMenusShowAndReadTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    const std::pair<const char*, const char*> windows[] = {
        {"men_PI_digitalIN", "TForm_DigiIN"},    {"men_PI_digitalOUT", "TForm_DigitalOUT"},
        {"men_A_digitalIN", "TForm_InfoDIN"},    {"men_A_digitalOut", "TForm_InfoDOUT"},
        {"men_P_Sicherheitsparameter", "TForm_Security"}};
    QStringList steps;
    for (const auto& [item, window] : windows)
        steps << QStringLiteral("menu:") + QLatin1String(item) << QStringLiteral("look:") + QLatin1String(window);
    ProgramRun run(line, ProgramRun::user_steps(steps.join(QLatin1Char(','))));
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    run.expect_seen({"seen TForm_DigiIN \"Digital inputs\"", "seen TForm_DigitalOUT \"Digital outputs\"",
                     "seen TForm_InfoDIN \"Digital inputs - Functional overview\"",
                     "seen TForm_InfoDOUT \"Digital outputs - Functional overview\"",
                     "seen TForm_Security \"Safety parameters\""});
    // The windows read their words: pins used, the output functions, the output levels and a
    // deceleration.
    run.expect_lines({"or:0800", "or:0802", "or:0810", "or:0C17", "oi:2:0E01"});
}

}  // namespace
}  // namespace tvx::test
