// barrel_c: a textured solid of revolution seen from in front and above at a
// swinging elevation, near and far sides drawn as 4x4 squares into an
// off-screen image that is copied to the left of the screen.
#pragma once

#include <array>
#include <cstdint>

#include "barrel_files.h"

namespace barrel_c {

constexpr int texture_rows = 100;
constexpr int cosine_angles = 192;  // a 0..191
constexpr int cosine_radii = 64;    // r 0..63
constexpr int image_width = 129;    // columns 0..128
constexpr int image_height = 200;

struct State {
    // Two-dimensional tables T(i, j) hold element j * (range of i) + i.
    std::array<std::int16_t, barrel::angle_columns * texture_rows> texture_map{};
    std::array<std::int16_t, barrel::angle_columns * texture_rows> radius_map{};
    std::array<std::int16_t, 512> wrap_table{};
    std::array<std::int16_t, cosine_angles * cosine_radii> cosine_table{};
    std::array<std::int16_t, 64> sine_table{};
    std::array<std::int16_t, image_width * image_height> work_image{};
    std::int16_t rotation = 0;
    float tilt_phase = 0;
    std::int16_t tilt = 0;
};

extern State state;

inline std::int16_t& texture_map(int u, int y) { return state.texture_map[y * barrel::angle_columns + u]; }
inline std::int16_t& radius_map(int u, int y) { return state.radius_map[y * barrel::angle_columns + u]; }
inline std::int16_t& cosine_table(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }
inline std::int16_t& work_image(int column, int row) { return state.work_image[row * image_width + column]; }

void start_up();
// Compose the frame in work_image, copy it to the screen, turn by one column.
void draw_frame();

}  // namespace barrel_c

void run_barrel_c();
