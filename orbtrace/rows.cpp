#include "rows.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rows {

void Finished::clear(int count) {
    for (int i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
}

void Finished::mark(int job) { done[job].store(true, std::memory_order_release); }

void Finished::wait_for(int job) const {
    while (!done[job].load(std::memory_order_acquire)) std::this_thread::yield();
}

namespace {

#ifdef __EMSCRIPTEN__
constexpr int most_helpers = 9;
#else
constexpr int most_helpers = 9;
#endif

// Frames follow one another closely, so between runs a helper first watches
// for the next run for a short while and only then sleeps; a sleeping helper
// costs the next run a wake-up of tens of microseconds. The calling thread
// watches for the helpers' end the same way: every job has been taken by
// then, so it waits at most the length of one job. The helpers start with the
// first run and take its jobs at once, so that its rows do not wait until
// the last one has started.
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
        this->job = job;
        jobs = count;
        next.store(0, std::memory_order_relaxed);
        busy.store(helpers(), std::memory_order_relaxed);
        if (threads.empty()) {
            round.store(1, std::memory_order_relaxed);
            for (int i = 0; i < helpers(); ++i) threads.emplace_back([this] {
                take_jobs();
                busy.fetch_sub(1, std::memory_order_release);
                help(1);
            });
            take_jobs();
            while (busy.load(std::memory_order_acquire) != 0) std::this_thread::yield();
            return;
        }
        {
            // Under the lock, so that a helper going to sleep either sees the
            // new round or is already waiting for the notification.
            std::lock_guard lock(mutex);
            round.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
        take_jobs();
        while (busy.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    void take_jobs() {
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) job(i, finished);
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
            busy.fetch_sub(1, std::memory_order_release);
        }
    }

    static constexpr auto watch_time = std::chrono::microseconds(200);
    const int helper_count;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    std::atomic<long> round{0};
    std::atomic<int> busy{0};
    int jobs = 0;
    void (*job)(int, Finished&) = nullptr;
    std::atomic<int> next{0};
    Finished finished;
};

// Never destroyed: at the process's end its helpers are idle, and stopping and
// joining them (each makes its own malloc arena to free its thread state)
// would cost more than the run's whole start-up.
Crew& crew() {
    static Crew& the_crew = *new Crew;
    return the_crew;
}

}  // namespace

int helpers() { return crew().helpers(); }

void run(int count, void (*job)(int, Finished&)) { crew().run(count, job); }

}  // namespace rows
