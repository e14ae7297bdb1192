// The controller-setup windows in the running program against the emulator on a
// pseudo-terminal: opened from the menus of the real main window and shown (the controllers,
// the power stage, the signal thresholds and the input limits); the power stage's
// Save & Reset stores the values, restarts the drive, and the program reopens the port, finds
// the drive at its power-on rate and the window reads from the restarted drive.
#include "e2e/program_fixture.h"

namespace tvx::test {
namespace {

TEST(SetupWindows, OpenFromTheMenusAndShow)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun run(line, ProgramRun::user_steps(QStringLiteral(
                             "menu:men_PR_stromreg,look:TStromreglerdlg,menu:men_PR_drehzahlreg,look:TDrehzRegDlg,"
                             "menu:men_PG_endstufe,look:TendstufeDlg,menu:men_PR_lagereg,look:TLageregDlg,"
                             "menu:men_P_meldungen,look:TForm_Meldung,menu:men_O_limits,look:TLimitsDlg")));
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    run.expect_seen({"seen TStromreglerdlg \"Current controller\"", "seen TDrehzRegDlg \"Speed controller\"",
                     "seen TendstufeDlg \"Power stage\"", "seen TLageregDlg \"Position controller\"",
                     "seen TForm_Meldung \"Messages\"", "seen TLimitsDlg \"Input limits\""});
    // Each window read its values from the drive.
    run.expect_lines({"or:0118", "oi:0118", "or:0201", "oi:0C0F", "or:011B", "oi:0300", "or:0304", "or:0207", "oi:0306"});
}

TEST(SetupWindows, BasicConfigurationFromTheDisplayUnitsShowsTheDrivesUnits)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_O_anzeigeeinheiten,click:but_anwend,look:TGrundkonfigDlg");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen TGrundkonfigDlg \"General configuration\""), 10000), 0) << run.dump();
    run.serve(500);
    // The configuration word and the status configuration word were read.
    const QStringList wire = line.emu().transcript();
    for (const char* l : {"or:0F07", "or:1000"})
        EXPECT_TRUE(wire.contains(QLatin1String(l))) << l;
}

// The device-parameter windows from their entries of the Parameters menu, and the position
// sets and the target run from the Positioning menu.
TEST(SetupWindows, DeviceParameterAndPositioningWindowsOpenFromTheirMenuEntries)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    const std::pair<const char*, const char*> windows[] = {
        {"men_PG_temperatur", "TForm_Temperatur"}, {"men_PG_zwischenkreis", "TZwikreisDlg"},
        {"men_PG_bremse", "TAutoBremsDlg"},        {"men_PG_reglerfreigabe", "TRgFreiDlg"},
        {"men_PG_endschalter", "TEndschaltDlg"},   {"men_PP_possaetze", "TZielPosDlg"},
        {"men_PP_zielfahrt", "TZielFahrDlg"}};
    QStringList steps;
    for (const auto& [item, window] : windows)
        steps << QStringLiteral("menu:") + QLatin1String(item) << QStringLiteral("look:") + QLatin1String(window);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps.join(QLatin1Char(','));
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    for (const auto& [item, window] : windows)
        EXPECT_GE(run.wait_for(QStringLiteral("seen ") + QLatin1String(window) + QStringLiteral(" \""), 15000), 0)
            << window << "\n" << run.dump();
}

TEST(SetupWindows, MotorDataFromItsSpeedButtonOpensTheMotorSelection)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun run(line, ProgramRun::user_steps(QStringLiteral(
                             "click:sp_modat,look:motdatdlg,click:but_motsel,look:MotselDlg,click:OKBtn")));
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    run.expect_seen({"seen motdatdlg \"Motor data\"", "seen MotselDlg \"Motor selection\""});
    // The motor data read its values and limits; the selection its encoder word.
    run.expect_lines({"or:0117", "oi:0117", "on:0116", "or:0A00", "or:080D", "or:0600"});
    // OK of the motor data (Accept waits for a motor): the commissioning word with its bits.
    ASSERT_GE(run.wait_for(QStringLiteral("user: click:OKBtn")), 0) << run.dump();
    run.serve(1000);
    const QStringList after = line.emu().transcript();
    EXPECT_FALSE(after.filter(QStringLiteral("ow:0A00:")).isEmpty()) << after.join(' ').toStdString();
}

TEST(SetupWindows, PowerStageSaveAndResetRestartsTheDriveAndTheWindowReadsAgain)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.emu().set_value(QStringLiteral("currc_ctrl"), 0);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_PG_endstufe,click:urg_takt#1,click:but_reset");
    ProgramRun run(line, o);
    const int first = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(first, 0) << run.dump();
    const int saved = run.wait_for(QStringLiteral("box: Parameters were saved!"), 20000, first);
    ASSERT_GE(saved, 0) << run.dump();
    // The drive restarts; the program finds it again with the window open.
    const int again = run.wait_for(QStringLiteral("identified "), 30000, saved);
    ASSERT_GE(again, 0) << run.dump();
    EXPECT_TRUE(run.log()[again].contains(QStringLiteral("endstu"))) << run.log()[again].toStdString();
    run.serve(1000);

    qint32 v = -1;
    ASSERT_TRUE(line.emu().saved_value(QStringLiteral("currc_ctrl"), &v));
    EXPECT_EQ(v, 0x100);
    EXPECT_EQ(line.emu().restart_count(), 1);
    const QStringList wire = line.emu().transcript();
    const int save = wire.indexOf(QStringLiteral("SAVE!"));
    ASSERT_GE(save, 0);
    EXPECT_EQ(wire.mid(save - 1, 4), (QStringList{"or:0F00", "SAVE!", "or:0F00", "RESET!"}));
    EXPECT_GT(wire.lastIndexOf(QStringLiteral("or:011B")), save + 2) << "the window reads the restarted drive";
}

}  // namespace
}  // namespace tvx::test
