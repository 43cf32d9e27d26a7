// globe_bump's fast kernel: the light's part of the frame a vector of points
// at a time in 16-bit lanes (8 with 128-bit lanes, 16 with 256-bit ones),
// the same colours as the plain shading. The table look-ups become
// arithmetic that gives the same numbers:
// - the light distance root_table(i) / 64 is floor(sqrt(i) + 1/128) (root_table
//   rounds 64 sqrt(i), and no integer i lies within rounding of the boundary),
//   so it is k = floor(sqrt(i)) plus 1 when round(64 sqrt(i)) >= 64 (k + 1),
//   that is when 64 (i - (k + 1)^2) + k + 1 > 0;
// - the diffuse term's division by (l n) / 90 is a single-precision division
//   truncated: for 16-bit operands the quotient lies at least 1/|dividend|
//   from the next integer, far more than the float's rounding;
// - the divisions by the constants 90, 40, 50 and 200 are multiplications by
//   a magic number and shifts, checked below over every value they can meet.
#include "globe_bump_points.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "globe_bump_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "lanes.h"
#include "lanes_ops.h"

#ifndef GLOBE_BUMP_FAST_ONCE
#define GLOBE_BUMP_FAST_ONCE
namespace globe_bump::kernel {

constexpr int land_above = 165, land_colours = 128;  // as the plain shading's
constexpr int shade_floor = 27, shade_ceiling = 100;
constexpr int gain_reach = 1000;

// (v * multiplier) >> 16, as the 16-bit "high half" multiplications do.
constexpr int high_half(int v, int multiplier) { return (v * multiplier) >> 16; }

constexpr int by_90_multiplier = 46604, by_90_shift = 22;   // (l n) / 90, in 32 bits
constexpr int by_40_multiplier = 26215, by_40_shift = 4;    // relief / 40
constexpr int by_50_multiplier = 20972, by_50_shift = 4;    // relief / 50
constexpr int by_200_multiplier = 20972, by_200_shift = 6;  // (shade v / 100) / 2, shade v <= 25500

// A signed 16-bit value divided by 40 or 50, truncated toward zero.
constexpr int signed_quotient(int v, int multiplier, int shift) {
    return (high_half(v, multiplier) >> shift) - (v >> 15);
}

constexpr bool magic_divisions_hold() {
    for (int v = -32768; v <= 32767; ++v) {
        if (signed_quotient(v, by_40_multiplier, by_40_shift) != v / 40) return false;
        if (signed_quotient(v, by_50_multiplier, by_50_shift) != v / 50) return false;
        if (v < 0) continue;
        if ((v * by_90_multiplier) >> by_90_shift != v / 90) return false;
        if (v <= shade_ceiling * 255 && high_half(v, by_200_multiplier) >> by_200_shift != (v / 100) / 2) return false;
    }
    return true;
}
static_assert(magic_divisions_hold());

}  // namespace globe_bump::kernel
#endif

HWY_BEFORE_NAMESPACE();
namespace globe_bump::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
namespace lo = lanes::HWY_NAMESPACE;

using Points16 = hn::ScalableTag<std::int16_t>;
using V16 = hn::Vec<Points16>;
using Half16 = hn::Half<Points16>;
using Points32 = hn::Repartition<std::int32_t, Points16>;
using V32 = hn::Vec<Points32>;

// The light distance root_table(i) / 64 of squared distances.
HWY_INLINE V32 light_distance(V32 square) {
    const Points32 d;
    const hn::Repartition<float, Points32> floats;
    const V32 k = lo::truncated_small(d, hn::Sqrt(hn::ConvertTo(floats, square)));
    const V32 next = hn::Add(k, hn::Set(d, 1));
    const V32 above = hn::Add(hn::ShiftLeft<6>(hn::Sub(square, hn::Mul(next, next))), next);
    return hn::Add(k, hn::IfThenElseZero(hn::Gt(above, hn::Zero(d)), hn::Set(d, 1)));
}

// The diffuse term from dot products, squared light distances and normal lengths.
HWY_INLINE V32 diffuse_term(V32 dot, V32 square, V32 n) {
    const Points32 d;
    const hn::Repartition<float, Points32> floats;
    const hn::RebindToUnsigned<Points32> unsigned_words;
    const V32 l = light_distance(square);
    const auto product = hn::BitCast(unsigned_words, hn::Mul(hn::Mul(l, n), hn::Set(d, by_90_multiplier)));
    const V32 divisor = hn::BitCast(d, hn::ShiftRight<by_90_shift>(product));
    return lo::truncated_small(d, hn::Div(hn::ConvertTo(floats, dot), hn::ConvertTo(floats, divisor)));
}

// bump_gain_table(f) of diffuse terms (held to 0..1000: where f <= 0 the
// shade does not use it, and a lit point's f stays near 90).
HWY_INLINE V32 gain_of(V32 diffuse, const std::int32_t* gain) {
    const Points32 d;
    return lo::gathered(d, gain, hn::Min(hn::Max(diffuse, hn::Zero(d)), hn::Set(d, gain_reach)));
}

template <int multiplier, int shift>
HWY_INLINE V16 signed_quotient(V16 v) {
    const Points16 d;
    return hn::Sub(hn::ShiftRight<shift>(lo::mul_high(d, v, hn::Set(d, multiplier))), hn::ShiftRight<15>(v));
}

// The colours of points from their shades and surface values.
HWY_INLINE hn::Vec<hn::Rebind<std::uint8_t, Points16>> colour_bytes(V16 shade, V16 value) {
    const Points16 d;
    const hn::Rebind<std::uint8_t, Points16> bytes;
    const V16 halved = hn::ShiftRight<by_200_shift>(lo::mul_high(d, hn::Mul(shade, value), hn::Set(d, by_200_multiplier)));
    const V16 land = hn::IfThenElseZero(hn::Gt(value, hn::Set(d, land_above)), hn::Set(d, land_colours));
    return hn::DemoteTo(bytes, hn::Add(halved, land));
}

// 32-bit lanes of the lower and the upper half of a 16-bit vector, signed or not.
HWY_INLINE V32 lower_words(V16 v) { return hn::PromoteTo(Points32(), hn::LowerHalf(Half16(), v)); }
HWY_INLINE V32 upper_words(V16 v) { return hn::PromoteTo(Points32(), hn::UpperHalf(Half16(), v)); }
HWY_INLINE V32 lower_unsigned(V16 v) {
    const hn::RebindToUnsigned<Half16> half;
    return hn::BitCast(Points32(), hn::PromoteTo(hn::RebindToUnsigned<Points32>(), hn::BitCast(half, hn::LowerHalf(Half16(), v))));
}
HWY_INLINE V32 upper_unsigned(V16 v) {
    const hn::RebindToUnsigned<Half16> half;
    return hn::BitCast(Points32(), hn::PromoteTo(hn::RebindToUnsigned<Points32>(), hn::BitCast(half, hn::UpperHalf(Half16(), v))));
}

int colour_row(const Points& p, const Light& light, std::uint8_t* out, int k, int y, int count) {
    const Points16 d;
    const hn::Rebind<std::uint8_t, Points16> bytes;
    const int n = static_cast<int>(hn::Lanes(d));
    const V16 dx = hn::Set(d, static_cast<std::int16_t>(light.dx));
    const V16 dz = hn::Set(d, static_cast<std::int16_t>(light.dz));
    const V16 ly = hn::Set(d, static_cast<std::int16_t>(light.dy - y));
    const V16 row_y = hn::Set(d, static_cast<std::int16_t>(y));
    const V16 zero = hn::Zero(d), floor = hn::Set(d, shade_floor);
    const std::int32_t* gain = light.gain;
    const int vectors = (count + n - 1) / n;
    for (int b = 0; b < vectors; ++b) {
        const int i = k + b * n;
        const V16 x = hn::LoadU(d, &p.x[i]), z = hn::LoadU(d, &p.z[i]), normal = hn::LoadU(d, &p.n[i]);
        const V16 step = hn::LoadU(d, &p.step[i]), value = hn::LoadU(d, &p.value[i]);
        // The light vector, its squared length and its dot product with the
        // normal, in 16-bit arithmetic.
        const V16 lx = hn::Sub(dx, x), lz = hn::Sub(dz, z);
        const V16 square = hn::Add(hn::Add(hn::Mul(lx, lx), hn::Mul(ly, ly)), hn::Mul(lz, lz));
        const V16 dot = hn::Add(hn::Add(hn::Mul(lx, x), hn::Mul(ly, row_y)), hn::Mul(lz, z));
        std::uint8_t* to = out + b * n;
        // Facing away from the light everywhere (dot <= 0, so diffuse <= 0):
        // the floor shade, without the light distance and the divisions.
        // Across a frame this is about half of the globe.
        if (hn::AllFalse(d, hn::Gt(dot, zero))) {
            hn::StoreU(colour_bytes(floor, value), bytes, to);
            continue;
        }
        // The diffuse term and its gain, half the lanes at a time in 32 bits.
        const V32 f_low = diffuse_term(lower_words(dot), lower_unsigned(square), lower_words(normal));
        const V32 f_high = diffuse_term(upper_words(dot), upper_unsigned(square), upper_words(normal));
        const V16 f = lo::words_in_order(d, f_low, f_high);
        const V16 g = lo::words_in_order(d, gain_of(f_low, gain), gain_of(f_high, gain));
        // Relief, shade (the floor where f <= 0) and colour.
        const V16 relief = signed_quotient<by_50_multiplier, by_50_shift>(
            hn::Mul(signed_quotient<by_40_multiplier, by_40_shift>(hn::Mul(f, step)), g));
        const V16 lit = hn::Min(hn::Max(hn::Add(f, relief), floor), hn::Set(d, shade_ceiling));
        const V16 shade = hn::IfThenElse(hn::Gt(f, zero), lit, floor);
        hn::StoreU(colour_bytes(shade, value), bytes, to);
    }
    return vectors * n;
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace globe_bump::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace globe_bump {

ColourRow colour_row_lanes(Path path) { return LANES_KERNEL(path, kernel, colour_row); }

}  // namespace globe_bump
#endif
