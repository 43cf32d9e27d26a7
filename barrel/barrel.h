// barrel_a and barrel_b: a textured solid of revolution turning about its
// vertical axis, shaded towards its silhouettes, drawn from packed row-pair
// maps with table look-ups and integer additions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "barrel_files.h"

namespace barrel {

constexpr int map_pairs = 101;         // pair 100 is never filled or read
constexpr int cosine_angles = 129;     // a 0..128
constexpr int cosine_radii = 128;      // r 0..127
constexpr int span_entries = 577;
constexpr int first_pair = 9;          // pairs 0..8 are never shown
constexpr int last_pair = 99;
constexpr int shown_rows = 2 * (last_pair - first_pair + 1);
constexpr int row_columns = angle_columns + 128;  // rotation + 0..128, unwrapped
constexpr int shown_columns = 255;                // screen columns 33..287
constexpr int frame_cells = shown_rows * shown_columns;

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
    // The two-row work buffer: entry 128 + d (first row) and 448 + d (second
    // row) hold the cell d columns from the axis; values 0..126 fit a byte.
    std::array<std::uint8_t, span_entries> span_buffer{};
    std::int16_t rotation = 0;

    // Worked out once from the tables above for the frame loop: per shown
    // screen row (first row of pair 9 first) its radii and intensities as
    // bytes, columns 256..383 repeating 0..127 so that no column needs
    // wrapping; cosine_table as bytes with each angle's 128 radii together;
    // the shading value cosine_table(s, c) + c for s 0..128, c 0..63, in
    // every byte of a word.
    std::array<std::uint8_t, shown_rows * row_columns> row_radius{};
    std::array<std::uint8_t, shown_rows * row_columns> row_intensity{};
    std::array<std::int8_t, cosine_angles * cosine_radii> edge_table{};
    std::array<std::uint64_t, cosine_angles * 64> shade_words{};
    // The picture depends on the maps and `rotation` alone: the columns
    // 33..287 of rows 18..199 of every rotation's frame, drawn at start-up,
    // frame_cells bytes per rotation.
    std::vector<std::uint8_t> frames;
};

extern State state;

inline std::int16_t& texture_map(int u, int p) { return state.texture_map[p * angle_columns + u]; }
inline std::int16_t& radius_map(int u, int p) { return state.radius_map[p * angle_columns + u]; }
inline std::int16_t& cosine_table(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }

// Mode, palette, both maps read through the screen, the tables; screen black.
void start_up(const Variant& variant);
// Every rotation's frame into state.frames (the last part of start_up).
void draw_all_rotations();
// Row pairs 9..99 of the current rotation into the frame buffer, then the
// turn by one angle column.
void draw_frame();
// start_up, then frames until a key.
void run(const Variant& variant);

}  // namespace barrel

void run_barrel_a();
void run_barrel_b();
