// ripple's fast kernel. Rows v and 100 - v lie equally far from the centre
// row 50 and have the same heights, and in a row columns u and 168 - u do:
// the heights of rows 10..50 left of the centre come from the ring map, the
// rest mirror them. All heights first, so that the rows read them long after
// they are stored. The slopes that the waves make stay within -60..60 at
// every phase 0..13822 (a test checks each one): there slope_shift_table is
// -2..2 with its steps at 13 and 36 (round(12 / 24) = 0, round(36 / 24) = 2),
// so each sample is one of five neighbouring texels chosen by comparisons,
// and half_table(s) is plain arithmetic. Every value of a frame is a byte:
// texels are 64..192 and their brightness -30..30, so samples are 34..222
// and never reach the clamp at 255. A vector holds 16 samples (128-bit
// lanes) or 32 (256-bit ones), of samples 15..142; the caller draws the last.
#include <algorithm>
#include <array>

#include "ripple.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ripple_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"
#include "lanes_ops.h"

HWY_BEFORE_NAMESPACE();
namespace ripple::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
namespace lo = lanes::HWY_NAMESPACE;

using Bytes = hn::ScalableTag<std::uint8_t>;
using Signed = hn::ScalableTag<std::int8_t>;
using Words = hn::ScalableTag<std::int16_t>;

constexpr int centre_column = 84, centre_row = 50;
constexpr int ring_map_columns = centre_column - first_height_column + 1;
constexpr int vector_samples = last_sample_column - first_sample_column;  // 128

// Row v's heights: looked up left of the centre, mirrored right of it a
// vector at a time (the last vector overlaps the one before with the same
// values, so that nothing is written past column 144). The loops here are
// unrolled: the browser's code pays for every turn of a loop.
void fill_heights(const Waves& waves, int v, int phase, std::int16_t* heights) {
    const std::int16_t* rings = waves.ring_map + (v - first_row) * ring_map_columns;
    const std::int16_t* wave = waves.wave_table + phase;
#pragma GCC unroll 71
    for (int u = first_height_column; u <= centre_column; ++u) heights[u] = wave[rings[u - first_height_column]];
    const Words d;
    const int n = static_cast<int>(hn::Lanes(d));
    const auto mirror = [&](int u) {
        hn::StoreU(hn::Reverse(d, hn::LoadU(d, heights + 2 * centre_column - u - (n - 1))), d, heights + u);
    };
#pragma GCC unroll 8
    for (int u = centre_column + 1; u + n - 1 <= last_height_column; u += n) mirror(u);
    mirror(last_height_column - (n - 1));
}

// The slopes of a row of heights and their half_table (s / 2 with odd
// halves to even), as signed bytes.
void fill_slopes(const std::int16_t* heights, std::int8_t* slopes, std::int8_t* brightness) {
    const Words d;
    const Signed bytes;
    const int n = static_cast<int>(hn::Lanes(d));
    const std::int16_t* h = heights + first_sample_column;
    const auto one = hn::Set(d, 1);
    const auto half = [&](hn::Vec<Words> s) { return hn::ShiftRight<1>(hn::Add(s, hn::And(hn::ShiftRight<1>(s), one))); };
#pragma GCC unroll 8
    for (int i = 0; i < vector_samples; i += 2 * n) {
        const auto low = hn::Sub(hn::LoadU(d, h + i), hn::LoadU(d, h + i + 1));
        const auto high = hn::Sub(hn::LoadU(d, h + i + n), hn::LoadU(d, h + i + n + 1));
        hn::StoreU(lo::bytes_in_order(bytes, low, high), bytes, slopes + i);
        hn::StoreU(lo::bytes_in_order(bytes, half(low), half(high)), bytes, brightness + i);
    }
}

// (a + b) / 2 with odd halves to the even neighbour, for bytes: the rounded-up
// mean less one where the sum is odd and that mean is odd.
HWY_INLINE hn::Vec<Bytes> half_sum(hn::Vec<Bytes> a, hn::Vec<Bytes> b) {
    const Bytes d;
    const auto up = hn::AverageRound(a, b);
    return hn::Sub(up, hn::And(hn::And(hn::Xor(a, b), up), hn::Set(d, 1)));
}

// Texture row v into screen rows 2v and 2v + 1: the texel shifted by the
// slope is the one at rest plus the steps it passes, chosen by comparisons;
// the lower screen row of the row above is read back from the screen.
void compose(const Waves& waves, int v, const std::int8_t* slopes, const std::int8_t* brightness) {
    const Bytes d;
    const Signed signed_bytes;
    const int n = static_cast<int>(hn::Lanes(d));
    const int at_rest = (v - first_row) * texture_columns + first_sample_column - 3;  // at rest column u shows u - 3
    const std::uint8_t* t = waves.texture_bytes + at_rest;
    const std::uint8_t* step = waves.texture_steps + at_rest;
    const auto right_near = hn::Set(signed_bytes, 12), right_far = hn::Set(signed_bytes, 35);
    const auto left_near = hn::Set(signed_bytes, -12), left_far = hn::Set(signed_bytes, -35);
    static constexpr std::array<std::uint8_t, 2 * vector_samples> black{};
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v) + 2 * first_sample_column;
    std::uint8_t* lower = upper + screen_width;
    const std::uint8_t* above = v == first_row ? black.data() : upper - screen_width;
    auto where = [&](auto mask, hn::Vec<Bytes> x) { return hn::IfThenElseZero(hn::RebindMask(d, mask), x); };
    auto previous = hn::Zero(d);  // its last lane: the left neighbour of the next vector's first sample
#pragma GCC unroll 8
    for (int i = 0; i < vector_samples; i += n) {
        const auto s = hn::LoadU(signed_bytes, slopes + i);
        const auto right = where(hn::Gt(s, right_near),
                                 hn::Add(hn::LoadU(d, step + i), where(hn::Gt(s, right_far), hn::LoadU(d, step + i + 1))));
        const auto left = where(hn::Lt(s, left_near),
                                hn::Add(hn::LoadU(d, step + i - 1), where(hn::Lt(s, left_far), hn::LoadU(d, step + i - 2))));
        const auto texel = hn::Sub(hn::Add(hn::LoadU(d, t + i), right), left);
        const auto cur = hn::Add(texel, hn::BitCast(d, hn::LoadU(signed_bytes, brightness + i)));
        const auto means = half_sum(lo::left_neighbours(d, previous, cur), cur);
        hn::Vec<Bytes> below_first, below_second;
        lo::interleaved(d, means, cur, below_first, below_second);
        hn::StoreU(half_sum(hn::LoadU(d, above + 2 * i), below_first), d, upper + 2 * i);
        hn::StoreU(half_sum(hn::LoadU(d, above + 2 * i + n), below_second), d, upper + 2 * i + n);
        hn::StoreU(below_first, d, lower + 2 * i);
        hn::StoreU(below_second, d, lower + 2 * i + n);
        previous = cur;
    }
}

void draw_waves(const Waves& waves, int phase) {
    std::array<std::int8_t, vector_samples*(centre_row - first_row + 1)> slopes, brightness;
    for (int v = first_row; v <= centre_row; ++v) {
        std::int16_t* heights = waves.frame_heights + (v - first_row) * height_columns;
        fill_heights(waves, v, phase, heights);
        const int row = (v - first_row) * vector_samples;
        fill_slopes(heights, &slopes[row], &brightness[row]);
    }
    for (int v = first_row; v <= last_row; ++v) {
        const int row = (std::min(v, 2 * centre_row - v) - first_row) * vector_samples;
        compose(waves, v, &slopes[row], &brightness[row]);
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace ripple::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ripple {

void draw_waves_lanes(Path path, const Waves& waves, int phase) { LANES_KERNEL(path, kernel, draw_waves)(waves, phase); }

}  // namespace ripple
#endif
