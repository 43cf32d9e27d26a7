// NAME: a plasma of four sine waves over the picture ANGELS.PKQ, its colours
// cycling through the palette. Space stops and starts the colours; any other
// key shows the frame rate, and a second key ends.
#pragma once

#include <cstdint>
#include <span>

namespace NAME {

constexpr int sine_entries = 256;    // one turn of the sine table
constexpr int plasma_colours = 128;  // palette entries 0..127, cycled
constexpr int text_colour = 255;     // the frame count's colour, white

// The mode, the sine table, the picture's brightness, the palette.
void start_up();
// One frame's drawing: the palette one step on (unless stopped), the plasma
// over the picture, the frame count.
void frame();
// Space: the colours stop, or start again.
void toggle_cycling();
// After the frames: the frame rate by the clock, until a key.
void finish();

// The program's tables, read-only.
struct Tables {
    std::span<const std::uint8_t> sine;        // 0..63, rounded(31.5 + 31.5 sin(2 pi i / 256))
    std::span<const std::uint8_t> brightness;  // the picture's pixels / 4 (0..63), row by row
    std::span<const std::uint8_t> palette;     // red, green, blue of entries 0..127 as last written
};
Tables tables();

}  // namespace NAME

void run_NAME();
