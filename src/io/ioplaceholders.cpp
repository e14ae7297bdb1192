/*
 * Opens a placeholder for the analog outputs; channels 0 and 1 share one window, and any other
 * channel gives only an error message.
 */
#include "io/ioplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_analogOUT(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
        return;
    }
    open_placeholder_window(QStringLiteral("analogOUT"), tx::analog_outputs_1447);
}

}  // namespace tvx
