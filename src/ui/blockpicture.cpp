/*
 * Prepares a canvas on each paint event and hands its painter to the window's draw function, which
 * can use the line helpers below. Each helper puts the caller's pen back, so the next line is not
 * drawn with a changed one.
 */
#include "ui/blockpicture.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace tvx {

TBlockPicture::TBlockPicture(QWidget* parent) : QWidget(parent) {}

void TBlockPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 2));
    ++m_paints;
    if (draw)
        draw(p);
}

void draw_signal(QPainter& p, QPointF from, QPointF to, bool head)
{
    const QPen pen = p.pen();
    p.drawLine(from, to);
    if (!head)
        return;
    const QLineF line(from, to);
    // A line without length has no direction, and the division below would be by zero.
    if (line.length() <= 0)
        return;
    const QPointF dir = (to - from) / line.length();
    const QPointF normal(-dir.y(), dir.x());
    // From (0,0) to (100,0) the base is (90,0) and the corners are (90,5) and (90,-5).
    const QPointF base = to - dir * 10.0;
    const QPolygonF tri{to, base + normal * 5.0, base - normal * 5.0};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(tri);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
}

void draw_sum_point(QPainter& p, QPointF centre)
{
    const QPen pen = p.pen();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 6.0, 6.0);
    p.setPen(pen);
}

void draw_dotted(QPainter& p, QPointF from, QPointF to)
{
    const QPen pen = p.pen();
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(from, to);
    p.setPen(pen);
}

}  // namespace tvx
