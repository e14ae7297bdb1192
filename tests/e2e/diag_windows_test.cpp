// The diagnostics windows in the running program against the emulator on a pseudo-terminal:
// the error window comes up with a drive error, its Clear acknowledges it in the drive and the
// error panel says "okay" again; the status lamps and the actual values show in the window
// set; the error reactions and the bit display open from the menus of the real main window.
#include "e2e/program_fixture.h"
#include "emulator/livedrive.h"

namespace tvx::test {
namespace {

TEST(DiagWindows, ErrorAcknowledgedFromTheErrorWindowAndTheOtherWindowsShow)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::LiveDrive* live = line.emu().model<emu::LiveDrive>();
    ASSERT_NE(live, nullptr);
    live->raise_error(3);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("look:TStatusDlg,look:TIstwert,look:TFehlerDlg,click:but_clear,"
                       "menu:men_F_prioritaeten,look:TForm_Fehlerprio,menu:men_exp_bitanzeige,look:TForm_Bitanzeige");
    ProgramRun run(line, o);
    const int ident = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(ident, 0) << run.dump();
    // The panel names the error with its text once the error window has listed it (a flag that
    // the status lamps set first may show the bare word "Error" a moment before).
    const int error = run.wait_for(QStringLiteral("error panel 2 Error: 03: "), 10000, ident);
    ASSERT_GE(error, 0) << run.dump();
    for (const char* seen : {"seen TStatusDlg \"Status\"", "seen TIstwert \"Actual values\"",
                             "seen TFehlerDlg \"Error messages / warnings\"", "seen TForm_Fehlerprio \"Error management\"",
                             "seen TForm_Bitanzeige \"Bit condition code\""})
        EXPECT_GE(run.wait_for(QLatin1String(seen), 10000), 0) << seen << "\n" << run.dump();
    // Clear acknowledged the error in the drive; the panel shows that no error is left.
    EXPECT_GE(run.wait_for(QStringLiteral("error panel 0 okay"), 10000, error), 0) << run.dump();
    EXPECT_EQ(live->acknowledgements(), 1);
    EXPECT_EQ(live->error_word(0), 0u);
}

}  // namespace
}  // namespace tvx::test
