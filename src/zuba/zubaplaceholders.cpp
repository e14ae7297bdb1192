/*
 * Opens a placeholder for the target positions under the task name "position_zuba", so a search by
 * that name finds it.
 */
#include "zuba/zubaplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"

#include "platform/messageservice.h"
#include "core/uutil.h"


namespace tvx {

void menu_position_zuba()
{
    open_placeholder_window(QStringLiteral("position_zuba"), tx::destination_parameters_396);
}

}  // namespace tvx
