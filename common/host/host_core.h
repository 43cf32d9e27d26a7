// What the emulated services call in the host while a program runs.
#pragma once

#include <cstdio>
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
float clock_reading();               // timer_seconds
std::string program_name();
const std::string& data_dir();

// Prints "PROGRAM: warning: text".
void warn(std::string_view text);
// Prints "PROGRAM: MESSAGE: FILE" and ends the program with status 1.
[[noreturn]] void stop(std::string_view message, std::string_view file);
// Ends the program with a status (end_program, the host itself).
[[noreturn]] void end(int status);

}  // namespace host

namespace host {
// The path of a data file in the data directory: the entry whose name matches
// without regard to letter case (an exact match first), else the name as given.
std::string data_path(std::string_view name);
}  // namespace host
