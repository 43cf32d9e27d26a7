// What orbtrace_fx's frames share with its fast kernel (orbtrace_fx_fast.cpp):
// a row's view of the scene, the map of the fixed spheres' hits, and the two
// steps that work on them, a row's hits and a run's light, in the one form
// every path takes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display.h"
#include "orbtrace_fx.h"

namespace orbtrace_fx {

constexpr std::int32_t no_hit = 10000000;  // TMIN before the first hit
constexpr int light = 3;                   // the scene entry that is the light

// One row's view of the scene, rotated about the x axis by the row's tilt.
struct Row {
    std::int32_t Y0;                                  // height of the rays' origin, 4 Y
    std::array<std::int32_t, 4> B1, C1, B3, C3, B32;  // entry n relative to the origin, rotated
};

// Every pixel's ray meets the fixed spheres here: the surface values the
// light needs, for the hit pixels only, in runs of neighbours along a row
// that share B3 and R (those of a row's sphere).
struct HitMap {
    struct Run {
        int POS;     // first pixel of the run in the frame
        int length;  // pixels
        int first;   // its first entry in the surface arrays
        std::int32_t B3, R;  // of its pixels' hits
    };
    std::vector<Run> runs;
    std::array<int, 201> row_runs{};  // the runs of row Y are row_runs[Y + 100] .. row_runs[Y + 101] - 1
    // Per hit pixel: the distance to the hit and the hit sphere's centre in the
    // ray's frame, (A2, B3) across the ray and PC1 = TMIN + C2 along it, and R
    // (B3 and R in the pixel's run).
    // Room for every pixel and the eight past the last hit (the vector loops
    // read up to seven past it, zeros), left uninitialised: untouched room
    // costs no memory, in the program's state nor on the heap.
    int count = 0;  // hit pixels
    std::array<std::int32_t, frame_bytes + 8> TMIN, PC1, A2;
    // PCOS and PSIN of every column's tilt, 4 X + 8192 (eight more for the
    // vector loads).
    std::array<std::int32_t, 328> column_cos{}, column_sin{};
};

// The frame's light across each column, (A[light] - 4 X) times HitMap's
// column_cos and column_sin (light_columns), and RAIZ.
struct FrameLight {
    const std::int32_t *light_cos, *light_sin, *root;
};

// Row Y's hits of the spheres of `s` appended to the map, its runs built.
using HitRow = void (*)(const Scene& s, const Row& r, int Y, HitMap& map, const std::int32_t* root);
// The pixels of one run lit into p.
using LightRun = void (*)(const Scene& s, const Row& r, const HitMap& map, const HitMap::Run& run,
                          const FrameLight& light, std::uint8_t* p);

// The fast kernel's steps for a lanes path that is available: the hits a
// vector of pixels at a time, and the light likewise (4 pixels with 128-bit
// lanes, 8 with 256-bit ones).
HitRow hit_row_lanes(Path path);
LightRun light_run_lanes(Path path);

}  // namespace orbtrace_fx
