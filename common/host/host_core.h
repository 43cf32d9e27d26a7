// What the emulated services call in the host while a program runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
// The data directory as messages name it ("." for the current one).
std::string data_dir_shown();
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

namespace host {
// Reads the data file `name` of the data directory, at most `limit` bytes;
// `size` gets the file's whole length. The file is the entry whose name
// matches without regard to letter case (an exact match first). False when
// there is none; a file that is there but cannot be read (a directory, a
// FIFO or device, a denied access) stops the program with the reason. It
// never blocks, and never creates or changes a file.
bool read_data_file(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& bytes,
                    long& size);
}  // namespace host
