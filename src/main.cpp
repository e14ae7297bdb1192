// Torvanex: commissioning and parameterisation of KVL-2 servo drives.
#include "platform/datafolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvanex"));
    QApplication::setApplicationVersion(QStringLiteral(TORVANEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Commissioning and parameterisation of KVL-2 servo drives"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption data_dir({QStringLiteral("data-dir")}, QStringLiteral("Use DIR as the program folder."), QStringLiteral("DIR"));
    parser.addOption(data_dir);
    parser.process(app);

    const tvx::DataFolderChoice folder = tvx::choose_data_folder(
        parser.value(data_dir), QCoreApplication::applicationDirPath(),
        QStringLiteral(TORVANEX_INSTALLED_DATA));
    QTextStream err(stderr);
    if (!folder.error.isEmpty()) {
        err << "torvanex: " << folder.error << "\n";
        return 1;
    }
    tvx::set_data_folder(folder.folder);
    err << "torvanex: data folder " << folder.folder << "\n"
        << "torvanex: the main window is not built yet; nothing more to start.\n";
    return 0;
}
