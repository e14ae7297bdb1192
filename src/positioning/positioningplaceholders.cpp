#include "positioning/positioningplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_refpos()
{
    open_placeholder_window(QStringLiteral("refpos"), QStringLiteral("homing"));
}

void menu_pos_control()
{
    open_placeholder_window(QStringLiteral("pos_control"), QStringLiteral("positioning settings"));
}

void menu_wegprogramm()
{
    if (placeholder_serial_only())
        open_placeholder_window(QStringLiteral("wegprogramm"), QStringLiteral("course program"));
}

void menu_dauertest()
{
    open_placeholder_window(QStringLiteral("dauertest"), QStringLiteral("endurance test"));
}

void menu_soll(int page)
{
    (void)page;
    open_placeholder_window(QStringLiteral("soll"), QStringLiteral("setpoint selection"));
}

void menu_sollrampeDlg(int unused)
{
    (void)unused;
    open_placeholder_window(QStringLiteral("sollrampe"), QStringLiteral("setpoint ramps"));
}

void menu_sollvor(int channel, int second)
{
    (void)channel;
    (void)second;
    open_placeholder_window(QStringLiteral("sollvor"), QStringLiteral("setpoint presets"));
}

}  // namespace tvx
