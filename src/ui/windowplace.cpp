#include "ui/windowplace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

namespace tvx {

bool place_usable(const QRect& place, const QRect& area, const QSize& minimum)
{
    if (!place.isValid() || place.width() < minimum.width() || place.height() < minimum.height())
        return false;
    if (!area.isValid() || area.isEmpty())
        return true;
    return area.contains(place);
}

QRect default_place(const QSize& size, const QRect& area)
{
    if (!area.isValid() || area.isEmpty())
        return QRect(QPoint(0, 0), size);
    const QSize s = size.boundedTo(area.size());
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                 s.height());
}

QRect usable_place(const QRect& stored, const QRect& area, const QSize& minimum, const QSize& default_size)
{
    return place_usable(stored, area, minimum) ? stored : default_place(default_size.expandedTo(minimum), area);
}

QRect place_beside(const QSize& size, const QRect& anchor, const QRect& area)
{
    const QSize s = size.boundedTo(area.size());
    const auto inside = [&](int x, int y) {
        return QRect(std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - s.width())),
                     std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - s.height())), s.width(),
                     s.height());
    };
    const QRect candidates[] = {
        inside(anchor.right() + 1, anchor.top()),
        inside(anchor.left() - s.width(), anchor.top()),
        inside(anchor.left(), anchor.bottom() + 1),
        inside(anchor.left(), anchor.top() - s.height()),
        inside(area.right(), area.top()),
        inside(area.left(), area.top()),
        inside(area.right(), area.bottom()),
        inside(area.left(), area.bottom()),
    };
    QRect best = candidates[0];
    qint64 least = -1;
    for (const QRect& c : candidates) {
        const QRect covered = c.intersected(anchor);
        const qint64 a = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (least < 0 || a < least) {
            least = a;
            best = c;
        }
    }
    return best;
}

void move_beside(QWidget* window, const QWidget* anchor)
{
    auto* frame = window ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr;
    auto* anchor_frame = anchor ? qobject_cast<QMdiSubWindow*>(anchor->parentWidget()) : nullptr;
    if (!frame || !anchor_frame || !frame->mdiArea() || frame->mdiArea() != anchor_frame->mdiArea())
        return;
    const QRect area(QPoint(0, 0), frame->mdiArea()->viewport()->size());
    if (area.isEmpty())
        return;
    frame->setGeometry(place_beside(frame->size(), anchor_frame->geometry(), area));
}

}  // namespace tvx
