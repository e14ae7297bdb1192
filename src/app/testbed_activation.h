#pragma once
// Which drive window becomes active when the active one closes: the one the user worked in
// before it, as the user expects of a desktop, and never a minimised window (it would take
// the keys while nothing of it can be seen) nor one with nothing to type into (the actual
// values: the keys would rest on its frame). The window area on its own would pick the next
// window in the order they were made.
#include <QList>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;

namespace tvx {

class TActivationHistory : public QObject {
public:
    explicit TActivationHistory(QMdiArea* area);

    // The window to activate once `closing` leaves: the most recent one before it that is
    // still shown, not minimised and takes keys, else the top one of those; nullptr when there
    // is none.
    QMdiSubWindow* successor(const QMdiSubWindow* closing) const;

private:
    void activated(QMdiSubWindow* window);

    QMdiArea* m_area;
    // Most recent last.
    QList<QPointer<QMdiSubWindow>> m_order;
    QPointer<QMdiSubWindow> m_active;
    bool m_choosing = false;
};

}  // namespace tvx
