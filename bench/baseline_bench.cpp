// The yardstick every frame time is compared with: one 64,000-byte memset.
#include <benchmark/benchmark.h>

#include <cstring>

#include "display.h"

static void memset_frame(benchmark::State& state) {
    static unsigned char buffer[frame_bytes];
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer, ++value, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memset_frame)->Name("baseline/memset_64000");
