// orbtrace_fx: its tables, one frame of the scene, and the whole run of 801
// frames from start-up to the last copy, headless and uncapped.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "orbtrace_fx.h"

namespace {

void orbtrace_fx_tables(benchmark::State& state) {
    bench::paired(state, [] {
        orbtrace_fx::build_tables();
        benchmark::DoNotOptimize(orbtrace_fx::tables().RAIZ.data());
    });
}
BENCHMARK(orbtrace_fx_tables)->Name("work/orbtrace_fx_tables")->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);

// Frames 0, 400 and 800: the light's distance grows over the run.
void orbtrace_fx_frame(benchmark::State& state) {
    orbtrace_fx::start_up();
    const int frame = static_cast<int>(state.range(0));
    bench::paired(state, [frame] {
        orbtrace_fx::render_frame(frame);
        benchmark::DoNotOptimize(orbtrace_fx::frame().data());
    });
}
BENCHMARK(orbtrace_fx_frame)->Name("work/orbtrace_fx_frame")->Arg(0)->Arg(400)->Arg(800)
    ->Apply(bench::as_pairs)->Unit(benchmark::kMicrosecond);

// Frame 0 drawn from nothing, its hits found first (start-up's work) then
// lit: one pixel at a time (0), or in the fastest lanes there are (1).
void orbtrace_fx_hits_and_light(benchmark::State& state) {
    orbtrace_fx::start_up();
    auto path = orbtrace_fx::Path::hits;
    if (state.range(0)) {
        path = orbtrace_fx::available(orbtrace_fx::Path::lanes256) ? orbtrace_fx::Path::lanes256 : orbtrace_fx::Path::lanes128;
        if (!orbtrace_fx::available(path)) {
            state.SkipWithError("no vector lanes here");
            return;
        }
    }
    static std::uint8_t out[64000];
    const orbtrace_fx::Scene scene = orbtrace_fx::scene_of_frame(0);
    bench::paired(state, [&] {
        orbtrace_fx::draw(scene, path, out);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(orbtrace_fx_hits_and_light)->Name("work/orbtrace_fx_hits_and_light")->Arg(0)->Arg(1)
    ->Apply(bench::as_pairs)->Unit(benchmark::kMicrosecond);

// From start-up to the last copy, as the host runs it.
const bool registered = (bench::register_run("orbtrace_fx", orbtrace_fx::frame_count), true);

}  // namespace
