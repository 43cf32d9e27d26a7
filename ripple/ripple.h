// ripple: a picture under water. Circular waves run outward from a point of
// the picture, shift it sideways where the surface slopes and brighten or
// darken it with the slope; every sample is drawn as a 2x2 block.
#pragma once

#include <cstdint>
#include <span>

#include "paths.h"

namespace ripple {

// The picture area read back: columns 0..180, rows 10..89.
constexpr int texture_columns = 181;
constexpr int first_row = 10;
constexpr int last_row = 89;

// Heights are needed at texture columns 14..144, samples are taken at
// 15..143 and drawn at screen columns 30..287.
constexpr int first_height_column = 14;
constexpr int last_height_column = 144;
constexpr int first_sample_column = 15;
constexpr int last_sample_column = 143;
constexpr int height_columns = 161;  // column_heights(0..160)

constexpr int start_phase = 10000;

// Start-up: the picture, its texture and the title up to the key and the
// cleared screen; then build_tables.
void start_up();
// The tables and the starting phase.
void build_tables();

// One frame: the waves at the current phase, then the phase falls by 7.
void frame();

// The steps of a frame.
int next_phase(int phase);          // phase - 7, wrapped into 0..13822 below 0
void draw_waves(int phase);         // the screen of that phase, as frame() draws it
// The same on a path: plain each row by compose_row; or the fast kernel
// (ripple_fast.cpp) in 128-bit or 256-bit lanes. frame() takes the fastest
// available.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw_waves(Path path, int phase);
// One texture row v into screen rows 2v and 2v + 1, every value looked up:
// the samples from column_heights(15..144), the even screen row averaged with
// upper_row (the lower row of the row above), which is then replaced by this
// row's lower row.
void compose_row(int v, std::span<const std::int16_t, height_columns> column_heights,
                 std::span<std::int16_t, 320> upper_row);

// Read-only views of the program's tables after start-up.
std::int16_t ripple_texture(int u, int v);
std::int16_t slope_shift_table(int i);  // -500..500
std::int16_t half_table(int i);         // -511..511
std::int16_t ring_table(int i);         // 0..16000
std::span<const std::int16_t> wave_table();  // wave_table(0..16000)
int wave_phase();                       // the phase of the next frame
// The last frame drawn: column_heights(u) of row v (u = 14..144), and the
// fall of the surface towards the right at its sample (u, v), u = 15..143.
std::int16_t height(int u, int v);
int slope(int u, int v);

// The fast kernel's entry (ripple_fast.cpp), on a lanes path that is
// available: every row's heights from the ring map (rows 10..50, into
// frame_heights, 161 a row), and the screen but for the last sample of each
// row (which the caller draws). Its tables, from the program's state: the
// ring distances of columns 14..84 (71 a row from row 10), wave_table(0..),
// and the texture as bytes with the step from each texel to the next
// (modulo 256), element (v - 10) * 181 + u.
struct Waves {
    const std::int16_t *ring_map, *wave_table;
    std::int16_t* frame_heights;
    const std::uint8_t *texture_bytes, *texture_steps;
};
void draw_waves_lanes(Path path, const Waves& waves, int phase);

}  // namespace ripple

void run_ripple();
