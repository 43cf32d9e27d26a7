// NAME: one frame's drawing (the palette's turn, the plasma, the count) on
// the tables of a run that the host ended at its first poll, measured in
// pairs against one 64,000-byte memset. ./bench.sh NAME runs it beside the
// whole program's frames (frame/NAME), which every program gets.
#include <benchmark/benchmark.h>

#include "NAME.h"
#include "all_programs.h"
#include "bench_support.h"
#include "display.h"

namespace {

void NAME_frame(benchmark::State& state) {
    HostOptions options;
    options.headless = true;
    options.frames = 0;
    options.data_dir = MODE13_DATA_DIR;
    run_program(*find_program("NAME"), options);
    bench::paired(state, [] {
        NAME::frame();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(NAME_frame)->Name("work/NAME_frame")->Apply(bench::as_pairs);

}  // namespace
