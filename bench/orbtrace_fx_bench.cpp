// orbtrace_fx: its tables, one frame of the scene, and the whole run of 801
// frames from start-up to the last copy, headless and uncapped.
#include <benchmark/benchmark.h>

#include <chrono>

#include "all_programs.h"
#include "host/host.h"
#include "orbtrace_fx.h"

namespace {

void orbtrace_fx_tables(benchmark::State& state) {
    for (auto _ : state) {
        orbtrace_fx::build_tables();
        benchmark::DoNotOptimize(orbtrace_fx::state.RAIZ.data());
    }
}
BENCHMARK(orbtrace_fx_tables)->Name("work/orbtrace_fx_tables")->Unit(benchmark::kMillisecond);

// Frames 0, 400 and 800: the light's distance grows over the run.
void orbtrace_fx_frame(benchmark::State& state) {
    orbtrace_fx::start_up();
    orbtrace_fx::write_scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        orbtrace_fx::render_frame();
        benchmark::DoNotOptimize(orbtrace_fx::state.p.data());
    }
}
BENCHMARK(orbtrace_fx_frame)->Name("work/orbtrace_fx_frame")->Arg(0)->Arg(400)->Arg(800)
    ->Unit(benchmark::kMicrosecond);

void orbtrace_fx_run(benchmark::State& state) {
    HostOptions options;
    options.headless = true;
    options.fps = 0;
    const auto info = find_program("orbtrace_fx");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        RunResult result = run_program(*info, options);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result.frames != orbtrace_fx::frame_count) {
            state.SkipWithError("the run did not show 801 frames");
            return;
        }
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(orbtrace_fx_run)->Name("run/orbtrace_fx")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
