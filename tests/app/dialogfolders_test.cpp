// The main program's wiring of the dialog folders: every folder's windows reach the opener
// registry under their task names, once, without one folder taking another's task.
#include "app/dialogfolders.h"
#include "ui/openers.h"

#include "support/testsupport.h"

namespace tvx::test {
namespace {

TEST(DialogFolders, EveryFoldersWindowsAreRegisteredUnderTheirTaskNames)
{
    ScriptedBoxes boxes;  // a clash between two folders would show a box and fail here
    openers().clear();
    register_dialog_folders();
    const QStringList first = openers().tasks();
    register_dialog_folders();
    EXPECT_EQ(openers().tasks(), first);

    const struct {
        const char* task;
        const char* folder;
    } expected[] = {
        {"trans", "connection"},         {"firmw", "connection"},       {"p_units", "setup"},
        {"limits", "setup"},             {"modat", "setup"},            {"grundkonfig", "setup"},
        {"stromreg", "setup"},           {"drehdlg", "setup"},          {"endstu", "setup"},
        {"lagereg", "setup"},            {"meldung", "setup"},
        {"motsel", "setup"},
        {"temperatur", "setup"},         {"zwischenkreis", "setup"},    {"autobremse", "setup"},
        {"rglogdlg", "setup"},           {"endschl", "setup"},
        {"zykluszeiten", "setup"},       {"istselekt", "setup"},        {"reglerkaskade", "setup"},
        {"sync_incremental", "setup"},
        {"mot_id", "setup"},             {"winkldlg", "setup"},
        {"fehler", "diag"},              {"status", "diag"},            {"oszi", "diag"},
        {"istanzeige", "diag"},          {"kommand", "positioning"},    {"soll", "positioning"},
        {"sollvor", "positioning"},      {"wegprogramm", "positioning"}, {"weg_edit", "positioning"},
        {"analogIN", "io"},              {"analogOUT", "io"},
        {"DigitalOUT_anzeige", "io"},    {"canopen", "io"},             {"kommand_zuba", "zuba"},
        {"position_zuba", "zuba"},       {"istanzeige_zuba", "zuba"},
        {"first", "app"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(openers().folder_of(e.task), e.folder) << e.task;
    EXPECT_EQ(first.size(), 55);
    openers().clear();
}

}  // namespace
}  // namespace tvx::test
