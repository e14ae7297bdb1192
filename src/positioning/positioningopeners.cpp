/*
 * Fills the opener registry with the positioning and setpoint windows, pairing each window name
 * with the function that opens it. Nothing is opened here: the registry gets function addresses,
 * and a window comes up only when its opener is called.
 */
#include "positioning/positioningopeners.h"

#include "positioning/dauertest.h"
#include "positioning/kommand.h"
#include "positioning/pos_control.h"
#include "positioning/position.h"
#include "positioning/refpos.h"
#include "positioning/weg_edit.h"
#include "positioning/wegprogramm.h"
#include "positioning/soll.h"
#include "positioning/sollrampe.h"
#include "positioning/sollvor.h"
#include "positioning/zielfahr.h"
#include "ui/openers.h"

namespace tvx {

void register_positioning_openers()
{
    const QString folder = QStringLiteral("positioning");
    TOpenerRegistry& r = openers();
    // The strings are the keys callers use, such as open_task with "pos_control" from the homing
    // window, so a renamed key has to change there too.
    r.add(folder, QStringLiteral("kommand"), &menu_kommand);
    r.add(folder, QStringLiteral("refpos"), &menu_refpos);
    r.add(folder, QStringLiteral("pos_control"), &menu_pos_control);
    r.add(folder, QStringLiteral("position"), &menu_position);
    r.add(folder, QStringLiteral("wegprogramm"), &menu_wegprogramm);
    r.add(folder, QStringLiteral("weg_edit"), &menu_weg_edit);
    r.add(folder, QStringLiteral("dauertest"), &menu_dauertest);
    r.add(folder, QStringLiteral("soll"), &menu_soll);
    r.add(folder, QStringLiteral("sollrampe"), &menu_sollrampeDlg);
    // The serial line is the only channel with setpoint objects; the main page.
    r.add(folder, QStringLiteral("sollvor"), &menu_sollvor, 3, 1);
    r.add(folder, QStringLiteral("zielfahr"), &menu_zielfahr);
}

}  // namespace tvx
