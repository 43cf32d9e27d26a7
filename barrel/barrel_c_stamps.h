// barrel_c's picture as stamps. A square's four rows are alike, so each
// square is kept as one 16-byte stamp at its top row: four 32-bit keys, one
// per column. Image pixel (column, row) is then the last square whose stamp
// lies at that column in rows row - 3 .. row. A key holds the square's place
// in the drawing order above its grey level (the low six bits), so the last
// square has the largest key, and 0 (no square) is below them all.
#pragma once

#include <cstdint>

#include "barrel_c.h"

namespace barrel_c::stamps {

constexpr int height = 4;
constexpr std::uint32_t grey_bits = 63;
constexpr std::uint32_t order_bits(int place_in_order) { return static_cast<std::uint32_t>(place_in_order) << 6; }
// The places a square of one angle index can take in square_offset: one a radius.
constexpr int places_per_angle = 61;

// Row `row` (-40..199) of the stamp image.
std::uint32_t* row(int row);
// Rows -3..199 to 0: every row a pixel's stamps can lie in (the margin above
// them is written, never read).
void clear();
// The grey level of image pixel (column, row).
int grey_at(int column, int row);

// The fast kernel (barrel_c_fast.cpp), for a lanes path that is available.
// One texture row's 256 samples as stamps, in the four quarters' order (left
// far, left near, right far, right near): `radius` and `grey` its radii and
// grey levels from the rotation's angle column on, `rows` the stamp image at
// its squares' top edge for d = 0, `offset` the tilt's square_offset, `first`
// the key order of its first sample.
void stamp_row(Path path, const std::uint8_t* radius, const std::uint8_t* grey, std::uint32_t* rows,
               const std::int16_t* offset, std::uint32_t first);
// Rows 20..180, columns 0..127 of the stamp image onto the screen, times 4.
void show(Path path);

}  // namespace barrel_c::stamps
