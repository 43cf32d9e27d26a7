// What the program's services (display, host_services, picture) call in the
// host while a program runs. The host never calls back into them: what both
// sides share is the machine's state (machine.h).
#pragma once

#include <csignal>
#include <string>
#include <string_view>

struct ProgramExit {
    int status;
};

namespace host {

std::string counted_poll();          // poll_key
void wait_begins();                  // wait_key, before its first poll
std::string waiting_poll();          // each poll inside wait_key
void before_frame_copy();            // the ray tracers' block copy
void after_frame_copy();
// Ends the program when SIGINT, SIGTERM or SIGHUP has arrived (status 128 +
// the signal), as the frames do; the file services call it too, for every
// byte they read, so the check that nothing has arrived is inline.
extern volatile std::sig_atomic_t signalled;  // the signal's number, or 0
void end_if_running_and_signalled();
inline void check_signals() {
    if (signalled) [[unlikely]] end_if_running_and_signalled();
}

// Prints "PROGRAM: warning: text".
void warn(std::string_view text);
// Prints "PROGRAM: MESSAGE: FILE" and ends the program with status 1.
[[noreturn]] void stop(std::string_view message, std::string_view file);
// Ends the program with a status (end_program, the host itself).
[[noreturn]] void end(int status);

}  // namespace host
