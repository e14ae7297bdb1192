#include "ui/placeholderwindow.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tvx {

TPlaceholderWindow::TPlaceholderWindow(const QString& title) : m_title(title)
{
    setObjectName(QStringLiteral("TPlaceholder_") + title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("This window is not built yet."), this);
    label->setObjectName(QStringLiteral("lab_info"));
    layout->addWidget(label);
}

void TPlaceholderWindow::set_strings() { setWindowTitle(m_title); }

void open_placeholder_window(const QString& task, const QString& title)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(task))
        return;
    g->tasklist->melden(new TPlaceholderWindow(title), true, task);
}

void close_placeholder_window(const QString& task)
{
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(task);
}

bool placeholder_serial_only()
{
    TGlob* g = glob();
    if (g && g->com_mode() == 0)
        return true;
    error_msg(get_text(tx::function_needs_serial_41));
    return false;
}

}  // namespace tvx
