// globe_bump at the default radius 20 and at the largest, 40: the frame's work
// (light step, shading, copy) with the radius set directly, and whole program
// runs whose key script sets the radius first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "all_programs.h"
#include "bench_support.h"
#include "display.h"
#include "globe_bump.h"

namespace {

// The default maps when they are there, else random ones in a directory of
// their own.
std::string map_dir() {
    if (std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / "TIERRA.RAW"))
        return MODE13_DATA_DIR;
    static const std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / "mode13-bench-globe_bump";
        std::filesystem::create_directories(path);
        std::mt19937 random(6);
        for (const char* name : {"TIERRA.RAW", "TIERRA2.RAW"}) {
            std::ofstream out(path / name, std::ios::binary);
            for (int k = 0; k < 20000; ++k) out.put(static_cast<char>(random()));
        }
        return path.string();
    }();
    return dir;
}

void globe_bump_frame_work(benchmark::State& bench_state, int radius) {
    HostOptions options;
    options.headless = true;
    options.frames = 0;  // start-up only: the tables and maps stay in the state
    options.data_dir = map_dir();
    run_program(*find_program("globe_bump"), options);
    globe_bump::state.globe_radius = static_cast<std::int16_t>(radius);
    bench::paired(bench_state, [] {
        globe_bump::move_light();
        globe_bump::shade_globe();
        globe_bump::show();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK_CAPTURE(globe_bump_frame_work, r20, 20)->Name("work/globe_bump_r20")->Apply(bench::as_pairs);
BENCHMARK_CAPTURE(globe_bump_frame_work, r40, 40)->Name("work/globe_bump_r40")->Apply(bench::as_pairs);

const bool registered = [] {
    HostOptions to_40;
    to_40.data_dir = map_dir();
    to_40.keys = "1:+";
    for (int i = 1; i < 20; ++i) to_40.keys += ",+";
    HostOptions at_20;
    at_20.data_dir = map_dir();
    bench::register_program("globe_bump_r20", "globe_bump", 1000, at_20);
    bench::register_program("globe_bump_r40", "globe_bump", 1000, to_40);
    return true;
}();

}  // namespace
