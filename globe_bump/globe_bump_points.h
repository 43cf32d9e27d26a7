// What globe_bump's frame shares with its fast kernel (globe_bump_fast.cpp):
// the globe's points at one radius and turn, and the light of one frame.
#pragma once

#include <array>
#include <cstdint>

#include "globe_bump.h"

namespace globe_bump {

constexpr int max_radius = 40;
// The frame's points of the globe, row by row: a row holds at most
// 2 * 40 - 1 points and starts at a multiple of 80, so that it is a whole
// number of vectors of points.
constexpr int row_stride = 80;
constexpr int max_rows = 2 * max_radius - 1;
constexpr int max_points = max_rows * row_stride;

// The points of the globe at one radius (x from -w to w in each row, then
// padding), and the map cell each shows at one turn.
struct Points {
    std::int16_t radius = 0;    // 0: none yet
    std::int16_t rotation = 0;  // the turn of step and value
    alignas(32) std::array<std::int16_t, max_points> x{}, z{}, n{}, step{}, value{};
    std::array<std::int16_t, max_points> longitude{}, row{};
};

// One frame's light as the kernel takes it: the light's offset from the
// globe's centre, and bump_gain_table(0..1000) as 32-bit values.
struct Light {
    int dx, dy, dz;
    const std::int32_t* gain;
};

// The colours of `count` points of the row y from point k into `out`, a
// vector of points at a time (8 with 128-bit lanes, 16 with 256-bit ones):
// the count rounded up to whole vectors (padding points give 0). Returns the
// bytes written. For a lanes path that is available.
using ColourRow = int (*)(const Points& points, const Light& light, std::uint8_t* out, int k, int y, int count);
ColourRow colour_row_lanes(Path path);

}  // namespace globe_bump
