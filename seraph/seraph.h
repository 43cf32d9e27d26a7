// seraph: a colour picture lit by a lamp circling over a relief, drawn at half
// resolution as 2x2 blocks in signed 16-bit arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <span>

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
// next call, as the frames do. In AVX2 where the processor has it (and the
// lamp is where the reciprocals reach), else plain.
void draw_relief(int lamp_x, int lamp_y);
void draw_relief_plain(int lamp_x, int lamp_y);  // the same, sample by sample
// The same in 128-bit vectors, the browser's frame; built natively too, for
// processors with SSE4.1 (has_relief_128), so that its tests run there.
bool has_relief_128();
void draw_relief_128(int lamp_x, int lamp_y);

// value div (39 << shift), shift 0..2, as the fast way divides the colour
// products: a multiplication by 26887 = ceil(2^20 / 39) and shifts.
std::int16_t divided_by_39_times(std::int16_t value, int shift);
// The same for the eight lanes of a vector, as the 128-bit frame divides
// (where has_relief_128).
std::array<std::int16_t, 8> divided_by_39_times_128(std::array<std::int16_t, 8> values, int shift);
// n div den for the eight lanes of n, den = 65..2115, as the 128-bit frame
// divides the light's numerator by its falloff: a product with a float
// reciprocal of den (where has_relief_128).
std::array<std::int16_t, 8> divided_128(std::array<std::int16_t, 8> n, int den);
// The same for sixteen lanes as draw_relief divides: the same product, in
// AVX2 (where the processor has it).
std::array<std::int16_t, 16> divided(std::array<std::int16_t, 16> n, int den);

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

}  // namespace seraph

void run_seraph();
