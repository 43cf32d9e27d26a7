// seraph: the light of a lamp circling at height 47 over the relief of
// "ANGEL1.PKQ" falls on the colours of "seraph.PKQ". Light is computed once per
// 2x2 block; the block's other pixels average it with the left and upper
// neighbours. All frame arithmetic is signed 16-bit: products keep their low
// 16 bits, sums wrap, division truncates toward zero.
#include "seraph.h"

#include <cmath>
#include <utility>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "display.h"
#include "host_services.h"
#include "picture.h"

namespace seraph {

namespace {

// The lamp turns by lamp_step a frame, at lamp_height over the relief; the
// relief normal is (-gx, -gy, normal_weight). light_factor sets the light
// directly under the lamp: falloff_table(-47) / 1.7, so that light times a
// colour div 39 is about 1.7 times the colour.
constexpr double lamp_step = 0.04f, light_factor = 1.7f;
constexpr int lamp_height = 47, normal_weight = 90;

// 16-bit sums and products: the low 16 bits, in two's complement.
inline std::int16_t sum(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }
[[maybe_unused]] inline std::int16_t product(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a * b); }
// The low 8 bits of value div divisor.
[[maybe_unused]] inline std::uint8_t pixel(std::int16_t value, std::int16_t divisor) {
    return static_cast<std::uint8_t>(static_cast<std::int16_t>(value / divisor));
}

// n div d, truncated toward zero, for 16-bit n and d != 0, through a float
// division (which vectorizes): n and d are exact floats, and the rounded
// quotient lies within |n| / d * 2^-24 < 1 / |d| of the true one, nearer than
// the next integer, so truncating it gives the integer quotient.
[[maybe_unused]] inline std::int16_t quotient(std::int16_t n, std::int16_t d) {
    return static_cast<std::int16_t>(static_cast<int>(static_cast<float>(n) / static_cast<float>(d)));
}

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

State state;

void start_up() {
    state = State{};
    enter_graphics_mode();
    clear_screen();
    write_palette();
    for (int i = 0; i < 4096; ++i) {
        state.pair_high[i] = static_cast<std::int16_t>(i / 64);
        state.pair_low[i] = static_cast<std::int16_t>(i % 64);
    }

    load_picture("ANGEL1.PKQ");
    for (int y = 0; y < relief_height; ++y)
        for (int x = 0; x < relief_width; ++x)
            state.relief_map[y * relief_width + x] = frame_buffer[screen_width * y + x];

    // Loaded over the relief picture: bytes its image does not cover keep
    // what "ANGEL1.PKQ" put there.
    load_picture("seraph.PKQ");
    for (int y = 0; y < pairs_height; ++y)
        for (int x = 0; x < pairs_width; ++x) {
            const int p0 = frame_buffer[screen_width * y + 2 * x];
            const int p1 = frame_buffer[screen_width * y + 2 * x + 1];
            state.colour_pairs[y * pairs_width + x] = static_cast<std::int16_t>(p0 / 4 + 64 * (p1 / 4));
        }
    clear_screen();

    for (int i = -falloff_reach; i <= falloff_reach; ++i)
        state.falloff_table[i + falloff_reach] = static_cast<std::int16_t>(i * i / 20);
    state.falloff_bias =
        static_cast<std::int16_t>(std::nearbyint(falloff(-lamp_height) / light_factor));
    state.facing_bias = static_cast<std::int16_t>((-lamp_height) * (-normal_weight));
}

void move_lamp() {
    state.lamp_angle = static_cast<float>(state.lamp_angle + lamp_step);
    const double angle = state.lamp_angle;
    state.lamp_x = static_cast<std::int16_t>(std::nearbyint(std::sin(angle) * 70 + 80));
    state.lamp_y = static_cast<std::int16_t>(std::nearbyint(std::cos(angle) * 40 + 50));
}

#ifdef __wasm_simd128__
namespace {

// The row passes in WebAssembly SIMD, 8 samples a vector; the last vector of a
// row starts at sample 150 and recomputes 150..151, which gives the same values.
// Written out because the browser build's compiler leaves the pixel pass
// scalar and converts 16-bit lanes to float one lane at a time.
constexpr int last_vector = samples_x - 8;

// value div (39 << shift) for 16-bit lanes, truncated toward zero: the
// product with 26887 = ceil(2^20 / 39) shifted right by 20 + shift is the
// floored quotient for every 16-bit value and shift 0..2, plus one where
// value < 0 (checked over all 65536 values).
template <int shift>
inline v128_t divide_by_39_times(v128_t value) {
    const v128_t magic = wasm_i16x8_splat(26887);
    const v128_t low = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(value, magic), 20 + shift);
    const v128_t high = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(value, magic), 20 + shift);
    return wasm_i16x8_sub(wasm_i16x8_narrow_i32x4(low, high), wasm_i16x8_shr(value, 15));
}

// The low bytes of the lanes of even and odd, interleaved: even[0], odd[0], ...
inline v128_t interleave_low_bytes(v128_t even, v128_t odd) {
    return wasm_v128_or(wasm_v128_and(even, wasm_i16x8_splat(0xFF)), wasm_i16x8_shl(odd, 8));
}

// quotient() for 16-bit lanes, through float lanes. Integer and float meet in
// the bits of the float 1.5 * 2^23 + i, exact for |i| < 2^22, whose low 16
// bits are those of i: its bits less those of 1.5 * 2^23 give i, so the
// conversions are an add and a subtract each way.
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

}  // namespace
#endif

// Each relief row in passes over contiguous arrays, which the compiler
// vectorizes: the light of every sample, its sums with the left neighbour,
// then the four pixels of every block. The colour pairs are split with
// i mod 64 and i div 64, the contents of pair_low(i) and pair_high(i), which
// vectorizes where the table look-ups would not. shade_rows is read at the
// start of the frame and left at its end as a sample-by-sample pass leaves
// it: both rows hold the light of the last relief row.
void draw_relief() {
    // Two rows of light, swapped after each relief row: the row being drawn
    // (light_e: shade_rows(e, 1), light_o: shade_rows(o, 1)) and the one above.
    // A light_e row starts at element 8, so that element -1 holds the light
    // left of the first sample, shade_rows(0, 1) (never written: 0).
    alignas(16) std::int16_t rows_e[2][8 + samples_x + 2], rows_o[2][samples_x];
    std::int16_t* __restrict above_e = rows_e[0] + 8;
    std::int16_t* __restrict above_o = rows_o[0];
    std::int16_t* __restrict light_e = rows_e[1] + 8;
    std::int16_t* __restrict light_o = rows_o[1];
    const std::int16_t left_of_first = shade(0, 1);
    above_e[-1] = light_e[-1] = left_of_first;
    for (int x = 0; x < samples_x; ++x) {
        above_e[x] = shade(2 * x + 2, 0);
        above_o[x] = shade(2 * x + 3, 0);
    }
    const std::int16_t facing_bias = state.facing_bias;
    // falloff_table(dx) for dx = x - lamp_x, x = 0..157.
    const std::int16_t* falloff_dx = &state.falloff_table[falloff_reach - state.lamp_x];
    for (int y = 0; y < samples_y; ++y) {
        const auto dy = static_cast<std::int16_t>(y - state.lamp_y);
        const std::int16_t row_falloff = sum(falloff(dy), state.falloff_bias);
        const std::int16_t* relief = &state.relief_map[y * relief_width];
        const std::int16_t* relief_below = relief + 2 * relief_width;
        const std::int16_t* pairs_top = &state.colour_pairs[2 * y * pairs_width];
        const std::int16_t* pairs_bottom = pairs_top + pairs_width;
        std::uint8_t* top = frame_buffer + 2 * y * screen_width + 2;  // column e of sample 0
        std::uint8_t* bottom = top + screen_width;
#ifdef __wasm_simd128__
        {
            const v128_t dy_v = wasm_i16x8_splat(dy), row_falloff_v = wasm_i16x8_splat(row_falloff);
            const v128_t facing_bias_v = wasm_i16x8_splat(facing_bias);
            const v128_t dx_0 = wasm_i16x8_sub(wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7), wasm_i16x8_splat(state.lamp_x));
            for (int x = 0;; x = x + 8 > last_vector ? last_vector : x + 8) {
                const v128_t dx = wasm_i16x8_add(dx_0, wasm_i16x8_splat(static_cast<std::int16_t>(x)));
                const v128_t den = wasm_i16x8_add(wasm_v128_load(falloff_dx + x), row_falloff_v);
                const v128_t here = wasm_v128_load(relief + x);
                const v128_t gx = wasm_i16x8_sub(wasm_v128_load(relief + x + 2), here);
                const v128_t gy = wasm_i16x8_sub(wasm_v128_load(relief_below + x), here);
                const v128_t facing = wasm_i16x8_add(
                    wasm_i16x8_add(wasm_i16x8_mul(dx, gx), wasm_i16x8_mul(dy_v, gy)), facing_bias_v);
                wasm_v128_store(light_e + x, divide_lanes(facing, den));
                if (x == last_vector) break;
            }
            const v128_t low_mask = wasm_i16x8_splat(63);
            for (int x = 0;; x = x + 8 > last_vector ? last_vector : x + 8) {
                const v128_t e = wasm_v128_load(light_e + x);
                const v128_t o = wasm_i16x8_add(e, wasm_v128_load(light_e + x - 1));
                wasm_v128_store(light_o + x, o);
                const v128_t pair_top = wasm_v128_load(pairs_top + x);
                const v128_t pair_bottom = wasm_v128_load(pairs_bottom + x);
                const v128_t top_e = divide_by_39_times<2>(wasm_i16x8_mul(
                    wasm_i16x8_add(wasm_v128_load(above_o + x), o), wasm_v128_and(pair_top, low_mask)));
                const v128_t top_o = divide_by_39_times<1>(wasm_i16x8_mul(
                    wasm_i16x8_add(wasm_v128_load(above_e + x), e), wasm_i16x8_shr(pair_top, 6)));
                const v128_t bottom_o = divide_by_39_times<0>(wasm_i16x8_mul(e, wasm_i16x8_shr(pair_bottom, 6)));
                const v128_t bottom_e = divide_by_39_times<1>(wasm_i16x8_mul(o, wasm_v128_and(pair_bottom, low_mask)));
                wasm_v128_store(top + 2 * x, interleave_low_bytes(top_e, top_o));
                wasm_v128_store(bottom + 2 * x, interleave_low_bytes(bottom_e, bottom_o));
                if (x == last_vector) break;
            }
        }
#else
        for (int x = 0; x < samples_x; ++x) {
            const auto dx = static_cast<std::int16_t>(x - state.lamp_x);
            const std::int16_t den = sum(falloff_dx[x], row_falloff);
            const auto gx = static_cast<std::int16_t>(relief[x + 2] - relief[x]);
            const auto gy = static_cast<std::int16_t>(relief_below[x] - relief[x]);
            const std::int16_t facing = sum(sum(product(dx, gx), product(dy, gy)), facing_bias);
            light_e[x] = quotient(facing, den);
        }
        light_o[0] = sum(light_e[0], left_of_first);
        for (int x = 1; x < samples_x; ++x) light_o[x] = sum(light_e[x], light_e[x - 1]);

        for (int x = 0; x < samples_x; ++x) {
            const auto low_top = static_cast<std::int16_t>(pairs_top[x] & 63);
            const auto high_top = static_cast<std::int16_t>(pairs_top[x] >> 6);
            const auto low_bottom = static_cast<std::int16_t>(pairs_bottom[x] & 63);
            const auto high_bottom = static_cast<std::int16_t>(pairs_bottom[x] >> 6);
            top[2 * x] = pixel(product(sum(above_o[x], light_o[x]), low_top), 156);
            top[2 * x + 1] = pixel(product(sum(above_e[x], light_e[x]), high_top), 78);
            bottom[2 * x + 1] = pixel(product(light_e[x], high_bottom), 39);
            bottom[2 * x] = pixel(product(light_o[x], low_bottom), 78);
        }
#endif
        std::swap(above_e, light_e);
        std::swap(above_o, light_o);
    }
    for (int x = 0; x < samples_x; ++x) {
        shade(2 * x + 2, 0) = shade(2 * x + 2, 1) = above_e[x];
        shade(2 * x + 3, 0) = shade(2 * x + 3, 1) = above_o[x];
    }
}

void frame() {
    move_lamp();
    draw_relief();
}

}  // namespace seraph

void run_seraph() {
    seraph::start_up();
    while (poll_key().empty()) seraph::frame();
    end_program();
}
