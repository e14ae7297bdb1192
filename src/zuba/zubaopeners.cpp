/*
 * Enters the operator's four windows in the shared opener registry under one folder name; three
 * openers take an open flag, while the one for the target positions takes no argument.
 */
#include "zuba/zubaopeners.h"

#include "ui/openers.h"
#include "zuba/istwert_zuba.h"
#include "zuba/kommand_zuba.h"
#include "zuba/status_zuba.h"
#include "zuba/position_zuba.h"

namespace tvx {

void register_zuba_openers()
{
    const QString folder = QStringLiteral("zuba");
    TOpenerRegistry& r = openers();
    r.add(folder, QStringLiteral("kommand_zuba"), &menu_kommand_zuba);
    r.add(folder, QStringLiteral("status_zuba"), &menu_status_zuba);
    r.add(folder, QStringLiteral("istanzeige_zuba"), &menu_istanzeige_zuba);
    r.add(folder, QStringLiteral("position_zuba"), &menu_position_zuba);
}

}  // namespace tvx
