// barrel_c's picture as stamps. A square's four rows are alike, so each
// square is kept as one 16-byte stamp at its top row: four 32-bit keys, one
// per column. Image pixel (column, row) is then the last square whose stamp
// lies at that column in rows row - 3 .. row. A key holds the square's place
// in the drawing order above its grey level (the low six bits), so the last
// square has the largest key. The keys also carry the bits of 1.0f, which
// make each a float in [1, 2) ordered as its bits, with 0 (no square) below
// them all: SSE2 has a float maximum and no 32-bit integer one.
#pragma once

#include <cstdint>

#include "barrel_c.h"

#if defined(__SSE2__)  // x86-64, and the browser build's SSE2 on WebAssembly SIMD
#include <emmintrin.h>
#define BARREL_C_STAMPS 1
#endif

namespace barrel_c::stamps {

constexpr int height = 4;
constexpr std::uint32_t one_bits = 0x3f800000;
constexpr std::uint32_t grey_bits = 63;
constexpr std::uint32_t order_bits(int place_in_order) { return static_cast<std::uint32_t>(place_in_order) << 6; }

// Row `row` (-40..199) of the stamp image.
std::uint32_t* row(int row);
// Rows -3..199 to 0: every row a pixel's stamps can lie in (the margin above
// them is written, never read).
void clear();
// The grey level of image pixel (column, row).
int grey_at(int column, int row);
// Rows 20..180, columns 0..127 of the image onto the screen, times 4, with
// 128-bit vectors, or where the processor has AVX2, with 256-bit ones.
void show128();
void show256();
bool has_show256();

}  // namespace barrel_c::stamps
