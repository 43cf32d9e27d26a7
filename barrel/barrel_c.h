// barrel_c: a textured solid of revolution seen from in front and above at a
// swinging elevation, near and far sides drawn as 4x4 squares into an
// off-screen image that is copied to the left of the screen.
#pragma once

#include <cstdint>
#include <span>

#include "barrel_files.h"
#include "paths.h"

namespace barrel_c {

constexpr int texture_rows = 100;
constexpr int cosine_angles = 192;  // a 0..191
constexpr int cosine_radii = 64;    // r 0..63
constexpr int image_width = 129;    // columns 0..128
constexpr int image_height = 200;
// In memory work_image's rows are `image_stride` wide, below `image_margin`
// rows of margin. A square's top row is at least 75 - 50 - 63 = -38 and its
// bottom row at most 75 + 49 + 63 + 3 = 190, its columns at most 63 + 63 + 3
// = 129, so every square falls inside and its rows above row 0 land in the
// margin, which is never shown. The stride keeps every row of 32-bit stamps
// on a 64-byte boundary.
constexpr int image_stride = 144;
constexpr int image_margin = 40;
// The part of the image the screen shows, at the same place.
constexpr int first_copied_row = 20, last_copied_row = 180, copied_columns = 128;

void start_up();
// Swing the tilt, draw the picture of the rotation at that tilt, turn by one
// column.
void frame();

// The picture of one rotation (0..255) at one tilt (5..55) on one of its
// paths: composed in work_image, rows 20..180 and columns 0..127 copied to
// the screen times 4. plain draws each square's 16 pixels; the lanes paths
// (barrel_c_fast.cpp) draw each square as a single store and make the
// screen's part from those a vector of columns at a time, 4 with 128-bit
// lanes, 8 with 256-bit ones. All give the same bytes; frame() takes the
// fastest available.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw_picture(Path path, int rotation, int tilt);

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
