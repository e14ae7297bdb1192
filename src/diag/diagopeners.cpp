/*
 * Ties the diagnostics windows' names to the functions that open them, all under one registry
 * folder, so a window can be looked up by name.
 */
#include "diag/diagopeners.h"

#include "diag/bitanzeige.h"
#include "diag/oszi.h"
#include "diag/fehler.h"
#include "diag/fehlerprio.h"
#include "diag/istwert.h"
#include "diag/status.h"
#include "diag/oszi_ctrl_dlg.h"
#include "ui/openers.h"

namespace tvx {

void register_diag_openers()
{
    const QString folder = QStringLiteral("diag");
    TOpenerRegistry& r = openers();
    r.add(folder, QStringLiteral("bitanzeige"), &menu_bitanzeige);
    // menu_fehler takes a bool (false closes the window), whereas menu_bitanzeige takes no
    // argument; add() accepts both forms.
    r.add(folder, QStringLiteral("fehler"), &menu_fehler);
    r.add(folder, QStringLiteral("fehlerprio"), &menu_fehlerprio);
    r.add(folder, QStringLiteral("istanzeige"), &menu_istanzeige);
    r.add(folder, QStringLiteral("oszi_ctrl"), &menu_oszi_ctrl);
    r.add(folder, QStringLiteral("oszi"), &menu_oszi);
    r.add(folder, QStringLiteral("status"), &menu_status);
}

}  // namespace tvx
