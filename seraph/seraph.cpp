// seraph: the light of a lamp circling at height 47 over the relief of
// "ANGEL1.PKQ" falls on the colours of "seraph.PKQ". Light is computed once per
// 2x2 block; the block's other pixels average it with the left and upper
// neighbours. All frame arithmetic is signed 16-bit: products keep their low
// 16 bits, sums wrap, division truncates toward zero.
#include "seraph.h"

#include <array>
#include <cmath>
#include <utility>

#if defined(__wasm__) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SERAPH_WASM_SIMD 1
#endif

#include "avx2.h"
#include "display.h"
#include "host_services.h"
#include "numbers.h"
#include "picture.h"

namespace seraph {

namespace {

// The lamp turns by lamp_step a frame, at lamp_height over the relief; the
// relief normal is (-gx, -gy, normal_weight). light_factor sets the light
// directly under the lamp: falloff_table(-47) / 1.7, so that light times a
// colour div 39 is about 1.7 times the colour.
constexpr double lamp_step = 0.04f, light_factor = 1.7f;
constexpr int lamp_height = 47, normal_weight = 90;
constexpr int falloff_reach = 300;

// 26887 / 2^20 is 1/39 a little too large: the product shifted right by 20 +
// shift is the floored quotient of value / (39 << shift) for every 16-bit
// value and shift 0..2, except below 0, where it is one less than the
// truncated one (a test checks all 65536 values).
constexpr int magic_39 = 26887, magic_shift = 20;

struct State {
    // Two-dimensional tables are indexed (u, v), u fastest: element v * width + u.
    std::array<std::int16_t, relief_width * relief_height> relief_map{};
    std::array<std::int16_t, pairs_width * pairs_height> colour_pairs{};
    // falloff_table(i) for i = -300..300 is element i + 300.
    std::array<std::int16_t, 2 * falloff_reach + 1> falloff_table{};
    // shade_rows(u, v): v = 1 for the relief row being drawn, v = 0 for the
    // row drawn before it; element v * 320 + u.
    std::array<std::int16_t, 320 * 2> shade_rows{};
    float lamp_angle = 0;
    std::int16_t lamp_x = 0;
    std::int16_t lamp_y = 0;
    std::int16_t falloff_bias = 0;
    std::int16_t facing_bias = 0;
};

State state;

std::int16_t falloff(int i) { return state.falloff_table[static_cast<std::size_t>(i + falloff_reach)]; }
std::int16_t& shade(int u, int v) { return state.shade_rows[static_cast<std::size_t>(v * 320 + u)]; }
std::int16_t relief(int u, int v) { return state.relief_map[static_cast<std::size_t>(v * relief_width + u)]; }
std::int16_t pair(int u, int v) { return state.colour_pairs[static_cast<std::size_t>(v * pairs_width + u)]; }

void write_palette() {
    dac_write_index(0);
    auto entry = [](int red, int green, int blue) {
        dac_write(red);
        dac_write(green);
        dac_write(blue);
    };
    for (int i = 0; i < 64; ++i) entry(i, i / 2, i / 3);
    for (int i = 0; i < 64; ++i) entry(63, i / 2 + 31, 21);
    for (int i = 128; i < 256; ++i) entry(0, 0, 0);
}

}  // namespace

void start_up() {
    reset_state(state);
    enter_graphics_mode();
    clear_screen();
    write_palette();

    load_picture("ANGEL1.PKQ");
    for (int y = 0; y < relief_height; ++y)
        for (int x = 0; x < relief_width; ++x)
            state.relief_map[static_cast<std::size_t>(y * relief_width + x)] = frame_buffer[screen_width * y + x];

    // Loaded over the relief picture: bytes its image does not cover keep
    // what "ANGEL1.PKQ" put there.
    load_picture("seraph.PKQ");
    for (int y = 0; y < pairs_height; ++y)
        for (int x = 0; x < pairs_width; ++x) {
            const int p0 = frame_buffer[screen_width * y + 2 * x];
            const int p1 = frame_buffer[screen_width * y + 2 * x + 1];
            state.colour_pairs[static_cast<std::size_t>(y * pairs_width + x)] = wrap16(p0 / 4 + 64 * (p1 / 4));
        }
    clear_screen();

    for (int i = -falloff_reach; i <= falloff_reach; ++i)
        state.falloff_table[static_cast<std::size_t>(i + falloff_reach)] = wrap16(i * i / 20);
    state.falloff_bias = wrap16(rounded(falloff(-lamp_height) / light_factor));
    state.facing_bias = wrap16((-lamp_height) * (-normal_weight));
}

void move_lamp() {
    state.lamp_angle = stored(state.lamp_angle + lamp_step);
    const double angle = state.lamp_angle;
    state.lamp_x = wrap16(rounded(std::sin(angle) * 70 + 80));
    state.lamp_y = wrap16(rounded(std::cos(angle) * 40 + 50));
}

void draw_relief_plain(int lamp_x, int lamp_y) {
    for (int y = 0; y < samples_y; ++y) {
        const int dy = y - lamp_y;
        for (int x = 0; x < samples_x; ++x) {
            const int dx = x - lamp_x, e = 2 * x + 2, o = 2 * x + 3;
            const int den = wrap16(falloff(dx) + falloff(dy) + state.falloff_bias);
            const int gx = wrap16(relief(x + 2, y) - relief(x, y));
            const int gy = wrap16(relief(x, y + 2) - relief(x, y));
            shade(e, 1) = wrap16(wrap16(wrap16(wrap16(dx * gx) + wrap16(dy * gy)) + state.facing_bias) / den);
            shade(o, 1) = wrap16(shade(e, 1) + shade(e - 2, 1));
            const int top = pair(x, 2 * y), bottom = pair(x, 2 * y + 1);
            std::uint8_t* row = frame_buffer + screen_width * (2 * y);
            row[e] = static_cast<std::uint8_t>(wrap16(wrap16(shade(o, 0) + shade(o, 1)) * even_colour(top)) / 156);
            row[o] = static_cast<std::uint8_t>(wrap16(wrap16(shade(e, 0) + shade(e, 1)) * odd_colour(top)) / 78);
            row[screen_width + o] = static_cast<std::uint8_t>(wrap16(shade(e, 1) * odd_colour(bottom)) / 39);
            row[screen_width + e] = static_cast<std::uint8_t>(wrap16(shade(o, 1) * even_colour(bottom)) / 78);
            shade(o, 0) = shade(o, 1);
            shade(e, 0) = shade(e, 1);
        }
    }
}

#if defined(SERAPH_WASM_SIMD) || defined(MODE13_AVX2)
namespace {

// What the vector ways read and write for relief row y: dy and the row's part
// of the falloff, the relief row and the one two below it, the colour pairs
// of screen rows 2y and 2y + 1, and those rows from column e of sample 0.
struct VectorRow {
    std::int16_t dy, falloff;
    const std::int16_t *relief, *relief_below, *pairs_top, *pairs_bottom;
    std::uint8_t *top, *bottom;
};

VectorRow vector_row(int y, int lamp_y) {
    const std::int16_t dy = wrap16(y - lamp_y);
    const std::int16_t* relief_row = &state.relief_map[static_cast<std::size_t>(y * relief_width)];
    const std::int16_t* pairs_top = &state.colour_pairs[static_cast<std::size_t>(2 * y * pairs_width)];
    std::uint8_t* top = frame_buffer + 2 * y * screen_width + 2;
    return {dy,        wrap16(falloff(dy) + state.falloff_bias), relief_row, relief_row + 2 * relief_width,
            pairs_top, pairs_top + pairs_width,                   top,        top + screen_width};
}

// The vector ways keep the light of a row as two rows of samples, e
// (shade_rows(2x + 2, ...)) and o (shade_rows(2x + 3, ...)): the light of the
// row drawn last from shade_rows, and back into both of its rows at the end.
void light_from_shade_rows(std::int16_t* e, std::int16_t* o) {
    for (int x = 0; x < samples_x; ++x) {
        e[x] = shade(2 * x + 2, 0);
        o[x] = shade(2 * x + 3, 0);
    }
}

void light_into_shade_rows(const std::int16_t* e, const std::int16_t* o) {
    for (int x = 0; x < samples_x; ++x) {
        shade(2 * x + 2, 0) = shade(2 * x + 2, 1) = e[x];
        shade(2 * x + 3, 0) = shade(2 * x + 3, 1) = o[x];
    }
}

}  // namespace
#endif

#ifdef SERAPH_WASM_SIMD
namespace {

// The row passes in WebAssembly SIMD, 8 samples a vector; the last vector of a
// row starts at sample 150 and recomputes 150..151, which gives the same values.
constexpr int last_vector = samples_x - 8;

// value div (39 << shift) for 16-bit lanes, truncated toward zero.
template <int shift>
inline v128_t divide_by_39_times(v128_t value) {
    const v128_t magic = wasm_i16x8_splat(magic_39);
    const v128_t low = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(value, magic), magic_shift + shift);
    const v128_t high = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(value, magic), magic_shift + shift);
    return wasm_i16x8_sub(wasm_i16x8_narrow_i32x4(low, high), wasm_i16x8_shr(value, 15));
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
inline v128_t interleave_low_bytes(v128_t even, v128_t odd) {
    return wasm_v128_or(wasm_v128_and(even, wasm_i16x8_splat(0xFF)), wasm_i16x8_shl(odd, 8));
}

// n div d truncated for 16-bit lanes, through float lanes: n and d are exact
// floats, and the rounded quotient lies within |n| / d * 2^-24 < 1 / |d| of
// the true one, nearer than the next integer, so truncating it gives the
// integer quotient. Integer and float meet in the bits of the float 1.5 *
// 2^23 + i, exact for |i| < 2^22, whose low 16 bits are those of i: its bits
// less those of 1.5 * 2^23 give i, so the conversions are an add and a
// subtract each way.
inline v128_t divide_lanes(v128_t n, v128_t d) {
    const v128_t magic_bits = wasm_i32x4_splat(0x4B400000), magic = wasm_f32x4_splat(12582912.0f);
    auto to_float = [&](v128_t i) { return wasm_f32x4_sub(wasm_i32x4_add(i, magic_bits), magic); };
    auto half = [&](v128_t a, v128_t b) {
        return wasm_f32x4_add(wasm_f32x4_trunc(wasm_f32x4_div(to_float(a), to_float(b))), magic);
    };
    const v128_t low = half(wasm_i32x4_extend_low_i16x8(n), wasm_i32x4_extend_low_i16x8(d));
    const v128_t high = half(wasm_i32x4_extend_high_i16x8(n), wasm_i32x4_extend_high_i16x8(d));
    return wasm_i8x16_shuffle(low, high, 0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29);
}

// Each relief row in two passes: the light of every sample, then its sums
// with the left neighbour and the four pixels of every block.
void draw_relief_wasm(int lamp_x, int lamp_y) {
    // Two rows of light, swapped after each relief row: the row being drawn
    // (light_e: shade_rows(e, 1), light_o: shade_rows(o, 1)) and the one above.
    // A light_e row starts at element 8, so that element -1 holds the light
    // left of the first sample, shade_rows(0, 1) (never written: 0).
    alignas(16) std::int16_t rows_e[2][8 + samples_x + 2], rows_o[2][samples_x];
    std::int16_t* above_e = rows_e[0] + 8;
    std::int16_t* above_o = rows_o[0];
    std::int16_t* light_e = rows_e[1] + 8;
    std::int16_t* light_o = rows_o[1];
    above_e[-1] = light_e[-1] = shade(0, 1);
    light_from_shade_rows(above_e, above_o);
    const std::int16_t* falloff_dx = &state.falloff_table[static_cast<std::size_t>(falloff_reach - lamp_x)];
    const v128_t facing_bias_v = wasm_i16x8_splat(state.facing_bias);
    const v128_t dx_0 = wasm_i16x8_sub(wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7), wasm_i16x8_splat(wrap16(lamp_x)));
    const v128_t low_mask = wasm_i16x8_splat(63);
    for (int y = 0; y < samples_y; ++y) {
        const VectorRow row = vector_row(y, lamp_y);
        const v128_t dy_v = wasm_i16x8_splat(row.dy);
        const v128_t row_falloff_v = wasm_i16x8_splat(row.falloff);
        for (int x = 0;; x = x + 8 > last_vector ? last_vector : x + 8) {
            const v128_t dx = wasm_i16x8_add(dx_0, wasm_i16x8_splat(static_cast<std::int16_t>(x)));
            const v128_t den = wasm_i16x8_add(wasm_v128_load(falloff_dx + x), row_falloff_v);
            const v128_t here = wasm_v128_load(row.relief + x);
            const v128_t gx = wasm_i16x8_sub(wasm_v128_load(row.relief + x + 2), here);
            const v128_t gy = wasm_i16x8_sub(wasm_v128_load(row.relief_below + x), here);
            const v128_t facing =
                wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(dx, gx), wasm_i16x8_mul(dy_v, gy)), facing_bias_v);
            wasm_v128_store(light_e + x, divide_lanes(facing, den));
            if (x == last_vector) break;
        }
        for (int x = 0;; x = x + 8 > last_vector ? last_vector : x + 8) {
            const v128_t e = wasm_v128_load(light_e + x);
            const v128_t o = wasm_i16x8_add(e, wasm_v128_load(light_e + x - 1));
            wasm_v128_store(light_o + x, o);
            const v128_t pair_top = wasm_v128_load(row.pairs_top + x);
            const v128_t pair_bottom = wasm_v128_load(row.pairs_bottom + x);
            const v128_t top_e = divide_by_39_times<2>(wasm_i16x8_mul(
                wasm_i16x8_add(wasm_v128_load(above_o + x), o), wasm_v128_and(pair_top, low_mask)));
            const v128_t top_o = divide_by_39_times<1>(wasm_i16x8_mul(
                wasm_i16x8_add(wasm_v128_load(above_e + x), e), wasm_i16x8_shr(pair_top, 6)));
            const v128_t bottom_o = divide_by_39_times<0>(wasm_i16x8_mul(e, wasm_i16x8_shr(pair_bottom, 6)));
            const v128_t bottom_e = divide_by_39_times<1>(wasm_i16x8_mul(o, wasm_v128_and(pair_bottom, low_mask)));
            wasm_v128_store(row.top + 2 * x, interleave_low_bytes(top_e, top_o));
            wasm_v128_store(row.bottom + 2 * x, interleave_low_bytes(bottom_e, bottom_o));
            if (x == last_vector) break;
        }
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    light_into_shade_rows(above_e, above_o);
}

}  // namespace
#endif

#ifdef MODE13_AVX2
namespace {

// Sixteen samples a vector, in one pass per relief row: the light, its sum
// with the left neighbour, the four pixels of the blocks. A row is ten
// vectors; the last one's two samples past 157 are computed from the bytes
// beyond the row (inside the tables) and not stored on the screen.
constexpr int vectors = (samples_x + 15) / 16;
constexpr int row_lanes = 16 * vectors;

__attribute__((target("avx2"))) inline __m256i load(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void store(std::int16_t* p, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), value);
}

// value div (39 << shift) for 16-bit lanes, truncated toward zero: the high
// half of the product with magic_39 is the product shifted right by 16.
template <int shift>
__attribute__((target("avx2"))) inline __m256i divide_by_39_times(__m256i value) {
    const __m256i floored =
        _mm256_srai_epi16(_mm256_mulhi_epi16(value, _mm256_set1_epi16(magic_39)), magic_shift - 16 + shift);
    return _mm256_sub_epi16(floored, _mm256_srai_epi16(value, 15));
}

// n div d truncated for 16-bit lanes, d > 0, through float lanes: n and d are
// exact floats, and the rounded quotient lies within |n| / d * 2^-24 < 1 / d
// of the true one, nearer than the next integer, so truncating it gives the
// integer quotient.
__attribute__((target("avx2"))) inline __m256i divide_eight(__m128i n, __m128i d) {
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(n)), _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(d))));
}

__attribute__((target("avx2"))) inline __m256i divide_lanes(__m256i n, __m256i d) {
    const __m256i low = divide_eight(_mm256_castsi256_si128(n), _mm256_castsi256_si128(d));
    const __m256i high = divide_eight(_mm256_extracti128_si256(n, 1), _mm256_extracti128_si256(d, 1));
    // packs interleaves the 128-bit lanes: low 0..3, high 0..3, low 4..7, high 4..7.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
__attribute__((target("avx2"))) inline __m256i interleave_low_bytes(__m256i even, __m256i odd) {
    return _mm256_or_si256(_mm256_and_si256(even, _mm256_set1_epi16(0xFF)), _mm256_slli_epi16(odd, 8));
}

__attribute__((target("avx2"))) void draw_relief_avx2(int lamp_x, int lamp_y) {
    // The light of the row above and of the row being drawn, swapped after
    // each row: light_e is shade_rows(e, ...), light_o shade_rows(o, ...).
    alignas(32) std::int16_t rows_e[2][row_lanes] = {}, rows_o[2][row_lanes] = {};
    std::int16_t* above_e = rows_e[0];
    std::int16_t* above_o = rows_o[0];
    std::int16_t* light_e = rows_e[1];
    std::int16_t* light_o = rows_o[1];
    light_from_shade_rows(above_e, above_o);
    // Lane 15: the light left of the first sample, shade_rows(0, 1) (never written: 0).
    const __m256i left_of_first = _mm256_set1_epi16(shade(0, 1));
    const std::int16_t* falloff_dx = &state.falloff_table[static_cast<std::size_t>(falloff_reach - lamp_x)];
    const __m256i facing_bias = _mm256_set1_epi16(state.facing_bias);
    const __m256i dx_0 = _mm256_sub_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm256_set1_epi16(wrap16(lamp_x)));
    const __m256i low_mask = _mm256_set1_epi16(63);
    // The last vector stores samples 144..157: its last 32-bit element is left out.
    const __m256i last_mask = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
    for (int y = 0; y < samples_y; ++y) {
        const VectorRow row = vector_row(y, lamp_y);
        const __m256i dy_v = _mm256_set1_epi16(row.dy);
        const __m256i row_falloff = _mm256_set1_epi16(row.falloff);
        __m256i previous = left_of_first;
        for (int k = 0; k < vectors; ++k) {
            const int x = 16 * k;
            const __m256i dx = _mm256_add_epi16(dx_0, _mm256_set1_epi16(static_cast<std::int16_t>(x)));
            const __m256i den = _mm256_add_epi16(load(falloff_dx + x), row_falloff);
            const __m256i here = load(row.relief + x);
            const __m256i gx = _mm256_sub_epi16(load(row.relief + x + 2), here);
            const __m256i gy = _mm256_sub_epi16(load(row.relief_below + x), here);
            const __m256i facing = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(dx, gx), _mm256_mullo_epi16(dy_v, gy)), facing_bias);
            const __m256i e = divide_lanes(facing, den);
            const __m256i left = _mm256_alignr_epi8(e, _mm256_permute2x128_si256(previous, e, 0x21), 14);
            const __m256i o = _mm256_add_epi16(e, left);
            store(light_e + x, e);
            store(light_o + x, o);
            const __m256i pair_top = load(row.pairs_top + x);
            const __m256i pair_bottom = load(row.pairs_bottom + x);
            const __m256i top_e = divide_by_39_times<2>(
                _mm256_mullo_epi16(_mm256_add_epi16(load(above_o + x), o), _mm256_and_si256(pair_top, low_mask)));
            const __m256i top_o = divide_by_39_times<1>(
                _mm256_mullo_epi16(_mm256_add_epi16(load(above_e + x), e), _mm256_srai_epi16(pair_top, 6)));
            const __m256i bottom_o = divide_by_39_times<0>(_mm256_mullo_epi16(e, _mm256_srai_epi16(pair_bottom, 6)));
            const __m256i bottom_e =
                divide_by_39_times<1>(_mm256_mullo_epi16(o, _mm256_and_si256(pair_bottom, low_mask)));
            const __m256i top_bytes = interleave_low_bytes(top_e, top_o);
            const __m256i bottom_bytes = interleave_low_bytes(bottom_e, bottom_o);
            if (k + 1 < vectors) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.top + 2 * x), top_bytes);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.bottom + 2 * x), bottom_bytes);
            } else {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(row.top + 2 * x), last_mask, top_bytes);
                _mm256_maskstore_epi32(reinterpret_cast<int*>(row.bottom + 2 * x), last_mask, bottom_bytes);
            }
            previous = e;
        }
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    light_into_shade_rows(above_e, above_o);
}

__attribute__((target("avx2"))) std::int16_t divided_by_39_times_avx2(std::int16_t value, int shift) {
    const __m256i lanes = _mm256_set1_epi16(value);
    const __m256i quotient = shift == 0   ? divide_by_39_times<0>(lanes)
                             : shift == 1 ? divide_by_39_times<1>(lanes)
                                          : divide_by_39_times<2>(lanes);
    return static_cast<std::int16_t>(_mm256_extract_epi16(quotient, 0));
}

}  // namespace
#endif

void draw_relief(int lamp_x, int lamp_y) {
#if defined(SERAPH_WASM_SIMD)
    draw_relief_wasm(lamp_x, lamp_y);
#elif defined(MODE13_AVX2)
    if (has_avx2())
        draw_relief_avx2(lamp_x, lamp_y);
    else
        draw_relief_plain(lamp_x, lamp_y);
#else
    draw_relief_plain(lamp_x, lamp_y);
#endif
}

std::int16_t divided_by_39_times(std::int16_t value, int shift) {
#ifdef MODE13_AVX2
    if (has_avx2()) return divided_by_39_times_avx2(value, shift);
#endif
    return wrap16(((value * magic_39) >> (magic_shift + shift)) - (value >> 15));
}

void frame() {
    move_lamp();
    draw_relief(state.lamp_x, state.lamp_y);
}

std::span<const std::int16_t> relief_map() { return state.relief_map; }
std::span<const std::int16_t> colour_pairs() { return state.colour_pairs; }
std::int16_t falloff_table(int i) { return falloff(i); }
Lamp lamp() { return {state.lamp_angle, state.lamp_x, state.lamp_y}; }
std::span<const std::int16_t, 640> shade_rows() { return state.shade_rows; }

}  // namespace seraph

void run_seraph() {
    seraph::start_up();
    while (poll_key().empty()) seraph::frame();
    end_program();
}
