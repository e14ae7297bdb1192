// The memory-card window in the running program against the emulator on a pseudo-terminal:
// opened from the real main window's menu and shown; a copy to the card runs with the menus
// hidden, the drive finishes it and the program gives the menus and the other windows back; a
// load whose start the drive refuses says so and neither saves nor restarts the drive.
#include "e2e/program_fixture.h"
#include "core/inifile.h"
#include "emulator/memorycard.h"

namespace tvx::test {
namespace {

// A drive with a card in it, whose name words spell `name`, and the edition whose drives take a
// memory card (its menu items are shown).
emu::MemoryCard* card_in(DriveLine& line, ProgramRun::Options& o, const QString& name)
{
    emu::MemoryCard* card = line.emu().model<emu::MemoryCard>();
    if (!card)
        return nullptr;
    card->insert();
    line.emu().set_value(QStringLiteral("mmc_filename0"), static_cast<qint32>(emu::MemoryCard::text_word(name.left(4))));
    line.emu().set_value(QStringLiteral("mmc_filename1"), static_cast<qint32>(emu::MemoryCard::text_word(name.mid(4, 4))));
    o.prepare = [](const QString& data_dir) {
        IniFile logo;
        logo.load(data_dir + QStringLiteral("/logo.sys"));
        logo.write_int(QStringLiteral("Optionen"), QStringLiteral("KVL_QZR"), 0);
        logo.save();
    };
    return card;
}

TEST(MemoryCard, CopyToTheCardFromTheMenu)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    emu::MemoryCard* card = card_in(line, o, QStringLiteral("PARAMS  "));
    ASSERT_NE(card, nullptr);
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

TEST(MemoryCard, LoadWhoseStartTheDriveRefusesIsNeitherSavedNorRestarted)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    emu::MemoryCard* card = card_in(line, o, QStringLiteral("SET00001"));
    ASSERT_NE(card, nullptr);
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    qint32 stored = 0;
    ASSERT_TRUE(line.emu().saved_value(QStringLiteral("spdc_ctrl_gain"), &stored));
    ASSERT_NE(stored, 777);
    // The write that starts the load (the command word with bit 27) is refused, once.
    bool refused = false;
    line.set_filter([&](const QByteArray& l) -> std::optional<QByteArray> {
        if (refused || !l.startsWith("ow:0B00:08"))
            return std::nullopt;
        refused = true;
        return QByteArray("OW:00000008\r");
    });
    o.env[QStringLiteral("TVX_E2E_ACTION")] =
        QStringLiteral("menu:men_MMC_write_servo,look:mmc_dlg,click:But_mmc_to_servo");
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("box: The parameter set was not loaded from the memory card"), 30000), 0)
        << run.dump();
    run.serve(1500);
    EXPECT_TRUE(refused);
    const QStringList wire = line.emu().transcript();
    EXPECT_FALSE(wire.contains(QStringLiteral("SAVE!"))) << run.dump();
    EXPECT_FALSE(wire.contains(QStringLiteral("RESET!"))) << run.dump();
    EXPECT_EQ(card->loads_into_drive(), 0);
    qint32 v = 0;
    ASSERT_TRUE(line.emu().saved_value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, stored);
    ASSERT_TRUE(line.emu().value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, stored) << "the drive holds its own set";
}

}  // namespace
}  // namespace tvx::test
