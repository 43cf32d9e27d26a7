// ripple: one frame's work (heights, composition, phase) after the program's
// own start-up on the default picture, each row way, and the start-up tables
// alone.
#include <benchmark/benchmark.h>

#include "all_programs.h"
#include "bench_support.h"
#include "display.h"
#include "ripple.h"

namespace {

void start_ripple() {
    HostOptions options;
    options.headless = true;
    options.frames = 0;  // start-up only; the tables stay in the program
    options.keys = "space";
    options.data_dir = MODE13_DATA_DIR;
    run_program(*find_program("ripple"), options);
}

void ripple_frame_work(benchmark::State& state) {
    start_ripple();
    bench::paired(state, [] {
        ripple::frame();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(ripple_frame_work)->Name("work/ripple")->Apply(bench::as_pairs);

void ripple_plain_work(benchmark::State& state) {
    start_ripple();
    int phase = ripple::start_phase;
    bench::paired(state, [&phase] {
        ripple::draw_waves(ripple::Path::plain, phase);
        phase = ripple::next_phase(phase);
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
    state.SetLabel("the plain rows");
}
BENCHMARK(ripple_plain_work)->Name("work/ripple_plain")->Apply(bench::as_pairs);

void ripple_tables(benchmark::State& state) {
    bench::paired(state, [] {
        ripple::build_tables();
        benchmark::DoNotOptimize(ripple::wave_table().data());
        benchmark::ClobberMemory();
    });
    state.SetLabel("start-up tables");
}
BENCHMARK(ripple_tables)->Name("work/ripple_tables")->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);

}  // namespace
