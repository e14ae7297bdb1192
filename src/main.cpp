// Torvanex: commissioning and parameterisation of KVL-2 servo drives.
#include "app/connectionservices.h"
#include "app/e2elog.h"
#include "app/splashscreen.h"
#include "app/testbed.h"
#include "platform/datafolder.h"
#include "platform/messageservice.h"
#include "platform/widgets/qtmessageservice.h"
#include "ui/globenvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvanex"));
    QApplication::setApplicationVersion(QStringLiteral(TORVANEX_VERSION));
    // The global state replaces it by the edition's program name.
    QApplication::setApplicationDisplayName(QStringLiteral("KVL-2 Torvanex"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Commissioning and parameterisation of KVL-2 servo drives"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption data_dir({QStringLiteral("data-dir")}, QStringLiteral("Use DIR as the program folder."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption port({QStringLiteral("port")},
                                  QStringLiteral("Connect to the drive on the serial port PATH (instead of the port "
                                                 "of the settings)."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption offline({QStringLiteral("offline")},
                                     QStringLiteral("Work offline on the parameter-set file FILE."),
                                     QStringLiteral("FILE"));
    parser.addOptions({data_dir, port, offline});
    parser.process(app);

    QTextStream err(stderr);
    const tvx::DataFolderChoice folder = tvx::choose_data_folder(
        parser.value(data_dir), QCoreApplication::applicationDirPath(), QStringLiteral(TORVANEX_INSTALLED_DATA));
    if (!folder.error.isEmpty()) {
        err << "torvanex: " << folder.error << "\n";
        return 1;
    }
    tvx::set_data_folder(folder.folder);

    QString offline_file;
    if (parser.isSet(offline)) {
        offline_file = QFileInfo(parser.value(offline)).absoluteFilePath();
        if (!QFileInfo(offline_file).isFile()) {
            err << "torvanex: no such parameter-set file: " << parser.value(offline) << "\n";
            return 2;
        }
    }
    if (parser.isSet(port))
        tvx::set_port_override(parser.value(port));

    static tvx::QtMessageService dialogs;
    tvx::set_message_service(&dialogs);
    std::unique_ptr<tvx::E2EMessageService> e2e_boxes;
    if (tvx::e2e_active()) {
        e2e_boxes = std::make_unique<tvx::E2EMessageService>();
        tvx::set_message_service(e2e_boxes.get());
        tvx::e2e_install_dialog_watcher(&app);
        tvx::e2e_install_clock();
        tvx::e2e_event(QStringLiteral("started"));
    }

    int result = 0;
    {
        tvx::TTestbed main_window(tvx::standard_glob_factory());
        if (!main_window.started())
            return 1;  // a required data file is missing; the global state has said so
        if (!main_window.g().get_logo())
            return 0;  // not configured: the installation report was shown
        tvx::run_splash_screen();
        main_window.show();
        if (!offline_file.isEmpty())
            main_window.open_offline(offline_file);
        main_window.start_idle();
        result = QApplication::exec();
    }
    tvx::e2e_event(QStringLiteral("ended"));
    tvx::set_message_service(nullptr);
    return result;
}
