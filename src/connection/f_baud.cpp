/*
 * Runs the search for the drive's baud rate in a small window with a cancel button. The search
 * itself is a TBaudSearch object; this code supplies it with hooks for the port, the tasks, the
 * event loop, the display and the cancel flag. search_baudrate prepares the port and the tasks,
 * lets the window search, and then restores the phase and resets what the trials left behind.
 */
#include "connection/f_baud.h"

#include "comm/baudsearch.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "connection/connection.h"
#include "ui/globenvironment.h"
#include "connection/inputgate.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {
// A local static is created at its first use, so the hook can be set at any time without depending
// on initialization order.
std::function<void()>& wait_hook()
{
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void Tf_baud::set_wait_hook(std::function<void()> hook) { wait_hook() = std::move(hook); }

Tf_baud::Tf_baud(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("f_baud"));
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setMinimumWidth(220);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setText(get_text(tx::cancel_142));
    lay->addWidget(Label1);
    lay->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void Tf_baud::showEvent(QShowEvent* event)
{
    setWindowTitle(get_text(tx::baud_rate_558));
    QWidget::showEvent(event);
}

// The environment and the search live only for this call and the hooks refer to both locals and
// the window, so the body must not keep the search.
bool Tf_baud::run(const std::function<bool(TBaudSearch&)>& body)
{
    TGlob* g = glob();
    TTestbedLink* main = testbed_link();
    if (!g || !g->commproc || !main)
        return false;
    TGlobEnvironment env(g);
    TBaudSearch::Hooks h;
    h.proc = g->commproc;
    h.env = &env;
    h.port = com_port_path(*g);
    h.reset_tasks = [g] {
        if (g->tasklist)
            g->tasklist->reset_all();
    };
    h.idle_cycle = [main] { main->idle_cycle(); };
    h.process_events = [] { QCoreApplication::processEvents(); };
    // The replacement hook is looked up at each wait, so it may be set or removed between
    // searches.
    h.wait = [g] {
        if (wait_hook())
            wait_hook()();
        else
            wait_for_port(*g->commproc, 20);
    };
    h.show_rate = [this](std::int32_t r) { Label1->setText(Format(get_text(tx::test_with_baud_43), r)); };
    // The button only sets a flag. The search has to ask for it, and it sees the click because the
    // event hook lets the window process its input.
    h.cancelled = [this] { return m_cancel; };
    h.clear_cancel = [this] { m_cancel = false; };
    h.log = [](const QString& line) { comm_log(line); };
    TBaudSearch search(std::move(h));
    return body(search);
}

int Tf_baud::try_baudrate(std::int32_t rate)
{
    // Stays -1 if the run could not start at all, which the caller then sees as a port that did
    // not open.
    int result = -1;
    run([&](TBaudSearch& s) {
        result = s.try_baudrate(rate);
        return true;
    });
    return result;
}

bool Tf_baud::search()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    // The gate lasts until the function returns, so input is limited to this window for the whole
    // search.
    TInputGate gate(this);
    return run([](TBaudSearch& s) { return s.search(); });
}

bool search_baudrate()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return false;
    g->commproc->Close_port();
    if (g->tasklist)
        g->tasklist->reset_all();
    bool found = false;
    {
        Tf_baud window;
        found = window.search();
    }
    // The trials may have left another phase behind. It is set back first, then the processor and
    // the tasks are cleared of what remains from the trials.
    set_conn_phase(0);
    g->commproc->reset();
    if (g->tasklist)
        g->tasklist->reset_all();
    return found;
}

}  // namespace tvx
