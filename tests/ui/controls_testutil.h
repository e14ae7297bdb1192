#pragma once
// Helpers for the control tests: a shown, active window in which the focus can move, the
// locale of a test, and a beep counter.
#include "ui/numedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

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

}  // namespace tvx::test
