// The adapter's memory in the 320x200, 256-colour mode: one byte, a palette
// index, per pixel. The programs write it through display.h; the machine
// (machine.h) owns it and the host shows it.
#pragma once

#include <cstdint>

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int frame_bytes = screen_width * screen_height;

// Byte 320*y + x is the palette index of pixel (x, y). Programs write it
// directly; what it holds is what the display shows.
extern std::uint8_t frame_buffer[frame_bytes];
