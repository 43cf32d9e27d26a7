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
// work_image is held as bytes (grey levels 0..63), each row `image_stride`
// wide, below `image_margin` rows of margin. A square's top row is at least
// 75 - 50 - 63 = -38 and its bottom row at most 75 + 49 + 63 + 3 = 190, its
// columns at most 63 + 63 + 3 = 129, so every square falls inside the buffer
// and its rows above row 0 land in the margin, which is never shown.
constexpr int image_stride = 136;
constexpr int min_tilt = 5;   // tilt = round(sin(tilt_phase) * 25 + 30)
constexpr int tilts = 51;     // 5..55
constexpr int radii = 61;     // radius_map holds 0..60
constexpr int image_margin = 40;

struct State {
    // Two-dimensional tables T(i, j) hold element j * (range of i) + i.
    std::array<std::int16_t, barrel::angle_columns * texture_rows> texture_map{};
    std::array<std::int16_t, barrel::angle_columns * texture_rows> radius_map{};
    std::array<std::int16_t, 512> wrap_table{};
    std::array<std::int16_t, cosine_angles * cosine_radii> cosine_table{};
    std::array<std::int16_t, 64> sine_table{};
    std::array<std::uint8_t, image_stride * (image_margin + image_height)> work_image{};
    // Where each square goes, for every tilt: element ((tilt - 5) * 256 + q)
    // * 61 + r is the image offset of the square of angle index q at radius r
    // from the top-left of its row's squares at d = 0: 63 + h + image_stride * d.
    std::array<std::int16_t, tilts * barrel::angle_columns * radii> square_offset{};
    std::int16_t rotation = 0;
    float tilt_phase = 0;
    std::int16_t tilt = 0;
};

extern State state;

inline std::int16_t& texture_map(int u, int y) { return state.texture_map[y * barrel::angle_columns + u]; }
inline std::int16_t& radius_map(int u, int y) { return state.radius_map[y * barrel::angle_columns + u]; }
inline std::int16_t& cosine_table(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }
inline std::uint8_t& work_image(int column, int row) {
    return state.work_image[(row + image_margin) * image_stride + column];
}

void start_up();
// Compose the frame in work_image, copy it to the screen, turn by one column.
void draw_frame();

}  // namespace barrel_c

void run_barrel_c();
