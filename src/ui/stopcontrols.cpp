#include "ui/stopcontrols.h"

#include "comm/commproc.h"
#include "core/glob.h"
#include "core/statusregister.h"
#include "platform/boxcount.h"
#include "ui/driveinput.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

namespace tvx {

namespace {

constexpr const char* k_holder_name = "tvx_stop_control";

// A start written since the drive last gave its status word: the word may be old.
bool g_started_since_status = false;

void start_sweep();
QWidget* window_of(QWidget* w);

class TStopHolder : public QObject {
public:
    TStopHolder(QAbstractButton* button, std::function<void()> stop, std::function<bool()> now)
        : QObject(button), m_button(button), m_stop(std::move(stop)), m_now(std::move(now))
    {
        setObjectName(QLatin1String(k_holder_name));
        button->installEventFilter(this);
    }
    bool stops_now() const { return !m_now || m_now(); }
    void run() const
    {
        if (m_stop)
            m_stop();
    }

    // Enabled again where its window disabled it while the drive may move: the window's
    // enabling knows only what it read, and a read the drive refused or a word it did not give
    // is no proof that nothing moves. (The windows disable their stops themselves, never a
    // container around one.) True while it is kept so.
    bool keep_enabled()
    {
        if (m_keeping || m_button->isEnabled() || !stops_now() || !drive_may_move())
            return false;
        m_keeping = true;
        m_button->setEnabled(true);
        m_keeping = false;
        return m_button->isEnabled();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::EnabledChange) {
            if (!m_button->isEnabled())
                keep_enabled();
            draw_captions();
        }
        return false;
    }

    // A label that names the control as its buddy is its caption: drawn as the control is, so
    // a stop kept at hand never looks disabled.
    void draw_captions() const
    {
        QWidget* w = window_of(m_button);
        if (!w)
            return;
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->buddy() == m_button)
                label->setEnabled(m_button->isEnabled());
    }

private:
    QAbstractButton* m_button;
    std::function<void()> m_stop;
    std::function<bool()> m_now;
    bool m_keeping = false;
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

// How many modal windows are up: a box's own presses come one level above the press it
// interrupted.
int modal_depth()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            ++n;
    return n;
}

// A press that gives the focus moves it before anyone sees the press: the input that loses it
// takes its entry then, and a range question may come up and be answered before the press
// reaches its control. Marked when the focus moves by the mouse, judged when the press arrives.
// The box is answered in a loop of its own, by keys or by the mouse: its own presses are marked
// and judged one level up (by the number of modal windows up), so they never take the mark of
// the press the box interrupted.
class TPressGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusOut:
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason && watched->isWidgetType())
                mark(modal_depth());
            break;
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && w->isModal()) {
                ++g_modal_shows;
                let_go_outside(w);
            }
            break;
        case QEvent::Wheel:
            // The wheel also gives the focus by the mouse; no press follows it.
            take(modal_depth());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w)
                break;
            const std::optional<Mark> m = take(modal_depth());
            if (!m || modal_count() == m->count)
                break;
            // Only the press that moved the focus (to the control or a parent of it).
            if (m->to && w != m->to && !m->to->isAncestorOf(w))
                break;
            if (stops_when_pressed(w))
                break;
            // The user answered a box meanwhile: the press is over, whatever it would start.
            let_go(w);
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    struct Mark {
        int depth = 0;
        std::uint64_t count = 0;
        QPointer<QWidget> to;
    };

    // Once per move of the focus: a second widget told of the same move (a focus proxy's
    // owner) comes after the box the first one may have put up. A mark left at this level or
    // above by a press that never came is dropped.
    void mark(int depth)
    {
        QWidget* to = QApplication::focusWidget();
        for (const Mark& m : m_marks)
            if (m.depth == depth && m.to == to)
                return;
        take(depth);
        m_marks.push_back(Mark{depth, modal_count(), to});
    }

    // The mark of the press at this level, if any; marks of boxes above it are gone with them.
    std::optional<Mark> take(int depth)
    {
        std::optional<Mark> found;
        for (auto it = m_marks.begin(); it != m_marks.end();) {
            if (it->depth < depth) {
                ++it;
                continue;
            }
            if (it->depth == depth)
                found = *it;
            it = m_marks.erase(it);
        }
        return found;
    }

    // A button the user held when the box came up is drawn pressed no longer: its release went
    // to the box, and it is no click.
    static void let_go(QWidget* w)
    {
        for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
            if (auto* b = qobject_cast<QAbstractButton*>(p); b && b->isDown())
                b->setDown(false);
    }
    static void let_go_outside(QWidget* box)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isDown() && b->window() != box && !box->isAncestorOf(b))
                b->setDown(false);
    }

    std::vector<Mark> m_marks;
};

std::vector<QPointer<TStopHolder>> g_holders;
QPointer<QTimer> g_sweep;

void start_sweep()
{
    if (g_sweep || !qApp)
        return;
    g_sweep = new QTimer(qApp);
    g_sweep->setInterval(100);
    QObject::connect(g_sweep, &QTimer::timeout, [] { keep_stops_enabled(); });
    g_sweep->start();
}

QPointer<TPressGuard> g_guard;

}  // namespace

void make_stop_control(QAbstractButton* button, std::function<void()> stop, std::function<bool()> stops_now)
{
    if (!button || holder_of(button))
        return;
    auto* holder = new TStopHolder(button, std::move(stop), std::move(stops_now));
    g_holders.emplace_back(holder);
    start_sweep();
    // A stop acts on the drive: the keys act on it only where the user put them by keyboard (a
    // switch that also starts keeps the kind its window gave it). A click takes the focus, so
    // that the input it leaves (in any window) knows a stop took it, and the keys stay on it.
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

bool drive_may_move()
{
    const TGlob* g = glob();
    if (!g || !g->statusregister || g->statusregister->output_stage_may_be_on() || g_started_since_status)
        return true;
    return g->commproc && (g->commproc->stops_pending() || !g->commproc->end_stops().isEmpty());
}

void note_motion_started() { g_started_since_status = true; }
void note_status_given() { g_started_since_status = false; }

void keep_stops_enabled()
{
    std::erase_if(g_holders, [](const QPointer<TStopHolder>& h) { return h.isNull(); });
    for (const QPointer<TStopHolder>& h : g_holders)
        h->keep_enabled();
    if (g_holders.empty() && g_sweep)
        delete g_sweep.data();
}

void guard_interrupted_presses()
{
    if (g_guard || !qApp)
        return;
    g_guard = new TPressGuard(qApp);
    qApp->installEventFilter(g_guard);
}

}  // namespace tvx
