#pragma once
// A window in the main window's area is never larger than the area and lies all inside it: a
// frame that grows with its content (texts of another language, a part shown after the first
// reading) stops at the area's size and moves in. A body taller than a small screen holds
// scrolls (TScrollBody), so the window's buttons below it stay in sight.
#include <QScrollArea>
#include <QSize>

class QMdiSubWindow;

namespace tvx {

// The room the frame's area gives a window (its viewport); an invalid size, no limit, while the
// area is not shown (not laid out yet).
QSize area_room(const QMdiSubWindow& frame);

// The size a frame of `size` that needs `want` takes: never smaller than it is or than `want`,
// but never larger than a valid `room`.
QSize size_in_area(const QSize& size, const QSize& want, const QSize& room);

// Moves the frame in as far as it fits, so that all of it lies inside the area.
void move_into_area(QMdiSubWindow& frame);

// Grows the frame to what its window needs (`want`, frame included) as far as the area holds it,
// and moves it in.
void grow_in_area(QMdiSubWindow& frame, const QSize& want);

// A window's body that scrolls where the area is too small for it. It asks for its content's
// full size (a large screen shows all of it, no scroll bar), but makes do with a few lines of
// height, so the window fits the area and its buttons outside the body stay in sight.
class TScrollBody : public QScrollArea {
public:
    explicit TScrollBody(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tvx
