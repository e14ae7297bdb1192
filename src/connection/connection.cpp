#include "connection/connection.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "platform/messageservice.h"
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
    g->commproc->Open(cm_no_connection, QString(), QString(), 0);
    if (make_inactive) {
        if (TTestbedLink* main = testbed_link())
            main->set_kxe_mode(TGlob::param_inactive);
    }
}

void search_communication()
{
    if (!search_baudrate()) {
        ShowMessage(get_text(tx::no_communication_40));
        disconnect_servo(false, true);
    }
}

}  // namespace tvx
