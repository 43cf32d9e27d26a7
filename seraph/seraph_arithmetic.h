// The vector paths' divisions, one lane array at a time: for the tests,
// which check them over every 16-bit value. Not part of the program.
#pragma once

#include <array>
#include <cstdint>

namespace seraph {

// value div (39 << shift), shift 0..2, as the vector paths divide the colour
// products: a multiplication by 26887 = ceil(2^20 / 39) and shifts (in AVX2
// where the processor has it).
std::int16_t divided_by_39_times(std::int16_t value, int shift);
// The same for the eight lanes of a vector, as vector128 divides (where it is
// available).
std::array<std::int16_t, 8> divided_by_39_times_128(std::array<std::int16_t, 8> values, int shift);
// n div den for the eight lanes of n, den = 65..2115, as vector128 divides
// the light's numerator by its falloff: a product with a float reciprocal of
// den (where it is available).
std::array<std::int16_t, 8> divided_128(std::array<std::int16_t, 8> n, int den);
// The same for sixteen lanes as vector256 divides (where it is available).
std::array<std::int16_t, 16> divided(std::array<std::int16_t, 16> n, int den);

}  // namespace seraph
