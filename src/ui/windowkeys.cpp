#include "ui/windowkeys.h"

#include "core/gettext.h"
#include "ui/placeholderwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>

#include <map>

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
            const bool swallow = m_swallow && k->key() == m_key;
            m_swallow = false;
            // The key press that follows a letter the window took: the focused input must
            // not take it as typing.
            return swallow;
        }
        return false;
    }

private:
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
        b->click();
        return true;
    }
    if (auto* standin = qobject_cast<TPlaceholderWindow*>(window)) {
        standin->close_request = true;
        return true;
    }
    return false;
}

void focus_first_input(QWidget* window, const QList<QWidget*>& inputs)
{
    if (!window)
        return;
    // The user went on to another window meanwhile: it keeps the focus.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != window && !window->isAncestorOf(focus)) {
        if (key_window() != window)
            return;
    }
    for (QWidget* in : inputs) {
        if (!in || !usable(in))
            continue;
        if (in->focusPolicy() & Qt::TabFocus) {
            in->setFocus(Qt::TabFocusReason);
            return;
        }
        // A group of options takes the focus on its checked option, else on its first one.
        QWidget* first = nullptr;
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>()) {
            if (!usable(b) || !(b->focusPolicy() & Qt::TabFocus))
                continue;
            if (b->isChecked()) {
                b->setFocus(Qt::TabFocusReason);
                return;
            }
            if (!first)
                first = b;
        }
        if (first) {
            first->setFocus(Qt::TabFocusReason);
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
