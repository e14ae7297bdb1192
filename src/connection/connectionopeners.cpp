/*
 * Enters the terminal and the firmware download under the folder "connection" in the opener
 * registry, so each can be started by its key.
 */
#include "connection/connectionopeners.h"

#include "connection/firmwaredlg.h"
#include "connection/transfer.h"
#include "ui/openers.h"

namespace tvx {

void register_connection_openers()
{
    const QString folder = QStringLiteral("connection");
    TOpenerRegistry& r = openers();
    r.add(folder, QStringLiteral("trans"), &menu_transfer);
    r.add(folder, QStringLiteral("firmw"), &start_firmware_download);
}

}  // namespace tvx
