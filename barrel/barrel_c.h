// barrel_c: a textured solid of revolution seen from in front and above at a
// swinging elevation, near and far sides drawn as 4x4 squares into an
// off-screen image that is copied to the left of the screen.
#pragma once

#include <cstdint>
#include <span>

#include "barrel_files.h"

namespace barrel_c {

constexpr int texture_rows = 100;
constexpr int cosine_angles = 192;  // a 0..191
constexpr int cosine_radii = 64;    // r 0..63
constexpr int image_width = 129;    // columns 0..128
constexpr int image_height = 200;

void start_up();
// Compose the frame in work_image, copy it to the screen, turn by one column.
void frame();

// Read-only views of the program's tables after start_up. Two-dimensional
// tables T(i, j) hold element j * (range of i) + i.
std::span<const std::int16_t> texture_map();   // (u, y): grey level 1..63
std::span<const std::int16_t> radius_map();    // (u, y): radius 0..60
std::span<const std::int16_t> cosine_table();  // (a, r), a 0..191, r 0..63
std::span<const std::int16_t> sine_table();    // 0..63
// work_image(column, row) as the last frame left it, column 0..128, row 0..199.
int work_image(int column, int row);
int rotation();
int tilt();
float tilt_phase();

}  // namespace barrel_c

void run_barrel_c();
