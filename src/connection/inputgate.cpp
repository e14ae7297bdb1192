#include "connection/inputgate.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace tvx {

namespace {

bool is_user_input(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        return e->spontaneous();  // the window frame's close button, not the program's close()
    default:
        return false;
    }
}

}  // namespace

TInputGate::TInputGate(QWidget* open_to) : m_open_to(open_to) { QCoreApplication::instance()->installEventFilter(this); }

TInputGate::~TInputGate()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TInputGate::eventFilter(QObject* watched, QEvent* event)
{
    if (!is_user_input(event))
        return false;
    // Open: the gate's own window, and any box or menu opened on top of everything while the
    // loop runs (a question of the search must be answerable, or the program stands still).
    const QWidget* open[] = {m_open_to.data(), QApplication::activeModalWidget(), QApplication::activePopupWidget()};
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (!w) {
        // Window-level events reach the QWindow first; let those of the open windows through.
        if (auto* win = qobject_cast<QWindow*>(watched)) {
            for (const QWidget* o : open)
                if (o && o->window()->windowHandle() == win)
                    return false;
            ++m_blocked;
            return true;
        }
        // Menu and application shortcuts arrive at their actions.
        if (event->type() == QEvent::Shortcut) {
            ++m_blocked;
            return true;
        }
        return false;
    }
    for (const QWidget* o : open)
        if (o && (w == o || o->isAncestorOf(w)))
            return false;
    ++m_blocked;
    return true;
}

}  // namespace tvx
