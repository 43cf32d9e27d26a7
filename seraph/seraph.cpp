// seraph: the light of a lamp circling at height 47 over the relief of
// "ANGEL1.PKQ" falls on the colours of "seraph.PKQ". Light is computed once per
// 2x2 block; the block's other pixels average it with the left and upper
// neighbours. All frame arithmetic is signed 16-bit: products keep their low
// 16 bits, sums wrap, division truncates toward zero.
#include "seraph.h"
#include "seraph_arithmetic.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

// The 128-bit frame: the browser's, in WebAssembly SIMD, and built natively
// with SSE4.1 (chosen at run time) so that its tests run there too.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SERAPH_128 1
#define SERAPH_128_TARGET
#elif defined(__x86_64__)
#include <immintrin.h>
#define SERAPH_128 1
#define SERAPH_128_TARGET __attribute__((target("sse4.1")))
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

#ifdef SERAPH_128
// The vector frames (128-bit and AVX2) divide the light's numerator by
// den(dx, dy) = falloff(dx) + falloff(dy) + falloff_bias as a product with a
// float reciprocal, kept for |dx| <= reciprocal_reach_x and |dy| <=
// reciprocal_reach_y: lamps from -13 to 170 across and to 110 down, beyond the
// ellipse. Elsewhere they draw the plain way. (The AVX2 frame is built for
// x86-64 only, where the reciprocals are too.)
constexpr int reciprocal_reach_x = 170, reciprocal_reach_y = 110;
constexpr int reciprocal_columns = 2 * reciprocal_reach_x + 1;
#endif

struct State {
    // Two-dimensional tables are indexed (u, v), u fastest: element v * width + u.
    std::array<std::int16_t, relief_width * relief_height> relief_map{};
    std::array<std::int16_t, pairs_width * pairs_height> colour_pairs{};
    // falloff_table(i) for i = -300..300 is element i + 300.
    std::array<std::int16_t, 2 * falloff_reach + 1> falloff_table{};
    // shade_rows(u, v): v = 1 for the relief row being drawn, v = 0 for the
    // row drawn before it; element v * 320 + u.
    std::array<std::int16_t, 320 * 2> shade_rows{};
#ifdef SERAPH_128
    // reciprocal(den(dx, dy)) for dx = -reach..reach, |dy| = 0..reach: element
    // |dy| * reciprocal_columns + dx + reciprocal_reach_x.
    std::array<float, reciprocal_columns*(reciprocal_reach_y + 1)> reciprocals{};
    bool reciprocals_filled = false;  // by the first vector frame, the only kind that reads them
#endif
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

#ifdef SERAPH_128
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

// The table's 37,881 entries take only the 2,051 dens from falloff_bias to
// the reach's corner: one reciprocal each, then look-ups.
void fill_reciprocals() {
    const int lowest = state.falloff_bias;
    const int highest = falloff(reciprocal_reach_x) + falloff(reciprocal_reach_y) + lowest;
    std::vector<float> of_den(static_cast<std::size_t>(highest - lowest + 1));
    for (int den = lowest; den <= highest; ++den) of_den[static_cast<std::size_t>(den - lowest)] = reciprocal(den);
    for (int dy = 0; dy <= reciprocal_reach_y; ++dy)
        for (int dx = -reciprocal_reach_x; dx <= reciprocal_reach_x; ++dx)
            state.reciprocals[static_cast<std::size_t>(dy * reciprocal_columns + dx + reciprocal_reach_x)] =
                of_den[static_cast<std::size_t>(falloff(dx) + falloff(dy))];
    state.reciprocals_filled = true;
}

// The reciprocals of row dy, from the one of dx = 0.
const float* reciprocal_row(int dy) {
    return &state.reciprocals[static_cast<std::size_t>(std::abs(dy) * reciprocal_columns + reciprocal_reach_x)];
}

void start_up_128();  // the 128-bit frame's constants

bool in_reciprocal_reach(int lamp_x, int lamp_y) {
    return lamp_x >= samples_x - 1 - reciprocal_reach_x && lamp_x <= reciprocal_reach_x &&
           lamp_y >= samples_y - 1 - reciprocal_reach_y && lamp_y <= reciprocal_reach_y;
}
#endif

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
#ifdef SERAPH_128
    start_up_128();
#endif
}

void move_lamp() {
    state.lamp_angle = stored(state.lamp_angle + lamp_step);
    const double angle = state.lamp_angle;
    state.lamp_x = wrap16(rounded(std::sin(angle) * 70 + 80));
    state.lamp_y = wrap16(rounded(std::cos(angle) * 40 + 50));
}

namespace {

bool has_relief_128();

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

}  // namespace

#if defined(MODE13_AVX2) && !defined(SERAPH_128)
#error "the AVX2 frame reads the reciprocals of the 128-bit one"
#endif

#ifdef SERAPH_128
namespace {

// What the vector ways read and write for relief row y: dy, the relief row
// and the one two below it, the colour pairs of screen rows 2y and 2y + 1,
// and those rows from column e of sample 0.
struct VectorRow {
    std::int16_t dy;
    const std::int16_t *relief, *relief_below, *pairs_top, *pairs_bottom;
    std::uint8_t *top, *bottom;
};

VectorRow vector_row(int y, int lamp_y) {
    const std::int16_t dy = wrap16(y - lamp_y);
    const std::int16_t* relief_row = &state.relief_map[static_cast<std::size_t>(y * relief_width)];
    const std::int16_t* pairs_top = &state.colour_pairs[static_cast<std::size_t>(2 * y * pairs_width)];
    std::uint8_t* top = frame_buffer + 2 * y * screen_width + 2;
    return {dy, relief_row, relief_row + 2 * relief_width, pairs_top, pairs_top + pairs_width, top, top + screen_width};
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

#ifdef SERAPH_128
namespace {

// The operations of the 128-bit frame on eight 16-bit lanes, four 32-bit
// ones or four floats a vector: in WebAssembly SIMD, and in SSE4.1 natively.
#ifdef __wasm_simd128__
using Lanes = v128_t;
inline Lanes load(const void* p) { return wasm_v128_load(p); }
inline void store(void* p, Lanes value) { wasm_v128_store(p, value); }
inline Lanes splat(std::int16_t value) { return wasm_i16x8_splat(value); }
inline Lanes splat32(std::int32_t value) { return wasm_i32x4_splat(value); }
inline Lanes splat_float(float value) { return wasm_f32x4_splat(value); }
inline Lanes lanes(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e, std::int16_t f,
                   std::int16_t g, std::int16_t h) {
    return wasm_i16x8_make(a, b, c, d, e, f, g, h);
}
inline Lanes add(Lanes a, Lanes b) { return wasm_i16x8_add(a, b); }
inline Lanes sub(Lanes a, Lanes b) { return wasm_i16x8_sub(a, b); }
inline Lanes mul(Lanes a, Lanes b) { return wasm_i16x8_mul(a, b); }
inline Lanes bits_and(Lanes a, Lanes b) { return wasm_v128_and(a, b); }
inline Lanes bits_or(Lanes a, Lanes b) { return wasm_v128_or(a, b); }
template <int n>
inline Lanes shift_right(Lanes a) { return wasm_i16x8_shr(a, n); }
template <int n>
inline Lanes shift_right_unsigned(Lanes a) { return wasm_u16x8_shr(a, n); }
template <int n>
inline Lanes shift_left(Lanes a) { return wasm_i16x8_shl(a, n); }
template <int n>
inline Lanes shift_right32(Lanes a) { return wasm_i32x4_shr(a, n); }
inline Lanes sub32(Lanes a, Lanes b) { return wasm_i32x4_sub(a, b); }
// The 32-bit sums of the products of lanes 2i and 2i + 1 of a and b.
inline Lanes dot(Lanes a, Lanes b) { return wasm_i32x4_dot_i16x8(a, b); }
// The even 16-bit lanes of a with the odd ones of b.
inline Lanes even_odd(Lanes a, Lanes b) { return wasm_i16x8_shuffle(a, b, 0, 9, 2, 11, 4, 13, 6, 15); }
// Lanes 0..3 (4..7) of a and b interleaved: a0, b0, a1, b1, ...
inline Lanes interleave_low(Lanes a, Lanes b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline Lanes interleave_high(Lanes a, Lanes b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
// The 32-bit lanes of low and high, saturated to 16 bits, in one vector.
inline Lanes narrow(Lanes low, Lanes high) { return wasm_i16x8_narrow_i32x4(low, high); }
inline Lanes add_float(Lanes a, Lanes b) { return wasm_f32x4_add(a, b); }
inline Lanes sub_float(Lanes a, Lanes b) { return wasm_f32x4_sub(a, b); }
inline Lanes truncated_product(Lanes a, Lanes b) { return wasm_f32x4_trunc(wasm_f32x4_mul(a, b)); }
#else
using Lanes = __m128i;
SERAPH_128_TARGET inline Lanes load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
SERAPH_128_TARGET inline void store(void* p, Lanes value) { _mm_storeu_si128(static_cast<__m128i*>(p), value); }
SERAPH_128_TARGET inline Lanes splat(std::int16_t value) { return _mm_set1_epi16(value); }
SERAPH_128_TARGET inline Lanes splat32(std::int32_t value) { return _mm_set1_epi32(value); }
SERAPH_128_TARGET inline Lanes splat_float(float value) { return _mm_castps_si128(_mm_set1_ps(value)); }
SERAPH_128_TARGET inline Lanes lanes(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e,
                                     std::int16_t f, std::int16_t g, std::int16_t h) {
    return _mm_setr_epi16(a, b, c, d, e, f, g, h);
}
SERAPH_128_TARGET inline Lanes add(Lanes a, Lanes b) { return _mm_add_epi16(a, b); }
SERAPH_128_TARGET inline Lanes sub(Lanes a, Lanes b) { return _mm_sub_epi16(a, b); }
SERAPH_128_TARGET inline Lanes mul(Lanes a, Lanes b) { return _mm_mullo_epi16(a, b); }
SERAPH_128_TARGET inline Lanes bits_and(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
SERAPH_128_TARGET inline Lanes bits_or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
template <int n>
SERAPH_128_TARGET inline Lanes shift_right(Lanes a) { return _mm_srai_epi16(a, n); }
template <int n>
SERAPH_128_TARGET inline Lanes shift_right_unsigned(Lanes a) { return _mm_srli_epi16(a, n); }
template <int n>
SERAPH_128_TARGET inline Lanes shift_left(Lanes a) { return _mm_slli_epi16(a, n); }
template <int n>
SERAPH_128_TARGET inline Lanes shift_right32(Lanes a) { return _mm_srai_epi32(a, n); }
SERAPH_128_TARGET inline Lanes sub32(Lanes a, Lanes b) { return _mm_sub_epi32(a, b); }
SERAPH_128_TARGET inline Lanes dot(Lanes a, Lanes b) { return _mm_madd_epi16(a, b); }
SERAPH_128_TARGET inline Lanes even_odd(Lanes a, Lanes b) { return _mm_blend_epi16(a, b, 0xAA); }
SERAPH_128_TARGET inline Lanes interleave_low(Lanes a, Lanes b) { return _mm_unpacklo_epi16(a, b); }
SERAPH_128_TARGET inline Lanes interleave_high(Lanes a, Lanes b) { return _mm_unpackhi_epi16(a, b); }
SERAPH_128_TARGET inline Lanes narrow(Lanes low, Lanes high) { return _mm_packs_epi32(low, high); }
SERAPH_128_TARGET inline Lanes add_float(Lanes a, Lanes b) {
    return _mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
SERAPH_128_TARGET inline Lanes sub_float(Lanes a, Lanes b) {
    return _mm_castps_si128(_mm_sub_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
SERAPH_128_TARGET inline Lanes truncated_product(Lanes a, Lanes b) {
    return _mm_castps_si128(_mm_round_ps(_mm_mul_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)),
                                         _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#endif

// Integer and float meet in the float 1.5 * 2^23 + i, exact for |i| < 2^22,
// whose bits are those of 1.5 * 2^23 (0x4B400000, its low 16 bits 0) plus i.
constexpr float float_magic = 12582912.0f;
constexpr std::int32_t float_magic_bits = 0x4B400000;

// The constant vectors of the frame, made once and read into locals at its
// start: written as constants in its loops, the browser's compiler would
// build each one anew wherever it is used.
struct Constants {
    Lanes magic_even, magic_odd;                      // magic_39 in the even lanes, in the odd ones
    Lanes low_colour, low_byte;                       // 63 and 0xFF
    Lanes float_magic, float_magic_bits, magic_high;  // as floats, in 32 bits, its high half
};

SERAPH_128_TARGET Constants make_constants() {
    return {lanes(magic_39, 0, magic_39, 0, magic_39, 0, magic_39, 0),
            lanes(0, magic_39, 0, magic_39, 0, magic_39, 0, magic_39),
            splat(63),
            splat(0xFF),
            splat_float(float_magic),
            splat32(float_magic_bits),
            splat(static_cast<std::int16_t>(float_magic_bits >> 16))};
}

Constants constants;  // make_constants(), at start-up

// value div (39 << shift) for 16-bit lanes, truncated toward zero: the
// products with magic_39 of the even and of the odd lanes in 32 bits, each
// shifted so that its quotient lands in its own 16-bit half.
template <int shift>
SERAPH_128_TARGET inline Lanes divide_by_39_times(Lanes value, const Constants& k) {
    const Lanes even = shift_right32<magic_shift + shift>(dot(value, k.magic_even));
    const Lanes odd = shift_right32<magic_shift + shift - 16>(dot(value, k.magic_odd));
    return add(even_odd(even, odd), shift_right_unsigned<15>(value));
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
SERAPH_128_TARGET inline Lanes interleave_low_bytes(Lanes even, Lanes odd, const Constants& k) {
    return bits_or(bits_and(even, k.low_byte), shift_left<8>(odd));
}

// n div den truncated for the eight 16-bit lanes of n, with reciprocals[i] the
// smallest float not below 1 / den of lane i (see reciprocal()). n goes into
// 32-bit lanes as the bits of float_magic + n: its low half is n, its high
// half 0x4B40 less the sign bit of n.
SERAPH_128_TARGET inline Lanes divide(Lanes n, const float* reciprocals, const Constants& k) {
    const Lanes high = add(shift_right<15>(n), k.magic_high);
    auto quarter = [&](Lanes n_bits, const float* r) SERAPH_128_TARGET {
        const Lanes q = add_float(truncated_product(sub_float(n_bits, k.float_magic), load(r)), k.float_magic);
        return sub32(q, k.float_magic_bits);
    };
    return narrow(quarter(interleave_low(n, high), reciprocals), quarter(interleave_high(n, high), reciprocals + 4));
}

// Eight samples a vector, in two passes per relief row: the light of every
// sample, then its sum with the left neighbour and the four pixels of every
// block (short chains of work, which the processor overlaps well). The
// vectors start at samples 0, 8, ..., 144, and the last one at 150, which
// recomputes 150 and 151 with the same values.
constexpr int last_vector = samples_x - 8;

SERAPH_128_TARGET void draw_relief_in_128(int lamp_x, int lamp_y) {
    // The light of the row above and of the row being drawn, swapped after
    // each row: light_e is shade_rows(e, ...), light_o shade_rows(o, ...). A
    // light_e row starts at element 8, so that element -1 holds the light
    // left of the first sample, shade_rows(0, 1) (never written: 0).
    alignas(16) std::int16_t rows_e[2][8 + samples_x], rows_o[2][samples_x];
    std::int16_t* above_e = rows_e[0] + 8;
    std::int16_t* above_o = rows_o[0];
    std::int16_t* light_e = rows_e[1] + 8;
    std::int16_t* light_o = rows_o[1];
    above_e[-1] = light_e[-1] = shade(0, 1);
    light_from_shade_rows(above_e, above_o);
    const Lanes facing_bias = splat(state.facing_bias);
    const Lanes dx_0 = sub(lanes(0, 1, 2, 3, 4, 5, 6, 7), splat(wrap16(lamp_x)));
    const Constants k = constants;
    for (int y = 0; y < samples_y; ++y) {
        const VectorRow row = vector_row(y, lamp_y);
        const float* reciprocals = reciprocal_row(y - lamp_y) - lamp_x;
        const Lanes dy = splat(row.dy);
        auto light = [&](int x) SERAPH_128_TARGET {
            const Lanes dx = add(dx_0, splat(static_cast<std::int16_t>(x)));
            const Lanes here = load(row.relief + x);
            const Lanes gx = sub(load(row.relief + x + 2), here);
            const Lanes gy = sub(load(row.relief_below + x), here);
            store(light_e + x, divide(add(add(mul(dx, gx), mul(dy, gy)), facing_bias), reciprocals + x, k));
        };
        auto pixels = [&](int x) SERAPH_128_TARGET {
            const Lanes e = load(light_e + x);
            const Lanes o = add(e, load(light_e + x - 1));
            store(light_o + x, o);
            const Lanes pair_top = load(row.pairs_top + x);
            const Lanes pair_bottom = load(row.pairs_bottom + x);
            const Lanes top_e = divide_by_39_times<2>(mul(add(load(above_o + x), o), bits_and(pair_top, k.low_colour)), k);
            const Lanes top_o = divide_by_39_times<1>(mul(add(load(above_e + x), e), shift_right<6>(pair_top)), k);
            const Lanes bottom_o = divide_by_39_times<0>(mul(e, shift_right<6>(pair_bottom)), k);
            const Lanes bottom_e = divide_by_39_times<1>(mul(o, bits_and(pair_bottom, k.low_colour)), k);
            store(row.top + 2 * x, interleave_low_bytes(top_e, top_o, k));
            store(row.bottom + 2 * x, interleave_low_bytes(bottom_e, bottom_o, k));
        };
        // Two vectors a turn of the loops (fewer turns are less overhead), then 144 and 150.
        for (int x = 0; x < last_vector - 8; x += 16) light(x), light(x + 8);
        light(last_vector - 6), light(last_vector);
        for (int x = 0; x < last_vector - 8; x += 16) pixels(x), pixels(x + 8);
        pixels(last_vector - 6), pixels(last_vector);
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    light_into_shade_rows(above_e, above_o);
}

SERAPH_128_TARGET void start_up_128() {
    if (has_relief_128()) constants = make_constants();
}

SERAPH_128_TARGET std::array<std::int16_t, 8> divided_by_39_times_in_128(std::array<std::int16_t, 8> values,
                                                                          int shift) {
    const Lanes value = load(values.data());
    const Constants k = make_constants();
    store(values.data(), shift == 0   ? divide_by_39_times<0>(value, k)
                         : shift == 1 ? divide_by_39_times<1>(value, k)
                                      : divide_by_39_times<2>(value, k));
    return values;
}

SERAPH_128_TARGET std::array<std::int16_t, 8> divided_in_128(std::array<std::int16_t, 8> n,
                                                             const std::array<float, 8>& reciprocals) {
    store(n.data(), divide(load(n.data()), reciprocals.data(), make_constants()));
    return n;
}

}  // namespace
#endif

namespace {

#ifdef __wasm_simd128__
bool has_relief_128() { return true; }
#elif defined(SERAPH_128)
bool has_relief_128() { return has_sse41(); }
#else
bool has_relief_128() { return false; }
#endif

void draw_relief_128(int lamp_x, int lamp_y) {
#ifdef SERAPH_128
    if (has_relief_128() && in_reciprocal_reach(lamp_x, lamp_y)) {
        if (!state.reciprocals_filled) fill_reciprocals();
        return draw_relief_in_128(lamp_x, lamp_y);
    }
#endif
    draw_relief_plain(lamp_x, lamp_y);
}

}  // namespace

std::array<std::int16_t, 8> divided_128(std::array<std::int16_t, 8> n, int den) {
#ifdef SERAPH_128
    if (has_relief_128()) {
        std::array<float, 8> reciprocals;
        reciprocals.fill(reciprocal(den));
        return divided_in_128(n, reciprocals);
    }
#endif
    for (std::int16_t& value : n) value = wrap16(value / den);
    return n;
}

std::array<std::int16_t, 8> divided_by_39_times_128(std::array<std::int16_t, 8> values, int shift) {
#ifdef SERAPH_128
    if (has_relief_128()) return divided_by_39_times_in_128(values, shift);
#endif
    for (std::int16_t& value : values) value = divided_by_39_times(value, shift);
    return values;
}

#ifdef MODE13_AVX2
namespace {

// Sixteen samples a vector, in two passes per relief row as the 128-bit frame
// does: the light of every sample, then its sum with the left neighbour and
// the four pixels of every block. The vectors start at samples 0, 16, ...,
// 128, and the last one at 142, which recomputes 142 and 143 with the same
// values, so that every store is a whole vector inside the row.
constexpr int last_vector_avx2 = samples_x - 16;

__attribute__((target("avx2"))) inline __m256i load(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void store(void* p, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), value);
}

// value div (39 << shift) for 16-bit lanes, truncated toward zero: the high
// half of the product with magic_39 is the product shifted right by 16.
template <int shift>
__attribute__((target("avx2"))) inline __m256i divide_by_39_times(__m256i value) {
    const __m256i floored =
        _mm256_srai_epi16(_mm256_mulhi_epi16(value, _mm256_set1_epi16(magic_39)), magic_shift - 16 + shift);
    return _mm256_sub_epi16(floored, _mm256_srai_epi16(value, 15));
}

// n div den truncated for eight 16-bit lanes, with reciprocals[i] the smallest
// float not below 1 / den of lane i: the product of the exact float n with it,
// truncated, as the 128-bit frame divides (see reciprocal()).
__attribute__((target("avx2"))) inline __m256i divide_eight(__m128i n, const float* reciprocals) {
    const __m256 exact = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(n));
    return _mm256_cvttps_epi32(_mm256_mul_ps(exact, _mm256_loadu_ps(reciprocals)));
}

__attribute__((target("avx2"))) inline __m256i divide(__m256i n, const float* reciprocals) {
    const __m256i low = divide_eight(_mm256_castsi256_si128(n), reciprocals);
    const __m256i high = divide_eight(_mm256_extracti128_si256(n, 1), reciprocals + 8);
    // packs interleaves the 128-bit lanes: low 0..3, high 0..3, low 4..7, high 4..7.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
__attribute__((target("avx2"))) inline __m256i interleave_low_bytes(__m256i even, __m256i odd) {
    return _mm256_or_si256(_mm256_and_si256(even, _mm256_set1_epi16(0xFF)), _mm256_slli_epi16(odd, 8));
}

__attribute__((target("avx2"))) void draw_relief_avx2(int lamp_x, int lamp_y) {
    // The light of the row above and of the row being drawn, swapped after
    // each row: light_e is shade_rows(e, ...), light_o shade_rows(o, ...). A
    // light_e row starts at element 16, so that element -1 holds the light
    // left of the first sample, shade_rows(0, 1) (never written: 0).
    alignas(32) std::int16_t rows_e[2][16 + samples_x], rows_o[2][samples_x];
    std::int16_t* above_e = rows_e[0] + 16;
    std::int16_t* above_o = rows_o[0];
    std::int16_t* light_e = rows_e[1] + 16;
    std::int16_t* light_o = rows_o[1];
    above_e[-1] = light_e[-1] = shade(0, 1);
    light_from_shade_rows(above_e, above_o);
    const __m256i facing_bias = _mm256_set1_epi16(state.facing_bias);
    const __m256i dx_0 = _mm256_sub_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm256_set1_epi16(wrap16(lamp_x)));
    const __m256i low_mask = _mm256_set1_epi16(63);
    for (int y = 0; y < samples_y; ++y) {
        const VectorRow row = vector_row(y, lamp_y);
        const float* reciprocals = reciprocal_row(y - lamp_y) - lamp_x;
        const __m256i dy = _mm256_set1_epi16(row.dy);
        auto light = [&](int x) __attribute__((target("avx2"))) {
            const __m256i dx = _mm256_add_epi16(dx_0, _mm256_set1_epi16(static_cast<std::int16_t>(x)));
            const __m256i here = load(row.relief + x);
            const __m256i gx = _mm256_sub_epi16(load(row.relief + x + 2), here);
            const __m256i gy = _mm256_sub_epi16(load(row.relief_below + x), here);
            const __m256i facing =
                _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dx, gx), _mm256_mullo_epi16(dy, gy)), facing_bias);
            store(light_e + x, divide(facing, reciprocals + x));
        };
        auto pixels = [&](int x) __attribute__((target("avx2"))) {
            const __m256i e = load(light_e + x);
            const __m256i o = _mm256_add_epi16(e, load(light_e + x - 1));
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
            store(row.top + 2 * x, interleave_low_bytes(top_e, top_o));
            store(row.bottom + 2 * x, interleave_low_bytes(bottom_e, bottom_o));
        };
        for (int x = 0; x < last_vector_avx2; x += 16) light(x);
        light(last_vector_avx2);
        for (int x = 0; x < last_vector_avx2; x += 16) pixels(x);
        pixels(last_vector_avx2);
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    light_into_shade_rows(above_e, above_o);
}

__attribute__((target("avx2"))) std::array<std::int16_t, 16> divided_avx2(std::array<std::int16_t, 16> n, int den) {
    std::array<float, 16> reciprocals;
    reciprocals.fill(reciprocal(den));
    store(n.data(), divide(load(n.data()), reciprocals.data()));
    return n;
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

namespace {

void draw_relief_256(int lamp_x, int lamp_y) {
#ifdef MODE13_AVX2
    if (has_avx2() && in_reciprocal_reach(lamp_x, lamp_y)) {
        if (!state.reciprocals_filled) fill_reciprocals();
        return draw_relief_avx2(lamp_x, lamp_y);
    }
#endif
    draw_relief_plain(lamp_x, lamp_y);
}

}  // namespace

bool available(Path path) {
    return path == Path::plain || (path == Path::vector128 && has_relief_128()) ||
           (path == Path::vector256 && has_avx2());
}

void draw_relief(Path path, int lamp_x, int lamp_y) {
    switch (path) {
    case Path::plain: return draw_relief_plain(lamp_x, lamp_y);
    case Path::vector128: return draw_relief_128(lamp_x, lamp_y);
    case Path::vector256: return draw_relief_256(lamp_x, lamp_y);
    }
}

void draw_relief(int lamp_x, int lamp_y) {
#if defined(__wasm_simd128__)
    draw_relief_128(lamp_x, lamp_y);
#else
    draw_relief_256(lamp_x, lamp_y);
#endif
}

std::int16_t divided_by_39_times(std::int16_t value, int shift) {
#ifdef MODE13_AVX2
    if (has_avx2()) return divided_by_39_times_avx2(value, shift);
#endif
    return wrap16(((value * magic_39) >> (magic_shift + shift)) - (value >> 15));
}

std::array<std::int16_t, 16> divided(std::array<std::int16_t, 16> n, int den) {
#ifdef MODE13_AVX2
    if (has_avx2()) return divided_avx2(n, den);
#endif
    for (std::int16_t& value : n) value = wrap16(value / den);
    return n;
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
    frames_until_key(seraph::frame);
    end_program();
}
