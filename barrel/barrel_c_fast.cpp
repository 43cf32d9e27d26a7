// barrel_c's fast kernel: each square one 16-byte stamp (barrel_c_stamps.h),
// and the screen's part of the picture made from the stamps a vector of
// columns at a time (4 with 128-bit lanes, 8 with 256-bit ones), the same
// bytes as the plain picture. The stamp image's storage lives here too.
#include <algorithm>
#include <array>
#include <cstring>

#include "barrel_c_stamps.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "barrel_c_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"
#include "lanes_ops.h"

HWY_BEFORE_NAMESPACE();
namespace barrel_c::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;

using Stamp = hn::Full128<std::uint32_t>;  // a stamp is four keys, whatever the lanes' width

// Lane `lane` of v in all four lanes (lane a constant once the loops are unrolled).
HWY_INLINE hn::Vec<Stamp> broadcast(hn::Vec<Stamp> v, int lane) {
    switch (lane) {
    case 0: return hn::Broadcast<0>(v);
    case 1: return hn::Broadcast<1>(v);
    case 2: return hn::Broadcast<2>(v);
    default: return hn::Broadcast<3>(v);
    }
}

// The 64 samples of angle indices q = from, from + step, ... of one texture
// row, each a stamp with key `first` + its order in the quarter. The grey
// levels are read 16 at a time and made keys together.
template <int step>
HWY_INLINE void stamp_samples(int from, const std::uint8_t* radius, const std::uint8_t* grey, std::uint32_t* rows,
                              const std::int16_t* offset, std::uint32_t first) {
    constexpr int radii = stamps::places_per_angle;
    const Stamp d;
    const hn::Full128<std::uint8_t> bytes;
    const hn::Full128<std::uint16_t> halves;
    const std::int16_t* const place = offset + from * radii;
    const auto lane_order = hn::ShiftLeft<6>(hn::Iota(d, 0));  // order_bits(j) in lane j
#pragma GCC unroll 4
    for (int block = 0; block < 4; ++block) {
        // The 16 samples 16 block .. 16 block + 15, lane j the grey level of
        // angle index `lowest` + j.
        const int lowest = step > 0 ? from + 16 * block : from - 16 * block - 15;
        const auto levels = hn::LoadU(bytes, grey + lowest);
        const auto low = hn::ZipLower(halves, levels, hn::Zero(bytes));
        const auto high = hn::ZipUpper(halves, levels, hn::Zero(bytes));
        hn::Vec<Stamp> keys[4] = {hn::ZipLower(d, low, hn::Zero(halves)), hn::ZipUpper(d, low, hn::Zero(halves)),
                                  hn::ZipLower(d, high, hn::Zero(halves)), hn::ZipUpper(d, high, hn::Zero(halves))};
        for (int i = 0; i < 4; ++i) {
            // Lane j is sample 16 block + 4 i + j in the quarter's order, or
            // counted from the block's end when the quarter runs down.
            const int lane_0 = 16 * block + (step > 0 ? 4 * i : 15 - 4 * i);
            const auto base = hn::Set(d, first + stamps::order_bits(lane_0));
            keys[i] = hn::Add(keys[i], step > 0 ? hn::Add(base, lane_order) : hn::Sub(base, lane_order));
        }
        // The radii 8 at a time, from one load, so that besides a shift a
        // sample costs one load (its place) and one store: the processor's
        // loads and stores a cycle are what bound this loop.
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            std::uint64_t radii8;
            std::memcpy(&radii8, radius + lowest + (step > 0 ? 8 * half : 8 - 8 * half), sizeof radii8);
#pragma GCC unroll 8
            for (int m = 8 * half; m < 8 * half + 8; ++m) {
                const int k = 16 * block + m;
                const int lane = step > 0 ? m : 15 - m;
                const int r = static_cast<int>((radii8 >> (8 * (lane % 8))) & 0xff);
                hn::StoreU(broadcast(keys[lane / 4], lane % 4), d, rows + place[step * k * radii + r]);
            }
        }
    }
}

void stamp_row(const std::uint8_t* radius, const std::uint8_t* grey, std::uint32_t* rows, const std::int16_t* offset,
               std::uint32_t first) {
    stamp_samples<-1>(255, radius, grey, rows, offset, first);                            // left, far
    stamp_samples<1>(0, radius, grey, rows, offset, first + stamps::order_bits(64));      // left, near
    stamp_samples<1>(128, radius, grey, rows, offset, first + stamps::order_bits(128));   // right, far
    stamp_samples<-1>(127, radius, grey, rows, offset, first + stamps::order_bits(192));  // right, near
}

// Vectors of keys side by side down the copied rows. A pixel's largest key is
// the larger of two pairs of rows, and each pair is shared with the row two
// on, so a row costs a load and two maxima per vector.
void show() {
    const hn::ScalableTag<std::uint32_t> d;
    const hn::Repartition<std::uint8_t, decltype(d)> bytes;
    constexpr int vectors = 4;
    const int n = static_cast<int>(hn::Lanes(d));
    const auto grey_mask = hn::Set(d, stamps::grey_bits);
    for (int column = 0; column < copied_columns; column += vectors * n) {
        auto load = [&](int r, int i) { return hn::Load(d, stamps::row(r) + column + n * i); };
        hn::Vec<decltype(d)> previous[vectors], pair_before[vectors], pair_two_before[vectors];
        for (int i = 0; i < vectors; ++i) {
            const int top = first_copied_row - stamps::height + 1;
            pair_two_before[i] = hn::Max(load(top, i), load(top + 1, i));
            previous[i] = load(top + 2, i);
            pair_before[i] = hn::Max(previous[i], load(top + 1, i));
        }
        for (int r = first_copied_row; r <= last_copied_row; ++r) {
            hn::Vec<decltype(d)> grey[vectors];
            for (int i = 0; i < vectors; ++i) {
                const auto current = load(r, i);
                const auto pair = hn::Max(current, previous[i]);
                grey[i] = hn::And(hn::Max(pair, pair_two_before[i]), grey_mask);
                pair_two_before[i] = pair_before[i];
                pair_before[i] = pair;
                previous[i] = current;
            }
            const auto levels = lanes::HWY_NAMESPACE::bytes_in_order(bytes, grey[0], grey[1], grey[2], grey[3]);
            // Levels up to 63 times 4 stay within their bytes.
            hn::StoreU(hn::ShiftLeft<2>(levels), bytes, frame_buffer + screen_width * r + column);
        }
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace barrel_c::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace barrel_c::stamps {

namespace {

// Outside any State, as work_image's square places are: it is 138 KB, and a
// frame clears every row it reads before it draws.
alignas(64) std::array<std::uint32_t, image_stride * (image_margin + image_height)> keys;

}  // namespace

std::uint32_t* row(int row) { return &keys[(row + image_margin) * image_stride]; }

void clear() { std::memset(row(-height + 1), 0, sizeof(std::uint32_t) * image_stride * (image_height + height - 1)); }

int grey_at(int column, int r) {
    std::uint32_t last = 0;
    for (int top = r - height + 1; top <= r; ++top) last = std::max(last, row(top)[column]);
    return static_cast<int>(last & grey_bits);
}

void stamp_row(Path path, const std::uint8_t* radius, const std::uint8_t* grey, std::uint32_t* rows,
               const std::int16_t* offset, std::uint32_t first) {
    LANES_KERNEL(path, kernel, stamp_row)(radius, grey, rows, offset, first);
}

void show(Path path) { LANES_KERNEL(path, kernel, show)(); }

}  // namespace barrel_c::stamps
#endif
