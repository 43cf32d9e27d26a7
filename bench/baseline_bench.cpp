// The yardstick every frame time is compared with: one 64,000-byte memset,
// on its own and paired with itself (the ratio's spread when both sides of a
// pair do the same work: the noise the machine adds to every ratio).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "display.h"

namespace {

void memset_frame(benchmark::State& state) {
    static unsigned char buffer[frame_bytes];
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer, ++value, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memset_frame)->Name("baseline/memset_64000");

void memset_against_itself(benchmark::State& state) { bench::measure_pairs(state, bench::memset_sample); }
BENCHMARK(memset_against_itself)->Name("baseline/memset_pairs")->Apply(bench::as_pairs)->Unit(benchmark::kMicrosecond);

}  // namespace
