// torvanex-drive-emulator: a simulated KVL-2 drive on a pseudo-terminal. Prints the
// terminal's path; the program opens it like a serial port.
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"
#include "platform/messageservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

tvx::emu::PtyServer* g_server = nullptr;

// No windows here: messages of the object table go to the error output.
class StderrMessages final : public tvx::MessageService {
public:
    int show(const tvx::MessageRequest& request) override
    {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(request.text));
        return tvx::mr_ok;
    }
    QString open_file_name(const tvx::FileDialogRequest&) override { return {}; }
    QString save_file_name(const tvx::FileDialogRequest&) override { return {}; }
    QString existing_folder(const tvx::FileDialogRequest&) override { return {}; }
};

extern "C" void on_signal(int) {
    if (g_server)
        g_server->stop();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    StderrMessages messages;
    tvx::set_message_service(&messages);
    QCoreApplication::setApplicationName(QStringLiteral("torvanex-drive-emulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated KVL-2 drive on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption link_opt(QStringLiteral("link"), QStringLiteral("Make a symbolic link PATH to the terminal."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption data_opt(QStringLiteral("data-dir"),
                                      QStringLiteral("Folder with commobj.ini and the object catalogue."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption baud_opt(QStringLiteral("baud"), QStringLiteral("The drive's rate at power-on (9600)."),
                                      QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption pace_opt(QStringLiteral("pace"), QStringLiteral("Send and take characters at the real line rate."));
    parser.addOptions({link_opt, data_opt, baud_opt, pace_opt});
    parser.process(app);

    QString data_dir = parser.value(data_opt);
    if (data_dir.isEmpty()) {
        // In a build tree the data files sit beside the program.
        const QString beside = QCoreApplication::applicationDirPath();
        if (QFileInfo::exists(QDir(beside).filePath(QStringLiteral("commobj.ini"))))
            data_dir = beside;
    }
    bool ok = false;
    const int baud = parser.value(baud_opt).toInt(&ok);
    if (!ok || baud <= 0) {
        std::fprintf(stderr, "torvanex-drive-emulator: bad rate %s\n", qPrintable(parser.value(baud_opt)));
        return 2;
    }

    tvx::emu::DriveEmulator emu(data_dir);
    if (!emu.load_error().isEmpty())
        std::fprintf(stderr, "torvanex-drive-emulator: %s; using the built-in objects\n", qPrintable(emu.load_error()));
    // Pacing needs a finer clock than milliseconds.
    emu.set_clock([] {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    });
    emu.set_start_baud(baud);
    emu.set_baud(baud);
    emu.set_pacing(parser.isSet(pace_opt));

    tvx::emu::PtyServer server(emu);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(link_opt) && !server.make_link(parser.value(link_opt), &error)) {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.path()));
    std::fflush(stdout);

    g_server = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    server.serve();
    g_server = nullptr;
    return 0;
}
