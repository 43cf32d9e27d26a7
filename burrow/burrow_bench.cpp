// burrow_a and burrow_b: one frame's work (offsets, the picture on each path) on tables
// built from a fixture picture, and whole headless runs on that picture, so the
// figures do not depend on the default data being there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <unistd.h>

#include "all_programs.h"
#include "bench_support.h"
#include "burrow.h"
#include "display.h"

namespace {

const std::filesystem::path fixture_path =
    std::filesystem::temp_directory_path() / ("mode13-burrow-bench-" + std::to_string(getpid()));

// A directory holding a full-screen patterned "ANGELS.PKQ"; made once.
const std::string& fixture_dir() {
    static const std::string dir = [] {
        const std::filesystem::path& path = fixture_path;
        std::filesystem::create_directories(path);
        std::ofstream out(path / "ANGELS.PKQ", std::ios::binary);
        const unsigned char header[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};  // 64,000 bytes at 0
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        for (int k = 0; k < frame_bytes; ++k) out.put(static_cast<char>((k % 320) * 7 + (k / 320) * 13));
        return path.string();
    }();
    return dir;
}

struct FixtureCleanup {
    ~FixtureCleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(fixture_path, ignored);
    }
} cleanup;

// One step of the frame, repeated, on tables from a run that the host ended
// at its first poll.
template <class Step>
void step_work(benchmark::State& state, const char* program, Step step) {
    HostOptions options;
    options.headless = true;
    options.frames = 0;
    options.data_dir = fixture_dir();
    run_program(*find_program(program), options);
    bench::paired(state, [&] {
        step();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK_CAPTURE(step_work, burrow_a, "burrow_a", burrow::frame)->Name("work/burrow_a")->Apply(bench::as_pairs);
BENCHMARK_CAPTURE(step_work, burrow_b, "burrow_b", burrow::frame)->Name("work/burrow_b")->Apply(bench::as_pairs);

// The picture of burrow_a on each path this machine has, and the plain
// path's two steps, compose and show.
const bool paths_registered = [] {
    for (const auto& [path, name] : burrow::paths) {
        if (!burrow::available(path)) continue;
        benchmark::RegisterBenchmark(("work/burrow_a_draw_" + std::string(name)).c_str(),
                                     [path = path](benchmark::State& s) {
                                         step_work(s, "burrow_a", [path] { burrow::draw(path); });
                                     })
            ->Apply(bench::as_pairs);
    }
    benchmark::RegisterBenchmark("work/burrow_a_compose_plain",
                                 [](benchmark::State& s) { step_work(s, "burrow_a", [] { burrow::compose(); }); })
        ->Apply(bench::as_pairs);
    benchmark::RegisterBenchmark("work/burrow_a_show_plain",
                                 [](benchmark::State& s) { step_work(s, "burrow_a", [] { burrow::show(); }); })
        ->Apply(bench::as_pairs);
    return true;
}();

void whole_run(benchmark::State& state, const char* program) {
    HostOptions options;
    options.data_dir = fixture_dir();
    bench::program_frames(state, program, 300, options);
}
BENCHMARK_CAPTURE(whole_run, burrow_a, "burrow_a")
    ->Name("frame/burrow_a_fixture")->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, burrow_b, "burrow_b")
    ->Name("frame/burrow_b_fixture")->Apply(bench::as_pairs)->Unit(benchmark::kMillisecond);

}  // namespace
