// Measuring frames against the yardstick, one 64,000-byte memset, in pairs:
// a memset sample and a frame sample taken one right after the other in the
// same process, so that whatever slows the machine down slows both. Each pair
// gives one ratio; a benchmark reports the median of its pairs and the spread.
//
// Counters of a paired benchmark: x_memset (median ratio), x_memset_min,
// x_memset_max, memset_us (median memset), min_ms and max_ms (the spread of
// the samples themselves), pairs. Its time is the median sample.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "host/host.h"

namespace bench {

// Pairs per benchmark, at least five (mode13-bench --pairs=N).
extern int pair_count;

// Seconds per memset of the frame buffer's size, over a sample of about five
// milliseconds.
double memset_sample();

// `pair_count` pairs of memset_sample() and sample() (seconds per frame, or per
// whole run), alternating which of the two comes first.
void measure_pairs(benchmark::State& state, const std::function<double()>& sample);

// A loop body that does one frame's work, timed in samples of about 20 ms.
void paired(benchmark::State& state, const std::function<void()>& frame_work);

// What every benchmark measured with measure_pairs or paired needs: its time
// set by hand and a single iteration (the pairs are inside it).
void as_pairs(benchmark::internal::Benchmark* b);

// Runs `program` `frames` frames on the default data, one run a sample; the
// mean frame time is the sample, and "startup_in_process_ms" the median
// start-up inside this (warm) process.
void program_frames(benchmark::State& state, const std::string& program, long frames,
                    HostOptions options = {});

// Registers the frame benchmark "frame/<label>" (milliseconds).
void register_program(const std::string& label, const std::string& program, long frames,
                      HostOptions options = {});

// Registers "run/<program>": the whole headless, uncapped run from start-up
// to its end (the ray tracers), which must show `expected_frames` frames.
void register_run(const std::string& program, long expected_frames);

}  // namespace bench
