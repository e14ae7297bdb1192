// The memory-card window in the real main window: opened from its menu item, and a
// copy hides the main window's menus and gives them back when the drive has finished.
#include "app/mmc_dlg.h"
#include "emulator/memorycard.h"
#include "testbed_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>

namespace tvx::test {
namespace {

TEST_F(TestbedFixture, MemoryCardCopyFromTheMenuHidesTheMenusWhileItRuns)
{
    auto* card = m_emu.model<emu::MemoryCard>();
    ASSERT_NE(card, nullptr);
    card->insert();
    m_emu.set_value(QStringLiteral("mmc_filename0"), 0x50415241);  // "PARA"
    m_emu.set_value(QStringLiteral("mmc_filename1"), 0x4D532020);  // "MS  "
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));

    main->action(QStringLiteral("men_MMC_read_servo"))->trigger();
    auto* dlg = dynamic_cast<Tmmc_dlg*>(main->g().tasklist->find(QStringLiteral("mmc")));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->direction(), Tmmc_dlg::drive_to_card);
    // A child window of the main window's work area.
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(dlg->parentWidget()), nullptr);
    // The card initialises for a while after the drive's start: the copy is offered once the
    // window's poll has seen it ready.
    ASSERT_TRUE(run_until([&] { return card->ready(); }));
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->But_servo_to_mmc->isEnabled(); }));
    QAction* file_menu = main->menu(QStringLiteral("Menu_File"))->menuAction();
    ASSERT_TRUE(file_menu->isVisible());

    bool hidden_while_copying = false;
    dlg->But_servo_to_mmc->click();
    ASSERT_TRUE(run_until([&] {
        if (dlg->copying() && !file_menu->isVisible())
            hidden_while_copying = true;
        return card->copies_to_card() == 1 && !dlg->copying();
    }));
    EXPECT_TRUE(hidden_while_copying);
    EXPECT_TRUE(file_menu->isVisible());
    EXPECT_FALSE(main->g().tasklist->exclusive());
    EXPECT_EQ(card->file_names(), QStringList{QStringLiteral("PARAMS00")});
    // Every window reads again once the main window has found the drive again.
    ASSERT_TRUE(run_until([&] { return identified() && dlg->get_state() == prog_update; }));
    ASSERT_TRUE(run_until([&] { return dlg->Lab_akt_filename1->text() == QStringLiteral("PARAMS00.DCO"); }));
}

}  // namespace
}  // namespace tvx::test
