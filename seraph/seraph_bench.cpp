// seraph: the frame's work on fixture pictures (a relief of random heights, so
// every light value and pixel differs), and the whole headless program on them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "all_programs.h"
#include "bench_support.h"
#include "display.h"
#include "seraph.h"

namespace {

// Writes "ANGEL1.PKQ" and "seraph.PKQ" of random bytes once; returns their directory.
const std::string& fixture_dir() {
    static const std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / "mode13_seraph_bench";
        std::filesystem::create_directories(path);
        std::mt19937 random(8);
        for (const char* name : {"ANGEL1.PKQ", "seraph.PKQ"}) {
            std::vector<char> bytes = {char(0xFD), 0, char(0xA0), 0, 0, char(64000 & 255), char(64000 >> 8)};
            for (int i = 0; i < frame_bytes; ++i) bytes.push_back(static_cast<char>(random()));
            std::ofstream(path / name, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
        }
        return path.string();
    }();
    return dir;
}

HostOptions fixture_options() {
    HostOptions options;
    options.data_dir = fixture_dir();
    return options;
}

// One frame: the lamp step and the 98 x 158 lit blocks.
void seraph_frame_work(benchmark::State& state) {
    HostOptions options = fixture_options();
    options.headless = true;
    options.frames = 0;  // start-up only; the tables stay in the program
    run_program(*find_program("seraph"), options);
    bench::paired(state, [] {
        seraph::frame();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(seraph_frame_work)->Name("work/seraph")->Apply(bench::as_pairs);

// The same frames drawn on another path: plain, sample by sample, or
// lanes128, 128-bit lanes (the browser's width; natively SSE4).
void seraph_other_work(benchmark::State& state, seraph::Path path, const char* label) {
    if (!seraph::available(path)) {
        state.SkipWithError("not available here");
        return;
    }
    HostOptions options = fixture_options();
    options.headless = true;
    options.frames = 0;
    run_program(*find_program("seraph"), options);
    bench::paired(state, [path] {
        seraph::move_lamp();
        seraph::draw_relief(path, seraph::lamp().x, seraph::lamp().y);
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
    state.SetLabel(label);
}
BENCHMARK_CAPTURE(seraph_other_work, plain, seraph::Path::plain, "sample by sample")
    ->Name("work/seraph_plain")
    ->Apply(bench::as_pairs);
BENCHMARK_CAPTURE(seraph_other_work, in_128, seraph::Path::lanes128, "128-bit lanes")
    ->Name("work/seraph_128")
    ->Apply(bench::as_pairs);

const bool registered = [] {
    bench::register_program("seraph_fixture", "seraph", 300, fixture_options());
    return true;
}();

}  // namespace
