// orbtrace: one frame rendered into p (frames 0, 50 and 150: apart, crossing,
// near the edges), on the row threads and on one thread, and the whole run of
// 200 frames, headless and uncapped.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "orbtrace.h"

namespace {

template <void (*render)(int)>
void orbtrace_frame(benchmark::State& state) {
    orbtrace::start_up();
    const int frame = static_cast<int>(state.range(0));
    bench::paired(state, [frame] {
        render(frame);
        benchmark::DoNotOptimize(orbtrace::frame().data());
    });
}
BENCHMARK(orbtrace_frame<orbtrace::render_frame>)->Name("work/orbtrace_frame")->Arg(0)->Arg(50)->Arg(150)
    ->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);
BENCHMARK(orbtrace_frame<orbtrace::render_frame_plain>)->Name("work/orbtrace_frame_plain")->Arg(150)
    ->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);

// From start-up to the last copy, as the host runs it.
const bool registered = (bench::register_run("orbtrace", orbtrace::frame_count), true);

}  // namespace
