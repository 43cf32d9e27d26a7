// scanfield: the frame's work without its self-pacing delay, the blur and all
// that follows the stamps on each path, and the real program paced by its own
// delay over ten seconds.
#include <benchmark/benchmark.h>

#include <string>

#include "all_programs.h"
#include "bench_support.h"
#include "display.h"
#include "host/backend.h"
#include "scanfield.h"

namespace {

// Stamp, enlarge, cool, blur, show: what a frame costs before its delay.
void scanfield_without_delay(benchmark::State& state) {
    scanfield::start_up();
    bench::paired(state, [] {
        scanfield::draw();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(scanfield_without_delay)->Name("work/scanfield_without_delay")->Apply(bench::as_pairs);

// One step alone (the blur, or all that follows the stamps), on the field of
// a program run 200 frames in.
void scanfield_step(benchmark::State& state, void (*step)(scanfield::Field&, scanfield::Path), scanfield::Path path) {
    scanfield::start_up();
    for (int n = 0; n < 200; ++n) scanfield::draw();
    const auto view = scanfield::tables().heat_field;
    scanfield::Field start;
    std::copy(view.begin(), view.end(), start.begin());
    scanfield::Field field = start;
    for (auto _ : state) {
        step(field, path);
        benchmark::DoNotOptimize(field);
        state.PauseTiming();
        field = start;
        state.ResumeTiming();
    }
}
// Each step on each path (a path the processor lacks is skipped).
[[maybe_unused]] const bool registered = [] {
    for (const auto& [path, name] : scanfield::paths) {
        if (!scanfield::available(path)) continue;
        benchmark::RegisterBenchmark((std::string("work/scanfield_blur_") + name).c_str(),
                                     [path = path](benchmark::State& state) { scanfield_step(state, scanfield::blur, path); });
        benchmark::RegisterBenchmark((std::string("work/scanfield_spread_") + name).c_str(),
                                     [path = path](benchmark::State& state) { scanfield_step(state, scanfield::spread, path); });
    }
    return true;
}();

// A window that shows nothing: the run keeps real time, as in a window.
class UnseenWindow final : public Backend {
public:
    bool is_window() const override { return true; }
    void present(const Screen&) override {}
    void poll_events(BackendEvents&) override {}
    void set_title(const std::string&) override {}
};

// The program as it runs in a window, by the real clock (headless its clock
// would be its own 1/30 s a frame), paced by its own delay alone (fps 0) or
// under the window's default frame cap as well (fps -1): ten seconds, the
// time is the mean frame time. The average from the start is what its pacing
// steers, so the first seconds' overshoot is part of the figure.
void scanfield_paced(benchmark::State& state, int fps) {
    HostOptions options;
    options.fps = fps;
    options.time_limit = 10;
    for (auto _ : state) {
        UnseenWindow window;
        RunHooks hooks;
        hooks.window = &window;
        RunResult result = run_program(*find_program("scanfield"), options, hooks);
        if (result.frames < 2) {
            state.SkipWithError("the program showed fewer than two frames");
            return;
        }
        state.SetIterationTime(result.frame_seconds);
        state.counters["frames_per_second"] = 1 / result.frame_seconds;
        // The program's own average since its first counted frame, as it would print it.
        state.counters["own_rate"] = scanfield::pacing().frame_rate;
        state.counters["frames"] = static_cast<double>(result.frames);
    }
}
BENCHMARK_CAPTURE(scanfield_paced, uncapped, 0)
    ->Name("paced/scanfield")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(scanfield_paced, window_cap, -1)
    ->Name("paced/scanfield_window_cap")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
