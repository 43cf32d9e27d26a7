// ripple: one frame's work (heights, composition, phase) without the host,
// and the start-up tables alone.
#include <benchmark/benchmark.h>

#include "display.h"
#include "ripple.h"

namespace {

void ripple_frame_work(benchmark::State& state) {
    // Built once ahead of the timed loop, so the frame figure leaves out the table cost that
    // ripple_tables measures.
    ripple::build_tables();
    // A synthetic pattern stands in for a picture: u = 10, v = 20 gives 64 + 130 % 129 = 65.
    for (int v = ripple::first_row; v <= ripple::last_row; ++v)
        for (int u = 0; u < ripple::texture_columns; ++u)
            ripple::texture(u, v) = static_cast<std::int16_t>(64 + (u * 7 + v * 3) % 129);
    for (auto _ : state) {
        ripple::frame();
        benchmark::DoNotOptimize(frame_buffer);
    }
}
BENCHMARK(ripple_frame_work)->Name("work/ripple");

void ripple_tables(benchmark::State& state) {
    for (auto _ : state) {
        ripple::build_tables();
        // Marks the tables as used, so the optimiser cannot drop the build being timed.
        benchmark::DoNotOptimize(ripple::state);
    }
    state.SetLabel("start-up tables");
}
BENCHMARK(ripple_tables)->Name("work/ripple_tables")->Unit(benchmark::kMillisecond);

}  // namespace
