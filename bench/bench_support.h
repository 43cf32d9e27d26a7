// Running a program headless and uncapped for a benchmark: the host's own
// timing gives the start-up (to the first frame) and the mean frame time.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "host/host.h"

namespace bench {

// Runs `program` `frames` frames on the default data, once per benchmark
// iteration; reports the mean frame time as the iteration time and the
// start-up as the counter "startup_ms".
void program_frames(benchmark::State& state, const std::string& program, long frames,
                    HostOptions options = {});

// Registers the frame benchmark "frame/<label>" (manual time, milliseconds).
void register_program(const std::string& label, const std::string& program, long frames,
                      HostOptions options = {});

// Registers "run/<program>": the whole headless, uncapped run from start-up
// to its end (the ray tracers), which must show `expected_frames` frames.
void register_run(const std::string& program, long expected_frames);

}  // namespace bench
