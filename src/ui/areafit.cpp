#include "ui/areafit.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <algorithm>

namespace tvx {

QSize area_room(const QMdiSubWindow& frame)
{
    const QMdiArea* area = frame.mdiArea();
    if (!area || !area->isVisible())
        return {};
    // The viewport without scroll bars: a window inside it gives the area no reason for them.
    const QSize room = area->maximumViewportSize();
    return room.isEmpty() ? QSize() : room;
}

QSize size_in_area(const QSize& size, const QSize& want, const QSize& room)
{
    const QSize grown = size.expandedTo(want);
    return room.isValid() ? grown.boundedTo(room) : grown;
}

void move_into_area(QMdiSubWindow& frame)
{
    const QSize room = area_room(frame);
    if (!room.isValid() || frame.isMinimized() || frame.isMaximized())
        return;
    const QPoint in(std::clamp(frame.x(), 0, std::max(0, room.width() - frame.width())),
                    std::clamp(frame.y(), 0, std::max(0, room.height() - frame.height())));
    if (in != frame.pos())
        frame.move(in);
}

void grow_in_area(QMdiSubWindow& frame, const QSize& want)
{
    if (frame.isMinimized() || frame.isMaximized())
        return;
    const QSize target = size_in_area(frame.size(), want, area_room(frame));
    if (target != frame.size())
        frame.resize(target);
    move_into_area(frame);
}

namespace {

// Lines of text a scrolled body shows at least.
constexpr int k_min_lines = 8;

}  // namespace

TScrollBody::TScrollBody(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // (It watches the content from here on; the filter below tells the window of a new size.)
    setWidget(content);
    // The keys go to the inputs, never to the body itself; an input they reach comes into sight.
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now))
            ensureWidgetVisible(now);
    });
}

// The window learns when the content needs another size (new texts, a part shown).
bool TScrollBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

QSize TScrollBody::sizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
    const QSize least = minimumSizeHint();
    // Where the area cuts the height, the scroll bar takes its width beside the content.
    return QSize(std::max(hint.width(), least.width()), hint.height());
}

QSize TScrollBody::minimumSizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    const QSize least = content->minimumSizeHint();
    const int bar = verticalScrollBar()->sizeHint().width();
    return QSize(least.width() + bar, std::min(least.height(), k_min_lines * fontMetrics().height()));
}

}  // namespace tvx
