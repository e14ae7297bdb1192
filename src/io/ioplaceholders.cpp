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
    open_placeholder_window(QStringLiteral("analogIN"), QStringLiteral("analog inputs"));
}

void menu_analogOUT(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
        return;
    }
    open_placeholder_window(QStringLiteral("analogOUT"), QStringLiteral("analog outputs"));
}

void menu_canopen()
{
    open_placeholder_window(QStringLiteral("canopen"), QStringLiteral("CANopen"));
}

void menu_can_dravik()
{
    open_placeholder_window(QStringLiteral("can_dravik"), QStringLiteral("second CAN protocol"));
}

void menu_digitalIN()
{
    open_placeholder_window(QStringLiteral("digitalIN"), QStringLiteral("digital inputs"));
}

void menu_digitalOUT()
{
    open_placeholder_window(QStringLiteral("digitalOUT"), QStringLiteral("digital outputs"));
}

void menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    open_placeholder_window(QStringLiteral("digitalIN_anzeige"), QStringLiteral("digital inputs overview"));
}

void menu_digitalOUT_anzeige()
{
    open_placeholder_window(QStringLiteral("DigitalOUT_anzeige"), QStringLiteral("digital outputs overview"));
}

void menu_securitydlg(int flag)
{
    (void)flag;
    open_placeholder_window(QStringLiteral("Securitydlg"), QStringLiteral("safety parameters"));
}

}  // namespace tvx
