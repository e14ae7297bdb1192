/*
 * Opens, closes and searches for the drive connection through the communication processor held in
 * the global object, and words the reason why a port would not open. Reopening and switching off
 * do nothing while the global object or its processor is absent. Both close the port first and
 * then open it again in the wanted mode. A search that finds no drive ends in switching off, so
 * the program is left in a defined state.
 */
#include "connection/connection.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "platform/messageservice.h"
#include "platform/serialdevice.h"
#include "connection/f_baud.h"
#include "ui/globenvironment.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

namespace tvx {

void comm_log(const QString& line)
{
    TGlob* g = glob();
    if (g && g->commproc)
        g->commproc->debug_out(line);
}

namespace {

const OwnText k_port_missing{
    "Die Schnittstelle %s gibt es nicht. Bitte prüfen Sie den Namen und ob der Adapter eingesteckt ist.",
    "The port %s does not exist. Please check the name and whether the adapter is plugged in.",
    "Le port %s n'existe pas. Veuillez vérifier le nom et que l'adaptateur est branché."};
const OwnText k_port_permission{
    "Sie dürfen die Schnittstelle %s nicht benutzen. Nehmen Sie Ihren Benutzer in die Gruppe \"%s\" auf "
    "(z. B. sudo usermod -aG %s $USER) und melden Sie sich neu an.",
    "You are not allowed to use the port %s. Add your user to the group \"%s\" "
    "(for example sudo usermod -aG %s $USER) and log in again.",
    "Vous n'avez pas le droit d'utiliser le port %s. Ajoutez votre utilisateur au groupe \"%s\" "
    "(par exemple sudo usermod -aG %s $USER) et reconnectez-vous."};
const OwnText k_port_other{"Die Schnittstelle %s lässt sich nicht öffnen.", "The port %s cannot be opened.",
                           "Impossible d'ouvrir le port %s."};
const OwnText k_system_reason{"Meldung des Systems: %s", "System message: %s", "Message du système: %s"};

}  // namespace

PortOpenMessage port_open_message(const QString& port)
{
    const TGlob* g = glob();
    const TCommProc* p = g ? g->commproc : nullptr;
    PortOpenMessage m;
    // Without a processor the number is -1. Every case below sets a text, so the user gets an
    // explanation even then.
    const int error_number = p ? p->last_open_errno() : -1;
    if (p && !p->last_open_error().isEmpty())
        m.reason = Format(own_text(k_system_reason), p->last_open_error());
    switch (port_open_failure(error_number)) {
    case PortOpenFailure::missing:
        m.what = Format(own_text(k_port_missing), port);
        break;
    case PortOpenFailure::permission: {
        // The group that owns the device; on most systems "dialout".
        QString group = device_group(port);
        // A device with no known group, or one owned by root, is answered with "dialout":
        // membership in the root group would give far more than access to a port.
        if (group.isEmpty() || group == QLatin1String("root"))
            group = QStringLiteral("dialout");
        // The text has three places: the port, the group by name, and the group again inside the
        // usermod command.
        m.what = Format(own_text(k_port_permission), port, group, group);
        break;
    }
    case PortOpenFailure::in_use:
        m.in_use = true;
        m.what = port_format(get_text(tx::com_port_com_of_1030), port);
        break;
    default:
        m.what = Format(own_text(k_port_other), port);
        break;
    }
    return m;
}

void set_conn_phase(int phase)
{
    if (TGlob* g = glob())
        TGlobEnvironment(g).set_conn_phase(phase);
}

void reopen_com()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    TCommProc& p = *g->commproc;
    // The order matters: the old port is closed before the new opening, the processor is reset on
    // the new port, and only then are the tasks reset and released from a pause, so they start
    // afresh on the new connection.
    p.Close_port();
    p.Open(cm_serial, com_port_path(*g), QString(), g->get_baudrate_pref());
    p.reset();
    if (g->tasklist) {
        g->tasklist->reset_all();
        g->tasklist->set_pause(false);
    }
}

void disconnect_servo(bool show_message, bool make_inactive)
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    if (show_message)
        ShowMessage(get_text(tx::communication_will_be_42));
    g->commproc->Close_port();
    // No-connection mode needs neither a port nor a rate, hence the empty names and the 0.
    g->commproc->Open(cm_no_connection, QString(), QString(), 0);
    if (make_inactive) {
        if (TTestbedLink* main = testbed_link())
            main->set_kxe_mode(TGlob::param_inactive);
    }
}

void search_communication()
{
    // The failure has just been reported here, so the connection is switched off without its own
    // message.
    if (!search_baudrate()) {
        ShowMessage(get_text(tx::no_communication_40));
        disconnect_servo(false, true);
    }
}

}  // namespace tvx
