// barrel_a and barrel_b's picture, fast. Each row of a row pair is a byte row
// of its own, `axis` pointing at its axis entry, and a step of the frame loop
// is one 8-byte store where its span allows.
//
// A span of at most 8 entries is one 8-byte store from its end away from the
// axis, writing up to 7 entries past its far end; a longer one is written
// exactly. Within a half, such over-stores are harmless on the half's own
// side of the axis: the spans that follow a step cover everything from just
// past its edge to the axis (each starts one entry past the edge before it,
// and the last edge, cosine_table(64, r), is the axis), so they write those
// entries again. Past the axis (entries 1..8 for the left half, -8..-1 for
// the right half) the stores are undone afterwards: there a half truly
// writes only entry 1 (left) or -1 (right), and only with a span that starts
// there, so the last such span's value is kept aside and put back. Words
// are little-endian: entry i of a word at entry n is its byte i - n.
//
// words takes a step at a time: look up its edge and shade, store. sweeps
// first works out every step of both halves in 16-bit lanes (half_lanes.h:
// vectors the compiler makes of a loop natively, WebAssembly SIMD in the
// browser): an edge round(cos(a) r) is r times a 16-bit multiplier of angle
// a, rounded, (r k + 2^14) >> 15, and a shade the same of intensity c plus
// c. Then it stores: each step a load of where, a load of what, a multiply
// that copies it into the 8 bytes, a store.
#include "barrel_fast.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "avx2.h"
#include "display.h"
#include "half_lanes.h"

namespace barrel::fast {

namespace {

constexpr int intensities = 64;                             // texture intensities 0..63
constexpr int shown_rows = 2 * (last_pair - first_pair + 1);  // the first row of pair 9 first
constexpr int row_columns = angle_columns + 128;            // a picture reads 129 columns on from its rotation
constexpr int frame_left = 32;                              // entry m of a row shows at column 32 + m
constexpr int left_steps = 65;                              // x 0..64, from the left silhouette
constexpr int right_steps = 64;                             // x 127..64, from the right one
constexpr int padded_steps = 72;                            // a half's steps in vectors of 8

struct Tables {
    // For words, filled when it first draws (the frames are the sweeps'
    // where they are available, and start-up leaves these pages untouched):
    // cosine_table as bytes with each angle's radii together, and the shading
    // value cosine_table(s, c) + c for s 0..128, c 0..63.
    std::span<const std::int16_t> cosine_table;
    bool words_tables_filled = false;
    std::array<std::int8_t, cosine_angles * cosine_radii> edge_bytes{};
    std::array<std::uint8_t, cosine_angles * intensities> shade_bytes{};
    // Per shown row, its radii and intensities, columns 256..383 repeating
    // 0..127 so that no column of a picture needs wrapping; and the same
    // backwards (element m is column 383 - m), for the right half's sweep,
    // which goes from right to left.
    std::array<std::uint8_t, shown_rows * row_columns> row_radius{}, row_intensity{};
    std::array<std::uint8_t, shown_rows * row_columns> back_radius{}, back_intensity{};

    // Each angle's multiplier k: (r k + 2^14) >> 15 is cosine_table(a, r)
    // for every r. Per step of each half in step order, the multipliers of
    // the edge before it, its own edge and its shade.
    bool multipliers_found = false;
    // (Past a half's steps they are 0.)
    using Multipliers = std::array<std::int16_t, padded_steps>;
    alignas(64) Multipliers left_before{}, left_edge{}, left_shade{};  // x - 1, x, 2x
    // For step j, x = 127 - j: x + 1, x, 255 - 2x.
    alignas(64) Multipliers right_before{}, right_edge{}, right_shade{};
};

Tables tables;
using Multipliers = Tables::Multipliers;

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

// ---- Stores ---------------------------------------------------------------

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

// The row set to 0 (as explicit stores: a library memset of 256 bytes costs
// more than it saves here).
[[gnu::always_inline]] inline void clear_row(std::uint8_t* row) {
#pragma GCC unroll 32
    for (int at = 0; at < row_bytes; at += word) store_word(row + at, 0);
}

// Entries lo..hi (more than 8) of the row at `axis` become the low byte of w.
[[gnu::noinline]] void fill_long(std::uint8_t* axis, std::ptrdiff_t lo, std::ptrdiff_t hi, Word w) {
    for (std::ptrdiff_t at = lo; at < hi - (word - 1); at += word) store_word(axis + at, w);
    store_word(axis + hi - (word - 1), w);
}

// Columns 33..287 of one row: column 160 + d is entries d - 1 and d.
[[gnu::always_inline]] inline void output_row(const std::uint8_t* axis, std::uint8_t* out) {
    for (int m = 1; m <= 255; ++m) out[m] = static_cast<std::uint8_t>(axis[m - 128] + axis[m - 129]);
}

// A row's radii and intensities from the column at the left silhouette on,
// and backwards from the one at the right silhouette on.
struct Columns {
    const std::uint8_t *radius, *intensity, *back_radius, *back_intensity;
};

// Row i of the picture of `rotation` through draw_row(axis, columns).
template <class DrawRow>
[[gnu::always_inline]] inline void draw_rows(int rotation, DrawRow draw_row) {
    alignas(64) std::uint8_t row[row_bytes];
    for (int i = 0; i < shown_rows; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * row_columns + rotation;
        const std::size_t back = static_cast<std::size_t>(i) * row_columns + row_columns - 1 - (rotation + 127);
        clear_row(row);
        draw_row(row + 128, Columns{&tables.row_radius[at], &tables.row_intensity[at], &tables.back_radius[back],
                                    &tables.back_intensity[back]});
        output_row(row + 128, frame_buffer + screen_width * (2 * first_pair + i) + frame_left);
    }
}

// ---- words: a step at a time ----------------------------------------------
//
// Left out of the browser build, whose pages' weight is bounded: there
// sweeps draws the frames.
#if !defined(__wasm__)
#define BARREL_WORDS 1

// The smaller and the larger of from and from + d, without a branch (which
// way a span runs follows the radii and is not predictable). d >> sign_bit
// is all ones for a negative d, else 0.
constexpr int sign_bit = std::numeric_limits<std::ptrdiff_t>::digits;
std::ptrdiff_t smaller(std::ptrdiff_t from, std::ptrdiff_t d) { return from + (d & (d >> sign_bit)); }
std::ptrdiff_t larger(std::ptrdiff_t from, std::ptrdiff_t d) { return from + (d & ~(d >> sign_bit)); }

void words_row(std::uint8_t* axis, const Columns& columns) {
    const std::uint8_t *const r = columns.radius, *const c = columns.intensity;
    const std::int8_t* const edge = tables.edge_bytes.data();
    const std::uint8_t* const shade = tables.shade_bytes.data();

    std::ptrdiff_t previous = edge[r[0]];
    Word entry_one = 0;
#pragma GCC unroll 65
    for (int x = 0; x <= 64; ++x) {
        const std::ptrdiff_t from = previous + 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x + 1]];
        const Word w = shade[2 * x * intensities + c[x]] * bytes_of_one;
        const std::ptrdiff_t d = e - from;
        entry_one = from == 1 ? w : entry_one;
        if (static_cast<std::size_t>(d + (word - 1)) < 2 * word - 1) [[likely]]
            store_word(axis + smaller(from, d), w);
        else
            fill_long(axis, smaller(from, d), larger(from, d), w);
        previous = e;
    }
    store_word(axis + 1, entry_one & 0xff);

    previous = edge[127 * cosine_radii + r[127]];
    const Word before_axis = load_word(axis - word);  // entries -8..-1
    Word entry_minus_one = before_axis >> 56;
#pragma GCC unroll 64
    for (int x = 127; x >= 64; --x) {
        const std::ptrdiff_t from = previous - 1;
        const std::ptrdiff_t e = edge[x * cosine_radii + r[x - 1]];
        const Word w = shade[(255 - 2 * x) * intensities + c[x]] * bytes_of_one;
        const std::ptrdiff_t d = e - from;
        entry_minus_one = from == -1 ? w : entry_minus_one;
        if (static_cast<std::size_t>(d + (word - 1)) < 2 * word - 1) [[likely]]
            store_word(axis + larger(from, d) - (word - 1), w);
        else
            fill_long(axis, smaller(from, d), larger(from, d), w);
        previous = e;
    }
    store_word(axis - word, (before_axis & ~(Word{0xff} << 56)) | (entry_minus_one << 56));
}

void fill_words_tables() {
    if (tables.words_tables_filled) return;
    for (int a = 0; a < cosine_angles; ++a)
        for (int r = 0; r < cosine_radii; ++r)
            tables.edge_bytes[a * cosine_radii + r] = static_cast<std::int8_t>(cosine_of(tables.cosine_table, a, r));
    for (int s = 0; s < cosine_angles; ++s)
        for (int c = 0; c < intensities; ++c)
            tables.shade_bytes[s * intensities + c] = static_cast<std::uint8_t>(cosine_of(tables.cosine_table, s, c) + c);
    tables.words_tables_filled = true;
}

void draw_words(int rotation) {
    fill_words_tables();
    draw_rows(rotation, words_row);
}
#endif

// ---- sweeps: a half's steps worked out at once, then stored -----------------

// The sweeps stay in 16-bit integers, so that their vectors hold as many
// steps as they can.
using Half = std::int16_t;

// 1, 2, 3, ..: a step's number as a vector reads it; 0 for the steps past a
// half's last, which a vector of the browser build's eight lanes reads too.
constexpr auto step_numbers = [] {
    std::array<Half, padded_steps> numbers{};
    for (int n = 0; n < left_steps; ++n) numbers[n] = static_cast<Half>(n + 1);
    return numbers;
}();

// A half's steps in the order they are drawn: step n's 8-byte store goes at
// `at`, and when its span is longer than 8 entries it is lo..hi.
struct Sweep {
    alignas(64) std::array<Half, padded_steps> at, lo, hi, shade;
    bool any_long;
    int past_axis;  // 1 + the last step whose span starts one entry past the axis, else 0
};

// Step n's span runs from the edge before it, moved one entry towards the
// axis (`toward` +1 for the left half, -1 for the right), to its own edge.
// It reads the radius of the edge before it at r[n], its own edge's at
// r[n + 1] and its intensity at c[n], with the multipliers of those edges
// and of its shade: an edge is (r k + 2^14) >> 15, a shade the same of
// intensity c plus c. One loop, each edge worked out where it is used (the
// one before a step twice): read back from memory a step on, an edge would
// wait for the vector store that wrote it.
template <int steps, int toward>
[[gnu::always_inline]] inline void sweep(const std::uint8_t* r, const std::uint8_t* c, const Multipliers& before_k,
                                         const Multipliers& edge_k, const Multipliers& shade_k, Sweep& s) {
    namespace L = half_lanes;
    L::V longest = L::splat(0), past_axis = L::splat(0);
    for (int n = 0; n < steps; n += L::width) {
        const L::V from = L::add(L::q15mulr(L::load_bytes(r + n), L::load(&before_k[n])), L::splat(toward));
        const L::V e = L::q15mulr(L::load_bytes(r + n + 1), L::load(&edge_k[n]));
        const L::V intensity = L::load_bytes(c + n);
        const L::V lo = L::min(from, e), hi = L::max(from, e);
        L::store(&s.lo[n], lo);
        L::store(&s.hi[n], hi);
        L::store(&s.at[n], toward > 0 ? lo : L::sub(hi, L::splat(word - 1)));
        L::store(&s.shade[n], L::add(L::q15mulr(intensity, L::load(&shade_k[n])), intensity));
        longest = L::max(longest, L::sub(hi, lo));
        past_axis = L::max(past_axis, L::bit_and(L::load(&step_numbers[n]), L::eq(from, L::splat(toward))));
    }
    s.any_long = L::max_lane(longest) >= word;
    s.past_axis = L::max_lane(past_axis);
}

// The left half: step x at angle x, the edge before it from column x (at
// angle x - 1, angle 0 for the first), its own edge from column x + 1, its
// shade from column x at shade step 2x.
[[gnu::always_inline]] inline void sweep_left(const Columns& columns, Sweep& s) {
    sweep<left_steps, 1>(columns.radius, columns.intensity, tables.left_before, tables.left_edge, tables.left_shade, s);
}

// The right half: step j at angle x = 127 - j, the edge before it from
// column x (at angle x + 1, angle 127 for the first), its own edge from
// column x - 1, its shade from column x at shade step 255 - 2x.
[[gnu::always_inline]] inline void sweep_right(const Columns& columns, Sweep& s) {
    sweep<right_steps, -1>(columns.back_radius, columns.back_intensity, tables.right_before, tables.right_edge,
                           tables.right_shade, s);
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

[[gnu::always_inline]] inline void sweeps_row(std::uint8_t* axis, const Columns& columns) {
    Sweep left, right;
    sweep_left(columns, left);
    sweep_right(columns, right);
    store_sweep<left_steps>(axis, left);
    store_word(axis + 1, left.past_axis ? static_cast<Word>(left.shade[left.past_axis - 1]) : 0);

    const Word before_axis = load_word(axis - word);  // entries -8..-1
    store_sweep<right_steps>(axis, right);
    const Word entry_minus_one = right.past_axis ? static_cast<Word>(right.shade[right.past_axis - 1]) : before_axis >> 56;
    store_word(axis - word, (before_axis & ~(Word{0xff} << 56)) | (entry_minus_one << 56));
}


void draw_sweeps(int rotation) {
    draw_rows(rotation, [](std::uint8_t* axis, const Columns& columns) { sweeps_row(axis, columns); });
}

#if defined(MODE13_AVX2)
__attribute__((target("avx2"))) void draw_sweeps_avx2(int rotation) {
    draw_rows(rotation, [](std::uint8_t* axis, const Columns& columns)
                            __attribute__((always_inline)) { sweeps_row(axis, columns); });
}
#else
void draw_sweeps_avx2(int rotation) { draw_sweeps(rotation); }
#endif

// A row of a table into `to` backwards, a word at a time: a word with its
// bytes swapped holds them backwards.
void copy_backwards(const std::uint8_t* from, std::uint8_t* to) {
    static_assert(row_columns % word == 0);
    for (int at = 0; at < row_columns; at += word) store_word(to + row_columns - word - at, __builtin_bswap64(load_word(from + at)));
}

}  // namespace

void prepare(std::span<const std::int16_t> texture_map, std::span<const std::int16_t> radius_map,
             std::span<const std::int16_t> cosine_table) {
    tables.cosine_table = cosine_table;
    tables.words_tables_filled = false;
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

bool available(Path path) {
    switch (path) {
    case Path::plain: return true;
#ifdef BARREL_WORDS
    case Path::words: return true;
#else
    case Path::words: return false;
#endif
    case Path::sweeps: return tables.multipliers_found;
    case Path::sweeps_avx2: return tables.multipliers_found && has_avx2();
    }
    return false;
}

void draw_picture(Path path, int rotation) {
    switch (path) {
    case Path::plain: return;  // barrel.cpp draws it
#ifdef BARREL_WORDS
    case Path::words: draw_words(rotation); return;
#else
    case Path::words: return;
#endif
    case Path::sweeps: draw_sweeps(rotation); return;
    case Path::sweeps_avx2: draw_sweeps_avx2(rotation); return;
    }
}

}  // namespace barrel::fast
