// The fast kernel's divisions, sixteen values at a time on a lanes path that
// is available: for the tests, which check them over every 16-bit value. Not
// part of the program.
#pragma once

#include <array>
#include <cstdint>

#include "seraph.h"

namespace seraph {

// value div (39 << shift), shift 0..2, as the kernel divides the colour
// products: a multiplication by 26887 = ceil(2^20 / 39) and shifts.
std::array<std::int16_t, 16> divided_by_39_times(Path path, std::array<std::int16_t, 16> values, int shift);
// n div den, den = 65..2115, as the kernel divides the light's numerator by
// its falloff: a product with a float reciprocal of den.
std::array<std::int16_t, 16> divided(Path path, std::array<std::int16_t, 16> n, int den);

}  // namespace seraph
