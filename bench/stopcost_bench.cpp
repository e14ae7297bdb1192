// What a stop costs on the line, and what the polling of the normal window set costs per round.
//
// BM_StopCost: the communication processor against the drive emulator on a pseudo-terminal,
// paced at 115200 baud, the emulator served from this thread. The drive is set moving (a jog, a
// position set, a homing run, the serial speed setpoint) and the stop a window sends is queued;
// counted are the requests the drive receives from the queueing until the processor takes the
// stop as proven, split into the stop's own requests (a stop bit's fresh read of its word, the
// writes) and what proves it after its last write: the read that shows the line in step, the
// objects read back, the speed and the status read until the axis is at rest, the decelerations
// asked for the bound. Each row prints one stop's requests with the objects' names.
//
// BM_PollRound: the built program (torvanex beside the build's programs, or $TVX_PROGRAM) with
// the normal window set open (every actual-value panel, the drive running), as program_bench's
// steady state. Counted are the requests per poll round (the lines between two reads of the
// object read most often) and the distinct requests of the window set; it prints one round with
// the objects' names, so that two programs' runs (TVX_PROGRAM) show whether a request came or
// went on the poll path.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/stopjob.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "emulator/livedrive.h"
#include "program_support.h"

#include <QHash>
#include <QMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using bench::PacedProgram;
using bench::find_program;
using bench::log_has;
using bench::now_s;

constexpr int line_baud = 115200;
constexpr std::uint32_t k_ready = 1u << 15;
constexpr qint32 k_turn = 65536;
constexpr std::uint32_t k_speed_per_rpm = 4096;

// The request's object part ("1:0A10", "0900") for an object of the table.
QString request_key(const tvx::tCommObject& o)
{
    const QString prefix = o.module == tvx::RS232 ? QStringLiteral("1:") : o.module == tvx::CAN ? QStringLiteral("2:") : QString();
    return prefix + QString::number(o.adr, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Object names by request key, from the shipped object file.
QHash<QString, QString> names_by_key(tvx::TCommblock& table)
{
    QHash<QString, QString> names;
    for (int i = 0; i < table.normal_count(); ++i)
        names.insert(request_key(table.normal_at(i)), table.normal_at(i).name);
    return names;
}

// "or:0900" -> "0900", "ow:1:0A10:00000001" -> "1:0A10".
QString key_of(const QString& line)
{
    QString rest = line.mid(3);
    if (rest.size() > 2 && rest.at(1) == QLatin1Char(':') && (rest.at(0) == QLatin1Char('1') || rest.at(0) == QLatin1Char('2')))
        return rest.left(6).toUpper();
    return rest.left(4).toUpper();
}

bool is_write(const QString& line) { return line.startsWith(QLatin1String("ow:")); }

// The emulator on a pseudo-terminal and the processor on its other end, in one thread.
class StopLine {
public:
    StopLine() : emu(QStringLiteral(TVX_SOURCE_DATA_DIR)), server(emu)
    {
        emu.set_clock([] {
            using namespace std::chrono;
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        });
        emu.set_start_baud(line_baud);
        emu.set_baud(line_baud);
        emu.set_pacing(true);
    }

    const char* start()
    {
        QString error;
        if (!server.start(&error))
            return "cannot start the emulator";
        proc.init(QStringLiteral("00.00.01"), QStringLiteral(TVX_SOURCE_DATA_DIR "/commobj.ini"),
                  tmp.filePath(QStringLiteral("paraset.ini")));
        if (!proc.Open(tvx::cm_serial, server.path(), QString(), line_baud))
            return "cannot open the pseudo-terminal";
        names = names_by_key(*proc.commblock());
        // A drive ready to move in positioning, the jog set and set 5 far away, a homing run
        // that goes on until it is stopped.
        emu.set_value(QStringLiteral("ioh_din"), 1 << 9);
        emu.set_value(QStringLiteral("commh_ctrlenab_log"), 1);
        emu.set_value(QStringLiteral("rs232_stat_sum"), static_cast<qint32>(k_ready));
        for (const int set : {5, 70}) {
            emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, 1000 * k_turn);
            emu.set_value_in_set(QStringLiteral("posi_bus0_v_max"), set, static_cast<qint32>(1000 * k_speed_per_rpm));
        }
        emu.model<tvx::emu::Homing>()->set_run_time_ms(600000);
        // The processor sends a stop only once a request of a window has shown the drive there.
        std::uint32_t v = 0;
        if (!read("rs232_stat_sum", v))
            return "the drive does not answer";
        return nullptr;
    }

    bool serve_until(const std::function<bool()>& done, double limit_s = 20)
    {
        const double give_up = now_s() + limit_s;
        while (now_s() < give_up) {
            server.step(1);
            proc.Update();
            if (done())
                return true;
        }
        return false;
    }
    bool read(const char* name, std::uint32_t& v)
    {
        return proc.read_c_obj(&window, counter, QLatin1String(name)) &&
               serve_until([&] { return proc.read_c_obj_ok(counter, v); });
    }
    bool write(const char* name, std::uint32_t v)
    {
        return proc.write_c_obj_lw(&window, counter, QLatin1String(name), v) &&
               serve_until([&] { return proc.answer_ok(counter); });
    }
    bool moving()
    {
        return emu.model<tvx::emu::DriveMotion>()->moving() || emu.model<tvx::emu::Homing>()->running();
    }
    QString name_of(const QString& line) const { return names.value(key_of(line), key_of(line)); }

    QTemporaryDir tmp;
    tvx::emu::DriveEmulator emu;
    tvx::emu::PtyServer server;
    tvx::TCommProc proc;
    QHash<QString, QString> names;
    int window = 0;
    std::int32_t counter = 0;
};

// A stop a window sends, and what set the drive moving before it.
struct StopCase {
    const char* name;
    int opmode;                 // seqc_opmode
    const char* start_object;  // written after the controller's enable
    std::uint32_t start_value;
    bool motion;               // the drive moves until the stop (the emulator's motion or homing)
    std::function<tvx::TStopJob()> job;
};

tvx::TStopJob job_of_write(const QString& object, std::uint32_t value)
{
    tvx::TStopJob job;
    tvx::stop_of_write(object, value, job);
    return job;
}

const StopCase k_cases[] = {
    // The jog's Stop: the stop bit of the positioning command word, the word read fresh.
    {"jog stop (stop bit)", 16, "rs232_kommando", 70u * 65536u + 33u, true,
     [] { return tvx::stop_bits_job(QStringLiteral("Jog: Stop"), QStringLiteral("pos_kom_stat"), 1); }},
    // A window's write of command 80 during a position set.
    {"positioning stop (command 80)", 16, "rs232_kommando", 5u * 65536u + 33u, true,
     [] { return job_of_write(tvx::k_command_object, 80); }},
    // The go-to's Stop: the stop bit during a position set.
    {"positioning stop (stop bit)", 16, "rs232_kommando", 5u * 65536u + 33u, true,
     [] { return tvx::stop_bits_job(QStringLiteral("Go: Stop"), QStringLiteral("pos_kom_stat"), 1); }},
    // The test's Stop: command 80 in front of the stop bit.
    {"positioning stop (command 80 + stop bit)", 16, "rs232_kommando", 5u * 65536u + 33u, true,
     [] {
         tvx::TStopJob job = tvx::stop_bits_job(QStringLiteral("Test: Stop"), QStringLiteral("pos_kom_stat"), 1);
         job.steps.insert(job.steps.begin(), tvx::TStopStep{tvx::k_command_object, 80, false});
         return job;
     }},
    {"homing stop (command 37)", 16, "rs232_kommando", 34, true, [] { return job_of_write(tvx::k_command_object, 37); }},
    // The serial speed setpoint at 1000 r/min in speed control, set to zero.
    {"setpoint zero (speed setpoint)", 8, "spdc_n_ref_rs232", 1000 * k_speed_per_rpm, false,
     [] { return job_of_write(QStringLiteral("spdc_n_ref_rs232"), 0); }},
    {"Motor Off", 16, "rs232_kommando", 70u * 65536u + 33u, true, [] { return tvx::motor_off_job(); }},
};

void BM_StopCost(benchmark::State& state)
{
    const StopCase& c = k_cases[state.range(0)];
    state.SetLabel(c.name);
    StopLine line;
    if (const char* failed = line.start()) {
        state.SkipWithError(failed);
        return;
    }
    line.emu.set_value(QStringLiteral("seqc_opmode"), c.opmode);
    // Speed control takes its setpoint from the serial line.
    line.emu.set_value(QStringLiteral("spdc_sel_n_switch"), 0x3333);

    // Per stop, averaged over the iterations.
    double requests = 0, own = 0, after = 0, readbacks = 0, status = 0, speed = 0, decel = 0, other = 0, ms = 0;
    QStringList shown;
    for (auto _ : state) {
        state.PauseTiming();
        line.emu.model<tvx::emu::DriveMotion>()->place(0);
        line.emu.set_value(QStringLiteral("pos_kom_stat"), 0);
        if (!line.write("rs232_kommando", 1) || !line.write(c.start_object, c.start_value) ||
            (c.motion && !line.serve_until([&] { return line.moving(); }, 5))) {
            state.SkipWithError("the drive did not start moving");
            return;
        }
        // Let the motion get going.
        line.serve_until([] { return false; }, 0.1);
        const qsizetype from = line.emu.transcript_size();
        const tvx::TStopJob job = c.job();
        state.ResumeTiming();

        const double t0 = now_s();
        line.proc.queue_stop(job);
        if (!line.serve_until([&] { return !line.proc.stops_pending(); })) {
            state.SkipWithError("the stop was not proven");
            return;
        }
        ms += (now_s() - t0) * 1000;

        state.PauseTiming();
        if (c.motion && line.moving()) {
            state.SkipWithError("the drive still moves after its stop was proven");
            return;
        }
        const QStringList lines = line.emu.transcript().mid(from);
        qsizetype last_write = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (is_write(lines[i]))
                last_write = i;
        QStringList written;
        for (const QString& l : lines)
            if (is_write(l))
                written << line.name_of(l);
        requests += lines.size();
        own += last_write + 1;
        for (qsizetype i = last_write + 1; i < lines.size(); ++i) {
            const QString name = line.name_of(lines[i]);
            ++after;
            if (written.contains(name, Qt::CaseInsensitive))
                ++readbacks;
            else if (name == QLatin1String("rs232_stat_sum"))
                ++status;
            else if (name == QLatin1String("ssel_n_act_disp"))
                ++speed;
            else if (name.startsWith(QLatin1String("ssel_n_dec")))
                ++decel;
            else
                ++other;
        }
        if (shown.isEmpty())
            for (const QString& l : lines)
                shown << l + QStringLiteral(" (") + line.name_of(l) + QLatin1Char(')');
        // The drive at rest and the controller off for the next round.
        if (!line.write("rs232_kommando", 2) || !line.write("spdc_n_ref_rs232", 0)) {
            state.SkipWithError("the drive did not take Motor Off");
            return;
        }
        line.serve_until([] { return false; }, 0.05);
        state.ResumeTiming();
    }
    const auto per_stop = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["requests"] = per_stop(requests);
    state.counters["own"] = per_stop(own);
    state.counters["after_write"] = per_stop(after);
    state.counters["readbacks"] = per_stop(readbacks);
    state.counters["status_reads"] = per_stop(status);
    state.counters["speed_reads"] = per_stop(speed);
    state.counters["decel_reads"] = per_stop(decel);
    state.counters["other_reads"] = per_stop(other);
    state.counters["stop_ms"] = per_stop(ms);
    std::printf("%s: %s\n", c.name, qPrintable(shown.join(QStringLiteral(", "))));
}

BENCHMARK(BM_StopCost)->DenseRange(0, static_cast<int>(std::size(k_cases)) - 1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PollRound(benchmark::State& state)
{
    const QString program = find_program();
    if (program.isEmpty()) {
        state.SkipWithError("torvanex not found (build it, or set TVX_PROGRAM)");
        return;
    }
    // The names of the objects, from the object file the program reads.
    QTemporaryDir tmp;
    tvx::TCommProc names_proc;
    names_proc.init(QStringLiteral("00.00.01"), QStringLiteral(TVX_SOURCE_DATA_DIR "/commobj.ini"),
                    tmp.filePath(QStringLiteral("paraset.ini")));
    const QHash<QString, QString> names = names_by_key(*names_proc.commblock());
    for (auto _ : state) {
        PacedProgram run(line_baud);
        if (const char* failed = run.start(program)) {
            state.SkipWithError(failed);
            return;
        }
        const double give_up = now_s() + 60;
        double next_look = 0;
        bool identified = false;
        while (!identified && now_s() < give_up) {
            run.server.step(5);
            if (const double now = now_s(); now >= next_look) {
                identified = log_has(run.log, "identified ");
                next_look = now + 0.02;
            }
        }
        if (!identified) {
            state.SkipWithError("the drive was not identified");
            return;
        }
        // As program_bench's steady state: the controller enabled and a long move under way.
        run.emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 0, 65536 * 20000);
        run.emu.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 0, 4096 * 1000);
        if (auto* live = run.emu.model<tvx::emu::LiveDrive>())
            live->set_enabled(true);
        run.emu.set_value(QStringLiteral("rs232_kommando"), 33);
        for (const double settle = now_s() + 2; now_s() < settle;)
            run.server.step(20);
        run.emu.clear_transcript();
        for (const double end = now_s() + 6; now_s() < end;)
            run.server.step(20);
        const QStringList lines = run.emu.transcript();
        run.stop();

        // The windows poll at their own rates, and what polls without pause fills the line: a
        // round is the span in which every object of the set is read, from one read of the
        // object read least often (at least ten times) to its next.
        QMap<QString, int> count;
        for (const QString& l : lines)
            ++count[l];
        QString marker;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() >= 10 && (marker.isEmpty() || it.value() < count.value(marker)))
                marker = it.key();
        const qsizetype first = lines.indexOf(marker);
        const qsizetype second = lines.indexOf(marker, first + 1);
        if (marker.isEmpty() || first < 0 || second < 0) {
            state.SkipWithError("no poll round seen");
            return;
        }
        const auto named = [&names](const QString& l) { return l + QStringLiteral(" ") + names.value(key_of(l), key_of(l)); };
        QMap<QString, int> in_round;
        for (qsizetype i = first; i < second; ++i)
            ++in_round[lines[i]];
        const auto listed = [&named](const QMap<QString, int>& counts) {
            QStringList out;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                out << named(it.key()) + QStringLiteral(" x") + QString::number(it.value());
            return out.join(QStringLiteral(", "));
        };
        int writes = 0;
        for (const QString& l : lines)
            writes += is_write(l) ? 1 : 0;
        const int rounds = count.value(marker);
        state.counters["requests_per_s"] = static_cast<double>(lines.size()) / 6.0;
        state.counters["requests_per_round"] = static_cast<double>(lines.size()) / rounds;
        state.counters["distinct_requests"] = static_cast<double>(count.size());
        state.counters["rounds_per_s"] = rounds / 6.0;
        state.counters["writes"] = writes;
        std::printf("program %s\n%lld requests in 6 s, %lld distinct, %d writes; %d rounds of %s (%.2f requests a "
                    "round)\n",
                    qPrintable(program), static_cast<long long>(lines.size()), static_cast<long long>(count.size()),
                    writes, rounds, qPrintable(named(marker)), static_cast<double>(lines.size()) / rounds);
        std::printf("one round: %s\n", qPrintable(listed(in_round)));
        std::printf("in 6 s: %s\n", qPrintable(listed(count)));
    }
}

BENCHMARK(BM_PollRound)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }
