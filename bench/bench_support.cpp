#include "bench_support.h"

#include <chrono>

#include "all_programs.h"

namespace bench {

void program_frames(benchmark::State& state, const std::string& program, long frames,
                    HostOptions options) {
    auto info = find_program(program);
    if (!info) {
        state.SkipWithError(("no program " + program).c_str());
        return;
    }
    options.headless = true;
    options.fps = 0;
    options.frames = frames;
    if (options.keys.empty()) options.keys = info->start_keys;
    if (options.data_dir.empty()) options.data_dir = MODE13_DATA_DIR;
    double startup = 0;
    for (auto _ : state) {
        RunResult result = run_program(*info, options);
        if (result.frames < 2) {
            state.SkipWithError("the program showed fewer than two frames");
            return;
        }
        state.SetIterationTime(result.frame_seconds);
        startup += result.startup_seconds;
    }
    state.counters["startup_ms"] = benchmark::Counter(startup * 1000 / state.iterations());
}

void register_program(const std::string& label, const std::string& program, long frames,
                      HostOptions options) {
    benchmark::RegisterBenchmark(("frame/" + label).c_str(),
                                 [=](benchmark::State& s) { program_frames(s, program, frames, options); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

void register_run(const std::string& program, long expected_frames) {
    benchmark::RegisterBenchmark(("run/" + program).c_str(), [=](benchmark::State& state) {
        auto info = find_program(program);
        HostOptions options;
        options.headless = true;
        options.fps = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            RunResult result = run_program(*info, options);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (result.frames != expected_frames) {
                state.SkipWithError(("the run did not show " + std::to_string(expected_frames) + " frames").c_str());
                return;
            }
            state.SetIterationTime(took.count());
        }
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

}  // namespace bench
