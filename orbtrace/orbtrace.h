// orbtrace: three spheres and a point light ray-traced in single precision,
// with shadows, a specular highlight and up to two mirror reflections a ray.
// Each frame is sampled on an 80x40 grid of 4x4 blocks; a block whose four
// corner rays took the same path is interpolated, any other block is traced
// pixel by pixel. 200 frames, then the last one stays on the screen.
#pragma once

#include <array>
#include <cstdint>

namespace orbtrace {

constexpr int frame_count = 200;
constexpr int grid_entries = 8200;
constexpr int copied_bytes = 56000;  // screen rows 0..174
constexpr int no_sphere = 4;         // OBJMIN before the first hit
constexpr double no_hit = 327680;    // TMIN when a segment hits nothing

// Every variable of the program, zero at start. Scene arrays: entries 0..2 are
// spheres, 3 is the light; R holds minus the squared radius.
struct State {
    // Scene.
    std::array<int, 4> OBJ{};
    std::array<float, 4> A{}, B{}, C{}, R{};
    float D = 0;  // eye distance: the eye at (0, 0, D), the image plane z = 0

    // Ray state of trace_sample.
    float X0 = 0, Y0 = 0, Z0 = 0;  // origin of the current segment
    float X1 = 0, Y1 = 0, Z1 = 0;  // its direction
    float TMIN = 0;
    float OBJMIN2 = 0;  // sphere found by the segment search
    int OBJMIN = 0;     // sphere the current segment starts on
    int K = 0;          // hits so far
    int S = 0;          // shadow flag of the last hit
    float COL = 0, COL2 = 0;
    float A0 = 0, B0 = 0, C0 = 0, TB = 0, RZ = 0;
    float NX = 0, NY = 0, NZ = 0;
    float A2 = 0, B2 = 0, C2 = 0, MV = 0;

    // Frame renderer.
    std::array<std::int32_t, grid_entries> t{};   // coarse sample values
    std::array<std::int32_t, grid_entries> t2{};  // coarse path signatures
    std::array<std::uint8_t, 64000> p{};          // the frame, laid out like frame_buffer
    int L = 0;                                    // frame number
    float X = 0, Y = 0;                           // coarse image-plane point
    int POS = 0;                                  // grid index 80 * row + column
    int YQ = 0, XQ = 0;                           // block row and column
    int YY = 0, XX = 0;                           // pixel in an interpolated block
    float YY1 = 0, XX1 = 0;                       // pixel in a traced block
    int IPOS = 0;                                 // byte index into p
};

extern State state;

// Graphics mode and the palette: black to blue, then blue to white.
// State reset, inicio, the eye distance.
void start_up();
// The scene of frame L.
void write_scene(int L);
// One ray through image-plane point (x, y): its value, 0..255 or exactly 50
// when the first segment hits nothing. With `sig` the path signature is kept
// there (coarse pass); nullptr for the refinement.
float trace_sample(float x, float y, std::int32_t* sig);
// The frame's steps: the coarse 80x40 samples into t and t2, the blocks into p.
void coarse_pass();
void refine_pass();
// Frame state.L into p: its scene, the signatures cleared, both passes.
void render_frame();
// render_frame, then the copy of p's first 56,000 bytes to the screen.
void frame();

}  // namespace orbtrace

void run_orbtrace();
