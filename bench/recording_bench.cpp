// What recording costs: every program's frames recorded as 1600x1200 H.264
// at the default settings, from the first frame to the completed file. The
// time is per frame; "x_70fps" is that time over 1/70 s, which must stay
// below 1 for a window run to keep its cap while it records.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "all_programs.h"
#include "host/host.h"
#include "host/recording.h"
#include "host/screen_store.h"

namespace {

constexpr long recorded_frames = 210;  // three seconds at 70 a second

void record_program(benchmark::State& state, const ProgramInfo& program, RecordSize size) {
    // The program's frames, made before the timing starts.
    std::vector<Screen> screens =
        presented_screens(program, recorded_frames, MODE13_DATA_DIR, program.start_keys);
    if (screens.size() < 2) {
        state.SkipWithError("the program showed fewer than two frames");
        return;
    }
    std::string path = (std::filesystem::temp_directory_path() /
                        ("mode13-bench-" + std::to_string(getpid()) + ".mp4")).string();
    double total = 0;
    long long bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string error;
        auto recorder = open_recorder(path, {RecordFormat::mp4, size, 70}, error);
        if (!recorder) {
            state.SkipWithError(("cannot record: " + error).c_str());
            break;
        }
        Timeline timeline;
        for (const Screen& screen : screens) recorder->add_frame(screen, timeline.add(0, 70));
        error = recorder->finish(timeline.end());
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!error.empty()) {
            state.SkipWithError(("recording failed: " + error).c_str());
            break;
        }
        bytes = recorder->bytes();
        double per_frame = took.count() / static_cast<double>(screens.size());
        state.SetIterationTime(per_frame);
        total += per_frame;
    }
    std::remove(path.c_str());
    if (state.iterations() > 0) {
        state.counters["x_70fps"] = benchmark::Counter(total / state.iterations() * 70);
        state.counters["kB_a_second"] = benchmark::Counter(bytes / 1000.0 / (screens.size() / 70.0));
    }
}

const bool registered = [] {
    // The default blocks, and 1080p: the picture drawn sharp between bars.
    for (auto [prefix, size] : {std::pair{"record/", shown_record_size}, std::pair{"record_1080p/", RecordSize{1920, 1080}}})
        for (const ProgramInfo& program : all_programs())
            benchmark::RegisterBenchmark((std::string(prefix) + program.name).c_str(),
                                         [program, size](benchmark::State& s) { record_program(s, program, size); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
    return true;
}();

}  // namespace
