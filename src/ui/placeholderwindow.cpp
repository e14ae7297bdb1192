/*
 * Both open functions end in open_placeholder, which builds a window with a single label and
 * registers it with the task list under the given task name. A title number of 0 selects the fixed
 * title, for the object name as for the caption. The constructor leaves caption and label empty;
 * set_strings fills them. Opening and closing do nothing while there is no global object or no
 * task list.
 */
#include "ui/placeholderwindow.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tvx {

TPlaceholderWindow::TPlaceholderWindow(int title_text, const QString& fixed_title)
    : m_title_text(title_text), m_fixed_title(fixed_title)
{
    // Number 200 gives "TPlaceholder_200"; number 0 puts the fixed title after the underscore.
    setObjectName(QStringLiteral("TPlaceholder_%1").arg(title_text ? QString::number(title_text) : fixed_title));
    auto* layout = new QVBoxLayout(this);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lab_info"));
    layout->addWidget(m_info);
}

void TPlaceholderWindow::set_strings()
{
    // The real window's caption, and the program's usual word for what is not there yet.
    setWindowTitle(m_title_text ? remove_char(QLatin1Char('&'), get_text(m_title_text)).trimmed() : m_fixed_title);
    m_info->setText(get_text(tx::sorry_function_not_available_1615));
}

namespace {
void open_placeholder(const QString& task, int text, const QString& fixed)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(task))
        return;
    g->tasklist->melden(new TPlaceholderWindow(text, fixed), true, task);
}
}  // namespace

void open_placeholder_window(const QString& task, int title_text) { open_placeholder(task, title_text, QString()); }

void open_placeholder_window(const QString& task, const QString& fixed_title) { open_placeholder(task, 0, fixed_title); }

void close_placeholder_window(const QString& task)
{
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(task);
}

bool placeholder_serial_only() { return serial_line_or_tell(); }

}  // namespace tvx
