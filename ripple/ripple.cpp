// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <algorithm>
#include <array>
#include <cmath>

// The 128-bit frame: the browser's, in WebAssembly SIMD through the SSE2
// intrinsics (each one used here is a single WebAssembly instruction), and
// built natively wherever SSE2 is.
#if defined(__SSE2__)
#include <emmintrin.h>
#define RIPPLE_128 1
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#endif

#include "avx2.h"
#include "display.h"
#include "host_services.h"
#include "numbers.h"
#include "picture.h"

namespace ripple {

namespace {

// The ring centre, in texture columns and rows.
constexpr int centre_column = 84;
constexpr int centre_row = 50;
constexpr int ring_map_columns = centre_column - first_height_column + 1;
constexpr int rows = last_row - first_row + 1;
constexpr int samples = last_sample_column - first_sample_column + 1;  // 129
constexpr int vector_samples = samples - 1;  // 128: the vectors' part of a row, the last sample on its own

constexpr int phase_step = 7;
// Added to the phase when it falls below 0. wave_table repeats every 100*pi
// entries, which is not a whole number; 44 periods are 13823.0077 entries, so
// the jump lands within 0.008 entries of the same wave. The phase then stays
// in 0..13822 and every wave_table index (phase plus a ring distance of at
// most 806, the corner farthest from the centre) within 0..14628.
constexpr int phase_wrap = 13823;

// A table of signed 16-bit values indexed first..last (first may be below 0).
template <int first, int last>
struct Table {
    std::array<std::int16_t, last - first + 1> values{};
    std::int16_t& operator()(int i) { return values[static_cast<std::size_t>(i - first)]; }
    std::int16_t operator()(int i) const { return values[static_cast<std::size_t>(i - first)]; }
};

struct State {
    // ripple_texture(u, v) is element (v - 10) * 181 + u.
    std::array<std::int16_t, texture_columns * rows> ripple_texture{};
    Table<-500, 500> slope_shift_table;
    Table<-511, 511> half_table;
    Table<-180, 180> square_table;
    Table<0, 16000> ring_table;
    Table<0, 16000> wave_table;
    // ring_table(square_table(84 - u) + square_table(50 - v)) for u = 14..84
    // in each row v: the ring distance of every point left of the centre,
    // looked up once at start-up instead of in every frame (the right half
    // mirrors it). Element (v - 10) * 71 + (u - 14).
    std::array<std::int16_t, ring_map_columns * rows> ring_map{};
    // The frame's column_heights, each row 161 entries from row 10 on. The
    // fast frame fills rows 10..50 only: the rows below 50 mirror those above.
    std::array<std::int16_t, height_columns * rows> frame_heights{};
    // The 128-bit frame's tables: the texture as bytes and the step from each
    // texel to the next (modulo 256), element (v - 10) * 181 + u; and per row
    // of heights 10..50 the slopes of samples 15..142 and half_table of each,
    // as signed bytes, element (v - 10) * 128 + u - 15.
    std::array<std::uint8_t, texture_columns * rows> texture_bytes{}, texture_steps{};
    std::array<std::int8_t, vector_samples * (centre_row - first_row + 1)> frame_slopes{}, frame_brightness{};
    int wave_phase = 0;
};

State state;

std::int16_t& texture(int u, int v) {
    return state.ripple_texture[static_cast<std::size_t>((v - first_row) * texture_columns + u)];
}

std::int16_t& ring_distance(int u, int v) {
    return state.ring_map[static_cast<std::size_t>((v - first_row) * ring_map_columns + u - first_height_column)];
}

std::int16_t* heights_of_row(int v) {
    return &state.frame_heights[static_cast<std::size_t>((v - first_row) * height_columns)];
}

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 256; ++i)
        for (int component = 0; component < 3; ++component) dac_write(i / 4);
}

void show_title() {
    enter_graphics_mode();
    clear_screen();
    write_palette();
    load_picture("angels.PKQ");
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < texture_columns; ++u) texture(u, v) = wrap16(rounded(get_pixel(u, v) / 2.0 + 64));
    print_at(15, 1, 200, "What a girls... don't you think?");
    // 50 characters: the last ten, "present XD", continue on row 18.
    print_at(17, 1, 200, "I would like one of these as Christmas  present XD");
    print_at(20, 1, 200, "MoRiX");
    print_at(23, 1, 100, "Press a key...");
    wait_key();
    clear_screen();
}

// The sample of texture column u in row v for the slope s: the texel moved
// by slope_shift_table(s), brightened by half_table(s), at most 255.
int sample(int u, int v, int s) {
    return std::min(texture(u - 3 + state.slope_shift_table(s), v) + state.half_table(s), 255);
}

}  // namespace

void build_tables() {
    for (int i = -500; i <= 500; ++i) state.slope_shift_table(i) = wrap16(rounded(i / 24.0));
    for (int i = -511; i <= 511; ++i) state.half_table(i) = wrap16(rounded(i / 2.0));
    for (int i = -180; i <= 180; ++i) state.square_table(i) = wrap16(i * i);
    for (int i = 0; i <= 16000; ++i) state.ring_table(i) = wrap16(rounded(10 * std::sqrt(i)));
    for (int i = 0; i <= 16000; ++i) state.wave_table(i) = wrap16(rounded(300 * std::sin(i / 50.0) + 300));
    for (int v = first_row; v <= last_row; ++v)
        for (int u = first_height_column; u <= centre_column; ++u)
            ring_distance(u, v) =
                state.ring_table(state.square_table(centre_column - u) + state.square_table(centre_row - v));
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < texture_columns; ++u) {
            const std::size_t i = static_cast<std::size_t>((v - first_row) * texture_columns + u);
            state.texture_bytes[i] = static_cast<std::uint8_t>(texture(u, v));
            if (u + 1 < texture_columns)
                state.texture_steps[i] = static_cast<std::uint8_t>(texture(u + 1, v) - texture(u, v));
        }
    state.wave_phase = start_phase;
}

void start_up() {
    reset_state(state);
    show_title();
    build_tables();
}

int next_phase(int phase) {
    phase -= phase_step;
    return phase < 0 ? phase + phase_wrap : phase;  // first at the 1,430th frame: 4 - 7 = -3 becomes 13820
}

void compose_row(int v, std::span<const std::int16_t, height_columns> column_heights,
                 std::span<std::int16_t, 320> upper_row) {
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v);
    std::uint8_t* lower = upper + screen_width;
    int prev = 0;
    for (int u = first_sample_column; u <= last_sample_column; ++u) {
        const int e = 2 * u, o = 2 * u + 1;
        const int s = column_heights[u] - column_heights[u + 1];
        const int cur = sample(u, v, s);
        const int m = state.half_table(prev + cur);
        upper[e] = static_cast<std::uint8_t>(state.half_table(upper_row[e] + m));
        upper[o] = static_cast<std::uint8_t>(state.half_table(upper_row[o] + cur));
        upper_row[e] = static_cast<std::int16_t>(m);
        upper_row[o] = static_cast<std::int16_t>(cur);
        lower[e] = static_cast<std::uint8_t>(m);
        lower[o] = static_cast<std::uint8_t>(cur);
        prev = cur;
    }
}

namespace {

void draw_waves_plain(int phase) {
    std::array<std::int16_t, 320> upper_row{};
    for (int v = first_row; v <= last_row; ++v) {
        std::int16_t* column_heights = heights_of_row(v);
        const int q = state.square_table(centre_row - v);
        for (int u = first_height_column; u <= last_height_column; ++u)
            column_heights[u] = state.wave_table(state.ring_table(state.square_table(centre_column - u) + q) + phase);
        compose_row(v, std::span<const std::int16_t, height_columns>(column_heights, height_columns), upper_row);
    }
}

}  // namespace

// The fast frame. Rows v and 100 - v lie equally far from the centre row 50
// and have the same heights, and in a row columns u and 168 - u do: the
// heights of rows 10..50 left of the centre come from the ring map, the rest
// mirror them. All heights first, so that the rows read them long after they
// are stored. The slopes that the waves make stay within -60..60 at every
// phase 0..13822 (a test checks each one): there slope_shift_table is -2..2
// with its steps at 13 and 36 (round(12 / 24) = 0, round(36 / 24) = 2), so
// each sample is one of five neighbouring texels chosen by comparisons, and
// half_table(s) is plain arithmetic. Sums of two samples are 0..510, whose
// halves to even are (sum >> 1) plus one where both the half and the sum
// are odd.
#if defined(RIPPLE_128) || defined(MODE13_AVX2)
namespace {

void fill_heights(int v, int phase, std::int16_t* heights) {
    const std::int16_t* rings = &ring_distance(first_height_column, v);
    const std::int16_t* wave = &state.wave_table(phase);
    // Unrolled in the browser, whose code pays for every turn of a loop.
#ifdef __wasm_simd128__
#pragma GCC unroll 71
#endif
    for (int u = first_height_column; u <= centre_column; ++u) heights[u] = wave[rings[u - first_height_column]];
#ifdef __wasm_simd128__
    // Eight at a time, reversed in a vector; the last eight overlap the ones
    // before (the same values), so that nothing is written past column 144.
    const auto mirror_eight = [heights](int u) {
        const v128_t from = wasm_v128_load(heights + 2 * centre_column - u - 7);
        wasm_v128_store(heights + u, wasm_i16x8_shuffle(from, from, 7, 6, 5, 4, 3, 2, 1, 0));
    };
#pragma GCC unroll 8
    for (int u = centre_column + 1; u + 7 <= last_height_column; u += 8) mirror_eight(u);
    mirror_eight(last_height_column - 7);
#else
    for (int u = centre_column + 1; u <= last_height_column; ++u) heights[u] = heights[2 * centre_column - u];
#endif
}

// The last sample of row v, u = 143, on its own (a whole vector would draw
// past column 287): from its slope s and its left neighbour; above holds the
// lower row above it at screen columns 286 and 287 and takes this row's.
void last_block(int v, int s, int left, std::int16_t* above) {
    constexpr int u = last_sample_column;
    const int cur = sample(u, v, s);
    const int below[2] = {state.half_table(left + cur), cur};
    for (int k = 0; k < 2; ++k) {
        const int c = 2 * u + k;
        frame_buffer[screen_width * (2 * v) + c] = static_cast<std::uint8_t>(state.half_table(above[k] + below[k]));
        frame_buffer[screen_width * (2 * v + 1) + c] = static_cast<std::uint8_t>(below[k]);
        above[k] = static_cast<std::int16_t>(below[k]);
    }
}

}  // namespace
#endif

#ifdef RIPPLE_128
namespace {

// The slopes of a row of heights and their half_table, as bytes.
void fill_slopes(const std::int16_t* heights, std::int8_t* slopes, std::int8_t* brightness) {
    const std::int16_t* h = heights + first_sample_column;
    const auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // half_table(s): s / 2 with odd halves to even.
    const auto half = [one = _mm_set1_epi16(1)](__m128i s) {
        return _mm_srai_epi16(_mm_add_epi16(s, _mm_and_si128(_mm_srai_epi16(s, 1), one)), 1);
    };
#pragma GCC unroll 8
    for (int i = 0; i < vector_samples; i += 16) {
        const __m128i low = _mm_sub_epi16(load(h + i), load(h + i + 1));
        const __m128i high = _mm_sub_epi16(load(h + i + 8), load(h + i + 9));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slopes + i), _mm_packs_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(brightness + i), _mm_packs_epi16(half(low), half(high)));
    }
}

// Byte lanes 15 of previous and 0..14 of next: the left neighbours of next.
inline __m128i left_neighbours(__m128i previous, __m128i next) {
#ifdef __wasm_simd128__
    return wasm_i8x16_shuffle(previous, next, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
#else
    return _mm_or_si128(_mm_srli_si128(previous, 15), _mm_slli_si128(next, 1));
#endif
}

// (a + b) / 2 with odd halves to the even neighbour, for bytes: the rounded-up
// mean less one where the sum is odd and that mean is odd.
inline __m128i half_sum(__m128i a, __m128i b) {
    const __m128i up = _mm_avg_epu8(a, b);
    return _mm_sub_epi8(up, _mm_and_si128(_mm_and_si128(_mm_xor_si128(a, b), up), _mm_set1_epi8(1)));
}

// Every value of a frame is a byte: texels are 64..192 and their brightness
// -30..30, so samples are 34..222 and never reach the clamp at 255. Sixteen
// samples to a vector: the texel shifted by the slope is the one at rest plus
// the steps it passes, chosen by comparisons; the lower screen row of the row
// above is read back from the screen.
void compose_128(int v, const std::int8_t* slopes, const std::int8_t* brightness, const std::int16_t* heights) {
    const std::size_t at_rest = static_cast<std::size_t>((v - first_row) * texture_columns + first_sample_column - 3);
    const std::uint8_t* t = &state.texture_bytes[at_rest];  // at rest column u shows u - 3
    const std::uint8_t* step = &state.texture_steps[at_rest];
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i right_near = _mm_set1_epi8(12), right_far = _mm_set1_epi8(35);
    const __m128i left_near = _mm_set1_epi8(-12), left_far = _mm_set1_epi8(-35);
    static constexpr std::array<std::uint8_t, 2 * vector_samples> black{};
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v) + 2 * first_sample_column;
    std::uint8_t* lower = upper + screen_width;
    const std::uint8_t* above = v == first_row ? black.data() : upper - screen_width;
    __m128i previous = _mm_setzero_si128();  // lane 15: the left neighbour of the next vector's first sample
#pragma GCC unroll 8
    for (int i = 0; i < vector_samples; i += 16) {
        const __m128i s = load(slopes + i);
        const __m128i right =
            _mm_and_si128(_mm_cmpgt_epi8(s, right_near),
                          _mm_add_epi8(load(step + i), _mm_and_si128(_mm_cmpgt_epi8(s, right_far), load(step + i + 1))));
        const __m128i left = _mm_and_si128(
            _mm_cmpgt_epi8(left_near, s),
            _mm_add_epi8(load(step + i - 1), _mm_and_si128(_mm_cmpgt_epi8(left_far, s), load(step + i - 2))));
        const __m128i texel = _mm_sub_epi8(_mm_add_epi8(load(t + i), right), left);
        const __m128i cur = _mm_add_epi8(texel, load(brightness + i));
        const __m128i means = half_sum(left_neighbours(previous, cur), cur);
        const __m128i below_low = _mm_unpacklo_epi8(means, cur);
        const __m128i below_high = _mm_unpackhi_epi8(means, cur);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 2 * i), half_sum(load(above + 2 * i), below_low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 2 * i + 16), half_sum(load(above + 2 * i + 16), below_high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 2 * i), below_low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 2 * i + 16), below_high);
        previous = cur;
    }
    const int last = 2 * vector_samples;
    std::int16_t above_last[2] = {};
    if (v != first_row) above_last[0] = above[last], above_last[1] = above[last + 1];
    last_block(v, heights[last_sample_column] - heights[last_sample_column + 1],
               static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(previous, 15))), above_last);
}

}  // namespace

namespace {

void draw_waves_128(int phase) {
    for (int v = first_row; v <= centre_row; ++v) {
        std::int16_t* heights = heights_of_row(v);
        fill_heights(v, phase, heights);
        const std::size_t row = static_cast<std::size_t>((v - first_row) * vector_samples);
        fill_slopes(heights, &state.frame_slopes[row], &state.frame_brightness[row]);
    }
    for (int v = first_row; v <= last_row; ++v) {
        const int mirrored = std::min(v, 2 * centre_row - v);
        const std::size_t row = static_cast<std::size_t>((mirrored - first_row) * vector_samples);
        compose_128(v, &state.frame_slopes[row], &state.frame_brightness[row], heights_of_row(mirrored));
    }
}

}  // namespace
#endif

#ifdef MODE13_AVX2
namespace {

constexpr int vectors = samples / 16;  // 8, and the last sample

__attribute__((target("avx2"))) inline __m256i load(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// (a + b) / 2 with odd halves to the even neighbour, for sums 0..510.
__attribute__((target("avx2"))) inline __m256i half_sum(__m256i sum) {
    const __m256i half = _mm256_srli_epi16(sum, 1);
    return _mm256_add_epi16(half, _mm256_and_si256(_mm256_and_si256(half, sum), _mm256_set1_epi16(1)));
}

// Sixteen samples to a vector in one pass. The lower row of a vector is kept
// as the two halves that interleaving the means with the samples gives per
// 128-bit lane (samples 0..3 and 8..11, then 4..7 and 12..15), which packed
// together are the 32 screen bytes in order: above holds them for the row
// below.
__attribute__((target("avx2"))) void compose_avx2(int v, const std::int16_t* heights, __m256i (*above)[2],
                                                  std::int16_t* above_last) {
    const std::int16_t* h = heights + first_sample_column;
    const std::int16_t* t = &texture(first_sample_column - 3, v);  // at rest column u shows u - 3
    const __m256i one = _mm256_set1_epi16(1), white = _mm256_set1_epi16(255);
    const __m256i right_near = _mm256_set1_epi16(12), right_far = _mm256_set1_epi16(35);
    const __m256i left_near = _mm256_set1_epi16(-12), left_far = _mm256_set1_epi16(-35);
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v) + 2 * first_sample_column;
    std::uint8_t* lower = upper + screen_width;
    __m256i previous = _mm256_setzero_si256();  // lane 15: the left neighbour of the next vector's first sample
    for (int k = 0; k < vectors; ++k) {
        const int i = 16 * k;
        const __m256i s = _mm256_sub_epi16(load(h + i), load(h + i + 1));
        __m256i texel = load(t + i);
        texel = _mm256_blendv_epi8(texel, load(t + i + 1), _mm256_cmpgt_epi16(s, right_near));
        texel = _mm256_blendv_epi8(texel, load(t + i + 2), _mm256_cmpgt_epi16(s, right_far));
        texel = _mm256_blendv_epi8(texel, load(t + i - 1), _mm256_cmpgt_epi16(left_near, s));
        texel = _mm256_blendv_epi8(texel, load(t + i - 2), _mm256_cmpgt_epi16(left_far, s));
        const __m256i brightness =
            _mm256_srai_epi16(_mm256_add_epi16(s, _mm256_and_si256(_mm256_srai_epi16(s, 1), one)), 1);
        const __m256i cur = _mm256_min_epi16(_mm256_add_epi16(texel, brightness), white);
        const __m256i left = _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(previous, cur, 0x21), 14);
        const __m256i means = half_sum(_mm256_add_epi16(left, cur));
        const __m256i below_a = _mm256_unpacklo_epi16(means, cur);
        const __m256i below_b = _mm256_unpackhi_epi16(means, cur);
        const __m256i upper_a = half_sum(_mm256_add_epi16(above[k][0], below_a));
        const __m256i upper_b = half_sum(_mm256_add_epi16(above[k][1], below_b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper + 2 * i), _mm256_packus_epi16(upper_a, upper_b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + 2 * i), _mm256_packus_epi16(below_a, below_b));
        above[k][0] = below_a;
        above[k][1] = below_b;
        previous = cur;
    }
    last_block(v, h[samples - 1] - h[samples], static_cast<std::int16_t>(_mm256_extract_epi16(previous, 15)),
               above_last);
}

__attribute__((target("avx2"))) void draw_waves_avx2(int phase) {
    for (int v = first_row; v <= centre_row; ++v) fill_heights(v, phase, heights_of_row(v));
    __m256i above[vectors][2];
    for (auto& halves : above) halves[0] = halves[1] = _mm256_setzero_si256();
    std::int16_t above_last[2] = {};
    for (int v = first_row; v <= last_row; ++v)
        compose_avx2(v, heights_of_row(std::min(v, 2 * centre_row - v)), above, above_last);
}

}  // namespace
#endif

bool available(Path path) {
#ifdef RIPPLE_128
    constexpr bool built_128 = true;
#else
    constexpr bool built_128 = false;
#endif
    return path == Path::plain || (path == Path::vector128 && built_128) || (path == Path::vector256 && has_avx2());
}

void draw_waves(Path path, int phase) {
#ifdef MODE13_AVX2
    if (path == Path::vector256 && has_avx2()) return draw_waves_avx2(phase);
#endif
#ifdef RIPPLE_128
    if (path == Path::vector128) return draw_waves_128(phase);
#endif
    draw_waves_plain(phase);
}

void draw_waves(int phase) {
#ifdef MODE13_AVX2
    if (has_avx2()) return draw_waves_avx2(phase);
#endif
#ifdef RIPPLE_128
    draw_waves_128(phase);
#else
    draw_waves_plain(phase);
#endif
}

void frame() {
    draw_waves(state.wave_phase);
    state.wave_phase = next_phase(state.wave_phase);
}

std::int16_t ripple_texture(int u, int v) { return texture(u, v); }
std::int16_t slope_shift_table(int i) { return state.slope_shift_table(i); }
std::int16_t half_table(int i) { return state.half_table(i); }
std::int16_t ring_table(int i) { return state.ring_table(i); }
std::span<const std::int16_t> wave_table() { return state.wave_table.values; }
int wave_phase() { return state.wave_phase; }
std::int16_t height(int u, int v) { return heights_of_row(std::min(v, 2 * centre_row - v))[u]; }
int slope(int u, int v) { return height(u, v) - height(u + 1, v); }

}  // namespace ripple

void run_ripple() {
    ripple::start_up();
    frames_until_key(ripple::frame);
    end_program();
}
