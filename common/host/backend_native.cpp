// The native process: the program's end unwinds to the host, waits sleep.
#include <cstdlib>
#include <thread>

#include "backend.h"

namespace platform {

void sleep(std::chrono::duration<double> time) { std::this_thread::sleep_for(time); }
void uncapped_frame() {}
void frame_done() {}
void wait_begins(long) {}
void run_ended(int, bool) {}
bool unwinds() { return true; }
void park() { std::abort(); }

}  // namespace platform
