#include "app/testbed_activation.h"

#include "ui/windowkeys.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tvx {

TActivationHistory::TActivationHistory(QMdiArea* area) : QObject(area), m_area(area)
{
    connect(area, &QMdiArea::subWindowActivated, this, &TActivationHistory::activated);
}

QMdiSubWindow* TActivationHistory::successor(const QMdiSubWindow* closing) const
{
    const auto fits = [&](QMdiSubWindow* w) {
        return w && w != closing && !w->isHidden() && !w->isMinimized() && w->mdiArea() == m_area &&
               takes_keys(w->widget());
    };
    for (qsizetype i = m_order.size() - 1; i >= 0; --i)
        if (fits(m_order[i]))
            return m_order[i];
    // None worked in before: the top one of those that take keys.
    const QList<QMdiSubWindow*> stacked = m_area->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = stacked.size() - 1; i >= 0; --i)
        if (fits(stacked[i]))
            return stacked[i];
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
        // A window with nothing to type into is passed over only when one closed (the user may
        // click it).
        const bool keyless = window && (window->isMinimized() || (before && !takes_keys(window->widget())));
        if (next != window && (next || keyless)) {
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
