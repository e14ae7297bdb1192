// The memory-card window in the running program against the emulator on a pseudo-terminal:
// opened from the real main window's menu and shown; a copy to the card runs with the menus
// hidden, the drive finishes it and the program gives the menus and the other windows back.
#include "e2e/program_fixture.h"
#include "core/inifile.h"
#include "emulator/memorycard.h"

namespace tvx::test {
namespace {

TEST(MemoryCard, CopyToTheCardFromTheMenu)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::MemoryCard* card = line.emu().model<emu::MemoryCard>();
    ASSERT_NE(card, nullptr);
    card->insert();
    line.emu().set_value(QStringLiteral("mmc_filename0"), 0x50415241);  // "PARA"
    line.emu().set_value(QStringLiteral("mmc_filename1"), 0x4D532020);  // "MS  "
    ProgramRun::Options o;
    // The edition whose drives take a memory card: its menu items are shown.
    o.prepare = [](const QString& data_dir) {
        IniFile logo;
        logo.load(data_dir + QStringLiteral("/logo.sys"));
        logo.write_int(QStringLiteral("Optionen"), QStringLiteral("KVL_QZR"), 0);
        logo.save();
    };
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_MMC_read_servo,look:mmc_dlg,click:But_servo_to_mmc,look:Gb_animate");
    ProgramRun run(line, o);
    const int first = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(first, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen mmc_dlg \"Servo >> MMC file\""), 10000), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("seen Gb_animate"), 20000), 0) << run.dump();
    // After the copy every window is reset: the main window identifies the drive again.
    EXPECT_GE(run.wait_for(QStringLiteral("identified "), 30000, first + 1), 0) << run.dump();
    run.serve(500);
    EXPECT_EQ(card->file_names(), QStringList{QStringLiteral("PARAMS00")});
    EXPECT_EQ(card->copies_to_card(), 1);
}

}  // namespace
}  // namespace tvx::test
