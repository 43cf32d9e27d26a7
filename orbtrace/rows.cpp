#include "rows.h"

#include <algorithm>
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
constexpr int most_helpers = 0;
#else
constexpr int most_helpers = 7;
#endif

// The helpers sleep between runs; each run wakes them, and the run is over
// when every helper has found no job left.
class Crew {
public:
    Crew() {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        const int count = std::clamp(cores - 1, 0, most_helpers);
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { help(); });
    }
    ~Crew() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
    int helpers() const { return static_cast<int>(threads.size()); }

    void run(int count, void (*job)(int, Finished&)) {
        finished.clear(count);
        if (threads.empty()) {
            for (int i = 0; i < count; ++i) job(i, finished);
            return;
        }
        {
            std::lock_guard lock(mutex);
            this->job = job;
            jobs = count;
            next.store(0, std::memory_order_relaxed);
            busy = helpers();
            ++round;
        }
        wake.notify_all();
        take_jobs();
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return busy == 0; });
    }

private:
    void take_jobs() {
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) job(i, finished);
    }
    void help() {
        long seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || round != seen; });
                if (stopping) return;
                seen = round;
            }
            take_jobs();
            std::lock_guard lock(mutex);
            if (--busy == 0) idle.notify_one();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, idle;
    bool stopping = false;
    long round = 0;
    int busy = 0;
    int jobs = 0;
    void (*job)(int, Finished&) = nullptr;
    std::atomic<int> next{0};
    Finished finished;
};

Crew& crew() {
    static Crew the_crew;
    return the_crew;
}

}  // namespace

int helpers() { return crew().helpers(); }

void run(int count, void (*job)(int, Finished&)) { crew().run(count, job); }

}  // namespace rows
