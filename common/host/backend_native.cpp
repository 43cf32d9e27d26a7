// The native process: the program's end unwinds to the host, waits sleep.
#include <cstdlib>
#include <thread>

#include "backend.h"

namespace platform {

void sleep(std::chrono::duration<double> time) { std::this_thread::sleep_for(time); }

// A sleep to shortly before t, then yields until it is there, as a sleep
// alone may wake a millisecond or more late.
void wait_until(std::chrono::steady_clock::time_point t) {
    using Clock = std::chrono::steady_clock;
    constexpr auto margin = std::chrono::milliseconds(2);
    Clock::time_point now = Clock::now();
    if (t - now > margin) std::this_thread::sleep_for(t - now - margin);
    while (Clock::now() < t) std::this_thread::yield();
}
void uncapped_frame(std::chrono::steady_clock::time_point) {}
void frame_done(std::chrono::steady_clock::time_point) {}
void wait_begins(long) {}
void held(long) {}
void run_ended(int, bool) {}
bool unwinds() { return true; }
void park() { std::abort(); }

}  // namespace platform
