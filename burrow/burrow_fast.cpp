// burrow's fast kernel: the mirrored frame (the screen straight from the
// tables, each table read shared by a cell and its mirror image across the
// quarter's diagonal) and the start-up's radial geometry, a vector of lanes
// at a time, with the plain path's bytes and values.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "burrow.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "burrow_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"
#include "lanes_ops.h"

HWY_BEFORE_NAMESPACE();
namespace burrow::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;

using Block = hn::Full128<std::uint8_t>;     // 16 bytes: 16 cells' pixels
using Pairs = hn::Full128<std::uint16_t>;    // 8 cells' pairs
using Cells = hn::CappedTag<std::uint16_t, 16>;  // 8 or 16 cells in 16-bit lanes

// The frame's pairs: row a interleaves the texture row of angle a +
// angle_offset (low bytes) with that of its mirror angle (high bytes), 96
// depths from the depth offset.
HWY_INLINE void build_pairs(const MirroredFrame& frame) {
    const hn::CappedTag<std::uint8_t, 32> d;
    const int n = static_cast<int>(hn::Lanes(d));
    static_assert(pair_stride % 32 == 0);
    for (int a = 0; a < pair_rows; ++a) {
        const std::uint8_t* own = frame.texture + (a + frame.angle_offset) * texture_side + frame.depth_offset;
        const std::uint8_t* mirror =
            frame.texture + (frame.angle_offset - a + tile) % tile * texture_side + frame.depth_offset;
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(frame.pairs + a * pair_stride);
        for (int depth = 0; depth < pair_stride; depth += n) {
            hn::Vec<decltype(d)> first, second;
            lanes::HWY_NAMESPACE::interleaved(d, hn::LoadU(d, own + depth), hn::LoadU(d, mirror + depth), first, second);
            hn::StoreU(first, d, out + 2 * depth);
            hn::StoreU(second, d, out + 2 * depth + n);
        }
    }
}

// The pairs of 8 cells, looked up by index. Two chains of four inserts, so
// that the look-ups do not wait on each other; each chain starts with a
// four-byte load whose upper half the next insert replaces (the last pair
// read, 8,633, has a pair after it).
HWY_INLINE hn::Vec<Pairs> pairs8(const std::uint16_t* pairs, const std::uint16_t* index) {
    const Pairs d;
#if HWY_TARGET == HWY_WASM
    // A look-up straight into its lane, an index at a time.
    auto at = [&](int k) { return pairs + index[k]; };
    auto insert = [](auto v, auto lane, const std::uint16_t* p) {
        return hn::Vec<Pairs>{wasm_v128_load16_lane(p, v.raw, decltype(lane)::value)};
    };
#else
    // Four cells' indices in each 64-bit word, loaded one by one (fewer loads
    // than an index at a time).
    std::uint64_t words[2];
    for (int c = 0; c < 2; ++c) std::memcpy(&words[c], index + 4 * c, sizeof words[c]);
    auto at = [&](int k) { return pairs + ((words[k / 4] >> (16 * (k % 4))) & 0xFFFF); };
    auto insert = [](auto v, auto lane, const std::uint16_t* p) { return hn::InsertLane(v, decltype(lane)::value, *p); };
#endif
    using one = std::integral_constant<int, 1>;
    using two = std::integral_constant<int, 2>;
    using three = std::integral_constant<int, 3>;
    auto a = lanes::HWY_NAMESPACE::four_bytes(d, at(0)), b = lanes::HWY_NAMESPACE::four_bytes(d, at(4));
    a = insert(a, one(), at(1)), b = insert(b, one(), at(5));
    a = insert(a, two(), at(2)), b = insert(b, two(), at(6));
    a = insert(a, three(), at(3)), b = insert(b, three(), at(7));
    return hn::ConcatLowerLower(d, b, a);
}

// The pairs of as many cells as d has lanes.
template <class D>
HWY_INLINE hn::Vec<D> cell_pairs(D d, const std::uint16_t* pairs, const std::uint16_t* index) {
    if constexpr (hn::MaxLanes(d) == 8) {
        return pairs8(pairs, index);
    } else {
        return hn::Combine(d, pairs8(pairs, index + 8), pairs8(pairs, index));
    }
}

// shade_lut(value, level) = round(value * level / 64), halves to even, in
// integers: a remainder of exactly 32 rounds up only when the quotient is odd.
HWY_INLINE hn::Vec<Cells> shaded(hn::Vec<Cells> value, hn::Vec<Cells> level) {
    const Cells d;
    const auto p = hn::Mul(value, level);
    const auto odd = hn::And(hn::ShiftRight<6>(p), hn::Set(d, 1));
    return hn::ShiftRight<6>(hn::Add(hn::Add(p, hn::Set(d, 31)), odd));
}

// The bytes of each 128-bit block reversed.
template <class D8>
HWY_INLINE hn::Vec<D8> reversed(D8 d, hn::Vec<D8> x) {
    alignas(32) static constexpr std::uint8_t backwards[32] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                                               15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    return hn::TableLookupBytes(x, hn::Load(d, backwards));
}

// 16 cells' own pixels and their mirrors' onto the screen: own at column u
// of the upper row, mirrored at column 319 - u, and the lower row the same
// turned half a turn. From their 16-bit lanes: one vector of each (256-bit
// lanes), whose bytes make one vector; or two of each (128-bit lanes).
template <class D>
HWY_INLINE void store_cells(D cells, const hn::Vec<D>* own, const hn::Vec<D>* mirror, std::uint8_t* upper,
                            std::uint8_t* lower, int u) {
    const Block b;
    const int right = 2 * quarter - 16 - u;
    if constexpr (hn::MaxLanes(cells) == 16) {
        const hn::Repartition<std::uint8_t, D> bytes;
        const auto both = lanes::HWY_NAMESPACE::bytes_in_order(bytes, own[0], mirror[0]);
        const auto back = reversed(bytes, both);
        hn::StoreU(hn::LowerHalf(b, both), b, upper + u);
        hn::StoreU(hn::UpperHalf(b, back), b, upper + right);
        hn::StoreU(hn::UpperHalf(b, both), b, lower + u);
        hn::StoreU(hn::LowerHalf(b, back), b, lower + right);
    } else {
        const auto own_pixels = lanes::HWY_NAMESPACE::bytes_in_order(b, own[0], own[1]);
        const auto mirror_pixels = lanes::HWY_NAMESPACE::bytes_in_order(b, mirror[0], mirror[1]);
        hn::StoreU(own_pixels, b, upper + u);
        hn::StoreU(reversed(b, mirror_pixels), b, upper + right);
        hn::StoreU(mirror_pixels, b, lower + u);
        hn::StoreU(reversed(b, own_pixels), b, lower + right);
    }
}

// Screen row y = v - 60 of the upper half shows row v of the quarter on its
// left, q(u, v) at column u, and on its right the mirror images of that row's
// cells, q(v, u) at column 319 - u; the lower half is the upper half turned
// a half turn.
void draw_mirrored(const MirroredFrame& frame) {
    build_pairs(frame);
    const Cells d;
    const hn::Rebind<std::uint8_t, Cells> level_bytes;
    constexpr int parts = 16 / hn::MaxLanes(d);
    const int n = static_cast<int>(hn::Lanes(d));
    const auto low_bytes = hn::Set(d, 0xFF);
    // In locals, which the byte stores cannot alias (they could the struct).
    const std::uint16_t *pairs = frame.pairs, *pair_index = frame.pair_index;
    const std::uint8_t* shade_table = frame.shade_table;
    for (int y = 0; y < shown_rows; ++y) {
        const std::uint16_t* index = pair_index + y * quarter;
        const std::uint8_t* level = shade_table + (y + hidden) * quarter;
        std::uint8_t* upper = frame_buffer + y * screen_width;
        std::uint8_t* lower = frame_buffer + (2 * shown_rows - 1 - y) * screen_width;
        for (int u = 0; u < quarter; u += 16) {
            hn::Vec<Cells> own[parts], mirror[parts];
            for (int p = 0; p < parts; ++p) {
                const auto both = cell_pairs(d, pairs, index + u + p * n);
                const auto levels = hn::PromoteTo(d, hn::LoadU(level_bytes, level + u + p * n));
                own[p] = shaded(hn::And(both, low_bytes), levels);
                mirror[p] = shaded(hn::ShiftRight<8>(both), levels);
            }
            store_cells(d, own, mirror, upper, lower, u);
        }
    }
}

#if HWY_HAVE_FLOAT64
// radial_geometry of the cells (xs[i], y), i < count (xs holds whole vectors:
// the lanes beyond count are computed and dropped): every step the same IEEE
// operation on each lane, so the same values.
void radial_geometry(const Tunnel& tunnel, const float* xs, float y, int count, Cell* cells) {
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> floats;
    const hn::Rebind<std::int32_t, decltype(d)> ints;
    const int n = static_cast<int>(hn::Lanes(d));
    auto all = [&](double value) { return hn::Set(d, value); };
    auto stored = [&](hn::Vec<decltype(d)> v) { return hn::PromoteTo(d, hn::DemoteTo(floats, v)); };
    for (int first = 0; first < count; first += n) {
        const auto x = hn::PromoteTo(d, hn::LoadU(floats, xs + first)), dy = all(y);
        const auto xx = hn::Mul(x, x), yy = hn::Mul(dy, dy);
        const auto len = stored(hn::Sqrt(hn::Add(hn::Add(xx, yy), all(eye_distance * eye_distance))));
        const auto ddx = stored(hn::Div(x, len)), ddy = stored(hn::Div(dy, len));
        const auto ddz = stored(hn::Div(all(tunnel.ray_away ? -eye_distance : eye_distance), len));
        const auto da = tunnel.a_from_direction ? stored(hn::Add(hn::Mul(ddx, ddx), hn::Mul(ddy, ddy)))
                                                : stored(hn::Sub(all(1), hn::Mul(ddz, ddz)));
        const auto db = stored(hn::Mul(hn::Add(hn::Mul(x, ddx), hn::Mul(dy, ddy)), all(2)));
        const auto dc = stored(hn::Add(xx, hn::Sub(yy, all(radius_squared))));
        const auto root = hn::Sqrt(hn::Sub(hn::Mul(db, db), hn::Mul(hn::Mul(all(4), da), dc)));
        const auto t = stored(hn::Div(hn::Add(hn::Neg(db), root), hn::Mul(da, all(2))));
        const auto lit = hn::Add(hn::Div(all(brightness), t), all(1));
        const auto shade = tunnel.shade_unrounded ? lit : stored(lit);
        const auto in_range = hn::And(hn::Ge(shade, all(0)), hn::Le(shade, all(63)));
        alignas(16) std::int32_t depths[4], shades[4];
        alignas(16) float ts[4];
        hn::Store(hn::DemoteTo(ints, hn::Round(hn::Mul(ddz, t))), ints, depths);
        hn::Store(hn::DemoteTo(ints, hn::IfThenElse(in_range, hn::Round(shade), all(63))), ints, shades);
        hn::Store(hn::DemoteTo(floats, t), floats, ts);
        for (int i = 0; i < n && first + i < count; ++i)
            cells[first + i] = {ts[i], std::abs(depths[i]) % tile, 0, shades[i]};
    }
}
#endif

#endif
}  // namespace HWY_NAMESPACE
}  // namespace burrow::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace burrow {

void draw_mirrored_lanes(Path path, const MirroredFrame& frame) {
    LANES_KERNEL(path, kernel, draw_mirrored)(frame);
}

bool radial_geometry_lanes(Path path, const Tunnel& tunnel, const float* xs, float y, int count, Cell* cells) {
#if defined(__EMSCRIPTEN__)
    (void)path, (void)tunnel, (void)xs, (void)y, (void)count, (void)cells;
    return false;  // Highway's WebAssembly lanes hold no doubles
#else
    LANES_KERNEL(path, kernel, radial_geometry)(tunnel, xs, y, count, cells);
    return true;
#endif
}

}  // namespace burrow
#endif
