// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <algorithm>
#include <cmath>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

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
#if defined(__wasm__) && defined(__wasm_simd128__)
    // Eight at a time, reversed in a vector; the last eight overlap the ones
    // before (the same values), so that nothing is written past column 144.
    const auto mirror_eight = [heights](int u) {
        const v128_t from = wasm_v128_load(heights + 2 * centre_column - u - 7);
        wasm_v128_store(heights + u, wasm_i16x8_shuffle(from, from, 7, 6, 5, 4, 3, 2, 1, 0));
    };
    for (int u = centre_column + 1; u + 7 <= last_height_column; u += 8) mirror_eight(u);
    mirror_eight(last_height_column - 7);
#else
    for (int u = centre_column + 1; u <= last_height_column; ++u) heights[u] = heights[2 * centre_column - u];
#endif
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

#if defined(__wasm__) && defined(__wasm_simd128__)
// The fast path in WebAssembly SIMD, eight samples to a vector, the slopes,
// the samples, the 2x2 blocks and the screen rows in one pass: the compiler
// alone leaves the row in several passes through memory.
void compose(int v, const std::int16_t* heights) {
    // The slopes that the waves make stay within -60..60 (at every phase
    // 0..15194, the largest is 60). There slope_shift_table is -2..2 with its
    // steps at 13 and 36, so each sample is one of five neighbouring texels
    // chosen by comparisons, and half_table(s) is plain arithmetic. A row
    // with a steeper slope goes the table way.
    constexpr int samples = last_sample_column - first_sample_column + 1;  // 129: 16 vectors and one
    constexpr int vectors = samples / 8;
    const std::int16_t* h = heights + first_sample_column;
    const std::int16_t* t = &texture(first_sample_column - 3, v);  // at rest column u shows u - 3
    const auto slope_at = [h](int i) {
        return wasm_i16x8_sub(wasm_v128_load(h + i), wasm_v128_load(h + i + 1));
    };
    const v128_t steep = wasm_i16x8_splat(60);
    v128_t any_steep = wasm_i16x8_splat(0);
    for (int i = 0; i < 8 * vectors; i += 8) any_steep = wasm_v128_or(any_steep, wasm_i16x8_gt(wasm_i16x8_abs(slope_at(i)), steep));
    const int last_slope = h[samples - 1] - h[samples];
    if (wasm_v128_any_true(any_steep) || last_slope < -60 || last_slope > 60) {
        compose_tables(v, heights);
        return;
    }
    const v128_t one = wasm_i16x8_splat(1);
    const v128_t step_near = wasm_i16x8_splat(12), step_far = wasm_i16x8_splat(35);
    const v128_t white = wasm_i16x8_splat(255);
    // (a + b) / 2 with odd halves to the even neighbour.
    const auto half_sum = [one](v128_t sum) {
        const v128_t k = wasm_u16x8_shr(sum, 1);
        return wasm_i16x8_add(k, wasm_v128_and(wasm_v128_and(k, sum), one));
    };
    const auto sample_at = [&](int i, v128_t s) {
        const v128_t rest = wasm_v128_load(t + i);
        v128_t sample = wasm_v128_bitselect(wasm_v128_load(t + i + 1), rest, wasm_i16x8_gt(s, step_near));
        sample = wasm_v128_bitselect(wasm_v128_load(t + i + 2), sample, wasm_i16x8_gt(s, step_far));
        sample = wasm_v128_bitselect(wasm_v128_load(t + i - 1), sample, wasm_i16x8_lt(s, wasm_i16x8_neg(step_near)));
        sample = wasm_v128_bitselect(wasm_v128_load(t + i - 2), sample, wasm_i16x8_lt(s, wasm_i16x8_neg(step_far)));
        // half_of16(s): s / 2 with odd halves to even, added as brightness.
        const v128_t brightness = wasm_i16x8_shr(wasm_i16x8_add(s, wasm_v128_and(wasm_i16x8_shr(s, 1), one)), 1);
        return wasm_i16x8_min(wasm_i16x8_add(sample, brightness), white);
    };
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v) + 2 * first_sample_column;
    std::uint8_t* lower = upper + screen_width;
    std::int16_t* above = &state.upper_row(2 * first_sample_column);
    v128_t previous = wasm_i16x8_splat(0);  // lane 7: the left neighbour of the next vector's first sample
    for (int i = 0; i < 8 * vectors; i += 8) {
        const v128_t cur = sample_at(i, slope_at(i));
        const v128_t left = wasm_i16x8_shuffle(previous, cur, 7, 8, 9, 10, 11, 12, 13, 14);
        const v128_t means = half_sum(wasm_i16x8_add(left, cur));
        const v128_t below_low = wasm_i16x8_shuffle(means, cur, 0, 8, 1, 9, 2, 10, 3, 11);
        const v128_t below_high = wasm_i16x8_shuffle(means, cur, 4, 12, 5, 13, 6, 14, 7, 15);
        const v128_t upper_low = half_sum(wasm_i16x8_add(wasm_v128_load(above + 2 * i), below_low));
        const v128_t upper_high = half_sum(wasm_i16x8_add(wasm_v128_load(above + 2 * i + 8), below_high));
        wasm_v128_store(upper + 2 * i, wasm_u8x16_narrow_i16x8(upper_low, upper_high));
        wasm_v128_store(lower + 2 * i, wasm_u8x16_narrow_i16x8(below_low, below_high));
        wasm_v128_store(above + 2 * i, below_low);
        wasm_v128_store(above + 2 * i + 8, below_high);
        previous = cur;
    }
    // The last sample on its own: a whole vector would draw past column 287.
    const int i = 8 * vectors;
    const int cur = wasm_i16x8_extract_lane(sample_at(i, wasm_i16x8_splat(static_cast<std::int16_t>(last_slope))), 0);
    const int below[2] = {half_of16(static_cast<std::int16_t>(wasm_i16x8_extract_lane(previous, 7) + cur)), cur};
    for (int k = 0; k < 2; ++k) {
        const int c = 2 * i + k;
        const int sum = above[c] + below[k];
        upper[c] = static_cast<std::uint8_t>((sum >> 1) + ((sum >> 1) & sum & 1));
        lower[c] = static_cast<std::uint8_t>(below[k]);
        above[c] = static_cast<std::int16_t>(below[k]);
    }
}
#else
// a if condition else b, as a mask, so that loops of it stay branch-free.
inline std::int16_t choose(bool condition, std::int16_t a, std::int16_t b) {
    const auto mask = static_cast<std::int16_t>(-static_cast<int>(condition));
    return static_cast<std::int16_t>((a & mask) | (b & ~mask));
}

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
