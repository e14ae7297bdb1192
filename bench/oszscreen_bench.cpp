// The oscilloscope's drawing surface at 1600 x 1000 pixels with 4 traces of 10,000 points
// each (the window keeps at most 4096; the surface is made larger here to measure the
// drawing): the median time of a full redraw (grid, texts, every trace, trigger line) against
// one frame of 60 Hz, and the median time of a cursor move with its repaint, which draws the
// cached picture and the cursor lines only. Everything runs on this one thread.
#include "diag/osz_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int width = 1600;
constexpr int height = 1000;
constexpr int points = 10000;
constexpr double frame_ms = 1000.0 / 60.0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Four signals of different shape over the whole screen: a sine, a noisy ramp, a square wave
// and a decaying oscillation, each within about +-4 divisions.
void fill(tvx::tosz_screen& screen)
{
    for (int n = 1; n <= 4; ++n) {
        tvx::tosz_data& d = screen.trace(n);
        d.clear();
        d.set_signed(true);
        for (int k = 0; k < points; ++k) {
            const double t = static_cast<double>(k) / points;
            double v = 0;
            switch (n) {
            case 1: v = std::sin(2 * M_PI * 7 * t); break;
            case 2: v = 2 * t - 1 + 0.05 * std::sin(k * 12.9898); break;
            case 3: v = std::fmod(t * 13, 1.0) < 0.5 ? 0.8 : -0.8; break;
            default: v = std::exp(-3 * t) * std::sin(2 * M_PI * 40 * t); break;
            }
            d.add_data(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 100000))));
        }
        d.set_time_step(0.01 / points);  // the record fills the 10 divisions of 1 ms
        d.set_scale(4.0 / 100000);
        d.set_offset(0);
        d.set_colour(n == 1 ? 0x0000FF : n == 2 ? 0x008000 : n == 3 ? 0xFF0000 : 0x0080FF);
        d.set_visible(true);
        d.set_valid(true);
    }
}

void BM_ScopeScreen(benchmark::State& state)
{
    for (auto _ : state) {
        QLabel readout;
        tvx::tosz_screen screen(nullptr, points);
        screen.setMinimumSize(width, height);
        screen.resize(width, height);
        screen.set_seconds_per_div(0.001);
        screen.set_cursor_label(&readout);
        screen.set_channels(4);
        screen.set_samples(points);
        fill(screen);
        screen.show();
        QApplication::processEvents();
        screen.redraw();

        std::vector<double> redraw_ms;
        QElapsedTimer t;
        for (int i = 0; i < 60; ++i) {
            t.start();
            screen.redraw();
            redraw_ms.push_back(t.nsecsElapsed() / 1e6);
        }
        // Thick pens cost more: measured as well.
        screen.set_thick(true);
        std::vector<double> thick_ms;
        for (int i = 0; i < 30; ++i) {
            t.start();
            screen.redraw();
            thick_ms.push_back(t.nsecsElapsed() / 1e6);
        }
        screen.set_thick(false);
        screen.redraw();

        const std::uint64_t redraws_before = screen.redraw_count();
        std::vector<double> cursor_ms;
        const QRect r = screen.screen_rect();
        for (int i = 0; i < 200; ++i) {
            const int x = r.left() + 5 + (i * 37) % (r.width() - 10);
            t.start();
            screen.mouse_move(x, r.center().y());
            screen.repaint();
            cursor_ms.push_back(t.nsecsElapsed() / 1e6);
        }
        const std::uint64_t redraws_during_moves = screen.redraw_count() - redraws_before;

        const double m = median(redraw_ms);
        state.SetIterationTime(m / 1000.0);
        state.counters["redraw_median_ms"] = m;
        state.counters["redraw_per_frame"] = m / frame_ms;
        state.counters["thick_redraw_median_ms"] = median(thick_ms);
        state.counters["cursor_move_median_ms"] = median(cursor_ms);
        state.counters["redraws_during_cursor_moves"] = static_cast<double>(redraws_during_moves);
        std::printf("full redraw, 4 x %d points at %d x %d: median %.2f ms (%.2f of a 60 Hz frame, target <= 1); "
                    "with bold traces %.2f ms\n",
                    points, width, height, m, m / frame_ms, median(thick_ms));
        std::printf("cursor move with its repaint: median %.2f ms, %llu full redraws during %zu moves\n",
                    median(cursor_ms), static_cast<unsigned long long>(redraws_during_moves), cursor_ms.size());
    }
}

BENCHMARK(BM_ScopeScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
