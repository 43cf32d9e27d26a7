// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <algorithm>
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
    for (int v = first_row; v <= last_row; ++v)
        for (int u = first_height_column; u <= centre_column; ++u)
            ring_distance(u, v) =
                state.ring_table(state.square_table(centre_column - u) + state.square_table(centre_row - v));
    state.wave_phase = start_phase;
}

void start_up() {
    state = State{};
    show_title();
    build_tables();
}

void row_heights(int v) {
    // Left of the centre column from the tables; to the right the heights
    // mirror the left ones, as the ring distance does: u and 168 - u lie
    // equally far from column 84.
    const std::int16_t* rings = &ring_distance(first_height_column, v);
    const std::int16_t* wave = &state.wave_table(state.wave_phase);
    std::int16_t* heights = &state.column_heights(0);
    for (int u = first_height_column; u <= centre_column; ++u)
        heights[u] = wave[rings[u - first_height_column]];
    for (int u = centre_column + 1; u <= last_height_column; ++u) heights[u] = heights[2 * centre_column - u];
}

void compose_row(int v) {
    // The samples of the row. Plain pointers and pointer-sized indices keep
    // the table bases in registers and spare the sign extensions.
    const std::int16_t* heights = &state.column_heights(0);
    const std::int16_t* shift = &state.slope_shift_table(0);
    const std::int16_t* half = &state.half_table(0);
    const std::int16_t* source = &texture(0, v) - 3;  // at rest column u shows u - 3
    std::int16_t lower_row[screen_width];
    std::ptrdiff_t right = heights[first_sample_column];
    int prev = 0;  // the left neighbour of the first sample
#pragma GCC unroll 2
    for (int u = first_sample_column; u <= last_sample_column; ++u) {
        const std::ptrdiff_t left = right;
        right = heights[u + 1];
        const std::ptrdiff_t s = left - right;
        const std::int16_t* at_rest = source + u;
        const int cur = std::min(at_rest[static_cast<std::ptrdiff_t>(shift[s])] + half[s], 255);
        lower_row[2 * u] = half[prev + cur];
        lower_row[2 * u + 1] = static_cast<std::int16_t>(cur);
        prev = cur;
    }
    // The upper screen row: the means of the previous texture row's lower
    // row (upper_row) and this one's, both 0..255, so half_table(a + b);
    // computed as (a + b) / 2 with odd halves to even, in 16-bit lanes, so
    // that the compiler does the row in vector registers.
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v);
    std::uint8_t* lower = upper + screen_width;
    std::int16_t* above = &state.upper_row(0);
    for (int c = 2 * first_sample_column; c <= 2 * last_sample_column + 1; ++c) {
        const auto below = static_cast<std::uint16_t>(lower_row[c]);
        const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(above[c]) + below);
        const auto k = static_cast<std::uint16_t>(sum >> 1);
        upper[c] = static_cast<std::uint8_t>(k + (k & sum & 1));
        lower[c] = static_cast<std::uint8_t>(below);
        above[c] = static_cast<std::int16_t>(below);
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
