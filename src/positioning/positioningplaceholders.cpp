#include "positioning/positioningplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_dauertest()
{
    open_placeholder_window(QStringLiteral("dauertest"), QStringLiteral("Dauertest"));
}

void menu_soll(int page)
{
    (void)page;
    open_placeholder_window(QStringLiteral("soll"), tx::setpoint_selection_129);
}

void menu_sollrampeDlg(int unused)
{
    (void)unused;
    open_placeholder_window(QStringLiteral("sollrampe"), tx::ramps_1484);
}

void menu_sollvor(int channel, int second)
{
    (void)channel;
    (void)second;
    open_placeholder_window(QStringLiteral("sollvor"), tx::setpoint_selection_rs232_434);
}

}  // namespace tvx
