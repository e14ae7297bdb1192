#pragma once
// Helpers for the control tests: a shown, active window in which the focus can move, the
// locale of a test, a beep counter, context menus and drops as the user gives them.
#include "ui/numedit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tvx::test {

// Holds the controls given (it takes them over) and a plain edit to move the focus to.
class FocusWindow {
public:
    explicit FocusWindow(std::initializer_list<QWidget*> controls) : m_other(new QLineEdit)
    {
        auto* layout = new QVBoxLayout(&m_window);
        for (QWidget* c : controls)
            layout->addWidget(c);
        layout->addWidget(m_other);
        m_window.show();
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    explicit FocusWindow(QWidget* control) : FocusWindow({control}) {}

    // Gives the focus to a control as the program does.
    static void focus(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(w->hasFocus());
    }
    // The user leaves with Tab.
    static void tab_away(QWidget* w)
    {
        QTest::keyClick(w, Qt::Key_Tab);
        EXPECT_FALSE(w->hasFocus());
    }
    QLineEdit* other() const { return m_other; }
    QWidget& window() { return m_window; }

private:
    QWidget m_window;
    QLineEdit* m_other;
};

class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
};

class BeepCounter {
public:
    BeepCounter() { numedit::set_beep_handler([this] { ++m_count; }); }
    ~BeepCounter() { numedit::set_beep_handler(nullptr); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// Selects the whole text and types over it.
inline void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Opens the context menu of `w` at `at` and chooses the item with the text `item` by the
// keyboard. False when no such item was offered.
inline bool choose_context_menu_item(QWidget* w, const QPoint& at, const QString& item)
{
    auto found = std::make_shared<bool>(false);
    QTimer::singleShot(0, [found, item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (a->text() == item) {
                menu->setActiveAction(a);
                *found = true;
                break;
            }
        }
        QTest::keyClick(menu, *found ? Qt::Key_Return : Qt::Key_Escape);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    return *found;
}

// Drops a text on `target` as a drag from another program arrives: through its window, which
// hands it to the widget under the mouse that takes drops.
inline void drop_text(QWidget* target, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    QWidget* top = target->window();
    QWindow* handle = top->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint at = target->mapTo(top, QPoint(5, 5));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drop);
}

}  // namespace tvx::test
