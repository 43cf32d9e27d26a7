// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

void fill_heights(int v, std::int16_t* heights) {
    // Left of the centre column from the tables; to the right the heights
    // mirror the left ones, as the ring distance does: u and 168 - u lie
    // equally far from column 84.
    const std::int16_t* rings = &ring_distance(first_height_column, v);
    const std::int16_t* wave = &state.wave_table(state.wave_phase);
    for (int u = first_height_column; u <= centre_column; ++u)
        heights[u] = wave[rings[u - first_height_column]];
    for (int u = centre_column + 1; u <= last_height_column; ++u) heights[u] = heights[2 * centre_column - u];
}

}  // namespace

void row_heights(int v) { fill_heights(v, &state.column_heights(0)); }

namespace {

// half_table(i) without the table, in 16-bit lanes: i / 2 with odd halves to
// the even neighbour. The shift rounds down; one is added back where the
// rounded-down half is odd and i is odd, i.e. where bit 1 of i is set (for
// even i bit 0 is clear and the added one is shifted out).
inline std::int16_t half_of16(std::int16_t i) {
    const auto odd_half = static_cast<std::int16_t>((i >> 1) & 1);
    return static_cast<std::int16_t>(static_cast<std::int16_t>(i + odd_half) >> 1);
}

// a if condition else b, as a mask, so that loops of it stay branch-free.
inline std::int16_t choose(bool condition, std::int16_t a, std::int16_t b) {
    const auto mask = static_cast<std::int16_t>(-static_cast<int>(condition));
    return static_cast<std::int16_t>((a & mask) | (b & ~mask));
}

// The upper screen row from this texture row's lower row: the means with
// the previous texture row's lower row (upper_row), both 0..255, so
// half_table(a + b); computed as (a + b) / 2 with odd halves to even, in
// 16-bit lanes, so that the compiler does the row in vector registers.
void write_rows(int v, const std::int16_t* lower_row) {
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

void compose_tables(int v, const std::int16_t* heights) {
    // The samples of the row, every value from its table. Plain pointers and
    // pointer-sized indices keep the table bases in registers and spare the
    // sign extensions.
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
    write_rows(v, lower_row);
}

#if defined(__wasm__)
// WebAssembly's compiler vectorizes this loop only with the slope check and
// each candidate texel in rows of their own (it otherwise carries loads over
// from one sample to the next); GCC is faster with the single loop below.
void compose(int v, const std::int16_t* heights) {
    // The slopes that the waves make stay within -60..60 (at every phase
    // 0..15194, the largest is 60). There slope_shift_table is -2..2 with its steps at 13 and 36
    // (round(12 / 24) = 0, round(36 / 24) = 2), so each sample is one of five
    // neighbouring texels chosen by comparisons, and half_table(s) is plain
    // arithmetic: no lookup depends on another and the row goes through
    // vector registers. A row with a steeper slope goes the table way.
    constexpr int samples = last_sample_column - first_sample_column + 1;
    const std::int16_t* h = heights + first_sample_column;
    const std::int16_t* t = &texture(first_sample_column - 3, v);  // at rest column u shows u - 3
    // The slopes first, and whether any is steep: kept out of the sample loop,
    // where a running minimum and maximum would stop some compilers from
    // vectorizing it.
    std::int16_t slope[samples];
    for (int i = 0; i < samples; ++i) slope[i] = static_cast<std::int16_t>(h[i] - h[i + 1]);
    int lowest = 0, highest = 0;
    for (int i = 0; i < samples; ++i) {
        lowest = std::min<int>(lowest, slope[i]);
        highest = std::max<int>(highest, slope[i]);
    }
    if (lowest < -60 || highest > 60) {
        compose_tables(v, heights);
        return;
    }
    // The five candidate texels of every sample as five rows of their own: read
    // from one row, some compilers carry each load over to the next sample and
    // then cannot vectorize the loop.
    std::int16_t row_far_left[samples], row_left[samples], row_rest[samples], row_right[samples],
        row_far_right[samples];
    std::memcpy(row_far_left, t - 2, sizeof row_far_left);
    std::memcpy(row_left, t - 1, sizeof row_left);
    std::memcpy(row_rest, t, sizeof row_rest);
    std::memcpy(row_right, t + 1, sizeof row_right);
    std::memcpy(row_far_right, t + 2, sizeof row_far_right);
    std::int16_t cur[samples + 1];  // cur[i + 1] for u = 15 + i; cur[0] the 0 left of the row
    cur[0] = 0;
    for (int i = 0; i < samples; ++i) {
        const std::int16_t s = slope[i];
        const std::int16_t far_left = row_far_left[i], left = row_left[i], rest = row_rest[i],
                           right = row_right[i], far_right = row_far_right[i];
        std::int16_t sample = rest;
        sample = choose(s >= 13, right, sample);
        sample = choose(s >= 36, far_right, sample);
        sample = choose(s <= -13, left, sample);
        sample = choose(s <= -36, far_left, sample);
        const auto brightness = half_of16(s);
        const auto lit = static_cast<std::int16_t>(sample + brightness);
        cur[i + 1] = std::min(lit, static_cast<std::int16_t>(255));
    }
    std::int16_t lower_row[screen_width];
    for (int i = 0; i < samples; ++i) {
        const int u = first_sample_column + i;
        lower_row[2 * u] = half_of16(static_cast<std::int16_t>(cur[i] + cur[i + 1]));
        lower_row[2 * u + 1] = cur[i + 1];
    }
    write_rows(v, lower_row);
}
#else
void compose(int v, const std::int16_t* heights) {
    // The slopes that the waves make stay within -60..60 (at every phase
    // 0..15194, the largest is 60). There slope_shift_table is -2..2 with its steps at 13 and 36
    // (round(12 / 24) = 0, round(36 / 24) = 2), so each sample is one of five
    // neighbouring texels chosen by comparisons, and half_table(s) is plain
    // arithmetic: no lookup depends on another and the row goes through
    // vector registers. A row with a steeper slope goes the table way.
    constexpr int samples = last_sample_column - first_sample_column + 1;
    const std::int16_t* h = heights + first_sample_column;
    const std::int16_t* t = &texture(first_sample_column - 3, v);  // at rest column u shows u - 3
    std::int16_t cur[samples + 1];  // cur[i + 1] for u = 15 + i; cur[0] the 0 left of the row
    cur[0] = 0;
    std::int16_t lowest = 0, highest = 0;
    for (int i = 0; i < samples; ++i) {
        const auto s = static_cast<std::int16_t>(h[i] - h[i + 1]);
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
        const std::int16_t far_left = t[i - 2], left = t[i - 1], rest = t[i], right = t[i + 1],
                           far_right = t[i + 2];
        std::int16_t sample = rest;
        sample = choose(s >= 13, right, sample);
        sample = choose(s >= 36, far_right, sample);
        sample = choose(s <= -13, left, sample);
        sample = choose(s <= -36, far_left, sample);
        const auto brightness = half_of16(s);
        const auto lit = static_cast<std::int16_t>(sample + brightness);
        cur[i + 1] = std::min(lit, static_cast<std::int16_t>(255));
    }
    if (lowest < -60 || highest > 60) {
        compose_tables(v, heights);
        return;
    }
    std::int16_t lower_row[screen_width];
    for (int i = 0; i < samples; ++i) {
        const int u = first_sample_column + i;
        lower_row[2 * u] = half_of16(static_cast<std::int16_t>(cur[i] + cur[i + 1]));
        lower_row[2 * u + 1] = cur[i + 1];
    }
    write_rows(v, lower_row);
}
#endif

}  // namespace

void compose_row_tables(int v) { compose_tables(v, &state.column_heights(0)); }

void compose_row(int v) { compose(v, &state.column_heights(0)); }

void advance_phase() {
    int phase = state.wave_phase - phase_step;
    if (phase < 0) phase += phase_wrap;  // first at the 1,430th frame: 4 - 7 = -3 becomes 13820
    state.wave_phase = static_cast<std::int16_t>(phase);
}

namespace {

std::int16_t* heights_of_row(int v) {
    return &state.frame_heights[static_cast<std::size_t>((v - first_row) * height_columns)];
}

}  // namespace

void frame() {
    for (int c = 0; c < screen_width; ++c) state.upper_row(c) = 0;
    // Rows v and 100 - v lie equally far from the centre row 50 and have the
    // same heights: rows 10..50 are computed, 51..89 reuse 49..11. All
    // heights first, so that the rows read them long after they are stored.
    for (int v = first_row; v <= centre_row; ++v) fill_heights(v, heights_of_row(v));
    for (int v = first_row; v <= last_row; ++v) compose(v, heights_of_row(std::min(v, 2 * centre_row - v)));
    std::copy_n(heights_of_row(2 * centre_row - last_row), state.column_heights.values.size(),
                state.column_heights.values.begin());  // the last row's, as row_heights leaves them
    advance_phase();
}

}  // namespace ripple

void run_ripple() {
    ripple::start_up();
    while (poll_key().empty()) ripple::frame();
    end_program();
}
