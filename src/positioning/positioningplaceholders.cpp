/*
 * Provides the opener for "dauertest", which puts up a placeholder window under that task name.
 */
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

}  // namespace tvx
