#include "machine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

std::uint8_t frame_buffer[frame_bytes];

namespace machine {

State state;

namespace {

constexpr double pc_ticks_per_second = 1193182.0 / 65536.0;  // about 18.2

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

// The adapter as the mode switch leaves it: default palette, default scan
// lines. Rebuilt in place: it holds a whole screen, which a temporary would
// add to the stack and copy.
void reset_adapter() {
    Adapter& adapter = state.adapter;
    std::destroy_at(&adapter);
    std::construct_at(&adapter);
    adapter.dac = default_palette();
    adapter.last_graphics_screen.palette = adapter.dac;
}

// What the graphics mode shows now, into `screen`.
void show_graphics(Screen& screen) {
    std::memcpy(screen.memory.data(), frame_buffer, frame_bytes);
    screen.palette = state.adapter.dac;
    screen.lines_per_row = state.adapter.lines_per_row;
}

float real_time_of_day() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    double fraction = std::chrono::duration<double>(now.time_since_epoch()).count();
    fraction -= std::floor(fraction);
    return clock_reading((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec + fraction);
}

}  // namespace

const Palette& default_palette() {
    static const Palette palette = make_default_palette();
    return palette;
}

void power_on() {
    std::memset(frame_buffer, 0, frame_bytes);
    std::destroy_at(&state);
    std::construct_at(&state);
    reset_adapter();
}

void power_off() {
    state.data_file = DataFile{};
    leave_graphics_mode();
}

void enter_graphics_mode() {
    std::memset(frame_buffer, 0, frame_bytes);
    reset_adapter();
    state.adapter.graphics_mode = true;
}

void leave_graphics_mode() {
    Adapter& adapter = state.adapter;
    if (!adapter.graphics_mode) return;
    show_graphics(adapter.last_graphics_screen);
    adapter.graphics_mode = false;
    adapter.lines_per_row = default_lines_per_row;
}

Screen current_screen() {
    if (!state.adapter.graphics_mode) return state.adapter.last_graphics_screen;
    Screen s;
    show_graphics(s);
    return s;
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

float clock_reading(double since_midnight) {
    // The PC's clock advances by whole ticks and is read in hundredths.
    double ticks = std::floor(since_midnight * pc_ticks_per_second);
    double hundredths = std::floor(ticks / pc_ticks_per_second * 100);
    return static_cast<float>(hundredths / 100);
}

float time_of_day() { return state.clock ? state.clock() : real_time_of_day(); }

}  // namespace machine
