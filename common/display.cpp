#include "display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/font.h"
#include "host/host_core.h"
#include "host/machine.h"

std::uint8_t frame_buffer[frame_bytes];

namespace {

constexpr int default_lines_per_row = 2;  // mode 0x13 scans each row twice

Palette dac_entries;
int dac_index = 0;
int dac_component = 0;
int scan_lines = default_lines_per_row;
bool graphics_mode = false;
Screen last_graphics_screen;  // kept by leave_graphics_mode for captures

Palette make_default_palette() {
    Palette p{};
    // Text colours: the usual 16, dark ones at 2/3 intensity, brown as on a PC.
    static const std::uint8_t text[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[i][c] = text[i][c];
    for (int i = 0; i < 16; ++i) {
        auto g = static_cast<std::uint8_t>(std::lround(i * 63.0 / 15.0));
        p[16 + i] = {g, g, g};
    }
    // Nine wheels of 24 hues: three brightnesses, each at three saturations.
    const double brightness[3] = {63, 28, 16};
    const double floor_share[3] = {0.0, 0.5, 0.72};
    for (int block = 0; block < 9; ++block) {
        double top = brightness[block / 3];
        double low = top * floor_share[block % 3];
        for (int h = 0; h < 24; ++h) {
            // Hue wheel blue -> magenta -> red -> yellow -> green -> cyan.
            auto channel = [&](int phase) {
                int k = ((h - phase) % 24 + 24) % 24;  // 0..23
                double level;
                if (k < 4) level = k / 4.0;
                else if (k < 12) level = 1.0;
                else if (k < 16) level = (16 - k) / 4.0;
                else level = 0.0;
                return static_cast<std::uint8_t>(std::lround(low + (top - low) * level));
            };
            p[32 + block * 24 + h] = {channel(0), channel(16), channel(8)};
        }
    }
    // 248..255 stay black.
    return p;
}

}  // namespace

namespace machine {

const Palette& default_palette() {
    static const Palette palette = make_default_palette();
    return palette;
}

Palette& dac() { return dac_entries; }
int lines_per_row() { return scan_lines; }
bool in_graphics_mode() { return graphics_mode; }

Screen current_screen() {
    if (!graphics_mode) return last_graphics_screen;
    Screen s;
    std::memcpy(s.memory.data(), frame_buffer, frame_bytes);
    s.palette = dac_entries;
    s.lines_per_row = scan_lines;
    return s;
}

void visible_indices(const Screen& screen, std::uint8_t* out) {
    for (int r = 0; r < screen_height; ++r)
        std::memcpy(out + r * screen_width, visible_row(screen, r), screen_width);
}

std::string number_text(double number) {
    // Seven significant digits, as a 32-bit float holds them; %G drops
    // trailing zeros and switches to an exponent only beyond 10^7.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7G", std::fabs(static_cast<double>(static_cast<float>(number))));
    std::string text = std::signbit(number) && number != 0 ? "-" : " ";
    text += digits;
    text += ' ';
    return text;
}

void power_on() {
    graphics_mode = false;
    std::memset(frame_buffer, 0, frame_bytes);
    dac_entries = default_palette();
    dac_index = dac_component = 0;
    scan_lines = default_lines_per_row;
    last_graphics_screen = Screen{};
    last_graphics_screen.palette = dac_entries;
}

}  // namespace machine

void enter_graphics_mode() {
    machine::power_on();
    graphics_mode = true;
}

void leave_graphics_mode() {
    if (!graphics_mode) return;
    last_graphics_screen = machine::current_screen();
    graphics_mode = false;
    scan_lines = default_lines_per_row;
}

void clear_screen() { std::memset(frame_buffer, 0, frame_bytes); }

void put_pixel(int x, int y, int colour) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    frame_buffer[y * screen_width + x] = static_cast<std::uint8_t>(colour);
}

int get_pixel(int x, int y) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return 0;
    return frame_buffer[y * screen_width + x];
}

void dac_write_index(int index) {
    dac_index = index & 255;
    dac_component = 0;
}

void dac_write(int value) {
    dac_entries[dac_index][dac_component] = static_cast<std::uint8_t>(value & 63);
    if (++dac_component == 3) {
        dac_component = 0;
        dac_index = (dac_index + 1) & 255;
    }
}

void crtc_write(int index, int value) {
    // Only the maximum scan line register changes what is shown here.
    if (index == 9) scan_lines = (value & 31) + 1;
}

void print_at(int row, int column, int colour, std::string_view text) {
    constexpr int columns = 40, rows = 25;
    for (unsigned char code : text) {
        if (column > columns) {
            column = 1;
            ++row;
        }
        if (row >= 1 && row <= rows && column >= 1) {
            const std::uint8_t* glyph = font::glyph(code);
            int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    frame_buffer[(y0 + y) * screen_width + x0 + x] =
                        (glyph[y] & (0x80 >> x)) ? static_cast<std::uint8_t>(colour) : 0;
        }
        ++column;
    }
}

void print_at(int row, int column, int colour, double number) {
    print_at(row, column, colour, machine::number_text(number));
}

void copy_to_frame_buffer(const std::uint8_t* image, std::size_t bytes) {
    host::before_frame_copy();
    std::memcpy(frame_buffer, image, std::min<std::size_t>(bytes, frame_bytes));
    host::after_frame_copy();
}
