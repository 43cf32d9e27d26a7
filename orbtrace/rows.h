// A frame's rows shared among threads: the calling thread and a few helpers
// take numbered jobs in order until none is left. The browser's
// single-threaded build has no helpers; there the calling thread runs every
// job itself, in order.
#pragma once

#include <array>
#include <atomic>

namespace rows {

constexpr int most_jobs = 256;  // the most jobs a run may have

// Which jobs have finished, for a job that reads another's output. Jobs are
// taken in order, so a job may wait for an earlier one, never for a later.
class Finished {
public:
    void clear(int count);
    void mark(int job);
    void wait_for(int job) const;

private:
    std::array<std::atomic<bool>, most_jobs> done{};
};

// The number of helper threads (0 in the browser's single-threaded build).
int helpers();

// Runs job(0, ...) .. job(count - 1, ...) and returns when all have run.
void run(int count, void (*job)(int, Finished&));

}  // namespace rows
