#pragma once
// Whole-program runs: the built torvanex started offscreen as a child process, connected to
// the drive emulator, which this test process serves on a pseudo-terminal of its own (so a
// test can change the drive, refuse or drop answers while the program runs). The program
// reports through its test hook (TVX_E2E_LOG): one line per notable event.
#include "core/inifile.h"
#include "emulator/driveemulator.h"
#include "support/errorletter.h"
#include "support/linefault.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <asm/termbits.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace tvx::test {

// The ways the program is ended: through its main window (File > Exit, the close box) or by a
// signal (SIGTERM twice: the second while the first one's stops go out).
enum class End { file_exit, close_box, sigterm, sighup, sigint, sigterm_twice };
// Each way out once.
inline constexpr End k_ways_out[] = {End::file_exit, End::close_box, End::sigterm, End::sighup, End::sigint};

inline bool is_signal(End e) { return e != End::file_exit && e != End::close_box; }

inline int signal_of(End e)
{
    switch (e) {
    case End::sighup: return SIGHUP;
    case End::sigint: return SIGINT;
    default: return SIGTERM;
    }
}

// As a test case's name holds it.
inline std::string end_name(End e)
{
    static const char* const names[] = {"FileExit", "CloseBox", "Sigterm", "Sighup", "Sigint", "SigtermTwice"};
    return names[static_cast<int>(e)];
}

// The user's step that ends the program through its main window; "" for a signal.
inline QString end_step(End e)
{
    switch (e) {
    case End::file_exit: return QStringLiteral("menu:men_D_exit");
    case End::close_box: return QStringLiteral("close:Testbed");
    default: return {};
    }
}

// The emulator on a pseudo-terminal. Whole lines from the program go to the emulator unless
// the filter answers them itself (a refusal) or swallows them (an empty answer: silence), the
// replacement gives the drive another line, or the line's fault (support/linefault.h) changes
// or loses them.
class DriveLine {
public:
    using Filter = RequestLine::Filter;

    explicit DriveLine(int power_on_baud = 9600)
        : m_emu(source_data_dir()),
          m_requests([this](const QByteArray& b) { m_emu.receive(b); }, [this](const QByteArray& b) { to_program(b); },
                     steady_ms())
    {
        m_emu.set_start_baud(power_on_baud);
        m_emu.set_baud(power_on_baud);
        use_test_error_letter(m_emu);
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[256] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // Held open so the terminal lives while the program closes and reopens it.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct termios2 t {};
        ::ioctl(m_slave, TCGETS2, &t);
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = CS8 | CSTOPB | CREAD | CLOCAL | BOTHER;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        t.c_ispeed = t.c_ospeed = static_cast<speed_t>(power_on_baud);
        ::ioctl(m_slave, TCSETS2, &t);
        const int master = m_master;
        m_emu.attach(
            [master](const QByteArray& bytes) -> qint64 {
                const ssize_t n = ::write(master, bytes.constData(), static_cast<size_t>(bytes.size()));
                if (n < 0)
                    return errno == EAGAIN || errno == EINTR ? 0 : -1;
                return n;
            },
            [this] { return host_baud(); });
    }
    ~DriveLine()
    {
        m_emu.detach();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    DriveLine(const DriveLine&) = delete;
    DriveLine& operator=(const DriveLine&) = delete;

    bool ok() const { return !m_path.isEmpty() && m_slave >= 0; }
    // The drive's clock runs `factor` times faster than real time, as the program's does
    // (ProgramRun::Options::time_scale).
    void set_time_scale(int factor)
    {
        m_emu.set_clock([factor] {
            using namespace std::chrono;
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * factor;
        });
        m_requests.set_clock(steady_ms(factor));
    }
    const QString& path() const { return m_path; }
    emu::DriveEmulator& emu() { return m_emu; }
    QStringList transcript() const { return m_emu.transcript(); }
    void set_filter(Filter f) { m_requests.set_filter(std::move(f)); }
    void set_replace(RequestLine::Replace r) { m_requests.set_replace(std::move(r)); }
    // The request-side fault of the line (its delays on the program's clock).
    LineFault& fault() { return m_requests.fault(); }
    // Lines the filter answered or swallowed.
    const QList<QByteArray>& filtered() const { return m_requests.filtered(); }

    // Takes what the program sent and lets the emulator do its due work; waits up to
    // `timeout_ms` for the program.
    void step(int timeout_ms)
    {
        struct pollfd p {m_master, POLLIN, 0};
        ::poll(&p, 1, timeout_ms);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            m_requests.take(QByteArray(buf, static_cast<qsizetype>(n)));
        }
        m_requests.poll();
        m_emu.poll();
    }

private:
    int host_baud() const
    {
        struct termios2 t {};
        if (m_master < 0 || ::ioctl(m_master, TCGETS2, &t) != 0)
            return 0;
        return static_cast<int>(t.c_ospeed);
    }

    void to_program(const QByteArray& bytes)
    {
        // What the line says toward the program arrives only at the rate the program listens at.
        if (host_baud() == m_emu.baud())
            [[maybe_unused]] const ssize_t n = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    emu::DriveEmulator m_emu;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    RequestLine m_requests;
};

// One run of the program against a drive line (this emulator's, or another drive's line with the
// same surface: ok, path, step, set_time_scale, transcript), in a data folder of its own
// (English texts).
class ProgramRun {
public:
    struct Options {
        int preferred_baud = 9600;
        QStringList args;                       // further command-line arguments
        std::map<QString, QString> env;         // TVX_E2E_ANSWERS, TVX_E2E_CHOOSE, TVX_E2E_ACTION, ...
        std::function<void(const QString& data_dir)> prepare;  // changes to the data files
        bool with_port = true;
        // The program's and the drive's clocks run this many times faster than real time, for
        // runs through long time-outs and poll intervals (1: real time).
        int time_scale = 1;
    };

    template <class Line>
    ProgramRun(Line& line, const Options& options)
        : m_step([&line](int ms) { line.step(ms); }), m_transcript([&line] { return line.transcript(); })
    {
        m_data = m_dir.filePath(QStringLiteral("data"));
        copy_data_files(m_data);
        IniFile ini;
        ini.load(settings_path());
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QStringLiteral("englisch"));
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("BAUDRATE_PREF"), options.preferred_baud);
        ini.save();
        if (options.prepare)
            options.prepare(m_data);
        m_log = m_dir.filePath(QStringLiteral("e2e.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TVX_E2E_LOG"), m_log);
        for (const auto& [k, v] : options.env)
            env.insert(k, v);
        if (options.time_scale > 1) {
            env.insert(QStringLiteral("TVX_E2E_TIME_SCALE"), QString::number(options.time_scale));
            line.set_time_scale(options.time_scale);
        }
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_dir.path());
        m_proc.setStandardOutputFile(m_dir.filePath(QStringLiteral("stdout.txt")));
        m_proc.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.txt")));
        QStringList args{QStringLiteral("--data-dir"), m_data};
        if (options.with_port)
            args << QStringLiteral("--port") << line.path();
        args << options.args;
        m_proc.start(program(), args);
        m_proc.waitForStarted(10000);
    }
    ~ProgramRun()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished(5000);
            }
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    static QString program() { return QStringLiteral(TVX_BIN_DIR "/torvanex"); }
    const QString& data_dir() const { return m_data; }
    QString settings_path() const { return m_data + QStringLiteral("/kxe.ini"); }
    QProcess& process() { return m_proc; }

    QStringList log() const
    {
        QStringList lines;
        QFile f(m_log);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
                if (!l.isEmpty())
                    lines << l;
        return lines;
    }

    // Index of the first log line from `from` on that contains `part`; -1 when it did not
    // come within the time (the drive line is served meanwhile).
    int wait_for(const QString& part, int timeout_ms = 20000, int from = 0)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const QStringList l = log();
            for (int i = from; i < l.size(); ++i)
                if (l[i].contains(part))
                    return i;
            if (t.elapsed() > timeout_ms || m_proc.state() == QProcess::NotRunning)
                return -1;
            m_step(5);
        }
    }

    // Serves the line for a while.
    void serve(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            m_step(5);
    }

    // Ends the program by `e`: its signal (the steps end it through the main window, end_step)
    // and the line served until the process has gone or `limit_ms` passed. The time it took.
    qint64 finish(End e, int limit_ms = 45000)
    {
        QElapsedTimer t;
        t.start();
        const auto pid = static_cast<pid_t>(m_proc.processId());
        if (is_signal(e) && pid > 0) {
            ::kill(pid, signal_of(e));
            if (e == End::sigterm_twice && wait_for(QStringLiteral("signal 15"), limit_ms) >= 0)
                ::kill(pid, SIGTERM);
        }
        while (!m_proc.waitForFinished(5) && t.elapsed() < limit_ms)
            m_step(5);
        return t.elapsed();
    }

    // Lets the steps go on past "await:NAME".
    void go(const QString& name)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
    }

    // Serves the line until `holds` (the drive shows what the user's steps set going), the
    // program is gone or `timeout_ms` passed; whether it holds.
    bool serve_until(const std::function<bool()>& holds, int timeout_ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!holds() && t.elapsed() < timeout_ms && m_proc.state() != QProcess::NotRunning)
            m_step(5);
        return holds();
    }
    // The end the user's steps wait for: past their "await:go", the program ended by `e` (finish),
    // then the line served a little longer for what it sent last; false when their last step did
    // not come or the program still runs.
    bool end_after_go(End e)
    {
        go(QStringLiteral("go"));
        if (wait_for(QStringLiteral("user: await:go"), 30000) < 0)
            return false;
        finish(e);
        if (m_proc.state() != QProcess::NotRunning)
            return false;
        serve(200);
        return true;
    }
    QString stderr_text() const
    {
        QFile f(m_dir.filePath(QStringLiteral("stderr.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The log for failure messages.
    std::string dump() const { return log().join(QLatin1Char('\n')).toStdString(); }

    // Options that run the user's steps (TVX_E2E_ACTION: "menu:...,look:...,click:...").
    static Options user_steps(const QString& steps)
    {
        Options o;
        o.env[QStringLiteral("TVX_E2E_ACTION")] = steps;
        return o;
    }

    // Each window a "look:" step names shows with its caption ("seen CLASS \"caption\"").
    void expect_seen(std::initializer_list<const char*> seen, int timeout_ms = 15000)
    {
        for (const char* s : seen)
            EXPECT_GE(wait_for(QLatin1String(s), timeout_ms), 0) << s << "\n" << dump();
    }

    // The drive gets each of `lines` (the windows' reads), served until all came or the time is
    // up (a busy machine makes the reads slow).
    void expect_lines(std::initializer_list<const char*> lines, int timeout_ms = 15000)
    {
        const auto all_came = [&] {
            const QStringList wire = m_transcript();
            return std::all_of(lines.begin(), lines.end(), [&](const char* l) { return wire.contains(QLatin1String(l)); });
        };
        QElapsedTimer t;
        t.start();
        while (!all_came() && t.elapsed() < timeout_ms)
            serve(250);
        const QStringList wire = m_transcript();
        for (const char* l : lines)
            EXPECT_TRUE(wire.contains(QLatin1String(l))) << l;
    }

private:
    std::function<void(int)> m_step;
    std::function<QStringList()> m_transcript;
    QTemporaryDir m_dir;
    QString m_data;
    QString m_log;
    QProcess m_proc;
};

}  // namespace tvx::test
