// The emulated PC in one place: the adapter (video memory, palette DAC,
// scan-line register, graphics or text mode), data file 1, the data
// directory and the clock. The program's services (display.h,
// host_services.h, picture.h) act on it; the host resets it before a run and
// shows and captures it. It depends on neither of them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "video_memory.h"

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;  // 6-bit components

// One picture as the monitor shows it: memory, palette and scan-line height.
struct Screen {
    std::array<std::uint8_t, frame_bytes> memory{};
    Palette palette{};
    int lines_per_row = 2;
};

namespace machine {

constexpr int default_lines_per_row = 2;  // mode 0x13 scans each row twice

// The VGA adapter beside its memory (frame_buffer).
struct Adapter {
    Palette dac{};                          // the palette DAC's entries
    int dac_index = 0;                      // the entry the next dac_write sets
    int dac_component = 0;                  // 0 red, 1 green, 2 blue
    int lines_per_row = default_lines_per_row;  // the maximum scan line register, plus one
    bool graphics_mode = false;
    Screen last_graphics_screen;            // kept when the mode is left, for captures
};

// Data file 1. Its bytes are read whole when it is opened (the programs read
// every byte of their small maps, many by position); nothing is written back.
struct DataFile {
    bool open = false;
    std::string name;
    std::vector<std::uint8_t> bytes;
    long length = 0;    // the file's length, even beyond what is kept
    long position = 0;  // of the next read_byte, from 0
    bool warned_past_end = false;
};

struct State {
    Adapter adapter;
    DataFile data_file;
    std::string data_dir;          // where data files are looked up; empty: the current one
    std::function<float()> clock;  // replaces the time of day when set (tests)
};

extern State state;

// Everything as at power-on: text mode, video memory 0, the default palette,
// no data file, the current directory, the real clock.
void power_on();
// The program has ended: its data file closed, the text mode back (the last
// graphics screen is kept for captures).
void power_off();

// The BIOS mode switches. Entering mode 0x13 clears the memory and loads the
// default palette; leaving it keeps what it showed and undoes crtc_write.
void enter_graphics_mode();
void leave_graphics_mode();

// The palette the mode starts with: entry 0 black, 1..15 the text colours,
// 16..31 a grey ramp, 32..247 hues at three brightnesses and saturations.
const Palette& default_palette();

inline Palette& dac() { return state.adapter.dac; }
inline int lines_per_row() { return state.adapter.lines_per_row; }
inline bool in_graphics_mode() { return state.adapter.graphics_mode; }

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
inline void visible_indices(const Screen& screen, std::uint8_t* out) {
    for (int r = 0; r < screen_height; ++r)
        std::memcpy(out + r * screen_width, visible_row(screen, r), screen_width);
}

// 6-bit component to 8 bits, as a monitor at full scale shows it.
inline std::uint8_t component_8bit(std::uint8_t v) {
    v &= 63;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The number form of print_at: a blank or a minus, at most 7 significant
// digits, no trailing zeros, a blank after.
std::string number_text(double number);

// What the PC's clock reads `since_midnight` seconds after midnight: whole
// ticks of 18.2 Hz, in hundredths.
float clock_reading(double since_midnight);

// Seconds since local midnight in hundredths, advancing in whole ticks of
// the PC's 18.2 Hz clock (or the clock that replaces it).
float time_of_day();

}  // namespace machine
