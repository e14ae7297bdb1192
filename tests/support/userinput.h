#pragma once
// The user at the screen for tests that show the program's real dialogs: the real message
// boxes, and real input (key presses through the window system, mouse clicks) to the modal
// dialogs as they open.
#include "platform/messageservice.h"
#include "platform/widgets/qtmessageservice.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tvx::test {

// Installs the program's real message boxes (Qt dialogs) for a scope: a box then waits for
// input like the user sees it, so something has to answer it (ModalUser).
class RealBoxes {
public:
    RealBoxes();
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

private:
    QtMessageService m_service;
    MessageService* m_previous;
};

// A user in front of the screen: whenever a modal dialog of the program opens (a message box
// or a dialog of its own), the next answer is given to it as real input (key presses through
// the window system, mouse clicks), which passes every event filter of the application the
// way the user's input does. Without an answer left, Return is pressed when `press_return`
// is set. A dialog that is still open `give_up_ms` later is closed with Cancel, so that a test
// fails instead of waiting for ever.
class ModalUser : public QObject {
public:
    using Answer = std::function<void(QDialog&)>;
    explicit ModalUser(QList<Answer> answers, int give_up_ms = 5000, bool press_return = false);

    // An answer that types keys into the dialog.
    static Answer keys(QList<int> keys);

    // The texts of the dialogs answered (a box's message, else the window title), in order;
    // dialogs that had to be closed by force.
    const QStringList& texts() const { return m_texts; }
    int forced() const { return m_forced; }

private:
    void look();

    QList<Answer> m_answers;
    int m_give_up_ms;
    bool m_press_return;
    QTimer m_timer;
    QObject* m_current = nullptr;
    bool m_answered = false;
    int m_waited_ms = 0;
    QStringList m_texts;
    int m_forced = 0;
};

}  // namespace tvx::test
