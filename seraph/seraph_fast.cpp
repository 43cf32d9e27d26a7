// seraph's fast kernel: the lit picture a vector of samples at a time (8 with
// 128-bit lanes, 16 with 256-bit ones), the same pixels as the plain frame.
// The light's numerator is divided by den(dx, dy) = falloff(dx) + falloff(dy)
// + falloff_bias as a product with a float reciprocal, kept for |dx| <=
// reciprocal_reach_x and |dy| <= reciprocal_reach_y: lamps from -13 to 170
// across and to 110 down, beyond the ellipse. Elsewhere the frame is plain.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "seraph.h"
#include "seraph_arithmetic.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "seraph_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"
#include "lanes_ops.h"

#ifndef SERAPH_FAST_ONCE
#define SERAPH_FAST_ONCE
namespace seraph {
namespace {

// 26887 / 2^20 is 1/39 a little too large: the product shifted right by 20 +
// shift is the floored quotient of value / (39 << shift) for every 16-bit
// value and shift 0..2, except below 0, where it is one less than the
// truncated one (a test checks all 65536 values).
constexpr int magic_39 = 26887, magic_shift = 20;

constexpr int reciprocal_reach_x = 170, reciprocal_reach_y = 110;
// A row of reciprocals (one |dy|) is split by the parity of dx, so that the
// even and the odd lanes of a vector each read theirs in one piece: dx is
// at s = dx + split_offset (even, and s >= 2), element (s % 2) * split_half +
// s / 2 of the row.
constexpr int split_offset = reciprocal_reach_x + 2, split_half = (reciprocal_reach_x + split_offset) / 2 + 1;
constexpr int split_row = 2 * split_half;

// The smallest float not below 1 / den, for den = 65..2115: within a factor
// 1 + 2^-23 above it. For a 16-bit n, n times it lies within |n| / den * 2^-23
// < 6.1e-5 of n / den, beyond it, and rounded to a float within 7.7e-5 (half
// a step of floats below 512): nearer than 1 / den >= 4.7e-4, the least
// distance from an n / den that is no integer to the next integer beyond it.
// So the product truncated is n div den (a test checks every n for every den).
float reciprocal(int den) {
    float r = static_cast<float>(1.0 / den);
    if (static_cast<double>(r) * den < 1.0) r = std::nextafter(r, 1.0f);
    return r;
}

// What the kernel reads: the relief and the colour pairs, the reciprocals
// (split rows, one a |dy|), the lamp and facing_bias.
struct Frame {
    const std::int16_t *relief_map, *colour_pairs;
    const float* reciprocals;
    int lamp_x, lamp_y;
    std::int16_t facing_bias;
};

// The reciprocals in a split row from s on, s + 2, s + 4, ...
inline const float* split_at(const float* row, int s) { return row + (s & 1) * split_half + (s >> 1); }

// The light of the row above (above_e, above_o) and of the row being drawn
// (light_e, light_o): e is shade_rows(2x + 2, ...), o shade_rows(2x + 3, ...);
// light_e[-1] is the light left of the first sample.
struct Light {
    std::int16_t *above_e, *above_o, *light_e, *light_o;
};

}  // namespace
}  // namespace seraph
#endif

HWY_BEFORE_NAMESPACE();
namespace seraph::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;

using Samples = hn::ScalableTag<std::int16_t>;
using V = hn::Vec<Samples>;

// value div (39 << shift) for 16-bit lanes, truncated toward zero: the high
// half of the product with magic_39 is the product shifted right by 16, and
// one more below 0.
template <int shift>
V divide_by_39_times(V value) {
    const Samples d;
    const V product_high = lanes::HWY_NAMESPACE::mul_high(d, value, hn::Set(d, magic_39));
    const V floored = hn::ShiftRight<magic_shift - 16 + shift>(product_high);
    return hn::Sub(floored, hn::ShiftRight<15>(value));
}

// n div den truncated for the 16-bit lanes of n, with even[i] the smallest
// float not below 1 / den of lane 2i, odd[i] that of lane 2i + 1: the product
// of the exact float n with it, truncated (see reciprocal()), in 32-bit
// lanes, the even lanes and the odd ones apart; the quotients (|q| < 2^15)
// back in 16 bits as the low halves of their lanes.
V divide(V n, const float* even, const float* odd) {
    const Samples d;
    const hn::Repartition<std::int32_t, Samples> words;
    const hn::Repartition<float, Samples> floats;
    auto quotients = [&](hn::Vec<decltype(words)> part, const float* r) {
        return lanes::HWY_NAMESPACE::truncated_small(words,
                                                        hn::Mul(hn::ConvertTo(floats, part), hn::LoadU(floats, r)));
    };
    const auto pairs = hn::BitCast(words, n);
    const auto even_q = quotients(hn::ShiftRight<16>(hn::ShiftLeft<16>(pairs)), even);
    const auto odd_q = quotients(hn::ShiftRight<16>(pairs), odd);
    return hn::BitCast(d, hn::Or(hn::And(even_q, hn::Set(words, 0xFFFF)), hn::ShiftLeft<16>(odd_q)));
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
void store_low_bytes(V even, V odd, std::uint8_t* to) {
    const Samples d;
    const hn::Repartition<std::uint8_t, Samples> bytes;
    hn::StoreU(hn::BitCast(bytes, hn::Or(hn::And(even, hn::Set(d, 0xFF)), hn::ShiftLeft<8>(odd))), bytes, to);
}

// The relief rows, each in two passes: the light of every sample, then its
// sum with the left neighbour and the four pixels of every block (short
// chains of work, which the processor overlaps well). The vectors start at
// samples 0, n, 2n, ..., and the last one at samples_x - n, which recomputes
// samples with the same values, so that every store is a whole vector inside
// the row. The light of the last row ends in light.above_e, light.above_o.
void draw_rows(const Frame& frame, Light& light_rows) {
    const Samples d;
    const int n = static_cast<int>(hn::Lanes(d));
    const int last_vector = samples_x - n;
    const V facing_bias = hn::Set(d, frame.facing_bias);
    const V low_colour = hn::Set(d, 63);
    const V dx_0 = hn::Sub(hn::Iota(d, 0), hn::Set(d, static_cast<std::int16_t>(frame.lamp_x)));
    // In locals, which the byte stores cannot alias (they could the structs).
    std::int16_t *above_e = light_rows.above_e, *above_o = light_rows.above_o;
    std::int16_t *light_e = light_rows.light_e, *light_o = light_rows.light_o;
    for (int y = 0; y < samples_y; ++y) {
        const std::int16_t* relief = frame.relief_map + y * relief_width;
        const std::int16_t* relief_below = relief + 2 * relief_width;
        const std::int16_t* pairs_top = frame.colour_pairs + 2 * y * pairs_width;
        const std::int16_t* pairs_bottom = pairs_top + pairs_width;
        std::uint8_t* top = frame_buffer + 2 * y * screen_width + 2;
        std::uint8_t* bottom = top + screen_width;
        // Every vector starts at an even sample, so its even lanes'
        // reciprocals follow on from those of sample 0, and so do its odd lanes'.
        static_assert(samples_x % 2 == 0);
        const float* reciprocals = frame.reciprocals + std::abs(y - frame.lamp_y) * split_row;
        const float* even_reciprocals = split_at(reciprocals, split_offset - frame.lamp_x);
        const float* odd_reciprocals = split_at(reciprocals, split_offset - frame.lamp_x + 1);
        const V dy = hn::Set(d, static_cast<std::int16_t>(y - frame.lamp_y));
        auto light = [&](int x) {
            const V dx = hn::Add(dx_0, hn::Set(d, static_cast<std::int16_t>(x)));
            const V here = hn::LoadU(d, relief + x);
            const V gx = hn::Sub(hn::LoadU(d, relief + x + 2), here);
            const V gy = hn::Sub(hn::LoadU(d, relief_below + x), here);
            const V numerator = hn::Add(hn::Add(hn::Mul(dx, gx), hn::Mul(dy, gy)), facing_bias);
            hn::StoreU(divide(numerator, even_reciprocals + x / 2, odd_reciprocals + x / 2), d, light_e + x);
        };
        auto pixels = [&](int x) {
            const V e = hn::LoadU(d, light_e + x);
            const V o = hn::Add(e, hn::LoadU(d, light_e + x - 1));
            hn::StoreU(o, d, light_o + x);
            const V pair_top = hn::LoadU(d, pairs_top + x);
            const V pair_bottom = hn::LoadU(d, pairs_bottom + x);
            const V top_e =
                divide_by_39_times<2>(hn::Mul(hn::Add(hn::LoadU(d, above_o + x), o), hn::And(pair_top, low_colour)));
            const V top_o =
                divide_by_39_times<1>(hn::Mul(hn::Add(hn::LoadU(d, above_e + x), e), hn::ShiftRight<6>(pair_top)));
            const V bottom_o = divide_by_39_times<0>(hn::Mul(e, hn::ShiftRight<6>(pair_bottom)));
            const V bottom_e = divide_by_39_times<1>(hn::Mul(o, hn::And(pair_bottom, low_colour)));
            store_low_bytes(top_e, top_o, top + 2 * x);
            store_low_bytes(bottom_e, bottom_o, bottom + 2 * x);
        };
        // Unrolled: the browser's code pays for every turn of a loop.
#pragma GCC unroll 20
        for (int x = 0; x < last_vector; x += n) light(x);
        light(last_vector);
#pragma GCC unroll 20
        for (int x = 0; x < last_vector; x += n) pixels(x);
        pixels(last_vector);
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    light_rows = {above_e, above_o, light_e, light_o};
}

// For the tests: the divisions over 16 values, a vector at a time.
void divide_values(std::int16_t* values, const float* reciprocals) {
    const Samples d;
    for (std::size_t i = 0; i < 16; i += hn::Lanes(d))
        hn::StoreU(divide(hn::LoadU(d, values + i), reciprocals + i / 2, reciprocals + 8 + i / 2), d, values + i);
}

void divide_values_by_39_times(std::int16_t* values, int shift) {
    const Samples d;
    for (std::size_t i = 0; i < 16; i += hn::Lanes(d)) {
        const V v = hn::LoadU(d, values + i);
        hn::StoreU(shift == 0 ? divide_by_39_times<0>(v) : shift == 1 ? divide_by_39_times<1>(v) : divide_by_39_times<2>(v),
                   d, values + i);
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace seraph::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace seraph {

namespace {

// reciprocal(den(dx, dy)) for dx = -reach..reach, |dy| = 0..reach, a split
// row for each |dy|. Its 37,881 entries take only the 2,051 dens from
// falloff_bias to the reach's corner: one reciprocal each, then look-ups;
// made by the first fast frame.
const std::vector<float>& reciprocals(const Relief& relief) {
    static const std::vector<float> table = [&] {
        const int lowest = relief.falloff_bias;
        const int highest = falloff_table(reciprocal_reach_x) + falloff_table(reciprocal_reach_y) + lowest;
        std::vector<float> of_den(static_cast<std::size_t>(highest - lowest + 1));
        for (int den = lowest; den <= highest; ++den) of_den[static_cast<std::size_t>(den - lowest)] = reciprocal(den);
        std::vector<float> entries(static_cast<std::size_t>(split_row * (reciprocal_reach_y + 1)));
        for (int dy = 0; dy <= reciprocal_reach_y; ++dy)
            for (int dx = -reciprocal_reach_x; dx <= reciprocal_reach_x; ++dx) {
                const int s = dx + split_offset;
                entries[static_cast<std::size_t>(dy * split_row + (s & 1) * split_half + (s >> 1))] =
                    of_den[static_cast<std::size_t>(falloff_table(dx) + falloff_table(dy))];
            }
        return entries;
    }();
    return table;
}

bool in_reciprocal_reach(int lamp_x, int lamp_y) {
    return lamp_x >= samples_x - 1 - reciprocal_reach_x && lamp_x <= reciprocal_reach_x &&
           lamp_y >= samples_y - 1 - reciprocal_reach_y && lamp_y <= reciprocal_reach_y;
}

}  // namespace

bool draw_relief_lanes(Path path, const Relief& relief, int lamp_x, int lamp_y) {
    if (!in_reciprocal_reach(lamp_x, lamp_y)) return false;
    const std::vector<float>& table = reciprocals(relief);
    std::int16_t* shade = relief.shade_rows.data();  // shade_rows(u, v) is shade[v * 320 + u]
    // The light of the row above and of the row being drawn, swapped after
    // each row. A light_e row starts at element 16, so that element -1 holds
    // the light left of the first sample, shade_rows(0, 1) (never written: 0).
    alignas(32) std::int16_t rows_e[2][16 + samples_x], rows_o[2][samples_x];
    Light light{rows_e[0] + 16, rows_o[0], rows_e[1] + 16, rows_o[1]};
    light.above_e[-1] = light.light_e[-1] = shade[320];
    for (int x = 0; x < samples_x; ++x) {
        light.above_e[x] = shade[2 * x + 2];
        light.above_o[x] = shade[2 * x + 3];
    }
    LANES_KERNEL(path, kernel, draw_rows)({relief.relief_map.data(), relief.colour_pairs.data(), table.data(), lamp_x,
                                           lamp_y, relief.facing_bias},
                                          light);
    // The last row's light into both rows of shade_rows.
    for (int x = 0; x < samples_x; ++x) {
        shade[2 * x + 2] = shade[320 + 2 * x + 2] = light.above_e[x];
        shade[2 * x + 3] = shade[320 + 2 * x + 3] = light.above_o[x];
    }
    return true;
}

std::array<std::int16_t, 16> divided(Path path, std::array<std::int16_t, 16> n, int den) {
    std::array<float, 16> reciprocals;  // the even lanes', then the odd ones'
    reciprocals.fill(reciprocal(den));
    LANES_KERNEL(path, kernel, divide_values)(n.data(), reciprocals.data());
    return n;
}

std::array<std::int16_t, 16> divided_by_39_times(Path path, std::array<std::int16_t, 16> values, int shift) {
    LANES_KERNEL(path, kernel, divide_values_by_39_times)(values.data(), shift);
    return values;
}

}  // namespace seraph
#endif
