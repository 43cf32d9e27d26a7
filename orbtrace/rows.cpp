#include "rows.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten.h>
#endif

namespace rows {

namespace {

// One turn of a loop that watches another thread's progress. In the browser
// std::this_thread::yield() serves the thread's queue of calls proxied from
// other threads, under a lock that every watching thread takes in turn (and
// no job proxies a call), so there the loop spins on its own.
void keep_watching() {
#ifndef __EMSCRIPTEN__
    std::this_thread::yield();
#endif
}

}  // namespace

void Finished::clear(int count) {
    for (int i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
}

void Finished::mark(int job) { done[job].store(true, std::memory_order_release); }

void Finished::wait_for(int job) const {
    while (!done[job].load(std::memory_order_acquire)) keep_watching();
}

namespace {

#if defined(__EMSCRIPTEN_PTHREADS__)
// The browser's threaded build: the page starts this many workers at most
// (one fewer than its cores, as here) before the program runs, and a helper
// starts only on a waiting worker.
constexpr int most_helpers = MODE13_WEB_HELPERS;
// The page learns how many helpers the frames have.
EM_JS(void, page_helpers, (int count), { if (Module.onHelpers) Module.onHelpers(count); });
#elif defined(__EMSCRIPTEN__)
constexpr int most_helpers = 0;  // the single-threaded browser build
#else
// Natively one helper for each further core up to 14: a frame of orbtrace
// is its rays' arithmetic, and 15 threads draw it in about 0.75 of the time
// that 10 take.
constexpr int most_helpers = 14;
#endif

// Frames follow one another closely, so between runs a helper first watches
// for the next run for a short while and only then sleeps. The jobs are
// claimed from one word that holds their count and the next one's number,
// and the calling thread waits for the jobs to be done, never for a helper: a
// helper slow to wake only leaves its share to the others, and one that wakes
// after the run has ended finds no job to claim. The calling thread watches
// for the last jobs' end, which is at most one job's length away once every
// job has been taken. The helpers start with the first run and take its jobs
// at once, so that its rows do not wait until the last one has started.
class Crew {
public:
    Crew() : helper_count(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, most_helpers)) {}
    ~Crew() {
        {
            std::lock_guard lock(mutex);
            stopping.store(true, std::memory_order_relaxed);
            round.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
    int helpers() const { return helper_count; }

    void run(int count, void (*job)(int, Finished&)) {
        finished.clear(count);
        if (helpers() == 0) {
            for (int i = 0; i < count; ++i) job(i, finished);
            return;
        }
        // Published by the ticket's store: a job is claimed only after it.
        this->job = job;
        jobs_done.store(0, std::memory_order_relaxed);
        ticket.store(static_cast<std::uint32_t>(count) << 16, std::memory_order_release);
        if (threads.empty()) {
            round.store(1, std::memory_order_relaxed);
            for (int i = 0; i < helpers(); ++i) threads.emplace_back([this] {
                take_jobs();
                help(1);
            });
        } else {
            {
                // Under the lock, so that a helper going to sleep either sees
                // the new round or is already waiting for the notification.
                std::lock_guard lock(mutex);
                round.fetch_add(1, std::memory_order_release);
            }
            wake.notify_all();
        }
        take_jobs();
        while (jobs_done.load(std::memory_order_acquire) != count) keep_watching();
    }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        keep_watching();
#endif
    }
    // The next job of the run, or -1 when all have been claimed. A refused
    // claim still counts on, at most twice for each thread a run, far short of
    // the count's bits. The run's job function stays until every claimed job
    // is done.
    int claim() {
        const std::uint32_t t = ticket.fetch_add(1, std::memory_order_acquire);
        return (t & 0xFFFF) < t >> 16 ? static_cast<int>(t & 0xFFFF) : -1;
    }
    void take_jobs() {
        for (int i; (i = claim()) >= 0;) {
            job(i, finished);
            jobs_done.fetch_add(1, std::memory_order_release);
        }
    }
    // Waits for a round after `seen`, watching for it up to watch_time first.
    long next_round(long seen) {
        const auto until = std::chrono::steady_clock::now() + watch_time;
        for (int i = 0;; ++i) {
            const long now = round.load(std::memory_order_acquire);
            if (now != seen) return now;
            if (i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
            pause();
        }
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return round.load(std::memory_order_acquire) != seen; });
        return round.load(std::memory_order_acquire);
    }
    void help(long seen) {
        for (;;) {
            seen = next_round(seen);
            if (stopping.load(std::memory_order_relaxed)) return;
            take_jobs();
        }
    }

    static constexpr auto watch_time = std::chrono::microseconds(200);
    const int helper_count;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    std::atomic<long> round{0};
    std::atomic<std::uint32_t> ticket{0};  // the run's job count << 16 | the next job to claim
    std::atomic<int> jobs_done{0};
    void (*job)(int, Finished&) = nullptr;
    Finished finished;
};

// Never destroyed: at the process's end its helpers are idle, and stopping and
// joining them (each makes its own malloc arena to free its thread state)
// would cost more than the run's whole start-up (in the browser, joining
// would block the page's thread).
Crew& crew() {
    static Crew& the_crew = []() -> Crew& {
        Crew& crew = *new Crew;
#ifdef __EMSCRIPTEN_PTHREADS__
        page_helpers(crew.helpers());
#endif
        return crew;
    }();
    return the_crew;
}

}  // namespace

int helpers() { return crew().helpers(); }

void run(int count, void (*job)(int, Finished&)) { crew().run(count, job); }

}  // namespace rows
