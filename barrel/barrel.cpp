// barrel_a and barrel_b. Start-up shows each map file on the screen while it
// is read and reads it back pixel by pixel; the radius passes through the
// byte on the screen. A frame shows the front half of the barrel pair of rows
// by pair of rows: 65 steps from the left silhouette and 64 from the right
// one fill spans of a two-row buffer, which is smoothed onto the screen. The
// picture depends only on the maps and the rotation, so start-up draws the
// frames of all 256 rotations once and each frame copies its own.
#include "barrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display.h"
#include "host_services.h"

namespace barrel {

namespace {

// Single-precision constants, used in double expressions.
constexpr double full_turn = 6.283184f;
constexpr double half_turn = 3.1416f;
constexpr double radius_scale = 1.4f;
constexpr double radius_step = 0.7f;

constexpr int saturated_radius = 120;  // stored as 60 in a pair's first row
constexpr int frame_left = 32;          // span entry m shows at column 32 + m
constexpr int first_row_axis = 128;     // span entry of the axis, first row
constexpr int second_row_axis = 448;    // and second row, 320 entries on

void write_palette(const Variant& variant) {
    dac_write_index(0);
    for (int i = 0; i < 128; ++i) {
        dac_write(static_cast<int>(std::nearbyint(61.0 * i / 127)));
        dac_write(static_cast<int>(std::nearbyint(39.0 * i / 127)));
        dac_write(static_cast<int>(std::nearbyint(31.0 * i / 127)));
    }
    for (int e = 0; e < 128; ++e) {
        dac_write(62);
        dac_write(std::min(63, 39 + e / variant.green_divisor));
        dac_write(31 + e / variant.blue_divisor);
    }
}

void reset_state() {
    state.texture_map.fill(0);
    state.radius_map.fill(0);
    state.high_part_table.fill(0);
    state.low_part_table.fill(0);
    state.wrap_table.fill(0);
    state.cosine_table.fill(0);
    state.span_buffer.fill(0);
    state.rotation = 0;
    state.row_radius.fill(0);
    state.row_intensity.fill(0);
    state.edge_table.fill(0);
    state.shade_words.fill(0);
    state.frames.resize(static_cast<std::size_t>(angle_columns) * frame_cells);  // all drawn at start-up
}

void show_on_screen(const char* name, bool scaled) {
    show_raw_file(name, 200, [scaled](int u, int r, int b) {
        if (scaled) b = static_cast<int>(std::nearbyint(b / radius_scale));
        frame_buffer[screen_width * r + u] = static_cast<std::uint8_t>(b);
    });
}

int radius_from_pixel(int pixel) { return static_cast<int>(std::floor(pixel / radius_step)); }

// The frame loop works on one screen row at a time, in the span buffer half
// of that row. `span` points at the row's axis entry (128 or 448); d columns
// from the axis is span[d]. The rows' radii r and intensities c start at
// column `rotation`.
//
// Spans are written 8 or 16 entries at a time, which may write up to 15
// entries past a span's far end, on the side of the front (the axis). In each
// half that is harmless for the entries up to the axis: each step's span
// starts one entry past the edge of the step before, and the last step's
// edge is the axis (cosine_table(64, r) = 0), so the spans after a step
// cover everything from just past its edge to the axis, and whatever it
// wrote beyond its far end is written again. Past the axis (entries 1..16 of
// the left half, -16..-1 of the right half) a half's stores are undone: the
// left half can cover entry 1 only with a span starting at 1, the right half
// entry -1 only with one starting at -1, and the last such span's value is
// kept aside. A span of at most 8 entries is one store at its smaller end.
using Word = std::uint64_t;
constexpr Word bytes_of_one = 0x0101010101010101ull;
constexpr int word = 8;
constexpr int reach = 2 * word;  // entries past the axis a half's stores can reach

inline void store_word(std::uint8_t* at, Word w) { std::memcpy(at, &w, sizeof w); }
inline void store_two_words(std::uint8_t* at, Word w) {
    const Word two[2] = {w, w};
    std::memcpy(at, two, sizeof two);
}

// Whether a span is longer than a word.
inline bool longer_than_a_word(std::ptrdiff_t from, std::ptrdiff_t edge) {
    return static_cast<std::size_t>(edge - from + (word - 1)) > 2 * (word - 1);
}

// The entries of one row (`span` at its axis entry; radii r and intensities
// c from column `rotation` on).
void draw_row(std::uint8_t* span, const std::uint8_t* r, const std::uint8_t* c) {
    std::memset(span - 128, 0, 256);

    // Left half, x = 0..64, shade step 2x; the radius one column to the front.
    // edge[x * 128 + radius] is cosine_table(x, radius), shade[s * 64 + c] the shading
    // value of step 2x in all 8 bytes of a word. Entries between `from` and
    // `e` (and up to 15 past the larger) become the shading value.
    const std::int8_t* const edge = state.edge_table.data();
    const Word* const shade = state.shade_words.data();
    std::ptrdiff_t previous = edge[r[0]];
    Word past_axis = 0;  // entry 1, in the low byte
#pragma GCC unroll 65
    for (int x = 0; x <= 64; ++x) {
        const std::ptrdiff_t from = previous + 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x + 1]];
        const Word w = shade[2 * x * 64 + c[x]];
        past_axis = from == 1 ? w : past_axis;
        const std::ptrdiff_t lo = e < from ? e : from;
        store_word(span + lo, w);
        if (longer_than_a_word(from, e)) [[unlikely]]
            for (std::ptrdiff_t at = lo + word, last = std::max(from, e); at <= last; at += 2 * word)
                store_two_words(span + at, w);
        previous = e;
    }
    std::memset(span + 1, 0, reach);
    span[1] = static_cast<std::uint8_t>(past_axis);
    std::uint8_t before_axis[reach];  // entries -16..-1
    std::memcpy(before_axis, span - reach, reach);

    // Right half, x = 127 down to 64, shade step 255 - 2x, the radius one
    // column to the front; the same towards smaller entries (up to 15 before
    // the smaller end). `past_axis` is entry -1.
    previous = edge[127 * cosine_radii + r[127]];
    past_axis = span[-1];
#pragma GCC unroll 64
    for (int x = 127; x >= 64; --x) {
        const std::ptrdiff_t from = previous - 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x - 1]];
        const Word w = shade[(255 - 2 * x) * 64 + c[x]];
        past_axis = from == -1 ? w : past_axis;
        const std::ptrdiff_t hi = e < from ? from : e;
        store_word(span + hi - (word - 1), w);
        if (longer_than_a_word(from, e)) [[unlikely]]
            for (std::ptrdiff_t at = hi - word, first = std::min(from, e); at >= first; at -= 2 * word)
                store_two_words(span + at - (2 * word - 1), w);
        previous = e;
    }
    std::memcpy(span - reach, before_axis, reach);
    span[-1] = static_cast<std::uint8_t>(past_axis);
}

// Each pixel the sum of two neighbouring entries: entries -128..127 give
// the 255 pixels of columns 33..287 (column 160 + d holds entries d - 1 and d).
inline void output_row(const std::uint8_t* span, std::uint8_t* out) {
    for (int m = 1; m <= 255; ++m) out[m - 1] = static_cast<std::uint8_t>(span[m - 128] + span[m - 129]);
}

void prepare_frame_tables() {
    for (int i = 0; i < shown_rows; ++i) {
        const int p = first_pair + i / 2;
        const auto& part = i % 2 == 0 ? state.high_part_table : state.low_part_table;
        for (int u = 0; u < row_columns; ++u) {
            const int column = state.wrap_table[u];
            state.row_radius[i * row_columns + u] = static_cast<std::uint8_t>(part[radius_map(column, p)]);
            state.row_intensity[i * row_columns + u] = static_cast<std::uint8_t>(part[texture_map(column, p)]);
        }
    }
    for (int a = 0; a < cosine_angles; ++a)
        for (int r = 0; r < cosine_radii; ++r)
            state.edge_table[a * cosine_radii + r] = static_cast<std::int8_t>(cosine_table(a, r));
    for (int s = 0; s < cosine_angles; ++s)
        for (int c = 0; c < 64; ++c)
            state.shade_words[s * 64 + c] = static_cast<std::uint8_t>(cosine_table(s, c) + c) * bytes_of_one;
}

}  // namespace

const Variant barrel_a_variant{"DIST11.RAW", "DIST10.RAW", true, 5, 6};
const Variant barrel_b_variant{"DIST5.RAW", "DIST4.RAW", false, 10, 12};

State state;

void start_up(const Variant& variant) {
    enter_graphics_mode();
    clear_screen();
    write_palette(variant);
    reset_state();
    for (int i = 0; i < 16384; ++i) {
        state.low_part_table[i] = static_cast<std::int16_t>(i % 128);
        state.high_part_table[i] = static_cast<std::int16_t>(i / 128);
    }

    show_on_screen(variant.texture_file, false);
    for (int p = 0; p < 100; ++p) {
        for (int u = 0; u < angle_columns; ++u)
            texture_map(u, p) = static_cast<std::int16_t>(128 * (get_pixel(u, 2 * p) / 4));
        for (int u = 0; u < angle_columns; ++u)
            texture_map(u, p) = static_cast<std::int16_t>(texture_map(u, p) + get_pixel(u, 2 * p + 1) / 4);
    }

    show_on_screen(variant.radius_file, variant.radius_scaled);
    for (int p = 0; p < 100; ++p) {
        for (int u = 0; u < angle_columns; ++u) {
            int v = radius_from_pixel(get_pixel(u, 2 * p));
            radius_map(u, p) = static_cast<std::int16_t>(v < saturated_radius ? 128 * v : 128 * 60);
        }
        for (int u = 0; u < angle_columns; ++u) {
            int v = radius_from_pixel(get_pixel(u, 2 * p + 1));
            radius_map(u, p) = static_cast<std::int16_t>(radius_map(u, p) + std::min(v, saturated_radius));
        }
    }
    clear_screen();

    fill_wrap_table(state.wrap_table);
    for (int a = 0; a < cosine_angles; ++a)
        for (int r = 0; r < cosine_radii; ++r)
            cosine_table(a, r) = static_cast<std::int16_t>(
                std::nearbyint(std::cos(a * full_turn / 256 + half_turn) * r));
    prepare_frame_tables();
    draw_all_rotations();
}

void draw_all_rotations() {
    std::uint8_t* const first = state.span_buffer.data() + first_row_axis;
    std::uint8_t* const second = state.span_buffer.data() + second_row_axis;
    std::uint8_t* out = state.frames.data();
    for (int rotation = 0; rotation < angle_columns; ++rotation)
        for (int i = 0; i < shown_rows; i += 2, out += 2 * shown_columns) {
            const std::size_t at = static_cast<std::size_t>(i) * row_columns + rotation;
            const std::uint8_t* r = &state.row_radius[at];
            const std::uint8_t* c = &state.row_intensity[at];
            draw_row(first, r, c);
            draw_row(second, r + row_columns, c + row_columns);
            output_row(first, out);
            output_row(second, out + shown_columns);
        }
}

void draw_frame() {
    const int rotation = state.rotation;
    const std::uint8_t* in = &state.frames[static_cast<std::size_t>(rotation) * frame_cells];
    for (int i = 0; i < shown_rows; ++i, in += shown_columns)
        std::memcpy(frame_buffer + screen_width * (2 * first_pair + i) + frame_left + 1, in, shown_columns);
    state.rotation = static_cast<std::int16_t>(rotation + 1 == 256 ? 0 : rotation + 1);
}

void run(const Variant& variant) {
    start_up(variant);
    while (poll_key().empty()) draw_frame();
    end_program();
}

}  // namespace barrel

void run_barrel_a() { barrel::run(barrel::barrel_a_variant); }
void run_barrel_b() { barrel::run(barrel::barrel_b_variant); }
