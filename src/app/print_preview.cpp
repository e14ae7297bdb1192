#include "app/print_preview.h"

#include "app/mainhost.h"
#include "core/gettext.h"
#include "core/textfile.h"
#include "core/uutil.h"
#include "ui/windowkeys.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx {

namespace {
QPointer<Tprint_preview> g_preview;
}

void show_report_child(QWidget* window)
{
    TMainHost* main = main_host();
    if (main && main->mdi_area()) {
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        if (!frame) {
            // The place the window asked for, at the size its contents want.
            const QPoint place = window->pos();
            // A window never resized would claim the 640 x 480 of an unshown widget and stand
            // in the middle of an empty frame.
            const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size().expandedTo(window->sizeHint())
                                                                       : window->sizeHint();
            frame = main->mdi_area()->addSubWindow(window);
            frame->setAttribute(Qt::WA_DeleteOnClose);
            frame->resize(frame->sizeHint().expandedTo(wanted));
            frame->move(place);
        }
        frame->show();
        // Inside the window area as far as it goes, so no button lies out of reach.
        const QSize area = main->mdi_area()->viewport()->size();
        if (area.isValid() && !area.isEmpty()) {
            frame->resize(frame->size().boundedTo(area));
            frame->move(std::clamp(frame->x(), 0, std::max(0, area.width() - frame->width())),
                        std::clamp(frame->y(), 0, std::max(0, area.height() - frame->height())));
        }
        main->mdi_area()->setActiveSubWindow(frame);
        frame->raise();
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->raise();
    }
    // Worked by keys as every drive window: Escape is its Cancel, the focus starts inside.
    attach_window_keys(window);
    focus_first_input(window);
}

Tprint_preview::Tprint_preview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("print_preview"));
    preview_lines.reserve(1000);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    RichEdit1->setFont(font);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichEdit1);
    layout->addLayout(buttons);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        if (QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
    });
    // Wide enough for a report line of 80 characters.
    resize(RichEdit1->fontMetrics().horizontalAdvance(QString(84, QLatin1Char('M'))) + 40, 520);
    set_strings();
    g_preview = this;
}

Tprint_preview::~Tprint_preview() = default;

Tprint_preview* Tprint_preview::instance() { return g_preview; }

void Tprint_preview::set_strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::page_preview_71)));
    CancelBtn->setText(get_text(tx::cancel_1166));
}

bool Tprint_preview::load_file(const QString& file_name)
{
    preview_lines.clear();
    if (!read_text_lines(file_name, &preview_lines))
        return false;
    QStringList shown;
    shown.reserve(preview_lines.size());
    for (const QString& line : preview_lines) {
        // A form feed starts a new page when printed: shown as a separator line.
        const QStringList parts = line.split(QLatin1Char('\f'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                shown << QString(80, QLatin1Char('-'));
            if (i + 1 < parts.size() && parts[i].isEmpty())
                continue;
            shown << parts[i];
        }
    }
    RichEdit1->setPlainText(shown.join(QLatin1Char('\n')));
    return true;
}

Tprint_preview* show_print_preview(const QString& file_name)
{
    Tprint_preview* w = Tprint_preview::instance();
    if (!w)
        w = new Tprint_preview();
    w->load_file(file_name);
    show_report_child(w);
    return w;
}

}  // namespace tvx
