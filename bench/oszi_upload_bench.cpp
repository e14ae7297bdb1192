// The oscilloscope's sample upload through the running program (torvanex beside the build's
// programs, or $TVX_PROGRAM) from the drive emulator paced at 115200 baud, served on a
// pseudo-terminal from this process. Once the drive is identified the program opens the
// oscilloscope from its menu and forces a trigger; the recorder holds 4 channels of 4096
// samples, 1024 blocks "ROD" / "COD". Prints, for the time from the first block request to
// the last block answer:
//   - the sample blocks' characters per second against the line's limit (11 bits per
//     character, request and answer both counted);
//   - every character on the line in that time (the other open windows keep polling between
//     the blocks) against the same limit; target at least 0.95.
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"
#include "program_support.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using bench::PacedProgram;
using bench::find_program;
using bench::log_has;
using bench::now_s;
using bench::process_cpu_seconds;

constexpr int line_baud = 115200;
constexpr int bits_per_char = 11;
constexpr int samples = 4096;
constexpr int channels = 4;
constexpr int blocks = channels * samples / 16;

// Characters of an exchange: the request with its CR and its answer with its CR ("COD:c:bb:"
// and 128 digits for a block, "OK!" for a write, "AAAA:VVVVVVVV" for an object read).
int exchange_chars(const QString& request)
{
    int answer = 14;
    if (request.startsWith(QStringLiteral("ROD:")))
        answer = 9 + 128 + 1;
    else if (request.startsWith(QStringLiteral("ow:")))
        answer = 4;
    return static_cast<int>(request.size()) + 1 + answer;
}

void BM_ScopeUpload(benchmark::State& state)
{
    const QString program = find_program();
    if (program.isEmpty()) {
        state.SkipWithError("torvanex not found (build it, or set TVX_PROGRAM)");
        return;
    }
    for (auto _ : state) {
        PacedProgram run(line_baud);
        // Four recorded signals of the longest record the window shows.
        run.emu.set_value(QStringLiteral("osc_samples"), samples);
        run.emu.set_value(QStringLiteral("osc_data3"), 7);
        const char* failed =
            run.start(program, {{QStringLiteral("TVX_E2E_ACTION"), QStringLiteral("menu:men_A_oszilloskop,click:but_force")}});
        if (failed) {
            state.SkipWithError(failed);
            return;
        }
        // From the first block request until the drive has answered the last one. The emulator
        // answers from this loop, so the lines are looked at only every few milliseconds and
        // only the new ones.
        double t0 = -1, cpu0 = 0, next_look = 0;
        qsizetype first = -1, seen_answers = 0;
        int block_answers = 0;
        const double give_up = now_s() + 240;
        bool done = false;
        while (!done && now_s() < give_up) {
            run.server.step(1);
            const double now = now_s();
            if (now < next_look)
                continue;
            next_look = now + (first < 0 ? 0.001 : 0.02);
            if (first < 0) {
                const QStringList lines = run.emu.transcript();
                for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
                    if (lines[i].startsWith(QStringLiteral("ROD:")))
                        first = i;
                if (first >= 0) {
                    t0 = now;
                    cpu0 = process_cpu_seconds(run.pid);
                    seen_answers = run.emu.answers().size() - 1;
                }
                continue;
            }
            const QStringList answers = run.emu.answers();
            for (qsizetype i = seen_answers; i < answers.size(); ++i)
                if (answers[i].startsWith(QStringLiteral("COD:")))
                    ++block_answers;
            seen_answers = answers.size();
            done = block_answers >= blocks;
        }
        const double t1 = now_s();
        const double cpu1 = process_cpu_seconds(run.pid);
        if (!done) {
            const QStringList seen = run.emu.transcript();
            std::printf("%s\n--- last lines on the line:\n%s\n", bench::read_log(run.log).constData(),
                        seen.mid(std::max<qsizetype>(0, seen.size() - 30)).join(QLatin1Char('\n')).toLocal8Bit().constData());
            state.SkipWithError(log_has(run.log, "identified ") ? "the record was not uploaded" : "the drive was not identified");
            run.stop();
            return;
        }
        const QStringList lines = run.emu.transcript();
        long sample_chars = 0, all_chars = 0;
        int block_requests = 0;
        for (qsizetype i = first; i < lines.size(); ++i) {
            const QString& l = lines[i];
            all_chars += exchange_chars(l);
            if (l.startsWith(QStringLiteral("ROD:"))) {
                sample_chars += exchange_chars(l);
                if (++block_requests == blocks)
                    break;
            }
        }
        run.stop();

        const double wall = t1 - t0;
        const double limit = static_cast<double>(line_baud) / bits_per_char;
        state.SetIterationTime(wall);
        state.counters["blocks"] = block_requests;
        state.counters["sample_chars_per_s"] = sample_chars / wall;
        state.counters["sample_line_use"] = sample_chars / wall / limit;
        state.counters["line_use"] = all_chars / wall / limit;
        state.counters["cpu_per_wall"] = (cpu1 - cpu0) / wall;
        std::printf("upload of %d blocks (%d channels x %d samples) in %.2f s: samples %.0f chars/s against the "
                    "line's %.0f chars/s (%.2f); every exchange on the line %.2f (target >= 0.95); program CPU/wall "
                    "%.3f\n",
                    block_requests, channels, samples, wall, sample_chars / wall, limit, sample_chars / wall / limit,
                    all_chars / wall / limit, (cpu1 - cpu0) / wall);
    }
}

BENCHMARK(BM_ScopeUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
