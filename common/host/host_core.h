// What the program's services (display, host_services, picture) call in the
// host while a program runs. The host never calls back into them: what both
// sides share is the machine's state (machine.h).
#pragma once

#include <string_view>
#include <string>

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
// the signal), as the frames do; the file services call it too.
void check_signals();

// Prints "PROGRAM: warning: text".
void warn(std::string_view text);
// Prints "PROGRAM: MESSAGE: FILE" and ends the program with status 1.
[[noreturn]] void stop(std::string_view message, std::string_view file);
// Ends the program with a status (end_program, the host itself).
[[noreturn]] void end(int status);

}  // namespace host
