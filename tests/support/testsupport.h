#pragma once
// Helpers shared by the tests.
#include "platform/messageservice.h"
#include "platform/tickclock.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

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
// Cells of the first sheet of a workbook ("B868" -> text), read with Python's zip and XML
// modules, which the build machine has; empty with the reason in `error` when it cannot be read.
QMap<QString, QString> read_xlsx_cells(const QString& path, QString* error);

}  // namespace tvx::test
