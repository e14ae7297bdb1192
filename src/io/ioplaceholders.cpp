#include "io/ioplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_analogIN(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnIN.menu_analogIN CASE ERROR i_kanal"));
        return;
    }
    open_placeholder_window(QStringLiteral("analogIN"), 1455);
}

void menu_analogOUT(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
        return;
    }
    open_placeholder_window(QStringLiteral("analogOUT"), 1447);
}

void menu_canopen()
{
    open_placeholder_window(QStringLiteral("canopen"), 486);
}

void menu_can_dravik()
{
    open_placeholder_window(QStringLiteral("can_dravik"), 1942);
}

void menu_digitalIN()
{
    open_placeholder_window(QStringLiteral("digitalIN"), 1459);
}

void menu_digitalOUT()
{
    open_placeholder_window(QStringLiteral("digitalOUT"), 167);
}

void menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    open_placeholder_window(QStringLiteral("digitalIN_anzeige"), 1459);
}

void menu_digitalOUT_anzeige()
{
    open_placeholder_window(QStringLiteral("DigitalOUT_anzeige"), 167);
}

void menu_securitydlg(int flag)
{
    (void)flag;
    open_placeholder_window(QStringLiteral("Securitydlg"), 648);
}

}  // namespace tvx
