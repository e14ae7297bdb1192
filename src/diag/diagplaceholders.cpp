/*
 * Opens a placeholder window titled as the oscilloscope, but only when placeholder_serial_only()
 * returns true.
 */
#include "diag/diagplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"


namespace tvx {

void menu_oszi()
{
    if (placeholder_serial_only())
        open_placeholder_window(QStringLiteral("oszi"), tx::oscilloscope_591);
}

}  // namespace tvx
