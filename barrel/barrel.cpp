// barrel_a and barrel_b. Start-up shows each map file on the screen while it
// is read and reads it back a row pair at a time; the radius passes through the
// byte on the screen. A frame shows the front half of the barrel pair of rows
// by pair of rows: 65 steps from the left silhouette and 64 from the right
// one fill spans of a two-row buffer, which is smoothed onto the screen.
// This is the plain picture, step by step as the frame loop is written; the
// frames the programs show come from barrel_fast.cpp.
#include "barrel.h"
#include "barrel_fast.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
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

    fast::prepare(state.texture_map, state.radius_map, state.cosine_table);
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

bool available(Path path) { return fast::available(path); }

void draw_picture(Path path, int rotation) {
    if (path != Path::plain) return fast::draw_picture(path, rotation);
    for (int p = first_pair; p <= last_pair; ++p) {
        fill_pair(p, rotation);
        output_pair(p);
    }
}

void frame() {
    const Path fastest = lanes::fastest<Path>();
    draw_picture(available(fastest) ? fastest : Path::plain, state.rotation);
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
