#include "positioning/positioningplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_refpos()
{
    open_placeholder_window(QStringLiteral("refpos"), tx::homing_position_419);
}

void menu_pos_control()
{
    open_placeholder_window(QStringLiteral("pos_control"), tx::global_positioning_settings_1730);
}

void menu_wegprogramm()
{
    if (placeholder_serial_only())
        open_placeholder_window(QStringLiteral("wegprogramm"), tx::course_program_1461);
}

void menu_dauertest()
{
    open_placeholder_window(QStringLiteral("dauertest"), QStringLiteral("Dauertest"));
}

}  // namespace tvx
