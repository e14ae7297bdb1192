/*
 * Backs the test programs with scope objects that swap the message service or the tick source, and
 * with helpers for files and workbooks. A ScriptedBoxes remembers the service it displaces and
 * puts it back on destruction, so nested ones must end in reverse order. The file helpers work on
 * plain paths, and the workbook reader hands the parsing to a Python child process and turns its
 * output lines into a map.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>

namespace tvx::test {

ScriptedBoxes::ScriptedBoxes()
    : ScriptedMessageService([](const QString& what) { ADD_FAILURE() << what.toStdString(); }),
      m_previous(&message_service())
{
    // The initialiser list has already saved the old service; saving it after this call would
    // store this object itself.
    set_message_service(this);
}

ScriptedBoxes::~ScriptedBoxes() { set_message_service(m_previous); }

// The base is built before m_scope and destroyed after it, so the pointer held by the scope stays
// valid throughout.
ManualClock::ManualClock() : ManualTickSource(1000), m_scope(this) {}

ManualClock::~ManualClock() = default;

QString source_data_dir() { return QStringLiteral(TVX_SOURCE_DATA_DIR); }

QString fixtures_dir() { return QStringLiteral(TVX_FIXTURES_DIR); }

bool copy_data_files(const QString& target)
{
    QDir().mkpath(target);
    const QDir src(source_data_dir());
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files)) {
        if (fi.fileName() == QLatin1String("CMakeLists.txt") || fi.suffix() == QLatin1String("md"))
            continue;
        const QString to = target + QLatin1Char('/') + fi.fileName();
        // QFile::copy refuses to overwrite, so a leftover from an earlier copy has to go first.
        QFile::remove(to);
        if (!QFile::copy(fi.absoluteFilePath(), to))
            return false;
        // The copy inherits the source's permissions; from a read-only source tree a test could
        // not change it.
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
    }
    return true;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE leaves only this function: the caller runs on with a fatal failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QMap<QString, QString> read_xlsx_cells(const QString& path, QString* error)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *error = QStringLiteral("python3 not found");
        return {};
    }
    // Line breaks inside a cell are escaped to keep one cell per output line, the backslash first
    // so that the escapes stay unambiguous. The map returned holds the escaped text.
    const char* script = R"(
import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
ss = [''.join(t.text or '' for t in si.iter(m + 't')) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall(m + 'si')]
out = []
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m + 'c'):
    v = c.find(m + 'v')
    val = ss[int(v.text)] if c.get('t') == 's' else v.text
    out.append(c.get('r') + '\t' + val.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r'))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QMap<QString, QString> cells;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // For "B868", a tab and "text", the tab is at 4: key left(4), value from 5. Later tabs
        // stay in the value, and the blank line of an empty sheet is dropped.
        if (tab > 0)
            cells.insert(line.left(tab), line.mid(tab + 1));
    }
    return cells;
}

}  // namespace tvx::test
