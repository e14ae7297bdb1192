#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tvx::test {

ScriptedBoxes::ScriptedBoxes()
    : ScriptedMessageService([](const QString& what) { ADD_FAILURE() << what.toStdString(); }),
      m_previous(&message_service())
{
    set_message_service(this);
}

ScriptedBoxes::~ScriptedBoxes() { set_message_service(m_previous); }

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
        QFile::remove(to);
        if (!QFile::copy(fi.absoluteFilePath(), to))
            return false;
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
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

}  // namespace tvx::test
