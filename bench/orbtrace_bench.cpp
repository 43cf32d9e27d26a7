// orbtrace: one frame rendered into p (frames 0, 50 and 150: apart, crossing,
// near the edges), and the whole run of 200 frames, headless and uncapped.
#include <benchmark/benchmark.h>

#include <chrono>

#include "all_programs.h"
#include "host/host.h"
#include "orbtrace.h"

namespace {

void orbtrace_frame(benchmark::State& state) {
    orbtrace::start_up();
    orbtrace::state.L = static_cast<int>(state.range(0));
    for (auto _ : state) {
        orbtrace::render_frame();
        benchmark::DoNotOptimize(orbtrace::state.p.data());
    }
}
BENCHMARK(orbtrace_frame)->Name("work/orbtrace_frame")->Arg(0)->Arg(50)->Arg(150)
    ->Unit(benchmark::kMillisecond);

// From start-up to the 200th copy, as the host runs it.
void orbtrace_run(benchmark::State& state) {
    HostOptions options;
    options.headless = true;
    options.fps = 0;
    const auto program = find_program("orbtrace");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = run_program(*program, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result.frames != orbtrace::frame_count) {
            state.SkipWithError("the run did not show 200 frames");
            return;
        }
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(orbtrace_run)->Name("run/orbtrace")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
