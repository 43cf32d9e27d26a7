// orbtrace: three spheres and a point light ray-traced in single precision,
// with shadows, a specular highlight and up to two mirror reflections a ray.
// Each frame is sampled on an 80x40 grid of 4x4 blocks; a block whose four
// corner rays took the same path is interpolated, any other block is traced
// pixel by pixel. 200 frames, then the last one stays on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orbtrace {

constexpr int frame_count = 200;
constexpr int grid_entries = 8200;   // t, t2: grid row g, column j at 80 g + j
constexpr int copied_bytes = 56000;  // screen rows 0..174

// The scene of one frame: spheres 0..2, the light 3, and the eye.
struct Scene {
    std::array<int, 4> OBJ;          // 0 sphere, 1 point light
    std::array<float, 4> A, B, C;    // x, y, z of a sphere's centre or of the light
    std::array<float, 4> R;          // minus a sphere's squared radius
    float D;                         // eye distance: the eye at (0, 0, D), the image plane z = 0
};

// Frame L: the two small spheres cross one unit a frame, the floor and the
// light stay.
Scene scene_of_frame(int L);

// One ray's state as trace_sample leaves it.
struct Ray {
    float X0 = 0, Y0 = 0, Z0 = 0;  // origin of the current segment: the last hit point
    float X1 = 0, Y1 = 0, Z1 = 0;  // its direction, mirrored at each hit
    float TMIN = 0;                // distance found by the last segment search
    float OBJMIN2 = 0;             // sphere found by the segment search
    int OBJMIN = 0;                // sphere the current segment starts on
    int K = 0;                     // hits so far
    int S = 0;                     // shadow flag of the last hit
    float COL = 0, COL2 = 0;       // brightness so far (0..1), the last lit hit's term
};

// The ray through image-plane point (x, y): its value, 0..255 or exactly 50
// when the first segment hits nothing. With `sig` the path signature is kept
// there (coarse pass); nullptr for the refinement.
float trace_sample(const Scene& scene, float x, float y, std::int32_t* sig, Ray& ray);

// Graphics mode and palette (inicio); the state reset.
void start_up();
// Frame L into p: its scene, the coarse samples, the blocks. The rows are
// shared among threads where there are threads; render_frame_plain runs them
// in order on the calling thread. Both give the same frame.
void render_frame(int L);
void render_frame_plain(int L);
bool rows_on_threads();  // false in the browser's single-threaded build and on one core

// Read-only views of the last frame rendered.
std::span<const std::int32_t> coarse_values();      // t: values of the coarse samples
std::span<const std::int32_t> coarse_signatures();  // t2: their path signatures
bool block_refined(int XQ, int YQ);                 // block (XQ 2..77, YQ 6..43) traced pixel by pixel
std::span<const std::uint8_t> frame();              // p: laid out like frame_buffer

}  // namespace orbtrace

void run_orbtrace();
