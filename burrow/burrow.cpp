// The tunnel: the start-up builds the shade table, the texture tile from
// "ANGELS.PKQ" and the geometry of one quarter of the view; each frame scrolls
// two offsets and looks the picture up in the tables: the plain way composes
// the quarter and shows it four times turned, the fast ways draw the screen
// straight from the tables, a cell and its mirror image across the quarter's
// diagonal from one look-up.
#include "burrow.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "avx2.h"
#include "display.h"
#include "host_services.h"
#include "numbers.h"
#include "picture.h"

namespace burrow {

namespace {

// Single-precision constants, used in double expressions: the eye's distance
// from the screen plane, the tunnel's squared radius, the light's strength,
// and the scale from a ray's turn about the axis to a texture row (one
// factor, or times 720 over a full turn).
constexpr double eye_distance = 150;
constexpr double radius_squared = 35000;
constexpr double brightness = 5500;
constexpr double angle_scale = 114.5913f;
constexpr double turn_degrees = 720;
constexpr double full_turn = 6.283184f;

constexpr int tile_left = 30;
constexpr int tile_right = tile_left + tile - 1;  // texture column u shows picture column 119 - u
constexpr int shown_rows = 100;                   // screen rows per turned copy
constexpr int pair_rows = tile;                   // the frame's pairs: one row per angle,
constexpr int pair_stride = 96;                   // one per depth, padded to whole vectors

// A cell of a shown row whose mirror image across the diagonal is not the
// cell with the same depth and shade and the angle mirrored: the pixels the
// mirrored path takes from it are looked up again, as the plain path does.
struct MirrorFix {
    std::uint16_t texel;         // the mirror cell's angle * 180 + depth
    std::uint8_t level;          // and its shade level
    std::uint16_t upper, lower;  // the two screen offsets that show it
};

// Two-dimensional tables are indexed (u, v), u fastest: element v * side + u.
// Every value fits a byte, so the tables are bytes.
struct State {
    Tunnel tunnel{};  // set by start_up; zero here keeps the state out of the program file
    std::array<std::uint8_t, lut_side * lut_side> shade_lut{};               // (texture, shade)
    std::array<std::uint8_t, texture_side * texture_side> tunnel_texture{};  // (depth, angle)
    std::array<std::uint8_t, quarter * quarter> depth_table{};
    std::array<std::uint8_t, quarter * quarter> angle_table{};
    std::array<std::uint8_t, quarter * quarter> shade_table{};
    std::array<std::uint8_t, quarter * quarter> quadrant_frame{};
    // Per cell, the texel the vector paths look up: angle * 180 + depth, the
    // offset into tunnel_texture counted from the frame's offsets (0 where
    // the geometry is not computed).
    std::array<std::uint16_t, quarter * quarter> texel_index{};
    // The mirrored path (below): per shown row v = 60..159, the cell's
    // offset into the frame's pairs, angle * 96 + depth; the cells whose
    // mirror image breaks the symmetry; and this frame's pairs.
    std::array<std::uint16_t, shown_rows * quarter> pair_index{};
    std::vector<MirrorFix> mirror_fixes;
    std::array<std::uint16_t, pair_rows * pair_stride> pairs{};
    float frame_count = 0;
    std::int16_t angle_offset = 0;
    std::int16_t depth_offset = 0;
};

State state;

bool cell_shown(int u, int v) { return u >= hidden || v >= hidden; }

bool cell_computed(const Tunnel& tunnel, int u, int v) { return tunnel.every_cell || cell_shown(u, v); }

float cell_x(int u) { return stored(u - 159.5); }

// The distance t, depth and shade of the cell at (x, y). Every step treats x
// and y alike (sums of their terms, and c exact in double), so the mirror
// cell at (y, x) gets the same values.
Cell radial_geometry(const Tunnel& tunnel, float x, float y) {
    const double xx = static_cast<double>(x) * x;
    const double yy = static_cast<double>(y) * y;
    const float len = stored(std::sqrt(xx + yy + eye_distance * eye_distance));
    const float dx = stored(x / static_cast<double>(len));
    const float dy = stored(y / static_cast<double>(len));
    const float dz = stored((tunnel.ray_away ? -eye_distance : eye_distance) / len);
    const double ddx = dx, ddy = dy, ddz = dz;
    const float a = tunnel.a_from_direction ? stored(ddx * ddx + ddy * ddy) : stored(1 - ddz * ddz);
    const float b = stored((x * ddx + y * ddy) * 2);
    const float c = stored(xx + (yy - radius_squared));
    const double da = a, db = b, dc = c;
    const float t = stored((-db + std::sqrt(db * db - 4 * da * dc)) / (da * 2));

    Cell cell{};
    cell.t = t;
    cell.depth = static_cast<int>(std::labs(rounded(ddz * t)) % tile);
    const double s = tunnel.shade_unrounded ? brightness / t + 1 : static_cast<double>(stored(brightness / t + 1));
    cell.shade = (s >= 0 && s <= 63) ? static_cast<int>(rounded(s)) : 63;
    return cell;
}

#if defined(MODE13_AVX2)

// radial_geometry of four cells (xs[i], y) at once: every step the same
// IEEE operation on each lane, so the same values (the tables are checked
// against radial_geometry cell by cell).
#define MODE13_AVX2_FN __attribute__((target("avx2"))) inline
MODE13_AVX2_FN __m256d stored4(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
MODE13_AVX2_FN __m256d add(__m256d p, __m256d q) { return _mm256_add_pd(p, q); }
MODE13_AVX2_FN __m256d sub(__m256d p, __m256d q) { return _mm256_sub_pd(p, q); }
MODE13_AVX2_FN __m256d mul(__m256d p, __m256d q) { return _mm256_mul_pd(p, q); }
MODE13_AVX2_FN __m256d div(__m256d p, __m256d q) { return _mm256_div_pd(p, q); }
MODE13_AVX2_FN __m256d all(double value) { return _mm256_set1_pd(value); }
MODE13_AVX2_FN __m256d nearest(__m256d v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
#undef MODE13_AVX2_FN

__attribute__((target("avx2"))) void radial_geometry4(const Tunnel& tunnel, const float* xs, float y, Cell* cells) {
    const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(xs)), dy_ = all(y);
    const __m256d xx = mul(x, x), yy = mul(dy_, dy_);
    const __m256d len = stored4(_mm256_sqrt_pd(add(add(xx, yy), all(eye_distance * eye_distance))));
    const __m256d ddx = stored4(div(x, len)), ddy = stored4(div(dy_, len));
    const __m256d ddz = stored4(div(all(tunnel.ray_away ? -eye_distance : eye_distance), len));
    const __m256d da = tunnel.a_from_direction ? stored4(add(mul(ddx, ddx), mul(ddy, ddy))) : stored4(sub(all(1), mul(ddz, ddz)));
    const __m256d db = stored4(mul(add(mul(x, ddx), mul(dy_, ddy)), all(2)));
    const __m256d dc = stored4(add(xx, sub(yy, all(radius_squared))));
    const __m256d root = _mm256_sqrt_pd(sub(mul(db, db), mul(mul(all(4), da), dc)));
    const __m256d t = stored4(div(add(_mm256_xor_pd(db, all(-0.0)), root), mul(da, all(2))));
    const __m256d lit = add(div(all(brightness), t), all(1));
    const __m256d shade = tunnel.shade_unrounded ? lit : stored4(lit);
    const __m256d in_range = _mm256_and_pd(_mm256_cmp_pd(shade, all(0), _CMP_GE_OQ), _mm256_cmp_pd(shade, all(63), _CMP_LE_OQ));
    alignas(16) int depths[4], shades[4];
    alignas(16) float ts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(depths), _mm256_cvtpd_epi32(nearest(mul(ddz, t))));
    _mm_store_si128(reinterpret_cast<__m128i*>(shades), _mm256_cvtpd_epi32(_mm256_blendv_pd(all(63), nearest(shade), in_range)));
    _mm_store_ps(ts, _mm256_cvtpd_ps(t));
    for (int i = 0; i < 4; ++i) cells[i] = {ts[i], std::abs(depths[i]) % tile, 0, shades[i]};
}

#endif

int cell_angle(const Tunnel& tunnel, float x, float y) {
    const double turn = std::atan(static_cast<double>(y) / x);
    const double scaled = tunnel.angle_scale_split ? turn * turn_degrees / full_turn : turn * angle_scale;
    return static_cast<int>(rounded(scaled) % tile);
}

// The angle table without arc tangents. A cell's angle rounds to n, where n
// of the turns that scale to a half (j + 0.5) lie below the cell's own turn,
// atan(y / x); and so n of the values tan / (1 + tan) of those turns, the
// steps, lie below the cell's y / (x + y), which rises with the turn. The
// steps are at least 0.004 apart, so each 512th of 0..1 holds one at the
// most: a cell's n is the count below its 512th, or one more. The count is
// taken only where the steps on either side lie more than 1e-9 away (far
// more than the rounding errors of either way; the cells of both programs
// lie 3.5e-8 away or more); elsewhere the cell's own arc tangent decides.
class AngleSteps {
public:
    explicit AngleSteps(const Tunnel& tunnel) : tunnel_(tunnel) {
        for (int j = 0; j < 2 * tile; ++j) {
            const double half = j + 0.5;
            const double tangent = std::tan(tunnel.angle_scale_split ? half * full_turn / turn_degrees : half / angle_scale);
            step_[j] = tangent / (1 + tangent);
        }
        step_[2 * tile] = 2;  // above every cell
        int n = 0;
        for (int b = 0; b < bins; ++b) {
            while (step_[n] < static_cast<double>(b) / bins) ++n;
            below_[b] = static_cast<std::uint8_t>(n);
        }
    }
    // The angle of the cell at (x, y).
    int angle(float x, float y) const {
        const double q = y / (static_cast<double>(x) + y);
        int n = below_[static_cast<int>(q * bins)];
        n += step_[n] < q;
        if ((n > 0 && q - step_[n - 1] < margin) || step_[n] - q < margin) return cell_angle(tunnel_, x, y);
        return n % tile;
    }

private:
    static constexpr int bins = 512;
    static constexpr double margin = 1e-9;
    const Tunnel& tunnel_;
    std::array<double, 2 * tile + 1> step_;
    std::array<std::uint8_t, bins> below_;
};

// ---- Start-up ----

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 192; ++i) dac_write(i / 3);  // 0..63: grey levels
    for (int i = 0; i < 192; ++i) dac_write(63);     // 64..127: white
}

void build_shade_lut() {
    for (int v = 1; v < lut_side; ++v)
        for (int u = 0; u < lut_side; ++u)
            state.shade_lut[v * lut_side + u] = static_cast<std::uint8_t>(rounded(u * v / 64.0));
}

void read_texture() {
    load_picture("ANGELS.PKQ");
    for (int v = 0; v < tile; ++v)
        for (int u = 0; u < tile; ++u) {
            auto t = static_cast<std::uint8_t>(get_pixel(tile_right - u, v) / 4);
            for (int copy_v : {v, v + tile})
                for (int copy_u : {u, u + tile}) state.tunnel_texture[copy_v * texture_side + copy_u] = t;
        }
    clear_screen();
}

// A cell and its mirror image (v, u) are computed together where both are:
// they have the same depth and shade (radial_geometry).
void build_geometry() {
    const Tunnel& tunnel = state.tunnel;
    auto set = [](int k, const Cell& radial, int angle) {
        state.depth_table[k] = static_cast<std::uint8_t>(radial.depth);
        state.shade_table[k] = static_cast<std::uint8_t>(radial.shade);
        state.angle_table[k] = static_cast<std::uint8_t>(angle);
        state.texel_index[k] = static_cast<std::uint16_t>(angle * texture_side + radial.depth);
    };
    const AngleSteps steps(tunnel);
    // Per row, the cells it computes, their radial geometry all at once.
    std::array<int, quarter> us;
    std::array<float, quarter + 3> xs;
    std::array<Cell, quarter + 3> radial;
    for (int v = 0; v < quarter; ++v) {
        int n = 0;
        for (int u = 0; u < quarter; ++u) {
            if (!cell_computed(tunnel, u, v)) continue;
            if (u < v && cell_computed(tunnel, v, u)) continue;  // set with its mirror, in row u
            us[n] = u;
            xs[n++] = cell_x(u);
        }
        const float y = cell_x(v);
#if defined(MODE13_AVX2)
        if (has_avx2()) {
            for (int i = n; i % 4 != 0; ++i) xs[i] = xs[0];
            for (int i = 0; i < n; i += 4) radial_geometry4(tunnel, &xs[i], y, &radial[i]);
        } else
#endif
            for (int i = 0; i < n; ++i) radial[i] = radial_geometry(tunnel, xs[i], y);
        for (int i = 0; i < n; ++i) {
            const int u = us[i];
            set(v * quarter + u, radial[i], steps.angle(xs[i], y));
            if (u != v && cell_computed(tunnel, v, u)) set(u * quarter + v, radial[i], steps.angle(y, xs[i]));
        }
    }
}

// Cell (u, v) and its mirror image (v, u) lie at the same distance from the
// axis, so they share depth and shade, and their angles add up to a quarter
// turn, 180 units: the mirror's angle is (90 - angle) mod 90. The mirrored
// path reads the cell once for both; the few cells where the rounding of
// the two angles breaks that are listed and fixed after it.
void build_mirror_tables() {
    state.mirror_fixes.clear();
    for (int v = hidden; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            const int k = v * quarter + u, mirror = u * quarter + v;
            const int depth = state.depth_table[k], angle = state.angle_table[k];
            state.pair_index[(v - hidden) * quarter + u] = static_cast<std::uint16_t>(angle * pair_stride + depth);
            if (state.depth_table[mirror] == depth && state.shade_table[mirror] == state.shade_table[k] &&
                state.angle_table[mirror] == (tile - angle) % tile)
                continue;
            const int y = v - hidden;
            state.mirror_fixes.push_back({state.texel_index[mirror], state.shade_table[mirror],
                                          static_cast<std::uint16_t>(y * screen_width + 2 * quarter - 1 - u),
                                          static_cast<std::uint16_t>((2 * shown_rows - 1 - y) * screen_width + u)});
        }
}

}  // namespace

Cell cell_geometry(const Tunnel& tunnel, int u, int v) {
    Cell cell = radial_geometry(tunnel, cell_x(u), cell_x(v));
    cell.angle = cell_angle(tunnel, cell_x(u), cell_x(v));
    return cell;
}

void start_up(const Tunnel& tunnel) {
    reset_state(state);
    state.tunnel = tunnel;
    enter_graphics_mode();
    clear_screen();
    write_palette();
    build_shade_lut();
    read_texture();
    build_geometry();
    build_mirror_tables();
}

// ---- Frame: compose ----

namespace {

void advance_offsets() {
    int angle = state.angle_offset + 1;
    int depth = state.depth_offset + state.tunnel.depth_step;
    if (angle >= tile) angle -= tile;
    if (depth >= tile) depth -= tile;
    state.angle_offset = static_cast<std::int16_t>(angle);
    state.depth_offset = static_cast<std::int16_t>(depth);
}

// Only the cells that reach the screen are composed; the others stay 0.
void compose_plain() {
    const std::uint8_t* texture = state.tunnel_texture.data();
    for (int v = 0; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            if (!cell_shown(u, v)) continue;
            const int k = v * quarter + u;
            const int depth = state.depth_table[k] + state.depth_offset;
            const int angle = state.angle_table[k] + state.angle_offset;
            const int value = texture[angle * texture_side + depth];
            state.quadrant_frame[k] = state.shade_lut[state.shade_table[k] * lut_side + value];
        }
}

// The vector paths compute shade_lut(value, level) = round(value * level / 64),
// halves to even, in integers: a remainder of exactly 32 rounds up only when
// the quotient is odd.
//
// They compose 16 cells at a time; rows 0..59 from column 48, a multiple of
// 16 from the row's end, with the hidden cells 48..59 masked back to 0.
constexpr int first_partial = quarter - 7 * 16;
int first_vector_column(int v) { return v >= hidden ? 0 : first_partial; }

const std::uint8_t* frame_texture() {
    return state.tunnel_texture.data() + state.angle_offset * texture_side + state.depth_offset;
}

#if defined(__SSE2__)

// The texture values of eight cells in 16-bit lanes. Each load takes two
// bytes, the texel and its neighbour (the last texel read, 32,219, still lies
// inside the texture); the neighbour is masked off. The indices come four at
// a time in one 64-bit load.
__m128i texels(const std::uint8_t* texture, const std::uint16_t* index) {
    std::uint64_t four[2];
    std::memcpy(four, index, sizeof four);
    auto pair = [&](int k) {
        std::uint16_t two;
        std::memcpy(&two, texture + static_cast<std::uint16_t>(four[k / 4] >> (16 * (k % 4))), 2);
        return static_cast<int>(two);
    };
    __m128i t = _mm_cvtsi32_si128(pair(0));
    t = _mm_insert_epi16(t, pair(1), 1);
    t = _mm_insert_epi16(t, pair(2), 2);
    t = _mm_insert_epi16(t, pair(3), 3);
    t = _mm_insert_epi16(t, pair(4), 4);
    t = _mm_insert_epi16(t, pair(5), 5);
    t = _mm_insert_epi16(t, pair(6), 6);
    t = _mm_insert_epi16(t, pair(7), 7);
    return _mm_and_si128(t, _mm_set1_epi16(0xFF));
}

__m128i shaded(__m128i value, __m128i level) {
    const __m128i p = _mm_mullo_epi16(value, level);
    const __m128i odd = _mm_and_si128(_mm_srli_epi16(p, 6), _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(31)), odd), 6);
}

void compose_vector128() {
    const std::uint8_t* texture = frame_texture();
    const __m128i zero = _mm_setzero_si128();
    const __m128i hidden_mask = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1);
    static_assert(hidden - first_partial == 12);
    for (int v = 0; v < quarter; ++v) {
        const std::uint16_t* index = state.texel_index.data() + v * quarter;
        const std::uint8_t* level = state.shade_table.data() + v * quarter;
        std::uint8_t* out = state.quadrant_frame.data() + v * quarter;
        for (int u = first_vector_column(v); u < quarter; u += 16) {
            const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level + u));
            const __m128i low = shaded(texels(texture, index + u), _mm_unpacklo_epi8(levels, zero));
            const __m128i high = shaded(texels(texture, index + u + 8), _mm_unpackhi_epi8(levels, zero));
            __m128i cells = _mm_packus_epi16(low, high);
            if (v < hidden && u < hidden) cells = _mm_and_si128(cells, hidden_mask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u), cells);
        }
    }
}

#endif

}  // namespace

// ---- Frame: show ----
//
// The screen's quarters from quadrant_frame q, element v * 160 + u:
//   upper left  (x, y)       = q(x, y + 60)
//   upper right (160 + X, y) = q(y + 60, 159 - X)
//   lower left  (x, 100 + Y) = q(159 - Y, x)
//   lower right (160 + X, 100 + Y) = q(159 - X, 159 - Y)

namespace {

void show_plain() {
    const std::uint8_t* q = state.quadrant_frame.data();
    for (int y = 0; y < shown_rows; ++y)
        for (int x = 0; x < quarter; ++x) {
            frame_buffer[y * screen_width + x] = q[(y + hidden) * quarter + x];
            frame_buffer[y * screen_width + quarter + x] = q[(quarter - 1 - x) * quarter + y + hidden];
            frame_buffer[(shown_rows + y) * screen_width + x] = q[x * quarter + quarter - 1 - y];
            frame_buffer[(shown_rows + y) * screen_width + quarter + x] = q[(quarter - 1 - y) * quarter + quarter - 1 - x];
        }
}

#if defined(__SSE2__)

// The turned quarters are moved in 16 x 16 blocks. 100 rows are six blocks
// and a last one that starts at row 84 and overlaps the sixth.
constexpr int block = 16;
int block_row(int b) { return b * block < shown_rows - block ? b * block : shown_rows - block; }
constexpr int block_rows = (shown_rows + block - 1) / block;

__m128i reversed(__m128i x) {
#if defined(__wasm_simd128__)
    return wasm_i8x16_shuffle(x, x, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#else
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
#endif
}

// One round of a 16 x 16 byte transpose: x and y interleaved byte by byte,
// the low halves into out[0], the high ones into out[1] (for 256-bit vectors,
// within each 128-bit lane).
inline void interleave(const __m128i& x, const __m128i& y, __m128i out[2]) {
    out[0] = _mm_unpacklo_epi8(x, y);
    out[1] = _mm_unpackhi_epi8(x, y);
}

#if defined(MODE13_AVX2)
__attribute__((target("avx2"))) inline void interleave(const __m256i& x, const __m256i& y, __m256i out[2]) {
    out[0] = _mm256_unpacklo_epi8(x, y);
    out[1] = _mm256_unpackhi_epi8(x, y);
}
#endif

// rows[i] becomes column i: out[j] byte i = rows[i] byte j; 256-bit vectors
// make two transposes at once, one in each 128-bit lane. Four rounds, each
// interleaving vector i with vector i + 8.
template <class Vector>
inline __attribute__((always_inline)) void transpose(const Vector rows[block], Vector out[block]) {
    Vector a[block], b[block];
    for (int i = 0; i < 8; ++i) interleave(rows[i], rows[i + 8], &a[2 * i]);
    for (int i = 0; i < 8; ++i) interleave(a[i], a[i + 8], &b[2 * i]);
    for (int i = 0; i < 8; ++i) interleave(b[i], b[i + 8], &a[2 * i]);
    for (int i = 0; i < 8; ++i) interleave(a[i], a[i + 8], &out[2 * i]);
}

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store(std::uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

void show_vector128() {
    const std::uint8_t* q = state.quadrant_frame.data();
    for (int y = 0; y < shown_rows; ++y) {
        std::memcpy(frame_buffer + y * screen_width, q + (y + hidden) * quarter, quarter);
        std::uint8_t* out = frame_buffer + (shown_rows + y) * screen_width + quarter;
        const std::uint8_t* row = q + (quarter - 1 - y) * quarter;
        for (int x = 0; x < quarter; x += block) store(out + x, reversed(load(row + quarter - block - x)));
    }
    __m128i rows[block], columns[block];
    for (int b = 0; b < block_rows; ++b) {
        const int y0 = block_row(b);
        for (int x0 = 0; x0 < quarter; x0 += block) {
            // Upper right: screen row y0 + i, columns 160 + x0 .. : q(y0 + 60 + i, 159 - x0 - r).
            for (int r = 0; r < block; ++r) rows[r] = load(q + (quarter - 1 - x0 - r) * quarter + y0 + hidden);
            transpose(rows, columns);
            for (int i = 0; i < block; ++i) store(frame_buffer + (y0 + i) * screen_width + quarter + x0, columns[i]);
            // Lower left: screen row 100 + y0 + 15 - i, columns x0 .. : q(144 - y0 + i, x0 + r).
            for (int r = 0; r < block; ++r) rows[r] = load(q + (x0 + r) * quarter + quarter - block - y0);
            transpose(rows, columns);
            for (int i = 0; i < block; ++i)
                store(frame_buffer + (shown_rows + y0 + block - 1 - i) * screen_width + x0, columns[i]);
        }
    }
}

#endif

#if defined(MODE13_AVX2)

// The 16 bytes of each 128-bit lane reversed.
__attribute__((target("avx2"))) inline __m256i reversed_lanes(__m256i x) {
    const __m256i backwards = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                               15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_shuffle_epi8(x, backwards);
}

// 32 bytes reversed: within each 128-bit lane, then the lanes swapped.
__attribute__((target("avx2"))) inline __m256i reversed256(__m256i x) {
    return _mm256_permute4x64_epi64(reversed_lanes(x), _MM_SHUFFLE(1, 0, 3, 2));
}

__attribute__((target("avx2"))) inline __m256i load256(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void store256(std::uint8_t* p, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

// The two turned copies both show columns 60..159 of the quarter, so each
// block of it is transposed once: a column of the quarter is a row of the
// lower left copy, and reversed, a row of the upper right one. A block is 16
// columns of 32 quarter rows (two 16 x 16 halves, one per lane); the columns
// 60..159 are six blocks and a last one from 144 that overlaps the sixth.
__attribute__((target("avx2"))) void show_vector256() {
    const std::uint8_t* q = state.quadrant_frame.data();
    for (int y = 0; y < shown_rows; ++y) {
        std::memcpy(frame_buffer + y * screen_width, q + (y + hidden) * quarter, quarter);
        std::uint8_t* out = frame_buffer + (shown_rows + y) * screen_width + quarter;
        const std::uint8_t* row = q + (quarter - 1 - y) * quarter;
        for (int x = 0; x < quarter; x += 32) store256(out + x, reversed256(load256(row + quarter - 32 - x)));
    }
    __m256i rows[16], columns[16];
    for (int b = 0; b < 7; ++b) {
        const int u0 = b < 6 ? hidden + 16 * b : quarter - 16;
        for (int x0 = 0; x0 < quarter; x0 += 32) {
            for (int r = 0; r < 16; ++r)
                rows[r] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + (x0 + 16 + r) * quarter + u0),
                                              reinterpret_cast<const __m128i*>(q + (x0 + r) * quarter + u0));
            transpose(rows, columns);
            // columns[j]: quarter column u0 + j, rows x0 .. x0 + 31.
            for (int j = 0; j < 16; ++j) {
                const int u = u0 + j;
                store256(frame_buffer + (shown_rows + quarter - 1 - u) * screen_width + x0, columns[j]);
                store256(frame_buffer + (u - hidden) * screen_width + 2 * quarter - 32 - x0, reversed256(columns[j]));
            }
        }
    }
}

#endif

// ---- Frame: the mirrored path ----
//
// Screen row y = v - 60 of the upper half shows row v of the quarter on its
// left, q(u, v) at column u, and on its right the mirror images of that row's
// cells, q(v, u) at column 319 - u; the lower half is the upper half turned
// a half turn. So the whole screen comes from rows 60..159, each cell giving
// its own pixel and its mirror's. The mirror has the same depth and shade
// and the angle 90 - a, so one lookup of a two-byte pair gives both texture
// values: pair (a, d) holds texture(d + depth_offset, a + angle_offset) and,
// above it, texture(d + depth_offset, (angle_offset - a) mod 90). The pairs
// are built from the texture in each frame; the listed cells that break the
// symmetry are looked up again at the end.

#if defined(__SSE2__)

// Row a of the frame's pairs and the two texture rows it interleaves. Both
// rows are read for 96 bytes from the depth offset; the last 6 pairs of a
// row are never looked up (the last texel read, 32,224, still lies inside
// the texture).
struct PairRow {
    const std::uint8_t *own, *mirror;
    std::uint16_t* out;
};
PairRow pair_row(int a) {
    const std::uint8_t* texture = state.tunnel_texture.data() + state.depth_offset;
    return {texture + (a + state.angle_offset) * texture_side,
            texture + (state.angle_offset - a + tile) % tile * texture_side, state.pairs.data() + a * pair_stride};
}

void build_pairs128() {
    for (int a = 0; a < pair_rows; ++a) {
        const PairRow row = pair_row(a);
        for (int d = 0; d < pair_stride; d += 16) {
            const __m128i x = load(row.own + d), y = load(row.mirror + d);
            store(reinterpret_cast<std::uint8_t*>(row.out + d), _mm_unpacklo_epi8(x, y));
            store(reinterpret_cast<std::uint8_t*>(row.out + d + 8), _mm_unpackhi_epi8(x, y));
        }
    }
}

// x with its 16-bit lane `lane` replaced by the pair at p.
template <int lane>
inline __m128i with_pair(__m128i x, const std::uint8_t* p) {
#if defined(__wasm_simd128__)
    return wasm_v128_load16_lane(p, x, lane);
#else
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    return _mm_insert_epi16(x, two, lane);
#endif
}

// The pairs of 8 cells. Two chains of four inserts, so that the lookups do
// not wait on each other; each chain starts with a four-byte load whose
// upper half the next insert replaces (the last pair read, 8,633, has a pair
// after it).
inline __m128i pairs8(const std::uint8_t* pairs, const std::uint16_t* index) {
#if defined(__wasm_simd128__)
    auto at = [&](int k) { return pairs + 2 * index[k]; };
#else
    // Four cells' indices in each word, loaded one by one: a copy of all
    // at once goes through the stack.
    std::uint64_t words[2];
    for (int c = 0; c < 2; ++c) std::memcpy(&words[c], index + 4 * c, sizeof words[c]);
    auto at = [&](int k) { return pairs + 2 * ((words[k / 4] >> (16 * (k % 4))) & 0xFFFF); };
#endif
    auto first = [](const std::uint8_t* p) {
        int four;
        std::memcpy(&four, p, 4);
        return _mm_cvtsi32_si128(four);
    };
    __m128i a = first(at(0)), b = first(at(4));
    a = with_pair<1>(a, at(1)), b = with_pair<1>(b, at(5));
    a = with_pair<2>(a, at(2)), b = with_pair<2>(b, at(6));
    a = with_pair<3>(a, at(3)), b = with_pair<3>(b, at(7));
    return _mm_unpacklo_epi64(a, b);
}

// Screen row y of the upper half, the row of the lower half that shows it
// turned, and what the quarter's row y + 60 looks up.
struct MirroredRow {
    const std::uint16_t* index;
    const std::uint8_t* level;
    std::uint8_t *upper, *lower;
};
MirroredRow mirrored_row(int y) {
    return {state.pair_index.data() + y * quarter, state.shade_table.data() + (y + hidden) * quarter,
            frame_buffer + y * screen_width, frame_buffer + (2 * shown_rows - 1 - y) * screen_width};
}

// 16 cells' own pixels and their mirrors' onto the screen: own at column u
// of the upper row, mirrored at column 319 - u, and the lower row the same
// turned half a turn.
inline void store_mirrored(const MirroredRow& row, int u, __m128i own, __m128i mirror) {
    const int right = 2 * quarter - 16 - u;
    store(row.upper + u, own);
    store(row.upper + right, reversed(mirror));
    store(row.lower + u, mirror);
    store(row.lower + right, reversed(own));
}

// The cells that break the symmetry, looked up one by one.
void fix_mirrors() {
    const std::uint8_t* texture = frame_texture();
    for (const MirrorFix& fix : state.mirror_fixes) {
        const std::uint8_t pixel = state.shade_lut[fix.level * lut_side + texture[fix.texel]];
        frame_buffer[fix.upper] = pixel;
        frame_buffer[fix.lower] = pixel;
    }
}

void draw_mirrored128() {
    build_pairs128();
    const std::uint8_t* pairs = reinterpret_cast<const std::uint8_t*>(state.pairs.data());
    const __m128i low_bytes = _mm_set1_epi16(0xFF), zero = _mm_setzero_si128();
    for (int y = 0; y < shown_rows; ++y) {
        const MirroredRow row = mirrored_row(y);
        for (int u = 0; u < quarter; u += 16) {
            const __m128i first = pairs8(pairs, row.index + u), second = pairs8(pairs, row.index + u + 8);
            const __m128i levels = load(row.level + u);
            const __m128i low_levels = _mm_unpacklo_epi8(levels, zero), high_levels = _mm_unpackhi_epi8(levels, zero);
            const __m128i own = _mm_packus_epi16(shaded(_mm_and_si128(first, low_bytes), low_levels),
                                                 shaded(_mm_and_si128(second, low_bytes), high_levels));
            const __m128i mirror = _mm_packus_epi16(shaded(_mm_srli_epi16(first, 8), low_levels),
                                                    shaded(_mm_srli_epi16(second, 8), high_levels));
            store_mirrored(row, u, own, mirror);
        }
    }
    fix_mirrors();
}

#endif

#if defined(MODE13_AVX2)

__attribute__((target("avx2"))) void build_pairs() {
    for (int a = 0; a < pair_rows; ++a) {
        const PairRow row = pair_row(a);
        for (int d = 0; d < pair_stride; d += 32) {
            const __m256i x = load256(row.own + d), y = load256(row.mirror + d);
            // In-lane interleaving gives pairs 0..7 and 16..23, then 8..15 and 24..31.
            const __m256i low = _mm256_unpacklo_epi8(x, y), high = _mm256_unpackhi_epi8(x, y);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + d), _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + d + 16), _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
}

// The pairs of 16 cells, cells 0..7 in the low lane, 8..15 in the high one.
__attribute__((target("avx2"))) inline __m256i pairs16(const std::uint8_t* pairs, const std::uint16_t* index) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pairs8(pairs, index)), pairs8(pairs, index + 8), 1);
}

__attribute__((target("avx2"))) inline __m256i shaded256(__m256i value, __m256i level) {
    const __m256i p = _mm256_mullo_epi16(value, level);
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(p, 6), _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(31)), odd), 6);
}

__attribute__((target("avx2"))) void draw_mirrored() {
    build_pairs();
    const std::uint8_t* pairs = reinterpret_cast<const std::uint8_t*>(state.pairs.data());
    const __m256i low_bytes = _mm256_set1_epi16(0xFF);
    for (int y = 0; y < shown_rows; ++y) {
        const MirroredRow row = mirrored_row(y);
        for (int u = 0; u < quarter; u += 16) {
            const __m256i both = pairs16(pairs, row.index + u);
            const __m256i levels = _mm256_cvtepu8_epi16(load(row.level + u));
            const __m256i own = shaded256(_mm256_and_si256(both, low_bytes), levels);
            const __m256i mirror = shaded256(_mm256_srli_epi16(both, 8), levels);
            // 16 own pixels in the low lane, their 16 mirrors in the high one.
            const __m256i cells = _mm256_permute4x64_epi64(_mm256_packus_epi16(own, mirror), _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i reversed = reversed_lanes(cells);
            const int right = 2 * quarter - 16 - u;
            store(row.upper + u, _mm256_castsi256_si128(cells));
            store(row.upper + right, _mm256_extracti128_si256(reversed, 1));
            store(row.lower + u, _mm256_extracti128_si256(cells, 1));
            store(row.lower + right, _mm256_castsi256_si128(reversed));
        }
    }
    fix_mirrors();
}

#endif

}  // namespace

// ---- Paths ----

bool available(Path path) {
    switch (path) {
    case Path::plain: return true;
#if defined(__SSE2__)
    case Path::vector128:
    case Path::mirrored128: return true;
#endif
#if defined(MODE13_AVX2)
    case Path::vector256:
    case Path::mirrored: return has_avx2();
#endif
    default: return false;
    }
}

void compose(Path path) {
#if defined(__SSE2__)
    if (path != Path::plain) return compose_vector128();
#endif
    (void)path;
    compose_plain();
}

void show(Path path) {
#if defined(MODE13_AVX2)
    if (path == Path::vector256 && available(path)) return show_vector256();
#endif
#if defined(__SSE2__)
    if (path != Path::plain) return show_vector128();
#endif
    (void)path;
    show_plain();
}

void draw(Path path) {
#if defined(MODE13_AVX2)
    if (path == Path::mirrored && available(path)) return draw_mirrored();
#endif
#if defined(__SSE2__)
    if (path == Path::mirrored || path == Path::mirrored128) return draw_mirrored128();
#endif
    compose(path);
    show(path);
}

namespace {

Path fastest() {
    static const Path path = available(Path::mirrored)      ? Path::mirrored
                             : available(Path::mirrored128) ? Path::mirrored128
                                                            : Path::plain;
    return path;
}

}  // namespace

void frame() {
    state.frame_count = stored(state.frame_count + 1.0);
    advance_offsets();
    draw(fastest());
}

Tables tables() {
    return {state.shade_lut, state.tunnel_texture, state.depth_table,
            state.angle_table, state.shade_table, state.quadrant_frame};
}

// ---- End ----

namespace {

void finish() {
    print_at(1, 1, 63, state.frame_count);
    wait_key();
    end_program();
}

void run(const Tunnel& tunnel) {
    start_up(tunnel);
    frames_until_key(frame);
    finish();
}

}  // namespace

}  // namespace burrow

void run_burrow_a() { burrow::run(burrow::burrow_a); }
void run_burrow_b() { burrow::run(burrow::burrow_b); }
