// NAME: the plasma. Four sine waves, looked up in a table made at start-up,
// add up to a value per pixel; the picture's brightness is added to it, and
// the sum picks one of 128 palette entries. The frame buffer's pixels change
// as the waves move; the colours move on their own as the palette turns.
#include "NAME.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "display.h"        // the mode, frame_buffer, the palette DAC, 8x8 text
#include "host_services.h"  // poll_key, wait_key, the clock, the program's end
#include "numbers.h"        // the number rules: rounded, stored, reset_state
#include "picture.h"        // load_picture: a .PKQ file into frame_buffer

namespace NAME {

namespace {

// ---- Constants ----

// The palette's brightest colour: red, green and blue, 0..63 each (the DAC
// keeps six bits of every value).
constexpr int glow_red = 63, glow_green = 40, glow_blue = 16;

constexpr const char* picture_file = "ANGELS.PKQ";  // of the default data set

// ---- The program's state: everything a run changes, reset at its start ----

struct State {
    std::array<std::uint8_t, sine_entries> sine{};
    std::array<std::uint8_t, frame_bytes> brightness{};
    std::array<std::uint8_t, plasma_colours * 3> palette{};
    int turn = 0;         // how far the palette has turned, 0..127
    bool cycling = true;  // space stops and starts the turning
    int frame_count = 0;
    float start_time = 0;  // the clock at the first frame, in seconds
};

State state;

// ---- Set-up ----

// A full turn of the sine in 256 steps, from 0 to 63. Halves round to even:
// entry 0 is 31.5, which rounds to 32.
void build_sine_table() {
    for (int i = 0; i < sine_entries; ++i) {
        const double angle = 2 * std::numbers::pi * i / sine_entries;
        state.sine[i] = static_cast<std::uint8_t>(rounded(31.5 + 31.5 * std::sin(angle)));
    }
}

// The picture comes into frame_buffer; each pixel's grey level 0..255 is kept
// as a brightness 0..63 (division truncates), and the screen is cleared.
void read_picture() {
    load_picture(picture_file);
    for (int i = 0; i < frame_bytes; ++i) state.brightness[i] = frame_buffer[i] / 4;
    clear_screen();
}

// ---- One frame ----

// Entries 0..127 rise and fall once through the glow colour, turned by
// state.turn entries: a pixel keeps its entry, and its colour moves on.
void write_palette() {
    dac_write_index(0);
    std::uint8_t* out = state.palette.data();
    for (int entry = 0; entry < plasma_colours; ++entry) {
        const double level = state.sine[((entry + state.turn) * 2 + 192) % sine_entries] / 63.0;
        for (int glow : {glow_red, glow_green, glow_blue}) {
            *out = static_cast<std::uint8_t>(rounded(glow * level));
            dac_write(*out++);
        }
    }
}

void draw_plasma() {
    const int t = state.frame_count;
    const auto& sine = state.sine;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            // Each wave's phase wraps at 256 (a negative one too: & keeps its low 8 bits).
            const int sum = sine[(x * 2 + t) & 255] + sine[(y * 3 - t * 2) & 255] +
                            sine[(x + y + t * 3) & 255] + sine[((x - y) * 2 + t) & 255];
            const int i = y * screen_width + x;
            frame_buffer[i] = static_cast<std::uint8_t>((sum / 2 + state.brightness[i]) % plasma_colours);
        }
}

}  // namespace

void start_up() {
    reset_state(state);
    enter_graphics_mode();
    build_sine_table();
    read_picture();
    dac_write_index(text_colour);
    for (int i = 0; i < 3; ++i) dac_write(63);
    write_palette();
    state.start_time = timer_seconds();
}

void frame() {
    if (state.cycling) state.turn = (state.turn + 1) % plasma_colours;
    write_palette();
    draw_plasma();
    ++state.frame_count;
    print_at(1, 1, text_colour, state.frame_count);
}

void toggle_cycling() { state.cycling = !state.cycling; }

// The clock advances 18.2 times a second, so the rate is near only after a
// few seconds; within the first tick it shows as 0.
void finish() {
    const double seconds = static_cast<double>(timer_seconds()) - state.start_time;
    print_at(12, 12, text_colour, "frames a second");
    print_at(13, 16, text_colour, seconds > 0 ? state.frame_count / seconds : 0.0);
    wait_key();
}

Tables tables() { return {state.sine, state.brightness, state.palette}; }

}  // namespace NAME

// ---- The loop ----

// Each poll_key ends a frame: the host shows frame_buffer as the display would
// at its next retrace, keeps the pace, and hands over the key pressed, if any
// ("" when none). The frame is not inlined into this loop: the browser build
// rewrites a loop that polls so that it gives the page its turn, and code
// inside it runs slower.
void run_NAME() {
    NAME::start_up();
    void (*volatile frame)() = NAME::frame;
    for (;;) {
        const std::string key = poll_key();
        if (key == " ") {
            NAME::toggle_cycling();
        } else if (!key.empty()) {
            break;
        }
        frame();
    }
    NAME::finish();
    end_program();
}
