// The running program (torvanex beside the build's programs, or $TVX_PROGRAM) connected to
// the drive emulator paced at 115200 baud, as a real line would be. The emulator is served
// on a pseudo-terminal from this process, so its work is not charged to the program. Prints
// ratios of one run:
//   - identification: objects per second against the line's limit (11 bits per character,
//     request and answer both counted) and the program's CPU time against the wall time;
//   - steady state with the normal window set open (every actual-value panel shown, the
//     drive's output stage enabled so the values move) for a fixed time: the program's CPU
//     time against the wall time (target at most 0.05) and the live values' update rate, in
//     objects per second against what the windows' polling asks of the line (they poll
//     without pause, so that is the line's limit for their exchanges; target at least 0.9).
// For each row it also prints the turnaround the emulator saw (from an answer's last write to
// the next request's first bytes, median and 90th percentile) beside the terminal's own round
// trip, measured once per run without the program, and the share of the line's limit that this
// round trip leaves to any program: on a virtual machine each pass through a pseudo-terminal
// costs a kernel worker's wake-up in each direction, and that shows in the line ratios.
//
// BM_ParameterSetTransfer (alone: --benchmark_filter=Transfer) reads the drive's whole set into
// a file through the menus and the parameter-file dialog and loads it back, and prints per
// direction the object exchanges per second against the line's limit (target at least 0.95)
// and the program's CPU time against the wall time (sampled every 20 ms). TVX_BENCH_BAUD=9600
// runs it at that rate. TVX_BENCH_QPA=minimal runs the program on a platform that draws
// nowhere, which shows what share of its CPU time the drawing takes.
#include "emulator/driveemulator.h"
#include "emulator/livedrive.h"
#include "emulator/ptyserver.h"
#include "program_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using bench::PacedProgram;
using bench::find_program;
using bench::log_has;
using bench::median_p90;
using bench::terminal_round_trip_us;
using bench::now_s;
using bench::process_cpu_seconds;

constexpr int line_baud = 115200;
constexpr int bits_per_char = 11;
constexpr double steady_seconds = 12.0;

// The turnaround as the emulator saw it, beside what the terminal alone takes for a round trip
// (measured once per run, without the program): what is beyond that is the program's. With the
// line time of one exchange, also the most of the line's limit this terminal leaves to any
// program.
void print_turnaround(const char* what, double median_us, double p90_us, double exchange_us)
{
    static const double terminal = terminal_round_trip_us();
    std::printf("%s: from an answer to the next request %.0f us (median; 90 %% within %.0f us); the terminal's "
                "own round trip %.0f us, which leaves at most %.3f of the line's limit for exchanges of %.0f us\n",
                what, median_us, p90_us, terminal, exchange_us / (exchange_us + terminal), exchange_us);
}

// Characters of one object exchange in the transcript's terms: the request line with its CR
// and the answer ("AAAA:VVVVVVVV" and CR).
int exchange_chars(const QString& request) { return static_cast<int>(request.size()) + 1 + 14; }

void BM_RunningProgram(benchmark::State& state)
{
    const QString program = find_program();
    if (program.isEmpty()) {
        state.SkipWithError("torvanex not found (build it, or set TVX_PROGRAM)");
        return;
    }
    for (auto _ : state) {
        PacedProgram run(line_baud);
        const char* failed = run.start(program);
        if (failed) {
            state.SkipWithError(failed);
            return;
        }

        // Identification after the boot loader's probe and the rate switch: from the first object
        // request to the last one before the program says it is done, each request's time
        // taken when it reaches the drive.
        auto is_object = [](const QString& l) {
            return l.startsWith(QStringLiteral("or:")) || l.startsWith(QStringLiteral("ow:")) ||
                   l.startsWith(QStringLiteral("on:")) || l.startsWith(QStringLiteral("ox:"));
        };
        double t0 = -1, t1 = -1;
        double cpu0 = 0;
        int ident_objects = 0;
        long ident_chars = 0;
        qsizetype seen = 0;
        const double give_up = now_s() + 60;
        // The log is a file: read every couple of milliseconds, not after every request, so
        // the served line does not wait for it.
        double next_look = 0;
        bool identified = false;
        while (!identified && now_s() < give_up) {
            run.server.step(5);
            const QStringList lines = run.emu.transcript();
            for (; seen < lines.size(); ++seen) {
                if (!is_object(lines[seen]))
                    continue;
                const double now = now_s();
                if (t0 < 0) {
                    t0 = now;
                    cpu0 = process_cpu_seconds(run.pid);
                } else {
                    // The exchanges between the first request and this one.
                    ++ident_objects;
                    ident_chars += exchange_chars(lines[seen]);
                    t1 = now;
                }
            }
            if (const double now = now_s(); now >= next_look) {
                identified = log_has(run.log, "identified ");
                next_look = now + 0.002;
            }
        }
        if (!identified || ident_objects < 1) {
            state.SkipWithError("the drive was not identified");
            run.stop();
            return;
        }
        // The CPU time taken up to the program's report, which includes its last steps.
        const double t_done = now_s();
        const double cpu_done = process_cpu_seconds(run.pid);

        // Steady state with the window set open and the drive running.
        // Controller enabled and a long positioning move at 1000 r/min.
        run.emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 0, 65536 * 20000);
        run.emu.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 0, 4096 * 1000);
        if (auto* live = run.emu.model<tvx::emu::LiveDrive>())
            live->set_enabled(true);
        run.emu.set_value(QStringLiteral("rs232_kommando"), 33);
        for (int i = 0; i < 100; ++i)  // the window set settles after the identification
            run.server.step(20);
        run.emu.clear_transcript();
        run.server.clear_turnarounds();
        const double s0 = now_s();
        const double scpu0 = process_cpu_seconds(run.pid);
        while (now_s() - s0 < steady_seconds)
            run.server.step(20);
        const double s1 = now_s();
        const double scpu1 = process_cpu_seconds(run.pid);
        const auto [steady_turn, steady_turn90] = median_p90(run.server.turnarounds());
        const QStringList steady = run.emu.transcript();
        const int steady_objects = static_cast<int>(steady.size());
        long steady_chars = 0;
        for (const QString& l : steady)
            steady_chars += exchange_chars(l);

        run.stop();

        const double chars_per_s = static_cast<double>(line_baud) / bits_per_char;
        const double ident_wall = t1 - t0;
        const double line_limit = chars_per_s / (static_cast<double>(ident_chars) / std::max(1, ident_objects));
        state.SetIterationTime(ident_wall + (s1 - s0));
        state.counters["ident_objects"] = ident_objects;
        state.counters["ident_objects_per_s"] = ident_objects / ident_wall;
        state.counters["line_limit_objects_per_s"] = line_limit;
        state.counters["ident_line_use"] = (ident_objects / ident_wall) / line_limit;
        state.counters["ident_cpu_per_wall"] = (cpu_done - cpu0) / (t_done - t0);
        state.counters["steady_cpu_per_wall"] = (scpu1 - scpu0) / (s1 - s0);
        state.counters["steady_objects_per_s"] = steady_objects / (s1 - s0);
        const double steady_limit = chars_per_s / (static_cast<double>(steady_chars) / std::max(1, steady_objects));
        state.counters["steady_line_limit_objects_per_s"] = steady_limit;
        state.counters["steady_line_use"] = (steady_objects / (s1 - s0)) / steady_limit;
        std::printf("identification: %d objects in %.2f s = %.1f objects/s, line limit %.1f objects/s (%.0f %%), "
                    "program CPU/wall %.3f\n",
                    ident_objects, ident_wall, ident_objects / ident_wall, line_limit,
                    100.0 * (ident_objects / ident_wall) / line_limit, (cpu_done - cpu0) / (t_done - t0));
        std::printf("steady state (%.0f s, normal window set open, drive running): program CPU/wall %.4f "
                    "(target <= 0.05), live values %.1f objects/s against the line's %.1f objects/s for these "
                    "exchanges (%.2f, target >= 0.9)\n",
                    s1 - s0, (scpu1 - scpu0) / (s1 - s0), steady_objects / (s1 - s0), steady_limit,
                    (steady_objects / (s1 - s0)) / steady_limit);
        state.counters["steady_turnaround_us"] = steady_turn;
        print_turnaround("steady state", steady_turn, steady_turn90, 1e6 / steady_limit);
    }
}

BENCHMARK(BM_RunningProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One direction of a whole-parameter-set transfer as the line saw it.
struct TransferFigures {
    int objects = 0;      // object exchanges (read, internal value, write) before the last request
    long chars = 0;       // their characters, requests and answers with their CRs
    double seconds = 0;   // from the first object request to the last one
    double cpu_per_wall = 0;  // the program's CPU time against the wall time meanwhile
    double turnaround = 0;     // median time from an answer to the next request (us)
    double turnaround90 = 0;   // its 90th percentile
};

bool is_object_request(const QString& l)
{
    const QString head = l.left(3).toLower();
    return head == QLatin1String("or:") || head == QLatin1String("oi:") || head == QLatin1String("ow:");
}

// The full upload into a file and the full download of that file, one after the other in
// one run of the program, through its menus and its parameter-file dialog as a user works.
void BM_ParameterSetTransfer(benchmark::State& state)
{
    const QString program = find_program();
    if (program.isEmpty()) {
        state.SkipWithError("torvanex not found (build it, or set TVX_PROGRAM)");
        return;
    }
    // The line's rate for the transfer: 115200, or TVX_BENCH_BAUD (9600 shows what each
    // position set's selection costs on a slow line).
    bool rate_given = false;
    const int given = qEnvironmentVariableIntValue("TVX_BENCH_BAUD", &rate_given);
    const int transfer_baud = rate_given && given >= 300 ? given : line_baud;
    std::printf("transfer at %d baud\n", transfer_baud);
    for (auto _ : state) {
        PacedProgram run(transfer_baud);
        const QString file = run.file(QStringLiteral("bench.DCO"));
        const char* failed = run.start(
            program, {{QStringLiteral("TVX_E2E_SAVE_FILE"), file},
                      {QStringLiteral("TVX_E2E_FILE"), file},
                      {QStringLiteral("TVX_E2E_ACTION"),
                       QStringLiteral("menu:men_DP_read_servo,click:but_browse,click:OKBtn,until:transfer from the drive ended,"
                                      "menu:men_DP_write_servo,click:but_browse,click:OKBtn")}});
        if (failed) {
            state.SkipWithError(failed);
            return;
        }

        // Serves the line until `done` holds. The checks read files: only every 20 ms, so the
        // line is served in time; each check also notes the program's CPU time. Every line the
        // drive receives meanwhile is noted with the moment the server handed it over.
        struct Sample {
            double t;
            double cpu;
        };
        auto serve_until = [&](const std::function<bool()>& done, double give_up, std::vector<double>* arrivals,
                               std::vector<Sample>* samples) {
            double next_check = 0;
            qsizetype known = run.emu.transcript_size();
            for (;;) {
                const double t = now_s();
                if (t >= next_check) {
                    if (samples)
                        samples->push_back({t, process_cpu_seconds(run.pid)});
                    if (done() || t > give_up)
                        return;
                    next_check = t + 0.02;
                }
                run.server.step(5);
                if (arrivals) {
                    const qsizetype n = run.emu.transcript_size();
                    if (n != known) {
                        const double at = now_s();
                        for (; known < n; ++known)
                            arrivals->push_back(at);
                        known = n;
                    }
                }
            }
        };
        // From the first object request to the last one of the transfer: the exchanges in
        // between against the wall time between the two requests' arrivals, and the program's
        // CPU time over the checks within that span.
        auto measure = [&](const char* start, const char* end, TransferFigures& f) {
            const double give_up = now_s() + 600;
            serve_until([&] { return log_has(run.log, start); }, give_up, nullptr, nullptr);
            const qsizetype lines0 = run.emu.transcript_size();
            const qsizetype answers0 = run.emu.answers().size();
            std::vector<double> at;
            std::vector<Sample> samples;
            run.server.clear_turnarounds();
            serve_until([&] { return log_has(run.log, end); }, give_up, &at, &samples);
            std::tie(f.turnaround, f.turnaround90) = median_p90(run.server.turnarounds());
            const QStringList lines = run.emu.transcript().mid(lines0);
            const QStringList answers = run.emu.answers().mid(answers0);
            qsizetype first = -1;
            qsizetype last = -1;
            for (qsizetype i = 0; i < lines.size() && i < static_cast<qsizetype>(at.size()); ++i)
                if (is_object_request(lines[i])) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            if (first < 0 || last <= first)
                return false;
            for (qsizetype i = first; i < last; ++i)
                if (is_object_request(lines[i])) {
                    ++f.objects;
                    f.chars += lines[i].size() + 1 + answers.value(i).size() + 1;
                }
            f.seconds = at[static_cast<std::size_t>(last)] - at[static_cast<std::size_t>(first)];
            const double from = at[static_cast<std::size_t>(first)];
            const double to = at[static_cast<std::size_t>(last)];
            const Sample* a = nullptr;
            const Sample* b = nullptr;
            for (const Sample& x : samples) {
                if (!a && x.t >= from)
                    a = &x;
                if (x.t <= to)
                    b = &x;
            }
            if (a && b && b->t > a->t)
                f.cpu_per_wall = (b->cpu - a->cpu) / (b->t - a->t);
            return log_has(run.log, end);
        };
        TransferFigures up;
        TransferFigures down;
        const bool up_done = measure("transfer from the drive started", "transfer from the drive ended", up);
        const bool down_done = measure("transfer into the drive started", "transfer into the drive ended", down);
        run.stop();
        if (!up_done || !down_done) {
            state.SkipWithError(up_done ? "the download did not finish" : "the upload did not finish");
            return;
        }
        const double chars_per_s = static_cast<double>(transfer_baud) / bits_per_char;
        auto report = [&](const char* name, const TransferFigures& f) {
            const double rate = f.objects / f.seconds;
            const double limit = chars_per_s / (static_cast<double>(f.chars) / std::max(1, f.objects));
            state.counters[std::string(name) + "_objects_per_s"] = rate;
            state.counters[std::string(name) + "_line_use"] = rate / limit;
            std::printf("%s: %d objects in %.2f s = %.1f objects/s, line limit %.1f objects/s (%.3f, target >= 0.95), "
                        "program CPU/wall %.3f\n",
                        name, f.objects, f.seconds, rate, limit, rate / limit, f.cpu_per_wall);
            state.counters[std::string(name) + "_turnaround_us"] = f.turnaround;
            print_turnaround(name, f.turnaround, f.turnaround90, 1e6 / limit);
        };
        state.SetIterationTime(up.seconds + down.seconds);
        report("upload", up);
        report("download", down);
    }
}

BENCHMARK(BM_ParameterSetTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }
