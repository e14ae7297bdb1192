#include "diag/diagplaceholders.h"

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
    g->tasklist->melden(new TDiagPlaceholder(title), true, task);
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

TDiagPlaceholder::TDiagPlaceholder(const QString& title) : m_title(title)
{
    setObjectName(QStringLiteral("TDiagPlaceholder_") + title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("This window is not built yet."), this);
    label->setObjectName(QStringLiteral("lab_info"));
    layout->addWidget(label);
}

void TDiagPlaceholder::set_strings() { setWindowTitle(m_title); }

void menu_bitanzeige()
{
    open_window(QStringLiteral("bitanzeige"), QStringLiteral("expert bit display"));
}

void menu_fehler(bool open)
{
    if (open)
        open_window(QStringLiteral("fehler"), QStringLiteral("error window"));
    else
        close_window(QStringLiteral("fehler"));
}

void menu_fehlerprio()
{
    open_window(QStringLiteral("fehlerprio"), QStringLiteral("error management"));
}

void menu_istanzeige(bool open)
{
    if (open)
        open_window(QStringLiteral("istanzeige"), QStringLiteral("actual values"));
    else
        close_window(QStringLiteral("istanzeige"));
}

void menu_oszi_ctrl()
{
    if (serial_only())
        open_window(QStringLiteral("oszi_ctrl"), QStringLiteral("oscilloscope settings"));
}

void menu_oszi()
{
    if (serial_only())
        open_window(QStringLiteral("oszi"), QStringLiteral("oscilloscope"));
}

void menu_status(bool open)
{
    if (open)
        open_window(QStringLiteral("status"), QStringLiteral("status lamps"));
    else
        close_window(QStringLiteral("status"));
}

}  // namespace tvx
