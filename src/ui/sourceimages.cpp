/*
 * Paints two 24 by 16 pixel images with QPainter and hands them out as labels of the same fixed
 * size. No image files are needed, since each label gets a freshly painted pixmap.
 */
#include "ui/sourceimages.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tvx {

namespace {

QPixmap paint_image(TSourceImage kind)
{
    QPixmap pm(24, 16);
    // A new pixmap starts with undefined content, which would otherwise show around the shape.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == source_arrow) {
        // A green arrow pointing into the setpoint.
        QPainterPath path;
        path.moveTo(1, 5);
        path.lineTo(13, 5);
        path.lineTo(13, 1);
        path.lineTo(23, 8);
        path.lineTo(13, 15);
        path.lineTo(13, 11);
        path.lineTo(1, 11);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 160, 0));
        p.setPen(QPen(QColor(0, 90, 0), 1));
        p.drawPath(path);
    } else {
        // A grey bar: connected, but not in use in this operating mode.
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(3, 5, 18, 6), 2, 2);
    }
    return pm;
}

}  // namespace

QLabel* make_source_image(TSourceImage kind, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(paint_image(kind));
    label->setFixedSize(24, 16);
    // Qt would show the label together with its parent; an explicit hide prevents that.
    label->setVisible(false);
    return label;
}

}  // namespace tvx
