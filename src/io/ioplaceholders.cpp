#include "io/ioplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tvx {

namespace {

[[maybe_unused]] void open_window(const QString& task, const QString& title)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(task))
        return;
    g->tasklist->melden(new TIoPlaceholder(title), true, task);
}

[[maybe_unused]] void close_window(const QString& task)
{
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(task);
}

[[maybe_unused]] bool serial_only()
{
    TGlob* g = glob();
    if (g && g->com_mode() == 0)
        return true;
    error_msg(get_text(41));
    return false;
}

}  // namespace

TIoPlaceholder::TIoPlaceholder(const QString& title) : m_title(title)
{
    setObjectName(QStringLiteral("TIoPlaceholder_") + title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("This window is not built yet."), this);
    label->setObjectName(QStringLiteral("lab_info"));
    layout->addWidget(label);
}

void TIoPlaceholder::set_strings() { setWindowTitle(m_title); }

void menu_analogIN(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnIN.menu_analogIN CASE ERROR i_kanal"));
        return;
    }
    open_window(QStringLiteral("analogIN"), QStringLiteral("analog inputs"));
}

void menu_analogOUT(int channel)
{
    if (channel != 0 && channel != 1) {
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
        return;
    }
    open_window(QStringLiteral("analogOUT"), QStringLiteral("analog outputs"));
}

void menu_canopen()
{
    open_window(QStringLiteral("canopen"), QStringLiteral("CANopen"));
}

void menu_can_dravik()
{
    open_window(QStringLiteral("can_dravik"), QStringLiteral("second CAN protocol"));
}

void menu_digitalIN()
{
    open_window(QStringLiteral("digitalIN"), QStringLiteral("digital inputs"));
}

void menu_digitalOUT()
{
    open_window(QStringLiteral("digitalOUT"), QStringLiteral("digital outputs"));
}

void menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    open_window(QStringLiteral("digitalIN_anzeige"), QStringLiteral("digital inputs overview"));
}

void menu_digitalOUT_anzeige()
{
    open_window(QStringLiteral("DigitalOUT_anzeige"), QStringLiteral("digital outputs overview"));
}

void menu_securitydlg(int flag)
{
    (void)flag;
    open_window(QStringLiteral("Securitydlg"), QStringLiteral("safety parameters"));
}

}  // namespace tvx
