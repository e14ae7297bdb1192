// Object reads through the communication processor from the drive emulator on a
// pseudo-terminal, paced at 115200 baud as a real line would be. Prints two ratios of one
// run: objects per second against the line's limit (11 bits per character, request and
// answer both counted), and this process's CPU time against the wall time.
//
// The emulator runs as its own program (torvanex-drive-emulator beside the build's
// programs, or $TVX_DRIVE_EMULATOR), so its work is not charged to this process. Without
// the program it runs in a thread here, and the CPU ratio then includes it.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"
#include "program_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int line_baud = 115200;
constexpr int bits_per_char = 11;
constexpr int object_reads = 3000;

double process_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

QString find_emulator_program()
{
    const QString env = qEnvironmentVariable("TVX_DRIVE_EMULATOR");
    if (!env.isEmpty())
        return env;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("../bin/torvanex-drive-emulator")),
                                     here.filePath(QStringLiteral("torvanex-drive-emulator"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

// A descriptor file for the emulator's built-in objects, when no data folder has one.
bool write_builtin_commobj(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    int n = 0;
    static const char* types[] = {"ro", "wo", "nrw", ""};
    static const char* modules[] = {"norm", "rs232", "can"};
    for (const tvx::emu::EmuObjectSpec& o : tvx::emu::DriveEmulator::builtin_objects()) {
        ++n;
        out << "[obj_" << QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0')) << "]\r\n";
        out << "name=" << o.name << (o.has_actval ? "*" : "") << "\r\n";
        out << "comm=" << o.name << "\r\nadr=$" << QString::number(o.adr, 16).toUpper().rightJustified(4, QLatin1Char('0'))
            << (o.is_signed ? " s" : " u") << "\r\n";
        out << "type=" << types[o.access & 3] << "\r\nmodule=" << modules[o.module % 3] << "\r\npos=" << (o.pos ? 1 : 0)
            << "\r\n";
    }
    return true;
}

// The drive: a separate program when there is one, else a thread of this process.
class Drive {
public:
    ~Drive()
    {
        if (m_process) {
            m_process->terminate();
            m_process->waitForFinished(3000);
        }
        if (m_server) {
            m_server->stop();
            if (m_thread.joinable())
                m_thread.join();
        }
    }

    bool start(const QString& data_dir, QString* path, QString* how)
    {
        const QString program = find_emulator_program();
        if (!program.isEmpty()) {
            m_process = std::make_unique<QProcess>();
            QStringList args{QStringLiteral("--pace"), QStringLiteral("--baud"), QString::number(line_baud)};
            if (!data_dir.isEmpty())
                args << QStringLiteral("--data-dir") << data_dir;
            m_process->start(program, args);
            if (m_process->waitForStarted(5000) && m_process->waitForReadyRead(5000)) {
                *path = QString::fromLocal8Bit(m_process->readLine()).trimmed();
                *how = QStringLiteral("emulator program ") + program;
                return !path->isEmpty();
            }
            m_process.reset();
        }
        m_emu = std::make_unique<tvx::emu::DriveEmulator>(data_dir);
        m_emu->set_clock([] {
            using namespace std::chrono;
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        });
        m_emu->set_start_baud(line_baud);
        m_emu->set_baud(line_baud);
        m_emu->set_pacing(true);
        m_server = std::make_unique<tvx::emu::PtyServer>(*m_emu);
        QString error;
        if (!m_server->start(&error)) {
            std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(error));
            return false;
        }
        *path = m_server->path();
        *how = QStringLiteral("emulator in a thread of this process (CPU includes it)");
        m_thread = std::thread([this] { m_server->serve(); });
        return true;
    }

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<tvx::emu::DriveEmulator> m_emu;
    std::unique_ptr<tvx::emu::PtyServer> m_server;
    std::thread m_thread;
};

void BM_CommProcReadObjects(benchmark::State& state)
{
    QTemporaryDir tmp;
    // The build tree's data folder when it has the descriptors, else the built-in objects.
    QString data_dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    QString commobj = QDir(data_dir).filePath(QStringLiteral("commobj.ini"));
    if (!QFileInfo::exists(commobj)) {
        data_dir.clear();
        commobj = tmp.filePath(QStringLiteral("commobj.ini"));
        if (!write_builtin_commobj(commobj)) {
            state.SkipWithError("cannot write the descriptor file");
            return;
        }
    }

    Drive drive;
    QString path, how;
    if (!drive.start(data_dir, &path, &how)) {
        state.SkipWithError("no emulator");
        return;
    }

    tvx::TCommProc proc;
    proc.init(QStringLiteral("00.00.01"), commobj, tmp.filePath(QStringLiteral("paraset.ini")));
    if (!proc.Open(tvx::cm_serial, path, QString(), line_baud)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }

    // Readable objects of the normal list, read in turn.
    struct Target {
        QString name;
        int chars;  // request and answer, CRs included
    };
    std::vector<Target> targets;
    tvx::TCommblock* table = proc.commblock();
    for (int i = 0; i < table->normal_count(); ++i) {
        const tvx::tCommObject& o = table->normal_at(i);
        if ((o.commtype != tvx::ro && o.commtype != tvx::rw) || o.sim_8888)
            continue;
        const int prefix = o.module == tvx::NORM ? 0 : 2;
        targets.push_back({o.name, (3 + prefix + 4 + 1) + (4 + 1 + 8 + 1)});
    }
    if (targets.empty()) {
        state.SkipWithError("no readable objects in the table");
        return;
    }

    int owner = 0;
    std::int32_t step = 0;
    long long chars = 0;
    int reads = 0;
    int failures = 0;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_seconds();
        const auto wall0 = std::chrono::steady_clock::now();
        bool pending = false;
        std::size_t next = 0;
        while (reads < object_reads) {
            // The idle pass: one processor poll, then the dialog's step.
            proc.Update();
            if (!pending) {
                if (proc.read_c_obj(&owner, step, targets[next].name))
                    pending = true;
            } else {
                std::uint32_t v = 0;
                if (proc.read_c_obj_ok(step, v)) {
                    pending = false;
                    if (proc.last_answer_kind() != tvx::AnswerKind::good)
                        ++failures;
                    chars += targets[next].chars;
                    ++reads;
                    next = (next + 1) % targets.size();
                }
            }
            if (proc.state() == tvx::com_error)
                break;
            // Nothing can move before a byte arrives or a deadline is due: sleep, as the
            // program's idle loop does. The answer cannot be complete before the line has
            // carried it; sleep that long first.
            if (proc.waiting_for_bytes()) {
                const std::int64_t wait_us = proc.answer_due_us() - tvx::TCommProc::steady_us();
                if (wait_us > 0) {
                    const timespec ts{static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
                    ::ppoll(nullptr, 0, &ts, nullptr);
                    continue;
                }
            }
            if (proc.waiting_for_bytes()) {
                const tvx::Tick due = proc.next_deadline();
                int timeout = 100;
                if (due >= 0)
                    timeout = static_cast<int>(std::max<tvx::Tick>(0, std::min<tvx::Tick>(100, due - tvx::get_tick_count())));
                pollfd p{proc.wait_handle(), POLLIN, 0};
                ::poll(&p, 1, timeout);
            }
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu = process_cpu_seconds() - cpu0;
    }
    if (reads < object_reads) {
        state.SkipWithError("the communication failed");
        return;
    }

    const double per_s = reads / wall;
    const double limit_per_s = static_cast<double>(line_baud) / bits_per_char / (static_cast<double>(chars) / reads);
    state.counters["objects_per_s"] = per_s;
    state.counters["line_limit_per_s"] = limit_per_s;
    state.counters["line_ratio"] = per_s / limit_per_s;
    state.counters["cpu_ratio"] = cpu / wall;
    std::printf("%s\n", qPrintable(how));
    std::printf("%d objects in %.3f s (%d drive error answers): %.1f objects/s, line limit %.1f objects/s\n", reads,
                wall, failures, per_s, limit_per_s);
    std::printf("objects/s against the line's limit: %.3f\n", per_s / limit_per_s);
    std::printf("CPU time against wall time:         %.3f\n", cpu / wall);
}

BENCHMARK(BM_CommProcReadObjects)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }
