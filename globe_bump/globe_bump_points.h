// What globe_bump's frame shares with its fast kernel (globe_bump_fast.cpp):
// the globe's points at one radius and turn as the kernel reads them, and
// the light of one frame.
#pragma once

#include <array>
#include <cstdint>

#include "globe_bump.h"

namespace globe_bump {

constexpr int max_radius = 40;
constexpr int max_rows = 2 * max_radius - 1;
constexpr int image_width = 160, image_height = 100;
constexpr int centre_x = 80, centre_y = 50, centre_z = 100;  // the globe's centre in the image, its depth

// The points as floats, rows one after the other with no gaps: each row of
// the globe from point first[j], then padding up to a whole number of
// vectors (of at most 8 points). Per point also its colour where unlit
// (shade 27) and its land offset (0 or 128), and the frame's colours.
constexpr int most_lanes = 8;
constexpr int max_lane_points = max_rows * max_rows + most_lanes;
constexpr int colour_margin = image_width;

struct LanePoints {
    std::int16_t radius = 0;    // 0: none yet
    std::int16_t rotation = 0;  // the turn of step, value, unlit and land
    int count = 0;              // points with padding, a multiple of most_lanes
    std::array<std::int16_t, max_rows> first{};
    alignas(32) std::array<float, max_lane_points> x{}, y{}, z{}, n{}, step{}, value{};
    alignas(32) std::array<std::int32_t, max_lane_points> land{};
    std::array<std::int16_t, max_lane_points> longitude{}, row{};
    alignas(32) std::array<std::uint8_t, max_lane_points> unlit{};
    // The colours from colours[colour_margin] on, with room on both sides for
    // whole vectors of image rows read around the globe's rows.
    alignas(32) std::array<std::uint8_t, image_width + max_lane_points + image_width> colours{};
};

// One frame's light as the kernel takes it: the light's offset from the
// globe's centre, bump_gain_table(0..1000) as floats, and the globe's rows
// at the radius (row j has the points x = -half_width[j] .. half_width[j]).
struct Light {
    float dx, dy, dz;
    const float* gain;
    const std::int16_t* half_width;
    int radius;
};

// The frame's colours into points.colours and the 160x100 image into the
// screen, a vector of points at a time (4 with 128-bit lanes, 8 with
// 256-bit ones). For a lanes path that is available.
void draw_lanes(Path path, LanePoints& points, const Light& light);

}  // namespace globe_bump
