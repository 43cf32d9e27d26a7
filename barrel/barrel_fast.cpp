// barrel_a and barrel_b's fast kernel: the picture a byte row at a time, each
// row's steps worked out in 16-bit lanes first (8 with 128-bit lanes, 16 with
// 256-bit ones), then stored one 8-byte store a step where the span allows;
// the same bytes as the plain frame loop.
//
// An edge round(cos(a) r) is r times a 16-bit multiplier of angle a, rounded:
// (r k + 2^14) >> 15, Highway's MulFixedPoint15 (a rounding multiply of one
// instruction on every target); a shade the same of intensity c, plus c.
//
// Each row of a row pair is a byte row of its own, `axis` pointing at its
// axis entry. A span of at most 8 entries is one 8-byte store from its end
// away from the axis, writing up to 7 entries past its far end; a longer one
// is written exactly. Within a half, such over-stores are harmless on the
// half's own side of the axis: the spans that follow a step cover everything
// from just past its edge to the axis (each starts one entry past the edge
// before it, and the last edge, cosine_table(64, r), is the axis), so they
// write those entries again. Past the axis (entries 1..8 for the left half,
// -8..-1 for the right half) the stores are undone afterwards: there a half
// truly writes only entry 1 (left) or -1 (right), and only with a span that
// starts there, so the last such span's value is kept aside and put back.
// Words are little-endian: entry i of a word at entry n is its byte i - n.
#include "barrel_fast.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "barrel_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"

#ifndef BARREL_FAST_ONCE
#define BARREL_FAST_ONCE
namespace barrel::fast {
namespace {

constexpr int shown_rows = 2 * (last_pair - first_pair + 1);  // the first row of pair 9 first
constexpr int row_columns = angle_columns + 128;            // a picture reads 129 columns on from its rotation
constexpr int frame_left = 32;                              // entry m of a row shows at column 32 + m
constexpr int left_steps = 65;                              // x 0..64, from the left silhouette
constexpr int right_steps = 64;                             // x 127..64, from the right one
constexpr int padded_steps = 80;                            // a half's steps in vectors of 8 or 16

using Half = std::int16_t;  // the steps' lanes: 16 bits, so that a vector holds as many as it can
using Steps = std::array<Half, padded_steps>;

struct Tables {
    // Per shown row, its radii and intensities, columns 256..383 repeating
    // 0..127 so that no column of a picture needs wrapping; and the same
    // backwards (element m is column 383 - m), for the right half, which
    // goes from right to left.
    std::array<std::uint8_t, shown_rows * row_columns> row_radius{}, row_intensity{};
    std::array<std::uint8_t, shown_rows * row_columns> back_radius{}, back_intensity{};

    // Each angle's multiplier k: (r k + 2^14) >> 15 is cosine_table(a, r)
    // for every r. Per step of each half in step order, the multipliers of
    // the edge before it, its own edge and its shade (0 past a half's steps).
    bool multipliers_found = false;
    alignas(64) Steps left_before{}, left_edge{}, left_shade{};  // x - 1, x, 2x
    // For step j, x = 127 - j: x + 1, x, 255 - 2x.
    alignas(64) Steps right_before{}, right_edge{}, right_shade{};
};

Tables tables;

// 1, 2, 3, ..: a step's number as a vector reads it; 0 for the steps past the
// left half's last, which its last vector reads too.
alignas(64) constexpr Steps step_numbers = [] {
    Steps numbers{};
    for (int n = 0; n < left_steps; ++n) numbers[n] = static_cast<Half>(n + 1);
    return numbers;
}();

// A half's steps in the order they are drawn: step n's 8-byte store goes at
// `at`, and when its span is longer than 8 entries it is lo..hi.
struct Sweep {
    alignas(64) Steps at, lo, hi, shade;
    bool any_long;
    int past_axis;  // 1 + the last step whose span starts one entry past the axis, else 0
};

using Word = std::uint64_t;
constexpr int word = sizeof(Word);
constexpr Word bytes_of_one = 0x0101010101010101ull;
constexpr int row_bytes = 256;  // entries -128..127; spans stay within -121..121

[[gnu::always_inline]] inline void store_word(std::uint8_t* at, Word w) { std::memcpy(at, &w, sizeof w); }
[[gnu::always_inline]] inline Word load_word(const std::uint8_t* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Entries lo..hi (more than 8) of the row at `axis` become the low byte of w.
[[gnu::noinline]] void fill_long(std::uint8_t* axis, std::ptrdiff_t lo, std::ptrdiff_t hi, Word w) {
    for (std::ptrdiff_t at = lo; at < hi - (word - 1); at += word) store_word(axis + at, w);
    store_word(axis + hi - (word - 1), w);
}

// A half's stores; with no long span among them, one store a step. Out of
// line, so that it reads each step from memory (one load) rather than from
// the sweep's vectors (an extraction of two).
template <int steps>
[[gnu::noinline]] void store_sweep(std::uint8_t* axis, const Sweep& s) {
    if (!s.any_long) [[likely]] {
#pragma GCC unroll 65
        for (int n = 0; n < steps; ++n) store_word(axis + s.at[n], static_cast<Word>(s.shade[n]) * bytes_of_one);
        return;
    }
    for (int n = 0; n < steps; ++n) {
        const Word w = static_cast<Word>(s.shade[n]) * bytes_of_one;
        if (s.hi[n] - s.lo[n] < word)
            store_word(axis + s.at[n], w);
        else
            fill_long(axis, s.lo[n], s.hi[n], w);
    }
}

// Both halves' stores after their sweeps, and the entries past the axis put
// back.
inline void store_row(std::uint8_t* axis, const Sweep& left, const Sweep& right) {
    store_sweep<left_steps>(axis, left);
    store_word(axis + 1, left.past_axis ? static_cast<Word>(left.shade[left.past_axis - 1]) : 0);

    const Word before_axis = load_word(axis - word);  // entries -8..-1
    store_sweep<right_steps>(axis, right);
    const Word entry_minus_one = right.past_axis ? static_cast<Word>(right.shade[right.past_axis - 1]) : before_axis >> 56;
    store_word(axis - word, (before_axis & ~(Word{0xff} << 56)) | (entry_minus_one << 56));
}

}  // namespace
}  // namespace barrel::fast
#endif

HWY_BEFORE_NAMESPACE();
namespace barrel::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
using namespace barrel::fast;

using Lanes = hn::ScalableTag<Half>;
using V = hn::Vec<Lanes>;

// The bytes at p (0..127), a lane each.
HWY_INLINE V bytes_at(const std::uint8_t* p) {
    const Lanes d;
#if HWY_TARGET == HWY_WASM
    (void)d;
    return V{wasm_u16x8_load8x8(p)};  // one instruction, where a load and a widening are two
#else
    return hn::PromoteTo(d, hn::LoadU(hn::Rebind<std::uint8_t, Lanes>(), p));
#endif
}

// The largest lane.
HWY_INLINE int largest_lane(V v) {
    const Lanes d;
#if HWY_TARGET == HWY_WASM
    // Three halvings by shuffle, where Highway's widens to 32-bit lanes first.
    (void)d;
    v128_t a = v.raw;
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 4, 5, 6, 7, 0, 1, 2, 3));
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 2, 3, 0, 1, 2, 3, 0, 1));
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 1, 0, 1, 0, 1, 0, 1, 0));
    return wasm_i16x8_extract_lane(a, 0);
#else
    return hn::GetLane(hn::MaxOfLanes(d, v));
#endif
}

// Step n's span runs from the edge before it, moved one entry towards the
// axis (`toward` +1 for the left half, -1 for the right), to its own edge.
// It reads the radius of the edge before it at r[n], its own edge's at
// r[n + 1] and its intensity at c[n], with the multipliers of those edges
// and of its shade. One loop, each edge worked out where it is used (the
// one before a step twice): read back from memory a step on, an edge would
// wait for the vector store that wrote it.
template <int steps, int toward>
HWY_INLINE void sweep(const std::uint8_t* r, const std::uint8_t* c, const Steps& before_k, const Steps& edge_k,
                      const Steps& shade_k, Sweep& s) {
    const Lanes d;
    constexpr int n_lanes = static_cast<int>(hn::MaxLanes(d));
    static_assert(padded_steps % n_lanes == 0 && (steps + n_lanes - 1) / n_lanes * n_lanes <= padded_steps);
    const V towards = hn::Set(d, toward), to_word_start = hn::Set(d, word - 1);
    V longest = hn::Zero(d), past_axis = hn::Zero(d);
#pragma GCC unroll 16
    for (int n = 0; n < steps; n += n_lanes) {
        const V from = hn::Add(hn::MulFixedPoint15(bytes_at(r + n), hn::Load(d, &before_k[n])), towards);
        const V e = hn::MulFixedPoint15(bytes_at(r + n + 1), hn::Load(d, &edge_k[n]));
        const V intensity = bytes_at(c + n);
        const V lo = hn::Min(from, e), hi = hn::Max(from, e);
        hn::Store(lo, d, &s.lo[n]);
        hn::Store(hi, d, &s.hi[n]);
        hn::Store(toward > 0 ? lo : hn::Sub(hi, to_word_start), d, &s.at[n]);
        hn::Store(hn::Add(hn::MulFixedPoint15(intensity, hn::Load(d, &shade_k[n])), intensity), d, &s.shade[n]);
        longest = hn::Max(longest, hn::Sub(hi, lo));
        past_axis = hn::Max(past_axis, hn::IfThenElseZero(hn::Eq(from, towards), hn::Load(d, &step_numbers[n])));
    }
    s.any_long = !hn::AllFalse(d, hn::Gt(longest, to_word_start));
    s.past_axis = largest_lane(past_axis);
}

// Columns 33..287 of one row: column 160 + d is entries d - 1 and d (bytes
// added with wrapping, as the screen keeps the sum's low byte). The last
// vector ends at column 287 and covers columns of the one before again.
HWY_INLINE void output_row(const std::uint8_t* axis, std::uint8_t* out) {
    const hn::ScalableTag<std::uint8_t> d;
    constexpr int n = static_cast<int>(hn::MaxLanes(d));
    auto pixels = [&](int m) { hn::StoreU(hn::Add(hn::LoadU(d, axis + m - 128), hn::LoadU(d, axis + m - 129)), d, out + m); };
    for (int m = 1; m + n <= row_bytes; m += n) pixels(m);
    pixels(row_bytes - n);
}

// The picture of `rotation`, row by row: the row cleared, both halves swept,
// stored, shown.
void draw_rows(int rotation) {
    const hn::ScalableTag<std::uint8_t> bytes;
    alignas(64) std::uint8_t row[row_bytes];
    std::uint8_t* const axis = row + 128;
    for (int i = 0; i < shown_rows; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * row_columns + rotation;
        const std::size_t back = static_cast<std::size_t>(i) * row_columns + row_columns - 1 - (rotation + 127);
        for (int b = 0; b < row_bytes; b += static_cast<int>(hn::MaxLanes(bytes))) hn::Store(hn::Zero(bytes), bytes, row + b);
        Sweep left, right;
        // The left half: step x at angle x, the edge before it from column x
        // (at angle x - 1, angle 0 for the first), its own edge from column
        // x + 1, its shade from column x at shade step 2x.
        sweep<left_steps, 1>(&tables.row_radius[at], &tables.row_intensity[at], tables.left_before, tables.left_edge,
                             tables.left_shade, left);
        // The right half: step j at angle x = 127 - j, the edge before it
        // from column x (at angle x + 1, angle 127 for the first), its own
        // edge from column x - 1, its shade from column x at shade step 255 - 2x.
        sweep<right_steps, -1>(&tables.back_radius[back], &tables.back_intensity[back], tables.right_before,
                               tables.right_edge, tables.right_shade, right);
        store_row(axis, left, right);
        output_row(axis, frame_buffer + screen_width * (2 * first_pair + i) + frame_left);
    }
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace barrel::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace barrel::fast {

namespace {

int cosine_of(std::span<const std::int16_t> cosine_table, int a, int r) { return cosine_table[r * cosine_angles + a]; }

// The multiplier of angle a, if one gives every radius's entry: for radius
// r and entry t, t 2^15 - 2^14 <= r k < (t + 1) 2^15 - 2^14. The largest
// radii bound k the closest, so the smallest k they allow is tried first
// (start-up time: the divisions are most of the search), then the smallest
// that all of them allow.
bool find_multiplier(std::span<const std::int16_t> cosine_table, int a, std::int16_t& k) {
    constexpr int one = 1 << 15, half = 1 << 14;
    auto floor_div = [](int n, int d) { return n / d - (n % d < 0); };
    auto gives_every_entry = [&](int candidate) {
        for (int r = 0; r < cosine_radii; ++r)
            if (((r * candidate + half) >> 15) != cosine_of(cosine_table, a, r)) return false;
        return true;
    };
    for (int from_radius : {cosine_radii - 32, 1}) {
        int lowest = -std::numeric_limits<std::int16_t>::max(), highest = std::numeric_limits<std::int16_t>::max();
        for (int r = from_radius; r < cosine_radii; ++r) {
            const int t = cosine_of(cosine_table, a, r);
            lowest = std::max(lowest, -floor_div(-(t * one - half), r));
            highest = std::min(highest, floor_div((t + 1) * one - half - 1, r));
        }
        if (lowest <= highest && gives_every_entry(lowest)) {
            k = static_cast<std::int16_t>(lowest);
            return true;
        }
    }
    return false;
}

void find_multipliers(std::span<const std::int16_t> cosine_table) {
    std::array<std::int16_t, cosine_angles> k{};
    tables.multipliers_found = true;
    for (int a = 0; a < cosine_angles; ++a) tables.multipliers_found &= find_multiplier(cosine_table, a, k[a]);
    for (int x = 0; x < left_steps; ++x) {
        tables.left_before[x] = k[x == 0 ? 0 : x - 1];
        tables.left_edge[x] = k[x];
        tables.left_shade[x] = k[2 * x];
    }
    for (int j = 0; j < right_steps; ++j) {
        tables.right_before[j] = k[j == 0 ? 127 : 128 - j];
        tables.right_edge[j] = k[127 - j];
        tables.right_shade[j] = k[2 * j + 1];
    }
}

// A row of a table into `to` backwards, a word at a time: a word with its
// bytes swapped holds them backwards.
void copy_backwards(const std::uint8_t* from, std::uint8_t* to) {
    static_assert(row_columns % word == 0);
    for (int at = 0; at < row_columns; at += word) store_word(to + row_columns - word - at, __builtin_bswap64(load_word(from + at)));
}

}  // namespace

void prepare(std::span<const std::int16_t> texture_map, std::span<const std::int16_t> radius_map,
             std::span<const std::int16_t> cosine_table) {
    // A pair value's first row is its value / 128, its second row value % 128.
    for (int i = 0; i < shown_rows; ++i) {
        const int p = first_pair + i / 2;
        auto part = [first = i % 2 == 0](int value) { return static_cast<std::uint8_t>(first ? value / 128 : value % 128); };
        std::uint8_t* const radii = &tables.row_radius[i * row_columns];
        std::uint8_t* const intensity = &tables.row_intensity[i * row_columns];
        for (int u = 0; u < angle_columns; ++u) {
            radii[u] = part(radius_map[p * angle_columns + u]);
            intensity[u] = part(texture_map[p * angle_columns + u]);
        }
        // The columns past the turn repeat its first ones.
        std::copy_n(radii, row_columns - angle_columns, radii + angle_columns);
        std::copy_n(intensity, row_columns - angle_columns, intensity + angle_columns);
        copy_backwards(radii, &tables.back_radius[i * row_columns]);
        copy_backwards(intensity, &tables.back_intensity[i * row_columns]);
    }
    find_multipliers(cosine_table);
}

bool available(Path path) { return lanes::available(path) && (path == Path::plain || tables.multipliers_found); }

void draw_picture(Path path, int rotation) {
    if (path != Path::plain) LANES_KERNEL(path, kernel, draw_rows)(rotation);
}

}  // namespace barrel::fast
#endif
