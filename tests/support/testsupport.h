#pragma once
// Helpers shared by the tests.
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "platform/widgets/qtmessageservice.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <ostream>

// Readable Qt texts in assertion messages. Templates, so that a test file's own printer for
// the same type is taken instead without a clash.
template <class T>
    requires std::same_as<T, QString>
void PrintTo(const T& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
template <class T>
    requires std::same_as<T, QByteArray>
void PrintTo(const T& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}

namespace tvx::test {

// Installs a scripted message service for a scope; any box it was not told about fails the
// current test (instead of opening a real dialog and hanging).
class ScriptedBoxes : public ScriptedMessageService {
public:
    ScriptedBoxes();
    ~ScriptedBoxes() override;

private:
    MessageService* m_previous;
};

// Installs the program's real message boxes (Qt dialogs) for a scope: a box then waits for
// input like the user sees it, so something has to answer it (ModalKeyboard).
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

// Installs a hand-driven clock for a scope.
class ManualClock : public ManualTickSource {
public:
    ManualClock();
    ~ManualClock() override;

private:
    ScopedTickSource m_scope;
};

// Folder of the shipped data files in the source tree.
QString source_data_dir();
// Folder of the test fixtures.
QString fixtures_dir();
// Copies the shipped data files into `target` (for tests that change them).
bool copy_data_files(const QString& target);
// Whole file as bytes ("" when missing).
QByteArray read_file(const QString& path);
// Writes bytes to a file, creating folders.
void write_file(const QString& path, const QByteArray& bytes);

}  // namespace tvx::test
