// scanfield: the frame's work without its self-pacing delay, and a whole
// program run (which the delay holds at 30 frames a second).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "display.h"
#include "scanfield.h"

namespace {

// The field work of one frame: stamp, enlarge, cool, blur, show. The delay
// stays at zero because the pacing never sees the clock advance.
void scanfield_frame_work(benchmark::State& state) {
    scanfield::start_up();
    for (auto _ : state) {
        scanfield::state.delay_count = -1;  // no delay passes
        scanfield::frame();
        benchmark::DoNotOptimize(frame_buffer);
    }
}
BENCHMARK(scanfield_frame_work)->Name("work/scanfield");

}  // namespace
