#include "app/testbed_activation.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tvx {

TActivationHistory::TActivationHistory(QMdiArea* area) : QObject(area), m_area(area)
{
    connect(area, &QMdiArea::subWindowActivated, this, &TActivationHistory::activated);
}

QMdiSubWindow* TActivationHistory::successor(const QMdiSubWindow* closing) const
{
    for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
        QMdiSubWindow* w = m_order[i];
        if (w && w != closing && !w->isHidden() && !w->isMinimized() && w->mdiArea() == m_area)
            return w;
    }
    return nullptr;
}

void TActivationHistory::activated(QMdiSubWindow* window)
{
    const QPointer<QMdiSubWindow> before = m_active;
    m_active = window;
    // The window that was active is gone or hidden: the area chose the next one by itself.
    const bool left = !before || before->isHidden();
    if (!m_choosing && left && before != window) {
        QMdiSubWindow* next = successor(before);
        if (next != window && (next || (window && window->isMinimized()))) {
            m_choosing = true;
            m_area->setActiveSubWindow(next);
            m_choosing = false;
            return;
        }
    }
    if (!window)
        return;
    m_order.removeAll(QPointer<QMdiSubWindow>(window));
    m_order.removeAll(QPointer<QMdiSubWindow>());
    m_order.append(window);
}

}  // namespace tvx
