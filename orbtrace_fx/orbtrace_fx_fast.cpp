// orbtrace_fx's fast kernel: a row's hits and a run's light a vector of
// pixels at a time (4 with 128-bit lanes, 8 with 256-bit ones), each lane
// doing what the plain pixel does, the same map and bytes as the scalar steps.
#include <array>
#include <bit>
#include <cstring>

#include "orbtrace_fx_hits.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "orbtrace_fx_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "lanes.h"
#include "lanes_ops.h"

#ifndef ORBTRACE_FX_FAST_ONCE
#define ORBTRACE_FX_FAST_ONCE
namespace orbtrace_fx::kernel {

// hit_order[m]: the lanes set in m, lowest first, then zeros: the lane
// indices that pack the hit lanes of mask m down (for 4 lanes, m < 16 and
// the first 4 entries). One table for every target, where Highway's
// Compress would copy its own to the stack at each call.
constexpr auto hit_order = [] {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    for (unsigned m = 0; m < 256; ++m) {
        int k = 0;
        for (std::uint8_t lane = 0; lane < 8; ++lane)
            if (m >> lane & 1) order[m][k++] = lane;
    }
    return order;
}();

}  // namespace orbtrace_fx::kernel
#endif

HWY_BEFORE_NAMESPACE();
namespace orbtrace_fx::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
namespace lo = lanes::HWY_NAMESPACE;

using Pixels = hn::ScalableTag<std::int32_t>;
using V = hn::Vec<Pixels>;

// The lanes of a mask as bits, lane 0 lowest.
HWY_INLINE unsigned bits_of(hn::Mask<Pixels> mask) {
    std::uint8_t bits[8] = {};
    hn::StoreMaskBits(Pixels(), mask, bits);
    return bits[0];
}

// Each lane does what nearest_hit does; the hit lanes are then packed down
// and stored together, and the map's runs built from the hit mask, split
// where B3 or R changes, as the scalar step builds them. A lane whose ray
// misses sphere n reads the root table at 0 and keeps what it had.
void hit_row(const Scene& s, const Row& r, int Y, HitMap& map, const std::int32_t* root) {
    const Pixels d;
    const int n = static_cast<int>(hn::Lanes(d));
    const V lane = hn::Iota(d, 0);
    const V zero = hn::Zero(d), none = hn::Set(d, no_hit);
    bool in_run = false;
    for (int x = 0; x < 320; x += n) {
        const V X0 = hn::ShiftLeft<2>(hn::Add(hn::Set(d, x - 160), lane));
        const V c = hn::LoadU(d, &map.column_cos[x]);
        const V sn = hn::LoadU(d, &map.column_sin[x]);
        V T = none, C2m = zero, A2m = zero, B3m = zero, Rm = zero;
        for (int m = 0; m < 4; ++m) {
            if (s.OBJ[m] != 0) continue;
            if (r.B32[m] > s.R2[m]) continue;
            const V dx = hn::Sub(hn::Set(d, s.A[m]), X0);
            const V C3 = hn::Set(d, r.C3[m]), R2 = hn::Set(d, s.R2[m]);
            const V A2n = hn::ShiftRight<16>(hn::Add(hn::Mul(dx, c), hn::Mul(C3, sn)));
            const V AA = hn::Add(hn::Mul(A2n, A2n), hn::Set(d, r.B32[m]));
            const auto inside = hn::Gt(R2, AA);
            if (lo::none_true(d, inside)) continue;
            const V C2n = hn::ShiftRight<16>(hn::Add(hn::Mul(dx, sn), hn::Mul(C3, c)));
            const V index = hn::IfThenElseZero(inside, hn::ShiftRight<10>(hn::Sub(R2, AA)));
            const V PC1n = hn::Sub(lo::gathered(d, root, index), C2n);
            const auto take = hn::And(inside, hn::And(hn::Gt(PC1n, zero), hn::Gt(T, PC1n)));
            T = hn::IfThenElse(take, PC1n, T);
            C2m = hn::IfThenElse(take, C2n, C2m);
            A2m = hn::IfThenElse(take, A2n, A2m);
            B3m = hn::IfThenElse(take, hn::Set(d, r.B3[m]), B3m);
            Rm = hn::IfThenElse(take, hn::Set(d, s.R[m]), Rm);
        }
        const unsigned hits = bits_of(hn::Gt(none, T));
        if (hits == 0) {
            in_run = false;
            continue;
        }
        // The hit lanes moved down to the low lanes, in order, and stored at
        // the end of the map (what lies above them is overwritten later or
        // lies in the room past the last hit).
        const int i = map.count;
        const hn::Rebind<std::uint8_t, Pixels> lane_numbers;
        const auto order = hn::IndicesFromVec(
            d, hn::BitCast(d, hn::PromoteTo(hn::RebindToUnsigned<Pixels>(), hn::LoadU(lane_numbers, hit_order[hits].data()))));
        hn::StoreU(hn::TableLookupLanes(T, order), d, &map.TMIN[i]);
        hn::StoreU(hn::TableLookupLanes(hn::Add(T, C2m), order), d, &map.PC1[i]);
        hn::StoreU(hn::TableLookupLanes(A2m, order), d, &map.A2[i]);
        // The runs of hit lanes, split where B3 or R changes. A run starts at
        // a hit lane unless the lane before (for lane 0, the run so far) is a
        // hit with the same B3 and R.
        const V B3b = lo::left_neighbours(d, hn::Set(d, in_run ? map.runs.back().B3 : 0), B3m);
        const V Rb = lo::left_neighbours(d, hn::Set(d, in_run ? map.runs.back().R : 0), Rm);
        const unsigned same = bits_of(hn::And(hn::Eq(B3m, B3b), hn::Eq(Rm, Rb)));
        const unsigned starts = hits & ~((hits << 1 | (in_run ? 1u : 0u)) & same);
        alignas(32) std::int32_t B3[8], R[8];
        hn::Store(B3m, d, B3);
        hn::Store(Rm, d, R);
        const unsigned continued = hits & ~starts;  // hit lanes that lengthen the run before them
        int first = i;
        for (unsigned rest = hits; rest != 0;) {
            // The hit lanes from k up to the next start or miss.
            const int k = std::countr_zero(rest);
            const int length = 1 + std::countr_one(continued >> (k + 1));
            if (starts >> k & 1)
                map.runs.push_back({320 * (Y + 100) + x + k, length, first, B3[k], R[k]});
            else
                map.runs.back().length += length;
            first += length;
            rest &= ~(((1u << length) - 1) << k);
        }
        in_run = hits >> (n - 1) & 1;
        map.count = first;
    }
}

// Each lane does what lit does, with the frame's products of the light's
// distance and each column's tilt. The root table's entries are never above
// 0 (and 0 only at index 0, which lit would divide by), so with R above 0 the
// divisor is below 0, and a dividend of 0 or more gives a quotient of 0 or
// less, clamped to 0: a group whose pixels all face away from the light like
// that is 50 with no look-up or division. Lanes past the run's end count as
// facing away: their table index is 0, their divisor 1, and their bytes are
// not stored.
void light_run(const Scene&, const Row& r, const HitMap& map, const HitMap::Run& run, const FrameLight& frame,
               std::uint8_t* p) {
    const Pixels d;
    const hn::RebindToUnsigned<Pixels> words;
    const hn::Rebind<std::uint8_t, Pixels> bytes;
    const int n = static_cast<int>(hn::Lanes(d));
    const int column = run.POS % 320;
    const V lane = hn::Iota(d, 0), zero = hn::Zero(d);
    const V light_b3 = hn::Set(d, r.B3[light]), light_c3 = hn::Set(d, r.C3[light]);
    const V light_b32 = hn::Set(d, r.B32[light]);
    const V B3 = hn::Set(d, run.B3), R = hn::Set(d, run.R);
    const auto R_above_0 = hn::Gt(R, zero);
    // In locals, which the byte stores cannot alias (they could the structs).
    const std::int32_t *light_cos = frame.light_cos, *light_sin = frame.light_sin, *root = frame.root;
    const int length = run.length, first = run.first;
    std::uint8_t* out = p + run.POS;
    for (int k = 0; k < length; k += n) {
        const int i = first + k, x = column + k;
        const auto valid = hn::Gt(hn::Set(d, length - k), lane);
        const V c = hn::LoadU(d, &map.column_cos[x]);
        const V sn = hn::LoadU(d, &map.column_sin[x]);
        const V A23 = hn::ShiftRight<16>(hn::Add(hn::LoadU(d, light_cos + x), hn::Mul(light_c3, sn)));
        const V C23 = hn::ShiftRight<16>(hn::Add(hn::LoadU(d, light_sin + x), hn::Mul(light_c3, c)));
        const V PC2 = hn::Add(hn::LoadU(d, &map.TMIN[i]), C23);
        const V dot = hn::Add(hn::Add(hn::Mul(hn::LoadU(d, &map.PC1[i]), PC2), hn::Mul(A23, hn::LoadU(d, &map.A2[i]))),
                              hn::Mul(B3, light_b3));
        const V numerator = hn::Mul(dot, hn::Set(d, 200));
        const auto away = hn::Or(hn::Not(valid), hn::And(hn::Gt(numerator, hn::Set(d, -1)), R_above_0));
        V COL = zero;
        if (!hn::AllTrue(d, away)) {
            const V square = hn::Add(hn::Add(hn::Mul(A23, A23), light_b32), hn::Mul(PC2, PC2));
            const V index = hn::IfThenElseZero(valid, hn::ShiftRight<10>(square));
            const V divisor = hn::IfThenElse(valid, hn::Mul(lo::gathered(d, root, index), R), hn::Set(d, 1));
            COL = lo::quotient(d, numerator, divisor);
        }
        // The low byte of COL + 50, as the plain pixel keeps it.
        const auto shown = hn::TruncateTo(bytes, hn::BitCast(words, hn::Add(hn::Max(COL, zero), hn::Set(d, 50))));
        if (length - k >= n) {
            hn::StoreU(shown, bytes, out + k);
        } else {
            std::uint8_t group[8];
            hn::StoreU(shown, bytes, group);
            std::memcpy(out + k, group, static_cast<std::size_t>(length - k));
        }
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace orbtrace_fx::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbtrace_fx {

HitRow hit_row_lanes(Path path) { return LANES_KERNEL(path, kernel, hit_row); }
LightRun light_run_lanes(Path path) { return LANES_KERNEL(path, kernel, light_run); }

}  // namespace orbtrace_fx
#endif
