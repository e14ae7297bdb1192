// Every window that code opens by task name reaches a window: the program's sources are read
// for the task names they open (open_task, the menu table's openers, the Commands window's
// buttons, task-name constants), and each must be registered by a dialog folder or have a
// stand-in. A name that nobody registers would open a stand-in or nothing at all.
#include "app/dialogfolders.h"
#include "app/testbed.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <map>

namespace tvx::test {
namespace {

QString source_root()
{
    const QByteArray data = qgetenv("TVX_DATA_DIR");
    return data.isEmpty() ? QString() : QDir(QString::fromLocal8Bit(data) + QStringLiteral("/..")).absolutePath();
}

// Task name -> the first place that opens it.
std::map<QString, QString> opened_task_names(const QString& root)
{
    // A literal task name as the argument that names the task.
    static const QRegularExpression calls[] = {
        QRegularExpression(QStringLiteral(R"re(\bopen_task\(\s*(?:QStringLiteral\(\s*)?"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\bTVX_OPEN\(\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\bopen_window\(\s*"([^"]+)")re")),
    };
    // open_task(k_name) with `k_name` a constant of the same file.
    static const QRegularExpression by_constant(QStringLiteral(R"re(\bopen_task\(\s*(k_\w+)\s*[,)])re"));
    std::map<QString, QString> names;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QString where = QDir(root).relativeFilePath(path);
        auto note = [&](const QString& name, qsizetype at) {
            const QString place = where + QLatin1Char(':') + QString::number(text.left(at).count(QLatin1Char('\n')) + 1);
            names.emplace(name, place);
        };
        for (const QRegularExpression& re : calls)
            for (auto m = re.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                note(match.captured(1), match.capturedStart());
            }
        for (auto m = by_constant.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QRegularExpression def(QRegularExpression::escape(match.captured(1)) +
                                         QStringLiteral(R"re(\s*(?:=|\{|\()\s*(?:QStringLiteral\(|QLatin1String\()?\s*"([^"]+)")re"));
            const auto d = def.match(text);
            EXPECT_TRUE(d.hasMatch()) << where.toStdString() << ": the task name of " << match.captured(1).toStdString();
            if (d.hasMatch())
                note(d.captured(1), match.capturedStart());
        }
    }
    return names;
}

TEST(OpenedTasks, EveryTaskNameTheCodeOpensIsRegisteredOrHasAStandIn)
{
    const QString root = source_root();
    ASSERT_FALSE(root.isEmpty()) << "TVX_DATA_DIR is not set";
    ScriptedBoxes boxes;
    openers().clear();
    register_dialog_folders();
    QStringList known = openers().tasks();
    for (const QString& t : TTestbed::stand_in_tasks())
        known << TTaskList::normalise(t);
    const auto names = opened_task_names(root);
    // The scan finds the openers it must find: the menus' and the Commands window's.
    ASSERT_GT(names.size(), 20u);
    EXPECT_TRUE(names.count(QStringLiteral("rglogdlg")));
    for (const auto& [name, place] : names)
        EXPECT_TRUE(known.contains(TTaskList::normalise(name)))
            << place.toStdString() << " opens \"" << name.toStdString() << "\", which no window is registered under";
    openers().clear();
}

}  // namespace
}  // namespace tvx::test
