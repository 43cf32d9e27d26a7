// seraph: a colour picture lit by a lamp circling over a relief, drawn at half
// resolution as 2x2 blocks in signed 16-bit arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "paths.h"

namespace seraph {

constexpr int relief_width = 160;
constexpr int relief_height = 100;
constexpr int pairs_width = 160;
constexpr int pairs_height = 200;
constexpr int samples_x = 158;  // relief samples drawn per row
constexpr int samples_y = 98;   // relief rows drawn

// Start-up: the palette, the two pictures read into the relief and the colour
// pairs, the falloff table and the two constants.
void start_up();

// One frame: move_lamp, then draw_relief at the lamp.
void frame();

// The steps of a frame.
void move_lamp();  // lamp_angle advances by 0.04, the lamp is placed on its ellipse
// The lit picture for a lamp over relief point (lamp_x, lamp_y), into
// frame_buffer; shade_rows carries the light of the last relief row into the
// next call, as the frames do. On the fastest path available.
void draw_relief(int lamp_x, int lamp_y);
// The same on a path: plain sample by sample, or the fast kernel
// (seraph_fast.cpp) 8 samples a vector with 128-bit lanes, 16 with 256-bit
// ones. The kernel draws plain where the lamp is beyond the reach of its
// reciprocals.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw_relief(Path path, int lamp_x, int lamp_y);

// Read-only views of the program's tables after start-up. The two-dimensional
// ones are indexed (u, v), u fastest: element v * 160 + u.
std::span<const std::int16_t> relief_map();    // 160 x 100, heights 0..255
std::span<const std::int16_t> colour_pairs();  // 160 x 200, two colours each
// The pair split: the colour of the even screen column and of the odd one.
constexpr int even_colour(int pair) { return pair % 64; }
constexpr int odd_colour(int pair) { return pair / 64; }
std::int16_t falloff_table(int i);  // -300..300
// The light's circle: the lamp's angle and the relief point under it.
struct Lamp {
    float angle;
    int x, y;
};
Lamp lamp();
// shade_rows(u, v), u = 0..319, v = 0..1: element v * 320 + u.
std::span<const std::int16_t, 640> shade_rows();

// The fast kernel's entry (seraph_fast.cpp), on a lanes path that is
// available, with what it reads and writes of the program's state: false
// (nothing drawn) for a lamp beyond its reach.
struct Relief {
    std::span<const std::int16_t> relief_map, colour_pairs;
    std::span<std::int16_t, 640> shade_rows;
    std::int16_t falloff_bias, facing_bias;
};
bool draw_relief_lanes(Path path, const Relief& relief, int lamp_x, int lamp_y);

}  // namespace seraph

void run_seraph();
