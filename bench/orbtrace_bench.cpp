// orbtrace: one frame rendered into p (frames 0, 50 and 150: apart, crossing,
// near the edges), and the whole run of 200 frames, headless and uncapped.
#include <benchmark/benchmark.h>

#include "bench_support.h"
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

// From start-up to the last copy, as the host runs it.
const bool registered = (bench::register_run("orbtrace", orbtrace::frame_count), true);

}  // namespace
