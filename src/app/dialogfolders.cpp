#include "app/dialogfolders.h"

#include "connection/connectionopeners.h"
#include "diag/diagopeners.h"
#include "io/ioopeners.h"
#include "positioning/positioningopeners.h"
#include "setup/setupopeners.h"
#include "zuba/zubaopeners.h"

namespace tvx {

void register_dialog_folders()
{
    register_connection_openers();
    register_setup_openers();
    register_diag_openers();
    register_positioning_openers();
    register_io_openers();
    register_zuba_openers();
}

}  // namespace tvx
