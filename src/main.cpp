// Torvanex: commissioning and parameterisation of KVL-2 servo drives.
#include "app/connectionservices.h"
#include "app/e2elog.h"
#include "app/exitsignals.h"
#include "app/splashscreen.h"
#include "app/testbed.h"
#include "core/software_information.h"
#include "core/user_level.h"
#include "platform/datafolder.h"
#include "platform/installeddata.h"
#include "platform/messageservice.h"
#include "platform/programtitle.h"
#include "platform/widgets/qtmessageservice.h"
#include "ui/framepacer.h"
#include "ui/globenvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

#include <termios.h>
#include <unistd.h>

namespace {

struct Options {
    QCommandLineOption data_dir{{QStringLiteral("data-dir")}, QStringLiteral("Use DIR as the program folder."),
                                QStringLiteral("DIR")};
    QCommandLineOption port{{QStringLiteral("port")},
                            QStringLiteral("Connect to the drive on the serial port PATH for this run (the port "
                                           "of the settings stays as it is)."),
                            QStringLiteral("PATH")};
    QCommandLineOption offline{{QStringLiteral("offline")},
                               QStringLiteral("Work offline on the parameter-set file FILE."), QStringLiteral("FILE")};
    QCommandLineOption password_digest{
        {QStringLiteral("password-digest")},
        QStringLiteral("Read a password from standard input (one line) and print its Argon2id digest, as the "
                       "settings factory_digest_1 (Maintenance) and factory_digest_2 (System Integrator) of the "
                       "section [UserLevel] of kxe.ini keep it.")};
};

void name_application()
{
    QCoreApplication::setApplicationName(QStringLiteral("torvanex"));
    // The version the main window's caption states.
    QCoreApplication::setApplicationVersion(tvx::program_version_text());
}

void describe(QCommandLineParser& parser, const Options& o)
{
    parser.setApplicationDescription(QStringLiteral("Commissioning and parameterisation of KVL-2 servo drives"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({o.data_dir, o.port, o.offline, o.password_digest});
}

// --help, --version and --password-digest only print: they are answered before anything
// needs a display.
bool wants_only_information(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" || a == "-v" ||
            a == "--password-digest")
            return true;
    }
    return false;
}

// The digest of a password for kxe.ini. The password comes from standard input, not from the
// command line, where other users and the shell's history would see it; typed on a terminal
// it is not shown.
int print_password_digest()
{
    QTextStream in(stdin), out(stdout), err(stderr);
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        err << "Password: " << Qt::flush;
    }
    const QString password = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << "\n" << Qt::flush;
    }
    if (password.isEmpty()) {
        err << "torvanex: no password given\n";
        return 1;
    }
    const QString digest = tvx::TUser_level::make_digest(password);
    if (digest.isEmpty()) {
        err << "torvanex: the digest could not be made\n";
        return 1;
    }
    out << digest << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options;
    if (wants_only_information(argc, argv)) {
        QCoreApplication app(argc, argv);
        name_application();
        QCommandLineParser parser;
        describe(parser, options);
        parser.process(app);  // --help and --version print and end the process
        if (parser.isSet(options.password_digest))
            return print_password_digest();
        return 0;
    }

    QApplication app(argc, argv);
    name_application();
    tvx::TFramePacer::install(&app);
    // The global state replaces it by the edition's program name. Not Qt's display name: the
    // window system would append it to every window's caption.
    tvx::set_program_title(QStringLiteral("KVL-2 Torvanex"));

    QCommandLineParser parser;
    describe(parser, options);
    parser.process(app);
    const QCommandLineOption& data_dir = options.data_dir;
    const QCommandLineOption& port = options.port;
    const QCommandLineOption& offline = options.offline;

    QTextStream err(stderr);
    const tvx::DataFolderChoice folder = tvx::choose_data_folder(
        parser.value(data_dir), QCoreApplication::applicationDirPath(),
        tvx::installed_data_folder(QCoreApplication::applicationDirPath(), QStringLiteral(TORVANEX_INSTALLED_DATA)));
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
        // A logout, kill or closed terminal ends the program the orderly way, without a question.
        const tvx::TExitSignals exit_signals([&main_window](int signal) { main_window.end_on_signal(signal); });
        tvx::run_splash_screen();
        main_window.show();
        if (!offline_file.isEmpty())
            main_window.open_offline(offline_file);
        main_window.start_idle();
        result = QApplication::exec();
        if (result == 0)
            result = main_window.exit_code();
    }
    // What the windows found as they closed (a settings file that could not be written), now
    // that they have gone.
    tvx::show_kept_boxes();
    tvx::e2e_event(QStringLiteral("ended"));
    tvx::set_message_service(nullptr);
    return result;
}
