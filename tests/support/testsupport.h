#pragma once
// Helpers shared by the tests.
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "platform/widgets/qtmessageservice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <concepts>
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

// A user at the keyboard: whenever a message box of the program opens, it types the next
// list of keys into it through the window system, the way real key presses arrive (through
// every event filter of the application). A box that is still open `give_up_ms` later is
// closed with Cancel, so that a test fails instead of waiting for ever.
class ModalKeyboard : public QObject {
public:
    explicit ModalKeyboard(QList<QList<int>> answers, int give_up_ms = 5000);

    // Texts of the boxes answered, in order; boxes that had to be closed by force.
    const QStringList& texts() const { return m_texts; }
    int forced() const { return m_forced; }

private:
    void look();

    QList<QList<int>> m_answers;
    int m_give_up_ms;
    QTimer m_timer;
    QObject* m_current = nullptr;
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
