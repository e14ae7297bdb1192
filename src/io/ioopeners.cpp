/*
 * Enters the openers of the I/O windows in the shared registry under one folder, each with its
 * task name, so that a window can be opened by name.
 */
#include "io/ioopeners.h"

#include "io/analogin.h"
#include "io/analogout.h"
#include "io/can_dravikdlg.h"
#include "io/canopendlg.h"
#include "io/digitalin.h"
#include "io/digitalin_anzeige.h"
#include "io/digitalout.h"
#include "io/digitalout_anzeige.h"
#include "io/securitydlg.h"
#include "ui/openers.h"

namespace tvx {

void register_io_openers()
{
    const QString folder = QStringLiteral("io");
    TOpenerRegistry& r = openers();
    r.add(folder, QStringLiteral("analogIN"), &menu_analogIN);
    r.add(folder, QStringLiteral("analogOUT"), &menu_analogOUT);
    r.add(folder, QStringLiteral("canopen"), &menu_canopen);
    r.add(folder, QStringLiteral("can_dravik"), &menu_can_dravik);
    r.add(folder, QStringLiteral("digitalIN"), &menu_digitalIN);
    r.add(folder, QStringLiteral("digitalOUT"), &menu_digitalOUT);
    r.add(folder, QStringLiteral("digitalIN_anzeige"), &menu_digitalIN_anzeige);
    // Unlike its neighbours this name has a capital D, the same spelling menu_digitalOUT_anzeige
    // uses for the task.
    r.add(folder, QStringLiteral("DigitalOUT_anzeige"), &menu_digitalOUT_anzeige);
    r.add(folder, QStringLiteral("Securitydlg"), &menu_securitydlg);
}

}  // namespace tvx
