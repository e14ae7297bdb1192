#pragma once
// What the benchmarks of the running program share: finding the program, its data folder
// (the shipped files, the line's rate preferred, every actual-value panel shown), its CPU time
// and the lines of its test log.
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <chrono>

namespace bench {

// The main of a benchmark program whose drive is the paced emulator served from this process.
inline int run_benchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The emulator stands for a drive, which answers on time: its sleeps between paced
    // characters should not end up to 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline double now_s()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

inline QString find_program()
{
    const QString env = qEnvironmentVariable("TVX_PROGRAM");
    if (!env.isEmpty())
        return env;
    const QDir here(QCoreApplication::applicationDirPath());
    const QString candidate = here.filePath(QStringLiteral("../bin/torvanex"));
    return QFileInfo(candidate).isExecutable() ? QFileInfo(candidate).canonicalFilePath() : QString();
}

// CPU seconds the process's threads have run so far, to the nanosecond (each thread's
// schedstat; a thread that ended meanwhile drops out); -1 when unknown. The clock ticks of
// its stat come only where no schedstat can be read: at 100 a second, a span of a tenth of a
// second (the identification) would show nothing but one or two ticks.
inline double process_cpu_seconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double run_ns = 0;
    int threads = 0;
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const double ns = f.readAll().split(' ').value(0).toDouble(&ok);
        if (ok) {
            run_ns += ns;
            ++threads;
        }
    }
    if (threads > 0)
        return run_ns * 1e-9;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

inline bool copy_data(const QString& target, int baud = 115200)
{
    QDir().mkpath(target);
    for (const char* name : {"logo.sys", "motor.ini", "paraset.ini", "borders.ini", "commobj.ini", "kxe.ini", "oszi20.ini"}) {
        const QString to = target + QLatin1Char('/') + QLatin1String(name);
        if (!QFile::copy(QStringLiteral(TVX_SOURCE_DATA_DIR "/") + QLatin1String(name), to))
            return false;
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
    }
    // The program prefers the line's rate.
    QFile ini(target + QStringLiteral("/kxe.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("BAUDRATE_PREF=9600", "BAUDRATE_PREF=" + QByteArray::number(baud));
    // Every panel of the actual-values window (the effective power has nothing to read).
    for (const char* key : {"men_speed", "men_mom", "men_curr", "men_rpos", "men_temp", "men_pos", "men_iit",
                            "men_zwikreis"})
        text.replace(QByteArray(key) + "=0", QByteArray(key) + "=1");
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write(text);
    return true;
}

inline QByteArray read_log(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool log_has(const QString& path, const char* part)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(part);
}

// The median and the 90th percentile of a set of turnarounds (us).
inline std::pair<double, double> median_p90(std::vector<qint64> v)
{
    if (v.empty())
        return {0, 0};
    std::sort(v.begin(), v.end());
    return {static_cast<double>(v[v.size() / 2]), static_cast<double>(v[v.size() * 9 / 10])};
}

// What the terminal itself adds to a turnaround, in us: one side sleeps in poll() as the
// program does, the other reads without sleeping as the paced emulator does after an answer;
// the median of many round trips of a short line.
inline double terminal_round_trip_us()
{
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return 0;
    termios t {};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        char b[64];
        while (!stop) {
            const ssize_t n = ::read(master, b, sizeof b);
            if (n > 0)
                [[maybe_unused]] const ssize_t w = ::write(master, b, static_cast<size_t>(n));
        }
    });
    std::vector<qint64> trips;
    const QByteArray line("or:0900\r");
    for (int i = 0; i < 500; ++i) {
        const double a = now_s();
        [[maybe_unused]] const ssize_t w = ::write(slave, line.constData(), static_cast<size_t>(line.size()));
        for (qsizetype got = 0; got < line.size();) {
            pollfd p {slave, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                break;
            char b[64];
            const ssize_t n = ::read(slave, b, sizeof b);
            if (n <= 0)
                break;
            got += n;
        }
        trips.push_back(static_cast<qint64>((now_s() - a) * 1e6));
        ::usleep(1000);
    }
    stop = true;
    echo.join();
    ::close(master);
    ::close(slave);
    return median_p90(trips).first;
}

// A drive emulator paced at the line's rate on a pseudo-terminal and the program started
// against it, in a temporary folder of its own (its data folder, its test log). The program
// is stopped when the run ends.
class PacedProgram {
public:
    explicit PacedProgram(int baud)
        : emu(QStringLiteral(TVX_SOURCE_DATA_DIR)), server(emu), log(dir.filePath(QStringLiteral("e2e.log")))
    {
        emu.set_clock([] {
            using namespace std::chrono;
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        });
        emu.set_start_baud(baud);
        emu.set_baud(baud);
        emu.set_pacing(true);
        m_baud = baud;
    }
    ~PacedProgram() { stop(); }
    PacedProgram(const PacedProgram&) = delete;
    PacedProgram& operator=(const PacedProgram&) = delete;

    // Prepares the data folder and the terminal and starts the program with the extra
    // environment variables; the emulator's values are set before. Null on success, else why not.
    const char* start(const QString& program, const QList<std::pair<QString, QString>>& env = {})
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        if (!copy_data(data, m_baud))
            return "cannot prepare the data folder";
        if (!server.start(&m_error))
            return (m_error_text = m_error.toStdString()).c_str();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("TVX_BENCH_QPA", QStringLiteral("offscreen")));
        e.insert(QStringLiteral("TVX_E2E_LOG"), log);
        for (const auto& [key, value] : env)
            e.insert(key, value);
        proc.setProcessEnvironment(e);
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(QProcess::nullDevice());
        proc.start(program, {QStringLiteral("--data-dir"), data, QStringLiteral("--port"), server.path()});
        if (!proc.waitForStarted(10000))
            return "the program did not start";
        pid = proc.processId();
        return nullptr;
    }

    void stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.terminate();
        if (!proc.waitForFinished(5000)) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    tvx::emu::DriveEmulator emu;
    tvx::emu::PtyServer server;
    const QString log;
    QProcess proc;
    qint64 pid = 0;

private:
    QString m_error;
    std::string m_error_text;
    int m_baud = 115200;  // the line's rate, which the program is set to prefer
};

}  // namespace bench
