// The emulated VGA adapter in its 320x200, 256-colour mode: one frame buffer,
// the palette DAC, the display controller's scan-line register and 8x8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/video_memory.h"  // screen_width, screen_height, frame_bytes, frame_buffer

// Mode 0x13: the screen cleared, the default palette (entry 0 black). The
// mode the program started in comes back with end_program.
void enter_graphics_mode();
void clear_screen();

// Pixels outside the screen are ignored by put_pixel and read as 0.
void put_pixel(int x, int y, int colour);
int get_pixel(int x, int y);

// Palette DAC: dac_write_index selects the entry, each dac_write sets the next
// component (red, green, blue); the index advances after every third write.
// Only the low 6 bits of a component count.
void dac_write_index(int index);
void dac_write(int value);

// Display controller register write. Register 9 (maximum scan line) sets how
// many scan lines each memory row takes: (value & 31) + 1.
void crtc_write(int index, int value);

// Text on the 40x25 grid of 8x8 cells, rows and columns from 1, code page 437
// bytes; text past column 40 continues at column 1 of the next row.
void print_at(int row, int column, int colour, std::string_view text);
// A number in the display's number form: a blank or a minus, at most 7
// significant digits, no trailing zeros, a blank after.
void print_at(int row, int column, int colour, double number);

// The ray tracers' whole-frame block copy: `bytes` bytes of `image` to the start
// of frame_buffer, shown at once as one finished frame.
void copy_to_frame_buffer(const std::uint8_t* image, std::size_t bytes);
