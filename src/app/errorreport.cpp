/*
 * Builds a read-only text window with one button that hides it, and fills it from a list of lines.
 * show_report creates a new window on each call, so several reports can be open side by side.
 */
#include "app/errorreport.h"

#include "core/gettext.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

Tfo_error_report::Tfo_error_report(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fo_error_report"));
    auto* layout = new QVBoxLayout(this);
    mem_report = new QPlainTextEdit(this);
    mem_report->setObjectName(QStringLiteral("mem_report"));
    mem_report->setReadOnly(true);
    mem_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mem_report);
    auto* row = new QHBoxLayout();
    row->addStretch();
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    but_cancel->setText(get_text(tx::cancel_1166));
    row->addWidget(but_cancel);
    layout->addLayout(row);
    connect(but_cancel, &QPushButton::clicked, this, &Tfo_error_report::but_cancelClick);
    resize(480, 320);
}

Tfo_error_report* show_report(const QString& title, const QStringList& lines)
{
    auto* w = new Tfo_error_report();
    // Closing hides the window without destroying it, so the returned pointer stays usable and the
    // window can be shown again with its text.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->mem_report->clear();
    w->setWindowTitle(title);
    for (const QString& line : lines)
        w->mem_report->appendPlainText(line);
    w->show();
    return w;
}

}  // namespace tvx
