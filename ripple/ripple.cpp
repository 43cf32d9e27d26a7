// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <cmath>

#include "display.h"
#include "host_services.h"
#include "picture.h"

namespace ripple {

namespace {

std::int16_t rounded(double z) { return static_cast<std::int16_t>(std::nearbyint(z)); }

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 256; ++i)
        for (int component = 0; component < 3; ++component) dac_write(i / 4);
}

}  // namespace

State state;

void show_title() {
    enter_graphics_mode();
    clear_screen();
    write_palette();
    load_picture("angels.PKQ");
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < texture_columns; ++u) texture(u, v) = rounded(get_pixel(u, v) / 2.0 + 64);
    print_at(15, 1, 200, "What a girls... don't you think?");
    // 50 characters: the last ten, "present XD", continue on row 18.
    print_at(17, 1, 200, "I would like one of these as Christmas  present XD");
    print_at(20, 1, 200, "MoRiX");
    print_at(23, 1, 100, "Press a key...");
    wait_key();
    clear_screen();
}

void build_tables() {
    for (int i = -500; i <= 500; ++i) state.slope_shift_table(i) = rounded(i / 24.0);
    for (int i = -511; i <= 511; ++i) state.half_table(i) = rounded(i / 2.0);
    for (int i = -180; i <= 180; ++i) state.square_table(i) = static_cast<std::int16_t>(i * i);
    for (int i = 0; i <= 16000; ++i) state.ring_table(i) = rounded(10 * std::sqrt(i));
    for (int i = 0; i <= 16000; ++i) state.wave_table(i) = rounded(300 * std::sin(i / 50.0) + 300);
    state.wave_phase = start_phase;
}

void start_up() {
    state = State{};
    show_title();
    build_tables();
}

void row_heights(int v) {
    const int q = state.square_table(centre_row - v);
    const int phase = state.wave_phase;
    for (int u = 14; u <= 144; ++u)
        state.column_heights(u) =
            state.wave_table(state.ring_table(state.square_table(centre_column - u) + q) + phase);
}

void compose_row(int v) {
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v);
    std::uint8_t* lower = upper + screen_width;
    const std::int16_t* texture_row = &texture(0, v);
    int prev = 0;
    for (int u = 15; u <= 143; ++u) {
        const int e = 2 * u;
        const int o = e + 1;
        const int s = state.column_heights(u) - state.column_heights(u + 1);
        int cur = texture_row[u - 3 + state.slope_shift_table(s)] + state.half_table(s);
        if (cur > 255) cur = 255;
        const int m = state.half_table(prev + cur);
        upper[e] = static_cast<std::uint8_t>(state.half_table(state.upper_row(e) + m));
        upper[o] = static_cast<std::uint8_t>(state.half_table(state.upper_row(o) + cur));
        state.upper_row(e) = static_cast<std::int16_t>(m);
        state.upper_row(o) = static_cast<std::int16_t>(cur);
        lower[e] = static_cast<std::uint8_t>(m);
        lower[o] = static_cast<std::uint8_t>(cur);
        prev = cur;
    }
}

void advance_phase() {
    int phase = state.wave_phase - phase_step;
    if (phase < 0) phase += phase_wrap;  // first at the 1,430th frame: 4 - 7 = -3 becomes 13820
    state.wave_phase = static_cast<std::int16_t>(phase);
}

void frame() {
    for (int c = 0; c < screen_width; ++c) state.upper_row(c) = 0;
    for (int v = first_row; v <= last_row; ++v) {
        row_heights(v);
        compose_row(v);
    }
    advance_phase();
}

}  // namespace ripple

void run_ripple() {
    ripple::start_up();
    while (poll_key().empty()) ripple::frame();
    end_program();
}
