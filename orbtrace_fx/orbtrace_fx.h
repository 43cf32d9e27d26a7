// orbtrace_fx: three spheres lit by a point light that moves 8 units a frame,
// ray-traced in 16.16 fixed point from sine, cosine and square-root tables.
// 801 frames, each composed in p and copied whole; the last one stays shown.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "paths.h"

namespace orbtrace_fx {

constexpr int frame_count = 801;
constexpr int trig_entries = 16384;  // PSIN, PCOS: two turns, index 8192 is angle 0
// RAIZ[w >> 10] = -sqrt(w) for any w below 2^26: distances below 8192. The
// run reads up to index 35,324 (the light's distance in the last frames).
constexpr int root_entries = 1 << 16;

// The scene of one frame: spheres 0..2, the light 3.
struct Scene {
    std::array<std::int32_t, 4> OBJ;    // 0 sphere, 1 light (skipped by the hit search)
    std::array<std::int32_t, 4> A, B, C;  // x, y, z of a sphere's centre or of the light
    std::array<std::int32_t, 4> R, R2;  // a sphere's radius and its square
};

// Frame I: three fixed spheres, the light at x = 600 - 8 I.
Scene scene_of_frame(int I);

// Everything up to the first frame: the state reset, inicio, the tables (of
// PSIN and PCOS the entries the frames read), and where each pixel's ray
// meets the spheres (they never move).
void start_up();
// Every entry: PSIN[k] = 65536 sin((k - 8192) s), PCOS[k] likewise, with
// s = 3.141592 / 4096; RAIZ[v] = -(32 sqrt v); all truncated toward zero.
void build_tables();

// Read-only views of the tables that start_up built, whole (what the frames
// do not read is built the first time).
struct Tables {
    std::span<const std::int32_t> PSIN, PCOS, RAIZ;
};
Tables tables();

// Frame I into p, as the run draws it: only the light is computed, on the
// hits that start_up found.
void render_frame(int I);
std::span<const std::uint8_t> frame();  // p: 64,000 bytes laid out like frame_buffer

// The ways to draw a scene, all giving the same frame. plain: every pixel
// searches the spheres and lights its nearest hit. hits: the hits of the
// scene's spheres are found first (what start_up does for the run), then lit,
// one pixel at a time; the lanes paths (orbtrace_fx_fast.cpp) do both a
// vector of pixels at a time, 4 with 128-bit lanes, 8 with 256-bit ones. The
// run takes the fastest lanes available, else hits.
enum class Path { plain, hits, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::hits, "hits"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
// `scene` drawn into `out` (64,000 bytes), with the tables of start_up.
void draw(const Scene& scene, Path path, std::uint8_t* out);

}  // namespace orbtrace_fx

void run_orbtrace_fx();
