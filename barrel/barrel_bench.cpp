// The barrels: one live frame on its own (tables in, screen out) on the
// default data, after one start-up through the host; the first thousand
// frames against later ones; and whole runs (start-up counter
// included) on random-byte maps, the hardest case for the spans (radii jump
// from column to column).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "all_programs.h"
#include "barrel.h"
#include "barrel_c.h"
#include "bench_support.h"
#include "display.h"

namespace {

// A directory of random DIST files, made once, removed at exit.
class RandomMaps {
public:
    RandomMaps() {
        dir_ = std::filesystem::temp_directory_path() / "mode13-barrel-bench-random";
        std::filesystem::create_directories(dir_);
        std::mt19937 random(5);
        for (const char* name : {"DIST11.RAW", "DIST10.RAW", "DIST5.RAW", "DIST4.RAW", "DIST3.RAW", "DIST2.RAW"}) {
            std::vector<char> bytes(51200);
            for (char& b : bytes) b = static_cast<char>(random() & 255);
            std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~RandomMaps() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

const RandomMaps& random_maps() {
    static RandomMaps instance;
    return instance;
}

// One start-up through the host on the default data leaves the tables in
// place for its frames.
void prepare(const char* program) {
    HostOptions options;
    options.headless = true;
    options.frames = 0;
    options.data_dir = MODE13_DATA_DIR;
    if (auto info = find_program(program)) run_program(*info, options);
}

void live_frame(benchmark::State& state, const char* program, void (*frame)()) {
    prepare(program);
    bench::paired(state, [&] {
        frame();
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
BENCHMARK_CAPTURE(live_frame, barrel_a, "barrel_a", barrel::frame)->Name("work/barrel_a")->Apply(bench::as_pairs);
BENCHMARK_CAPTURE(live_frame, barrel_b, "barrel_b", barrel::frame)->Name("work/barrel_b")->Apply(bench::as_pairs);
BENCHMARK_CAPTURE(live_frame, barrel_c, "barrel_c", barrel_c::frame)->Name("work/barrel_c")->Apply(bench::as_pairs);

// barrel_a's picture on each path (the ones not available here skipped), rotation after rotation
// as the frames turn.
void path_picture(benchmark::State& state, barrel::Path path) {
    prepare("barrel_a");
    if (!barrel::available(path)) return state.SkipWithError("not available here");
    int rotation = 0;
    bench::paired(state, [&] {
        barrel::draw_picture(path, rotation);
        rotation = (rotation + 1) % 256;
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    });
}
const bool paths_registered = [] {
    for (const auto& [path, name] : barrel::paths)
        benchmark::RegisterBenchmark((std::string("paths/barrel_a/") + name).c_str(),
                                     [path](benchmark::State& s) { path_picture(s, path); })
            ->Apply(bench::as_pairs);
    return true;
}();

// The mean of the first 1,000 frames after a fresh start-up, against the
// counter "later_us": frames 9,000..9,999 of the same run. A branch that
// follows the radii (which way a span runs) makes the first frames dearer
// while the branch predictor learns each of the 256 rotations; the frame
// has none, so the two should agree.
void first_frames(benchmark::State& state, const char* program, void (*frame)()) {
    using Clock = std::chrono::steady_clock;
    auto seconds_of = [frame](int frames) {
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            frame();
            benchmark::DoNotOptimize(frame_buffer);
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double later = 0;
    for (auto _ : state) {
        prepare(program);
        state.SetIterationTime(seconds_of(1000) / 1000);
        seconds_of(8000);
        later += seconds_of(1000) / 1000;
    }
    state.counters["later_us"] = later * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(first_frames, barrel_a, "barrel_a", barrel::frame)
    ->Name("work/barrel_a_first_1000")->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(first_frames, barrel_c, "barrel_c", barrel_c::frame)
    ->Name("work/barrel_c_first_1000")->UseManualTime()->Iterations(3);

const bool registered = [] {
    for (const char* program : {"barrel_a", "barrel_b", "barrel_c"}) {
        HostOptions options;
        options.data_dir = random_maps().dir();
        benchmark::RegisterBenchmark((std::string("random_maps/") + program).c_str(),
                                     [program, options](benchmark::State& s) {
                                         bench::program_frames(s, program, 1000, options);
                                     })
            ->Apply(bench::as_pairs)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
