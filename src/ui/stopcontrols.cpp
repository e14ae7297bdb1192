#include "ui/stopcontrols.h"

#include "platform/boxcount.h"
#include "ui/driveinput.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdint>

namespace tvx {

namespace {

constexpr const char* k_holder_name = "tvx_stop_control";

class TStopHolder : public QObject {
public:
    TStopHolder(QAbstractButton* button, std::function<void()> stop, std::function<bool()> now)
        : QObject(button), m_stop(std::move(stop)), m_now(std::move(now))
    {
        setObjectName(QLatin1String(k_holder_name));
    }
    bool stops_now() const { return !m_now || m_now(); }
    void run() const
    {
        if (m_stop)
            m_stop();
    }

private:
    std::function<void()> m_stop;
    std::function<bool()> m_now;
};

const TStopHolder* holder_of(const QWidget* w)
{
    if (!qobject_cast<const QAbstractButton*>(w))
        return nullptr;
    return static_cast<const TStopHolder*>(
        w->findChild<QObject*>(QLatin1String(k_holder_name), Qt::FindDirectChildrenOnly));
}

// The window the control belongs to: the form inside its MDI frame, else its top-level window.
QWidget* window_of(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QMdiSubWindow*>(p->parentWidget()))
            return p;
        if (p->isWindow())
            return p;
    }
    return nullptr;
}

// The boxes put up so far: those of the message service and any other modal window shown.
std::uint64_t g_modal_shows = 0;
std::uint64_t modal_count() { return boxes_shown() + g_modal_shows; }

// A press that gives the focus moves it before anyone sees the press: the input that loses it
// takes its entry then, and a range question may come up and be answered before the press
// reaches its control. Marked when the focus moves by the mouse, judged when the press arrives.
class TPressGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusOut:
            // Once per move of the focus: a second widget told of the same move (a focus
            // proxy's owner) comes after the box the first one may have put up.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason && watched->isWidgetType() &&
                !(m_armed && m_to == QApplication::focusWidget())) {
                m_armed = true;
                m_count = modal_count();
                m_to = QApplication::focusWidget();
            }
            break;
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && w->isModal())
                ++g_modal_shows;
            break;
        case QEvent::Wheel:
            // The wheel also gives the focus by the mouse; no press follows it.
            m_armed = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (!m_armed)
                break;
            m_armed = false;
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || modal_count() == m_count)
                break;
            // Only the press that moved the focus (to the control or a parent of it).
            if (m_to && w != m_to && !m_to->isAncestorOf(w))
                break;
            if (stops_when_pressed(w))
                break;
            // The user answered a box meanwhile: the press is over, whatever it would start.
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    bool m_armed = false;
    std::uint64_t m_count = 0;
    QPointer<QWidget> m_to;
};

QPointer<TPressGuard> g_guard;

}  // namespace

void make_stop_control(QAbstractButton* button, std::function<void()> stop, std::function<bool()> stops_now)
{
    if (!button || holder_of(button))
        return;
    auto* holder = new TStopHolder(button, std::move(stop), std::move(stops_now));
    // A stop acts on the drive: the keys never rest on it unless the user put them there by
    // keyboard (a switch that also starts keeps the kind its window gave it). Yet a click takes
    // the focus for a moment, so that the input it leaves (in any window) knows a stop took it.
    if (!is_drive_action(button))
        acts_on_drive(button, DriveAction::stops);
    button->setFocusPolicy(static_cast<Qt::FocusPolicy>(button->focusPolicy() | Qt::ClickFocus));
    // pressed: the mouse going down, Space, and click() (the &-letter, the program) alike.
    QObject::connect(button, &QAbstractButton::pressed, holder, [button, holder] {
        if (!holder->stops_now())
            return;
        // By its letter the focus stays in the input being typed in: its entry goes.
        drop_edited_input(window_of(button));
        holder->run();
    });
    guard_interrupted_presses();
}

bool is_stop_control(const QWidget* w) { return holder_of(w) != nullptr; }

bool stops_when_pressed(const QWidget* w)
{
    const TStopHolder* h = holder_of(w);
    return h && w->isEnabled() && h->stops_now();
}

void guard_interrupted_presses()
{
    if (g_guard || !qApp)
        return;
    g_guard = new TPressGuard(qApp);
    qApp->installEventFilter(g_guard);
}

}  // namespace tvx
