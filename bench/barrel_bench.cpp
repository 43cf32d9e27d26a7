// The barrels: one frame's drawing on its own on shaped maps (a smooth
// bulging barrel with a checked texture, as real maps look), and whole runs
// (start-up counter included) on random-byte maps, the hardest case for the
// spans (radii jump from column to column).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "barrel.h"
#include "barrel_c.h"
#include "all_programs.h"
#include "bench_support.h"
#include "display.h"

namespace {

constexpr const char* texture_files[] = {"DIST11.RAW", "DIST5.RAW", "DIST3.RAW"};
constexpr const char* radius_files[] = {"DIST10.RAW", "DIST4.RAW", "DIST2.RAW"};

// A directory of DIST files, made once, removed at exit.
class Maps {
public:
    explicit Maps(bool random_bytes) {
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("mode13-barrel-bench-") + (random_bytes ? "random" : "shaped"));
        std::filesystem::create_directories(dir_);
        std::mt19937 random(5);
        auto write = [&](const char* name, auto byte) {
            std::vector<char> bytes(51200);
            for (int k = 0; k < 51200; ++k)
                bytes[k] = static_cast<char>(random_bytes ? random() & 255 : byte(k % 256, k / 256));
            std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), bytes.size());
        };
        for (const char* name : texture_files)
            write(name, [](int u, int r) { return ((u / 16 + r / 16) % 2) * 160 + (u + r) % 64; });
        // Radius bytes of about 40..100, bulging in the middle rows and with the angle.
        for (const char* name : radius_files)
            write(name, [](int u, int r) {
                return 40 + (r < 100 ? r : 199 - r) / 2 + (u < 128 ? u : 255 - u) / 16;
            });
    }
    ~Maps() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    HostOptions options(long frames = -1) const {
        HostOptions o;
        o.headless = true;
        o.fps = 0;
        o.frames = frames;
        o.data_dir = dir_.string();
        return o;
    }

private:
    std::filesystem::path dir_;
};

const Maps& shaped_maps() {
    static Maps instance(false);
    return instance;
}

const Maps& random_maps() {
    static Maps instance(true);
    return instance;
}

// One start-up through the host leaves the tables in place for draw_frame.
void prepare(const char* program) {
    auto info = find_program(program);
    if (info) run_program(*info, shaped_maps().options(0));
}

void barrel_a_frame(benchmark::State& state) {
    prepare("barrel_a");
    for (auto _ : state) {
        barrel::draw_frame();
        benchmark::DoNotOptimize(frame_buffer);
    }
}
BENCHMARK(barrel_a_frame)->Name("work/barrel_a");

// The part of the start-up that draws the frames of all 256 rotations.
void barrel_a_rotations(benchmark::State& state) {
    prepare("barrel_a");
    for (auto _ : state) {
        barrel::draw_all_rotations();
        benchmark::DoNotOptimize(barrel::state.frames.data());
    }
}
BENCHMARK(barrel_a_rotations)->Name("work/barrel_a_all_rotations")->Unit(benchmark::kMillisecond);

void barrel_c_frame(benchmark::State& state) {
    prepare("barrel_c");
    for (auto _ : state) {
        barrel_c::draw_frame();
        benchmark::DoNotOptimize(frame_buffer);
    }
}
BENCHMARK(barrel_c_frame)->Name("work/barrel_c");

const bool registered = [] {
    for (const char* program : {"barrel_a", "barrel_b", "barrel_c"})
        benchmark::RegisterBenchmark((std::string("random_maps/") + program).c_str(),
                                     [program](benchmark::State& s) {
                                         bench::program_frames(s, program, 300, random_maps().options());
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

}  // namespace
