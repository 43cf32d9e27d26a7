// barrel_a and barrel_b. Start-up shows each map file on the screen while it
// is read and reads it back pixel by pixel; the radius passes through the
// byte on the screen. Each frame draws the front half of the barrel pair of
// rows by pair of rows: 65 steps from the left silhouette and 64 from the
// right one fill spans of a two-row buffer, which is smoothed onto the screen.
#include "barrel.h"

#include <algorithm>
#include <cmath>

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
constexpr int first_pair = 9;           // pairs 0..8 are never shown
constexpr int last_pair = 99;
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
    state.texture_column = 0;
    state.edge_a = 0;
    state.edge_b = 0;
}

void show_on_screen(const char* name, bool scaled) {
    show_raw_file(name, 200, [scaled](int u, int r, int b) {
        if (scaled) b = static_cast<int>(std::nearbyint(b / radius_scale));
        frame_buffer[screen_width * r + u] = static_cast<std::uint8_t>(b);
    });
}

int radius_from_pixel(int pixel) { return static_cast<int>(std::floor(pixel / radius_step)); }

// Entries between the two ends, both included, whichever is the smaller.
// Spans are mostly a few entries long: a plain store loop.
inline void fill_span(std::int16_t* span, int end1, int end2, int value) {
    std::int16_t* entry = span + std::min(end1, end2);
    std::int16_t* const last = span + std::max(end1, end2);
    const auto v = static_cast<std::int16_t>(value);
    do {
        *entry = v;
    } while (entry++ != last);
}

// One angle step of one half: texture pair t, radius pair r (of the neighbour
// towards the front), shade step s, angle step x. `toward_front` is +1 in the
// left half and -1 in the right half: the span starts one entry past the
// edge reached so far.
inline void draw_step(std::int16_t* span, const std::int16_t* cosine, int x, int s, int t, int r,
                      int toward_front, int& edge_a, int& edge_b) {
    const auto& high = state.high_part_table;
    const auto& low = state.low_part_table;
    auto cos_at = [cosine](int a, int radius) { return cosine[radius * cosine_angles + a]; };
    int from = edge_a + toward_front;
    edge_a = cos_at(x, high[r]);
    int c = high[t];
    fill_span(span, first_row_axis + edge_a, first_row_axis + from, cos_at(s, c) + c);
    from = edge_b + toward_front;
    edge_b = cos_at(x, low[r]);
    c = low[t];
    fill_span(span, second_row_axis + edge_b, second_row_axis + from, cos_at(s, c) + c);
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
}

void draw_frame() {
    const auto& wrap = state.wrap_table;
    const auto& high = state.high_part_table;
    const auto& low = state.low_part_table;
    const std::int16_t* cosine = state.cosine_table.data();
    std::int16_t* span = state.span_buffer.data();
    const int rotation = state.rotation;

    for (int p = first_pair; p <= last_pair; ++p) {
        const int base = 640 * p + frame_left;
        const std::int16_t* texture_row = &texture_map(0, p);
        const std::int16_t* radius_row = &radius_map(0, p);
        auto T = [&](int c) { return texture_row[wrap[c]]; };
        auto R = [&](int c) { return radius_row[wrap[c]]; };
        state.span_buffer.fill(0);  // 257..319 are never used: clearing them changes nothing

        // Left half: from the left silhouette to the front.
        int edge_a = cosine_table(0, high[R(rotation)]);
        int edge_b = cosine_table(0, low[R(rotation)]);
        int texture_column = rotation;
        for (int x = 0; x <= 64; ++x, ++texture_column)
            draw_step(span, cosine, x, 2 * x, T(texture_column), R(texture_column + 1), 1, edge_a,
                      edge_b);

        // Right half: from the right silhouette to the front.
        edge_a = cosine_table(127, high[R(rotation + 127)]);
        edge_b = cosine_table(127, low[R(rotation + 127)]);
        texture_column = rotation + 127;
        for (int x = 127; x >= 64; --x, --texture_column)
            draw_step(span, cosine, x, 255 - 2 * x, T(texture_column), R(texture_column - 1), -1,
                      edge_a, edge_b);
        state.edge_a = static_cast<std::int16_t>(edge_a);
        state.edge_b = static_cast<std::int16_t>(edge_b);
        state.texture_column = static_cast<std::int16_t>(texture_column);

        // Smoothed output: each pixel the sum of two neighbouring entries.
        std::uint8_t* out = frame_buffer + base;
        for (int m = 1; m <= 255; ++m) out[m] = static_cast<std::uint8_t>(span[m] + span[m - 1]);
        for (int m = 321; m <= 575; ++m) out[m] = static_cast<std::uint8_t>(span[m] + span[m - 1]);
    }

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
