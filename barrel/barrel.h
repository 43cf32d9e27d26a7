// barrel_a and barrel_b: a textured solid of revolution turning about its
// vertical axis, shaded towards its silhouettes, drawn from packed row-pair
// maps with table look-ups and integer additions.
#pragma once

#include <array>
#include <cstdint>

#include "barrel_files.h"

namespace barrel {

constexpr int map_pairs = 101;         // pair 100 is never filled or read
constexpr int cosine_angles = 129;     // a 0..128
constexpr int cosine_radii = 128;      // r 0..127
constexpr int span_entries = 577;

// What tells the two programs apart.
struct Variant {
    const char* texture_file;
    const char* radius_file;
    bool radius_scaled;     // radius bytes shown as round(b / 1.4)
    int green_divisor;      // light half: green 39 + e / green_divisor (at most 63)
    int blue_divisor;       //             blue 31 + e / blue_divisor
};

extern const Variant barrel_a_variant;
extern const Variant barrel_b_variant;

struct State {
    // Two-dimensional tables T(i, j) hold element j * (range of i) + i.
    std::array<std::int16_t, angle_columns * map_pairs> texture_map{};
    std::array<std::int16_t, angle_columns * map_pairs> radius_map{};
    std::array<std::int16_t, 16384> high_part_table{};
    std::array<std::int16_t, 16384> low_part_table{};
    std::array<std::int16_t, 512> wrap_table{};
    std::array<std::int16_t, cosine_angles * cosine_radii> cosine_table{};
    std::array<std::int16_t, span_entries> span_buffer{};
    std::int16_t rotation = 0;
    std::int16_t texture_column = 0;
    std::int16_t edge_a = 0;
    std::int16_t edge_b = 0;
};

extern State state;

inline std::int16_t& texture_map(int u, int p) { return state.texture_map[p * angle_columns + u]; }
inline std::int16_t& radius_map(int u, int p) { return state.radius_map[p * angle_columns + u]; }
inline std::int16_t& cosine_table(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }

// Mode, palette, both maps read through the screen, the tables; screen black.
void start_up(const Variant& variant);
// Row pairs 9..99 into the frame buffer, then the turn by one angle column.
void draw_frame();
// start_up, then frames until a key.
void run(const Variant& variant);

}  // namespace barrel

void run_barrel_a();
void run_barrel_b();
