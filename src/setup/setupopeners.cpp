#include "setup/setupopeners.h"

#include "setup/autobremsdlg.h"
#include "setup/drehzregdlg.h"
#include "setup/endschaltdlg.h"
#include "setup/endstufedlg.h"
#include "setup/grundkonfigdlg.h"
#include "setup/lageregdlg.h"
#include "setup/istwertedlg.h"
#include "setup/limitsdlg.h"
#include "setup/meldungdlg.h"
#include "setup/motdatdlg.h"
#include "setup/motiddlg.h"
#include "setup/motseldlg.h"
#include "setup/p_units_dlg.h"
#include "setup/rgfreidlg.h"
#include "setup/reglerkaskadedlg.h"
#include "setup/stromreglerdlg.h"
#include "setup/sync_incrementaldlg.h"
#include "setup/temperaturdlg.h"
#include "setup/winkelgeberdlg.h"
#include "setup/zwikreisdlg.h"
#include "setup/zyklusdlg.h"
#include "ui/openers.h"

namespace tvx {

void register_setup_openers()
{
    const QString folder = QStringLiteral("setup");
    TOpenerRegistry& r = openers();
    r.add(folder, QStringLiteral("p_units"), &menu_p_units);
    r.add(folder, QStringLiteral("limits"), &menu_limits);
    r.add(folder, QStringLiteral("modat"), &menu_modat);
    r.add(folder, QStringLiteral("motsel"), &menu_motsel);
    r.add(folder, QStringLiteral("grundkonfig"), &menu_grundkonfig);
    r.add(folder, QStringLiteral("stromreg"), &menu_stromreg);
    r.add(folder, QStringLiteral("drehdlg"), &menu_drehdlg);
    r.add(folder, QStringLiteral("endstu"), &menu_endstu);
    r.add(folder, QStringLiteral("lagereg"), &menu_lagereg);
    r.add(folder, QStringLiteral("meldung"), &menu_meldung);
    r.add(folder, QStringLiteral("temperatur"), &menu_temperatur);
    r.add(folder, QStringLiteral("zwischenkreis"), &menu_zwischenkreis);
    r.add(folder, QStringLiteral("autobremse"), &menu_autobremse);
    r.add(folder, QStringLiteral("rglogdlg"), &menu_rglogdlg);
    r.add(folder, QStringLiteral("endschl"), &menu_endschl);
    r.add(folder, QStringLiteral("zykluszeiten"), &menu_zykluszeiten);
    r.add(folder, QStringLiteral("istselekt"), &menu_istselekt);
    r.add(folder, QStringLiteral("reglerkaskade"), &menu_reglerkaskade);
    r.add(folder, QStringLiteral("sync_incremental"), &menu_sync_incremental);
    r.add(folder, QStringLiteral("mot_id"), &menu_motid);
    r.add(folder, QStringLiteral("winkldlg"), &menu_winkldlg);
}

}  // namespace tvx
