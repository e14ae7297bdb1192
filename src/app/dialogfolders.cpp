/*
 * Fills the opener registry in one call: the register function of each dialog folder runs in turn,
 * then menu_first is added under "app" and "first", as no folder function is called for it.
 */
#include "app/dialogfolders.h"

#include "app/firstdlg.h"
#include "connection/connectionopeners.h"
#include "diag/diagopeners.h"
#include "io/ioopeners.h"
#include "positioning/positioningopeners.h"
#include "setup/setupopeners.h"
#include "ui/openers.h"
#include "zuba/zubaopeners.h"

namespace tvx {

void register_dialog_folders()
{
    register_connection_openers();
    register_setup_openers();
    register_diag_openers();
    register_positioning_openers();
    register_io_openers();
    register_zuba_openers();
    // The shell's own window that the menus open by name.
    openers().add(QStringLiteral("app"), QStringLiteral("first"), &menu_first);
}

}  // namespace tvx
