// barrel_a and barrel_b: a textured solid of revolution turning about its
// vertical axis, shaded towards its silhouettes, drawn from packed row-pair
// maps with table look-ups and integer additions.
#pragma once

#include <cstdint>
#include <span>

#include "barrel_files.h"
#include "paths.h"

namespace barrel {

constexpr int map_pairs = 101;      // pair 100 is never filled or read
constexpr int cosine_angles = 129;  // a 0..128
constexpr int cosine_radii = 128;   // r 0..127
constexpr int span_entries = 577;   // entries 257..319 are never used
constexpr int first_pair = 9;       // pairs 0..8 are never shown
constexpr int last_pair = 99;

// What tells the two programs apart.
struct Variant {
    const char* texture_file;
    const char* radius_file;
    bool radius_scaled;  // radius bytes shown as round(b / 1.4)
    int green_divisor;   // light half: green 39 + e / green_divisor (at most 63)
    int blue_divisor;    //             blue 31 + e / blue_divisor
};

extern const Variant barrel_a_variant;
extern const Variant barrel_b_variant;

// Mode, palette, both maps read through the screen, the tables; screen black.
void start_up(const Variant& variant);
// Row pairs 9..99 of the current rotation into the frame buffer, then the
// turn by one angle column.
void frame();

// The picture of one rotation (0..255) into the frame buffer on one of its
// paths. plain goes step by step through span_buffer as the frame loop is
// written; the fast kernel (barrel_fast.cpp) draws each row in a byte row of
// its own, working out a half's steps at once in 16-bit lanes (8 with
// 128-bit lanes, 16 with 256-bit ones), then one 8-byte store a step where
// the span allows. All give the same bytes; frame() takes the fastest
// available.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw_picture(Path path, int rotation);

// Read-only views of the program's tables after start_up. Two-dimensional
// tables T(i, j) hold element j * (range of i) + i.
std::span<const std::int16_t> texture_map();   // (u, p): 128 x first row + second row intensity
std::span<const std::int16_t> radius_map();    // (u, p): 128 x first row + second row radius
std::span<const std::int16_t> cosine_table();  // (a, r), a 0..128, r 0..127
// span_buffer as row pair p (9..99) of the picture of `rotation` leaves it.
std::span<const std::int16_t> pair_span(int p, int rotation);
// The angle column at the left silhouette of the next frame.
int rotation();

}  // namespace barrel

void run_barrel_a();
void run_barrel_b();
