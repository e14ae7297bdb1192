#include "app/testbed_parts.h"

#include <QPainter>
#include <QPixmap>

namespace tvx::testbed_parts {

// A small lamp picture for the online and offline buttons (lit when the mode is active).
QIcon lamp_icon(bool on, const QColor& lit)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(on ? lit : QColor(0x90, 0x90, 0x90));
    painter.setPen(Qt::black);
    painter.drawEllipse(1, 1, 12, 12);
    return QIcon(pm);
}

}  // namespace tvx::testbed_parts
