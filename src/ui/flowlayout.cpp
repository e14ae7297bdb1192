/*
 * Keeps an ordered list of layout items and wraps them into rows. One routine, arrange, serves
 * both measuring and placing, so the height reported for a width matches what setGeometry then
 * uses. Empty items are skipped in every size calculation.
 */
#include "ui/flowlayout.h"

#include <QWidget>

#include <algorithm>

namespace tvx {

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    // The layout owns its items, and takeAt gives that ownership up, so they are deleted here. On
    // an empty list it returns nullptr, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int TFlowLayout::count() const { return static_cast<int>(m_items.size()); }

// value() gives nullptr for an index out of range, as Qt expects when it walks a layout's items.
QLayoutItem* TFlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* TFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int TFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize TFlowLayout::minimumSize() const
{
    // At least as wide as the widest single item, so every button stays whole.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // One row with everything.
    int width = 0;
    int height = 0;
    int n = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = std::max(height, s.height());
        ++n;
    }
    // Only gaps between visible items count: three of width 50 with spacing 4 need 150 + 8 = 158.
    if (n > 1)
        width += (n - 1) * spacing();
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The first item of a row never wraps, even if it is too wide. QRect::right() is x + width
        // - 1, hence the + 1: in a width of 100 with spacing 4, items of 48 stand at 0 and 52,
        // ending exactly at 100, and the third starts a new row.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += row_height + spacing();
            row_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + spacing();
        row_height = std::max(row_height, s.height());
    }
    const QMargins m = contentsMargins();
    // The top margin is already in y, which started at the area's top, so only the bottom one is
    // added.
    return y + row_height - rect.y() + m.bottom();
}

}  // namespace tvx
