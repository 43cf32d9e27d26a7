// globe_bump: a small globe made from two raw maps, lit by a light that
// circles it, with a relief taken from the maps. "+" and "-" change its size,
// "4" and "6" turn it, Q ends.
#pragma once

#include <cstdint>
#include <span>

#include "paths.h"

namespace globe_bump {

// The ranges of the tables: root_table 0..30000, longitude_table
// -16000..16000, bump_gain_table -1000..1000.
constexpr int root_last = 30000;
constexpr int longitude_reach = 16000;
constexpr int gain_reach = 1000;

// Everything before the first frame: mode, palette, maps, tables, texts and
// the control state.
void start_up();
// One pass of the frame loop: one key, the light one step on, the globe drawn
// into the top-left 160x100 pixels of the screen on the fastest path.
void frame();

// The drawing step of a frame, for the current radius, turn and light: the
// plain loop colours the globe's points one by one, the lanes paths
// (globe_bump_fast.cpp) a vector of points at a time, 8 with 128-bit lanes,
// 16 with 256-bit ones. frame() takes the fastest available; all give the
// same bytes.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw(Path path);
// frame() drawn on the path given.
void frame(Path path);

// The colour of the pixel at offset (x, y) from the globe's centre, shaded
// alone for the current radius, turn and light: the plain form of what a
// frame draws.
int shade_pixel(int x, int y);

// Read-only views of the program's tables after start-up. Element i of
// root_table() is root_table(i); element i + longitude_reach of
// longitude_table() is longitude_table(i); element i + gain_reach of
// bump_gain_table() is bump_gain_table(i) (the relief gain).
std::span<const std::int16_t> root_table();
std::span<const std::int16_t> longitude_table();
std::span<const std::int16_t> bump_gain_table();
// The 200x100 maps read at start-up, element (column, row) at row * 200 + column.
std::span<const std::int16_t> surface_map();
std::span<const std::int16_t> height_map();

}  // namespace globe_bump

void run_globe_bump();
