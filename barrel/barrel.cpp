// barrel_a and barrel_b. Start-up shows each map file on the screen while it
// is read and reads it back a row pair at a time; the radius passes through the
// byte on the screen. A frame shows the front half of the barrel pair of rows
// by pair of rows: 65 steps from the left silhouette and 64 from the right
// one fill spans of a two-row buffer, which is smoothed onto the screen.
#include "barrel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "display.h"
#include "host_services.h"
#include "numbers.h"

namespace barrel {

namespace {

// Single-precision constants, used in double expressions.
constexpr double full_turn = 6.283184f;
constexpr double half_turn = 3.1416f;
constexpr double radius_scale = 1.4f;
constexpr double radius_step = 0.7f;

constexpr int saturated_radius = 120;  // stored as 60 in a pair's first row
constexpr int frame_left = 32;         // span entry m shows at column 32 + m
constexpr int first_row_axis = 128;    // span entry of the axis, first row
constexpr int second_row_axis = 448;   // and second row, 320 entries on
constexpr int intensities = 64;        // texture intensities 0..63
constexpr int shown_rows = 2 * (last_pair - first_pair + 1);
constexpr int row_columns = angle_columns + 128;  // a picture reads 129 columns on from its rotation

struct State {
    // Two-dimensional tables T(i, j) hold element j * (range of i) + i.
    std::array<std::int16_t, angle_columns * map_pairs> texture_map{};
    std::array<std::int16_t, angle_columns * map_pairs> radius_map{};
    std::array<std::int16_t, cosine_angles * cosine_radii> cosine_table{};
    std::int16_t rotation = 0;

    // The frame loop's own tables, filled when the step-by-step picture is
    // first drawn: the frames the program shows read none of them, so its
    // start-up leaves their pages untouched. They lie together, after the
    // tables start-up fills.
    bool frame_loop_tables_filled = false;
    std::array<std::int16_t, 16384> high_part_table{};  // i / 128: a pair value's first row
    std::array<std::int16_t, 16384> low_part_table{};   // i % 128: its second row
    std::array<std::int16_t, 512> wrap_table{};         // i % 256: the angle column of a column sum
    // The two rows of the pair being drawn: entry 128 + d (first row) and
    // 448 + d (second row) is the cell d columns from the axis.
    std::array<std::int16_t, span_entries> span_buffer{};

    // For draw_picture: cosine_table as bytes with each angle's radii
    // together, and the shading value cosine_table(s, c) + c for s 0..128,
    // c 0..63.
    std::array<std::int8_t, cosine_angles * cosine_radii> edge_bytes{};
    std::array<std::uint8_t, cosine_angles * intensities> shade_bytes{};
    // Per shown row (the first row of pair 9 first), its radii and
    // intensities, columns 256..383 repeating 0..127 so that no column of a
    // picture needs wrapping.
    std::array<std::uint8_t, shown_rows * row_columns> row_radius{};
    std::array<std::uint8_t, shown_rows * row_columns> row_intensity{};
};

State state;

std::int16_t& texture_at(int u, int p) { return state.texture_map[p * angle_columns + u]; }
std::int16_t& radius_at(int u, int p) { return state.radius_map[p * angle_columns + u]; }
std::int16_t& cosine_at(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }

// ---- Start-up -------------------------------------------------------------

void write_palette(const Variant& variant) {
    dac_write_index(0);
    for (int i = 0; i < 128; ++i) {
        dac_write(static_cast<int>(rounded(61.0 * i / 127)));
        dac_write(static_cast<int>(rounded(39.0 * i / 127)));
        dac_write(static_cast<int>(rounded(31.0 * i / 127)));
    }
    for (int e = 0; e < 128; ++e) {
        dac_write(62);
        dac_write(std::min(63, 39 + e / variant.green_divisor));
        dac_write(31 + e / variant.blue_divisor);
    }
}

void show_on_screen(const char* name, bool scaled) {
    static const auto scaled_byte = of_every_byte([](int b) { return rounded(b / radius_scale); });
    show_raw_file(name, 200, [scaled](int u, int r, int b) {
        if (scaled) b = scaled_byte[b];
        frame_buffer[screen_width * r + u] = static_cast<std::uint8_t>(b);
    });
}

// Row y of the screen from column 0, as get_pixel reads it: the maps' 256
// columns lie within the screen.
const std::uint8_t* screen_row(int y) { return frame_buffer + screen_width * y; }

void read_texture_map(const Variant& variant) {
    show_on_screen(variant.texture_file, false);
    for (int p = 0; p < 100; ++p) {
        const std::uint8_t* first = screen_row(2 * p);
        const std::uint8_t* second = screen_row(2 * p + 1);
        for (int u = 0; u < angle_columns; ++u) texture_at(u, p) = wrap16(128 * (first[u] / 4) + second[u] / 4);
    }
}

void read_radius_map(const Variant& variant) {
    static const auto radius = of_every_byte([](int pixel) { return std::floor(pixel / radius_step); });
    show_on_screen(variant.radius_file, variant.radius_scaled);
    for (int p = 0; p < 100; ++p) {
        const std::uint8_t* first = screen_row(2 * p);
        const std::uint8_t* second = screen_row(2 * p + 1);
        for (int u = 0; u < angle_columns; ++u) {
            const int v1 = radius[first[u]], v2 = radius[second[u]];
            radius_at(u, p) = wrap16((v1 < saturated_radius ? 128 * v1 : 128 * 60) + std::min(v2, saturated_radius));
        }
    }
}

void fill_tables() {
    fill_cosine_table(state.cosine_table.data(), cosine_angles, cosine_radii, full_turn, half_turn);

    for (int a = 0; a < cosine_angles; ++a)
        for (int r = 0; r < cosine_radii; ++r)
            state.edge_bytes[a * cosine_radii + r] = static_cast<std::int8_t>(cosine_at(a, r));
    for (int s = 0; s < cosine_angles; ++s)
        for (int c = 0; c < intensities; ++c)
            state.shade_bytes[s * intensities + c] = static_cast<std::uint8_t>(cosine_at(s, c) + c);
    // A pair value's first row is its value / 128, its second row value % 128.
    for (int i = 0; i < shown_rows; ++i) {
        const int p = first_pair + i / 2;
        auto part = [first = i % 2 == 0](int value) { return static_cast<std::uint8_t>(first ? value / 128 : value % 128); };
        std::uint8_t* const radii = &state.row_radius[i * row_columns];
        std::uint8_t* const intensity = &state.row_intensity[i * row_columns];
        for (int u = 0; u < angle_columns; ++u) {
            radii[u] = part(radius_at(u, p));
            intensity[u] = part(texture_at(u, p));
        }
        // The columns past the turn repeat its first ones.
        std::copy_n(radii, row_columns - angle_columns, radii + angle_columns);
        std::copy_n(intensity, row_columns - angle_columns, intensity + angle_columns);
    }
}

// ---- The frame, step by step ----------------------------------------------

void fill_frame_loop_tables() {
    if (state.frame_loop_tables_filled) return;
    for (int i = 0; i < 16384; ++i) {
        state.low_part_table[i] = wrap16(i % 128);
        state.high_part_table[i] = wrap16(i / 128);
    }
    for (int i = 0; i < 512; ++i) state.wrap_table[i] = wrap16(i % angle_columns);
    state.frame_loop_tables_filled = true;
}

// Every entry between `end1` and `end2`, both included, becomes the shading
// value of intensity c at shade step s.
void fill_span(int end1, int end2, int c, int s) {
    const auto value = wrap16(cosine_at(s, c) + c);
    for (int i = std::min(end1, end2); i <= std::max(end1, end2); ++i) state.span_buffer[i] = value;
}

// Row pair p of the picture of `rotation` into span_buffer.
void fill_pair(int p, int rotation) {
    fill_frame_loop_tables();
    auto T = [p](int column) { return static_cast<int>(texture_at(state.wrap_table[column], p)); };
    auto R = [p](int column) { return static_cast<int>(radius_at(state.wrap_table[column], p)); };
    auto high = [](int v) { return static_cast<int>(state.high_part_table[v]); };
    auto low = [](int v) { return static_cast<int>(state.low_part_table[v]); };
    std::fill(state.span_buffer.begin(), state.span_buffer.begin() + 257, 0);
    std::fill(state.span_buffer.begin() + 320, state.span_buffer.end(), 0);

    // Left half, from the left silhouette to the front; the radius that
    // places a texture column comes from the next column towards the front.
    int edge_a = cosine_at(0, high(R(rotation)));
    int edge_b = cosine_at(0, low(R(rotation)));
    int texture_column = rotation;
    for (int x = 0; x <= 64; ++x, ++texture_column) {
        const int s = 2 * x;
        const int t = T(texture_column), r = R(texture_column + 1);
        int from = edge_a + 1;
        edge_a = cosine_at(x, high(r));
        fill_span(first_row_axis + edge_a, first_row_axis + from, high(t), s);
        from = edge_b + 1;
        edge_b = cosine_at(x, low(r));
        fill_span(second_row_axis + edge_b, second_row_axis + from, low(t), s);
    }

    // Right half, from the right silhouette to the front.
    edge_a = cosine_at(127, high(R(rotation + 127)));
    edge_b = cosine_at(127, low(R(rotation + 127)));
    texture_column = rotation + 127;
    for (int x = 127; x >= 64; --x, --texture_column) {
        const int s = 255 - 2 * x;  // 1, 3, .. 127
        const int t = T(texture_column), r = R(texture_column - 1);
        int from = edge_a - 1;
        edge_a = cosine_at(x, high(r));
        fill_span(first_row_axis + edge_a, first_row_axis + from, high(t), s);
        from = edge_b - 1;
        edge_b = cosine_at(x, low(r));
        fill_span(second_row_axis + edge_b, second_row_axis + from, low(t), s);
    }
}

// Each pixel the sum of two neighbouring entries, which smooths the row.
void output_pair(int p) {
    const int base = 640 * p + frame_left;
    for (int m = 1; m <= 255; ++m) frame_buffer[base + m] = static_cast<std::uint8_t>(state.span_buffer[m] + state.span_buffer[m - 1]);
    for (int m = 321; m <= 575; ++m) frame_buffer[base + m] = static_cast<std::uint8_t>(state.span_buffer[m] + state.span_buffer[m - 1]);
}

// ---- The same frame, fast -------------------------------------------------
//
// Each row is a byte row of its own, `axis` pointing at its axis entry. A
// span of at most 8 entries is one 8-byte store from its end away from the
// axis, writing up to 7 entries past its far end; a longer one is written
// exactly. Within a half, such over-stores are harmless on the half's own
// side of the axis: the spans that follow a step cover everything from just
// past its edge to the axis (each starts one entry past the edge before it,
// and the last edge, cosine_table(64, r), is the axis), so they write those
// entries again. Past the axis (entries 1..8 for the left half, -8..-1 for
// the right half) the stores are undone afterwards: there a half truly
// writes only entry 1 (left) or -1 (right), and only with a span that starts
// there, so the last such span's value is kept aside and put back. Words
// are little-endian: entry i of a word at entry n is its byte i - n.

using Word = std::uint64_t;
constexpr int word = sizeof(Word);
constexpr Word bytes_of_one = 0x0101010101010101ull;
constexpr int row_bytes = 256;  // entries -128..127; spans stay within -121..121

void store_word(std::uint8_t* at, Word w) { std::memcpy(at, &w, sizeof w); }
Word load_word(const std::uint8_t* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The row set to 0 (as explicit stores: a library memset of 256 bytes costs
// more than it saves here).
void clear_row(std::uint8_t* row) {
#pragma GCC unroll 32
    for (int at = 0; at < row_bytes; at += word) store_word(row + at, 0);
}

// The smaller and the larger of from and from + d, without a branch (which
// way a span runs follows the radii and is not predictable). d >> sign_bit
// is all ones for a negative d, else 0.
constexpr int sign_bit = std::numeric_limits<std::ptrdiff_t>::digits;
std::ptrdiff_t smaller(std::ptrdiff_t from, std::ptrdiff_t d) { return from + (d & (d >> sign_bit)); }
std::ptrdiff_t larger(std::ptrdiff_t from, std::ptrdiff_t d) { return from + (d & ~(d >> sign_bit)); }

// Entries lo..hi (more than 8) of the row at `axis` become the low byte of w.
[[gnu::noinline]] void fill_long(std::uint8_t* axis, std::ptrdiff_t lo, std::ptrdiff_t hi, Word w) {
    for (std::ptrdiff_t at = lo; at < hi - (word - 1); at += word) store_word(axis + at, w);
    store_word(axis + hi - (word - 1), w);
}

// One row of the picture: `axis` at its axis entry, its radii r and
// intensities c from the column at the left silhouette on.
void draw_row(std::uint8_t* axis, const std::uint8_t* r, const std::uint8_t* c) {
    const std::int8_t* const edge = state.edge_bytes.data();
    const std::uint8_t* const shade = state.shade_bytes.data();
    clear_row(axis - 128);

    std::ptrdiff_t previous = edge[r[0]];
    Word entry_one = 0;
#pragma GCC unroll 65
    for (int x = 0; x <= 64; ++x) {
        const std::ptrdiff_t from = previous + 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x + 1]];
        const Word w = shade[2 * x * intensities + c[x]] * bytes_of_one;
        const std::ptrdiff_t d = e - from;
        entry_one = from == 1 ? w : entry_one;
        if (static_cast<std::size_t>(d + (word - 1)) < 2 * word - 1) [[likely]]
            store_word(axis + smaller(from, d), w);
        else
            fill_long(axis, smaller(from, d), larger(from, d), w);
        previous = e;
    }
    store_word(axis + 1, entry_one & 0xff);

    previous = edge[127 * cosine_radii + r[127]];
    const Word before_axis = load_word(axis - word);  // entries -8..-1
    Word entry_minus_one = before_axis >> 56;
#pragma GCC unroll 64
    for (int x = 127; x >= 64; --x) {
        const std::ptrdiff_t from = previous - 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x - 1]];
        const Word w = shade[(255 - 2 * x) * intensities + c[x]] * bytes_of_one;
        const std::ptrdiff_t d = e - from;
        entry_minus_one = from == -1 ? w : entry_minus_one;
        if (static_cast<std::size_t>(d + (word - 1)) < 2 * word - 1) [[likely]]
            store_word(axis + larger(from, d) - (word - 1), w);
        else
            fill_long(axis, smaller(from, d), larger(from, d), w);
        previous = e;
    }
    store_word(axis - word, (before_axis & ~(Word{0xff} << 56)) | (entry_minus_one << 56));
}

// Columns 33..287 of one row: column 160 + d is entries d - 1 and d.
void output_row(const std::uint8_t* axis, std::uint8_t* out) {
    for (int m = 1; m <= 255; ++m) out[m] = static_cast<std::uint8_t>(axis[m - 128] + axis[m - 129]);
}

}  // namespace

const Variant barrel_a_variant{"DIST11.RAW", "DIST10.RAW", true, 5, 6};
const Variant barrel_b_variant{"DIST5.RAW", "DIST4.RAW", false, 10, 12};

void start_up(const Variant& variant) {
    enter_graphics_mode();
    clear_screen();
    write_palette(variant);
    reset_state(state);
    read_texture_map(variant);
    read_radius_map(variant);
    clear_screen();
    fill_tables();
}

void draw_plain_picture(int rotation) {
    for (int p = first_pair; p <= last_pair; ++p) {
        fill_pair(p, rotation);
        output_pair(p);
    }
}

void draw_picture(int rotation) {
    alignas(16) std::uint8_t row[row_bytes];
    for (int i = 0; i < shown_rows; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * row_columns + rotation;
        draw_row(row + 128, &state.row_radius[at], &state.row_intensity[at]);
        output_row(row + 128, frame_buffer + screen_width * (2 * first_pair + i) + frame_left);
    }
}

void frame() {
    draw_picture(state.rotation);
    state.rotation = wrap16(state.rotation + 1 == 256 ? 0 : state.rotation + 1);
}

std::span<const std::int16_t> texture_map() { return state.texture_map; }
std::span<const std::int16_t> radius_map() { return state.radius_map; }
std::span<const std::int16_t> cosine_table() { return state.cosine_table; }

std::span<const std::int16_t> pair_span(int p, int rotation) {
    fill_pair(p, rotation);
    return state.span_buffer;
}

int rotation() { return state.rotation; }

namespace {

void run(const Variant& variant) {
    start_up(variant);
    frames_until_key(frame);
    end_program();
}

}  // namespace

}  // namespace barrel

void run_barrel_a() { barrel::run(barrel::barrel_a_variant); }
void run_barrel_b() { barrel::run(barrel::barrel_b_variant); }
