// The emulated adapter's state behind display.h, as the host sees it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display.h"

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;  // 6-bit components

// One picture as the monitor shows it: memory, palette and scan-line height.
struct Screen {
    std::array<std::uint8_t, frame_bytes> memory{};
    Palette palette{};
    int lines_per_row = 2;
};

namespace machine {

// The palette the mode starts with: entry 0 black, 1..15 the text colours,
// 16..31 a grey ramp, 32..247 hues at three brightnesses and saturations.
const Palette& default_palette();

// The emulated state; reset by enter_graphics_mode.
Palette& dac();
int lines_per_row();
bool in_graphics_mode();

// What the display shows now, or, once the program has left the graphics
// mode, what it showed last.
Screen current_screen();

// The scan-line height applied: picture row r (of 200) shows memory row
// (2r) / lines_per_row, as 400 scan lines sampled every other line.
inline const std::uint8_t* visible_row(const Screen& screen, int r) {
    int lines = screen.lines_per_row > 0 ? screen.lines_per_row : 1;
    return screen.memory.data() + (2 * r) / lines * screen_width;
}
// The whole picture as 320x200 palette indices.
void visible_indices(const Screen& screen, std::uint8_t* out);

// 6-bit component to 8 bits, as a monitor at full scale shows it.
inline std::uint8_t component_8bit(std::uint8_t v) {
    v &= 63;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The number form of print_at.
std::string number_text(double number);

// Reset everything to power-on state (text mode, default palette).
void power_on();

}  // namespace machine
