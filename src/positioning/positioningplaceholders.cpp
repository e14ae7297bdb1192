#include "positioning/positioningplaceholders.h"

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
    g->tasklist->melden(new TPositioningPlaceholder(title), true, task);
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

TPositioningPlaceholder::TPositioningPlaceholder(const QString& title) : m_title(title)
{
    setObjectName(QStringLiteral("TPositioningPlaceholder_") + title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("This window is not built yet."), this);
    label->setObjectName(QStringLiteral("lab_info"));
    layout->addWidget(label);
}

void TPositioningPlaceholder::set_strings() { setWindowTitle(m_title); }

void menu_kommand(bool open)
{
    if (open)
        open_window(QStringLiteral("kommand"), QStringLiteral("command panel"));
    else
        close_window(QStringLiteral("kommand"));
}

void menu_refpos()
{
    open_window(QStringLiteral("refpos"), QStringLiteral("homing"));
}

void menu_pos_control()
{
    open_window(QStringLiteral("pos_control"), QStringLiteral("positioning settings"));
}

void menu_position()
{
    open_window(QStringLiteral("position"), QStringLiteral("position sets"));
}

void menu_wegprogramm()
{
    if (serial_only())
        open_window(QStringLiteral("wegprogramm"), QStringLiteral("course program"));
}

void menu_dauertest()
{
    open_window(QStringLiteral("dauertest"), QStringLiteral("endurance test"));
}

void menu_soll(int page)
{
    (void)page;
    open_window(QStringLiteral("soll"), QStringLiteral("setpoint selection"));
}

void menu_sollrampeDlg(int unused)
{
    (void)unused;
    open_window(QStringLiteral("sollrampe"), QStringLiteral("setpoint ramps"));
}

void menu_sollvor(int channel, int second)
{
    (void)channel;
    (void)second;
    open_window(QStringLiteral("sollvor"), QStringLiteral("setpoint presets"));
}

void menu_zielfahr()
{
    if (serial_only())
        open_window(QStringLiteral("zielfahr"), QStringLiteral("target run"));
}

}  // namespace tvx
