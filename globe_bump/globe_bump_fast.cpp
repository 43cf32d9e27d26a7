// globe_bump's fast kernel: the light's part of the frame a vector of points
// at a time in float lanes (4 with 128-bit lanes, 8 with 256-bit ones),
// where every value is a whole number small enough to be exact, the same
// colours as the plain shading.
// - A vector of points that all face away from the light (dot product <= 0,
//   so diffuse <= 0 and shade 27) takes the colours kept for it while the
//   turn stays.
// - The light distance root_table(i) / 64 is floor(sqrt(i) + 1/128)
//   (root_table rounds 64 sqrt(i), and no integer i lies within rounding of
//   the boundary), so it is k = floor(sqrt(i)) plus 1 when round(64 sqrt(i))
//   >= 64 (k + 1), that is when 64 (i - (k + 1)^2) + k + 1 > 0.
// - The divisions by 90, 40, 50 and 200 are multiplications by the float just
//   above the reciprocal, truncated: checked below over every value they can
//   meet. The diffuse term's division by (l n) / 90 is a float division
//   truncated: for 16-bit operands the quotient lies at least 1/|dividend|
//   from the next integer, far more than the float's rounding.
#include <cstring>

#include "globe_bump_points.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "globe_bump_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"
#include "lanes_ops.h"

#ifndef GLOBE_BUMP_FAST_ONCE
#define GLOBE_BUMP_FAST_ONCE
namespace globe_bump::kernel {

constexpr int shade_floor = 27, shade_ceiling = 100;  // as the plain shading's
constexpr int gain_reach = 1000;

constexpr float by_90 = 0x1.6c16c2p-7f, by_40 = 0x1.99999ap-6f, by_50 = 0x1.47ae16p-6f, by_200 = 0x1.47ae16p-8f;

constexpr bool reciprocals_hold() {
    for (int v = 0; v <= 32767; ++v) {
        const float f = static_cast<float>(v);
        if (static_cast<int>(f * by_90) != v / 90 || static_cast<int>(f * by_40) != v / 40 ||
            static_cast<int>(f * by_50) != v / 50 || static_cast<int>(f * by_200) != v / 200)
            return false;
    }
    return true;  // and for negative values, as a float product's size does not depend on its sign
}
static_assert(reciprocals_hold());

}  // namespace globe_bump::kernel
#endif

HWY_BEFORE_NAMESPACE();
namespace globe_bump::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
namespace lo = lanes::HWY_NAMESPACE;

using Floats = hn::ScalableTag<float>;
using V = hn::Vec<Floats>;

// The colours of all points for this frame's light, into p.colours.
void light_points(LanePoints& p, const Light& light) {
    const Floats d;
    const hn::RebindToSigned<Floats> ints;
    const hn::Rebind<std::uint8_t, Floats> bytes;
    const int n = static_cast<int>(hn::Lanes(d));
    const V dx = hn::Set(d, light.dx), dy = hn::Set(d, light.dy), dz = hn::Set(d, light.dz);
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const float* gain = light.gain;
    std::uint8_t* colours = &p.colours[colour_margin];
    for (int k = 0; k < p.count; k += n) {
        const V x = hn::Load(d, &p.x[k]), y = hn::Load(d, &p.y[k]), z = hn::Load(d, &p.z[k]);
        const V lx = hn::Sub(dx, x), ly = hn::Sub(dy, y), lz = hn::Sub(dz, z);
        // Whole numbers below 2^24 all: each product and sum is exact, fused or not.
        const V dot = hn::MulAdd(lz, z, hn::MulAdd(ly, y, hn::Mul(lx, x)));
        if (lo::none_true(d, hn::Gt(dot, zero))) {
            std::memcpy(colours + k, &p.unlit[k], static_cast<std::size_t>(n));
            continue;
        }
        const V square = hn::MulAdd(lz, lz, hn::MulAdd(ly, ly, hn::Mul(lx, lx)));
        const V root = hn::Floor(hn::Sqrt(square)), next = hn::Add(root, one);
        const V above = hn::MulAdd(hn::NegMulAdd(next, next, square), hn::Set(d, 64.0f), next);
        const V l = hn::Add(root, hn::IfThenElseZero(hn::Gt(above, zero), one));
        const V divisor = hn::Trunc(hn::Mul(hn::Mul(l, hn::Load(d, &p.n[k])), hn::Set(d, by_90)));
        V f;
        hn::Vec<decltype(ints)> whole_f;
        lo::truncated_both(ints, hn::Div(dot, divisor), f, whole_f);
        // bump_gain_table(f), f held to 0..1000: where f <= 0 the shade does
        // not use it, and a lit point's f stays near 90.
        const auto index = hn::Min(hn::Max(whole_f, hn::Zero(ints)), hn::Set(ints, gain_reach));
        const V g = lo::gathered(d, gain, index);
        const V relief = hn::Trunc(hn::Mul(
            hn::Mul(hn::Trunc(hn::Mul(hn::Mul(f, hn::Load(d, &p.step[k])), hn::Set(d, by_40))), g), hn::Set(d, by_50)));
        const V lit = hn::IfThenElseZero(hn::Gt(f, zero), hn::Add(f, relief));  // 0 where f <= 0: the floor
        const V shade = hn::Min(hn::Max(lit, hn::Set(d, shade_floor)), hn::Set(d, shade_ceiling));
        const auto colour = hn::Add(lo::truncated_small(ints, hn::Mul(hn::Mul(shade, hn::Load(d, &p.value[k])), hn::Set(d, by_200))),
                                    hn::Load(ints, &p.land[k]));
        hn::StoreU(lo::bytes_of(bytes, colour), bytes, colours + k);
    }
}

// The image, a vector of bytes at a time: each byte of a globe row is its
// point's colour inside the row's points and 0 outside (byte writes cost
// more than these stores in the browser).
void draw(LanePoints& p, const Light& light) {
    const hn::ScalableTag<std::uint8_t> d;
    const int n = static_cast<int>(hn::Lanes(d));
    static_assert(image_width % 32 == 0);
    light_points(p, light);
    const auto at = hn::Iota(d, 0);
    for (int r = 0; r < image_height; ++r) {
        std::uint8_t* out = frame_buffer + r * screen_width;
        const int y = r - centre_y;
        if (y <= -light.radius || y >= light.radius) {
            for (int x = 0; x < image_width; x += n) hn::StoreU(hn::Zero(d), d, out + x);
            continue;
        }
        const int j = y + light.radius - 1, w = light.half_width[j], first = centre_x - w;
        const std::uint8_t* row = &p.colours[colour_margin + p.first[j] - first];  // byte x at row[x]
        const auto width = hn::Set(d, static_cast<std::uint8_t>(2 * w + 1));
        for (int x = 0; x < image_width; x += n) {
            // Byte i is inside where i - (first - x), wrapped to 8 bits, is below the row's width.
            const auto inside = hn::Lt(hn::Sub(at, hn::Set(d, static_cast<std::uint8_t>(first - x))), width);
            hn::StoreU(hn::IfThenElseZero(inside, hn::LoadU(d, row + x)), d, out + x);
        }
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace globe_bump::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace globe_bump {

void draw_lanes(Path path, LanePoints& points, const Light& light) { LANES_KERNEL(path, kernel, draw)(points, light); }

}  // namespace globe_bump
#endif
