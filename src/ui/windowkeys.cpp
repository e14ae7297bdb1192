#include "ui/windowkeys.h"

#include "core/gettext.h"
#include "ui/driveinput.h"
#include "ui/placeholderwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QVariant>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace tvx {

namespace {

constexpr const char* k_escape_button = "tvx_escape_button";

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
    return {};
}

// The application-wide part: Alt+letter goes to the window the user works in first.
class TWindowKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        if (event->type() == QEvent::ShortcutOverride)
            return letter(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
                tab_in_reading_order();
            const bool swallow = m_swallow && k->key() == m_key;
            m_swallow = false;
            // The key press that follows a letter the window took: the focused input must
            // not take it as typing.
            return swallow;
        }
        return false;
    }

private:
    // Controls shown, hidden or moved since the window opened take their place in the order.
    static void tab_in_reading_order()
    {
        if (QWidget* window = key_window(); window && window->property("tvx_escape_key").toBool())
            set_reading_tab_order(window);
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
        QWidget* window = key_window();
        QWidget* target = window ? letter_target(window, ch) : nullptr;
        if (!target)
            return false;
        // Accepted, the override keeps the key from the menu bar and the other windows.
        k->accept();
        m_swallow = true;
        m_key = k->key();
        if (auto* button = qobject_cast<QAbstractButton*>(target))
            button->click();
        else
            target->setFocus(Qt::ShortcutFocusReason);
        return true;
    }

    bool m_swallow = false;
    int m_key = 0;
};

// The window's part: Escape that no control of the window used presses its Cancel.
class TEscapeKey : public QObject {
public:
    explicit TEscapeKey(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(event);
        return k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && press_cancel(m_window);
    }

private:
    QWidget* m_window;
};

TWindowKeys* g_keys = nullptr;

}  // namespace

void attach_window_keys(QWidget* window)
{
    if (!qApp)
        return;
    if (!g_keys) {
        g_keys = new TWindowKeys(qApp);
        QObject::connect(g_keys, &QObject::destroyed, [] { g_keys = nullptr; });
        qApp->installEventFilter(g_keys);
    }
    if (window && !window->property("tvx_escape_key").toBool()) {
        window->setProperty("tvx_escape_key", true);
        new TEscapeKey(window);
    }
}

QWidget* key_window()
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
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (usable(b) && belongs_to(b, window) && b->property(k_escape_button).toBool())
            return b;
    const QString names[] = {plain(get_text(tx::cancel_1166)), plain(get_text(tx::close_1318)),
                             plain(get_text(tx::exit_125))};
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (usable(b) && belongs_to(b, window) && plain(b->text()).compare(name, Qt::CaseInsensitive) == 0)
                return b;
    }
    return nullptr;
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

// An option of a group takes the focus as its group's checked option does.
QWidget* checked_option(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || !b->isCheckable() || b->isChecked())
        return w;
    if (QButtonGroup* g = b->group())
        return g->exclusive() && g->checkedButton() && usable(g->checkedButton()) ? g->checkedButton() : w;
    if (!b->autoExclusive() || !b->parentWidget())
        return w;
    for (QAbstractButton* other : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (other->autoExclusive() && other->isChecked() && usable(other) && tab_stop(other))
            return other;
    return w;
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

void set_reading_tab_order(QWidget* window)
{
    const QList<QWidget*> order = reading_order(window);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void focus_first_input(QWidget* window)
{
    if (!window || user_works_elsewhere(window))
        return;
    const QList<QWidget*> order = reading_order(window);
    set_reading_tab_order(window);
    QWidget* first = nullptr;
    for (QWidget* w : order)
        if (usable(w) && is_input(w)) {
            first = checked_option(w);
            break;
        }
    if (!first)
        for (QWidget* w : order)
            if (usable(w)) {
                first = w;
                break;
            }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void focus_first_input(QWidget* window, const QList<QWidget*>& inputs)
{
    if (!window || user_works_elsewhere(window))
        return;
    set_reading_tab_order(window);
    for (QWidget* in : inputs) {
        if (!in || !usable(in))
            continue;
        if (tab_stop(in)) {
            checked_option(in)->setFocus(Qt::TabFocusReason);
            return;
        }
        // A group of options takes the focus on its checked option, else on its first one.
        for (QWidget* w : reading_order(in))
            if (usable(w)) {
                checked_option(w)->setFocus(Qt::TabFocusReason);
                return;
            }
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
