/*
 * Works out where windows stand by rectangle arithmetic and applies the result to MDI frames. The
 * functions that take only rectangles and sizes touch no widget; move_beside and place_clear read
 * the geometry from the QMdiArea, let one of those functions choose and set the frame's geometry.
 * Places of MDI frames are in the coordinates of the area's viewport, whose top left is 0,0. The
 * marks of keep_in_sight and set_job_running are dynamic properties of the inner widget, not of
 * its frame, and are read afresh at each placing or raising, so a mark must be set before the call
 * it is to affect.
 */
#include "ui/windowplace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace tvx {

// A place that is too small is refused even while the area is still unknown, because its size is
// tested first. Touching the area's edge counts as inside: 400x300 at 600,400 just fits an area of
// 1000x700 at 0,0, and one pixel further right does not.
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
    // Bounded before centring, so the differences below never go negative: in 1000x700 at 0,0 a
    // size of 400x300 lands at 300,200, and 1200x300 becomes 1000x300 at 0,200.
    const QSize s = size.boundedTo(area.size());
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                 s.height());
}

QRect usable_place(const QRect& stored, const QRect& area, const QSize& minimum, const QSize& default_size)
{
    // The default size is raised to the minimum here and cut to the area afterwards in
    // default_place, so in an area smaller than the minimum the area wins.
    return place_usable(stored, area, minimum) ? stored : default_place(default_size.expandedTo(minimum), area);
}

QRect fit_on_screen(const QRect& client, const QMargins& margins, const QRect& available)
{
    if (!available.isValid() || available.isEmpty())
        return client;
    // The client rectangle excludes the frame, so the frame's margins come off the screen instead.
    // With 1920x1080 at 0,0 and side margins of 8 the room runs from x 8 to 1911; a client 400
    // wide at x 1800 moves to 1911 + 1 - 400 = 1512.
    const QRect room = available.marginsRemoved(margins);
    // The lower bound of 1x1 keeps the size valid where the margins use up the whole screen. In
    // that case the upper limits below could fall under the lower ones, which std::clamp does not
    // allow, hence the std::max around them.
    const QSize s = client.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
    return QRect(std::clamp(client.x(), room.left(), std::max(room.left(), room.right() + 1 - s.width())),
                 std::clamp(client.y(), room.top(), std::max(room.top(), room.bottom() + 1 - s.height())), s.width(),
                 s.height());
}

QRect place_beside(const QSize& size, const QRect& anchor, const QRect& area)
{
    const QSize s = size.boundedTo(area.size());
    // Pushes a wished top left back until the whole window lies in the area. The corner candidates
    // rely on it: they pass area.right() or area.bottom() and are moved in by the window's size.
    const auto inside = [&](int x, int y) {
        return QRect(std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - s.width())),
                     std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - s.height())), s.width(),
                     s.height());
    };
    // The order is the preference, since a later candidate wins only by covering strictly less.
    // For a 400x300 window in 1000x700 and an anchor of 200x200 at 700,100, the right side is
    // pushed back to x 600 and covers 40000 pixels, while the left side at x 300 covers none and
    // is taken.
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
    // Both frames must be in the same QMdiArea, as their geometries are compared in one viewport's
    // coordinates.
    if (!frame || !anchor_frame || !frame->mdiArea() || frame->mdiArea() != anchor_frame->mdiArea())
        return;
    const QRect area(QPoint(0, 0), frame->mdiArea()->viewport()->size());
    if (area.isEmpty())
        return;
    frame->setGeometry(place_beside(frame->size(), anchor_frame->geometry(), area));
}

namespace {

const char* const k_in_sight = "tvx_keep_in_sight";
const char* const k_job_running = "tvx_job_running";
// How much of a caption must show for a click on it to bring its window in front: a sliver at a
// frame's edge is no place a user finds, let alone hits.
constexpr int k_title_grip = 24;

// The test for empty comes first because an invalid rectangle can have two negative sides, whose
// product would count as a positive area.
qint64 area_of(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// What a user works with in a window: its visible widgets that have no children of their own
// (buttons, inputs, lists, lamps, labels), as places in the area's viewport; those the keys reach
// (inputs and buttons) also in `inputs`.
QList<QRect> controls_of(const QMdiSubWindow& frame, const QWidget& viewport, QList<QRect>& inputs)
{
    QList<QRect> out;
    const QWidget* w = frame.widget();
    if (!w)
        return out;
    for (const QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        // Clipped to the frame, so a control scrolled or laid out beyond it counts only with the
        // part inside; one wholly outside becomes an empty rectangle, which adds nothing to any
        // sum.
        const QRect place = QRect(c->mapTo(&viewport, QPoint(0, 0)), c->size()).intersected(frame.geometry());
        // Tested separately from the leaf test below: an input built from child widgets goes into
        // `inputs` as a whole, while its visible childless parts go into the result.
        if ((c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            inputs << place;
        if (c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            out << place;
    }
    return out;
}

// The caption of a frame's title bar in the area, where a click brings the window in front (its
// menu icon and its buttons do other things); empty without a title bar.
QRect caption_of(const QMdiSubWindow& frame)
{
    // The inner widget begins below the title bar, so its y inside the frame serves as the bar's
    // height.
    const int height = frame.widget() ? frame.widget()->y() : 0;
    if (height <= 0)
        return {};
    QStyleOptionTitleBar bar;
    bar.initFrom(&frame);
    bar.subControls = QStyle::SC_All;
    bar.titleBarFlags = frame.windowFlags();
    bar.titleBarState = frame.windowState();
    bar.text = frame.windowTitle();
    bar.rect = QRect(0, 0, frame.width(), height);
    QRect caption = frame.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &frame);
    caption = caption.intersected(bar.rect);
    // Where the style names no label area the whole bar stands in for it. The shift turns frame
    // coordinates into those of the viewport.
    return (caption.isEmpty() ? bar.rect : caption).translated(frame.geometry().topLeft());
}

}  // namespace

void keep_in_sight(QWidget* window)
{
    if (window)
        window->setProperty(k_in_sight, true);
}

void set_job_running(QWidget* window, bool running)
{
    // Setting a dynamic property sends the widget a change event, so a caller that repeats the
    // same state causes none. An unmarked window reads as false, and clearing it adds no property.
    if (window && job_running(window) != running)
        window->setProperty(k_job_running, running);
}

bool job_running(const QWidget* window) { return window && window->property(k_job_running).toBool(); }

void raise_unasked(QWidget* window)
{
    if (!window)
        return;
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    QMdiArea* mdi = frame ? frame->mdiArea() : nullptr;
    if (!mdi) {
        window->raise();
        return;
    }
    // Raised first, then lowered if need be. The stacking order lists the bottom window first, so
    // the first running job met is the lowest: with A, job 1, B, job 2 from bottom to top, the
    // frame ends between A and job 1, and thus below B too.
    frame->raise();
    // Under the lowest running job's window: the jobs keep their order above it.
    for (QMdiSubWindow* other : mdi->subWindowList(QMdiArea::StackingOrder)) {
        if (other != frame && other->isVisible() && !other->isMinimized() && job_running(other->widget())) {
            frame->stackUnder(other);
            return;
        }
    }
}

// Tries a grid of places and keeps the one with the lowest rank. A 400x300 window in 1000x700
// gives 77 by 52 candidates before the snug edges are added, and each is measured against every
// rectangle, so a finer grid costs time in both directions.
QRect place_least_covering(const QSize& size, const QList<QRect>& keep_clear, const QList<QRect>& avoid,
                           const QRect& area, const QPoint& preferred, const QList<QRect>& windows,
                           const QList<QRect>& inputs, const QList<QRect>& keep_controls, const QList<QRect>& titles)
{
    const QSize s = size.boundedTo(area.size());
    const int max_x = area.right() + 1 - s.width();
    const int max_y = area.bottom() + 1 - s.height();
    // The far edges are listed on their own because steps of 8 can miss them: with max_x 605 the
    // grid stops at 600.
    QList<int> xs{area.left(), max_x};
    QList<int> ys{area.top(), max_y};
    for (int x = area.left(); x < max_x; x += 8)
        xs << x;
    for (int y = area.top(); y < max_y; y += 8)
        ys << y;
    // Edges of what is to stay clear: a window fits snugly beside it.
    for (const QRect& k : keep_clear) {
        xs << k.right() + 1 << k.left() - s.width();
        ys << k.bottom() + 1 << k.top() - s.height();
    }
    // Stays the answer when each candidate touches `keep_clear` and no `keep_controls` were given:
    // the window is then centred, whatever it covers.
    QRect best = default_place(s, area);
    bool found = false;
    std::tuple<qint64, qint64, qint64, qint64, qint64, qint64, qint64> least;
    for (const int x : xs) {
        if (x < area.left() || x > max_x)
            continue;
        for (const int y : ys) {
            if (y < area.top() || y > max_y)
                continue;
            const QRect c(QPoint(x, y), s);
            // Each rectangle counts by itself, so a spot where two of them overlap weighs twice.
            const auto covered = [&](const QList<QRect>& rects) {
                qint64 sum = 0;
                for (const QRect& r : rects)
                    sum += area_of(r.intersected(c));
                return sum;
            };
            // Where no place leaves what is kept in sight free (a small area, long texts), the
            // least of its controls is covered, then the least of it.
            const qint64 kept = covered(keep_clear);
            // Without `keep_controls` touching what is kept clear rules a place out. With them it
            // only worsens the rank, and a free place still wins because both leading terms are
            // zero there.
            if (kept > 0 && keep_controls.isEmpty())
                continue;
            const qint64 distance = qint64(x - preferred.x()) * (x - preferred.x()) +
                                    qint64(y - preferred.y()) * (y - preferred.y());
            // A window whose caption lies under it but for less than a grip could not be clicked
            // back in front.
            const auto hidden = std::count_if(titles.begin(), titles.end(), [&](const QRect& t) {
                // Only the caption's middle line is tested, so covering a strip above or below it
                // does not count. For a caption from x 100 to 399, a window from 110 to 380 leaves
                // 10 and 19 pixels and hides it; one ending at 370 leaves 29 and does not.
                const QRect middle(t.left(), t.center().y(), t.width(), 1);
                return c.intersects(middle) &&
                       std::max(c.left() - t.left(), t.right() - c.right()) < std::min(k_title_grip, t.width());
            });
            // Tuples compare from left to right, so one pixel less in an earlier term outweighs
            // any gain in the later ones. The distance decides only between places equal in all
            // else.
            const auto rank = std::tuple(covered(keep_controls), kept, qint64(hidden), covered(inputs), covered(avoid),
                                         covered(windows), distance);
            if (!found || rank < least) {
                found = true;
                least = rank;
                best = c;
            }
        }
    }
    return best;
}

// Works with the frame's present size, so the window should have its final size before the call. A
// minimized or maximized frame is left as it is.
void place_clear(QWidget* window)
{
    auto* frame = window ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr;
    QMdiArea* mdi = frame ? frame->mdiArea() : nullptr;
    if (!mdi || frame->isMinimized() || frame->isMaximized())
        return;
    QWidget& viewport = *mdi->viewport();
    const QRect area(QPoint(0, 0), viewport.size());
    if (area.isEmpty())
        return;
    QList<QRect> keep_clear;
    QList<QRect> avoid;
    QList<QRect> windows;
    QList<QRect> inputs;
    QList<QRect> keep_controls;
    QList<QRect> titles;
    for (QMdiSubWindow* other : mdi->subWindowList()) {
        if (other == frame || !other->isVisible() || other->isMinimized() || !other->widget())
            continue;
        if (other->widget()->property(k_in_sight).toBool() || job_running(other->widget())) {
            keep_clear << other->geometry();
            // Inputs of a window kept in sight are dropped here, as its controls already rank
            // ahead of all other inputs through `keep_controls`.
            QList<QRect> unused;
            keep_controls << controls_of(*other, viewport, unused);
        } else {
            avoid << controls_of(*other, viewport, inputs);
            // Its caption: a click there brings the window back in front.
            if (const QRect caption = caption_of(*other); !caption.isEmpty())
                titles << caption;
            windows << other->geometry();
        }
    }
    const QRect now = frame->geometry();
    const auto meets = [&](const QList<QRect>& rects) {
        return std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.intersects(now); });
    };
    // A frame wholly inside the area that overlaps no other window keeps its place. Captions need
    // no test of their own, since they lie within the geometries in `windows`.
    const bool clear = area.contains(now) && !meets(keep_clear) && !meets(avoid) && !meets(windows);
    if (!clear)
        frame->setGeometry(
            place_least_covering(frame->size(), keep_clear, avoid, area, now.topLeft(), windows, inputs, keep_controls, titles));
}

}  // namespace tvx
