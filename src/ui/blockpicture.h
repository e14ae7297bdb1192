#pragma once
// The block pictures of the control-loop windows: a canvas under the block buttons on which
// the signal lines are drawn from the buttons' places, so the lines follow the blocks when the
// window lays them out anew; arrows and summing points as both pictures draw them; and the
// click on a block that opens a window not built into this program yet.
#include "core/glob.h"
#include "ui/openers.h"

#include <QPointF>
#include <QWidget>

#include <functional>

class QPainter;

namespace tvx {

class TBlockPicture : public QWidget {
public:
    explicit TBlockPicture(QWidget* parent = nullptr);
    // Draws the lines; called with the canvas cleared to the button-face colour and a black
    // pen of width 2.
    std::function<void(QPainter&)> draw;
    // How often the lines were drawn (a window draws anew when its blocks move).
    int paint_count() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_paints = 0;
};

// A signal line; with `head` a filled arrowhead, 10 pixels long and wide, its tip at `to`.
void draw_signal(QPainter& p, QPointF from, QPointF to, bool head);
// A summing point: a circle of radius 6 around `centre`.
void draw_sum_point(QPainter& p, QPointF centre);
// A dotted line of width 1 (signals that are fed back inside the drive).
void draw_dotted(QPainter& p, QPointF from, QPointF to);

// Opens the window of a block; a window this program does not have yet answers with the
// notice that the function is not available.
template <class... Args>
void open_block(const QString& task, Args... args)
{
    if (openers().contains(task)) {
        open_task(task, args...);
        return;
    }
    if (TGlob* g = glob())
        g->not_available_msg();
}

}  // namespace tvx
