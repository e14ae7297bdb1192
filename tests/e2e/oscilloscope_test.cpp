// The oscilloscope settings window in the running program against the emulator on a
// pseudo-terminal: opened from the main window's menu and shown, it reads the drive's
// recorder; a colour chosen in the real colour dialog counts as a change, so Cancel shows the
// restore box and writes the recorder's opening state back before the window closes.
#include "e2e/program_fixture.h"

namespace tvx::test {
namespace {

TEST(Oscilloscope, SettingsWindowOpensReadsTheRecorderAndCancelRestoresIt)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    // The user looks at the colour before he cancels: the window takes the change in meanwhile.
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_A_oszilloskop,look:Oszi_ctrl_dlg,click:pan_color,look:pan_color,look:pan_color,"
                       "click:cancelbtn");
    ProgramRun run(line, o);
    const int identified = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(identified, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen Oszi_ctrl_dlg \"Oscilloscope - Settings\""), 10000), 0) << run.dump();
    const int colour = run.wait_for(QStringLiteral("dialog QColorDialog"), 20000);
    EXPECT_GE(colour, 0) << run.dump();
    const int restored = run.wait_for(QStringLiteral("box: Old values are restored!"), 20000);
    ASSERT_GE(restored, 0) << run.dump();
    run.serve(1500);

    const QStringList wire = line.emu().transcript();
    // The first reading asked the recorder; the restore wrote it back, run bit cleared.
    for (const char* l : {"or:0D00", "or:0D0A", "or:0D07", "on:0D02"})
        EXPECT_TRUE(wire.contains(QLatin1String(l))) << l;
    const int restore = wire.lastIndexOf(QStringLiteral("ow:0D0A:00000001"));
    ASSERT_GE(restore, 0) << wire.join(' ').toStdString();
    EXPECT_TRUE(wire.mid(restore).contains(QStringLiteral("ow:0D06:00000000")));
    EXPECT_TRUE(wire.mid(restore).contains(QStringLiteral("ow:0D07:00000100")));
    qint32 v = 0;
    ASSERT_TRUE(line.emu().value(QStringLiteral("osc_data0"), &v));
    EXPECT_EQ(v, 1);
}

}  // namespace
}  // namespace tvx::test
