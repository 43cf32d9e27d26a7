// orbtrace_fx: three spheres lit by a point light that moves 8 units a frame,
// ray-traced in 16.16 fixed point from sine, cosine and square-root tables.
// 801 frames, each composed in p and copied whole; the last one stays shown.
#pragma once

#include <array>
#include <cstdint>

namespace orbtrace_fx {

constexpr int frame_count = 801;
constexpr int trig_entries = 16384;     // two turns, index 8192 is angle 0
constexpr int root_entries = 1 << 21;   // RAIZ[w >> 10] serves any w below 2^31
constexpr std::int32_t no_hit = 10000000;
constexpr int no_object = 4;            // OBJMIN before the first hit
constexpr int light = 3;                // the scene entry that is the light

// Every variable of the program, zero at start. Scene and work arrays have
// one entry per scene object: spheres 0..2, the light 3.
struct State {
    // Tables.
    std::array<std::int32_t, trig_entries> PSIN;
    std::array<std::int32_t, trig_entries> PCOS;
    std::array<std::int32_t, root_entries> RAIZ;  // -(32 * sqrt v), truncated

    // Scene.
    std::array<std::int32_t, 4> OBJ;  // 0 sphere, 1 light
    std::array<std::int32_t, 4> A, B, C, R, R2;

    // Per row: the scene rotated into the row's frame.
    std::array<std::int32_t, 4> B1, C1, B3, C3, B32;
    // Per pixel, for the entries that reach that step.
    std::array<std::int32_t, 4> A2, C2;

    std::int32_t I, Y, X, N;
    std::int32_t X0, Y0, Z0, XA, YA;
    std::int32_t TMIN, OBJMIN, AA, PC1, PC2, MV2, COL, POS;

    std::array<std::uint8_t, 64000> p;  // the frame, laid out like frame_buffer
};

extern State state;

// Zeroes every variable (the program's state at start).
void reset();
// Graphics mode and the two-pass palette; returns 0.
void build_tables();
// The scene of frame I: three fixed spheres, the light at x = 600 - 8 I.
void write_scene(int I);
// Renders the scene held in state into p: eight pixels at a time where the
// processor has AVX2, else one at a time. Both give the same frame.
void render_frame();
void render_frame_scalar();
void render_frame_vector();  // only where vector_path_available()
bool vector_path_available();
// Everything up to the first frame: reset, inicio, tables.
void start_up();

}  // namespace orbtrace_fx

void run_orbtrace_fx();
