#include "bench_support.h"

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

}  // namespace bench
