/*
 * Times work in batches and sets each result against a memset batch taken beside it. The
 * registering functions only store closures; when one runs, it hands measure_pairs a sampler,
 * which either times a batch or runs a whole program through the host. A sampler reports failure
 * through the shared benchmark state, which measure_pairs checks after each pair.
 */
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "all_programs.h"
#include "display.h"

namespace bench {

int pair_count = 7;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per call of `work` over `count` calls.
double time_per_call(long count, const std::function<void()>& work) {
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i) work();
    return seconds_since(start) / static_cast<double>(count);
}

// How many calls of `work` take about `seconds`: doubled until a run takes a
// quarter of it, then scaled.
long calls_for(double seconds, const std::function<void()>& work) {
    // For 5 ms of a 2 us call, the count doubles to 1024, whose 2.05 ms is past the 1.25 ms
    // quarter, and the result is 5 ms / 2 us = 2500. A call longer than the target gives 1. The
    // cap at 2^30 ends the doubling for very quick work.
    long count = 1;
    for (;;) {
        const double each = time_per_call(count, work);
        if (each * static_cast<double>(count) >= seconds / 4 || count >= (1L << 30))
            return std::max(1L, static_cast<long>(seconds / each));
        count *= 2;
    }
}

unsigned char memset_buffer[frame_bytes];

void one_memset() {
    static int value = 0;
    std::memset(memset_buffer, ++value, sizeof memset_buffer);
    benchmark::DoNotOptimize(memset_buffer);
    benchmark::ClobberMemory();
}

// Sorts its own copy, so the caller's order stays; needs at least one value. An even count gives
// the mean of the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

double memset_sample() {
    // Calibrated on the first call only, so later samples run the same number of memsets.
    static const long count = calls_for(0.005, one_memset);
    return time_per_call(count, one_memset);
}

void measure_pairs(benchmark::State& state, const std::function<double()>& sample) {
    std::vector<double> samples, memsets, ratios;
    for (auto _ : state) {
        for (int pair = 0; pair < pair_count; ++pair) {
            double memset_time = 0, time = 0;
            if (pair % 2 == 0) {
                memset_time = memset_sample();
                time = sample();
            } else {
                time = sample();
                memset_time = memset_sample();
            }
            // A failed pair is dropped, and the return skips the counters below, which need at
            // least one pair.
            if (state.error_occurred()) return;
            samples.push_back(time);
            memsets.push_back(memset_time);
            ratios.push_back(time / memset_time);
        }
        state.SetIterationTime(median(samples));
    }
    auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    // The median of the pairs' own ratios, not median(samples) / median(memsets): a slowdown that
    // spans one pair cancels within it.
    state.counters["x_memset"] = median(ratios);
    state.counters["x_memset_min"] = *least;
    state.counters["x_memset_max"] = *most;
    state.counters["memset_us"] = median(memsets) * 1e6;
    state.counters["min_ms"] = *low * 1e3;
    state.counters["max_ms"] = *high * 1e3;
    state.counters["pairs"] = static_cast<double>(ratios.size());
}

void paired(benchmark::State& state, const std::function<void()>& frame_work) {
    const long count = calls_for(0.02, frame_work);
    measure_pairs(state, [&] { return time_per_call(count, frame_work); });
}

void as_pairs(benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(1); }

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
    // Filled in only where the caller left them empty, so a key script or a fixture's directory
    // stays.
    if (options.keys.empty()) options.keys = info->start_keys;
    if (options.data_dir.empty()) options.data_dir = MODE13_DATA_DIR;
    std::vector<double> startups;
    measure_pairs(state, [&] {
        RunResult result = run_program(*info, options);
        if (result.frames < 2) state.SkipWithError("the program showed fewer than two frames");
        startups.push_back(result.startup_seconds);
        return result.frame_seconds;
    });
    if (!startups.empty()) state.counters["startup_in_process_ms"] = median(startups) * 1000;
}

void register_program(const std::string& label, const std::string& program, long frames,
                      HostOptions options) {
    // Captured by value, because the closure runs later, from RunSpecifiedBenchmarks, when these
    // arguments are gone.
    benchmark::RegisterBenchmark(("frame/" + label).c_str(),
                                 [=](benchmark::State& s) { program_frames(s, program, frames, options); })
        ->Apply(as_pairs)
        ->Unit(benchmark::kMillisecond);
}

void register_run(const std::string& program, long expected_frames) {
    benchmark::RegisterBenchmark(("run/" + program).c_str(), [=](benchmark::State& state) {
        auto info = find_program(program);
        HostOptions options;
        options.headless = true;
        options.fps = 0;
        measure_pairs(state, [&] {
            // The clock spans all of run_program, so start-up counts here, unlike in
            // program_frames, which samples frame_seconds.
            auto start = Clock::now();
            RunResult result = run_program(*info, options);
            const double took = seconds_since(start);
            if (result.frames != expected_frames)
                state.SkipWithError(("the run did not show " + std::to_string(expected_frames) + " frames").c_str());
            return took;
        });
    })->Apply(as_pairs)->Unit(benchmark::kMillisecond);
}

}  // namespace bench
