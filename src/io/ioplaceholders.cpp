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
    open_placeholder_window(QStringLiteral("analogIN"), tx::analog_inputs_1455);
}

void menu_analogOUT(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
        return;
    }
    open_placeholder_window(QStringLiteral("analogOUT"), tx::analog_outputs_1447);
}

void menu_digitalIN()
{
    open_placeholder_window(QStringLiteral("digitalIN"), tx::digital_inputs_1459);
}

void menu_digitalOUT()
{
    open_placeholder_window(QStringLiteral("digitalOUT"), tx::digital_outputs_167);
}

void menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    open_placeholder_window(QStringLiteral("digitalIN_anzeige"), tx::digital_inputs_1459);
}

void menu_digitalOUT_anzeige()
{
    open_placeholder_window(QStringLiteral("DigitalOUT_anzeige"), tx::digital_outputs_167);
}

void menu_securitydlg(int flag)
{
    (void)flag;
    open_placeholder_window(QStringLiteral("Securitydlg"), tx::safety_parameters_648);
}

}  // namespace tvx
