#pragma once
// The one rule for stored window places: a place is taken only when it shows the window
// usably inside the main window's area; anything else (no place stored, the shipped
// 1,1,1,1, a place left over from a larger screen) gives the window its default place.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tvx {

// The window at `place` shows usably inside `area`: at least its minimum size, and all of it
// inside the area. An empty area (not laid out yet) cannot judge: every place counts.
bool place_usable(const QRect& place, const QRect& area, const QSize& minimum);

// The default place of a window of `size` in `area`: that size (no larger than the area),
// centred in it.
QRect default_place(const QSize& size, const QRect& area);

// `stored` when it is usable, else the default place of a window of `default_size`.
QRect usable_place(const QRect& stored, const QRect& area, const QSize& minimum, const QSize& default_size);

// Where a window of `size` covers as little of `anchor` as the area allows: beside it (right,
// left), below or above it, or in a corner of the area; all of it inside the area.
QRect place_beside(const QSize& size, const QRect& anchor, const QRect& area);

// Moves the MDI frame of `window` next to that of `anchor` (a settings window beside the
// window it sets), so it does not cover it where the area has room.
void move_beside(QWidget* window, const QWidget* anchor);

// Marks `window` as one that must stay in sight (a panel with stop buttons): windows placed by
// place_clear never cover its frame.
void keep_in_sight(QWidget* window);

// Marks `window` as the window of a job that runs in the drive (the motor identification while
// the drive identifies), or no longer. Its Cancel or Stop must stay reachable: no window the user
// did not ask for goes over it, and place_clear keeps clear of it as of a window kept in sight.
void set_job_running(QWidget* window, bool running);
bool job_running(const QWidget* window);

// Brings the MDI frame of `window`, a window the user did not ask for (the error window coming
// up), in front of the other windows, but never over the window of a running job: that stays
// on top of it.
void raise_unasked(QWidget* window);

// Where a window of `size` covers none of `keep_clear`, as little of `inputs` (what the keys reach
// in other windows) as the area allows, then as little of `avoid` (other windows' controls), then
// of `windows` (the other windows whole); candidates near `preferred` win a tie. All of it inside
// the area. Given the controls of what is kept clear (`keep_controls`), an area too small to
// leave it free gets the place that covers the least of those controls, then of it; before the
// inputs, it leaves a part of each of `titles` (the captions of the other windows' title bars)
// in sight that is wide enough to click.
QRect place_least_covering(const QSize& size, const QList<QRect>& keep_clear, const QList<QRect>& avoid,
                           const QRect& area, const QPoint& preferred, const QList<QRect>& windows = {},
                           const QList<QRect>& inputs = {}, const QList<QRect>& keep_controls = {},
                           const QList<QRect>& titles = {});

// Where a top-level window whose client area is `client` and whose frame adds `margins` stands
// with all of its frame inside `available` (the free area of its screen): as large as it is where
// that fits, smaller where not, and moved in no further than it must.
QRect fit_on_screen(const QRect& client, const QMargins& margins, const QRect& available);

// Moves the MDI frame of `window` where it covers no window kept in sight and as few inputs,
// then controls of the other windows as the area allows (and then as little of the other
// windows), unless it already covers none of them.
void place_clear(QWidget* window);

}  // namespace tvx
