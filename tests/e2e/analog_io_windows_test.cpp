// The analog input and output windows in the running program against the emulator on a
// pseudo-terminal: each opens from its menu entry in the real main window, is shown, and
// reads the drive.
#include "e2e/program_fixture.h"

#include <algorithm>

namespace tvx::test {
namespace {

TEST(AnalogIoWindows, OpenFromTheMenusShowAndReadTheDrive)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_PI_analogIN,look:TForm_ANIN,menu:men_PI_analogOUT,look:TForm_AnOUT");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    // The shipped edition has one analog output.
    for (const char* seen : {"seen TForm_ANIN \"Analog inputs\"", "seen TForm_AnOUT \"Analog output\""})
        EXPECT_GE(run.wait_for(QLatin1String(seen), 15000), 0) << seen << "\n" << run.dump();
    // A torque gain with its internal value, the signal of output 0 and the limits of its scale
    // (on a busy machine the reads take a while).
    const char* const reads[] = {"or:0C04", "oi:0C04", "or:0805", "on:080A", "ox:080A"};
    const auto all_read = [&] {
        const QStringList wire = line.emu().transcript();
        return std::all_of(std::begin(reads), std::end(reads), [&](const char* l) { return wire.contains(QLatin1String(l)); });
    };
    for (int i = 0; i < 60 && !all_read(); ++i)
        run.serve(250);
    const QStringList wire = line.emu().transcript();
    for (const char* l : reads)
        EXPECT_TRUE(wire.contains(QLatin1String(l))) << l;
}

}  // namespace
}  // namespace tvx::test
