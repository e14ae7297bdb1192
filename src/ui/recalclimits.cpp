/*
 * Adds two steps to a drive sequence: the first starts the time limit and sends the request over
 * the testbed link, the second is polled until the request is no longer pending, the link or
 * serial connection is gone, or the time has run out.
 */
#include "ui/recalclimits.h"

#include "comm/drivesequence.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "platform/tickclock.h"
#include "ui/testbedlink.h"

#include <memory>

namespace tvx {

namespace {

const OwnText k_recalc_timeout{
    "Das Hauptfenster hat die Software-Positionsgrenzen nicht rechtzeitig neu berechnet. Bitte prüfen Sie die "
    "Positionsgrenzen.",
    "The main window did not recalculate the software position limits in time. Please check the position limits.",
    "La fenêtre principale n'a pas recalculé à temps les limites de position logicielles. Veuillez vérifier les "
    "limites de position."};

}  // namespace

void add_recalc_limits(TDriveSequence& seq, std::uint32_t timeout_ms)
{
    // Shared because both steps run after this function has returned.
    auto deadline = std::make_shared<Tick>(0);
    seq.local([deadline, timeout_ms] {
        *deadline = get_tick_count() + static_cast<Tick>(timeout_ms);
        if (TTestbedLink* link = testbed_link(); link && glob() && glob()->com_mode() == cm_serial)
            link->request_recalc_limits();
    });
    seq.wait_until([deadline] {
        TTestbedLink* link = testbed_link();
        if (!link || !link->recalc_limits_pending() || !glob() || glob()->com_mode() != cm_serial)
            return true;
        // With the default 5000 and a start at tick 20000, the wait goes on below tick 25000.
        if (get_tick_count() < *deadline)
            return false;
        error_msg(own_text(k_recalc_timeout));
        return true;
    });
}

}  // namespace tvx
