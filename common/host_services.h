// Keyboard, clock, data files and the program end, as the PC's operating
// system and BIOS offer them to the table-driven programs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Each poll_key ends a frame: the host shows frame_buffer, paces, reads keys.

// Empty when no key is waiting, else the key: one character, or character 0
// followed by the scan code for keys without a character. The key is taken.
std::string poll_key();
// Polls until a key arrives and returns it.
std::string wait_key();
// Calls frame() and polls, frame after frame, until a key arrives (the key is
// taken). The frame is called through a pointer the optimisers cannot see
// through, so that it is never inlined into this loop: in the browser a loop
// that polls is rewritten to yield to the page (ASYNCIFY), and code inside it
// runs slower.
void frames_until_key(void (*frame)());

// Seconds since local midnight in hundredths, advancing in steps of the PC's
// 18.2 Hz clock tick.
float timer_seconds();

// Data file 1, opened for reading only: names are matched without regard to
// letter case; a file that does not exist reads as empty (with one warning)
// and is not created. Reading past the end yields 0 (with one warning).
// Positions of read_byte_at count from 1. read_bytes fills `to` with the next
// to.size() bytes, as as many read_byte calls give them.
void open_data_file(std::string_view name);
int read_byte();
void read_bytes(std::span<std::uint8_t> to);
int read_byte_at(long position);
void close_data_file();

// Closes files, leaves the graphics mode and ends the program with status 0.
[[noreturn]] void end_program();
