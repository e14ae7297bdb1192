#include "ui/windowkeys.h"

#include "comm/commandwords.h"
#include "comm/stopjob.h"
#include "core/gettext.h"
#include "platform/boxcount.h"
#include "ui/driveinput.h"
#include "ui/placeholderwindow.h"
#include "ui/stopcontrols.h"
#include "ui/updateform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QFocusEvent>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace tvx {

namespace {

constexpr const char* k_escape_button = "tvx_escape_button";
constexpr const char* k_click_only = "tvx_keys_when_clicked";

constexpr const char* k_drive_action = "tvx_drive_action";
constexpr const char* k_drive_stop = "tvx_drive_stop";

// The drive window the user last clicked into (null once the keys went into another window).
QPointer<QWidget> g_clicked;
// The control that acts on the drive where the user put the keys by keyboard: they may come
// back to it after a dialog or box (null once the user went on to another control of the
// main window).
QPointer<QWidget> g_placed_by_keys;
// The control that acts on the drive that the user clicked last: it keeps the keys (they act
// nowhere there), so they do not land on an input that an arrow key would write (null once the
// user went on to another control of the main window).
QPointer<QWidget> g_placed_by_click;
// The last key pressed was an arrow key.
bool g_arrow_key = false;
// The key whose press is being handled now (0: none): Qt hands the focus on with the reason of
// Tab also by itself (a window's activation, a control disabled), which is no key of the user's.
int g_key_down = 0;

// The button of each drive window the user activated last, and whether by his keys: a write
// of that window that acts on the drive marks it (drive_write_sent).
struct Activation {
    QPointer<QWidget> window;
    QPointer<QAbstractButton> control;
    bool by_keys = false;
};
std::vector<Activation> g_activations;

bool drive_action(const QWidget* w) { return w && w->property(k_drive_action).toBool(); }

// A control automatic placement may put the keys on: none that acts on the drive, unless the
// user put them there himself.
bool keys_may_rest(const QWidget* w) { return !drive_action(w) || g_placed_by_keys == w || g_placed_by_click == w; }

bool click_only(const QWidget* w) { return w && w->property(k_click_only).toBool(); }

bool usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

// A widget inside `window` that no MDI frame below `window` holds (the main window's own
// controls, not those of its drive windows).
bool belongs_to(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p))
            return false;
    return true;
}

QString plain(const QString& text) { return QString(text).remove(QLatin1Char('&')).trimmed(); }

// The letter of Alt+letter (Shift allowed), null for any other key.
QChar alt_letter(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::AltModifier)
        return {};
    const int key = k->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(static_cast<char16_t>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(static_cast<char16_t>('0' + (key - Qt::Key_0)));
    // A letter of its own on a French or German keyboard ("é", "ü"): its text, else its key.
    if (k->text().size() == 1 && k->text()[0].isLetter())
        return k->text()[0].toLower();
    if (key >= 0xc0 && key <= 0xff && QChar(static_cast<char16_t>(key)).isLetter())
        return QChar(static_cast<char16_t>(key)).toLower();
    return {};
}

bool tab_stop(const QWidget* w);
bool is_input(const QWidget* w);
QWidget* checked_option(QWidget* w);

// The drive window (a window with the window keys) that holds `w`, or whose frame `w` is.
QWidget* drive_window_of(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w))
            return frame->widget() && frame->widget()->property("tvx_escape_key").toBool() ? frame->widget() : nullptr;
        if (w->property("tvx_escape_key").toBool())
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

bool leaves_without_changes(const QAbstractButton* b);

// The user activates a button of a drive window. Cancel, Close, Exit and Help act on no drive.
void note_activation(QObject* watched, bool by_keys)
{
    auto* b = qobject_cast<QAbstractButton*>(watched);
    if (!b || !b->isEnabled() || leaves_without_changes(b) || b->objectName() == QLatin1String("HelpBtn"))
        return;
    QWidget* window = drive_window_of(b);
    if (!window)
        return;
    std::erase_if(g_activations, [window](const Activation& a) { return !a.window || a.window == window; });
    g_activations.push_back(Activation{window, b, by_keys});
}

// A button that leaves its window without the changes (its Cancel, Close or Exit). A mouse
// click on it must not take the focus: the focus leaving an input would finish the entry being
// typed there, which Cancel is to drop.
bool leaves_without_changes(const QAbstractButton* b)
{
    if (b->objectName() == QLatin1String("CancelBtn"))
        return true;
    if (b->isCheckable())
        return false;
    const QString caption = plain(b->text());
    for (const int text : {tx::cancel_1166, tx::close_1318, tx::exit_125})
        if (const QString name = plain(get_text(text)); !name.isEmpty() && caption.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Clicks on the window's Cancel leave the focus in the input (Tab still reaches the button).
void keep_focus_from_cancel(QWidget* window)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (belongs_to(b, window) && (b->focusPolicy() & Qt::ClickFocus) && leaves_without_changes(b))
            b->setFocusPolicy(Qt::TabFocus);
}

// Where the focus was last in a drive window and the window's reading order then: when that
// control is disabled or hidden, the focus goes on to the next one after it.
class TFocusTrail : public QObject {
public:
    explicit TFocusTrail(QWidget* window) : QObject(window), m_window(window) { setObjectName(k_name); }
    static constexpr const char* k_name = "tvx_focus_trail";

    void entered(QWidget* control)
    {
        if (control == m_last)
            return;
        m_last = control;
        m_order.clear();
        for (QWidget* w : reading_order(m_window))
            m_order << w;
    }

    // The focus rests on the frame or on a control that can no longer take it (or, after
    // leaving one of this window's controls, on nothing, or, given by the window's activation,
    // on an option not chosen): it goes back to the control it was on while that can take it,
    // else to the one after it, round to the first, else to the window's first input; true when
    // it moved.
    bool mend(bool after_loss)
    {
        const bool from_activation = std::exchange(m_activated_on_option, false);
        QWidget* window = m_window;
        if (!window->isVisible() || !takes_keys_now(window))
            return false;
        QWidget* focus = QApplication::focusWidget();
        const bool unchosen = from_activation && focus && window->isAncestorOf(focus) && checked_option(focus) != focus;
        const bool stranded = focus ? (focus == window || focus == window->parentWidget() ||
                                       (window->isAncestorOf(focus) && !usable(focus)) || unchosen)
                                    : after_loss && key_window() == window;
        if (!stranded)
            return false;
        if (QWidget* next = next_control()) {
            checked_option(next)->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }

    void mend_later()
    {
        if (m_due)
            return;
        m_due = true;
        QTimer::singleShot(0, this, [this] {
            m_due = false;
            mend(true);
        });
    }

    // The window's activation (a click on its title, another window closing) put the focus on
    // an option not chosen: one Space would change the choice.
    void activated_on_option()
    {
        m_activated_on_option = true;
        mend_later();
    }

private:
    bool fits(const QWidget* w) const
    {
        return w && usable(w) && tab_stop(w) && keys_may_rest(w) && m_window->isAncestorOf(w) &&
               drive_window_of(const_cast<QWidget*>(w)) == m_window;
    }

    QWidget* next_control() const
    {
        if (fits(m_last) && checked_option(m_last) == m_last)
            return m_last;
        const qsizetype at = m_last ? m_order.indexOf(m_last) : -1;
        if (at >= 0)
            for (qsizetype i = 1; i <= m_order.size(); ++i)
                if (QWidget* w = m_order[(at + i) % m_order.size()]; fits(w))
                    return w;
        // Never worked in: its first input, a command only where it has none.
        const QList<QWidget*> order = reading_order(m_window);
        for (QWidget* w : order)
            if (fits(w) && is_input(w))
                return w;
        for (QWidget* w : order)
            if (fits(w))
                return w;
        return nullptr;
    }

    QWidget* m_window;
    QPointer<QWidget> m_last;
    QList<QPointer<QWidget>> m_order;
    bool m_due = false;
    bool m_activated_on_option = false;
};

TFocusTrail* trail_of(QWidget* window)
{
    // Found by name: the class has no meta object of its own to be told apart by.
    QObject* o = window ? window->findChild<QObject*>(QLatin1String(TFocusTrail::k_name), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TFocusTrail*>(o);
}

// The application-wide part: Alt+letter goes to the window the user works in first.
class TWindowKeys : public QObject {
public:
    using QObject::QObject;

    // The focus left a control of a drive window that was disabled or hidden, or came to rest
    // on the window's frame: Qt's own chain may leave it there, where Tab reaches nothing.
    static void focus_changed(QWidget* old, QWidget* now)
    {
        // The start or stop the user clicked went out of reach (disabled while its job runs): Qt
        // hands the keys on to the next control, maybe an input that an arrow key writes. They
        // rest nowhere instead, as they acted nowhere on the button.
        if (old && old == g_placed_by_click && !usable(old) && now && now != old && !drive_action(now) &&
            drive_window_of(now) && drive_window_of(now) == drive_window_of(old)) {
            QPointer<QWidget> given = now;
            QTimer::singleShot(0, g_keys_instance(), [given] {
                if (given && given == QApplication::focusWidget())
                    given->clearFocus();
            });
            return;
        }
        // An option not chosen is no place to come back to (the focus only passes it while a
        // click chooses it, or the window's activation left it there).
        if (QWidget* window = now ? drive_window_of(now) : nullptr; window && now != window && now != window->parentWidget()) {
            if (TFocusTrail* trail = trail_of(window); trail && usable(now) && checked_option(now) == now)
                trail->entered(now);
        }
        QWidget* lost = old ? drive_window_of(old) : nullptr;
        if (lost && !(old != lost && usable(old)))
            if (TFocusTrail* trail = trail_of(lost))
                trail->mend_later();
        QWidget* at = now ? drive_window_of(now) : nullptr;
        if (at && at != lost && (now == at || now == at->parentWidget() || !usable(now)))
            if (TFocusTrail* trail = trail_of(at))
                trail->mend_later();
        // Looked at once the event that moved the focus is done: a click into the window comes
        // after the focus it gives.
        if (at && g_keys_instance() && keys_pass_by(at, now))
            QTimer::singleShot(0, g_keys_instance(), [] {
                QWidget* f = QApplication::focusWidget();
                QWidget* window = f ? drive_window_of(f) : nullptr;
                if (window && keys_pass_by(window, f))
                    move_keys_on(window);
            });
    }

    // The focus rests where the user did not put it and where it must not stay: in a window
    // that takes keys only once clicked into, or on the frame of a window without a control.
    static bool keys_pass_by(QWidget* window, const QWidget* focus)
    {
        if (g_clicked == window)
            return false;
        if (click_only(window))
            return true;
        return (focus == window || focus == window->parentWidget()) && !takes_keys(window);
    }

    // The keys leave `from`: to the window worked in last that takes them, else to the one
    // highest in front, else to no window (the main window's menus still take their letters).
    static void move_keys_on(QWidget* from)
    {
        auto* frame = qobject_cast<QMdiSubWindow*>(from->parentWidget());
        QMdiArea* area = frame ? frame->mdiArea() : nullptr;
        // Another window is the active one (the focus only came along with a window that came
        // up by itself): it stays so, and takes the keys where it has a control for them.
        QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
        QMdiSubWindow* to = nullptr;
        if (active && active != frame)
            to = active->widget() && takes_keys(active->widget()) && takes_keys_now(active->widget()) ? active : nullptr;
        else if (area)
            to = keys_window_in(area, frame);
        if (to) {
            area->setActiveSubWindow(to);
            if (TFocusTrail* trail = trail_of(to->widget()))
                trail->mend(true);
            if (QWidget* f = QApplication::focusWidget(); f && to->isAncestorOf(f) && f != to)
                return;
        }
        if (QWidget* f = QApplication::focusWidget(); f && (f == from || from->isAncestorOf(f) || f == frame))
            f->clearFocus();
    }

    static QMdiSubWindow* keys_window_in(QMdiArea* area, const QMdiSubWindow* besides)
    {
        const auto fits = [&](const QMdiSubWindow* w) {
            return w && w != besides && w->mdiArea() == area && w->isVisible() && !w->isMinimized() && w->widget() &&
                   takes_keys_now(w->widget()) && takes_keys(w->widget());
        };
        if (g_keys_instance())
            for (const QPointer<QMdiSubWindow>& w : std::as_const(g_keys_instance()->m_worked))
                if (fits(w))
                    return w;
        const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (fits(*it))
                return *it;
        return nullptr;
    }

    static TWindowKeys* g_keys_instance();

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        box_shown_or_hidden(watched, event);
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            m_back_from_box = {};
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            g_key_down = static_cast<QKeyEvent*>(event)->key();
        else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress)
            g_key_down = 0;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            g_arrow_key = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
            if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select) &&
                watched == QApplication::focusWidget())
                note_activation(watched, true);
        }
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            note_activation(watched, false);
        if (event->type() == QEvent::Shortcut)
            note_activation(watched, true);
        if (event->type() == QEvent::FocusIn) {
            back_from_box(qobject_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            keys_on_drive_action(qobject_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            note_worked_in(watched);
            // The keys went into another window: a click into this one counts no more (the focus
            // passing a window that takes keys only when clicked takes nothing from it).
            if (auto* w = qobject_cast<QWidget*>(watched); w && g_clicked)
                if (QWidget* window = drive_window_of(w); window && window != g_clicked && !click_only(window))
                    g_clicked = nullptr;
            // Not by the user's own click on it: the window's activation chose the first
            // control of its chain, which may be an option not chosen.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (auto* w = qobject_cast<QWidget*>(watched); w && why != Qt::MouseFocusReason && checked_option(w) != w)
                if (TFocusTrail* trail = trail_of(drive_window_of(w)))
                    trail->activated_on_option();
            return false;
        }
        // The mouse comes to a Cancel (a button made or renamed after the window was shown),
        // and lets go of it: the entry being typed is dropped before the click is handled.
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonRelease) {
            if (auto* b = qobject_cast<QAbstractButton*>(watched); b && leaves_without_changes(b)) {
                if (QWidget* window = drive_window_of(b)) {
                    if (event->type() == QEvent::Enter)
                        keep_focus_from_cancel(window);
                    else if (b->isDown() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                        drop_edited_input(window);
                }
            }
            return false;
        }
        // Close comes while the frame is still the active one; hiding without closing
        // (the task list's way) comes alone.
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(watched))
                frame_hidden(frame);
            return false;
        }
        // A window the user clicks comes in front, also the one that is active already (a
        // window that came up meanwhile, the error window, may lie over it).
        if (event->type() == QEvent::MouseButtonPress) {
            if (auto* w = qobject_cast<QWidget*>(watched))
                if (QWidget* window = drive_window_of(w))
                    g_clicked = window;
            // A start clicked takes no focus: what is typed in its window counts first, as it
            // would had the focus gone to it.
            if (auto* w = qobject_cast<QWidget*>(watched); w && drive_action(w) && !w->property(k_drive_stop).toBool() && !stops_when_pressed(w) &&
                                                           w->isEnabled() &&
                                                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                const std::uint64_t boxes_before = boxes_shown();
                commit_edited_input(drive_window_of(w) ? drive_window_of(w) : w->window());
                // A box came up on it (a range question) and was answered: the press is over,
                // whatever it would start (a jog let go meanwhile never starts).
                if (boxes_shown() != boxes_before)
                    return true;
            }
            bring_to_front(watched);
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride)
            return letter(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                tab_in_reading_order(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)))
                return true;
            // A key that finds the focus on a control acting on the drive, where the user did
            // not put it by keyboard, acts nowhere (Escape still reaches the window's Cancel). Put
            // there by the user's click, the focus stays: an arrow key would carry it on to an
            // input that writes on the next arrow. Else it goes on.
            if (auto* w = qobject_cast<QWidget*>(watched);
                w && drive_action(w) && w == QApplication::focusWidget() && g_placed_by_keys != w &&
                !(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && k->key() != Qt::Key_Tab &&
                k->key() != Qt::Key_Backtab && k->key() != Qt::Key_Escape) {
                if (g_placed_by_click != w)
                    move_off_drive_action(w);
                m_swallow = false;
                return true;
            }
            const bool swallow = m_swallow && k->key() == m_key;
            m_swallow = false;
            // The key press that follows a letter the window took: the focused input must
            // not take it as typing.
            return swallow;
        }
        return false;
    }

    // The focus came to `w`: onto a control acting on the drive only by the user's keys (or
    // back to one he put it on by keyboard); anywhere else in the main window it ends that.
    static void keys_on_drive_action(QWidget* w, Qt::FocusReason why)
    {
        if (!w)
            return;
        if (!drive_action(w)) {
            if (g_placed_by_keys && w->window() == g_placed_by_keys->window())
                g_placed_by_keys = nullptr;
            // (Not when the click's button went out of reach: Qt hands the keys on by itself.)
            if (g_placed_by_click && w->window() == g_placed_by_click->window() && usable(g_placed_by_click))
                g_placed_by_click = nullptr;
            return;
        }
        // (An arrow key moving the focus among buttons is no choice of this control: only Tab,
        // Shift+Tab and a letter are; and only while the user's key is down: a window's
        // activation hands the focus to the first control of its chain with the reason of Tab.)
        const bool tab_key = g_key_down == Qt::Key_Tab || g_key_down == Qt::Key_Backtab;
        if ((((why == Qt::TabFocusReason || why == Qt::BacktabFocusReason) && tab_key) ||
             (why == Qt::ShortcutFocusReason && g_key_down != 0)) &&
            !g_arrow_key) {
            g_placed_by_keys = w;
            g_placed_by_click = nullptr;
            return;
        }
        // Clicked: the keys stay on it (and come back to it after a box).
        if (why == Qt::MouseFocusReason) {
            g_placed_by_click = w;
            g_placed_by_keys = nullptr;
            return;
        }
        if (g_placed_by_keys == w || g_placed_by_click == w)
            return;
        // After the event that gave it (a window's activation hands the focus on in steps).
        QPointer<QWidget> at = w;
        QTimer::singleShot(0, w, [at] {
            if (at && at == QApplication::focusWidget() && g_placed_by_keys != at && g_placed_by_click != at)
                move_off_drive_action(at);
        });
    }

    // The keys leave a control acting on the drive: to the first other input of its window,
    // else to nothing.
    static void move_off_drive_action(QWidget* w)
    {
        QWidget* window = drive_window_of(w);
        if (!window)
            window = w->window();
        const QList<QWidget*> order = reading_order(window);
        QWidget* to = nullptr;
        for (const bool input_only : {true, false}) {
            for (QWidget* c : order)
                if (c != w && usable(c) && !drive_action(c) && (!input_only || is_input(c)) &&
                    (!window->property("tvx_escape_key").toBool() || drive_window_of(c) == window)) {
                    to = checked_option(c);
                    break;
                }
            if (to)
                break;
        }
        if (to && !drive_action(to))
            to->setFocus(Qt::OtherFocusReason);
        else
            w->clearFocus();
    }

private:
    // Controls shown, hidden or moved since the window opened take their place in the order.
    // From its last control Tab goes round to its first (and Shift+Tab the other way): Qt's
    // one chain through the whole main window would come back elsewhere (a page's tabs).
    // True when the key was used for that.
    static bool tab_in_reading_order(bool back)
    {
        QWidget* window = key_window();
        if (!window || !window->property("tvx_escape_key").toBool())
            return false;
        set_reading_tab_order(window);
        // On the frame (or a control that went out of reach) Tab goes on into the window.
        if (TFocusTrail* trail = trail_of(window); trail && trail->mend(false))
            return true;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !window->isAncestorOf(focus) || takes_tab(focus))
            return false;
        QList<QWidget*> stops = reading_order(window);
        stops.removeIf([](QWidget* w) { return !usable(w); });
        if (stops.size() < 2)
            return false;
        QWidget* const end = back ? stops.first() : stops.last();
        if (focus != end && !end->isAncestorOf(focus))
            return false;
        (back ? stops.last() : stops.first())->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }

    // A table or text that moves within itself on Tab.
    static bool takes_tab(const QWidget* w)
    {
        if (auto* view = qobject_cast<const QAbstractItemView*>(w))
            return view->tabKeyNavigation();
        if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
            return !text->tabChangesFocus() && !text->isReadOnly();
        if (auto* text = qobject_cast<const QTextEdit*>(w))
            return !text->tabChangesFocus() && !text->isReadOnly();
        return false;
    }

    bool letter(QKeyEvent* k)
    {
        const QChar ch = alt_letter(k);
        if (ch.isNull())
            return false;
        if (m_swallow && k->key() == m_key) {
            k->accept();  // the same key announced again: taken already
            return true;
        }
        // The menu bar's letters open its menus whatever window is active: a window's button or
        // label with such a letter gives it up (Enter and Escape still reach OK and Cancel).
        if (QAction* menu = menu_bar_item(ch)) {
            k->accept();
            // Opened first: the key that makes the menu's first item active must not end the
            // swallowing of the letter's own key press that follows.
            open_menu(menu);
            m_swallow = true;
            m_key = k->key();
            return true;
        }
        QWidget* window = key_window();
        QWidget* target = window ? letter_target(window, ch) : nullptr;
        if (!target)
            return false;
        // Accepted, the override keeps the key from the menu bar and the other windows.
        k->accept();
        m_swallow = true;
        m_key = k->key();
        if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            note_activation(button, true);
            button->click();
        }
        else
            target->setFocus(Qt::ShortcutFocusReason);
        return true;
    }

    // The item of the menu bar of the main window the keys are in whose letter is `ch` (shown
    // and enabled), null without one. Read from the captions as they are now: the letters follow
    // the language.
    static QAction* menu_bar_item(QChar ch)
    {
        QWidget* focus = QApplication::focusWidget();
        QWidget* top = focus ? focus->window() : QApplication::activeWindow();
        auto* main = qobject_cast<QMainWindow*>(top);
        auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
        if (!bar || !bar->isVisible() || !bar->isEnabled())
            return nullptr;
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled() && mnemonic_letter(a->text()) == ch)
                return a;
        return nullptr;
    }

    // Opens the menu of `item` as its letter does, or runs an item of the bar without a menu.
    // The menu opens with its first item the user can choose active, as the menu bar's own
    // letters open it (Down then goes to the second item, Return opens the first).
    static void open_menu(QAction* item)
    {
        auto* bar = qobject_cast<QMenuBar*>(item->parent());
        for (QObject* o : item->associatedObjects())
            if (auto* b = qobject_cast<QMenuBar*>(o))
                bar = b;
        if (!item->menu() || !bar) {
            item->trigger();
            return;
        }
        bar->setActiveAction(item);
        QMenu* menu = item->menu();
        if (QApplication::activePopupWidget() != menu || menu->activeAction())
            return;
        // Down in a menu with no item active makes the first item active, passing over what
        // the menu passes over itself, and opens no submenu (QMenu::setActiveAction would).
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
    }

    static void bring_to_front(QObject* watched)
    {
        for (auto* w = qobject_cast<QWidget*>(watched); w && !w->isWindow(); w = w->parentWidget())
            if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
                QMdiArea* area = frame->mdiArea();
                if (area && !frame->isMinimized() && area->subWindowList(QMdiArea::StackingOrder).last() != frame)
                    frame->raise();
                return;
            }
    }

    // Where the keys were when a box came up: they go back there when it is answered and its
    // window is active again, also where they were nowhere. Qt would otherwise hand them to the
    // first control of the window's chain (the language switch of the speed buttons).
    struct KeysBeforeBox {
        QPointer<QWidget> box;
        QPointer<QWidget> window;  // the window active under the box
        QPointer<QWidget> focus;
        bool had_focus = false;
    };

    void box_shown_or_hidden(QObject* watched, QEvent* event)
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return;
        auto* box = qobject_cast<QWidget*>(watched);
        if (!box || !box->isWindow() || !box->isModal())
            return;
        std::erase_if(m_boxes, [](const KeysBeforeBox& b) { return !b.box; });
        if (event->type() == QEvent::Show) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == box || box->isAncestorOf(focus)))
                return;  // shown again (a box that grows to its text)
            std::erase_if(m_boxes, [box](const KeysBeforeBox& b) { return b.box == box; });
            QWidget* under = focus ? focus->window() : QApplication::activeWindow();
            if (under == box)
                return;
            m_boxes.push_back(KeysBeforeBox{box, under, focus, focus != nullptr});
            return;
        }
        const auto it = std::find_if(m_boxes.begin(), m_boxes.end(), [box](const KeysBeforeBox& b) { return b.box == box; });
        if (it == m_boxes.end())
            return;
        m_back_from_box = *it;
        m_boxes.erase(it);
    }

    // The window under the box that was answered becomes active: the focus Qt gives it goes back
    // to where it was before the box, else nowhere.
    void back_from_box(QWidget* now, Qt::FocusReason why)
    {
        if (!now || why != Qt::ActiveWindowFocusReason || !m_back_from_box.window ||
            now->window() != m_back_from_box.window)
            return;
        const KeysBeforeBox back = std::exchange(m_back_from_box, {});
        QPointer<QWidget> given = now;
        QPointer<QWidget> before = back.focus;
        const bool had_focus = back.had_focus;
        QTimer::singleShot(0, this, [given, before, had_focus] {
            QWidget* focus = QApplication::focusWidget();
            if (!given || focus != given)
                return;  // moved on meanwhile
            if (!had_focus) {
                given->clearFocus();
                return;
            }
            if (before && before != given && usable(before) && before->window() == given->window() &&
                keys_may_rest(before))
                before->setFocus(Qt::OtherFocusReason);
        });
    }

    // The drive windows the user worked in, the latest first.
    void note_worked_in(QObject* watched)
    {
        auto* w = qobject_cast<QWidget*>(watched);
        for (; w && !w->isWindow(); w = w->parentWidget())
            if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
                m_worked.removeAll(frame);
                m_worked.removeAll(nullptr);
                m_worked.prepend(frame);
                if (m_worked.size() > 32)
                    m_worked.removeLast();
                return;
            }
    }

    // The window the user works in closes: the one worked in before it is active again, not
    // whichever lies on top (a minimised one, say).
    void frame_hidden(QMdiSubWindow* frame)
    {
        QMdiArea* area = frame->mdiArea();
        const bool worked_in = area && (area->activeSubWindow() == frame || (!m_worked.isEmpty() && m_worked.front() == frame));
        if (!worked_in)
            return;
        QPointer<QMdiSubWindow> before;
        for (const QPointer<QMdiSubWindow>& w : std::as_const(m_worked))
            if (w && w != frame && w->mdiArea() == area && w->isVisible() && !w->isMinimized() &&
                takes_keys(w->widget()) && takes_keys_now(w->widget())) {
                before = w;
                break;
            }
        QPointer<QMdiSubWindow> closing = frame;
        QPointer<QMdiArea> in = area;
        // A window opened meanwhile (the user went on at once) is the one worked in now.
        QList<QPointer<QMdiSubWindow>> there{frame};
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->isVisible())
                there << w;
        QTimer::singleShot(0, area, [closing, before, in, there] {
            // Only hidden to be shown again (grown to its contents): it stays the one.
            if (!in || (closing && closing->isVisible()))
                return;
            if (QMdiSubWindow* now = in->activeSubWindow(); now && !there.contains(now))
                return;
            if (before && in->activeSubWindow() != before && before->isVisible() && !before->isMinimized())
                in->setActiveSubWindow(before);
            // The keys go into the window active now: where they were in it, else its first input
            // (the activation may have left them nowhere or on its frame).
            if (QMdiSubWindow* now = in->activeSubWindow(); now && now->widget()) {
                if (TFocusTrail* trail = trail_of(now->widget()))
                    trail->mend(true);
                // Never on a frame, nor on a window that acts at once: on to one that takes keys.
                if (!takes_keys_now(now->widget()) || !takes_keys(now->widget()))
                    move_keys_on(now->widget());
            }
        });
    }

    bool m_swallow = false;
    int m_key = 0;
    std::vector<KeysBeforeBox> m_boxes;
    KeysBeforeBox m_back_from_box;
    QList<QPointer<QMdiSubWindow>> m_worked;
};

// The window's part: Escape that no control of the window used presses its Cancel, and the
// focus stays where it was when the window's frame is hidden and shown again (as it is when it
// grows to its contents): hiding would pass it on to the next input.
class TEscapeKey : public QObject {
public:
    explicit TEscapeKey(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* k = static_cast<QKeyEvent*>(event);
            return k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && takes_keys_now(m_window) &&
                   press_cancel(m_window);
        }
        case QEvent::Hide:
            if (QWidget* focus = QApplication::focusWidget(); focus && m_window->isAncestorOf(focus))
                m_kept = focus;
            return false;
        case QEvent::Show:
            keep_focus_from_cancel(m_window);
            if (QWidget* kept = m_kept.data()) {
                m_kept = nullptr;
                QWidget* focus = QApplication::focusWidget();
                const bool moved_by_hiding = !focus || m_window->isAncestorOf(focus) || key_window() == m_window;
                if (moved_by_hiding && focus != kept && kept->isVisible() && kept->isEnabled())
                    kept->setFocus(Qt::OtherFocusReason);
            }
            return false;
        default: return false;
        }
    }

private:
    QWidget* m_window;
    QPointer<QWidget> m_kept;
};

TWindowKeys* g_keys = nullptr;

TWindowKeys* TWindowKeys::g_keys_instance() { return g_keys; }

}  // namespace

void attach_window_keys(QWidget* window)
{
    if (!qApp)
        return;
    if (!g_keys) {
        g_keys = new TWindowKeys(qApp);
        QObject::connect(g_keys, &QObject::destroyed, [] { g_keys = nullptr; });
        qApp->installEventFilter(g_keys);
        QObject::connect(qApp, &QApplication::focusChanged, g_keys, &TWindowKeys::focus_changed);
    }
    // A press a box interrupted starts nothing, in every window.
    guard_interrupted_presses();
    if (window && !window->property("tvx_escape_key").toBool()) {
        window->setProperty("tvx_escape_key", true);
        new TEscapeKey(window);
        new TFocusTrail(window);
        keep_focus_from_cancel(window);
    }
}

namespace {
QWidget* focused_window();
}

QWidget* key_window()
{
    QWidget* w = focused_window();
    return takes_keys_now(w) ? w : nullptr;
}

bool takes_keys_now(const QWidget* window) { return !click_only(window) || g_clicked == window; }

void take_keys_only_when_clicked(QWidget* window)
{
    if (!window)
        return;
    window->setProperty(k_click_only, true);
    attach_window_keys(window);
    // Qt's own mnemonics would act while the focus is in the window; its letters go through the
    // window keys instead, which know whether the user clicked into it.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (belongs_to(b, window))
            b->setShortcut(QKeySequence());
    // Its boxes and options write to the drive the moment they change (an arrow key moves an
    // option): like its other controls acting on the drive, they get the keys only by the
    // user's own keys, never from a click into the window.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (belongs_to(b, window) && b->isCheckable() && dynamic_cast<TDriveInput*>(b) && !drive_action(b))
            acts_on_drive(b, DriveAction::starts);
}

namespace {

// The window of the focus (of the active MDI window when the focus is in the main window
// outside them), whether it takes keys now or not.
QWidget* focused_window()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* top = focus ? focus->window() : QApplication::activeWindow();
    for (QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w))
            return frame->widget();
    }
    if (!top)
        return nullptr;
    // The focus rests in the main window outside its drive windows (its frame, a speed
    // button): the active drive window is the one the user works in.
    if (auto* area = top->findChild<QMdiArea*>()) {
        QMdiSubWindow* active = area->activeSubWindow();
        return active ? active->widget() : nullptr;
    }
    return top;
}

}  // namespace

QChar mnemonic_letter(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

QWidget* letter_target(QWidget* window, QChar letter)
{
    if (!window || letter.isNull())
        return nullptr;
    letter = letter.toLower();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (usable(b) && belongs_to(b, window) && mnemonic_letter(b->text()) == letter)
            return b;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (usable(l) && l->buddy() && usable(l->buddy()) && belongs_to(l, window) &&
            mnemonic_letter(l->text()) == letter)
            return l->buddy();
    return nullptr;
}

QAbstractButton* cancel_button(QWidget* window)
{
    if (!window)
        return nullptr;
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    const auto find = [&](const auto& fits) -> QAbstractButton* {
        for (QAbstractButton* b : buttons)
            if (usable(b) && belongs_to(b, window) && fits(b))
                return b;
        return nullptr;
    };
    if (QAbstractButton* b = find([](QAbstractButton* b) { return b->property(k_escape_button).toBool(); }))
        return b;
    // The form's Cancel, also where its caption says more ("Quit without changes").
    if (QAbstractButton* b = find([](QAbstractButton* b) { return b->objectName() == QLatin1String("CancelBtn"); }))
        return b;
    const QString names[] = {plain(get_text(tx::cancel_1166)), plain(get_text(tx::close_1318)),
                             plain(get_text(tx::exit_125))};
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (QAbstractButton* b = find([&](QAbstractButton* b) {
                return !b->isCheckable() && plain(b->text()).compare(name, Qt::CaseInsensitive) == 0;
            }))
            return b;
    }
    // A window with the form's OK and no Cancel: its OK is the way out.
    return find([](QAbstractButton* b) { return !b->isCheckable() && b->objectName() == QLatin1String("OKBtn"); });
}

void set_escape_button(QAbstractButton* button)
{
    if (button)
        button->setProperty(k_escape_button, true);
}

bool press_cancel(QWidget* window)
{
    if (QAbstractButton* b = cancel_button(window)) {
        // What is being typed is cancelled with the window: no range question, no write.
        drop_edited_input(window);
        b->click();
        return true;
    }
    if (auto* standin = qobject_cast<TPlaceholderWindow*>(window)) {
        standin->close_request = true;
        return true;
    }
    return false;
}

namespace {

// A widget the Tab key stops at (its focus proxy stands in for a widget that has one).
bool tab_stop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy(); }

bool holds_tab_stop(const QWidget* w)
{
    if (tab_stop(w))
        return true;
    for (const QObject* o : w->children())
        if (auto* c = qobject_cast<const QWidget*>(o); c && !c->isWindow() && !c->isHidden() && holds_tab_stop(c))
            return true;
    return false;
}

// Reading order of widgets side by side in one parent: cut the area into bands one above the
// other, each band into columns side by side, and so on; what overlaps so that no cut
// separates it goes by its top, then its left edge.
void order_by_cuts(std::vector<QWidget*>& items)
{
    if (items.size() < 2)
        return;
    // Frames of neighbours may overlap by a pixel or two.
    constexpr int slack = 2;
    using Part = std::vector<QWidget*>;
    const auto cut = [&](auto start, auto end, auto sort_key) {
        std::stable_sort(items.begin(), items.end(),
                         [&](QWidget* a, QWidget* b) { return sort_key(a) < sort_key(b); });
        std::vector<Part> parts;
        int reach = 0;
        for (QWidget* w : items) {
            const QRect r = w->geometry();
            if (parts.empty() || start(r) >= reach - slack)
                parts.emplace_back();
            parts.back().push_back(w);
            reach = parts.back().size() == 1 ? end(r) : std::max(reach, end(r));
        }
        return parts;
    };
    std::vector<Part> parts = cut([](const QRect& r) { return r.top(); }, [](const QRect& r) { return r.bottom() + 1; },
                                  [](QWidget* w) { return std::pair(w->y(), w->x()); });
    if (parts.size() < 2)
        parts = cut([](const QRect& r) { return r.left(); }, [](const QRect& r) { return r.right() + 1; },
                    [](QWidget* w) { return std::pair(w->x(), w->y()); });
    if (parts.size() < 2) {
        std::stable_sort(items.begin(), items.end(),
                         [](QWidget* a, QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
        return;
    }
    items.clear();
    for (Part& part : parts) {
        order_by_cuts(part);
        items.insert(items.end(), part.begin(), part.end());
    }
}

void collect_reading_order(QWidget* parent, QWidget* window, QList<QWidget*>& out)
{
    std::vector<QWidget*> items;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && !qobject_cast<QMdiSubWindow*>(w) && w->isVisibleTo(window) && holds_tab_stop(w))
            items.push_back(w);
    }
    order_by_cuts(items);
    for (QWidget* w : items) {
        if (tab_stop(w))
            out << w;
        collect_reading_order(w, window, out);
    }
}

// What a user types or chooses in, as opposed to a command button or a page tab.
bool is_input(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isCheckable();
    if (auto* e = qobject_cast<const QLineEdit*>(w); e && e->isReadOnly())
        return false;
    return !qobject_cast<const QTabBar*>(w);
}

// The option of an exclusive group that is checked now, null when none is (or it is out of
// reach: hidden or disabled).
QAbstractButton* checked_in_group(QAbstractButton* b)
{
    if (QButtonGroup* g = b->group())
        return g->exclusive() && g->checkedButton() && usable(g->checkedButton()) ? g->checkedButton() : nullptr;
    if (!b->autoExclusive() || !b->parentWidget())
        return nullptr;
    for (QAbstractButton* other : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (other->autoExclusive() && other->isCheckable() && other->isChecked() && usable(other))
            return other;
    return nullptr;
}

// An option of a group takes the focus as its group's checked option does.
QWidget* checked_option(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || !b->isCheckable() || b->isChecked())
        return w;
    QAbstractButton* checked = checked_in_group(b);
    return checked ? checked : w;
}

constexpr const char* k_option_policy = "tvx_option_policy";

// Of a group of options, Tab stops at the checked one only (at every one while none is
// checked): one Space after Tab then never changes the setting, the arrows move the choice.
void update_option_stops(QWidget* window)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isCheckable() || !belongs_to(b, window))
            continue;
        const bool grouped = b->group() ? b->group()->exclusive() : b->autoExclusive();
        if (!grouped)
            continue;
        QVariant own = b->property(k_option_policy);
        if (!own.isValid()) {
            own = static_cast<int>(b->focusPolicy());
            b->setProperty(k_option_policy, own);
        }
        const auto policy = static_cast<Qt::FocusPolicy>(own.toInt());
        if ((policy & Qt::TabFocus) != Qt::TabFocus)
            continue;
        QAbstractButton* checked = checked_in_group(b);
        const bool stop = b->isChecked() || !checked;
        b->setFocusPolicy(stop ? policy : static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
    }
}

// The keys rest on a start or stop of `window` where the user put them (a click, Tab): a new
// read of the window (a job ended) leaves them there, not on an input an arrow key writes.
bool user_put_keys_on_action(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && window->isAncestorOf(focus) && drive_action(focus) && usable(focus) &&
        (g_placed_by_click == focus || g_placed_by_keys == focus))
        return true;
    // Put to rest nowhere when the button the user clicked went out of reach.
    return !focus && g_placed_by_click && window->isAncestorOf(g_placed_by_click);
}

// The user went on to another window meanwhile: it keeps the focus.
bool user_works_elsewhere(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != window && !window->isAncestorOf(focus) && key_window() != window;
}

}  // namespace

QList<QWidget*> reading_order(QWidget* window)
{
    QList<QWidget*> out;
    if (window)
        collect_reading_order(window, window, out);
    return out;
}

bool takes_keys(QWidget* window)
{
    if (!window)
        return false;
    const QList<QWidget*> order = reading_order(window);
    return std::any_of(order.begin(), order.end(), [](const QWidget* w) { return usable(w); });
}

void set_reading_tab_order(QWidget* window)
{
    update_option_stops(window);
    const QList<QWidget*> order = reading_order(window);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void focus_first_input(QWidget* window)
{
    if (!window || user_works_elsewhere(window) || user_put_keys_on_action(window))
        return;
    const QList<QWidget*> order = reading_order(window);
    set_reading_tab_order(window);
    QWidget* first = nullptr;
    for (QWidget* w : order)
        if (usable(w) && is_input(w) && !drive_action(w)) {
            first = checked_option(w);
            break;
        }
    if (!first)
        for (QWidget* w : order)
            if (usable(w) && !drive_action(w)) {
                first = w;
                break;
            }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void focus_first_input(QWidget* window, const QList<QWidget*>& inputs)
{
    if (!window || user_works_elsewhere(window) || user_put_keys_on_action(window))
        return;
    set_reading_tab_order(window);
    for (QWidget* in : inputs) {
        if (!in || !usable(in) || drive_action(in))
            continue;
        if (tab_stop(in)) {
            checked_option(in)->setFocus(Qt::TabFocusReason);
            return;
        }
        // A group of options takes the focus on its checked option, else on its first one.
        for (QWidget* w : reading_order(in))
            if (usable(w) && !drive_action(w)) {
                checked_option(w)->setFocus(Qt::TabFocusReason);
                return;
            }
    }
}

void acts_on_drive(QWidget* control, DriveAction kind)
{
    if (!control)
        return;
    attach_window_keys(nullptr);
    control->setProperty(k_drive_action, true);
    control->setProperty(k_drive_stop, kind == DriveAction::stops);
    // A click takes the keys to it (where they act nowhere), as it does to any button: left
    // where they were, they would rest on the window's first input, which an arrow writes.
}

void acts_on_drive(const QList<QWidget*>& controls, DriveAction kind)
{
    for (QWidget* c : controls)
        acts_on_drive(c, kind);
}

bool is_drive_action(const QWidget* control) { return drive_action(control); }

void drive_write_sent(const void* owner, const QString& object, std::uint32_t value)
{
    TStopJob job;
    const bool stop = stop_of_write(object, value, job);
    const bool start = write_starts_motion(object, value);
    if (start)
        note_motion_started();
    if (!stop && !start && (value & command_bits(object)) == 0)
        return;
    const auto it = std::find_if(g_activations.begin(), g_activations.end(), [owner](const Activation& a) {
        const auto* form = qobject_cast<const tUpdateForm*>(a.window.data());
        return form && form->handle() == owner;
    });
    if (it == g_activations.end())
        return;
    const Activation a = *it;
    g_activations.erase(it);
    QAbstractButton* b = a.control;
    if (!b || drive_action(b))
        return;
    acts_on_drive(b, stop ? DriveAction::stops : DriveAction::starts);
    if (b != QApplication::focusWidget())
        return;
    // The keys stay where the user put them: by keyboard they act there; by a click they act
    // nowhere there, and do not go on to an input that an arrow key would write.
    if (a.by_keys)
        g_placed_by_keys = b;
    else
        g_placed_by_click = b;
}

void make_letters_unique(const QList<QAbstractButton*>& buttons)
{
    QList<QChar> used;
    for (QAbstractButton* b : buttons) {
        if (!b)
            continue;
        const QChar letter = mnemonic_letter(b->text());
        if (letter.isNull())
            continue;
        if (!used.contains(letter)) {
            used << letter;
            continue;
        }
        // Only a caption without "&&" is moved: its plain text is its text without the "&".
        if (b->text().contains(QLatin1String("&&")))
            continue;
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        const auto free = [&](qsizetype i) { return text[i].isLetterOrNumber() && !used.contains(text[i].toLower()); };
        qsizetype at = -1;
        for (qsizetype i = 0; i < text.size() && at < 0; ++i)
            if ((i == 0 || text[i - 1].isSpace()) && free(i))
                at = i;
        for (qsizetype i = 0; i < text.size() && at < 0; ++i)
            if (free(i))
                at = i;
        if (at < 0)
            continue;
        b->setText(QString(text).insert(at, QLatin1Char('&')));
        used << text[at].toLower();
    }
}

QList<QChar> duplicate_letters(QWidget* window)
{
    std::map<char16_t, int> count;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && belongs_to(b, window))
            if (const QChar c = mnemonic_letter(b->text()); !c.isNull())
                ++count[c.unicode()];
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->buddy() && belongs_to(l, window))
            if (const QChar c = mnemonic_letter(l->text()); !c.isNull())
                ++count[c.unicode()];
    QList<QChar> out;
    for (const auto& [c, n] : count)
        if (n > 1)
            out << QChar(c);
    return out;
}

}  // namespace tvx
